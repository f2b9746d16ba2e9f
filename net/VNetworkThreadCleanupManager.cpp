#include "net/VNetworkThreadCleanupManager.h"

#include "core/VLog.h"

namespace
{
juce::CriticalSection& creationLock()
{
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
    stopThread (10000);

    juce::Array<juce::Thread*> left;
    {
        const juce::ScopedLock sl (queueLock);
        left.swapWith (queue);
    }
    // Every thread is asked to end first, so that they wind down together and the
    // last one is not kept waiting behind all the others.
    for (auto* thread : left)
    {
        thread->signalThreadShouldExit();
        thread->notify();
    }
    for (auto* thread : left)
        vstopAndDelete (thread);
}

void VNetworkThreadCleanupManager::VaddThread (juce::Thread* thread)
{
    if (thread == nullptr)
        return;
    {
        const juce::ScopedLock sl (queueLock);
        queue.add (thread);
    }
    notify();
}

void VNetworkThreadCleanupManager::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock sl (queueLock);
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

int VNetworkThreadCleanupManager::VgetQueueLength() const
{
    const juce::ScopedLock sl (queueLock);
    return queue.size();
}

void VNetworkThreadCleanupManager::vstopAndDelete (juce::Thread* thread)
{
    std::shared_ptr<VNetworkClock> stopClock;
    {
        const juce::ScopedLock sl (queueLock);
        stopClock = clock;
    }
    const auto before = stopClock->VgetMilliseconds();
    thread->stopThread (10000);
    const auto elapsed = stopClock->VgetMilliseconds() - before;
    if (elapsed > 200)
        VUtility::VlogMessageString (1, "VNetworkThreadCleanupManager::run: **** Thread stopped using more than 200ms : "
                                            + juce::String (elapsed));
    delete thread;
}

void VNetworkThreadCleanupManager::run()
{
    while (! threadShouldExit())
    {
        int waiting = 0;
        {
            const juce::ScopedLock sl (queueLock);
            waiting = queue.size();
        }
        if (waiting == 0)
            wait (1000);

        juce::Thread* next = nullptr;
        {
            const juce::ScopedLock sl (queueLock);
            if (! queue.isEmpty())
            {
                next = queue.removeAndReturn (0);
                queue.minimiseStorageOverheads();
            }
        }
        if (next != nullptr)
            vstopAndDelete (next);
    }
}
