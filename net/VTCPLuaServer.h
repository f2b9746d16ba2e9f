#pragma once

#include "model/ids/VUnique32BitID.h"
#include "net/VLuaNetworkListener.h"
#include "net/VTCPServer.h"

/**
    The TCP server a Lua driver opens: a `VTCPServer` of the control kind (4) whose
    connections are numbered with handles (1 upwards, released handles reused) and
    reported, with their messages, to the driver's `VLuaNetworkListener`s, the most
    recently added first, on the thread that produced the event:

    - `VtcpServerConnectionCreatedHandler` (accept thread) once a connection has its
      handle, before its first message;
    - `VtcpServerMessageReceivedHandler` (the connection's thread) with the server's
      own handle, the connection's handle and the bytes of one read;
    - `VtcpServerConnectionClosedHandler` (network tick) when the connection is removed
      after its peer closed, it stayed idle past the limit or a write was cut.
      `VstopServer` drops connections without this report.

    The driver answers with `VsendMessageToConnection (connectionHandle, ...)`; the
    reply block of the message call is not used. Handles are allocated under the
    server lock; listeners may call back into the server.

    Lifecycle as `VTCPServer`: construct, `VsetServerHandle`, `VsetProcessorIdleLimit`,
    `VaddLuaListener`, `startThread`; to end, `VremoveLuaListener`, `VstopServer`,
    `stopThread`, delete.
*/
class VTCPLuaServer : public VTCPServer
{
public:
    VTCPLuaServer (int port, bool& success, const VTCPServerTimings& timings = {});
    ~VTCPLuaServer() override;

    /** The number by which the driver knows this server; 0 until set. */
    void VsetServerHandle (int handle) noexcept      { serverHandle = handle; }
    int VgetServerHandle() const noexcept            { return serverHandle.load(); }

    void VaddLuaListener (VLuaNetworkListener* listener);
    /** Waits for a call to the listener in flight on another thread, unless told not
        to (see `VUtility::VremoveListener`). */
    void VremoveLuaListener (VLuaNetworkListener* listener, bool waitForCalls = true);

    std::shared_ptr<VTCPProcessor> VcreateProcessor (std::unique_ptr<juce::StreamingSocket> socket) override;
    void VincomingTCPMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                     juce::MemoryBlock& reply, int& replyLength, bool& flag) override;

protected:
    bool vremoveProcessor (const std::shared_ptr<VTCPProcessor>& processor) override;

private:
    std::atomic<int> serverHandle { 0 };
    VUnique32BitID connectionHandles;   // under the server lock
    juce::Array<VLuaNetworkListener*, juce::CriticalSection> luaListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPLuaServer)
};
