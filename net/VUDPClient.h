#pragma once

#include "net/VNetworkTimerListener.h"
#include "net/VUDPClientConnection.h"

#include <juce_core/juce_core.h>
#include <map>

/**
    Sends datagrams for its owner through one `VUDPClientConnection` per destination,
    local interface, destination port and local port: created on first use, closed on
    the network tick after 2000 ms without traffic (the third idle tick).

    To broadcast, pass "255.255.255.255" as destination together with the address of
    the interface that is to carry it; the datagram goes to that interface's directed
    broadcast address, or to the broadcast override when one is set (tests point it at
    a loopback receiver).

    Callers on any thread share one client. Lifecycle: `VstartClient`, sends,
    `VstopClient` before deletion.
*/
class VUDPClient : public VNetworkTimerListener
{
public:
    /** `defaultLocalPort` is 0 (any) for every owner except the serial-over-IP service (1500). */
    explicit VUDPClient (int defaultLocalPort = 0);
    ~VUDPClient() override;

    /** Joins the network tick (when the timer manager exists) and accepts sends. */
    void VstartClient();

    /** Leaves the tick, refuses new sends, waits for sends in progress and deletes every connection. */
    void VstopClient();

    bool VsendMessage (const juce::String& destination, int port, int localPort, const void* data, unsigned int size);
    bool VsendMessage (const juce::String& destination, int port, const void* data, unsigned int size);
    bool VsendMessageToInterface (const juce::String& destination, const juce::String& interfaceAddress, int port,
                                  const void* data, unsigned int size);

    /** Where broadcasts go in place of each interface's broadcast address (empty: no override). */
    void VsetBroadcastOverride (const juce::String& address);

    /** Connections currently held. */
    int VgetConnectionCount() const;

    /** The idle sweep. */
    void VnetworkTimerCallback() override;

    /** The text key of a connection. */
    static juce::String VgetConnectionKey (const juce::String& destination, const juce::String& interfaceAddress,
                                           int port, int localPort);

private:
    VUDPClientConnection* vgetConnection (const juce::String& destination, const juce::String& interfaceAddress,
                                          int port, int localPort);
    void vreleaseConnection (VUDPClientConnection* connection);

    juce::CriticalSection clientLock;
    std::map<juce::String, std::unique_ptr<VUDPClientConnection>> connections;
    const int idleTimeout = 2000;
    bool running = false;
    const int defaultLocalPort;
    juce::String broadcastOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPClient)
};
