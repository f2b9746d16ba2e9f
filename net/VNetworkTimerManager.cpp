/*
 * Ticks the listeners on the message thread, while a second thread watches that ticks keep coming.
 * Each tick refills a countdown that each watchdog step lowers, and when it falls below zero the
 * watchdog restarts the timer. The stopped flag is true until the watchdog begins and again after
 * shut-down; a tick in that state refills the countdown but calls no listener. A separate
 * process-wide flag keeps VgetInstance from creating another manager after the first has ended.
 */
#include "net/VNetworkTimerManager.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"

#include <iostream>

namespace
{
juce::CriticalSection& timerManagerCreationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VNetworkTimerManager* processTimerManager = nullptr;
std::atomic<bool> processTimerManagerExited { false };

const char* const restartText = "***** Detected failed timer, need to restart timer";
} // namespace

VNetworkTimerManager* VNetworkTimerManager::VgetInstance()
{
    const juce::ScopedLock sl (timerManagerCreationLock());
    if (processTimerManagerExited.load())
        return nullptr;

    if (processTimerManager == nullptr)
    {
        processTimerManager = new VNetworkTimerManager();
        processTimerManager->isProcessManager = true;
        processTimerManager->VstartManager();
    }
    return processTimerManager;
}

VNetworkTimerManager* VNetworkTimerManager::VfindInstance()
{
    const juce::ScopedLock sl (timerManagerCreationLock());
    return processTimerManager;
}

void VNetworkTimerManager::VdeleteInstance()
{
    VNetworkTimerManager* manager = nullptr;
    {
        const juce::ScopedLock sl (timerManagerCreationLock());
        manager = processTimerManager;
        processTimerManager = nullptr;
        // Set only if a manager existed, so a call before first use does not prevent a later
        // creation.
        if (manager != nullptr)
            processTimerManagerExited = true;
    }
    if (manager == nullptr)
        return;

    // Done outside the creation lock, since ending the watchdog may take up to 2000 ms.
    manager->VshutdownManager();
    delete manager;
}

void VNetworkTimerManager::VresetForTests()
{
    VdeleteInstance();
    // The flag is cleared after the deletion because both VdeleteInstance and the ending watchdog
    // set it.
    const juce::ScopedLock sl (timerManagerCreationLock());
    processTimerManagerExited = false;
}

VNetworkTimerManager::VNetworkTimerManager()
    : VNetworkTimerManager (Options())
{
}

VNetworkTimerManager::VNetworkTimerManager (Options opts)
    : juce::Thread ("VNetworkTimerThrad")
    , options (opts)
{
}

VNetworkTimerManager::~VNetworkTimerManager()
{
    VshutdownManager();
    // The timer must stop while the listener list and its lock still exist, as a tick uses both.
    stopTimer();
}

void VNetworkTimerManager::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

void VNetworkTimerManager::VstartManager()
{
    startTimer (options.tickPeriodMs);
    startThread();
    countdown = options.countdownMs;
}

void VNetworkTimerManager::VshutdownManager()
{
    // Set before the wait, so ticks that arrive meanwhile no longer reach listeners and the
    // watchdog does not restart the timer.
    stopped = true;
    stopThread (2000);
}

void VNetworkTimerManager::VaddTimerListener (VNetworkTimerListener* listener)
{
    if (listener == nullptr)
        return;
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void VNetworkTimerManager::VremoveTimerListener (VNetworkTimerListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    VUtility::VremoveListener (listeners, listener);
}

int VNetworkTimerManager::VgetListenerCount() const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.size();
}

bool VNetworkTimerManager::VhasTimerListener (const VNetworkTimerListener* listener) const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.contains (const_cast<VNetworkTimerListener*> (listener));
}

void VNetworkTimerManager::timerCallback()
{
    // The lock is held for the whole tick, which is what makes a removal from another thread wait.
    // It is re-entrant, so a listener can call the manager from its own tick.
    const juce::ScopedLock sl (listenerLock);
    const bool isStopped = stopped.load();
    countdown = options.countdownMs;
    if (isStopped)
        return;

    // A listener may remove itself or others during its own tick.
    VUtility::VcallListenersNewestFirst (listeners, [] (VNetworkTimerListener& listener)
                                         { listener.VnetworkTimerCallback(); });
}

void VNetworkTimerManager::vbeginWatchdog()
{
    stopped = false;
}

bool VNetworkTimerManager::vwatchdogStep()
{
    // With the defaults and no ticks, 4000 reaches 0 after four steps, which is not yet a failure;
    // the fifth gives -1000 and restarts the timer.
    countdown -= options.watchdogStepMs;
    if (countdown.load() < 0)
    {
        if (stopped.load())
            return false;

        VUtility::VlogMessage (1, restartText);
        std::cout << restartText << std::endl;
        stopTimer();
        startTimer (options.tickPeriodMs);
        // Refilled so that the restarted timer gets the full time to deliver a tick before the
        // next restart.
        countdown = options.countdownMs;
        ++restarts;
    }
    return ! stopped.load();
}

void VNetworkTimerManager::vendWatchdog()
{
    stopTimer();
    std::cout << "****  VNetworkTimerManager exited" << std::endl;
    stopped = true;
    // Only the process-wide manager closes creation; separately built managers can end without
    // affecting VgetInstance.
    if (isProcessManager)
        processTimerManagerExited = true;
}

void VNetworkTimerManager::run()
{
    VThreadName::VsetCurrent (getThreadName());
    // Must come before the first pause, or ticks during that pause would skip the listeners.
    vbeginWatchdog();
    // On the system clock a pause is one wait that the exit request ends at once.
    while (VUtility::VsleepUnlessExitAsked (*clock, options.watchdogStepMs))
        if (! vwatchdogStep())
            break;
    vendWatchdog();
}
