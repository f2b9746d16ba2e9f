#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VIP232DeviceID;

/**
    What the serial-over-IP service tells of the adapters: each announcement, read
    into an identity. The device ID is the adapter's MAC address as a 48-bit number,
    first byte highest; the flag is always true (the adapter answered); `sender` is
    the IPv4 address the announcement came from (first octet high; 0 when unknown).

    Called on a processor thread of the service's UDP server, possibly several at
    once; the identity lives for the call only: copy what is kept.
*/
class VIP232DeviceServiceListener
{
public:
    virtual ~VIP232DeviceServiceListener() = default;

    virtual void VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online,
                                      uint32_t sender = 0) = 0;
};
