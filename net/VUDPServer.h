#pragma once

#include "net/VNetworkTimerListener.h"
#include "net/VServerListener.h"
#include "net/VUDPProcessor.h"
#include "net/VUDPWaitingQueue.h"
#include "net/VWakeEvent.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>

/**
    The base of every UDP receiver: a thread ("UDP Server Thread :" + port) bound to
    one local port that reads datagrams, cuts them into messages (each subclass has its
    own `run`) and hands the messages to a pool of `VUDPProcessor` threads, one
    message at a time or everything read in one pass at once. Processors
    pass messages back through `VServerProcessListener`, and the server passes them on
    to its owners through `VServerListener`, from the processor's thread.

    The pool grows while every processor is busy, up to a fixed number of processors;
    past it, messages wait in a bounded queue that the processors empty before they go
    idle. An owner that names what a message is about (`VsetMessageKey`: the device of
    a heartbeat) keeps one waiting message per key, the newest; past the queue's bound
    the oldest waiting message goes, counted, with one log line per burst. The network
    tick retires processors idle for more than 10 s. The same socket sends unicast
    datagrams (`VsendMessage`).

    Lifecycle: construct (check `success`), add listeners, `startThread`; to end,
    `VstopServer`, `stopThread (120000)`, delete. Listener and filter lists are not
    locked: change them only while the thread is not running.
*/
class VUDPServer : public juce::Thread,
                   public VServerProcessListener,
                   public VNetworkTimerListener
{
public:
    /** Largest datagram the servers send. */
    static constexpr int maximumDatagramSize = 2048;

    /** Where a datagram came from: the IPv4 address (first octet in the high byte)
        and port of its sender. */
    struct Source
    {
        uint32_t address = 0;
        int port = 0;
    };

    /** Binds to the port on all local addresses (0: any free port); `success` tells
        whether it could. The thread is not started. */
    VUDPServer (int port, bool& success);
    ~VUDPServer() override;

    /** Hands every processor to the clean-up manager and ends the receive loop within
        one 20 ms step. Neither closes the socket nor waits for the thread; it waits
        only for a message being delivered, so that none reaches a deleted server. */
    void VstopServer();

    /** One datagram from the server's own port; false (with a log line) when it is
        over 2048 bytes or cannot be written. */
    virtual bool VsendMessage (const juce::String& ipAddress, int port, const void* data, unsigned int size);

    void VaddServerListener (VServerListener* listener);
    void VremoveServerListener (VServerListener* listener);
    void VaddMessageFilterListener (VMessageFilterListener* listener);
    void VremoveMessageFilterListener (VMessageFilterListener* listener);
    void VenableMessageFilter()     { filterEnabled = true; }

    /** 0 without a socket, -1 when not bound, else the bound local port. */
    int VgetBoundPort() const;

    /** The port given at construction. */
    int VgetPort() const noexcept   { return port; }

    /** Processors in the pool. */
    int VgetProcessorCount() const;

    //==============================================================================
    // The pool's bounds

    static constexpr int defaultMaximumProcessors = 4;
    static constexpr int defaultMaximumWaiting = 4096;
    /** Messages a processor takes from the queue at once. */
    static constexpr int refillBatchSize = 256;

    /** What a message is about, for the waiting queue: 0 when it is about nothing that
        a newer message replaces. Called on the receive thread. */
    using MessageKey = std::function<uint64_t (const uint8_t* message, int length)>;
    /** Sets the key (before the thread starts). */
    void VsetMessageKey (MessageKey key);
    /** At most `processors` threads (at least 1) and `waiting` queued messages. */
    void VsetPoolLimits (int processors, int waiting);
    int VgetMaximumProcessors() const;
    /** Messages waiting for a processor now. */
    int VgetWaitingCount() const;
    /** Messages that went unhandled since the server was made, because more waited than
        the queue holds. */
    int64_t VgetDroppedCount() const;

    //==============================================================================
    void VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                     juce::MemoryBlock& reply, int& replyLength, bool& flag) override;
    void VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                     uint32_t sender) override;

    /** Retires idle processors. */
    void VnetworkTimerCallback() override;

protected:
    /** The log texts of one class's send operation. */
    struct SendTexts
    {
        const char* sizeText;      ///< "...->VsendMessage: Message size "
        const char* writeError;    ///< "...->VsendMessage: Error writing UDP message to "
        const char* exceptionText; ///< "...->VsendMessage: Exception writing UDP message to "
        const char* sendError;     ///< "...->VsendMessage: Error sending to UDP port "
        const char* sendErrorEnd;  ///< appended after ip:port
    };

    bool vsendDatagram (const juce::String& ipAddress, int port, const void* data, unsigned int size,
                        const SendTexts& texts);

    /** Hands one message (from `sender`) to the pool; true when a processor took it. */
    bool vdispatchMessage (const void* data, int length, uint32_t sender = 0);

    /** Hands every message of the batch to one processor of the pool, which passes
        them on in their order; true when a processor took them, and `batch` then
        comes back empty (with room to reuse). An empty batch is not handed over. */
    bool vdispatchBatch (VUDPMessageBatch& batch);

    /** Starts a receive loop: clears stopped and (unless told not to) joins the
        network tick. Without a socket it logs `noSocketText` + port and returns false. */
    bool vbeginRun (const char* noSocketText, bool joinNetworkTick = true);
    /** Leaves the network tick. */
    void vendRun();
    /** True while the receive loop should go on. */
    bool vshouldRun() const;

    /** Waits up to `timeoutMs` (-1: until something happens) for a datagram: 1
        readable, 0 nothing, -1 error. A stop (`VstopServer`, or the thread asked to
        exit) ends the wait at once with 0, so a loop may wait without a time-out. */
    int vwaitForDatagram (int timeoutMs);
    /** Reads one waiting datagram without blocking (at most `maximum` bytes; the rest
        of a longer datagram is lost). Returns its length, 0 or -1. */
    int vreadDatagram (void* buffer, int maximum);

    /** `vreadDatagram` that also tells the sender (zero when unknown). */
    int vreadDatagram (void* buffer, int maximum, Source& source);

    /** Reads up to `count` waiting datagrams in one system call without blocking, the
        i-th into `buffers + i * slotSize` (at most `slotSize` bytes; the rest of a
        longer datagram is lost) with its length in `lengths[i]` and, when `senders` is
        given, its sender's IPv4 address in `senders[i]` (0 when not IPv4). Returns how
        many were read (fewer than `count` when the socket ran dry), 0 for none, -1 on
        an error. */
    int vreadDatagrams (uint8_t* buffers, int slotSize, int count, int* lengths, uint32_t* senders = nullptr);

    /** Lets the server's socket send to broadcast addresses; false without a socket
        or when the system refuses. */
    bool venableBroadcast();

    /** Asks for a receive queue of `bytes` (the system may grant less) and returns the
        size the system reports for it now; 0 without a socket. */
    int vrequestReceiveBuffer (int bytes);

    /** Records a received frame in the capture file when tracing is on. */
    void vtraceReceived (const char* address, const void* data, int length, int kind = 2);

    /** Calls every filter listener (last first); true when one of them drops the frame. */
    bool visFilteredOut (const uint8_t* frame, int length);
    bool visFilterEnabled() const noexcept    { return filterEnabled; }

private:
    /** Ends a wait in `vwaitForDatagram` (and the thread's own wait) at once. */
    void vwake();

    /** Under the pool lock: the message waits in the queue (logged once per burst
        when the queue overflows). */
    void vwaitForProcessor (const void* data, int length, uint32_t sender);
    /** The log line of a burst that overflowed the queue, when one is due (said
        outside the pool lock). */
    void vlogOverflow();
    /** A processor that handed its batch over takes what waits, or goes idle. */
    bool vrefillProcessor (VUDPProcessor& processor);

    struct WorkSource : VUDPWorkSource
    {
        explicit WorkSource (VUDPServer& s) : server (s) {}
        bool vrefillProcessor (VUDPProcessor& processor) override { return server.vrefillProcessor (processor); }
        VUDPServer& server;
    };

    /** Starts a processor that already holds its first messages and adds it to the pool. */
    bool vstartProcessor (std::unique_ptr<VUDPProcessor> processor);
    void vremoveProcessor (VUDPProcessor* processor);
    /** Detaches every processor from this server and hands it to the clean-up manager. */
    void vreleasePool();

    /** Wakes the receive loop when the thread is asked to exit. */
    struct ExitWake : juce::Thread::Listener
    {
        explicit ExitWake (VUDPServer& s) : server (s) {}
        void exitSignalSent() override { server.vwake(); }
        VUDPServer& server;
    };

    const int port;
    std::unique_ptr<juce::DatagramSocket> socket;
    // An event the receive loop polls beside the socket: a stop is seen at once,
    // without the loop waking on a time-out to look at its flags.
    VWakeEvent wake;
    ExitWake exitWake { *this };
    std::atomic<bool> stopped { true };
    bool filterEnabled = false;
    juce::Array<VMessageFilterListener*> filterListeners;
    juce::CriticalSection poolLock;
    juce::Array<VUDPProcessor*> pool;
    juce::Array<VServerListener*> serverListeners;
    WorkSource workSource { *this };
    MessageKey messageKey;
    int maximumProcessors = defaultMaximumProcessors;
    VUDPWaitingQueue waiting { defaultMaximumWaiting };   // under poolLock
    bool overflowLogged = false;                          // this burst's line was written
    int64_t overflowToLog = 0;                            // a line is due, with this count

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPServer)
};
