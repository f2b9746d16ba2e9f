#pragma once

#include "net/VAbortSignal.h"
#include "net/VNetworkTimerListener.h"
#include "net/VTCPClientConnection.h"
#include "net/VTCPClientTimings.h"

#include <juce_core/juce_core.h>
#include <map>
#include <memory>

/**
    The plain TCP client of the device services: one `VTCPClientConnection` per
    "address:port" key, opened on first use and used by one exchange at a time.

    It has no thread: connects, writes and reads run on the caller's thread. The
    network tick removes failed connections and those idle past the idle time-out
    (default 2000 ms: closed at the third tick after the last use; -1: at the next
    tick), and counts down addresses whose connect failed, which are refused for 30
    ticks. Nothing is retried here: callers judge false, -1 or a short count.

    Callers may come from any thread. The client lock covers the tables only: a new
    connection connects without it, so a connect that takes its whole time-out holds
    neither callers for other addresses nor the tick. A caller for an address whose
    connect is in progress waits for that connect's result (the connection, or the
    refusal) instead of connecting a second time.

    Lock order: client lock, then a connection's user or exchange lock; an exchange
    never takes the client lock.
    Lifecycle: `VstartClient`, requests, `VstopClient` before deletion. The stop ends
    every connect and exchange in progress at once (their sockets watch the client's
    abort signal) and waits for the callers to leave; callers hold the client (its
    owner hands out a shared pointer) until their call has returned.
*/
class VTCPClient : public VNetworkTimerListener
{
public:
    explicit VTCPClient (const VTCPClientTimings& timings = {});
    ~VTCPClient() override;

    void VstartClient();
    void VsetIdleTimeout (int milliseconds);
    /** Leaves the tick, refuses new callers, ends the connects and exchanges in
        progress, waits until no caller holds a connection or waits for a connect (on
        an event, no polling) and deletes every connection. */
    void VstopClient();

    /** The connection with one more user, or null (not running, refused or failed). */
    VTCPClientConnection* vgetConnection (const juce::String& address, int port, bool idleCloseAllowed);
    void vreleaseConnection (VTCPClientConnection* connection);
    void vremoveConnection (VTCPClientConnection* connection);

    bool VsendMessage (const juce::String& address, int port, bool idleCloseAllowed, const void* message, int length);

    /** -1 when no connection could be had or the send failed, else the reply bytes read. */
    int VsendMessageAndGetReply (const juce::String& address, int port, bool idleCloseAllowed, const void* message,
                                 int length, void* reply, int replyLength, bool flushFirst, bool terminatorMode,
                                 uint8_t terminator);

    /** Whether host:port accepts a connection now (3000 ms); touches no client state. */
    static bool VcheckTCPConnection (const juce::String& host, int port);

    /** Marks every connection inactive; the next tick removes them. */
    void VcloseAllConnections();

    void VnetworkTimerCallback() override;

    static juce::String VgetAddressKey (const juce::String& address, int port);
    int VgetConnectionCount() const;
    /** Connects in progress, and callers waiting for one of them (tests). */
    int VgetConnectingCount() const;
    int VgetWaitingForConnectCount() const;
    bool VisAddressRefused (const juce::String& address, int port) const;

private:
    /** One connect in progress, which later callers for its address wait for. */
    struct PendingConnect
    {
        juce::WaitableEvent done { true };
    };

    /** Under the client lock: the connection with one more user, or null when it is
        inactive. */
    static VTCPClientConnection* vhandOut (VTCPClientConnection& connection, bool idleCloseAllowed);
    /** Under the client lock: whether a caller holds a connection, connects or waits
        for a connect. */
    bool vhasCallers() const;
    /** Under the client lock: tells a waiting stop once the last caller has left. */
    void vnoteCallerLeft();

    juce::CriticalSection clientLock;
    std::map<juce::String, std::unique_ptr<VTCPClientConnection>> connections;
    std::map<juce::String, std::shared_ptr<PendingConnect>> connecting;
    int waitingForConnect = 0;
    std::map<juce::String, int> refusedAddresses;
    int idleTimeout = 2000;
    bool running = false;
    std::shared_ptr<VAbortSignal> abortSignal = std::make_shared<VAbortSignal>();
    /** Set once a stopped client has no caller left; cleared by the next start. */
    juce::WaitableEvent callersLeft { true };
    const VTCPClientTimings timings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPClient)
};
