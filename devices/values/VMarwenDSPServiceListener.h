#pragma once

#include <juce_core/juce_core.h>

class VDeviceID;

/**
    What the first product line's service (`VMarwenService`) exchanges with the DSP proxy
    manager: parameter values that devices pushed or that a multiple read brought back,
    and the targets to subscribe when a device's update connection opens.

    Called on the thread that received the values or made the request, with no lock of
    the service or of its clients held.
*/
class VMarwenDSPServiceListener
{
public:
    virtual ~VMarwenDSPServiceListener() = default;

    /** One parameter value. `parameterKey` is the 64-bit key of the target path
        (h = h x 101 + code point, the bits of the unsigned result); `value` is the value
        text, empty when the segment had none. */
    virtual void VDSPDataUpdated (juce::int64 deviceID, juce::int64 parameterKey, const juce::String& value) = 0;

    /** Appends the target paths to subscribe on the device (texts are copied; nothing
        the listener owns is handed out). The default wants none. */
    virtual void VgetDeviceSubscriptionList (juce::int64 deviceID, juce::StringArray& targets)
    {
        juce::ignoreUnused (deviceID, targets);
    }
};

/**
    What the first-party value proxies and the DSP proxy manager need of the first
    product line's service: the listener list, the meter subscriptions of a device,
    reads and writes of a numeric (DSP) or text (control and binary) parameter by its
    target path, and the request texts shown for a read and a write. The first-line
    service implements it; the value proxies find it through `VDSPPeloraProxy`.

    Called from proxy worker threads (subscriptions, reads, writes) and the message
    thread (listeners, texts), with no lock of the caller held. `device` is the
    identity of the device's proxy, used during the call only.
*/
class VMarwenDSPServiceInterface
{
public:
    virtual ~VMarwenDSPServiceInterface() = default;

    /** Null and duplicates are ignored on adding. */
    virtual void VaddDSPServiceListener (VMarwenDSPServiceListener* listener) = 0;
    virtual void VremoveDSPServiceListener (VMarwenDSPServiceListener* listener) = 0;

    virtual bool VsendDSPSubscriptionMessage (VDeviceID* device, const juce::StringArray& targets) = 0;
    virtual bool VsendDSPUnsubscriptionMessage (VDeviceID* device, const juce::StringArray& targets) = 0;
    /** True with the value when the reply's first segment has the expected key. */
    virtual bool VsendDSPRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, int32_t& value) = 0;
    virtual bool VsendCTLRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey,
                               juce::String& value) = 0;
    /** "Set" with the number, and "SetStr" with the text. */
    virtual bool VsendDSPWrite (VDeviceID* device, const juce::String& target, int32_t value) = 0;
    virtual bool VsendCTLWrite (VDeviceID* device, const juce::String& target, const juce::String& value) = 0;

    /** "Get <target>:" and "Set <target>:<value>", as the request carries them. */
    virtual void VobtainDSPReadCommandText (const juce::String& target, juce::String& text) const = 0;
    virtual void VobtainDSPWriteCommandText (const juce::String& target, int32_t value, juce::String& text) const = 0;
};
