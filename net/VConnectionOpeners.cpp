#include "net/VConnectionOpeners.h"

#include "core/VLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <exception>
#include <limits>

/** One worker thread; it asks the openers for jobs until they let it go. */
class VConnectionOpeners::Worker : public juce::Thread
{
public:
    Worker (VConnectionOpeners& owner, const juce::String& name) : juce::Thread (name), openers (owner) {}
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        Job job;
        while (openers.vtakeJob (*this, job))
        {
            auto outcome = Outcome::skipped;
            try
            {
                if (job.run)
                    outcome = job.run();
            }
            catch (const std::exception& e)
            {
                VUtility::VlogMessageString (1, getThreadName() + ": job failed: " + e.what());
            }
            catch (...)
            {
                VUtility::VlogMessageString (1, getThreadName() + ": job failed");
            }
            // What the job held goes before the next wait.
            job.run = nullptr;
            openers.vfinishJob (job, outcome);
            job = {};
        }
    }

    bool waitingForJob = false;   // under the openers' lock

private:
    VConnectionOpeners& openers;
};

VConnectionOpeners::VConnectionOpeners (Options optionsToUse)
    : options ([&]
               {
                   auto o = optionsToUse;
                   o.workers = std::max (1, o.workers);
                   o.maximumWaiting = std::max (1, o.maximumWaiting);
                   o.maximumInFlightPerAddress = std::max (1, o.maximumInFlightPerAddress);
                   o.maximumRecords = std::max (1, o.maximumRecords);
                   o.firstBackOffMs = std::max (1, o.firstBackOffMs);
                   o.longestBackOffMs = std::max (o.firstBackOffMs, o.longestBackOffMs);
                   o.idleLimitMs = std::max (1, o.idleLimitMs);
                   o.stepMs = std::max (1, o.stepMs);
                   return o;
               }())
    , steps { options.firstBackOffMs, options.longestBackOffMs }
    , backOffs (options.maximumRecords)
{
}

VConnectionOpeners::~VConnectionOpeners()
{
    Vstop (-1);
}

juce::int64 VConnectionOpeners::vnow() const
{
    return (options.clock != nullptr ? *options.clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds();
}

bool VConnectionOpeners::vonSystemClock() const noexcept
{
    return options.clock == nullptr || options.clock.get() == &VNetworkClock::VgetSystemClock();
}

VBackOff::Key VConnectionOpeners::vkey (const Job& job)
{
    // A confirmed device's own: what other IDs claiming its address did is not its.
    return { job.rank != 0 && job.ownBackOff ? job.deviceID : 0, job.ipAddress, job.port };
}

uint32_t VConnectionOpeners::vsenderOf (const Job& job)
{
    // The address answered over a connection of its own: it is the one asking.
    in_addr address {};
    return ::inet_aton (job.ipAddress.toRawUTF8(), &address) != 0 ? ntohl (address.s_addr) : 0;
}

bool VConnectionOpeners::vbacksOff (const Job& job, juce::int64 now, juce::int64& dueAt) const
{
    const auto key = vkey (job);
    const auto* record = backOffs.Vfind (key);
    if (record == nullptr)
    {
        // Past the bound a stranger's address waits for a record to fall due, unless
        // it holds less than the address holding the most.
        if (backOffs.VwouldAdmit (key, vsenderOf (job), now, [] (const BackOffs::Record&) { return true; }))
            return false;
        dueAt = std::max (now + 1, (juce::int64) backOffs.VgetNextDueAfter (now));
        return true;
    }
    if (! record->backOff.VholdsAt (now))
        return false;
    dueAt = record->backOff.VgetDueAt();
    return true;
}

//==============================================================================
VConnectionOpeners::Added VConnectionOpeners::Vadd (Job job)
{
    vreap();
    const auto now = vnow();
    const juce::ScopedLock sl (lock);
    if (stopped)
        return Added::stopped;
    // The newest job of an ID is the one that counts: the device answered there last.
    vdropWaiting (job.deviceID);
    vdropAside (job.deviceID);
    vtakeDue (now);
    return vplace (std::move (job), now, 0);
}

VConnectionOpeners::Added VConnectionOpeners::vplace (Job job, juce::int64 now, int refusals)
{
    juce::int64 dueAt = 0;
    if (vbacksOff (job, now, dueAt))
    {
        vkeepAside (std::move (job), dueAt, refusals);
        return Added::keptAside;
    }
    const auto* record = backOffs.Vfind (vkey (job));
    const bool failedThere = record != nullptr && record->backOff.VhasFailed();
    // A unit of an earlier run that has not been reached there in this run gets one
    // try ahead, and only from a waiting place it found when it came: a stranger
    // remembered so, whether it tried or was kept aside, holds the site's units back
    // no longer.
    const bool reachedThere = record != nullptr && record->extra.opened;
    const size_t rank = job.anchored && (reachedThere || (! failedThere && refusals == 0))
                            ? anchoredRank
                            : (failedThere || refusals > 0 ? retryRank : firstRank);
    Waiting waiting { std::move (job), 0, refusals };
    size_t waitingNow = 0;
    for (auto& queue : queues)
        waitingNow += queue.size();
    if ((int) waitingNow >= options.maximumWaiting)
    {
        std::vector<size_t> mayDisplace;
        for (size_t r = rank; r < ranks; ++r)
            mayDisplace.push_back (r);
        const auto place = shares.VchooseDisplaced<Waiting> (
            { &queues[0], &queues[1], &queues[2] }, rank, mayDisplace, waiting.job.ipAddress, 0,
            [] (const Waiting& w) { return VPlaceShares::Holder { &w.job.ipAddress, 0, w.order, w.standing() }; },
            rank == anchoredRank ? std::optional<uint64_t> (waiting.standing()) : std::nullopt);
        if (! place.displaces)
        {
            vkeepAside (std::move (waiting.job), now + steps.VwaitAfter (refusals + 1), refusals + 1);
            return Added::keptAside;
        }
        auto& queue = queues[place.queue];
        auto displaced = std::move (queue[place.index]);
        queue.erase (queue.begin() + (std::ptrdiff_t) place.index);
        waitingIDs.erase (displaced.job.deviceID);
        shares.Vchange (displaced.job.ipAddress, 0, 0, -1);
        vkeepAside (std::move (displaced.job), now + steps.VwaitAfter (displaced.refusals + 1), displaced.refusals + 1);
    }

    const auto id = waiting.job.deviceID;
    shares.Vchange (waiting.job.ipAddress, 0, 0, 1);
    waitingIDs[id] = { rank, nextOrder };
    waiting.order = nextOrder++;
    auto& queue = queues[rank];
    auto at = queue.end();
    // The first rank goes by the devices' ranks, the oldest first among equals.
    if (rank == anchoredRank)
        at = std::upper_bound (queue.begin(), queue.end(), waiting.standing(),
                               [] (uint64_t standing, const Waiting& w) { return standing < w.standing(); });
    queue.insert (at, std::move (waiting));
    vwakeWorker();
    return Added::queued;
}

void VConnectionOpeners::vkeepAside (Job job, juce::int64 dueAt, int refusals)
{
    const auto id = job.deviceID;
    vdropAside (id);
    if ((int) aside.size() >= options.maximumRecords)
    {
        // Past the bound the one due last goes (this one, when it is due last).
        auto last = std::prev (asideDue.end());
        if (last->first <= dueAt)
            return;
        aside.erase (last->second);
        asideDue.erase (last);
    }
    auto& kept = aside[id];
    kept.job = std::move (job);
    kept.dueAt = dueAt;
    kept.refusals = std::min (refusals, 30);
    kept.due = asideDue.emplace (dueAt, id);
    // A worker sleeps until the next job kept aside is due: this one may be sooner.
    vwakeWorker();
}

void VConnectionOpeners::vdropAside (uint64_t deviceID)
{
    const auto found = aside.find (deviceID);
    if (found == aside.end())
        return;
    asideDue.erase (found->second.due);
    aside.erase (found);
}

bool VConnectionOpeners::vdropWaiting (uint64_t deviceID)
{
    const auto found = waitingIDs.find (deviceID);
    if (found == waitingIDs.end())
        return false;
    auto& queue = queues[found->second.first];
    const auto order = found->second.second;
    const auto at = std::find_if (queue.begin(), queue.end(), [order] (const Waiting& w) { return w.order == order; });
    if (at != queue.end())
    {
        shares.Vchange (at->job.ipAddress, 0, 0, -1);
        queue.erase (at);
    }
    waitingIDs.erase (found);
    return true;
}

void VConnectionOpeners::vtakeDue (juce::int64 now)
{
    while (! stopped && ! asideDue.empty() && asideDue.begin()->first <= now)
    {
        const auto id = asideDue.begin()->second;
        asideDue.erase (asideDue.begin());
        auto found = aside.find (id);
        if (found == aside.end())
            continue;
        auto job = std::move (found->second.job);
        const int refusals = found->second.refusals;
        aside.erase (found);
        // A job kept aside is a retry; a newer one of its ID waiting already goes first.
        if (waitingIDs.count (id) != 0)
            continue;
        vplace (std::move (job), now, std::max (1, refusals));
    }
}

bool VConnectionOpeners::vcanStart (const Job& job) const
{
    return runningIDs.count (job.deviceID) == 0
           && shares.VhasRoom (job.ipAddress, 0, options.maximumInFlightPerAddress, std::numeric_limits<int>::max());
}

void VConnectionOpeners::vwakeWorker()
{
    for (auto& worker : workers)
        if (worker->waitingForJob)
        {
            worker->waitingForJob = false;
            worker->notify();
            return;
        }
    if ((int) workers.size() < options.workers)
    {
        workers.push_back (std::make_unique<Worker> (*this, options.threadName));
        workers.back()->startThread();
    }
    // Otherwise a busy worker looks when its job has returned.
}

//==============================================================================
bool VConnectionOpeners::vtakeJob (Worker& worker, Job& job)
{
    const juce::ScopedLock sl (lock);
    auto idleSince = juce::Time::getMillisecondCounter();
    for (;;)
    {
        const auto now = vnow();
        vtakeDue (now);
        if (! stopped)
            for (auto& queue : queues)
                for (auto it = queue.begin(); it != queue.end();)
                {
                    // An address whose connect did not complete while this job waited
                    // is not opened again before its back-off.
                    juce::int64 dueAt = 0;
                    if (vbacksOff (it->job, now, dueAt))
                    {
                        auto waiting = std::move (*it);
                        it = queue.erase (it);
                        waitingIDs.erase (waiting.job.deviceID);
                        shares.Vchange (waiting.job.ipAddress, 0, 0, -1);
                        vkeepAside (std::move (waiting.job), dueAt, waiting.refusals);
                        continue;
                    }
                    if (! vcanStart (it->job))
                    {
                        ++it;
                        continue;
                    }
                    job = std::move (it->job);
                    queue.erase (it);
                    waitingIDs.erase (job.deviceID);
                    shares.Vchange (job.ipAddress, 0, 1, -1);
                    ++runningIDs[job.deviceID];
                    ++running;
                    ++started;
                    worker.waitingForJob = false;
                    return true;
                }
        if (stopped || worker.threadShouldExit())
            break;

        // Asleep until the next job kept aside is due, a job comes, or the idle limit.
        juce::int64 waitMs = options.idleLimitMs;
        if (! asideDue.empty())
            waitMs = juce::jlimit ((juce::int64) 1, (juce::int64) options.idleLimitMs, asideDue.begin()->first - now);
        if (! vonSystemClock())
            waitMs = std::min (waitMs, (juce::int64) options.stepMs);
        worker.waitingForJob = true;
        bool woken = false;
        {
            const juce::ScopedUnlock unlocked (lock);
            woken = worker.wait ((int) waitMs);
        }
        worker.waitingForJob = false;
        if (woken)
            idleSince = juce::Time::getMillisecondCounter();
        bool anyWaiting = ! aside.empty();
        for (auto& queue : queues)
            anyWaiting = anyWaiting || ! queue.empty();
        // Nothing came within the idle limit and nothing is kept for later: the worker ends.
        if (! woken && ! anyWaiting && juce::Time::getMillisecondCounter() - idleSince >= (juce::uint32) options.idleLimitMs)
            break;
    }

    // Leaving: the worker is joined and deleted by the next caller that reaps.
    worker.waitingForJob = false;
    const auto found = std::find_if (workers.begin(), workers.end(), [&] (auto& w) { return w.get() == &worker; });
    if (found != workers.end())
    {
        ended.push_back (std::move (*found));
        workers.erase (found);
    }
    return false;
}

void VConnectionOpeners::vfinishJob (const Job& job, Outcome outcome)
{
    const auto now = vnow();
    const juce::ScopedLock sl (lock);
    --running;
    if (auto found = runningIDs.find (job.deviceID); found != runningIDs.end() && --found->second <= 0)
        runningIDs.erase (found);
    shares.Vchange (job.ipAddress, 0, -1, 0);
    // Addresses come from outside: a record is given out as the table admits keys,
    // and a connect made keeps one whatever the others hold.
    if (outcome == Outcome::notCompleted || outcome == Outcome::opened)
    {
        const auto key = vkey (job);
        auto* record = backOffs.Vadmit (key, vsenderOf (job), now, [] (const BackOffs::Record&) { return true; });
        if (record == nullptr)
            record = &backOffs.Vuse (key);
        if (outcome == Outcome::notCompleted)
        {
            backOffs.Vfail (key, now, steps);
        }
        else
        {
            backOffs.Vreset (key);
            record->extra.opened = true;
        }
    }
    // Jobs that waited for this one's address or ID may start now; this worker takes
    // one itself, another sleeper the next.
    if (! stopped)
        for (auto& worker : workers)
            if (worker->waitingForJob)
            {
                worker->waitingForJob = false;
                worker->notify();
                break;
            }
}

void VConnectionOpeners::vreap()
{
    std::vector<std::unique_ptr<Worker>> leaving;
    {
        const juce::ScopedLock sl (lock);
        leaving.swap (ended);
    }
    // Each has left its loop; joining it is short.
    leaving.clear();
}

bool VConnectionOpeners::Vstop (int timeoutMs)
{
    {
        const juce::ScopedLock sl (lock);
        stopped = true;
        for (auto& queue : queues)
            queue.clear();
        waitingIDs.clear();
        aside.clear();
        asideDue.clear();
        shares.VforgetWaiting();
        for (auto& worker : workers)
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
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (2);
    }
}

VConnectionOpeners::Counts VConnectionOpeners::VgetCounts() const
{
    const juce::ScopedLock sl (lock);
    Counts counts;
    for (auto& queue : queues)
        counts.waiting += (int) queue.size();
    counts.running = running;
    counts.keptAside = (int) aside.size();
    counts.workers = (int) (workers.size() + ended.size());
    counts.started = started;
    return counts;
}

bool VConnectionOpeners::VisPending (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return waitingIDs.count (deviceID) != 0 || runningIDs.count (deviceID) != 0;
}

bool VConnectionOpeners::VisKeptAside (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return aside.count (deviceID) != 0;
}

void VConnectionOpeners::VresetBackOff (uint64_t deviceID, const juce::String& ipAddress)
{
    const juce::ScopedLock sl (lock);
    backOffs.VresetDevice (deviceID, ipAddress);
}
