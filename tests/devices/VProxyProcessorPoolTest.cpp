#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "net/VNetTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "texts/VVersion.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** A proxy whose command 5 waits until released, counting the commands it ran. */
class VGatedProxy : public VDeviceProxy
{
public:
    VGatedProxy() : VDeviceProxy (nullptr) {}
    ~VGatedProxy() override { if (deleted != nullptr) *deleted = true; }

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override
    {
        if (command == 5)
        {
            started = true;
            gate.wait (-1);
            ++ran;
            lastCount = arguments.size();
            if (onRun)
                onRun();
            return true;
        }
        return VDeviceProxy::VperformRemoteCommand (command, arguments);
    }

    juce::WaitableEvent gate { true };
    std::atomic<bool> started { false };
    std::atomic<int> ran { 0 };
    std::atomic<int> lastCount { -1 };
    std::atomic<bool>* deleted = nullptr;
    std::function<void()> onRun;
};

/** Hands the pool command 5 of the proxy, as a caller of mode 0 does. */
void proxyPoolStart (VProxyProcessorPool& pool, VBaseProxy* proxy)
{
    auto* worker = pool.VgetProcessor();
    worker->VsetRemoteCommand (proxy, 5, {});
    worker->VstartProcessor();
}

bool proxyPoolWaitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i)
    {
        if (condition())
            return true;
        juce::Thread::sleep (10);
    }
    return condition();
}
} // namespace

class VProxyProcessorPoolTest : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance();
        VTempDataFolder::TearDown();
    }
};

TEST_F (VProxyProcessorPoolTest, RemoteCommandModesAndTheUnknownCommandLine)
{
    VLogCapture log;
    VGatedProxy proxy;
    const juce::String unknown = "VBaseProxy->VperformRemoteCommand: unknown command with 1 argument :999";

    // Mode 0 hands the command to a worker and answers at once; the worker logs.
    EXPECT_TRUE (proxy.VprocessRemoteCommand (0, 999, juce::var (1)));
    EXPECT_TRUE (proxyPoolWaitFor ([&] { return log.contains (unknown); }));

    // Mode 1 runs on the caller's thread and returns the command's own result.
    log.clear();
    EXPECT_FALSE (proxy.VprocessRemoteCommand (1, 999, juce::var (1)));
    EXPECT_EQ (log.count (unknown), 1);

    log.clear();
    EXPECT_FALSE (proxy.VprocessRemoteCommand (2, 999, juce::var (1)));
    EXPECT_TRUE (log.contains ("VBaseProxy->VprocessRemoteCommand: Invalid proxy command mode! command operation aborted!"));
    EXPECT_EQ (VProxyProcessorPool::VgetInstance()->VgetActiveCount() + VProxyProcessorPool::VgetInstance()->VgetIdleCount(), 1);

    // The eight-argument form reaches the command with all eight.
    proxy.gate.signal();
    EXPECT_TRUE (proxy.VprocessRemoteCommand (1, 5, 1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ (proxy.lastCount.load(), 8);
}

TEST_F (VProxyProcessorPoolTest, IdleWorkersAreReusedAndRetiredOnTheThirtiethTick)
{
    VProxyProcessorPool pool (false);
    VGatedProxy proxy;
    proxy.gate.signal();

    auto* first = pool.VgetProcessor();
    auto* second = pool.VgetProcessor();
    EXPECT_NE (first, second);
    EXPECT_EQ (pool.VgetCreatedCount(), 2);

    first->VsetRemoteCommand (&proxy, 5, { 1, 2, 3 });
    first->VstartProcessor();
    second->VsetRemoteCommand (&proxy, 5, {});
    second->VstartProcessor();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.ran.load() == 2 && ! first->isThreadRunning() && ! second->isThreadRunning(); }));
    EXPECT_EQ (pool.VgetActiveCount(), 2); // still active until a tick

    pool.VnetworkTimerCallback(); // tick T: both returned
    EXPECT_EQ (pool.VgetIdleCount(), 2);

    // A hand-out takes the worker idle longest, busy, with a fresh countdown; no new thread.
    auto* reused = pool.VgetProcessor();
    EXPECT_EQ (reused, first);
    EXPECT_TRUE (reused->VisBusy());
    EXPECT_EQ (reused->VgetIdleCountdown(), 30000);
    EXPECT_EQ (pool.VgetCreatedCount(), 2);

    // Set up with 2 arguments after 3: only two are passed, the third slot keeps its value.
    reused->VsetRemoteCommand (&proxy, 5, { 7, 8 });
    EXPECT_EQ (reused->VgetArgumentCount(), 2);
    EXPECT_EQ ((int) reused->VgetArgument (2), 3);
    reused->VstartProcessor();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.ran.load() == 3 && ! reused->isThreadRunning(); }));
    EXPECT_EQ (proxy.lastCount.load(), 2);

    // `second` went idle at tick T: ticks T+1..T+29 keep it, T+30 deletes it.
    for (int tick = 1; tick < 30; ++tick)
        pool.VnetworkTimerCallback();
    EXPECT_TRUE (pool.VisIdle (second));
    pool.VnetworkTimerCallback();
    EXPECT_FALSE (pool.VisIdle (second));
    EXPECT_EQ (pool.VgetIdleCount(), 1); // `first`, returned one tick later, is still there
}

TEST_F (VProxyProcessorPoolTest, AReleasedProxyLivesUntilItsRunningCommandReturns)
{
    std::atomic<bool> deleted { false };
    auto* proxy = new VGatedProxy();
    proxy->deleted = &deleted;

    ASSERT_TRUE (proxy->VprocessRemoteCommand (0, 5));
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy->started.load(); }));

    VBaseProxy::VreleaseProxy (proxy); // its manager gives it up while the command runs
    juce::Thread::sleep (20);
    EXPECT_FALSE (deleted.load());

    proxy->gate.signal();
    EXPECT_TRUE (proxyPoolWaitFor ([&] { return deleted.load(); }));
}

TEST_F (VProxyProcessorPoolTest, DeletingThePoolWaitsForARunningCommand)
{
    VGatedProxy proxy;
    auto* pool = new VProxyProcessorPool (false);
    auto* worker = pool->VgetProcessor();
    worker->VsetRemoteCommand (&proxy, 5, {});
    worker->VstartProcessor();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.started.load(); }));

    std::thread releaser ([&] { juce::Thread::sleep (100); proxy.gate.signal(); });
    delete pool;
    EXPECT_EQ (proxy.ran.load(), 1);
    releaser.join();
}

TEST_F (VProxyProcessorPoolTest, ActionLettersWithAndWithoutAValue)
{
    struct Recorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } recorder;

    VGatedProxy proxy;
    proxy.addActionListener (&recorder);
    proxy.VsendProxyActionMessage (21, 7);
    proxy.VsendProxyActionMessage (41);
    proxy.VsendProxyActionMessage (42); // outside the table: nothing
    VTestEnvironment::VrunMessageLoopUntil ([&] { return recorder.messages.size() >= 2; }, 2000);
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (recorder.messages, juce::StringArray ({ "v@7", "P" }));
    proxy.removeActionListener (&recorder);
}

TEST_F (VProxyProcessorPoolTest, CommandsPastTheThreadBoundWaitAndRunOnTheSameThreads)
{
    // Ten commands held at once with room for two threads: two run, eight wait; no
    // further thread is made, and all ten run once the first ones return.
    VProxyProcessorPool pool (false, 2, 16);
    VGatedProxy proxy;
    for (int n = 0; n < 10; ++n)
    {
        auto* worker = pool.VgetProcessor();
        worker->VsetRemoteCommand (&proxy, 5, { n });
        EXPECT_TRUE (worker->VstartProcessor());
    }
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.started.load(); }));
    EXPECT_EQ (pool.VgetCreatedCount(), 2);
    EXPECT_EQ (pool.VgetWorkerCount(), 2);
    EXPECT_EQ (pool.VgetWaitingCount(), 8);

    proxy.gate.signal();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.ran.load() == 10; }));
    EXPECT_EQ (pool.VgetCreatedCount(), 2);
    EXPECT_EQ (pool.VgetWaitingCount(), 0);
}

TEST_F (VProxyProcessorPoolTest, PastItsBoundTheOldestWaitingCommandGoesAndLetsItsProxyGo)
{
    VProxyProcessorPool pool (false, 1, 2);
    std::atomic<bool> deleted { false };
    auto* dropped = new VGatedProxy();
    dropped->deleted = &deleted;
    VGatedProxy held;

    auto start = [&] (VBaseProxy* proxy) { proxyPoolStart (pool, proxy); };
    start (&held);
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return held.started.load(); }));
    start (dropped);
    VBaseProxy::VreleaseProxy (dropped);   // only the waiting command holds it now
    start (&held);
    EXPECT_FALSE (deleted.load());
    start (&held);   // past the bound of two: the oldest, `dropped`'s, goes
    EXPECT_TRUE (deleted.load());
    EXPECT_EQ (pool.VgetWaitingCount(), 2);

    held.gate.signal();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return held.ran.load() == 3; }));
}

TEST_F (VProxyProcessorPoolTest, AWaitingCommandOfAProxyGivenUpGoesWithoutARun)
{
    VProxyProcessorPool pool (false, 1, 16);
    VGatedProxy held;
    std::atomic<bool> deleted { false };
    auto* gone = new VGatedProxy();
    gone->deleted = &deleted;
    gone->gate.signal();

    auto start = [&] (VBaseProxy* proxy) { proxyPoolStart (pool, proxy); };
    start (&held);
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return held.started.load(); }));
    for (int n = 0; n < 3; ++n)
        start (gone);
    EXPECT_EQ (pool.VgetWaitingCount(), 3);

    // Its manager gives it up: the tick lets its commands go, and with them the proxy.
    VBaseProxy::VreleaseProxy (gone);
    pool.VnetworkTimerCallback();
    EXPECT_EQ (pool.VgetWaitingCount(), 0);
    ASSERT_TRUE (proxyPoolWaitFor ([&] { VTestEnvironment::VrunMessageLoop (5); return deleted.load(); }));
    held.gate.signal();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return held.ran.load() == 1; }));
}

//==============================================================================
// Tasks for later: the step a proxy takes after a pause (an online check's next
// attempt) waits in the pool, not on a worker.

TEST_F (VProxyProcessorPoolTest, ATaskHoldsNoThreadUntilDueAndThenGivesWayToWaitingCommands)
{
    VProxyProcessorPool pool (false, 1, 16);
    auto clock = std::make_shared<VManualClock>();
    std::mutex orderLock;
    std::vector<std::string> order;
    auto record = [&] (const char* what)
    {
        const std::lock_guard<std::mutex> sl (orderLock);
        order.push_back (what);
    };

    // A device whose check failed: its next attempt waits for its time, on no thread.
    VGatedProxy retried;
    pool.VscheduleTask (&retried, 5000, clock, [&] { record ("retry"); });
    EXPECT_EQ (pool.VgetScheduledCount(), 1);
    clock->Vadvance (4999);
    pool.VnetworkTimerCallback();
    EXPECT_EQ (pool.VgetScheduledCount(), 1);
    EXPECT_EQ (pool.VgetWorkerCount(), 0);

    // The only thread is taken when the retry comes due: it waits for it.
    VGatedProxy held;
    proxyPoolStart (pool, &held);
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return held.started.load(); }));
    clock->Vadvance (1);
    pool.VnetworkTimerCallback();
    EXPECT_EQ (pool.VgetScheduledCount(), 0);
    EXPECT_EQ (pool.VgetWaitingCount(), 1);

    // A device never tried asks later, and goes first.
    VGatedProxy fresh;
    fresh.gate.signal();
    fresh.onRun = [&] { record ("first try"); };
    proxyPoolStart (pool, &fresh);
    EXPECT_EQ (pool.VgetWaitingCount(), 2);

    held.gate.signal();
    ASSERT_TRUE (proxyPoolWaitFor ([&] { return retried.VgetProxyUseCount() == 0 && fresh.VgetProxyUseCount() == 0; }));
    EXPECT_EQ (order, (std::vector<std::string> { "first try", "retry" }));
    EXPECT_EQ (pool.VgetCreatedCount(), 1);
}

TEST_F (VProxyProcessorPoolTest, ATaskThatWillNotRunGoesWithItsDroppedCall)
{
    VLogCapture log;
    auto clock = std::make_shared<VManualClock>();
    std::atomic<int> ran { 0 }, dropped { 0 };
    auto schedule = [&] (VProxyProcessorPool& pool, VBaseProxy* proxy)
    {
        pool.VscheduleTask (proxy, 5000, clock, [&] { ++ran; }, [&] { ++dropped; });
    };

    // Its proxy given up: the next tick lets it go, due or not, and the proxy with it.
    auto* pool = new VProxyProcessorPool (false, 2, 2);
    std::atomic<bool> deleted { false };
    auto* gone = new VGatedProxy();
    gone->deleted = &deleted;
    VGatedProxy kept;
    schedule (*pool, gone);
    schedule (*pool, &kept);
    VBaseProxy::VreleaseProxy (gone);
    EXPECT_FALSE (deleted.load());
    pool->VnetworkTimerCallback();
    EXPECT_EQ (dropped.load(), 1);
    EXPECT_EQ (pool->VgetScheduledCount(), 1);
    ASSERT_TRUE (proxyPoolWaitFor ([&] { VTestEnvironment::VrunMessageLoop (5); return deleted.load(); }));

    // Past the bound of two the oldest goes.
    schedule (*pool, &kept);
    schedule (*pool, &kept);
    EXPECT_EQ (dropped.load(), 2);
    EXPECT_EQ (pool->VgetScheduledCount(), 2);
    EXPECT_TRUE (log.contains ("VProxyProcessorPool: 2 tasks wait for their time; the oldest is dropped"));

    // The pool ending lets the rest go; none ran.
    delete pool;
    EXPECT_EQ (dropped.load(), 4);
    EXPECT_EQ (ran.load(), 0);
    EXPECT_EQ (kept.VgetProxyUseCount(), 0);
}

namespace
{
/** A proxy whose command 7 holds its worker until the worker is asked to end (or the
    test lets it go), then logs, as a command that finishes its exchange does. */
class VLatchedProxy : public VDeviceProxy
{
public:
    VLatchedProxy() : VDeviceProxy (nullptr) {}

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override
    {
        if (command != 7)
            return VDeviceProxy::VperformRemoteCommand (command, arguments);
        started = true;
        auto* thread = juce::Thread::getCurrentThread();
        while (! thread->threadShouldExit() && ! released)
            thread->wait (20);
        VUtility::VlogMessageString (1, "the latched command ends");
        ended = true;
        return true;
    }

    std::atomic<bool> started { false }, released { false }, ended { false };
};
} // namespace

// A worker of one test still running when the next one resets the process state used
// the settings the reset deleted. The reset ends the workers first: the latched command
// is asked to end, and its last log line goes to the log of the test that started it.
TEST (VProcessStateReset, EndsTheProxyWorkersBeforeTheSettingsGo)
{
    VTestEnvironment::VresetProcessState();
    VLatchedProxy proxy;
    juce::File earlierLog;
    {
        VLogCapture log;
        earlierLog = VUtility::VgetLogFile();
        auto* worker = VProxyProcessorPool::VgetInstance()->VgetProcessor();
        worker->VsetRemoteCommand (&proxy, 7, {});
        ASSERT_TRUE (worker->VstartProcessor());
        ASSERT_TRUE (proxyPoolWaitFor ([&] { return proxy.started.load(); }));
        VSystemSettings::get().VsetLogToFile (true);   // the capture's end must not stop the line
        VTestEnvironment::VresetProcessState();
    }
    const bool endedInTheReset = proxy.ended.load();
    proxy.released = true;
    VProxyProcessorPool::VdeleteInstance();

    EXPECT_TRUE (endedInTheReset);
    EXPECT_TRUE (earlierLog.loadFileAsString().contains ("the latched command ends"));
    EXPECT_NE (VUtility::VgetLogFile(), earlierLog);
    VTestEnvironment::VresetProcessState();
}

// The first call may come from any thread; every caller gets the one object, its
// defaults applied before any of them sees it.
TEST (VSystemSettingsFirstUse, ManyThreadsAtOnceGetOneObjectWithItsDefaults)
{
    VTestEnvironment::VresetProcessState();
    VSystemSettings::VresetForTests();
    constexpr int threads = 8;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<VSystemSettings*> seen (threads, nullptr);
    std::vector<juce::String> versions ((size_t) threads);
    std::vector<std::thread> callers;
    for (int i = 0; i < threads; ++i)
        callers.emplace_back ([&, i] {
            ++ready;
            while (! go)
                std::this_thread::yield();
            auto& settings = VSystemSettings::get();
            seen[(size_t) i] = &settings;
            versions[(size_t) i] = settings.versionText;   // set by the defaults alone
        });
    while (ready < threads)
        std::this_thread::yield();
    go = true;
    for (auto& caller : callers)
        caller.join();

    for (int i = 0; i < threads; ++i)
    {
        EXPECT_EQ (seen[(size_t) i], &VSystemSettings::get()) << i;
        EXPECT_EQ (versions[(size_t) i], VVersion::applicationVersion) << i;
    }
    VTestEnvironment::VresetProcessState();
}
