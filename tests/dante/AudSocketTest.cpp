/*
 * Exercises the UDP socket wrapper on real loopback sockets: datagrams, time-outs, refused ports,
 * options, multicast membership and the details delivered with a received message. BoundSocket
 * supplies an open socket on a port picked by the kernel, and the address it reads back is what
 * the peer sends to. Lengths travel in and out through one variable, so the tests set it again
 * before it is reused. The message test also takes the platform layer down and brings it back
 * through PlatformRunning, as aud_socket_recvmsg depends on it.
 */
#include "dante/library/aud/aud_platform.h"
#include "dante/library/aud/aud_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    /** A UDP socket bound to a loopback address at a free port, closed at the end. */
    struct BoundSocket
    {
        aud_socket socket = AUD_SOCKET_INVALID;
        // Read back after the bind, so it holds the port that was really assigned and not the 0
        // that was asked for.
        aud_sockaddr address {};

        explicit BoundSocket (const char* host = "127.0.0.1")
        {
            EXPECT_EQ (aud_socket_open_udp (&socket, AF_INET), AUD_SUCCESS);
            aud_sockaddr bindTo {};
            // Port 0 leaves the choice to the kernel, so parallel runs do not fight over a fixed
            // port.
            aud_sockaddr_from_string (&bindTo, AF_INET, host, 0);
            EXPECT_EQ (aud_socket_bind (socket, &bindTo), AUD_SUCCESS);
            EXPECT_EQ (aud_socket_get_name (socket, &address), AUD_SUCCESS);
            // A datagram that gets lost ends a blocking receive after 2 s instead of hanging the
            // run.
            timeval timeout { 2, 0 };
            setsockopt (socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        }
        ~BoundSocket() { aud_socket_close (&socket); }
    };

    // Keeps the platform initialised for one scope. A failed ASSERT returns from the test body, so
    // the destructor still pairs the shutdown with the init.
    struct PlatformRunning
    {
        PlatformRunning()  { EXPECT_EQ (aud_platform_init(), AUD_SUCCESS); }
        ~PlatformRunning() { aud_platform_shutdown(); }
    };
}

TEST (AudSocketTest, DatagramsOnLoopback)
{
    // The two sockets use different loopback addresses, so mixing up source and destination cannot
    // pass by accident.
    BoundSocket receiver ("127.0.0.2");
    BoundSocket sender;
    EXPECT_NE (aud_sockaddr_get_port (&receiver.address), 0);

    size_t length = 5;
    ASSERT_EQ (aud_socket_sendto (sender.socket, "hello", &length, &receiver.address), AUD_SUCCESS);
    EXPECT_EQ (length, 5u);

    char buffer[32];
    // Goes in as the room in the buffer and comes back as the datagram's size. The string below is
    // built from that size and needs no terminator.
    size_t received = sizeof (buffer);
    aud_sockaddr from {};
    ASSERT_EQ (aud_socket_recvfrom (receiver.socket, buffer, &received, &from), AUD_SUCCESS);
    EXPECT_EQ (std::string (buffer, received), "hello");
    EXPECT_TRUE (aud_sockaddr_same (&from, &sender.address));

    // Nothing waiting on a non-blocking socket reads as a time-out.
    ASSERT_EQ (aud_socket_set_blocking (receiver.socket, false), AUD_SUCCESS);
    received = sizeof (buffer);
    EXPECT_EQ (aud_socket_recv (receiver.socket, buffer, &received), AUD_ERR_TIMEDOUT);
    // The count drops to 0 on a time-out, so the 32 passed in cannot be taken for received bytes.
    EXPECT_EQ (received, 0u);
}

TEST (AudSocketTest, ClosedPeerPortReachesOnlyAConnectedSocket)
{
    aud_sockaddr closedPort {};
    {
        // The port is released when this scope ends, which leaves an address where nobody listens.
        BoundSocket gone;
        closedPort = gone.address;
    }

    aud_socket connected = AUD_SOCKET_INVALID;
    // Connecting a UDP socket sends nothing. It fixes the peer, and that lets the kernel hand the
    // "port unreachable" answer to this socket.
    ASSERT_EQ (aud_socket_open_connected (&connected, &closedPort), AUD_SUCCESS);
    timeval timeout { 2, 0 };
    setsockopt (connected, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    size_t length = 4;
    ASSERT_EQ (aud_socket_send (connected, "ping", &length), AUD_SUCCESS);
    char buffer[16];
    size_t received = sizeof (buffer);
    // The send succeeded on its own; the refusal arrives afterwards and surfaces as the error of
    // the next receive.
    EXPECT_EQ (aud_socket_recv (connected, buffer, &received), AUD_ERR_CONNREFUSED);
    aud_socket_close (&connected);
    EXPECT_EQ (connected, AUD_SOCKET_INVALID);
    // The first close reset the handle to AUD_SOCKET_INVALID, so closing again has nothing to do
    // and succeeds.
    EXPECT_EQ (aud_socket_close (&connected), AUD_SUCCESS);

    BoundSocket unconnected;
    length = 4;
    ASSERT_EQ (aud_socket_sendto (unconnected.socket, "ping", &length, &closedPort), AUD_SUCCESS);
    aud_socket_set_blocking (unconnected.socket, false);
    // Leaves the refusal time to come back. Without the wait, an empty socket would prove nothing.
    usleep (20000);
    received = sizeof (buffer);
    EXPECT_EQ (aud_socket_recvfrom (unconnected.socket, buffer, &received, nullptr), AUD_ERR_TIMEDOUT);
}

TEST (AudSocketTest, OptionsAndRefusals)
{
    BoundSocket s;
    // Refused even on an open socket. The same call on an invalid handle gives
    // AUD_ERR_INVALIDPARAMETER at the end of this test, so the handle check outranks the missing
    // support.
    EXPECT_EQ (aud_socket_set_reuse_port (s.socket, true), AUD_ERR_NOTSUPPORTED);
    EXPECT_EQ (aud_socket_set_reuse_addr (s.socket, true), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_pktinfo (s.socket, true), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_multicast_loop (s.socket, false), AUD_SUCCESS);

    const uint32_t loopbackIndex = if_nametoindex ("lo");
    ASSERT_NE (loopbackIndex, 0u);
    EXPECT_EQ (aud_socket_set_multicast_if (s.socket, loopbackIndex), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_multicast_if (s.socket, 0), AUD_SUCCESS);

    aud_sockaddr group {};
    aud_sockaddr_from_string (&group, AF_INET, "10.0.0.1", 0);
    EXPECT_EQ (aud_socket_join_group (s.socket, &group, loopbackIndex), AUD_ERR_INVALIDPARAMETER);
    aud_sockaddr_from_string (&group, AF_INET, "239.255.77.1", 0);
    const aud_error joined = aud_socket_join_group (s.socket, &group, loopbackIndex);
    // Whether the loopback interface accepts a membership depends on the machine, so the duplicate
    // join and the leave are checked only after a successful join.
    if (joined == AUD_SUCCESS)
    {
        EXPECT_EQ (aud_socket_join_group (s.socket, &group, loopbackIndex), AUD_ERR_ADDRINUSE);
        EXPECT_EQ (aud_socket_leave_group (s.socket, &group, loopbackIndex), AUD_SUCCESS);
    }

    // A copy of the handle: if the call did overwrite it, s would still close the real socket.
    aud_socket existing = s.socket;
    EXPECT_EQ (aud_socket_open_udp (&existing, AF_INET), AUD_ERR_INVALIDPARAMETER);   // never overwrites an open socket
    EXPECT_EQ (existing, s.socket);
    EXPECT_FALSE (aud_socket_is_valid (AUD_SOCKET_INVALID));
    size_t length = 1;
    EXPECT_EQ (aud_socket_send (AUD_SOCKET_INVALID, "x", &length), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_socket_set_blocking (AUD_SOCKET_INVALID, false), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_socket_set_reuse_port (AUD_SOCKET_INVALID, true), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudSocketTest, ReceiveMessageGivesSenderDestinationAndInterface)
{
    BoundSocket receiver ("127.0.0.3");
    BoundSocket sender;
    ASSERT_EQ (aud_socket_set_pktinfo (receiver.socket, true), AUD_SUCCESS);

    aud_platform_shutdown();
    char buffer[8];
    size_t length = sizeof (buffer);
    aud_recvmsg_info info {};
    info.flags = AUD_RECVMSG_SOURCE;
    // With the platform down the call fails although the socket is open and has packet information
    // enabled.
    EXPECT_EQ (aud_socket_recvmsg (receiver.socket, buffer, &length, &info), AUD_ERR_NOTINITIALISED);

    // Declared after the sockets, so the platform is shut down before they are closed.
    PlatformRunning platform;
    size_t sent = 6;
    ASSERT_EQ (aud_socket_sendto (sender.socket, "abcdef", &sent, &receiver.address), AUD_SUCCESS);
    info = {};
    // The flags work both ways: going in they name the wanted fields, coming out the fields that
    // were filled.
    info.flags = AUD_RECVMSG_SOURCE | AUD_RECVMSG_LOCAL | AUD_RECVMSG_INTERFACE;
    length = sizeof (buffer);
    ASSERT_EQ (aud_socket_recvmsg (receiver.socket, buffer, &length, &info), AUD_SUCCESS);
    EXPECT_EQ (std::string (buffer, length), "abcdef");
    EXPECT_EQ (info.flags, AUD_RECVMSG_SOURCE | AUD_RECVMSG_LOCAL | AUD_RECVMSG_INTERFACE);
    EXPECT_TRUE (aud_sockaddr_same (&info.source, &sender.address));
    char text[AUD_SOCKADDR_STRING_SIZE];
    EXPECT_STREQ (aud_sockaddr_addr_to_string (&info.local, text, sizeof (text)), "127.0.0.3");
    EXPECT_EQ (info.interface_index, if_nametoindex ("lo"));

    // Only what was asked for is filled; a datagram larger than the buffer is cut.
    sent = 6;
    ASSERT_EQ (aud_socket_sendto (sender.socket, "ghijkl", &sent, &receiver.address), AUD_SUCCESS);
    info = {};
    info.flags = AUD_RECVMSG_INTERFACE;
    // Room for 3 of the 6 bytes. The result is AUD_ERR_MSGSIZE, yet the length and the requested
    // interface flag are still reported.
    length = 3;
    EXPECT_EQ (aud_socket_recvmsg (receiver.socket, buffer, &length, &info), AUD_ERR_MSGSIZE);
    EXPECT_EQ (length, 3u);
    EXPECT_EQ (info.flags, AUD_RECVMSG_INTERFACE);
    // The structure was zeroed before the call, so family 0 shows that the source was left alone.
    EXPECT_EQ (info.source.addr.sin_family, 0);
}
