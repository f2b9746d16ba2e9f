#pragma once

#include "net/VTCPClientSocket.h"
#include "net/VTCPClientTimings.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

/**
    One plain TCP connection of `VTCPClient` to one remote address and port.

    It has no thread: it connects in its constructor, and every write and every
    request with its reply runs on the caller's thread under the exchange lock, so one
    exchange at a time uses the socket. Replies are not parsed: a reply ends at the
    caller's exact length or at its terminator byte.

    Once inactive (a failed write, a failed reconnect, an incomplete reply, an idle
    expiry) a connection is never used again; the client's tick deletes it.

    Its socket watches the client's abort signal (when one is handed in): once it is
    set, a connect, a write or a wait for a reply in progress ends at once and fails.
*/
class VTCPClientConnection : private VTCPClientSocket::Owner
{
public:
    VTCPClientConnection (const juce::String& address, int port, const VTCPClientTimings& timings = {},
                          std::shared_ptr<const VAbortSignal> abort = {});
    ~VTCPClientConnection() override;

    /** Writes every byte (three attempts, see `VTCPClientSocket`); true when it went out whole. */
    bool VsendMessage (const void* data, int length);

    /** Sends the request and reads the reply into `reply`: -1 when the connection is
        inactive, the send failed or reading raised, else the bytes read (fewer than
        `replyLength` when the reply did not complete in time, or when the calling
        JUCE thread was asked to exit or the abort signal was set while waiting;
        either way the connection is given up). */
    int VsendMessageAndGetReply (const void* request, int requestLength, void* reply, int replyLength,
                                 bool flushFirst, bool terminatorMode, uint8_t terminator);

    /** Gives the connection up for good and closes its socket. */
    void vinactivateConnection();

    /** The tick's rule: true when the connection is to be removed (an idle one is
        inactivated first). Adds a second of idle time to an idle active connection. */
    bool visIdleExpired (int idleTimeoutMs);

    bool VisActive() const noexcept                 { return active.load(); }
    void VsetIdleCloseAllowed (bool allowed)        { idleCloseAllowed = allowed; }
    /** Clears active without closing the socket. */
    void VmarkInactive()                            { active = false; }

    void vaddUser();
    void vreleaseUser();
    int VgetUserCount() const;

private:
    void vstreamReplaced() override {}
    void vgiveUpConnection() override               { vinactivateConnection(); }
    juce::String vdescribe() const;

    const juce::String remoteAddress;
    const int remotePort;
    /** Declared before the socket, which watches it: it outlives the socket. */
    const std::shared_ptr<const VAbortSignal> abortSignal;
    VTCPClientSocket socket;
    std::atomic<int> idleTime { 0 };
    int userCount = 0;
    std::atomic<bool> active { false };
    std::atomic<bool> idleCloseAllowed { true };
    juce::CriticalSection exchangeLock;
    juce::CriticalSection userLock;
    const VTCPClientTimings timings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPClientConnection)
};
