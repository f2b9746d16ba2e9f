#include "app/panels/VNetworkViewDisplay.h"
#include "core/VSystemSettings.h"
#include "devices/VPhysicalDevice.h"
#include "devices/VPhysicalDeviceManager.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
/** A display with proxy-less devices (network-view type 410000, the base tile). */
class NetworkViewDisplay : public ::testing::Test
{
protected:
    void TearDown() override
    {
        display.reset();
        devices.clear();
        VSystemSettings::get().VsetLocalInterfaceAddresses ({});
    }

    void makeDisplay()                  { display = std::make_unique<VNetworkViewDisplay>(); }

    VPhysicalDevice* addDevice()
    {
        devices.push_back (std::make_unique<VPhysicalDevice> (nullptr));
        display->VphysicalDeviceAdded (devices.back().get());
        return devices.back().get();
    }

    juce::Point<int> tilePosition (int index) { return display->VgetTile (index)->getPosition(); }

    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
    std::unique_ptr<VNetworkViewDisplay> display;
};
} // namespace

TEST_F (NetworkViewDisplay, TilesAreLaidOutInRowsAndSizeTheDisplay)
{
    struct Case { const char* name; int viewWidth, viewHeight, tiles; std::vector<juce::Point<int>> positions; juce::Point<int> size; };
    const Case cases[] = {
        { "700 wide: second tile wraps", 700, 600, 2, { { 20, 35 }, { 20, 205 } }, { 695, 595 } },
        { "wide: one row", 1200, 600, 3, { { 20, 35 }, { 355, 35 }, { 690, 35 } }, { 1195, 595 } },
        { "rows taller than the view", 700, 300, 2, { { 20, 35 }, { 20, 205 } }, { 675, 375 } },
        { "narrower than a tile: every tile its own row", 300, 1000, 2, { { 20, 20 }, { 20, 190 } }, { 295, 995 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeDisplay();
        display->VsetViewSize (c.viewWidth, c.viewHeight);
        for (int i = 0; i < c.tiles; ++i)
            addDevice();
        ASSERT_EQ (display->VgetTileCount(), c.tiles);
        for (int i = 0; i < c.tiles; ++i)
            EXPECT_EQ (tilePosition (i), c.positions[(size_t) i]) << i;
        EXPECT_EQ (display->getWidth(), c.size.x);
        EXPECT_EQ (display->getHeight(), c.size.y);
        EXPECT_EQ (display->VgetTile (0)->getWidth(), 320);
        EXPECT_EQ (display->VgetTile (0)->getHeight(), 160);
        TearDown();
    }
}

TEST_F (NetworkViewDisplay, RemovedDeviceTakesItsTileAndTheOthersMoveUp)
{
    makeDisplay();
    display->VsetViewSize (700, 600);
    auto* first = addDevice();
    auto* second = addDevice();
    display->VphysicalDeviceRemoved (first);
    ASSERT_EQ (display->VgetTileCount(), 1);
    EXPECT_EQ (display->VgetTile (0)->VgetPhysicalDevice(), second);
    EXPECT_EQ (tilePosition (0), juce::Point<int> (20, 35));
    EXPECT_EQ (display->VgetTile (0)->getParentComponent(), display.get());
}

TEST_F (NetworkViewDisplay, InterfaceLabelListsTheInterfacesOrSaysNone)
{
    VSystemSettings::get().VsetLocalInterfaceAddresses ({});
    makeDisplay();
    EXPECT_EQ (display->VgetInterfaceText(), VUtility::VgetCaptionText (176) + "No interface detected.");
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "127.0.0.9", "10.1.2.3" });
    makeDisplay();
    EXPECT_EQ (display->VgetInterfaceText(), VUtility::VgetCaptionText (176) + "  [127.0.0.9]  [10.1.2.3]");
}

TEST_F (NetworkViewDisplay, TileOfAProxylessDeviceOffersRemoveAndHasIDZero)
{
    makeDisplay();
    addDevice();
    auto* tile = display->VgetTile (0);
    EXPECT_EQ (tile->VgetDeviceID(), 0u);
    EXPECT_EQ (tile->VgetNVDeviceGUIComponentListenerCount(), 1);
    juce::PopupMenu menu;
    EXPECT_TRUE (tile->VaddPopupMenuItems (menu));
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, VNVDeviceGUIComponent::removeDeviceAction);
    EXPECT_EQ (items.getItem().text, VUtility::VgetCaptionText (38));
    // Flashing cover follows status bit 1.
    tile->VsetDeviceStatusBits (0x2);
    EXPECT_TRUE (tile->VisFlashingShown());
    tile->VsetDeviceStatusBits (0);
    EXPECT_FALSE (tile->VisFlashingShown());
}
