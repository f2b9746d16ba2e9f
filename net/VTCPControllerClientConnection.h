#pragma once

#include "net/VTCPFramedClientConnection.h"

/**
    A framed TCP connection ("TCP_Controller_" + port) for the control-logic TCP
    modules (`VTCPControllerClient`) and the Lua drivers' TCP clients
    (`VTCPLuaClient`). It always uses IP framing: what one read brings is one message.
    Replies arrive through the listeners like any other message.
*/
class VTCPControllerClientConnection : public VTCPFramedClientConnection
{
public:
    VTCPControllerClientConnection (const juce::String& address, int port, const VTCPFramedTimings& timings = {});
    ~VTCPControllerClientConnection() override;

    /** True when a socket exists and is connected. */
    bool VisConnected() const    { return visSocketConnected(); }

protected:
    int vreadFramedMessage (uint8_t* output, int waitLimitMs) override    { return vreadNextIPFramingMessage (output, waitLimitMs); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPControllerClientConnection)
};
