#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VGrenmoorDeviceID;

/**
    What the processor-platform service (`VGrenmoorService`) tells about devices: a
    device at an address it was asked to check has answered. Implemented by the
    platform proxy manager.

    Every call arrives on the thread that finished the request (the service's URL
    client thread) with no lock of the service held, so an implementation may call
    back into the service. Implementations guard their own state.

    A device is named by its 64-bit device ID (its MAC address read as a 48-bit number,
    the first byte highest).
*/
class VGrenmoorDeviceServiceListener
{
public:
    virtual ~VGrenmoorDeviceServiceListener() = default;

    /** Sets `unknown` when the listener has no proxy for the device; the service then
        reports it with `VDeviceFound`. */
    virtual void VisDeviceUnknown (juce::int64 deviceID, bool& unknown) = 0;

    /** A device the listener did not know answered at its address. `name` is the text
        the check was asked with. */
    virtual void VDeviceFound (juce::int64 deviceID, const juce::String& name, const juce::String& ipAddress,
                               const juce::String& gateway, const juce::String& subnetMask, bool dhcp) = 0;

    /** The device answered: it is online, with the state word. */
    virtual void VDeviceStatusReceived (juce::int64 deviceID, uint32_t stateWord) = 0;

    /** A device's identity (also a remembered one, offline). */
    virtual void VDeviceInfoReceived (juce::int64 deviceID, VGrenmoorDeviceID& identity, bool online) = 0;
};
