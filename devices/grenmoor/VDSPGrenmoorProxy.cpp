/*
 * Reads and writes one control value through the platform service, naming it by device identity
 * and control path. Both directions go through vsendToPlatform, which takes the network lock,
 * finds parameter, device and service, and runs the small function it is given for the actual
 * call. Initialisation has to come first, since without a stored platform parameter
 * vsendToPlatform logs and refuses. The device identity is looked up on demand, kept by the base
 * class and dropped by VclearTargetDevice, after which the next request looks it up again.
 */
#include "devices/grenmoor/VDSPGrenmoorProxy.h"

#include "core/VLog.h"
#include "devices/values/VDSPServices.h"
#include "devices/values/VGrenmoorDSPServiceInterface.h"
#include "model/params/VDSPGrenmoorParameterID.h"

VDSPGrenmoorProxy::VDSPGrenmoorProxy() = default;

VDSPGrenmoorProxy::~VDSPGrenmoorProxy() = default;

VDSPGrenmoorParameterID* VDSPGrenmoorProxy::vparameter() const
{
    // Null when no parameter of the platform kind is stored, so callers check it before use.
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
    auto copy = std::make_unique<VDSPGrenmoorParameterID>();
    copy->VcopyFrom (platform);
    copy->VcomputeParameterKey(); // also rebuilds the control path
    vsetParameter (std::move (copy));
    // Fills the cache early; a null result is no error here, because vsendToPlatform asks again
    // when a request needs the device.
    VgetTargetDevice();
}

VDeviceID* VDSPGrenmoorProxy::VgetTargetDevice()
{
    if (auto* cached = VDSPProxy::VgetTargetDevice())
        return cached;
    auto* parameter = vparameter();
    auto* platform = VDSPServices::VgetPlatformService();
    if (parameter == nullptr || platform == nullptr)
        return nullptr;
    auto* device = platform->VgetDeviceIdentity (parameter->VgetDevicePhysicalID());
    // A miss is not cached, so a device that appears later is found by the next call.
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
bool VDSPGrenmoorProxy::vsendToPlatform (const char* operation, const char* what,
                                         const std::function<bool (VGrenmoorDSPServiceInterface&, VDeviceID*, const juce::String&)>& send)
{
    // Held across the send, so a slow network call also delays VclearTargetDevice and any other
    // request of this proxy.
    const juce::ScopedLock sl (networkLock);
    const auto origin = juce::String ("VDSPGrenmoorProxy->") + operation;
    auto* parameter = vparameter();
    auto* device = VgetTargetDevice();
    if (parameter == nullptr || device == nullptr)
    {
        VUtility::VlogMessageString (1, origin + ": Null device ID object or Null parameter ID.");
        return false;
    }
    auto* platform = VDSPServices::VgetPlatformService();
    // The null test comes first, so send is only called with a real service; a missing service and
    // a failed send share one log line.
    if (platform == nullptr || ! send (*platform, device, parameter->VgetControlPath()))
    {
        VUtility::VlogMessageString (1, origin + ": Error sending Grenmoor DSP " + what + " command");
        return false;
    }
    return true;
}

bool VDSPGrenmoorProxy::vDSPRead()
{
    juce::String text;
    if (! vsendToPlatform ("vDSPRead", "read", [&text] (VGrenmoorDSPServiceInterface& platform, VDeviceID* device, const juce::String& path)
                           { return platform.VreadDSPValue (device, path, text); }))
        return false;
    // The network lock is free again here, and text was filled through the captured reference
    // before vsendToPlatform returned.
    vcompleteRead (text, true);
    return true;
}

bool VDSPGrenmoorProxy::vDSPWrite()
{
    vwaitForSendSlot();
    juce::var pending;
    // Taken after the wait, so what goes out is the value pending at that moment. With nothing
    // pending the write counts as done: true, and no command is sent.
    if (! vtakePendingValue (pending))
        return true;
    // The service is given a 32-bit integer, so a fraction is dropped: a pending 2.7 goes out as
    // 2.
    const auto value = (int32_t) (int) pending;
    if (! vsendToPlatform ("vDSPWrite", "write", [value] (VGrenmoorDSPServiceInterface& platform, VDeviceID* device, const juce::String& path)
                           { return platform.VwriteDSPValue (device, path, value); }))
        return false;
    // Reached only after a successful send; a failed one returns without the pause.
    vpauseAndFinishWrite();
    return true;
}
