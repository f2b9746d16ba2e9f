// The serial-over-IP adapter, Dante device and platform DSP tiles.
#include "app/panels/VNVIP232DeviceGUIComponent.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

namespace
{
// Builds tiles for other device kinds over a plain proxy and checks their menu entries, setup
// dialogs and button. Two templates do the work: one makes a proxy and its device, the other a
// tile on that device, held in the single `tile` slot. Dialogs go to a scripted launcher that
// records them, so a test reads what was opened and closes it itself. Teardown runs from the tile
// down to devices, proxies, dialog instances and images, each before what it relies on.
class OtherDeviceTiles : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VbuildSharedDrawingResources();
    }
    void TearDown() override
    {
        tile.reset();
        devices.clear();
        set.clear();
        // The dialogs are single shared instances. Left alive, they would carry their state, such
        // as the chosen tab, into the next test.
        VIP232DeviceSetupDialog::VdeleteInstance();
        VDanteDeviceSetupDialog::VdeleteInstance();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    template <typename Device>
    Device* deviceOf (bool online)
    {
        auto* proxy = new VDeviceProxy (VNetworkViewTesting::DeviceSet::identity (0x77, "Other"));
        proxy->VobjectInitialize();
        // Set before the device and tile exist, so both find the online state in place when they
        // first read it.
        proxy->VsetProxyOnlineFlag (online);
        set.proxies.push_back (proxy);
        auto device = std::make_unique<Device> (proxy);
        // Taken before the move, which leaves `device` empty.
        auto* raw = device.get();
        devices.push_back (std::move (device));
        return raw;
    }

    template <typename TileClass>
    TileClass& tileOf (VPhysicalDevice* device)
    {
        auto made = std::make_unique<TileClass> (device);
        // Keeps the concrete type, which the base-class slot loses. The reference holds only until
        // the next call replaces the tile.
        auto& ref = *made;
        tile = std::move (made);
        tile->VobjectInitialize();
        tile->setSize (VNVDeviceGUIComponent::tileWidth, VNVDeviceGUIComponent::tileHeight);
        tile->VobtainDataFromModel();
        return ref;
    }

    VNetworkViewTesting::DeviceSet set;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices; // after `set`: devices go before their proxies
    std::unique_ptr<VNVDeviceGUIComponent> tile;
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
};
} // namespace

TEST_F (OtherDeviceTiles, SerialBridgeSetupOpensOnTheTabShownLast)
{
    auto* adapter = deviceOf<VIP232PhysicalDevice> (true);
    auto& bridge = tileOf<VNVIP232DeviceGUIComponent> (adapter);
    juce::PopupMenu menu;
    bridge.VaddPopupMenuItems (menu);
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().itemID, 3);
    EXPECT_EQ (first.getItem().text, "Device Setup...");

    auto* dialog = VIP232DeviceSetupDialog::VgetInstance();
    // Moves the shared dialog off its first tab before the tile opens it, so the check below shows
    // that opening does not reset the tab.
    dialog->setCurrentTabIndex (2);
    // A made-up event with a click count of 2, passed straight to the handler.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &bridge, &bridge, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    bridge.mouseDoubleClick (click);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].content, dialog);
    EXPECT_EQ (dialogs.launcher.launches[0].title, VUtility::VgetCaptionText (216));
    EXPECT_EQ (dialog->getCurrentTabIndex(), 2);
    // Closed before TearDown deletes the dialog instance that the launch still refers to.
    dialogs.launcher.VcloseDialog (0);
}

TEST_F (OtherDeviceTiles, DanteDeviceSetupOpensTheDanteDialog)
{
    auto& dante = tileOf<VNVDanteDeviceGUIComponent> (deviceOf<VDantePhysicalDevice> (true));
    dante.VperformPopupAction (VNVDanteDeviceGUIComponent::setupAction);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].title, "Dante Device Setup");
    EXPECT_EQ (dialogs.launcher.launches[0].content, VDanteDeviceSetupDialog::VgetExistingInstance());
    dialogs.launcher.VcloseDialog (0);
}

TEST_F (OtherDeviceTiles, PlatformDSPButtonSaysWhyItIsDisabled)
{
    auto& offline = tileOf<VNVGrenmoorDSPDeviceGUIComponent> (deviceOf<VGrenmoorDSPPhysicalDevice> (false));
    EXPECT_FALSE (offline.VgetConfigButton().isEnabled());
    EXPECT_EQ (offline.VgetConfigButton().getTooltip(), "Device not Online.");
    // Centred across the tile: (320 - 180) / 2 = 70.
    EXPECT_EQ (offline.VgetConfigButton().getBounds(), juce::Rectangle<int> (70, 130, 180, 20));

    // This destroys the first tile, so `offline` must not be used from here on.
    auto& online = tileOf<VNVGrenmoorDSPDeviceGUIComponent> (deviceOf<VGrenmoorDSPPhysicalDevice> (true));
    // Being online is not enough: the button stays disabled, and only the reason in its tooltip
    // changes.
    EXPECT_FALSE (online.VgetConfigButton().isEnabled());
    EXPECT_EQ (online.VgetConfigButton().getTooltip(), "Device not Ready.");
}
