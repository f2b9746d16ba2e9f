/*
 * Takes in fixed-size announcements over UDP: the length hook answers 0 for a datagram of any size
 * but 35 bytes, and the socket is opened up for broadcasts as well.
 */
#include "net/VUDPIP232Server.h"

#include "core/VLog.h"

const char* const VUDPIP232Server::traceAddress = "IP232_UDP";

VUDPIP232Server::VUDPIP232Server (bool& success, int portToBind)
    : VUDPDatagramServer (portToBind, success, { "VUDPIP232Server", traceAddress, bufferSize, false })
{
    if (success && ! venableBroadcast())
        VUtility::VlogMessage (1, "VUDPIP232Server->VUDPIP232Server: Cannot allow broadcasts on the socket.");
}

VUDPIP232Server::~VUDPIP232Server()
{
    // Stopped here, while this class's override of the length hook still exists.
    stopThread (2000);
}

int VUDPIP232Server::VgetAnnouncementLength (const uint8_t* datagram, int length)
{
    return datagram != nullptr && length == announcementSize ? length : 0;
}

int VUDPIP232Server::vgetMessageLength (const uint8_t* datagram, int length)
{
    return VgetAnnouncementLength (datagram, length);
}
