// The device services a started Console runs: the DSP value proxies' manager joins
// the services and the network tick; a first-line device on loopback announces
// itself by heartbeat, its tile appears in the network view and it is remembered in
// the device list. Everything stays on loopback and every wait is bounded.
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "devices/values/VDSPProxyManager.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/marwen/VMarwenDeviceServiceListener.h"
#include "net/VNetworkClock.h"
#include "net/VNetworkTimerManager.h"
#include "net/VTCPMarwenClientConnection.h"

#include <atomic>
#include <map>
#include <thread>
#include "core/VAddressUtil.h"
#include "core/VOpenFileLimit.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "support/VLogCapture.h"
#include "support/VWaitBound.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VDeviceSetupNetworkScreen.h"

using namespace VConsoleTesting;

namespace
{
bool heartbeatPumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** A clock no time moves: a task waiting on it never comes due, and a pause on it
    is counted and passes at once. */
class StillClock : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override { return 1000; }
    void Vsleep (int) override              { ++pauses; }

    std::atomic<int> pauses { 0 };
};
} // namespace

TEST_F (ConsoleRig, HeartbeatOfASimulatedDeviceMakesATileAppearAndIsRemembered)
{
    // The device answers on the control port the service uses (the sink's number, over TCP).
    VSimulatedMarwenDevice device ("127.0.0.2", 20000);
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-1c-91-0a-0b-0c";
    identity.model = "MDSP-816"; // a first-line DSP of the built-in definitions
    device.VsetIdentity (identity);
    if (! (device.Vlisten (sink.port()) && device.VlistenUpdates() && device.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated device");

    VLogCapture log (4); // with the online changes, which a failure reports
    auto& started = startedConsole();
    auto pauses = std::make_shared<StillClock>();
    ASSERT_NE (VMarwenDeviceProxyManager::VfindInstance(), nullptr);
    VMarwenDeviceProxyManager::VfindInstance()->VsetWaitClock (pauses);
    started.setSize (1000, 700);
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    // The network view panel shows the display in its scroll window, its buttons on top.
    auto* panel = started.VgetNetworkViewPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetScrollWindow()->getViewedComponent(), display);
    EXPECT_EQ (panel->getParentComponent(), &started);
    EXPECT_EQ (panel->VgetRefreshButton().getBounds(), juce::Rectangle<int> (968, 2, 30, 30));
    ASSERT_NE (marwenService.VgetUDPServerPort(), 0);
    device.VsetServicePort (marwenService.VgetUDPServerPort());

    // The device beats on while it is looked for, as a unit does: an information
    // request that a loaded machine lets time out is asked again at a later beat.
    ASSERT_TRUE (device.VsendHeartBeat());
    const auto beatingUntil = [&device] (const std::function<bool()>& condition)
    { return VpumpWithHeartbeats (device, condition); };
    const bool appeared = beatingUntil ([&] { return display->VgetTileCount() == 1; });
    if (! appeared)
    {
        for (auto& r : device.VgetReceived())
            ADD_FAILURE() << "device got: " << r.bytes;
        ADD_FAILURE() << "physical devices: " << VPhysicalDeviceManager::VgetInstance()->VgetDeviceCount();
    }
    ASSERT_TRUE (appeared);
    auto* tile = display->VgetTile (0);
    EXPECT_EQ (tile->getPosition(), juce::Point<int> (20, 35));
    EXPECT_EQ (tile->getWidth(), 320);
    ASSERT_NE (tile->VgetDeviceID(), 0u);
    EXPECT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (tile->VgetDeviceID()),
               tile->VgetPhysicalDevice());
    EXPECT_EQ (display->VfindTile (tile->VgetDeviceID()), tile);

    const auto deviceList = VPhysicalDeviceManager::VgetInstance()->VgetDeviceListFile();
    EXPECT_TRUE (beatingUntil ([&] {
        const auto text = deviceList.loadFileAsString();
        return text.containsIgnoreCase ("MAC=\"00-1c-91-0a-0b-0c\"") && text.contains ("MODEL_NAME=\"MDSP-816\"");
    })) << deviceList.loadFileAsString();

    // Going online started the device's online check on a proxy worker, reading
    // through the rig's service, which the manager hands to its proxies; a device
    // without a design fails it, and the next attempt waits in the pool on the
    // manager's clock (one no time moves, here), holding no worker.
    ASSERT_TRUE (beatingUntil ([&] { return tile->VgetPhysicalDevice()->VisProxyOnline(); }));
    auto* pool = VProxyProcessorPool::VfindInstance();
    ASSERT_NE (pool, nullptr);
    ASSERT_TRUE (beatingUntil ([&] { return pool->VgetScheduledCount() == 1 && pool->VgetBusyCount() == 0; }))
        << "waiting " << pool->VgetScheduledCount() << ", busy " << pool->VgetBusyCount() << "\n" << log.text();
    EXPECT_EQ (pauses->pauses.load(), 0);

    // Removal is refused while the device is online; offline, its proxy goes and the
    // tile with it, through the device-removed path.
    display->VremoveDeviceRequest (tile);
    EXPECT_EQ (display->VgetTileCount(), 1);
    tile->VgetPhysicalDevice()->VgetDeviceProxy()->VsetProxyOnlineFlag (false);
    display->VremoveDeviceRequest (tile);
    EXPECT_TRUE (heartbeatPumpUntil ([&] { return display->VgetTileCount() == 0; }));
    EXPECT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetDeviceCount(), 0);

    // The waiting attempt goes with its line, as its proxy was given up or at the
    // latest when shut-down deletes the pool, so nothing runs on (and logs) after the
    // Console.
    console.reset();
    EXPECT_EQ (VProxyProcessorPool::VfindInstance(), nullptr);
    EXPECT_EQ (log.count ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online check stopped, worker stopping"), 1);
    EXPECT_EQ (pauses->pauses.load(), 0);
}

TEST_F (ConsoleRig, Step2StartsTheDSPProxyManagerOnTheTickAndShutDownReleasesIt)
{
    startedConsole();
    auto* dsp = VDSPProxyManager::VfindInstance();
    ASSERT_NE (dsp, nullptr);
    EXPECT_TRUE (dsp->VisRegistered());
    auto* timer = VNetworkTimerManager::VfindInstance();
    ASSERT_NE (timer, nullptr);
    // Other services may join the tick meanwhile: the manager itself is looked for.
    EXPECT_TRUE (timer->VhasTimerListener (dsp));
    dsp->VreleaseDSPProxyManager();
    EXPECT_FALSE (timer->VhasTimerListener (dsp));
    dsp->VinitializeDSPProxyManager (marwenService, borelineService);

    // It joined the rig's services: the application's own were never started.
    EXPECT_EQ (VMarwenService::VgetInstance().VgetUDPServerPort(), 0);

    const bool driversMade = VLuaDeviceDriverManager::VfindInstance() != nullptr;
    console.reset();
    EXPECT_EQ (VDSPProxyManager::VfindInstance(), nullptr);
    EXPECT_TRUE (driversMade);
    EXPECT_EQ (VLuaDeviceDriverManager::VfindInstance(), nullptr) << "the driver manager does not outlive the Console";
}

// A heartbeat whose handling waits for the message thread (as the proxy managers'
// reports do) while the message thread shuts the Console down: the shut-down must
// not wait for it, and the handler's wait gives up. A watchdog ends a deadlock
// after 15 s, so that a fault fails the test instead of hanging it.
TEST_F (ConsoleRig, ShutDownDuringAHeartbeatWaitingForTheMessageThreadEnds)
{
    struct Blocker : VMarwenDeviceServiceListener
    {
        VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement&) override
        {
            handlerThread = juce::Thread::getCurrentThread();
            entered.signal();
            const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
            gained = mml.lockWasGained();
            left.signal();
            VAnnouncementVerdict verdict;
            verdict.skip = true;
            return verdict;
        }
        void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&, bool) override {}
        void VDeviceStatusReceived (juce::int64, int32_t) override {}
        void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
        void VDeviceInfoReceived (juce::int64, VMarwenDeviceID&, bool, bool) override {}
        void VDeviceUdpTestResponseReceived (juce::int64) override {}
        void VDeviceUpdateReceived (juce::int64) override {}

        juce::WaitableEvent entered, left;
        std::atomic<juce::Thread*> handlerThread { nullptr };
        std::atomic<bool> gained { true };
    };

    VSimulatedMarwenDevice device ("127.0.0.2", 20000);
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-1c-91-0a-0b-0d"; // not the computer's own
    device.VsetIdentity (identity);
    if (! (device.Vlisten() && device.VlistenUpdates() && device.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated device");
    startedConsole();
    Blocker blocker;
    marwenService.VaddDeviceServiceListener (&blocker);
    device.VsetServicePort (marwenService.VgetUDPServerPort());
    ASSERT_TRUE (device.VsendHeartBeat());
    ASSERT_TRUE (blocker.entered.wait (5000));

    std::atomic<bool> shutDown { false }, watchdogFired { false };
    std::thread watchdog ([&] {
        for (int i = 0; i < 1500 && ! shutDown.load(); ++i)
            juce::Thread::sleep (10);
        if (! shutDown.load())
        {
            watchdogFired = true;
            if (auto* thread = blocker.handlerThread.load())
                thread->signalThreadShouldExit();
        }
    });
    console.reset();
    shutDown = true;
    watchdog.join();
    EXPECT_FALSE (watchdogFired.load());
    EXPECT_TRUE (blocker.left.wait (5000));
    EXPECT_FALSE (blocker.gained.load());
    marwenService.VremoveDeviceServiceListener (&blocker);
}

// A thousand first-line devices announce themselves again and again, none answers
// over TCP (each connect waits until its time-out). The heartbeats come from four
// threads at once, as the UDP server's processors would hand them over. The threads
// the services make stay within their bounds, the network view lists only the cap of
// devices known from heartbeats alone, and the shut-down ends every one of them.
TEST_F (ConsoleRig, AFloodOfSilentDevicesKeepsItsThreadsBoundedAndTheShutDownEndsThemAll)
{
    VUnansweringListener silent;
    ASSERT_TRUE (silent.ok);
    auto& started = startedConsole();
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);

    // The names the system shows (at most 15 bytes each).
    const juce::StringArray names { "Proxy_Processor", "Marwen DevInfo", "UDP Processor T",
                                    VTCPMarwenClientConnection::systemThreadNamePrefix };
    std::map<juce::String, int> most;
    int mostWorkers = 0;
    auto sample = [&]
    {
        for (auto& name : names)
            most[name] = std::max (most[name], VcountThreadsNamed (name));
        if (auto* pool = VProxyProcessorPool::VfindInstance())
            mostWorkers = std::max (mostWorkers, pool->VgetWorkerCount());
    };

    constexpr int devices = 1000, rounds = 2, senders = 4;
    std::atomic<int> sent { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < rounds; ++round)
                for (int n = t; n < devices; n += senders)
                {
                    const auto mac = juce::String::formatted ("00-EF-00-00-%02X-%02X", (n >> 8) & 0xff, n & 0xff);
                    const auto bytes = VSimulatedMarwenDevice::Vframe (
                        "HeartBeat",
                        VSimulatedMarwenDevice::Vtext ("/Int/SrcMac", mac.toStdString()) + ";"
                            + VSimulatedMarwenDevice::Vtext ("/Int/DestMac", "00-00-00-00-00-00") + ";"
                            + VSimulatedMarwenDevice::Vtext ("/Sys/Ip", "127.0.0.1") + ";"
                            + VSimulatedMarwenDevice::Vtext ("/Sys/CtrlPort", std::to_string (silent.port)) + ";"
                            + VSimulatedMarwenDevice::Vtext ("/Sys/Status", "0") + ";"
                            + VSimulatedMarwenDevice::Vtext ("/Dev/Model", "MDSP-816"));
                    juce::MemoryBlock block (bytes.data(), bytes.size());
                    uint8_t result = 0;
                    marwenService.VudpMessageHandler (block, (int) bytes.size(), result, 0x7f000001);
                    ++sent;
                }
        });
    while (sent.load() < devices * rounds)
    {
        sample();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE (heartbeatPumpUntil ([&] { return display->VgetTileCount() >= VProxyAdmission::defaultHeardOnlyCap; }));
    sample();

    EXPECT_EQ (display->VgetTileCount(), VProxyAdmission::defaultHeardOnlyCap);
    EXPECT_EQ (VMarwenDeviceProxyManager::VfindInstance()->VgetAdmission().VgetHeardOnlyCount(), VProxyAdmission::defaultHeardOnlyCap);
    EXPECT_LE (mostWorkers, VProxyProcessorPool::defaultMaximumWorkers);
    // A worker's system thread may still be ending as the worker runs its next command.
    EXPECT_LE (most["Proxy_Processor"], VProxyProcessorPool::defaultMaximumWorkers + 2);
    // Their requests run on one thread, one at a time for their one address.
    EXPECT_LE (most["Marwen DevInfo"], 1);
    EXPECT_LE (most[VTCPMarwenClientConnection::systemThreadNamePrefix], VProxyProcessorPool::defaultMaximumWorkers);
    const auto counts = marwenService.VgetDeviceInfoRequestCounts();
    EXPECT_LE (counts.inFlight + counts.waiting, 1);
    EXPECT_EQ (counts.addresses, 1);
    EXPECT_LE (VProxyProcessorPool::VfindInstance()->VgetWaitingCount(), VProxyProcessorPool::defaultMaximumWaiting);

    console.reset();
    // A joined thread's system thread may take a moment more to leave the task list.
    for (auto& name : names)
        EXPECT_TRUE (VwaitUntil ([&] { return VcountThreadsNamed (name) == 0; })) << name;
}

// A site whose new units all come up on one factory address: 65 simulated units answer
// from one loopback address, each on a port of its own. 64 become answered devices; the
// 65th is not asked, its tile shows as a device known only from its heartbeats, and its
// setup dialog's network tab sends it new settings by the broadcast that names it by its
// MAC, since only an answer gives the control port a request would go to.
TEST_F (ConsoleRig, TheSixtyFifthUnitOfOneAddressShowsItsTileAndTakesNewNetworkSettings)
{
    VUtility::VraiseOpenFileLimit();
    constexpr int bound = VProxyAdmission::answeredPerAddress;
    const juce::String address ("127.0.0.6");
    std::vector<std::unique_ptr<VSimulatedMarwenDevice>> units;
    for (int n = 0; n <= bound; ++n)
    {
        units.push_back (std::make_unique<VSimulatedMarwenDevice> (address.toStdString(), 600000));
        VSimulatedMarwenDevice::Identity identity;
        identity.mac = juce::String::formatted ("00-AD-00-00-00-%02X", n).toStdString();
        identity.model = "MWC-8";   // a first-line wall controller, whose network can be set
        identity.name = "Unit " + std::to_string (n);
        units.back()->VsetIdentity (identity);
        if (! (units.back()->Vlisten() && units.back()->VlistenUpdates()))
            VSKIP_UNLESS_CI ("no loopback port for the simulated units");
    }
    auto& started = startedConsole();
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    auto* manager = VMarwenDeviceProxyManager::VfindInstance();
    ASSERT_NE (manager, nullptr);
    auto announce = [&] (int n)
    {
        const auto bytes = VSimulatedMarwenDevice::VheartBeatFrame (units[(size_t) n]->VgetIdentity());
        juce::MemoryBlock block (bytes.data(), bytes.size());
        uint8_t result = 0;
        marwenService.VudpMessageHandler (block, (int) bytes.size(), result, 0x7f000001);
    };
    const uint64_t extraID = 0x00AD00000000ull + bound;
    const auto value = VUtility::VgetIPAddressValue (address);

    for (int n = 0; n < bound; ++n)
        announce (n);
    // The units not yet answered beat on while they are asked, as units do: a request
    // that a loaded machine lets time out is asked again at a later beat.
    int looks = 0;
    ASSERT_TRUE (heartbeatPumpUntil ([&]
    {
        if (manager->VgetAdmission().VgetAnsweredCountFrom (value) == bound)
            return true;
        if (++looks % 25 == 0)
            for (int n = 0; n < bound; ++n)
                if (! manager->VgetAdmission().VisConfirmed (0x00AD00000000ull + (uint64_t) n))
                    announce (n);
        return false;
    }, 60000));
    announce (bound);
    ASSERT_TRUE (heartbeatPumpUntil ([&] { return display->VgetTileCount() == bound + 1; }, 60000));
    auto* tile = display->VfindTile (extraID);
    ASSERT_NE (tile, nullptr);
    auto* physical = tile->VgetPhysicalDevice();
    ASSERT_NE (physical, nullptr);
    // The heartbeat's status holds it online; it was never asked (a request would
    // have ended, its answer taken, once none waits or runs).
    ASSERT_TRUE (heartbeatPumpUntil ([&] { announce (bound); return physical->VisProxyOnline(); }));
    ASSERT_TRUE (heartbeatPumpUntil ([&]
    {
        const auto counts = marwenService.VgetDeviceInfoRequestCounts();
        return counts.inFlight == 0 && counts.waiting == 0;
    }));
    EXPECT_TRUE (manager->VgetAdmission().VisHeardOnly (extraID));
    EXPECT_FALSE (physical->VgetDeviceProxy()->VisConfirmed());
    EXPECT_EQ (units.back()->VcountReceived ("DevInfo"), 0);
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (value), bound);

    // The tile's "Device Setup..." (its double-click) opens the dialog; its network tab
    // takes a new address for the unit.
    tile->VperformPopupAction (3);
    ASSERT_FALSE (dialogs.launcher.launches.empty());
    auto* dialog = dynamic_cast<VDeviceSetupTabbedDialog*> (dialogs.launcher.launches.back().content);
    ASSERT_NE (dialog, nullptr);
    VDeviceSetupNetworkScreen* screen = nullptr;
    for (int tab = 0; tab < dialog->getNumTabs() && screen == nullptr; ++tab)
        if ((screen = dynamic_cast<VDeviceSetupNetworkScreen*> (dialog->VgetSetupScreen (tab))) != nullptr)
            dialog->setCurrentTabIndex (tab);
    ASSERT_NE (screen, nullptr);
    ASSERT_EQ (screen->VgetPhysicalDevice(), physical);
    using Net = VDeviceSetupNetworkScreen;
    auto& change = dynamic_cast<juce::Button&> (screen->VgetWidget (Net::changeNetworkButton));
    ASSERT_TRUE (change.isEnabled());
    EXPECT_EQ (dynamic_cast<juce::TextEditor&> (screen->VgetWidget (Net::ipField)).getText(), address);
    screen->buttonClicked (&change);
    dynamic_cast<juce::TextEditor&> (screen->VgetWidget (Net::ipField)).setText ("127.0.0.7");
    const auto promptsBefore = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    screen->buttonClicked (&dynamic_cast<juce::Button&> (screen->VgetWidget (Net::networkApplyButton)));
    // Sent by broadcast: the tab waits to hear the unit with its new address.
    EXPECT_TRUE (screen->VisBusy());

    // The settings go out as the broadcast that names the unit, with its new address.
    const auto mac = juce::String (units.back()->VgetIdentity().mac).toUpperCase();
    bool broadcast = false;
    EXPECT_TRUE (heartbeatPumpUntil ([&]
    {
        char buffer[2048];
        while (sink.socket.waitUntilReady (true, 0) > 0)
        {
            const int length = sink.socket.read (buffer, (int) sizeof (buffer), false);
            if (length <= 0)
                break;
            const std::string datagram (buffer, (size_t) length);
            if (VSimulatedMarwenDevice::VgetWord (datagram) == "SetEthernet"
                && datagram.find ("/Int/DestMac:" + mac.toStdString()) != std::string::npos
                && datagram.find ("/Sys/Ip:127.0.0.7") != std::string::npos)
                broadcast = true;
        }
        return broadcast;
    }));
    // The unit took them: it beats from its new address, and the tab says so.
    auto moved = units.back()->VgetIdentity();
    moved.ip = "127.0.0.7";
    const auto movedBeat = VSimulatedMarwenDevice::VheartBeatFrame (moved);
    ASSERT_TRUE (heartbeatPumpUntil ([&]
    {
        juce::MemoryBlock block (movedBeat.data(), movedBeat.size());
        uint8_t result = 0;
        marwenService.VudpMessageHandler (block, (int) movedBeat.size(), result, 0x7f000001);
        return prompts.service.prompts.size() > promptsBefore;
    }));
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (54));
    // Neither the setting nor the dialog asked the unit over TCP.
    EXPECT_EQ (units.back()->VgetAcceptedCount(), 0);
    dialog->VgetDoneButton().triggerClick();
    console.reset();
}
