/*
 * Runs queued jobs on worker threads, holding each key from the moment its job is queued until
 * that job has returned. Vadd queues the job and wakes an idle worker, or starts one while there
 * are fewer than the limit. The worker loops in vtakeJob, runs the job without the lock and
 * reports to vfinishJob, which frees the key. One lock guards the queue, the pending keys and both
 * worker lists. A worker that leaves moves itself to the ended list, where a later Vadd or Vstop
 * joins it.
 */
#include "net/VKeyedWorkerPool.h"

#include "core/VLog.h"

#include <algorithm>
#include <exception>

/** One worker thread; it asks the pool for jobs until the pool lets it go. */
class VKeyedWorkerPool::Worker : public juce::Thread
{
public:
    Worker (VKeyedWorkerPool& owner, const juce::String& name) : juce::Thread (name), pool (owner) {}
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        Job job;
        while (pool.vtakeJob (*this, job))
        {
            // No exception may leave run, and vfinishJob must be reached after a failed job too,
            // or its key would stay pending and block later jobs of that key.
            try
            {
                job.run();
            }
            catch (const std::exception& e)
            {
                VUtility::VlogMessageString (1, getThreadName() + ": job failed: " + e.what());
            }
            catch (...)
            {
                VUtility::VlogMessageString (1, getThreadName() + ": job failed");
            }
            // Copied first because clearing the job resets its key to 0.
            const auto key = job.key;
            job = {};   // what the job held goes before the next wait
            pool.vfinishJob (key);
        }
    }

    bool waitingForJob = false;   // under the pool's lock

private:
    VKeyedWorkerPool& pool;
};

VKeyedWorkerPool::VKeyedWorkerPool (Options optionsToUse)
    : options ([&]
               {
                   auto o = optionsToUse;
                   // With 0 workers jobs would wait forever, with a bound of 0 each would be
                   // refused, and a negative idle limit would make the wait endless.
                   o.workers = std::max (1, o.workers);
                   o.maximumWaiting = std::max (1, o.maximumWaiting);
                   o.idleLimitMs = std::max (1, o.idleLimitMs);
                   return o;
               }())
{
}

VKeyedWorkerPool::~VKeyedWorkerPool()
{
    Vstop (-1);
}

VKeyedWorkerPool::Added VKeyedWorkerPool::Vadd (uint64_t key, std::function<void()> job)
{
    vreap();
    std::unique_ptr<Worker> fresh;
    {
        const juce::ScopedLock sl (lock);
        if (stopped)
            return Added::stopped;
        // Tested before the bound, so a key already queued answers pending even when the queue is
        // full.
        if (pendingKeys.count (key) != 0)
            return Added::pending;
        if ((int) waiting.size() >= options.maximumWaiting)
            return Added::full;
        waiting.push_back ({ key, std::move (job) });
        pendingKeys.insert (key);

        for (auto& worker : workers)
            if (worker->waitingForJob)
            {
                // Cleared here and not when the worker wakes, so a second Vadd in between wakes
                // another worker or starts one.
                worker->waitingForJob = false;
                worker->notify();
                return Added::queued;
            }
        if ((int) workers.size() < options.workers)
        {
            workers.push_back (std::make_unique<Worker> (*this, options.threadName));
            workers.back()->startThread();
        }
        // Otherwise a busy worker takes it when its job has returned.
    }
    return Added::queued;
}

bool VKeyedWorkerPool::vtakeJob (Worker& worker, Job& job)
{
    const juce::ScopedLock sl (lock);
    for (;;)
    {
        if (! stopped && ! waiting.empty())
        {
            job = std::move (waiting.front());
            waiting.pop_front();
            ++running;
            worker.waitingForJob = false;
            return true;
        }
        if (stopped || worker.threadShouldExit())
            break;

        worker.waitingForJob = true;
        bool woken = false;
        {
            // The lock is open during the wait so that Vadd can queue. A notify sent just before
            // the wait begins is kept by the thread's event and ends it at once.
            const juce::ScopedUnlock unlocked (lock);
            woken = worker.wait (options.idleLimitMs);
        }
        // Nothing came within the idle limit: the worker ends (a job that came at
        // the last moment is picked up here first).
        if (! woken && waiting.empty())
            break;
    }

    // Leaving: the worker is joined and deleted by the next caller that reaps.
    worker.waitingForJob = false;
    // A worker cannot delete itself, since its destructor joins the thread. It hands its ownership
    // to ended, which also frees its place under the worker limit.
    const auto found = std::find_if (workers.begin(), workers.end(), [&] (auto& w) { return w.get() == &worker; });
    if (found != workers.end())
    {
        ended.push_back (std::move (*found));
        workers.erase (found);
    }
    return false;
}

void VKeyedWorkerPool::vfinishJob (uint64_t key)
{
    const juce::ScopedLock sl (lock);
    --running;
    pendingKeys.erase (key);
}

void VKeyedWorkerPool::vreap()
{
    std::vector<std::unique_ptr<Worker>> leaving;
    {
        const juce::ScopedLock sl (lock);
        leaving.swap (ended);
    }
    // Each has left its loop; joining it is short.
    leaving.clear();
}

bool VKeyedWorkerPool::Vstop (int timeoutMs)
{
    std::vector<Worker*> toWake;
    {
        const juce::ScopedLock sl (lock);
        stopped = true;
        for (auto& job : waiting)
            pendingKeys.erase (job.key);
        waiting.clear();
        for (auto& worker : workers)
            toWake.push_back (worker.get());
        for (auto* worker : toWake)
        {
            worker->signalThreadShouldExit();
            worker->notify();
        }
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (0, timeoutMs);
    for (;;)
    {
        vreap();
        {
            const juce::ScopedLock sl (lock);
            if (workers.empty() && ended.empty())
                return true;
        }
        // After a timeout the pool stays stopped while the remaining workers finish; Vstop can be
        // called again to wait for them.
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (2);
    }
}

int VKeyedWorkerPool::VgetWaitingCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) waiting.size();
}

int VKeyedWorkerPool::VgetRunningCount() const
{
    const juce::ScopedLock sl (lock);
    return running;
}

int VKeyedWorkerPool::VgetWorkerCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) (workers.size() + ended.size());
}

bool VKeyedWorkerPool::VisPending (uint64_t key) const
{
    const juce::ScopedLock sl (lock);
    return pendingKeys.count (key) != 0;
}

bool VKeyedWorkerPool::VwouldTake (uint64_t key) const
{
    const juce::ScopedLock sl (lock);
    // The same tests as in Vadd, but the answer can be outdated once the lock is released, so
    // Vadd's own result decides.
    return ! stopped && pendingKeys.count (key) == 0 && (int) waiting.size() < options.maximumWaiting;
}
