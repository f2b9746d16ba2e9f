#pragma once

#include "core/VRepeatedLogLine.h"
#include "devices/ip232/VIP232DeviceServiceListener.h"
#include "devices/frame/VServiceInstance.h"
#include "net/VNetworkClock.h"
#include "net/VServerListener.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

class VUDPClient;
class VUDPIP232Server;

/**
    The serial-over-IP service ("IP232 Network Service"): finds and configures the
    Ethernet-to-serial adapters. Its thread broadcasts the 40-byte discovery datagram
    ("0123456789" four times) to UDP port 1500 at once and then every 10000 ms; each
    adapter answers with a 35-byte announcement, which arrives on the service's UDP
    server on port 1500, is read into an identity (`VIP232ConfigMessage`) and goes to
    the listeners. `VsendIP232Config` writes new settings to one adapter and then
    asks for the announcements again. It has no TCP side.

    One socket holds port 1500: while the server is bound to the client's local port,
    every datagram goes out from the server's own socket, so that answers sent back to
    that port, unicast ones included, always reach the server (on this platform a
    unicast datagram reaches only one of two sockets sharing a port). Without a server
    (the port is taken) the client sends from any free port: discovery still goes out,
    though no announcement can come back.

    While started it lends its send and discovery to the adapters' proxies
    (`VIP232DeviceProxy::VsetServiceAccess`), so that their remote command 22 and
    `VsendIP232Config` take one road.

    Owns: the UDP client and the UDP server. Does not own: the listeners.
    Threads: life cycle and listener lists on the message thread (listeners change
    only at start-up and shut-down); announcements arrive on the server's processor
    threads, several at once; `VsendIP232Config` runs on the callers' threads. A
    failure is logged and returned; an exception in the loop or a handler is logged
    and the work goes on.

    Life cycle: `VstartClients`, `VstartService`, `startThread`, listeners added; at
    the end listeners removed, `VstopService`, `stopThread (10000)`, `VstopClients`.
    Tests build their own instance with `Options` (free ports, a loopback destination,
    a clock) and may drive the loop pass by pass (`VrunPass`).
*/
class VIP232Service : public juce::Thread,
                      public VServerListener,
                      public VServiceInstance<VIP232Service>
{
public:
    struct Options
    {
        int serverPort = 1500;          ///< the announcements arrive here (0: any free port)
        int destinationPort = 1500;     ///< discovery and configurations go to this port
        int clientLocalPort = 1500;     ///< the client's default local port
        juce::String destination { "255.255.255.255" }; ///< where they go (tests: a loopback address)
        std::shared_ptr<VNetworkClock> clock;          ///< loop pauses and the pause after a configuration
    };

    static constexpr int discoveryIntervalMs = 10000;
    static constexpr int passMs = 500;
    static constexpr int discoverySize = 40;

    VIP232Service();
    explicit VIP232Service (const Options& options);
    ~VIP232Service() override;

    //==============================================================================
    // Life cycle (message thread)

    /** Replaces the UDP client by a new one (default local port 1500) and starts it. */
    void VstartClients();
    /** Stops and deletes the UDP client. */
    bool VstopClients();
    /** Clears the stop flag, sets the discovery counter so that the first pass sends,
        replaces the UDP server and lends the proxies the service's send. False when
        the server could not be bound (the service still sends). */
    bool VstartService();

    /** What an announcement read by the UDP server is about, for its waiting queue:
        the adapter (its MAC), or 0 for a datagram too short to name one. */
    static uint64_t VgetAnnouncementKey (const uint8_t* announcement, int length);
    /** Takes the loan back, stops and deletes the server and ends the loop. */
    bool VstopService();

    /** The port the UDP server is bound to (0 without server). */
    int VgetUDPServerPort() const;

    //==============================================================================
    // Requests (any thread)

    /** The 40-byte configuration write for the adapter, then (100 ms later) a
        discovery datagram. False, with its log line, without identity or client or
        when the write fails. */
    bool VsendIP232Config (const VIP232DeviceID* identity);
    /** The discovery datagram. */
    bool vsendDiscoveryMessage();
    /** The next pass of the loop (within `passMs`) sends the discovery, whatever the
        rhythm: the PC has a new link, whose adapters should not wait ten seconds. */
    void VdiscoverAtNextPass()      { discoveryCounter = discoveryIntervalMs; }

    //==============================================================================
    // Listeners (null and duplicates ignored; called last added first)

    void VaddDeviceServiceListener (VIP232DeviceServiceListener* listener);
    void VremoveDeviceServiceListener (VIP232DeviceServiceListener* listener);
    int VgetListenerCount() const;

    //==============================================================================
    // Server events

    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    /** Only logs: the adapters speak no TCP. */
    void VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override;
    /** An announcement: exactly 35 bytes; datagrams of any other length (the
        computer's own 40-byte probe and writes among them) are ignored. */
    void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender) override;

    //==============================================================================
    /** One pass of the loop without its pause: the discovery when due, then 500 ms
        counted. */
    void VrunPass();
    void run() override;

private:
    /** One datagram to the adapters' port (from the server's socket when it holds the
        client's port). */
    bool vsendDatagram (const void* data, int size);
    std::shared_ptr<VUDPClient> vgetClient() const;
    /** The server, taken out from under the lock (null when there is none). */
    std::unique_ptr<VUDPIP232Server> vtakeServer();
    VNetworkClock& vclock() const;

    const Options options;
    std::atomic<bool> stopFlag { false };
    std::atomic<int> discoveryCounter { 0 };

    mutable juce::CriticalSection clientLock;
    std::shared_ptr<VUDPClient> udpClient;

    /** Guards the server pointer; held while a datagram goes out from its socket. */
    mutable juce::CriticalSection serverLock;
    std::unique_ptr<VUDPIP232Server> udpServer;

    juce::Array<VIP232DeviceServiceListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232Service)
};
