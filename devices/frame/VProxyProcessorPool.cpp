/*
 * Runs proxy commands and delayed tasks on a bounded number of threads. VgetProcessor hands out a
 * worker with a thread of its own or, at the limit, a holder whose content waits in a queue; a
 * worker that has finished its command, or the timer tick, moves that content to a thread. Delayed
 * tasks start out in holders, go from scheduledTasks to waitingTasks when due, and run after the
 * waiting commands. One lock guards these lists. Holders to be dropped are collected under it but
 * dropped and deleted after it is released, because their callbacks run code from outside the
 * pool.
 */
#include "devices/frame/VProxyProcessorPool.h"

#include "core/VInstanceSlot.h"
#include "core/VLog.h"
#include "net/VNetworkClock.h"
#include "net/VNetworkTimerManager.h"

#include <cxxabi.h>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{
// A local static exists from the first call on, whatever the order in which source files are
// initialised.
VInstanceSlot<VProxyProcessorPool>& poolSlot()
{
    static VInstanceSlot<VProxyProcessorPool> slot;
    return slot;
}

/** The watch a test driver sets on deletions (`VwatchDeletions`). */
struct DeletionWatch
{
    // Guards both fields below, so that a reader gets a bound and a callback that were set
    // together.
    std::mutex lock;
    int boundMs = -1;
    std::function<void (const juce::String&)> overrun;
};

DeletionWatch& deletionWatch()
{
    static DeletionWatch watch;
    return watch;
}

/** A class name as the compiler spells it, readable where the runtime can say it. */
juce::String readableClassName (const char* mangled)
{
    // Null when the worker was set up without a proxy or not set up at all.
    if (mangled == nullptr)
        return "no proxy";
    int status = 0;
    // The demangler allocates its result with malloc, so it has to go back through std::free and
    // not delete. When it fails, the raw name is returned.
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (mangled);
}

} // namespace

//==============================================================================
VProxyProcessor::VProxyProcessor()
    : juce::Thread ("Proxy_Processor")
{
}

VProxyProcessor::~VProxyProcessor()
{
    // The thread has to end while the members that run uses still exist. Where the pool deletes a
    // worker, its thread has already ended or was never started, so this returns at once.
    stopThread (10000);
}

void VProxyProcessor::VsetRemoteCommand (VBaseProxy* newProxy, int32_t newCommand, const VRemoteArguments& newArguments)
{
    // A hold left from an earlier set-up is not released here, so set up only a worker that holds
    // no command; vrunCommand and vdropCommand both leave it that way.
    if (newProxy != nullptr)
        newProxy->VacquireProxyUse();
    proxy = newProxy;
    // Dereferencing gives the object's actual class. The name string lasts as long as the program,
    // so a report can still use it after the proxy is gone.
    proxyKind = newProxy != nullptr ? typeid (*newProxy).name() : nullptr;
    holdsTask = false;
    command = newCommand;
    for (int i = 0; i < juce::jmin (newArguments.size(), (int) VBaseProxy::maxRemoteArguments); ++i)
        arguments[i] = newArguments.getReference (i);
    argumentCount = newArguments.size();
}

void VProxyProcessor::VsetTask (VBaseProxy* newProxy, std::function<void()> newTask, std::function<void()> whenDropped)
{
    // This call resets holdsTask to false, so the flag has to be set after it. Command 0 and the
    // empty argument list only fill the fields.
    VsetRemoteCommand (newProxy, 0, {});
    holdsTask = true;
    task = std::move (newTask);
    dropped = std::move (whenDropped);
}

bool VProxyProcessor::VstartProcessor()
{
    // A holder gets no thread; its start puts it in the pool's queue. vqueueCommand may move the
    // content to an idle worker and delete this object before it returns, so no member may be
    // touched afterwards.
    if (waiting)
        return pool != nullptr && pool->vqueueCommand (this);
    // A reused worker has left run, but its thread may still be winding down.
    waitForThreadToExit (-1);
    return startThread();
}

// Both callers, vstartOn and vtakeNextCommand, run this under the pool's lock, which also lets
// vwaitForWorker read a consistent description.
void VProxyProcessor::vtakeCommandOf (VProxyProcessor& other)
{
    // The hold on the proxy moves with the command.
    proxy = other.proxy;
    // The emptied holder still goes through vdropCommand in some paths; with the pointer left in
    // place, the hold would be released twice.
    other.proxy = nullptr;
    proxyKind = other.proxyKind;
    holdsTask = other.holdsTask;
    command = other.command;
    argumentCount = other.argumentCount;
    for (int i = 0; i < VBaseProxy::maxRemoteArguments; ++i)
        arguments[i] = other.arguments[i];
    // Exchanged and not just moved, because a moved-from std::function may still hold its target.
    // The holder's later vdropCommand would then call `dropped` for a task that is about to run.
    task = std::exchange (other.task, nullptr);
    dropped = std::exchange (other.dropped, nullptr);
}

void VProxyProcessor::vdropCommand()
{
    // The order counts: the task's captures go first, then the callback runs while the proxy is
    // still held, and the hold goes last. Each field is emptied as it is used, so a second call,
    // or one on a holder whose content was taken over, does nothing.
    task = nullptr;
    if (auto whenDropped = std::exchange (dropped, nullptr))
        whenDropped();
    if (auto* held = proxy)
    {
        proxy = nullptr;
        VBaseProxy::VreleaseProxyUseOffMessageThread (held);
    }
}

bool VProxyProcessor::visForGivenUpProxy() const noexcept
{
    // Without a proxy the answer is false: such a command keeps its place in the queue, and
    // vrunCommand returns at once when its turn comes.
    return proxy != nullptr && proxy->VisGivenUp();
}

juce::String VProxyProcessor::vdescribeCommand() const
{
    // Reads proxyKind and not the proxy itself, which may already have been let go. Command 12
    // reads as "command 12 of " and the class name.
    return (holdsTask ? juce::String ("a task") : "command " + juce::String (command))
           + " of " + readableClassName (proxyKind);
}

void VProxyProcessor::vrunCommand()
{
    auto* target = proxy;
    if (target == nullptr)
        return;

    target->VaddProxyUser();
    // From here on the task counts as run, so its `dropped` callback is discarded even if the task
    // throws.
    dropped = nullptr;
    auto held = target->VholdForCommand();
    // Taking the task out of the member makes it run once; its captures are destroyed at the end
    // of this if-else, while the proxy is still held.
    if (auto step = std::exchange (task, nullptr))
    {
        // A std::exception ends here with a log line, so the clean-up below still runs and the
        // worker can go on to its next command.
        try
        {
            step();
        }
        catch (const std::exception& e)
        {
            VUtility::VlogMessageString (1, juce::String ("VProxyProcessor->run: task failed: ") + e.what());
        }
    }
    else if (argumentCount >= 0 && argumentCount <= VBaseProxy::maxRemoteArguments)
    {
        // Only the first argumentCount slots are passed, as later ones may hold values of an
        // earlier command on this worker.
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
    // Reset by hand to undo the steps in reverse order. Left to the end of the scope, it would
    // outlast the hold on the proxy it came from.
    held.reset();
    target->VremoveProxyUser();
    // Cleared before the release, which may end the proxy's life, so that the worker is not left
    // pointing at it.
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
    // Covers the exits that skip vtakeNextCommand, such as a requested stop. After a false result
    // from it the flag is already down, and setting it again does no harm, since the tick also
    // waits for the thread to end.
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

    // Commands and tasks that never got a thread are dropped, their proxies let go;
    // a task scheduled from here on goes at once.
    std::deque<VProxyProcessor*> dropped;
    {
        const juce::ScopedLock sl (lock);
        // Set in the same locked step that empties scheduledTasks: a task scheduled at the same
        // time is either collected here or finds the flag and is dropped by VscheduleTask. The
        // passes below therefore need not look at scheduledTasks.
        closing = true;
        dropped.swap (waitingCommands);
        for (auto* holder : waitingTasks)
            dropped.push_back (holder);
        waitingTasks.clear();
        for (auto& entry : scheduledTasks)
            dropped.push_back (entry.holder);
        scheduledTasks.clear();
    }
    for (auto* worker : dropped)
    {
        worker->vdropCommand();
        delete worker;
    }

    // Wait for every running command outside the lock: a command may ask the pool for
    // another worker while it runs, and that worker is waited for in the next pass.
    const auto watchedSince = juce::Time::getMillisecondCounter();
    for (;;)
    {
        juce::Array<VProxyProcessor*> workers;
        std::deque<VProxyProcessor*> late;
        {
            // The lists are cleared as they are copied, so a running command that calls
            // VgetProcessor finds no idle worker and room for a new one. That worker lands in
            // activeProcessors, where the next pass picks it up.
            const juce::ScopedLock sl (lock);
            workers.addArray (activeProcessors);
            workers.addArray (idleProcessors);
            activeProcessors.clear();
            idleProcessors.clear();
            late.swap (waitingCommands);
            for (auto* holder : waitingTasks)
                late.push_back (holder);
            waitingTasks.clear();
        }
        for (auto* worker : late)
        {
            worker->vdropCommand();
            delete worker;
        }
        // A pass that only dropped late holders is followed by another, since their callbacks may
        // have given the pool more work.
        if (workers.isEmpty() && late.empty())
            break;
        // Asked to exit, a command's pauses (retry waits) end early; the command
        // itself still runs to its end, and the worker takes no further command.
        for (auto* worker : workers)
        {
            worker->signalThreadShouldExit();
            worker->notify();
        }
        // A loop of its own, so that all workers of this pass have been asked to exit before the
        // first wait and wind down side by side.
        for (auto* worker : workers)
        {
            vwaitForWorker (*worker, watchedSince);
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
    // While the destructor waits, running commands still reach this pool through VgetPoolOfCaller,
    // which reads the worker's own pointer and not the slot.
    auto* pool = poolSlot().Vtake();
    delete pool;
}

void VProxyProcessorPool::VwatchDeletions (int boundMs, std::function<void (const juce::String&)> overrun)
{
    auto& watch = deletionWatch();
    const std::lock_guard<std::mutex> sl (watch.lock);
    watch.boundMs = boundMs;
    watch.overrun = std::move (overrun);
}

void VProxyProcessorPool::vwaitForWorker (VProxyProcessor& worker, juce::uint32 watchedSince)
{
    int boundMs = -1;
    std::function<void (const juce::String&)> overrun;
    {
        auto& watch = deletionWatch();
        // The watch is copied so that its lock is not held during the wait or the callback.
        const std::lock_guard<std::mutex> sl (watch.lock);
        boundMs = watch.boundMs;
        overrun = watch.overrun;
    }
    if (boundMs >= 0 && overrun != nullptr)
    {
        // The bound covers the whole deletion, not each worker. With a bound of 5000 and 4000 ms
        // already spent, this worker gets 1000; once the bound has passed the wait is 0, and a
        // worker still running is reported at once. The unsigned subtraction stays right when the
        // counter wraps.
        const auto waited = (int) (juce::Time::getMillisecondCounter() - watchedSince);
        if (! worker.waitForThreadToExit (juce::jmax (0, boundMs - waited)))
        {
            juce::String running;
            {
                const juce::ScopedLock sl (lock);
                running = worker.vdescribeCommand();
            }
            overrun (running);
        }
    }
    // Waits without limit, reported or not, because the caller deletes the worker next.
    worker.waitForThreadToExit (-1);
}

VProxyProcessorPool* VProxyProcessorPool::VgetPoolOfCaller()
{
    // On a thread not started by JUCE, such as the message thread, getCurrentThread gives null;
    // the cast passes that on and the process-wide pool is used.
    if (auto* worker = dynamic_cast<VProxyProcessor*> (juce::Thread::getCurrentThread()))
        if (worker->pool != nullptr)
            return worker->pool;
    return VgetInstance();
}

void VProxyProcessorPool::VscheduleTask (VBaseProxy* proxy, int delayMs, std::shared_ptr<VNetworkClock> clock,
                                         std::function<void()> task, std::function<void()> dropped)
{
    if (clock == nullptr)
        clock = VNetworkClock::VgetSharedSystemClock();
    auto* holder = new VProxyProcessor();
    holder->pool = this;
    holder->waiting = true;
    holder->VsetBusy (true);
    holder->VsetTask (proxy, std::move (task), std::move (dropped));
    // Fixed at scheduling time and read before the clock is moved into the entry. With the clock
    // at 10000 and a delay of 250 the task is due at 10250, and starts no earlier than the first
    // tick that reads this or more. A negative delay counts as 0.
    const auto due = clock->VgetMilliseconds() + juce::jmax (0, delayMs);

    VProxyProcessor* refused = nullptr;
    VProxyProcessor* oldest = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (closing)
        {
            refused = holder;
        }
        else
        {
            if ((int) scheduledTasks.size() >= maximumWaiting)
            {
                // The front is the task scheduled first, which need not be the one due first.
                oldest = scheduledTasks.front().holder;
                scheduledTasks.pop_front();
            }
            scheduledTasks.push_back ({ holder, std::move (clock), due });
        }
    }
    if (oldest != nullptr)
    {
        VUtility::VlogMessageString (1, "VProxyProcessorPool: " + juce::String (maximumWaiting)
                                            + " tasks wait for their time; the oldest is dropped");
        oldest->vdropCommand();
        delete oldest;
    }
    if (refused != nullptr)
    {
        refused->vdropCommand();
        delete refused;
    }
}

VProxyProcessor* VProxyProcessorPool::VgetProcessor()
{
    const juce::ScopedLock sl (lock);
    VProxyProcessor* worker = nullptr;
    if (! idleProcessors.isEmpty())
    {
        // The tick appends finished workers at the end, so the first has been idle longest.
        worker = idleProcessors.removeAndReturn (0);
    }
    else if (activeProcessors.size() < maximumWorkers)
    {
        // The idle list is empty here, so activeProcessors alone is the number to hold against the
        // limit.
        worker = new VProxyProcessor();
        ++created;
    }
    else
    {
        // Every thread is in use: the command waits for one.
        auto* holder = new VProxyProcessor();
        // The holder is in no list yet. Only VstartProcessor brings it into the queue, so the
        // caller has to start it for the pool to take ownership.
        holder->pool = this;
        holder->waiting = true;
        holder->VsetBusy (true);
        return holder;
    }
    worker->pool = this;
    // Set before the thread starts: the tick takes an active worker that is neither busy nor
    // running as finished, and could otherwise move this one to the idle list before the caller
    // starts it.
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
        // A full queue is first cleared of commands that have no use any more; only if it is still
        // full does the oldest live one have to go.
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
    for (auto* queue : { &waitingCommands, &waitingTasks })
    {
        for (auto it = queue->begin(); it != queue->end();)
        {
            if ((*it)->visForGivenUpProxy())
            {
                taken.add (*it);
                // Erasing from a deque invalidates its iterators, so the walk goes on from the one
                // that erase returns.
                it = queue->erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
}

int VProxyProcessorPool::vtakeDueTasks (juce::Array<VProxyProcessor*>& taken)
{
    int overflow = 0;
    // Each entry has its own clock and the list is not sorted by due time, so it is walked to the
    // end. Tasks found due on the same tick queue up in the order they were scheduled.
    for (auto it = scheduledTasks.begin(); it != scheduledTasks.end();)
    {
        if (it->holder->visForGivenUpProxy())
        {
            taken.add (it->holder);
            it = scheduledTasks.erase (it);
        }
        else if (it->clock->VgetMilliseconds() >= it->dueMs)
        {
            if ((int) waitingTasks.size() >= maximumWaiting)
            {
                // Counts only tasks pushed out by the bound, not those of given-up proxies. With
                // the queue full, one more due task removes the front one and the size stays the
                // same.
                ++overflow;
                taken.add (waitingTasks.front());
                waitingTasks.pop_front();
            }
            waitingTasks.push_back (it->holder);
            it = scheduledTasks.erase (it);
        }
        else
        {
            ++it;
        }
    }
    return overflow;
}

void VProxyProcessorPool::vstartOn (VProxyProcessor* worker, VProxyProcessor* holder)
{
    // The worker must be new or already out of idleProcessors, as it joins activeProcessors here
    // unchecked. The holder is left empty and remains the caller's to delete.
    worker->pool = this;
    worker->vtakeCommandOf (*holder);
    worker->VsetBusy (true);
    worker->VresetIdleCountdown();
    activeProcessors.add (worker);
    // An idle worker has left run; its thread is joined by the start.
    worker->VstartProcessor();
}

void VProxyProcessorPool::vstartDueTasksOnNewThreads (juce::Array<VProxyProcessor*>& emptied)
{
    // Scheduled tasks do not pass through VgetProcessor, so without this loop a pool that has no
    // worker yet would leave them waiting.
    while (waitingCommands.empty() && ! waitingTasks.empty() && idleProcessors.isEmpty()
           && activeProcessors.size() < maximumWorkers)
    {
        auto* holder = waitingTasks.front();
        waitingTasks.pop_front();
        if (holder->visForGivenUpProxy())
        {
            emptied.add (holder);
            continue;
        }
        auto* worker = new VProxyProcessor();
        ++created;
        vstartOn (worker, holder);
        emptied.add (holder);
    }
}

void VProxyProcessorPool::vstartWaitingOnIdle (juce::Array<VProxyProcessor*>& emptied)
{
    // Waiting commands first, then the tasks that came due.
    for (auto* queue : { &waitingCommands, &waitingTasks })
    {
        // With three waiting commands and two idle workers, two start and the third stays queued.
        // A given-up command is taken out without using up an idle worker.
        while (! queue->empty() && ! idleProcessors.isEmpty())
        {
            auto* holder = queue->front();
            queue->pop_front();
            if (! holder->visForGivenUpProxy())
                vstartOn (idleProcessors.removeAndReturn (0), holder);
            emptied.add (holder);
        }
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
        // Waiting commands go before the tasks that came due.
        for (auto* queue : { &waitingCommands, &waitingTasks })
        {
            // Clears only the given-up entries at the front; those further back wait for their
            // turn or for vtakeGivenUpCommands. The second queue's front is cleared even when a
            // command was already found in the first.
            while (! queue->empty() && queue->front()->visForGivenUpProxy())
            {
                pointless.add (queue->front());
                queue->pop_front();
            }
            if (holder == nullptr && ! queue->empty())
            {
                holder = queue->front();
                queue->pop_front();
            }
        }
        if (holder != nullptr)
        {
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
    int overflow = 0;
    {
        const juce::ScopedLock sl (lock);
        if (activeProcessors.isEmpty() && idleProcessors.isEmpty() && waitingCommands.empty()
            && waitingTasks.empty() && scheduledTasks.empty())
            return;

        // Collected first and moved later, as removing from activeProcessors would upset the loop
        // over it. Both tests are needed: the flag goes down shortly before the thread ends.
        juce::Array<VProxyProcessor*> finished;
        for (auto* worker : activeProcessors)
            if (! worker->VisBusy() && ! worker->isThreadRunning())
                finished.add (worker);

        // Runs before finished workers join the list, so they do not lose a second on the tick
        // that brings them in. From 30000 a worker stands at 1000 after 29 ticks and is retired on
        // the 30th. Counting down keeps the remaining indexes valid after a removal.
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
        // busy worker was finishing waits no longer; tasks whose time came join them.
        vtakeGivenUpCommands (emptied);
        overflow = vtakeDueTasks (emptied);
        vstartWaitingOnIdle (emptied);
        vstartDueTasksOnNewThreads (emptied);
    }

    if (overflow > 0)
        VUtility::VlogMessageString (1, "VProxyProcessorPool: " + juce::String (maximumWaiting)
                                            + " tasks wait for a worker; the oldest " + juce::String (overflow)
                                            + " are dropped");

    // Idle workers have left run; deleting them joins a finished thread.
    for (auto* worker : retired)
        delete worker;
    for (auto* holder : emptied)
    {
        // Acts only on holders that still have a command; those whose content moved to a worker
        // are already empty.
        holder->vdropCommand();
        delete holder;
    }
}

int VProxyProcessorPool::VgetActiveCount() const
{
    const juce::ScopedLock sl (lock);
    // Includes workers that finished since the last tick, which is what moves them to the idle
    // list.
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
    return (int) (waitingCommands.size() + waitingTasks.size());
}

int VProxyProcessorPool::VgetScheduledCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) scheduledTasks.size();
}

int VProxyProcessorPool::VgetBusyCount() const
{
    const juce::ScopedLock sl (lock);
    int busy = 0;
    for (auto* worker : activeProcessors)
        busy += worker->VisBusy() ? 1 : 0;
    return busy;
}

int VProxyProcessorPool::VgetWorkerCount() const
{
    const juce::ScopedLock sl (lock);
    // Both sizes are read under one lock, so a worker changing lists is not missed or counted
    // twice.
    return activeProcessors.size() + idleProcessors.size();
}

bool VProxyProcessorPool::VisIdle (const VProxyProcessor* worker) const
{
    const juce::ScopedLock sl (lock);
    // The cast only satisfies the list's element type; the pointer is compared, not followed.
    return idleProcessors.contains (const_cast<VProxyProcessor*> (worker));
}
