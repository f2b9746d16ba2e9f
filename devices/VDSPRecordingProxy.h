#pragma once

#include "devices/VDSPProxy.h"

/**
    The value proxy of the parameter kinds whose network families are not built yet:
    generic protocol parameters, third-party parameters and processor-platform
    parameters. It keeps a copy of the parameter, holds the value and records what its
    users ask (the write and read counts of `VDSPProxy`), but sends nothing: a write
    is taken and finished at once without reaching any device, and a read fails with
    a logged line. Panel controls of these kinds therefore bind, show and remember
    values as with any proxy; the kind's own family replaces this class for its kind
    when it is built.
*/
class VDSPRecordingProxy : public VDSPProxy
{
public:
    VDSPRecordingProxy();
    ~VDSPRecordingProxy() override;

    /** Keeps a copy (its key computed) of a parameter of one of the kinds above; any
        other kind is logged and leaves the old copy. */
    void VinitializeDSPProxyObject (VDSPParameterID& parameter) override;

    /** A copy of the parameter when it is of a kind this proxy stands for, else null. */
    static std::unique_ptr<VDSPParameterID> VcopyParameter (const VDSPParameterID& parameter);

protected:
    bool vDSPWrite() override;
    bool vDSPRead() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPRecordingProxy)
};
