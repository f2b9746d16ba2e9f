/*
 * Exercises the route processor's table of outstanding requests, its channel operations, opening
 * and closing of devices, and the background channel read. A request first reserves a slot, then
 * gets an id, and leaves the table through a matching result, a time-out sweep or a clear for its
 * device. The fixture drives this on a manual clock, so waits are recorded and no real time has to
 * pass, and a recording listener shows what was reported. Two tests also build a real routing
 * environment, which they must take down in order: processors first, then open devices, the device
 * collection and the environment.
 */
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/aud/aud_address.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "net/VNetTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** A manual clock that can run a step whenever a caller waits. */
class VDanteRouteTestClock : public VManualClock
{
public:
    // Runs the base class first and records the wait before calling the hook, so a step that
    // inspects the clock or the list sees this wait included. The hook is optional: calling an
    // empty std::function would throw, hence the check.
    void Vsleep (int milliseconds) override
    {
        VManualClock::Vsleep (milliseconds);
        waits.push_back (milliseconds);
        if (onSleep)
            onSleep (milliseconds);
    }

    // Requested lengths in milliseconds, in call order. Tests clear the list before the part they
    // measure.
    std::vector<int> waits;
    std::function<void (int)> onSleep;
};

/** Records the time-outs and ping results the route processor reports. */
class VDanteRouteRecordingListener : public VDanteProcessorListener
{
public:
    // The int is a VDanteRequestKind cast to its number, as the time-out test compares it. Devices
    // are recorded by address, so tests can tell which object was reported.
    std::vector<std::pair<VDanteProcessDevice*, int>> timeOuts;
    std::vector<std::pair<VDanteProcessDevice*, bool>> pings;
    std::vector<std::pair<VDanteProcessDevice*, bool>> capabilities;

    void VdanteDeviceRequestTimeOutHandler (VDanteProcessDevice* d, int kind) override { timeOuts.emplace_back (d, kind); }
    void VdanteDevicePingResultHandler (VDanteProcessDevice* d, bool ok) override        { pings.emplace_back (d, ok); }

    // The empty handlers below are notifications that no test here checks; a test that needs one
    // has to record it first.
    void VdanteConMonInitConnectionFailedHandler (const juce::String&) override {}
    void VdanteConMonKeepAliveRegistrationStatusHandler (VDanteProcessDevice*, bool) override {}
    void VdanteDeviceNodeChangedHandler (const juce::String&, int) override {}
    void VdanteDeviceKeepAliveMessageDetectedHandler (VDanteProcessDevice*, uint16_t) override {}
    // Capability results arrive through this handler despite its name, so they go into their own
    // list, apart from the ping results.
    void VdanteDevicePingRequestHandler (VDanteProcessDevice* d, bool ok) override { capabilities.emplace_back (d, ok); }
    void VdanteReceiveChannelChangedHandler (VDanteProcessDevice*) override {}
    void VdanteReceiveFlowChangedHandler (VDanteProcessDevice*) override {}
    void VdanteTransmitChannelChangedHandler (VDanteProcessDevice*) override {}
    void VdanteTransmitLabelChangedHandler (VDanteProcessDevice*) override {}
    void VdantePropertyChangedHandler (VDanteProcessDevice*) override {}
    void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceInterfaceUpdateHandler (VDanteProcessDevice*, int) override {}
    void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice*, int, uint8_t, uint32_t) override {}
    void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice*, int) override {}
    void VdeviceVersionsUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceSampleRateUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceEncodingUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceClockingStateUpdateHandler (VDanteProcessDevice*, int) override {}
    void VdeviceIfstatUpdateHandler (VDanteProcessDevice*, int) override {}
    void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice*) override {}
    void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice*, int, int) override {}
    void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice*, int) override {}
    void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice*, int) override {}
    void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice*, int) override {}
    void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice*, int) override {}
    void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice*, int) override {}
    void VdanteCMMActiveInterfaceChangedHandler (const juce::String&) override {}
    void VdanteCMMInterfaceListChangedHandler (const juce::StringArray&) override {}
};


// Gives each test a processor of its own with an empty table. Tests that go through VgetInstance
// use the shared processor instead, which has neither this clock nor this listener attached.
class VDanteRouteProcessorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        clock = std::make_shared<VDanteRouteTestClock>();
        processor = std::make_unique<VDanteRouteProcessor>();
        // The manual clock must be in place before the first reservation; otherwise the spacing
        // and full-table waits would not show up in the recorded list.
        processor->VsetClock (clock);
        processor->VaddDanteProcessorListener (&listener);
    }

    // Reserves every slot and gives each a distinct id derived from its index, so a test can free
    // a chosen one: slot 42 answers to 0x102a. The budget of 10 sweeps does not matter, since
    // tests using this run no sweep.
    void fillTable()
    {
        for (int i = 0; i < VDanteRouteProcessor::maxRequests; ++i)
        {
            // Expecting index i also pins down that an empty table is handed out in ascending
            // order.
            ASSERT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::channelOperation, 10), i);
            processor->vsetOutstandingRequestId (i, (uintptr_t) (0x1000 + i));
        }
        // Filling the table causes spacing waits of its own; dropping them leaves the list to the
        // reservation under test.
        clock->waits.clear();
    }

    // Shared with the processor, so the test can advance time, read the waits and set the hook
    // while the processor is using the same clock.
    std::shared_ptr<VDanteRouteTestClock> clock;
    std::unique_ptr<VDanteRouteProcessor> processor;
    VDanteRouteRecordingListener listener;
    VDanteProcessDevice device;
};

// The first reservation has no predecessor and goes at once. The second comes at the same manual
// time, so it waits the full 50 ms; after 500 ms of quiet the gap has already passed.
TEST_F (VDanteRouteProcessorTest, ReservationsAreSpacedFiftyMillisecondsApart)
{
    EXPECT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2), 0);
    EXPECT_TRUE (clock->waits.empty());
    EXPECT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2), 1);
    EXPECT_EQ (clock->waits, (std::vector<int> { 50 }));

    // A quiet spell needs no wait.
    clock->Vadvance (500);
    clock->waits.clear();
    EXPECT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2), 2);
    EXPECT_TRUE (clock->waits.empty());
}

// Ten waits of 1000 ms are made before giving up. The exact comparison also shows that a failed
// reservation adds no 50 ms spacing wait, and the count of 100 shows that it evicts nothing.
TEST_F (VDanteRouteProcessorTest, FullTableWaitsTenTimesThenAnswersMinusOne)
{
    fillTable();
    EXPECT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2), -1);
    EXPECT_EQ (clock->waits, std::vector<int> (10, 1000));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 100);
}

TEST_F (VDanteRouteProcessorTest, AFullTableNeverStallsTheProcessingThreadOrAThreadBeingStopped)
{
    fillTable();

    // The processing thread frees slots only by its own processing: no wait at all.
    int slot = 0;
    // The slot starts at 0, which is a valid index, so a reservation that never ran could not pass
    // for the expected -1.
    std::thread processing ([&] {
        // Set from inside the worker because the setting applies to the calling thread, and ahead
        // of the reservation that depends on it.
        VDanteRequestTable::VsetFullTableWaitOnThisThread (false);
        slot = processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2);
    });
    // Joining before the checks makes the worker's writes to the slot and to the recorded waits
    // visible here.
    processing.join();
    EXPECT_EQ (slot, -1);
    EXPECT_TRUE (clock->waits.empty());

    // A thread asked to exit gives up instead of waiting out ten seconds.
    struct Stopping : juce::Thread
    {
        explicit Stopping (VDanteRouteProcessor& p, VDanteProcessDevice& d) : juce::Thread ("stopping"), processor (p), device (d) {}
        void run() override
        {
            // The thread raises its own exit flag before reserving, so the result does not depend
            // on whether stopThread gets there first.
            signalThreadShouldExit();
            slot = processor.vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2);
        }
        VDanteRouteProcessor& processor;
        VDanteProcessDevice& device;
        int slot = 0;
    } stopping (*processor, device);
    stopping.startThread();
    // Waits up to 5000 ms of real time for the thread to end, after which its slot can be read.
    stopping.stopThread (5000);
    EXPECT_EQ (stopping.slot, -1);
    EXPECT_TRUE (clock->waits.empty());
}

// The hook frees an entry from inside the processor's own wait, standing in for a result that
// arrives meanwhile. This works only if a clear can get through while a reservation is waiting.
TEST_F (VDanteRouteProcessorTest, FullTableTakesASlotFreedDuringTheWait)
{
    fillTable();
    int waitsSeen = 0;
    // Counting only waits of 1000 ms keeps the 50 ms spacing waits out of the tally. The third one
    // frees id 0x102a, so the reservation returns 42 and makes no further full-table wait.
    clock->onSleep = [&] (int ms) {
        if (ms == 1000 && ++waitsSeen == 3)
            processor->vclearOutstandingRequest (0x1000 + 42);
    };
    EXPECT_EQ (processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2), 42);
    EXPECT_EQ (waitsSeen, 3);
}

// An id that matches no entry must leave both the table and the listeners untouched, because there
// is no device to report it for.
TEST_F (VDanteRouteProcessorTest, UnknownResultIsLoggedAndChangesNothing)
{
    VLogCapture log;
    const int slot = processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2);
    processor->vsetOutstandingRequestId (slot, 0x99);

    processor->VdanteRoutingPingHandler (0x2a, true);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->vclearOutstandingRequest: *** NOT FOUND ID:0x2a"));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 1);
    EXPECT_TRUE (listener.pings.empty());

    // The known id frees its slot and reaches the listeners.
    processor->VdanteRoutingPingHandler (0x99, true);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);
    ASSERT_EQ (listener.pings.size(), 1u);
    EXPECT_EQ (listener.pings[0].first, &device);

    // A reserved slot that was never sent (id 0) is not answered by an id of 0.
    processor->vaddOutstandingRequest (&device, VDanteRequestKind::ping, 2);
    EXPECT_EQ (processor->vclearOutstandingRequest (0), nullptr);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 1);
}

// A request survives as many sweeps as its budget and is reported on the next one. For the ping,
// two sweeps pass silently, and the third reports it and frees the slot.
TEST_F (VDanteRouteProcessorTest, UnansweredPingTimesOutOnTheThirdSweep)
{
    device.name = "StageA";
    // A first ping, with false, sets the retry counter to 10; the later call with true lowers it
    // to 9 instead of resetting it.
    processor->VpingDevice (&device, false);
    EXPECT_EQ (device.pingRetriesLeft, 10);
    EXPECT_EQ (device.pingPending, 1);

    processor->vcheckRequestTimeOut();
    processor->vcheckRequestTimeOut();
    EXPECT_TRUE (listener.timeOuts.empty());
    processor->vcheckRequestTimeOut();
    ASSERT_EQ (listener.timeOuts.size(), 1u);
    EXPECT_EQ (listener.timeOuts[0], std::make_pair (&device, (int) VDanteRequestKind::ping));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);

    // A retry counts down; one device is reported once per sweep.
    processor->VpingDevice (&device, true);
    EXPECT_EQ (device.pingRetriesLeft, 9);
    // This second request for the same device has a budget of 2, so it comes due alongside the
    // ping. The total therefore grows from one report to two, not three.
    processor->vaddOutstandingRequest (&device, VDanteRequestKind::channelOperation, 2);
    for (int i = 0; i < 3; ++i)
        processor->vcheckRequestTimeOut();
    EXPECT_EQ (listener.timeOuts.size(), 2u);
}

// Three requests for two devices separate the two ways of losing a slot: running out of budget,
// and being cleared along with the device.
TEST_F (VDanteRouteProcessorTest, TimeOutAndDeviceClearKeepPendingUpdateAndMarkRight)
{
    VDanteProcessDevice other;
    const int a = processor->vaddOutstandingRequest (&device, VDanteRequestKind::routingUpdate, 0);
    const int b = processor->vaddOutstandingRequest (&other, VDanteRequestKind::routingUpdate, 10);
    const int c = processor->vaddOutstandingRequest (&device, VDanteRequestKind::routingUpdate, 10);
    processor->vsetOutstandingRequestId (a, 0x10);
    processor->vsetOutstandingRequestId (b, 0x20);
    processor->vsetOutstandingRequestId (c, 0x30);
    // Ties the device's pending update to request 0x10, the one with no sweeps to spare. When that
    // entry expires, the mark must go too, or the device would seem to wait for an answer that is
    // no longer tracked.
    device.VsetPendingUpdateRequest (0x10);

    processor->vcheckRequestTimeOut();
    processor->vcheckRequestTimeOut();
    EXPECT_FALSE (device.VhasPendingUpdateRequest());
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 2);

    // Only 0x30 still belongs to this device, so one entry goes. The other device's 0x20 must
    // stay, and clearing it by id then returns its owner.
    processor->VclearOutstandingDeviceRequest (&device);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 1);
    EXPECT_EQ (processor->vclearOutstandingRequest (0x20), &other);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);
}

// Follows a device through open, reopen, resolve, error and close on the shared instances, with a
// loopback name service in place of the network.
TEST_F (VDanteRouteProcessorTest, OpenByNameAndStateChanges)
{
    VLogCapture log;
    dapi_env* env = nullptr;
    dr_devices* routing = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    ASSERT_EQ (dr_devices_new (env, &routing), AUD_SUCCESS);
    dt_dns_loopback* dnssd = dt_dns_loopback_new();
    // Installed before the first open, since opening by name starts a lookup through whichever
    // service is set.
    dt_dns_service_set (dt_dns_loopback_service (dnssd));

    auto& route = VDanteRouteProcessor::VgetInstance();
    route.VsetRoutingDevices (routing);
    auto* stage = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("StageA");
    ASSERT_NE (stage, nullptr);
    // Non-zero starting values make the reset visible: opening must clear the capability flag and
    // the wait ticks left from an earlier connection.
    stage->routingCapable = 1;
    stage->openWaitTicks = 4;

    route.VopenDevice (stage);
    ASSERT_NE (stage->routingDevice, nullptr);
    EXPECT_EQ (stage->routingOpenPending, 1);
    EXPECT_EQ (stage->routingCapable, 0);
    EXPECT_EQ (stage->openWaitTicks, 0);

    // Opened again, the device keeps one connection: the first one is closed.
    route.VopenDevice (stage);
    ASSERT_NE (stage->routingDevice, nullptr);
    // Checking the library's own list shows that the first connection was really closed; the
    // device's pointer alone could not reveal one left behind.
    EXPECT_EQ (routing->open.count, 1u);
    EXPECT_EQ (routing->open.first, stage->routingDevice);

    // Still resolving: the rename is refused and the connection kept.
    route.VsetDanteDeviceName (stage, "StageZ");
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VsetDanteDeviceName: Error:"));
    EXPECT_NE (stage->routingDevice, nullptr);

    // RESOLVED queues a capability query on the processing thread object.
    dr_device_set_state (stage->routingDevice, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, nullptr);
    const auto delayed = VDanteBrowseProcessor::VgetInstance().VgetDelayedQueue();
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].device, stage);
    EXPECT_EQ (delayed[0].action, (int32_t) VDanteBrowseProcessor::capabilityQuery);

    dr_device_set_state (stage->routingDevice, DR_DEVICE_STATE_ERROR, AUD_ERR_TIMEDOUT, "reboot");
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VdanteRoutingDeviceStatusChangedHandler:"
                               "Device has entered the ERROR state: action='reboot)'"));

    route.VcloseDevice (stage);
    EXPECT_EQ (stage->routingDevice, nullptr);

    // A failed open is logged and still marks the open pending.
    auto* other = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("StageB");
    // Makes the next lookup fail to start. The open then leaves no connection behind, yet the
    // pending flag is still set.
    dt_dns_loopback_fail_next_start (dnssd, DT_DNS_ERR_UNKNOWN);
    route.VopenDevice (other);
    EXPECT_EQ (other->routingDevice, nullptr);
    EXPECT_EQ (other->routingOpenPending, 1);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VopenDevice: Cannot Open device:\"StageB\""));
    route.VopenDevice (nullptr);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VopenDevice: Null ProcessDevice. Abort!"));

    // The shared processors and the device list go before the routing objects they refer to.
    // Below, the open devices are released ahead of their collection, the collection ahead of its
    // environment, and the name service is unset before it is deleted.
    VDanteRouteProcessor::VdeleteInstance();
    VDanteBrowseProcessor::VdeleteInstance();
    VDanteProcessDeviceList::VdeleteInstance();
    // The head is read afresh in each round because a release is expected to unlink that device;
    // holding on to a next pointer would risk using a freed entry.
    while (routing->open.first != nullptr)
        dr_devices_release_device (routing, routing->open.first);
    EXPECT_EQ (dr_devices_delete (routing), AUD_SUCCESS);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
    dt_dns_service_set (nullptr);
    dt_dns_loopback_delete (dnssd);
}

// Channel indexes count from zero, so with 128 transmit channels 127 is the last one accepted and
// 128 is refused; negative values are refused too. The range check comes before the reservation,
// so a refused call takes no slot.
TEST_F (VDanteRouteProcessorTest, ChannelOperationsRefuseIndexesBeyondTheDevice)
{
    VLogCapture log;
    device.txChannelCount = 128;
    device.rxChannelCount = 2;

    processor->VsetTransmitChannelEnable (&device, 128, true);
    processor->VsubscribeReceiveChannel (&device, 2, "StageB", "01");
    processor->VsetReceiveChannelMute (&device, -1, true);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);
    EXPECT_EQ (log.errors(), (juce::StringArray {
        "VDanteRouteProcessor->VsetTransmitChannelEnable: Channel number :128 over device max tx channels :128",
        "VDanteRouteProcessor->VsubscribeReceiveChannel: Channel number :2 over device max rx channels :2",
        "VDanteRouteProcessor->VsetReceiveChannelMute: Channel number :-1 over device max rx channels :2" }));

    // Within range but without the channel records: the slot stays reserved, unsent.
    log.clear();
    processor->VsetTransmitChannelMute (&device, 127, true);
    processor->VunSubscribeReceiveChannel (&device, 1);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 2);
    // These errors come after the reservation, which is why both slots are counted although
    // nothing was sent.
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteRouteProcessor->VsetTransmitChannelMute: Name is null",
                                                  "VDanteRouteProcessor->VunSubscribeReceiveChannel: Error Null channel name" }));

    // A result for a request that is not in the table frees nothing.
    log.clear();
    processor->VdanteRoutingChannelSubscribeResultHandler (0x2a, false);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->vclearOutstandingRequest: *** NOT FOUND ID:0x2a"));
    // The same id appears in hexadecimal in the first message and in decimal in the second: 0x2a
    // is 42.
    EXPECT_TRUE (log.contains ("VdanteRoutingChannelSubscribeResultHandler: Unknown request ID. Not handled! ID:42"));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 2);
}

// A capability result reaches the listeners whether it succeeded or failed, but only while its
// request is in the table.
TEST_F (VDanteRouteProcessorTest, CapabilityResultsReachTheListenersAndLabelsTakeTwoSlots)
{
    VLogCapture log;
    device.name = "StageA";
    const int slot = processor->vaddOutstandingRequest (&device, VDanteRequestKind::capability, 30);
    processor->vsetOutstandingRequestId (slot, 0x77);
    processor->VdanteRoutingCapabilitiesResultHandler (0x77, false);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VdanteRoutingCapabilitiesResultHandler: "
                               "Error reading devie Capability for Device:StageA"));
    ASSERT_EQ (listener.capabilities.size(), 1u);
    EXPECT_EQ (listener.capabilities[0], std::make_pair (&device, false));

    // The first result already freed the slot, so a second one with the same id finds no device
    // and the listener count stays at one.
    processor->VdanteRoutingCapabilitiesResultHandler (0x77, true);
    EXPECT_TRUE (log.contains ("VdanteRoutingCapabilitiesResultHandler: Unknown Device. Not handled!"));
    EXPECT_EQ (listener.capabilities.size(), 1u);

    // Without a routing connection nothing is asked.
    processor->VsendRoutingCapabilitiesQurey (&device);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);

    device.txChannelCount = 4;
    // Index 3 is the last of four channels. One label change takes two slots, while index 4 is
    // refused before either is reserved.
    processor->VsetTransmitChannelLabel (&device, 3, "Vox", "Old");
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 2);
    processor->VsetTransmitChannelLabel (&device, 4, "Vox", "Old");
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VsetTransmitChannelLabel: Channel number :4 over device max tx channels :4"));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 2);
}

// The background read works through steps 0 to 5, one per turn. A step that fails keeps its number
// and is tried again next turn; the device leaves the list, and the additional query runs, only
// once step 5 has been sent.
TEST_F (VDanteRouteProcessorTest, BackgroundReadRetriesAFailedStepAndRestartsWhenActiveAgain)
{
    VLogCapture log;
    dapi_env* env = nullptr;
    dr_devices* routing = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    ASSERT_EQ (dr_devices_new (env, &routing), AUD_SUCCESS);
    std::vector<VDanteProcessDevice*> queried;
    processor->VsetAdditionalInformationQuery ([&] (VDanteProcessDevice* d) { queried.push_back (d); });

    // Without a routing connection there is nothing to read, so the device is logged and not
    // listed.
    processor->VupdateAllChannelInfo (&device);
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VupdateAllChannelInfo: Route Device Not Connected :"));
    EXPECT_TRUE (processor->VgetBackgroundList().empty());

    device.name = "StageA";
    // Creates the connection without making it active, which is what lets the next two turns fail
    // at step 0.
    ASSERT_EQ (dr_device_new (routing, "StageA", &device.routingDevice), AUD_SUCCESS);
    processor->VupdateAllChannelInfo (&device);
    ASSERT_EQ (processor->VgetBackgroundList().size(), 1u);

    // Not yet active: the library refuses the read, and the step is tried again later.
    processor->VsendNextBackgroundUpdateChannelCommand();
    processor->VsendNextBackgroundUpdateChannelCommand();
    EXPECT_EQ (log.count ("VsendNextBackgroundUpdateChannelCommand: Error updating component 0 for device:StageA :"), 2);
    EXPECT_EQ (processor->VgetBackgroundList()[0].second, 0);

    dr_device_set_state (device.routingDevice, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, nullptr);
    for (int i = 0; i < 3; ++i)
        processor->VsendNextBackgroundUpdateChannelCommand();
    const auto afterThree = processor->VgetBackgroundList();
    ASSERT_EQ (afterThree.size(), 1u);
    EXPECT_EQ (afterThree[0].second, 3);

    // Becoming ACTIVE again while listed starts at transmit channels.
    processor->VupdateAllChannelInfo (&device);
    ASSERT_EQ (processor->VgetBackgroundList().size(), 1u);
    EXPECT_EQ (processor->VgetBackgroundList()[0].second, 0);

    // The properties query cannot leave without an address: the device waits at
    // step 5, which is sent again in every later turn.
    for (int i = 0; i < 7; ++i)
        processor->VsendNextBackgroundUpdateChannelCommand();
    ASSERT_EQ (processor->VgetBackgroundList().size(), 1u);
    EXPECT_EQ (processor->VgetBackgroundList()[0].second, 5);
    EXPECT_EQ (log.count ("VsendNextBackgroundUpdateChannelCommand: Error updating component 5 for device:StageA :"), 2);
    // Of the seven turns, five complete steps 0 to 4 and the last two fail at step 5, which gives
    // the two logged errors. The read never finishes, so the extra query must not have run.
    EXPECT_TRUE (queried.empty());

    // A device with an address on loopback completes the read and is queried further.
    VDanteProcessDevice addressed;
    addressed.name = "StageB";
    dr_device_config config {};
    config.networks = 1;
    config.flags = DR_DEVICE_CONFIG_FIXED_ADDRESSES;
    // Used only to turn the text address into the binary form that the device configuration takes.
    aud_sockaddr probe {};
    aud_sockaddr_from_string (&probe, AF_INET, "127.0.0.2", 0);
    config.fixed[0].address = probe.addr.sin_addr.s_addr;
    ASSERT_EQ (dr_device_open_with_config (routing, &config, &addressed.routingDevice), AUD_SUCCESS);
    dr_device_set_state (addressed.routingDevice, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, nullptr);
    {
        // A separate processor starts with an empty list, so the turns below go to the addressed
        // device alone and not to the one still waiting at step 5. Its scope ends before the
        // devices are released.
        VDanteRouteProcessor fresh;
        fresh.VsetClock (clock);
        fresh.VsetAdditionalInformationQuery ([&] (VDanteProcessDevice* d) { queried.push_back (d); });
        fresh.VupdateAllChannelInfo (&addressed);
        for (int i = 0; i < 5; ++i)
            fresh.VsendNextBackgroundUpdateChannelCommand();
        // Five turns cover steps 0 to 4, so nothing may be queried yet. The sixth sends the
        // properties query, removes the device and leaves its update request pending.
        EXPECT_TRUE (queried.empty());
        fresh.VsendNextBackgroundUpdateChannelCommand();
        EXPECT_TRUE (fresh.VgetBackgroundList().empty()) << log.text();
        EXPECT_EQ (queried, (std::vector<VDanteProcessDevice*> { &addressed }));
        EXPECT_TRUE (addressed.VhasPendingUpdateRequest());
    }

    // The processor still lists a device whose connection is about to be released, so it has to go
    // first.
    processor.reset();
    while (routing->open.first != nullptr)
        dr_devices_release_device (routing, routing->open.first);
    EXPECT_EQ (dr_devices_delete (routing), AUD_SUCCESS);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}
