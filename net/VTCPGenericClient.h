#pragma once

#include "net/VTCPFramedClient.h"
#include "net/VTCPGenericClientConnection.h"

/**
    The TCP client of the generic-protocol service: one `VTCPGenericClientConnection`
    per address and port, bound to the protocol description that opened it; another
    description for the same address and port is refused ("Detected a different
    protocol for connection") until that connection is gone. The service sets an idle
    time-out of 500 ms and passes idle close allowed = not TCP_KEEP.

    Every message that a connection delivers goes to the client's listeners on the
    connection's thread. See `VTCPFramedClient` for tables, tick, locks and stop.
*/
class VTCPGenericClient : public VTCPFramedClient
{
public:
    explicit VTCPGenericClient (const VTCPFramedTimings& timings = {});
    ~VTCPGenericClient() override;

    void VsetIdleTimeout (int milliseconds)      { vsetIdleTimeout (milliseconds); }

    /** The connection with one user more (release it with `vreleaseConnection`), or null. */
    VTCPGenericClientConnection* vgetConnection (const juce::String& address, int port,
                                                 const VGenericProtocolDescription* protocol, bool idleCloseAllowed,
                                                 bool create, bool& created);

    /** One message; opens the connection when missing. */
    bool VsendMessage (const juce::String& address, int port, const VGenericProtocolDescription* protocol,
                       bool idleCloseAllowed, const void* data, int length);

    /** One request and the next framed message as its reply: the reply length or -1. */
    int VsendMessageAndGetReply (const juce::String& address, int port, const VGenericProtocolDescription* protocol,
                                 bool idleCloseAllowed, const void* data, int length, juce::MemoryBlock& reply);

    /** Sends the start-up messages in order, pausing each message's gap (above 0, on
        the calling thread) after every message but the last, only when this call
        opened the connection; a failed message does not stop the rest. True when the
        connection existed already or every message went out. */
    bool VsendStartupMessage (const juce::String& address, int port, const VGenericProtocolDescription* protocol,
                              bool idleCloseAllowed, const juce::Array<juce::MemoryBlock>& messages,
                              const juce::Array<int>& gapsMs);

    /** Marks that connection inactive, without opening one; the tick removes it. */
    void VcloseConnection (const juce::String& address, int port, const VGenericProtocolDescription* protocol);

    void VaddListener (VGenericProtocolListener* listener)      { vaddProtocolListener (listener); }
    void VremoveListener (VGenericProtocolListener* listener)   { vremoveProtocolListener (listener); }

    /** Passes a connection's message on to every listener, last added first. */
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port, const uint8_t* data,
                                         int length) override;

protected:
    VTCPFramedClientConnection* vcreateConnection (const juce::String& address, int port,
                                                   const VGenericProtocolDescription* protocol) override;
    bool visUsableFor (VTCPFramedClientConnection& connection, const VGenericProtocolDescription* protocol) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPGenericClient)
};
