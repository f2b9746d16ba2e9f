#pragma once

#include "net/VLuaNetworkListener.h"
#include "net/VUDPDatagramServer.h"

/**
    The UDP server of a Lua driver: each datagram (up to 1024 bytes) is one message,
    handed from a processor thread to the driver's `VLuaNetworkListener` listeners with
    the server's handle, last added first.

    The driver sets the handle before it starts the thread. Listeners may be added or
    removed from any thread at any time, also while a datagram is being handed on: a
    listener removed before its turn is not called.
*/
class VUDPLuaServer : public VUDPDatagramServer
{
public:
    VUDPLuaServer (int port, bool& success);

    static constexpr int bufferSize = 1024;

    void VsetHandle (int newHandle) noexcept     { handle = newHandle; }
    int VgetHandle() const noexcept              { return handle; }
    void VaddLuaListener (VLuaNetworkListener* listener);
    /** Waits for a call to the listener in flight on another thread, unless told not
        to (see `VUtility::VremoveListener`). */
    void VremoveLuaListener (VLuaNetworkListener* listener, bool waitForCalls = true);

    void VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                     uint32_t sender) override;
    ~VUDPLuaServer() override;

    /** The address text under which received messages are captured. */
    static const char* const traceAddress;

private:
    int handle = 0;
    juce::Array<VLuaNetworkListener*, juce::CriticalSection> luaListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPLuaServer)
};
