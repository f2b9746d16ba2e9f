/*
 * Loads device definitions from small XML fragments and checks what their attributes turn into:
 * defaults, card tables, links to processors and models, feature flags and saved text. Most tests
 * build a standalone definition, while the cards, processors and models it refers to come from the
 * shared manager's libraries and have to be loaded there first. Other tests work on the libraries
 * themselves, covering duplicates, refused elements and reloads that swap one object for another.
 * Captured log text confirms which warnings a load gives and which it leaves out.
 */
#include "VDefinitionTestSupport.h"

#include "core/VXmlEnvelope.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VDeviceModelDefinitionLibrary.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "model/definitions/VMiniPanelDefinition.h"

#include <vector>

namespace
{
using DefinitionManager = VDefinitionLibraryManager;

// VloadXML returns the ID it read, which is checked against expectedID; a mismatch is reported but
// the object is still returned. The definition joins no library, and the parsed element is gone by
// the time the caller reads from it.
template <class Definition>
std::unique_ptr<Definition> loadDeviceDefinition (const juce::String& xml, int expectedID = 1)
{
    auto element = VparseTestXml (xml);
    auto definition = std::make_unique<Definition>();
    EXPECT_EQ (definition->VloadXML (element.get()), expectedID) << xml;
    return definition;
}

// Cards A (every setting), B (setting 1 only), C (setting 0 only).
const char* const testCards =
    "<DEFINITION ID=\"600010\" NAME=\"A\" DESC=\"Card A\"/>"
    "<DEFINITION ID=\"600011\" NAME=\"B\" DESC=\"Card B\" SUPPORT_RATE=\"1\"/>"
    "<DEFINITION ID=\"600012\" NAME=\"C\" DESC=\"Card C\" SUPPORT_RATE=\"0\"/>";
} // namespace

// Extends the emptied-manager fixture with a way to fill one library from definition elements.
class VDeviceDefinitionTest : public VDefinitionTest
{
protected:
    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper: the
    // calling test is marked as failed but runs on.
    void loadInto (DefinitionManager::LibrarySlot slot, const juce::String& definitions)
    {
        ASSERT_TRUE (manager().VgetLibrary (slot).VloadLibraryText (VlibraryDocument (definitions), "test"));
    }
};

// There are seven budgets: values missing at the end read as 0, and an eighth or ninth value is
// dropped. Without NUM_OF_DSP_CORE the core count is 1.
TEST_F (VDeviceDefinitionTest, ProcessorBudgetsAndDefaults)
{
    struct Case { const char* mem; VDeviceProcessorDefinition::MemoryBudgets budgets; };
    const Case cases[] = {
        { "1 2 3", { 1, 2, 3, 0, 0, 0, 0 } },
        { "1 2 3 4 5 6 7 8 9", { 1, 2, 3, 4, 5, 6, 7 } },
        { "", { 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (auto& c : cases)
    {
        auto p = loadDeviceDefinition<VDeviceProcessorDefinition> ("<DEFINITION ID=\"1\" MAX_MEM=\"" + juce::String (c.mem) + "\"/>");
        EXPECT_EQ (p->VgetMaxMemory(), c.budgets) << c.mem;
        EXPECT_EQ (p->VgetNumberOfDSPCores(), 1);
    }
    // 65537 is 65536 + 1 and reads back as 1, so the audio figure keeps its low 16 bits. Tabs and
    // line breaks separate sample rates as blanks do.
    auto p = loadDeviceDefinition<VDeviceProcessorDefinition> ("<DEFINITION ID=\"1\" NUM_OF_DSP_CORE=\"2\" MAX_AUDIO_IO=\"65537\" SAMPLE_RATES=\"0\t1\n2\"/>");
    EXPECT_EQ (p->VgetNumberOfDSPCores(), 2);
    EXPECT_EQ (p->VgetMaxAudioIO(), 1);
    EXPECT_EQ (p->VgetSampleRates(), (juce::Array<int> { 0, 1, 2 }));
}

TEST_F (VDeviceDefinitionTest, DeviceModelBootIDsNamesAndBoardTable)
{
    struct Case { const char* text; int bootID; };
    // Boot IDs are read as hexadecimal with or without 0x, characters that are not hex digits are
    // skipped ("zz9" gives 9), and the low 16 bits remain: 0x12345 becomes 0x2345.
    const Case cases[] = { { "0x2020", 0x2020 }, { "2020", 0x2020 }, { "0x12345", 0x2345 }, { "", 0 }, { "zz9", 9 } };
    for (auto& c : cases)
        EXPECT_EQ (loadDeviceDefinition<VDeviceModelDefinition> ("<DEFINITION ID=\"1\" BOOT_ID=\"" + juce::String (c.text) + "\"/>")->VgetBootID(), c.bootID) << c.text;

    // The type list closes up over gaps, so T_1 and T_3 become its two entries, and T_17 is not
    // taken. Board entries keep their index instead, and an index without an attribute reads as 0.
    auto m = loadDeviceDefinition<VDeviceModelDefinition> ("<DEFINITION ID=\"1\" T_1=\"one\" T_3=\"three\" T_17=\"x\" IO_BOARD_T_0=\"600002\" IO_BOARD_T_22=\"600123\" PROXY_ID=\"300007\"/>");
    EXPECT_EQ (m->VgetTypeList(), (juce::StringArray { "one", "three" }));
    EXPECT_EQ (m->VgetIOBoardType (0), 600002);
    EXPECT_EQ (m->VgetIOBoardType (1), 0);
    EXPECT_EQ (m->VgetIOBoardType (22), 600123);
    EXPECT_EQ (m->VgetProxyID(), 300007);
}

TEST_F (VDeviceDefinitionTest, DuplicateBootIDKeepsTheFirstModel)
{
    VLogCapture log (4);
    // Definitions a and b have no BOOT_ID, so both count as boot ID 0 and b is the duplicate. The
    // texts "0x3010" and "3010" are the same number, which makes d a duplicate of c.
    loadInto (DefinitionManager::deviceModelLibrary, "<DEFINITION ID=\"240100\" NAME=\"a\"/><DEFINITION ID=\"240101\" NAME=\"b\"/>"
                                           "<DEFINITION ID=\"240102\" NAME=\"c\" BOOT_ID=\"0x3010\"/><DEFINITION ID=\"240103\" NAME=\"d\" BOOT_ID=\"3010\"/>");
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0), manager().VgetDefinition (240100));
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), manager().VgetDefinition (240102));
    // A duplicate loses its place in the boot ID lookup but remains in the library, where its own
    // ID still finds it.
    EXPECT_NE (manager().VgetDefinition (240103), nullptr);
    EXPECT_TRUE (log.contains ("VDeviceModelDefinitionLibrary::vloadComponentDefinition: try to add in duplicate boot ID=0"));
    // The log prints the boot ID in decimal: 0x3010 is 12304.
    EXPECT_TRUE (log.contains ("VDeviceModelDefinitionLibrary::vloadComponentDefinition: try to add in duplicate boot ID=12304"));

    // Retiring a model takes it out of the boot-ID look-up as well.
    EXPECT_TRUE (manager().VgetDeviceModelLibrary().VremoveDefinitionByID (240102));
    // Model d, turned away earlier for the same boot ID, does not move up when c is removed.
    EXPECT_EQ (manager().VgetDeviceModelDefinitionByBootID (0x3010), nullptr);
}

// Checks which cards a slot offers at a sampling rate setting. Names, item IDs and captions are
// parallel lists, so an entry has the same index in all three.
TEST_F (VDeviceDefinitionTest, SlotTablesPerSamplingRateSetting)
{
    // The slot tables take captions and supported rates from these card definitions, so the
    // library is filled first.
    loadInto (DefinitionManager::ioBoardLibrary, testCards);
    // Slot 5 has just the common SLOT_TYPE list. Slot 6 adds its own list after the common one.
    // Slot 3 has both a fixed card and a list, and the fixed card wins.
    auto d = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION ID=\"1\" IOCARD_MAX=\"8\" SLOT_TYPE=\"A  B\" IOCARD_3=\"C\" SLOT_TYPE_3=\"A\""
                                               " SLOT_TYPE_6=\"Unknown C\" IOCARD_7=\"Missing\"/>");
    // Item 1 is "None" and a token at position n, counted from 0, gets item n + 2, whether or not
    // earlier tokens are offered. For slot 6 the tokens are A, a blank, B, Unknown and C, so C at
    // position 4 is item 6 even when B is left out. A fixed card is item 1 and is not filtered:
    // slot 3 offers C at setting 1, which C does not support. A fixed card without a definition
    // keeps its name and is captioned "None".
    struct Case { int slot, setting; juce::StringArray names; juce::Array<int> items; juce::StringArray captions; };
    const Case cases[] = {
        { 5, 0, { "", "A" }, { 1, 2 }, { "None", "Card A" } },
        { 5, 1, { "", "A", "B" }, { 1, 2, 4 }, { "None", "Card A", "Card B" } }, // the double blank uses a position
        { 5, 2, { "", "A" }, { 1, 2 }, { "None", "Card A" } },
        { 5, 3, { "", "A" }, { 1, 2 }, { "None", "Card A" } },                    // setting 3 reads as 0
        { 3, 0, { "C" }, { 1 }, { "Card C" } },                                  // a fixed card is the only entry
        { 3, 1, { "C" }, { 1 }, { "Card C" } },
        { 6, 0, { "", "A", "C" }, { 1, 2, 6 }, { "None", "Card A", "Card C" } },  // unknown token keeps its position
        { 6, 1, { "", "A", "B" }, { 1, 2, 4 }, { "None", "Card A", "Card B" } },
        { 7, 2, { "Missing" }, { 1 }, { "None" } },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (d->VgetSlotCardNames (c.slot, c.setting), c.names) << c.slot << "/" << c.setting;
        EXPECT_EQ (d->VgetSlotCardItemIDs (c.slot, c.setting), c.items) << c.slot << "/" << c.setting;
        EXPECT_EQ (d->VgetSlotCardCaptions (c.slot, c.setting), c.captions) << c.slot << "/" << c.setting;
    }
}

// Dante cards follow the rules of the slot tables: an empty first entry, filtering by setting, and
// item IDs taken from the position in the list.
TEST_F (VDeviceDefinitionTest, DanteTablesDefaultsAndHardCodedCards)
{
    loadInto (DefinitionManager::ioBoardLibrary, testCards);
    auto withDante = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION ID=\"1\" DANTE_OPTION_AVAILABLE=\"TRUE\" DANTE_TYPE=\"B C\" DANTE_DEFAULT_TYPE=\"x B C\""
                                                       " IOCARD_HARDCODE=\"600010 999999\"/>");
    EXPECT_EQ (withDante->VgetDanteCardNames (0), (juce::StringArray { "", "C" }));
    // B is first in the list and would be item 2. It does not support setting 0, yet C still gets
    // 3.
    EXPECT_EQ (withDante->VgetDanteCardItemIDs (0), (juce::Array<int> { 1, 3 }));
    EXPECT_EQ (withDante->VgetDanteCardNames (1), (juce::StringArray { "", "B" }));
    // The default is the first listed card that is known and supports the setting. The unknown x
    // is passed over, and at setting 2, which neither B nor C supports, the result is empty.
    EXPECT_EQ (withDante->VgetDanteDefaultCard (0), "C");
    EXPECT_EQ (withDante->VgetDanteDefaultCard (1), "B");
    EXPECT_EQ (withDante->VgetDanteDefaultCard (2), juce::String());
    EXPECT_TRUE (withDante->VhasHardCodedCards());
    // Hard-coded cards are kept as plain IDs; 999999 stays in the list although no such card is
    // loaded.
    EXPECT_EQ (withDante->VgetHardCodedCards(), (juce::Array<int> { 600010, 999999 }));

    // The option has to be written "TRUE": with "true" the Dante list stays empty although
    // DANTE_TYPE is given.
    auto without = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION ID=\"1\" DANTE_OPTION_AVAILABLE=\"true\" DANTE_TYPE=\"B C\"/>");
    EXPECT_TRUE (without->VgetDanteCardNames (0).isEmpty());
    EXPECT_FALSE (without->VhasHardCodedCards());
}

TEST_F (VDeviceDefinitionTest, CardBasedSaveCopyAndCustomMarking)
{
    auto d = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION ID=\"5\" NAME=\"Dev\" BOOT_ID=\"0x3010\" PHYSICAL_MODEL=\"P&amp;1\" CTL_MAP=\"TRUE\" DANTE=\"TRUE\" MASTER_IO_CARD=\"M\"/>", 5);
    // Neither control attribute is in the XML, so these are the defaults, and the save below
    // writes them out.
    EXPECT_EQ (d->VgetControlProtocol(), 9999999);
    EXPECT_EQ (d->VgetControlDriverType(), 0);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (d->VsaveXML (out));
    // VsaveXML writes attributes alone, with a leading blank and no element around them, and
    // escapes the ampersand again. The order of the attributes is part of the check.
    EXPECT_EQ (out.toString(), " ID=\"5\" NAME=\"Dev\" DESC=\"\" CAT1=\"\" CAT2=\"\" MANUFACTURER=\"\" OEM=\"\" REGION=\"\" MASTER_IO_CARD=\"M\""
                               " BOOT_ID=\"0x3010\" PHYSICAL_MODEL=\"P&amp;1\" CTL_MAP=\"TRUE\" CTL_DRIVER_TYPE=\"0\" CTL_PCOL=\"9999999\" DANTE=\"TRUE\"");

    // The caller supplies the element, so wrapping the saved text must give a definition that
    // reads back the same.
    auto reloaded = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION" + out.toString() + "/>", 5);
    EXPECT_EQ (reloaded->VgetBootID(), 0x3010);
    EXPECT_EQ (reloaded->VgetPhysicalModel(), "P&1");
    EXPECT_TRUE (reloaded->VisDante());

    VCardBasedDeviceDefinition copy;
    d->VcopyTo (&copy);
    EXPECT_EQ (copy.VgetMasterIOCard(), "M");
    EXPECT_TRUE (copy.VhasCtlMap());

    // No attribute in the XML above names the conf map flag: it reads true after this refresh, and
    // marking the definition as custom clears it.
    d->VrefreshDerivedFlags();
    EXPECT_TRUE (d->VhasConfMap());
    // Marking as custom overwrites loaded values: the boot ID 0x3010 and the master card M are
    // replaced, and the control protocol becomes the definition's own ID, 5.
    d->VmarkCustomDefined();
    EXPECT_EQ (d->VgetBootID(), 0x4001);
    EXPECT_EQ (d->VgetControlProtocol(), 5);
    EXPECT_EQ (d->VgetControlDriverType(), 1);
    EXPECT_FALSE (d->VhasConfMap());
    EXPECT_EQ (d->VgetMasterIOCard(), "CARD_CUSTOM_MASTER");
    EXPECT_EQ (d->VgetManufacturer(), "User Defined");
}

// A first-line device looks up its processor by name and its model by boot ID while it loads, so
// both libraries are filled before any device is read.
TEST_F (VDeviceDefinitionTest, FirstLineDeviceLinksAndTheirWarnings)
{
    VLogCapture log (4);
    loadInto (DefinitionManager::deviceProcessorLibrary, "<DEFINITION ID=\"610000\" NAME=\"NO_PROCESSOR\" SAMPLE_RATES=\"0\"/>"
                                               "<DEFINITION ID=\"610001\" NAME=\"P2\" MAX_MIPS=\"900\" SAMPLE_RATES=\"0 1\"/>");
    loadInto (DefinitionManager::deviceModelLibrary, "<DEFINITION ID=\"240005\" NAME=\"M\" BOOT_ID=\"0x3010\" PROXY_ID=\"300007\" NV_GUI=\"410008\" IO_BOARD_T_1=\"600101\"/>");

    // P2 supplies the MIPS figure, and the model with boot ID 0x3010 supplies the proxy, the
    // network view and the boards. Quotes in SERIES_MODEL hold a name with a blank together,
    // giving "a" and "b c".
    auto linked = loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"701008\" PROCESSOR=\"P2\" BOOT_ID=\"0x3010\" FWTYPE=\"Marwen_vfw\" SERIES_MODEL=\"a &quot;b c&quot;\"/>", 701008);
    EXPECT_EQ (linked->VgetMaxMIPS(), 900);
    EXPECT_EQ (linked->VgetProxyID(), 300007);
    EXPECT_EQ (linked->VgetNetworkViewGUIID(), 410008);
    EXPECT_EQ (linked->VgetIOBoardType (1), 600101);
    EXPECT_EQ (linked->VgetFirmwareType(), 4);
    EXPECT_EQ (linked->VgetSeriesModels(), (juce::StringArray { "a", "b c" }));

    // Without a PROCESSOR attribute the name falls back to NO_PROCESSOR, which is an ordinary
    // library entry and so still provides sample rates. Without a model, the network view and
    // board getters give their own defaults.
    auto defaults = loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"701009\" FWTYPE=\"boreline_img\"/>", 701009);
    EXPECT_EQ (defaults->VgetProcessor(), "NO_PROCESSOR");
    ASSERT_NE (defaults->VgetProcessorDefinition(), nullptr);
    EXPECT_EQ (defaults->VgetSampleRates(), juce::Array<int> { 0 });
    EXPECT_EQ (defaults->VgetDeviceModelDefinition(), nullptr);
    EXPECT_EQ (defaults->VgetNetworkViewGUIID(), 410000);
    EXPECT_EQ (defaults->VgetIOBoardType (3), 9999999);
    EXPECT_EQ (defaults->VgetFirmwareType(), 0);

    // Cleared so that the checks below, above all the one for an absent warning, see messages from
    // the next load alone.
    log.clear();
    // An empty PROCESSOR differs from a missing one: there is no fallback, no processor is linked
    // and no warning about it is logged. The unknown boot ID is reported in decimal, 0x9999 being
    // 39321.
    auto unlinked = loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"701010\" PROCESSOR=\"\" BOOT_ID=\"0x9999\"/>", 701010);
    EXPECT_EQ (unlinked->VgetProcessorDefinition(), nullptr);
    EXPECT_EQ (unlinked->VgetMaxAudioIO(), 0);
    EXPECT_TRUE (unlinked->VgetSampleRates().isEmpty());
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinition->VloadXML: cannot locate BootID for device= 701010 ID=39321"));
    EXPECT_FALSE (log.contains ("cannot locate Device Processor"));

    loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"701011\" PROCESSOR=\"NOPE\"/>", 701011);
    // An unknown processor name leaves two messages, one from the manager's failed search and one
    // from the device that asked.
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition Name not found: NOPE"));
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinition->VloadXML: cannot locate Device Processor for device. Processor=NOPE"));
}

// Second-line devices carry their figures in their own attributes, so most of this test runs with
// no processor or model loaded.
TEST_F (VDeviceDefinitionTest, SecondLineDeviceFieldsAndCompileTypes)
{
    VLogCapture log (4);
    struct Case { const char* text; int type; };
    // Compile types must match in case as well: "boreline_dsp" gives 0, the same as an empty text.
    const Case cases[] = { { "BORELINE_DSP", 1 }, { "BORELINE_SITE_MANAGER", 5 }, { "MARWEN_DSP", 7 }, { "boreline_dsp", 0 }, { "", 0 } };
    for (auto& c : cases)
        EXPECT_EQ (loadDeviceDefinition<VBorelineDeviceDefinition> ("<DEFINITION ID=\"1\" COMPILE_TYPE=\"" + juce::String (c.text) + "\"/>")->VgetCompileType(), c.type) << c.text;

    auto d = loadDeviceDefinition<VBorelineDeviceDefinition> ("<DEFINITION ID=\"200001\" BOOT_ID=\"0x2020\" MAX_MIPS=\"600\" MAX_DM=\"10\" MAX_PM=\"20\" MAX_EM=\"30\" MAX_IO=\"48\""
                                              " NUM_IN=\"12\" NUM_OUT=\"8\" FWTYPE=\"Android_zip\"/>", 200001);
    EXPECT_EQ (d->VgetProcessor(), "NO_PROCESSOR");
    // The three memory attributes land in the seven-part budget at index 0 for MAX_DM, 2 for
    // MAX_PM and 6 for MAX_EM; the rest stay 0.
    EXPECT_EQ (d->VgetMaxMemory(), (VDeviceProcessorDefinition::MemoryBudgets { 10, 0, 20, 0, 0, 0, 30 }));
    EXPECT_EQ (d->VgetMaxAudioIO(), 48);
    EXPECT_EQ (d->VgetNumIn(), 12);
    EXPECT_EQ (d->VgetControlProtocol(), 9999999);
    EXPECT_EQ (d->VgetFirmwareType(), 3);
    EXPECT_EQ (d->VgetSampleRates(), juce::Array<int> { 0 });
    // A boot ID that no model has is logged, in decimal: 0x2020 is 8224.
    EXPECT_TRUE (log.contains ("VBorelineDeviceDefinition->VloadXML: cannot locate BootID for device= 200001 ID=8224"));

    log.clear();
    loadDeviceDefinition<VBorelineDeviceDefinition> ("<DEFINITION ID=\"200002\"/>", 200002);
    // With no BOOT_ID there is nothing to link, so the load must log nothing at all, not even
    // about the absent NO_PROCESSOR entry.
    EXPECT_EQ (log.text(), juce::String());

    EXPECT_EQ (loadDeviceDefinition<VMiniPanelDefinition> ("<DEFINITION ID=\"210001\" HEIGHT=\"400\"/>", 210001)->VgetWidth(), 0);
}

// Both lines read the same feature flags and panel figures; each attribute must land
// in its own getter and in no other, in either line.
template <class Definition>
void checkSharedFeatureAttributes (const char* line)
{
    // The getters are pointers to members of the base both lines share, so one table serves either
    // definition type.
    struct Flag { const char* attribute; bool (VFamilyDeviceTraits::*getter)() const noexcept; };
    const Flag flags[] = {
        { "CHECK_SCHEMATIC", &VFamilyDeviceTraits::VcheckSchematic }, { "CHECK_MINI", &VFamilyDeviceTraits::VcheckMini },
        { "CHECK_TOUCH", &VFamilyDeviceTraits::VcheckTouch },         { "CHECK_CLOCK", &VFamilyDeviceTraits::VcheckClock },
        { "NEED_INIT", &VFamilyDeviceTraits::VneedsInit },             { "FIXED_ARCHI", &VFamilyDeviceTraits::VisFixedArchitecture },
        { "FIXED_MODS", &VFamilyDeviceTraits::VhasFixedModules },      { "HIDE_MIPS", &VFamilyDeviceTraits::VhideMIPS },
        { "CLEAR_DATA", &VFamilyDeviceTraits::VcanClearData },         { "EXPORT_DSG", &VFamilyDeviceTraits::VcanExportDesign },
        { "IMPORT_DSG", &VFamilyDeviceTraits::VcanImportDesign },      { "FLASH", &VFamilyDeviceTraits::VcanFlash },
        { "MUTE", &VFamilyDeviceTraits::VcanMute },                    { "FWUPGRADE", &VFamilyDeviceTraits::VcanUpgradeFirmware },
        { "FPFWUPGRADE", &VFamilyDeviceTraits::VcanUpgradeFrontPanelFirmware },
        { "IOFWUPGRADE", &VFamilyDeviceTraits::VcanUpgradeIOFirmware },
        { "SET_NET", &VFamilyDeviceTraits::VcanSetNetwork },           { "NET_TEST", &VFamilyDeviceTraits::VcanTestNetwork },
        { "SET_NAME", &VFamilyDeviceTraits::VcanSetName },             { "SET_PASS", &VFamilyDeviceTraits::VcanSetPassword },
        { "REMOTE_RST", &VFamilyDeviceTraits::VcanRemoteReset },       { "MARWEN_CTL", &VFamilyDeviceTraits::VsupportsMarwenControls },
    };
    // Sets one attribute at a time and reads every flag, which catches a getter wired to the wrong
    // attribute as well as one that ignores its own.
    for (const auto& set : flags)
    {
        auto definition = loadDeviceDefinition<Definition> ("<DEFINITION ID=\"1\" " + juce::String (set.attribute) + "=\"TRUE\"/>");
        // Both loops must take their entries by reference: the addresses then point into the same
        // array and are equal for the attribute that was set, the single flag expected to be true.
        for (const auto& flag : flags)
            EXPECT_EQ ((definition.get()->*flag.getter)(), &flag == &set) << line << ": " << set.attribute << " read as " << flag.attribute;
    }

    // Each figure has a different value, so two swapped getters cannot cancel out. Processor "p"
    // is in no library, yet its name is kept.
    auto figures = loadDeviceDefinition<Definition> (
        "<DEFINITION ID=\"1\" NUM_IN=\"1\" NUM_OUT=\"2\" NUM_NET_IN=\"3\" NUM_NET_OUT=\"4\" NUM_LOG_IN=\"5\" NUM_LOG_OUT=\"6\""
        " MAX_HW_CHNL=\"7\" MAX_SYS_CHNL=\"8\" MAX_CPU_CHNL=\"9\" DSP_D_TYPE=\"10\" HW_PANEL_NAME=\"h\" SYS_PANEL_NAME=\"s\""
        " CPU_PANEL_NAME=\"c\" CHILD=\"t\" DEVICE_CHILD_DRAG_TYPE=\"d\" PROCESSOR=\"p\" FWTYPE=\"Boreline_zip\"/>");
    const VFamilyDeviceTraits& f = *figures;
    // The numeric attributes give 1 to 10 in order; the closing 2 is the firmware type read from
    // "Boreline_zip".
    EXPECT_EQ ((std::vector<int> { f.VgetNumIn(), f.VgetNumOut(), f.VgetNumNetIn(), f.VgetNumNetOut(), f.VgetNumLogicIn(),
                                   f.VgetNumLogicOut(), f.VgetMaxHardwareChannels(), f.VgetMaxSystemChannels(),
                                   f.VgetMaxCPUChannels(), f.VgetDSPType(), f.VgetFirmwareType() }),
               (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2 })) << line;
    EXPECT_EQ ((std::vector<juce::String> { f.VgetHardwarePanelName(), f.VgetSystemPanelName(), f.VgetCPUPanelName(),
                                            f.VgetChildTemplate(), f.VgetDeviceChildDragType(), f.VgetProcessor() }),
               (std::vector<juce::String> { "h", "s", "c", "t", "d", "p" })) << line;
}

TEST_F (VDeviceDefinitionTest, BothLinesReadEachSharedAttributeIntoItsOwnGetter)
{
    VLogCapture log (4);
    // The label goes into the failure messages, as both runs share one helper and would otherwise
    // look alike.
    checkSharedFeatureAttributes<VMarwenDeviceDefinition> ("first line");
    checkSharedFeatureAttributes<VBorelineDeviceDefinition> ("second line");
}

// An element without an ID makes the load fail at that point: 7, read before it, stays in the
// library, and 8, which follows it, is not read.
TEST_F (VDeviceDefinitionTest, LibrariesRefuseAnElementWithoutIDAndStopThere)
{
    VLogCapture log (4);
    struct Case { DefinitionManager::LibrarySlot slot; const char* className; };
    const Case cases[] = {
        { DefinitionManager::ioLibrary, "VIODefinitionLibrary" },
        { DefinitionManager::deviceModelLibrary, "VDeviceModelDefinitionLibrary" },
        { DefinitionManager::ioBoardLibrary, "VIOBoardDefinitionLibrary" },
        { DefinitionManager::borelineDeviceLibrary, "VBorelineDeviceDefinitionLibrary" },
        { DefinitionManager::marwenDeviceLibrary, "VMarwenDeviceDefinitionLibrary" },
        { DefinitionManager::miniPanelLibrary, "VMiniPanelDefinitionLibrary" },
        { DefinitionManager::systemComponentLibrary, "VSystemComponentDefinitionLibrary" },
    };
    for (auto& c : cases)
    {
        auto& library = manager().VgetLibrary (c.slot);
        EXPECT_FALSE (library.VloadLibraryText (VlibraryDocument ("<DEFINITION ID=\"7\" NAME=\"a\"/><DEFINITION NAME=\"b\"/><DEFINITION ID=\"8\" NAME=\"c\"/>"), "t"));
        EXPECT_NE (library.VgetDefinitionByID (7), nullptr) << c.className;
        EXPECT_EQ (library.VgetDefinitionByID (8), nullptr) << c.className;
        // Messages from earlier rounds are still in the log, so the class name is what ties a
        // message to the library under test.
        EXPECT_TRUE (log.contains (juce::String (c.className) + "->vloadComponentDefinition: Invalid definition detected!! Skipping definition!")) << c.className;
    }
}

// Reloading a driver's device definition puts a new object under the same ID and leaves the old
// one readable, so code that still holds the earlier pointer sees unchanged values.
TEST_F (VDeviceDefinitionTest, LuaDriverDeviceDefinitionsReloadIntoANewObject)
{
    VLogCapture log (4);
    auto& library = manager().VgetMarwenDeviceLibrary();
    loadInto (DefinitionManager::marwenDeviceLibrary, "<DEFINITION ID=\"4000001\" NAME=\"Old\" PROCESSOR=\"\" CTL_PCOL=\"1\"/>");
    // Kept across the reload below, to be compared with the new object and read again.
    auto* existing = library.VgetDefinitionByID (4000001);

    auto folder = VAppDataFolder::VgetDataFolder();
    // Puts a body between the standard header, which carries the XML type, and the footer, and
    // returns the full path that the install call takes.
    auto writeDriver = [&] (const juce::String& name, int type, const juce::String& body)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (VUtility::VwriteFileThroughTemp (file, [&] (juce::OutputStream& out)
        {
            return VUtility::VwriteXMLHeader (out, type) && VUtility::VwriteToStream (out, body) && VUtility::VwriteXMLFooter (out);
        }));
        return file.getFullPathName();
    };

    // One definition replaces the loaded 4000001, the other is new, so a single file covers both
    // cases.
    const auto good = writeDriver ("Lua_4000001.xml", 15, "<LIBRARY><DRIVER_DEF><DEFINITION ID=\"4000001\" NAME=\"New\" PROCESSOR=\"\" CTL_PCOL=\"4000001\"/>"
                                                          "<DEFINITION ID=\"4000002\" NAME=\"Second\" PROCESSOR=\"\"/></DRIVER_DEF></LIBRARY>");
    const auto idsBefore = library.VgetDefinitionIDList();
    EXPECT_TRUE (library.VreInstallLuaDriverDeviceXML (good));
    auto* reloaded = library.VgetDefinitionByID (4000001);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_NE (reloaded, existing);
    EXPECT_EQ (reloaded->VgetName(), "New");
    EXPECT_EQ (existing->VgetName(), "Old"); // what a holder had keeps its values
    EXPECT_EQ (library.VgetDefinitionByName ("New"), reloaded);
    // The name lookup has to drop the old name as well, or it would lead to the replaced object.
    EXPECT_EQ (library.VgetDefinitionByName ("Old"), nullptr);
    EXPECT_EQ (library.VgetDefinitionIDList().getFirst(), idsBefore.getFirst()); // it keeps its place
    EXPECT_NE (library.VgetDefinitionByID (4000002), nullptr);

    // The second definition has no ID, so the call returns false, but the first has already been
    // added and remains.
    const auto partial = writeDriver ("Lua_4000003.xml", 15, "<LIBRARY><DRIVER_DEF><DEFINITION ID=\"4000003\" NAME=\"Third\" PROCESSOR=\"\"/>"
                                                             "<DEFINITION NAME=\"no id\"/></DRIVER_DEF></LIBRARY>");
    EXPECT_FALSE (library.VreInstallLuaDriverDeviceXML (partial));
    EXPECT_NE (library.VgetDefinitionByID (4000003), nullptr);
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinitionLibrary->VreInstallLuaDriverDeviceXML: Cannot obtain proper protocol ID for file : Lua_4000003.xml"));

    // The header says type 4, where the driver files above use 15, and the file is refused for
    // that.
    const auto wrongType = writeDriver ("Lua_bad.xml", 4, "<LIBRARY/>");
    EXPECT_FALSE (library.VreInstallLuaDriverDeviceXML (wrongType));
    EXPECT_TRUE (log.contains ("VMarwenDeviceDefinitionLibrary->VinstallLuaDriverDeviceXML: invalid XML Type detected in file:Lua_bad.xml"));
    EXPECT_FALSE (library.VreInstallLuaDriverDeviceXML (folder.getChildFile ("none.xml").getFullPathName()));
    EXPECT_TRUE (log.contains ("Driver file not found. Skipping config file : none.xml"));

    auto element = VparseTestXml ("<DEFINITION ID=\"4000002\" NAME=\"Second again\" PROCESSOR=\"\"/>");
    auto* second = library.VgetDefinitionByID (4000002);
    // Reloading from a single element behaves like reloading from a file: the ID now gives a new
    // object, and the pointer taken before keeps its old name.
    EXPECT_TRUE (library.VreloadComponentDefinition (*element));
    ASSERT_NE (library.VgetDefinitionByID (4000002), nullptr);
    EXPECT_EQ (library.VgetDefinitionByID (4000002)->VgetName(), "Second again");
    EXPECT_EQ (second->VgetName(), "Second");
    auto noID = VparseTestXml ("<DEFINITION NAME=\"x\"/>");
    EXPECT_FALSE (library.VreloadComponentDefinition (*noID));
}

// The palette, the drop of a device and the schematic editor ask a definition these
// questions where they once tested for the first line's class: only a first-line
// definition answers them from its fields, whatever the other forms hold.
TEST_F (VDeviceDefinitionTest, OnlyFirstLineDefinitionsNameALuaDriverChosenCardsAndAFixedSchematic)
{
    VLogCapture log (4);
    // The text closes the element itself, so each load below adds just the opening tag and the ID.
    // All three forms thus get identical attributes and differ by class alone.
    const juce::String fields = " CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000008\" IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" FIXED_ARCHI=\"TRUE\"/>";
    auto first = loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"1\"" + fields);
    auto second = loadDeviceDefinition<VBorelineDeviceDefinition> ("<DEFINITION ID=\"1\"" + fields);
    auto cardBased = loadDeviceDefinition<VCardBasedDeviceDefinition> ("<DEFINITION ID=\"1\"" + fields);
    // Even a first-line definition names no Lua driver when its driver type is 0; its CTL_PCOL
    // then belongs to a protocol.
    auto protocolDriven = loadDeviceDefinition<VMarwenDeviceDefinition> ("<DEFINITION ID=\"1\" CTL_DRIVER_TYPE=\"0\" CTL_PCOL=\"2500001\"/>");

    // The entries hold references, so the definitions above must outlive this table.
    const struct
    {
        const char* name;
        const VObjectDefinition& definition;
        bool luaDriver, cards, fixed;
    } cases[] = {
        { "first line", *first, true, true, true },
        { "second line", *second, false, false, false },
        { "other card-based device", *cardBased, false, false, false },
        { "first line driven by a protocol", *protocolDriven, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A value no definition here uses: when the answer is false, the getter must leave the
        // caller's variable as it was, still -5.
        int driverID = -5;
        EXPECT_EQ (c.definition.VgetLuaDriverID (driverID), c.luaDriver);
        EXPECT_EQ (driverID, c.luaDriver ? 4000008 : -5);
        EXPECT_EQ (c.definition.VhasUserChosenCards(), c.cards);
        // The count is IOCARD_MAX, 3, when the cards can be chosen, and 0 for the others, even
        // those loaded with the same attribute.
        EXPECT_EQ (c.definition.VgetUserCardSlotCount(), c.cards ? 3 : 0);
        EXPECT_EQ (c.definition.VkeepsFixedSchematic(), c.fixed);
    }
}
