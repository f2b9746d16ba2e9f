/*
 * Drives physical devices over proxies built from made-up identities and checks what their
 * listeners hear and what their queries answer. Most tests put a state into a proxy, hand the
 * device a letter through `actionListenerCallback`, as a broadcast would, and compare the
 * listeners' recorded texts with the exact list expected. A letter carries no state, or at most a
 * channel number, so the proxy has to be set before the letter is sent. Other tests replace the
 * proxy's command hand-over or its execution to see the order of a load and the commands started.
 * Throughout, a device goes before the proxy it was built on is released.
 */
#include "VProxyTestSupport.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "support/VLogCapture.h"

namespace
{
// Keeps each callback as a short text in order of arrival, so that one list comparison checks
// values, order and number of calls. Booleans are written as 0 or 1.
struct VRecordingStatusListener : VPhysicalDeviceStatusListener
{
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool on) override     { calls.add ("online " + juce::String ((int) on)); }
    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t s) override { calls.add ("sync " + juce::String (s)); }
    void VphysicalDeviceFirmwareStatus (VPhysicalDeviceFace*, bool f, bool e) override
    {
        // Both flags stand together without a space, `f` first: "firmware 10" means `f` true and
        // `e` false.
        calls.add ("firmware " + juce::String ((int) f) + juce::String ((int) e));
    }
    void VphysicalDeviceDeleted (VPhysicalDeviceFace*) override                      { calls.add ("deleted"); }
    juce::StringArray calls;
};

// Serves for both Dante lists, status and refresh: a text that turns up in the wrong recorder
// shows that a letter went to the wrong list.
struct VRecordingDanteListener : VPhysicalDanteDeviceStatusListener
{
    void VdanteTransmitChannelNameChanged (int32_t flag, int32_t n, const juce::String& name) override
    {
        calls.add ("tx name " + juce::String (flag) + " " + juce::String (n) + " " + name);
        // The removal happens while the device is still going through its listeners. It comes
        // after the text was added, so the call that triggers it is still recorded.
        if (removeSelfFrom != nullptr)
            removeSelfFrom->VremoveDanteDeviceStatusListener (this);
    }
    void VdanteDeviceRefresh() override { calls.add ("refresh"); }
    void VdanteOnlineChanged (VPhysicalDeviceFace*, bool on) override { calls.add ("dante online " + juce::String ((int) on)); }
    void VdanteDeviceInfoChanged (const juce::String& name, const juce::String&, const juce::String&) override
    {
        calls.add ("info " + name);
    }
    juce::StringArray calls;
    // Not owned. Null leaves the listener registered; otherwise it takes itself off this device at
    // its first channel name call.
    VPhysicalDevice* removeSelfFrom = nullptr;
};
} // namespace

// Holds a DSP device on its proxy, and beside them a Dante proxy that is not attached: a test that
// needs it calls `VsetDanteDeviceProxy` itself, so the answers without one can be tested too.
class VPhysicalDeviceTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        proxy = new VMarwenDSPDeviceProxy (firstLineIdentity (0x001122334455ull, "Hall").release());
        proxy->VobjectInitialize();
        device = std::make_unique<VMarwenDSPPhysicalDevice> (proxy);
        device->VobjectInitialize();
        auto identity = danteIdentity (0x00DD00000001ull, "00-11-22-33-44-55", 0x00DD00000001ull, "");
        dante = new VDanteDeviceProxy (identity.release());
        // Stores the name the channel letters look up later: "v@7" carries only the number 7, and
        // "Out 8" comes from here.
        dante->VdeviceDanteTransmitChannelNameChanged (7, "Out 8", "");
    }

    void TearDown() override
    {
        // The device works on raw proxy pointers, so it goes first. After a test that has already
        // destroyed it, this reset does nothing.
        device.reset();
        VBaseProxy::VreleaseProxy (proxy);
        VBaseProxy::VreleaseProxy (dante);
        VProxyTest::TearDown();
    }

    VMarwenDSPDeviceProxy* proxy = nullptr;
    VDanteDeviceProxy* dante = nullptr;
    std::unique_ptr<VMarwenDSPPhysicalDevice> device;
};

TEST_F (VPhysicalDeviceTest, StatusLettersCallListenersOnlyOnRealChanges)
{
    VRecordingStatusListener status;
    device->VaddDeviceStatusListener (&status);
    EXPECT_EQ (device->VgetName(), "Hall");

    device->actionListenerCallback ("b"); // state still 0
    device->actionListenerCallback ("c"); // still offline
    device->actionListenerCallback ("O");
    EXPECT_TRUE (status.calls.isEmpty());

    // Setting the state alone adds no text; the device compares at the letter. The first "b" finds
    // 3 where 0 was last seen and reports it, the second finds 3 again and stays silent.
    proxy->VsetSyncState (3);
    device->actionListenerCallback ("b");
    device->actionListenerCallback ("b");
    EXPECT_EQ (status.calls, juce::StringArray ({ "sync 3" }));

    // A load handed to the device marks its content changed once, and the proxy's
    // broadcast that follows adds nothing.
    proxy->VsetSyncState (0);
    // Takes the device back to 0, so that the mark below is a real change. The text this letter
    // causes is dropped by the clear.
    device->actionListenerCallback ("b");
    status.calls.clear();
    // The mark itself moves the state from 0 to 3 and tells the listeners. The "b" and the second
    // mark then find 3 already there, which leaves a single "sync 3".
    device->VmarkDeviceDataChanged();
    device->actionListenerCallback ("b");
    device->VmarkDeviceDataChanged();
    EXPECT_EQ (status.calls, juce::StringArray ({ "sync 3" }));
    EXPECT_EQ (device->VgetDeviceSyncState(), 3);
    status.calls = juce::StringArray ({ "sync 3" });

    // Each of these letters stands for a fixed pair of flags: "l" for neither, "m" for the first,
    // "n" for the second.
    device->actionListenerCallback ("l");
    device->actionListenerCallback ("m");
    device->actionListenerCallback ("n");
    device->actionListenerCallback ("o"); // not in the table: the component's, no listener
    EXPECT_EQ (status.calls, juce::StringArray ({ "sync 3", "firmware 00", "firmware 10", "firmware 01" }));

    // Destroyed here and not in TearDown, because the device calls its listeners as it goes and
    // `status` lives only until the end of this test.
    device.reset();
    EXPECT_EQ (status.calls.strings.getLast(), "deleted");
}

TEST_F (VPhysicalDeviceTest, DanteLettersReachTheirOwnListsAndASelfRemovingListenerOnce)
{
    VRecordingDanteListener statusA, statusB, refresh;
    device->VsetDanteDeviceProxy (dante);
    device->VaddDanteDeviceStatusListener (&statusA);
    device->VaddDanteDeviceStatusListener (&statusB);
    device->VaddDanteDeviceRefreshListener (&refresh);
    // B is registered after A and leaves during the first "v@7". A must still get both calls, B
    // just the one.
    statusB.removeSelfFrom = device.get();

    device->actionListenerCallback ("v@7");
    device->actionListenerCallback ("v@7");
    EXPECT_EQ (statusA.calls, juce::StringArray ({ "tx name 0 7 Out 8", "tx name 0 7 Out 8" }));
    EXPECT_EQ (statusB.calls, juce::StringArray ({ "tx name 0 7 Out 8" }));
    EXPECT_TRUE (refresh.calls.isEmpty());

    // Same callback and channel as "v", but with flag 1 instead of 0.
    device->actionListenerCallback ("E@7");
    EXPECT_EQ (statusA.calls.strings.getLast(), "tx name 1 7 Out 8");

    device->actionListenerCallback ("t");
    EXPECT_EQ (refresh.calls, juce::StringArray ({ "refresh" }));
    // Two "v" calls and one "E" call make 3, so "t" reached the refresh list alone.
    EXPECT_EQ (statusA.calls.size(), 3);

    device->actionListenerCallback ("p");
    EXPECT_EQ (statusA.calls.strings.getLast(), "info 00-11-22-33-44-55");
    EXPECT_TRUE (refresh.calls.size() == 1);
}

TEST_F (VPhysicalDeviceTest, DanteQueriesWithoutADanteProxyAndWithABadInterface)
{
    VLogCapture log;
    // With no Dante proxy attached the queries answer with fixed values: state 6 with an empty
    // name, and a channel that counts as muted.
    EXPECT_EQ (device->VgetDanteClockSyncState(), 6);
    EXPECT_EQ (device->VgetDanteClockSyncStateName(), "");
    EXPECT_TRUE (device->VgetDanteTransmitChannelMuteState (0));
    EXPECT_TRUE (device->VgetDanteTransmitChannelNames().isEmpty());
    device->actionListenerCallback ("v@7"); // ignored

    device->VsetDanteDeviceProxy (dante);
    EXPECT_EQ (device->VgetDanteDeviceIp (2), 0u);
    EXPECT_TRUE (log.contains ("VPhysicalDevice->VgetDanteDeviceIp: Invalid interface Number 2"));
    // An attached proxy gives a name even before any clock state was set, unlike the empty text
    // above.
    EXPECT_EQ (device->VgetDanteClockSyncStateName(), "NONE");
}

TEST_F (VPhysicalDeviceTest, CommandsGoToWorkersAndDesignLoadsMarkTheDataChanged)
{
    VProxyProcessorPool::VgetInstance();
    EXPECT_TRUE (device->VloadDeviceDesign ({}, {}, {}, {}, false, "Hall", "", false));
    // The load's mark sets 3 in the proxy and in the device at once, with no letter needed in
    // between.
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_EQ (device->VgetDeviceSyncState(), 3);

    // A second-line physical device without a proxy refuses and sends nothing.
    VBorelinePhysicalDevice orphan (nullptr);
    EXPECT_FALSE (orphan.VsetDeviceFlash (true));
    EXPECT_EQ (orphan.VgetDeviceRunState(), 0);

    // Run state: 0x8 wins over 0x4.
    proxy->VsetStatusFlags (0x4 | 0x8, true);
    EXPECT_EQ (device->VgetDeviceRunState(), 0);
}

namespace
{
/** A proxy whose hand-over runs the load to its end at once, so that the load has
    ended before the physical device marks its data changed; `end` is what the
    load's last steps do (none: the load is still running at the mark). */
template <typename Base>
class VAtOnceLoadProxy : public Base
{
public:
    using Base::Base;
    // Stands in for the hand-over to a worker. `end` runs inside the call, so its effects are in
    // place before the device gets control back and makes its mark. The result is true even when
    // `end` plays a failure, since it only says that the load was started.
    bool VprocessRemoteCommand (int32_t, int32_t, const VRemoteArguments&) override
    {
        if (end)
            end (*this);
        return true;
    }
    /** A configuration load's end: 1 when loaded, 2 when not. */
    void VendConfigurationLoad (bool loaded) { this->vmarkLoadOutcome (loaded); }
    // Gets the proxy itself, so one table entry can serve a new proxy in each round. It may be
    // empty, and calling an empty `std::function` throws, hence the test before the call.
    std::function<void (VAtOnceLoadProxy&)> end;
};
} // namespace

// The mark follows the hand-over, so a quick load can end first: whatever state the
// load left stays, also one equal to the state before it, and the listeners hear
// only what the proxy's own broadcast tells them.
TEST_F (VPhysicalDeviceTest, ALoadThatEndedBeforeTheMarkKeepsTheStateItLeft)
{
    using DSPProxy = VAtOnceLoadProxy<VMarwenDSPDeviceProxy>;
    // One load: the state before it, what its end does, the state expected afterwards, and whether
    // the device must report a failed load.
    struct Case
    {
        const char* what;
        int32_t before;
        std::function<void (DSPProxy&)> end;
        int32_t after;
        bool failed;
    };
    // The second row is the hard one: 1 before and 1 after, so comparing values cannot show that
    // the load ended, yet the mark must not turn it into 3. The last two rows both go from 1 to 3
    // and differ only in the failure being reported.
    const Case cases[] = {
        { "loaded: the unit in step", 3, [] (DSPProxy& p) { p.VsetSyncState (1); }, 1, false },
        { "loaded onto a unit in step before", 1, [] (DSPProxy& p) { p.VsetSyncState (1); }, 1, false },
        { "failed, the read-back found the unit empty", 1,
          [] (DSPProxy& p) { p.VsetSyncState (3); p.VcountFailedDesignLoad(); }, 3, true },
        { "failed without a state", 1, [] (DSPProxy& p) { p.VcountFailedDesignLoad(); }, 3, true },
        { "still running at the mark", 1, nullptr, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* loading = new DSPProxy (firstLineIdentity (0x0011223344AAull, "Hall").release());
        loading->VobjectInitialize();
        loading->VsetSyncState (c.before);
        {
            VRecordingStatusListener status; // outlives the device, which tells it of its deletion
            VMarwenDSPPhysicalDevice physical (loading);
            // Lets the device take in the starting state before the listener is added, so that
            // only changes caused by the load are recorded.
            physical.actionListenerCallback ("b");
            physical.VaddDeviceStatusListener (&status);
            loading->end = c.end;

            ASSERT_TRUE (physical.VloadDeviceDesign ({}, {}, {}, {}, false, "Hall", "", false));
            EXPECT_EQ (loading->VgetSyncState(), c.after);
            physical.actionListenerCallback ("b");
            EXPECT_EQ (physical.VhasDesignLoadFailed(), c.failed);
            // At most one text per load: 3 to 1 gives "sync 1", 1 to 3 gives "sync 3" although
            // both the mark and the letter could report it, and 1 to 1 gives nothing.
            EXPECT_EQ (status.calls.joinIntoString (", "), c.after == c.before ? juce::String() : "sync " + juce::String (c.after));

            // A load still running sets its state when it ends; the mark is used up.
            if (c.end == nullptr)
            {
                // The late end of the running load: the mark gave "sync 3", and this state must
                // replace it.
                loading->VsetSyncState (1);
                physical.actionListenerCallback ("b");
                EXPECT_EQ (status.calls.joinIntoString (", "), "sync 3, sync 1");
            }
        }
        VBaseProxy::VreleaseProxy (loading);
    }

    // A control configuration's load stores its outcome also when it equals the state
    // the unit had: a unit in step stays in step.
    using ControlProxy = VAtOnceLoadProxy<VMarwenControlDeviceProxy>;
    auto* control = new ControlProxy (firstLineIdentity (0x0011223344ABull, "Lobby").release());
    control->VobjectInitialize();
    control->VsetSyncState (1);
    {
        VMarwenControlPhysicalDevice physical (control);
        control->end = [] (ControlProxy& p) { p.VendConfigurationLoad (true); };
        ASSERT_TRUE (physical.VloadPanelConfig ({}, "Lobby"));
        EXPECT_EQ (control->VgetSyncState(), 1);
    }
    VBaseProxy::VreleaseProxy (control);
}

TEST_F (VPhysicalDeviceTest, AStandAloneDanteDeviceAnswersFromItsOwnProxy)
{
    VLogCapture log;
    auto identity = danteIdentity (0x00DD00000002ull, "Stage Box", 0x00DD00000002ull, "");
    // The identity is filled in before `release()` hands it to the proxy; the device's answers
    // below come from these values.
    identity->VsetDanteDeviceProductVersion ("4.2.1");
    identity->VsetDanteDeviceVendorName ("Vendor");
    auto* own = new VDanteDeviceProxy (identity.release());
    {
        VDantePhysicalDevice standAlone (own);
        EXPECT_EQ (standAlone.VgetDeviceVersion(), "4.2.1");
        EXPECT_EQ (standAlone.VgetManufacturer(), "Vendor");
        EXPECT_EQ (standAlone.VgetDeviceImageName(), "device_dante_png");
        EXPECT_EQ (standAlone.VgetDanteDeviceName(), "Stage Box");
        EXPECT_FALSE (standAlone.VgetDanteInterfaceOnline (5));
        EXPECT_TRUE (log.contains ("VDanteDevice->VgetDanteInterfaceOnline: Invalid interface Number 5"));

        // The Dante proxy's online change reaches the Dante listeners of its own device.
        VRecordingDanteListener status;
        standAlone.VaddDanteDeviceStatusListener (&status);
        // Here the change travels through the proxy's own broadcast instead of a direct callback,
        // so the message loop has to run, for up to 2000 ms, until the listener has heard it.
        own->VsetProxyOnlineFlag (true);
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! status.calls.isEmpty(); }, 2000));
        EXPECT_EQ (status.calls, juce::StringArray ({ "dante online 1" }));
    }
    VBaseProxy::VreleaseProxy (own);
}

TEST_F (VPhysicalDeviceTest, AStandAloneDanteDeviceShowsItsMakersImage)
{
    // Only the first ID selects an image of its own. An unknown ID and 0 both fall back to the
    // general Dante image.
    const struct
    {
        uint64_t manufacturer;
        const char* image;
    } cases[] = {
        { 0x000061726F6C6550ull, "device_pelora_png" },   // "Pelora" and two zero bytes, lowest first
        { 0x506552616F6C0000ull, "device_dante_png" },
        { 0, "device_dante_png" },
    };
    for (const auto& c : cases)
    {
        auto identity = danteIdentity (0x00DD00000003ull, "Amp", 0x00DD00000003ull, "");
        identity->VsetDanteDeviceManufacturerID (c.manufacturer);
        auto* own = new VDanteDeviceProxy (identity.release());
        {
            VDantePhysicalDevice standAlone (own);
            EXPECT_EQ (standAlone.VgetDeviceImageName(), c.image);
        }
        VBaseProxy::VreleaseProxy (own);
    }
}

namespace
{
/** A first-line DSP proxy that records the commands its workers run. */
class VRecordingDSPProxy : public VMarwenDSPDeviceProxy
{
public:
    using VMarwenDSPDeviceProxy::VMarwenDSPDeviceProxy;
    // Writes "number:arguments" and does nothing else. A command without arguments ends at the
    // colon, and empty arguments leave just their commas. The text is put together before the lock
    // is taken, as only the list is shared with the test's thread.
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override
    {
        juce::StringArray texts;
        for (auto& a : arguments)
            texts.add (a.toString());
        const juce::ScopedLock sl (lock);
        commands.add (juce::String (command) + ":" + texts.joinIntoString (","));
        return true;
    }
    // Returns a copy made under the lock, so the caller can look through it while a worker adds
    // the next command.
    juce::StringArray taken()
    {
        const juce::ScopedLock sl (lock);
        return commands;
    }
    juce::CriticalSection lock;
    juce::StringArray commands;
};
} // namespace

TEST_F (VPhysicalDeviceTest, EachOperationStartsItsCommandWithItsArguments)
{
    auto* recording = new VRecordingDSPProxy (firstLineIdentity (0x001122334499ull, "Hall").release());
    {
        VMarwenDSPPhysicalDevice target (recording);
        const uint8_t dns[4] = { 10, 0, 0, 1 };
        struct Case { std::function<bool()> operation; const char* command; };
        // The DNS bytes go into one number, first byte highest: 10 * 16777216 + 1 = 167772161, and
        // a null pointer gives 0. Preset 65539 arrives as 3, with 65536 taken off. The design load
        // sends four empty texts, then 1, Hall and B; its last argument does not appear in the
        // command.
        const Case cases[] = {
            { [&] { return target.VresetDevice(); }, "0:" },
            { [&] { return target.VsetDeviceMute (true); }, "3:1" },
            { [&] { return target.VsetDeviceDNS (nullptr); }, "26:0" },
            { [&] { return target.VsetDeviceDNS (dns); }, "26:167772161" },
            { [&] { return target.VsetDeviceTimeZone (true, "UTC"); }, "27:1,UTC" },
            { [&] { return target.VrecallPreset (65536 + 3); }, "21:3" },
            { [&] { return target.VsetDeviceSamplingRate (96000); }, "36:96000" },
            { [&] { return target.VreadDeviceLogArchive ("/tmp/x.tar.gz"); }, "45:/tmp/x.tar.gz" },
            { [&] { return target.VloadDeviceDesign ({}, {}, {}, {}, true, "Hall", "B", true); }, "14:,,,,1,Hall,B" },
        };
        for (const auto& c : cases)
        {
            // The operation returns before its command has run, so the test waits for the list to
            // grow, up to 500 times 5 ms. Running one case at a time makes the last entry the one
            // this case started.
            const int before = recording->taken().size();
            ASSERT_TRUE (c.operation()) << c.command;
            for (int i = 0; i < 500 && recording->taken().size() == before; ++i)
                juce::Thread::sleep (5);
            ASSERT_EQ (recording->taken().size(), before + 1) << c.command;
            EXPECT_EQ (recording->taken().strings.getLast(), c.command);
        }

        // The Dante interface settings go beside the device's own current ones.
        ASSERT_TRUE (target.VsetDanteNetworkConfig (0x0A000002, 0xFFFFFF00, 0x0A000001, false, 0, 0, 0, true));
        auto config = target.VgetLastNetworkConfig();
        ASSERT_NE (config, nullptr);
        EXPECT_EQ (config->ipAddress[0], 127);
        EXPECT_EQ (config->interfaceIP[0][3], 2);
        EXPECT_EQ (config->interfaceDHCP[1], 1);
    }
    // The pool goes first, so that the proxy its workers run commands on outlasts it.
    VProxyProcessorPool::VdeleteInstance();
    VBaseProxy::VreleaseProxy (recording);
}

TEST_F (VPhysicalDeviceTest, AProcessorReportsTheProjectRolesItsIdentityCarries)
{
    // The device was built in SetUp, before these values are set, so the roles must be read from
    // the identity at the time of the call.
    auto* identity = dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity());
    ASSERT_NE (identity, nullptr);
    identity->VsetScheduler (true);
    identity->VsetSchedulerHash ("s1");
    identity->VsetController (false);
    identity->VsetControllerHash ("c1");

    // Both start as the opposite of what is expected, so an output that was never written fails
    // the test.
    bool scheduler = false, controller = true;
    juce::String schedulerDigest, controllerDigest;
    ASSERT_TRUE (device->VgetProjectRoleDigests (scheduler, schedulerDigest, controller, controllerDigest));
    EXPECT_TRUE (scheduler);
    EXPECT_EQ (schedulerDigest, "s1");
    EXPECT_FALSE (controller);
    EXPECT_EQ (controllerDigest, "c1");

    // Other kinds of physical device have no such roles and leave the outputs alone.
    VMarwenControlPhysicalDevice panel (nullptr);
    scheduler = true;
    EXPECT_FALSE (panel.VgetProjectRoleDigests (scheduler, schedulerDigest, controller, controllerDigest));
    EXPECT_TRUE (scheduler);
}
