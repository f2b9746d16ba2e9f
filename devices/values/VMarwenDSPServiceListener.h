#pragma once

#include <juce_core/juce_core.h>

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
