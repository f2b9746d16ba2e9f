// The processor-platform DSP proxy against a simulated platform device on loopback,
// through a service of its own and a hand-moved clock: the online check with its
// control list, value proxies, schematic cache and value reads, its retries, and the
// way offline.
#include "VProxyTestSupport.h"

#include "devices/grenmoor/VDSPGrenmoorProxy.h"
#include "devices/values/VDSPServices.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VGrenmoorControlList.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkTimerManager.h"
#include "peers/VSimulatedGrenmoorDevice.h"
#include "support/VLogCapture.h"

#include <thread>

namespace
{
using PlatformDevice = VSimulatedGrenmoorDevice;

// Written in decimal, 127792054304, this ID starts the name of the schematic cache file that the
// online check test reads back.
constexpr uint64_t platformRackID = 0x001DC1000020ull;

// Offsets 0 and 1 of one control: the two values that size "2" gives in the module list `SetUp`
// installs. Tests set device answers and count requests by these paths, so they must match that
// list.
const std::string platformGain0 = PlatformDevice::VcontrolPath (0, "Gain1", "gain", 0);
const std::string platformGain1 = PlatformDevice::VcontrolPath (0, "Gain1", "gain", 1);

/** Records the action letters a proxy sends. */
struct PlatformLetters : juce::ActionListener
{
    // Action messages are delivered by the message loop, not inside the call that sends them, so a
    // test has to run the loop before it looks at the letters.
    void actionListenerCallback (const juce::String& message) override { letters.add (message); }
    juce::StringArray letters;
};
} // namespace

// Each test gets its own simulated device and service, while the proxy managers are singletons
// that keep plain pointers to them. The order in `SetUp` and `TearDown` therefore matters:
// everything the singletons point at has to outlive the workers. Tests either call a command on
// the proxy directly, which runs on the test's thread, or report a status to the manager and wait
// for a worker.
class VGrenmoorDSPDeviceProxyTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        VDSPProxy::VsetClock (&valueClock);
        // The service gets its port and time-out before the manager and `VDSPServices` learn of
        // it, so no proxy can reach it half configured.
        service = std::make_unique<VGrenmoorService>();
        service->VsetPort (device.Vport());
        service->VsetRequestTimeout (3000);
        manager = VGrenmoorDeviceProxyManager::VgetInstance();
        manager->VsetService (service.get());
        manager->VsetWaitClock (waitClock);
        VDSPServices::VsetPlatformService (service.get());
        // One module with one control of size "2", thus two values. A test that needs another
        // layout replaces this list before the online check.
        device.VsetModules ({ { "Gain1", { { "gain", "2" } } } });
    }

    void TearDown() override
    {
        // The global pointer is cleared first and the service destroyed only after the base has
        // ended the workers, since a worker may still be inside a request. The value clock is a
        // member of the fixture, so its address is withdrawn before the fixture goes.
        VDSPServices::VsetPlatformService (nullptr);
        VProxyTest::TearDown(); // workers end, then the managers go, platform before DSP
        service.reset();
        VDSPProxy::VsetClock (nullptr);
    }

    /** The platform device, offline, as the manager makes it. */
    VGrenmoorDSPDeviceProxy* addRack (uint64_t id = platformRackID)
    {
        VGrenmoorDeviceID identity;
        identity.VsetID (id);
        identity.VsetDeviceName ("Rack " + juce::String::toHexString ((juce::int64) id));
        identity.VsetModelName ("GPX-16");
        uint8_t ip[4] = { 127, 0, 0, 1 };
        identity.VsetIPAddress (ip);
        // The last argument reports the device as offline, so adding a rack starts no online check
        // and the test chooses when one runs. If the manager makes no proxy, the lookup and the
        // cast give null, which callers check before use.
        manager->VDeviceInfoReceived ((juce::int64) id, identity, false);
        return dynamic_cast<VGrenmoorDSPDeviceProxy*> (manager->VfindDeviceProxy (id));
    }

    VDSPGrenmoorParameterID parameter (const juce::String& module, const juce::String& control, int offset,
                                       uint64_t id = platformRackID) const
    {
        VDSPGrenmoorParameterID result;
        result.VsetDeviceID (id);
        result.VsetModule (module);
        result.VsetHandle (control);
        result.VsetOffset (offset);
        // The key is computed last because it stands for the fields set above; `findProxy` looks a
        // value up by this key alone within the device.
        result.VcomputeParameterKey();
        return result;
    }

    // A plain lookup: it gives null for an unknown value and adds no user, so user counts checked
    // after it are those of the rack or a panel.
    VDSPProxy* findProxy (const juce::String& module, const juce::String& control, int offset, uint64_t id = platformRackID)
    {
        auto p = parameter (module, control, offset, id);
        return VDSPProxyManager::VgetInstance()->VfindDSPProxy (id, p.VgetParameterKey());
    }

    // Counts value reads only. `rfind` with position 0 can match nowhere but at the start, which
    // makes it a prefix test; the control list request of the same check is not counted.
    int valueReads() const
    {
        int reads = 0;
        for (const auto& request : device.VgetRequests())
            reads += request.method == "GET" && request.path.rfind ("/dspcName/", 0) == 0 ? 1 : 0;
        return reads;
    }

    PlatformDevice device;
    std::unique_ptr<VGrenmoorService> service;
    VGrenmoorDeviceProxyManager* manager = nullptr;
    // Two separate clocks: this one times the retries and is shared with the manager, the other is
    // handed to the value proxies by address. Neither moves unless a test advances it.
    std::shared_ptr<VManualClock> waitClock = std::make_shared<VManualClock>();
    VManualClock valueClock;
};

TEST_F (VGrenmoorDSPDeviceProxyTest, TheManagerMakesThePlatformProxyOfTheModelThroughTheFactory)
{
    auto* proxy = addRack();
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (proxy->VgetObjectTypeID(), VGrenmoorDSPDeviceProxy::objectType);
    ASSERT_NE (proxy->VgetDeviceDefinitionCache(), nullptr);
    EXPECT_EQ (proxy->VgetDeviceDefinitionCache()->VgetProxyID(), VGrenmoorDSPDeviceProxy::objectType);
    EXPECT_NE (dynamic_cast<VGrenmoorDeviceID*> (proxy->VgetIdentity()), nullptr);
    EXPECT_EQ (&proxy->VgetService(), service.get());
    EXPECT_FALSE (proxy->VisProxyOnline());
    EXPECT_EQ (proxy->VgetSyncState(), 0);

    // The value proxies find the device through the installed service.
    bool online = true;
    // `online` starts as true so that the false checked next proves the call wrote it. The return
    // value says only whether the device is known, which is why an offline rack still gives true.
    EXPECT_TRUE (service->VfindDeviceOnline (platformRackID, online));
    EXPECT_FALSE (online);
    EXPECT_EQ (service->VgetDeviceIdentity (platformRackID), proxy->VgetIdentity());
    EXPECT_FALSE (service->VfindDeviceOnline (platformRackID + 1, online));
}

// A product line's model may never become a platform proxy, nor a platform model a
// proxy of a product line: neither could talk to the device.
TEST_F (VGrenmoorDSPDeviceProxyTest, ModelsOfTheWrongFamilyMakeNoProxy)
{
    VLogCapture log;
    // Each manager is handed a model of the other's family, and both lookups must give null. The
    // log lines at the end show that the model was the reason.
    auto firstLine = firstLineIdentity (0x42, "Wrong line", "GPX-16");
    VMarwenDeviceProxyManager::VgetInstance()->VDeviceInfoReceived (0x42, *firstLine, false, false);
    EXPECT_EQ (VMarwenDeviceProxyManager::VgetInstance()->VfindDeviceProxy (0x42), nullptr);

    VGrenmoorDeviceID platform;
    platform.VsetID (0x43);
    platform.VsetDeviceName ("Wrong family");
    platform.VsetModelName (proxyTestModel);
    manager->VDeviceInfoReceived (0x43, platform, false);
    EXPECT_EQ (manager->VfindDeviceProxy (0x43), nullptr);

    EXPECT_TRUE (log.contains ("VMarwenDeviceProxyManager::VDeviceInfoReceived: Model \"GPX-16\" is a Grenmoor device. Proxy object NOT created!"));
    EXPECT_TRUE (log.contains ("VGrenmoorDeviceProxyManager::VDeviceInfoReceived: Model \"MDSP-816\" is no Grenmoor device. Proxy object NOT created!"));
}

TEST_F (VGrenmoorDSPDeviceProxyTest, TheOnlineCheckAttachesOneValueProxyPerControlValueAndReadsIt)
{
    device.VsetValue (platformGain0, "12.5");
    device.VsetValue (platformGain1, "-3");
    auto* rack = addRack();
    ASSERT_NE (rack, nullptr);

    // Called directly, command 6 does the whole check on this thread: control list, value proxies,
    // then one read per value. The requests and values can be checked as soon as it returns,
    // without waiting.
    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rack->VgetSyncState(), 1);
    EXPECT_EQ (device.VcountRequests ("GET", PlatformDevice::controlListPath), 1);
    EXPECT_EQ (device.VcountRequests ("GET", platformGain0), 1);
    EXPECT_EQ (device.VcountRequests ("GET", platformGain1), 1);

    EXPECT_EQ (rack->VgetAttachedProxyCount(), 2);
    EXPECT_EQ (VDSPProxyManager::VgetInstance()->VgetProxyCount (platformRackID), 2);
    const std::pair<int, const char*> values[] = { { 0, "12.5" }, { 1, "-3" } };
    for (const auto& [offset, text] : values)
    {
        auto* value = findProxy ("Gain1", "gain", offset);
        ASSERT_NE (value, nullptr) << offset;
        EXPECT_NE (dynamic_cast<VDSPGrenmoorProxy*> (value), nullptr);
        EXPECT_TRUE (rack->VisAttached (value));
        // The single user is the rack itself, which counts once on each value proxy it creates and
        // attaches.
        EXPECT_EQ (value->VgetProxyUsers(), 1);
        EXPECT_EQ (value->VgetProxyValue().toString(), text);
        EXPECT_TRUE (value->VisValueValid());
        EXPECT_TRUE (value->VisOnline());
    }

    // The control list is the device's schematic, in its cache file too.
    const auto list = PlatformDevice::VencodeControlList ({ { "Gain1", { { "gain", "2" } } } });
    auto schematic = rack->VgetSchematicCache();
    ASSERT_NE (schematic, nullptr);
    EXPECT_EQ (std::string ((const char*) schematic->VgetData(), schematic->VgetDataSize()), list);
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (platformRackID) + "_Schematic.xml");
    EXPECT_EQ (file.loadFileAsString().toStdString(), list);

    // A second check finds every value known: nothing new, nobody counted twice.
    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rack->VgetAttachedProxyCount(), 2);
    EXPECT_EQ (VDSPProxyManager::VgetInstance()->VgetProxyCount (platformRackID), 2);
    EXPECT_EQ (findProxy ("Gain1", "gain", 0)->VgetProxyUsers(), 1);
}

TEST_F (VGrenmoorDSPDeviceProxyTest, ControlSizesAreHexadecimalAndCapped)
{
    struct Case
    {
        // `control` holds the size as the text the device sends, `values` the number of proxies it
        // must give. "16" is 0x16, so 22; "0x1a" reads as 01a, so 26; an empty text gives 0;
        // "100000" is 1048576 and is cut to the cap of 65536.
        PlatformDevice::Control control;
        int values;
    };
    const Case cases[] = {
        { { "gain", "2" }, 2 },
        { { "eq", "16", true }, 22 },          // the number 16 read as hexadecimal text
        { { "delay", "0x1a" }, 26 },           // the x is skipped
        { { "none", "" }, 0 },
        { { "huge", "100000" }, VGrenmoorControlList::maxValuesPerControl },
    };
    uint64_t id = platformRackID;
    for (const auto& c : cases)
    {
        VLogCapture log (2);
        // Every case takes a fresh device ID, so the proxy counts start from zero and nothing is
        // left over from the case before.
        auto* rack = addRack (++id);
        ASSERT_NE (rack, nullptr);
        EXPECT_TRUE (rack->vapplyControlList (PlatformDevice::VencodeControlList ({ { "Mod", { c.control } } })));
        EXPECT_EQ (rack->VgetAttachedProxyCount(), c.values) << c.control.name;
        EXPECT_EQ (VDSPProxyManager::VgetInstance()->VgetProxyCount (id), c.values) << c.control.name;
        // Offsets start at 0, so the last proxy sits at the count less one: 21 for "16", 65535 for
        // the capped control. With no values there is no last offset to look up.
        if (c.values > 0)
            EXPECT_NE (findProxy ("Mod", juce::String (c.control.name), c.values - 1, id), nullptr);
        // Comparing the two booleans checks both directions: the capped control must log the line
        // and the other cases must not.
        EXPECT_EQ (log.contains ("VGrenmoorControlList::VparseControlSize: control size 100000 capped at 65536"),
                   c.control.name == "huge");
    }
}

TEST_F (VGrenmoorDSPDeviceProxyTest, AValueProxyAPanelMadeFirstIsNeitherAttachedNorCounted)
{
    auto* rack = addRack();
    auto panelParameter = parameter ("Gain1", "gain", 0);
    // Acquiring makes the proxy and counts the panel as its user, a count the test gives back at
    // the end. When the rack's check then finds the proxy already there, it attaches only offset 1
    // and the panel's count stays at 1.
    auto* panelProxy = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (platformRackID, panelParameter);
    ASSERT_NE (panelProxy, nullptr);

    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rack->VgetAttachedProxyCount(), 1);
    EXPECT_FALSE (rack->VisAttached (panelProxy));
    EXPECT_EQ (panelProxy->VgetProxyUsers(), 1);
    EXPECT_TRUE (rack->VisAttached (findProxy ("Gain1", "gain", 1)));
    panelProxy->VremoveProxyUser();
}

TEST_F (VGrenmoorDSPDeviceProxyTest, AFailedReadIsLoggedAndTheOtherValuesAreStillRead)
{
    VLogCapture log;
    // The status is 200 but the body is an object, while a value travels as a one-element array
    // such as "[1]". A good status alone is therefore not enough for a value to become valid.
    device.VsetRawAnswer (platformGain0, 200, "{\"v\":1}");
    device.VsetValue (platformGain1, "4");
    auto* rack = addRack();

    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGrenmoorDSPDeviceProxy->VupdateAllDSPValueFromNetwork: error reading or applying Target : "
                                                  + juce::String (platformGain0) }));
    EXPECT_FALSE (findProxy ("Gain1", "gain", 0)->VisValueValid());
    EXPECT_EQ (findProxy ("Gain1", "gain", 1)->VgetProxyValue().toString(), "4");
    EXPECT_TRUE (findProxy ("Gain1", "gain", 1)->VisValueValid());
}

// A device that stops answering would hold the worker for one time-out per value;
// the pass ends after a few reads in a row went unanswered.
TEST_F (VGrenmoorDSPDeviceProxyTest, ADeviceThatStopsAnsweringEndsTheValuePass)
{
    VLogCapture log;
    // Eight values, more than the limit of unanswered reads, so a pass that did not stop early
    // would show up as eight requests. The command still succeeds and all eight proxies stay
    // attached; only the reading is cut short.
    device.VsetModules ({ { "Mix", { { "level", "8" } } } });
    for (int offset = 0; offset < 8; ++offset)
        device.VsetSilent (PlatformDevice::VcontrolPath (0, "Mix", "level", offset));
    auto* rack = addRack();

    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rack->VgetAttachedProxyCount(), 8);
    EXPECT_EQ (valueReads(), VGrenmoorDSPDeviceProxy::unansweredReadLimit);
    EXPECT_TRUE (log.contains ("VGrenmoorDSPDeviceProxy->VupdateAllDSPValueFromNetwork: device does not answer, remaining values not read"));
}

// The pauses hold no worker: each later attempt waits in the proxy pool, on the wait
// clock the manager handed over, and runs at the first tick after its time.
TEST_F (VGrenmoorDSPDeviceProxyTest, AMissingControlListIsTriedThreeTimesFiveSecondsApart)
{
    VLogCapture log;
    device.VsetRawAnswer (PlatformDevice::controlListPath, 404, "");
    auto* rack = addRack();
    auto* pool = VProxyProcessorPool::VgetInstance();
    const auto listReads = [&] { return device.VcountRequests ("GET", PlatformDevice::controlListPath); };
    const juce::String failed ("VGrenmoorDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.");

    // The first attempt runs here on the test's thread and returns false at once, leaving one
    // scheduled retry in the pool. Later attempts run on workers.
    EXPECT_FALSE (rack->VperformRemoteCommand (6, {}));
    EXPECT_EQ (listReads(), 1);
    // Rounds 2 and 3 each lead to another read. Round 4 reads nothing: it only lets the last pause
    // run out, after which the final failure is logged.
    for (int attempt = 2; attempt <= 4; ++attempt)
    {
        SCOPED_TRACE (attempt);
        ASSERT_EQ (pool->VgetScheduledCount(), 1);
        // One millisecond short of the pause the tick must leave the attempt scheduled; the next
        // millisecond makes it due. This pins the waiting time exactly.
        waitClock->Vadvance (VGrenmoorDSPDeviceProxy::onlineRetryWaitMs - 1);
        pool->VnetworkTimerCallback();
        EXPECT_EQ (pool->VgetScheduledCount(), 1);
        waitClock->Vadvance (1);
        pool->VnetworkTimerCallback();
        // The worker must have both read the list and scheduled the next attempt before the loop
        // goes on, or the count checked at the top of the next round would race with it.
        if (attempt <= 3)
            ASSERT_TRUE (VwaitUntil ([&] { return listReads() == attempt && pool->VgetScheduledCount() == 1; }));
    }
    // The line comes after the pause that follows the third failure.
    ASSERT_TRUE (VwaitUntil ([&] { return log.contains (failed) && rack->VgetProxyUseCount() == 0; }));
    EXPECT_EQ (listReads(), 3);
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
    // Zero slept time shows that no thread spent the pauses sleeping on this clock.
    EXPECT_EQ (waitClock->VgetSleptMs(), 0);
    EXPECT_EQ (log.count ("VGrenmoorDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading control list from device.!"), 3);
    EXPECT_EQ (rack->VgetSyncState(), 0);
    EXPECT_EQ (rack->VgetSchematicCache(), nullptr);
}

TEST_F (VGrenmoorDSPDeviceProxyTest, GoingOfflineClearsTheOnlineAndValidFlagsOfTheValueProxies)
{
    device.VsetValue (platformGain0, "1");
    device.VsetValue (platformGain1, "2");
    auto* rack = addRack();
    ASSERT_TRUE (rack->VperformRemoteCommand (6, {}));
    ASSERT_TRUE (findProxy ("Gain1", "gain", 0)->VisValueValid());

    EXPECT_TRUE (rack->VperformRemoteCommand (7, {}));
    for (int offset : { 0, 1 })
    {
        EXPECT_FALSE (findProxy ("Gain1", "gain", offset)->VisOnline());
        EXPECT_FALSE (findProxy ("Gain1", "gain", offset)->VisValueValid());
    }
    // Other commands and argument counts are the base's: unknown.
    EXPECT_FALSE (rack->VperformRemoteCommand (8, {}));
    EXPECT_FALSE (rack->VperformRemoteCommand (6, { juce::var (1) }));
}

// The online state drives the commands: going online sends "c", joins the network
// tick and checks the device on a worker; going offline leaves the tick and takes
// the value proxies offline.
TEST_F (VGrenmoorDSPDeviceProxyTest, OnlineChangesRunTheCommandsOnWorkers)
{
    device.VsetValue (platformGain0, "5");
    device.VsetValue (platformGain1, "6");
    auto* rack = addRack();
    PlatformLetters letters;
    rack->addActionListener (&letters);

    manager->VDeviceStatusReceived ((juce::int64) platformRackID, 0x3);
    EXPECT_TRUE (rack->VisProxyOnline());
    EXPECT_EQ (rack->VgetDeviceStateWord(), 0x3u);
    // The check now runs on a worker, hence the wait. Sync state 1 comes after the value pass, so
    // the value can be compared right away.
    ASSERT_TRUE (VwaitUntil ([&] { return rack->VgetSyncState() == 1; }, 10000));
    EXPECT_EQ (findProxy ("Gain1", "gain", 1)->VgetProxyValue().toString(), "6");
    EXPECT_TRUE (VNetworkTimerManager::VgetInstance()->VhasTimerListener (rack));

    rack->VsetDeviceOnlineStatus (false);
    EXPECT_FALSE (VNetworkTimerManager::VgetInstance()->VhasTimerListener (rack));
    ASSERT_TRUE (VwaitUntil ([&] { return ! findProxy ("Gain1", "gain", 0)->VisOnline(); }, 5000));

    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return letters.letters.size() >= 4; }, 2000));
    // Sorted because the test fixes which letters are sent and how often, not their order.
    letters.letters.sort (false);
    EXPECT_EQ (letters.letters.joinIntoString (" "), "b c c e");
    // The listener lives on this test's stack, so it has to be removed before the function ends.
    rack->removeActionListener (&letters);
}

TEST_F (VGrenmoorDSPDeviceProxyTest, AValueReadAskedForWhileOneRunsReturnsAtOnce)
{
    VFakeHttpServer::Response slow = VFakeHttpServer::Response::ok ("[1]");
    // The delay keeps the first pass busy long enough for the second call to arrive while it is
    // still running.
    slow.delay = std::chrono::milliseconds (300);
    device.Vserver().Vserve ("GET", platformGain0, slow);
    device.VsetValue (platformGain1, "2");
    auto* rack = addRack();
    // Applying the list directly creates the value proxies without reading them, so the first
    // request the server sees belongs to the thread below.
    rack->vapplyControlList (PlatformDevice::VencodeControlList ({ { "Gain1", { { "gain", "2" } } } }));

    std::thread first ([rack] { rack->VupdateAllDSPValueFromNetwork(); });
    // Once the server has a request, the first pass is known to be running. The result is kept and
    // asserted only after `join`, because a failing ASSERT returns at once and destroying a thread
    // that is still joinable ends the program.
    const bool running = device.Vserver().VwaitForRequests (1);
    const bool answered = rack->VupdateAllDSPValueFromNetwork();
    first.join();
    ASSERT_TRUE (running);
    EXPECT_TRUE (answered);
    // Two reads are one pass over two values; a second call that read as well would raise the
    // count.
    EXPECT_EQ (valueReads(), 2);
}

// A value proxy a panel binds goes through the service the application installs.
TEST_F (VGrenmoorDSPDeviceProxyTest, APanelValueProxyReadsAndWritesThroughTheInstalledService)
{
    device.VsetValue (platformGain1, "0.5");
    // The rack itself is not used here, but it has to exist for the service to find the device. No
    // online check runs, so the value proxy below comes from the panel's request alone.
    addRack();
    auto panelParameter = parameter ("Gain1", "gain", 1);
    auto* proxy = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (platformRackID, panelParameter);
    ASSERT_NE (dynamic_cast<VDSPGrenmoorProxy*> (proxy), nullptr);

    ASSERT_TRUE (proxy->VreadProxyDSPValueFromNetwork());
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VisValueValid(); }, 5000));
    EXPECT_EQ (proxy->VgetProxyValue().toString(), "0.5");

    // The number 9 goes out as the one-element array "[9]", the same form in which values are
    // read. The write happens in the background, so the test waits for it to reach the device.
    ASSERT_TRUE (proxy->VupdateNetwork (9, true));
    ASSERT_TRUE (VwaitUntil ([&] { return ! device.VgetWrites (platformGain1).empty(); }, 5000));
    EXPECT_EQ (device.VgetWrites (platformGain1), std::vector<std::string> ({ "[9]" }));
    proxy->VremoveProxyUser();
}
