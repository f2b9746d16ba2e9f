/*
 * Reads and writes one parameter's value through the platform service, addressing it by device
 * identity and control path. Initialization gives the proxy its own typed copy of the parameter,
 * from which the device identity is looked up on demand and then cached in the base class.
 * Requests hold the network lock from fetching the identity until the service call returns. The
 * steps that complete a read or write run after that lock is released.
 */
#include "devices/VDSPGrenmoorProxy.h"

#include "core/VLog.h"
#include "devices/VDSPServices.h"
#include "devices/VGrenmoorDSPServiceInterface.h"
#include "model/params/VDSPGrenmoorParameterID.h"

VDSPGrenmoorProxy::VDSPGrenmoorProxy() = default;

VDSPGrenmoorProxy::~VDSPGrenmoorProxy() = default;

// Gives null when the held parameter is missing or of another type, which is why callers test the
// result before use.
VDSPGrenmoorParameterID* VDSPGrenmoorProxy::vparameter() const
{
    return dynamic_cast<VDSPGrenmoorParameterID*> (VgetParameterID());
}

void VDSPGrenmoorProxy::VinitializeDSPProxyObject (VDSPParameterID& parameter)
{
    VDSPProxy::VinitializeDSPProxyObject (parameter);
    auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (&parameter);
    if (platform == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGrenmoorProxy->VinitializeDSPProxyObject: Invalid DSP Parameter.");
        return;
    }
    // The proxy owns this copy, so it does not depend on the caller's object. The key is computed
    // after the fields are copied and before the copy is handed over.
    auto copy = std::make_unique<VDSPGrenmoorParameterID>();
    copy->VcopyFrom (platform);
    copy->VcomputeParameterKey(); // also rebuilds the control path
    vsetParameter (std::move (copy));
    // An early lookup whose result can be ignored: if it finds nothing, the next request tries
    // again.
    VgetTargetDevice();
}

VDeviceID* VDSPGrenmoorProxy::VgetTargetDevice()
{
    // The class qualifier is needed, since an unqualified call would recurse into this method.
    if (auto* cached = VDSPProxy::VgetTargetDevice())
        return cached;
    auto* parameter = vparameter();
    auto* platform = VDSPServices::VgetPlatformService();
    if (parameter == nullptr || platform == nullptr)
        return nullptr;
    // Only a found identity is cached, so a null result does not stop later lookups.
    auto* device = platform->VgetDeviceIdentity (parameter->VgetDevicePhysicalID());
    if (device != nullptr)
        VsetTargetDevice (device);
    return device;
}

void VDSPGrenmoorProxy::VclearTargetDevice()
{
    // Requests use the identity under the network lock; waiting for it here means
    // no request still reads an identity whose device proxy is about to go.
    const juce::ScopedLock sl (networkLock);
    VDSPProxy::VclearTargetDevice();
}

void VDSPGrenmoorProxy::VobtainDSPReadCommandString (juce::String&)
{
    const juce::ScopedLock sl (networkLock);
    // Only checks that a request could be addressed; the caller's text is left untouched.
    if (vparameter() == nullptr || VgetTargetDevice() == nullptr)
        VUtility::VlogMessage (1, "VDSPGrenmoorProxy->VobtainDSPReadCommandString: Null device ID object or Null parameter ID.");
}

void VDSPGrenmoorProxy::VobtainDSPWriteCommandString (const juce::var&, juce::String&)
{
    const juce::ScopedLock sl (networkLock);
    if (vparameter() == nullptr || VgetTargetDevice() == nullptr)
        VUtility::VlogMessage (1, "VDSPGrenmoorProxy->VobtainDSPWriteCommandString: Null device ID object or Null parameter ID.");
}

//==============================================================================
bool VDSPGrenmoorProxy::vDSPRead()
{
    // Declared outside the locked block because the reply is handed on after the lock is released.
    juce::String text;
    {
        const juce::ScopedLock sl (networkLock);
        auto* parameter = vparameter();
        auto* device = VgetTargetDevice();
        if (parameter == nullptr || device == nullptr)
        {
            VUtility::VlogMessage (1, "VDSPGrenmoorProxy->vDSPRead: Null device ID object or Null parameter ID.");
            return false;
        }
        auto* platform = VDSPServices::VgetPlatformService();
        if (platform == nullptr || ! platform->VreadDSPValue (device, parameter->VgetControlPath(), text))
        {
            VUtility::VlogMessage (1, "VDSPGrenmoorProxy->vDSPRead: Error sending Grenmoor DSP read command");
            return false;
        }
    }
    vcompleteRead (text, true);
    return true;
}

bool VDSPGrenmoorProxy::vDSPWrite()
{
    vwaitForSendSlot();
    juce::var pending;
    // Taken after the wait, so what goes out is whatever is pending once the slot opens. Nothing
    // pending counts as success.
    if (! vtakePendingValue (pending))
        return true;
    {
        const juce::ScopedLock sl (networkLock);
        auto* parameter = vparameter();
        auto* device = VgetTargetDevice();
        if (parameter == nullptr || device == nullptr)
        {
            VUtility::VlogMessage (1, "VDSPGrenmoorProxy->vDSPWrite: Null device ID object or Null parameter ID.");
            return false;
        }
        auto* platform = VDSPServices::VgetPlatformService();
        // The service takes whole numbers, so a pending 3.7 is sent as 3.
        if (platform == nullptr || ! platform->VwriteDSPValue (device, parameter->VgetControlPath(), (int32_t) (int) pending))
        {
            VUtility::VlogMessage (1, "VDSPGrenmoorProxy->vDSPWrite: Error sending Grenmoor DSP write command");
            return false;
        }
    }
    // Reached only after a successful write, and outside the lock, so the pause does not hold up
    // VclearTargetDevice().
    vpauseAndFinishWrite();
    return true;
}
