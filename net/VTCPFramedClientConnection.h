#pragma once

#include "net/VFramedReader.h"
#include "net/VGenericProtocolListener.h"
#include "net/VTCPClientSocket.h"
#include "net/VTCPFramedTimings.h"
#include "net/VThreadWake.h"

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The common part of the two framed TCP connections (`VTCPGenericClientConnection`,
    `VTCPControllerClientConnection`): one connection to one address and port, with
    a thread (named by the kind, followed by the port) that reads the socket in the
    background, cuts the stream into messages by the kind's framing and hands each to
    the connection's listeners (the owning clients), last added first, with transport
    0, the address, the port and the bytes.

    - The constructor connects (`connectTimeoutMs`); a connection that could not
      connect is inactive and its thread does nothing.
    - The thread reads one message at a time under the exchange lock with a wait
      limit of one read step, so a message whose next part comes later than that
      loses what had come; after a read that took a message it pauses
      `threadPauseMs`. A read that found none sends it to sleep, without the lock,
      until the socket has bytes or a stop comes (a stream the device ended, or an
      inactive connection's, is not waited on): an idle connection does not wake.
      Listeners are called outside the exchange lock with the user count raised.
    - `VsendMessage` writes under the exchange lock with the write every TCP client
      connection shares (`VTCPClientSocket`: three attempts, never a prefix twice
      into one stream).
    - A connection that failed is never repaired: it is inactivated (socket closed,
      thread ends) and its client removes it at the next tick without users.

    Owned by its client until the client hands it to the network thread clean-up
    manager or deletes it after stopping its thread.
*/
class VTCPFramedClientConnection : public juce::Thread,
                                   private VTCPClientSocket::Owner,
                                   private VFramedByteSource
{
public:
    /** The size of every message buffer: no message is longer. */
    static constexpr int bufferSize = VFrameBuffer::capacity;

    ~VTCPFramedClientConnection() override;

    void run() override;

    /** True when every byte was written (see the class comment). */
    bool VsendMessage (const void* data, int length);

    /** The client's tick: true when the client should remove the connection, with
        `inactivateFirst` set when its idle time ran out (the client inactivates it
        after releasing its own lock). In use: stays. Inactive, or a time-out of -1:
        goes. Idle close not allowed: stays. Otherwise 1000 ms more idle time, and
        it goes once the idle time exceeds the time-out. */
    bool visIdleExpired (int idleTimeoutMs, bool& inactivateFirst);

    bool VisActive() const noexcept                     { return active.load(); }
    /** Clears the active flag only: the socket stays open, the thread idles, and the
        next tick without users removes the connection. */
    void VmarkInactive() noexcept                       { active = false; }
    void VsetIdleCloseAllowed (bool allowed) noexcept   { idleCloseAllowed = allowed; }
    /** Sets the stop flag, clears active and closes the socket (waits for the exchange lock). */
    void vinactivateConnection();

    void vaddUser();
    void vreleaseUser();
    int VgetUserCount() const;
    int VgetIdleTime() const noexcept                   { return idleTime.load(); }

    /** Adds a listener when not null and not there yet; safe while the thread runs. */
    void VaddListener (VGenericProtocolListener* listener);
    /** Waits for a call to the listener in flight on the connection's thread, unless
        told not to: a connection handed to the clean-up because it is stuck in such a
        call is let go without waiting for it. */
    void VremoveListener (VGenericProtocolListener* listener, bool waitForCalls = true);

    const juce::String& VgetAddress() const noexcept    { return address; }
    int VgetPort() const noexcept                       { return port; }

protected:
    /** Connects at once. `hasFraming` false (a generic connection without protocol)
        closes a socket that connected and leaves the connection inactive. */
    VTCPFramedClientConnection (const char* className, const char* threadNamePrefix, const juce::String& address,
                                int port, bool hasFraming, const VTCPFramedTimings& timings);

    /** Reads one message by the kind's framing into `output` (bufferSize bytes):
        its length, 0 when none could be taken, -1 when none came. Called under the
        exchange lock. */
    virtual int vreadFramedMessage (uint8_t* output, int waitLimitMs) = 0;
    /** False for a framing that reads nothing from the socket: the thread then never
        sleeps on it (its bytes would wake it for ever). */
    virtual bool vreadsSocket() const   { return true; }

    /** The three readers, each catching and logging a failure as its own. */
    int vreadNextIPFramingMessage (uint8_t* output, int waitLimitMs);
    int vreadNextStopFramingMessage (uint8_t* output, int waitLimitMs, const juce::MemoryBlock& stop);
    int vreadNextStartStopFramingMessage (uint8_t* output, int waitLimitMs, const juce::MemoryBlock& start,
                                          const juce::MemoryBlock& stop);

    /** A socket exists and is connected; under the exchange lock. */
    bool visSocketConnected() const;

    const juce::String className;
    const VTCPFramedTimings timings;
    juce::CriticalSection exchangeLock;

private:
    void vstreamReplaced() override;
    void vgiveUpConnection() override;
    int VreceiveStep (uint8_t* buffer, int maximum) override;
    bool VshouldGiveUp() override;
    void vcallListeners (const uint8_t* data, int length);
    /** The thread's sleep after a read that found nothing: until the socket has bytes
        (while the connection reads it) or a stop. */
    void vwaitForBytes();

    /** Raises the user count for a scope, also when it ends in an exception. */
    struct UserGuard
    {
        explicit UserGuard (VTCPFramedClientConnection& c) : connection (c) { connection.vaddUser(); }
        ~UserGuard() { connection.vreleaseUser(); }
        VTCPFramedClientConnection& connection;
    };

    VStreamFrameReader reader;
    const juce::String address;
    const int port;
    VTCPClientSocket stream;
    std::atomic<int> idleTime { 0 };
    int userCount = 0;
    std::atomic<bool> active { false };
    std::atomic<bool> idleCloseAllowed { true };
    juce::CriticalSection userLock;
    std::atomic<bool> stopFlag { true };
    juce::Array<VGenericProtocolListener*, juce::CriticalSection> listeners;
    // Signalled by an inactivation, a replaced stream and the thread's exit request.
    VThreadWake wake { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPFramedClientConnection)
};
