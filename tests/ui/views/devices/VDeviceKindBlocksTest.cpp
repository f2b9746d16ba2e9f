// The first-line DSP and control blocks, the wall controller's block and logo, the
// platform, bridge, generic and 3rd party blocks and the Dante blocks with their
// control address dialog.
#include "model/devices/VSecondLineUnits.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VObjectDefinitionLibrary.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/thirdparty/VGenericDevice.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/object/VObjectPropertyTable.h"
#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "support/VViewRenderHarness.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"
#include "ui/views/devices/VDanteDeviceGUIComponent.h"
#include "ui/views/devices/VMarwenControlDeviceGUIComponent.h"
#include "ui/views/devices/VMarwenDeviceGUIComponent.h"
#include "ui/views/devices/VPendrelDeviceGUIComponent.h"
#include "ui/views/devices/VPhysicalDeviceDirectory.h"
#include "ui/views/devices/VPlainDeviceGUIComponents.h"
#include "ui/views/devices/VPopupMenuChoice.h"
#include "core/VPromptSilence.h"

#include <gtest/gtest.h>

using namespace VSecondLineTesting;

namespace
{
// A control device that can be mapped (series T-CTL-A and T-CTL-B) and Dante devices with both maps, with the control
// map only and with the configuration map only.
const char* const kindBlockDefinitions =
    "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>"
    "<DEFINITION ID=\"701013\" NAME=\"T_CTL\" DESC=\"Test panel\" PROCESSOR=\"CONTROL_CPU_P1\" PHYSICAL_MODEL=\"T-CTL\""
    " SERIES_MODEL=\"T-CTL-A T-CTL-B\" MASTER_IO_CARD=\"CARD_MCTL_MASTER\" CONF_MAP=\"TRUE\"/>"
    "<DEFINITION ID=\"900003\" NAME=\"T_DANTE_BOTH\" MASTER_IO_CARD=\"CARD_DANTE_GENERIC_MASTER\" DANTE=\"TRUE\""
    " CONF_MAP=\"TRUE\" CTL_MAP=\"TRUE\"/>"
    "<DEFINITION ID=\"900004\" NAME=\"T_DANTE_CTL\" MASTER_IO_CARD=\"CARD_DANTE_GENERIC_MASTER\" CTL_MAP=\"TRUE\"/>"
    "</LIBRARY></PELORA>";

constexpr int32_t kindDSPType = 701008;       // first-line DSP "MDSP-816"
constexpr int32_t kindControlType = 701013;
constexpr int32_t kindWallType = 701021;      // wall controller "MWC-8": control map only
constexpr int32_t kindMappedWallType = 701026;      // "MWD-4", made mappable by the test
constexpr int32_t kindPresetDSPType = 701023;       // first-line "QDP-IO-XLR": its design holds modules
constexpr int32_t kindDanteBothType = 900003, kindDanteControlType = 900004, kindDanteConfigType = 900001;

/** The physical devices the blocks see: by model name, and Dante ones by their Dante
    manufacturer and model identifiers. */
class KindDirectory : public VPhysicalDeviceDirectory
{
public:
    KindDirectory()  { Vinstall (this); }
    ~KindDirectory() override { Vinstall (nullptr); }

    void add (const juce::String& model, VPhysicalDevice& device) { byModel.push_back ({ model, &device }); }
    void addDante (uint64_t manufacturer, uint64_t model, VPhysicalDevice& device)
    {
        dante.push_back ({ { manufacturer, model }, &device });
    }

    bool VgetDeviceIDsByModelName (const juce::String& modelName, juce::Array<uint64_t>& ids) override
    {
        bool any = false;
        for (auto& e : byModel)
            if (e.first == modelName)
            {
                ids.add (e.second->VgetDeviceID());
                any = true;
            }
        return any;
    }

    bool VgetDanteDeviceIDs (uint64_t manufacturer, uint64_t model, juce::Array<uint64_t>& ids) override
    {
        bool any = false;
        for (auto& e : dante)
            if (manufacturer != 0 && model != 0 && e.first == std::make_pair (manufacturer, model))
            {
                ids.add (e.second->VgetDeviceID());
                any = true;
            }
        return any;
    }

    bool VgetAllDanteDeviceIDs (juce::Array<uint64_t>& ids) override
    {
        for (auto& e : dante)
            ids.add (e.second->VgetDeviceID());
        return ! dante.empty();
    }

    VPhysicalDevice* VgetPhysicalDevice (uint64_t deviceID) override
    {
        for (auto& e : byModel)
            if (e.second->VgetDeviceID() == deviceID)
                return e.second;
        for (auto& e : dante)
            if (e.second->VgetDeviceID() == deviceID)
                return e.second;
        return nullptr;
    }

private:
    std::vector<std::pair<juce::String, VPhysicalDevice*>> byModel;
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, VPhysicalDevice*>> dante;
};

struct KindMenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false;
    juce::String parent;
};

void kindFlatten (const juce::PopupMenu& menu, std::vector<KindMenuEntry>& out, const juce::String& parent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, parent });
        if (item.subMenu != nullptr)
            kindFlatten (*item.subMenu, out, item.text);
    }
}

const KindMenuEntry* kindFind (const std::vector<KindMenuEntry>& entries, int id)
{
    for (const auto& e : entries)
        if (e.id == id && id != 0)
            return &e;
    return nullptr;
}

const KindMenuEntry* kindFindText (const std::vector<KindMenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

juce::String kindCaption (int n) { return VUtility::VgetCaptionText (n); }
juce::String kindMessage (int n) { return VUtility::VgetMessageText (n); }

/** The device's XML as the project file holds it. */
juce::String kindSavedXml (VComponent& device)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (device.VsaveXML (out, 0, nullptr, nullptr));
    return out.toString();
}
} // namespace

class VDeviceKindBlocksTest : public VSecondLineDeviceTest
{
protected:
    void SetUp() override
    {
        VSecondLineDeviceTest::SetUp();
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
        ASSERT_TRUE (library.VloadLibraryText (kindBlockDefinitions, "test"));
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        previousChooser = VPopupMenuChoice::Vinstall ([this] (const juce::PopupMenu& menu) {
            shownMenus.emplace_back();
            kindFlatten (menu, shownMenus.back());
            if (auto meanwhile = std::exchange (whileMenuIsShown, nullptr))
                meanwhile();
            return menuAnswer;
        });
    }

    void TearDown() override
    {
        VPopupMenuChoice::Vinstall (previousChooser);
        blocks.clear();
        VdeleteAllDialogs();
        VSystemSettings::get().superUser = false;
        VSecondLineDeviceTest::TearDown();
    }

    template <class Block>
    Block& block (VComponent* model, int width = 200, int height = 300)
    {
        auto* view = new Block (model);
        blocks.emplace_back (view);
        view->VobjectInitialize();
        view->VaddGUIComponentListener (&listener);
        view->VsetDisplayMode (0, true);
        view->VsetComponentSize (width, height);
        view->VrefreshFromDataModel();
        return *view;
    }

    std::vector<KindMenuEntry> menuOf (VGUIComponent& view)
    {
        juce::PopupMenu menu;
        EXPECT_TRUE (view.VaddPopupMenuItems (menu));
        std::vector<KindMenuEntry> entries;
        kindFlatten (menu, entries);
        return entries;
    }

    /** Sets the options a first-line DSP device keeps in its XML. */
    static void setOptions (VMarwenDSPDevice& device, bool web, bool schedule, bool controller)
    {
        juce::MemoryOutputStream out;
        out << "<MARWEN_DSP_DEVICE";
        ASSERT_TRUE (device.VsaveXMLAttribute (out, nullptr, nullptr));
        out << "/>";
        auto xml = juce::parseXML (out.toString());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("WEB_OPTION", web ? "TRUE" : "FALSE");
        xml->setAttribute ("SCHEDULE_OPTION", schedule ? "TRUE" : "FALSE");
        xml->setAttribute ("CONTROLLER_OPTION", controller ? "TRUE" : "FALSE");
        ASSERT_TRUE (device.VloadXMLAttribute (*xml));
    }

    /** A first-line unit of the model with the MAC 00-11-22-33-44-<id>. */
    VPhysicalDevice& firstLineUnit (uint64_t id, const char* name, const juce::String& model, bool online = true)
    {
        RecordingProxy<VMarwenDeviceProxy>* proxy = nullptr;
        auto& unit = units.add<VMarwenPhysicalDevice, VMarwenDeviceProxy, VMarwenDeviceID> (id, name, online, &proxy);
        const uint8_t mac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t) id };
        proxy->VgetIdentity()->VsetMAC (mac);
        proxy->VgetIdentity()->VsetModelName (model);
        directory.add (model, unit);
        return unit;
    }

    VDanteDevice* newDante (int32_t type, const juce::String& name, uint64_t manufacturer = 0, uint64_t model = 0)
    {
        auto* device = new VDanteDevice();
        device->VsetDanteIdentifiers (manufacturer, model);
        device->VsetParent (project.get());
        device->VsetObjectTypeID (type);
        device->VobjectInitialize();
        device->VreConstructIOPointsFromDefinition();
        device->VsetName (name);
        project->VaddChild (device);
        return device;
    }

    VConsoleDeviceIPMappingDialog& addressDialog() { return *VConsoleDeviceIPMappingDialog::VgetInstance(); }

    /** Ends the open control address dialog with "Ok" after the user entered `text`. */
    void enterAddress (const juce::String& text)
    {
        addressDialog().VgetScreen()->VsetMappingData (text, nullptr, nullptr);
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (VConsoleDeviceIPMappingDialog::okResult));
    }

    KindDirectory directory;
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    VRecordingViewListener listener;
    std::vector<std::unique_ptr<VGUIComponent>> blocks;
    VPopupMenuChoice::Chooser previousChooser;
    std::vector<std::vector<KindMenuEntry>> shownMenus;
    int menuAnswer = 0;
    /** Runs once while the next menu is up, before it answers. */
    std::function<void()> whileMenuIsShown;
};

//==============================================================================
// The DSP block's buttons: each shown one costs 20 pixels and they stack upwards
// from 12 pixels above the bottom edge, controller first; a new option appears at
// the next model change, in its place.
TEST_F (VDeviceKindBlocksTest, DSPButtonsFollowTheOptionsAndStackFromTheBottom)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindDSPType, "Main");
    ASSERT_NE (dsp, nullptr);
    setOptions (*dsp, true, false, true);
    auto& view = block<VMarwenDSPDeviceGUIComponent> (dsp, 200, 300);
    using B = VMarwenDSPDeviceGUIComponent;

    EXPECT_EQ (view.VgetBaseExtraHeight(), 40);
    const int x = (view.getWidth() - 90) / 2;
    const int height = view.getHeight();
    EXPECT_TRUE (view.VisButtonShown (B::webButton));
    EXPECT_TRUE (view.VisButtonShown (B::controllerButton));
    EXPECT_FALSE (view.VisButtonShown (B::schedulerButton));
    EXPECT_EQ (view.VgetButton (B::controllerButton).getBounds(), juce::Rectangle<int> (x, height - 32, 90, 20));
    EXPECT_EQ (view.VgetButton (B::webButton).getBounds(), juce::Rectangle<int> (x, height - 52, 90, 20));
    EXPECT_EQ (view.VgetButton (B::webButton).getParentComponent(), &view);
    EXPECT_EQ (view.VgetButton (B::schedulerButton).getParentComponent(), nullptr);
    EXPECT_EQ (view.VgetButton (B::webButton).getButtonText(), kindCaption (718));
    EXPECT_EQ (view.VgetButton (B::webButton).getTooltip(), VUtility::VgetTooltipText (34));
    EXPECT_EQ (view.VgetButton (B::webButton).findColour (juce::TextButton::buttonColourId), juce::Colour (0xffbfc6cdu));
    const int minimumBefore = view.VgetMinimumHeight();

    dsp->VsetScheduleOption (true);
    EXPECT_FALSE (view.VisButtonShown (B::schedulerButton));   // not before the model tells
    dsp->VsendChangeMessage();
    dsp->dispatchPendingMessages();
    EXPECT_TRUE (view.VisButtonShown (B::schedulerButton));
    EXPECT_EQ (view.VgetBaseExtraHeight(), 60);
    EXPECT_EQ (view.VgetMinimumHeight(), minimumBefore + 20);
    const int h = view.getHeight();
    EXPECT_EQ (view.VgetButton (B::controllerButton).getY(), h - 32);
    EXPECT_EQ (view.VgetButton (B::schedulerButton).getY(), h - 52);
    EXPECT_EQ (view.VgetButton (B::webButton).getY(), h - 72);

    // Buttons and entries 56 to 58 ask for the editors of kinds 0, 1 and 2.
    view.VgetButton (B::schedulerButton).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    view.VperformPopupAction (56);
    view.VperformPopupAction (58);
    const auto opened = listener.callsOf (20);
    ASSERT_EQ (opened.size(), 3u);
    EXPECT_EQ (opened[0].numbers, std::vector<int> { 1 });
    EXPECT_EQ (opened[1].numbers, std::vector<int> { 0 });
    EXPECT_EQ (opened[2].numbers, std::vector<int> { 2 });
    EXPECT_EQ (opened[0].view, &view);

    // The menu offers the three editors whatever the mode.
    view.VsetDisplayMode (1, false);
    const auto entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 56), nullptr);
    EXPECT_EQ (kindFind (entries, 56)->text, VUtility::VgetTooltipText (34));
    EXPECT_NE (kindFind (entries, 57), nullptr);
    EXPECT_NE (kindFind (entries, 58), nullptr);
    EXPECT_EQ (kindFind (entries, 41), nullptr);
}

// The touch-panel button lists the linked control devices in a menu that is
// waited for; the device's own panel opens as kind 4 for the block, another
// device's as kind 3 for a view of that device.
TEST_F (VDeviceKindBlocksTest, TouchPanelChoiceOpensThePanelDesignOfTheChosenDevice)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindDSPType, "Main");
    auto* panel = newDevice<VMarwenControlDevice> (kindControlType, "Lobby");
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (panel, nullptr);
    auto& view = block<VMarwenDSPDeviceGUIComponent> (dsp);
    using B = VMarwenDSPDeviceGUIComponent;
    EXPECT_FALSE (view.VisButtonShown (B::touchPanelButton));

    // The device's own control device, as a project file brings it, first in the list.
    auto xml = juce::parseXML (kindSavedXml (*dsp));
    ASSERT_NE (xml, nullptr);
    xml->addChildElement (new juce::XmlElement ("MARWEN_CONTROL_DEVICE"));
    xml->getChildElement (xml->getNumChildElements() - 1)->setAttribute ("DEF_ID", 701012);
    ASSERT_TRUE (dsp->VloadXML (*xml));
    ASSERT_NE (dsp->VgetControlDevice(), nullptr);
    dsp->VresolveLinkedControlDevices();
    ASSERT_TRUE (dsp->VaddControlDevice (panel));
    dsp->dispatchPendingMessages();
    ASSERT_TRUE (view.VisButtonShown (B::touchPanelButton));
    ASSERT_EQ (dsp->VgetLinkedControlDeviceIDs().getFirst(), VMarwenDSPDevice::ownControlDeviceID);

    struct Case { int answer; int kind; bool ownBlock; };
    const Case cases[] = { { 0, -1, false }, { 3, -1, false }, { 1, 4, true }, { 2, 3, false } };
    for (const auto& c : cases)
    {
        menuAnswer = c.answer;
        listener.calls().clear();
        view.buttonClicked (&view.VgetButton (B::touchPanelButton));
        const auto opened = listener.callsOf (20);
        if (c.kind < 0)
        {
            EXPECT_TRUE (opened.empty()) << c.answer;
            continue;
        }
        ASSERT_EQ (opened.size(), 1u) << c.answer;
        EXPECT_EQ (opened[0].numbers, std::vector<int> { c.kind });
        // Kind 3 names a view of the chosen control device, not the DSP block.
        EXPECT_EQ (opened[0].view == &view, c.ownBlock) << c.answer;
    }
    ASSERT_EQ (shownMenus.size(), 4u);
    ASSERT_EQ (shownMenus[0].size(), 2u);
    EXPECT_EQ (shownMenus[0][0].id, 1);
    EXPECT_EQ (shownMenus[0][1].id, 2);
    EXPECT_EQ (shownMenus[0][1].text, kindCaption (826) + "Lobby");
}

// The menu waits in a loop of its own: the system's quit waits for it as for an open
// box, and a choice made after the quit began opens nothing.
TEST_F (VDeviceKindBlocksTest, TouchPanelChoiceMadeAfterTheSystemsQuitBeganOpensNothing)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindDSPType, "Main");
    auto* panel = newDevice<VMarwenControlDevice> (kindControlType, "Lobby");
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (panel, nullptr);
    auto* view = &block<VMarwenDSPDeviceGUIComponent> (dsp);
    ASSERT_TRUE (dsp->VaddControlDevice (panel));
    dsp->dispatchPendingMessages();
    ASSERT_TRUE (view->VisButtonShown (VMarwenDSPDeviceGUIComponent::touchPanelButton));
    // Chosen before the quit, "Lobby" opens its panel design.
    menuAnswer = 1;
    view->buttonClicked (&view->VgetButton (VMarwenDSPDeviceGUIComponent::touchPanelButton));
    ASSERT_EQ (listener.callsOf (20).size(), 1u);

    int openWhileShown = -1;
    whileMenuIsShown = [&openWhileShown] {
        openWhileShown = VPromptSilence::VgetOpenCount();
        VPromptSilence::Vsilence (true);
    };
    const juce::ScopeGuard speakAgain { [] { VPromptSilence::Vsilence (false); } };
    listener.calls().clear();
    view->buttonClicked (&view->VgetButton (VMarwenDSPDeviceGUIComponent::touchPanelButton));

    EXPECT_EQ (shownMenus.size(), 2u);
    EXPECT_EQ (openWhileShown, 1);
    EXPECT_EQ (VPromptSilence::VgetOpenCount(), 0);
    EXPECT_TRUE (listener.callsOf (20).empty());
}

// The display's preset walk over a selected first-line DSP block stores and
// removes the preset in its device through the block; another model is logged.
TEST_F (VDeviceKindBlocksTest, PresetRequestsReachTheFirstLineDSPDeviceThroughItsBlock)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindPresetDSPType, "Main");
    ASSERT_NE (dsp, nullptr);
    auto& view = block<VMarwenDSPDeviceGUIComponent> (dsp);
    EXPECT_TRUE (view.VcopyValueToPreset (3));
    EXPECT_TRUE (dsp->VhasPreset (3));
    EXPECT_TRUE (view.VremovePreset (3));
    EXPECT_FALSE (dsp->VhasPreset (3));

    auto* wall = newDevice<VPendrelDevice> (kindWallType, "Wall");
    ASSERT_NE (wall, nullptr);
    auto& wrong = block<VMarwenDSPDeviceGUIComponent> (wall);
    VLogCapture log (4);
    EXPECT_FALSE (wrong.VcopyValueToPreset (1));
    EXPECT_FALSE (wrong.VremovePreset (1));
    EXPECT_TRUE (log.contains (VMarwenDSPDeviceGUIComponent::copyInvalidText));
    EXPECT_TRUE (log.contains (VMarwenDSPDeviceGUIComponent::removeInvalidText));
}

//==============================================================================
// The control block: linking a project DSP device puts the control device in both
// of its lists and marks it modified; the same entry again unlinks. Mapping and
// linking share "Map Physical Device ..." when both are filled.
TEST_F (VDeviceKindBlocksTest, ControlBlockLinksAndUnlinksProjectDSPDevices)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindDSPType, "Main");
    auto* panel = newDevice<VMarwenControlDevice> (kindControlType, "Lobby");
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (panel, nullptr);
    firstLineUnit (0x41, "Panel A", "T-CTL-A");
    firstLineUnit (0x42, "Panel B", "T-CTL-B", false);
    auto& view = block<VMarwenControlDeviceGUIComponent> (panel);

    auto entries = menuOf (view);
    const auto* link = kindFind (entries, 2000001);
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->text, "Main (" + dsp->VgetDefinition()->VgetDescription() + ")");
    EXPECT_EQ (link->parent, kindCaption (828));
    EXPECT_FALSE (link->ticked);
    ASSERT_NE (kindFind (entries, 1000001), nullptr);
    EXPECT_EQ (kindFind (entries, 1000001)->text, "Panel A (T-CTL-A) <00-11-22-33-44-41>");
    EXPECT_EQ (kindFind (entries, 1000002)->text, "Panel B (T-CTL-B) <00-11-22-33-44-42> [OFF]");
    EXPECT_EQ (kindFind (entries, 1000001)->parent, kindCaption (827));
    ASSERT_NE (kindFindText (entries, kindCaption (827)), nullptr);
    EXPECT_EQ (kindFindText (entries, kindCaption (827))->parent, kindCaption (246));
    EXPECT_EQ (kindFind (entries, 61), nullptr);   // SUPER_USER off

    dsp->VsetModified (false);
    view.VperformPopupAction (2000001);
    EXPECT_TRUE (dsp->VisControlDeviceLinked (panel));
    EXPECT_TRUE (dsp->VgetLinkedControlDeviceIDs().contains (panel->VgetObjectID()));
    EXPECT_TRUE (dsp->VisModified());
    EXPECT_TRUE (kindFind (menuOf (view), 2000001)->ticked);

    view.VperformPopupAction (2000001);
    EXPECT_FALSE (dsp->VisControlDeviceLinked (panel));
    EXPECT_FALSE (dsp->VgetLinkedControlDeviceIDs().contains (panel->VgetObjectID()));
    EXPECT_FALSE (kindFind (menuOf (view), 2000001)->ticked);

    // Mapping: the chosen candidate binds, choosing it again unbinds.
    menuOf (view);
    view.VperformPopupAction (1000001);
    EXPECT_EQ (panel->VgetMappedDeviceID(), 0x41u);
    EXPECT_TRUE (kindFind (menuOf (view), 1000001)->ticked);
    view.VperformPopupAction (1000001);
    EXPECT_EQ (panel->VgetMappedDeviceID(), 0u);

    // Bad indexes are logged at level 4 and change nothing.
    VLogCapture log (4);
    view.VperformPopupAction (2000009);
    view.VperformPopupAction (1000009);
    EXPECT_EQ (log.count (VMarwenControlDeviceGUIComponent::unableToMapText), 2);
    EXPECT_EQ (panel->VgetMappedDeviceID(), 0u);
}

TEST_F (VDeviceKindBlocksTest, ControlBlockPlacesItsSubMenusByWhatThereIs)
{
    auto* panel = newDevice<VMarwenControlDevice> (kindControlType, "Lobby");
    ASSERT_NE (panel, nullptr);
    auto& view = block<VMarwenControlDeviceGUIComponent> (panel);

    // Neither: "Map Physical Device ..." holds the disabled "No Device Available.".
    auto entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 1000), nullptr);
    EXPECT_FALSE (kindFind (entries, 1000)->enabled);
    EXPECT_EQ (kindFind (entries, 1000)->parent, kindCaption (246));

    // DSP devices only: the linking list stands alone.
    newDevice<VMarwenDSPDevice> (kindDSPType, "Main");
    entries = menuOf (view);
    EXPECT_EQ (kindFind (entries, 1000), nullptr);
    EXPECT_EQ (kindFind (entries, 2000001)->parent, kindCaption (828));
    EXPECT_EQ (kindFindText (entries, kindCaption (246)), nullptr);

    // With SUPER_USER the panel design can be exported as "*.xml".
    VSystemSettings::get().superUser = true;
    entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 61), nullptr);
    EXPECT_EQ (kindFind (entries, 61)->text, "Export Universal Control Panel");
    const auto target = dataFolder().getChildFile ("exports").getChildFile ("panel.xml");
    target.getParentDirectory().createDirectory();
    prompts.service.VqueueFileAnswer (target);
    prompts.service.VqueueAlertAnswer (0);
    view.VperformPopupAction (61);
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_EQ (prompts.service.fileRequests[0].patterns, "*.xml");
    EXPECT_TRUE (prompts.service.fileRequests[0].forSaving);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, target.getParentDirectory());
    EXPECT_TRUE (target.existsAsFile());
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, kindMessage (137));
}

//==============================================================================
// The wall controller's logo as a property: a picture becomes the device's bitmap,
// a picture too large is refused with the reason and changes nothing, an empty name
// clears the logo.
TEST_F (VDeviceKindBlocksTest, TheLogoPropertyConvertsRefusesAndClears)
{
    auto* wall = newDevice<VPendrelDevice> (kindWallType, "Wall");
    ASSERT_NE (wall, nullptr);
    auto& view = block<VPendrelDeviceGUIComponent> (wall, 200, 200);

    auto writePicture = [] (const char* name, int w, int h) {
        juce::Image picture (juce::Image::ARGB, w, h, true);
        picture.clear (picture.getBounds(), juce::Colours::black);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        auto file = dataFolder().getChildFile (name);
        EXPECT_TRUE (VTestFiles::Vwrite (file, out.getData(), out.getDataSize()));
        return file.getFullPathName();
    };

    const auto logo = writePicture ("logo.png", 56, 20);
    EXPECT_TRUE (view.VupdateObjectProperty (208, logo));
    EXPECT_EQ (wall->VgetLogo(), logo);
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*> (wall->VgetLogoData (size));
    ASSERT_EQ (size, 1568);
    EXPECT_EQ (data[46 * 14 + 3], 0x0f);
    EXPECT_TRUE (wall->VisModified());

    VObjectPropertyTable table;
    ASSERT_TRUE (view.VfillObjectProperties (table, true, false));
    EXPECT_EQ (table.VgetEntry (208).VgetValue().toString(), logo);
    EXPECT_TRUE (table.VgetEntry (208).VisReadOnly());
    VObjectPropertyTable editable;
    ASSERT_TRUE (view.VfillObjectProperties (editable, true, true));
    EXPECT_FALSE (editable.VgetEntry (208).VisReadOnly());

    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (view.VupdateObjectProperty (208, writePicture ("wide.png", 113, 10)));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, kindMessage (476) + "112 X 112");
    EXPECT_EQ (wall->VgetLogo(), logo);
    EXPECT_EQ (wall->VgetLogoData (size), data);

    EXPECT_TRUE (view.VupdateObjectProperty (208, juce::String()));
    EXPECT_TRUE (wall->VgetLogo().isEmpty());
    EXPECT_EQ (wall->VgetLogoData (size), nullptr);
    // Nothing left to clear: no change, no question.
    EXPECT_FALSE (view.VupdateObjectProperty (208, juce::String()));
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

// In a block 120 x 100 the logo box is (15, 18, 90, 64): no dark pixel beyond x 104
// or y 81 is drawn.
TEST_F (VDeviceKindBlocksTest, TheLogoIsDrawnInsideItsBox)
{
    auto* wall = newDevice<VPendrelDevice> (kindWallType, "Wall");
    ASSERT_NE (wall, nullptr);
    juce::MemoryBlock dark (1568);
    dark.fillWith (0xff);
    wall->VsetLogoData (dark);
    auto& view = block<VPendrelDeviceGUIComponent> (wall, 120, 100);
    ASSERT_EQ (view.getWidth(), 120);
    ASSERT_EQ (view.getHeight(), 100);

    const auto image = VViewRenderHarness::Vrender (view);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 15, 18), 0xff000000u);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 104, 81), 0xff000000u);
    EXPECT_NE (VViewRenderHarness::Vargb (image, 105, 50), 0xff000000u);
    EXPECT_NE (VViewRenderHarness::Vargb (image, 50, 82), 0xff000000u);
}

TEST_F (VDeviceKindBlocksTest, WallControllerMapsBySeries)
{
    auto* definition = VDefinitionLibraryManager::VgetInstance().VgetDefinition (kindMappedWallType);
    ASSERT_NE (definition, nullptr);
    auto element = juce::parseXML ("<DEFINITION ID=\"701026\" NAME=\"MWD-4\" PROCESSOR=\"CONTROL_CPU_P1\""
                                   " PHYSICAL_MODEL=\"MWD-4\" SERIES_MODEL=\"T-WALL\" MASTER_IO_CARD=\"CARD_WALL_CTL_MASTER\""
                                   " CONF_MAP=\"TRUE\" CTL_MAP=\"TRUE\"/>");
    ASSERT_NE (definition->VloadXML (element.get()), 0);
    auto* wall = newDevice<VPendrelDevice> (kindMappedWallType, "Wall");
    ASSERT_NE (wall, nullptr);
    firstLineUnit (0x51, "Hall wall", "T-WALL");
    auto& view = block<VPendrelDeviceGUIComponent> (wall);
    auto entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 1000001), nullptr);
    EXPECT_EQ (kindFind (entries, 1000001)->text, "Hall wall (T-WALL) <00-11-22-33-44-51>");
    view.VperformPopupAction (1000001);
    EXPECT_EQ (wall->VgetMappedDeviceID(), 0x51u);
    VLogCapture log (4);
    view.VperformPopupAction (1000000 + 7);
    view.VperformPopupAction (1000);
    EXPECT_TRUE (log.contains (VPendrelDeviceGUIComponent::unableToMapText));
    EXPECT_TRUE (log.contains ("VPendrelDeviceGUIComponent->VperformPopupAction ID pressed : 1000"));
}

//==============================================================================
// The Dante block's control address: the entry shows the address, ticked; a bad
// address is refused with message 53 and the dialog comes back with the old one;
// an empty one clears; "Cancel" changes nothing; a good one is kept and saved.
TEST_F (VDeviceKindBlocksTest, DanteControlAddressDialogAcceptsRefusesAndClears)
{
    auto* dante = newDante (kindDanteBothType, "Stage");
    ASSERT_NE (dante, nullptr);
    ASSERT_TRUE (dante->VsetDeviceAddress ("192.168.1.20"));
    auto& view = block<VDanteDeviceGUIComponent> (dante);

    auto entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 999), nullptr);
    EXPECT_EQ (kindFind (entries, 999)->text, "(192.168.1.20) - Change IP setting ...");
    EXPECT_TRUE (kindFind (entries, 999)->ticked);
    EXPECT_EQ (kindFind (entries, 999)->parent, kindCaption (638));

    view.VperformPopupAction (999);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 100);
    EXPECT_EQ (dialogs.launcher.launches[0].title, kindCaption (640));
    EXPECT_EQ (addressDialog().getWidth(), 640);
    EXPECT_EQ (addressDialog().VgetMappingName(), "192.168.1.20");
    EXPECT_TRUE (VisModalDialogResultListener (&view));
    // Another dialog ending meanwhile neither ends nor answers this one.
    VbroadcastModalDialogResult (7, 0);
    EXPECT_TRUE (VisModalDialogResultListener (&view));
    EXPECT_EQ (dante->VgetDeviceAddress(), "192.168.1.20");

    // A bad address: message 53, and the dialog again with the old address.
    prompts.service.VqueueAlertAnswer (0);
    enterAddress ("300.1.1.1");
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, kindMessage (53));
    EXPECT_EQ (dante->VgetDeviceAddress(), "192.168.1.20");
    ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (addressDialog().VgetMappingName(), "192.168.1.20");

    // Cancel: nothing changes and the block stops listening.
    dante->VsetModified (false);
    addressDialog().VgetScreen()->VsetMappingData ("10.1.1.1", nullptr, nullptr);
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (1));
    EXPECT_EQ (dante->VgetDeviceAddress(), "192.168.1.20");
    EXPECT_FALSE (dante->VisModified());
    EXPECT_FALSE (VisModalDialogResultListener (&view));

    // A good address is kept, saved and marks the project modified.
    project->VsetModified (false);
    view.VperformPopupAction (999);
    enterAddress ("192.168.1.30");
    EXPECT_EQ (dante->VgetDeviceAddress(), "192.168.1.30");
    EXPECT_TRUE (kindSavedXml (*dante).contains ("MAPPED_CONTROL_IP=\"192.168.1.30\""));
    EXPECT_TRUE (project->VisModified());
    EXPECT_TRUE (dialogs.launcher.VgetOpenDialogs().empty());

    // An empty entry clears the address.
    view.VperformPopupAction (999);
    enterAddress ({});
    EXPECT_TRUE (dante->VgetDeviceAddress().isEmpty());
    const auto lines = view.VgetStatusLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[1].text, "Control IP : Not Defined");
    EXPECT_EQ (kindFind (menuOf (view), 999)->text, kindCaption (639));
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

// An address another device of the project uses: the project's messages, the dialog
// again, the old address kept.
TEST_F (VDeviceKindBlocksTest, DanteControlAddressInUseIsRefusedWithTheOtherDevicesName)
{
    auto* dante = newDante (kindDanteBothType, "Stage");
    auto* other = newDevice<V3rdPartyDevice> (701005, "Projector");
    ASSERT_NE (dante, nullptr);
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (dante->VsetDeviceAddress ("192.168.1.20"));
    ASSERT_TRUE (other->VsetDeviceAddress ("192.168.1.40"));
    auto& view = block<VDanteDeviceGUIComponent> (dante);

    view.VperformPopupAction (999);
    prompts.service.VqueueAlertAnswer (0);
    enterAddress ("192.168.1.40");
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    const auto text = prompts.service.prompts[0].text;
    EXPECT_TRUE (text.startsWith (kindMessage (233) + "192.168.1.40" + kindMessage (234))) << text;
    EXPECT_TRUE (text.contains ("Projector")) << text;
    EXPECT_EQ (dante->VgetDeviceAddress(), "192.168.1.20");
    ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (addressDialog().VgetMappingName(), "192.168.1.20");
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (1));
}

// The sub-menus by map: the control map alone gives "Map Physical Device ..." with
// only "Universal Control IP setting"; the configuration map lists only the Dante
// devices of the design's manufacturer and model.
TEST_F (VDeviceKindBlocksTest, DanteMenusFollowTheMapsAndTheDanteIdentifiers)
{
    auto* controlOnly = newDante (kindDanteControlType, "Amp");
    ASSERT_NE (controlOnly, nullptr);
    auto entries = menuOf (block<VDanteDeviceGUIComponent> (controlOnly));
    ASSERT_NE (kindFindText (entries, kindCaption (638)), nullptr);
    EXPECT_EQ (kindFindText (entries, kindCaption (638))->parent, kindCaption (246));
    EXPECT_EQ (kindFindText (entries, kindCaption (637)), nullptr);
    EXPECT_EQ (kindFind (entries, 999)->text, kindCaption (639));
    EXPECT_FALSE (kindFind (entries, 999)->ticked);

    auto* mapped = newDante (kindDanteConfigType, "Stage box", 0x1234, 0x10);
    ASSERT_NE (mapped, nullptr);
    auto& same = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0x61, "Box A", true);
    auto& otherModel = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0x62, "Box B", true);
    directory.addDante (0x1234, 0x10, same);
    directory.addDante (0x1234, 0x11, otherModel);   // same channel counts, another model
    auto& view = block<VDanteDeviceGUIComponent> (mapped);
    entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 1000001), nullptr);
    EXPECT_EQ (kindFind (entries, 1000001)->text.upToFirstOccurrenceOf (" <", false, false), "Box A");
    EXPECT_EQ (kindFind (entries, 1000001)->parent, kindCaption (637));
    EXPECT_EQ (kindFind (entries, 1000002), nullptr);
    EXPECT_EQ (kindFind (entries, 999), nullptr);
    EXPECT_EQ (view.VgetCandidateIDs(), juce::Array<uint64_t> { 0x61 });

    view.VperformPopupAction (1000001);
    EXPECT_EQ (mapped->VgetMappedDeviceID(), 0x61u);
    VLogCapture log (4);
    view.VperformPopupAction (1000005);
    EXPECT_TRUE (log.contains (VDanteDeviceGUIComponent::unableToMapText));
    EXPECT_EQ (mapped->VgetMappedDeviceID(), 0x61u);

    // Mapped, the device took the unit's identifiers (here the unit reports none:
    // the test's were kept) and the project file keeps them.
    EXPECT_EQ (mapped->VgetIdentityValue (2, 0), 0x1234u);
    EXPECT_EQ (mapped->VgetIdentityValue (2, 1), 0x10u);
    EXPECT_EQ (mapped->VgetIdentityValue (1, 0), 0u);
    EXPECT_TRUE (kindSavedXml (*mapped).contains ("DANTE_MANUFACTURER_ID=\"4660\" DANTE_MODEL_ID=\"16\""));
}

// A Dante device that knows no identifiers yet (dropped from the palette) lists
// every Dante device; mapping one gives it that unit's identifiers, which then
// choose what it lists, survive a copy and a save and load.
TEST_F (VDeviceKindBlocksTest, ADroppedDanteDeviceListsEveryDanteUnitAndTakesTheIdentifiersOfTheOneItMapsTo)
{
    VSecondLineTesting::RecordingProxy<VDanteDeviceProxy>* proxy = nullptr;
    auto& boxA = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0x61, "Box A", true);
    auto& boxB = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0x62, "Box B", true, &proxy);
    auto* identity = dynamic_cast<VDanteDeviceID*> (proxy->VgetIdentity());
    ASSERT_NE (identity, nullptr);
    identity->VsetDanteDeviceManufacturerID (0x1234);
    identity->VsetDanteDeviceModelID (0x11);
    directory.addDante (0x1234, 0x10, boxA);
    directory.addDante (0x1234, 0x11, boxB);

    auto* dropped = newDante (kindDanteConfigType, "Dropped");
    EXPECT_FALSE (kindSavedXml (*dropped).contains ("DANTE_MANUFACTURER_ID"));
    auto& view = block<VDanteDeviceGUIComponent> (dropped);
    auto entries = menuOf (view);
    EXPECT_EQ (view.VgetCandidateIDs(), (juce::Array<uint64_t> { 0x61, 0x62 }));
    ASSERT_NE (kindFind (entries, 1000002), nullptr);
    EXPECT_EQ (kindFind (entries, 1000002)->text.upToFirstOccurrenceOf (" <", false, false), "Box B");

    dropped->VsetModified (false);
    view.VperformPopupAction (1000002);
    EXPECT_EQ (dropped->VgetMappedDeviceID(), 0x62u);
    EXPECT_EQ (dropped->VgetIdentityValue (2, 0), 0x1234u);
    EXPECT_EQ (dropped->VgetIdentityValue (2, 1), 0x11u);
    EXPECT_TRUE (dropped->VisModified());
    entries = menuOf (view);
    EXPECT_EQ (view.VgetCandidateIDs(), juce::Array<uint64_t> { 0x62 });
    ASSERT_NE (kindFind (entries, 1000001), nullptr);
    EXPECT_TRUE (kindFind (entries, 1000001)->ticked);

    // Unmapped again, it keeps them; a copy and a reloaded file have them too.
    view.VperformPopupAction (1000001);
    EXPECT_EQ (dropped->VgetMappedDeviceID(), 0u);
    EXPECT_EQ (dropped->VgetIdentityValue (2, 1), 0x11u);
    const auto saved = kindSavedXml (*dropped);
    EXPECT_TRUE (saved.contains ("DANTE_MANUFACTURER_ID=\"4660\" DANTE_MODEL_ID=\"17\"")) << saved;
    auto element = juce::parseXML (saved);
    ASSERT_NE (element, nullptr);
    VDanteDevice loaded;
    loaded.VsetParent (project.get());
    loaded.VsetObjectTypeID (kindDanteConfigType);
    loaded.VobjectInitialize();
    ASSERT_TRUE (loaded.VloadXMLAttribute (*element));
    EXPECT_EQ (loaded.VgetIdentityValue (2, 0), 0x1234u);
    EXPECT_EQ (loaded.VgetIdentityValue (2, 1), 0x11u);
    VDanteDevice copy;
    dropped->VobjectClone (&copy, false);
    EXPECT_EQ (copy.VgetIdentityValue (2, 1), 0x11u);
}

// A connection-detail block never fades its body and reads "Not Mapped" also
// while its device is mapped; it is placed by its view, not by its model.
TEST_F (VDeviceKindBlocksTest, ConnectionDetailBlockIsNeverShownMapped)
{
    // The built-in definition has the Dante flag; refreshed, its configuration map follows it.
    auto* definition = dynamic_cast<VCardBasedDeviceDefinition*> (VDefinitionLibraryManager::VgetInstance().VgetDefinition (702000));
    ASSERT_NE (definition, nullptr);
    definition->VrefreshDerivedFlags();
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (702000, nullptr, nullptr));
    auto* detail = dynamic_cast<VDanteConnectionDetailDevice*> (object.get());
    ASSERT_NE (detail, nullptr);
    detail->VobjectInitialize();
    auto& unit = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0x71, "Box", true);
    ASSERT_TRUE (detail->VattachPhysicalDevice (0x71));
    ASSERT_TRUE (detail->VhasConfigMap());

    auto& view = block<VDanteConnectionDetailDeviceGUIComponent> (detail);
    EXPECT_FALSE (view.VisInitialised());
    EXPECT_FALSE (view.VisPositionBound());
    EXPECT_FALSE (view.VisSizeBound());
    EXPECT_EQ (view.VgetPaintBodyColour(), juce::Colour (0xffc0c0c0u));
    const auto lines = view.VgetStatusLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines[0].text, "Mac : Not Mapped");
    EXPECT_EQ (view.VgetDanteDeviceName(), "Box");
    EXPECT_EQ (view.VgetDanteNumberOfReceiveChannels(), unit.VgetDanteNumberOfInputs());

    // Without a physical device the answers are empty.
    detail->VdetachPhysicalDevice();
    EXPECT_TRUE (view.VgetDanteDeviceName().isEmpty());
    EXPECT_EQ (view.VgetDanteNumberOfTransmitChannels(), 0);
    EXPECT_TRUE (view.VgetDanteReceiveConnectionName (0).isEmpty());

    // A model change repaints through the listeners.
    listener.calls().clear();
    view.changeListenerCallback (nullptr);
    EXPECT_EQ (listener.callsOf (28).size(), 1u);
    blocks.clear();
}

//==============================================================================
// Platform DSP mapping by physical model, ticked only while bound; the bridge,
// generic and 3rd party blocks are the plain device block.
TEST_F (VDeviceKindBlocksTest, PlatformBlockMapsAndPlainBlocksAddNothing)
{
    auto* platform = newDevice<VGrenmoorDSPDevice> (701500, "Rack");
    ASSERT_NE (platform, nullptr);
    firstLineUnit (0x81, "Rack unit", "GPX-16");
    auto& view = block<VGrenmoorDSPDeviceGUIComponent> (platform);
    auto entries = menuOf (view);
    ASSERT_NE (kindFind (entries, 1000001), nullptr);
    EXPECT_EQ (kindFind (entries, 1000001)->text, "Rack unit <00-11-22-33-44-81>");
    EXPECT_EQ (kindFind (entries, 1000001)->parent, kindCaption (246));
    view.VperformPopupAction (1000001);
    EXPECT_TRUE (platform->VisBoundToPhysicalDevice());
    EXPECT_TRUE (kindFind (menuOf (view), 1000001)->ticked);
    VLogCapture log (4);
    view.VperformPopupAction (1003);
    view.VperformPopupAction (1000);
    EXPECT_TRUE (log.contains (VGrenmoorDSPDeviceGUIComponent::unableToMapText));
    EXPECT_TRUE (log.contains ("VGrenmoorDSPDeviceGUIComponent->VperformPopupAction ID pressed : 1000"));
    EXPECT_TRUE (platform->VisBoundToPhysicalDevice());

    auto* generic = newDevice<VGenericDevice> (701004, "Relay");
    auto* third = newDevice<V3rdPartyDevice> (701005, "Projector");
    ASSERT_NE (generic, nullptr);
    ASSERT_NE (third, nullptr);
    // The bridge's block shows a physical device of the network view.
    auto& bridge = units.add<VIP232PhysicalDevice, VIP232DeviceProxy, VIP232DeviceID> (0x91, "Bridge", true);
    for (VGUIComponent* plain : { static_cast<VGUIComponent*> (&block<VGenericDeviceGUIComponent> (generic)),
                                  static_cast<VGUIComponent*> (&block<V3rdPartyDeviceGUIComponent> (third)),
                                  static_cast<VGUIComponent*> (&block<VIP232DeviceGUIComponent> (&bridge)) })
    {
        std::vector<int> ids;
        for (const auto& e : menuOf (*plain))
            ids.push_back (e.id);
        EXPECT_EQ (ids, (std::vector<int> { 41, 40, 42, 43 }));
    }
}

// Blocks of the kinds that act on their device, shown for a model that is no
// project device (the network view's physical devices): the common entries only,
// and their own actions do nothing.
TEST_F (VDeviceKindBlocksTest, BlocksOfPhysicalDevicesOfferOnlyTheCommonEntries)
{
    auto& dante = units.add<VDantePhysicalDevice, VDanteDeviceProxy, VDanteDeviceID> (0xA1, "Box", true);
    auto& danteView = block<VDanteDeviceGUIComponent> (&dante);
    auto& dspView = block<VMarwenDSPDeviceGUIComponent> (&dante);
    auto& controlView = block<VMarwenControlDeviceGUIComponent> (&dante);
    auto& wallView = block<VPendrelDeviceGUIComponent> (&dante);
    for (VGUIComponent* view : { static_cast<VGUIComponent*> (&danteView), static_cast<VGUIComponent*> (&dspView),
                                 static_cast<VGUIComponent*> (&controlView), static_cast<VGUIComponent*> (&wallView) })
    {
        std::vector<int> ids;
        for (const auto& e : menuOf (*view))
            ids.push_back (e.id);
        EXPECT_EQ (ids, (std::vector<int> { 41, 40, 42, 43 }));
        for (int action : { 999, 56, 61, 1000001, 2000001 })
            view->VperformPopupAction (action);
    }
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_TRUE (listener.callsOf (20).empty());
    EXPECT_EQ (dspView.VgetBaseExtraHeight(), 0);
    EXPECT_FALSE (wallView.VupdateObjectProperty (208, "/nowhere/logo.png"));
    EXPECT_TRUE (prompts.service.prompts.empty());
}

// The editor's preset walk over a selected first-line DSP block (built by the
// display through the factory) stores and removes the preset through the block.
TEST_F (VDeviceKindBlocksTest, TheEditorsPresetWalkGoesThroughTheFirstLineDSPBlock)
{
    auto* dsp = newDevice<VMarwenDSPDevice> (kindPresetDSPType, "Main");
    auto* wall = newDevice<VPendrelDevice> (kindWallType, "Wall");
    ASSERT_NE (dsp, nullptr);
    ASSERT_NE (wall, nullptr);
    // The helper initialises the devices a second time, which clears the view type
    // the factory gave them; the wall controller is shown with the DSP block here.
    dsp->VsetGUIObjectTypeID (400014);
    wall->VsetGUIObjectTypeID (400008);
    VSelectableDisplay display (project.get());
    ASSERT_TRUE (display.VinstantiateContainerGUIComponent());
    VMarwenDSPDeviceGUIComponent *view = nullptr, *wrong = nullptr;
    for (int i = 0; i < display.VgetChildCount(); ++i)
        if (auto* candidate = dynamic_cast<VMarwenDSPDeviceGUIComponent*> (display.VgetChild (i)))
            (candidate->VgetModelObject() == dsp ? view : wrong) = candidate;
    ASSERT_NE (view, nullptr);
    ASSERT_NE (wrong, nullptr);
    display.VguiComponentSelectRequestHandler (view);
    display.VguiComponentMultipleSelectRequestHandler (wrong);

    VLogCapture log (4);
    display.VcopyValueToPreset (5);
    EXPECT_TRUE (dsp->VhasPreset (5));
    EXPECT_TRUE (log.contains (VMarwenDSPDeviceGUIComponent::copyInvalidText));
    display.VremovePreset (5);
    EXPECT_FALSE (dsp->VhasPreset (5));
    EXPECT_TRUE (log.contains (VMarwenDSPDeviceGUIComponent::removeInvalidText));
}
