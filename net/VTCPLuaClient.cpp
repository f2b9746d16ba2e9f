/*
 * Sends a script's messages to one fixed address and hands what arrives to the script's listeners.
 * VsendMessage and VisConnected both go through vgetOwnConnection, which takes the connection from
 * the base class's table with one use more, and both give it back with vreleaseConnection. The
 * handle and the idle close flag are atomic, so they can be set while other threads send or
 * deliver.
 */
#include "net/VTCPLuaClient.h"

#include "core/VLog.h"
#include "net/VListenerCalls.h"

VTCPLuaClient::VTCPLuaClient (const juce::String& address, int port, const VTCPFramedTimings& timingsToUse)
    : VTCPFramedClient ("VTCPLuaClient", timingsToUse)
    , remoteAddress (address)
    , remotePort (port)
{
}

VTCPLuaClient::~VTCPLuaClient() = default;

VTCPFramedClientConnection* VTCPLuaClient::vcreateConnection (const juce::String& address, int port,
                                                              const VGenericProtocolDescription*)
{
    return new VTCPControllerClientConnection (address, port, timings);
}

bool VTCPLuaClient::VsetIdleTimeout (int milliseconds)
{
    vsetIdleTimeout (milliseconds);
    // A time-out of 500 gives true, 0 and -1 give false. The flag is read afresh at each
    // vgetOwnConnection call, while the time-out itself goes to the base class.
    idleCloseAllowed = milliseconds > 0;
    return idleCloseAllowed.load();
}

VTCPControllerClientConnection* VTCPLuaClient::vgetConnection (const juce::String& address, int port,
                                                               bool idleClose, bool create, bool& created)
{
    // No protocol description is passed, as the framing comes with the connection class;
    // vcreateConnection ignores that argument.
    return static_cast<VTCPControllerClientConnection*> (vgetFramedConnection (address, port, nullptr, idleClose,
                                                                               create, created));
}

VTCPControllerClientConnection* VTCPLuaClient::vgetOwnConnection (bool create, bool& created)
{
    return vgetConnection (remoteAddress, remotePort, idleCloseAllowed.load(), create, created);
}

bool VTCPLuaClient::VsendMessage (const void* data, int length, bool& created)
{
    auto* connection = vgetOwnConnection (true, created);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPLuaClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool written = connection->VsendMessage (data, length);
    vreleaseConnection (connection);
    return written;
}

bool VTCPLuaClient::VisConnected()
{
    bool created = false;
    // Even this question takes a use, so that the tick does not remove the connection between the
    // lookup and the call on it.
    auto* connection = vgetOwnConnection (false, created);
    if (connection == nullptr)
        return false;
    const bool connected = connection->VisConnected();
    vreleaseConnection (connection);
    return connected;
}

void VTCPLuaClient::VaddListener (VLuaNetworkListener* listener)
{
    // A listener registered twice is kept once, so it does not get each message twice.
    if (listener != nullptr)
        luaListeners.addIfNotAlreadyThere (listener);
}

void VTCPLuaClient::VremoveListener (VLuaNetworkListener* listener, bool waitForCalls)
{
    VUtility::VremoveListener (luaListeners, listener, waitForCalls);
}

void VTCPLuaClient::VgenericMessageReceivedHandler (int, const juce::String&, int, const uint8_t* data, int length)
{
    // Loaded once, so that all listeners get the same handle for this message even if
    // VsetClientHandle runs meanwhile.
    const auto handle = clientHandle.load();
    VUtility::VcallListenersNewestFirst (luaListeners, [&] (VLuaNetworkListener& listener)
                                         { listener.VtcpClientMessageReceivedHandler (handle, data, length); });
}
