#pragma once

#include "dante/VDanteListenerList.h"
#include "dante/VDanteListeners.h"
#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VDanteProcessDevice;
struct dapi_env;
struct aud_runtime;
struct aud_fdsets;
struct db_browse;
struct db_browse_config;
struct db_node;
using aud_error = uint32_t;

/**
    The Dante processing thread ("Dante Processing Thread"), the one thread that drives
    the Dante control library: it waits on the library's sockets in 50 ms steps, so every
    library callback, every `VDanteProcessorListener` call and every routing and ConMon
    result runs on it. It owns the browse handle (and its configuration), turns browse
    node changes into processor-listener calls, sends one queued request per quiet turn,
    and about once a second runs the request time-out sweeps.

    The library takes no lock, so no other thread may call it while the loop runs.
    Callers on other threads hand their library work over with `VrunOnProcessingThread`:
    the loop runs it, in the order given, at the start of its next turn. While the loop
    does not run (not started yet, or ended after a ConMon failure) the work runs at once
    on the caller's thread; an ending loop runs what is left before it ends.

    The four work queues point to process devices without owning them: a device that
    is forgotten leaves them (`VremoveFromAllQueues`) before it is deleted. Producers
    run on any thread; the queues have one lock, never held while a request is sent.

    The environment, runtime and browse are set on the message thread before the thread
    starts (the base object's routing-service initialisation) and torn down after it
    stopped (`VdeleteBrowse`).
*/
class VDanteBrowseProcessor : public juce::Thread
{
public:
    /** Actions of the delayed queue. */
    enum VDelayedAction : int32_t
    {
        capabilityQuery = 0,
        openRoutingDevice = 1
    };

    static constexpr int delayedActionMs = 100;
    /** The longest wait of one turn. */
    static constexpr int turnWaitMs = 50;
    /** The sweep runs when more than this has passed since the last one. */
    static constexpr int sweepIntervalMs = 950;

    struct VDelayedEntry
    {
        VDanteProcessDevice* device;
        juce::int64 dueTime;
        int32_t action;
    };

    struct VConMonQuery
    {
        VDanteProcessDevice* device;
        uint16_t messageType;
    };

    static VDanteBrowseProcessor& VgetInstance();
    /** True when the instance exists (without creating it). */
    static bool VhasInstance();
    /** Deletes the instance; it must have stopped (its thread is stopped first here). */
    static void VdeleteInstance();

    VDanteBrowseProcessor();
    ~VDanteBrowseProcessor() override;

    /** The clock of the due times, of the sweep and of the layer's other waits (the
        system clock by default). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** The clock's milliseconds now. */
    juce::int64 VgetTime() const { return vclockShared()->VgetMilliseconds(); }

    void VaddDanteProcessorListener (VDanteProcessorListener* listener)    { listeners.Vadd (listener); }
    void VremoveDanteProcessorListener (VDanteProcessorListener* listener) { listeners.Vremove (listener); }

    // ------------------------------------------------------------------------------
    // Set-up and tear-down (message thread, while the thread does not run)

    void VsetEnvironment (dapi_env* environment, aud_runtime* runtime);
    dapi_env* VgetEnvironment() const noexcept  { return environment; }
    aud_runtime* VgetRuntime() const noexcept   { return runtime; }

    /** Makes the browse for every browse type with its configuration and callbacks and
        starts it; `prepare` (tests) may change the browse before it starts. The result
        of the start; the handle stays even when the start failed. */
    aud_error VstartBrowse (const std::function<void (db_browse*)>& prepare);
    /** Stops and deletes the browse and frees its configuration. */
    void VdeleteBrowse();
    db_browse* VgetBrowse() const noexcept                { return browse; }
    const db_browse_config* VgetBrowseConfig() const noexcept { return browseConfig.get(); }

    /** Starts the thread; from here on work handed over waits for the loop. False (and
        nothing runs) when the thread could not start. */
    bool VstartProcessing();
    /** Sets the stop flag: the loop ends at its next check. Any thread. */
    void VrequestStop();
    bool VisStopRequested() const noexcept { return stopFlag.load(); }

    // ------------------------------------------------------------------------------
    // Handing work to the processing thread

    /** Runs `work` on the processing thread at the start of its next turn, after the
        work handed over before it; at once on the caller's thread when that is the
        processing thread or when the loop does not run. */
    void VrunOnProcessingThread (std::function<void()> work);
    /** True on the processing thread while its loop runs. */
    bool VisProcessingThread() const;
    /** True while the loop runs (it takes work handed over). */
    bool VisLoopRunning() const;

    // ------------------------------------------------------------------------------
    // Queues

    /** Appends the action for the device, due 100 ms from now. */
    void VqueueDelayedDeviceAction (VDanteProcessDevice* device, int32_t action);
    void VqueueConMonQuery (VDanteProcessDevice* device, uint16_t messageType);
    void VqueueKeepAliveRegistration (VDanteProcessDevice* device);
    void VqueuePing (VDanteProcessDevice* device);
    /** Removes every ping entry of the device. */
    void VremoveFromPingQueue (VDanteProcessDevice* device);
    /** Removes every entry of the device from all four queues. */
    void VremoveFromAllQueues (VDanteProcessDevice* device);

    // Snapshots of the queues, taken under the queue lock.
    std::vector<VDelayedEntry> VgetDelayedQueue() const;
    std::vector<VConMonQuery> VgetConMonQueryQueue() const;
    std::vector<VDanteProcessDevice*> VgetKeepAliveQueue() const;
    std::vector<VDanteProcessDevice*> VgetPingQueue() const;

    // ------------------------------------------------------------------------------
    // The loop and its steps (the processing thread; tests call the steps alone)

    void run() override;

    /** One turn of the loop: the work handed over, the socket step (or a 50 ms pause on
        the clock, which a stop request ends, when there is no socket), the work step or a background update when the browse
        was quiet, and the sweep when more than 950 ms passed since the last one. False
        when the loop is to end (stop flag or stop request). */
    bool VrunTurn();

    /** The work step: takes the first applicable entry of the delayed, keepalive,
        ping and ConMon query queues (in that order), removes it and sends its request;
        false when no queue had work. */
    bool VprocessNextQueuedRequest();

    /** The sweep: the ConMon and routing request time-outs, the retry of stalled
        routing devices, and the restart of browses a DNS-SD error ended. */
    void VrunSweep();

    /** One socket step: the runtime's sockets into `sets`, a wait of at most 50 ms
        (`poll`: sockets of any number; a hang-up or an error is ready, a descriptor
        that is not open is logged and its handlers removed while the others are
        served) and the processing of what is ready. Without sockets, when the runtime
        fails or when the wait itself fails, `waited` stays false; the caller pauses. The library error of the step (an
        empty set maps the system's last error). */
    static aud_error VprocessSocketStep (aud_runtime* runtime, aud_fdsets& sets, bool* waited = nullptr);

    // ------------------------------------------------------------------------------
    // Browse callbacks (installed on the browse; run inside the socket processing)

    static void VdanteBrowseNodeChangedHandler (db_browse* browse, const db_node* node, int change);
    static void VdanteBrowseNetworkChangedHandler (db_browse* browse);
    static void VdanteBrowseSocketsChangedHandler (db_browse* browse);

    /** How many sweeps the loop has run (tests and diagnostics). */
    int VgetSweepCount() const noexcept { return sweeps.load(); }

    /** Set by a browse callback in the current turn (tests and diagnostics). */
    bool VhadBrowseActivity() const noexcept { return browseActivity; }

private:
    // Set-up
    dapi_env* environment = nullptr;
    aud_runtime* runtime = nullptr;
    std::unique_ptr<db_browse_config> browseConfig;
    db_browse* browse = nullptr;
    std::atomic<bool> stopFlag { false };
    // Written by the browse callbacks, read and cleared by the loop: processing thread.
    bool socketsChanged = false;
    bool browseActivity = false;
    bool emptyReported = false;
    juce::int64 lastSweepTime = -1;     // -1: taken at the first turn
    std::atomic<int> sweeps { 0 };

    // Queues
    mutable juce::CriticalSection queueLock;
    std::vector<VConMonQuery> conMonQueries;
    std::vector<VDanteProcessDevice*> keepAliveRegistrations;
    std::vector<VDanteProcessDevice*> pings;
    std::vector<VDelayedEntry> delayedActions;
    VDanteListenerList<VDanteProcessorListener> listeners;
    std::shared_ptr<VNetworkClock> clock;

    // Work handed over by other threads
    mutable std::mutex workLock;
    std::deque<std::function<void()>> handedOver;
    bool loopRunning = false;
    std::atomic<juce::Thread::ThreadID> loopThread { nullptr };

    std::shared_ptr<VNetworkClock> vclockShared() const;
    /** Runs the work handed over so far; with `last`, until none is left and the loop
        takes no more. */
    void vrunHandedOverWork (bool last);
    void vsetLoopRunning (bool running);
    void vhandleNodeChanged (const db_node* node, int change);

    JUCE_DECLARE_NON_COPYABLE (VDanteBrowseProcessor)
};
