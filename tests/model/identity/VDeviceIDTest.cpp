// The base device identity: its element, loading of bad values, broadcast address,
// equality, copy, and the failed-write contract shared by every identity kind.
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

#include "model/object/VFailingOutputStream.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
// Takes the base type by reference, so the virtual writer of whatever kind is passed in produces
// the text. The EXPECT reports a refused write on its own, apart from the text comparison in the
// caller.
juce::String writeElement (VDeviceID& id)
{
    VFailingOutputStream out;
    EXPECT_TRUE (id.VwriteXML (out));
    return out.VgetText();
}

// Callers dereference the result inside the same expression; the temporary pointer lives until
// that full expression ends, so the element outlasts the load. The message carries the text
// because a parse failure yields nullptr and nothing else.
std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

// Reads exactly four bytes, first byte leftmost. Each is promoted to int on its way into
// juce::String, so it prints as a decimal number.
juce::String ipText (const uint8_t* bytes)
{
    return juce::String (bytes[0]) + "." + juce::String (bytes[1]) + "." + juce::String (bytes[2]) + "." + juce::String (bytes[3]);
}
} // namespace

TEST (VDeviceIDTest, FreshIdentityWritesTheDefaultElement)
{
    // The text is compared whole, so attribute order and defaults are both fixed here: DHCP starts
    // on, addresses start at zero, and an empty name, version or preset hash writes no attribute.
    VDeviceID id;
    EXPECT_EQ (writeElement (id),
               "\n<DEVICE ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\" "
               "SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\">\n</DEVICE>");
    EXPECT_EQ (ipText (id.VgetSubnetMask()), "0.0.0.0");
    EXPECT_EQ (id.VgetBroadcastText(), "255.255.255.255");
}

TEST (VDeviceIDTest, LoadingNormalisesAddressesAndFlags)
{
    struct Case { const char* attributes; const char* mac; const char* ip; bool dhcp; };
    const Case cases[] = {
        { "MAC=\"00:1a:2b:3c:4d:5e\" IP=\"10.0.0.7\" DHCP=\"1\"", "00-1A-2B-3C-4D-5E", "10.0.0.7", true },
        { "MAC=\"001a2b3c4d5e\" IP=\"1.2.3.256\" DHCP=\"TRUE\"", "00-00-00-00-00-00", "0.0.0.0", false },
        { "MAC=\"zz-1a-2b-3c-4d-5e\" IP=\"1.2.3\" DHCP=\"0\"", "00-00-00-00-00-00", "0.0.0.0", false },
        { "IP=\"010.1.1.1\"", "00-00-00-00-00-00", "10.1.1.1", false },
        { "DHCP=\"257\"", "00-00-00-00-00-00", "0.0.0.0", true },
    };
    for (const auto& c : cases)
    {
        VDeviceID id;
        // Loading still reports success when single attributes are unusable; those just fall back
        // to zero.
        ASSERT_TRUE (id.VloadXML (*xml ("<DEVICE " + juce::String (c.attributes) + "/>")));
        const auto text = writeElement (id);
        EXPECT_TRUE (text.contains ("MAC=\"" + juce::String (c.mac) + "\"")) << c.attributes << text;
        // The leading space ties the match to the attribute called IP and keeps out longer names
        // that end in IP.
        EXPECT_TRUE (text.contains (" IP=\"" + juce::String (c.ip) + "\"")) << c.attributes;
        EXPECT_EQ (id.VgetIPAddressText(), c.ip) << c.attributes;
        EXPECT_EQ (id.VgetDHCP(), c.dhcp) << c.attributes;
    }
}

TEST (VDeviceIDTest, IDsReadAsUnsigned64BitDecimal)
{
    struct Case { const char* text; uint64_t expected; };
    // The first value is 2^64 - 1, which a signed 64-bit read could not hold. Leading blanks are
    // skipped, and text without digits counts as 0.
    const Case cases[] = {
        { "18446744073709551615", 18446744073709551615ull }, { "  42", 42 }, { "abc", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
    {
        VDeviceID id;
        id.VloadXML (*xml ("<DEVICE ID=\"" + juce::String (c.text) + "\"/>"));
        EXPECT_EQ (id.VgetID(), c.expected) << c.text;
    }
    VDeviceID id;
    // The same maximum on the way out: printed as signed it would read -1.
    id.VsetID (18446744073709551615ull);
    EXPECT_TRUE (writeElement (id).contains ("ID=\"18446744073709551615\""));
}

TEST (VDeviceIDTest, BroadcastAddressFollowsAddressAndMask)
{
    VDeviceID id;
    const uint8_t ip[] { 192, 168, 1, 20 }, mask[] { 255, 255, 255, 0 };
    id.VsetIPAddress (ip);
    // Only the address is set so far and the mask is still zero, so all bits count as host bits.
    EXPECT_EQ (id.VgetBroadcastText(), "255.255.255.255");
    id.VsetSubnetMask (mask);
    // The last byte is 20 | (255 - 255 = 0, inverted: 255) = 255; the first three bytes have no
    // host bits and stay 192.168.1.
    EXPECT_EQ (id.VgetBroadcastText(), "192.168.1.255");
    EXPECT_EQ (ipText (id.VgetBroadcastAddress()), "192.168.1.255");
    EXPECT_EQ (id.VgetIPAddressText(), "192.168.1.20");

    VDeviceID loaded;
    loaded.VloadXML (*xml ("<DEVICE IP=\"10.1.2.3\" SUBNET_MASK=\"255.255.0.0\"/>"));
    EXPECT_EQ (loaded.VgetBroadcastText(), "10.1.255.255");
}

TEST (VDeviceIDTest, UserAndDeviceTextsAreEscapedAndReadBack)
{
    VDeviceID id;
    id.VsetDeviceName ("Rack <A> & \"B\"");
    id.VsetModelName ("M'1");
    id.VsetPresetHash (4, "ab\"<cd");
    // The apostrophe in the model name is checked only by reading it back, so its written form is
    // left open.
    const auto text = writeElement (id);
    EXPECT_TRUE (text.contains ("NAME=\"Rack &lt;A&gt; &amp; &quot;B&quot;\""));
    EXPECT_TRUE (text.contains ("PRESET_HASH_4=\"ab&quot;&lt;cd\""));

    VDeviceID back;
    back.VloadXML (*xml (text));
    EXPECT_EQ (back.VgetDeviceName(), "Rack <A> & \"B\"");
    EXPECT_EQ (back.VgetModelName(), "M'1");
    EXPECT_EQ (back.VgetPresetHash (4), "ab\"<cd");
}

TEST (VDeviceIDTest, PresetHashesLoadReplaceAndStayInRange)
{
    VDeviceID id;
    // Valid hash numbers run from 0 to 199. The calls with 200 and -1 change nothing, which leaves
    // a count of 1.
    id.VsetPresetHash (3, "old3");
    id.VsetPresetHash (200, "ignored");
    id.VsetPresetHash (-1, "ignored");
    EXPECT_EQ (id.VgetNumPresetHashes(), 1);

    // Loading replaces the set instead of merging: slot 3 is missing from the element and so is
    // emptied. Number 200 is out of range and the empty slot 7 does not count, leaving 0 and 199.
    id.VloadXML (*xml ("<DEVICE PRESET_HASH_0=\"h0\" PRESET_HASH_199=\"h199\" PRESET_HASH_200=\"h200\" PRESET_HASH_7=\"\"/>"));
    EXPECT_EQ (id.VgetPresetHash (3), "");
    EXPECT_EQ (id.VgetPresetHash (0), "h0");
    EXPECT_EQ (id.VgetPresetHash (199), "h199");
    EXPECT_EQ (id.VgetNumPresetHashes(), 2);

    const auto text = writeElement (id);
    // Hashes are written in ascending number order, behind the base attributes.
    EXPECT_LT (text.indexOf ("PRESET_HASH_0="), text.indexOf ("PRESET_HASH_199="));
    EXPECT_TRUE (text.indexOf ("DHCP=") < text.indexOf ("PRESET_HASH_0="));
}

TEST (VDeviceIDTest, EqualityIgnoresPresetHashesAndIPTextButNotIdentityFields)
{
    // Gives both identities the same starting values, so the change applied afterwards to one of
    // them is the only difference.
    auto makePair = [] (VDeviceID& a, VDeviceID& b)
    {
        const uint8_t ip[] { 10, 0, 0, 2 };
        for (auto* id : { &a, &b })
        {
            id->VsetID (77);
            id->VsetDeviceName ("Amp");
            id->VsetIPAddress (ip);
        }
    };

    const std::pair<const char*, std::function<void (VDeviceID&)>> changes[] = {
        { "preset hash", [] (VDeviceID& id) { id.VsetPresetHash (1, "x"); } },
        { "runtime entry", [] (VDeviceID& id) { id.VsetRuntimeEntry ("r", 1.5); } },
    };
    for (const auto& [what, change] : changes)
    {
        VDeviceID a, b;
        makePair (a, b);
        change (b);
        EXPECT_TRUE (a.VisEqual (b)) << what;
    }

    // Each entry differs from the pair's common state: names compare with their case, and DHCP
    // false differs from the default true.
    const std::pair<const char*, std::function<void (VDeviceID&)>> differences[] = {
        { "name case", [] (VDeviceID& id) { id.VsetDeviceName ("amp"); } },
        { "version", [] (VDeviceID& id) { id.VsetVersion ("1.0"); } },
        { "DHCP", [] (VDeviceID& id) { id.VsetDHCP (false); } },
        { "gateway", [] (VDeviceID& id) { const uint8_t g[] { 10, 0, 0, 1 }; id.VsetGateway (g); } },
        { "MAC", [] (VDeviceID& id) { const uint8_t m[] { 0, 0, 0, 0, 0, 1 }; id.VsetMAC (m); } },
    };
    for (const auto& [what, change] : differences)
    {
        VDeviceID a, b;
        makePair (a, b);
        change (b);
        EXPECT_FALSE (a.VisEqual (b)) << what;
    }

    // A different kind is never equal to a derived identity.
    VDeviceID base;
    VBorelineDeviceID boreline;
    EXPECT_FALSE (boreline.VisEqual (base));
}

TEST (VDeviceIDTest, CopyKeepsOwnPresetHashesWhenAskedTo)
{
    VDeviceID source, target;
    source.VsetDeviceName ("Source");
    source.VsetPresetHash (1, "s1");
    target.VsetPresetHash (2, "t2");
    target.VsetRuntimeEntry ("kept", 3.0);

    // With true the target's own hash set stays as a whole; it is not merged, so the source's slot
    // 1 does not arrive. The other base fields are still taken over.
    target.VcopyFrom (source, true);
    EXPECT_EQ (target.VgetDeviceName(), "Source");
    EXPECT_EQ (target.VgetPresetHash (2), "t2");
    EXPECT_EQ (target.VgetPresetHash (1), "");
    EXPECT_EQ (target.VgetRuntimeText(), "kept");

    // With false the source's set replaces the target's, so slot 2 disappears.
    target.VcopyFrom (source, false);
    EXPECT_EQ (target.VgetPresetHash (1), "s1");
    EXPECT_EQ (target.VgetPresetHash (2), "");
}

TEST (VDeviceIDTest, StatusAndModeBitsReportChanges)
{
    VDeviceID id;
    // The setters return whether something changed, not whether the bit is now set, so the
    // repeated call returns false.
    EXPECT_TRUE (id.VsetStatusBit6 (true));
    EXPECT_FALSE (id.VsetStatusBit6 (true));
    EXPECT_TRUE (id.VisStatusBitSet (6));
    // 0x12 is bits 1 and 4 (0x02 + 0x10).
    EXPECT_TRUE (id.VsetModeBits (0x12));
    EXPECT_FALSE (id.VsetModeBits (0x02)); // already set
    bool bit1 = false, bit4 = false;
    id.VgetModeBits1And4 (bit1, bit4);
    EXPECT_TRUE (bit1 && bit4);
    EXPECT_TRUE (id.VclearModeBits (0x10));
    EXPECT_FALSE (id.VclearModeBits (0x10));
    id.VsetRuntimeEntry ("t", 2.0);
    // Setting a runtime entry also raises bit 0 of the mode flags, and clearing the entry drops
    // it. Bit 4 was cleared above, so only bit 1, 0x02, remains.
    EXPECT_EQ (id.VgetModeFlags() & 1u, 1u);
    id.VclearRuntimeEntry();
    EXPECT_EQ (id.VgetModeFlags(), 0x02u);
    EXPECT_EQ (id.VgetRuntimeValue(), 0.0);
}

TEST (VDeviceIDTest, EveryKindStopsAtTheFirstFailedWrite)
{
    // The extra settings on some kinds switch on optional attributes (cards, time zone, interface
    // records), so the sweep below also fails inside those writes.
    const std::pair<const char*, std::function<std::unique_ptr<VDeviceID>()>> kinds[] = {
        { "DEVICE", [] { return std::make_unique<VDeviceID>(); } },
        { "DEVICE_MARWEN", [] { auto id = std::make_unique<VMarwenDeviceID>(); id->VsetCardID (2, 5); id->VsetTimeZone ("UTC"); return std::unique_ptr<VDeviceID> (std::move (id)); } },
        { "DEVICE_BORELINE", [] { return std::make_unique<VBorelineDeviceID>(); } },
        { "DEVICE_DANTE", [] { auto id = std::make_unique<VDanteDeviceID>(); id->VsetDanteDeviceNumInterfaces (2); return std::unique_ptr<VDeviceID> (std::move (id)); } },
        { "DEVICE_GRENMOOR", [] { return std::make_unique<VGrenmoorDeviceID>(); } },
        { "DEVICE_IP232", [] { return std::make_unique<VIP232DeviceID>(); } },
    };

    for (const auto& [tag, make] : kinds)
    {
        auto id = make();
        id->VsetPresetHash (0, "h");
        // The first run lets all writes through and counts them; that count bounds the sweep.
        VFailingOutputStream complete;
        ASSERT_TRUE (id->VwriteXML (complete)) << tag;
        EXPECT_TRUE (complete.VgetText().endsWith (">\n</" + juce::String (tag) + ">")) << tag;
        EXPECT_NE (juce::parseXML (complete.VgetText()), nullptr) << tag;

        // The stream accepts this many writes and refuses the next. With 3 writes in total the
        // limits are 0, 1 and 2, so each write is the failing one once.
        for (int accepted = 0; accepted < complete.VgetWritesAsked(); ++accepted)
        {
            VFailingOutputStream failing (accepted);
            EXPECT_FALSE (id->VwriteXML (failing)) << tag << " failing after " << accepted;
            // One more than accepted means that the refused write was the last one asked for: the
            // writer must check each result and stop.
            EXPECT_EQ (failing.VgetWritesAsked(), accepted + 1) << tag << " went on writing after a failure";
            // The end tag closes the element, so a cut-off text must not hold one.
            EXPECT_FALSE (failing.VgetText().contains ("</")) << tag;
        }
    }
}
