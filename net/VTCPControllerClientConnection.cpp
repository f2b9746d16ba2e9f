#include "net/VTCPControllerClientConnection.h"

VTCPControllerClientConnection::VTCPControllerClientConnection (const juce::String& address, int port,
                                                                const VTCPFramedTimings& timings)
    : VTCPFramedClientConnection ("VTCPControllerClientConnection", "TCP_Controller_", address, port, true, timings)
{
}

VTCPControllerClientConnection::~VTCPControllerClientConnection()
{
    // The thread reads through this class: it must end before this part goes.
    stopThread (timings.connectTimeoutMs + 1000);
}
