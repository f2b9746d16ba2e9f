// The online check of a first-line DSP proxy as the application runs it: on a proxy
// worker, through the service and clock its manager hands over. A device without a
// design fails every attempt, so the check pauses 5 s after each.
#include "VMarwenServiceRig.h"

#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"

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

    std::unique_ptr<Rig> rig;
};

// Deleting the pool (the Console's shut-down) while a worker pauses between failed
// attempts ends the pause: the pool is gone well before one 5 s pause, and the check
// gives up instead of trying again.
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
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());
    VSystemSettings::get().VgetApplicationDataFolder().createDirectory();

    auto clock = std::make_shared<VManualClock>();
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    manager->VsetService (rig->service.get());
    manager->VsetWaitClock (clock);
    EXPECT_EQ (&manager->VgetService(), rig->service.get());

    VMarwenDeviceID heard;
    heard.VcopyFrom (rig->target(), false);
    heard.VsetModelName ("MDSP-816"); // a built-in first-line DSP model
    heard.VsetDeviceName ("Hall DSP");
    manager->VDeviceInfoReceived (deviceID, heard, false, false);
    auto* proxy = dynamic_cast<VMarwenDSPDeviceProxy*> (manager->VfindDeviceProxy ((uint64_t) deviceID));
    ASSERT_NE (proxy, nullptr);

    const auto setsBefore = rig->received ("Set").size();
    ASSERT_TRUE (proxy->VsetDeviceFlash (true));
    EXPECT_EQ (rig->received ("Set").size(), setsBefore + 1);

    VLogCapture log (4);
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (emptyChecks (log), 3);
    EXPECT_EQ (clock->VgetSleptMs(), 3 * VMarwenDSPDeviceProxy::onlineRetryWaitMs);
}
