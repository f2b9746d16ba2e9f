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
    if (waiting)
        return pool != nullptr && pool->vqueueCommand (this);
    // A reused worker has left run, but its thread may still be winding down.
    waitForThreadToExit (-1);
    return startThread();
}

void VProxyProcessor::vtakeCommandOf (VProxyProcessor& other)
{
    // The hold on the proxy moves with the command.
    proxy = other.proxy;
    other.proxy = nullptr;
    command = other.command;
    argumentCount = other.argumentCount;
    for (int i = 0; i < VBaseProxy::maxRemoteArguments; ++i)
        arguments[i] = other.arguments[i];
}

void VProxyProcessor::vdropCommand()
{
    if (auto* held = proxy)
    {
        proxy = nullptr;
        VBaseProxy::VreleaseProxyUseOffMessageThread (held);
    }
}

bool VProxyProcessor::visForGivenUpProxy() const noexcept
{
    return proxy != nullptr && proxy->VisGivenUp();
}

void VProxyProcessor::vrunCommand()
{
    auto* target = proxy;
    if (target == nullptr)
        return;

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

void VProxyProcessor::run()
{
    busy = true;
    for (;;)
    {
        vrunCommand();
        // Commands that waited for a thread come next, on this one.
        if (pool == nullptr || threadShouldExit() || ! pool->vtakeNextCommand (*this))
            break;
    }
    busy = false;
}

//==============================================================================
VProxyProcessorPool::VProxyProcessorPool (bool joinNetworkTimer, int workers, int waitingCount)
    : joinedTimer (joinNetworkTimer),
      maximumWorkers (juce::jmax (1, workers)),
      maximumWaiting (juce::jmax (1, waitingCount))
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

    // Commands that never got a thread are dropped, their proxies let go.
    std::deque<VProxyProcessor*> dropped;
    {
        const juce::ScopedLock sl (lock);
        dropped.swap (waitingCommands);
    }
    for (auto* worker : dropped)
    {
        worker->vdropCommand();
        delete worker;
    }

    // Wait for every running command outside the lock: a command may ask the pool for
    // another worker while it runs, and that worker is waited for in the next pass.
    for (;;)
    {
        juce::Array<VProxyProcessor*> workers;
        std::deque<VProxyProcessor*> late;
        {
            const juce::ScopedLock sl (lock);
            workers.addArray (activeProcessors);
            workers.addArray (idleProcessors);
            activeProcessors.clear();
            idleProcessors.clear();
            late.swap (waitingCommands);
        }
        for (auto* worker : late)
        {
            worker->vdropCommand();
            delete worker;
        }
        if (workers.isEmpty() && late.empty())
            break;
        // Asked to exit, a command's pauses (retry waits) end early; the command
        // itself still runs to its end, and the worker takes no further command.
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
    if (! idleProcessors.isEmpty())
    {
        worker = idleProcessors.removeAndReturn (0);
    }
    else if (activeProcessors.size() < maximumWorkers)
    {
        worker = new VProxyProcessor();
        ++created;
    }
    else
    {
        // Every thread is in use: the command waits for one.
        auto* holder = new VProxyProcessor();
        holder->pool = this;
        holder->waiting = true;
        holder->VsetBusy (true);
        return holder;
    }
    worker->pool = this;
    worker->VsetBusy (true);
    worker->VresetIdleCountdown();
    activeProcessors.add (worker);
    return worker;
}

bool VProxyProcessorPool::vqueueCommand (VProxyProcessor* holder)
{
    VProxyProcessor* dropped = nullptr;
    juce::Array<VProxyProcessor*> emptied;
    {
        const juce::ScopedLock sl (lock);
        if ((int) waitingCommands.size() >= maximumWaiting)
            vtakeGivenUpCommands (emptied);
        if ((int) waitingCommands.size() >= maximumWaiting)
        {
            dropped = waitingCommands.front();
            waitingCommands.pop_front();
        }
        waitingCommands.push_back (holder);
        // A worker may have gone idle since the hand-out.
        vstartWaitingOnIdle (emptied);
    }
    for (auto* worker : emptied)
    {
        worker->vdropCommand();
        delete worker;
    }
    if (dropped != nullptr)
    {
        VUtility::VlogMessageString (1, "VProxyProcessorPool: " + juce::String (maximumWaiting)
                                            + " commands wait for a worker; the oldest, command "
                                            + juce::String (dropped->command) + ", is dropped");
        dropped->vdropCommand();
        delete dropped;
    }
    return true;
}

void VProxyProcessorPool::vtakeGivenUpCommands (juce::Array<VProxyProcessor*>& taken)
{
    for (auto it = waitingCommands.begin(); it != waitingCommands.end();)
    {
        if ((*it)->visForGivenUpProxy())
        {
            taken.add (*it);
            it = waitingCommands.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void VProxyProcessorPool::vstartWaitingOnIdle (juce::Array<VProxyProcessor*>& emptied)
{
    while (! waitingCommands.empty() && ! idleProcessors.isEmpty())
    {
        auto* holder = waitingCommands.front();
        waitingCommands.pop_front();
        if (holder->visForGivenUpProxy())
        {
            emptied.add (holder);
            continue;
        }
        auto* worker = idleProcessors.removeAndReturn (0);
        worker->vtakeCommandOf (*holder);
        worker->VsetBusy (true);
        worker->VresetIdleCountdown();
        activeProcessors.add (worker);
        // An idle worker has left run; its thread is joined by the start.
        worker->VstartProcessor();
        emptied.add (holder);
    }
}

bool VProxyProcessorPool::vtakeNextCommand (VProxyProcessor& worker)
{
    VProxyProcessor* holder = nullptr;
    juce::Array<VProxyProcessor*> pointless;
    {
        const juce::ScopedLock sl (lock);
        // A command of a proxy its manager gave up (a device gone from the view) has
        // nothing left to do: it goes without a run.
        while (! waitingCommands.empty() && waitingCommands.front()->visForGivenUpProxy())
        {
            pointless.add (waitingCommands.front());
            waitingCommands.pop_front();
        }
        if (! waitingCommands.empty())
        {
            holder = waitingCommands.front();
            waitingCommands.pop_front();
            worker.vtakeCommandOf (*holder);
            worker.VresetIdleCountdown();
        }
        else
        {
            // In the same step as the look at the queue: a command queued after this
            // finds the worker not busy, and the tick starts it.
            worker.VsetBusy (false);
        }
    }
    for (auto* given : pointless)
    {
        given->vdropCommand();
        delete given;
    }
    delete holder;
    return holder != nullptr;
}

void VProxyProcessorPool::VnetworkTimerCallback()
{
    std::vector<VProxyProcessor*> retired;
    juce::Array<VProxyProcessor*> emptied;
    {
        const juce::ScopedLock sl (lock);
        if (activeProcessors.isEmpty() && idleProcessors.isEmpty() && waitingCommands.empty())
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
        // Commands of proxies given up meanwhile go; a command queued while the last
        // busy worker was finishing waits no longer.
        vtakeGivenUpCommands (emptied);
        vstartWaitingOnIdle (emptied);
    }

    // Idle workers have left run; deleting them joins a finished thread.
    for (auto* worker : retired)
        delete worker;
    for (auto* holder : emptied)
    {
        holder->vdropCommand();
        delete holder;
    }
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

int VProxyProcessorPool::VgetWaitingCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) waitingCommands.size();
}

int VProxyProcessorPool::VgetWorkerCount() const
{
    const juce::ScopedLock sl (lock);
    return activeProcessors.size() + idleProcessors.size();
}

bool VProxyProcessorPool::VisIdle (const VProxyProcessor* worker) const
{
    const juce::ScopedLock sl (lock);
    return idleProcessors.contains (const_cast<VProxyProcessor*> (worker));
}
