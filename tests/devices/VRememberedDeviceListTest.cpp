// "Devices.xml" through the physical-device manager and the families: a list that
// cannot be read, the cache lines of remembered units, the marks of our own, a large
// list read off the message thread, and the largest entry an identity writes.
#include "VProxyTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VScriptedLanguage.h"
#include "support/VTestFiles.h"

#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "core/VTextUtil.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/identity/VIdentityAttributes.h"

#include <atomic>

namespace
{
juce::String listWithEntries (const juce::String& entries)
{
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, VPhysicalDeviceManager::deviceListXMLType);
    xml << "\n<DEVICES>" << entries << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    return xml.toString();
}

juce::File deviceListFile()
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml");
}

int entriesIn (const juce::String& text, const juce::String& tag)
{
    int count = 0;
    if (auto root = juce::parseXML (text))
        for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
            for (auto* entry : list->getChildWithTagNameIterator (tag))
            {
                juce::ignoreUnused (entry);
                ++count;
            }
    return count;
}
} // namespace

class RememberedDeviceList : public VProxyTest
{
protected:
    juce::String deviceList() const
    {
        VPhysicalDeviceManager::VgetInstance()->VflushDeviceList();
        return deviceListFile().loadFileAsString();
    }
};

// A list the reader refuses (over its limit, which the test lowers; unparsable; XML
// without a device list) is moved aside whole under a dated name the log gives, and
// the first device heard makes a new list beside it.
TEST_F (RememberedDeviceList, AListThatCannotBeReadSurvivesAsideAndANewOneHoldsTheDeviceHeard)
{
    struct Case
    {
        const char* what;
        juce::String bytes;
        size_t limit;
    };
    juce::String entries;
    for (int n = 1; n <= 300; ++n)
        entries << "\n<DEVICE_MARWEN ID=\"" << (0x00EE00000000LL + n) << "\" NAME=\"Unit " << n << "\" MODEL_NAME=\"MTC-10\"></DEVICE_MARWEN>";
    const Case cases[] = {
        { "over the reader's limit", listWithEntries (entries), 16384 },
        { "unparsable", listWithEntries (entries).dropLastCharacters (40), VUtility::maxXmlBytes },
        { "no device list", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\"/>\n</PELORA>\n",
          VUtility::maxXmlBytes },
    };
    constexpr uint64_t heardID = 0x001122334499ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VLogCapture log;
        ASSERT_TRUE (VTestFiles::VwriteText (deviceListFile(), c.bytes, "\n"));
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        manager->VgetRememberedDevices().VsetReadLimit (c.limit);
        manager->VregisterWithProxyManagers();
        EXPECT_EQ (manager->VgetDeviceCount(), 0);

        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) heardID, *firstLineIdentity (heardID, "Heard"),
                                                                        true, false);
        EXPECT_TRUE (deviceList().contains ("NAME=\"Heard\""));
        const auto aside = deviceListFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Devices-unreadable-*.xml");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), c.bytes);
        EXPECT_TRUE (log.contains ("it was moved aside as \"" + aside[0].getFullPathName() + "\" and the list starts empty"));

        aside[0].deleteFile();
        deviceListFile().deleteFile();
        VPhysicalDeviceManager::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// A site's list copied to a PC without the units' cache files: each remembered DSP unit
// finds none, and the start writes one line for all of them, not five a unit.
TEST_F (RememberedDeviceList, RememberedUnitsWithoutCacheFilesWriteOneRepeatedLine)
{
    VLogCapture log;
    juce::String entries;
    for (int n = 1; n <= 20; ++n)
        entries << "\n<DEVICE_MARWEN ID=\"" << (0x00AB00000000LL + n) << "\" NAME=\"Unit " << n << "\" MODEL_NAME=\"" << proxyTestModel
                << "\" NETLIST_SIZE=\"100\" NETLIST_HASH=\"00112233445566778899aabbccddeeff\" SCHEMATIC_SIZE=\"100\""
                   " SCHEMATIC_HASH=\"00112233445566778899aabbccddeeff\" PRESET_HASH_1=\"ffeeddccbbaa99887766554433221100\""
                   " CONFIRMED=\"TRUE\"></DEVICE_MARWEN>";
    ASSERT_TRUE (VTestFiles::VwriteText (deviceListFile(), listWithEntries (entries)));
    // One line for all proxies, written or counted: a device of an earlier test may
    // have written it within its gap.
    auto& line = VMarwenDSPDeviceProxy::VgetMissingCacheLine();
    const auto occurrencesBefore = line.VgetOccurrenceCount(), writtenBefore = line.VgetWrittenCount();
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VregisterWithProxyManagers();
    EXPECT_EQ (manager->VgetDeviceCount(), 20);
    EXPECT_EQ (line.VgetOccurrenceCount() - occurrencesBefore, 20);
    EXPECT_LE (line.VgetWrittenCount() - writtenBefore, 1);
    EXPECT_LE (log.count ("VMarwenDSPDeviceProxy::VsetDeviceDefinitionCache: no local cache of device Unit "), 1);
    EXPECT_EQ (log.count ("local cache and hash mismatch"), 0);
    EXPECT_EQ (log.count ("Error loading preset local cache"), 0);
    EXPECT_TRUE (VMarwenDeviceProxyManager::VgetInstance()->VgetDeviceIdentity (0x00AB00000001ull)->VasFirstLineIdentity()
                     ->VgetNetlistHash().isEmpty());
}

// A device a project maps is marked as acted on by the user, a device heard carries
// when it was heard, and a change made just before the manager goes is on disk.
TEST_F (RememberedDeviceList, TheListKeepsWhatTheUserActedOnAndWhenEachWasHeard)
{
    constexpr uint64_t mappedID = 0x00AC00000001ull, heardID = 0x00AC00000002ull, lastID = 0x00AC00000003ull;
    ASSERT_TRUE (VTestFiles::VwriteText (deviceListFile(), listWithEntries ("\n<DEVICE_MARWEN ID=\"" + juce::String ((juce::int64) mappedID)
                                                                            + "\" NAME=\"Mapped\" MODEL_NAME=\"MTC-10\"></DEVICE_MARWEN>")));
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VgetRememberedDevices().VsetWallClock ([] { return (int64_t) 1700000000000LL; });
    manager->VregisterWithProxyManagers();
    ASSERT_NE (VPhysicalDeviceLookup::VgetPhysicalDevice (mappedID), nullptr);
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) heardID, *firstLineIdentity (heardID, "Heard"), true, false);

    auto root = juce::parseXML (deviceList());
    ASSERT_NE (root, nullptr);
    auto* list = root->getChildByName ("DEVICES");
    ASSERT_NE (list, nullptr);
    auto* mapped = list->getChildByAttribute ("ID", juce::String ((juce::int64) mappedID));
    auto* heard = list->getChildByAttribute ("ID", juce::String ((juce::int64) heardID));
    ASSERT_NE (mapped, nullptr);
    ASSERT_NE (heard, nullptr);
    EXPECT_EQ (mapped->getStringAttribute ("USER_ACTED"), "TRUE");
    EXPECT_EQ (mapped->getStringAttribute ("NAME"), "Mapped");
    EXPECT_EQ (heard->getStringAttribute ("LAST_HEARD"), "1700000000000");
    EXPECT_FALSE (heard->hasAttribute ("USER_ACTED"));

    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) lastID, *firstLineIdentity (lastID, "Last"), false, false);
    manager->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
    EXPECT_TRUE (deviceListFile().loadFileAsString().contains ("NAME=\"Last\""));
}

// The list is the program's file, not a text for people: with every text of the tables
// in Simplified Chinese, reading a list, hearing units and writing it gives the bytes
// of an English run.
TEST_F (RememberedDeviceList, InChineseTheListIsWrittenByteForByteAsInEnglish)
{
    constexpr uint64_t mappedID = 0x00AC00000011ull, heardID = 0x00AC00000012ull;
    const auto run = [&] (int language)
    {
        VScriptedLanguage texts (language);
        EXPECT_TRUE (VTestFiles::VwriteText (deviceListFile(), listWithEntries ("\n<DEVICE_MARWEN ID=\"" + juce::String ((juce::int64) mappedID)
                                                                                + "\" NAME=\"Mapped\" MODEL_NAME=\"MDSP-816\"></DEVICE_MARWEN>")));
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        manager->VgetRememberedDevices().VsetWallClock ([] { return (int64_t) 1700000000000LL; });
        manager->VregisterWithProxyManagers();
        VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) heardID, *firstLineIdentity (heardID, "Heard"), true, false);
        const auto written = deviceList();
        manager->VunregisterFromProxyManagers();
        VPhysicalDeviceManager::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        return written;
    };
    const auto english = run (0);
    const auto chinese = run (1);
    ASSERT_TRUE (english.contains ("NAME=\"Heard\""));
    EXPECT_EQ (chinese, english);
}

// 100,000 unmarked entries, as an older build wrote them, are read on the file thread:
// a message posted meanwhile is delivered before the read ends, no announcement is
// taken before the remembered devices reach the gate, and a remembered unit heard
// then is met as remembered: its remembered name, its one entry.
TEST_F (RememberedDeviceList, ALargeListIsReadOffTheMessageThreadAndItsUnitsAreMetAsRemembered)
{
    constexpr int units = 100000;
    constexpr uint64_t base = 0x00ED00000000ull, unitID = base + 50;
    {
        juce::MemoryOutputStream entries;
        for (int n = 1; n <= units; ++n)
            entries << "\n<DEVICE_MARWEN ID=\"" << (juce::int64) (base + (uint64_t) n) << "\" NAME=\"Unit " << n
                    << "\" MODEL_NAME=\"MTC-10\" IP=\"127.0.0.2\"></DEVICE_MARWEN>";
        ASSERT_TRUE (VTestFiles::VwriteText (deviceListFile(), listWithEntries (entries.toString())));
    }
    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 5000000;
    proxies->VsetClock ([&now] { return now; });
    auto* manager = VPhysicalDeviceManager::VgetInstance();

    // The read waits, on its thread, for the message the test posts.
    juce::WaitableEvent posted;
    manager->VgetRememberedDevices().VsetBeforeRead ([&posted] { posted.wait (60000); });
    bool delivered = false, readingWhenDelivered = false, heardWhileReading = true;
    std::atomic<bool> read { false };
    manager->VregisterWithProxyManagers ([&read] (const juce::File&) { read = true; });
    EXPECT_TRUE (manager->VisReadingDeviceList());
    juce::MessageManager::callAsync ([&]
    {
        delivered = true;
        readingWhenDelivered = manager->VisReadingDeviceList();
        proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (unitID, 0, "127.0.0.2", "MTC-10"));
        heardWhileReading = proxies->VfindDeviceProxy (unitID) != nullptr;
        posted.signal();
    });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return read.load(); }, 120000));
    EXPECT_TRUE (delivered);
    EXPECT_TRUE (readingWhenDelivered);
    EXPECT_FALSE (heardWhileReading) << "nothing is taken before the remembered devices reach the gate";
    EXPECT_FALSE (manager->VisReadingDeviceList());
    EXPECT_EQ (manager->VgetDeviceCount(), VProxyAdmission::defaultHeardOnlyCap);

    proxies->VcheckDeviceHeartBeat (firstLineHeartbeat (unitID, 0, "127.0.0.2", "MTC-10"));
    auto* device = manager->VgetPhysicalDevice (unitID);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetDeviceName(), "Unit 50");
    EXPECT_EQ (entriesIn (deviceList(), "DEVICE_MARWEN"), units);
}

// The largest entry an identity writes, every text at its bound and every character
// one the escaping makes six bytes of: what the known-device file's size is reckoned
// from. A name of 60,000 characters is written as its first 256.
TEST_F (RememberedDeviceList, TheLargestEntryAnIdentityWritesIsBounded)
{
    const auto longest = juce::String::repeatedString ("\"", 60000);
    VMarwenDeviceID identity;
    identity.VsetID (0x00AA00000001ull);
    identity.VsetDeviceName (longest);
    identity.VsetModelName (longest);
    identity.VsetVersion (longest);
    identity.VsetSerialNumber (longest);
    identity.VsetMainVersion (longest);
    identity.VsetLocalPassword (longest);
    identity.VsetDevicePassword (longest);
    identity.VsetTimeZone (longest);
    identity.VsetNetlistHash (longest);
    identity.VsetSchematicHash (longest);
    identity.VsetSchedulerHash (longest);
    identity.VsetControllerHash (longest);
    identity.VsetProjectHash (longest);
    identity.VsetTouchControllerHash (longest);
    for (int n = 0; n < VDeviceID::maxPresets; ++n)
        identity.VsetPresetHash (n, longest);
    for (int slot = 0; slot < VMarwenDeviceID::numSlots; ++slot)
    {
        identity.VsetCardID (slot, std::numeric_limits<int32_t>::min());
        identity.VsetCardType (slot, std::numeric_limits<int32_t>::min());
        identity.VsetCardVersion (slot, longest);
    }
    juce::MemoryOutputStream text;
    ASSERT_TRUE (identity.VwriteXMLWithFlag (text, "CONFIRMED"));
    const auto written = text.toString();
    std::printf ("largest first-line entry: %d bytes\n", (int) text.getDataSize());
    EXPECT_LE (text.getDataSize(), (size_t) 100000);
    auto element = juce::parseXML (written);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("NAME").length(), VIdentityText::nameLength);
    EXPECT_EQ (element->getStringAttribute ("SERIAL_NO").length(), VIdentityText::textLength);
    EXPECT_EQ (element->getStringAttribute ("PRESET_HASH_199").length(), VIdentityText::textLength);
}

// The list is written from copies of the identities, taken on the message thread: a
// whole copy of every kind of identity writes what the identity itself writes, each
// attribute it keeps given a value of its own (a plain copy leaves out the first
// line's upgrading mark and the platform's interfaces).
TEST_F (RememberedDeviceList, ACopyOfEachKindOfIdentityWritesWhatTheIdentityWrites)
{
    const juce::String alwaysAsked = " NAME=\"Name\" MODEL_NAME=\"Model\" VERSION=\"1.2\" PRESET_HASH_3=\"hash3\" PRESET_HASH_199=\"hash199\""
                                     " SERIAL_NO=\"S-9\" MAIN_VER=\"4.1\" REMOTE=\"TRUE\" DEZUD_RECOVERY=\"TRUE\" TRD_PARTY_CTL=\"TRUE\""
                                     " UPGRADING=\"TRUE\" FW_UPGRADE=\"TRUE\" CARD_1=\"11\" CARDTYPE_1=\"12\" CARD_VER_1=\"1.3\""
                                     " CARD_24=\"13\" CARDTYPE_24=\"14\" CARD_VER_24=\"1.4\" CARD_DANTE=\"15\" CARD_DANTETYPE=\"16\""
                                     " LOCAL_PASS=\"local\" PASSWORD0=\"device\" TIMEZONE=\"UTC+1\" DANTE_CLOCK_PREFERRED_MASTER=\"TRUE\""
                                     " DANTE_CLOCK_SLAVE_ONLY=\"TRUE\" DANTE_AVAIL_SRATE=\"44100 48000\" DANTE_AVAIL_ENC=\"16 24\"";
    int written = 0;
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        const auto tag = juce::String (family->VnewIdentity()->VgetElementTag());
        SCOPED_TRACE (tag);
        // Every attribute a default identity writes, given a value of its kind.
        juce::MemoryOutputStream defaults;
        ASSERT_TRUE (family->VnewIdentity()->VwriteXML (defaults));
        const auto plain = juce::parseXML (defaults.toString());
        ASSERT_NE (plain, nullptr);
        juce::String attributes = alwaysAsked;
        for (int i = 0; i < plain->getNumAttributes(); ++i)
        {
            const auto name = plain->getAttributeName (i), value = plain->getAttributeValue (i);
            if (attributes.contains (" " + name + "=") || name == "ID")
                continue;
            juce::String changed;
            if (VUtility::VisMACAddressText (value))
                changed = "00-11-22-33-44-" + juce::String::toHexString (i % 200 + 16).toUpperCase();
            else if (value.matchesWildcard ("*.*.*.*", true))
                changed = "10.1.2." + juce::String (i % 200 + 1);
            else if (value == "TRUE" || value == "FALSE")
                changed = value == "TRUE" ? "FALSE" : "TRUE";
            else if (value.containsOnly ("-0123456789") && value.isNotEmpty())
                changed = juce::String (value.getIntValue() + 7 + i % 3);
            else
                changed = "text-" + juce::String (i);
            attributes << " " << name << "=\"" << changed << "\"";
        }
        const auto element = juce::parseXML ("<" + tag + " ID=\"4660\"" + attributes + "/>");
        ASSERT_NE (element, nullptr);
        auto original = family->VnewIdentity();
        ASSERT_TRUE (original->VloadXMLAttributes (*element));
        auto copy = family->VnewIdentity();
        copy->VcopyWhole (*original);
        juce::MemoryOutputStream fromOriginal, fromCopy;
        ASSERT_TRUE (original->VwriteXML (fromOriginal));
        ASSERT_TRUE (copy->VwriteXML (fromCopy));
        EXPECT_EQ (fromCopy.toString(), fromOriginal.toString());
        EXPECT_NE (fromOriginal.toString(), defaults.toString().replace ("ID=\"0\"", "ID=\"4660\""));
        ++written;
    }
    EXPECT_GE (written, 4);
}

// The family's gate takes each remembered unit's rank as the list read it: a rank that
// is not a number from 1 to 2^53 is none (never the wrapped value of "-1"), which ranks
// after the highest valid rank in the file's order, and the first unit confirmed in this
// run ranks right after those, never after a value that would wrap.
TEST_F (RememberedDeviceList, TheGateTakesTheRankTheListReadAndNewRanksFollowTheHighestValidOne)
{
    constexpr uint64_t base = 0x00AC00000100ull, newID = 0x00AC00000200ull;
    const char* const ranks[] = { "7", "18446744073709551614", "-1", "9999999999999999999999999", "abc", "" };
    juce::String entries;
    for (size_t n = 0; n < std::size (ranks); ++n)
        entries << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) (base + n)) << "\" NAME=\"Unit " << (int) n
                << "\" MODEL_NAME=\"MTC-10\" IP=\"127.0.1." << (int) (n + 1) << "\" CONFIRMED=\"TRUE\" CONFIRMED_RANK=\"" << ranks[n] << "\"></DEVICE_MARWEN>";
    ASSERT_TRUE (VTestFiles::VwriteText (deviceListFile(), listWithEntries (entries)));
    VLogCapture log;
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VregisterWithProxyManagers();
    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    auto& gate = proxies->VgetAdmission();

    proxies->VDeviceInfoReceived ((juce::int64) newID, *firstLineIdentity (newID, "New"), true, false);
    auto* fresh = proxies->VfindDeviceProxy (newID);
    ASSERT_NE (fresh, nullptr);
    ASSERT_TRUE (fresh->VmarkConfirmed());
    const uint64_t newRank = 7 + (uint64_t) std::size (ranks);
    EXPECT_EQ (gate.VgetRank (newID), std::optional<uint64_t> (newRank));
    EXPECT_EQ (gate.VgetRank (base), std::optional<uint64_t> (7));
    for (size_t n = 1; n < std::size (ranks); ++n)
        EXPECT_EQ (gate.VgetRank (base + n), std::optional<uint64_t> (7 + n))
            << ranks[n] << ": read as no rank, after the ranked one in the file's order, before every unit of this run";
    EXPECT_EQ (log.count ("5 confirmed entries hold a CONFIRMED_RANK that is not a number from 1 to 9007199254740992"), 1);

    // Written back: only ranks the list reads again.
    auto root = juce::parseXML (deviceList());
    ASSERT_NE (root, nullptr);
    auto* list = root->getChildByName ("DEVICES");
    ASSERT_NE (list, nullptr);
    for (auto* entry : list->getChildIterator())
    {
        const auto text = entry->getStringAttribute ("CONFIRMED_RANK");
        const auto id = (uint64_t) entry->getStringAttribute ("ID").getLargeIntValue();
        if (id == base)
            EXPECT_EQ (text, "7");
        else if (id == newID)
            EXPECT_EQ (text, juce::String (newRank));
        else if (text.isNotEmpty())
            EXPECT_TRUE (text.containsOnly ("0123456789") && text.length() < 16 && text.getLargeIntValue() < (juce::int64) newRank) << text;
    }
}
