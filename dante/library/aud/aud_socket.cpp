/*
 * Wraps IPv4 UDP socket calls so that callers deal in `aud_error` codes and `aud_sockaddr` values.
 * Each wrapper checks its arguments, makes the system call and maps errno straight after a
 * failure; small local helpers convert addresses and set options. Opening and closing work through
 * the caller's variable, where -1 means no socket. Receiving with packet details depends on two
 * earlier steps: the platform layer must be running, and the packet-information option must be set
 * on the socket for the destination and interface to arrive.
 */
#include "dante/library/aud/aud_socket.h"

#include "dante/library/aud/aud_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    aud_error lastError()
    {
        // Has to run before any other call that could change errno.
        return aud_error_from_system (errno);
    }

    const sockaddr* asSockaddr (const aud_sockaddr* address)
    {
        return reinterpret_cast<const sockaddr*> (&address->addr);
    }

    socklen_t lengthOf (const aud_sockaddr* address)
    {
        // Only the low byte of `len` counts as the length. A value of 0, or one larger than
        // `addr`, falls back to the full size, so the system call is never told to read past the
        // field: with a 16-byte `addr`, 0 and 28 both give 16, while 8 stays 8.
        const uint32_t len = address->len & 0xFF;
        return (socklen_t) ((len == 0 || len > sizeof (address->addr)) ? sizeof (address->addr) : len);
    }

    aud_error setOption (aud_socket socket, int level, int name, int value)
    {
        if (socket == AUD_SOCKET_INVALID)
            return AUD_ERR_INVALIDPARAMETER;
        return setsockopt (socket, level, name, &value, sizeof (value)) == 0 ? AUD_SUCCESS : lastError();
    }

    aud_error membership (aud_socket socket, const aud_sockaddr* group, uint32_t interface_index, int option)
    {
        if (socket == AUD_SOCKET_INVALID || group == nullptr || ! aud_sockaddr_is_multicast (group))
            return AUD_ERR_INVALIDPARAMETER;
        // The interface is chosen by index alone, with the address left as INADDR_ANY. Joining and
        // leaving build the same request, so a leave has to name the same group and index as its
        // join.
        ip_mreqn request {};
        request.imr_multiaddr = group->addr.sin_addr;
        request.imr_address.s_addr = htonl (INADDR_ANY);
        request.imr_ifindex = (int) interface_index;
        return setsockopt (socket, IPPROTO_IP, option, &request, sizeof (request)) == 0 ? AUD_SUCCESS : lastError();
    }

    void fillAddress (aud_sockaddr* out, const sockaddr_storage& from, socklen_t length)
    {
        // Zeroed first, so a sender or local name that is not a complete IPv4 address comes out as
        // family 0 and length 0. Callers can test the family to see whether an address was
        // delivered.
        std::memset (out, 0, sizeof (*out));
        if (from.ss_family == AF_INET && length >= (socklen_t) sizeof (sockaddr_in))
        {
            std::memcpy (&out->addr, &from, sizeof (sockaddr_in));
            out->len = sizeof (sockaddr_in);
        }
    }
}

aud_error aud_socket_open_udp (aud_socket* out, int family)
{
    // The variable must be initialised to AUD_SOCKET_INVALID before the first open; the close
    // function puts it back to that value for the next one.
    if (out == nullptr || *out != AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    const int fd = ::socket (family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return lastError();
    *out = fd;
    return AUD_SUCCESS;
}

aud_error aud_socket_connect (aud_socket socket, const aud_sockaddr* address)
{
    if (socket == AUD_SOCKET_INVALID || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return ::connect (socket, asSockaddr (address), lengthOf (address)) == 0 ? AUD_SUCCESS : lastError();
}

aud_error aud_socket_open_connected (aud_socket* out, const aud_sockaddr* address)
{
    if (out == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A family of 0 in the address is taken as AF_INET for opening the socket. The address itself
    // is passed on unchanged to the connect. The open also checks that `*out` holds no socket yet.
    if (const aud_error e = aud_socket_open_udp (out, address->addr.sin_family != 0 ? address->addr.sin_family : AF_INET))
        return e;
    if (const aud_error e = aud_socket_connect (*out, address))
    {
        // Closing through `out` also resets it to -1, so the caller can try again with the same
        // variable. The connect error is the one reported, whatever the close returns.
        aud_socket_close (out);
        return e;
    }
    return AUD_SUCCESS;
}

aud_error aud_socket_bind (aud_socket socket, const aud_sockaddr* address)
{
    if (socket == AUD_SOCKET_INVALID || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return ::bind (socket, asSockaddr (address), lengthOf (address)) == 0 ? AUD_SUCCESS : lastError();
}

aud_error aud_socket_close (aud_socket* socket)
{
    if (socket == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (*socket == AUD_SOCKET_INVALID)
        return AUD_SUCCESS;
    // The descriptor is copied and the variable reset before the close, so the variable is -1 even
    // when the close reports an error. A second call then does nothing, instead of closing a
    // number the system may have given to another file.
    const int fd = *socket;
    *socket = AUD_SOCKET_INVALID;
    return ::close (fd) == 0 ? AUD_SUCCESS : lastError();
}

aud_error aud_socket_get_name (aud_socket socket, aud_sockaddr* address)
{
    if (socket == AUD_SOCKET_INVALID || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Large enough for an address of any family; the conversion afterwards accepts only IPv4.
    sockaddr_storage storage {};
    socklen_t length = sizeof (storage);
    if (getsockname (socket, reinterpret_cast<sockaddr*> (&storage), &length) != 0)
        return lastError();
    fillAddress (address, storage, length);
    return AUD_SUCCESS;
}

aud_error aud_socket_recv (aud_socket socket, void* buffer, size_t* length)
{
    if (socket == AUD_SOCKET_INVALID || buffer == nullptr || length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A result of 0 is an empty datagram and counts as success, so callers must tell failure by
    // the returned code and not by a length of 0. A datagram longer than the buffer is cut without
    // an error here, unlike in `aud_socket_recvmsg`.
    const ssize_t n = ::recv (socket, buffer, *length, 0);
    if (n < 0)
    {
        *length = 0;
        return lastError();
    }
    *length = (size_t) n;
    return AUD_SUCCESS;
}

aud_error aud_socket_recvfrom (aud_socket socket, void* buffer, size_t* length, aud_sockaddr* from)
{
    if (socket == AUD_SOCKET_INVALID || buffer == nullptr || length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    sockaddr_storage storage {};
    socklen_t addressLength = sizeof (storage);
    const ssize_t n = ::recvfrom (socket, buffer, *length, 0, reinterpret_cast<sockaddr*> (&storage), &addressLength);
    if (n < 0)
    {
        *length = 0;
        return lastError();
    }
    *length = (size_t) n;
    // The sender is written only after a successful receive; on failure `from` keeps its old
    // content.
    if (from != nullptr)
        fillAddress (from, storage, addressLength);
    return AUD_SUCCESS;
}

aud_error aud_socket_send (aud_socket socket, const void* data, size_t* length)
{
    if (socket == AUD_SOCKET_INVALID || data == nullptr || length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // MSG_NOSIGNAL turns a broken connection into an error code instead of a SIGPIPE that could
    // end the process.
    const ssize_t n = ::send (socket, data, *length, MSG_NOSIGNAL);
    if (n < 0)
    {
        *length = 0;
        return lastError();
    }
    *length = (size_t) n;
    return AUD_SUCCESS;
}

aud_error aud_socket_sendto (aud_socket socket, const void* data, size_t* length, const aud_sockaddr* to)
{
    if (socket == AUD_SOCKET_INVALID || data == nullptr || length == nullptr || to == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // `length` is both input and output, so a caller that reuses one variable for several sends
    // must set it again before each call; after a failure it is 0.
    const ssize_t n = ::sendto (socket, data, *length, MSG_NOSIGNAL, asSockaddr (to), lengthOf (to));
    if (n < 0)
    {
        *length = 0;
        return lastError();
    }
    *length = (size_t) n;
    return AUD_SUCCESS;
}

aud_error aud_socket_set_blocking (aud_socket socket, bool blocking)
{
    if (socket == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    // FIONBIO takes the opposite sense of the parameter: blocking true passes 0, false passes 1.
    int nonBlocking = blocking ? 0 : 1;
    return ioctl (socket, FIONBIO, &nonBlocking) == 0 ? AUD_SUCCESS : lastError();
}

aud_error aud_socket_join_group (aud_socket socket, const aud_sockaddr* group, uint32_t interface_index)
{
    return membership (socket, group, interface_index, IP_ADD_MEMBERSHIP);
}

aud_error aud_socket_leave_group (aud_socket socket, const aud_sockaddr* group, uint32_t interface_index)
{
    return membership (socket, group, interface_index, IP_DROP_MEMBERSHIP);
}

aud_error aud_socket_set_multicast_if (aud_socket socket, uint32_t interface_index)
{
    if (socket == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    // Same request form as for group membership, but the group stays zero because only the
    // outgoing interface is being set.
    ip_mreqn request {};
    request.imr_address.s_addr = htonl (INADDR_ANY);
    request.imr_ifindex = (int) interface_index;
    return setsockopt (socket, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof (request)) == 0 ? AUD_SUCCESS : lastError();
}

aud_error aud_socket_set_multicast_loop (aud_socket socket, bool enabled)
{
    return setOption (socket, IPPROTO_IP, IP_MULTICAST_LOOP, enabled ? 1 : 0);
}

aud_error aud_socket_set_pktinfo (aud_socket socket, bool enabled)
{
    return setOption (socket, IPPROTO_IP, IP_PKTINFO, enabled ? 1 : 0);
}

aud_error aud_socket_set_reuse_addr (aud_socket socket, bool enabled)
{
    return setOption (socket, SOL_SOCKET, SO_REUSEADDR, enabled ? 1 : 0);
}

aud_error aud_socket_set_reuse_port (aud_socket socket, bool)
{
    if (socket == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    // The socket is still checked first, so an invalid one gets INVALIDPARAMETER and any other
    // this answer.
    return AUD_ERR_NOTSUPPORTED;
}

bool aud_socket_is_valid (aud_socket socket)
{
    return socket != AUD_SOCKET_INVALID;
}

aud_error aud_socket_recvmsg (aud_socket socket, void* buffer, size_t* length, aud_recvmsg_info* info)
{
    if (socket == AUD_SOCKET_INVALID || buffer == nullptr || length == nullptr || info == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (! aud_platform_recvmsg_ready())
        return AUD_ERR_NOTINITIALISED;

    // `flags` carries the request in and the result out, so the request is copied before the field
    // is cleared. On a failed receive the caller sees no flags set. A caller that reuses the
    // structure must set its wanted flags again before each call.
    const uint8_t wanted = info->flags;
    info->flags = 0;

    sockaddr_storage from {};
    iovec vector { buffer, *length };
    // Control messages are read through cmsghdr pointers, so the buffer needs that type's
    // alignment. It has room for one in_pktinfo message plus 64 bytes for others that may be
    // enabled on the socket.
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (in_pktinfo)) + 64];
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof (from);
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    const ssize_t n = ::recvmsg (socket, &message, 0);
    if (n < 0)
    {
        *length = 0;
        return lastError();
    }
    *length = (size_t) n;

    if ((wanted & AUD_RECVMSG_SOURCE) != 0)
    {
        // `msg_namelen` now holds the length the kernel wrote, not the buffer size set above. The
        // flag is raised only if a full IPv4 address came out, though `source` is overwritten in
        // either case.
        fillAddress (&info->source, from, message.msg_namelen);
        if (info->source.addr.sin_family == AF_INET)
            info->flags |= AUD_RECVMSG_SOURCE;
    }
    // Without the packet-information option this walk finds no matching entry, and the local and
    // interface flags stay clear although the receive succeeds. Callers should check the returned
    // flags before reading those fields.
    for (cmsghdr* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
    {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO || c->cmsg_len < CMSG_LEN (sizeof (in_pktinfo)))
            continue;
        in_pktinfo packet {};
        // Copied out because the payload of a control message is not guaranteed to be aligned for
        // in_pktinfo.
        std::memcpy (&packet, CMSG_DATA (c), sizeof (packet));
        if ((wanted & AUD_RECVMSG_LOCAL) != 0)
        {
            aud_sockaddr_init (&info->local, packet.ipi_addr.s_addr, 0);
            info->flags |= AUD_RECVMSG_LOCAL;
        }
        if ((wanted & AUD_RECVMSG_INTERFACE) != 0)
        {
            info->interface_index = (uint32_t) packet.ipi_ifindex;
            info->flags |= AUD_RECVMSG_INTERFACE;
        }
    }
    // A cut datagram still leaves its first bytes in the buffer, their count in `length` and the
    // requested details in `info`. With a 100-byte buffer and a 150-byte datagram, the caller gets
    // MSGSIZE and a length of 100.
    return (message.msg_flags & MSG_TRUNC) != 0 ? AUD_ERR_MSGSIZE : AUD_SUCCESS;
}
