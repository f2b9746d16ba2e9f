#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
    The PC's network adapters, read with getifaddrs and /sys/class/net.

    `VlistAdapters` gives the adapters the application talks through: loopback
    interfaces and interfaces that are down are skipped (the settings and the
    broadcasts rely on that). `VlistAllAdapters` gives every adapter, loopback and down
    ones included, with the facts the Dante library classifies them by.

    Where the facts come from (the /sys, /proc and /etc folders and the reader of IPv4
    addresses) can be replaced as a whole, so tests run the readers on fixture folders.
    Safe from any thread.

    Reading every adapter costs a few hundred small system-file reads. Code that asks
    several times in a row for what cannot have changed meanwhile (a library asking
    for the loopback interface once per object it builds) holds a `ScopedReading`:
    within it, on its thread, `VlistAllAdapters`, `VreadNameServer` and
    `VreadDNSSuffix` read the system once and answer every later call from that.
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

    //==============================================================================
    /** One IPv4 address as the address reader reports it. */
    struct IPv4Address
    {
        juce::String name;
        uint8_t address[4] {};
        uint8_t netmask[4] {};
        unsigned flags = 0;         // IFF_* of the adapter, used where /sys has none
    };

    /** Every IPv4 address of the system's interfaces, whatever their state, in the
        system's order, read from the system itself (not from the sources a test set:
        the datagrams go out by the real links). */
    static std::vector<IPv4Address> VreadSystemIPv4Addresses();

    /** Every fact about one adapter, whatever its state. */
    struct AdapterInfo
    {
        juce::String name;
        int index = 0;                  // /sys/class/net/<name>/ifindex
        int linkType = 0;               // /sys/class/net/<name>/type (ARPHRD_*)
        juce::String deviceType;        // DEVTYPE of /sys/class/net/<name>/uevent ("wlan", "bluetooth", ...)
        bool isVirtual = false;         // listed under /sys/devices/virtual/net
        bool isUp = false;              // administratively up and operationally up (or unknown)
        bool isLoopback = false;
        bool isMulticast = false;
        int speedMbps = 0;              // /sys/class/net/<name>/speed of an up adapter; 0 when unknown
        bool hasAddress = false;        // the first IPv4 address
        uint8_t address[4] {};
        int prefixLength = 0;
        uint8_t mac[8] {};
        int macLength = 0;
        bool hasGateway = false;        // the default route's gateway through this adapter
        uint8_t gateway[4] {};
    };

    /** Every adapter of /sys/class/net (and any adapter that only the address reader
        names), loopback and down ones included, in folder order. */
    static std::vector<AdapterInfo> VlistAllAdapters();

    /** The first IPv4 "nameserver" of resolv.conf; false when there is none. */
    static bool VreadNameServer (uint8_t* address);

    /** The first domain of the "search" or "domain" line of resolv.conf; empty when
        there is none. */
    static juce::String VreadDNSSuffix();

    //==============================================================================
    /** What the readers read within one `ScopedReading`: each part once asked for. */
    struct Reading
    {
        std::optional<std::vector<AdapterInfo>> adapters;
        std::optional<juce::String> resolvConf;      ///< the text of resolv.conf
    };

    /** While it lives, the readers called on the thread that made it answer from one
        reading of the system: the first call of each reads (or finds it in the reading
        the scope was made with), later ones repeat that answer. A scope made inside
        another on the same thread is part of it. Made and ended on one thread, in
        nested order. */
    class ScopedReading
    {
    public:
        ScopedReading();
        /** Starts from what was read before, on any thread (`Vtake` of another scope). */
        explicit ScopedReading (Reading earlier);
        ~ScopedReading();
        ScopedReading (const ScopedReading&) = delete;
        ScopedReading& operator= (const ScopedReading&) = delete;

        /** What this scope (or the one it is part of) has read so far. */
        Reading Vtake() const;

    private:
        Reading reading;
        Reading* previous = nullptr;
        bool installed = false;
    };

    //==============================================================================
    /** Where the readers look. */
    struct SystemSources
    {
        juce::File sysRoot { "/sys" };
        juce::File procRoot { "/proc" };
        juce::File etcRoot { "/etc" };
        /** The IPv4 addresses of every adapter; getifaddrs when empty. */
        std::function<std::vector<IPv4Address>()> readAddresses;
    };

    /** Replaces the sources of every later reading (tests). */
    static void VsetSystemSources (const SystemSources& sources);
    /** Back to the system's own folders and getifaddrs. */
    static void VresetSystemSources();

    //==============================================================================
    /** Parsers of the text files, exposed for tests and fuzzing. */

    /** adapter name -> gateway (first octet first) of each default route of a
        /proc/net/route text; malformed lines are skipped. */
    static std::vector<std::pair<juce::String, uint32_t>> VparseDefaultGateways (const juce::String& routeText);

    /** The first IPv4 name server and the first search domain of a resolv.conf text. */
    static void VparseResolvConf (const juce::String& text, bool& hasNameServer, uint8_t* nameServer, juce::String& suffix);

    /** The text of a system file's bytes: UTF-8 when valid, else every byte above 127
        replaced by '?'. */
    static juce::String VtextOfSystemFile (const void* data, size_t size);

    /** The value of a KEY=value line of a uevent text; empty when absent. */
    static juce::String VparseUeventValue (const juce::String& text, const juce::String& key);

private:
    static std::vector<AdapterInfo> vreadAllAdapters();
};
