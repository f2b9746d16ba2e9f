#pragma once

#include "net/VServerListener.h"
#include "net/VTCPServerTimings.h"
#include "net/VThreadWake.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

/**
    The thread that serves one connection accepted by a `VTCPServer` ("TCP Processor
    Thread"). It reads the byte stream, cuts it into messages by the rules of its kind
    (a subclass each), hands every message to its server through
    `VServerProcessListener::VincomingTCPMessageHandler` on this thread, and writes
    back the reply the server's owner put into the reply block (a reply length of 0
    means none).

    The kinds and what a message is for each:
    - `VTCPMarwenProcessor` (kind 1): a first-line message, 0x1B through the first
      0x0D after it; stray bytes before the 0x1B are dropped.
    - `VTCPControllerProcessor` (kind 4): whatever one read brings, at most 1024 bytes.
    - `VTCPMarwen3rdPartyControlProcessor` (kind 5): a text line through its 0x0D,
      after 0x0D bytes at its start are skipped.
    - `VTCPBorelineProcessor` (any other kind): a second-line frame, 0x04, length L
      (0xFFFF: extended length E at offsets 21-24), L + 2 (E + 2) bytes ending in 0x05;
      the handler is given L (or E) as the message length.

    A peer that closes its side, a receive buffer that would pass the timings' maximum,
    `VstopProcessor` and an idle retirement by the server's tick all end the thread;
    the processor then counts as stopped and the next tick of its server removes it.
    While it waits for bytes the thread sleeps on its socket and its stop together
    (through the timings' clock), with no other wake-up: an idle connection costs
    nothing until its peer sends, closes, or the tick retires it.

    Writes (`VsendData` from owners on any thread, and replies) never block past the
    writable wait per chunk and are serialised with each other. A write that fails
    after part of it went out stops the processor and ends the connection, so the
    peer never sees a cut message followed by more bytes.

    Ownership: the server holds processors by shared pointer; whoever holds the last
    pointer hands the processor to the network clean-up manager, which stops and
    deletes it (see `VTCPServer`). It reaches its server through a shared listener
    that the server closes when it is deleted, so a processor that outlives its server
    only loses its messages.
*/
class VTCPProcessor : public juce::Thread
{
public:
    /** Takes the accepted socket. `port` is the port recorded for the connection (the
        server's); `className` starts every log line ("VTCPControllerProcessor"). */
    VTCPProcessor (std::unique_ptr<juce::StreamingSocket> socket, std::shared_ptr<VServerProcessListener> server,
                   int port, const VTCPServerTimings& timings, const char* className, int restingSize, bool framed);
    ~VTCPProcessor() override;

    /** Asks the thread to end (at once, also while it waits for bytes); safe from any thread. */
    void VstopProcessor();

    /** True when the processor is stopped, or when it is not busy and its idle
        counter, raised by 1000, now exceeds `limitMs` (it is then stopped). */
    bool VcheckIdleTimeout (int limitMs);

    /** Writes every byte (see the class comment); true when all went out. */
    bool VsendData (const void* data, int length);

    /** The connection's port as recorded at accept (the server's port). */
    int VgetPort() const noexcept                       { return port; }
    /** The peer's address text. */
    juce::String VgetPeerAddress() const                { return peerAddress; }

    /** The handle the server gave the connection; -1 when none. */
    int VgetConnectionHandle() const noexcept           { return connectionHandle.load(); }
    void VsetConnectionHandle (int handle) noexcept     { connectionHandle = handle; }

    /** A stop was asked for, or the thread's loop has ended. */
    bool VisStopped() const;
    bool VisBusy() const;
    /** Milliseconds counted by ticks since the last message. */
    int VgetIdleMs() const;

    const char* VgetClassName() const noexcept          { return className; }

    void run() override;

    /** What a cut of the held bytes found. */
    struct Cut
    {
        enum Kind { needMore, discard, message, close };
        Kind kind = needMore;
        int drop = 0;           ///< `discard`: bytes to drop from the front (all held when >= held)
        int frameLength = 0;    ///< `message`: bytes from the front that form the message
        int handedLength = 0;   ///< `message`: the length handed to the server
        int wanted = 0;         ///< `needMore`: the whole held size the frame needs, when known
        juce::String reason;    ///< `close`: the log text's end
    };

    /** Cuts held bytes by the rules of a protocol kind (1, 4, 5, any other: see the
        class comment). `scannedCount` carries how many held bytes were searched for an
        end byte already (0 after bytes were removed); `maximumMessageSize` bounds a
        message. Pure: the processors' cutting without a socket. */
    static Cut VcutHeldBytes (int kind, const uint8_t* held, int count, int& scannedCount, int maximumMessageSize);

protected:
    /** Cuts the held bytes (at least one). */
    virtual Cut vcut (const uint8_t* held, int count) = 0;

    /** The reply length preset handed to the server (0 or the reply block's size). */
    virtual int vreplyLengthPreset (int replyBlockSize) const  { return replyBlockSize; }

    const VTCPServerTimings timings;
    /** Held bytes already searched for an end byte without success; 0 after every cut
        that removed bytes. */
    int scannedCount = 0;

private:
    void vdropFront (int count);
    enum class ReadResult { bytes, nothing, closed };
    ReadResult vreadMore (int wanted);
    bool vhandleMessage (const Cut& cut);
    void vwriteReply (int replyLength);
    bool vwrite (const void* data, int length, const char* failureText);
    void vcloseConnection();
    void vtrace (int kind, const void* data, int length);
    void vrestBuffers (bool grew);
    void vlog (int level, const juce::String& text) const;

    std::unique_ptr<juce::StreamingSocket> socket;
    const int socketHandle;
    const std::shared_ptr<VServerProcessListener> server;
    const int port;
    const char* const className;
    const int restingSize;
    const bool framed;
    juce::String peerAddress;
    std::atomic<int> connectionHandle { -1 };

    mutable juce::CriticalSection processorLock;   // stop, busy, idle
    bool stopRequested = false;
    bool loopEnded = false;
    bool busy = false;
    int idleMs = 0;

    juce::CriticalSection writeLock;               // one write at a time; the socket's end
    bool connectionEnded = false;

    juce::MemoryBlock received;
    int held = 0;
    juce::MemoryBlock reply;
    int messagesWithoutGrowth = 0;

    // Signalled by a stop, a cut write and the thread's exit request.
    VThreadWake wake { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPProcessor)
};

/** Kind 1: first-line messages, 0x1B through 0x0D. */
class VTCPMarwenProcessor : public VTCPProcessor
{
public:
    VTCPMarwenProcessor (std::unique_ptr<juce::StreamingSocket> socket, std::shared_ptr<VServerProcessListener> server, int port,
                         const VTCPServerTimings& timings);

protected:
    Cut vcut (const uint8_t* held, int count) override;
};

/** Kind 4: each read is a message, at most 1024 bytes; no reply preset. */
class VTCPControllerProcessor : public VTCPProcessor
{
public:
    VTCPControllerProcessor (std::unique_ptr<juce::StreamingSocket> socket, std::shared_ptr<VServerProcessListener> server, int port,
                             const VTCPServerTimings& timings);

protected:
    Cut vcut (const uint8_t* held, int count) override;
    int vreplyLengthPreset (int) const override    { return 0; }
};

/** Kind 5: text lines through 0x0D, leading 0x0D bytes skipped. */
class VTCPMarwen3rdPartyControlProcessor : public VTCPProcessor
{
public:
    VTCPMarwen3rdPartyControlProcessor (std::unique_ptr<juce::StreamingSocket> socket, std::shared_ptr<VServerProcessListener> server,
                                        int port, const VTCPServerTimings& timings);

protected:
    Cut vcut (const uint8_t* held, int count) override;
};

/** Any other kind: second-line frames. Bytes that do not start a frame are dropped
    up to the next 0x04. */
class VTCPBorelineProcessor : public VTCPProcessor
{
public:
    VTCPBorelineProcessor (std::unique_ptr<juce::StreamingSocket> socket, std::shared_ptr<VServerProcessListener> server, int port,
                           const VTCPServerTimings& timings);

protected:
    Cut vcut (const uint8_t* held, int count) override;
};
