/*
 * Checks how the shared definition manager finds definitions by ID or name across its library
 * slots, how it loads its resources in order, and what lookups answer while definitions are
 * reloaded or cleared. The fixture empties the manager around each test, so a test first fills the
 * slots it needs, either with bare definitions or with a full load. A result is traced back to its
 * slot by comparing pointers. In the threaded tests the test thread is the writer, readers report
 * through atomic counters, and the counters are judged after the readers have been joined.
 */
#include "VDefinitionTestSupport.h"
#include "support/VTestFiles.h"

#include "model/definitions/VDeviceModelDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Manager = VDefinitionLibraryManager;

// Skips XML loading, so the same ID and name can be put into several slots; which one a lookup
// returns then shows the search order.
void addPlain (Manager::LibrarySlot slot, int id, const juce::String& name)
{
    auto definition = std::make_unique<VObjectDefinition>();
    definition->VsetDefinitionID (id);
    definition->VsetName (name);
    Manager::VgetInstance().VgetLibrary (slot).vaddDefinition (std::move (definition));
}

// Compares pointers rather than IDs, because a test may put one ID into several slots. A
// definition that no library holds gives numLibrarySlots.
Manager::LibrarySlot slotOf (const VObjectDefinition* definition)
{
    auto& manager = Manager::VgetInstance();
    for (int slot = 0; slot < Manager::numLibrarySlots; ++slot)
    {
        auto& library = manager.VgetLibrary ((Manager::LibrarySlot) slot);
        for (auto id : library.VgetDefinitionIDList())
            if (library.VgetDefinitionByID (id) == definition)
                return (Manager::LibrarySlot) slot;
    }
    return Manager::numLibrarySlots;
}
} // namespace

using VDefinitionLibraryManagerTest = VDefinitionTest;

// The search by ID and the search by name follow different orders. ID 200 and "CtlAw" sit in both
// the ctl and the awdsp slot: the ID finds the ctl entry, the name finds the awdsp one.
TEST_F (VDefinitionLibraryManagerTest, SearchOrdersChooseTheLibraryThatHoldsAnIDOrName)
{
    VLogCapture log (4);
    addPlain (Manager::marwenDeviceLibrary, 100, "Shared");
    addPlain (Manager::dspLibrary, 100, "Shared");
    addPlain (Manager::ctlLibrary, 200, "CtlAw");
    addPlain (Manager::awdspLibrary, 200, "CtlAw");
    addPlain (Manager::ioBoardLibrary, 300, "Board");
    addPlain (Manager::genericProtocolLibrary, 300, "Board");
    addPlain (Manager::luaDriverLibrary, 400, "Lua");

    struct Case { int id; Manager::LibrarySlot byID; const char* name; Manager::LibrarySlot byName; };
    const Case cases[] = {
        { 100, Manager::dspLibrary, "Shared", Manager::dspLibrary },
        { 200, Manager::ctlLibrary, "CtlAw", Manager::awdspLibrary },
        { 300, Manager::ioBoardLibrary, "Board", Manager::ioBoardLibrary },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (slotOf (manager().VgetDefinition (c.id)), c.byID) << c.id;
        EXPECT_EQ (slotOf (manager().VgetDefinition (juce::String (c.name))), c.byName) << c.name;
    }

    // 400 was put into the Lua driver slot alone, and neither search looks there: both answer null
    // and log the miss.
    EXPECT_EQ (manager().VgetDefinition (400), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition ID not found: 400"));
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Lua")), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition Name not found: Lua"));
}

// Kind 17 lists the IDs of the awdsp slot and kind 0 those of the io slot; 18, 19 and -1 give an
// empty list.
TEST_F (VDefinitionLibraryManagerTest, IDListsByKindNumber)
{
    addPlain (Manager::awdspLibrary, 11, "a");
    addPlain (Manager::ioLibrary, 12, "b");
    EXPECT_EQ (manager().VgetDefinitionIDListForType (17), juce::Array<int> { 11 });
    EXPECT_EQ (manager().VgetDefinitionIDListForType (0), juce::Array<int> { 12 });
    for (int kind : { 18, 19, -1 })
        EXPECT_TRUE (manager().VgetDefinitionIDListForType (kind).isEmpty()) << kind;
}

TEST_F (VDefinitionLibraryManagerTest, LoadAllStopsAtTheFirstFailingResource)
{
    VLogCapture log (4);
    juce::StringArray loaded;
    // The callback stands in for the normal loading of each resource. Returning false from it ends
    // the whole load.
    const bool result = manager().VloadAllDefinitions ([&] (VObjectDefinitionLibrary& library, const juce::String& name)
    {
        loaded.add (name);
        // The sixth resource is replaced by a document whose first definition is good and whose
        // second has no ID, so this library fails halfway through.
        if (name == "PeloraControlComponentConf_xml")
            return library.VloadLibraryText (VlibraryDocument ("<DEFINITION ID=\"112000\" NAME=\"DIAL\"/><DEFINITION NAME=\"broken\"/>"), name);
        return library.VloadLibraryXML (name);
    });

    EXPECT_FALSE (result);
    // The recorded names fix the loading order as well as the stop: nothing is requested after the
    // failing sixth resource.
    EXPECT_EQ (loaded, (juce::StringArray { "PeloraIOConf_xml", "PeloraLinkConf_xml", "PeloraDeviceModelComponentConf_xml",
                                            "PeloraDeviceProcessorConf_xml", "PeloraIOBoardConf_xml", "PeloraControlComponentConf_xml" }));
    // A failed load is not rolled back. Definition 112000, read just before the broken one, can
    // still be looked up, and so can the earlier libraries' content.
    EXPECT_NE (manager().VgetDefinition (112000), nullptr);
    EXPECT_GT (manager().VgetLibrary (Manager::ioBoardLibrary).VgetNumDefinitions(), 0);
    for (auto slot : { Manager::containerLibrary, Manager::editorLibrary, Manager::dspLibrary, Manager::marwenDeviceLibrary, Manager::genericProtocolLibrary })
        EXPECT_EQ (manager().VgetLibrary (slot).VgetNumDefinitions(), 0) << slot;
    EXPECT_FALSE (log.contains ("CustomGenericProtocolConf.xml"));
}

// The user's file adds to the built-in protocols instead of replacing them: 2500001 from the file
// and the built-in 2000000 end up in the same slot.
TEST_F (VDefinitionLibraryManagerTest, UserProtocolFileLoadsAfterTheBuiltInOnes)
{
    auto folder = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML");
    ASSERT_TRUE (folder.createDirectory());
    // The file must be in place before the load, which picks it up by this name from the ConfigXML
    // folder.
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("CustomGenericProtocolConf.xml"), "<?xml version=\"1.0\"?>\n<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"2500001\" NAME=\"Mine\"/></LIBRARY></PELORA>"));

    ASSERT_TRUE (manager().VloadAllDefinitions());
    EXPECT_EQ (slotOf (manager().VgetDefinition (2500001)), Manager::genericProtocolLibrary);
    EXPECT_EQ (slotOf (manager().VgetDefinition (2000000)), Manager::genericProtocolLibrary);
}

TEST_F (VDefinitionLibraryManagerTest, ReadersKeepTheValuesTheyReadWhileADefinitionIsReloaded)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    auto& devices = manager().VgetMarwenDeviceLibrary();
    // Every value derives from the round, so a mix of two rounds can be detected: round 70 gives
    // Dev70, Desc70 and NUM_IN 6.
    auto element = [] (int round)
    {
        return VparseTestXml ("<DEFINITION ID=\"4100009\" NAME=\"Dev" + juce::String (round) + "\" DESC=\"Desc" + juce::String (round)
                              + "\" PROCESSOR=\"\" NUM_IN=\"" + juce::String (round % 64) + "\"/>");
    };
    // Round 0 is stored before the readers start, so a reader that finds nothing has met a real
    // gap.
    ASSERT_TRUE (devices.VreloadComponentDefinition (*element (0)));

    // Each reader looks the definition up (through the manager and through its
    // library), keeps the plain pointer across at least one reload, then reads it
    // again: the values must be those it read first, and belong together.
    std::atomic<int> reloads { 0 }, checks { 0 }, mismatches { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&, t]
        {
            for (int i = 0; ! stop; ++i)
            {
                // Alternates between the two lookup routes. Adding t makes neighbouring readers
                // start on different ones.
                auto* found = (i + t) % 2 == 0 ? manager().VgetDefinition (4100009)
                                               : manager().VgetLibrary (Manager::marwenDeviceLibrary).VgetDefinitionByID (4100009);
                auto* device = dynamic_cast<const VMarwenDeviceDefinition*> (found);
                // A reload must leave no moment without the definition, so a failed lookup counts
                // as a mismatch and ends this reader.
                if (device == nullptr)
                {
                    ++mismatches;
                    return;
                }
                const auto name = device->VgetName();
                const auto description = device->VgetDescription();
                const int numIn = device->VgetNumIn();

                const int seen = reloads.load();
                // Waits until a reload has happened since the values were read. The stop flag and
                // the limit of 1000000 yields keep a reader from hanging once the writer has
                // finished.
                for (int spin = 0; reloads.load() == seen && ! stop && spin < 1000000; ++spin)
                    std::this_thread::yield();

                // Dropping the three letters of "Dev" leaves the round: Dev130 must come with
                // Desc130 and 130 % 64 = 2 inputs.
                const int round = name.substring (3).getIntValue();
                const bool unchanged = device->VgetName() == name && device->VgetDescription() == description && device->VgetNumIn() == numIn;
                const bool together = description == "Desc" + juce::String (round) && numIn == round % 64;
                if (! unchanged || ! together)
                    ++mismatches;
                ++checks;
            }
        });

    for (int round = 1; round <= 300; ++round)
    {
        const bool reloaded = devices.VreloadComponentDefinition (*element (round));
        // Counted even when the reload failed, so that waiting readers move on.
        ++reloads;
        if (! reloaded)
        {
            // An ASSERT here would return from the test while the threads are still joinable, and
            // their destructors would terminate the program. Leaving the loop still reaches the
            // joins.
            ADD_FAILURE() << "reload " << round;
            break;
        }
    }
    stop = true;
    for (auto& r : readers)
        r.join();

    EXPECT_EQ (mismatches.load(), 0);
    // With three readers, more than three checks mean that at least one of them came round again.
    EXPECT_GT (checks.load(), 3);
    EXPECT_EQ (manager().VgetDefinition (4100009)->VgetName(), "Dev300");
    // The name lookup must follow the reloads too: the latest name finds the same object, and the
    // name before it is gone.
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Dev300")), manager().VgetDefinition (4100009));
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Dev299")), nullptr);
}

TEST_F (VDefinitionLibraryManagerTest, SharedLookUpsStayValidWhileEveryLibraryIsClearedAndLoaded)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    std::atomic<int> clears { 0 }, found { 0 }, mismatches { 0 };
    std::atomic<bool> stop { false };
    // The readers sleep while they hold their look-ups, so that on a busy machine the
    // libraries' loads get the processor rather than readers spinning beside them.
    std::mutex clearLock;
    std::condition_variable cleared;
    // The counters change outside the lock. Taking it briefly before notifying means a reader that
    // has just tested its condition is already waiting; without this the wake-up could be lost and
    // the reader sleep on.
    const auto announce = [&]
    {
        {
            const std::lock_guard<std::mutex> held (clearLock);
        }
        cleared.notify_all();
    };

    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&]
        {
            while (! stop)
            {
                auto point = manager().VgetSharedDefinition (280000);
                auto byName = manager().VgetSharedDefinition (juce::String ("LOCAL_AUDIO_IO"));
                auto model = manager().VgetSharedDeviceModelDefinitionByBootID (0x3010);

                // Hold them while the libraries are cleared (or the writer ends).
                const int seen = clears.load();
                {
                    std::unique_lock<std::mutex> held (clearLock);
                    // Testing stop as well lets readers out after the last round, when no further
                    // clear will come.
                    cleared.wait (held, [&] { return clears.load() != seen || stop.load(); });
                }

                // Null is allowed here, since a lookup can fall between a clear and the load that
                // follows it.
                if (point != nullptr)
                {
                    ++found;
                    if (point->VgetDefinitionID() != 280000 || point->VgetName() != "LOCAL_AUDIO_IO")
                        ++mismatches;
                }
                if (byName != nullptr && byName->VgetDefinitionID() != 280000)
                    ++mismatches;
                if (model != nullptr)
                {
                    ++found;
                    if (model->VgetBootID() != 0x3010)
                        ++mismatches;
                }
            }
        });

    // Each round clears under look-ups every reader holds (they wait for the clear
    // before using them) and loads while the readers look up again: a few rounds show
    // both, more only repeat them.
    for (int round = 0; round < 4; ++round)
    {
        manager().VclearAllLibraries();
        // Raised after the clear has finished, so readers woken by it examine their definitions
        // when the libraries have already let go of them.
        ++clears;
        announce();
        if (! manager().VloadAllDefinitions())
        {
            ADD_FAILURE() << "load " << round;
            break;
        }
    }
    stop = true;
    announce();
    for (auto& r : readers)
        r.join();

    EXPECT_EQ (mismatches.load(), 0);
    // Guards against a run in which each lookup came back null and nothing was compared.
    EXPECT_GT (found.load(), 0);
}

TEST_F (VDefinitionLibraryManagerTest, ALookupScopeAnswersWhatTheLibrariesHoldAndFollowsTheirChanges)
{
    VLogCapture log (4);
    addPlain (Manager::marwenDeviceLibrary, 100, "Shared");
    addPlain (Manager::dspLibrary, 100, "Shared");
    addPlain (Manager::ctlLibrary, 200, "Ctl");

    const Manager::LookupScope scope;
    const Manager::LookupScope inner; // does nothing while the outer one lives
    auto* first = manager().VgetDefinition (100);
    EXPECT_EQ (slotOf (first), Manager::dspLibrary); // the search order holds in a scope
    EXPECT_EQ (manager().VgetDefinition (100), first);
    EXPECT_EQ (manager().VgetDefinition (999), nullptr);
    EXPECT_TRUE (log.contains ("Definition ID not found: 999"));

    // A definition taken away, then one added under its ID: the scope answers what
    // the library holds now, not what it saw first.
    auto& dsp = manager().VgetLibrary (Manager::dspLibrary);
    dsp.vremoveDefinition (dsp.VgetDefinitionByID (100));
    // With the dsp entry gone, the search goes on to the next slot that holds 100.
    EXPECT_EQ (slotOf (manager().VgetDefinition (100)), Manager::marwenDeviceLibrary);
    // The new entry must win again, although the scope has just answered 100 from another slot.
    addPlain (Manager::dspLibrary, 100, "Again");
    EXPECT_EQ (manager().VgetDefinition (100)->VgetName(), "Again");

    // Another thread has no scope and sees the same tables.
    const VObjectDefinition* elsewhere = nullptr;
    // The join ends within the same statement, so the other thread's result is complete before it
    // is compared.
    std::thread ([&] { elsewhere = manager().VgetDefinition (200); }).join();
    EXPECT_EQ (elsewhere, manager().VgetDefinition (200));

    // Cleared libraries answer nothing, in the scope as outside it.
    auto* held = manager().VgetDefinition (200);
    // Shows that 200 was still found just before the clear, so the null afterwards is the clear's
    // doing.
    ASSERT_NE (held, nullptr);
    manager().VclearAllLibraries();
    EXPECT_EQ (manager().VgetDefinition (200), nullptr);
}
