#include "net/VUDPControllerServer.h"

#include "core/VLog.h"

const char* const VUDPControllerServer::traceAddress = "Controller_UDP";

VUDPControllerServer::VUDPControllerServer (int portToBind, bool& success)
    : VUDPServer (portToBind, success)
{
}

VUDPControllerServer::~VUDPControllerServer()
{
    stopThread (2000);
}

void VUDPControllerServer::run()
{
    if (! vbeginRun ("VUDPControllerServer->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    while (vshouldRun())
    {
        try
        {
            const int ready = vwaitForDatagram (20);
            if (ready < 0)
            {
                VUtility::VlogMessage (1, "VUDPControllerServer->run: ***** UDP socket wait error ***** !");
                juce::Thread::sleep (20);
                continue;
            }
            if (ready == 0)
                continue;

            const int length = vreadDatagram (buffer, bufferSize);
            if (length < 0)
            {
                VUtility::VlogMessage (1, "VUDPControllerServer->run: ***** UDP socket read error ***** !");
                continue;
            }
            if (length == 0)
                continue;

            vtraceReceived (traceAddress, buffer, length);
            if (! vdispatchMessage (buffer, length))
                VUtility::VlogMessage (4, "VUDPControllerServer->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPControllerServer->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}

bool VUDPControllerServer::VsendMessage (const juce::String& ipAddress, int remotePort, const void* data, unsigned int size)
{
    static const SendTexts texts { "VUDPControllerServer->VsendMessage: Message size ",
                                   "VUDPControllerServer->VsendMessage: Error writing UDP message to ",
                                   "VUDPControllerServer->VsendMessage: Exception writing UDP message to ",
                                   "VUDPControllerServer->VsendMessage: Error sending to UDP port ",
                                   "!! Inactivating the connection." };
    return vsendDatagram (ipAddress, remotePort, data, size, texts);
}
