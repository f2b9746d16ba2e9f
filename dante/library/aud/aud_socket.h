#pragma once

// Socket helpers of the Dante library: thin wrappers over the POSIX socket calls that
// answer `aud_error` codes (`errno` mapped by `aud_error_from_system`).
//
// UDP on this platform: an unconnected socket never reports ICMP errors; a connected
// one reads a closed peer port as CONNREFUSED on its next receive. A socket that would
// block answers TIMEDOUT. Sends never raise SIGPIPE.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

using aud_socket = int;
constexpr aud_socket AUD_SOCKET_INVALID = -1;

/** Opens a UDP socket of the family into `*out`, which must hold -1 (INVALIDPARAMETER
    otherwise: an open socket is never overwritten). */
aud_error aud_socket_open_udp (aud_socket* out, int family);

/** Connects a (UDP) socket to an address. */
aud_error aud_socket_connect (aud_socket socket, const aud_sockaddr* address);

/** Opens a UDP socket and connects it; closed again when the connect fails. */
aud_error aud_socket_open_connected (aud_socket* out, const aud_sockaddr* address);

aud_error aud_socket_bind (aud_socket socket, const aud_sockaddr* address);

/** Closes the socket and sets the caller's variable to -1; nothing when already -1. */
aud_error aud_socket_close (aud_socket* socket);

/** The locally bound address and port. */
aud_error aud_socket_get_name (aud_socket socket, aud_sockaddr* address);

/** One receive into `buffer`; `length` holds the buffer size and receives the count. */
aud_error aud_socket_recv (aud_socket socket, void* buffer, size_t* length);

/** One datagram with its sender (optional). */
aud_error aud_socket_recvfrom (aud_socket socket, void* buffer, size_t* length, aud_sockaddr* from);

/** Sends on a connected socket; `length` receives the count sent. */
aud_error aud_socket_send (aud_socket socket, const void* data, size_t* length);

aud_error aud_socket_sendto (aud_socket socket, const void* data, size_t* length, const aud_sockaddr* to);

/** false makes the socket non-blocking. */
aud_error aud_socket_set_blocking (aud_socket socket, bool blocking);

/** Joins or leaves an IPv4 multicast group on the interface with that index (0: the
    default interface). INVALIDPARAMETER for a group outside 224.0.0.0/4. */
aud_error aud_socket_join_group (aud_socket socket, const aud_sockaddr* group, uint32_t interface_index);
aud_error aud_socket_leave_group (aud_socket socket, const aud_sockaddr* group, uint32_t interface_index);

/** The interface multicast datagrams leave by (0 resets it to the default). */
aud_error aud_socket_set_multicast_if (aud_socket socket, uint32_t interface_index);
aud_error aud_socket_set_multicast_loop (aud_socket socket, bool enabled);

/** Asks for each datagram's destination address and interface index (for
    `aud_socket_recvmsg`). */
aud_error aud_socket_set_pktinfo (aud_socket socket, bool enabled);
aud_error aud_socket_set_reuse_addr (aud_socket socket, bool enabled);

/** Port reuse is not offered on this platform: always NOTSUPPORTED. */
aud_error aud_socket_set_reuse_port (aud_socket socket, bool enabled);

bool aud_socket_is_valid (aud_socket socket);

/** What `aud_socket_recvmsg` is asked for and delivers. */
constexpr uint8_t AUD_RECVMSG_SOURCE    = 1;
constexpr uint8_t AUD_RECVMSG_LOCAL     = 2;
constexpr uint8_t AUD_RECVMSG_INTERFACE = 8;

struct aud_recvmsg_info
{
    uint8_t flags;              // in: wanted; out: filled
    aud_sockaddr source;
    aud_sockaddr local;         // the datagram's destination address (port 0)
    uint32_t interface_index;   // the interface it arrived on
};

/** Receives one datagram with, as asked in `info->flags`, its sender, its destination
    address and its arrival interface (the last two need `aud_socket_set_pktinfo`).
    NOTINITIALISED before `aud_platform_init`; MSGSIZE when the datagram was cut. */
aud_error aud_socket_recvmsg (aud_socket socket, void* buffer, size_t* length, aud_recvmsg_info* info);
