#include "devices/frame/VProxyProcessorPool.h"

#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "net/VNetworkTimerManager.h"

#include <vector>

namespace
{
VInstanceSlot<VProxyProcessorPool>& poolSlot()
{
    static VInstanceSlot<VProxyProcessorPool> slot;
    return slot;
}

} // namespace

//==============================================================================
VProxyProcessor::VProxyProcessor()
    : juce::Thread ("Proxy_Processor")
{
}

VProxyProcessor::~VProxyProcessor()
{
    stopThread (10000);
}

void VProxyProcessor::VsetRemoteCommand (VBaseProxy* newProxy, int32_t newCommand, const VRemoteArguments& newArguments)
{
    if (newProxy != nullptr)
        newProxy->VacquireProxyUse();
    proxy = newProxy;
    command = newCommand;
    for (int i = 0; i < juce::jmin (newArguments.size(), (int) VBaseProxy::maxRemoteArguments); ++i)
        arguments[i] = newArguments.getReference (i);
    argumentCount = newArguments.size();
}

bool VProxyProcessor::VstartProcessor()
{
    // A reused worker has left run, but its thread may still be winding down.
    waitForThreadToExit (-1);
    return startThread();
}

void VProxyProcessor::run()
{
    auto* target = proxy;
    busy = true;

    if (target != nullptr)
    {
        target->VaddProxyUser();
        if (argumentCount >= 0 && argumentCount <= VBaseProxy::maxRemoteArguments)
        {
            VRemoteArguments passed;
            for (int i = 0; i < argumentCount; ++i)
                passed.add (arguments[i]);
            try
            {
                target->VperformRemoteCommand (command, passed);
            }
            catch (const std::exception& e)
            {
                VUtility::VlogMessageString (1, "VProxyProcessor->run: command " + juce::String (command)
                                                    + " failed: " + e.what());
            }
        }
        else
        {
            VUtility::VlogMessageString (1, "VProxyProcessor->run: Invalid number of argument :" + juce::String (argumentCount)
                                                + " Operation Skipped");
        }
        target->VremoveProxyUser();
        proxy = nullptr;
        VBaseProxy::VreleaseProxyUse (target);
    }

    busy = false;
}

//==============================================================================
VProxyProcessorPool::VProxyProcessorPool (bool joinNetworkTimer)
    : joinedTimer (joinNetworkTimer)
{
    if (joinedTimer)
        if (auto* timer = VNetworkTimerManager::VgetInstance())
            timer->VaddTimerListener (this);
}

VProxyProcessorPool::~VProxyProcessorPool()
{
    if (joinedTimer)
        if (auto* timer = VNetworkTimerManager::VfindInstance())
            timer->VremoveTimerListener (this);

    // Wait for every running command outside the lock: a command may ask the pool for
    // another worker while it runs, and that worker is waited for in the next pass.
    for (;;)
    {
        juce::Array<VProxyProcessor*> workers;
        {
            const juce::ScopedLock sl (lock);
            workers.addArray (activeProcessors);
            workers.addArray (idleProcessors);
            activeProcessors.clear();
            idleProcessors.clear();
        }
        if (workers.isEmpty())
            break;
        // Asked to exit, a command's pauses (retry waits) end early; the command
        // itself still runs to its end.
        for (auto* worker : workers)
        {
            worker->signalThreadShouldExit();
            worker->notify();
        }
        for (auto* worker : workers)
        {
            worker->waitForThreadToExit (-1);
            delete worker;
        }
    }
}

VProxyProcessorPool* VProxyProcessorPool::VgetInstance()
{
    return poolSlot().VobtainOrMake ([] { return new VProxyProcessorPool (true); });
}

VProxyProcessorPool* VProxyProcessorPool::VfindInstance()
{
    return poolSlot().Vfind();
}

void VProxyProcessorPool::VdeleteInstance()
{
    auto* pool = poolSlot().Vtake();
    delete pool;
}

VProxyProcessor* VProxyProcessorPool::VgetProcessor()
{
    const juce::ScopedLock sl (lock);
    VProxyProcessor* worker = nullptr;
    if (idleProcessors.isEmpty())
    {
        worker = new VProxyProcessor();
        ++created;
    }
    else
    {
        worker = idleProcessors.removeAndReturn (0);
    }
    worker->VsetBusy (true);
    worker->VresetIdleCountdown();
    activeProcessors.add (worker);
    return worker;
}

void VProxyProcessorPool::VnetworkTimerCallback()
{
    std::vector<VProxyProcessor*> retired;
    {
        const juce::ScopedLock sl (lock);
        if (activeProcessors.isEmpty() && idleProcessors.isEmpty())
            return;

        juce::Array<VProxyProcessor*> finished;
        for (auto* worker : activeProcessors)
            if (! worker->VisBusy() && ! worker->isThreadRunning())
                finished.add (worker);

        for (int i = idleProcessors.size(); --i >= 0;)
            if (idleProcessors.getUnchecked (i)->VcountDownIdle())
                retired.push_back (idleProcessors.removeAndReturn (i));

        for (auto* worker : finished)
        {
            worker->VresetIdleCountdown();
            idleProcessors.add (worker);
            activeProcessors.removeFirstMatchingValue (worker);
        }
    }

    // Idle workers have left run; deleting them joins a finished thread.
    for (auto* worker : retired)
        delete worker;
}

int VProxyProcessorPool::VgetActiveCount() const
{
    const juce::ScopedLock sl (lock);
    return activeProcessors.size();
}

int VProxyProcessorPool::VgetIdleCount() const
{
    const juce::ScopedLock sl (lock);
    return idleProcessors.size();
}

bool VProxyProcessorPool::VisIdle (const VProxyProcessor* worker) const
{
    const juce::ScopedLock sl (lock);
    return idleProcessors.contains (const_cast<VProxyProcessor*> (worker));
}
