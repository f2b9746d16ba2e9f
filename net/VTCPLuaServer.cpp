/*
 * Numbers the connections of a TCP server and reports their creation, messages and closing to the
 * Lua listeners. VcreateProcessor and vremoveProcessor wrap the base class's methods: the first
 * adds a handle and the created report, the second the closed report and the release of the
 * handle. The handle table is used under the server lock, which is let go before listeners are
 * called, so that they can call back into the server.
 */
#include "net/VTCPLuaServer.h"

#include "core/VLog.h"
#include "net/VListenerCalls.h"

VTCPLuaServer::VTCPLuaServer (int port, bool& success, const VTCPServerTimings& serverTimings)
    : VTCPServer (port, 4, success, serverTimings)
{
}

VTCPLuaServer::~VTCPLuaServer()
{
    // Called here and not left to the base destructor: by then this class's overrides, handle
    // table and listener list are gone.
    vshutDown();
}

void VTCPLuaServer::VaddLuaListener (VLuaNetworkListener* listener)
{
    if (listener != nullptr)
        luaListeners.addIfNotAlreadyThere (listener);
}

void VTCPLuaServer::VremoveLuaListener (VLuaNetworkListener* listener, bool waitForCalls)
{
    VUtility::VremoveListener (luaListeners, listener, waitForCalls);
}

std::shared_ptr<VTCPProcessor> VTCPLuaServer::VcreateProcessor (std::unique_ptr<juce::StreamingSocket> socket)
{
    auto processor = VTCPServer::VcreateProcessor (std::move (socket));
    if (processor == nullptr)
        return processor;

    uint32_t handle = 0;
    {
        const juce::ScopedLock sl (vgetServerLock());
        handle = connectionHandles.VallocateHandle (processor.get());
    }
    // Handles travel as int, so the highest one usable is 2147483647; a larger value would turn
    // negative in the cast below.
    if (handle == 0 || handle > (uint32_t) std::numeric_limits<int>::max())
    {
        VUtility::VlogMessage (1, "VTCPLuaServer->VcreateProcessor: No connection handle left.");
        // The base method is called by name to pass over this class's override: no created report
        // went out, so no closed report may follow.
        VTCPServer::vremoveProcessor (processor);
        return {};
    }
    // Set before the listeners are told, so that the processor already carries its handle when
    // they look at it.
    processor->VsetConnectionHandle ((int) handle);

    VUtility::VcallListenersNewestFirst (luaListeners, [&] (VLuaNetworkListener& listener)
                                         { listener.VtcpServerConnectionCreatedHandler ((int) handle, processor.get(),
                                                                                       processor->VgetPort()); });
    return processor;
}

bool VTCPLuaServer::vremoveProcessor (const std::shared_ptr<VTCPProcessor>& processor)
{
    if (processor == nullptr)
        return false;
    const int handle = processor->VgetConnectionHandle();
    // Listeners hear of the closing only when the base class reports a removal, so a processor it
    // did not remove causes no report and no release.
    if (! VTCPServer::vremoveProcessor (processor))
        return false;

    VUtility::VcallListenersNewestFirst (luaListeners, [&] (VLuaNetworkListener& listener)
                                         { listener.VtcpServerConnectionClosedHandler (handle, processor.get(),
                                                                                      processor->VgetPort()); });
    // Released only after the closed reports: a new connection could otherwise get the same number
    // while listeners still hear about the old one.
    if (handle > 0)
    {
        const juce::ScopedLock sl (vgetServerLock());
        connectionHandles.VreleaseHandle ((uint32_t) handle);
    }
    return true;
}

void VTCPLuaServer::VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                                juce::MemoryBlock&, int&, bool&)
{
    // Keeps the length within the block: 600 given with a block of 512 bytes becomes 512, and -1
    // becomes 0.
    const int length = juce::jlimit (0, (int) message.getSize(), messageLength);
    const auto* bytes = static_cast<const uint8_t*> (message.getData());
    const int ownHandle = serverHandle.load();
    VUtility::VcallListenersNewestFirst (luaListeners, [&] (VLuaNetworkListener& listener)
                                         { listener.VtcpServerMessageReceivedHandler (ownHandle, connectionHandle,
                                                                                     bytes, length); });
}
