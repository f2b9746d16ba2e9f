#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    Receives the framed messages of user-defined protocols and of control-logic and
    Lua TCP connections: from a framed TCP connection (`VTCPGenericClientConnection`,
    `VTCPControllerClientConnection`), from a client that passes its connections'
    messages on, and from the generic-protocol UDP server (`VUDPGenericServer`).

    Called on the thread that received the message (a connection's thread or the UDP
    server's receive thread), with no lock of the caller held; the bytes are valid for
    the call only. A listener may call back into the object that called it.
*/
class VGenericProtocolListener
{
public:
    /** Where a message came from. */
    enum Transport
    {
        transportTCP = 0,   ///< a framed TCP connection
        transportUDP = 1    ///< the generic-protocol UDP server
    };

    virtual ~VGenericProtocolListener() = default;

    /** One message: its transport, the remote address text (the protocol name for the
        UDP server), the port (the remote port, or the server's own port for UDP), its
        bytes and length. */
    virtual void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                                 const uint8_t* data, int length) = 0;
};
