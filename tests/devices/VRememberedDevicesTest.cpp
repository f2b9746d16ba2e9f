// The remembered devices on their own: no proxy, no family. What a family decides is
// handed in as it would be (a device known, heard, gone, set aside, removed by the
// user), the devices known now are the test's list, and each run is a new object over
// the same file with the wall clock moved on.
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "devices/physical/VRememberedDevices.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace
{
using Entry = VRememberedDevices::Entry;
using RememberedDevice = VRememberedDevices::Device;

constexpr int64_t aDay = 24 * 3600 * 1000LL;

juce::String rememberedEntry (uint64_t id, const juce::String& tag, const juce::String& attributes = {})
{
    return "\n<" + tag + " ID=\"" + juce::String ((juce::int64) id) + "\"" + attributes + "></" + tag + ">";
}

/** A device as its identity writes it (confirmed: with the mark). */
RememberedDevice rememberedDevice (uint64_t id, const juce::String& tag, const juce::String& attributes, bool confirmed, bool heard)
{
    return { id, tag,
             "<" + tag + " ID=\"" + juce::String ((juce::int64) id) + "\"" + attributes + (confirmed ? " CONFIRMED=\"TRUE\"" : "")
                 + ">\n</" + tag + ">",
             confirmed, heard };
}

/** The entries of a written list: ID to element, in file order, repeats kept. */
std::vector<std::pair<uint64_t, const juce::XmlElement*>> rememberedEntries (const juce::XmlElement& root)
{
    std::vector<std::pair<uint64_t, const juce::XmlElement*>> entries;
    for (auto* list : root.getChildWithTagNameIterator ("DEVICES"))
        for (auto* entry : list->getChildIterator())
            entries.emplace_back ((uint64_t) entry->getStringAttribute ("ID").getLargeIntValue(), entry);
    return entries;
}

class RememberedDevices : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
    }

    void TearDown() override
    {
        remembered.reset();
        VTempDataFolder::TearDown();
    }

    juce::File file() const { return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("Devices.xml"); }

    void writeList (const juce::String& entries)
    {
        juce::MemoryOutputStream xml;
        VUtility::VwriteXMLHeader (xml, VRememberedDevices::xmlType);
        xml << "\n<DEVICES>" << entries << "\n</DEVICES>";
        VUtility::VwriteXMLFooter (xml);
        ASSERT_TRUE (VTestFiles::Vwrite (file(), xml.getData(), xml.getDataSize()));
    }

    /** A run: a new object reads the file and takes it in under `bounds` for every tag. */
    VRememberedDevices& start (VRememberedDevices::Bounds bounds = {})
    {
        remembered = std::make_unique<VRememberedDevices> ([this] { return file(); });
        remembered->VsetWallClock ([this] { return wallNow; });
        remembered->VsetDeviceSource ([this] (std::vector<RememberedDevice>& out) { out = devices; });
        auto read = remembered->VreadFile();
        remembered->VtakeRead (read, [bounds] (const juce::String&) { return bounds; });
        return *remembered;
    }

    /** The file as a write of the devices known now leaves it. */
    std::unique_ptr<juce::XmlElement> written()
    {
        EXPECT_TRUE (remembered->VwriteNow() && remembered->Vflush());   // queued, then waited for on disk
        return juce::parseXML (file());
    }

    std::unique_ptr<VRememberedDevices> remembered;
    std::vector<RememberedDevice> devices;
    int64_t wallNow = 1700000000000LL;
};
} // namespace

// Every entry of the file stays through rewrites: a device's own entry becomes its
// element, a second entry of its ID (a twin) is written beside it, kinds nothing is
// made of stay as they are, all in ID order. The user's removal forgets every entry of
// an ID; a remembered device that goes otherwise goes back to its entry; of the devices
// of this run only those that gave their place in their family's total keep entries,
// at most the total per family, the oldest forgotten first.
TEST_F (RememberedDevices, EntriesTwinsRemovalsAndSetAsideEntriesThroughRewrites)
{
    writeList (rememberedEntry (30, "DEVICE_MARWEN", " NAME=\"Foyer\"") + rememberedEntry (10, "DEVICE_MARWEN", " NAME=\"Hall\"")
               + rememberedEntry (10, "DEVICE_BORELINE", " NAME=\"Rack\" PASSWORD0=\"rack-pw\"")
               + rememberedEntry (20, "DEVICE_GRENMOOR", " NAME=\"Platform\""));
    auto& list = start();
    EXPECT_EQ (list.VgetKeptEntryCount(), 4);

    // Hall comes back from its first entry as a device; Rack is its twin.
    list.VsetHandingBack (true);
    list.VbroughtBack (10, 1, true);
    list.VsetHandingBack (false);
    devices = { rememberedDevice (10, "DEVICE_MARWEN", " NAME=\"Hall\" IP=\"10.0.0.1\"", true, false) };
    auto root = written();
    ASSERT_NE (root, nullptr);
    auto entries = rememberedEntries (*root);
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].first, 10u);
    EXPECT_EQ (entries[0].second->getStringAttribute ("IP"), "10.0.0.1");
    EXPECT_EQ (entries[1].second->getStringAttribute ("NAME"), "Rack");
    EXPECT_EQ (entries[1].second->getStringAttribute ("PASSWORD0"), "rack-pw");
    EXPECT_EQ (entries[2].first, 20u);
    EXPECT_EQ (entries[3].second->getStringAttribute ("NAME"), "Foyer");

    // Foyer comes back as a device and goes without the user asking: its entry is
    // its element as it went.
    list.VdeviceKnown (30, "DEVICE_MARWEN", false);
    list.VdeviceGone (rememberedDevice (30, "DEVICE_MARWEN", " NAME=\"Foyer 2\"", false, false), false, 2);

    // The user removes Hall: its twin goes with it.
    list.VbeginUserRemoval (10);
    list.VdeviceGone (devices[0], false, 2);
    list.VendUserRemoval (10);
    devices.clear();

    // Devices of this run: three gave their place (a family keeps two such entries),
    // one was only heard.
    for (const uint64_t id : { 41u, 42u, 43u })
    {
        list.VdeviceKnown (id, "DEVICE_MARWEN", true);
        list.VdeviceGone (rememberedDevice (id, "DEVICE_MARWEN", {}, true, false), true, 2);
    }
    list.VdeviceKnown (50, "DEVICE_MARWEN", false);
    list.VdeviceGone (rememberedDevice (50, "DEVICE_MARWEN", {}, false, false), false, 2);

    root = written();
    ASSERT_NE (root, nullptr);
    std::vector<uint64_t> ids;
    for (auto& entry : rememberedEntries (*root))
        ids.push_back (entry.first);
    EXPECT_EQ (ids, (std::vector<uint64_t> { 20, 30, 42, 43 }));
    EXPECT_EQ (rememberedEntries (*root)[1].second->getStringAttribute ("NAME"), "Foyer 2");
    EXPECT_FALSE (list.VisRemembered (10));
    EXPECT_TRUE (list.VisRemembered (30));
}

// Runs one after the other over one file, each as a quit leaves it: inventions
// added at every run (confirmed and not) are held to their bounds, while a unit heard
// in every run, a unit the user acted on that is never heard again, and the entries of
// an older build (no time heard) are all kept.
TEST_F (RememberedDevices, TheListIsBoundedAcrossRunsAndARealSiteKeepsEveryUnit)
{
    constexpr uint64_t realUnit = 1, actedUnit = 2;
    // Twice what one run hears at most, as the application's bounds are (four times
    // a family's total, which holds and sets aside at most twice the total in a run).
    const VRememberedDevices::Bounds bounds { 8, 4 };
    juce::String older;
    for (uint64_t id = 900; id < 906; ++id)
        older << rememberedEntry (id, "DEVICE_MARWEN", " NAME=\"Older\"");
    writeList (older);

    struct Run
    {
        int inventions;          ///< new confirmed and new unconfirmed devices heard in the run
        size_t confirmedKept;    ///< confirmed inventions of earlier runs kept at its start
        size_t unconfirmedKept;
    };
    // Of the confirmed bound of 8, the real unit and the acted one hold two.
    const Run runs[] = { { 3, 0, 0 }, { 3, 3, 3 }, { 5, 6, 4 }, { 1, 6, 4 }, { 0, 6, 4 }, { 4, 6, 4 } };
    uint64_t nextInvention = 1000;
    std::set<uint64_t> confirmedInventions, unconfirmedInventions;
    for (size_t r = 0; r < std::size (runs); ++r)
    {
        SCOPED_TRACE ("run " + std::to_string (r + 1));
        wallNow += aDay;
        auto& list = start (bounds);
        auto root = juce::parseXML (file());
        ASSERT_NE (root, nullptr);
        size_t confirmedKept = 0, unconfirmedKept = 0, olderKept = 0;
        bool realKept = r == 0, actedKept = r == 0;
        for (auto& [id, element] : rememberedEntries (*root))
        {
            if (list.VisRemembered (id))
            {
                confirmedKept += confirmedInventions.count (id);
                unconfirmedKept += unconfirmedInventions.count (id);
                olderKept += id >= 900 && id < 906 ? 1 : 0;
                realKept = realKept || id == realUnit;
                actedKept = actedKept || id == actedUnit;
            }
            juce::ignoreUnused (element);
        }
        EXPECT_EQ (confirmedKept, runs[r].confirmedKept);
        EXPECT_EQ (unconfirmedKept, runs[r].unconfirmedKept);
        EXPECT_EQ (olderKept, 6u);
        EXPECT_TRUE (realKept);
        EXPECT_TRUE (actedKept);

        // The run: the real unit is heard, the acted one only in the first run; the
        // inventions of this run are devices at the quit.
        devices.clear();
        devices.push_back (rememberedDevice (realUnit, "DEVICE_MARWEN", " NAME=\"Real\"", true, true));
        list.VdeviceKnown (realUnit, "DEVICE_MARWEN", true);
        if (r == 0)
        {
            devices.push_back (rememberedDevice (actedUnit, "DEVICE_MARWEN", " NAME=\"Mapped\"", true, true));
            list.VdeviceKnown (actedUnit, "DEVICE_MARWEN", true);
            list.VuserActed (actedUnit);
        }
        for (int n = 0; n < runs[r].inventions; ++n)
        {
            confirmedInventions.insert (nextInvention);
            devices.push_back (rememberedDevice (nextInvention++, "DEVICE_MARWEN", {}, true, true));
            unconfirmedInventions.insert (nextInvention);
            devices.push_back (rememberedDevice (nextInvention++, "DEVICE_MARWEN", {}, false, true));
        }
        wallNow += 1000;
        ASSERT_TRUE (list.VwriteNow() && list.Vflush());
        remembered.reset();
    }
}

// A confirmed entry's identity (name, serial, ports, mark) stands in for a device of
// its ID that is known only from datagrams, also after that device goes; the device's
// own confirmed identity replaces it.
TEST_F (RememberedDevices, AConfirmedIdentityIsReplacedOnlyByTheDevicesOwnAnswer)
{
    writeList (rememberedEntry (7, "DEVICE_MARWEN",
                                " NAME=\"Stage\" SERIAL_NO=\"S-1\" CONTROL_PORT=\"19150\" CONFIRMED=\"TRUE\" LAST_HEARD=\"5\""));
    auto& list = start();
    const auto heardOnly = rememberedDevice (7, "DEVICE_MARWEN", " NAME=\"MDSP-816\" IP=\"10.0.0.9\"", false, true);
    list.VdeviceKnown (7, "DEVICE_MARWEN", false);
    devices = { heardOnly };
    const auto expectStage = [&] (const juce::XmlElement& root)
    {
        const auto entries = rememberedEntries (root);
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].second->getStringAttribute ("NAME"), "Stage");
        EXPECT_EQ (entries[0].second->getStringAttribute ("SERIAL_NO"), "S-1");
        EXPECT_EQ (entries[0].second->getStringAttribute ("CONTROL_PORT"), "19150");
        EXPECT_EQ (entries[0].second->getStringAttribute ("CONFIRMED"), "TRUE");
        EXPECT_EQ (entries[0].second->getStringAttribute ("LAST_HEARD"), juce::String ((juce::int64) wallNow));
    };
    auto root = written();
    ASSERT_NE (root, nullptr);
    expectStage (*root);

    // The heard-only device goes (a newcomer took its place): the entry stays whole.
    devices.clear();
    list.VdeviceGone (heardOnly, false, 2);
    root = written();
    ASSERT_NE (root, nullptr);
    expectStage (*root);

    // It answers: its own identity is written, once.
    list.VdeviceKnown (7, "DEVICE_MARWEN", true);
    devices = { rememberedDevice (7, "DEVICE_MARWEN", " NAME=\"Stage\" SERIAL_NO=\"S-2\"", true, true) };
    root = written();
    ASSERT_NE (root, nullptr);
    const auto entries = rememberedEntries (*root);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].second->getStringAttribute ("SERIAL_NO"), "S-2");
}

// A confirmed device's anchor is an attribute of its entry: read back at start, written
// from the device as it is now (the user's choice included) and never for a device
// known only from datagrams, kept by the entry while it stands in for such a device and
// when the device goes, one attribute whatever the rewrites.
TEST_F (RememberedDevices, AConfirmedDevicesAnchorIsKeptThroughRewritesAndRuns)
{
    const uint32_t home = 0x0A000002, chosen = 0x0A000042;
    writeList (rememberedEntry (7, "DEVICE_MARWEN", " NAME=\"Stage\" IP=\"10.0.0.66\" CONFIRMED=\"TRUE\" ANCHOR_IP=\"10.0.0.2\"")
               + rememberedEntry (8, "DEVICE_MARWEN", " NAME=\"Loose\" IP=\"10.0.0.8\""));
    auto& list = start();
    const auto handed = list.VgetEntriesToHandBack ("DEVICE_MARWEN");
    ASSERT_EQ (handed.size(), 2u);
    EXPECT_EQ (handed[0].anchor, home);
    EXPECT_EQ (handed[1].anchor, 0u);
    const auto anchorsOf = [&] (uint64_t id)
    {
        juce::StringArray anchors;
        const auto root = written();
        if (root != nullptr)
            for (const auto& [entryID, element] : rememberedEntries (*root))
                if (entryID == id)
                    anchors.add (element->getStringAttribute (VRememberedDevices::anchorAttribute, "none"));
        return anchors.joinIntoString (",");
    };

    // Known only from datagrams, it has no anchor of its own: its entry stands in.
    list.VdeviceKnown (7, "DEVICE_MARWEN", false);
    devices = { rememberedDevice (7, "DEVICE_MARWEN", " NAME=\"MDSP-816\"", false, true),
                rememberedDevice (8, "DEVICE_MARWEN", " NAME=\"Loose\"", false, true) };
    devices[1].anchor = home;
    EXPECT_EQ (anchorsOf (7), "10.0.0.2");
    EXPECT_EQ (anchorsOf (8), "none") << "only a confirmed device is anchored";

    // Confirmed, at the address the user chose.
    list.VdeviceKnown (7, "DEVICE_MARWEN", true);
    devices[0] = rememberedDevice (7, "DEVICE_MARWEN", " NAME=\"Stage\" IP=\"10.0.0.66\"", true, true);
    devices[0].anchor = chosen;
    EXPECT_EQ (anchorsOf (7), "10.0.0.66");
    EXPECT_EQ (anchorsOf (7), "10.0.0.66");

    // It goes: its entry keeps the anchor, and the next run reads it back.
    list.VdeviceGone (devices[0], false, 2);
    devices.erase (devices.begin());
    EXPECT_EQ (anchorsOf (7), "10.0.0.66");
    auto& next = start();
    for (const auto& entry : next.VgetEntriesToHandBack ("DEVICE_MARWEN"))
        if (entry.id == 7)
            EXPECT_EQ (entry.anchor, chosen);
}

// An entry whose ID is not a device number is named in the log and written back as it
// was read, after the others; the user's "Remove All Offline Devices" lets it go.
TEST_F (RememberedDevices, AnEntryWithoutANumericIDIsKeptAndNamed)
{
    VLogCapture log;
    const char* ids[] = { "abc", "-5", "", "0", "18446744073709551616", "12x" };
    juce::String entries = rememberedEntry (3, "DEVICE_MARWEN", " NAME=\"Numbered\"");
    for (auto* id : ids)
        entries << "\n<DEVICE_MARWEN ID=\"" << id << "\" NAME=\"Odd " << id << "\"></DEVICE_MARWEN>";
    writeList (entries);
    auto& list = start();
    EXPECT_EQ (list.VgetKeptEntryCount(), 7);
    EXPECT_EQ (log.count ("is not a device number is kept in the list as it stands"), 6);
    EXPECT_TRUE (log.contains ("an entry DEVICE_MARWEN whose ID \"abc\" is not a device number"));

    const auto text = (written(), file().loadFileAsString());
    for (auto* id : ids)
        EXPECT_TRUE (text.contains ("<DEVICE_MARWEN ID=\"" + juce::String (id) + "\" NAME=\"Odd " + juce::String (id) + "\"/>")) << id;
    EXPECT_TRUE (text.contains ("NAME=\"Numbered\""));

    list.VforgetKeptEntries();
    EXPECT_EQ (list.VgetKeptEntryCount(), 0);
}

// The unconfirmed entries handed back at start come most recently heard first, those
// of an older build (never heard by one that says) last in file order; the confirmed
// ones keep their places.
TEST_F (RememberedDevices, TheStartHandsBackTheUnconfirmedMostRecentlyHeardFirst)
{
    writeList (rememberedEntry (1, "DEVICE_MARWEN", " LAST_HEARD=\"100\"") + rememberedEntry (2, "DEVICE_MARWEN", " CONFIRMED=\"TRUE\"")
               + rememberedEntry (3, "DEVICE_MARWEN") + rememberedEntry (4, "DEVICE_MARWEN", " LAST_HEARD=\"300\"")
               + rememberedEntry (5, "DEVICE_MARWEN", " CONFIRMED=\"TRUE\" LAST_HEARD=\"50\"")
               + rememberedEntry (6, "DEVICE_MARWEN", " LAST_HEARD=\"200\"") + rememberedEntry (7, "DEVICE_BORELINE")
               + rememberedEntry (8, "DEVICE_MARWEN"));
    auto& list = start();
    std::vector<uint64_t> order;
    for (const auto& entry : list.VgetEntriesToHandBack ("DEVICE_MARWEN"))
        order.push_back (entry.id);
    EXPECT_EQ (order, (std::vector<uint64_t> { 4, 2, 6, 1, 5, 3, 8 }));
}

// The writer stays below a quarter of the reader's limit: past it the entries the
// user never acted on go, those not heard in this run first and each heard longest
// ago first, each named in a repeated line and forgotten; the devices heard now stay.
TEST_F (RememberedDevices, AWriteStaysBelowAQuarterOfTheReadersLimit)
{
    VLogCapture log;
    juce::String entries;
    const auto padding = " NAME=\"" + juce::String::repeatedString ("x", 200) + "\"";
    for (uint64_t id = 100; id < 200; ++id)
        entries << rememberedEntry (id, "DEVICE_MARWEN", padding + " LAST_HEARD=\"" + juce::String ((juce::int64) id) + "\""
                                                             + (id == 100 ? " USER_ACTED=\"TRUE\"" : ""));
    writeList (entries);
    auto& list = start();
    list.VsetReadLimit (4 * 8000);
    for (uint64_t id = 10; id < 15; ++id)
        devices.push_back (rememberedDevice (id, "DEVICE_MARWEN", padding, false, true));
    const auto root = written();
    ASSERT_NE (root, nullptr);
    EXPECT_LE (file().getSize(), 8000);
    std::set<uint64_t> ids;
    for (auto& entry : rememberedEntries (*root))
        ids.insert (entry.first);
    for (uint64_t id = 10; id < 15; ++id)
        EXPECT_EQ (ids.count (id), 1u) << "heard now";
    EXPECT_EQ (ids.count (100), 1u) << "acted on";
    EXPECT_EQ (ids.count (199), 1u) << "heard last";
    EXPECT_EQ (ids.count (101), 0u) << "heard first";
    EXPECT_GT (log.count ("the device list stays below 8000 bytes: left out device ID "), 0);
    EXPECT_EQ (list.VgetKeptEntryCount(), 100) << "left out of the file, never forgotten";
    EXPECT_TRUE (written() != nullptr);
    EXPECT_LE (file().getSize(), 8000);
}

// A list that exists and cannot be taken in goes aside under a dated name, its bytes
// whole, and the list starts empty; the next write makes a new file.
TEST_F (RememberedDevices, AListThatCannotBeReadIsMovedAsideAndNeverWrittenOver)
{
    struct Case
    {
        const char* what;
        juce::String bytes;
        size_t limit;
    };
    juce::String large;
    for (int n = 0; n < 200; ++n)
        large << rememberedEntry ((uint64_t) n + 1, "DEVICE_MARWEN", " NAME=\"Unit\"");
    const Case cases[] = {
        { "over the reader's limit", "<?xml version=\"1.0\"?>\n<PELORA>\n<DEVICES>" + large + "\n</DEVICES>\n</PELORA>\n", 8192 },
        { "unparsable", "<?xml version=\"1.0\"?>\n<PELORA>\n<DEVICES>\n<DEVICE_MARWEN ID=\"1\"", VUtility::maxXmlBytes },
        { "no device list", "<?xml version=\"1.0\"?>\n<PELORA>\n<SOMETHING/>\n</PELORA>\n", VUtility::maxXmlBytes },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VLogCapture log;
        const auto folder = file().getParentDirectory();
        for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "Devices-unreadable-*"))
            old.deleteFile();
        ASSERT_TRUE (VTestFiles::VwriteText (file(), c.bytes, "\n"));
        remembered = std::make_unique<VRememberedDevices> ([this] { return file(); });
        remembered->VsetReadLimit (c.limit);
        remembered->VsetDeviceSource ([this] (std::vector<RememberedDevice>& out) { out = devices; });
        auto read = remembered->VreadFile();
        const auto aside = folder.findChildFiles (juce::File::findFiles, false, "Devices-unreadable-*.xml");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (read.movedAside, aside[0]);
        EXPECT_EQ (aside[0].loadFileAsString(), c.bytes);
        EXPECT_TRUE (log.contains ("it was moved aside as \"" + aside[0].getFullPathName() + "\""));
        remembered->VtakeRead (read, {});
        devices = { rememberedDevice (5, "DEVICE_MARWEN", " NAME=\"Heard\"", false, true) };
        ASSERT_TRUE (remembered->VwriteNow() && remembered->Vflush());
        EXPECT_TRUE (file().loadFileAsString().contains ("NAME=\"Heard\""));
        EXPECT_EQ (aside[0].loadFileAsString(), c.bytes);
        remembered.reset();
        devices.clear();
    }
}

// The file is written by its own thread, never the message thread.
TEST_F (RememberedDevices, WritesRunOnTheFileThreadNotTheMessageThread)
{
    auto& list = start();
    devices = { rememberedDevice (9, "DEVICE_MARWEN", " NAME=\"First\"", false, true) };
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    ASSERT_TRUE (list.VwriteNow() && list.Vflush());
    EXPECT_NE (list.VgetLastWritingThread(), nullptr);
    EXPECT_NE (list.VgetLastWritingThread(), juce::Thread::getCurrentThreadId());
    EXPECT_TRUE (file().loadFileAsString().contains ("NAME=\"First\""));
}

// The times and ranks of our own are read as numbers only when they are numbers this
// build wrote: a time later than now reads, and is written back, as heard before every
// real time ("1"); a rank that is not a decimal number from 1 to 2^53 reads as none,
// is written back without one, and is what the family's gate is handed.
TEST_F (RememberedDevices, TimesAndRanksAreReadSafelyAndWrittenBackAsRead)
{
    struct Row
    {
        const char* heardText;    ///< nullptr: no LAST_HEARD
        const char* rankText;     ///< nullptr: no CONFIRMED_RANK
        int64_t heard;            ///< read as
        const char* heardWritten; ///< written back as ("": none)
        std::optional<uint64_t> rank;
        const char* rankWritten;
    };
    const auto hourAgo = juce::String ((juce::int64) (wallNow - 3600 * 1000));
    const Row rows[] = {
        { "100000000000000", "7", 1, "1", 7, "7" },                                  // the year 5138
        { "1", "-1", 1, "1", std::nullopt, "" },                                     // far past
        { hourAgo.toRawUTF8(), "9999999999999999999999999", wallNow - 3600 * 1000, hourAgo.toRawUTF8(), std::nullopt, "" },
        { "-5", "18446744073709551614", 1, "1", std::nullopt, "" },
        { "99999999999999999999", "", 1, "1", std::nullopt, "" },                  // past 64 bits
        { "soon", "abc", 1, "1", std::nullopt, "" },
        { "", "0", 1, "1", std::nullopt, "" },
        { nullptr, "9007199254740992", 0, "", 9007199254740992ull, "9007199254740992" },
        { nullptr, "9007199254740993", 0, "", std::nullopt, "" },
        { nullptr, nullptr, 0, "", std::nullopt, "" },
    };
    juce::String entries;
    for (size_t n = 0; n < std::size (rows); ++n)
        entries << rememberedEntry (100 + n, "DEVICE_MARWEN",
                                    juce::String (" CONFIRMED=\"TRUE\"")
                                        + (rows[n].heardText != nullptr ? juce::String (" LAST_HEARD=\"") + rows[n].heardText + "\"" : juce::String())
                                        + (rows[n].rankText != nullptr ? juce::String (" CONFIRMED_RANK=\"") + rows[n].rankText + "\"" : juce::String()));
    writeList (entries);
    VLogCapture log;
    auto& list = start();
    std::map<uint64_t, Entry> handed;
    for (const auto& entry : list.VgetEntriesToHandBack ("DEVICE_MARWEN"))
        handed[entry.id] = entry;
    EXPECT_EQ (list.VgetHighestRank(), 9007199254740992ull) << "the highest valid rank";

    const auto root = written();
    ASSERT_NE (root, nullptr);
    std::map<uint64_t, const juce::XmlElement*> back;
    for (const auto& [id, element] : rememberedEntries (*root))
        back[id] = element;
    for (size_t n = 0; n < std::size (rows); ++n)
    {
        const auto& row = rows[n];
        SCOPED_TRACE (juce::String ("LAST_HEARD ") + (row.heardText != nullptr ? row.heardText : "(none)") + ", CONFIRMED_RANK "
                      + (row.rankText != nullptr ? row.rankText : "(none)"));
        ASSERT_EQ (handed.count (100 + n), 1u);
        EXPECT_EQ (handed[100 + n].heard, row.heard);
        EXPECT_EQ (handed[100 + n].rank, row.rank) << "the rank the family's gate is handed";
        ASSERT_EQ (back.count (100 + n), 1u);
        EXPECT_EQ (back[100 + n]->getStringAttribute ("LAST_HEARD"), row.heardWritten);
        EXPECT_EQ (back[100 + n]->getStringAttribute ("CONFIRMED_RANK"), row.rankWritten);
    }
    EXPECT_EQ (log.count ("entries say they were heard after now"), 1);
    EXPECT_EQ (log.count ("5 entries say they were heard after now"), 1);
    EXPECT_EQ (log.count ("7 confirmed entries hold a CONFIRMED_RANK that is not a number"), 1);
}

// Confirmed entries whose clock said the year 5138, past their kind's bound, go before
// a real unit heard an hour ago: a time in the future is never "heard last".
TEST_F (RememberedDevices, EntriesHeardInTheFutureGoBeforeARealUnitPastTheBound)
{
    constexpr uint64_t realUnit = 1;
    juce::String entries = rememberedEntry (realUnit, "DEVICE_MARWEN",
                                            " NAME=\"Real\" CONFIRMED=\"TRUE\" LAST_HEARD=\"" + juce::String ((juce::int64) (wallNow - 3600 * 1000)) + "\"");
    for (uint64_t id = 100; id < 110; ++id)
        entries << rememberedEntry (id, "DEVICE_MARWEN", " CONFIRMED=\"TRUE\" LAST_HEARD=\"100000000000000\"");
    writeList (entries);
    auto& list = start ({ 8, 8 });
    EXPECT_TRUE (list.VisRemembered (realUnit));
    int futureKept = 0;
    for (uint64_t id = 100; id < 110; ++id)
        futureKept += list.VisRemembered (id) ? 1 : 0;
    EXPECT_EQ (futureKept, 7);
    const auto root = written();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (rememberedEntries (*root).size(), 8u);
    EXPECT_EQ (rememberedEntries (*root)[0].first, realUnit);
}

// Past the budget (the reader's limit lowered), strangers heard now with long names go
// before the site's own units: confirmed units not heard in this run, an entry the
// user acted on and its twin, an older build's entries are all written; nothing left
// out is forgotten, so once the strangers went every entry is written again.
TEST_F (RememberedDevices, TheSitesOwnUnitsOutlastStrangersInTheBudgetAndNothingIsForgottenForIt)
{
    VLogCapture log;
    const auto dayAgo = " LAST_HEARD=\"" + juce::String ((juce::int64) (wallNow - aDay)) + "\"";
    struct Row
    {
        uint64_t id;
        const char* tag;
        juce::String attributes;
        bool written;               ///< in the write while the strangers are heard
    };
    const Row rows[] = {
        { 10, "DEVICE_MARWEN", " NAME=\"Stage left\" CONFIRMED=\"TRUE\"" + dayAgo, true },
        { 11, "DEVICE_MARWEN", " NAME=\"Stage right\" CONFIRMED=\"TRUE\"" + dayAgo, true },
        { 20, "DEVICE_MARWEN", " NAME=\"Mapped\" USER_ACTED=\"TRUE\" LAST_HEARD=\"5\"", true },
        { 20, "DEVICE_BORELINE", " NAME=\"Mapped twin\" LAST_HEARD=\"5\"", true },
        { 30, "DEVICE_MARWEN", " NAME=\"Older\"", true },
        { 31, "DEVICE_MARWEN", " NAME=\"Older too\"", true },
        { 40, "DEVICE_MARWEN", " NAME=\"A stranger of yesterday\"" + dayAgo, false },
    };
    juce::String entries;
    for (const auto& row : rows)
        entries << rememberedEntry (row.id, row.tag, row.attributes);
    writeList (entries);
    auto& list = start();
    list.VsetReadLimit (4 * 4000);
    const auto longName = " NAME=\"" + juce::String::repeatedString ("n", 300) + "\"";
    for (uint64_t id = 100; id < 130; ++id)
    {
        list.VdeviceKnown (id, "DEVICE_MARWEN", false);
        devices.push_back (rememberedDevice (id, "DEVICE_MARWEN", longName, false, true));
    }
    const auto idsWritten = [&]
    {
        std::multiset<uint64_t> ids;
        const auto root = written();
        if (root != nullptr)
            for (const auto& entry : rememberedEntries (*root))
                ids.insert (entry.first);
        return ids;
    };

    for (int write = 1; write <= 2; ++write)
    {
        SCOPED_TRACE ("write " + std::to_string (write));
        const auto ids = idsWritten();
        EXPECT_LE (file().getSize(), 4000);
        for (const auto& row : rows)
            EXPECT_EQ (ids.count (row.id), row.id == 20 ? 2u : (row.written ? 1u : 0u)) << row.id;
        size_t strangers = 0;
        for (uint64_t id = 100; id < 130; ++id)
            strangers += ids.count (id);
        EXPECT_GT (strangers, 0u);
        EXPECT_LT (strangers, 30u);
    }
    EXPECT_EQ (log.count ("left out device ID 40 (last heard "), 1) << "the strangers of earlier runs go first";
    EXPECT_EQ (log.count ("further entries, never confirmed, heard in this run; each stays in the list"), 1);

    // The strangers go (none gave its place): every entry of the file is written again.
    for (auto& device : devices)
        list.VdeviceGone (device, false, 2);
    devices.clear();
    const auto ids = idsWritten();
    EXPECT_EQ (ids, (std::multiset<uint64_t> { 10, 11, 20, 20, 30, 31, 40 }));
}

// An older build's entries (no LAST_HEARD) are kept while the file stays within three
// quarters of the reader's limit, past the quarter the others are held to; past three
// quarters they go, the unconfirmed first, the last in the file first, in one line, and
// come back once there is room.
TEST_F (RememberedDevices, AnOlderBuildsEntriesAreKeptUpToThreeQuartersOfTheReadersLimit)
{
    VLogCapture log;
    const auto padding = " NAME=\"" + juce::String::repeatedString ("o", 150) + "\"";
    juce::String entries;
    for (uint64_t id = 100; id < 200; ++id)
        entries << rememberedEntry (id, "DEVICE_MARWEN", padding + (id < 110 ? " CONFIRMED=\"TRUE\"" : ""));
    writeList (entries);
    auto& list = start();
    devices.push_back (rememberedDevice (7, "DEVICE_MARWEN", {}, false, true));
    const auto idsWritten = [&]
    {
        std::set<uint64_t> ids;
        const auto root = written();
        if (root != nullptr)
            for (const auto& entry : rememberedEntries (*root))
                ids.insert (entry.first);
        return ids;
    };

    // About 20,000 bytes: past a quarter of 32,000, within three quarters.
    list.VsetReadLimit (32000);
    auto ids = idsWritten();
    EXPECT_GT (file().getSize(), 8000);
    EXPECT_EQ (ids.size(), 101u) << "every entry and the device heard now";

    // Three quarters of 16,000: 12,000 bytes.
    list.VsetReadLimit (16000);
    ids = idsWritten();
    EXPECT_LE (file().getSize(), 12000);
    EXPECT_EQ (ids.count (7), 1u) << "heard now, within its quarter";
    for (uint64_t id = 100; id < 110; ++id)
        EXPECT_EQ (ids.count (id), 1u) << id << ": confirmed, kept before the unconfirmed";
    EXPECT_EQ (ids.count (110), 1u) << "the first in the file goes last";
    EXPECT_EQ (ids.count (199), 0u) << "the last in the file goes first";
    EXPECT_EQ (log.count ("further entries, an older build's, never confirmed, past three quarters"), 1);

    list.VsetReadLimit (32000);
    EXPECT_EQ (idsWritten().size(), 101u) << "left out, never forgotten";
}

// 8,300 confirmed entries not heard in this run, past their bound of 8,192: the log at
// its default level says what was forgotten, in one line for the family and mark.
TEST_F (RememberedDevices, TheLogAtItsDefaultLevelSaysWhatTheBoundForgot)
{
    juce::MemoryOutputStream entries;
    for (int n = 0; n < 8300; ++n)
        entries << rememberedEntry (1000 + (uint64_t) n, "DEVICE_MARWEN",
                                    " CONFIRMED=\"TRUE\" LAST_HEARD=\"" + juce::String ((juce::int64) (wallNow - aDay - 8300 + n)) + "\"");
    writeList (entries.toString());
    VLogCapture log;
    auto& list = start ({ 8192, 8192 });
    EXPECT_FALSE (list.VisRemembered (1000));
    EXPECT_TRUE (list.VisRemembered (1108));
    EXPECT_EQ (log.count ("forgot device ID 1000 (last heard "), 1);
    EXPECT_EQ (log.count ("and 107 further entries of DEVICE_MARWEN, confirmed, heard longest ago first: its kind keeps 8192"), 1);
}
