#pragma once

#include "net/VNetworkTimerListener.h"
#include "net/VServerListener.h"
#include "net/VTCPProcessor.h"
#include "net/VTCPServerTimings.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <vector>

class VTCPServerCallGate;

/**
    A TCP server on one local port ("TCP Server Thread :" + port): its thread accepts
    connections and gives each its own `VTCPProcessor` thread, of the class that the
    protocol kind chooses (1 first-line, 4 control, 5 first-line external control, any
    other second-line; see `VTCPProcessor`).

    Owners (`VServerListener`) hear of every created and removed connection and of
    every message, the most recently added owner first; messages arrive on the
    processor's thread, connection events on the accept thread or the thread of the
    network tick. An owner answers a message either through the reply block or with
    `VsendMessageToConnection`, not both.

    The network tick retires connections idle past the processor idle limit (10000 ms;
    0 or less turns the check off) and removes those that have stopped (peer closed,
    write cut, stop asked).

    Locking: the server lock guards the processor and listener lists only. It is never
    held across a listener call, a thread stop or a write, so a listener may call back
    into the server from any of its handlers (see net/VListenerCalls.h), and a peer that
    stops reading holds up only the writer that writes to it. Processors are held by
    shared pointer: a writer keeps its processor alive outside the lock, and the last
    holder hands it to the network clean-up manager.

    Lifecycle: construct (check `success`), `VsetProcessorIdleLimit`,
    `VaddServerListener`, `startThread`; to end, remove the listener, `VstopServer`,
    `stopThread (120000)`, delete.
*/
class VTCPServer : public juce::Thread,
                   public VServerProcessListener,
                   public VNetworkTimerListener
{
public:
    /** Listens on the port on all local addresses (0: a free port the system picks),
        trying `listenAttempts` times; `success` tells whether it listens. */
    VTCPServer (int port, int protocolKind, bool& success, const VTCPServerTimings& timings = {});
    ~VTCPServer() override;

    /** The accept loop. */
    void run() override;

    /** Makes the processor of the server's kind for an accepted socket, lists it and
        reports it to the owners; not started. Null when none could be made. */
    virtual std::shared_ptr<VTCPProcessor> VcreateProcessor (std::unique_ptr<juce::StreamingSocket> socket);

    /** Sends to the first connection with the handle; false when the server does not
        listen, no processor has the handle, or the write failed. */
    bool VsendMessageToConnection (int connectionHandle, const void* data, int length);

    /** Sends to every connection; true when every write succeeded (also for none). */
    bool VsendMessageToAllConnections (const void* data, int length);

    /** Stops and drops every processor (no removal reports), then ends the accept loop
        by a loop-back connection. Waits for the processor threads (never for the
        calling thread itself), not for the server thread. */
    void VstopServer();

    void VaddServerListener (VServerListener* listener);
    void VremoveServerListener (VServerListener* listener);

    /** Milliseconds without a message after which the tick retires a connection; 0
        or less: no connection is retired for being idle (closed ones still go). */
    void VsetProcessorIdleLimit (int milliseconds)    { idleLimitMs = milliseconds; }
    int VgetProcessorIdleLimit() const noexcept        { return idleLimitMs.load(); }

    /** The port given at construction. */
    int VgetPort() const noexcept                      { return port; }
    /** The port listened on (the system's choice for port 0); 0 when not listening. */
    int VgetBoundPort() const noexcept                 { return boundPort; }
    bool VisListening() const noexcept                 { return listening; }
    int VgetProtocolKind() const noexcept              { return protocolKind; }

    int VgetProcessorCount() const;
    /** The listed processors, for owners that look one up. */
    std::vector<std::shared_ptr<VTCPProcessor>> VgetProcessors() const;

    //==============================================================================
    /** From a processor's thread: hands the message to every owner, newest first. */
    void VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                     juce::MemoryBlock& reply, int& replyLength, bool& flag) override;
    void VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                     uint32_t sender) override;

    /** Retires stopped and idle processors and reports each removal. */
    void VnetworkTimerCallback() override;

protected:
    /** Takes the processor off the list, reports it to the owners and lets it go to
        the clean-up manager. False (and no report) when it was no longer listed. */
    virtual bool vremoveProcessor (const std::shared_ptr<VTCPProcessor>& processor);

    /** Ends the accept thread, leaves the tick, stops the processors left and closes
        the processors' road to the server. A subclass's destructor calls it first, so
        no processor reaches the subclass while its members go. */
    void vshutDown();

    /** The server lock; subclasses guard their own tables with it, never across a call. */
    juce::CriticalSection& vgetServerLock() noexcept    { return serverLock; }

    const VTCPServerTimings timings;

private:
    std::shared_ptr<VTCPProcessor> vmakeProcessor (std::unique_ptr<juce::StreamingSocket> socket);
    static std::shared_ptr<VTCPProcessor> vshare (VTCPProcessor* processor);
    void vstopProcessors (std::vector<std::shared_ptr<VTCPProcessor>>& processors);

    const int port;
    const int protocolKind;
    std::unique_ptr<juce::StreamingSocket> listener;
    bool listening = false;
    int boundPort = 0;
    std::atomic<bool> stopping { true };
    std::atomic<int> idleLimitMs { 10000 };

    mutable juce::CriticalSection serverLock;
    std::vector<std::shared_ptr<VTCPProcessor>> processors;
    juce::Array<VServerListener*, juce::CriticalSection> serverListeners;
    /** Processors reach the server through this gate; deleting the server closes it
        and waits for calls already inside (retired processors may still be in one). */
    std::shared_ptr<VTCPServerCallGate> gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPServer)
};
