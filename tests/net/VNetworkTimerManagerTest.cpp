#include "VNetTestSupport.h"

#include "net/VNetworkClock.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VTCPMarwenClient.h"
#include "net/VUDPClient.h"

#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using VNetworkTimerManagerTest = VNetworkTest;

struct RecordingListener : VNetworkTimerListener
{
    RecordingListener (std::vector<std::string>& calls, std::string name) : calls (calls), name (std::move (name)) {}
    void VnetworkTimerCallback() override
    {
        calls.push_back (name);
        if (onTick)
            onTick();
    }
    std::vector<std::string>& calls;
    std::string name;
    std::function<void()> onTick;
};

/** A thread that takes its time to notice it should stop, and says when it did. */
struct SlowThread : juce::Thread
{
    /** Lingers `lingerMs` after its exit request, on `clock` when one is given. */
    SlowThread (std::vector<std::string>& order, juce::CriticalSection& lock, std::string name, int lingerMs,
                std::shared_ptr<VManualClock> clock = nullptr)
        : juce::Thread ("slow"), order (order), lock (lock), name (std::move (name)), lingerMs (lingerMs),
          clock (std::move (clock)) {}
    ~SlowThread() override
    {
        stopThread (1000);
        const juce::ScopedLock sl (lock);
        order.push_back (name + " deleted");
    }
    void run() override
    {
        while (! threadShouldExit())
            wait (5);
        if (clock != nullptr)
            clock->Vsleep (lingerMs);
        else
            juce::Thread::sleep (lingerMs);
        const juce::ScopedLock sl (lock);
        order.push_back (name + " stopped");
    }
    std::vector<std::string>& order;
    juce::CriticalSection& lock;
    std::string name;
    int lingerMs;
    std::shared_ptr<VManualClock> clock;
};

/** A stop that hangs: once asked to end, the thread says so and then runs on until it
    is released. Counts its deletions. */
struct HangingThread : juce::Thread
{
    struct Counts
    {
        std::atomic<int> askedToEnd { 0 }, deleted { 0 };
        std::atomic<bool> released { false };
    };

    explicit HangingThread (Counts& c) : juce::Thread ("hanging"), counts (c) {}
    ~HangingThread() override
    {
        stopThread (5000);
        ++counts.deleted;
    }
    void run() override
    {
        while (! threadShouldExit())
            wait (-1);
        ++counts.askedToEnd;
        while (! counts.released.load())
            sleep (1);
    }
    Counts& counts;
};
} // namespace

TEST_F (VNetworkTimerManagerTest, TicksListenersLastFirstAndSurvivesRemovalDuringATick)
{
    VNetworkTimerManager manager;
    std::vector<std::string> calls;
    RecordingListener first (calls, "first"), leaving (calls, "leaving"), last (calls, "last");
    leaving.onTick = [&] { manager.VremoveTimerListener (&leaving); };

    manager.VaddTimerListener (&first);
    manager.VaddTimerListener (&leaving);
    manager.VaddTimerListener (&last);
    manager.VaddTimerListener (&last);
    manager.VaddTimerListener (nullptr);
    manager.VremoveTimerListener (nullptr);
    EXPECT_EQ (manager.VgetListenerCount(), 3);

    // Until the watchdog has started, ticks call nobody.
    manager.timerCallback();
    EXPECT_TRUE (calls.empty());

    manager.vbeginWatchdog();
    manager.timerCallback();
    EXPECT_EQ (calls, (std::vector<std::string> { "last", "leaving", "first" }));

    calls.clear();
    manager.timerCallback();
    EXPECT_EQ (calls, (std::vector<std::string> { "last", "first" }));

    // A listener that removes the others during its tick ends the tick cleanly.
    calls.clear();
    last.onTick = [&] { manager.VremoveTimerListener (&first); manager.VremoveTimerListener (&last); };
    manager.timerCallback();
    EXPECT_EQ (calls, (std::vector<std::string> { "last" }));
    EXPECT_EQ (manager.VgetListenerCount(), 0);
}

TEST_F (VNetworkTimerManagerTest, WatchdogRestartsAStalledTimerOncePerFiveSeconds)
{
    VNetworkTimerManager manager;
    const char* restartLine = "***** Detected failed timer, need to restart timer";
    manager.vbeginWatchdog();
    manager.timerCallback();

    // Ticks keep coming: never a restart.
    for (int second = 0; second < 20; ++second)
    {
        EXPECT_TRUE (manager.vwatchdogStep());
        manager.timerCallback();
    }
    EXPECT_EQ (manager.VgetRestartCount(), 0);

    // The message thread blocked for 6 s: one restart, 4 to 5 s after the last tick.
    for (int second = 1; second <= 6; ++second)
    {
        manager.vwatchdogStep();
        EXPECT_EQ (manager.VgetRestartCount(), second >= 5 ? 1 : 0) << second;
    }
    EXPECT_EQ (VcountInLog (restartLine), 1);
    EXPECT_TRUE (manager.isTimerRunning());

    // A longer block: another restart every 5 s.
    manager.timerCallback();
    for (int second = 1; second <= 11; ++second)
        manager.vwatchdogStep();
    EXPECT_EQ (manager.VgetRestartCount(), 3);
    EXPECT_EQ (VcountInLog (restartLine), 3);

    // Once stopped, the watchdog ends instead of restarting.
    manager.VshutdownManager();
    for (int second = 1; second <= 5; ++second)
        manager.vwatchdogStep();
    EXPECT_EQ (manager.VgetRestartCount(), 3);
}

// The watchdog thread's seconds pass on the manager's clock: with no tick, the fifth
// second the test lets pass restarts the timer, and not one before.
TEST_F (VNetworkTimerManagerTest, WatchdogCountsItsSecondsOnTheManagersClock)
{
    /** Each pause lasts until the test grants one; pauses begun are counted. */
    struct GrantedClock : VNetworkClock
    {
        juce::int64 VgetMilliseconds() override { return now.load(); }
        void Vsleep (int milliseconds) override
        {
            std::unique_lock<std::mutex> lock (mutex);
            ++begun;
            changed.notify_all();
            changed.wait (lock, [this] { return granted > 0 || open; });
            if (granted > 0)
                --granted;
            now += milliseconds;
        }
        /** One pause ends, and the step after it is over when the next pause begins. */
        void grantAndWait()
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [&] { return begun > 0; });
            const int next = begun + 1;
            ++granted;
            changed.notify_all();
            changed.wait (lock, [&] { return begun >= next; });
        }
        void openAll()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            open = true;
            changed.notify_all();
        }
        std::atomic<juce::int64> now { 1000 };
        std::mutex mutex;
        std::condition_variable changed;
        int granted = 0, begun = 0;
        bool open = false;
    };

    auto clock = std::make_shared<GrantedClock>();
    VNetworkTimerManager::Options noTicks;
    noTicks.tickPeriodMs = 3600 * 1000;
    VNetworkTimerManager manager (noTicks);
    manager.VsetClock (clock);
    manager.VstartManager();
    for (int second = 1; second <= 4; ++second)
        clock->grantAndWait();
    EXPECT_EQ (manager.VgetRestartCount(), 0);
    clock->grantAndWait();
    EXPECT_EQ (manager.VgetRestartCount(), 1);
    EXPECT_EQ (VcountInLog ("***** Detected failed timer, need to restart timer"), 1);

    // Asked to end, the thread leaves its pause once the clock lets it.
    manager.signalThreadShouldExit();
    clock->openAll();
    manager.VshutdownManager();
}

TEST_F (VNetworkTimerManagerTest, NoManagerAfterShutDown)
{
    auto* manager = VNetworkTimerManager::VgetInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (VNetworkTimerManager::VgetInstance(), manager);
    EXPECT_TRUE (VwaitUntil ([&] { return ! manager->VisStopped(); }));

    VNetworkTimerManager::VdeleteInstance();
    EXPECT_EQ (VNetworkTimerManager::VgetInstance(), nullptr);

    VNetworkTimerManager::VresetForTests();
    EXPECT_NE (VNetworkTimerManager::VgetInstance(), nullptr);
    VNetworkTimerManager::VresetForTests();
}

TEST_F (VNetworkTimerManagerTest, ClientsLeavingTheTickStartNoManager)
{
    VNetworkTimerManager::VresetForTests();   // no manager exists
    {
        VTCPMarwenClient tcp;
        VUDPClient udp;
        tcp.VstopClient();
        udp.VstopClient();
    }   // ...and both destructors leave the tick
    EXPECT_EQ (VNetworkTimerManager::VfindInstance(), nullptr);

    // Starting a client is what brings the tick to life.
    {
        VUDPClient udp;
        udp.VstartClient();
        auto* manager = VNetworkTimerManager::VfindInstance();
        ASSERT_NE (manager, nullptr);
        EXPECT_EQ (manager->VgetListenerCount(), 1);
        udp.VstopClient();
        EXPECT_EQ (manager->VgetListenerCount(), 0);
    }
    VNetworkTimerManager::VresetForTests();
}

TEST_F (VNetworkTimerManagerTest, CleanupReportsSlowStops)
{
    std::vector<std::string> order;
    juce::CriticalSection lock;
    {
        // A stop's length is read on the manager's clock, which only the lingering moves.
        auto clock = std::make_shared<VManualClock>();
        VNetworkThreadCleanupManager cleanup;
        cleanup.VsetClock (clock);
        cleanup.startThread();
        auto* slow = new SlowThread (order, lock, "slow", 250, clock);
        slow->startThread();
        cleanup.VaddThread (slow);
        cleanup.VaddThread (nullptr);
        EXPECT_TRUE (VwaitUntil ([&] { const juce::ScopedLock sl (lock); return order.size() == 2; }));

        auto* quick = new SlowThread (order, lock, "quick", 0, clock);
        quick->startThread();
        cleanup.VaddThread (quick);
        EXPECT_TRUE (VwaitUntil ([&] { const juce::ScopedLock sl (lock); return order.size() == 4; }));
        EXPECT_EQ (cleanup.VgetQueueLength(), 0);
    }
    EXPECT_EQ (order, (std::vector<std::string> { "slow stopped", "slow deleted", "quick stopped", "quick deleted" }));

    const auto log = VreadLog();
    EXPECT_EQ (VcountInLog ("VNetworkThreadCleanupManager::run: **** Thread stopped using more than 200ms : "), 1);
    const auto line = log.fromFirstOccurrenceOf ("more than 200ms : ", false, false).upToFirstOccurrenceOf ("\r", false, false);
    EXPECT_EQ (line.getIntValue(), 250);
}

TEST_F (VNetworkTimerManagerTest, CleanupManagerDeletesWhatIsStillQueuedAtShutDown)
{
    std::vector<std::string> order;
    juce::CriticalSection lock;
    {
        VNetworkThreadCleanupManager cleanup;   // its thread never runs
        auto* waiting = new SlowThread (order, lock, "waiting", 0);
        waiting->startThread();
        cleanup.VaddThread (waiting);
    }
    EXPECT_EQ (order, (std::vector<std::string> { "waiting stopped", "waiting deleted" }));
}

TEST_F (VNetworkTimerManagerTest, CleanupAsksEveryQueuedThreadToEndBeforeWaitingForAny)
{
    // Each stop hangs until released: a clean-up that waited for one thread before
    // asking the next would never get past the first.
    HangingThread::Counts counts;
    {
        VNetworkThreadCleanupManager cleanup;
        for (int i = 0; i < 4; ++i)
        {
            auto* thread = new HangingThread (counts);
            thread->startThread();
            cleanup.VaddThread (thread);
        }
        cleanup.startThread();

        const bool allAsked = VwaitUntil ([&] { return counts.askedToEnd.load() == 4; });
        EXPECT_TRUE (allAsked);
        EXPECT_EQ (counts.deleted.load(), 0);
        counts.released = true;
        EXPECT_TRUE (VwaitUntil ([&] { return counts.deleted.load() == 4; }));
    }
    EXPECT_EQ (counts.deleted.load(), 4);
}

TEST_F (VNetworkTimerManagerTest, ThreadStillRunningAtTheBoundIsLeftRunningLoggedAndDeletedOnceEnded)
{
    // The bound passes on the manager's clock, moved by hand.
    HangingThread::Counts counts;
    auto clock = std::make_shared<VManualClock>();
    {
        VNetworkThreadCleanupManager cleanup;
        cleanup.VsetClock (clock);
        cleanup.startThread();
        auto* thread = new HangingThread (counts);
        thread->startThread();
        cleanup.VaddThread (thread);
        ASSERT_TRUE (VwaitUntil ([&] { return counts.askedToEnd.load() == 1; }));

        clock->Vadvance (VNetworkThreadCleanupManager::stopBoundMs);
        ASSERT_TRUE (VwaitUntil ([&] { return cleanup.VgetLeftRunningCount() == 1; }));
        EXPECT_EQ (counts.deleted.load(), 0);   // never deleted under its running thread
        EXPECT_EQ (VcountInLog ("VNetworkThreadCleanupManager::run: **** Thread did not stop within 10000ms, left running : hanging"), 1);

        // Once it has ended it goes with the manager (or at its next round).
        counts.released = true;
    }
    EXPECT_EQ (counts.deleted.load(), 1);
}

TEST_F (VNetworkTimerManagerTest, ShutDownLeavesAThreadStillRunningAtTheBoundToTheProcessEnd)
{
    HangingThread::Counts counts;
    auto clock = std::make_shared<VManualClock>();
    auto* stuck = new HangingThread (counts);
    std::vector<std::string> order;
    juce::CriticalSection lock;
    auto* quick = new SlowThread (order, lock, "quick", 0);
    {
        auto cleanup = std::make_unique<VNetworkThreadCleanupManager>();   // its thread never runs
        cleanup->VsetClock (clock);
        stuck->startThread();
        quick->startThread();
        cleanup->VaddThread (stuck);
        cleanup->VaddThread (quick);

        // The deletion asks both, deletes the one that ends, and waits for the other
        // until the bound has passed on the clock.
        std::thread mover ([&]
        {
            VwaitUntil ([&]
            {
                const juce::ScopedLock sl (lock);
                return counts.askedToEnd.load() == 1 && order.size() == 2;
            });
            clock->Vadvance (VNetworkThreadCleanupManager::stopBoundMs);
        });
        cleanup.reset();
        mover.join();
    }
    EXPECT_EQ (order, (std::vector<std::string> { "quick stopped", "quick deleted" }));
    EXPECT_EQ (counts.deleted.load(), 0);
    EXPECT_TRUE (stuck->isThreadRunning());
    EXPECT_EQ (VcountInLog ("VNetworkThreadCleanupManager::~VNetworkThreadCleanupManager: **** Thread did not stop within 10000ms, left running : hanging"), 1);

    // The test ends what a process's end would.
    counts.released = true;
    delete stuck;
}

// A worker's pause on the system clock (an online check's 5 s between attempts, on
// each of the pool's workers) is one wait that its exit request ends, not a wake-up
// every few tens of milliseconds that looks at the flag.
TEST_F (VNetworkTimerManagerTest, APauseOnTheSystemClockIsOneWaitThatTheExitRequestEnds)
{
    struct Pausing : juce::Thread
    {
        Pausing() : juce::Thread ("pausing") {}
        ~Pausing() override { stopThread (-1); }
        void run() override
        {
            switchesBefore = ownVoluntarySwitches();
            pausing = true;
            whole = VUtility::VsleepUnlessExitAsked (VNetworkClock::VgetSystemClock(), 600000);
            switchesDuring = ownVoluntarySwitches() - switchesBefore;
            ended = true;
        }
        static int ownVoluntarySwitches()
        {
            for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/thread-self/status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
            return -1;
        }
        std::atomic<bool> pausing { false }, ended { false }, whole { true };
        std::atomic<int> switchesBefore { -1 }, switchesDuring { -1 };
    } thread;

    thread.startThread();
    ASSERT_TRUE (VwaitUntil ([&] { return thread.pausing.load(); }));
    // In its wait, or about to be: a request before the wait is kept for it.
    thread.signalThreadShouldExit();
    ASSERT_TRUE (VwaitUntil ([&] { return thread.ended.load(); }));
    EXPECT_FALSE (thread.whole.load());
    ASSERT_GE (thread.switchesBefore.load(), 0);
    // The wait itself and the listener's lock; never one a slice.
    EXPECT_LE (thread.switchesDuring.load(), 3);
}
