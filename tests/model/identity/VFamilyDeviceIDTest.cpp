// The product families' identities: their fresh elements, their own loading rules,
// what equality compares and what a copy keeps.
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/identity/VMarwenDeviceID.h"

#include "model/object/VFailingOutputStream.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
// Starts with a space so that it can follow the tag name directly. The IP232 element does not use
// it, as its name and DHCP defaults differ.
const juce::String baseAttributes = " ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\" SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\"";

// Writing goes through the base reference, so the family's own override supplies the tag and
// attributes.
juce::String writeFamilyElement (VDeviceID& id)
{
    VFailingOutputStream out;
    EXPECT_TRUE (id.VwriteXML (out));
    return out.VgetText();
}

// Builds the full expected element, including the line break in front and the end tag on its own
// line. `attributes` must bring its own leading space.
juce::String frame (const char* tag, const juce::String& attributes)
{
    return "\n<" + juce::String (tag) + attributes + ">\n</" + tag + ">";
}

// The text goes into the failure message because nullptr alone would not show which element could
// not be parsed.
std::unique_ptr<juce::XmlElement> familyXml (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

// `k` is the number in the attribute name and starts at 1, whereas VgetDanteInterface counts from
// 0: DANTE_IP_1 belongs to interface 0. `withMac` is false for the Boreline line, whose element
// carries no DANTE_MAC attributes.
juce::String danteRecord (int k, bool withMac)
{
    const juce::String n (k);
    return (withMac ? " DANTE_MAC_" + n + "=\"00-00-00-00-00-00\"" : juce::String())
         + " DANTE_IP_" + n + "=\"0.0.0.0\" DANTE_GATEWAY_" + n + "=\"0.0.0.0\" DANTE_SUBNET_" + n
         + "=\"0.0.0.0\" DANTE_DHCP_" + n + "=\"1\"";
}
} // namespace

TEST (VFamilyDeviceIDTest, FreshIdentitiesWriteTheirDefaultsInOrder)
{
    // The comparison is exact, so moving an attribute or changing a default breaks it. Passwords,
    // cards, time zone, REMOTE and UPGRADING are missing because they are written only once set.
    VMarwenDeviceID marwen;
    EXPECT_EQ (writeFamilyElement (marwen),
               frame ("DEVICE_MARWEN", baseAttributes + " LAST_RECALLED_PRESET=\"0\" UNINIT=\"0\"" + danteRecord (1, true)
                                           + danteRecord (2, true)
                                           + " DNS_IP=\"0.0.0.0\" NTP=\"FALSE\" SCHEDULER=\"FALSE\" SCH_HASH=\"\""
                                             " CONTROLLER=\"FALSE\" CTL_HASH=\"\" PRJ_HASH=\"\" QB_HASH=\"\" NETLIST_SIZE=\"0\""
                                             " NETLIST_HASH=\"\" SCHEMATIC_SIZE=\"0\" SCHEMATIC_HASH=\"\" SAMPLING_RATE=\"0\""
                                             " INSTALLED_OPTIONS=\"0\" ENABLED_OPTIONS=\"0\""));

    VBorelineDeviceID boreline;
    EXPECT_EQ (writeFamilyElement (boreline),
               frame ("DEVICE_BORELINE", baseAttributes + " BOOT_ID=\"0\" ANALOG_ID=\"0\" ANALOG_VERSION=\"0\" PANEL_ID=\"0\""
                                             " PANEL_VERSION=\"0\" LAST_RECALLED_PRESET=\"0\" UNINIT=\"0\""
                                             + danteRecord (1, false) + danteRecord (2, false)
                                             + " DNS_IP=\"0.0.0.0\" NTP=\"FALSE\" CONSOLE_APP=\"0\" NETLIST_SIZE=\"0\""
                                               " NETLIST_HASH=\"\" SCHEMATIC_SIZE=\"0\" SCHEMATIC_HASH=\"\""));

    // The interface count starts at 0, so no per-interface attributes appear at all.
    VDanteDeviceID dante;
    EXPECT_EQ (writeFamilyElement (dante),
               frame ("DEVICE_DANTE", baseAttributes + " DANTE_SRATE=\"0\" DANTE_ENC=\"0\" DANTE_CAP_MASK=\"0\" DANTE_NUM_IN=\"0\""
                                          " DANTE_NUM_OUT=\"0\" DANTE_NUM_INTERFACE=\"0\" DANTE_AVAIL_SRATE=\"\" DANTE_AVAIL_ENC=\"\""));

    VGrenmoorDeviceID grenmoor;
    EXPECT_EQ (writeFamilyElement (grenmoor), frame ("DEVICE_GRENMOOR", baseAttributes + danteRecord (1, true) + danteRecord (2, true)));

    // This kind starts with a device and model name and with DHCP off, unlike the base, and has
    // non-zero defaults for mode, baud rate and serial parameters.
    VIP232DeviceID ip232;
    EXPECT_EQ (writeFamilyElement (ip232),
               frame ("DEVICE_IP232", " ID=\"0\" NAME=\"ETH-232\" MODEL_NAME=\"ETH-232\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\""
                                      " GATEWAY=\"0.0.0.0\" SUBNET_MASK=\"0.0.0.0\" DHCP=\"0\" IP232_VER=\"0\" TARGET_IP=\"0.0.0.0\""
                                      " TARGET_PORT=\"0\" DEVICE_PORT=\"0\" IP232_MODE=\"2\" BAUDRATE=\"115200\" IP232_PARAM=\"3\""
                                      " IP232_ID=\"0\" IP232_IDTYPE=\"0\""));
}

// The optional attributes the two processor lines share stand where each line puts
// them: the first line's REMOTE between the DNS server and NTP, the time zone right
// after NTP, the design-file stamps after the line's own figures.
TEST (VFamilyDeviceIDTest, SetIdentitiesWriteSharedAttributesInTheirLinesOrder)
{
    // A generic lambda, since it needs only that both types offer setters of these names. The
    // values are all different, so a swapped pair of attributes would show in the text.
    const auto fill = [] (auto& id)
    {
        id.VsetLocalPassword ("l");
        id.VsetDevicePassword ("d");
        id.VsetNTP (true);
        id.VsetTimeZone ("UTC+1");
        id.VsetNetlistSize (5);
        id.VsetNetlistHash ("n");
        id.VsetSchematicSize (6);
        id.VsetSchematicHash ("s");
        id.VsetUpgrading (true);
    };

    VMarwenDeviceID marwen;
    fill (marwen);
    // REMOTE is written only when set, so it has to be switched on to show its place.
    marwen.VsetRemote (true);
    EXPECT_EQ (writeFamilyElement (marwen),
               frame ("DEVICE_MARWEN", baseAttributes + " LOCAL_PASS=\"l\" PASSWORD0=\"d\" LAST_RECALLED_PRESET=\"0\" UNINIT=\"0\""
                                           + danteRecord (1, true) + danteRecord (2, true)
                                           + " DNS_IP=\"0.0.0.0\" REMOTE=\"TRUE\" NTP=\"TRUE\" TIMEZONE=\"UTC+1\" SCHEDULER=\"FALSE\""
                                             " SCH_HASH=\"\" CONTROLLER=\"FALSE\" CTL_HASH=\"\" PRJ_HASH=\"\" QB_HASH=\"\""
                                             " NETLIST_SIZE=\"5\" NETLIST_HASH=\"n\" SCHEMATIC_SIZE=\"6\" SCHEMATIC_HASH=\"s\""
                                             " SAMPLING_RATE=\"0\" UPGRADING=\"TRUE\" INSTALLED_OPTIONS=\"0\" ENABLED_OPTIONS=\"0\""));

    VBorelineDeviceID boreline;
    fill (boreline);
    // FW_UPGRADE too appears only when set; it stands before UPGRADING.
    boreline.VsetFirmwareUpgradeMode (true);
    EXPECT_EQ (writeFamilyElement (boreline),
               frame ("DEVICE_BORELINE", baseAttributes + " LOCAL_PASS=\"l\" PASSWORD0=\"d\" BOOT_ID=\"0\" ANALOG_ID=\"0\""
                                             " ANALOG_VERSION=\"0\" PANEL_ID=\"0\" PANEL_VERSION=\"0\" LAST_RECALLED_PRESET=\"0\""
                                             " UNINIT=\"0\"" + danteRecord (1, false) + danteRecord (2, false)
                                             + " DNS_IP=\"0.0.0.0\" NTP=\"TRUE\" TIMEZONE=\"UTC+1\" CONSOLE_APP=\"0\""
                                               " NETLIST_SIZE=\"5\" NETLIST_HASH=\"n\" SCHEMATIC_SIZE=\"6\" SCHEMATIC_HASH=\"s\""
                                               " FW_UPGRADE=\"TRUE\" UPGRADING=\"TRUE\""));

    // Read back, each equals its source: every shared attribute travelled.
    VMarwenDeviceID marwenBack;
    marwenBack.VloadXML (*familyXml (writeFamilyElement (marwen)));
    EXPECT_TRUE (marwenBack.VisEqual (marwen));
    // Equality passes over the netlist hash, so the VisEqual check above would not notice its
    // loss.
    EXPECT_EQ (marwenBack.VgetNetlistHash(), "n");
    VBorelineDeviceID borelineBack;
    borelineBack.VloadXML (*familyXml (writeFamilyElement (boreline)));
    EXPECT_TRUE (borelineBack.VisEqual (boreline));
    // The local password is likewise left out of equality and has to be read directly.
    EXPECT_EQ (borelineBack.VgetLocalPassword(), "l");
    EXPECT_EQ (borelineBack.VgetSchematicSize(), 6u);
}

//==============================================================================
TEST (VFamilyDeviceIDTest, MarwenCardsOptionsAndFlags)
{
    VMarwenDeviceID id;
    // Slots count from 0 and attributes from 1, so slot 4 is written as CARD_5, CARDTYPE_5 and
    // CARD_VER_5.
    id.VsetCardID (4, 7);
    id.VsetCardType (4, 2);
    id.VsetCardVersion (4, "1.0");
    id.VsetCardVersion (6, "orphan");   // no card in that slot: not written
    id.VsetCardID (24, 9);              // beyond slot 24: ignored
    // Slots run from 0 to 23. Index 24 is refused by the setter, and the getter answers 0 for it.
    EXPECT_EQ (id.VgetCardID (24), 0);
    id.VsetDanteCardID (3);
    id.VsetSerialNumber ("S<1>");
    id.VsetLocalPassword ("lp\"");
    id.VsetDevicePassword ("dp&");

    const auto text = writeFamilyElement (id);
    // The closing bracket in the expected text pins CARD_DANTE as the last attribute; its type is
    // still 0 and so is not written.
    EXPECT_TRUE (text.contains (" CARD_5=\"7\" CARDTYPE_5=\"2\" CARD_VER_5=\"1.0\" CARD_DANTE=\"3\">"));
    EXPECT_FALSE (text.contains ("CARD_7") || text.contains ("orphan") || text.contains ("CARD_DANTETYPE"));
    EXPECT_TRUE (text.contains ("SERIAL_NO=\"S&lt;1&gt;\" LOCAL_PASS=\"lp&quot;\" PASSWORD0=\"dp&amp;\""));

    VMarwenDeviceID back;
    back.VloadXML (*familyXml (text));
    EXPECT_FALSE (back.VisEqual (id));  // the orphan version did not travel
    // Clearing the version that was never written removes the one difference, which shows that the
    // remaining card and text settings survived the round trip.
    id.VsetCardVersion (6, {});
    EXPECT_TRUE (back.VisEqual (id));
    EXPECT_TRUE (back.VisSameCardConfiguration (id));
    EXPECT_EQ (back.VgetLocalPassword(), "lp\"");

    // Option text: only the first character counts, an absent attribute keeps the flag.
    VMarwenDeviceID options;
    // "10" starts with 1, so the option is installed; "01" starts with 0, so it is not enabled.
    // The two flags need the exact text TRUE: lower-case "true" leaves the first one off.
    options.VloadXML (*familyXml ("<DEVICE_MARWEN INSTALLED_OPTIONS=\"10\" ENABLED_OPTIONS=\"01\" DEZUD_RECOVERY=\"true\" TRD_PARTY_CTL=\"TRUE\"/>"));
    EXPECT_TRUE (options.VisOptionInstalled());
    EXPECT_FALSE (options.VisOptionEnabled());
    EXPECT_FALSE (options.VhasNetworkRecovery());
    EXPECT_TRUE (options.VhasThirdPartyControl());
    EXPECT_EQ (options.VgetOptionInstalledText(), "1");
    // Loads into the same object again. The option flag set by the first load must survive an
    // element without the attribute, whereas the Dante DHCP flags go to off in that case.
    options.VloadXML (*familyXml ("<DEVICE_MARWEN/>"));
    EXPECT_TRUE (options.VisOptionInstalled());

    // Dante DHCP: on after construction, off after loading an element without it.
    EXPECT_TRUE (id.VgetDanteInterface (0).VgetDHCP());
    EXPECT_FALSE (options.VgetDanteInterface (0).VgetDHCP());
}

TEST (VFamilyDeviceIDTest, MarwenMainVersionParts)
{
    struct Case { const char* version; const char* number; const char* suffix; };
    // The dash splits the version: "2.1-4.0.3" gives number "2.1" and suffix "4.0.3". Without a
    // dash the whole text is the number and the suffix stays empty.
    const Case cases[] = { { "2.1-4.0.3", "2.1", "4.0.3" }, { "2.1", "2.1", "" }, { "", "", "" } };
    for (const auto& c : cases)
    {
        VMarwenDeviceID id;
        id.VsetMainVersion (c.version);
        EXPECT_EQ (id.VgetMainBoardVersionNumber(), c.number);
        EXPECT_EQ (id.VgetMainVersionSuffix(), c.suffix);
    }
}

TEST (VFamilyDeviceIDTest, MarwenEqualityAndCopy)
{
    // These settings may differ between two identities that still count as equal. A new field has
    // to be put on one side or the other of this rule on purpose, as equality does not follow from
    // being stored.
    const std::pair<const char*, std::function<void (VMarwenDeviceID&)>> ignored[] = {
        { "LOCAL_PASS", [] (VMarwenDeviceID& id) { id.VsetLocalPassword ("x"); } },
        { "netlist hash", [] (VMarwenDeviceID& id) { id.VsetNetlistHash ("x"); } },
        { "amplifier", [] (VMarwenDeviceID& id) { VMarwenDeviceID::AmplifierInfo a; a.standby = true; id.VsetAmplifierInfo (a); } },
    };
    for (const auto& [what, change] : ignored)
    {
        VMarwenDeviceID a, b;
        change (b);
        EXPECT_TRUE (a.VisEqual (b)) << what;
    }
    // The card version counts even though slot 3 holds no card and the version would not be
    // written. The MAC entry changes one byte through the reference that VgetDanteInterface
    // returns.
    const std::pair<const char*, std::function<void (VMarwenDeviceID&)>> compared[] = {
        { "PASSWORD0", [] (VMarwenDeviceID& id) { id.VsetDevicePassword ("x"); } },
        { "card version", [] (VMarwenDeviceID& id) { id.VsetCardVersion (3, "2.0"); } },
        { "Dante MAC", [] (VMarwenDeviceID& id) { id.VgetDanteInterface (1).mac[5] = 1; } },
        { "upgrading", [] (VMarwenDeviceID& id) { id.VsetUpgrading (true); } },
    };
    for (const auto& [what, change] : compared)
    {
        VMarwenDeviceID a, b;
        change (b);
        EXPECT_FALSE (a.VisEqual (b)) << what;
    }

    VMarwenDeviceID source, target;
    // The source values fall into three groups: those copied either way, those copied only when
    // the target need not keep its own, and the upgrading flag, which is not copied in either
    // call.
    source.VsetSerialNumber ("SN2");
    source.VsetCardID (0, 11);
    source.VsetNetlistSize (100);
    source.VsetNetlistHash ("new");
    source.VsetScheduler (true);
    source.VsetUpgrading (true);
    source.VsetPresetHash (0, "src");
    target.VsetNetlistSize (5);
    target.VsetSchematicHash ("mine");
    target.VsetPresetHash (9, "own");

    // With true the target takes the serial number and card but keeps its own netlist size (5, not
    // 100), schematic hash, scheduler flag and preset hashes. Slot 0 stays empty, so the hash sets
    // are not merged.
    target.VcopyFrom (source, true);
    EXPECT_EQ (target.VgetSerialNumber(), "SN2");
    EXPECT_EQ (target.VgetCardID (0), 11);
    EXPECT_EQ (target.VgetNetlistSize(), 5u);
    EXPECT_EQ (target.VgetSchematicHash(), "mine");
    EXPECT_FALSE (target.VhasScheduler());
    EXPECT_FALSE (target.VisUpgrading());
    EXPECT_EQ (target.VgetPresetHash (9), "own");
    EXPECT_EQ (target.VgetPresetHash (0), "");

    // With false the design-file stamps and the scheduler flag follow the source too.
    target.VcopyFrom (source, false);
    EXPECT_EQ (target.VgetNetlistHash(), "new");
    EXPECT_TRUE (target.VhasScheduler());
    EXPECT_FALSE (target.VisUpgrading()); // never copied
}

//==============================================================================
TEST (VFamilyDeviceIDTest, BorelineLoadingTruncatesAndReadsFlagsExactly)
{
    VBorelineDeviceID id;
    // The sizes of the fields decide the results below. CONSOLE_APP is beyond 32 bits and has no
    // expected value here.
    id.VloadXML (*familyXml ("<DEVICE_BORELINE BOOT_ID=\"70000\" ANALOG_ID=\"300\" NTP=\"true\" FW_UPGRADE=\"TRUE\""
                       " NETLIST_SIZE=\"4000000000\" CONSOLE_APP=\"99999999999\" DANTE_DHCP_2=\"0\"/>"));
    // Stored in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ (id.VgetBootID(), 4464);
    // Stored in 8 bits: 300 - 256 = 44.
    EXPECT_EQ (id.VgetAnalogBoardID(), 44);
    // Only the exact text TRUE switches such a flag on, and here NTP came as "true".
    EXPECT_FALSE (id.VgetNTP());
    EXPECT_TRUE (id.VisFirmwareUpgradeMode());
    // Above the signed 32-bit maximum of 2147483647, so the size must be parsed and kept as
    // unsigned.
    EXPECT_EQ (id.VgetNetlistSize(), 4000000000u);
    // DANTE_DHCP_2 is interface 1, as the attribute numbers start at 1.
    EXPECT_FALSE (id.VgetDanteInterface (1).VgetDHCP());
    // With UPGRADING unset, FW_UPGRADE is the last attribute, which the closing bracket confirms.
    EXPECT_TRUE (writeFamilyElement (id).contains ("FW_UPGRADE=\"TRUE\">"));
}

TEST (VFamilyDeviceIDTest, BorelineStoredDesignFiguresRoundTripAndUpgradingCompares)
{
    VBorelineDeviceID id;
    // The largest 32-bit value shows up signed parsing, and 65536 below would turn into 0 if it
    // were cut to 16 bits.
    id.VsetNetlistSize (0xFFFFFFFFu);
    id.VsetNetlistHash ("0123456789abcdef0123456789abcdef");
    id.VsetSchematicSize (65536);
    id.VsetSchematicHash ("a&b");
    VBorelineDeviceID loaded;
    loaded.VloadXML (*familyXml (writeFamilyElement (id)));
    // The figures are read one by one because equality would not report a lost schematic hash.
    EXPECT_EQ (loaded.VgetNetlistSize(), 0xFFFFFFFFu);
    EXPECT_EQ (loaded.VgetNetlistHash(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (loaded.VgetSchematicSize(), 65536u);
    EXPECT_EQ (loaded.VgetSchematicHash(), "a&b");

    VBorelineDeviceID upgrading;
    upgrading.VsetUpgrading (true);
    VMarwenDeviceID otherLine;
    // Neither of these two has the flag set, so they agree.
    EXPECT_TRUE (loaded.VhasSameUpgrading (id));
    EXPECT_FALSE (loaded.VhasSameUpgrading (upgrading));
    // Another family never matches here, even though the upgrading flag is unset on both sides.
    EXPECT_FALSE (loaded.VhasSameUpgrading (otherLine));
}

TEST (VFamilyDeviceIDTest, BorelineEqualityAndCopy)
{
    // As with the Marwen line, the local password is ignored; for this line the last recalled
    // preset and the schematic hash are as well.
    const std::pair<const char*, std::function<void (VBorelineDeviceID&)>> ignored[] = {
        { "LOCAL_PASS", [] (VBorelineDeviceID& id) { id.VsetLocalPassword ("x"); } },
        { "LAST_RECALLED_PRESET", [] (VBorelineDeviceID& id) { id.VsetLastRecalledPreset (3); } },
        { "schematic hash", [] (VBorelineDeviceID& id) { id.VsetSchematicHash ("h"); } },
    };
    for (const auto& [what, change] : ignored)
    {
        VBorelineDeviceID a, b;
        change (b);
        EXPECT_TRUE (a.VisEqual (b)) << what;
    }
    // Each change is made to a fresh pair, so a failure names the one field that equality missed.
    const std::pair<const char*, std::function<void (VBorelineDeviceID&)>> compared[] = {
        { "PASSWORD0", [] (VBorelineDeviceID& id) { id.VsetDevicePassword ("x"); } },
        { "CONSOLE_APP", [] (VBorelineDeviceID& id) { id.VsetConsoleApp (2); } },
        { "Dante gateway", [] (VBorelineDeviceID& id) { id.VgetDanteInterface (0).gateway[0] = 10; } },
    };
    for (const auto& [what, change] : compared)
    {
        VBorelineDeviceID a, b;
        change (b);
        EXPECT_FALSE (a.VisEqual (b)) << what;
    }

    VBorelineDeviceID source, target;
    source.VsetLocalPassword ("theirs");
    source.VsetDevicePassword ("dev");
    source.VsetNetlistHash ("n");
    source.VsetUpgrading (true);
    source.VsetPresetHash (1, "src");
    target.VsetLocalPassword ("mine");
    target.VsetPresetHash (2, "own");
    // This line keeps less than the Marwen one: with true only the local password and the preset
    // hashes are seen to stay, while the netlist hash and even the upgrading flag come from the
    // source.
    target.VcopyFrom (source, true);
    EXPECT_EQ (target.VgetLocalPassword(), "mine");
    EXPECT_EQ (target.VgetPresetHash (2), "own");
    EXPECT_EQ (target.VgetDevicePassword(), "dev");
    EXPECT_EQ (target.VgetNetlistHash(), "n");
    EXPECT_TRUE (target.VisUpgrading());
    // With false the local password is replaced too.
    target.VcopyFrom (source, false);
    EXPECT_EQ (target.VgetLocalPassword(), "theirs");
}

//==============================================================================
class VDanteDeviceIDTest : public VTempDataFolder {};

TEST_F (VDanteDeviceIDTest, InterfaceCountLimitsWhatIsWrittenComparedAndCopied)
{
    VDanteDeviceID a;
    // The count, not the stored data, decides how many interfaces take part. The address given to
    // interface 1 below is stored all the same.
    a.VsetDanteDeviceNumInterfaces (1);
    const uint8_t ip0[] { 10, 0, 0, 5 }, ip1[] { 10, 0, 1, 5 };
    a.VsetDanteDeviceIP (0, ip0);
    a.VsetDanteDeviceIP (1, ip1);
    a.VsetDanteDeviceDHCP (0, true);

    const auto text = writeFamilyElement (a);
    // Interfaces are numbered from 0 in these attributes, unlike the DANTE_IP_1 form of the other
    // families, and DHCP is written as TRUE instead of 1.
    EXPECT_TRUE (text.contains ("DANTE_NUM_INTERFACE=\"1\" DANTE_MAC_ADDRESS_0=\"00-00-00-00-00-00\" DANTE_IP_ADDRESS_0=\"10.0.0.5\""
                                " DANTE_SUBNET_0=\"0.0.0.0\" DANTE_GATEWAY_0=\"0.0.0.0\" DANTE_DNS_0=\"0.0.0.0\" DANTE_DHCP_0=\"TRUE\""));
    // No attribute name may end in _1, so nothing of the second interface leaks into the element.
    EXPECT_FALSE (text.contains ("_1=\""));

    VDanteDeviceID b;
    b.VsetDanteDeviceNumInterfaces (1);
    b.VsetDanteDeviceIP (0, ip0);
    b.VsetDanteDeviceDHCP (0, true);
    EXPECT_TRUE (a.VisEqual (b));       // interface 1 differs but lies beyond the count
    b.VcopyFrom (a, false);
    EXPECT_EQ (b.VgetDanteDeviceIP (1)[0], 0);
}

TEST_F (VDanteDeviceIDTest, InterfaceCountStaysWithinTheTwoInterfaces)
{
    struct Case { const char* text; int expected; };
    // The count is limited to 0 to 2 while loading: 5 becomes 2, -1 becomes 0, and text without a
    // number gives 0.
    const Case cases[] = { { "5", 2 }, { "2", 2 }, { "-1", 0 }, { "abc", 0 } };
    for (const auto& c : cases)
    {
        VDanteDeviceID id;
        id.VloadXML (*familyXml ("<DEVICE_DANTE DANTE_NUM_INTERFACE=\"" + juce::String (c.text) + "\" DANTE_IP_ADDRESS_1=\"1.2.3.4\"/>"));
        EXPECT_EQ (id.VgetDanteDeviceNumInterfaces(), c.expected) << c.text;
        // Writing goes through the interfaces up to the count, so an unlimited 5 would reach past
        // the second one. The returned text is not needed; the helper checks the write itself.
        writeFamilyElement (id);
    }
    VDanteDeviceID id;
    // The setter keeps the same limits as loading: 7 becomes 2 and -3 becomes 0.
    id.VsetDanteDeviceNumInterfaces (7);
    EXPECT_EQ (id.VgetDanteDeviceNumInterfaces(), 2);
    id.VsetDanteDeviceNumInterfaces (-3);
    EXPECT_EQ (id.VgetDanteDeviceNumInterfaces(), 0);
}

TEST_F (VDanteDeviceIDTest, AvailableListsRoundTripAndReplace)
{
    VDanteDeviceID id;
    // Four entries are set first, so a load that appended or overwrote in place would leave more
    // than the expected three.
    id.VsetDanteDeviceAvailableSampleRates ({ 1, 2, 3, 4 });
    id.VloadXML (*familyXml ("<DEVICE_DANTE DANTE_AVAIL_SRATE=\"44100 48000 96000\" DANTE_AVAIL_ENC=\" 16\t\t24\" DANTE_DHCP_0=\"true\" DANTE_NUM_INTERFACE=\"1\"/>"));
    EXPECT_EQ (id.VgetDanteDeviceAvailableSampleRates(), (juce::Array<uint64_t> { 44100, 48000, 96000 }));
    // The text is split at each single blank or tab, and an empty piece reads as 0. " 16\t\t24"
    // gives the pieces empty, 16, empty, 24, hence 0, 16, 0, 24.
    EXPECT_EQ (id.VgetDanteDeviceAvailableEncodings(), (juce::Array<uint64_t> { 0, 16, 0, 24 }));
    // Lower-case "true" is not accepted as on for this flag either.
    EXPECT_FALSE (id.VgetDanteDeviceDHCP (0));
    EXPECT_TRUE (writeFamilyElement (id).contains ("DANTE_AVAIL_SRATE=\"44100 48000 96000\""));
}

TEST_F (VDanteDeviceIDTest, ManufacturerAndModelIDsAreNeitherComparedNorCopied)
{
    VDanteDeviceID a, b;
    a.VsetDanteDeviceManufacturerID (5);
    a.VsetDanteDeviceModelID (6);
    a.VsetDanteDeviceVendorName ("V&");
    // The vendor name alone makes these two differ; the manufacturer and model numbers do not
    // count.
    EXPECT_FALSE (a.VisEqual (b));
    b.VcopyFrom (a, false);
    // Equal after the copy although the numbers still differ (5 and 6 against 0 and 0), which
    // shows both that they stay behind and that equality skips them.
    EXPECT_TRUE (a.VisEqual (b));
    EXPECT_EQ (b.VgetDanteDeviceManufacturerID(), 0u);
    EXPECT_EQ (b.VgetDanteDeviceModelID(), 0u);
    // They are still written to the element, so they belong to the saved data.
    EXPECT_TRUE (writeFamilyElement (a).contains ("DANTE_MANUFACTURER_ID=\"5\" DANTE_MODEL_ID=\"6\" DANTE_VENDOR_NAME=\"V&amp;\""));
}

TEST_F (VDanteDeviceIDTest, InvalidInterfaceNumbersAreLoggedAndRefused)
{
    // The capture has to exist before the first refused call, or that call's message would be
    // missing from the list.
    VLogCapture log (4);
    VDanteDeviceID id;
    // Valid interface numbers are 0 and 1. For others the pointer getters return nullptr and the
    // DHCP getter returns false, so callers must check the pointer before reading bytes.
    EXPECT_EQ (id.VgetDanteDeviceIP (2), nullptr);
    EXPECT_EQ (id.VgetDanteDeviceMac (-1), nullptr);
    EXPECT_FALSE (id.VgetDanteDeviceDHCP (2));
    const uint8_t dns[] { 8, 8, 8, 8 };
    id.VsetDanteDeviceDNS (3, dns);
    // Number 1 is valid and must not log, which the exact list below confirms: four refusals, four
    // messages.
    EXPECT_NE (id.VgetDanteDeviceDNS (1), nullptr);

    // Compared as a whole list, so the order of the calls, the method name and the refused number
    // in each message all matter.
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteDeviceID->VgetDanteDeviceIP: Invalid interface Number 2",
                                                         "VDanteDeviceID->VgetDanteDeviceMac: Invalid interface Number -1",
                                                         "VDanteDeviceID->VgetDanteDeviceDHCP: Invalid interface Number 2",
                                                         "VDanteDeviceID->VsetDanteDeviceDNS: Invalid interface Number 3" }));
}

//==============================================================================
TEST (VFamilyDeviceIDTest, GrenmoorInterfacesAreStoredButNotComparedOrCopied)
{
    VGrenmoorDeviceID a, b;
    // The returned reference gives direct access to the stored record, so this changes the
    // identity itself.
    a.VgetDanteInterface (0).ipAddress[0] = 10;
    EXPECT_TRUE (a.VisEqual (b));
    // Copying leaves the interface records behind, so the target keeps 0. To carry them over, the
    // element has to be written and loaded, as below.
    b.VcopyFrom (a, false);
    EXPECT_EQ (b.VgetDanteInterface (0).ipAddress[0], 0);

    VGrenmoorDeviceID loaded;
    loaded.VloadXML (*familyXml (writeFamilyElement (a)));
    EXPECT_EQ (loaded.VgetDanteInterface (0).ipAddress[0], 10);
}

TEST (VFamilyDeviceIDTest, IP232VersionTargetAndTruncation)
{
    VIP232DeviceID id;
    // The two halves of the byte are printed as decimal numbers: 0x2A is 2 and 10, hence "2.10"
    // and not "2.A".
    id.VsetAdapterVersion (0x2A);
    EXPECT_EQ (id.VgetVersion(), "2.10");

    VIP232DeviceID loaded;
    loaded.VloadXML (*familyXml ("<DEVICE_IP232 IP232_VER=\"18\" TARGET_PORT=\"70000\" TARGET_IP=\"192.168.0.9\" VERSION=\"9.9\"/>"));
    // Loading fills in the number only. The version text stays empty, and the VERSION attribute is
    // not taken for it.
    EXPECT_EQ (loaded.VgetVersion(), "");
    EXPECT_EQ (loaded.VgetAdapterVersion(), 18);
    // The port is kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ (loaded.VgetTargetPort(), 4464);
    EXPECT_EQ (loaded.VgetTargetIPText(), "192.168.0.9");
    EXPECT_EQ (loaded.VgetDeviceName(), "");   // the element had no NAME
    // The number is already 18, yet the setter must still build the text: 18 is 0x12, hence "1.2".
    // An early return for an unchanged value would leave it empty.
    loaded.VsetAdapterVersion (18);
    EXPECT_EQ (loaded.VgetVersion(), "1.2");

    VIP232DeviceID::Ptr copy (new VIP232DeviceID());
    // The version text is copied along with the number, so the copy needs no further setter call.
    copy->VcopyFrom (loaded, false);
    EXPECT_TRUE (copy->VisEqual (loaded));
    EXPECT_EQ (copy->VgetVersion(), "1.2");
    copy->VsetBaudRate (9600);
    EXPECT_FALSE (copy->VisEqual (loaded));
}

//==============================================================================
// Every setting a family reports: a change makes the identities differ, a copy takes
// it, and it survives the element written and read back.
namespace
{
// A label for the failure message, paired with the one change to make. The label is not matched
// against the element.
template <class Identity>
using FieldChange = std::pair<const char*, std::function<void (Identity&)>>;

/** `prepare` is done to every identity first: the change is the only difference. */
template <class Identity, size_t numChanges>
void expectEachChangeComparedCopiedAndSaved (const FieldChange<Identity> (&changes)[numChanges],
                                             const std::function<void (Identity&)>& prepare = [] (Identity&) {})
{
    // The order of the three checks matters. The first proves that equality sees the setting;
    // without that, the copy and reload checks would pass even if the value were lost.
    for (const auto& [what, change] : changes)
    {
        // Four fresh identities per change, so nothing carries over from one entry to the next.
        Identity plain, changed, copy, loaded;
        for (auto* id : { &plain, &changed, &copy, &loaded })
            prepare (*id);
        change (changed);
        EXPECT_FALSE (plain.VisEqual (changed)) << what;

        copy.VcopyFrom (changed, false);
        EXPECT_TRUE (copy.VisEqual (changed)) << what;

        // The whole way through text: written, parsed and loaded, so a setting that is compared
        // but not saved, or saved but not read, fails here.
        loaded.VloadXML (*familyXml (writeFamilyElement (changed)));
        EXPECT_TRUE (loaded.VisEqual (changed)) << what;
    }
}
} // namespace

TEST (VFamilyDeviceIDTest, EveryReportedSettingIsComparedCopiedAndSaved)
{
    const uint8_t address[] { 10, 1, 2, 3 };
    // The values differ from this kind's defaults, such as mode 1 against 2 and 9600 against
    // 115200; a value equal to the default would fail the first check. 513 needs more than 8 bits.
    const FieldChange<VIP232DeviceID> ip232[] = {
        { "IP232_VER", [] (VIP232DeviceID& id) { id.VsetAdapterVersion (0x21); } },
        { "TARGET_IP", [&] (VIP232DeviceID& id) { id.VsetTargetIP (address); } },
        { "TARGET_PORT", [] (VIP232DeviceID& id) { id.VsetTargetPort (4001); } },
        { "DEVICE_PORT", [] (VIP232DeviceID& id) { id.VsetDevicePort (4002); } },
        { "IP232_MODE", [] (VIP232DeviceID& id) { id.VsetMode (1); } },
        { "BAUDRATE", [] (VIP232DeviceID& id) { id.VsetBaudRate (9600); } },
        { "IP232_PARAM", [] (VIP232DeviceID& id) { id.VsetSerialParameters (7); } },
        { "IP232_ID", [] (VIP232DeviceID& id) { id.VsetAdapterID (513); } },
        { "IP232_IDTYPE", [] (VIP232DeviceID& id) { id.VsetIDType (2); } },
    };
    expectEachChangeComparedCopiedAndSaved (ip232);

    // The console number is negative to show that its sign survives the text. 0x1234 fills both
    // bytes of the boot number.
    const FieldChange<VBorelineDeviceID> boreline[] = {
        { "BOOT_ID", [] (VBorelineDeviceID& id) { id.VsetBootID (0x1234); } },
        { "ANALOG_ID", [] (VBorelineDeviceID& id) { id.VsetAnalogBoardID (3); } },
        { "ANALOG_VERSION", [] (VBorelineDeviceID& id) { id.VsetAnalogBoardVersion (4); } },
        { "PANEL_ID", [] (VBorelineDeviceID& id) { id.VsetPanelID (5); } },
        { "PANEL_VERSION", [] (VBorelineDeviceID& id) { id.VsetPanelVersion (6); } },
        { "CONSOLE_APP", [] (VBorelineDeviceID& id) { id.VsetConsoleApp (-7); } },
        { "FW_UPGRADE", [] (VBorelineDeviceID& id) { id.VsetFirmwareUpgradeMode (true); } },
        { "DNS_IP", [&] (VBorelineDeviceID& id) { id.VsetDNSServer (address); } },
        { "TIMEZONE", [] (VBorelineDeviceID& id) { id.VsetTimeZone ("UTC-3"); } },
    };
    expectEachChangeComparedCopiedAndSaved (boreline);

    // CARD_24 uses slot 23, the last valid one. The card type is set together with a card number,
    // since details of a slot without a card may not be written, as the orphan version above
    // shows. The Dante card type needs no such partner.
    const FieldChange<VMarwenDeviceID> marwen[] = {
        { "CONTROL_PORT", [] (VMarwenDeviceID& id) { id.VsetControlPort (5000); } },
        { "UPDATE_PORT", [] (VMarwenDeviceID& id) { id.VsetUpdatePort (5001); } },
        { "SERIAL_NO", [] (VMarwenDeviceID& id) { id.VsetSerialNumber ("S<1>"); } },
        { "MAIN_VER", [] (VMarwenDeviceID& id) { id.VsetMainVersion ("2.1-b"); } },
        { "INSTALLED_OPTIONS", [] (VMarwenDeviceID& id) { id.VsetInstalledOptions ("1"); } },
        { "ENABLED_OPTIONS", [] (VMarwenDeviceID& id) { id.VsetEnabledOptions ("1"); } },
        { "SAMPLING_RATE", [] (VMarwenDeviceID& id) { id.VsetSamplingRate (96000); } },
        { "DEZUD_RECOVERY", [] (VMarwenDeviceID& id) { id.VsetNetworkRecovery (true); } },
        { "TRD_PARTY_CTL", [] (VMarwenDeviceID& id) { id.VsetThirdPartyControl (true); } },
        { "CARD_24", [] (VMarwenDeviceID& id) { id.VsetCardID (23, 9); } },
        { "CARDTYPE_1", [] (VMarwenDeviceID& id) { id.VsetCardID (0, 1); id.VsetCardType (0, 8); } },
        { "CARD_DANTE", [] (VMarwenDeviceID& id) { id.VsetDanteCardID (12); } },
        { "CARD_DANTETYPE", [] (VMarwenDeviceID& id) { id.VsetDanteCardType (13); } },
        { "REMOTE", [] (VMarwenDeviceID& id) { id.VsetRemote (true); } },
    };
    expectEachChangeComparedCopiedAndSaved (marwen);

    // The capability mask has its top bit set and the output count is negative, so a wrong
    // signedness on either would show after reloading. Entries for interface 1 rely on the count
    // prepared below.
    const FieldChange<VDanteDeviceID> dante[] = {
        { "DANTE_VENDOR_NAME", [] (VDanteDeviceID& id) { id.VsetDanteDeviceVendorName ("v"); } },
        { "DANTE_PRODUCT_TYPE", [] (VDanteDeviceID& id) { id.VsetDanteDeviceProductType ("t"); } },
        { "DANTE_PRODUCT_VERSION", [] (VDanteDeviceID& id) { id.VsetDanteDeviceProductVersion ("1"); } },
        { "DANTE_MODEL_NAME", [] (VDanteDeviceID& id) { id.VsetDanteDeviceModelName ("m"); } },
        { "DANTE_SW_VERSION", [] (VDanteDeviceID& id) { id.VsetDanteDeviceSWVersion ("2"); } },
        { "DANTE_FW_VERSION", [] (VDanteDeviceID& id) { id.VsetDanteDeviceFWVersion ("3"); } },
        { "DANTE_SRATE", [] (VDanteDeviceID& id) { id.VsetDanteDeviceSampleRate (48000); } },
        { "DANTE_ENC", [] (VDanteDeviceID& id) { id.VsetDanteDeviceEncoding (24); } },
        { "DANTE_CAP_MASK", [] (VDanteDeviceID& id) { id.VsetDanteDeviceCapabilityMask (0x80000001u); } },
        { "DANTE_CLOCK_PREFERRED_MASTER", [] (VDanteDeviceID& id) { id.VsetDanteDeviceClockPreferredMaster (true); } },
        { "DANTE_CLOCK_SLAVE_ONLY", [] (VDanteDeviceID& id) { id.VsetDanteDeviceClockSlaveOnly (true); } },
        { "DANTE_NUM_IN", [] (VDanteDeviceID& id) { id.VsetDanteDeviceNumInputs (16); } },
        { "DANTE_NUM_OUT", [] (VDanteDeviceID& id) { id.VsetDanteDeviceNumOutputs (-1); } },
        { "DANTE_MAC_ADDRESS_1", [] (VDanteDeviceID& id) { const uint8_t mac[] { 1, 2, 3, 4, 5, 6 }; id.VsetDanteDeviceMac (1, mac); } },
        { "DANTE_IP_ADDRESS_1", [&] (VDanteDeviceID& id) { id.VsetDanteDeviceIP (1, address); } },
        { "DANTE_SUBNET_0", [&] (VDanteDeviceID& id) { id.VsetDanteDeviceSubnetMask (0, address); } },
        { "DANTE_GATEWAY_1", [&] (VDanteDeviceID& id) { id.VsetDanteDeviceGateway (1, address); } },
        { "DANTE_DNS_0", [&] (VDanteDeviceID& id) { id.VsetDanteDeviceDNS (0, address); } },
        { "DANTE_DHCP_1", [] (VDanteDeviceID& id) { id.VsetDanteDeviceDHCP (1, true); } },
    };
    // All four identities get two interfaces first, because records beyond the count are neither
    // compared, copied nor written. The type is named explicitly because it cannot be deduced from
    // a lambda passed as std::function.
    expectEachChangeComparedCopiedAndSaved<VDanteDeviceID> (dante, [] (VDanteDeviceID& id) { id.VsetDanteDeviceNumInterfaces (2); });
}

TEST (VFamilyDeviceIDTest, AnotherFamilyIsNeverEqualAndLendsOnlyTheBaseFields)
{
    VMarwenDeviceID marwen;
    VBorelineDeviceID boreline;
    // Asked in both directions, as each family has its own comparison.
    EXPECT_FALSE (marwen.VisEqual (boreline));
    EXPECT_FALSE (boreline.VisEqual (marwen));

    boreline.VsetDeviceName ("B");
    boreline.VsetDevicePassword ("secret");
    // Only the fields of the common base cross over. The device password exists in both families
    // but stays empty here, because each family holds it for itself.
    marwen.VcopyFrom (boreline, false);
    EXPECT_EQ (marwen.VgetDeviceName(), "B");
    EXPECT_EQ (marwen.VgetDevicePassword(), "");

    // Copying an identity onto itself leaves it whole.
    VDanteDeviceID dante;
    dante.VsetDanteDeviceVendorName ("v");
    dante.VsetDanteDeviceNumInterfaces (1);
    // Source and target are the same object, so a copy that cleared its fields before reading them
    // would lose the name and the count.
    dante.VcopyFrom (dante, false);
    EXPECT_EQ (dante.VgetDanteDeviceVendorName(), "v");
    EXPECT_EQ (dante.VgetDanteDeviceNumInterfaces(), 1);
}
