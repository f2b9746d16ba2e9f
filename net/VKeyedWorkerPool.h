#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

/**
    A few worker threads that run jobs from a bounded queue, at most one per key at a
    time: a job whose key is already waiting or running is not taken again, and past
    the queue's bound a new job is refused (its caller tries again later). Meant for
    work that outside events ask for once per thing they name (a device), so that no
    count from outside decides how many threads or queued jobs there are.

    Workers start when jobs come, up to the fixed count, and end after they found
    nothing to do for `idleLimitMs` (on the system's clock; an idle worker costs only
    its thread while it waits).

    Threads: `Vadd` from any thread; a job runs on a worker with no lock of the pool
    held; `Vstop` from any thread but a worker's. Not copyable.
*/
class VKeyedWorkerPool
{
public:
    struct Options
    {
        juce::String threadName = "Keyed Worker";
        int workers = 4;            ///< threads at most (at least 1)
        int maximumWaiting = 256;   ///< jobs waiting at most (running ones not counted)
        int idleLimitMs = 10000;    ///< a worker with nothing to do ends after this
    };

    enum class Added
    {
        queued,     ///< the job will run
        pending,    ///< a job of that key waits or runs already: this one was dropped
        full,       ///< the queue holds its bound: dropped
        stopped     ///< the pool was stopped: dropped
    };

    explicit VKeyedWorkerPool (Options options);
    /** Stops the pool (see `Vstop`). */
    ~VKeyedWorkerPool();

    /** Queues `job` under `key` (see the class comment). */
    Added Vadd (uint64_t key, std::function<void()> job);

    /** Refuses new jobs, drops the waiting ones and waits (at most `timeoutMs`, -1: no
        limit) until the running jobs have returned and every worker has ended: the
        caller first makes whatever a job waits for give up. True when all ended. */
    bool Vstop (int timeoutMs = -1);

    /** Jobs waiting, jobs running, and worker threads that exist now. */
    int VgetWaitingCount() const;
    int VgetRunningCount() const;
    int VgetWorkerCount() const;
    /** True while a job of the key waits or runs. */
    bool VisPending (uint64_t key) const;
    /** Whether `Vadd` would queue a job of the key now: a cheap look before a caller
        builds the job. */
    bool VwouldTake (uint64_t key) const;

private:
    class Worker;
    struct Job
    {
        uint64_t key = 0;
        std::function<void()> run;
    };

    /** A worker's next job, waiting for one at most the idle limit; false: end. */
    bool vtakeJob (Worker& worker, Job& job);
    void vfinishJob (uint64_t key);
    void vreap();

    const Options options;
    mutable juce::CriticalSection lock;
    std::deque<Job> waiting;
    std::unordered_set<uint64_t> pendingKeys;   // waiting or running
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<Worker>> ended;  // left run; joined and deleted later
    int running = 0;
    int idle = 0;                               // workers waiting for a job
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VKeyedWorkerPool)
};
