// Device blocks: the option-card slot labels, the block base (sizes, body, status
// lines, common menu, mapping) and the second-line block's presets, card check,
// design import and export and its dialogs.
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/VSecondLineUnits.h"

#include "compiler/VSchematicContainer.h"
#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/connectivity/VIO.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/boreline/VBorelineMiniDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "support/VViewRenderHarness.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/setup/VDeviceCardConfigWarningDialog.h"
#include "ui/setup/VDeviceCardConfigWarningScreen.h"
#include "ui/views/core/VGUICardConnectivityComponent.h"
#include "ui/views/devices/VBorelineDeviceGUIComponent.h"
#include "ui/views/devices/VPhysicalDeviceDirectory.h"

#include <gtest/gtest.h>

using namespace VSecondLineTesting;

namespace
{
// Test processors of the second line (a VBorelineDSPDevice each): both status lines
// and eight card slots, the MAC line alone, and one without a schematic template.
const char* const blockDefinitions =
    "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>"
    "<DEFINITION ID=\"700031\" NAME=\"T_BLOCK_BOTH\" MASTER_IO_CARD=\"CARD_BDSP_MASTER\" PROCESSOR=\"BORELINE_DSP_P1\""
    " CHILD=\"Schematic_BDP1208_xml\" HW_PANEL_NAME=\"HWPanel_BDP\" NUM_IN=\"12\" NUM_OUT=\"8\" MAX_HW_CHNL=\"20\""
    " MAX_SYS_CHNL=\"1\" MAX_CPU_CHNL=\"1\" MAX_MIPS=\"600\" PHYSICAL_MODEL=\"T-PHYS\" CONF_MAP=\"TRUE\" CTL_MAP=\"TRUE\""
    " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"8\" SLOT_TYPE=\"CARD_AIN8 CARD_AOUT8\" MAX_ANALOG_IN=\"8\""
    " EXPORT_DSG=\"TRUE\" IMPORT_DSG=\"TRUE\"/>"
    "<DEFINITION ID=\"700032\" NAME=\"T_BLOCK_MAC\" MASTER_IO_CARD=\"CARD_BDSP_MASTER\" PROCESSOR=\"BORELINE_DSP_P1\""
    " CHILD=\"Schematic_BDP1208_xml\" HW_PANEL_NAME=\"HWPanel_BDP\" NUM_IN=\"12\" NUM_OUT=\"8\" MAX_HW_CHNL=\"20\""
    " MAX_SYS_CHNL=\"1\" MAX_CPU_CHNL=\"1\" MAX_MIPS=\"600\" PHYSICAL_MODEL=\"T-PHYS\" CONF_MAP=\"TRUE\""
    " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"8\" SLOT_TYPE=\"CARD_AIN8 CARD_AOUT8\" MAX_ANALOG_IN=\"8\""
    " EXPORT_DSG=\"TRUE\"/>"
    "<DEFINITION ID=\"700033\" NAME=\"T_BLOCK_BARE\" MASTER_IO_CARD=\"CARD_BDSP_MASTER\" PROCESSOR=\"BORELINE_DSP_P1\""
    " HW_PANEL_NAME=\"HWPanel_BDP\" NUM_IN=\"12\" NUM_OUT=\"8\" MAX_HW_CHNL=\"20\" MAX_SYS_CHNL=\"1\" MAX_CPU_CHNL=\"1\""
    " MAX_MIPS=\"600\" PHYSICAL_MODEL=\"T-PHYS\" EXPORT_DSG=\"TRUE\" IMPORT_DSG=\"TRUE\"/>"
    "</LIBRARY></PELORA>";

constexpr int32_t bothMapsType = 700031, macOnlyType = 700032, bareType = 700033;
constexpr int32_t firstLineDSPType = 701008; // "MDSP-816": four card slots, CONF_MAP
constexpr int32_t ain8 = 600101, aout8 = 600103, dante64 = 600120, dante16 = 600122;

/** The physical devices the blocks see, by the model name each was listed under. */
class TestDirectory : public VPhysicalDeviceDirectory
{
public:
    TestDirectory()  { Vinstall (this); }
    ~TestDirectory() override { Vinstall (nullptr); }

    void add (const juce::String& model, VPhysicalDevice& device) { entries.push_back ({ model, &device }); }
    void remove (VPhysicalDevice& device)
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&device] (auto& e) { return e.second == &device; }),
                       entries.end());
    }

    bool VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) override
    {
        bool any = false;
        for (auto& e : entries)
            if (e.first == modelName)
            {
                ids.add (e.second->VgetDeviceID());
                any = true;
            }
        return any;
    }

    VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) override
    {
        for (auto& e : entries)
            if (e.second->VgetDeviceID() == deviceID)
                return e.second;
        return nullptr;
    }

private:
    std::vector<std::pair<juce::String, VPhysicalDevice*>> entries;
};

struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false;
    juce::String parent; // the sub-menu's text, empty at the top
};

void flatten (const juce::PopupMenu& menu, std::vector<MenuEntry>& out, const juce::String& parent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, parent });
        if (item.subMenu != nullptr)
            flatten (*item.subMenu, out, item.text);
    }
}

const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& e : entries)
        if (e.id == id && id != 0)
            return &e;
    return nullptr;
}

juce::Array<int> idsOf (const std::vector<MenuEntry>& entries)
{
    juce::Array<int> ids;
    for (const auto& e : entries)
        if (e.id != 0)
            ids.add (e.id);
    return ids;
}

juce::String caption (int n) { return VUtility::VgetCaptionText (n); }
juce::String message (int n) { return VUtility::VgetMessageText (n); }
} // namespace

class VDeviceBlockTest : public VSecondLineDeviceTest
{
protected:
    void SetUp() override
    {
        VSecondLineDeviceTest::SetUp();
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
        ASSERT_TRUE (library.VloadLibraryText (blockDefinitions, "test"));
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
    }

    void TearDown() override
    {
        blocks.clear();
        VdeleteAllDialogs();
        VDSPDesignInfo::Vclear();
        VSecondLineDeviceTest::TearDown();
    }

    template <class Block = VBorelineDeviceGUIComponent>
    Block& block (VComponent* model, int width = 200, int height = 300)
    {
        auto* view = new Block (model);
        blocks.emplace_back (view);
        view->VobjectInitialize();
        view->VaddGUIComponentListener (&listener);
        view->VsetComponentSize (width, height);
        view->VrefreshFromDataModel();
        return *view;
    }

    std::vector<MenuEntry> menuOf (VGUIComponent& view)
    {
        juce::PopupMenu menu;
        EXPECT_TRUE (view.VaddPopupMenuItems (menu));
        std::vector<MenuEntry> entries;
        flatten (menu, entries);
        return entries;
    }

    /** A second-line DSP unit listed under the model name, with the MAC 00-11-22-33-44-<n>. */
    VBorelineDSPPhysicalDevice& secondLineUnit (uint64_t id, const char* name, bool online, const juce::String& model = "T-PHYS",
                                                RecordingProxy<VBorelineDSPDeviceProxy>** proxyOut = nullptr)
    {
        RecordingProxy<VBorelineDSPDeviceProxy>* proxy = nullptr;
        auto& unit = units.add<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (id, name, online, &proxy);
        const uint8_t mac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t) id };
        proxy->VgetIdentity()->VsetMAC (mac);
        directory.add (model, unit);
        if (proxyOut != nullptr)
            *proxyOut = proxy;
        return unit;
    }

    /** A first-line DSP unit of "MDSP-816" whose slot 0 holds the card. */
    VMarwenDSPPhysicalDevice& firstLineUnit (uint64_t id, const char* name, int32_t slot0Card)
    {
        RecordingProxy<VMarwenDSPDeviceProxy>* proxy = nullptr;
        auto& unit = units.add<VMarwenDSPPhysicalDevice, VMarwenDSPDeviceProxy, VMarwenDeviceID> (id, name, true, &proxy);
        dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity())->VsetCardType (0, slot0Card);
        proxy->VsetDeviceDefinitionCache (
            std::dynamic_pointer_cast<const VMarwenDeviceDefinition> (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ("MDSP-816")));
        directory.add ("MDSP-816", unit);
        return unit;
    }

    /** A first-line DSP unit of "MDSP-816" whose types come from reported card IDs
        through the model's board map, as a device report gives them. */
    VMarwenDSPPhysicalDevice& reportingUnit (uint64_t id, const char* name, std::initializer_list<int32_t> slotIDs,
                                             int32_t danteID)
    {
        auto& unit = firstLineUnit (id, name, 0);
        auto& identity = *dynamic_cast<VMarwenDeviceID*> (unit.VgetDeviceProxy()->VgetIdentity());
        int slot = 0;
        for (auto cardID : slotIDs)
            identity.VsetCardID (slot++, cardID);
        identity.VsetDanteCardID (danteID);
        VMarwenDeviceProxy::VderiveCardTypes (
            identity, *dynamic_cast<VMarwenDeviceDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition ("MDSP-816")));
        return unit;
    }

    TestDirectory directory;
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    VRecordingViewListener listener;
    std::vector<std::unique_ptr<VGUIComponent>> blocks;
};

//==============================================================================
// Slot labels: one per run of points of one card, none for points of no card and
// none at all for a definition without option cards.
TEST_F (VDeviceBlockTest, SlotLabelsMarkEachCardsRunOfPoints)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Cards");
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->VsetOptionCard (0, ain8));
    ASSERT_TRUE (device->VsetOptionCard (2, aout8));
    ASSERT_TRUE (device->VhasOptionCards());
    ASSERT_GE (device->VgetInputCount(), 8);

    const int slots[] = { 1, 1, 1, 1, 3, 3, -1, -1 };
    for (int i = 0; i < device->VgetInputCount(); ++i)
        device->VgetInputPoint (i)->VsetReservedValue (i < 8 ? slots[i] : -1);

    auto& view = block<VGUICardConnectivityComponent> (device);
    const auto& inputs = view.VgetInputSlotLabels();
    ASSERT_EQ (inputs.size(), 2);
    const int start = view.VgetIOStart();
    EXPECT_EQ (inputs[0]->getText(), "S1");
    EXPECT_EQ (inputs[0]->getBounds(), juce::Rectangle<int> (100 - 29, start, 28, 39));
    EXPECT_EQ (inputs[0]->getTooltip(), "Option Card Slot 1: " + device->VgetOptionCardName (0));
    EXPECT_EQ (inputs[1]->getText(), "S3");
    EXPECT_EQ (inputs[1]->getBounds(), juce::Rectangle<int> (100 - 29, start + 40, 28, 19));
    EXPECT_EQ (inputs[1]->getTooltip(), "Option Card Slot 3: " + device->VgetOptionCardName (2));
    EXPECT_EQ (inputs[0]->findColour (juce::Label::backgroundColourId), juce::Colour (0x4c0000ffu));
    // The labels let the mouse through to the block, which shows their tooltips.
    EXPECT_EQ (view.VgetTooltipAt ({ 80, start + 45 }), inputs[1]->getTooltip());
    EXPECT_EQ (view.VgetTooltipAt ({ 10, start + 45 }), view.juce::SettableTooltipClient::getTooltip());

    // The outputs of the slot 3 card carry their own label, on the right half.
    const auto& outputs = view.VgetOutputSlotLabels();
    ASSERT_EQ (outputs.size(), 1);
    EXPECT_EQ (outputs[0]->getText(), "S3");
    EXPECT_EQ (outputs[0]->getX(), 101);
    EXPECT_EQ (outputs[0]->getTooltip(), "Option Card Slot 3 - " + device->VgetOptionCardName (2));

    // A processor without option cards shows none, whatever its points carry.
    auto* plain = newDevice<VBorelineDSPDevice> (700000, "Plain");
    ASSERT_NE (plain, nullptr);
    for (int i = 0; i < plain->VgetInputCount(); ++i)
        plain->VgetInputPoint (i)->VsetReservedValue (1);
    auto& plainView = block<VGUICardConnectivityComponent> (plain);
    EXPECT_TRUE (plainView.VgetInputSlotLabels().isEmpty());
    EXPECT_TRUE (plainView.VgetOutputSlotLabels().isEmpty());
}

// Property 114 + n asks the model about slot n first: a refusal shows the model's
// own message and changes nothing; an accepted card reaches the model.
TEST_F (VDeviceBlockTest, ACardPropertyIsOfferedToTheModelFirst)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Cards");
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->VsetOptionCard (0, ain8));
    auto* definition = dynamic_cast<VMarwenDeviceDefinition*> (device->VgetDefinition());
    ASSERT_NE (definition, nullptr);
    const auto& names = definition->VgetSlotCardNames (6, 0);
    const auto& captions = definition->VgetSlotCardCaptions (6, 0);
    const int ain = names.indexOf ("CARD_AIN8"), aout = names.indexOf ("CARD_AOUT8");
    ASSERT_GE (ain, 0);
    ASSERT_GE (aout, 0);
    auto& view = block (device);

    juce::String expected;
    ASSERT_FALSE (device->VcanInsertOptionCard (6, captions[ain], expected));
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (view.VupdateObjectProperty (120, captions[ain]));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, expected);
    EXPECT_TRUE (device->VgetOptionCardName (6).isEmpty());

    EXPECT_TRUE (view.VupdateObjectProperty (120, captions[aout]));
    EXPECT_EQ (device->VgetOptionCardName (6), "CARD_AOUT8");
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

//==============================================================================
// Sizes and status lines: the second line costs 10 pixels; the MAC line sits 15
// pixels above the bottom edge and the control line 10 above it; unmapped shows
// brown texts over a translucent body, mapped the MAC in grey over the plain body.
TEST_F (VDeviceBlockTest, StatusLinesFollowTheMappingAndTheAddress)
{
    auto* both = newDevice<VBorelineDSPDevice> (bothMapsType, "Both");
    auto* macOnly = newDevice<VBorelineDSPDevice> (macOnlyType, "Mac");
    ASSERT_NE (both, nullptr);
    ASSERT_NE (macOnly, nullptr);
    auto& bothView = block (both, 200, 400);
    auto& macView = block (macOnly, 200, 400);
    EXPECT_EQ (bothView.VgetMinimumHeight(), macView.VgetMinimumHeight() + 10);

    const juce::Colour brown (0xffa52a2au), grey (0xff808080u);
    auto lines = bothView.VgetStatusLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].text, "Mac : Not Mapped");
    EXPECT_EQ (lines[0].colour, brown);
    EXPECT_EQ (lines[0].box, juce::Rectangle<int> (0, 400 - 15, 200, 15));
    EXPECT_EQ (lines[1].text, "Control IP : Not Defined");
    EXPECT_EQ (lines[1].colour, brown);
    EXPECT_EQ (lines[1].box, juce::Rectangle<int> (0, 400 - 25, 200, 15));

    EXPECT_EQ (bothView.VgetPaintBodyColour(), juce::Colour (0xffa0a0a0u).withAlpha ((juce::uint8) 0x99));
    auto image = VViewRenderHarness::Vrender (bothView);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 100, 20), 0x99a0a0a0u);

    secondLineUnit (0x55, "Unit", true);
    ASSERT_TRUE (both->VattachPhysicalDevice (0x55));
    lines = bothView.VgetStatusLines();
    EXPECT_EQ (lines[0].text, "Mac : 00-11-22-33-44-55");
    EXPECT_EQ (lines[0].colour, grey);
    EXPECT_EQ (bothView.VgetPaintBodyColour(), juce::Colour (0xffc0c0c0u));
    image = VViewRenderHarness::Vrender (bothView);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 100, 20), 0xffc0c0c0u);
    ASSERT_TRUE (both->VsetDeviceAddress ("10.0.0.5"));
    lines = bothView.VgetStatusLines();
    EXPECT_EQ (lines[1].text, "Control IP : 10.0.0.5");
    EXPECT_EQ (lines[1].colour, grey);

    // A model that is no device gets no status lines and only the common entries.
    auto* point = both->VgetInputPoint (0);
    auto& odd = block<VDeviceGUIComponent> (point);
    EXPECT_TRUE (odd.VgetStatusLines().empty());
    EXPECT_EQ (idsOf (menuOf (odd)), juce::Array<int> ({ 41, 40, 42, 43 }));
}

// The common entries need editing mode and super-user rights; each goes to the
// display as its request.
TEST_F (VDeviceBlockTest, CommonEntriesNeedEditingAndSuperUserRights)
{
    auto* device = newDevice<VBorelineDSPDevice> (bareType, "Bare");
    ASSERT_NE (device, nullptr);
    auto& view = block<VDeviceGUIComponent> (device);
    EXPECT_EQ (idsOf (menuOf (view)), juce::Array<int> ({ 41, 40, 42, 43 }));

    view.VsetDisplayMode (1, true);
    EXPECT_TRUE (menuOf (view).empty());
    view.VsetDisplayMode (0, false);
    EXPECT_TRUE (menuOf (view).empty());

    const std::pair<int, int> requests[] = { { 40, 34 }, { 41, 35 }, { 42, 37 }, { 43, 38 } };
    for (auto [item, slot] : requests)
    {
        view.VperformPopupAction (item);
        EXPECT_EQ (listener.callsOf (slot).size(), 1u) << item;
    }
}

//==============================================================================
// Mapping: no unit gives the disabled "No Device Available."; the ticked unit
// unmaps, another maps; a position outside the last menu is logged and ignored.
TEST_F (VDeviceBlockTest, TheMappingMenuMapsUnmapsAndRefusesStalePositions)
{
    auto* device = newDevice<VBorelineDSPDevice> (macOnlyType, "Hall");
    ASSERT_NE (device, nullptr);
    auto& view = block (device);

    auto entries = menuOf (view);
    const auto* none = findEntry (entries, 1000);
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->text, caption (255));
    EXPECT_FALSE (none->enabled);
    EXPECT_EQ (none->parent, caption (246));
    EXPECT_EQ (findEntry (entries, 1000001), nullptr);

    secondLineUnit (0x51, "Left", true);
    secondLineUnit (0x52, "Right", false);
    entries = menuOf (view);
    EXPECT_EQ (findEntry (entries, 1000), nullptr);
    ASSERT_NE (findEntry (entries, 1000001), nullptr);
    EXPECT_EQ (findEntry (entries, 1000001)->text, "Left <00-11-22-33-44-51>");
    EXPECT_EQ (findEntry (entries, 1000002)->text, "Right <00-11-22-33-44-52> [OFF]");
    EXPECT_FALSE (findEntry (entries, 1000001)->ticked);

    view.VperformPopupAction (1000002);
    EXPECT_EQ (device->VgetMappedDeviceID(), 0x52u);
    entries = menuOf (view);
    EXPECT_TRUE (findEntry (entries, 1000002)->ticked);
    view.VperformPopupAction (1000001);
    EXPECT_EQ (device->VgetMappedDeviceID(), 0x51u);
    menuOf (view);
    view.VperformPopupAction (1000001);
    EXPECT_EQ (device->VgetMappedDeviceID(), 0u);
    EXPECT_FALSE (device->VisBoundToPhysicalDevice());

    VLogCapture log (4);
    view.VperformPopupAction (1000003);
    view.VperformPopupAction (1000);
    EXPECT_EQ (device->VgetMappedDeviceID(), 0u);
    EXPECT_TRUE (log.contains (VBorelineDeviceGUIComponent::unableToMapText));
    EXPECT_TRUE (log.contains ("VBorelineDeviceGUIComponent->VperformPopupAction ID pressed : 1000"));
}

// A first-line unit whose cards differ from the design is listed with the warning and
// opens the card conflict dialog once mapped; one whose card lists the design's card
// among its compatible cards is plain and maps quietly.
TEST_F (VDeviceBlockTest, CandidatesAreCheckedAgainstTheDesignsCards)
{
    auto* design = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Rack");
    ASSERT_NE (design, nullptr);
    ASSERT_TRUE (design->VsetOptionCard (0, ain8));
    firstLineUnit (0x61, "Other", aout8);
    firstLineUnit (0x62, "Same", ain8);
    auto& view = block (design);

    auto entries = menuOf (view);
    ASSERT_NE (findEntry (entries, 1000001), nullptr);
    EXPECT_EQ (findEntry (entries, 1000001)->text, "Other <> " + caption (675));
    EXPECT_TRUE (findEntry (entries, 1000001)->enabled);
    EXPECT_EQ (findEntry (entries, 1000002)->text, "Same <>");
    EXPECT_EQ (view.VgetCandidateUsable(), juce::Array<bool> ({ false, true }));

    view.VperformPopupAction (1000002);
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    view.VperformPopupAction (1000001);
    EXPECT_EQ (design->VgetMappedDeviceID(), 0x61u);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].title, caption (700));
    dialogs.launcher.VcloseDialog (0);

    // Fitted Dante 64 lists Dante 16 as compatible: the design's card is accepted.
    auto* affiliated = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Rack 2");
    ASSERT_NE (affiliated, nullptr);
    ASSERT_TRUE (affiliated->VsetOptionCard (0, dante16));
    firstLineUnit (0x63, "Dante", dante64);
    auto& second = block (affiliated);
    entries = menuOf (second);
    ASSERT_NE (findEntry (entries, 1000003), nullptr);
    EXPECT_EQ (findEntry (entries, 1000003)->text, "Dante <>");
    EXPECT_TRUE (second.VgetCandidateUsable()[2]);
}

// A unit reports card ID 0 for every empty slot and for an empty Dante slot: a
// design with the same empty slots, or with the two cards a unit reports, is no
// conflict; a real difference still is, an empty slot against a design's card too.
TEST_F (VDeviceBlockTest, EmptySlotsReportedAsZeroAreNoCardConflict)
{
    auto* empty = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Empty rack");
    auto* twoCards = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Two-card rack");
    ASSERT_NE (empty, nullptr);
    ASSERT_NE (twoCards, nullptr);
    ASSERT_TRUE (twoCards->VsetOptionCard (0, ain8));
    ASSERT_TRUE (twoCards->VsetOptionCard (1, aout8));
    ASSERT_TRUE (twoCards->VsetDanteOptionCard (dante64));
    reportingUnit (0x71, "Bare", {}, 0);
    reportingUnit (0x72, "Pair", { 1, 2 }, 14);   // codes of the model's AIN8, AOUT8 and Dante 64

    const struct
    {
        VMarwenDSPDevice* design;
        const char* bare;
        const char* pair;
    } cases[] = {
        { empty, "Bare <>", "Pair <> " },
        { twoCards, "Bare <> ", "Pair <>" },
    };
    // An entry whose text ends in a space carries the warning.
    const auto expected = [] (const juce::String& text) { return text.endsWithChar (' ') ? text + caption (675) : text; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.design->VgetName());
        auto& view = block (c.design);
        const auto entries = menuOf (view);
        ASSERT_NE (findEntry (entries, 1000001), nullptr);
        ASSERT_NE (findEntry (entries, 1000002), nullptr);
        EXPECT_EQ (findEntry (entries, 1000001)->text, expected (c.bare));
        EXPECT_EQ (findEntry (entries, 1000002)->text, expected (c.pair));
    }

    // Mapping the empty design to the bare unit opens no conflict warning.
    auto& view = block (empty);
    menuOf (view);
    view.VperformPopupAction (1000001);
    EXPECT_EQ (empty->VgetMappedDeviceID(), 0x71u);
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "a false \"Device I/O Config Conflict Warning\"";
}

// A design with an analog input card in slot 1 mapped to a unit that reports its
// cards (its proxy holds the model's card-configurable definition) and has none
// fitted: the entry carries the warning and the mapping opens the conflict warning,
// whose slot 1 row is marked too. A unit that has reported nothing to compare (no
// card-configurable definition held) is listed plainly and maps quietly.
TEST_F (VDeviceBlockTest, AnEmptyReportedSlotConflictsWithTheDesignsCard)
{
    auto* design = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Rack");
    ASSERT_NE (design, nullptr);
    ASSERT_TRUE (design->VsetOptionCard (0, ain8));
    auto& reported = reportingUnit (0x81, "Empty", {}, 0);
    auto& unreported = units.add<VMarwenDSPPhysicalDevice, VMarwenDSPDeviceProxy, VMarwenDeviceID> (0x82, "Unknown", true);
    directory.add ("MDSP-816", unreported);
    ASSERT_NE (reported.VgetDeviceCardConfigFlag(), 0);
    ASSERT_EQ (unreported.VgetDeviceCardConfigFlag(), 0);

    const struct
    {
        int entry;
        uint64_t unit;
        juce::String text;
        bool warns;
    } cases[] = {
        { 1000001, 0x81, "Empty <> " + caption (675), true },
        { 1000002, 0x82, "Unknown <>", false },
    };
    auto& view = block (design);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto entries = menuOf (view);
        ASSERT_NE (findEntry (entries, c.entry), nullptr);
        EXPECT_EQ (findEntry (entries, c.entry)->text, c.text);
        EXPECT_TRUE (findEntry (entries, c.entry)->enabled);
        view.VperformPopupAction (c.entry);
        EXPECT_EQ (design->VgetMappedDeviceID(), c.unit);
        ASSERT_EQ (dialogs.launcher.launches.size(), c.warns ? 1u : 0u);
        if (c.warns)
        {
            EXPECT_EQ (dialogs.launcher.launches[0].title, caption (700));
            auto* screen = VDeviceCardConfigWarningDialog::VgetInstance()->VgetScreen();
            ASSERT_NE (screen, nullptr);
            EXPECT_FALSE (screen->VisRowMatching (0));
            EXPECT_TRUE (screen->VisRowMatching (1));
            dialogs.launcher.VcloseDialog (0);
            dialogs.launcher.launches.clear();
        }
    }
}

//==============================================================================
// Presets: 70 slots on DSP type 0; a named slot 4 is entry 204, ticked when the device
// holds it, and copies into preset 4; "Remove from Current Preset" waits for a current
// preset the device holds; a new preset goes through dialog 1.
TEST_F (VDeviceBlockTest, PresetEntriesFollowTheProjectsPresets)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Hall");
    ASSERT_NE (device, nullptr);
    auto* presets = project->VgetPresetContainer();
    ASSERT_NE (presets, nullptr);
    ASSERT_TRUE (presets->VaddProjectPresetData (4, "Evening", false));
    ASSERT_TRUE (presets->VaddProjectPresetData (69, "Last", false));
    ASSERT_TRUE (presets->VaddProjectPresetData (150, "Beyond", false));
    auto& view = block (device);

    auto entries = menuOf (view);
    const auto* evening = findEntry (entries, 204);
    ASSERT_NE (evening, nullptr);
    EXPECT_EQ (evening->text, "(5) - Evening");
    EXPECT_EQ (evening->parent, caption (311));
    EXPECT_FALSE (evening->ticked);
    EXPECT_NE (findEntry (entries, 269), nullptr);
    EXPECT_EQ (findEntry (entries, 350), nullptr);
    EXPECT_NE (findEntry (entries, 401), nullptr);
    ASSERT_NE (findEntry (entries, 50), nullptr);
    EXPECT_FALSE (findEntry (entries, 50)->enabled);
    ASSERT_NE (findEntry (entries, 51), nullptr);
    EXPECT_EQ (findEntry (entries, 51)->text, caption (505));
    EXPECT_FALSE (findEntry (entries, 51)->enabled);

    view.VperformPopupAction (204);
    ASSERT_EQ (listener.callsOf (39).size(), 1u);
    EXPECT_EQ (listener.callsOf (39)[0].numbers, std::vector<int> ({ 4 }));
    EXPECT_TRUE (view.VcopyValueToPreset (4));
    EXPECT_TRUE (device->VhasPreset (4));
    presets->VsetLastOfflinePreset (4);
    entries = menuOf (view);
    EXPECT_TRUE (findEntry (entries, 204)->ticked);
    EXPECT_TRUE (findEntry (entries, 50)->enabled);
    view.VperformPopupAction (50);
    ASSERT_EQ (listener.callsOf (40).size(), 1u);
    EXPECT_EQ (listener.callsOf (40)[0].numbers, std::vector<int> ({ 4 }));

    // A processor with a DSP type lists 200 slots.
    auto* large = newDevice<VMarwenDSPDevice> (firstLineDSPType, "Large");
    ASSERT_NE (large, nullptr);
    const auto largeEntries = menuOf (block (large));
    EXPECT_NE (findEntry (largeEntries, 350), nullptr);
    EXPECT_EQ (findEntry (largeEntries, 51), nullptr); // the 3rd party clean-up is DSP type 0's

    // Dialog 1: the number it answers is copied into; other dialogs' results are not ours.
    view.VperformPopupAction (401);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 1);
    EXPECT_EQ (dialogs.launcher.launches[0].title, caption (307));
    dialogs.launcher.VcloseDialog (7);
    ASSERT_EQ (listener.callsOf (39).size(), 2u);
    EXPECT_EQ (listener.callsOf (39)[1].numbers, std::vector<int> ({ 7 }));
    EXPECT_FALSE (VisModalDialogResultListener (&view));
}

// The editor's preset walk stores a selected block's values through the block and
// logs a selected block whose model is no DSP device; the display builds both blocks
// through the factory.
TEST_F (VDeviceBlockTest, TheEditorsPresetWalkGoesThroughTheBlocks)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Hall");
    auto* panel = newDevice<VBorelineMiniDevice> (700110, "Panel");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (panel, nullptr);
    // The helper initialises the devices a second time, which clears the view type
    // the factory gave them.
    device->VsetGUIObjectTypeID (400002);
    panel->VsetGUIObjectTypeID (400003);
    VSelectableDisplay display (project.get());
    ASSERT_TRUE (display.VinstantiateContainerGUIComponent());
    VBorelineDSPDeviceGUIComponent* dsp = nullptr;
    VBorelineMiniDeviceGUIComponent* other = nullptr;
    for (int i = 0; i < display.VgetChildCount(); ++i)
    {
        auto* view = dynamic_cast<VGUIComponent*> (display.VgetChild (i));
        if (view != nullptr && view->VgetModelObject() == device)
            dsp = dynamic_cast<VBorelineDSPDeviceGUIComponent*> (view);
        if (view != nullptr && view->VgetModelObject() == panel)
            other = dynamic_cast<VBorelineMiniDeviceGUIComponent*> (view);
    }
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (other, nullptr);
    display.VguiComponentSelectRequestHandler (dsp);
    display.VguiComponentMultipleSelectRequestHandler (other);

    VLogCapture log (4);
    display.VcopyValueToPreset (3);
    EXPECT_TRUE (device->VhasPreset (3));
    EXPECT_TRUE (log.contains ("VBorelineDeviceGUIComponent::VcopyValueToPreset: Invalid data model"));
    display.VremovePreset (3);
    EXPECT_FALSE (device->VhasPreset (3));
    EXPECT_TRUE (log.contains ("VBorelineDeviceGUIComponent::VremovePreset: Invalid data model"));
}

// The display's preset marks reach the block of a DSP device through its device, and
// skip a block whose device holds no DSP design.
TEST_F (VDeviceBlockTest, TheDisplaysPresetMarksFollowTheBlocksDevice)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Hall");
    auto* panel = newDevice<VBorelineMiniDevice> (700110, "Panel");
    ASSERT_TRUE (device != nullptr && panel != nullptr);
    device->VsetGUIObjectTypeID (400002);
    panel->VsetGUIObjectTypeID (400003);
    VSelectableDisplay display (project.get());
    ASSERT_TRUE (display.VinstantiateContainerGUIComponent());
    VGUIComponent* dsp = nullptr;
    VGUIComponent* other = nullptr;
    for (int i = 0; i < display.VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIComponent*> (display.VgetChild (i)))
            (view->VgetModelObject() == device ? dsp : other) = view;
    ASSERT_TRUE (dsp != nullptr && other != nullptr);
    display.VguiComponentSelectRequestHandler (dsp);
    VLogCapture log (4);
    display.VcopyValueToPreset (3);
    ASSERT_TRUE (device->VhasPreset (3));

    display.VshowPresetMembership (3);
    EXPECT_TRUE (dsp->VgetPresetMemberMark());
    EXPECT_FALSE (other->VgetPresetMemberMark());
    display.VshowPresetMembership (4);
    EXPECT_FALSE (dsp->VgetPresetMemberMark());
    display.VshowPresetMembership (3);
    display.VshowPresetMembership (1000);
    EXPECT_FALSE (dsp->VgetPresetMemberMark());

    dsp->VsetPresetDataMark (true);
    display.VupdatePresetIndicators();
    EXPECT_FALSE (dsp->VgetPresetDataMark()) << "no module of the device has a third-party configuration";
}

//==============================================================================
// Design entries follow the definition's flags the other way round: EXPORT_DSG brings
// the imports, IMPORT_DSG the export.
TEST_F (VDeviceBlockTest, DesignEntriesFollowTheCrossedFlags)
{
    auto* macOnly = newDevice<VBorelineDSPDevice> (macOnlyType, "Import only"); // EXPORT_DSG alone
    auto* both = newDevice<VBorelineDSPDevice> (bothMapsType, "Both");
    ASSERT_NE (macOnly, nullptr);
    ASSERT_NE (both, nullptr);
    secondLineUnit (0x71, "Source", true);

    auto entries = menuOf (block (macOnly));
    ASSERT_NE (findEntry (entries, 53), nullptr);
    EXPECT_EQ (findEntry (entries, 53)->text, "Import Device Design from File ...");
    EXPECT_NE (findEntry (entries, 54), nullptr);
    for (const auto& entry : entries)
        EXPECT_TRUE (entry.text.isNotEmpty()) << entry.id;
    EXPECT_EQ (findEntry (entries, 55), nullptr);
    EXPECT_EQ (findEntry (entries, 52), nullptr); // no template for the model
    entries = menuOf (block (both));
    EXPECT_NE (findEntry (entries, 55), nullptr);
}

// Export (55) and import (53): Yes/No first, the file's folder remembered, success and
// failure messages; the exported design imports into a device without a schematic.
TEST_F (VDeviceBlockTest, ADesignExportedImportsIntoAnotherDevice)
{
    auto* source = newDevice<VBorelineDSPDevice> (bothMapsType, "Source");
    auto* target = newDevice<VBorelineDSPDevice> (bareType, "Target");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_EQ (target->VgetChildCount(), 0);
    auto& sourceView = block (source);
    auto& targetView = block (target);

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("designs");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("hall.sxml");
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    sourceView.VperformPopupAction (55);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (prompts.service.prompts.back().text, message (137));
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folder);

    // Answering No opens nothing.
    const auto asked = prompts.service.fileRequests.size();
    prompts.service.VqueueAlertAnswer (1);
    targetView.VperformPopupAction (53);
    EXPECT_EQ (prompts.service.fileRequests.size(), asked);
    EXPECT_EQ (prompts.service.prompts.back().text, message (138));

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    targetView.VperformPopupAction (53);
    EXPECT_EQ (prompts.service.prompts.back().text, message (141));
    EXPECT_EQ (listener.callsOf (21).size(), 1u);
    ASSERT_EQ (target->VgetChildCount(), 1);

    auto typesOf = [] (VBorelineDSPDevice& d) {
        juce::Array<int32_t> types;
        auto* schematic = d.VgetSchematic();
        for (int i = 0; schematic != nullptr && i < schematic->VgetChildCount(); ++i)
            types.add (schematic->VgetChild (i)->VgetObjectTypeID());
        return types;
    };
    EXPECT_FALSE (typesOf (*source).isEmpty());
    EXPECT_EQ (typesOf (*target), typesOf (*source));

    // A file that cannot be written reports 136.
    prompts.service.VqueueFileAnswer (folder.getChildFile ("missing").getChildFile ("x.sxml"));
    prompts.service.VqueueAlertAnswer (0);
    sourceView.VperformPopupAction (55);
    EXPECT_EQ (prompts.service.prompts.back().text, message (136));
}

// A fixed-architecture device refuses an unsigned file (142) and a missing one (395)
// and imports nothing.
TEST_F (VDeviceBlockTest, AFixedArchitectureDeviceRefusesUnsignedOrMissingFiles)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
    ASSERT_TRUE (library.VloadLibraryText (juce::String (blockDefinitions).replace ("\"700033\"", "\"700034\"")
                                               .replace ("T_BLOCK_BARE", "T_BLOCK_FIXED")
                                               .replace ("EXPORT_DSG=", "FIXED_ARCHI=\"TRUE\" EXPORT_DSG="),
                                           "test"));
    auto* source = newDevice<VBorelineDSPDevice> (bothMapsType, "Source");
    auto* fixed = newDevice<VBorelineDSPDevice> (700034, "Fixed");
    ASSERT_NE (fixed, nullptr);
    ASSERT_TRUE (fixed->VisFixedArchitecture());
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("plain.sxml");
    ASSERT_TRUE (source->VexportSchematic (file));
    auto& view = block (fixed);

    struct Case { juce::File file; int shown; };
    const Case cases[] = { { file, 142 }, { file.getSiblingFile ("gone.sxml"), 395 } };
    for (const auto& c : cases)
    {
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.VqueueFileAnswer (c.file);
        prompts.service.VqueueAlertAnswer (0);
        view.VperformPopupAction (53);
        EXPECT_EQ (prompts.service.prompts.back().text, message (c.shown));
        EXPECT_EQ (fixed->VgetChildCount(), 0);
    }
    EXPECT_TRUE (listener.callsOf (21).empty());
}

//==============================================================================
// Import from a physical device (dialog 2): Cancel reads no index; an offline unit
// shows 284; a unit without schematic data logs its line and shows 136; the work
// file never outlives the attempt.
TEST_F (VDeviceBlockTest, ImportFromAPhysicalDeviceChecksTheChoiceAndTheUnit)
{
    auto* device = newDevice<VBorelineDSPDevice> (macOnlyType, "Hall");
    ASSERT_NE (device, nullptr);
    secondLineUnit (0x81, "Offline", false);
    secondLineUnit (0x82, "Empty", true);
    auto& view = block (device);
    menuOf (view);
    ASSERT_EQ (view.VgetImportSourceIDs(), juce::Array<uint64_t> ({ 0x81, 0x82 }));

    view.VperformPopupAction (54);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, 2);
    EXPECT_EQ (dialogs.launcher.launches.back().title, caption (546));
    auto& choice = *VAsyncUserSelectionDialog::VgetInstance();
    EXPECT_EQ (choice.VgetChoiceBox().getNumItems(), 2);
    EXPECT_EQ (choice.VgetChoiceBox().getItemText (0), "Offline <00-11-22-33-44-81>");

    // Cancel: result 1 with index -1 reads nothing.
    dialogs.launcher.VpressCloseButton();
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_FALSE (VisModalDialogResultListener (&view));

    auto pick = [&] (int index) {
        view.VperformPopupAction (54);
        choice.VgetChoiceBox().setSelectedItemIndex (index, juce::sendNotificationSync);
        choice.VgetOkButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    prompts.service.VqueueAlertAnswer (0);
    pick (0);
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, message (284));

    VLogCapture log (1);
    prompts.service.VqueueAlertAnswer (0);
    pick (1);
    EXPECT_EQ (prompts.service.prompts.back().text, message (136));
    EXPECT_TRUE (log.contains ("VBorelineDSPPhysicalDevice::VexportDeviceSchamaticAndPresetToFile: cannot obtain device schematic or preset data. operation aborted!"));
    EXPECT_FALSE (VBorelineDeviceGUIComponent::VgetImportWorkFile (0x82).exists());
    EXPECT_EQ (device->VgetChildCount(), 1);
}

// A unit whose proxy holds a design (here the design compiled for it) is read into
// the work file, the design is imported from it and the work file is removed.
TEST_F (VDeviceBlockTest, ADesignReadFromAUnitReplacesTheDevicesDesign)
{
    auto* source = newDevice<VBorelineDSPDevice> (bothMapsType, "Source");
    auto* target = newDevice<VBorelineDSPDevice> (bareType, "Target");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    RecordingProxy<VBorelineDSPDeviceProxy>* proxy = nullptr;
    secondLineUnit (0x91, "Unit", true, "T-PHYS", &proxy);
    ASSERT_TRUE (source->VattachPhysicalDevice (0x91));
    ASSERT_TRUE (compile (*source).result);

    // The proxy holds what the unit would report: the compiled netlist and schematic.
    auto* compiled = source->VgetCompiledNetlist();
    ASSERT_NE (compiled, nullptr);
    uint32_t size = 0;
    const auto* bytes = compiled->VgetUsedNetlistBuffer (size);
    auto& netlist = proxy->VgetCachedNetlist();
    ASSERT_TRUE (netlist.VinitializeNetlistHeader (0x91, compiled->VgetCoreCount()));
    ASSERT_TRUE (netlist.VloadFromMemoryBuffer (bytes, size));
    auto* schematic = source->VgetCompiledSchematic();
    proxy->VgetCachedSchematic().VsetData (schematic->VgetData(), schematic->VgetDataSize());

    auto& view = block (target);
    menuOf (view);
    ASSERT_EQ (view.VgetImportSourceIDs(), juce::Array<uint64_t> ({ 0x91 }));
    view.VperformPopupAction (54);
    prompts.service.VqueueAlertAnswer (0);
    auto& choice = *VAsyncUserSelectionDialog::VgetInstance();
    choice.VgetOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, message (285));
    EXPECT_EQ (target->VgetChildCount(), 1);
    EXPECT_EQ (listener.callsOf (21).size(), 1u);
    EXPECT_FALSE (VBorelineDeviceGUIComponent::VgetImportWorkFile (0x91).exists());
}

// A template import (52, dialog 3) is announced only when a design arrived: not after
// the window was closed, not after a failed import (whose own message the dialog
// showed), and message 141 after a design that did.
TEST_F (VDeviceBlockTest, ATemplateImportIsAnnouncedOnlyWhenItSucceeded)
{
    // A first-line processor of the model with a schematic from a template of ours.
    VUtility::VScopedTestResource schematicTemplate ("T_BlockSchematic_xml", "<PELORA><SCHEMATIC/></PELORA>");
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
    ASSERT_TRUE (library.VloadLibraryText ("<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"701010\""
                                           " NAME=\"T_FIRST\" PROCESSOR=\"MARWEN_DSP_P2\" PHYSICAL_MODEL=\"T-FIRST\""
                                           " MASTER_IO_CARD=\"CARD_MDSP_MASTER\" DSP_D_TYPE=\"1\" CHILD=\"T_BlockSchematic_xml\""
                                           " EXPORT_DSG=\"TRUE\" IMPORT_DSG=\"TRUE\" NUM_IN=\"8\" NUM_OUT=\"8\"/></LIBRARY></PELORA>",
                                           "test"));
    auto* source = newDevice<VMarwenDSPDevice> (701010, "Source");
    auto* target = newDevice<VMarwenDSPDevice> (701010, "Target");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    const auto folder = VSystemSettings::get().VgetDesignTemplateFolder();
    ASSERT_TRUE (folder.getChildFile ("Good").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Bad").createDirectory());
    ASSERT_TRUE (source->VexportSchematic (folder.getChildFile ("Good/design.xml")));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("Bad/design.xml"), "<not a design"));
    for (auto name : { "Good", "Bad" })
        ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile (juce::String (name) + "/preview.png"), "x"));
    ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"), "<DESIGN_LIST>"
        "<DESIGN NAME=\"Bad\" SUPPORTED_MODEL=\"(T_FIRST)\" DESIGN_CACHE_LOCATION=\"Bad/design.xml\" IMAGE_CACHE_LOCATION=\"Bad/preview.png\"/>"
        "<DESIGN NAME=\"Good\" SUPPORTED_MODEL=\"(T_FIRST)\" DESIGN_CACHE_LOCATION=\"Good/design.xml\" IMAGE_CACHE_LOCATION=\"Good/preview.png\"/>"
        "</DESIGN_LIST>"));
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());

    auto& view = block (target);
    ASSERT_NE (findEntry (menuOf (view), 52), nullptr);
    auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
    auto open = [&] {
        prompts.service.VqueueAlertAnswer (0);
        view.VperformPopupAction (52);
        ASSERT_FALSE (dialogs.launcher.launches.empty());
        EXPECT_EQ (dialogs.launcher.launches.back().dialogID, 3);
        EXPECT_EQ (dialogs.launcher.launches.back().title, caption (854));
    };
    auto okWith = [&] (const juce::String& name) {
        auto& section = dialog->VgetScreen()->VgetSection();
        for (int i = 0; i < 3; ++i)
        {
            section.VselectItem (i);
            if (section.VgetSelectedPath().endsWith (name + "/design.xml"))
                break;
        }
        ASSERT_TRUE (section.VgetSelectedPath().endsWith (name + "/design.xml"));
        dialog->VgetOkButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    open();
    const auto shown = prompts.service.prompts.size();
    dialogs.launcher.VpressCloseButton();
    EXPECT_EQ (prompts.service.prompts.size(), shown);

    open();
    prompts.service.VqueueAlertAnswer (0);
    okWith ("Bad");
    ASSERT_EQ (prompts.service.prompts.size(), shown + 2);
    EXPECT_NE (prompts.service.prompts.back().text, message (141));

    open();
    prompts.service.VqueueAlertAnswer (0);
    okWith ("Good");
    EXPECT_EQ (prompts.service.prompts.back().text, message (141));
    EXPECT_EQ (listener.callsOf (21).size(), 3u);
}

// The second-line DSP block marks a block holding values of the preset being edited.
TEST_F (VDeviceBlockTest, TheDSPBlockPaintsThePresetDataMark)
{
    auto* device = newDevice<VBorelineDSPDevice> (bothMapsType, "Hall");
    ASSERT_NE (device, nullptr);
    auto& view = block<VBorelineDSPDeviceGUIComponent> (device);
    EXPECT_NE (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (view), 6, 6), 0xffff0000u);
    view.VsetPresetDataMark (true);
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (view), 6, 6), 0xffff0000u);
    view.VsetDisplayMode (1, true);
    EXPECT_NE (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (view), 6, 6), 0xffff0000u);
}

// A block whose device holds no DSP design offers none of the DSP entries, and those
// actions, asked for anyway, neither ask nor open anything.
TEST_F (VDeviceBlockTest, ABlockWithoutADSPDesignIgnoresTheDSPActions)
{
    auto* panel = newDevice<VBorelineMiniDevice> (700110, "Panel");
    ASSERT_NE (panel, nullptr);
    auto& view = block<VBorelineMiniDeviceGUIComponent> (panel);
    const auto ids = idsOf (menuOf (view));
    for (int id : { 50, 51, 52, 53, 54, 55, 204, 401 })
    {
        EXPECT_FALSE (ids.contains (id)) << id;
        view.VperformPopupAction (id);
    }
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_TRUE (listener.callsOf (40).empty());
    EXPECT_FALSE (view.VcopyValueToPreset (1));
}
