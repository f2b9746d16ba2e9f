/*
 * Loads the built-in definition libraries through the fixture's manager and checks their content
 * against fixed IDs, names and links between definitions. Each test runs VloadAllDefinitions
 * itself and asserts its success first, because the look-ups after it read what that load put into
 * the libraries. Definitions are then found by library slot, by ID, by name or by boot ID, and
 * mostly cast to the class the caller needs. Since the expected values are those of the embedded
 * resources, editing a definition there can fail a test here with no change of code.
 */
#include "VDefinitionTestSupport.h"

#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDeviceModelDefinition.h"
#include "model/definitions/VDeviceModelDefinitionLibrary.h"
#include "model/definitions/VDragableDefinition.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VMiniPanelDefinition.h"
#include "model/definitions/VPlainDefinitions.h"

#include "core/VEmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

using VBuiltInDefinitionsTest = VDefinitionTest;

TEST_F (VBuiltInDefinitionsTest, LoadAllSucceedsWithoutErrorsAndWarnsAboutTheMissingUserFile)
{
    VLogCapture log (4);
    ASSERT_TRUE (manager().VloadAllDefinitions());
    EXPECT_FALSE (log.hasErrorLine()) << log.text();
    // A missing custom protocol file has to be logged as skipped, yet it may neither fail the load
    // nor leave an error line.
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary->VloadLibraryConfigFile: Config file not found. Skipping config file : CustomGenericProtocolConf.xml"));
    EXPECT_FALSE (log.contains ("cannot locate")) << log.text();
    EXPECT_FALSE (log.contains ("not found: ")) << log.text();

    // The bound is exclusive: luaDriverLibrary and the slots after it may be empty without failing
    // the test.
    for (int slot = 0; slot < VDefinitionLibraryManager::luaDriverLibrary; ++slot)
        EXPECT_GT (manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot).VgetNumDefinitions(), 0) << slot;
}

TEST_F (VBuiltInDefinitionsTest, EveryFixedIDIsPresentInItsLibrary)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // Both ends of a range count, so { 80000, 80003 } stands for four IDs and a single ID is
    // written twice. Each ID is asked of the one library named beside it, so a definition that
    // moved to another library fails even though its ID still exists.
    struct Range { int first, last; VDefinitionLibraryManager::LibrarySlot slot; };
    const Range ranges[] = {
        { 80000, 80003, VDefinitionLibraryManager::ioLibrary },
        { 280000, 280021, VDefinitionLibraryManager::ioLibrary },
        { 90000, 90003, VDefinitionLibraryManager::linkLibrary },
        { 290000, 290017, VDefinitionLibraryManager::linkLibrary },
        { 215000, 215000, VDefinitionLibraryManager::editorLibrary },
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

    // The cast gives null for a missing definition and for one of another class alike, so the one
    // ASSERT covers both before the pointer is used.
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
        // The master card is stored as a definition ID, so it is resolved through the manager
        // again and must reach an IO board.
        EXPECT_NE (dynamic_cast<VIOBoardDefinition*> (manager().VgetDefinition (device->VgetMasterIOCard())), nullptr) << id;
        // Only a device with a boot ID other than 0 is required to have a device model.
        if (device->VgetBootID() != 0)
        {
            EXPECT_NE (device->VgetDeviceModelDefinition(), nullptr) << id;
        }
    }

    // 701008 is in the list above, whose ASSERT has already ended the test if this cast cannot
    // succeed, so the pointer is used here unchecked.
    auto* dsp = dynamic_cast<VMarwenDeviceDefinition*> (manager().VgetDefinition (701008));
    ASSERT_NE (dsp->VgetProcessorDefinition(), nullptr);
    EXPECT_GT (dsp->VgetMaxMIPS(), 0);
    EXPECT_EQ (dsp->VgetSampleRates(), (juce::Array<int> { 0, 1, 2 }));
    EXPECT_EQ (dsp->VgetIOCardMax(), 4);
    // The first argument is the slot and the second the sampling rate index. More than one name is
    // required, so that there is something to choose from.
    EXPECT_GT (dsp->VgetSlotCardNames (0, 0).size(), 1);
    EXPECT_GT (dsp->VgetDanteCardNames (1).size(), 1);
    // The default card depends on the sampling rate index: 0 must give the 48K card and 1 the 96K
    // card.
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
    // Boot IDs must be forgotten along with the libraries. An entry that outlived the clear would
    // still answer with a definition from the load before.
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), nullptr);

    ASSERT_TRUE (manager().VloadAllDefinitions());
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
        EXPECT_EQ (manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot).VgetNumDefinitions(), counts[slot]) << slot;
    // This compares pointers, so the boot ID must lead to the very object that ID 240005 names
    // after the second load, not merely to an equal one.
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), manager().VgetDefinition (240005));
}

TEST_F (VBuiltInDefinitionsTest, ModulesNamedByTheCompilerAndTheControlLogicAreBuiltIn)
{
    ASSERT_TRUE (manager().VloadAllDefinitions());

    struct Module { int id; const char* name; VDefinitionLibraryManager::LibrarySlot slot; };
    const Module modules[] = {
        { 3, "AIN____0", VDefinitionLibraryManager::dspLibrary },
        { 65499, "CPU____0", VDefinitionLibraryManager::dspLibrary },
        { 65517, "MARCPU_0", VDefinitionLibraryManager::dspLibrary },
        { 64000, "FEEDBK_0", VDefinitionLibraryManager::dspLibrary },
        { 65525, "DANIN__0", VDefinitionLibraryManager::dspLibrary },
        { 800000, "LIN____C", VDefinitionLibraryManager::ctlLibrary },
        { 800006, "BIN____C", VDefinitionLibraryManager::ctlLibrary },
        { 800108, "LFLIPF_C", VDefinitionLibraryManager::ctlLibrary },
        { 800314, "NQUEUE_C", VDefinitionLibraryManager::ctlLibrary },
        { 800409, "BQUEUE_C", VDefinitionLibraryManager::ctlLibrary },
        { 800508, "BSTON__C", VDefinitionLibraryManager::ctlLibrary },
        { 800605, "BSTORE_C", VDefinitionLibraryManager::ctlLibrary },
        { 800703, "UIRBTN_C", VDefinitionLibraryManager::ctlLibrary },
        { 800800, "ULUA___C", VDefinitionLibraryManager::ctlLibrary },
    };
    for (auto& m : modules)
    {
        // Modules of the DSP library and of the control-logic library alike must be
        // VDSPModuleDefinition objects. The code further down uses the casts of 800000, 800108 and
        // 800800 without a check, which holds because this loop has already asserted them.
        auto* module = dynamic_cast<VDSPModuleDefinition*> (manager().VgetLibrary (m.slot).VgetDefinitionByID (m.id));
        ASSERT_NE (module, nullptr) << m.id;
        EXPECT_EQ (module->VgetName(), m.name);
        EXPECT_LE (module->VgetName().length(), 8) << m.name; // devices report at most 8 characters
    }

    // Every DSP module name fits what a device reports back.
    for (int id : manager().VgetDefinitionIDListForType (9))
        EXPECT_LE (manager().VgetDefinition (id)->VgetName().length(), 8) << id;

    // Control-logic parameters are of their own class and keep their keys.
    auto* logicIO = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (800000));
    auto* state = dynamic_cast<VCTLParameterDefinition*> (logicIO->VgetParameterDefinition (0));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->VgetModuleType(), 9);
    EXPECT_EQ (state->VgetScope(), VParameterDefinition::scopeModule);
    EXPECT_TRUE (state->VisNotInPresets());
    // The arguments are group, type, direction and point. Direction 0 is the input and 1 the
    // output, so one point type carries both names.
    EXPECT_EQ (logicIO->VgetPinName (0, 17, 0, 0), "Control");
    EXPECT_EQ (logicIO->VgetPinName (0, 17, 1, 0), "Read");

    auto* flipFlop = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (800108));
    // Parameter numbers may have gaps: 3 is absent here, so the parameter after 2 has to be
    // fetched by its number 4 and not by its position.
    EXPECT_EQ (flipFlop->VgetParameterNumbers(), (juce::Array<juce::int8> { 0, 1, 2, 4 }));
    EXPECT_EQ (flipFlop->VgetParameterDefinition (4)->VgetModuleType(), 5);

    auto* delay = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (800104));
    EXPECT_EQ (delay->VgetParameterDefinition (2)->VgetMappedString (200), "0.2"); // step 200 of 3 decimals shows one

    auto* lua = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (800800));
    EXPECT_TRUE (lua->VgetParameterDefinition (0)->VgetDefaultValue().toString().contains ("return OutTable, DebugMessage;"));

    auto* bexvar = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (800408));
    auto* terminator = bexvar->VgetParameterDefinition (4);
    // The mapped text is the value in two hex digits, followed for some values by a readable form
    // in brackets: 13 gives 0x0d with <CR> and 65 gives 0x41 with A. The double quote, 0x22, and
    // 200, which is 0xc8, must show the hex digits alone.
    EXPECT_EQ (terminator->VgetMappedString (0), "0x00 (null)");
    EXPECT_EQ (terminator->VgetMappedString (13), "0x0d (<CR>)");
    EXPECT_EQ (terminator->VgetMappedString (65), "0x41 (A)");
    EXPECT_EQ (terminator->VgetMappedString (0x22), "0x22");
    EXPECT_EQ (terminator->VgetMappedString (200), "0xc8");

    // DSP modules carry costs on both product lines.
    auto* eq = dynamic_cast<VDSPModuleDefinition*> (manager().VgetDefinition (5));
    ASSERT_NE (eq, nullptr);
    EXPECT_GT (eq->VgetResourceData (VDSPModuleDefinition::marwenLine).mipsBase, 0);
    EXPECT_GT (eq->VgetResourceData (VDSPModuleDefinition::borelineLine).mipsBase, 0);
    EXPECT_TRUE (eq->VisMultiFrequency());
    EXPECT_EQ (eq->VgetFrequencyChoices().getFirst(), 1);

    auto* awGain = dynamic_cast<VAWDSPModuleDefinition*> (manager().VgetDefinition (2155));
    ASSERT_NE (awGain, nullptr);
    ASSERT_NE (awGain->VgetParameterByHandle (awGain->VgetChannelParameter()), nullptr);
    EXPECT_EQ (awGain->VgetParameterByHandle ("gain")->VgetDefinitionID(), 1);

    EXPECT_NE (dynamic_cast<VControlDefinition*> (manager().VgetDefinition (112000)), nullptr);
    EXPECT_NE (dynamic_cast<VContainerDefinition*> (manager().VgetDefinition (130005)), nullptr);

    // The first line's processors use the action-trigger module as their CPU module.
    auto* processor = dynamic_cast<VDeviceProcessorDefinition*> (manager().VgetDefinition ("MARWEN_DSP_P2"));
    ASSERT_NE (processor, nullptr);
    // The CPU module is stored in the processor as a definition ID and is resolved in a second
    // look-up. It must arrive at the name that the table above lists under 65517.
    EXPECT_EQ (manager().VgetDefinition (processor->VgetCPUModuleID())->VgetName(), "MARCPU_0");
}

TEST_F (VBuiltInDefinitionsTest, EveryPictureABuiltInDefinitionNamesIsAmongTheResources)
{
    // Device blocks, the network view and the palette show a definition's picture by the
    // file name in its IMAGE; a name without a resource leaves an empty box. The devices
    // fall back on the pictures listed last when no definition names one.
    ASSERT_TRUE (manager().VloadAllDefinitions());
    // A resource passes only if it has bytes and these decode to a valid image. The size is tested
    // first, so empty data never reaches the decoder.
    const auto isPicture = [] (const juce::String& resourceName)
    {
        const auto data = VUtility::VgetEmbeddedResourceData (resourceName);
        return data.getSize() > 0 && juce::ImageFileFormat::loadFrom (data.getData(), data.getSize()).isValid();
    };

    // The names found are kept to show that the loop did check something: if no definition cast to
    // VDragableDefinition, or none had an image, the loop alone would pass without a single check.
    juce::StringArray seen;
    for (int slot = 0; slot < VDefinitionLibraryManager::numLibrarySlots; ++slot)
    {
        auto& library = manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) slot);
        for (int id : library.VgetDefinitionIDList())
        {
            auto* definition = dynamic_cast<VDragableDefinition*> (library.VgetDefinitionByID (id));
            if (definition == nullptr || definition->VgetImage().isEmpty())
                continue;
            const auto& name = definition->VgetImage();
            EXPECT_TRUE (isPicture (VUtility::VconvertToResourceName (name))) << id << " names " << name;
            seen.addIfNotAlreadyThere (name);
        }
    }
    // Both the device and the system component libraries were looked at.
    EXPECT_TRUE (seen.contains ("dev_mdsp_816.png")) << seen.joinIntoString (" ");
    EXPECT_TRUE (seen.contains ("dev_bdp-1208.png")) << seen.joinIntoString (" ");
    EXPECT_TRUE (seen.contains ("dev_generic_dante_device.png")) << seen.joinIntoString (" ");
    EXPECT_TRUE (seen.contains ("sys_speaker.png")) << seen.joinIntoString (" ");

    // These names are already in resource form, with an underscore before png, so they go to
    // isPicture without the conversion that the file names above need.
    for (const char* fallBack : { "device_default_png", "device_dante_png", "device_ip232_png" })
        EXPECT_TRUE (isPicture (fallBack)) << fallBack;
}
