#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VTCPProcessor;

/**
    The three listener interfaces of the servers.

    - `VServerProcessListener`: a processor thread hands one received message to its
      server.
    - `VServerListener`: a server hands messages and connection events to its owner.
    - `VMessageFilterListener`: an owner's filter that may reject a frame before it is
      dispatched.

    Every call arrives on the thread that produced it (a processor or receive thread);
    implementations are thread-safe.
*/
class VServerProcessListener
{
public:
    virtual ~VServerProcessListener() = default;

    /** A TCP processor's message. The handler may grow `reply` and write a reply into
        it, setting `replyLength` (0 means no reply). */
    virtual void VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                             juce::MemoryBlock& reply, int& replyLength, bool& flag) = 0;

    /** A UDP processor's message from `sender` (IPv4, first octet high; 0 when
        unknown); `result` is the owner's verdict, not acted upon. */
    virtual void VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                             uint32_t sender) = 0;
};

/** See `VServerProcessListener`. */
class VServerListener
{
public:
    virtual ~VServerListener() = default;

    virtual void VtcpConnectionCreatedHandler (VTCPProcessor* processor, int port) = 0;
    virtual void VtcpConnectionRemovedHandler (VTCPProcessor* processor, int port) = 0;
    virtual void VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                     juce::MemoryBlock& reply, int& replyLength, bool& flag) = 0;
    /** A datagram from `sender` (IPv4, first octet high; 0 when unknown): a handler
        that does not need it ignores it. */
    virtual void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender) = 0;
};

/** See `VServerProcessListener`. */
class VMessageFilterListener
{
public:
    virtual ~VMessageFilterListener() = default;

    /** Sets `drop` to reject the frame; a UDP server passes origin 0. */
    virtual void VfilterMessage (int origin, const uint8_t* frame, int frameLength, bool& drop) = 0;
};
