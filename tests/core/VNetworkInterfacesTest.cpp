/*
 * Tests adapter listing, name-server and DNS-suffix lookup, and the text parsers beneath them,
 * against fixture folders and literal strings instead of the host's real network. The first test
 * reads whole adapters through a fixture, and the second feeds malformed text straight to the
 * parsers. The last swaps the system sources, which every thread shares, while a scoped reading
 * holds the older answers for its own thread. A counter in the replacement address reader shows
 * whether an answer came from a new read or from the held one. Swapped sources must be reset
 * before another test runs.
 */
#include "core/VNetworkInterfaces.h"

#include "support/VAdapterFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
    // The result points into the caller's vector, so it is valid only while that vector lives
    // unchanged. It is null when no name matches, so callers assert on it before using the fields.
    const VNetworkInterfaces::AdapterInfo* find (const std::vector<VNetworkInterfaces::AdapterInfo>& list, const char* name)
    {
        for (const auto& a : list)
            if (a.name == name)
                return &a;
        return nullptr;
    }
}

TEST (VNetworkInterfacesTest, EveryAdapterOfTheFixtureWithItsFacts)
{
    VAdapterFixture fixture;
    const auto adapters = VNetworkInterfaces::VlistAllAdapters();
    ASSERT_EQ (adapters.size(), 7u);

    const auto* eth0 = find (adapters, "eth0");
    ASSERT_NE (eth0, nullptr);
    EXPECT_EQ (eth0->index, 2);
    EXPECT_TRUE (eth0->isUp);
    EXPECT_TRUE (eth0->isMulticast);
    EXPECT_FALSE (eth0->isVirtual);
    EXPECT_EQ (eth0->speedMbps, 1000);
    EXPECT_TRUE (eth0->hasAddress);
    // Index 0 is the leftmost octet as an address is written, so index 3 is the host part of this
    // /24 address.
    EXPECT_EQ (eth0->address[3], 20);
    EXPECT_EQ (eth0->address[2], 1);   // the first of its two addresses
    EXPECT_EQ (eth0->prefixLength, 24);
    EXPECT_EQ (eth0->macLength, 6);
    EXPECT_EQ (eth0->mac[5], 0x5e);
    ASSERT_TRUE (eth0->hasGateway);
    EXPECT_EQ (eth0->gateway[0], 192);
    EXPECT_EQ (eth0->gateway[3], 1);

    const auto* eth1 = find (adapters, "eth1");
    ASSERT_NE (eth1, nullptr);
    EXPECT_FALSE (eth1->isUp);          // administratively up, link down
    EXPECT_EQ (eth1->speedMbps, 0);
    EXPECT_FALSE (eth1->hasAddress);

    const auto* lo = find (adapters, "lo");
    ASSERT_NE (lo, nullptr);
    EXPECT_TRUE (lo->isLoopback);
    EXPECT_TRUE (lo->isUp);             // operational state "unknown"
    EXPECT_TRUE (lo->isVirtual);

    const auto* wlan0 = find (adapters, "wlan0");
    ASSERT_NE (wlan0, nullptr);
    EXPECT_EQ (wlan0->deviceType, "wlan");
    EXPECT_EQ (wlan0->prefixLength, 32);
    EXPECT_FALSE (wlan0->hasGateway);   // its only default route has no gateway flag

    const auto* vbr0 = find (adapters, "vbr0");
    ASSERT_NE (vbr0, nullptr);
    EXPECT_TRUE (vbr0->isVirtual);
    EXPECT_FALSE (vbr0->isUp);
    EXPECT_EQ (find (adapters, "fw0")->linkType, 24);
    EXPECT_EQ (find (adapters, "bnep0")->deviceType, "bluetooth");

    uint8_t server[4] {};
    ASSERT_TRUE (VNetworkInterfaces::VreadNameServer (server));
    EXPECT_EQ (server[0], 192);
    EXPECT_EQ (server[3], 1);
    EXPECT_EQ (VNetworkInterfaces::VreadDNSSuffix(), "studio.lan");

    uint8_t mac[6] {};
    EXPECT_TRUE (VNetworkInterfaces::VreadInterfaceMAC ("wlan0", mac));
    EXPECT_EQ (mac[0], 0x66);
    EXPECT_FALSE (VNetworkInterfaces::VreadInterfaceMAC ("lo", mac));   // all zero
    EXPECT_FALSE (VNetworkInterfaces::VreadInterfaceMAC ("../lo", mac));
}

TEST (VNetworkInterfacesTest, FileParsersSkipWhatTheyCannotRead)
{
    const auto gateways = VNetworkInterfaces::VparseDefaultGateways (
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
        "eth0\t00000000\t0201A8C0\t0003\t0\t0\t100\t00FFFFFF\n"      // not a default route
        "eth1\t00000000\t0201A8C0\t0003\n"                            // too few fields
        "eth2\t00000000\t1234567890\t0003\t0\t0\t100\t00000000\n"     // too many digits
        "../x\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
        "wlan0  00000000  FE01000A  0003  0  0  600  00000000\n");
    // Only the first and last rows survive. The header, the row with a non-zero mask, the short
    // row, the ten-digit gateway and the name with a path in it are each dropped without ending
    // the parse. The last row also shows that runs of spaces separate fields as tabs do.
    ASSERT_EQ (gateways.size(), 2u);
    EXPECT_EQ (gateways[0].first, "eth0");
    EXPECT_EQ (gateways[0].second, 0xC0A80101u);
    EXPECT_EQ (gateways[1].first, "wlan0");
    // FE01000A reversed is 0A 00 01 FE, or 10.0.1.254.
    EXPECT_EQ (gateways[1].second, 0x0A0001FEu);

    bool hasServer = true;
    uint8_t server[4] {};
    juce::String suffix;
    VNetworkInterfaces::VparseResolvConf ("nameserver fe80::1\nnameserver 999.1.1.1\n; comment\ndomain  site.lan\nnameserver 10.1.2.3\nsearch later.lan\n",
                                          hasServer, server, suffix);
    EXPECT_TRUE (hasServer);
    // The IPv6 server and the one with an octet of 999 are passed over, so the third nameserver
    // line is the first usable one. The later search line does not replace the suffix the domain
    // line gave.
    EXPECT_EQ (server[0], 10);
    EXPECT_EQ (server[3], 3);
    EXPECT_EQ (suffix, "site.lan");
    // The variables still hold the previous results on purpose: empty text has to clear them, not
    // leave them as they were.
    VNetworkInterfaces::VparseResolvConf ("", hasServer, server, suffix);
    EXPECT_FALSE (hasServer);
    EXPECT_TRUE (suffix.isEmpty());

    EXPECT_EQ (VNetworkInterfaces::VparseUeventValue ("INTERFACE=wlan0\nDEVTYPE=wlan\n", "DEVTYPE"), "wlan");
    EXPECT_EQ (VNetworkInterfaces::VparseUeventValue ("INTERFACE=eth0\n", "DEVTYPE"), "");

    // A file's bytes: kept when well-formed UTF-8, else every byte above 127 becomes '?'
    // (an overlong form once passed as well-formed and overran the text's buffer).
    const struct { std::string bytes; const char* text; } files[] = {
        { "DEVTYPE=w\xC3\xA9lan", "DEVTYPE=w\xC3\xA9lan" },
        { "DEVTYPE=\xF0\x88\x8D\xA0wlan", "DEVTYPE=????wlan" },
        { "DEVTYPE=\xC0\xAF", "DEVTYPE=??" },
        { "DEVTYPE=\xE2\x82", "DEVTYPE=??" },
    };
    for (const auto& file : files)
    {
        const auto text = VNetworkInterfaces::VtextOfSystemFile (file.bytes.data(), file.bytes.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (file.text)) << file.text;
        EXPECT_EQ (VNetworkInterfaces::VparseUeventValue (text, "DEVTYPE"), text.fromFirstOccurrenceOf ("=", false, false));
    }
}

namespace
{
    /** The fixture's folders with an address reader that counts its calls; `root` is
        an empty folder when `empty` (no adapter, no resolv.conf). */
    VNetworkInterfaces::SystemSources countingSources (std::atomic<int>& reads, bool empty)
    {
        const auto fixtures = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/dante/fixtures");
        // This name must stay unused among the fixtures, since the empty case depends on finding
        // nothing there.
        const auto root = empty ? fixtures.getChildFile ("no-such-folder") : fixtures.getChildFile ("adapters");
        VNetworkInterfaces::SystemSources sources;
        sources.sysRoot = root.getChildFile ("sys");
        sources.procRoot = root.getChildFile ("proc");
        sources.etcRoot = root.getChildFile ("etc");
        // The counter is held by reference, so no reading may use these sources once it has gone
        // out of scope.
        sources.readAddresses = [&reads, empty]
        {
            ++reads;
            std::vector<VNetworkInterfaces::IPv4Address> list;
            if (! empty)
            {
                VNetworkInterfaces::IPv4Address a;
                a.name = "eth0";
                a.address[0] = 192;
                list.push_back (a);
            }
            return list;
        };
        return sources;
    }

    juce::StringArray adapterNames()
    {
        juce::StringArray names;
        for (const auto& a : VNetworkInterfaces::VlistAllAdapters())
            names.add (a.name);
        return names;
    }
}

TEST (VNetworkInterfacesTest, AScopedReadingAnswersEveryCallOnItsThreadFromOneReading)
{
    struct BackToTheSystem
    {
        // A destructor does the reset so that it also happens when a failed ASSERT leaves the test
        // early.
        ~BackToTheSystem() { VNetworkInterfaces::VresetSystemSources(); }
    } backToTheSystem;
    std::atomic<int> reads { 0 };
    VNetworkInterfaces::VsetSystemSources (countingSources (reads, false));
    const auto fixtureNames = adapterNames();
    // Without this check, two empty lists would compare equal below and prove nothing.
    ASSERT_EQ (fixtureNames.size(), 7);
    reads = 0;

    VNetworkInterfaces::Reading taken;
    {
        VNetworkInterfaces::ScopedReading reading;
        EXPECT_EQ (adapterNames(), fixtureNames);
        EXPECT_EQ (VNetworkInterfaces::VreadDNSSuffix(), "studio.lan");

        // The system changes under the scope: every later call in it repeats the first
        // answer, a nested scope included, and reads nothing.
        VNetworkInterfaces::VsetSystemSources (countingSources (reads, true));
        {
            VNetworkInterfaces::ScopedReading nested;
            EXPECT_EQ (adapterNames(), fixtureNames);
        }
        EXPECT_EQ (adapterNames(), fixtureNames);
        uint8_t server[4] {};
        // The server is first asked for after the swap, so the held reading must already contain
        // it.
        EXPECT_TRUE (VNetworkInterfaces::VreadNameServer (server)) << "resolv.conf as first read";
        EXPECT_EQ (server[0], 192);
        // Three listings, the nested one included, cost a single address read.
        EXPECT_EQ (reads.load(), 1);

        // Another thread, outside any scope of its own, reads the system as it is now.
        juce::StringArray elsewhere { "unset" };
        // The placeholder entry makes an empty result proof that the thread really listed
        // adapters. Joining at once keeps the captured reference valid and the count settled.
        std::thread ([&elsewhere] { elsewhere = adapterNames(); }).join();
        EXPECT_TRUE (elsewhere.isEmpty());
        EXPECT_EQ (reads.load(), 2);
        // Kept in a variable outside the scope so that it outlives it and can be handed to another
        // thread.
        taken = reading.Vtake();
    }

    // Outside the scope: the system as it is now.
    EXPECT_TRUE (adapterNames().isEmpty());
    EXPECT_EQ (VNetworkInterfaces::VreadDNSSuffix(), "");

    // A scope on another thread made with what this one read answers from it.
    reads = 0;
    juce::StringArray handed;
    juce::String handedSuffix;
    // The sources still point at the empty folder, so the fixture's names and suffix can only come
    // from the handed reading, and the count stays at zero.
    std::thread ([&] {
        VNetworkInterfaces::ScopedReading reading (taken);
        handed = adapterNames();
        handedSuffix = VNetworkInterfaces::VreadDNSSuffix();
    }).join();
    EXPECT_EQ (handed, fixtureNames);
    EXPECT_EQ (handedSuffix, "studio.lan");
    EXPECT_EQ (reads.load(), 0);
}
