#pragma once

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

    Lock order: client lock, then a connection's user or exchange lock; an exchange
    never takes the client lock.
    Lifecycle: `VstartClient`, requests, `VstopClient` (waits for callers) before deletion.
*/
class VTCPClient : public VNetworkTimerListener
{
public:
    explicit VTCPClient (const VTCPClientTimings& timings = {});
    ~VTCPClient() override;

    void VstartClient();
    void VsetIdleTimeout (int milliseconds);
    /** Leaves the tick, refuses new callers, waits until no connection is in use and
        deletes every connection. */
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
    bool VisAddressRefused (const juce::String& address, int port) const;

private:
    juce::CriticalSection clientLock;
    std::map<juce::String, std::unique_ptr<VTCPClientConnection>> connections;
    std::map<juce::String, int> refusedAddresses;
    int idleTimeout = 2000;
    bool running = false;
    const VTCPClientTimings timings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPClient)
};
