#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

/**
    The PC's network adapters, read with getifaddrs and /sys/class/net. Loopback
    interfaces and interfaces that are down are skipped. Safe from any thread.
*/
class VNetworkInterfaces
{
public:
    /** One IPv4 address of an adapter (an adapter with two addresses gives two). */
    struct Adapter
    {
        juce::String name;          // "eth0"
        uint8_t address[4] {};      // first octet first
        uint8_t netmask[4] {};
        uint8_t broadcast[4] {};    // the directed broadcast address
        uint8_t mac[6] {};          // zero when the adapter has none
    };

    /** The adapters in the order the system lists them. */
    static std::vector<Adapter> VlistAdapters();

    /** The MAC texts ("00-1A-2B-3C-4D-5E") of every adapter that has one, loopback
        and down adapters excluded, each once. */
    static juce::StringArray VlistMACAddresses();

    /** The MAC of an interface read from /sys/class/net/<name>/address; false when
        missing or all zero. */
    static bool VreadInterfaceMAC (const juce::String& name, uint8_t* mac);
};
