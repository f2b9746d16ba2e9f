/*
 * Receives controller datagrams through the inherited loop, each taken whole as one message, and
 * sends replies through the inherited vsendDatagram with log texts of its own.
 */
#include "net/VUDPControllerServer.h"

const char* const VUDPControllerServer::traceAddress = "Controller_UDP";

// The last setting turns on logging of socket errors, and with it the 20 ms pause after a failed
// wait.
VUDPControllerServer::VUDPControllerServer (int portToBind, bool& success)
    : VUDPDatagramServer (portToBind, success, { "VUDPControllerServer", traceAddress, bufferSize, true })
{
}

VUDPControllerServer::~VUDPControllerServer()
{
    stopThread (2000);
}

bool VUDPControllerServer::VsendMessage (const juce::String& ipAddress, int remotePort, const void* data, unsigned int size)
{
    // Static, so the texts are built once, on the first send, and shared by later ones.
    static const SendTexts texts { "VUDPControllerServer->VsendMessage: Message size ",
                                   "VUDPControllerServer->VsendMessage: Error writing UDP message to ",
                                   "VUDPControllerServer->VsendMessage: Exception writing UDP message to ",
                                   "VUDPControllerServer->VsendMessage: Error sending to UDP port ",
                                   "!! Inactivating the connection." };
    return vsendDatagram (ipAddress, remotePort, data, size, texts);
}
