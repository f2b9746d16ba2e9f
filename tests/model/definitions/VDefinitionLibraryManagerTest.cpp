#include "VDefinitionTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Manager = VDefinitionLibraryManager;

void addPlain (Manager::LibrarySlot slot, int id, const juce::String& name)
{
    auto definition = std::make_unique<VObjectDefinition>();
    definition->VsetDefinitionID (id);
    definition->VsetName (name);
    Manager::VgetInstance().VgetLibrary (slot).vaddDefinition (std::move (definition));
}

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

    EXPECT_EQ (manager().VgetDefinition (400), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition ID not found: 400"));
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Lua")), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition Name not found: Lua"));
}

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
    const bool result = manager().VloadAllDefinitions ([&] (VObjectDefinitionLibrary& library, const juce::String& name)
    {
        loaded.add (name);
        if (name == "PeloraControlComponentConf_xml")
            return library.VloadLibraryText (VlibraryDocument ("<DEFINITION ID=\"112000\" NAME=\"DIAL\"/><DEFINITION NAME=\"broken\"/>"), name);
        return library.VloadLibraryXML (name);
    });

    EXPECT_FALSE (result);
    EXPECT_EQ (loaded, (juce::StringArray { "PeloraIOConf_xml", "PeloraLinkConf_xml", "PeloraDeviceModelComponentConf_xml",
                                            "PeloraDeviceProcessorConf_xml", "PeloraIOBoardConf_xml", "PeloraControlComponentConf_xml" }));
    EXPECT_NE (manager().VgetDefinition (112000), nullptr);
    EXPECT_GT (manager().VgetLibrary (Manager::ioBoardLibrary).VgetNumDefinitions(), 0);
    for (auto slot : { Manager::containerLibrary, Manager::editorLibrary, Manager::dspLibrary, Manager::marwenDeviceLibrary, Manager::genericProtocolLibrary })
        EXPECT_EQ (manager().VgetLibrary (slot).VgetNumDefinitions(), 0) << slot;
    EXPECT_FALSE (log.contains ("CustomGenericProtocolConf.xml"));
}

TEST_F (VDefinitionLibraryManagerTest, UserProtocolFileLoadsAfterTheBuiltInOnes)
{
    auto folder = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("CustomGenericProtocolConf.xml").replaceWithText (
        "<?xml version=\"1.0\"?>\n<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"2500001\" NAME=\"Mine\"/></LIBRARY></PELORA>"));

    ASSERT_TRUE (manager().VloadAllDefinitions());
    EXPECT_EQ (slotOf (manager().VgetDefinition (2500001)), Manager::genericProtocolLibrary);
    EXPECT_EQ (slotOf (manager().VgetDefinition (2000000)), Manager::genericProtocolLibrary);
}

TEST_F (VDefinitionLibraryManagerTest, LookUpsFromOtherThreadsWhileLibrariesReload)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    std::atomic<bool> stop { false };
    std::atomic<int> found { 0 }, lookUps { 0 };

    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&]
        {
            while (! stop)
            {
                // A pointer is only used while the libraries cannot be cleared under it.
                const juce::ScopedReadLock sl (manager().VgetLibraryLock());
                if (auto* d = manager().VgetLibrary (Manager::ioLibrary).VgetDefinitionByID (280000))
                    found += d->VgetName() == "LOCAL_AUDIO_IO" ? 1 : 0;
                if (manager().VgetDeviceModelDefinitionByBootID (0x3010) != nullptr)
                    ++found;
                ++lookUps;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VloadAllDefinitions());
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_GT (lookUps.load(), 0);
}
