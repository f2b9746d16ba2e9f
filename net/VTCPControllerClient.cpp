/*
 * Sends messages to controllers by address and port over framed connections and hands what they
 * send back to the protocol listeners. Sending and the connected check both borrow a connection
 * through vgetConnection and give it back with vreleaseConnection after its last use.
 */
#include "net/VTCPControllerClient.h"

#include "core/VLog.h"

VTCPControllerClient::VTCPControllerClient (const VTCPFramedTimings& timingsToUse)
    : VTCPFramedClient ("VTCPControllerClient", timingsToUse)
{
}

VTCPControllerClient::~VTCPControllerClient() = default;

VTCPFramedClientConnection* VTCPControllerClient::vcreateConnection (const juce::String& address, int port,
                                                                     const VGenericProtocolDescription*)
{
    // The protocol description goes unused: this client's connections need only the address, the
    // port and the shared timings.
    return new VTCPControllerClientConnection (address, port, timings);
}

VTCPControllerClientConnection* VTCPControllerClient::vgetConnection (const juce::String& address, int port,
                                                                      bool idleCloseAllowed, bool create, bool& created)
{
    // The static cast is unchecked and relies on vcreateConnection making this client's
    // connections, so the type created there and the type cast to here must change together.
    return static_cast<VTCPControllerClientConnection*> (vgetFramedConnection (address, port, nullptr, idleCloseAllowed,
                                                                               create, created));
}

bool VTCPControllerClient::VsendMessage (const juce::String& address, int port, bool idleCloseAllowed, const void* data,
                                         int length, bool& created)
{
    auto* connection = vgetConnection (address, port, idleCloseAllowed, true, created);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPControllerClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool written = connection->VsendMessage (data, length);
    vreleaseConnection (connection);
    return written;
}

bool VTCPControllerClient::VisConnected (const juce::String& address, int port, bool idleCloseAllowed)
{
    bool created = false;
    // Create is false here, so that asking about a connection does not open one; no connection
    // counts as not connected.
    auto* connection = vgetConnection (address, port, idleCloseAllowed, false, created);
    if (connection == nullptr)
        return false;
    const bool connected = connection->VisConnected();
    vreleaseConnection (connection);
    return connected;
}

void VTCPControllerClient::VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                                           const uint8_t* data, int length)
{
    vpassOnToProtocolListeners (transport, address, port, data, length);
}
