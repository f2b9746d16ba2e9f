#pragma once

#include "devices/values/VDSPProxy.h"

class VDSP3rdPartyParameterID;

/**
    The value proxy of a third-party device value driven by raw command strings:
    writes send the parameter's write command with the value encoded into its field
    and the checksum filled in (without checksum when the value does not fit its
    field), by the parameter's transport; reads send the read command as stored (TCP
    only) and take the value out of the reply. All through the raw-command service
    (`V3rdPartyServiceInterface`, installed in `VDSPServices`).

    A parameter whose reads are disabled has a valid value from the start (no read
    will ever come); reads leave the online flag alone (the manager sets these
    proxies online). The network lock serialises this proxy's own reads and writes.
*/
class VDSP3rdPartyProxy : public VDSPProxy
{
public:
    static constexpr int32_t objectType = thirdPartyProxyType;

    VDSP3rdPartyProxy();
    ~VDSP3rdPartyProxy() override;

    /** Keeps a copy of a third-party parameter (else logged, old copy kept). */
    void VinitializeDSPProxyObject (VDSPParameterID& parameter) override;
    /** Third-party devices are addressed by the parameter itself: always null. */
    VDeviceID* VgetTargetDevice() override { return nullptr; }

protected:
    bool vDSPWrite() override;
    bool vDSPRead() override;

private:
    VDSP3rdPartyParameterID* vparameter() const;

    juce::CriticalSection networkLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSP3rdPartyProxy)
};
