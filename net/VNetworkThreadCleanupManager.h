#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>
#include <vector>

/**
    Stops and deletes network threads that their owners no longer need (idle UDP
    processors, finished connections), so that an owner never blocks while such a
    thread winds down.

    `VaddThread` takes ownership and returns at once. The clean-up thread
    ("VNetworkCleanupThrad") sleeps until threads are queued, then takes every queued
    thread at once: it asks each to end, waits for them together (at most
    `stopBoundMs`, on the manager's clock) and deletes each as it ends. A stop that
    takes more than 200 ms is logged. A thread still running at the bound is logged
    and set aside, never ended by force nor deleted while it runs: it is deleted once
    it has ended, or left to the process's end.

    The manager's deletion (at shut-down) asks every thread it still holds to end,
    waits for them together under the same one bound, deletes those that ended and
    leaves the others, logged. The process has one manager, created on first use.
*/
class VNetworkThreadCleanupManager : public juce::Thread
{
public:
    /** The process-wide manager, created and started on first call (safe from any thread). */
    static VNetworkThreadCleanupManager* VgetInstance();

    /** The process-wide manager when it exists, else null; never creates one. */
    static VNetworkThreadCleanupManager* VfindInstance();

    /** Ends the clean-up thread, then stops every thread still held (see the class
        comment) and deletes the manager. */
    static void VdeleteInstance();

    /** The longest the threads taken together are waited for. */
    static constexpr int stopBoundMs = 10000;

    /** A manager whose thread is not started yet (`startThread` starts it). */
    VNetworkThreadCleanupManager();
    ~VNetworkThreadCleanupManager() override;

    /** Queues a thread; the manager owns it from now on. Null is ignored. */
    void VaddThread (juce::Thread* thread);

    /** Threads waiting to be stopped. */
    int VgetQueueLength() const;
    /** Threads that did not end within the bound and still run (tests). */
    int VgetLeftRunningCount() const;

    /** The clock a stop's length and the bound are read on (null: the system's); set
        before threads are queued. */
    void VsetClock (std::shared_ptr<VNetworkClock> newClock);

    void run() override;

private:
    /** Asks the threads to end, waits for them together and deletes each that ends;
        the ones still running at the bound (or when `giveUp` says so) are returned. */
    std::vector<juce::Thread*> vstopTogether (const std::vector<juce::Thread*>& threads, const char* where,
                                              const std::function<bool()>& giveUp);
    /** Deletes the set-aside threads that have ended since. */
    void vdeleteEndedLeftovers();
    std::shared_ptr<VNetworkClock> vgetClock() const;

    juce::Array<juce::Thread*> queue;
    std::vector<juce::Thread*> stopping;     ///< taken off the queue, asked to end, not yet deleted
    std::vector<juce::Thread*> leftRunning;  ///< still running at the bound
    mutable juce::CriticalSection queueLock;
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkThreadCleanupManager)
};
