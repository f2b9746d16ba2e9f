#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    A new network configuration on its way to a device through the proxies'
    network-configuration command. The physical device fills the part being
    changed with the new values and the rest with the device's current values;
    the interface fields only for the Dante interfaces the device has. Every field
    starts at zero.
*/
class VPeloraNetworkConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VPeloraNetworkConfig>;

    uint8_t ipAddress[4] {};
    uint8_t subnetMask[4] {};
    uint8_t gateway[4] {};
    uint8_t dhcp = 0;
    uint8_t dnsServer[4] {};

    /** Dante interfaces 0 and 1. */
    uint8_t interfaceIP[2][4] {};
    uint8_t interfaceSubnetMask[2][4] {};
    uint8_t interfaceGateway[2][4] {};
    uint8_t interfaceDHCP[2] {};
};
