/*
 * Stands in for a network proxy without any traffic. Initialization runs the base class first and
 * then stores a copy of the parameter, made by trying three parameter kinds in turn. A write takes
 * the pending value from the base and finishes at once; a read only logs and fails.
 */
#include "devices/VDSPRecordingProxy.h"

#include "core/VLog.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
template <class Kind>
std::unique_ptr<VDSPParameterID> dspRecordingCopyOfKind (const VDSPParameterID& parameter)
{
    if (dynamic_cast<const Kind*> (&parameter) == nullptr)
        return nullptr;
    auto copy = std::make_unique<Kind>();
    copy->VcopyFrom (&parameter);
    // The key follows from the copied contents, so this must come after `VcopyFrom`.
    copy->VcomputeParameterKey();
    return copy;
}
} // namespace

VDSPRecordingProxy::VDSPRecordingProxy() = default;

VDSPRecordingProxy::~VDSPRecordingProxy() = default;

// First-party parameters are not among the kinds tried, so they give null here.
std::unique_ptr<VDSPParameterID> VDSPRecordingProxy::VcopyParameter (const VDSPParameterID& parameter)
{
    if (auto copy = dspRecordingCopyOfKind<VDSP3rdPartyParameterID> (parameter))
        return copy;
    if (auto copy = dspRecordingCopyOfKind<VDSPGenericParameterID> (parameter))
        return copy;
    return dspRecordingCopyOfKind<VDSPGrenmoorParameterID> (parameter);
}

void VDSPRecordingProxy::VinitializeDSPProxyObject (VDSPParameterID& parameter)
{
    // Runs for every kind, also for one that is refused below.
    VDSPProxy::VinitializeDSPProxyObject (parameter);
    auto copy = VcopyParameter (parameter);
    if (copy == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPRecordingProxy->VinitializeDSPProxyObject: Invalid DSP Parameter.");
        return;
    }
    vsetParameter (std::move (copy));
}

bool VDSPRecordingProxy::vDSPWrite()
{
    // Nothing is sent: the value stays as the user set it and the write ends at once,
    // so values reported from elsewhere are taken again.
    juce::var pending;
    // Finished only when a value was really taken; with nothing pending the write still counts as
    // successful.
    if (vtakePendingValue (pending))
        vfinishWrite();
    return true;
}

bool VDSPRecordingProxy::vDSPRead()
{
    VUtility::VlogMessage (1, "VDSPRecordingProxy->vDSPRead: No network family for this parameter kind yet.");
    return false;
}
