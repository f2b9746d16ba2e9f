// The online check of a first-line DSP proxy as the application runs it: on a proxy
// worker, through the service and clock its manager hands over. A device without a
// design fails every attempt, so the check's next attempt waits 5 s in the pool after
// each.
#include "VMarwenServiceRig.h"

#include "core/VRepeatedLogLine.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

using namespace VMarwenServiceTesting;

namespace
{
const juce::String onlineEmptyLine ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!");
} // namespace

class VMarwenDSPOnlineCheckTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening && rig->started);
    }

    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance();
        // The manager leaves the rig's service, so it goes first.
        VMarwenDeviceProxyManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        rig.reset();
        VNetworkTest::TearDown();
    }

    int emptyChecks (const VLogCapture& log) const
    {
        int found = 0;
        for (auto& line : log.lines())
            found += line == onlineEmptyLine ? 1 : 0;
        return found;
    }

    /** The built-in definitions loaded and the manager on the rig's service, pausing
        on `clock`. */
    VMarwenDeviceProxyManager* managerOnRig (std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>())
    {
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        EXPECT_TRUE (definitions.VloadAllDefinitions());
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        auto* manager = VMarwenDeviceProxyManager::VgetInstance();
        manager->VsetService (rig->service.get());
        manager->VsetWaitClock (std::move (clock));
        return manager;
    }

    /** The rig's device heard from its heartbeat only: its proxy. */
    VMarwenDSPDeviceProxy* heardOnly (VMarwenDeviceProxyManager& manager) const
    {
        VAnnouncement heard;
        heard.deviceID = (uint64_t) deviceID;
        heard.carried = { "MDSP-816", rig->target().VgetIPAddressText(), "0.0.0.0", "255.0.0.0", false };
        manager.VcheckDeviceHeartBeat (heard);
        return dynamic_cast<VMarwenDSPDeviceProxy*> (manager.VfindDeviceProxy ((uint64_t) deviceID));
    }

    /** Fills in the rig's device as its information describes it. */
    void describeAnswer (VMarwenDeviceID& answered) const
    {
        answered.VcopyFrom (rig->target(), false);
        answered.VsetModelName ("MDSP-816"); // a built-in first-line DSP model
        answered.VsetDeviceName ("Hall DSP");
    }

    std::unique_ptr<Rig> rig;
};

// Deleting the pool (the Console's shut-down) while the next attempt of a failing
// check waits in it lets the attempt go: the pool is gone well before one 5 s pause,
// and the check gives up instead of trying again.
TEST_F (VMarwenDSPOnlineCheckTest, ShutDownEndsTheRetryPauseOfAFailingCheck)
{
    VLogCapture log (4);
    auto* identity = new VMarwenDeviceID();
    identity->VcopyFrom (rig->target(), false);
    VMarwenDSPDeviceProxy proxy (identity);
    proxy.VsetService (rig->service.get()); // the system clock: real pauses

    auto pool = std::make_unique<VProxyProcessorPool> (false);
    auto* worker = pool->VgetProcessor();
    worker->VsetRemoteCommand (&proxy, 6, {});
    ASSERT_TRUE (worker->VstartProcessor());
    ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks (log) >= 1; }, 5000));

    // The log tells that the stop ended the pause, not its running out.
    pool.reset();
    EXPECT_EQ (emptyChecks (log), 1);
    EXPECT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online check stopped, worker stopping"));
    EXPECT_FALSE (log.errors().contains ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry."));
    EXPECT_EQ (proxy.VgetProxyUseCount(), 0);
}

// A proxy the manager creates talks through the manager's service (here the rig's
// loopback one, not the application's, which never started) and pauses on its clock.
TEST_F (VMarwenDSPOnlineCheckTest, ManagerHandsItsServiceAndWaitClockToNewProxies)
{
    auto clock = std::make_shared<VManualClock>();
    auto* manager = managerOnRig (clock);
    EXPECT_EQ (&manager->VgetService(), rig->service.get());

    VMarwenDeviceID heard;
    describeAnswer (heard);
    manager->VDeviceInfoReceived (deviceID, heard, false, false);
    auto* proxy = dynamic_cast<VMarwenDSPDeviceProxy*> (manager->VfindDeviceProxy ((uint64_t) deviceID));
    ASSERT_NE (proxy, nullptr);

    const auto setsBefore = rig->received ("Set").size();
    ASSERT_TRUE (proxy->VsetDeviceFlash (true));
    EXPECT_EQ (rig->received ("Set").size(), setsBefore + 1);

    // Each later attempt comes due on the manager's clock.
    VLogCapture log (4);
    auto* pool = VProxyProcessorPool::VgetInstance();
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (emptyChecks (log), 1);
    for (int attempt = 2; attempt <= 3; ++attempt)
    {
        SCOPED_TRACE (attempt);
        ASSERT_EQ (pool->VgetScheduledCount(), 1);
        clock->Vadvance (VMarwenDSPDeviceProxy::onlineRetryWaitMs);
        pool->VnetworkTimerCallback();
        ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks (log) == attempt && pool->VgetScheduledCount() == 1; }));
    }
    EXPECT_EQ (clock->VgetSleptMs(), 0);
}

// A device known only from its heartbeats goes online without having told the port it
// takes requests on: its online check fails at once, with no connect and no later
// attempt, and leaves it to be checked again. Its information, once it comes, starts
// the check, which then reaches the device.
TEST_F (VMarwenDSPOnlineCheckTest, AHeardOnlyDeviceIsCheckedOnceItsInformationCame)
{
    auto* manager = managerOnRig();
    auto* pool = VProxyProcessorPool::VgetInstance();
    VLogCapture log (4);
    // One line for all proxies, written or counted: a check of an earlier test may
    // have written it within its gap.
    auto& waitingLine = VMarwenDSPDeviceProxy::VgetUnansweredCheckLine();
    const auto linesBefore = waitingLine.VgetOccurrenceCount();

    const auto address = rig->target().VgetIPAddressText();
    auto* proxy = heardOnly (*manager);
    ASSERT_NE (proxy, nullptr);
    manager->VDeviceStatusReceived (deviceID, 0);
    ASSERT_TRUE (proxy->VisProxyOnline());
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VgetSyncState() == 2 && pool->VgetBusyCount() == 0; }));
    // A connect to the port, refused or not, writes one of two lines naming it.
    EXPECT_EQ (log.count (address + ":0"), 0);
    EXPECT_EQ (waitingLine.VgetOccurrenceCount() - linesBefore, 1);
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
    EXPECT_TRUE (rig->device.VgetReceived().empty());

    // The device's information: the check runs against its control port.
    VMarwenDeviceID answered;
    describeAnswer (answered);
    manager->VDeviceInfoReceived (deviceID, answered, true, false);
    ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks (log) == 1; }));
    EXPECT_FALSE (rig->device.VgetReceived().empty());
    EXPECT_EQ (log.count (address + ":0"), 0);
}

// The same device's information comes while its first check is deciding that it has
// no port to ask (here, as the check writes its line): the information finds no check
// waiting for it yet and starts none, so the deciding check goes on with the port the
// information brought instead of leaving the device unchecked until its next answer.
TEST_F (VMarwenDSPOnlineCheckTest, InformationThatComesWhileTheFirstCheckFindsNoPortIsCheckedAtOnce)
{
    auto* manager = managerOnRig();
    auto* pool = VProxyProcessorPool::VgetInstance();
    VLogCapture log (4);
    auto* proxy = heardOnly (*manager);
    ASSERT_NE (proxy, nullptr);

    VMarwenDeviceID answered;
    describeAnswer (answered);
    auto& waitingLine = VMarwenDSPDeviceProxy::VgetUnansweredCheckLine();
    std::atomic<int> delivered { 0 };
    waitingLine.VsetClock ([&]
    {
        if (delivered.fetch_add (1) == 0)
            manager->VDeviceInfoReceived (deviceID, answered, true, false);
        return (juce::int64) juce::Time::getMillisecondCounter();
    });
    struct ClockBack
    {
        ~ClockBack() { line.VsetClock ({}); }
        VRepeatedLogLine& line;
    } clockBack { waitingLine };

    // Its heartbeat's status brings it online: the check starts on a worker. The
    // information's listeners may want the message thread, which the waits run.
    manager->VDeviceStatusReceived (deviceID, 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return delivered.load() > 0 && pool->VgetBusyCount() == 0; }, 20000));
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return emptyChecks (log) == 1 && pool->VgetScheduledCount() == 1; }, 20000))
        << "state " << proxy->VgetSyncState() << ", waiting " << pool->VgetScheduledCount();
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_FALSE (rig->device.VgetReceived().empty());
}
