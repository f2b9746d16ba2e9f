#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

/**
    One UDP socket of a `VUDPClient`, for one combination of destination, local
    interface, destination port and local port. Broadcasting is on, so the limited
    broadcast destination "255.255.255.255" may be used; it is sent to the directed
    broadcast address of the bound interface (or to the client's override).

    A connection whose bind or send failed is inactive for good; the client's next
    tick removes it and the next send creates a new one.
*/
class VUDPClientConnection
{
public:
    /** Creates and binds the socket (not reusable: a local port in use fails; to the
        interface when one is given). */
    VUDPClientConnection (const juce::String& destination, const juce::String& interfaceAddress,
                          int port, int localPort, const juce::String& broadcastOverride = {});
    ~VUDPClientConnection();

    /** One datagram to the destination; false (with log lines, the connection
        inactivated) when it cannot be written. Over 2048 bytes is refused up front. */
    bool VsendMessage (const void* data, unsigned int size);

    /** The idle rule of one tick: true when the connection should be removed. */
    bool visIdleExpired (int timeoutMs);

    void vinactivateConnection();
    void vcloseSocket();
    bool VisActive() const;

    void vaddUser();
    void vreleaseUser();

    /** The address the datagrams actually go to. */
    juce::String VgetSendAddress() const    { return sendAddress; }

private:
    const juce::String destination;
    const juce::String interfaceAddress;
    const int port;
    juce::String sendAddress;
    std::unique_ptr<juce::DatagramSocket> socket;
    int idleTime = 0;
    int users = 0;
    std::atomic<bool> active { false };
    juce::CriticalSection exchangeLock;
    juce::CriticalSection userLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPClientConnection)
};
