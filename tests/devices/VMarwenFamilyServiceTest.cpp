// The first line's family on a service object of its own: what it lends its manager
// and the proxies made meanwhile goes back with it when it leaves, and a command
// already running finishes with the service it read, which outlives it.
#include "VMarwenServiceRig.h"

#include "devices/frame/VProxyProcessorPool.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/marwen/VMarwenFamily.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace VMarwenServiceTesting;

namespace
{
/** A clock whose pauses last until the test lets them go. */
class HeldPauses : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override { return 1000; }
    void Vsleep (int) override
    {
        std::unique_lock<std::mutex> guard (lock);
        ++pausing;
        changed.notify_all();
        changed.wait (guard, [this] { return released; });
    }

    /** True once a pause has begun. */
    bool VwaitForPause()
    {
        return VwaitUntil ([this] { const std::lock_guard<std::mutex> guard (lock); return pausing > 0; });
    }
    void Vrelease()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int pausing = 0;
    bool released = false;
};
} // namespace

class VMarwenFamilyServiceTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening && rig->started);
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        family = std::make_unique<VMarwenFamily> (rig->service.get());
        family->VjoinService();
        manager = VMarwenDeviceProxyManager::VgetInstance();
        proxy = known (deviceID);
        ASSERT_NE (proxy, nullptr);
    }

    void TearDown() override
    {
        pauses->Vrelease(); // a test that failed half-way leaves no command paused
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        rig.reset();
        family.reset();
        VNetworkTest::TearDown();
    }

    /** Sets the sampling rate on a worker (command 36: the device's data cleared, a
        pause, then the rate) and leaves the family while the command pauses; true
        once it left. */
    bool leaveDuringAPausedCommand()
    {
        proxy->VsetWaitClock (pauses);
        if (! proxy->VprocessRemoteCommand (0, 36, juce::var (48000)) || ! pauses->VwaitForPause())
            return false;
        family->VleaveService();
        return true;
    }

    /** The sampling rates the device was sent. */
    int sampleRateSets() const
    {
        int found = 0;
        for (auto& message : rig->device.VgetReceived())
            found += message.bytes.find ("/Dev/SamplingRate") != std::string::npos ? 1 : 0;
        return found;
    }

    /** The proxy the manager makes for a first-line processor reported offline. */
    VMarwenDeviceProxy* known (juce::int64 id)
    {
        VMarwenDeviceID reported;
        reported.VcopyFrom (rig->target(), false);
        reported.VsetID ((uint64_t) id);
        reported.VsetModelName ("MDSP-816");
        manager->VDeviceInfoReceived (id, reported, false, false);
        auto* made = manager->VfindDeviceProxy ((uint64_t) id);
        return made != nullptr ? made->VasFirstLineProxy() : nullptr;
    }

    std::unique_ptr<Rig> rig;
    std::unique_ptr<VMarwenFamily> family;
    VMarwenDeviceProxyManager* manager = nullptr;
    VMarwenDeviceProxy* proxy = nullptr;
    std::shared_ptr<HeldPauses> pauses = std::make_shared<HeldPauses>();
};

// A family that left kept its manager and the proxies it made on its service: once
// its owner deleted the service, the manager's deletion and any later request used
// freed memory.
TEST_F (VMarwenFamilyServiceTest, LeavingTakesTheServiceBackFromTheManagerAndEveryProxy)
{
    EXPECT_EQ (&manager->VgetService(), rig->service.get());
    EXPECT_EQ (proxy->VgetChosenService(), rig->service.get());

    family->VleaveService();
    EXPECT_EQ (&manager->VgetService(), &VMarwenService::VgetInstance());
    EXPECT_EQ (proxy->VgetChosenService(), nullptr);
    auto* later = known (deviceID + 1);
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->VgetChosenService(), nullptr) << "a proxy made after the family left";

    // The service goes first; the proxy outlives it and its manager.
    proxy->VacquireProxyUse();
    rig.reset();
    VMarwenDeviceProxyManager::VdeleteInstance();
    EXPECT_EQ (proxy->VgetChosenService(), nullptr);
    proxy->VcloseConnections(); // a request of its own: through the application's service
    VBaseProxy::VreleaseProxyUse (proxy);
}

// A command pauses between two requests, and its family leaves during the pause: the
// second request goes through the service the command read, not the application's.
TEST_F (VMarwenFamilyServiceTest, ACommandRunningAsItsFamilyLeavesFinishesWithTheServiceItRead)
{
    ASSERT_TRUE (leaveDuringAPausedCommand());
    EXPECT_EQ (proxy->VgetChosenService(), nullptr);
    pauses->Vrelease();
    EXPECT_TRUE (VwaitUntil ([&] { return sampleRateSets() == 1; })) << "the rate reached the family's device";
}

// The family leaves and the service's owner deletes it while a command that read it
// pauses: the deletion waits until the command is done with it (its request then
// finds the service stopped), and the command never reaches freed memory.
TEST_F (VMarwenFamilyServiceTest, TheServiceGoesOnlyOnceACommandThatReadItIsDone)
{
    ASSERT_TRUE (leaveDuringAPausedCommand());
    VServiceSlot<VMarwenService> watch;
    watch.Vset (rig->service.get());
    std::atomic<bool> deleted { false };
    std::thread deleting ([&] { rig->service.reset(); deleted = true; });
    // The deletion has begun once the service no longer gives holds.
    EXPECT_TRUE (VwaitUntil ([&] { return deleted || watch.Vchosen() == nullptr; }));
    EXPECT_FALSE (deleted) << "the service went while a command still used it";
    pauses->Vrelease();
    deleting.join();
    EXPECT_EQ (sampleRateSets(), 0) << "the rate found the service stopped";
}
