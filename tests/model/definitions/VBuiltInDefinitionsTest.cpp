#include "VDefinitionTestSupport.h"

#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDeviceModelDefinition.h"
#include "model/definitions/VDeviceModelDefinitionLibrary.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMiniPanelDefinition.h"
#include "model/definitions/VPlainDefinitions.h"

using VBuiltInDefinitionsTest = VDefinitionTest;

TEST_F (VBuiltInDefinitionsTest, LoadAllSucceedsWithoutErrorsAndWarnsAboutTheMissingUserFile)
{
    VLogCapture log;
    ASSERT_TRUE (manager().VloadAllDefinitions());
    EXPECT_FALSE (log.hasErrorLine()) << log.text();
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary->VloadLibraryConfigFile: Config file not found. Skipping config file : CustomGenericProtocolConf.xml"));
    EXPECT_FALSE (log.contains ("cannot locate")) << log.text();
    EXPECT_FALSE (log.contains ("not found: ")) << log.text();

    for (int slot = 0; slot < VDefinitionLibraryManager::luaDriverLibrary; ++slot)
        EXPECT_GT (manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot).VgetNumDefinitions(), 0) << slot;
}

TEST_F (VBuiltInDefinitionsTest, EveryFixedIDIsPresentInItsLibrary)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    struct Range { int first, last; VDefinitionLibraryManager::LibrarySlot slot; };
    const Range ranges[] = {
        { 80000, 80003, VDefinitionLibraryManager::ioLibrary },
        { 280000, 280021, VDefinitionLibraryManager::ioLibrary },
        { 90000, 90003, VDefinitionLibraryManager::linkLibrary },
        { 290000, 290017, VDefinitionLibraryManager::linkLibrary },
        { 220000, 220021, VDefinitionLibraryManager::editorLibrary },
        { 210000, 210005, VDefinitionLibraryManager::miniPanelLibrary },
        { 70000, 70014, VDefinitionLibraryManager::systemComponentLibrary },
        { 610000, 610000, VDefinitionLibraryManager::deviceProcessorLibrary },
        { 600000, 600001, VDefinitionLibraryManager::ioBoardLibrary },
        { 900001, 900001, VDefinitionLibraryManager::marwenDeviceLibrary },
    };
    for (auto& r : ranges)
        for (int id = r.first; id <= r.last; ++id)
            EXPECT_NE (manager().VgetLibrary (r.slot).VgetDefinitionByID (id), nullptr) << id;

    auto* noProcessor = dynamic_cast<VDeviceProcessorDefinition*> (manager().VgetDefinition (610000));
    ASSERT_NE (noProcessor, nullptr);
    EXPECT_EQ (noProcessor->VgetName(), "NO_PROCESSOR");
    EXPECT_EQ (noProcessor->VgetNumberOfDSPCores(), 1);
    EXPECT_EQ (noProcessor->VgetSampleRates(), juce::Array<int> { 0 });

    auto* dante = manager().VgetDeviceModelDefinitionByBootID (0x4001);
    ASSERT_NE (dante, nullptr);
    EXPECT_EQ (dante->VgetProxyID(), 300006);

    auto* io = manager().VgetDefinition (280013);
    ASSERT_NE (io, nullptr);
    EXPECT_EQ (io->VgetName(), "SYSTEM_DANTE_CONNECTION_DETAIL_IO");
    EXPECT_EQ (io->VgetCategory1(), "SYSTEM");

    for (int id = 210000; id <= 210005; ++id)
    {
        auto* mini = dynamic_cast<VMiniPanelDefinition*> (manager().VgetDefinition (id));
        ASSERT_NE (mini, nullptr);
        EXPECT_TRUE (mini->VisHidden());
        EXPECT_EQ (mini->VgetDragType(), "PeloraPanelMiniTreeItem");
    }
}

TEST_F (VBuiltInDefinitionsTest, PlaceableDevicesResolveTheirProcessorModelAndCards)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());

    // One model per device class the object factory creates from a definition.
    const int firstLineIDs[] = { 700000, 700057, 700070, 700100, 700104, 700110, 701004, 701005, 701008, 701012, 701021, 701023, 701026, 701500, 702000, 900001 };
    for (int id : firstLineIDs)
    {
        auto* device = dynamic_cast<VMarwenDeviceDefinition*> (manager().VgetDefinition (id));
        ASSERT_NE (device, nullptr) << id;
        EXPECT_NE (dynamic_cast<VIOBoardDefinition*> (manager().VgetDefinition (device->VgetMasterIOCard())), nullptr) << id;
        if (device->VgetBootID() != 0)
        {
            EXPECT_NE (device->VgetDeviceModelDefinition(), nullptr) << id;
        }
    }

    auto* dsp = dynamic_cast<VMarwenDeviceDefinition*> (manager().VgetDefinition (701008));
    ASSERT_NE (dsp->VgetProcessorDefinition(), nullptr);
    EXPECT_GT (dsp->VgetMaxMIPS(), 0);
    EXPECT_EQ (dsp->VgetSampleRates(), (juce::Array<int> { 0, 1, 2 }));
    EXPECT_EQ (dsp->VgetIOCardMax(), 4);
    EXPECT_GT (dsp->VgetSlotCardNames (0, 0).size(), 1);
    EXPECT_GT (dsp->VgetDanteCardNames (1).size(), 1);
    EXPECT_EQ (dsp->VgetDanteDefaultCard (0), "CARD_DANTE64_48K");
    EXPECT_EQ (dsp->VgetDanteDefaultCard (1), "CARD_DANTE32_96K");
    EXPECT_EQ (dsp->VgetProxyID(), 300007);

    auto* console = dynamic_cast<VBorelineDeviceDefinition*> (manager().VgetDefinition (200000));
    ASSERT_NE (console, nullptr);
    EXPECT_EQ (console->VgetCompileType(), VBorelineDeviceDefinition::compileBorelineDSP);
    EXPECT_GT (console->VgetMaxMIPS(), 0);
    EXPECT_GT (console->VgetMaxMemory()[0], 0);
    EXPECT_GT (console->VgetMaxAudioIO(), 0);
    EXPECT_NE (console->VgetDeviceModelDefinition(), nullptr);
}

TEST_F (VBuiltInDefinitionsTest, ClearAndReloadGivesTheSameLibrariesAndNoStaleBootIDs)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    juce::Array<int> counts;
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
        counts.add (manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot).VgetNumDefinitions());

    manager().VclearAllLibraries();
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), nullptr);

    ASSERT_TRUE (manager().VloadAllDefinitions());
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
        EXPECT_EQ (manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot).VgetNumDefinitions(), counts[slot]) << slot;
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), manager().VgetDefinition (240005));
}
