#pragma once

#include <cstdint>

/**
    Commands that a device or another PC sends to this PC over UDP: a reset, and new
    network settings. Called on a UDP processor thread of `VMarwenService` with no lock
    held. Nothing in the application registers one yet; the service delivers the two
    commands it reads.
*/
class VMarwenControlCommandListener
{
public:
    virtual ~VMarwenControlCommandListener() = default;

    /** The first reset addressed to this PC (later ones are not passed on). */
    virtual void VresetRequested() = 0;

    /** New network settings addressed to this PC; addresses are 4 bytes, first octet first. */
    virtual void VethernetSetupRequested (const uint8_t* ipAddress, const uint8_t* gateway, const uint8_t* subnetMask,
                                          bool dhcp, const uint8_t* dnsServer) = 0;
};
