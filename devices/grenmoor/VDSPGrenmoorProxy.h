#pragma once

#include "devices/values/VDSPProxy.h"

#include <functional>

class VDSPGrenmoorParameterID;
class VGrenmoorDSPServiceInterface;

/**
    The value proxy of a control of a processor-platform DSP: read and written by its
    control path ("/dspcName/<instance>/<module>/<handle>/<offset>/1") through the
    platform service, the device found through the platform's device proxy manager
    (both behind `VGrenmoorDSPServiceInterface`, installed in `VDSPServices`).
    The network lock serialises this proxy's own reads and writes.
*/
class VDSPGrenmoorProxy : public VDSPProxy
{
public:
    static constexpr int32_t objectType = platformProxyType;

    VDSPGrenmoorProxy();
    ~VDSPGrenmoorProxy() override;

    /** Keeps a copy of a platform parameter (else logged, old copy kept) and looks
        up the device. */
    void VinitializeDSPProxyObject (VDSPParameterID& parameter) override;
    /** The identity of the platform device proxy with the parameter's device ID; cached. */
    VDeviceID* VgetTargetDevice() override;
    /** Forgets the identity once no request of this proxy is using it: the device
        proxy that owns it is deleted right after. */
    void VclearTargetDevice() override;

    /** Only check that parameter and device are known (logged otherwise); the text
        stays as it was. */
    void VobtainDSPWriteCommandString (const juce::var& value, juce::String& text) override;
    void VobtainDSPReadCommandString (juce::String& text) override;
    /** The platform's values are decimals: a value read as text stays that text. */
    bool VkeepsValueText() const override    { return true; }

protected:
    bool vDSPWrite() override;
    bool vDSPRead() override;

private:
    VDSPGrenmoorParameterID* vparameter() const;
    /** Under the network lock: `send` with the platform service, the target device and
        the parameter's control path; false, logged after the operation's name, without
        parameter, device or service or when the send fails. */
    bool vsendToPlatform (const char* operation, const char* what,
                          const std::function<bool (VGrenmoorDSPServiceInterface&, VDeviceID*, const juce::String&)>& send);

    juce::CriticalSection networkLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPGrenmoorProxy)
};
