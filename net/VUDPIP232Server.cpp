#include "net/VUDPIP232Server.h"

#include "core/VLog.h"

const char* const VUDPIP232Server::traceAddress = "IP232_UDP";

VUDPIP232Server::VUDPIP232Server (bool& success, int portToBind)
    : VUDPServer (portToBind, success)
{
}

VUDPIP232Server::~VUDPIP232Server()
{
    stopThread (2000);
}

void VUDPIP232Server::run()
{
    if (! vbeginRun ("VUDPIP232Server->run: Not able to run UDP Server Thread on port "))
        return;

    uint8_t buffer[bufferSize];
    while (vshouldRun())
    {
        try
        {
            if (vwaitForDatagram (20) != 1)
                continue;
            const int length = vreadDatagram (buffer, bufferSize);
            if (length != announcementSize)
                continue;

            vtraceReceived (traceAddress, buffer, length);
            if (! vdispatchMessage (buffer, length))
                VUtility::VlogMessage (4, "VUDPIP232Server->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VUDPIP232Server->run: Exception detected! Skipping message...");
        }
    }

    vendRun();
}
