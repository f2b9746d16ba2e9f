/*
 * Checks what a keyed pool answers to each kind of `Vadd` and what its stop does to waiting and
 * running jobs. The jobs block on an event, so the counts of waiting and running keys hold still
 * while they are checked. Signalling that event lets the jobs end, and the tests then look at
 * which of them ran.
 */
#include "net/VKeyedWorkerPool.h"

#include "VNetTestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
VKeyedWorkerPool::Options keyedPoolOptions (int workers, int waiting)
{
    VKeyedWorkerPool::Options options;
    options.threadName = "Test Worker";
    options.workers = workers;
    options.maximumWaiting = waiting;
    return options;
}
} // namespace

TEST (VKeyedWorkerPoolTest, OneJobPerKeyAtMostItsWorkersAndADroppedOverflow)
{
    VKeyedWorkerPool pool (keyedPoolOptions (2, 3));
    // Manual reset: one signal frees the two running jobs, the three queued ones and the job added
    // at the end.
    juce::WaitableEvent release (true);
    std::atomic<int> started { 0 };
    std::mutex lock;
    std::vector<uint64_t> ran;
    auto job = [&] (uint64_t key)
    {
        return [&, key]
        {
            ++started;
            release.wait (-1);
            const std::lock_guard<std::mutex> guard (lock);
            ran.push_back (key);
        };
    };

    EXPECT_EQ (pool.Vadd (1, job (1)), VKeyedWorkerPool::Added::queued);
    EXPECT_EQ (pool.Vadd (2, job (2)), VKeyedWorkerPool::Added::queued);
    // Both workers must hold a job before keys 3 to 5 are added. A job still queued would use one
    // of the three waiting places, and key 5 would be refused.
    ASSERT_TRUE (VwaitUntil ([&] { return started.load() == 2; }));
    // A key that waits or runs already is not taken again.
    EXPECT_EQ (pool.Vadd (1, job (1)), VKeyedWorkerPool::Added::pending);
    for (uint64_t key = 3; key <= 5; ++key)
        EXPECT_EQ (pool.Vadd (key, job (key)), VKeyedWorkerPool::Added::queued);
    EXPECT_EQ (pool.Vadd (4, job (4)), VKeyedWorkerPool::Added::pending);
    EXPECT_EQ (pool.Vadd (6, job (6)), VKeyedWorkerPool::Added::full);
    EXPECT_EQ (pool.VgetWaitingCount(), 3);
    EXPECT_EQ (pool.VgetRunningCount(), 2);
    EXPECT_EQ (pool.VgetWorkerCount(), 2);

    release.signal();
    ASSERT_TRUE (VwaitUntil ([&] { const std::lock_guard<std::mutex> guard (lock); return ran.size() == 5; }));
    EXPECT_EQ (pool.VgetWorkerCount(), 2);
    // Finished keys may come again.
    EXPECT_TRUE (VwaitUntil ([&] { return ! pool.VisPending (1); }));
    // A job records its key before it returns, so five recorded keys don't prove that key 1 is
    // free; hence the wait above.
    EXPECT_EQ (pool.Vadd (1, job (1)), VKeyedWorkerPool::Added::queued);
    EXPECT_TRUE (pool.Vstop (-1));
}

TEST (VKeyedWorkerPoolTest, AStopDropsWhatWaitsWaitsForWhatRunsAndEndsEveryWorker)
{
    VKeyedWorkerPool pool (keyedPoolOptions (1, 8));
    juce::WaitableEvent started, release;
    std::atomic<int> ran { 0 };
    pool.Vadd (1, [&] { started.signal(); release.wait (-1); ++ran; });
    for (uint64_t key = 2; key <= 4; ++key)
        pool.Vadd (key, [&] { ++ran; });
    // Job 1 must be running before the stop begins, or it could be dropped with the others and
    // `ran` would stay 0.
    ASSERT_TRUE (started.wait (10000));

    std::atomic<bool> stopped { false };
    // `Vstop (-1)` blocks until job 1 ends, and only this thread releases that job, so the stop
    // needs a thread of its own.
    std::thread stopper ([&] { pool.Vstop (-1); stopped = true; });
    // The stop waits for the running job; what waited never runs.
    ASSERT_TRUE (VwaitUntil ([&] { return pool.VgetWaitingCount() == 0; }));
    EXPECT_FALSE (stopped.load());
    release.signal();
    stopper.join();
    EXPECT_EQ (ran.load(), 1);
    EXPECT_EQ (pool.VgetWorkerCount(), 0);
    EXPECT_EQ (pool.Vadd (9, [] {}), VKeyedWorkerPool::Added::stopped);
}
