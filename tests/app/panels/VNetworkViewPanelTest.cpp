// The network view panel: its buttons and their layout, the design-view and
// control panels it keeps per device, and closing a floating panel from its own
// title bar.
#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"
#include "app/panels/VNVIP232DeviceGUIComponent.h"
#include "app/panels/VNVMarwenDeviceGUIComponent.h"
#include "app/panels/VNetworkViewPanel.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/VBorelineServiceRig.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VConsoleWanDeviceDialog.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VTitleBar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

using namespace VNetworkViewTesting;

namespace
{
struct ProjectRequests : VNetworkViewPanelListener
{
    void VcreateProjectFromDevicesHandler (const juce::Array<uint64_t>& ids) override
    {
        requests.push_back (std::vector<uint64_t> (ids.begin(), ids.end()));
    }
    std::vector<std::vector<uint64_t>> requests;
};

/** A panel of 1000 x 600 over a display; the devices live in `set`. */
class NetworkViewPanel : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        panel = std::make_unique<VNetworkViewPanel>();
        display = new VNetworkViewDisplay();
        panel->VsetNetworkViewDisplay (display);
        panel->VaddNetworkViewPanelListener (&requests);
        panel->setSize (1000, 600);
    }
    void TearDown() override
    {
        panel.reset();
        pump();
        set.clear();
        VPhysicalDeviceManager::VdeleteInstance();
        VDanteDeviceProxyManager::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    VNVDeviceGUIComponent* tileOf (VPhysicalDevice* device)
    {
        display->VphysicalDeviceAdded (device);
        return display->VgetTile (display->VgetTileCount() - 1);
    }

    /** A second-line DSP device whose proxy holds `design` as the schematic it read. */
    VBorelineDSPPhysicalDevice* dspHolding (uint64_t id, const juce::String& design)
    {
        RecordingProxyOf<VBorelineDSPDeviceProxy>* proxy = nullptr;
        auto* device = set.unit<VBorelineDSPPhysicalDevice, VBorelineDSPDeviceProxy> (id, "Rack", true, "", &proxy);
        proxy->VgetCachedSchematic().VsetData (design.toRawUTF8(), (uint32_t) design.getNumBytesAsUTF8());
        return device;
    }

    DeviceSet set;
    ProjectRequests requests;
    std::unique_ptr<VNetworkViewPanel> panel;
    VNetworkViewDisplay* display = nullptr;
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
};

constexpr const char* validDesign = "<PELORA><SCHEMATIC DEF_ID=\"130005\"/></PELORA>";
} // namespace

TEST_F (NetworkViewPanel, ButtonsSitOnTheTopRowAndTheDisplayFillsThePanel)
{
    struct Expected { juce::Button* button; int x, width; };
    for (const auto& e : { Expected { &panel->VgetCreateProjectButton(), 538, 130 },
                           Expected { &panel->VgetSyncClockButton(), 668, 100 },
                           Expected { &panel->VgetRemoteSearchButton(), 768, 100 },
                           Expected { &panel->VgetRemoveOfflineButton(), 868, 100 },
                           Expected { &panel->VgetRefreshButton(), 968, 30 } })
    {
        EXPECT_EQ (e.button->getBounds(), juce::Rectangle<int> (e.x, 2, e.width, 30)) << e.button->getButtonText();
        EXPECT_EQ (e.button->getParentComponent(), panel.get());
    }
    EXPECT_EQ (panel->VgetScrollWindow()->getViewedComponent(), display);
    EXPECT_EQ (panel->VgetRemoveOfflineButton().getButtonText(), "Remove All Offline Devices");
    EXPECT_TRUE (panel->VgetRefreshButton().getNormalImage().isValid());

    // The display lays its tiles out for the panel's width: three per row at 1000.
    for (uint64_t id = 1; id <= 4; ++id)
        tileOf (set.plain (id, false));
    EXPECT_EQ (display->VgetTile (0)->getPosition(), juce::Point<int> (20, 35));
    EXPECT_EQ (display->VgetTile (3)->getPosition().y, 205);
}

TEST_F (NetworkViewPanel, CreateProjectFollowsTheSelectionAndHandsTheSelectedIDs)
{
    auto& create = panel->VgetCreateProjectButton();
    auto* a = tileOf (set.plain (0xA, false));
    auto* b = tileOf (set.plain (0xB, true));
    EXPECT_FALSE (create.isEnabled());

    a->VrequestSelect();
    EXPECT_TRUE (create.isEnabled());
    b->VrequestToggleSelect();
    create.triggerClick();
    pump();
    ASSERT_EQ (requests.requests.size(), 1u);
    EXPECT_EQ (requests.requests[0], (std::vector<uint64_t> { 0xA, 0xB }));

    display->VclearSelection();
    EXPECT_FALSE (create.isEnabled());
}

TEST_F (NetworkViewPanel, RemoteSearchResetsAndLaunchesTheRemoteDeviceDialog)
{
    panel->VgetRemoteSearchButton().triggerClick();
    pump();
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    const auto& launch = dialogs.launcher.launches[0];
    EXPECT_EQ (launch.content, VConsoleWanDeviceDialog::VgetExistingInstance());
    EXPECT_EQ (launch.dialogID, 1);
    EXPECT_TRUE (launch.resizable);
    EXPECT_FALSE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.title, "Search for Remote Device");
    dialogs.launcher.VcloseDialog (-1);
    VConsoleWanDeviceDialog::VdeleteInstance();
}

// One design panel per device; closing it by its title bar's close button takes it
// out of the map at once and frees it (and its container) once, after the
// notification has returned: ASan reports a use after free otherwise.
TEST_F (NetworkViewPanel, DesignViewOpensOncePerDeviceAndItsCloseButtonFreesIt)
{
    auto* device = dspHolding (0x51, validDesign);
    panel->VopenDeviceDesignView (device, 40, 60);
    panel->VopenDeviceDesignView (device, 80, 90);
    ASSERT_EQ (panel->VgetDesignPanelCount(), 1);
    auto* designPanel = panel->VgetDesignPanel (0x51);
    ASSERT_NE (designPanel, nullptr);
    EXPECT_EQ (designPanel->getParentComponent(), panel.get());
    EXPECT_EQ (designPanel->VgetPanelTitle(), "Rack");
    EXPECT_EQ (designPanel->getBounds().getWidth(), 500);
    EXPECT_EQ (designPanel->getBounds().getHeight(), 400);
    EXPECT_NEAR (designPanel->VgetZoomFactor(), 0.7f, 0.01f);
    EXPECT_EQ (designPanel->VgetOnlineState(), 1);
    EXPECT_EQ (designPanel->VgetDeviceKey(), 0x51u);

    juce::Component::SafePointer<juce::Component> watch (designPanel);
    designPanel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (panel->VgetDesignPanelCount(), 0);
    EXPECT_EQ (panel->VgetDesignPanel (0x51), nullptr);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);

    panel->VopenDeviceDesignView (device, 40, 60);
    EXPECT_EQ (panel->VgetDesignPanelCount(), 1);
    EXPECT_NE (panel->VgetDesignPanel (0x51), nullptr);
}

TEST_F (NetworkViewPanel, ADesignThatIsNoXMLOrNoDSPDeviceOpensNothing)
{
    VLogCapture log;
    const juce::String broken = "<PELORA><SCHEMATIC";
    panel->VopenDeviceDesignView (dspHolding (0x52, broken), 0, 0);
    EXPECT_EQ (panel->VgetDesignPanelCount(), 0);
    EXPECT_TRUE (log.text().contains ("VSchematicContainer->VloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:"
                                      + juce::String (broken.length()) + " *** Error : "))
        << log.text();

    panel->VopenDeviceDesignView (dspHolding (0x53, "<PELORA/>"), 0, 0);
    panel->VopenDeviceDesignView (set.plain (0x54, true), 0, 0);
    panel->VopenDeviceDesignView (nullptr, 0, 0);
    EXPECT_EQ (panel->VgetDesignPanelCount(), 0);
    EXPECT_TRUE (log.text().contains ("VSchematicContainer->VloadContainerXMLFromDataBuffer: Node NOT found:"));
}

TEST_F (NetworkViewPanel, ControlPanelsComeFromTheOpenerOncePerDeviceAndCloseLikeDesignPanels)
{
    struct Counted : VBaseObject
    {
        explicit Counted (int& alive) : alive (alive) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    int alive = 0, opened = 0;
    VNetworkViewPanel::VsetControlPanelOpener ([&] (VNetworkViewPanel& owner, VPhysicalDevice&, int x, int y)
    {
        ++opened;
        VNetworkViewPanel::ControlPanelParts parts;
        parts.panel = std::make_unique<VBaseTitleBarPanel> (&owner);
        parts.panel->VsetPanelBounds (x, y, 200, 100);
        parts.container = std::make_unique<Counted> (alive);
        parts.device = std::make_unique<Counted> (alive);
        return parts;
    });
    auto* device = set.plain (0x61, true);
    panel->VopenDeviceControlPanel (device, 10, 40);
    panel->VopenDeviceControlPanel (device, 10, 40);
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (alive, 2);
    auto* controlPanel = panel->VgetControlPanel (0x61);
    ASSERT_NE (controlPanel, nullptr);
    EXPECT_EQ (controlPanel->getParentComponent(), panel.get());

    juce::Component::SafePointer<juce::Component> watch (controlPanel);
    controlPanel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (panel->VgetControlPanelCount(), 0);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (alive, 0);

    panel->VopenDeviceControlPanel (device, 10, 40);
    EXPECT_EQ (opened, 2);
    panel.reset(); // the panel's own deletion frees what is still open
    EXPECT_EQ (alive, 0);
    VNetworkViewPanel::VsetControlPanelOpener (nullptr);
}

namespace
{
/** The panel with the application's control-panel opener and the built-in
    definitions: the processor platform's and the wall panel's own pages. */
class NetworkViewControlPanels : public NetworkViewPanel
{
protected:
    void SetUp() override
    {
        NetworkViewPanel::SetUp();
        VbuildSharedDrawingResources();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        ASSERT_TRUE (VDefinitionLibraryManager::VgetInstance().VloadAllDefinitions());
        VNetworkViewPanel::VsetControlPanelOpener (VNetworkViewPanel::VbuildDeviceControlPanel);
    }
    void TearDown() override
    {
        NetworkViewPanel::TearDown();
        // Online pages registered their parameters with it.
        VDSPProxyManager::VdeleteInstance();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VreleaseSharedDrawingResources();
    }

    static std::shared_ptr<const VMarwenDeviceDefinition> definitionOf (int id, const juce::String& attributes = {})
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"M" + juce::String (id) + "\" "
                                       + attributes + "/>");
        auto definition = std::make_shared<VMarwenDeviceDefinition>();
        definition->VloadXML (element.get());
        return definition;
    }

    /** A platform DSP device (offline: its proxy stays off the network) whose proxy
        holds a definition of `definitionID`, or none when it is 0; a fixed design
        unless `fixed` is false. `moduleList`, when given, is the control list the
        proxy keeps as the device's design. */
    VGrenmoorDSPPhysicalDevice* platformDevice (uint64_t id, int definitionID = 701500, bool fixed = true,
                                                const char* moduleList = nullptr)
    {
        RecordingProxyOf<VGrenmoorDSPDeviceProxy>* proxy = nullptr;
        auto* device = set.unit<VGrenmoorDSPPhysicalDevice, VGrenmoorDSPDeviceProxy> (id, "Platform", false, "", &proxy);
        proxy->VsetDeviceDefinitionCache (definitionID != 0 ? definitionOf (definitionID, fixed ? "FIXED_ARCHI=\"TRUE\"" : "")
                                                            : nullptr);
        if (moduleList != nullptr)
        {
            VDSPPeloraSchematic::Ptr kept (new VDSPPeloraSchematic());
            kept->VsetData (moduleList, (uint32_t) std::strlen (moduleList));
            proxy->VsetSchematicCache (kept);
        }
        return device;
    }

    /** A wall-panel I/O device of a built-in model (the 2x2 XLR model unless told). */
    VMarwenQDPIOPhysicalDevice* wallPanelDevice (uint64_t id, int definitionID = 701023)
    {
        RecordingProxyOf<VMarwenQDPIODeviceProxy>* proxy = nullptr;
        auto* device = set.unit<VMarwenQDPIOPhysicalDevice, VMarwenQDPIODeviceProxy> (id, "Wall", false, "", &proxy);
        proxy->VsetDeviceDefinitionCache (definitionOf (definitionID));
        return device;
    }

    VControlPanel* controlPanelOf (uint64_t id) { return dynamic_cast<VControlPanel*> (panel->VgetControlPanel (id)); }

    /** The page a control panel shows. */
    static VBaseContainer* pageOf (VControlPanel& controlPanel)
    {
        auto* shown = controlPanel.VgetControlDisplay();
        return shown != nullptr ? shown->VgetContainer() : nullptr;
    }
};

/** A wall-panel schematic with a hardware module and no IO module of its own. */
constexpr const char* wallPanelSchematic = "<PELORA><SCHEMATIC DEF_ID=\"130005\"><HW_COMP>"
                                           "<COMPONENT DEF_ID=\"65501\" NAME=\"Hardware\"/>"
                                           "</HW_COMP></SCHEMATIC></PELORA>";

/** A page for the wall panel's control module: one label per input channel. */
constexpr const char* controlModulePage =
    "<PELORA><EXPANABLE_PANEL DEF_ID=\"130021\" NAME=\"Wall Panel Inputs\" WIDTH=\"200\" HEIGHT=\"80\" SYS=\"TRUE\">"
    "<COMPONENT DEF_ID=\"112100\" X=\"10\" Y=\"10\" WIDTH=\"120\" HEIGHT=\"24\" DYNAMIC_LABEL_TEXT=\"#i\""
    " PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\" MULTI_Y_OFFSET=\"6\"/>"
    "</EXPANABLE_PANEL></PELORA>";
} // namespace

// The platform tile's button asks for the design view; a fixed-architecture device
// gets its control panel instead: one per device, closed by its close button (freed
// once, after the notification, as ASan checks), and a new one on the next request.
TEST_F (NetworkViewControlPanels, PlatformTileOpensOneControlPanelWhichItsCloseButtonFrees)
{
    auto* device = platformDevice (0x81);
    auto* tile = dynamic_cast<VNVGrenmoorDSPDeviceGUIComponent*> (tileOf (device));
    ASSERT_NE (tile, nullptr);

    tile->buttonClicked (&tile->VgetConfigButton());
    tile->buttonClicked (&tile->VgetConfigButton());
    ASSERT_EQ (panel->VgetControlPanelCount(), 1);
    auto* controlPanel = controlPanelOf (0x81);
    ASSERT_NE (controlPanel, nullptr);
    EXPECT_EQ (controlPanel->getParentComponent(), panel.get());
    EXPECT_TRUE (controlPanel->isVisible());
    EXPECT_EQ (controlPanel->VgetPanelTitle(), "Platform");
    EXPECT_EQ (controlPanel->VgetOnlineState(), 1);
    EXPECT_EQ (controlPanel->VgetDeviceKey(), 0x81u);
    EXPECT_NEAR (controlPanel->VgetZoomFactor(), 1.0f, 0.001f);

    // The platform's page, expanded for one input and one output: its channel labels.
    auto* page = pageOf (*controlPanel);
    ASSERT_NE (page, nullptr);
    auto* expandable = dynamic_cast<VExpandableControlPanelContainer*> (page);
    ASSERT_NE (expandable, nullptr);
    EXPECT_EQ (expandable->VgetExpandedInputs(), 1);
    EXPECT_EQ (expandable->VgetExpandedOutputs(), 1);
    EXPECT_EQ (controlPanel->getBounds(),
               juce::Rectangle<int> (tile->getX(), tile->getY(), page->VgetContainerWidth() + 4, page->VgetContainerHeight() + 27));

    juce::Component::SafePointer<juce::Component> watch (controlPanel);
    controlPanel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (panel->VgetControlPanelCount(), 0);
    EXPECT_EQ (panel->VgetControlPanel (0x81), nullptr);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);

    tile->buttonClicked (&tile->VgetConfigButton());
    ASSERT_EQ (panel->VgetControlPanelCount(), 1);
    EXPECT_NE (controlPanelOf (0x81), nullptr);
}

// A wall panel's control module is the schematic's IO module of object type 3 (the
// one its IO configuration names), not its hardware module. Every built-in model,
// with the schematic the application gives it, opens that module's page once,
// expanded over the module's two channels and bound to the device. The module's
// page is supplied here: the built-in module library gives that module none.
TEST_F (NetworkViewControlPanels, WallPanelTileOpensThePageOfItsSchematicsControlModule)
{
    VUtility::VScopedTestResource page ("Pelora_AIN____0_xml", controlModulePage);
    const int models[] = { 701023, 701025, 701028, 701030 };
    uint64_t id = 0x820;
    for (const int model : models)
    {
        SCOPED_TRACE (model);
        auto* device = wallPanelDevice (++id, model);
        auto* tile = dynamic_cast<VNVMarwenQDPIODeviceGUIComponent*> (tileOf (device));
        ASSERT_NE (tile, nullptr);

        tile->buttonClicked (&tile->VgetConfigButton());
        tile->buttonClicked (&tile->VgetConfigButton());
        auto* controlPanel = controlPanelOf (id);
        ASSERT_NE (controlPanel, nullptr);
        EXPECT_EQ (controlPanel->VgetPanelTitle(), "Wall");
        EXPECT_EQ (controlPanel->VgetDeviceKey(), id);
        auto* shown = dynamic_cast<VExpandableControlPanelContainer*> (pageOf (*controlPanel));
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->VgetChildCount(), 2); // the page's label, once per input
        ASSERT_EQ (shown->VgetExpandedModules().size(), 1);
        auto* module = shown->VgetExpandedModules().getFirst();
        EXPECT_EQ (module->VgetObjectTypeID(), 3);
        EXPECT_EQ (module->VgetDefinitionName(), "AIN____0");
        EXPECT_EQ (shown->VgetExpandedInputs(), 2);
        EXPECT_EQ (controlPanel->getWidth(), shown->VgetContainerWidth() + 4);
        EXPECT_EQ (controlPanel->getHeight(), shown->VgetContainerHeight() + 27);
    }
    EXPECT_EQ (panel->VgetControlPanelCount(), 4);

    auto* first = controlPanelOf (0x821);
    juce::Component::SafePointer<juce::Component> watch (first);
    first->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (panel->VgetControlPanelCount(), 3);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);
}

// A platform DSP device of an open design shows, in a design panel, the modules its
// control list reports: one panel per device, freed by its close button, and none
// while the device has reported no list or a list that does not load.
TEST_F (NetworkViewControlPanels, PlatformDesignViewShowsTheModulesTheDeviceReported)
{
    const char* list = "[{\"mod_name\":\"Mix\",\"classID\":\"809\",\"ctrlList\":[{\"ctrl_name\":\"numInputs\",\"size\":\"c\"}]},"
                       "{\"mod_name\":\"Level\",\"classID\":\"0x86B\"}]";
    auto* device = platformDevice (0xA1, 701500, false, list);
    auto* tile = dynamic_cast<VNVGrenmoorDSPDeviceGUIComponent*> (tileOf (device));
    ASSERT_NE (tile, nullptr);

    tile->buttonClicked (&tile->VgetConfigButton());
    tile->buttonClicked (&tile->VgetConfigButton());
    ASSERT_EQ (panel->VgetDesignPanelCount(), 1);
    EXPECT_EQ (panel->VgetControlPanelCount(), 0);
    auto* designPanel = panel->VgetDesignPanel (0xA1);
    ASSERT_NE (designPanel, nullptr);
    EXPECT_EQ (designPanel->getParentComponent(), panel.get());
    EXPECT_EQ (designPanel->VgetPanelTitle(), "Platform");
    EXPECT_EQ (designPanel->getWidth(), 500);
    EXPECT_EQ (designPanel->getHeight(), 400);
    EXPECT_NEAR (designPanel->VgetZoomFactor(), 0.7f, 0.01f);
    EXPECT_EQ (designPanel->VgetOnlineState(), 1);
    EXPECT_EQ (designPanel->VgetDeviceKey(), 0xA1u);

    ASSERT_NE (designPanel->VgetEditor(), nullptr);
    auto* design = dynamic_cast<VSchematicContainer*> (designPanel->VgetEditor()->VgetContainer());
    ASSERT_NE (design, nullptr);
    ASSERT_EQ (design->VgetChildCount(), 2);
    const std::tuple<const char*, int, int> expected[] = { { "Mix", 2057, 12 }, { "Level", 2155, 0 } };
    for (int i = 0; i < 2; ++i)
    {
        auto* module = dynamic_cast<VAWDSPModuleComponent*> (design->VgetChild (i));
        ASSERT_NE (module, nullptr) << i;
        EXPECT_EQ (module->VgetName(), std::get<0> (expected[i]));
        EXPECT_EQ (module->VgetObjectTypeID(), std::get<1> (expected[i]));
        EXPECT_EQ (module->VgetChannelCount(), std::get<2> (expected[i]));
    }

    juce::Component::SafePointer<juce::Component> watch (designPanel);
    designPanel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (panel->VgetDesignPanelCount(), 0);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);

    VLogCapture log;
    const struct { const char* what; const char* list; const char* logged; } cases[] = {
        { "no list reported yet", nullptr, "The device has reported no module list" },
        { "a list that is no JSON", "[{\"mod_name\":", "Cannot load the device's module list. Size:13" },
        { "a module of no platform class", "[{\"mod_name\":\"X\",\"classID\":\"3\"}]", "Cannot load the device's module list" },
    };
    uint64_t id = 0xB0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel->VopenDeviceDesignView (platformDevice (++id, 701500, false, c.list), 0, 0);
        EXPECT_EQ (panel->VgetDesignPanelCount(), 0);
        EXPECT_EQ (panel->VgetControlPanelCount(), 0);
        EXPECT_TRUE (log.text().contains (c.logged)) << log.text();
    }
}

// Devices without what their page needs open nothing and leave no map entry.
TEST_F (NetworkViewControlPanels, DevicesWithoutAPageOpenNothing)
{
    struct Case { const char* what; std::function<VPhysicalDevice*()> make; };
    const Case cases[] = {
        { "platform device without a definition", [this] { return platformDevice (0x91, 0); } },
        { "platform device of another model class", [this] { return platformDevice (0x92, 701023); } },
        // The built-in library has no page for the wall panel's control module.
        { "wall panel whose control module has no page", [this] { return wallPanelDevice (0x93); } },
        { "device of another kind", [this] { return set.plain (0x94, true); } },
        { "proxy-less device", [this] { return set.proxyless(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel->VopenDeviceControlPanel (c.make(), 0, 0);
        EXPECT_EQ (panel->VgetControlPanelCount(), 0);
    }
    // With a page for the module, a schematic without an IO module of type 3 still
    // opens nothing: its hardware module is no control module.
    VLogCapture log;
    VUtility::VScopedTestResource page ("Pelora_AIN____0_xml", controlModulePage);
    for (const char* design : { wallPanelSchematic, "<PELORA><SCHEMATIC DEF_ID=\"130005\"/></PELORA>" })
    {
        VUtility::VScopedTestResource schematic ("ZuvXLR_Schematic_xml", design);
        panel->VopenDeviceControlPanel (wallPanelDevice (0x95 + (uint64_t) std::strlen (design)), 0, 0);
        EXPECT_EQ (panel->VgetControlPanelCount(), 0);
    }
    EXPECT_TRUE (log.text().contains ("No control module in the device schematic")) << log.text();
}

namespace
{
using NetworkViewRefresh = VNetworkTest;
} // namespace

// The refresh button broadcasts the second line's device-information request and
// stays quiet on a computer without a network interface.
TEST_F (NetworkViewRefresh, RefreshBroadcastsTheDeviceInformationRequestUnlessThereIsNoInterface)
{
    VBorelineServiceRigs::BorelineServiceRig rig;
    ASSERT_TRUE (rig.started);
    VNetworkViewPanel panel;
    panel.VsetBorelineServiceSource ([&]() -> VBorelineService& { return *rig.service; });

    panel.VgetRefreshButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const auto frame = rig.device.Vreceive (2000);
    ASSERT_EQ (frame.size(), 26u);
    EXPECT_EQ (frame[19], 0x00);
    EXPECT_EQ (frame[20], 0x0E);

    // One request may leave by more than one route: take what is still on its way.
    for (int i = 0; i < 8 && ! rig.device.Vreceive (200).empty(); ++i) {}

    VSystemSettings::get().noNetworkInterface = true;
    panel.VgetRefreshButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    const auto late = rig.device.Vreceive (300);
    EXPECT_TRUE (late.empty()) << late.size() << " bytes, command " << (late.size() > 20 ? (int) late[20] : -1);
    VSystemSettings::get().noNetworkInterface = false;
}
