/*
 * Sends single messages, requests with replies and start-up sequences over framed TCP connections
 * that the base class keeps in its table. The three send methods borrow a connection through
 * vgetConnection, use it and give it back with vreleaseConnection. The base class calls
 * vcreateConnection for a missing connection and visUsableFor for a found one, which ties a
 * connection to one protocol description. What a connection receives comes back through
 * VgenericMessageReceivedHandler and goes on to the listeners.
 */
#include "net/VTCPGenericClient.h"

#include "core/VLog.h"

VTCPGenericClient::VTCPGenericClient (const VTCPFramedTimings& timingsToUse)
    : VTCPFramedClient ("VTCPGenericClient", timingsToUse)
{
}

VTCPGenericClient::~VTCPGenericClient() = default;

VTCPFramedClientConnection* VTCPGenericClient::vcreateConnection (const juce::String& address, int port,
                                                                  const VGenericProtocolDescription* protocol)
{
    // The connection gets the client's own timings, so that shorter waits or a clock handed in by
    // a test reach it as well.
    return new VTCPGenericClientConnection (address, port, protocol, timings);
}

bool VTCPGenericClient::visUsableFor (VTCPFramedClientConnection& connection, const VGenericProtocolDescription* protocol)
{
    // The cast holds because vcreateConnection makes no other class. Only pointers are compared: a
    // reloaded description at another address counts as a different protocol even when its content
    // is equal.
    if (static_cast<VTCPGenericClientConnection&> (connection).visSameProtocol (protocol))
        return true;
    VUtility::VlogMessage (1, "VTCPGenericClient->vgetConnection: Detected a different protocol for connection. Abort!");
    return false;
}

VTCPGenericClientConnection* VTCPGenericClient::vgetConnection (const juce::String& address, int port,
                                                                const VGenericProtocolDescription* protocol,
                                                                bool idleCloseAllowed, bool create, bool& created)
{
    return static_cast<VTCPGenericClientConnection*> (vgetFramedConnection (address, port, protocol, idleCloseAllowed,
                                                                            create, created));
}

bool VTCPGenericClient::VsendMessage (const juce::String& address, int port, const VGenericProtocolDescription* protocol,
                                      bool idleCloseAllowed, const void* data, int length)
{
    bool created = false;
    auto* connection = vgetConnection (address, port, protocol, idleCloseAllowed, true, created);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPGenericClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    // The result is kept before the release: once the use is given back the tick may remove the
    // connection, so nothing may touch it after vreleaseConnection.
    const bool written = connection->VsendMessage (data, length);
    vreleaseConnection (connection);
    return written;
}

int VTCPGenericClient::VsendMessageAndGetReply (const juce::String& address, int port,
                                                const VGenericProtocolDescription* protocol, bool idleCloseAllowed,
                                                const void* data, int length, juce::MemoryBlock& reply)
{
    bool created = false;
    auto* connection = vgetConnection (address, port, protocol, idleCloseAllowed, true, created);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPGenericClient->VsendMessageAndGetReply: Failed to get connection! Aborted!");
        // The same -1 as for a failed exchange: the caller cannot tell a missing connection from a
        // missing reply.
        return -1;
    }
    const int result = connection->VsendMessageAndGetReply (data, length, reply);
    vreleaseConnection (connection);
    return result;
}

bool VTCPGenericClient::VsendStartupMessage (const juce::String& address, int port,
                                             const VGenericProtocolDescription* protocol, bool idleCloseAllowed,
                                             const juce::Array<juce::MemoryBlock>& messages,
                                             const juce::Array<int>& gapsMs)
{
    bool created = false;
    auto* connection = vgetConnection (address, port, protocol, idleCloseAllowed, true, created);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPGenericClient->VsendStartupMessage: Failed to get connection! Aborted!");
        return false;
    }

    bool allSent = true;
    // A connection opened earlier, even by a plain VsendMessage, gets no start-up messages;
    // allSent then stays true.
    if (created)
    {
        for (int i = 0; i < messages.size(); ++i)
        {
            const auto& message = messages.getReference (i);
            if (! connection->VsendMessage (message.getData(), (int) message.getSize()))
                allSent = false;
            // A juce::Array gives 0 for an index out of range, so a gap list that is too short
            // means no pause. Three messages with the gaps 100 and 50 are sent with 100 ms after
            // the first and 50 ms after the second.
            const int gap = gapsMs[i];
            if (i + 1 < messages.size() && gap > 0)
                timings.VgetClock().Vsleep (gap);
        }
    }

    vreleaseConnection (connection);
    return allSent;
}

void VTCPGenericClient::VcloseConnection (const juce::String& address, int port, const VGenericProtocolDescription* protocol)
{
    bool created = false;
    // With create false a missing connection gives null and there is nothing to close. A
    // connection bound to another protocol description gives null too and stays open.
    if (auto* connection = vgetConnection (address, port, protocol, true, false, created))
    {
        connection->VmarkInactive();
        vreleaseConnection (connection);
    }
}

void VTCPGenericClient::VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                                        const uint8_t* data, int length)
{
    vpassOnToProtocolListeners (transport, address, port, data, length);
}
