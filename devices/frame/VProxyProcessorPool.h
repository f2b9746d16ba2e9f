#pragma once

#include "devices/frame/VBaseProxy.h"
#include "net/VNetworkTimerListener.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class VNetworkClock;
class VProxyProcessorPool;

/**
    A worker thread ("Proxy_Processor") that runs one remote command of one proxy per
    start: the proxy's `VperformRemoteCommand` with the stored command and the first
    `argumentCount` arguments, between `VaddProxyUser` and `VremoveProxyUser`.

    Taken from `VProxyProcessorPool::VgetProcessor`, set up with `VsetRemoteCommand`
    and started with `VstartProcessor`; after that the pool owns it and nobody
    touches it. The set-up takes a hold on the proxy, which the worker lets go when
    its command has returned, so a proxy its manager gave up lives until then.

    While the pool has all its threads busy it hands out a waiting worker instead: set
    up and started the same way, it only holds its command in the pool's queue, and a
    worker thread that has run its own command runs the next waiting one before it
    ends.

    In place of a numbered command a worker may hold a task of the proxy (a step the
    proxy hands the pool for later, `VProxyProcessorPool::VscheduleTask`); it runs the
    same way, between the same calls.
*/
class VProxyProcessor : public juce::Thread
{
public:
    static constexpr int idleLimitMs = 30000;

    VProxyProcessor();
    ~VProxyProcessor() override;

    /** Stores the proxy (taking a hold on it) and the command, copies the arguments
        into the first slots in order and sets the count; later slots keep what they
        held. A count above 8 is stored as it is and refused by `run`. */
    void VsetRemoteCommand (VBaseProxy* proxy, int32_t command, const VRemoteArguments& arguments);
    /** The same for a task in place of a command: `task` runs once instead of
        `VperformRemoteCommand`; `dropped` (when given) is called instead when the task
        will never run. */
    void VsetTask (VBaseProxy* proxy, std::function<void()> task, std::function<void()> dropped);
    /** Starts the thread, waiting for the end of a previous run first. */
    bool VstartProcessor();

    void run() override;

    /** True for a worker that holds a command for the queue and never runs a thread. */
    bool VisWaiting() const noexcept                { return waiting; }

    bool VisBusy() const noexcept                   { return busy.load(); }
    void VsetBusy (bool flag) noexcept              { busy = flag; }
    void VresetIdleCountdown() noexcept             { idleCountdown = idleLimitMs; }
    /** 1000 ms less; true when the countdown is now 0 or less. */
    bool VcountDownIdle() noexcept                  { return (idleCountdown -= 1000) <= 0; }
    int32_t VgetIdleCountdown() const noexcept      { return idleCountdown.load(); }
    int32_t VgetArgumentCount() const noexcept      { return argumentCount; }
    /** The value held in an argument slot (0..7). */
    juce::var VgetArgument (int slot) const         { return slot >= 0 && slot < 8 ? arguments[slot] : juce::var(); }

private:
    friend class VProxyProcessorPool;

    /** Runs the stored command once and lets the proxy go. */
    void vrunCommand();
    /** Takes over the command of a waiting worker (which is left empty). */
    void vtakeCommandOf (VProxyProcessor& waitingWorker);
    /** Lets the proxy of a command that will not run go (a task's `dropped` first). */
    void vdropCommand();
    /** True when the stored command's proxy was given up by its manager. */
    bool visForGivenUpProxy() const noexcept;
    /** What the worker holds, for a report: the command (or "a task") and the proxy's
        class. Read under the pool's lock, or before the thread starts. */
    juce::String vdescribeCommand() const;

    VProxyProcessorPool* pool = nullptr;   ///< the pool that handed it out (null: none)
    bool waiting = false;
    VBaseProxy* proxy = nullptr;
    const char* proxyKind = nullptr;   ///< the proxy's class, kept for reports
    bool holdsTask = false;            ///< a task in place of a numbered command
    int32_t command = 0;
    int32_t argumentCount = 0;
    juce::var arguments[VBaseProxy::maxRemoteArguments];
    std::function<void()> task, dropped;
    std::atomic<int32_t> idleCountdown { -1 };
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProxyProcessor)
};

/**
    The process-wide pool of proxy workers. A hand-out takes the worker idle longest,
    or a new one while fewer than `maximumWorkers` threads exist; past that it hands
    out a waiting worker, whose command waits in the pool's queue (oldest first, at
    most `maximumWaiting`; past that the oldest goes, logged) until a worker thread
    has run its own. On each network-timer tick (message thread) it takes finished
    workers back to the idle list, starts commands still waiting on idle workers, and
    deletes workers that stayed idle for 30 ticks. A waiting command whose proxy its
    manager gave up (a device gone from the view) is dropped without a run, so the
    queue holds no proxy that nothing else wants. Deleting the pool drops the waiting
    commands, asks every worker's thread to exit (so that pauses inside commands end
    early), waits until every running command has returned, then deletes every worker.

    `VgetProcessor` may be called from any thread; one lock guards the lists and the
    queue and is never held while a thread is waited for.
*/
class VProxyProcessorPool : public VNetworkTimerListener
{
public:
    static constexpr int defaultMaximumWorkers = 16;
    static constexpr int defaultMaximumWaiting = 4096;

    /** A pool; the process-wide one joins the network timer, tests may tick by hand. */
    explicit VProxyProcessorPool (bool joinNetworkTimer, int maximumWorkers = defaultMaximumWorkers,
                                  int maximumWaiting = defaultMaximumWaiting);
    ~VProxyProcessorPool() override;

    /** The process-wide pool, created (and registered with the network timer) on first use. */
    static VProxyProcessorPool* VgetInstance();
    /** The process-wide pool when it exists. */
    static VProxyProcessorPool* VfindInstance();
    /** Deletes the process-wide pool (waits for running commands). */
    static void VdeleteInstance();

    /** For test drivers, which must not go on while a worker of an earlier test still
        runs: when a deletion has waited `boundMs` for a worker, `overrun` is called once
        with what that worker runs (it may end the process); the deletion then waits on.
        A bound of -1 (the default) sets no watch. */
    static void VwatchDeletions (int boundMs, std::function<void (const juce::String& running)> overrun);

    /** A worker marked busy and not started (a waiting one when every thread is in
        use); never null. */
    VProxyProcessor* VgetProcessor();

    /** Runs `task` for `proxy` on a worker once `delayMs` have passed on `clock` (null:
        the system's), looked at on each tick (see the class comment); takes a hold on
        the proxy until then. `dropped` (when given) is called instead when the task will
        not run. Any thread. */
    void VscheduleTask (VBaseProxy* proxy, int delayMs, std::shared_ptr<VNetworkClock> clock,
                        std::function<void()> task, std::function<void()> dropped = {});

    /** The pool whose worker thread calls, else the process-wide one: a step that a
        command schedules stays in its own pool, even while that pool is being deleted. */
    static VProxyProcessorPool* VgetPoolOfCaller();

    /** The tick: takes finished workers back, retires idle ones, starts the tasks due. */
    void VnetworkTimerCallback() override;

    int VgetActiveCount() const;
    int VgetIdleCount() const;
    /** Commands and due tasks waiting for a worker thread. */
    int VgetWaitingCount() const;
    /** Tasks waiting for their time. */
    int VgetScheduledCount() const;
    /** Worker threads running a command or task now. */
    int VgetBusyCount() const;
    /** Worker threads (active and idle). */
    int VgetWorkerCount() const;
    int VgetMaximumWorkers() const noexcept   { return maximumWorkers; }
    /** Workers constructed so far (tests). */
    int VgetCreatedCount() const noexcept { return created.load(); }
    /** Whether the worker is one of the pool's idle workers (tests). */
    bool VisIdle (const VProxyProcessor* worker) const;

private:
    friend class VProxyProcessor;

    /** A started waiting worker: its command joins the queue, or runs at once on an
        idle worker when one is there. */
    bool vqueueCommand (VProxyProcessor* waitingWorker);
    /** A worker thread that ran its command takes the next waiting one (true), or is
        marked not busy in the same step (false). */
    bool vtakeNextCommand (VProxyProcessor& worker);
    /** Under `lock`: starts waiting commands on idle workers. The waiting workers
        emptied (or whose proxy was given up) go to `emptied`, to be dropped and deleted
        without the lock. */
    void vstartWaitingOnIdle (juce::Array<VProxyProcessor*>& emptied);
    /** Under `lock`: takes the waiting commands of proxies given up out of the queue. */
    void vtakeGivenUpCommands (juce::Array<VProxyProcessor*>& taken);
    /** Under `lock`: moves the tasks whose time has come to the tasks waiting for a
        thread (those of proxies given up, and the oldest past the bound, to `taken`);
        the number dropped past the bound. */
    int vtakeDueTasks (juce::Array<VProxyProcessor*>& taken);
    /** Under `lock`: starts due tasks on new threads while no command waits and there
        is room for a thread. */
    void vstartDueTasksOnNewThreads (juce::Array<VProxyProcessor*>& emptied);
    /** Under `lock`: puts a worker on a command or task that waited in `holder`. */
    void vstartOn (VProxyProcessor* worker, VProxyProcessor* holder);
    /** Waits for a worker's thread to end, calling the deletion watch's overrun once
        its bound has passed since `watchedSince` (see `VwatchDeletions`). */
    void vwaitForWorker (VProxyProcessor& worker, juce::uint32 watchedSince);

    struct ScheduledTask
    {
        VProxyProcessor* holder;
        std::shared_ptr<VNetworkClock> clock;
        juce::int64 dueMs;
    };

    const bool joinedTimer;
    const int maximumWorkers;
    const int maximumWaiting;
    juce::CriticalSection lock;
    juce::Array<VProxyProcessor*> activeProcessors;
    juce::Array<VProxyProcessor*> idleProcessors;
    std::deque<VProxyProcessor*> waitingCommands;
    /** Tasks whose time has come, waiting for a thread after every waiting command. */
    std::deque<VProxyProcessor*> waitingTasks;
    std::deque<ScheduledTask> scheduledTasks;
    bool closing = false;
    std::atomic<int> created { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProxyProcessorPool)
};
