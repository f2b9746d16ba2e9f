/*
 * Accepts connections on one port and runs a processor for each until the server is stopped. The
 * constructor opens the listening socket, and the thread loop waits on it in short steps, turns
 * each accepted socket into a listed, reported and started processor, and leaves once the stop
 * flag is set. Messages come back on the processors' threads through a gate and go on to the
 * owners. The processor list is shared by the accept thread, the network tick and any sender, so
 * each of them copies or swaps pointers under the server lock and does the slow work after
 * releasing it.
 */
#include "net/VTCPServer.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VSocketUtil.h"
#include "net/VThreadStops.h"

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>

/**
    The road from a server's processors to the server. Processors may outlive the
    server (a retired one waits in the clean-up queue), so they hold this gate rather
    than the server: deleting the server closes the gate, which drops later messages
    and waits for those already inside.
*/
class VTCPServerCallGate : public VServerProcessListener
{
public:
    explicit VTCPServerCallGate (VServerProcessListener& server) : target (&server) {}

    void VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                     juce::MemoryBlock& reply, int& replyLength, bool& flag) override
    {
        // Stays alive for the whole forwarded call, so the calling thread counts as inside until
        // the server's handler has returned.
        Entry entry (*this);
        if (entry.server != nullptr)
            entry.server->VincomingTCPMessageHandler (connectionHandle, message, messageLength, reply, replyLength, flag);
    }

    void VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                     uint32_t sender) override
    {
        Entry entry (*this);
        if (entry.server != nullptr)
            entry.server->VincomingUDPMessageHandler (message, messageLength, result, sender);
    }

    /** Lets no call in from now on and waits (bounded) for the calls inside, except
        one the calling thread itself is in. */
    void Vclose (int waitMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        // Cleared under the lock: a call arriving later finds null and is dropped, while one that
        // has already read the pointer is in `callers` and is waited for below.
        target = nullptr;
        const auto self = std::this_thread::get_id();
        // With callers {A, B} and A closing the gate, the wait ends when B leaves, as only A's own
        // entry remains. Waiting for A as well would use up the whole bound, since A cannot leave
        // while it waits here. An empty list passes at once, and a negative bound counts as 0.
        changed.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, waitMs)),
                          [&] { return std::all_of (callers.begin(), callers.end(),
                                                    [&] (std::thread::id caller) { return caller == self; }); });
    }

private:
    // Marks one call through the gate. The lock is held only to enter and to leave, never during
    // the call itself, so several processors can be inside at the same time.
    struct Entry
    {
        explicit Entry (VTCPServerCallGate& g) : gate (g)
        {
            const std::lock_guard<std::mutex> guard (gate.lock);
            // Reading the target and recording the caller form one step under the lock, so closing
            // the gate cannot slip between them and miss this call.
            server = gate.target;
            if (server != nullptr)
                gate.callers.push_back (std::this_thread::get_id());
        }

        ~Entry()
        {
            // A call that found the gate closed was never recorded, so there is nothing to take
            // back.
            if (server == nullptr)
                return;
            {
                const std::lock_guard<std::mutex> guard (gate.lock);
                // Takes out one entry only: a thread that is inside twice has two entries and
                // still counts as inside after the inner call ends.
                const auto found = std::find (gate.callers.begin(), gate.callers.end(), std::this_thread::get_id());
                if (found != gate.callers.end())
                    gate.callers.erase (found);
            }
            // Sent after the lock is released, so the woken closer can take it straight away and
            // check the callers again.
            gate.changed.notify_all();
        }

        VTCPServerCallGate& gate;
        VServerProcessListener* server = nullptr;
    };

    std::mutex lock;
    std::condition_variable changed;
    // Guarded by `lock`; null once the gate is closed, and never set again.
    VServerProcessListener* target;
    // One entry for each call now inside, guarded by `lock`.
    std::vector<std::thread::id> callers;
};

//==============================================================================
VTCPServer::VTCPServer (int portToListen, int kind, bool& success, const VTCPServerTimings& serverTimings)
    : juce::Thread ("TCP Server Thread :" + juce::String (portToListen))
    , timings (serverTimings)
    , port (portToListen)
    , protocolKind (kind)
    , gate (std::make_shared<VTCPServerCallGate> (*this))
{
    const juce::ScopedLock sl (serverLock);
    const auto portText = juce::String (port);
    VUtility::VlogMessageString (1, "VTCPServer->VTCPServer: In New VTCPServer before new Streaming Socket port : "
                                        + portText);
    listener = std::make_unique<juce::StreamingSocket>();
    VUtility::VlogMessageString (1, "VTCPServer->VTCPServer: Trying to Listen on Port : " + portText);

    success = false;
    // At least one try is made, even when the timings ask for 0. With the defaults, three failures
    // log the counts 3, 2 and 1 and pause 1000 ms after each, so a failed construction takes about
    // 3 seconds. A port outside 0 to 65535 fails each try without reaching the socket.
    for (int attemptsLeft = juce::jmax (1, timings.listenAttempts); attemptsLeft > 0; --attemptsLeft)
    {
        if (port >= 0 && port < 65536 && listener->createListener (port))
        {
            VUtility::VlogMessageString (1, "VTCPServer->VTCPServer: Port listen successful on Port : " + portText);
            success = true;
            break;
        }
        VUtility::VlogMessageString (1, "VTCPServer->VTCPServer: ****** Listen failed on Port : " + portText
                                            + "  retry count : " + juce::String (attemptsLeft));
        listener->close();
        timings.VgetClock().Vsleep (timings.listenRetryPauseMs);
    }

    if (success)
    {
        // The accept loop waits for readiness first; a non-blocking accept then never
        // hangs on a connection that went away in between.
        const int handle = listener->getRawSocketHandle();
        ::fcntl (handle, F_SETFL, ::fcntl (handle, F_GETFL, 0) | O_NONBLOCK);
        // Differs from `port` when that is 0: the system then picks a free port, and this is the
        // number clients must use.
        boundPort = listener->getBoundPort();
    }
    listening = success;

    VUtility::VlogMessageString (1, "VTCPServer->VTCPServer: Server setup completed on Port : " + portText
                                        + (success ? "  SUCCESSFUL" : " *** FAILED ***"));
}

VTCPServer::~VTCPServer()
{
    vshutDown();
    // Goes only after the shutdown, because the accept loop works on this socket's handle until
    // its thread has ended.
    listener.reset();
}

void VTCPServer::vshutDown()
{
    stopping = true;
    // The loop looks at its flags every `acceptStepMs`, so four steps leave it room to finish: 500
    // ms gives 2000, and 1000 ms gives 4000.
    stopThread (juce::jmax (2000, timings.acceptStepMs * 4));
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);

    std::vector<std::shared_ptr<VTCPProcessor>> left;
    {
        const juce::ScopedLock sl (serverLock);
        left.swap (processors);
    }
    vstopProcessors (left);
    // Drops this list's pointers, so a processor nobody else holds goes to the clean-up here.
    left.clear();

    // Comes last, for processors that are still running after the wait or were retired earlier:
    // their later messages end at the gate.
    gate->Vclose (timings.processorStopWaitMs);
}

//==============================================================================
void VTCPServer::VaddServerListener (VServerListener* newListener)
{
    if (newListener != nullptr)
        serverListeners.addIfNotAlreadyThere (newListener);
}

void VTCPServer::VremoveServerListener (VServerListener* oldListener)
{
    VUtility::VremoveListener (serverListeners, oldListener);
}

int VTCPServer::VgetProcessorCount() const
{
    const juce::ScopedLock sl (serverLock);
    return (int) processors.size();
}

std::vector<std::shared_ptr<VTCPProcessor>> VTCPServer::VgetProcessors() const
{
    const juce::ScopedLock sl (serverLock);
    // The copy shares ownership, so a processor in it stays alive even if it is taken off the list
    // meanwhile.
    return processors;
}

//==============================================================================
void VTCPServer::run()
{
    VThreadName::VsetCurrent ("TCP Srv :" + juce::String (VgetBoundPort()));
    const auto portText = juce::String (port);
    if (! listening)
    {
        VUtility::VlogMessageString (1, "VTCPServer->run: Not able to run TCP Server Thread on port " + portText);
        return;
    }

    // The flag starts out true and is cleared only here, once the thread really serves the port.
    stopping = false;
    VUtility::VlogMessageString (1, "VTCPServer->run: starting TCP Server processing for port " + portText);
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);

    const int handle = listener->getRawSocketHandle();
    while (! threadShouldExit() && ! stopping)
    {
        VUtility::VlogMessageString (1, "VTCPServer->run: waiting for new connection from port " + portText);
        int ready = 0;
        // A step that times out gives 0 and only leads to another look at the flags, so a quiet
        // port does not repeat the log line above.
        while (ready == 0 && ! threadShouldExit() && ! stopping)
            ready = VSocketUtil::VwaitForSocket (handle, true, timings.acceptStepMs);
        if (ready < 0)
        {
            // Pauses after a failed wait, so a lasting socket error does not spin the loop. A stop
            // request through the thread's wait event cuts the pause short.
            wait (timings.acceptStepMs);
            continue;
        }
        if (threadShouldExit() || stopping)
            break;

        std::unique_ptr<juce::StreamingSocket> accepted (listener->waitForNextConnection());
        // Nothing to accept after all, for example because the peer left between the readiness and
        // the accept; the loop goes back to waiting.
        if (accepted == nullptr)
            continue;
        VUtility::VlogMessageString (1, "VTCPServer->run: detected new connection from port " + portText);
        // The connection may be the one `VstopServer` makes to wake this loop, so it gets no
        // processor.
        if (stopping)
        {
            accepted->close();
            break;
        }

        auto processor = VcreateProcessor (std::move (accepted));
        if (processor == nullptr)
        {
            if (! stopping)
                VUtility::VlogMessageString (1, "VTCPServer->run: Cannot create TCP Processor on port " + portText);
            continue;
        }
        // The owners have already heard of this connection, so a thread that does not start is
        // taken off through the reporting path, and they hear of its removal too.
        if (! processor->startThread())
        {
            VUtility::VlogMessageString (1, "VTCPServer->run: Cannot create TCP Processor on port " + portText);
            processor->VstopProcessor();
            vremoveProcessor (processor);
        }
    }

    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    VUtility::VlogMessageString (1, "VTCPServer->run: Stopped TCP Server Thread on port " + portText);
}

std::shared_ptr<VTCPProcessor> VTCPServer::vshare (VTCPProcessor* processor)
{
    // Whoever lets go of a processor last (the list, a writer, a report) hands it to
    // the clean-up manager, which stops its thread and deletes it off this thread.
    return std::shared_ptr<VTCPProcessor> (processor, [] (VTCPProcessor* p)
                                           {
                                               // Without a manager, the processor is deleted on
                                               // whichever thread let go of it last.
                                               if (auto* cleanup = VNetworkThreadCleanupManager::VgetInstance())
                                                   cleanup->VaddThread (p);
                                               else
                                                   delete p;
                                           });
}

std::shared_ptr<VTCPProcessor> VTCPServer::vmakeProcessor (std::unique_ptr<juce::StreamingSocket> socket)
{
    // The port really listened on, so processors of a server made with port 0 record the system's
    // choice.
    const int recordedPort = boundPort;
    switch (protocolKind)
    {
        case 1:  return vshare (new VTCPMarwenProcessor (std::move (socket), gate, recordedPort, timings));
        case 4:  return vshare (new VTCPControllerProcessor (std::move (socket), gate, recordedPort, timings));
        case 5:  return vshare (new VTCPMarwen3rdPartyControlProcessor (std::move (socket), gate, recordedPort, timings));
        default: return vshare (new VTCPBorelineProcessor (std::move (socket), gate, recordedPort, timings));
    }
}

std::shared_ptr<VTCPProcessor> VTCPServer::VcreateProcessor (std::unique_ptr<juce::StreamingSocket> socket)
{
    if (socket == nullptr)
        return {};
    auto processor = vmakeProcessor (std::move (socket));
    {
        const juce::ScopedLock sl (serverLock);
        // Checked under the lock that `VstopServer` holds while it sets the flag and empties the
        // list: a new processor is either listed in time to be stopped there or refused here. The
        // flag is also true before the thread first runs, hence the second test, which lets a
        // direct call on an unstarted server succeed. A refused processor is released after the
        // lock.
        if (stopping && isThreadRunning())
            return {};
        processors.push_back (processor);
    }

    // Called without the lock and before the accept loop starts the processor, so owners know of a
    // connection before its first message.
    VUtility::VcallListenersNewestFirst (serverListeners, [&] (VServerListener& owner)
                                         { owner.VtcpConnectionCreatedHandler (processor.get(), processor->VgetPort()); });
    return processor;
}

bool VTCPServer::vremoveProcessor (const std::shared_ptr<VTCPProcessor>& processor)
{
    if (processor == nullptr)
        return false;
    VUtility::VlogMessage (4, "VTCPServer->vremoveProcessor: Removing processor from TCP Server");
    {
        const juce::ScopedLock sl (serverLock);
        const auto before = processors.size();
        processors.erase (std::remove (processors.begin(), processors.end(), processor), processors.end());
        // Another thread took it off first, or a stop emptied the list. Only the call that really
        // removes it reports, so owners hear of a removal once.
        if (processors.size() == before)
            return false;
    }

    VUtility::VcallListenersNewestFirst (serverListeners, [&] (VServerListener& owner)
                                         { owner.VtcpConnectionRemovedHandler (processor.get(), processor->VgetPort()); });
    return true;
}

void VTCPServer::vstopProcessors (std::vector<std::shared_ptr<VTCPProcessor>>& taken)
{
    // Every processor is asked to end first; then all are waited for together, under
    // one bound (never the calling thread itself, nor by force: a processor still
    // running then goes to the clean-up manager with the last pointer to it).
    std::vector<juce::Thread*> threads;
    for (auto& processor : taken)
    {
        processor->VstopProcessor();
        // An owner may stop the server from inside a message handler, which runs on a processor's
        // thread. Waiting for that thread here would last the whole bound, as it cannot end before
        // this returns.
        if (juce::Thread::getCurrentThread() != processor.get())
        {
            VThreadStops::VaskToEnd (*processor);
            threads.push_back (processor.get());
        }
    }
    // The plain pointers stay valid during the wait because `taken` still holds every processor.
    // Each of them came from that list, which is what makes the cast below correct.
    for (auto* thread : VThreadStops::VwaitForAll (threads, timings.processorStopWaitMs))
        VUtility::VlogMessageString (1, "VTCPServer->VstopServer: Processor thread for "
                                            + static_cast<VTCPProcessor*> (thread)->VgetPeerAddress() + " on port "
                                            + juce::String (port) + " did not end. Handing it to the clean-up.");
}

//==============================================================================
void VTCPServer::VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                             juce::MemoryBlock& reply, int& replyLength, bool& flag)
{
    VUtility::VcallListenersNewestFirst (serverListeners, [&] (VServerListener& owner)
                                         { owner.VtcpMessageHandler (connectionHandle, message, messageLength, reply,
                                                                     replyLength, flag); });
}

void VTCPServer::VincomingUDPMessageHandler (juce::MemoryBlock&, int, uint8_t&, uint32_t)
{
    VUtility::VlogMessage (1, "VTCPServer->VincomingUDPMessageHandler: Unexpected UDP message");
}

void VTCPServer::VnetworkTimerCallback()
{
    // A peer that closed is removed whatever the idle limit: without a limit its
    // processor would otherwise stay listed, and count as a connection, for ever.
    const int limit = idleLimitMs.load();
    // Collected first and removed afterwards, with the lock free during both the checks and the
    // reports.
    std::vector<std::shared_ptr<VTCPProcessor>> retired;
    for (auto& processor : VgetProcessors())
        if (limit > 0 ? processor->VcheckIdleTimeout (limit) : processor->VisStopped())
            retired.push_back (processor);

    for (auto& processor : retired)
        vremoveProcessor (processor);
}

//==============================================================================
bool VTCPServer::VsendMessageToConnection (int connectionHandle, const void* data, int length)
{
    std::shared_ptr<VTCPProcessor> target;
    {
        const juce::ScopedLock sl (serverLock);
        if (! listening)
            return false;
        for (auto& processor : processors)
        {
            if (processor->VgetConnectionHandle() == connectionHandle)
            {
                // The shared pointer keeps the processor alive for the write, which happens after
                // the lock is released.
                target = processor;
                break;
            }
        }
    }
    return target != nullptr && target->VsendData (data, length);
}

bool VTCPServer::VsendMessageToAllConnections (const void* data, int length)
{
    std::vector<std::shared_ptr<VTCPProcessor>> targets;
    {
        const juce::ScopedLock sl (serverLock);
        if (! listening)
        {
            VUtility::VlogMessageString (1, "VTCPServer->VsendMessageToAllConnections: No socket to send on port "
                                                + juce::String (port));
            return false;
        }
        targets = processors;
    }

    bool all = true;
    // The write stands before `&&`, so one failure does not skip the rest: results of true, false,
    // true still reach all three connections and return false.
    for (auto& processor : targets)
        all = processor->VsendData (data, length) && all;
    return all;
}

void VTCPServer::VstopServer()
{
    std::vector<std::shared_ptr<VTCPProcessor>> taken;
    {
        const juce::ScopedLock sl (serverLock);
        // `listening` is set only by the constructor, so this return is for a server whose listen
        // failed.
        if (! listening)
        {
            VUtility::VlogMessageString (1, "VTCPServer->VstopServer: No socket to stop on port " + juce::String (port));
            return;
        }
        stopping = true;
        // Emptying the list first means a tick or a failed start that comes later finds nothing to
        // remove and sends no report.
        taken.swap (processors);
    }

    vstopProcessors (taken);
    taken.clear();

    // Wakes the accept loop at once; it closes this connection without a processor.
    juce::StreamingSocket wake;
    // Uses the bound port, as `port` may be 0. If the connection fails, the loop still sees the
    // flag at its next step.
    if (wake.connect ("127.0.0.1", boundPort, 1000))
        wake.close();
}
