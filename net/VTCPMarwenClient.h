#pragma once

#include "net/VMarwenProtocolListener.h"
#include "net/VNetworkTimerListener.h"
#include "net/VTCPMarwenClientConnection.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

/**
    The TCP client through which every TCP request to a first-line device travels.
    Its lines of a connection that could not be made or found are repeated lines
    (`VRepeatedLogLine`): a crowd of devices that vanished together writes a few.

    It keeps at most one `VTCPMarwenClientConnection` per device address (the key text
    "deviceID:IP:port"), creates it on first use, hands it to one caller at a time for a
    write or a request-and-reply exchange, and removes it on the network tick once it
    has failed or stayed unused past the idle limit. A caller that comes while another
    connects to the same address waits for that connect and takes its connection: a
    unit, whose client places are few, never sees a second connect thrown away. An
    address whose connect failed is refused for 30 ticks. A reply saying the device is
    busy ("Error /Int/Error:10") makes the client wait 5000 ms and repeat the exchange
    once.

    Messages that connections read on their own are relayed to the client's
    `VMarwenProtocolListener` listeners, on the connection's thread.

    Callers may come from any thread; exchanges with different devices run in parallel.
    The client lock covers the tables only: a new connection connects, connection
    threads are stopped and connections inactivated after it is released, so neither
    a slow connect nor a listener that calls back into the client holds anyone else
    (see net/VListenerCalls.h).
    Lifecycle: `VstartClient`, requests, `VstopClient` before deletion. The stop ends
    every connect and exchange in progress at once, asks every connection thread to
    end and then waits for all of them together, a bounded time; a connection still
    held by a caller then is deleted with the client. An owner of several clients
    asks them all first (`VrequestStop`) and then waits for them under one bound
    (`VfinishStop`). A connection thread that has not ended by the client's deletion
    is never ended by force nor deleted: it is logged and left to the process's end.
*/
class VTCPMarwenClient : public VMarwenProtocolListener,
                         public VNetworkTimerListener
{
public:
    explicit VTCPMarwenClient (const VTCPMarwenTimings& timings = {});
    ~VTCPMarwenClient() override;

    /** Joins the network tick and accepts requests; the periodic message bytes must
        outlive the client. */
    void VstartClient (bool isAsync, const uint8_t* periodicMessage, int periodicLength);

    /** Leaves the tick, refuses new requests, ends the connects and exchanges in
        progress, waits for them (at most `stopWaitMs`) and deletes every connection
        that no caller holds any more: `VrequestStop`, then `VfinishStop`. */
    void VstopClient();
    static constexpr int stopWaitMs = 2000;

    /** The first half of the stop: leaves the tick, refuses new requests, ends the
        connects and exchanges in progress and asks every connection thread to end,
        without waiting. */
    void VrequestStop();
    /** The second half: waits until every connection asked to end has ended and no
        caller holds one, or the system clock reaches `deadline` (its milliseconds),
        then deletes the connections that ended. */
    void VfinishStop (juce::int64 deadline);
    /** Refused addresses remembered at most; past it one is forgotten early. */
    static constexpr int maximumRefusedAddresses = 4096;

    /** Connections are removed at the first tick at which they are not in use. */
    void VsetCloseAfterUse();

    /** A connection with its use counter raised, or null (see the class comment). */
    VTCPMarwenClientConnection* vgetConnection (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                                bool closeWhenIdle, bool create, bool& created);

    /** One request and its reply: the reply length (> 0) or -1. */
    int VsendMessageAndGetReply (juce::int64 deviceID, const juce::String& ipAddress, int port, const void* request,
                                 int requestLength, juce::MemoryBlock& reply, int& replyLength);
    /** The same for a request given a chunk at a time; a repeat sends it again whole. */
    int VsendMessageAndGetReply (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                 VTCPClientSocket::Source& request, juce::MemoryBlock& reply, int& replyLength);

    /** One write without reply. */
    bool VsendMessage (juce::int64 deviceID, const juce::String& ipAddress, int port, bool closeWhenIdle,
                       const void* message, int length);

    /** Writes the message only on a connection this call creates; true also when the
        connection existed already. */
    bool VsendStartupMessage (juce::int64 deviceID, const juce::String& ipAddress, int port, const void* message,
                              int length);

    /** Opens the address's connection unless there is one (never closed for being idle)
        and starts its thread, without writing anything; true when it is there. */
    bool VopenConnection (juce::int64 deviceID, const juce::String& ipAddress, int port);

    bool VhasConnection (juce::int64 deviceID, const juce::String& ipAddress, int port);
    /** A connection there that has not failed or been inactivated (the tick removes
        those later). */
    bool VhasLiveConnection (juce::int64 deviceID, const juce::String& ipAddress, int port);
    /** The address's connection sends its periodic message now (`VTCPMarwenClientConnection::VsendPeriodicNow`);
        false when there is none, which this never opens. */
    bool VsendPeriodicNow (juce::int64 deviceID, const juce::String& ipAddress, int port);
    /** Whether a connection has not yet carried out a `VsendPeriodicNow` asked of it. */
    bool VhasAskPending();
    void VinactivateConnection (juce::int64 deviceID, const juce::String& ipAddress, int port);
    /** Clears the active flag of every connection of the device at the address,
        whatever its port (the next tick removes them); never creates one. */
    void VinactivateConnectionsOf (juce::int64 deviceID, const juce::String& ipAddress);
    void VinactivateAllConnections();

    void VaddListener (VMarwenProtocolListener* listener);
    void VremoveListener (VMarwenProtocolListener* listener);

    /** Forwards to every listener, most recently added first. */
    void VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                const juce::MemoryBlock& block, int length) override;

    /** Removes failed and idle connections and counts down refused addresses. */
    void VnetworkTimerCallback() override;

    /** The key text of a device address: "42:192.168.1.20:19150". */
    static juce::String VgetConnectionKey (juce::int64 deviceID, const juce::String& ipAddress, int port);

    /** True when a reply says the device is busy ("Error" with "/Int/Error" = "10"). */
    static bool VisBusyReply (const void* reply, int length);

    int VgetConnectionCount() const;
    /** Connects in progress (tests). */
    int VgetConnectingCount() const;
    /** Callers waiting for another's connect to the same address (tests). */
    int VgetWaitingCount() const;
    bool VisAddressRefused (juce::int64 deviceID, const juce::String& ipAddress, int port) const;

private:
    /** Inactivates (when asked), detaches and hands a connection that the tick took
        out of the table to the clean-up manager. Called without the client lock. */
    void vremoveConnection (VTCPMarwenClientConnection* connection, bool inactivateFirst);
    void vreleaseConnection (VTCPMarwenClientConnection* connection);
    /** Wakes the callers waiting for a connect; called without the client lock, after
        `connectsEnded` moved. */
    void vwakeWaiters();

    juce::CriticalSection clientLock;
    std::map<juce::String, VTCPMarwenClientConnection*> connections;
    // Connections asked to end by `VrequestStop`, not yet waited for.
    std::vector<VTCPMarwenClientConnection*> stopping;
    // Connections a caller still held when the stop gave up waiting: deleted with the
    // client, which callers hold while they use it.
    std::vector<VTCPMarwenClientConnection*> lingering;
    int connecting = 0;
    int waiting = 0;
    // Addresses being connected to, each by one caller; the others wait for the end of
    // a connect (`connectsEnded` moves, under the client lock, at each and at the stop).
    std::set<juce::String> connectingKeys;
    std::atomic<uint64_t> connectsEnded { 0 };
    std::mutex connectEndLock;
    std::condition_variable connectEnd;
    std::shared_ptr<VAbortSignal> abortSignal = std::make_shared<VAbortSignal>();
    std::map<juce::String, int> refusedAddresses;
    int idleLimit = 2000;
    bool running = false;
    bool isAsync = false;
    const uint8_t* periodicMessage = nullptr;
    int periodicLength = 0;
    juce::Array<VMarwenProtocolListener*, juce::CriticalSection> listeners;
    const VTCPMarwenTimings timings;
    /** The lines of a connection that could not be made or found, which every device of
        a crowd that vanished writes at each request: repeated lines, on the timings' clock. */
    struct Lines
    {
        explicit Lines (const VRepeatedLogLine::Clock& clock);
        VRepeatedLogLine cannotConnect, noConnection, noWriteConnection, noStartupConnection;
    };
    Lines lines { [this] { return timings.VgetClock().VgetMilliseconds(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPMarwenClient)
};
