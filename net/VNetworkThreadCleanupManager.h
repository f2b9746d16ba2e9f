#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

/**
    Stops and deletes network threads that their owners no longer need (idle UDP
    processors, finished connections), so that an owner never blocks while such a
    thread winds down.

    `VaddThread` takes ownership and returns at once; the clean-up thread
    ("VNetworkCleanupThrad") stops queued threads one at a time, in queue order, each
    with a 10000 ms time-out, and deletes them. A stop that takes more than 200 ms is
    logged. The process has one manager, created on first use.
*/
class VNetworkThreadCleanupManager : public juce::Thread
{
public:
    /** The process-wide manager, created and started on first call (safe from any thread). */
    static VNetworkThreadCleanupManager* VgetInstance();

    /** The process-wide manager when it exists, else null; never creates one. */
    static VNetworkThreadCleanupManager* VfindInstance();

    /** Stops the clean-up thread, then stops and deletes every thread still queued. */
    static void VdeleteInstance();

    /** A manager whose thread is not started yet (`startThread` starts it). */
    VNetworkThreadCleanupManager();
    ~VNetworkThreadCleanupManager() override;

    /** Queues a thread; the manager owns it from now on. Null is ignored. */
    void VaddThread (juce::Thread* thread);

    /** Threads waiting to be stopped. */
    int VgetQueueLength() const;

    /** The clock a stop's length is read on for the slow-stop line (null: the
        system's); set before threads are queued. */
    void VsetClock (std::shared_ptr<VNetworkClock> newClock);

    void run() override;

private:
    /** Stops the thread (10000 ms), logs a slow stop and deletes it. */
    void vstopAndDelete (juce::Thread* thread);

    juce::Array<juce::Thread*> queue;
    juce::CriticalSection queueLock;
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkThreadCleanupManager)
};
