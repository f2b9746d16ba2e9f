#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewTestDevices.h"
#include "devices/VProxyTestSupport.h"
#include "core/VLog.h"
#include "support/VLogCapture.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "core/VXmlEnvelope.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkTimerManager.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>
#include <atomic>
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

// One message makes at most a step of tiles; the devices past it wait, in their
// order, for the next turns, and one removed while it waits never gets a tile.
TEST_F (NetworkViewDisplay, TilesPastAStepWaitForTheNextTurnsInTheirOrder)
{
    makeDisplay();
    display->VsetViewSize (1200, 600);
    const int step = VNetworkViewDisplay::tilesPerStep;
    for (int i = 0; i < step + 10; ++i)
        addDevice();
    EXPECT_EQ (display->VgetTileCount(), step);
    EXPECT_EQ (display->VgetWaitingTileCount(), 10);

    auto* gone = devices[(size_t) step + 3].get();
    display->VphysicalDeviceRemoved (gone);
    EXPECT_EQ (display->VgetWaitingTileCount(), 9);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetWaitingTileCount() == 0; }, 10000));
    ASSERT_EQ (display->VgetTileCount(), step + 9);
    int tile = 0;
    for (const auto& device : devices)
        if (device.get() != gone)
            EXPECT_EQ (display->VgetTile (tile++)->VgetPhysicalDevice(), device.get()) << tile;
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

    // An address set while the application runs: the refresh shows the list as it is now.
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "10.99.8.1" });
    display->VrefreshInterfaces();
    EXPECT_EQ (display->VgetInterfaceText(), VUtility::VgetCaptionText (176) + "  [10.99.8.1]");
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

//==============================================================================
namespace
{
/** Records the selection announcements and the passed-on requests. */
struct DisplayRecorder : VNetworkViewDisplayListener
{
    void VnetworkViewSelectionChanged (bool anySelected) override { announced.push_back (anySelected); }
    void VopenDeviceDesignView (VPhysicalDevice* device, int x, int y) override { designs.push_back ({ device, x, y }); }
    void VopenDeviceControlPanel (VPhysicalDevice* device, int, int) override { panels.push_back (device); }

    struct Request { VPhysicalDevice* device; int x, y; };
    std::vector<bool> announced;
    std::vector<Request> designs;
    std::vector<VPhysicalDevice*> panels;
};

/** A display with devices that have proxies, and a recording listener. */
class NetworkViewSelection : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        display = std::make_unique<VNetworkViewDisplay>();
        display->VsetViewSize (1200, 600);
        display->VaddNetworkViewDisplayListener (&recorder);
    }
    void TearDown() override
    {
        display.reset();
        set.clear();
        // Removal asks the managers; the Dante one comes into being for that.
        VPhysicalDeviceManager::VdeleteInstance();
        VDanteDeviceProxyManager::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    VNVDeviceGUIComponent* tileOf (VPhysicalDevice* device)
    {
        display->VphysicalDeviceAdded (device);
        return display->VgetTile (display->VgetTileCount() - 1);
    }

    juce::Array<uint64_t> selectedIDs() const
    {
        juce::Array<uint64_t> ids { 99 }; // emptied first
        display->VgetSelectedDeviceIDs (ids);
        return ids;
    }

    VNetworkViewTesting::DeviceSet set;
    DisplayRecorder recorder;
    std::unique_ptr<VNetworkViewDisplay> display;
    VScriptedPromptService::Guard prompts;
};
} // namespace

// Plain click, Ctrl-click and deselect requests as the tiles' mouse handling sends
// them: the selection list, the tiles' marks and what the panel hears after each.
TEST_F (NetworkViewSelection, SelectToggleAndDeselectKeepTheListTheMarksAndAnnounce)
{
    auto* a = tileOf (set.plain (0xA, false));
    auto* b = tileOf (set.plain (0xB, true));
    auto* c = tileOf (set.proxyless());
    a->VaddGUIComponentListener (display.get()); // a second registration changes nothing
    EXPECT_EQ (a->VgetGUIComponentListenerCount(), 1);

    enum Op { select, toggle, deselect };
    struct Step { const char* name; Op op; VNVDeviceGUIComponent* tile; std::vector<uint64_t> ids; bool announced; };
    const Step steps[] = {
        { "select a", select, a, { 0xA }, true },
        { "select b drops a", select, b, { 0xB }, true },
        { "select b again", select, b, { 0xB }, true },
        { "toggle a adds it", toggle, a, { 0xB, 0xA }, true },
        { "toggle c (no proxy) adds ID 0", toggle, c, { 0xB, 0xA, 0 }, true },
        { "toggle b removes only b", toggle, b, { 0xA, 0 }, true },
        { "deselect a", deselect, a, { 0 }, true },
        { "deselect a again", deselect, a, { 0 }, true },
        { "deselect c empties", deselect, c, {}, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        recorder.announced.clear();
        if (step.op == select) step.tile->VrequestSelect();
        if (step.op == toggle) step.tile->VrequestToggleSelect();
        if (step.op == deselect) step.tile->VrequestDeSelect();
        const auto ids = selectedIDs();
        EXPECT_EQ (std::vector<uint64_t> (ids.begin(), ids.end()), step.ids);
        EXPECT_EQ (recorder.announced, std::vector<bool> { step.announced });
        for (auto* tile : { a, b, c })
            EXPECT_EQ (tile->VisThumbVisible(), ids.contains (tile->VgetDeviceID()));
        EXPECT_EQ (display->VhasSelection(), ! step.ids.empty());
    }
}

TEST_F (NetworkViewSelection, ClickOnTheSurfaceClearsAndRemovedTilesLeaveTheSelection)
{
    auto* first = set.plain (0xA, false);
    auto* a = tileOf (first);
    auto* b = tileOf (set.plain (0xB, false));
    a->VrequestSelect();
    b->VrequestToggleSelect();

    // The removed device's tile leaves the selection; the panel hears it still has one.
    recorder.announced.clear();
    display->VphysicalDeviceRemoved (first);
    EXPECT_EQ (selectedIDs(), juce::Array<uint64_t> { 0xB });
    display->VguiComponentRemovedHandler (nullptr);
    EXPECT_EQ (recorder.announced, std::vector<bool> { true });

    // A left click on the empty surface clears the selection.
    recorder.announced.clear();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 600.0f, 500.0f }, left, 1.0f, 0, 0, 0, 0,
                                  display.get(), display.get(), juce::Time::getCurrentTime(), { 600.0f, 500.0f },
                                  juce::Time::getCurrentTime(), 1, false);
    display->mouseDown (click);
    EXPECT_FALSE (display->VhasSelection());
    EXPECT_FALSE (b->VisThumbVisible());
    EXPECT_EQ (recorder.announced, std::vector<bool> { false });
}

TEST_F (NetworkViewSelection, RequestsOfOtherViewsAreLoggedAndIgnored)
{
    tileOf (set.plain (0xA, false))->VrequestSelect();
    recorder.announced.clear();
    VLogCapture capture;
    VGUINamedComponent stranger (nullptr);
    display->VguiComponentToggleSelectRequestHandler (&stranger);
    display->VguiComponentDeSelectRequestHandler (&stranger);
    display->VguiComponentSelectRequestHandler (&stranger);
    const auto log = capture.text();
    EXPECT_TRUE (log.contains ("VNetworkViewDisplay::VguiComponentToggleSelectRequestHandler: Trying to handle non-GUI object. Skipped!"));
    EXPECT_TRUE (log.contains ("VNetworkViewDisplay::VguiComponentDeSelectRequestHandler: Trying to handle non-GUI object. Skipped!"));
    EXPECT_EQ (selectedIDs(), juce::Array<uint64_t> { 0xA });
    EXPECT_TRUE (recorder.announced.empty());
    bool canOpen = true;
    display->VguiComponentEditorOpenQueryHandler (nullptr, canOpen);
    EXPECT_FALSE (canOpen);
}

TEST_F (NetworkViewSelection, DesignAndControlPanelRequestsReachTheListeners)
{
    auto* device = set.plain (0xA, true);
    tileOf (device);
    display->VviewDeviceDesignRequest (device, 4, 5);
    display->VopenControlPanelRequest (device, 6, 7);
    ASSERT_EQ (recorder.designs.size(), 1u);
    EXPECT_EQ (recorder.designs[0].device, device);
    EXPECT_EQ (recorder.designs[0].x, 4);
    EXPECT_EQ (recorder.panels, std::vector<VPhysicalDevice*> { device });
}

// Identify flashes the asked device and stops every other flashing online device;
// offline devices are left alone.
TEST_F (NetworkViewSelection, IdentifyStartsTheOneAndStopsTheOthers)
{
    using VNetworkViewTesting::RecordingLineProxy;
    RecordingLineProxy *asked, *flashing, *quiet, *offline;
    auto* askedDevice = set.line (0x1, "Asked", true, "FLASH=\"TRUE\"", &asked);
    tileOf (askedDevice);
    tileOf (set.line (0x2, "Flashing", true, "FLASH=\"TRUE\"", &flashing));
    tileOf (set.line (0x3, "Quiet", true, "FLASH=\"TRUE\"", &quiet));
    tileOf (set.line (0x4, "Offline", false, "FLASH=\"TRUE\"", &offline));
    flashing->VsetDeviceStateWord (0x2);
    offline->VsetDeviceStateWord (0x2);

    display->VidentifyDeviceRequest (askedDevice);
    EXPECT_EQ (asked->commands, std::vector<int> { 2 });
    EXPECT_TRUE ((bool) asked->lastArguments[0]);
    EXPECT_EQ (flashing->commands, std::vector<int> { 2 });
    EXPECT_FALSE ((bool) flashing->lastArguments[0]);
    EXPECT_TRUE (quiet->commands.empty());
    EXPECT_TRUE (offline->commands.empty());

    // Already flashing: nothing more is sent to it.
    asked->commands.clear();
    asked->VsetDeviceStateWord (0x2);
    display->VidentifyDeviceRequest (askedDevice);
    EXPECT_TRUE (asked->commands.empty());
}

TEST_F (NetworkViewSelection, RemoveAllOfflineDevicesAsksThenRemovesOnlyOfflineOnes)
{
    tileOf (set.plain (0xA, true));
    tileOf (set.proxyless());
    auto* cancelled = set.plain (0xB, false);
    tileOf (cancelled);

    prompts.service.VqueueAlertAnswer (1); // Cancel
    display->VremoveAllOfflineDevices();
    EXPECT_EQ (display->VgetTileCount(), 3);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (115));

    // Yes: the proxy-less device cannot be removed through a manager (warning with its
    // name); the offline one without a manager holding it neither; the online one stays.
    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    display->VremoveAllOfflineDevices();
    ASSERT_EQ (prompts.service.prompts.size(), 3u);
    EXPECT_TRUE (prompts.service.prompts[1].text.startsWith (VUtility::VgetMessageText (30)));
    EXPECT_TRUE (prompts.service.prompts[2].text.endsWith (display->VgetTile (2)->VgetComponentName()));
    EXPECT_EQ (display->VgetTileCount(), 3);
}

// Sync clock: one question for all, then one per device that qualifies (online,
// model checks the clock, clock not synchronised); Ok sets the clock then reboots.
TEST_F (NetworkViewSelection, SyncClockAsksPerQualifyingDeviceAndSetsClockThenResets)
{
    using VNetworkViewTesting::RecordingLineProxy;
    RecordingLineProxy *first, *second, *inStep, *noCheck, *offline;
    tileOf (set.line (0x1, "First", true, "CHECK_CLOCK=\"TRUE\"", &first));
    tileOf (set.line (0x2, "Second", true, "CHECK_CLOCK=\"TRUE\"", &second));
    tileOf (set.line (0x3, "InStep", true, "CHECK_CLOCK=\"TRUE\"", &inStep));
    tileOf (set.line (0x4, "NoCheck", true, "", &noCheck));
    tileOf (set.line (0x5, "Offline", false, "CHECK_CLOCK=\"TRUE\"", &offline));
    tileOf (set.plain (0x6, true));
    for (auto* proxy : { first, second, noCheck, offline })
        proxy->VsetStatusFlags (0x2, true);

    prompts.service.VqueueAlertAnswer (1);
    display->VsyncClockOfAllDevices();
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_TRUE (prompts.service.prompts[0].text.startsWith (VUtility::VgetMessageText (259) + "All Devices -> "));
    EXPECT_TRUE (prompts.service.prompts[0].text.endsWith (VUtility::VgetMessageText (36)));
    EXPECT_TRUE (first->commands.empty());

    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0); // all devices
    prompts.service.VqueueAlertAnswer (1); // First: Cancel
    prompts.service.VqueueAlertAnswer (0); // Second: Ok
    display->VsyncClockOfAllDevices();
    ASSERT_EQ (prompts.service.prompts.size(), 3u);
    EXPECT_TRUE (prompts.service.prompts[1].text.startsWith (VUtility::VgetMessageText (397) + "First -> "));
    EXPECT_TRUE (prompts.service.prompts[2].text.startsWith (VUtility::VgetMessageText (397) + "Second -> "));
    EXPECT_TRUE (prompts.service.prompts[2].text.endsWith (VUtility::VgetMessageText (398)));
    EXPECT_TRUE (first->commands.empty());
    EXPECT_EQ (second->commands, (std::vector<int> { 25, 0 }));
    for (auto* proxy : { inStep, noCheck, offline })
        EXPECT_TRUE (proxy->commands.empty());
}

//==============================================================================
// Removing all offline devices at many tiles

namespace
{
/** Each reading is a second after the last: every write of the device list that could
    happen is due, so a test counts the writes the code asks for. */
class SecondPerReadingClock : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override { return now += 1000; }
    void Vsleep (int) override {}

private:
    std::atomic<juce::int64> now { 1000000 };
};

constexpr uint64_t firstRememberedUnit = 0x0050C2B00000ull;

constexpr uint64_t firstRememberedSecondLineUnit = 0x0050C2E00000ull;

/** A "Devices.xml" of `count` confirmed first-line units (each answered once: ports
    and the confirmed mark), as a site leaves it, and `secondLine` confirmed second-line
    processors. */
void writeRememberedUnits (int count, int secondLine = 0)
{
    juce::MemoryOutputStream xml;
    VUtility::VwriteXMLHeader (xml, VPhysicalDeviceManager::deviceListXMLType);
    xml << "\n<DEVICES>";
    for (int n = 0; n < count; ++n)
        xml << "\n<DEVICE_MARWEN ID=\"" << juce::String ((juce::int64) (firstRememberedUnit + (uint64_t) n)) << "\" NAME=\"Unit "
            << n << "\" MODEL_NAME=\"" << proxyTestModel << "\" IP=\"127.0.0.2\" CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\""
            << " CONFIRMED=\"TRUE\"></DEVICE_MARWEN>";
    for (int n = 0; n < secondLine; ++n)
        xml << "\n<DEVICE_BORELINE ID=\"" << juce::String ((juce::int64) (firstRememberedSecondLineUnit + (uint64_t) n))
            << "\" NAME=\"Processor " << n << "\" MODEL_NAME=\"BDP-1208M\" IP=\"127.0.0.3\" CONFIRMED=\"TRUE\"></DEVICE_BORELINE>";
    xml << "\n</DEVICES>";
    VUtility::VwriteXMLFooter (xml);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (VPhysicalDeviceManager::deviceListName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.write (xml.getData(), xml.getDataSize());
}

int entriesIn (const juce::File& file)
{
    int entries = 0;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        entries += line.trimStart().startsWith ("<DEVICE_") ? 1 : 0;
    return entries;
}

/** The real managers with remembered units and a display that shows them. */
class NetworkViewRemoval : public VProxyTest
{
protected:
    void TearDown() override
    {
        display.reset();
        VProxyTest::TearDown();
    }

    /** The display and the manager with `count` remembered units shown (and
        `secondLine` second-line processors). */
    void showRememberedUnits (int count, int secondLine = 0, const std::function<void()>& beforeUnits = {})
    {
        writeRememberedUnits (count, secondLine);
        manager = VPhysicalDeviceManager::VgetInstance();
        manager->VsetClock (std::make_shared<SecondPerReadingClock>());
        display = std::make_unique<VNetworkViewDisplay>();
        display->VsetViewSize (1200, 800);
        layoutsBeforeUnits = display->VgetLayoutCount();
        if (beforeUnits)
            beforeUnits();
        manager->VregisterWithProxyManagers();
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetTileCount() == count + secondLine; }, 60000));
        manager->VflushDeviceList();
    }

    VPhysicalDeviceManager* manager = nullptr;
    std::unique_ptr<VNetworkViewDisplay> display;
    int layoutsBeforeUnits = 0;
    VScriptedPromptService::Guard prompts;
};
} // namespace

namespace
{
/** The network tick and its watchdog over the message thread's work, on a clock the
    work moves: each tile made or removed costs `costMs` (a release build's cost of a
    remembered device at start), each second that passes is a watchdog step, and it
    posts a tick that runs when the message thread next takes a message, as the
    timer's thread posts it. */
class WatchdogOverTheWork : private juce::ComponentListener
{
public:
    WatchdogOverTheWork (juce::Component& watchedDisplay, int tileCostMs) : watched (watchedDisplay), costMs (tileCostMs)
    {
        watchdog.vbeginWatchdog();
        watchdog.timerCallback();
        watched.addComponentListener (this);
    }
    ~WatchdogOverTheWork() override
    {
        watched.removeComponentListener (this);
        *alive = false;
    }

    /** The message thread works this long on the clock. */
    void spend (int milliseconds)
    {
        clock.Vadvance (milliseconds);
        for (; clock.VgetMilliseconds() >= nextStep; nextStep += stepMs)
        {
            watchdog.vwatchdogStep();
            if (tickPosted)
                continue;
            tickPosted = true;
            juce::MessageManager::callAsync ([this, stillAlive = alive]
            {
                if (! *stillAlive)
                    return;
                tickPosted = false;
                watchdog.timerCallback();
            });
        }
    }
    int restarts() const { return watchdog.VgetRestartCount(); }

private:
    void componentChildrenChanged (juce::Component&) override { spend (costMs); }

    static constexpr int stepMs = 1000;   // the watchdog's step (the manager's default)
    juce::Component& watched;
    const int costMs;
    VManualClock clock { 0 };
    juce::int64 nextStep = stepMs;
    bool tickPosted = false;
    VNetworkTimerManager watchdog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace

// A start with 5,000 remembered units makes their tiles in steps: the message thread
// takes the tick between them, and the watchdog never restarts it. Held 5 s in one
// message, the watchdog restarts it once.
TEST_F (NetworkViewRemoval, AStartWithThousandsOfUnitsLeavesTheTickAnswered)
{
    const int units = 5000;
    std::unique_ptr<WatchdogOverTheWork> watchdog;
    showRememberedUnits (units, 0, [&] { watchdog = std::make_unique<WatchdogOverTheWork> (*display, 4); });
    if (HasFatalFailure())
        return;
    EXPECT_EQ (display->VgetWaitingTileCount(), 0);
    EXPECT_EQ (watchdog->restarts(), 0);

    bool held = false;
    juce::MessageManager::callAsync ([&] { watchdog->spend (5000); held = true; });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return held; }, 10000));
    EXPECT_EQ (watchdog->restarts(), 1);
}

// Asked to remove every offline device while the tiles are still being made, the
// removal takes the devices still waiting for their tiles too.
TEST_F (NetworkViewRemoval, ARemovalAskedWhileTilesAreMadeTakesTheWaitingDevices)
{
    const int units = 3 * VNetworkViewDisplay::tilesPerStep;
    writeRememberedUnits (units);
    manager = VPhysicalDeviceManager::VgetInstance();
    manager->VsetClock (std::make_shared<SecondPerReadingClock>());
    display = std::make_unique<VNetworkViewDisplay>();
    display->VsetViewSize (1200, 800);
    manager->VregisterWithProxyManagers();
    // The devices' announcement is queued already: this runs after it.
    bool asked = false;
    juce::MessageManager::callAsync ([&]
    {
        EXPECT_GT (display->VgetWaitingTileCount(), 0);
        prompts.service.VqueueAlertAnswer (0);
        display->VremoveAllOfflineDevices();
        asked = true;
    });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return asked; }, 60000));
    // The tiles never all show: the removal takes them as they come.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! display->VisRemovingOfflineDevices(); }, 60000));
    EXPECT_EQ (display->VgetWaitingTileCount(), 0);
    EXPECT_EQ (display->VgetTileCount(), 0);
    EXPECT_EQ (manager->VgetDeviceCount(), 0);
}

// Units arrive one by one as a site starts: each tile goes after the last without a
// layout of the others (thousands of layouts of thousands of tiles took seconds), and
// lands where a layout of all of them puts it.
TEST_F (NetworkViewRemoval, TilesAddedOneByOneGoWhereALayoutPutsThemWithoutOne)
{
    const int units = 300;
    showRememberedUnits (units);
    if (HasFatalFailure())
        return;
    EXPECT_EQ (display->VgetLayoutCount(), layoutsBeforeUnits);

    std::vector<juce::Rectangle<int>> placed;
    for (int i = 0; i < display->VgetTileCount(); ++i)
        placed.push_back (display->VgetTile (i)->getBounds());
    const auto size = display->getBounds();
    ASSERT_GT (placed.back().getY(), 800) << "rows reach below the view";
    display->VlayoutDeviceTiles();
    for (int i = 0; i < display->VgetTileCount(); ++i)
        EXPECT_EQ (display->VgetTile (i)->getBounds(), placed[(size_t) i]) << i;
    EXPECT_EQ (display->getBounds(), size);
}

// Units remembered from "Devices.xml" that never come online, of both product lines,
// are listed whole (a tile, a physical device and a proxy with its definition each)
// without a copy of their designs, which are only made when something needs them:
// asked for its schematic, one unit makes its own copy, and no other unit does.
TEST_F (NetworkViewRemoval, RememberedUnitsThatNeverComeOnlineHoldNoCopyOfTheirDesigns)
{
    const int units = 150;
    const int madeBefore = VDeviceDesignSteps::VgetMadeCacheCount();
    showRememberedUnits (units, units);
    if (HasFatalFailure())
        return;
    VTestEnvironment::VrunMessageLoop (200);
    EXPECT_EQ (VDeviceDesignSteps::VgetMadeCacheCount(), madeBefore);

    int firstLine = 0, secondLine = 0;
    for (int i = 0; i < display->VgetTileCount(); ++i)
    {
        auto* device = display->VgetTile (i)->VgetPhysicalDevice();
        ASSERT_NE (device, nullptr);
        auto* proxy = device->VgetDeviceProxy();
        ASSERT_NE (proxy, nullptr);
        EXPECT_NE (proxy->VgetDeviceDefinitionCache(), nullptr);
        if (auto* first = dynamic_cast<VMarwenDSPDeviceProxy*> (proxy))
        {
            ++firstLine;
            EXPECT_FALSE (first->VhasCachedDesign()) << i;
        }
        else if (auto* second = dynamic_cast<VBorelineDSPDeviceProxy*> (proxy))
        {
            ++secondLine;
            EXPECT_FALSE (second->VhasCachedDesign()) << i;
        }
    }
    EXPECT_EQ (firstLine, units);
    EXPECT_EQ (secondLine, units);

    auto* asked = dynamic_cast<VMarwenDSPDeviceProxy*> (VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (firstRememberedUnit));
    ASSERT_NE (asked, nullptr);
    juce::MemoryBlock data;
    juce::String text;
    EXPECT_FALSE (asked->VcopyCachedSchematic (data, text)) << "nothing is cached";
    EXPECT_TRUE (asked->VhasCachedDesign());
    EXPECT_EQ (VDeviceDesignSteps::VgetMadeCacheCount() - madeBefore, 1);
}

// 500 offline units and one online: "Yes" removes the 500 in steps, the message loop
// answering between them, with one layout of the tiles and one write of "Devices.xml"
// for the whole batch, and without a warning.
TEST_F (NetworkViewRemoval, AllOfflineDevicesGoWithOneLayoutAndOneWriteOfTheList)
{
    const int offline = 500;
    showRememberedUnits (offline + 1);
    if (HasFatalFailure())
        return;
    const uint64_t onlineUnit = firstRememberedUnit + offline;
    auto* proxy = VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (onlineUnit);
    ASSERT_NE (proxy, nullptr);
    proxy->VsetProxyOnlineFlag (true);

    const int layouts = display->VgetLayoutCount();
    const int writes = manager->VgetDeviceListWriteCount();
    bool answeredDuringTheBatch = false;
    juce::MessageManager::callAsync ([&] { answeredDuringTheBatch = display->VisRemovingOfflineDevices(); });
    prompts.service.VqueueAlertAnswer (0);
    display->VremoveAllOfflineDevices();
    EXPECT_LT (display->VgetTileCount(), offline + 1) << "the first step at once";
    EXPECT_GE (display->VgetTileCount(), offline + 1 - VNetworkViewDisplay::removalsPerStep) << "one step at most";
    EXPECT_TRUE (display->VisRemovingOfflineDevices());
    EXPECT_EQ (display->VgetLayoutCount(), layouts);

    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! display->VisRemovingOfflineDevices(); }, 60000));
    EXPECT_TRUE (answeredDuringTheBatch);
    ASSERT_EQ (display->VgetTileCount(), 1);
    EXPECT_EQ (display->VgetTile (0)->VgetDeviceID(), onlineUnit);
    EXPECT_EQ (display->VgetTile (0)->getPosition(), juce::Point<int> (20, 35));
    EXPECT_EQ (display->VgetLayoutCount() - layouts, 1);
    EXPECT_EQ (manager->VgetDeviceCount(), 1);
    VTestEnvironment::VrunMessageLoop (300);
    EXPECT_EQ (manager->VgetDeviceListWriteCount() - writes, 1);
    EXPECT_EQ (entriesIn (manager->VgetDeviceListFile()), 1);
    EXPECT_EQ (prompts.service.prompts.size(), 1u) << "the question only";
}

// The window closed in the middle of the batch (the display goes with it): the steps
// end, what went is written at once, the rest stays in the file, and the list is
// written again as usual.
TEST_F (NetworkViewRemoval, ADisplayClosedDuringTheBatchEndsItAndLeavesTheListWritable)
{
    const int units = VNetworkViewDisplay::removalsPerStep + 50;
    showRememberedUnits (units);
    if (HasFatalFailure())
        return;
    prompts.service.VqueueAlertAnswer (0);
    display->VremoveAllOfflineDevices();
    ASSERT_TRUE (display->VisRemovingOfflineDevices());
    EXPECT_TRUE (manager->VareDeviceListWritesHeld());
    const int writes = manager->VgetDeviceListWriteCount();
    const int left = display->VgetTileCount();
    ASSERT_LT (left, units);
    display.reset();
    EXPECT_FALSE (manager->VareDeviceListWritesHeld());
    EXPECT_EQ (manager->VgetDeviceListWriteCount(), writes + 1);
    manager->VflushDeviceList();   // the batch's copy is written on the list's own thread
    EXPECT_EQ (entriesIn (manager->VgetDeviceListFile()), left);
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (manager->VgetDeviceCount(), left);
}

// While a family's total of answered devices is full and refuses further ones, a line
// under the interface label says so, with the total and the address holding the most
// places; it goes when a place frees, and when nothing was refused for a while. The
// display's own timer asks the gates.
TEST_F (NetworkViewRemoval, ALineUnderTheInterfacesSaysWhileTheTotalRefusesAnswers)
{
    showRememberedUnits (0);
    auto* proxies = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 5000000;
    proxies->VsetClock ([&now] { return now; });
    proxies->VgetAdmission().VsetAnsweredTotal (2);
    const auto answers = [&] (uint64_t id, int host)
    {
        if (! proxies->VtakeAnswer (id, VUtility::VgetIPAddressValue ("127.0.4." + juce::String (host))))
            return false;
        proxies->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Unit " + juce::String ((int) id)), false, false);
        return true;
    };
    const auto shown = [&] (const juce::String& text)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetRefusalText() == text; }, 10000);
    };
    const auto line = [] (const char* address)
    {
        return VUtility::VgetCaptionText (997).replace ("<total>", "2").replace ("<address>", address).replace ("<count>", "1");
    };

    ASSERT_TRUE (answers (1, 1));
    ASSERT_TRUE (answers (2, 2));
    display->VrefreshRefusal();
    EXPECT_EQ (display->VgetRefusalText(), "") << "full, refusing nothing";
    EXPECT_FALSE (answers (3, 3));
    EXPECT_TRUE (shown (line ("127.0.4.2"))) << display->VgetRefusalText();

    // A place frees: the line goes, and comes back with the next refusal.
    ASSERT_TRUE (proxies->VremoveOfflineProxy (1));
    EXPECT_TRUE (shown ({}));
    ASSERT_TRUE (answers (3, 3));
    EXPECT_FALSE (answers (4, 4));
    EXPECT_TRUE (shown (line ("127.0.4.3")));

    // Nothing refused for a while: the line goes although the total is still full.
    now += VProxyAdmission::refusalShownMs + 1;
    EXPECT_TRUE (shown ({}));
    EXPECT_EQ (proxies->VgetAdmission().VgetAnsweredCount(), 2);
}

// The view scrolled to its last rows, then emptied by "Remove All Offline Devices":
// it is back at its top, its header (the interface line) in sight, instead of keeping
// a position below everything it now holds. A view that keeps some rows keeps a
// position within them.
TEST_F (NetworkViewRemoval, AnEmptiedViewIsBackAtItsHeader)
{
    showRememberedUnits (60);
    if (HasFatalFailure())
        return;
    juce::Viewport viewport;
    viewport.setSize (1200, 800);
    viewport.setViewedComponent (display.get(), false);
    ASSERT_GT (display->getHeight(), 2 * viewport.getHeight());
    viewport.setViewPosition (0, display->getHeight());
    ASSERT_GT (viewport.getViewPositionY(), 0);

    // One device out of the last row: the position stays, within the shorter view.
    auto* last = display->VgetTile (display->VgetTileCount() - 1);
    ASSERT_NE (last, nullptr);
    ASSERT_TRUE (manager->VremoveOfflineProxy (last->VgetDeviceID()));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetTileCount() == 59; }, 10000));
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_LE (viewport.getViewPositionY(), display->getHeight() - viewport.getViewHeight());

    prompts.service.VqueueAlertAnswer (0);
    display->VremoveAllOfflineDevices();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! display->VisRemovingOfflineDevices(); }, 60000));
    ASSERT_EQ (display->VgetTileCount(), 0);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    EXPECT_EQ (display->getY(), 0);
    EXPECT_TRUE (viewport.getViewArea().contains (juce::Point<int> (20, 2))) << "the interface line is in sight";
    viewport.setViewedComponent (nullptr, false);
}
