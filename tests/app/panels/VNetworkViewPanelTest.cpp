// The network view panel: its buttons and their layout, the design-view and
// control panels it keeps per device, and closing a floating panel from its own
// title bar.
#include "app/panels/VEditorPanel.h"
#include "app/panels/VNetworkViewPanel.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VSystemSettings.h"
#include "devices/VBorelineDSPDeviceProxy.h"
#include "devices/VDanteDeviceProxyManager.h"
#include "devices/VPhysicalDeviceManager.h"
#include "devices/VBorelineServiceRig.h"
#include "support/VLogCapture.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VConsoleWanDeviceDialog.h"
#include "ui/widgets/VTitleBar.h"

#include <gtest/gtest.h>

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
