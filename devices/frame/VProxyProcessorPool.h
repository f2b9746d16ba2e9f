#pragma once

#include "devices/frame/VBaseProxy.h"
#include "net/VNetworkTimerListener.h"

#include <juce_core/juce_core.h>
#include <atomic>

/**
    A worker thread ("Proxy_Processor") that runs one remote command of one proxy per
    start: the proxy's `VperformRemoteCommand` with the stored command and the first
    `argumentCount` arguments, between `VaddProxyUser` and `VremoveProxyUser`.

    Taken from `VProxyProcessorPool::VgetProcessor`, set up with `VsetRemoteCommand`
    and started with `VstartProcessor`; after that the pool owns it and nobody
    touches it. The set-up takes a hold on the proxy, which the worker lets go when
    its command has returned, so a proxy its manager gave up lives until then.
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
    /** Starts the thread, waiting for the end of a previous run first. */
    bool VstartProcessor();

    void run() override;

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
    VBaseProxy* proxy = nullptr;
    int32_t command = 0;
    int32_t argumentCount = 0;
    juce::var arguments[VBaseProxy::maxRemoteArguments];
    std::atomic<int32_t> idleCountdown { -1 };
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProxyProcessor)
};

/**
    The process-wide pool of proxy workers. It has no upper limit: a hand-out takes
    the worker idle longest, or a new one. On each network-timer tick (message thread)
    it takes finished workers back to the idle list and deletes workers that stayed
    idle for 30 ticks. Deleting the pool asks every worker's thread to exit (so that
    pauses inside commands end early), waits until every running command has
    returned, then deletes every worker.

    `VgetProcessor` may be called from any thread; one lock guards both lists and is
    never held while a thread is waited for.
*/
class VProxyProcessorPool : public VNetworkTimerListener
{
public:
    /** A pool; the process-wide one joins the network timer, tests may tick by hand. */
    explicit VProxyProcessorPool (bool joinNetworkTimer);
    ~VProxyProcessorPool() override;

    /** The process-wide pool, created (and registered with the network timer) on first use. */
    static VProxyProcessorPool* VgetInstance();
    /** The process-wide pool when it exists. */
    static VProxyProcessorPool* VfindInstance();
    /** Deletes the process-wide pool (waits for running commands). */
    static void VdeleteInstance();

    /** A worker marked busy and not started; never null. */
    VProxyProcessor* VgetProcessor();

    /** The tick: takes finished workers back, retires idle ones. */
    void VnetworkTimerCallback() override;

    int VgetActiveCount() const;
    int VgetIdleCount() const;
    /** Workers constructed so far (tests). */
    int VgetCreatedCount() const noexcept { return created.load(); }
    /** Whether the worker is one of the pool's idle workers (tests). */
    bool VisIdle (const VProxyProcessor* worker) const;

private:
    const bool joinedTimer;
    juce::CriticalSection lock;
    juce::Array<VProxyProcessor*> activeProcessors;
    juce::Array<VProxyProcessor*> idleProcessors;
    std::atomic<int> created { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProxyProcessorPool)
};
