#pragma once

#include "net/VUDPDatagramServer.h"


/**
    The receiver of the serial-over-IP adapters' UDP port 1500: only datagrams of exactly
    35 bytes (an adapter's announcement) are passed on; every other length is ignored.

    Its socket may send broadcasts: the serial-over-IP service sends its discovery and
    configuration datagrams from it, so that one socket holds the port and every
    answer, unicast ones too, reaches this server.
*/
class VUDPIP232Server : public VUDPDatagramServer
{
public:
    /** Binds to port 1500, or to the given port (0: any free port; tests), and allows
        broadcasts from the socket. */
    explicit VUDPIP232Server (bool& success, int port = defaultPort);

    static constexpr int defaultPort = 1500;
    static constexpr int bufferSize = 100;
    static constexpr int announcementSize = 35;
    ~VUDPIP232Server() override;

    /** The address text under which received messages are captured. */
    static const char* const traceAddress;

    /** How much of a datagram is passed on: all of an announcement, nothing else. */
    static int VgetAnnouncementLength (const uint8_t* datagram, int length);

protected:
    int vgetMessageLength (const uint8_t* datagram, int length) override;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUDPIP232Server)
};
