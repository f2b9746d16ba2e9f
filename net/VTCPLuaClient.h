#pragma once

#include "net/VLuaNetworkListener.h"
#include "net/VTCPControllerClientConnection.h"
#include "net/VTCPFramedClient.h"

/**
    The TCP client of a Lua driver's script: one address and port fixed at
    construction, reached through a `VTCPControllerClientConnection` (IP framing).
    Every message received goes to the driver's `VLuaNetworkListener` listeners as
    `VtcpClientMessageReceivedHandler` with the client's handle, on the connection's
    thread, last added first.

    The idle time-out is the script's: above 0 closes the connection after that much
    idle time; 0 or a negative value other than -1 never closes it; -1 removes it at
    the first tick without users (the next send opens a new one).

    The driver creates the client, sets time-out and handle, adds its listener and
    starts it; on close it calls `VcloseAllConnections`, `VstopClient`, removes its
    listener and deletes the client. See `VTCPFramedClient` for the rest.
*/
class VTCPLuaClient : public VTCPFramedClient
{
public:
    VTCPLuaClient (const juce::String& address, int port, const VTCPFramedTimings& timings = {});
    ~VTCPLuaClient() override;

    /** Sets the idle time-out; returns whether idle close is now allowed (time-out above 0). */
    bool VsetIdleTimeout (int milliseconds);
    void VsetClientHandle (uint32_t handle) noexcept   { clientHandle = handle; }
    uint32_t VgetClientHandle() const noexcept         { return clientHandle.load(); }

    /** The connection with one user more (release it with `vreleaseConnection`), or
        null; the driver passes the client's own address, port and idle close flag. */
    VTCPControllerClientConnection* vgetConnection (const juce::String& address, int port, bool idleCloseAllowed,
                                                    bool create, bool& created);

    const juce::String& VgetRemoteAddress() const noexcept    { return remoteAddress; }
    int VgetRemotePort() const noexcept                        { return remotePort; }
    bool VisIdleCloseAllowed() const noexcept                  { return idleCloseAllowed.load(); }

    /** One message to the client's address; opens the connection when missing. */
    bool VsendMessage (const void* data, int length, bool& created);

    /** True when the connection exists and its socket is connected; opens none. */
    bool VisConnected();

    /** Adds a listener when not null and not there yet. */
    void VaddListener (VLuaNetworkListener* listener);
    /** Waits for a call to the listener in flight on another thread, unless told not
        to (see `VUtility::VremoveListener`). */
    void VremoveListener (VLuaNetworkListener* listener, bool waitForCalls = true);

    /** Passes a connection's message on to the Lua listeners with the client's handle. */
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port, const uint8_t* data,
                                         int length) override;

protected:
    VTCPFramedClientConnection* vcreateConnection (const juce::String& address, int port,
                                                   const VGenericProtocolDescription* protocol) override;

private:
    /** The connection to the client's own address, port and idle close flag. */
    VTCPControllerClientConnection* vgetOwnConnection (bool create, bool& created);

    std::atomic<uint32_t> clientHandle { 0 };
    const juce::String remoteAddress;
    const int remotePort;
    std::atomic<bool> idleCloseAllowed { true };
    juce::Array<VLuaNetworkListener*, juce::CriticalSection> luaListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPLuaClient)
};
