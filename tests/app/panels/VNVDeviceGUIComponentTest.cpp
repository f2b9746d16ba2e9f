// The network-view tile: indicators of the status and state words, the data-state
// label with its subnet test, the identity lines, the popup entry and the listener
// calls, with devices whose proxies are filled by hand.
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

using VNetworkViewTesting::DeviceSet;
using VNetworkViewTesting::RecordingLineProxy;

namespace
{
using Tile = VNVDeviceGUIComponent;

// Puts one tile over a device whose proxy the test fills by hand, then reads back what the tile
// shows. Values reach the tile either through its own setters and callbacks or through the proxy,
// followed by a letter handed to the device. The tile holds a raw device pointer from the set, and
// the interface addresses live in a process-wide setting, so teardown drops the tile before the
// devices and empties the addresses for the next test.
class NetworkViewTile : public ::testing::Test
{
protected:
    void SetUp() override { VbuildSharedDrawingResources(); }
    void TearDown() override
    {
        tile.reset();
        set.clear();
        VreleaseSharedDrawingResources();
        VSystemSettings::get().VsetLocalInterfaceAddresses ({});
    }

    Tile& makeTile (VPhysicalDevice* device)
    {
        // The new tile is built before the old one is destroyed, so a reference kept from an
        // earlier call dangles from here on.
        tile = std::make_unique<Tile> (device);
        tile->VobjectInitialize();
        tile->setSize (Tile::tileWidth, Tile::tileHeight);
        // Comes last, so the tile is initialised and has its size before it reads the device's
        // present state.
        tile->VobtainDataFromModel();
        return *tile;
    }

    /** A product-line device that can flash, with its recording proxy. */
    Tile& lineTile (bool online = true)
    {
        // Both raw pointers go stale with `set.clear()`. A test that clears the set must call this
        // again before it touches `proxy` or `lineDevice`.
        lineDevice = set.line (0x0A0B0C0D0E0FULL, "Lab", online, "FLASH=\"TRUE\"", &proxy);
        return makeTile (lineDevice);
    }

    // A hidden indicator is reported as null, so asking for one is also the visibility test.
    bool shown (Tile::Indicator indicator) const { return tile->VgetShownIndicator (indicator) != nullptr; }
    static juce::String tip (int n) { return VUtility::VgetTooltipText (n); }
    static juce::String cap (int n) { return VUtility::VgetCaptionText (n); }

    DeviceSet set;
    RecordingLineProxy* proxy = nullptr;
    VBorelinePhysicalDevice* lineDevice = nullptr;
    // Declared after the set, so that even without TearDown the tile would be destroyed before the
    // devices it points to.
    std::unique_ptr<Tile> tile;
};
} // namespace

// Each status bit (or group) shows its one indicator with its text or tooltip;
// clearing the word hides it again and brings the Identify button back.
TEST_F (NetworkViewTile, StatusWordBitsShowTheirIndicators)
{
    // An empty `text` means the text is not compared, as with the icons. The tooltip is compared
    // in each case, so an empty one there demands that there is none.
    struct Case { const char* name; int bits; Tile::Indicator indicator; juce::String text, tooltip; };
    // A group of bits shares one icon and adds one tooltip line per set bit: bits 14 and 17 make
    // the word 0x24000 and give two lines, each ending in a newline.
    const Case cases[] = {
        { "busy", 0x1, Tile::busyIcon, {}, tip (27) },
        { "flashing", 0x2, Tile::flashingLabel, "Flashing", {} },
        { "muted", 0x4, Tile::mutedIcon, {}, tip (28) },
        { "critical heat", 0x8, Tile::heatErrorIcon, {}, tip (233) },
        { "loading", 0x20, Tile::configurationLabel, cap (932), tip (219) },
        { "recovery", 0x800, Tile::recoveryLabel, "FW Recovery", {} },
        { "sampling rate", 0x1000, Tile::samplingRateLabel, cap (806), tip (185) },
        { "upgrade failed", 0x2000, Tile::firmwareUpgradeFailedIcon, {}, tip (217) },
        { "amp warnings 14 and 17", (1 << 14) | (1 << 17), Tile::amplifierWarningIcon, {},
          "Amp DC voltage fault\nAmp under voltage fault\n" },
        { "amp faults 18 and 20", (1 << 18) | (1 << 20), Tile::amplifierFaultIcon, {},
          "Amp over temp fault. Shutdown!\nAmp fault shutdown\n" },
        { "elevated heat", 0x400000, Tile::heatInformationIcon, {}, tip (231) },
        { "heat warning", 0x800000, Tile::heatWarningIcon, {}, tip (232) },
    };
    lineTile();
    ASSERT_EQ (tile->VgetIdentifyButton().getParentComponent(), tile.get());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tile->VsetDeviceStatusBits (c.bits);
        ASSERT_TRUE (shown (c.indicator));
        // Walks the whole enumeration, so a bit that also lights a neighbour's indicator fails,
        // with that indicator's number in the message.
        for (int other = 0; other < Tile::numIndicators; ++other)
            if (other != c.indicator)
                EXPECT_FALSE (shown ((Tile::Indicator) other)) << other;
        if (c.text.isNotEmpty())
            EXPECT_EQ (tile->VgetIndicatorText (c.indicator), c.text);
        EXPECT_EQ (tile->VgetIndicatorTooltip (c.indicator), c.tooltip);
        // Only the flashing case, 0x2, takes the button out of the tile. It is detached, not just
        // hidden, which is why its parent is compared.
        EXPECT_EQ (tile->VgetIdentifyButton().getParentComponent() == tile.get(), c.bits != 0x2);
        // Back to zero before the next case, which expects its own indicator alone.
        tile->VsetDeviceStatusBits (0);
        EXPECT_FALSE (shown (c.indicator));
    }
}

// A definition names its picture by file name, the resources by the converted name;
// without a name in the definition the device's fall-back picture is shown.
TEST_F (NetworkViewTile, ShowsThePictureTheDeviceDefinitionNames)
{
    // The last case differs from the empty one: a name that matches no picture leaves the tile
    // without any, and the fall-back is not used.
    struct Case { const char* attributes; bool shown; };
    const Case cases[] = {
        { "IMAGE=\"dev_mdsp_816.png\"", true },
        { "IMAGE=\"dev_bdp-1208.png\"", true },
        { "", true },
        { "IMAGE=\"no_such_picture.png\"", false },
    };
    // Counts up because the set keeps all four devices until teardown, so each needs an ID of its
    // own.
    uint64_t id = 0x0A0B0C0D0E10ULL;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        makeTile (set.line (id++, "Lab", true, c.attributes));
        EXPECT_EQ (tile->VhasDeviceImage(), c.shown);
    }
}

// Expected places are computed from the sizes of the loaded images, so new artwork of another size
// does not break the test. The word set here is 0x3007, five indicators at once, to show that they
// keep their places side by side.
TEST_F (NetworkViewTile, IndicatorsArePlacedInTheTile)
{
    lineTile();
    tile->VsetDeviceStatusBits (0x1 | 0x2 | 0x4 | 0x2000 | 0x1000);
    // Despite its plural name this is the one mute icon. Its height sets the icon row, 7 pixels
    // above the tile's bottom edge, and its width sets where the next icon starts.
    const auto& images = VSharedDrawingResources::VgetImage (VSharedDrawingResources::muteIconImage);
    const auto busy = VSharedDrawingResources::VgetImage (VSharedDrawingResources::pleaseWaitImage);
    const auto dante = VSharedDrawingResources::VgetImage (VSharedDrawingResources::danteIconImage);
    EXPECT_EQ (tile->VgetShownIndicator (Tile::flashingLabel)->getBounds(), juce::Rectangle<int> (0, 0, 320, 160));
    // Centred with integer division: an image 33 wide would start at (320 - 33) / 2 = 143.
    EXPECT_EQ (tile->VgetShownIndicator (Tile::busyIcon)->getBounds(),
               juce::Rectangle<int> ((320 - busy.getWidth()) / 2, (160 - busy.getHeight()) / 2, busy.getWidth(), busy.getHeight()));
    // The icon row: muted first at x 8, the failed upgrade right after it.
    const int rowY = 160 - 7 - images.getHeight();
    EXPECT_EQ (tile->VgetShownIndicator (Tile::mutedIcon)->getPosition(), juce::Point<int> (8, rowY));
    EXPECT_EQ (tile->VgetShownIndicator (Tile::firmwareUpgradeFailedIcon)->getPosition(),
               juce::Point<int> (8 + images.getWidth(), rowY));
    // The label ends 4 pixels before the space of a Dante image at the right edge. With an image
    // 50 wide it runs from x 170 to 266, and the image's space starts at 270.
    EXPECT_EQ (tile->VgetShownIndicator (Tile::samplingRateLabel)->getBounds(),
               juce::Rectangle<int> (320 - dante.getWidth() - 100, 19, 96, 13));
    // Both start as true, so the check below passes only if the call really writes false. The
    // flashing label covers the whole tile and would otherwise swallow the clicks meant for what
    // lies under it.
    bool clicks = true, childClicks = true;
    tile->VgetShownIndicator (Tile::flashingLabel)->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

// One label for loading and for a failed load: the failure outranks, and when it
// clears while loading goes on, "Loading ..." comes back.
TEST_F (NetworkViewTile, ConfigurationLabelAndProgressBarFollowTheStateWord)
{
    lineTile();
    tile->VsetDeviceStatusBits (0x20);
    // The failed load arrives in the state word, the loading bit in the status word. Both are set
    // now, and the label must choose.
    tile->VsetDeviceStateFlags (0x40);
    EXPECT_EQ (tile->VgetIndicatorText (Tile::configurationLabel), cap (933));
    EXPECT_EQ (tile->VgetIndicatorTooltip (Tile::configurationLabel), tip (220));
    // Only the state word is cleared. Bit 0x20 of the status word still stands, so the label
    // changes its text instead of hiding.
    tile->VsetDeviceStateFlags (0);
    EXPECT_EQ (tile->VgetIndicatorText (Tile::configurationLabel), cap (932));
    tile->VsetDeviceStatusBits (0);
    EXPECT_FALSE (shown (Tile::configurationLabel));

    // A running load shows the proxy's progress (reported through the device's letters).
    proxy->VsetProgressSteps (1, 0);
    proxy->VupdateProgress (false, "Loading design", 0.5);
    proxy->VsetStatusFlags (0x1, true);
    // Calling the callback directly delivers the letter at once, without running the message loop.
    // "f" makes the device pass on the proxy's status flags, here the running load.
    lineDevice->actionListenerCallback ("f");
    // The indicator comes back as a general component. The cast gives null both when the bar is
    // hidden and when it is something other than a progress bar.
    auto* bar = dynamic_cast<juce::ProgressBar*> (tile->VgetShownIndicator (Tile::progressBar));
    ASSERT_NE (bar, nullptr);
    // The bar ends at x 317 and y 17, just above the labels that start at y 19.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (37, 2, 280, 15));
    // The progress stays at 0.5; the dropped flag alone must hide the bar.
    proxy->VsetStatusFlags (0x1, false);
    lineDevice->actionListenerCallback ("f");
    EXPECT_FALSE (shown (Tile::progressBar));
}

// Each letter carries one value: "e" the device state word, "b" the sync state. The proxy is
// changed first, because the letter holds no value and the device reads the proxy when it arrives.
TEST_F (NetworkViewTile, DeviceLettersReachTheTileSlotBySlot)
{
    lineTile();
    proxy->VsetDeviceStateWord (0x4); // sends "e" later; the letter is delivered by hand
    lineDevice->actionListenerCallback ("e");
    EXPECT_TRUE (shown (Tile::mutedIcon));
    proxy->VsetSyncState (3);
    lineDevice->actionListenerCallback ("b");
    EXPECT_TRUE (shown (Tile::dataStateLabel));
    EXPECT_EQ (tile->VgetIndicatorText (Tile::dataStateLabel), cap (784));
    EXPECT_EQ (tile->VgetIndicatorTooltip (Tile::dataStateLabel), tip (175));
    // Sync state 1 needs no note, so the label must go, not merely change its text.
    proxy->VsetSyncState (1);
    lineDevice->actionListenerCallback ("b");
    EXPECT_FALSE (shown (Tile::dataStateLabel));
}

TEST_F (NetworkViewTile, ConnectionErrorTellsTcpErrorFromAnotherSubnet)
{
    struct Case { const char* name; juce::StringArray interfaces; juce::String text; int tooltip; };
    const Case cases[] = {
        { "same subnet", { "10.9.9.9", "192.168.1.50" }, cap (782), 174 },
        { "other subnet", { "10.9.9.9", "192.168.2.50" }, cap (785), 176 },
        { "no interface", {}, cap (785), 176 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lineTile();
        const uint8_t ip[4] { 192, 168, 1, 20 }, mask[4] { 255, 255, 255, 0 };
        proxy->VgetIdentity()->VsetIPAddress (ip);
        proxy->VgetIdentity()->VsetSubnetMask (mask);
        // Set before the state change, because the tile chooses between the two texts when the
        // error arrives.
        VSystemSettings::get().VsetLocalInterfaceAddresses (c.interfaces);
        // State 2 is the connection error. It is told to the tile directly, so the proxy's own
        // sync state plays no part.
        tile->VphysicalDeviceSyncStateChanged (lineDevice, 2);
        ASSERT_TRUE (shown (Tile::dataStateLabel));
        EXPECT_EQ (tile->VgetIndicatorText (Tile::dataStateLabel), c.text);
        EXPECT_EQ (tile->VgetIndicatorTooltip (Tile::dataStateLabel), tip (c.tooltip));
        EXPECT_EQ (tile->VgetShownIndicator (Tile::dataStateLabel)->getBounds(), juce::Rectangle<int> (6, 19, 61, 13));
        tile->VphysicalDeviceSyncStateChanged (lineDevice, 0);
        EXPECT_FALSE (shown (Tile::dataStateLabel));
        // Same order as in TearDown, tile before devices. The next round makes a fresh device with
        // the same ID.
        tile.reset();
        set.clear();
    }
}

// The PC gets an address on the device's subnet while the error shows: the refresh
// turns the note from "another subnet" to the TCP error; other states stay as they are.
TEST_F (NetworkViewTile, ConnectionErrorFollowsTheInterfacesOnARefresh)
{
    lineTile();
    const uint8_t ip[4] { 192, 168, 1, 20 }, mask[4] { 255, 255, 255, 0 };
    proxy->VgetIdentity()->VsetIPAddress (ip);
    proxy->VgetIdentity()->VsetSubnetMask (mask);
    VSystemSettings::get().VsetLocalInterfaceAddresses ({});
    tile->VphysicalDeviceSyncStateChanged (lineDevice, 2);
    EXPECT_EQ (tile->VgetIndicatorText (Tile::dataStateLabel), cap (785));
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "192.168.1.50" });
    tile->VrefreshDataState();
    EXPECT_EQ (tile->VgetIndicatorText (Tile::dataStateLabel), cap (782));
    EXPECT_EQ (tile->VgetIndicatorTooltip (Tile::dataStateLabel), tip (174));

    // With state 1 there is no error to judge, so the refresh must leave the label hidden although
    // the addresses are known.
    tile->VphysicalDeviceSyncStateChanged (lineDevice, 1);
    tile->VrefreshDataState();
    EXPECT_FALSE (shown (Tile::dataStateLabel));
}

TEST_F (NetworkViewTile, SubnetTestComparesEveryOctetUnderTheMask)
{
    struct Case { const char* device; const char* mask; juce::StringArray interfaces; bool match; };
    const Case cases[] = {
        { "10.1.2.3", "255.0.0.0", { "10.200.0.1" }, true },
        { "10.1.2.3", "255.255.0.0", { "10.200.0.1" }, false },
        { "10.1.2.3", "255.255.0.0", { "bad", "10.1.99.1" }, true },
        { "172.16.5.4", "0.0.0.0", { "8.8.8.8" }, true },
        { "172.16.5.4", "255.255.255.255", { "172.16.5.5" }, false },
    };
    for (const auto& c : cases)
    {
        uint32_t device = 0, mask = 0;
        ASSERT_TRUE (VUtility::VparseIPAddress (c.device, device));
        ASSERT_TRUE (VUtility::VparseIPAddress (c.mask, mask));
        EXPECT_EQ (Tile::VisInInterfaceSubnet (device, mask, c.interfaces), c.match) << c.device << " " << c.mask;
    }
}

TEST_F (NetworkViewTile, IdentityLinesAndPopupFollowTheProxy)
{
    lineTile (true);
    auto* identity = proxy->VgetIdentity();
    const uint8_t ip[4] { 192, 168, 1, 20 }, mac[6] { 0x00, 0x1c, 0x91, 0x0a, 0x0b, 0x0c };
    identity->VsetIPAddress (ip);
    identity->VsetMAC (mac);
    identity->VsetDHCP (false);
    const auto lines = tile->VgetIdentityLines();
    ASSERT_EQ (lines.size(), 5);
    // Upper-cased first, so the test does not depend on the case of the hex digits.
    EXPECT_EQ (lines[0].toUpperCase(), "00-1C-91-0A-0B-0C");
    EXPECT_EQ (lines[1], "192.168.1.20 (FIXED IP)");
    EXPECT_EQ (lines[4], lineDevice->VgetDeviceVersionText());
    identity->VsetDHCP (true);
    EXPECT_EQ (tile->VgetIdentityLines()[1], "192.168.1.20 (DHCP)");
    EXPECT_FALSE (tile->VgetDanteBadge().isValid());

    // An online device offers no removal; offline, the entry follows a separator.
    juce::PopupMenu menu;
    // The separator only shows when something stands before it, so the menu starts with an entry
    // of its own.
    menu.addItem (1, "Other");
    EXPECT_TRUE (tile->VaddPopupMenuItems (menu));
    EXPECT_EQ (menu.getNumItems(), 1);
    proxy->VsetProxyOnlineFlag (false);
    // The same menu is filled a second time. The online call added nothing, so exactly three
    // entries are expected: the first, the separator and the removal.
    EXPECT_TRUE (tile->VaddPopupMenuItems (menu));
    juce::PopupMenu::MenuItemIterator items (menu);
    std::vector<int> ids;
    while (items.next())
        ids.push_back (items.getItem().isSeparator ? -1 : items.getItem().itemID);
    EXPECT_EQ (ids, (std::vector<int> { 1, -1, Tile::removeDeviceAction }));
}

// A listener may delete the tile while it is being told (the display removes the
// device's tile): the other listeners are then not called on a dead tile.
TEST_F (NetworkViewTile, ListenerThatDeletesTheTileEndsTheCalls)
{
    struct Deleter : VNVDeviceGUIComponentListener
    {
        // Counts before the reset, which destroys the tile in the middle of its own call.
        void VremoveDeviceRequest (VNVDeviceGUIComponent*) override { ++calls; owner->reset(); }
        void VviewDeviceDesignRequest (VPhysicalDevice*, int, int) override {}
        void VidentifyDeviceRequest (VPhysicalDevice*) override {}
        void VopenControlPanelRequest (VPhysicalDevice*, int, int) override {}
        std::unique_ptr<Tile>* owner = nullptr;
        int calls = 0;
    };
    lineTile (false);
    Deleter older, newer;
    older.owner = newer.owner = &tile;
    tile->VaddNVDeviceGUIComponentListener (&older);
    // Listeners are told from the last added to the first, so this one deletes the tile and
    // `older` must hear nothing.
    tile->VaddNVDeviceGUIComponentListener (&newer);
    // The tile no longer exists when this returns, so nothing after the listener's call may touch
    // its members.
    tile->VperformPopupAction (Tile::removeDeviceAction);
    EXPECT_EQ (tile, nullptr);
    EXPECT_EQ (newer.calls, 1);
    EXPECT_EQ (older.calls, 0);
}
