/*
 * Gathers facts about network adapters, default gateways and DNS settings from getifaddrs and
 * small system text files. The folders and the address reader sit in one shared SystemSources
 * object behind a mutex; readers work on a copy of it. File contents become text first and then go
 * through parsers that skip or default what they cannot read. A thread-local pointer to a Reading
 * lets a ScopedReading make the full adapter list and the resolv.conf text come from one read per
 * thread and scope.
 */
#include "core/VNetworkInterfaces.h"

#include "core/VAddressUtil.h"
#include "core/VUTF8.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

namespace
{
    std::mutex sourcesLock;
    // Takes no lock itself: callers must hold sourcesLock while they use the reference.
    VNetworkInterfaces::SystemSources& currentSources()
    {
        static VNetworkInterfaces::SystemSources sources;
        return sources;
    }

    // Returning a copy lets the slow file reads, and the replaceable address reader, run without
    // holding the lock.
    VNetworkInterfaces::SystemSources copySources()
    {
        std::lock_guard<std::mutex> guard (sourcesLock);
        return currentSources();
    }

    /** A small system file as text; these files are a few kilobytes at most, so
        anything beyond 256 KiB is not read. */
    juce::String readText (const juce::File& file)
    {
        juce::FileInputStream in (file);
        // A file that cannot be opened reads as empty text, so callers treat missing and empty
        // files alike.
        if (! in.openedOk())
            return {};
        juce::MemoryBlock block;
        in.readIntoMemoryBlock (block, 256 * 1024);
        return VNetworkInterfaces::VtextOfSystemFile (block.getData(), block.getSize());
    }

    // Interface names become one path component below the source folders. A slash or a dot name
    // could make getChildFile lead to another folder.
    bool isSafeName (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsChar ('/') && name != "." && name != "..";
    }

    /** Exactly 1 to 8 hexadecimal digits. */
    bool parseHex32 (const juce::String& text, uint32_t& value)
    {
        if (text.isEmpty() || text.length() > 8 || ! text.containsOnly ("0123456789abcdefABCDEF"))
            return false;
        // Eight digits at most fit 32 bits, so the narrowing loses nothing, even for "FFFFFFFF".
        // On failure the caller's value stays untouched.
        value = (uint32_t) text.getHexValue64();
        return true;
    }

    // Text holding anything but digits and minus signs, or no text at all, gives the fallback.
    int readInt (const juce::File& file, int fallback)
    {
        const auto text = readText (file).trim();
        if (text.isEmpty() || ! text.containsOnly ("-0123456789"))
            return fallback;
        return text.getIntValue();
    }

    int prefixLengthOf (const uint8_t* mask)
    {
        int bits = 0;
        for (int i = 0; i < 4; ++i)
            for (int b = 7; b >= 0; --b)
                if ((mask[i] >> b) & 1)
                    ++bits;
        return bits;
    }

    /** The reading of the innermost `ScopedReading` on this thread; none outside one. */
    thread_local VNetworkInterfaces::Reading* readingInForce = nullptr;

    /** `read()` outside a scoped reading; inside one, its first answer for `field`. */
    template <typename Value, typename Read>
    Value readThroughScope (std::optional<Value> VNetworkInterfaces::Reading::*field, Read&& read)
    {
        auto* reading = readingInForce;
        if (reading == nullptr)
            return read();
        // Tests whether an answer was stored, not whether it is empty: an empty list or text is
        // remembered too and not read again. No lock is needed because the pointer belongs to this
        // thread.
        if (! (reading->*field).has_value())
            reading->*field = read();
        return *(reading->*field);
    }

    // Name server and DNS suffix are both parsed from this one text, so within a scope they come
    // from the same state of the file.
    juce::String readResolvConf()
    {
        return readThroughScope (&VNetworkInterfaces::Reading::resolvConf,
                                 [] { return readText (copySources().etcRoot.getChildFile ("resolv.conf")); });
    }

    std::vector<VNetworkInterfaces::IPv4Address> readSystemAddresses()
    {
        std::vector<VNetworkInterfaces::IPv4Address> result;
        struct ifaddrs* list = nullptr;
        if (getifaddrs (&list) != 0)
            return result;
        for (auto* it = list; it != nullptr; it = it->ifa_next)
        {
            // getifaddrs lists entries of other address families as well, and an entry may have no
            // address at all.
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
                continue;
            VNetworkInterfaces::IPv4Address a;
            a.name = juce::String::fromUTF8 (it->ifa_name);
            VUtility::VsetIPAddressBytes (ntohl (reinterpret_cast<sockaddr_in*> (it->ifa_addr)->sin_addr.s_addr), a.address);
            if (it->ifa_netmask != nullptr)
                VUtility::VsetIPAddressBytes (ntohl (reinterpret_cast<sockaddr_in*> (it->ifa_netmask)->sin_addr.s_addr), a.netmask);
            a.flags = it->ifa_flags;
            result.push_back (a);
        }
        // The names and octets have been copied into the result by now, so nothing refers to the
        // list after it is freed.
        freeifaddrs (list);
        return result;
    }
}

bool VNetworkInterfaces::VreadInterfaceMAC (const juce::String& name, uint8_t* mac)
{
    // Stricter than the shared name test: a name with ".." anywhere in it, such as "a..b", is
    // refused too.
    if (! isSafeName (name) || name.contains (".."))
        return false;
    const auto sources = copySources();
    const auto text = readText (sources.sysRoot.getChildFile ("class/net").getChildFile (name).getChildFile ("address")).trim();
    uint8_t bytes[6];
    // Parsing goes to a local array, so the caller's bytes change on success only. VlistAdapters
    // relies on this to keep its zeros for an adapter without a MAC.
    if (! VUtility::VparseMACAddress (text, bytes) || VUtility::VgetMACAddressValue (bytes) == 0)
        return false;
    std::copy (bytes, bytes + 6, mac);
    return true;
}

std::vector<VNetworkInterfaces::IPv4Address> VNetworkInterfaces::VreadSystemIPv4Addresses()
{
    return readSystemAddresses();
}

// Works per address, not per interface: an adapter with two IPv4 addresses appears twice with the
// same name and MAC.
std::vector<VNetworkInterfaces::Adapter> VNetworkInterfaces::VlistAdapters()
{
    std::vector<Adapter> result;
    for (const auto& entry : readSystemAddresses())
    {
        if ((entry.flags & IFF_LOOPBACK) != 0 || (entry.flags & IFF_UP) == 0)
            continue;
        Adapter a;
        a.name = entry.name;
        std::copy (entry.address, entry.address + 4, a.address);
        std::copy (entry.netmask, entry.netmask + 4, a.netmask);
        for (int i = 0; i < 4; ++i)
            a.broadcast[i] = (uint8_t) (a.address[i] | (uint8_t) ~a.netmask[i]);
        VreadInterfaceMAC (a.name, a.mac);
        result.push_back (a);
    }
    return result;
}

juce::StringArray VNetworkInterfaces::VlistMACAddresses()
{
    juce::StringArray macs;
    // An adapter listed once per address would repeat its MAC, hence the check for duplicates.
    for (auto& a : VlistAdapters())
        if (VUtility::VgetMACAddressValue (a.mac) != 0)
            macs.addIfNotAlreadyThere (VUtility::VgetMACAddressString (a.mac));
    return macs;
}

//==============================================================================
//==============================================================================
VNetworkInterfaces::ScopedReading::ScopedReading()
{
    // Inside another scope on this thread: part of it, which keeps its reading.
    if (readingInForce == nullptr)
    {
        // Nothing was in force, so there is nothing to go back to. In a nested scope installed
        // stays false, and its destructor then leaves the outer reading in place.
        previous = nullptr;
        readingInForce = &reading;
        installed = true;
    }
}

// Unlike the default constructor, this one takes over even inside another scope: the outer reading
// is hidden until this scope ends, and what is read meanwhile does not reach it.
VNetworkInterfaces::ScopedReading::ScopedReading (Reading earlier) : reading (std::move (earlier))
{
    previous = readingInForce;
    readingInForce = &reading;
    installed = true;
}

VNetworkInterfaces::ScopedReading::~ScopedReading()
{
    // Puts back what was in force before. Scopes have to end in reverse order, or the pointer
    // would be left on a Reading that no longer exists.
    if (installed)
        readingInForce = previous;
}

// Hands out a copy that outlives the scope and can seed one on another thread. A nested scope that
// installed nothing answers from the calling thread's reading in force.
VNetworkInterfaces::Reading VNetworkInterfaces::ScopedReading::Vtake() const
{
    return installed ? reading : (readingInForce != nullptr ? *readingInForce : Reading());
}

//==============================================================================
std::vector<VNetworkInterfaces::AdapterInfo> VNetworkInterfaces::VlistAllAdapters()
{
    return readThroughScope (&Reading::adapters, [] { return vreadAllAdapters(); });
}

// Merges three sources by interface name: the class/net folder, the address list and the default
// routes. Each fact falls back on its own, so an adapter missing from one source is still listed
// with defaults for what that source would have given.
std::vector<VNetworkInterfaces::AdapterInfo> VNetworkInterfaces::vreadAllAdapters()
{
    const auto sources = copySources();
    const auto addresses = sources.readAddresses ? sources.readAddresses() : readSystemAddresses();
    const auto gateways = VparseDefaultGateways (readText (sources.procRoot.getChildFile ("net/route")));
    const auto netFolder = sources.sysRoot.getChildFile ("class/net");

    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (netFolder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Directory order is not fixed, so the folder names are sorted, case-sensitively. Names known
    // from the address list alone follow after them.
    names.sort (false);
    for (const auto& a : addresses)
        names.addIfNotAlreadyThere (a.name);

    std::vector<AdapterInfo> result;
    for (const auto& name : names)
    {
        if (! isSafeName (name))
            continue;
        const auto folder = netFolder.getChildFile (name);
        AdapterInfo info;
        info.name = name;
        info.index = readInt (folder.getChildFile ("ifindex"), 0);
        // Zero means the ifindex file gave nothing usable; if_nametoindex also returns 0 for a
        // name the system does not know.
        if (info.index == 0)
            info.index = (int) if_nametoindex (name.toRawUTF8());
        info.linkType = readInt (folder.getChildFile ("type"), 0);
        info.deviceType = VparseUeventValue (readText (folder.getChildFile ("uevent")), "DEVTYPE");
        info.isVirtual = sources.sysRoot.getChildFile ("devices/virtual/net").getChildFile (name).isDirectory();

        const IPv4Address* firstAddress = nullptr;
        for (const auto& a : addresses)
        {
            if (a.name == name)
            {
                // Points into the addresses vector, which is not changed for the rest of the
                // function. Later addresses of the same adapter are ignored.
                firstAddress = &a;
                break;
            }
        }

        uint32_t flags = 0;
        const auto flagText = readText (folder.getChildFile ("flags")).trim();
        // The prefix is cut off because the parser takes bare digits: "0x1003" is read as 1003
        // hex, which has the up and multicast bits set. With neither a readable file nor an
        // address the flags stay 0 and the adapter counts as down.
        if (! parseHex32 (flagText.startsWithIgnoreCase ("0x") ? flagText.substring (2) : flagText, flags) && firstAddress != nullptr)
            flags = firstAddress->flags;   // no /sys entry: the address reader's flags
        auto operState = readText (folder.getChildFile ("operstate")).trim();
        // Without an operstate file, the running flag of the first address stands in for it.
        if (operState.isEmpty() && firstAddress != nullptr)
            operState = (firstAddress->flags & IFF_RUNNING) != 0 ? "up" : "down";
        info.isLoopback = (flags & IFF_LOOPBACK) != 0 || info.linkType == ARPHRD_LOOPBACK;
        info.isMulticast = (flags & IFF_MULTICAST) != 0;
        // "unknown" has to pass because drivers that do not track the state, loopback among them,
        // report it while working.
        info.isUp = (flags & IFF_UP) != 0 && (operState == "up" || operState == "unknown");
        // The kernel may report -1 for a speed it does not know; the clamp turns that into 0.
        if (info.isUp)
            info.speedMbps = juce::jmax (0, readInt (folder.getChildFile ("speed"), 0));

        const auto macText = readText (folder.getChildFile ("address")).trim();
        uint8_t mac[6];
        // An all-zero address that parses is kept here with length 6, whereas VreadInterfaceMAC
        // refuses it.
        if (VUtility::VparseMACAddress (macText, mac))
        {
            std::copy (mac, mac + 6, info.mac);
            info.macLength = 6;
        }

        if (firstAddress != nullptr)
        {
            info.hasAddress = true;
            std::copy (firstAddress->address, firstAddress->address + 4, info.address);
            info.prefixLength = prefixLengthOf (firstAddress->netmask);
        }
        // The first matching route in table order wins; metrics are not compared.
        for (const auto& g : gateways)
        {
            if (g.first != name)
                continue;
            info.hasGateway = true;
            VUtility::VsetIPAddressBytes (g.second, info.gateway);
            break;
        }
        result.push_back (info);
    }
    return result;
}

bool VNetworkInterfaces::VreadNameServer (uint8_t* address)
{
    bool found = false;
    juce::String suffix;
    uint8_t server[4] {};
    // The server goes to a local array first, so the caller's address is left alone when none is
    // found, and a null pointer merely asks whether there is one.
    VparseResolvConf (readResolvConf(), found, server, suffix);
    if (found && address != nullptr)
        std::copy (server, server + 4, address);
    return found;
}

juce::String VNetworkInterfaces::VreadDNSSuffix()
{
    bool found = false;
    juce::String suffix;
    uint8_t server[4] {};
    VparseResolvConf (readResolvConf(), found, server, suffix);
    return suffix;
}

void VNetworkInterfaces::VsetSystemSources (const SystemSources& sources)
{
    // Applies to later reads. An answer already stored in a ScopedReading is not discarded.
    std::lock_guard<std::mutex> guard (sourcesLock);
    currentSources() = sources;
}

void VNetworkInterfaces::VresetSystemSources()
{
    VsetSystemSources (SystemSources());
}

//==============================================================================
std::vector<std::pair<juce::String, uint32_t>> VNetworkInterfaces::VparseDefaultGateways (const juce::String& routeText)
{
    constexpr uint32_t routeUp = 0x1, routeGateway = 0x2;
    std::vector<std::pair<juce::String, uint32_t>> result;
    for (const auto& line : juce::StringArray::fromLines (routeText))
    {
        juce::StringArray fields;
        fields.addTokens (line, " \t", "");
        fields.removeEmptyStrings();
        // Column 7, the mask, is the last one used, so eight fields are the minimum. The title row
        // starts with "Iface".
        if (fields.size() < 8 || fields[0] == "Iface" || ! isSafeName (fields[0]))
            continue;
        uint32_t destination = 0, gateway = 0, flags = 0, mask = 0;
        if (! parseHex32 (fields[1], destination) || ! parseHex32 (fields[2], gateway)
            || ! parseHex32 (fields[3], flags) || ! parseHex32 (fields[7], mask))
            continue;
        // A default route has destination and mask 0. Both flag bits must be set: flags 0003 pass,
        // while 0001, a route straight onto the link, names no gateway and is skipped.
        if (destination != 0 || mask != 0 || (flags & (routeUp | routeGateway)) != (routeUp | routeGateway))
            continue;
        // The kernel prints the network-order value as a native integer.
        uint8_t bytes[4];
        std::memcpy (bytes, &gateway, 4);
        result.emplace_back (fields[0], VUtility::VgetIPAddressValue (bytes));
    }
    return result;
}

void VNetworkInterfaces::VparseResolvConf (const juce::String& text, bool& hasNameServer, uint8_t* nameServer, juce::String& suffix)
{
    // The flag and the suffix are reset here, but nameServer keeps its old bytes when no server is
    // found.
    hasNameServer = false;
    suffix.clear();
    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        // Cuts comments wherever they begin in the line; a line that is all comment ends up with
        // no fields and is skipped.
        const auto line = rawLine.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf (";", false, false).trim();
        juce::StringArray fields;
        fields.addTokens (line, " \t", "");
        fields.removeEmptyStrings();
        if (fields.size() < 2)
            continue;
        if (fields[0] == "nameserver" && ! hasNameServer)
        {
            uint8_t bytes[4];
            // An entry that does not parse, such as an IPv6 server, leaves the flag down, so a
            // later line can still supply the address.
            if (VUtility::VparseIPAddress (fields[1], bytes))
            {
                hasNameServer = true;
                if (nameServer != nullptr)
                    std::copy (bytes, bytes + 4, nameServer);
            }
        }
        else if ((fields[0] == "search" || fields[0] == "domain") && suffix.isEmpty())
        {
            // The first such line decides, and of its domains the first: "search a.example
            // b.example" gives "a.example".
            suffix = fields[1];
        }
    }
}

juce::String VNetworkInterfaces::VtextOfSystemFile (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || size == 0)
        return {};
    // JUCE's own check lets overlong forms through, on which its string code writes
    // past the end of its buffer.
    juce::String text;
    if (VUtility::VdecodeUTF8 (bytes, size, text))
        return text;
    // JUCE's constructor from plain chars expects ASCII, so higher bytes are replaced one for one:
    // a single byte E9 becomes one '?'.
    std::string ascii (bytes, size);
    for (auto& c : ascii)
        if ((unsigned char) c > 127)
            c = '?';
    return juce::String (ascii.c_str(), ascii.size());
}

juce::String VNetworkInterfaces::VparseUeventValue (const juce::String& text, const juce::String& key)
{
    // The whole name before the first '=' must match, so a longer key with the same beginning does
    // not. The value keeps any further '=': "A=b=c" gives "b=c" for "A".
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.upToFirstOccurrenceOf ("=", false, false).trim() == key)
            return line.fromFirstOccurrenceOf ("=", false, false).trim();
    return {};
}
