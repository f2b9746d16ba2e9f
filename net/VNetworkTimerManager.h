#pragma once

#include "net/VNetworkClock.h"
#include "net/VNetworkTimerListener.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>

/**
    The network layer's shared heartbeat: once a second, on the message thread, it
    calls every registered `VNetworkTimerListener`, last registered first.

    A watchdog thread ("VNetworkTimerThrad") restarts the underlying timer when no
    tick has come for 4 to 5 seconds, and logs each restart. Its seconds pass on the
    manager's clock (the system clock unless one is set), so a test counts restarts
    over a stretch of time it moves itself.

    The process has one manager, created on first use by `VgetInstance` and ended by
    `VdeleteInstance`; after that `VgetInstance` returns null for the rest of the run.
    Listeners may be added and removed from any thread; removal waits for a running
    tick, so a removed listener is never called again and may be deleted at once.
*/
class VNetworkTimerManager : public juce::Timer,
                             public juce::Thread
{
public:
    /** Periods of the manager; the process-wide manager uses the defaults. */
    struct Options
    {
        int tickPeriodMs = 1000;     ///< period of the tick
        int watchdogStepMs = 1000;   ///< the watchdog wakes this often
        int countdownMs = 4000;      ///< reset on every tick, lowered by each watchdog step
    };

    /** The process-wide manager, created and started on first call; null after shut-down. */
    static VNetworkTimerManager* VgetInstance();

    /** The process-wide manager when it exists, else null; never creates one. For
        leaving the tick (a removal must not start a manager that nothing uses). */
    static VNetworkTimerManager* VfindInstance();

    /** Ends the process-wide manager: stops the watchdog (2000 ms) and deletes it. */
    static void VdeleteInstance();

    /** Ends the process's manager, if there is one, and forgets the shut-down, so that
        `VgetInstance` creates a manager again (tests only). */
    static void VresetForTests();

    /** A manager that is not started; `VstartManager` starts its timer and watchdog. */
    VNetworkTimerManager();
    explicit VNetworkTimerManager (Options options);
    ~VNetworkTimerManager() override;

    /** The clock the watchdog's steps wait on; null sets the system clock. Set it
        before the manager starts. */
    void VsetClock (std::shared_ptr<VNetworkClock> newClock);

    /** Starts the timer and the watchdog thread. */
    void VstartManager();

    /** Marks the manager stopped and ends the watchdog thread (waits up to 2000 ms). */
    void VshutdownManager();

    //==============================================================================
    /** Adds a listener once; null is ignored. */
    void VaddTimerListener (VNetworkTimerListener* listener);

    /** Removes a listener; nothing when absent. Waits for a running tick. */
    void VremoveTimerListener (VNetworkTimerListener* listener);

    int VgetListenerCount() const;
    bool VhasTimerListener (const VNetworkTimerListener* listener) const;
    bool VisStopped() const noexcept    { return stopped.load(); }

    //==============================================================================
    /** One tick: resets the countdown and, unless stopped, calls every listener. */
    void timerCallback() override;

    /** The watchdog thread. */
    void run() override;

    /** The watchdog's first step: from here on ticks call the listeners. */
    void vbeginWatchdog();

    /** One watchdog step after a wait: lowers the countdown and restarts the timer
        when it ran out. Returns false when the watchdog should end. */
    bool vwatchdogStep();

    /** The watchdog's last step: stops the timer and marks the manager stopped. */
    void vendWatchdog();

    /** How often the watchdog has restarted the timer. */
    int VgetRestartCount() const noexcept     { return restarts.load(); }

private:
    const Options options;
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();
    juce::Array<VNetworkTimerListener*> listeners;
    juce::CriticalSection listenerLock;
    std::atomic<bool> stopped { true };
    std::atomic<int> countdown { 0 };
    std::atomic<int> restarts { 0 };
    bool isProcessManager = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkTimerManager)
};
