/*
 * Tests the value proxies that carry one DSP parameter each between the program and a device, and
 * the manager that shares, subscribes and releases them. Some tests run against a simulated device
 * and check the messages it received. Others use a proxy without a network whose write can be held
 * at a gate. Writes are handed to worker threads of a shared pool, so tests wait for the idle
 * state or for a message before they check results. The clock, service, pool and manager are
 * static or single instances, so each test must leave them reset, in the order the fixture's
 * teardown keeps.
 */
#include "VMarwenServiceRig.h"

#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VLogCapture.h"

#include <thread>

using namespace VMarwenServiceTesting;

namespace
{
const juce::String meterPath ("/DSP/Gain/1/1/0/0/3"); // module type 1: subscribable
const juce::String levelPath ("/DSP/Gain/2/3/0/0/4"); // module type 3

// The key is computed last, once type, device and path are set, because the manager finds proxies
// by device and key. Two parameters built from the same arguments must give equal keys, which the
// tests on sharing and releasing rely on.
VDSPPeloraParameterID firstLineParameter (uint64_t device, const juce::String& path)
{
    VDSPPeloraParameterID parameter;
    parameter.VsetDSPType (1);
    parameter.VsetDeviceID (device);
    parameter.VsetFromParameterPath (path);
    parameter.VcomputeParameterKey();
    return parameter;
}

/** A clock whose pauses wait for real (the spacing matters to what is sent) but
    are also counted. */
class VCountingClock : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override { return juce::Time::currentTimeMillis(); }
    void Vsleep (int ms) override
    {
        sleptMs += ms;
        juce::Thread::sleep (ms);
    }
    std::atomic<int> sleptMs { 0 };
};

/**
    A value family without a network: its write takes the pending value and then
    waits at a gate until the test opens it, so a write can be held in flight; its
    send and read results are set by the test.
*/
class VGatedProxy : public VDSPProxy
{
public:
    // The gate starts open, so a write passes straight through unless a test resets the gate
    // before it starts the write.
    VGatedProxy()
    {
        VobjectInitialize();
        gate.signal();
    }
    ~VGatedProxy() override { if (deleted != nullptr) *deleted = true; }

    // Follows the order of a real write: wait for the slot, take the pending value, send, then
    // pause and finish. The value is taken only after the wait, so a newer value that arrives
    // meanwhile replaces the older one. When nothing is pending the write counts as done.
    bool vDSPWrite() override
    {
        vwaitForSendSlot();
        juce::var pending;
        if (! vtakePendingValue (pending))
            return true;
        inFlight.signal();
        // The wait ends after five seconds even if the gate stays shut, so a failing test cannot
        // hang the worker.
        gate.wait (5000);
        {
            const juce::ScopedLock sl (sentLock);
            sent.add (pending);
        }
        // Returning before the finishing step leaves the proxy in the in-flight state, which is
        // what the failed send test needs.
        if (! sendSucceeds)
            return false;
        vpauseAndFinishWrite();
        return true;
    }
    // A failed read returns before it completes anything, so neither the value nor the write state
    // changes.
    bool vDSPRead() override
    {
        if (! readSucceeds)
            return false;
        vcompleteRead (readValue, true);
        return true;
    }

    // Returns a copy made under the lock, because a worker thread may append while the test looks.
    juce::Array<juce::var> getSent() const
    {
        const juce::ScopedLock sl (sentLock);
        return sent;
    }

    // The gate is a manual-reset event, so once signalled it stays open for later writes. The
    // in-flight event resets itself when a wait on it succeeds.
    juce::WaitableEvent inFlight, gate { true };
    std::atomic<bool> sendSucceeds { true }, readSucceeds { true };
    juce::var readValue;
    std::atomic<bool>* deleted = nullptr;
    juce::CriticalSection sentLock;
    juce::Array<juce::var> sent;
};

// Gives up after five seconds and returns false, so callers must assert on the result before they
// rely on the write being over.
bool waitForIdle (VDSPProxy& proxy)
{
    return VwaitUntil ([&] { return proxy.VgetWriteState() == VDSPProxy::writeIdle; }, 5000);
}
} // namespace

class VDSPProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VDSPProxy::VsetClock (&manual);
    }

    // The order matters. The pool goes first, since its running commands may still use proxies,
    // the service and the clock. The service pointer is cleared before the rig that owns the
    // service is destroyed.
    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance(); // waits for running commands
        VDSPProxyManager::VdeleteInstance();
        VDSPPeloraProxy::VsetService (nullptr);
        VDSPProxy::VsetClock (nullptr);
        rig.reset();
        VNetworkTest::TearDown();
    }

    /** The simulated device and a first-line service, used by the value proxies. */
    void startDevice()
    {
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening);
        VDSPPeloraProxy::VsetService (rig->service.get());
    }

    /** A first-line proxy of the simulated device, with one user. */
    VDSPPeloraProxy* deviceProxy (const juce::String& path, VDeviceID* target = nullptr, uint64_t device = deviceID)
    {
        // The cast gives null when the manager returns nothing or a proxy of another family, so
        // callers check the result. Without an explicit target the proxy aims at the simulated
        // device.
        auto parameter = firstLineParameter (device, path);
        auto* proxy = dynamic_cast<VDSPPeloraProxy*> (VDSPProxyManager::VgetInstance()->VacquireDSPProxy (device, parameter));
        if (proxy != nullptr)
            proxy->VsetTargetDevice (target != nullptr ? target : &rig->target());
        return proxy;
    }

    std::vector<std::string> setValues() const
    {
        std::vector<std::string> values;
        for (auto& message : rig->received ("Set"))
            values.push_back (message.bytes);
        return values;
    }

    VManualClock manual;
    std::unique_ptr<Rig> rig;
};

//==============================================================================
TEST_F (VDSPProxyTest, BurstOfWritesSendsAtMostTwoAndTheLastValueLast)
{
    // Real pauses keep the first write busy while the loop queues the rest. If the worker takes 1
    // at once, the values 2 to 10 overwrite each other as the pending value and only 10 follows,
    // making two messages. If it starts after the loop, 10 alone is sent.
    VCountingClock realClock;
    VDSPProxy::VsetClock (&realClock);
    startDevice();
    auto* proxy = deviceProxy (levelPath);
    ASSERT_NE (proxy, nullptr);

    for (int value = 1; value <= 10; ++value)
        EXPECT_TRUE (proxy->VupdateNetwork (value, false));
    ASSERT_TRUE (waitForIdle (*proxy));

    const auto sent = setValues();
    ASSERT_GE (sent.size(), 1u);
    ASSERT_LE (sent.size(), 2u);
    EXPECT_NE (sent.back().find (":10"), std::string::npos) << sent.back();
    EXPECT_EQ ((int) proxy->VgetProxyValue(), 10);
}

TEST_F (VDSPProxyTest, EqualValueIsSentOnlyWhenForced)
{
    startDevice();
    auto* proxy = deviceProxy (levelPath);
    ASSERT_NE (proxy, nullptr);
    ASSERT_EQ ((int) proxy->VgetProxyValue(), 0);

    // The value is already 0, so the call succeeds without queueing a write and the state is still
    // idle right afterwards.
    EXPECT_TRUE (proxy->VupdateNetwork (0, false));
    EXPECT_EQ (proxy->VgetWriteState(), VDSPProxy::writeIdle);
    EXPECT_TRUE (proxy->VupdateNetwork (0, true));
    ASSERT_TRUE (waitForIdle (*proxy));
    ASSERT_TRUE (VwaitUntil ([&] { return setValues().size() == 1; }, 5000));
    // Leaves time for a surplus message to arrive. Without this pause the second count could pass
    // before a wrongly repeated send showed up.
    juce::Thread::sleep (50);
    EXPECT_EQ (setValues().size(), 1u);

    // A different type counts as a different value.
    EXPECT_TRUE (proxy->VupdateNetwork (juce::var ("0"), false));
    ASSERT_TRUE (waitForIdle (*proxy));
    ASSERT_TRUE (VwaitUntil ([&] { return setValues().size() == 2; }, 5000));
}

TEST_F (VDSPProxyTest, SendDelayOutsideItsRangeMeansTheNormalSpacing)
{
    // The cases cover both sides and both ends of the range: 50 and 2500 fall outside and are
    // stored as -1 with a spacing of 100 ms, while 100 and 2000 are still accepted as given.
    startDevice();
    const struct
    {
        uint32_t delay;
        int expectedSpacing;
        int storedDelay;
    } cases[] = { { 50, 100, -1 }, { 2500, 100, -1 }, { 500, 500, 500 }, { 100, 100, 100 }, { 2000, 2000, 2000 } };

    int round = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        auto* proxy = deviceProxy (levelPath);
        ASSERT_NE (proxy, nullptr);
        const int before = manual.VgetSleptMs();
        // The two writes of a round use different values, such as 1001 and 2001 in the first, and
        // no value returns in a later round. An unforced write of an equal value would not be sent
        // and would add no pause.
        ASSERT_TRUE (proxy->VupdateNetworkDelayed (1000 + ++round, false, c.delay));
        ASSERT_TRUE (waitForIdle (*proxy));
        // The next write comes at once after the first: it waits the whole spacing.
        ASSERT_TRUE (proxy->VupdateNetworkDelayed (2000 + round, false, c.delay));
        ASSERT_TRUE (waitForIdle (*proxy));
        EXPECT_EQ (proxy->VgetSendDelay(), c.storedDelay);
        // Two pauses of 200 ms after the sends; the second send waits the whole
        // spacing when it is longer than that pause.
        const int slept = manual.VgetSleptMs() - before;
        // A spacing of 100 gives 400, as the pause after the first send already covers it. A
        // spacing of 500 gives 200 + 500 + 200 = 900, and 2000 gives 2400.
        EXPECT_EQ (slept, 400 + (c.expectedSpacing > 200 ? c.expectedSpacing : 0));
        // Moves the clock beyond the longest spacing, so the first send of the next case has
        // nothing to wait for and the sum above holds.
        manual.Vadvance (10000);
    }
}

TEST_F (VDSPProxyTest, DeviceValuesAreDroppedWhileAWriteIsPendingOrInFlight)
{
    VGatedProxy proxy;
    proxy.gate.reset();
    ASSERT_TRUE (proxy.VupdateNetwork (5, false));
    // The call returns true although the value is dropped, so its result does not tell whether the
    // value was applied. Only reading the proxy value shows that.
    EXPECT_TRUE (proxy.VsetProxyValue (77)); // pending or in flight: dropped
    ASSERT_TRUE (proxy.inFlight.wait (5000));
    EXPECT_EQ (proxy.VgetWriteState(), VDSPProxy::writeInFlight);
    EXPECT_TRUE (proxy.VsetProxyValue (78));
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 5);

    proxy.gate.signal();
    ASSERT_TRUE (waitForIdle (proxy));
    EXPECT_TRUE (proxy.VsetProxyValue (79));
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 79);
    EXPECT_EQ (proxy.getSent(), juce::Array<juce::var> { 5 });
    // The proxy lives on the stack and is destroyed before the fixture's teardown runs. Ending the
    // pool here makes sure no worker still uses it.
    VProxyProcessorPool::VdeleteInstance();
}

TEST_F (VDSPProxyTest, AFailedSendIsEndedByTheNextGoodRead)
{
    VGatedProxy proxy;
    proxy.sendSucceeds = false;
    ASSERT_TRUE (proxy.VupdateNetwork (5, false));
    ASSERT_TRUE (VwaitUntil ([&] { return proxy.getSent().size() == 1; }, 5000));
    // The worker counts itself as a user while it runs. Waiting for zero keeps the read below from
    // overlapping with the failed write.
    ASSERT_TRUE (VwaitUntil ([&] { return proxy.VgetProxyUsers() == 0; }, 5000)); // the worker is done
    EXPECT_EQ (proxy.VgetWriteState(), VDSPProxy::writeInFlight);
    proxy.VsetProxyValue (40);
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 5);

    // The read's own value is not applied, but the write state goes idle.
    proxy.readValue = 41;
    EXPECT_TRUE (proxy.VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 5);
    EXPECT_EQ (proxy.VgetWriteState(), VDSPProxy::writeIdle);
    EXPECT_TRUE (proxy.VisValueValid() && proxy.VisOnline());
    proxy.VsetProxyValue (42);
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 42);

    // Failed reads change nothing but still count as handled commands.
    proxy.readSucceeds = false;
    proxy.readValue = 43;
    EXPECT_TRUE (proxy.VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ ((int) proxy.VgetProxyValue(), 42);
    VProxyProcessorPool::VdeleteInstance();
}

TEST_F (VDSPProxyTest, RemoteCommandsOutsideTheTwoAreRefused)
{
    VLogCapture log;
    VGatedProxy proxy;
    EXPECT_FALSE (proxy.VperformRemoteCommand (99, {}));
    // Each call breaks one rule: the first passes 0 as its first argument with a valid command,
    // the second passes 1 with the unsupported command 3.
    EXPECT_FALSE (proxy.VprocessRemoteCommand (0, VDSPProxy::commandWrite));
    EXPECT_FALSE (proxy.VprocessRemoteCommand (1, 3, juce::var (1)));
    const auto lines = log.lines();
    EXPECT_TRUE (lines.contains ("VDSPProxy->VperformRemoteCommand: DSPProxy does not support this calling method!"));
    // The first match stands second from the end, so the message was logged by both refused calls
    // and not by the earlier one, which has its own text.
    EXPECT_EQ (lines.indexOf ("VDSPProxy->VprocessRemoteCommand: DSPProxy does not support this calling method!"),
               lines.size() - 2);
}

TEST_F (VDSPProxyTest, OnlineFlagAndUserCount)
{
    VGatedProxy proxy;
    proxy.VmarkValueValid();
    // The result tells whether the flag changed, not what it is now. Going offline also makes the
    // value invalid.
    EXPECT_TRUE (proxy.VsetProxyOnlineFlag (true));
    EXPECT_FALSE (proxy.VsetProxyOnlineFlag (true));
    EXPECT_TRUE (proxy.VisValueValid());
    EXPECT_TRUE (proxy.VsetProxyOnlineFlag (false));
    EXPECT_FALSE (proxy.VisValueValid());

    VDSPProxyManager::VgetInstance()->VnetworkTimerCallback(); // clears a flag left by earlier work
    EXPECT_FALSE (VDSPProxyManager::VisReleaseFlagRaised());
    // No user is attached here, so the count stays at zero instead of going negative, yet the
    // release flag is raised.
    proxy.VremoveProxyUser();
    EXPECT_EQ (proxy.VgetProxyUsers(), 0);
    EXPECT_TRUE (VDSPProxyManager::VisReleaseFlagRaised());
}

//==============================================================================
TEST_F (VDSPProxyTest, TwoThreadsAskingForOneNewKeyGetOneProxy)
{
    auto* manager = VDSPProxyManager::VgetInstance();
    for (int round = 0; round < 50; ++round)
    {
        const auto path = "/DSP/Gain/" + juce::String (round + 1) + "/3/0/0/1";
        VDSPProxy* got[2] = {};
        std::atomic<bool> go { false };
        // Both threads spin on the flag so that they ask for the key at nearly the same moment.
        // Each writes its own slot, and the slots are read only after both joins, so they need no
        // lock.
        std::thread a ([&] { while (! go) {} auto p = firstLineParameter (7, path); got[0] = manager->VgetDSPProxy (7, p); });
        std::thread b ([&] { while (! go) {} auto p = firstLineParameter (7, path); got[1] = manager->VgetDSPProxy (7, p); });
        go = true;
        a.join();
        b.join();
        ASSERT_NE (got[0], nullptr);
        ASSERT_EQ (got[0], got[1]) << round;
    }
    // One proxy for each of the 50 paths; a lost race would leave more.
    EXPECT_EQ (manager->VgetProxyCount (7), 50);
}

TEST_F (VDSPProxyTest, MeterReadingIsCountedAndSubscribedOnce)
{
    startDevice();
    auto* manager = VDSPProxyManager::VgetInstance();
    auto* proxy = deviceProxy (meterPath);
    ASSERT_NE (proxy, nullptr);
    ASSERT_TRUE (proxy->VisSubscribable());

    for (int i = 0; i < 3; ++i)
        proxy->VenableProxyMeterReading (true);
    // Three enables and two disables leave one reader, so the subscription must still stand. Only
    // the third disable, further down, brings the count to zero and sends the unsubscribe.
    proxy->VenableProxyMeterReading (false);
    proxy->VenableProxyMeterReading (false);
    juce::StringArray targets;
    manager->VgetDeviceSubscriptionList (deviceID, targets);
    EXPECT_EQ (targets, juce::StringArray (meterPath));
    ASSERT_TRUE (VwaitUntil ([&] { return rig->received ("Subscribe").size() == 1; }, 5000));
    EXPECT_TRUE (rig->received ("Unsubscribe").empty());

    proxy->VenableProxyMeterReading (false);
    ASSERT_TRUE (VwaitUntil ([&] { return rig->received ("Unsubscribe").size() == 1; }, 5000));
    targets.clear();
    manager->VgetDeviceSubscriptionList (deviceID, targets);
    EXPECT_TRUE (targets.isEmpty());
    EXPECT_EQ (rig->received ("Subscribe").size(), 1u);
}

TEST_F (VDSPProxyTest, ReleasePassUnsubscribesEachDeviceOnceAndSparesReattachedProxies)
{
    startDevice();
    auto* manager = VDSPProxyManager::VgetInstance();
    VMarwenDeviceID other;
    // The copy differs from the simulated device's identity only in the ID set next, so messages
    // for both devices arrive at the same rig and can be counted together.
    other.VcopyFrom (rig->target(), false);
    other.VsetID ((uint64_t) deviceID + 1);

    auto* first = deviceProxy (meterPath);
    auto* second = deviceProxy (meterPath, &other, (uint64_t) deviceID + 1);
    auto* kept = deviceProxy (levelPath);
    ASSERT_TRUE (first != nullptr && second != nullptr && kept != nullptr);
    first->VenableProxyMeterReading (true);
    second->VenableProxyMeterReading (true);
    ASSERT_TRUE (VwaitUntil ([&] { return rig->received ("Subscribe").size() == 2; }, 5000));

    // Released and attached again before the tick: it stays.
    kept->VremoveProxyUser();
    kept->VaddProxyUser();
    // Both proxies are left with meter reading still enabled, so it is the release pass that has
    // to unsubscribe them.
    first->VremoveProxyUser();
    second->VremoveProxyUser();
    manager->VnetworkTimerCallback();

    EXPECT_EQ (manager->VgetProxyCount (deviceID), 1);
    EXPECT_EQ (manager->VgetProxyCount (deviceID + 1), 0);
    // The key is computed afresh from the path, which shows that the spared proxy is still the one
    // found under it.
    EXPECT_EQ (manager->VfindDSPProxy (deviceID, firstLineParameter (deviceID, levelPath).VgetParameterKey()), kept);
    ASSERT_TRUE (VwaitUntil ([&] { return rig->received ("Unsubscribe").size() == 2; }, 5000));
    juce::StringArray targets;
    manager->VgetDeviceSubscriptionList (deviceID, targets);
    EXPECT_TRUE (targets.isEmpty());
    EXPECT_FALSE (VDSPProxyManager::VisReleaseFlagRaised());
}

TEST_F (VDSPProxyTest, AProxyLeftDuringAWorkersWriteGoesOnlyAfterIt)
{
    startDevice();
    // The device answers the write late, so the worker is still in it at the tick.
    rig->device.VsetResponse ("Set", { Device::Action::builtin, {}, 300, 0 });
    auto* manager = VDSPProxyManager::VgetInstance();
    auto* proxy = deviceProxy (levelPath);
    ASSERT_NE (proxy, nullptr);
    ASSERT_TRUE (proxy->VupdateNetwork (9, false));
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VgetWriteState() == VDSPProxy::writeInFlight; }, 5000));

    // The test's own user goes, but the running worker keeps the count above zero, so the pass
    // that follows must not delete the proxy.
    proxy->VremoveProxyUser(); // the worker still counts itself
    manager->VnetworkTimerCallback();
    EXPECT_EQ (manager->VgetProxyCount (deviceID), 1);

    // Once the worker is done, the next pass deletes it (sanitizer-checked).
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VgetProxyUsers() == 0 && proxy->VgetWriteState() == VDSPProxy::writeIdle; }, 5000));
    // The proxy pointer must not be used after this pass, which deletes it.
    manager->VnetworkTimerCallback();
    EXPECT_EQ (manager->VgetProxyCount (deviceID), 0);
    EXPECT_EQ (setValues().size(), 1u);
}
