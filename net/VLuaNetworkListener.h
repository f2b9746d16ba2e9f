#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VTCPProcessor;

/**
    Events of a Lua driver's network objects (its TCP and UDP servers and TCP
    clients), implemented by the driver processor, which hands each to the script.

    Calls arrive on the network thread that produced the event.
*/
class VLuaNetworkListener
{
public:
    virtual ~VLuaNetworkListener() = default;

    virtual void VtcpServerConnectionCreatedHandler (int connectionHandle, VTCPProcessor* processor, int port) = 0;
    virtual void VtcpServerConnectionClosedHandler (int connectionHandle, VTCPProcessor* processor, int port) = 0;
    virtual void VtcpServerMessageReceivedHandler (int serverHandle, int connectionHandle,
                                                   const uint8_t* data, int length) = 0;
    virtual void VtcpClientMessageReceivedHandler (uint32_t clientHandle, const uint8_t* data, int length) = 0;
    virtual void VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length) = 0;
};
