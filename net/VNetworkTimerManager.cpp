#include "net/VNetworkTimerManager.h"

#include "core/VLog.h"
#include "net/VListenerCalls.h"

#include <iostream>

namespace
{
juce::CriticalSection& creationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VNetworkTimerManager* processManager = nullptr;
std::atomic<bool> processManagerExited { false };

const char* const restartText = "***** Detected failed timer, need to restart timer";
} // namespace

VNetworkTimerManager* VNetworkTimerManager::VgetInstance()
{
    const juce::ScopedLock sl (creationLock());
    if (processManagerExited.load())
        return nullptr;

    if (processManager == nullptr)
    {
        processManager = new VNetworkTimerManager();
        processManager->isProcessManager = true;
        processManager->VstartManager();
    }
    return processManager;
}

VNetworkTimerManager* VNetworkTimerManager::VfindInstance()
{
    const juce::ScopedLock sl (creationLock());
    return processManager;
}

void VNetworkTimerManager::VdeleteInstance()
{
    VNetworkTimerManager* manager = nullptr;
    {
        const juce::ScopedLock sl (creationLock());
        manager = processManager;
        processManager = nullptr;
        if (manager != nullptr)
            processManagerExited = true;
    }
    if (manager == nullptr)
        return;

    manager->VshutdownManager();
    delete manager;
}

void VNetworkTimerManager::VresetForTests()
{
    VdeleteInstance();
    const juce::ScopedLock sl (creationLock());
    processManagerExited = false;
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
    stopTimer();
}

void VNetworkTimerManager::VstartManager()
{
    startTimer (options.tickPeriodMs);
    startThread();
    countdown = options.countdownMs;
}

void VNetworkTimerManager::VshutdownManager()
{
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
    listeners.removeFirstMatchingValue (listener);
}

int VNetworkTimerManager::VgetListenerCount() const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.size();
}

void VNetworkTimerManager::timerCallback()
{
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
    countdown -= options.watchdogStepMs;
    if (countdown.load() < 0)
    {
        if (stopped.load())
            return false;

        VUtility::VlogMessage (1, restartText);
        std::cout << restartText << std::endl;
        stopTimer();
        startTimer (options.tickPeriodMs);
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
    if (isProcessManager)
        processManagerExited = true;
}

void VNetworkTimerManager::run()
{
    vbeginWatchdog();
    while (! threadShouldExit())
    {
        wait (options.watchdogStepMs);
        if (threadShouldExit() || ! vwatchdogStep())
            break;
    }
    vendWatchdog();
}
