/*
 * Takes over threads from their owners and stops and deletes them in batches on a thread of its
 * own. A pointer moves from the queue to the stopping list, and from there it is either deleted or
 * set aside as still running. One lock guards the three lists and the clock, and it is released
 * before threads are waited for or deleted, so callers that queue threads are not held up. The
 * destructor ends the clean-up thread first and then works through whatever the lists still hold.
 */
#include "net/VNetworkThreadCleanupManager.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VThreadStops.h"

#include <algorithm>

namespace
{
juce::CriticalSection& creationLock()
{
    // A function-local static is built on first use, so the lock also works for callers that run
    // during static initialisation.
    static juce::CriticalSection lock;
    return lock;
}

VNetworkThreadCleanupManager* processManager = nullptr;
} // namespace

VNetworkThreadCleanupManager* VNetworkThreadCleanupManager::VgetInstance()
{
    const juce::ScopedLock sl (creationLock());
    if (processManager == nullptr)
    {
        processManager = new VNetworkThreadCleanupManager();
        processManager->startThread();
    }
    return processManager;
}

VNetworkThreadCleanupManager* VNetworkThreadCleanupManager::VfindInstance()
{
    const juce::ScopedLock sl (creationLock());
    return processManager;
}

void VNetworkThreadCleanupManager::VdeleteInstance()
{
    // The pointer is detached under the lock and deleted after it, because the deletion can wait
    // for many seconds and would block other callers. A later VgetInstance creates a new manager.
    VNetworkThreadCleanupManager* manager = nullptr;
    {
        const juce::ScopedLock sl (creationLock());
        manager = processManager;
        processManager = nullptr;
    }
    delete manager;
}

VNetworkThreadCleanupManager::VNetworkThreadCleanupManager()
    : juce::Thread ("VNetworkCleanupThrad")
{
}

VNetworkThreadCleanupManager::~VNetworkThreadCleanupManager()
{
    // The clean-up thread gives its wait up at once: what it was stopping stays listed.
    stopThread (stopBoundMs);

    std::vector<juce::Thread*> held;
    {
        const juce::ScopedLock sl (queueLock);
        held.assign (queue.begin(), queue.end());
        queue.clear();
        held.insert (held.end(), stopping.begin(), stopping.end());
        stopping.clear();
        held.insert (held.end(), leftRunning.begin(), leftRunning.end());
        leftRunning.clear();
    }
    // Every thread is asked to end first, so that they wind down together; one that
    // has not ended at the bound is left to the process's end, not deleted under it.
    vstopTogether (held, "VNetworkThreadCleanupManager::~VNetworkThreadCleanupManager", {});
}

// Duplicates are not filtered, so hand each thread over once and do not use the pointer
// afterwards.
void VNetworkThreadCleanupManager::VaddThread (juce::Thread* thread)
{
    if (thread == nullptr)
        return;
    {
        const juce::ScopedLock sl (queueLock);
        queue.add (thread);
    }
    // The thread is already queued when the wake-up comes, so the woken loop finds it.
    notify();
}

void VNetworkThreadCleanupManager::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock sl (queueLock);
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

std::shared_ptr<VNetworkClock> VNetworkThreadCleanupManager::vgetClock() const
{
    const juce::ScopedLock sl (queueLock);
    return clock;
}

int VNetworkThreadCleanupManager::VgetQueueLength() const
{
    const juce::ScopedLock sl (queueLock);
    return queue.size();
}

int VNetworkThreadCleanupManager::VgetLeftRunningCount() const
{
    const juce::ScopedLock sl (queueLock);
    return (int) leftRunning.size();
}

std::vector<juce::Thread*> VNetworkThreadCleanupManager::vstopTogether (const std::vector<juce::Thread*>& threads,
                                                                        const char* where,
                                                                        const std::function<bool()>& giveUp)
{
    // One clock is held for the whole batch: a clock set meanwhile counts from the next batch, and
    // this one stays alive until the wait is over.
    const auto stopClock = vgetClock();
    const auto left = VThreadStops::VstopAll (threads, stopBoundMs, *stopClock, [this] (juce::Thread& ended, juce::int64 elapsed)
    {
        {
            const juce::ScopedLock sl (queueLock);
            // The pointer leaves the list before the delete below, so the destructor cannot pick
            // up a thread that is already gone.
            stopping.erase (std::remove (stopping.begin(), stopping.end(), &ended), stopping.end());
        }
        if (elapsed > 200)
            VUtility::VlogMessageString (1, "VNetworkThreadCleanupManager::run: **** Thread stopped using more than 200ms : "
                                                + juce::String (elapsed));
        delete &ended;
    }, giveUp);

    // When the wait was given up, nothing is logged here: those threads stay in the stopping list,
    // and the destructor waits for them again under its own bound. The destructor passes no
    // giveUp, so its leftovers are logged.
    if (giveUp == nullptr || ! giveUp())
        VThreadStops::VlogLeftRunning (left, where, stopBoundMs);
    return left;
}

void VNetworkThreadCleanupManager::vdeleteEndedLeftovers()
{
    // Ended threads are collected under the lock and deleted outside it, so their destructors do
    // not hold up VaddThread.
    std::vector<juce::Thread*> ended;
    {
        const juce::ScopedLock sl (queueLock);
        for (auto it = leftRunning.begin(); it != leftRunning.end();)
        {
            if ((*it)->isThreadRunning())
            {
                ++it;
                continue;
            }
            ended.push_back (*it);
            it = leftRunning.erase (it);
        }
    }
    for (auto* thread : ended)
        delete thread;
}

void VNetworkThreadCleanupManager::run()
{
    VThreadName::VsetCurrent (getThreadName());
    while (! threadShouldExit())
    {
        vdeleteEndedLeftovers();

        std::vector<juce::Thread*> taken;
        {
            const juce::ScopedLock sl (queueLock);
            taken.assign (queue.begin(), queue.end());
            // Both lists change under the same lock, so a taken thread can be found in one of them
            // at any moment.
            stopping.insert (stopping.end(), taken.begin(), taken.end());
            queue.clear();
            queue.minimiseStorageOverheads();
        }
        // A notify that arrives between this check and the wait is kept by the thread's event, so
        // the wait returns at once and the new thread is not missed.
        if (taken.empty())
        {
            // Nothing to do: asleep until a thread is queued or the manager goes.
            wait (-1);
            continue;
        }

        const auto left = vstopTogether (taken, "VNetworkThreadCleanupManager::run", [this] { return threadShouldExit(); });
        if (threadShouldExit())
            break;   // the threads not yet ended stay listed for the manager's deletion

        // Leftovers change lists in one locked step, so the counts and the destructor see each in
        // one place.
        const juce::ScopedLock sl (queueLock);
        for (auto* thread : left)
        {
            stopping.erase (std::remove (stopping.begin(), stopping.end(), thread), stopping.end());
            leftRunning.push_back (thread);
        }
    }
}
