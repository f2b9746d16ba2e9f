#pragma once

#include "core/VRepeatedLogLine.h"

#include "net/VMarwenFrameReader.h"
#include "net/VMarwenProtocolListener.h"
#include "net/VTCPClientSocket.h"
#include "net/VTCPMarwenTimings.h"
#include "net/VThreadWake.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

/**
    One TCP connection to one device of the first product line, with the thread
    ("TCP_Marwen_" + port; the system shows it as "TCP_Mw_" + port, which fits the
    system's 15 bytes) that serves it. Created and owned by `VTCPMarwenClient`.

    - `VsendMessage` writes a whole message with up to three attempts, reconnecting
      when the socket has dropped (the write all TCP client connections share,
      `VTCPClientSocket`). Sends never block: each chunk waits at most the writable
      wait, and a write that stops after part of the message went out closes the
      stream, so the next attempt writes the whole message into a new one.
    - `VsendMessageAndGetReply` writes a request and takes the next whole message
      (0x1B to the first 0x0D) as its reply; the wait ends after the idle limit passes
      without received data, and after the timings' `replyWholeLimitMs` however the
      bytes trickle. Refused on an asynchronous connection.
    - On an asynchronous connection the thread reads every message the device sends
      on its own and hands it to the protocol listeners; a message that arrives in
      several segments is put together however far apart they come.
    - Every 5000 ms the thread sends the periodic message; on a synchronous connection
      the device's reply goes to the listeners.
    - Between these the thread sleeps, without the connection lock, on its socket (an
      asynchronous connection's, while the stream is up), its stop and the deadline
      of its next periodic message, through the timings' clock: an idle connection
      wakes only for what the device sends and for its periodic message. A stream the
      device ended is not waited on again; the next periodic message finds it gone.

    A connection that failed is never repaired: it is inactivated for good and the
    client replaces it. A message that grows past the size limit without its end byte
    drops the connection. The connection lock serialises every use of the socket; the
    use counter keeps the client's tick from removing a connection in use. Listeners
    are called without the connection lock, with the thread's own copy of the
    message (see net/VListenerCalls.h).
*/
class VTCPMarwenClientConnection : public juce::Thread,
                                   private VTCPClientSocket::Owner
{
public:
    /** What the system shows of the thread's name, before the port. */
    static constexpr const char* systemThreadNamePrefix = "TCP_Mw_";

    /** Connects at once (within the connect time-out). `abortSignal`, when given, is
        the owning client's: once signalled, the connect, every wait of an exchange and
        the thread end at once. */
    VTCPMarwenClientConnection (juce::int64 deviceID, const juce::String& ipAddress, int port, bool isAsync,
                                const uint8_t* periodicMessage, int periodicLength,
                                const VTCPMarwenTimings& timings = {},
                                std::shared_ptr<const VAbortSignal> abortSignal = {},
                                VRepeatedLogLine* connectFailedLine = nullptr);
    ~VTCPMarwenClientConnection() override;

    /** True when every byte was written (see the class comment). */
    bool VsendMessage (const void* data, int length);
    /** The same for a message given a chunk at a time (see `VTCPClientSocket::Source`). */
    bool VsendMessage (VTCPClientSocket::Source& message);

    /** The reply's length (> 0) or -1; a failure inactivates the connection. */
    int VsendMessageAndGetReply (const void* request, int requestLength, juce::MemoryBlock& reply, int& replyLength,
                                 int idleLimitMs);
    int VsendMessageAndGetReply (VTCPClientSocket::Source& request, juce::MemoryBlock& reply, int& replyLength,
                                 int idleLimitMs);

    /** The next whole message into `output` (grown when needed): its length, or -1
        when none came within the idle limit, counted on the timings' clock from the
        last bytes received (0: only what has arrived, without a wait). Everything
        held is then dropped, except with `keepPartialFrame` a frame whose start has
        come: it stays for the next call (a background read that ends between two
        segments of an update). With `wholeLimitMs` the read ends that long after it
        began however the bytes trickle (an exchange's reply: the timings'
        `replyWholeLimitMs`). */
    int vreadNextStartStopFramingMessage (juce::MemoryBlock& output, int& outputLength, int idleLimitMs,
                                          bool keepPartialFrame = false, int wholeLimitMs = 0);

    void run() override;

    /** What the tick does with the connection (-1: close after use). */
    enum class Removal
    {
        keep,
        remove,             ///< unused and inactive, or closed after use
        inactivateAndRemove ///< its idle time ran out
    };

    /** The tick's removal test without touching the connection lock: counts the idle
        time up and says what to do. */
    Removal VcheckForRemoval (int idleLimitMs);

    /** The tick's removal test; inactivates a connection whose idle time ran out. */
    bool VisReadyForRemoval (int idleLimitMs);

    /** Marks the connection inactive for good and closes its socket. */
    void VinactivateConnection();
    /** The thread sends the periodic message at once, out of its turn, its reply going
        where the periodic one's goes; the next one keeps its period from then. It goes
        only on the stream the connection holds now: a stream that dropped fails it,
        and the connection with it, rather than being connected again. */
    void VsendPeriodicNow();
    /** An active connection whose thread has not yet carried out every `VsendPeriodicNow`
        asked of it (the message sent and its reply or its failure handled). */
    bool VisAskPending() const noexcept
    {
        return active.load() && asksDone.load() < asksRequested.load();
    }
    bool VisConnectionActive() const noexcept   { return active.load(); }
    /** Clears the active flag only; the next tick removes the connection. */
    void VclearActiveFlag() noexcept            { active = false; }
    void VsetCloseWhenIdle (bool shouldClose) noexcept { closeWhenIdle = shouldClose; }

    void VacquireUse();
    void VreleaseUse();
    int VgetUseCount() const;

    void VaddProtocolListener (VMarwenProtocolListener* listener);
    /** Waits for a call to the listener in flight on the connection's thread, unless
        told not to: a connection left running at its client's end is let go without
        waiting for it. */
    void VremoveProtocolListener (VMarwenProtocolListener* listener, bool waitForCalls = true);

    juce::int64 VgetDeviceID() const noexcept   { return deviceID; }
    const juce::String& VgetIPAddress() const   { return ipAddress; }
    int VgetPort() const noexcept               { return port; }

    /** Current size of the receive buffer (it grows for long messages and shrinks back). */
    int VgetReceiveCapacity() const;

private:
    void vstreamReplaced() override;
    void vgiveUpConnection() override;
    /** The thread's sleep between passes: until the socket has bytes (when it reads in
        the background), a stop, or the clock reaches `deadline`. */
    void vwaitForWork (juce::int64 deadline);
    /** The thread is to leave its loop. */
    bool vshouldEnd() const;
    /** True when the timings run on the system's clock (not a test's). */
    bool vonSystemClock() const noexcept;
    /** How long one readiness wait of a read may last. */
    int vwaitStepMs() const noexcept;
    void vcallListeners (const juce::MemoryBlock& block, int length);
    void vtrace (int kind, const void* data, int length);
    juce::String vdescribe() const;

    struct UseGuard
    {
        explicit UseGuard (VTCPMarwenClientConnection& c) : connection (c) { connection.VacquireUse(); }
        ~UseGuard() { connection.VreleaseUse(); }
        VTCPMarwenClientConnection& connection;
    };

    /** The framing's bytes come from the socket; it ends with the connection's stop. */
    struct SocketSource : VMarwenFrameReader::Source
    {
        explicit SocketSource (VTCPMarwenClientConnection& c) : connection (c) {}
        int VreceiveInto (void* buffer, int maximum, int waitMs) override;
        bool VshouldStop() override;
        bool VisConnected() override;
        VTCPMarwenClientConnection& connection;
    };

    VMarwenFrameReader reader;
    SocketSource source { *this };

    const juce::int64 deviceID;
    const juce::String ipAddress;
    const int port;
    VTCPClientSocket stream;
    std::atomic<int> idleCounter { 0 };
    int useCount = 0;
    std::atomic<bool> active { false };
    std::atomic<bool> closeWhenIdle { true };
    juce::CriticalSection connectionLock;
    juce::CriticalSection useLock;
    std::atomic<bool> stopFlag { true };
    std::atomic<bool> periodicNow { false };
    /** The asks made (`VsendPeriodicNow`) and those whose flag a finished pass took. */
    std::atomic<uint64_t> asksRequested { 0 }, asksDone { 0 };
    int writeAttempts = 3;          ///< of each write (under the connection lock)
    const bool isAsync;
    const uint8_t* const periodicMessage;
    const int periodicLength;
    juce::Array<VMarwenProtocolListener*, juce::CriticalSection> listeners;
    const VTCPMarwenTimings timings;
    // Kept alive here: the connection may outlive its client in the clean-up queue.
    const std::shared_ptr<const VAbortSignal> abortSignal;
    // Signalled by an inactivation, a replaced stream and the thread's exit request.
    VThreadWake wake { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPMarwenClientConnection)
};
