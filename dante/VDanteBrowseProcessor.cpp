/*
 * Runs the processing thread that drives the Dante library: each turn does handed-over work, waits
 * briefly on the library's sockets, then sends at most one queued device request, with a periodic
 * sweep for time-outs and retries. Library events reach the object through static browse
 * callbacks, which find it by the browse context and pass device changes on to the listeners.
 * Other threads put work or requests into queues; `workLock` guards the handed-over work and
 * `loopRunning`, `queueLock` the device queues and the clock. The environment and the browse have
 * to be set before the thread starts, and the thread has to end before the browse is deleted.
 */
#include "dante/VDanteBrowseProcessor.h"

#include "core/VLog.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRequestTable.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/VDanteText.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/db/db_browse.h"
#include "dante/library/db/db_network.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace
{
    // Keeps the order of the entries that stay, which matters because the queues are served from
    // the front. Takes no lock itself, so the caller holds `queueLock`.
    template <typename Container, typename Predicate>
    void danteBrowseEraseIf (Container& queue, Predicate predicate)
    {
        queue.erase (std::remove_if (queue.begin(), queue.end(), predicate), queue.end());
    }

    // The texts here go straight into a log line, so an unexpected value gives a marked text
    // rather than null.
    const char* danteBrowseNodeText (uint32_t kind)
    {
        switch (kind)
        {
            case DB_NODE_DEVICE:  return "Device Node";
            case DB_NODE_CHANNEL: return "Channel Node";
            case DB_NODE_LABEL:   return "Label Node";
            default:              return "*** Unknown Node ***";
        }
    }

    const char* danteBrowseChangeText (int change)
    {
        switch (change)
        {
            case DB_NODE_ADDED:    return "ADDED";
            case DB_NODE_MODIFIED: return "MODIFIED";
            case DB_NODE_REMOVED:  return "REMOVED";
            default:               return "*** Unknown Change ***";
        }
    }

    /** The name of the device a device, channel or label node belongs to ("" else). */
    juce::String danteBrowseNodeDeviceName (const db_node* node)
    {
        // Stays null for an unknown kind and for a channel or label whose link to its parent is
        // missing; the result is then the empty name, which the caller logs and looks up like any
        // other.
        const db_device* device = nullptr;
        switch (node->kind)
        {
            case DB_NODE_DEVICE:  device = node->device; break;
            case DB_NODE_CHANNEL: device = node->channel != nullptr ? node->channel->device : nullptr; break;
            case DB_NODE_LABEL:
                device = node->label != nullptr && node->label->channel != nullptr ? node->label->channel->device : nullptr;
                break;
            default: break;
        }
        if (device == nullptr)
            return {};
        return VdanteText (device->name, sizeof (device->name));
    }

    // The context is the `this` pointer that `VstartBrowse` stores in the browse before it sets
    // the callbacks. The callbacks are static and have no other way back to the object.
    VDanteBrowseProcessor* danteBrowseOwner (db_browse* browse)
    {
        return static_cast<VDanteBrowseProcessor*> (db_browse_get_context (browse));
    }
}

VDanteBrowseProcessor& VDanteBrowseProcessor::VgetInstance()
{
    return VDanteInstanceSlot<VDanteBrowseProcessor>::Vget();
}

bool VDanteBrowseProcessor::VhasInstance()
{
    return VDanteInstanceSlot<VDanteBrowseProcessor>::Vfind() != nullptr;
}

void VDanteBrowseProcessor::VdeleteInstance()
{
    VDanteInstanceSlot<VDanteBrowseProcessor>::Vdelete();
}

VDanteBrowseProcessor::VDanteBrowseProcessor()
    : juce::Thread ("Dante Processing Thread")
{
}

VDanteBrowseProcessor::~VDanteBrowseProcessor()
{
    // Whoever deletes the object stops its thread first; this is the last guard.
    VrequestStop();
    // The loop uses `browse` on its own thread, so the thread is stopped before the browse is
    // deleted.
    stopThread (10000);
    VdeleteBrowse();
}

void VDanteBrowseProcessor::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock guard (queueLock);
    clock = std::move (newClock);
}

std::shared_ptr<VNetworkClock> VDanteBrowseProcessor::vclockShared() const
{
    // Hands out a shared pointer rather than a reference: the loop sleeps on the clock without
    // holding the lock, and a `VsetClock` call in the meantime must not destroy the clock it is
    // using.
    const juce::ScopedLock guard (queueLock);
    return clock != nullptr ? clock : VNetworkClock::VgetSharedSystemClock();
}

// ----------------------------------------------------------------------------------
// Set-up and tear-down

void VDanteBrowseProcessor::VsetEnvironment (dapi_env* newEnvironment, aud_runtime* newRuntime)
{
    // `run` reads both members without a lock and refuses to loop if either is null, so they are
    // set before `VstartProcessing`.
    environment = newEnvironment;
    runtime = newRuntime;
}

aud_error VDanteBrowseProcessor::VstartBrowse (const std::function<void (db_browse*)>& prepare)
{
    // A second start replaces the earlier browse instead of leaking it. If the start at the end
    // fails, the error is returned but the browse object stays in place until `VdeleteBrowse`.
    VdeleteBrowse();
    const aud_error made = db_browse_new (environment, 0xFF, &browse);
    if (made != AUD_SUCCESS)
    {
        browse = nullptr;
        return made;
    }
    // Held as a member so that it outlives this call; `VdeleteBrowse` releases it after the browse
    // that was started with it.
    browseConfig = std::make_unique<db_browse_config>();
    db_browse_config_init (browseConfig.get());
    // Context and callbacks are in place before the browse starts, so that its first events
    // already find their owner.
    db_browse_set_context (browse, this);
    // The lambda captures nothing, which lets it convert to a plain function pointer; it is there
    // to turn the library's change enum into the handler's `int`.
    db_browse_set_node_changed_callback (browse, [] (db_browse* b, const db_node* node, db_node_change change) {
        VdanteBrowseNodeChangedHandler (b, node, (int) change);
    });
    db_browse_set_network_changed_callback (browse, VdanteBrowseNetworkChangedHandler);
    db_browse_set_sockets_changed_callback (browse, VdanteBrowseSocketsChangedHandler);
    if (prepare)
        prepare (browse);
    return db_browse_start_config (browse, browseConfig.get());
}

void VDanteBrowseProcessor::VdeleteBrowse()
{
    // May be called without a browse or twice in a row, because the pointer is cleared after the
    // delete. `VstartBrowse` and the destructor both rely on that.
    if (browse != nullptr)
    {
        db_browse_stop (browse);
        db_browse_delete (browse);
        browse = nullptr;
    }
    browseConfig.reset();
}

void VDanteBrowseProcessor::VrequestStop()
{
    // The flag is set before the wake-up, so a woken loop finds it. `notify` ends a pause of the
    // thread but not a socket wait, which runs out by itself after at most `turnWaitMs`.
    stopFlag = true;
    notify();
}

// ----------------------------------------------------------------------------------
// Work handed over

void VDanteBrowseProcessor::VrunOnProcessingThread (std::function<void()> work)
{
    if (! work)
        return;
    // On the processing thread the work runs at once, inside the call. Queuing it there would put
    // it off to a later turn, although the caller may count on it being done.
    if (juce::Thread::getCurrentThreadId() != loopThread.load())
    {
        std::lock_guard<std::mutex> guard (workLock);
        // Test and push share one lock with the final drain, which clears `loopRunning` only when
        // it finds the queue empty. So work is either queued in time to be drained or run here by
        // the caller; it cannot be left behind in the queue.
        if (loopRunning)
        {
            handedOver.push_back (std::move (work));
            return;
        }
    }
    // Reached with the lock released, so the work may itself hand over more work without a
    // deadlock.
    work();
}

bool VDanteBrowseProcessor::VisProcessingThread() const
{
    // Differs from `VisLoopRunning`, which is already true between `VstartProcessing` and the
    // first line of `run`, while no thread id is known yet.
    return loopThread.load() != nullptr && juce::Thread::getCurrentThreadId() == loopThread.load();
}

bool VDanteBrowseProcessor::VisLoopRunning() const
{
    std::lock_guard<std::mutex> guard (workLock);
    return loopRunning;
}

void VDanteBrowseProcessor::vsetLoopRunning (bool running)
{
    std::lock_guard<std::mutex> guard (workLock);
    loopRunning = running;
}

void VDanteBrowseProcessor::vrunHandedOverWork (bool last)
{
    for (;;)
    {
        // The queue is swapped out under the lock and run without it, so other threads can go on
        // handing work over while a long piece runs.
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> guard (workLock);
            if (handedOver.empty())
            {
                // From here on work runs on the threads that hand it over.
                if (last)
                    loopRunning = false;
                return;
            }
            batch.swap (handedOver);
        }
        for (auto& work : batch)
        {
            // One piece of work that throws a standard exception is logged and the rest of the
            // batch still runs; without this the exception would leave the thread's `run`.
            try
            {
                work();
            }
            catch (const std::exception& e)
            {
                VUtility::VlogMessageString (1, juce::String ("VDanteBrowseProcessor->run: Work failed: ") + e.what());
            }
        }
        // A normal turn runs one batch, so that a steady flow of new work cannot keep the loop
        // from its sockets. The final drain repeats until the queue is empty, since no later turn
        // would pick up the rest.
        if (! last)
            return;
    }
}

// ----------------------------------------------------------------------------------
// Queues

void VDanteBrowseProcessor::VqueueDelayedDeviceAction (VDanteProcessDevice* device, int32_t action)
{
    const juce::ScopedLock guard (queueLock);
    auto& time = clock != nullptr ? *clock : VNetworkClock::VgetSystemClock();
    // All entries get the same delay, so appending keeps the queue in order of due time as long as
    // the clock does not go back. An entry queued at 1000 is due at 1000 + `delayedActionMs`.
    // `VprocessNextQueuedRequest` depends on this order, as it looks at the front entry alone.
    delayedActions.push_back ({ device, time.VgetMilliseconds() + delayedActionMs, action });
}

void VDanteBrowseProcessor::VqueueConMonQuery (VDanteProcessDevice* device, uint16_t messageType)
{
    const juce::ScopedLock guard (queueLock);
    // Duplicates are not filtered: a query queued twice is sent twice, in two separate turns.
    conMonQueries.push_back ({ device, messageType });
}

void VDanteBrowseProcessor::VqueueKeepAliveRegistration (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    keepAliveRegistrations.push_back (device);
}

void VDanteBrowseProcessor::VqueuePing (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    pings.push_back (device);
}

void VDanteBrowseProcessor::VremoveFromPingQueue (VDanteProcessDevice* device)
{
    const juce::ScopedLock guard (queueLock);
    danteBrowseEraseIf (pings, [device] (VDanteProcessDevice* d) { return d == device; });
}

void VDanteBrowseProcessor::VremoveFromAllQueues (VDanteProcessDevice* device)
{
    // The queues hold bare pointers and own nothing, so this has to run before a device is
    // destroyed. One lock covers all four queues, so no other thread sees the device half removed.
    // A new device queue has to be added here too.
    const juce::ScopedLock guard (queueLock);
    danteBrowseEraseIf (pings, [device] (VDanteProcessDevice* d) { return d == device; });
    danteBrowseEraseIf (keepAliveRegistrations, [device] (VDanteProcessDevice* d) { return d == device; });
    danteBrowseEraseIf (conMonQueries, [device] (const VConMonQuery& q) { return q.device == device; });
    danteBrowseEraseIf (delayedActions, [device] (const VDelayedEntry& e) { return e.device == device; });
}

std::vector<VDanteBrowseProcessor::VDelayedEntry> VDanteBrowseProcessor::VgetDelayedQueue() const
{
    const juce::ScopedLock guard (queueLock);
    // Returns a copy taken under the lock. The device pointers in it are the queue's own and do
    // not keep the devices alive.
    return delayedActions;
}

std::vector<VDanteBrowseProcessor::VConMonQuery> VDanteBrowseProcessor::VgetConMonQueryQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return conMonQueries;
}

std::vector<VDanteProcessDevice*> VDanteBrowseProcessor::VgetKeepAliveQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return keepAliveRegistrations;
}

std::vector<VDanteProcessDevice*> VDanteBrowseProcessor::VgetPingQueue() const
{
    const juce::ScopedLock guard (queueLock);
    return pings;
}

// ----------------------------------------------------------------------------------
// The work step

bool VDanteBrowseProcessor::VprocessNextQueuedRequest()
{
    // Takes one entry per call, by priority: a delayed action that is due, then keepalive
    // registrations, pings and ConMon queries. Lower queues wait until the higher ones are empty.
    // The result tells whether an entry was taken, not whether its request succeeded.
    enum class Work { delayed, keepAlive, ping, conMonQuery };
    Work work;
    VDanteProcessDevice* device = nullptr;
    int32_t action = 0;
    uint16_t messageType = 0;
    {
        // The entry is taken under the lock; its request is sent without it, so a
        // producer never waits for a send (a reservation may wait for a free slot).
        const juce::ScopedLock guard (queueLock);
        auto& time = clock != nullptr ? *clock : VNetworkClock::VgetSystemClock();
        // An entry without a device would block its queue for ever: it is dropped.
        danteBrowseEraseIf (keepAliveRegistrations, [] (VDanteProcessDevice* d) { return d == nullptr; });
        danteBrowseEraseIf (pings, [] (VDanteProcessDevice* d) { return d == nullptr; });
        danteBrowseEraseIf (conMonQueries, [] (const VConMonQuery& q) { return q.device == nullptr; });
        danteBrowseEraseIf (delayedActions, [] (const VDelayedEntry& e) { return e.device == nullptr; });

        // A front entry that is not yet due does not hold up the other queues. With a due time of
        // 1500, a call at 1400 goes on to the keepalive queue and a call at 1500 takes the entry.
        if (! delayedActions.empty() && delayedActions.front().dueTime <= time.VgetMilliseconds())
        {
            work = Work::delayed;
            device = delayedActions.front().device;
            action = delayedActions.front().action;
            // The entry leaves the queue before its request is sent, so a send that queues the
            // same device again adds a fresh entry that is not erased afterwards.
            delayedActions.erase (delayedActions.begin());
        }
        else if (! keepAliveRegistrations.empty())
        {
            work = Work::keepAlive;
            device = keepAliveRegistrations.front();
            keepAliveRegistrations.erase (keepAliveRegistrations.begin());
        }
        else if (! pings.empty())
        {
            work = Work::ping;
            device = pings.front();
            pings.erase (pings.begin());
        }
        else if (! conMonQueries.empty())
        {
            work = Work::conMonQuery;
            device = conMonQueries.front().device;
            messageType = conMonQueries.front().messageType;
            conMonQueries.erase (conMonQueries.begin());
        }
        else
        {
            return false;
        }
    }

    // `device` is used here without the lock. It stays valid because devices are removed on the
    // processing thread, the same thread that makes this call while the loop runs.
    switch (work)
    {
        case Work::delayed:
            // An action that is neither of the two is dropped without a send, yet the call still
            // returns true and uses up the turn's request.
            if (action == capabilityQuery)
                VDanteRouteProcessor::VgetInstance().VsendRoutingCapabilitiesQurey (device);
            else if (action == openRoutingDevice)
                VDanteRouteProcessor::VgetInstance().VopenDevice (device);
            break;
        case Work::keepAlive:   VDanteConmonProcessor::VgetInstance().VregisterDeviceKeepAliveMessage (device); break;
        case Work::ping:        VDanteRouteProcessor::VgetInstance().VpingDevice (device, false); break;
        case Work::conMonQuery: VDanteConmonProcessor::VgetInstance().VsendConMonQuery (device, messageType); break;
    }
    return true;
}

// ----------------------------------------------------------------------------------
// The sweep

void VDanteBrowseProcessor::VrunSweep()
{
    // Called from `VrunTurn`, so these checks share the processing thread with the sends and
    // replies and need no thread of their own.
    VDanteConmonProcessor::VgetInstance().vcheckRequestTimeOut();
    VDanteRouteProcessor::VgetInstance().vcheckRequestTimeOut();
    VDanteProcessDeviceList::VgetInstance().VretryStalledRoutingDevices();
    // A browse that a DNS-SD daemon's departure ended would otherwise stay dead until
    // Dante is restarted: it is started again here, at most once a sweep.
    if (browse != nullptr)
        db_browse_restart_failed (browse, nullptr);
}

// ----------------------------------------------------------------------------------
// The loop

aud_error VDanteBrowseProcessor::VprocessSocketStep (aud_runtime* stepRuntime, aud_fdsets& sets, bool* waited)
{
    // Cleared first, so that each early return below reports that no wait took place. It becomes
    // true once the poll has returned without error, even if no socket was ready.
    if (waited != nullptr)
        *waited = false;
    aud_fdsets_clear (&sets);
    aud_time timeout { 1, 0 };
    const aud_error fetched = aud_runtime_get_fdsets (stepRuntime, &sets, &timeout);
    if (fetched != AUD_SUCCESS)
        return fetched;
    // With nothing to watch, the poll is skipped and `waited` stays false, which makes `VrunTurn`
    // do the pausing.
    if (sets.count == 0)
        return aud_error_from_system (errno);

    // The runtime's proposal is replaced: a turn never waits longer than 50 ms. The
    // wait is a `poll`, so that a socket is watched whatever its descriptor's number.
    // A failed wait returns at once, so it counts as no wait: the caller pauses before
    // the next turn rather than spinning. A descriptor that is no longer open does not
    // fail it; the runtime drops it and serves the rest.
    const int ready = aud_fdsets_wait (&sets, turnWaitMs);
    if (ready < 0)
        return aud_error_from_system (errno);
    if (waited != nullptr)
        *waited = true;
    // Also called after a wait that simply ran out (`ready` is 0), not just when a socket has
    // data.
    return aud_runtime_process_fdsets (stepRuntime, &sets);
}

bool VDanteBrowseProcessor::VstartProcessing()
{
    // A stop request left over from an earlier run would otherwise end the new loop before its
    // first turn.
    stopFlag = false;
    // Set before the thread exists: work handed over while it is starting is queued for it and
    // does not run on the caller's thread beside it.
    vsetLoopRunning (true);
    if (startThread())
        return true;
    // No thread: the work handed over meanwhile runs here, and later work at once.
    vrunHandedOverWork (true);
    return false;
}

void VDanteBrowseProcessor::run()
{
    // Comes first, so that code called from here on is recognised as running on the processing
    // thread and its work runs directly instead of being queued.
    loopThread = juce::Thread::getCurrentThreadId();
    // Only this thread's own processing frees request slots: it never waits for one.
    VDanteRequestTable::VsetFullTableWaitOnThisThread (false);
    // Counts the interval from the start of the loop, so the first sweep comes after a full
    // interval and not in the first turn.
    lastSweepTime = vclockShared()->VgetMilliseconds();

    if (environment == nullptr || runtime == nullptr || browseConfig == nullptr || browse == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteBrowseProcessor->run: Cannot start Processing.");
        // Even without a loop, work handed over since `VstartProcessing` is run, and `loopRunning`
        // is cleared so that later work runs on its caller's thread.
        vrunHandedOverWork (true);
        loopThread = nullptr;
        return;
    }

    aud_fdsets sets;
    aud_fdsets_clear (&sets);
    db_browse_get_fdset (browse, &sets);

    auto& conmon = VDanteConmonProcessor::VgetInstance();
    conmon.VsetProcessingThreadRunning (true);
    while (VrunTurn())
    {
    }

    // Drains before the thread id is cleared, so work that hands over further work still counts as
    // being on this thread and runs it in place.
    vrunHandedOverWork (true);
    conmon.VsetProcessingThreadRunning (false);
    loopThread = nullptr;
}

bool VDanteBrowseProcessor::VrunTurn()
{
    // Two ways to stop: JUCE's own exit request from `stopThread` and the flag from
    // `VrequestStop`. Either one ends the loop before the turn does any work.
    if (threadShouldExit() || stopFlag.load())
        return false;
    // A negative time means that no start time has been taken yet. `run` takes one itself, so this
    // serves a turn that is called without it.
    if (lastSweepTime < 0)
        lastSweepTime = vclockShared()->VgetMilliseconds();
    // Cleared before the socket step, whose callbacks set it again when the browse reports
    // something; the request step below reads it. Clearing it later would lose those reports.
    browseActivity = false;
    vrunHandedOverWork (false);

    // A turn without a socket to wait on still pauses (a stop request ends the pause),
    // so the loop never spins; the line is written once for each such spell.
    aud_fdsets sets;
    bool waited = false;
    VprocessSocketStep (runtime, sets, &waited);
    if (! waited)
    {
        if (! emptyReported)
            VUtility::VlogMessage (1, "VDanteBase::VprocessDanteSocket: socket read error or interrupted");
        emptyReported = true;
        // Sleeps on the same clock that times the sweeps, for as long as the socket wait would
        // have taken, so turns keep about the same pace with or without sockets.
        VUtility::VsleepUnlessExitAsked (*vclockShared(), turnWaitMs);
    }
    else
    {
        emptyReported = false;
    }

    if (socketsChanged)
    {
        aud_fdsets browseSets;
        aud_fdsets_clear (&browseSets);
        db_browse_get_fdset (browse, &browseSets);
        socketsChanged = false;
    }

    // One request per quiet turn: none while the browse reports, so that a burst of
    // discovery events is not answered by a burst of requests.
    if (! browseActivity && ! stopFlag.load() && ! VprocessNextQueuedRequest())
        VDanteRouteProcessor::VgetInstance().VsendNextBackgroundUpdateChannelCommand();

    // Taken before the sweep and stored as its time, so the length of a sweep counts towards the
    // next interval. The comparison is strict: a turn exactly `sweepIntervalMs` after the last
    // sweep does not sweep yet.
    const juce::int64 now = vclockShared()->VgetMilliseconds();
    if (now - lastSweepTime > sweepIntervalMs)
    {
        VrunSweep();
        lastSweepTime = now;
        ++sweeps;
    }
    return true;
}

// ----------------------------------------------------------------------------------
// Browse callbacks

void VDanteBrowseProcessor::VdanteBrowseSocketsChangedHandler (db_browse* browse)
{
    if (auto* owner = danteBrowseOwner (browse))
    {
        // The loop acts on this flag after its socket step, outside the callback. `browseActivity`
        // also holds back this turn's device request.
        owner->socketsChanged = true;
        owner->browseActivity = true;
    }
}

void VDanteBrowseProcessor::VdanteBrowseNetworkChangedHandler (db_browse* browse)
{
    if (auto* owner = danteBrowseOwner (browse))
        owner->browseActivity = true;
}

void VDanteBrowseProcessor::VdanteBrowseNodeChangedHandler (db_browse* browse, const db_node* node, int change)
{
    // A missing owner or node is ignored, so `vhandleNodeChanged` can use `node` without a check.
    if (auto* owner = danteBrowseOwner (browse); owner != nullptr && node != nullptr)
        owner->vhandleNodeChanged (node, change);
}

void VDanteBrowseProcessor::vhandleNodeChanged (const db_node* node, int change)
{
    // Set for each node event, including channel and label nodes and devices that are not passed
    // on below, so they too hold back this turn's request.
    browseActivity = true;
    const juce::String deviceName = danteBrowseNodeDeviceName (node);
    VUtility::VlogMessageString (4, "VDanteBrowseProcessor->VdanteBrowseNodeChangedHandler: Device:" + deviceName + "->"
                                        + danteBrowseNodeText (node->kind) + " Changed type: "
                                        + danteBrowseChangeText (change));

    switch (node->kind)
    {
        case DB_NODE_DEVICE:
        {
            // A device already in the list gets its changes passed on whatever its flags say, so a
            // removal is still reported when the node no longer carries the media flag. An unknown
            // device has to carry the flag, which keeps other kinds of device from being taken up.
            const bool known = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (deviceName) != nullptr;
            const bool routing = node->device != nullptr
                              && (db_device_get_flags (node->device) & DB_BROWSE_TYPE_MEDIA_DEVICE) != 0;
            if (known || routing)
                listeners.Vcall ([&deviceName, change] (VDanteProcessorListener& l) {
                    l.VdanteDeviceNodeChangedHandler (deviceName, change);
                });
            break;
        }
        // Logged above but not passed to the listeners.
        case DB_NODE_CHANNEL:
        case DB_NODE_LABEL:
            break;
        default:
            VUtility::VlogMessage (1, "VDanteBrowseProcessor->VdanteBrowseNodeChangedHandler: Unknown Node type detected");
            break;
    }
}
