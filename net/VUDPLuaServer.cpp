/*
 * Passes each datagram a processor delivers to the registered Lua listeners, with the handle the
 * driver set; the result byte and the sender's address go no further.
 */
#include "net/VUDPLuaServer.h"

#include "net/VListenerCalls.h"

const char* const VUDPLuaServer::traceAddress = "Lua_UDP";

VUDPLuaServer::VUDPLuaServer (int portToBind, bool& success)
    : VUDPDatagramServer (portToBind, success, { "VUDPLuaServer", traceAddress, bufferSize, true })
{
}

VUDPLuaServer::~VUDPLuaServer()
{
    // Stopped before the listener list, a member of this class, is destroyed.
    stopThread (2000);
}

void VUDPLuaServer::VaddLuaListener (VLuaNetworkListener* listener)
{
    // A listener added twice is held once, so it gets a datagram once.
    if (listener != nullptr)
        luaListeners.addIfNotAlreadyThere (listener);
}

void VUDPLuaServer::VremoveLuaListener (VLuaNetworkListener* listener, bool waitForCalls)
{
    VUtility::VremoveListener (luaListeners, listener, waitForCalls);
}

void VUDPLuaServer::VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t&, uint32_t)
{
    VUtility::VcallListenersNewestFirst (luaListeners, [&] (VLuaNetworkListener& listener)
    {
        listener.VudpServerMessageReceivedHandler (handle, static_cast<const uint8_t*> (message.getData()), messageLength);
    });
}
