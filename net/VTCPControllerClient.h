#pragma once

#include "net/VTCPControllerClientConnection.h"
#include "net/VTCPFramedClient.h"

/**
    The TCP client of a control-logic TCP output module: one
    `VTCPControllerClientConnection` (IP framing) per address and port of the
    module's messages. Replies and unasked messages go to the client's listeners on
    the connection's thread. See `VTCPFramedClient` for tables, tick, locks and stop.
*/
class VTCPControllerClient : public VTCPFramedClient
{
public:
    explicit VTCPControllerClient (const VTCPFramedTimings& timings = {});
    ~VTCPControllerClient() override;

    /** The connection with one user more (release it with `vreleaseConnection`), or null. */
    VTCPControllerClientConnection* vgetConnection (const juce::String& address, int port, bool idleCloseAllowed,
                                                    bool create, bool& created);

    /** One message; opens the connection when missing (`created` tells). */
    bool VsendMessage (const juce::String& address, int port, bool idleCloseAllowed, const void* data, int length,
                       bool& created);

    /** True when a connection exists and its socket is connected; opens none. */
    bool VisConnected (const juce::String& address, int port, bool idleCloseAllowed);

    void VaddListener (VGenericProtocolListener* listener)      { vaddProtocolListener (listener); }
    void VremoveListener (VGenericProtocolListener* listener)   { vremoveProtocolListener (listener); }

    /** Passes a connection's message on to every listener, last added first. */
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port, const uint8_t* data,
                                         int length) override;

protected:
    VTCPFramedClientConnection* vcreateConnection (const juce::String& address, int port,
                                                   const VGenericProtocolDescription* protocol) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPControllerClient)
};
