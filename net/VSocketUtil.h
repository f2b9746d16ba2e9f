#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

/**
    Small socket helpers beneath JUCE's sockets, for what those do not offer:
    readiness waits that two threads may run on one socket at once, sends that never
    block and never raise SIGPIPE, and the directed broadcast address of a local
    interface.
    Safe from any thread.
*/
namespace VSocketUtil
{
    /** Waits until the socket can be read (or written): 1 ready, 0 time-out, -1 error
        or no socket. A pending socket error counts as an error. */
    int VwaitForSocket (int handle, bool forReading, int timeoutMs);

    /** The same wait, which also ends (with 0) as soon as `signalHandle` (an event
        descriptor, -1 for none) becomes readable. */
    int VwaitForSocketOrSignal (int handle, bool forReading, int timeoutMs, int signalHandle);

    /** One `send` that never raises SIGPIPE and never blocks, also on a blocking socket:
        the bytes that fit now, or -1 with `errno` set (EAGAIN when nothing fits). Wait
        for the socket to become writable first (`VwaitForSocket`). */
    int VsendOnSocket (int handle, const void* data, int length);

    /** The IPv4 address of a text, first octet in the high byte: a numeric address in
        any of its forms at once, else a host name through the resolver. False when it
        names none. */
    bool VresolveIPv4 (const juce::String& text, uint32_t& address);

    /** True for the errors that mean the peer has gone (reset, broken pipe, not connected). */
    bool VisConnectionLostError (int error);

    /** The pending error of a socket (SO_ERROR), 0 when none. Reading it clears it. */
    int VgetPendingError (int handle);

    /** The directed broadcast address of the local interface that holds `interfaceAddress`:
        its subnet's all-ones address ("192.168.1.255" for 192.168.1.20/24), whatever
        broadcast attribute the address was given. An address on the loopback network
        gives itself (loopback has no broadcast); an unknown or empty address, or one
        of a /31 or /32 subnet, gives the limited broadcast "255.255.255.255". */
    juce::String VgetDirectedBroadcastAddress (const juce::String& interfaceAddress);

    /** Writes all bytes to address:port through the datagram socket (an empty block
        as one zero-length datagram), waiting up to
        `waitMs` for the socket to be writable before each write. False on a missing
        socket, a bad port, a time-out or a failed write; `lastResult` holds the last
        write's result. Exceptions are left to the caller.

        The limited broadcast from a socket bound to no address in particular goes
        where the routing table sends it (the default route's link, or nowhere when
        there is none) and, besides, to the directed broadcast of every other link
        (`VgetBroadcastFanOut`): every link hears it once, with or without a gateway.
        True when any of those writes went out. */
    bool VsendDatagram (juce::DatagramSocket* socket, const juce::String& address, int port,
                        const void* data, int size, int waitMs, int& lastResult);

    /** One IPv4 address of an interface that is up and can broadcast. */
    struct BroadcastInterface
    {
        juce::String name;          ///< "eth0"
        uint32_t address = 0;       ///< first octet in the high byte
        uint32_t broadcast = 0;     ///< its directed broadcast address
    };

    /** Every IPv4 address of the interfaces that are up and can broadcast, loopback
        excluded, in the system's order. */
    std::vector<BroadcastInterface> VlistBroadcastInterfaces();

    /** The local address the routing table gives a limited broadcast from a socket
        bound to no address; 0 when it has no route for one (no default route). Asks
        the table without sending anything. */
    uint32_t VgetLimitedBroadcastSource();

    /** The directed broadcast addresses that carry a limited broadcast to the links
        the routing table does not send it by: each distinct broadcast address of every
        interface except the one that holds `routedSource` (0: the table sends it by
        none), in the order given. */
    juce::StringArray VgetBroadcastFanOut (const std::vector<BroadcastInterface>& interfaces, uint32_t routedSource);

    /** The limited broadcast address text. */
    extern const char* const limitedBroadcastAddress;
}
