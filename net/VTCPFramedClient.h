#pragma once

#include "net/VGenericProtocolListener.h"
#include "net/VNetworkTimerListener.h"
#include "net/VTCPFramedClientConnection.h"

#include <juce_core/juce_core.h>
#include <map>

class VGenericProtocolDescription;

/**
    The common part of the three framed TCP clients (`VTCPGenericClient`,
    `VTCPControllerClient`, `VTCPLuaClient`): at most one framed connection per
    address key ("address:port"), opened on first use, handed to callers with its
    user count raised, removed by the network tick once it failed or stayed idle past
    the idle time-out (-1: at the first tick without users), and an address whose
    connect failed is refused for 30 ticks. The client listens to each of its
    connections and passes every message on to its own listeners.

    Locks: the client lock guards the tables, the idle time-out and the running flag;
    it is held while a new connection connects (so other callers of the same client
    wait for the connect time-out at most), never while a thread is joined, a
    connection is inactivated or a listener is called (net/VListenerCalls.h).

    Lifecycle: `VstartClient`, use, `VstopClient`, delete. `VstopClient` must not be
    called from a listener call of the same client.
*/
class VTCPFramedClient : public VGenericProtocolListener,
                         public VNetworkTimerListener
{
public:
    ~VTCPFramedClient() override;

    /** Joins the network tick and accepts callers. */
    void VstartClient();

    /** Leaves the tick, refuses new callers, asks every connection's thread to end
        and waits for all of them together (the stop wait in all), then, in passes
        `stopPassPauseMs` apart, until no connection has a user, and deletes the
        connections. A thread that misses the wait (stuck in a listener) no longer
        holds the stop: its connection goes to the clean-up manager. No lock is held
        while threads are stopped. */
    void VstopClient();

    /** Marks every connection inactive; their sockets stay open until the tick removes them. */
    void VcloseAllConnections();

    /** Drops failed and idle connections, counts refused addresses down. */
    void VnetworkTimerCallback() override;

    /** One user less (the client lock, then the connection's user lock). */
    void vreleaseConnection (VTCPFramedClientConnection* connection);

    /** The address key: "192.168.1.20:4000". */
    static juce::String VgetConnectionKey (const juce::String& address, int port);

    int VgetConnectionCount() const;
    bool VisAddressRefused (const juce::String& address, int port) const;
    int VgetIdleTimeout() const;
    bool VisRunning() const;

protected:
    VTCPFramedClient (const char* className, const VTCPFramedTimings& timings);

    /** The connection for the key with one user more, or null: the steps of the
        client's connection look-up (refused while stopped, for another protocol, for a
        refused address, without `create`, or when inactive). */
    VTCPFramedClientConnection* vgetFramedConnection (const juce::String& address, int port,
                                                      const VGenericProtocolDescription* protocol,
                                                      bool idleCloseAllowed, bool create, bool& created);

    /** A new connection of the client's kind (it connects at once). */
    virtual VTCPFramedClientConnection* vcreateConnection (const juce::String& address, int port,
                                                           const VGenericProtocolDescription* protocol) = 0;

    /** False (with a log line) when an existing connection may not serve the protocol. */
    virtual bool visUsableFor (VTCPFramedClientConnection& connection, const VGenericProtocolDescription* protocol);

    void vsetIdleTimeout (int milliseconds);

    /** The client's own `VGenericProtocolListener` listeners (the generic and
        controller clients publish these). */
    void vaddProtocolListener (VGenericProtocolListener* listener);
    void vremoveProtocolListener (VGenericProtocolListener* listener);
    void vpassOnToProtocolListeners (int transport, const juce::String& address, int port, const uint8_t* data,
                                     int length);

    const juce::String className;
    const VTCPFramedTimings timings;

private:
    /** Detaches a connection that is out of the table and hands it to the clean-up
        manager; called without the client lock. */
    void vhandOver (VTCPFramedClientConnection* connection);

    mutable juce::CriticalSection clientLock;
    std::map<juce::String, VTCPFramedClientConnection*> connections;
    std::map<juce::String, int> refused;
    int idleTimeout = 2000;
    bool running = false;
    juce::Array<VGenericProtocolListener*, juce::CriticalSection> protocolListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPFramedClient)
};
