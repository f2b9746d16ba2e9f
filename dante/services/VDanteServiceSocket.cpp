/*
 * Wraps the loopback UDP sockets of the services: opening, asking for the bound address, sending,
 * waiting on several sockets and reading datagrams in batches. The caller owns the descriptor that
 * Vopen returns and has to close it. Vwait tells which sockets to read; Batch::Vread then takes up
 * to its capacity in one call, and what it read stays in place until the next Vread.
 */
#include "dante/services/VDanteServiceSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VDanteServiceSocket
{
int Vopen (uint16_t port)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Room for a flood's datagrams while the thread is not running, so that the kernel
    // does not drop a client's among them; the system caps it (net.core.rmem_max).
    const int receiveBuffer = receiveBufferBytes;
    ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof (receiveBuffer));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        // close may overwrite errno, which the caller reads to tell a taken port from other
        // failures.
        const int error = errno;
        ::close (fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool VgetBound (int socket, sockaddr_in& address)
{
    socklen_t length = sizeof (address);
    std::memset (&address, 0, sizeof (address));
    return ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0 && address.sin_family == AF_INET;
}

sockaddr_in VboundOrLoopback (int socket, uint16_t port)
{
    sockaddr_in self {};
    if (socket < 0 || ! VgetBound (socket, self))
    {
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        self.sin_port = htons (port);
    }
    return self;
}

uint16_t VgetPort (int socket)
{
    sockaddr_in address {};
    return VgetBound (socket, address) ? ntohs (address.sin_port) : 0;
}

bool VsendTo (int socket, const void* data, size_t size, const sockaddr_in& to)
{
    const ssize_t sent = ::sendto (socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    return sent == (ssize_t) size;
}

void Vwait (const int* sockets, bool* ready, int count, int milliseconds)
{
    pollfd fds[64] {};
    count = count > 64 ? 64 : count;
    for (int i = 0; i < count; ++i)
    {
        fds[i].fd = sockets[i];
        fds[i].events = POLLIN;
        ready[i] = false;
    }
    // A timeout and a failed poll, an interrupted one included, both leave the flags false as
    // cleared above.
    if (::poll (fds, (nfds_t) count, milliseconds) <= 0)
        return;
    // An error or hang-up counts as ready, so that the caller's next read can collect it. poll
    // skips a negative descriptor, whose flag stays false.
    for (int i = 0; i < count; ++i)
        ready[i] = sockets[i] >= 0 && (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

bool VsameAddress (const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The headers point into parts, buffer and senders, so those vectors must not be resized. With
// capacity 4 and size 100 the stride is 101, and datagram 2 starts at byte 202.
Batch::Batch (size_t capacity, size_t size)
    : stride (size + 1), buffer (capacity * (size + 1)), sizes (capacity, 0), senders (capacity, sockaddr_in {}),
      parts (capacity), messages (capacity)
{
    for (size_t i = 0; i < capacity; ++i)
    {
        parts[i] = { buffer.data() + i * stride, stride };
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &senders[i];
    }
}

int Batch::Vread (int socket)
{
    // The kernel overwrites these fields at each read; the name length is also an input, the room
    // for the sender's address, so it is set again.
    for (auto& message : messages)
    {
        message.msg_hdr.msg_namelen = sizeof (sockaddr_in);
        message.msg_hdr.msg_flags = 0;
        message.msg_len = 0;
    }
    const int got = ::recvmmsg (socket, messages.data(), (unsigned int) messages.size(), MSG_DONTWAIT, nullptr);
    if (got <= 0)
        return 0;
    for (size_t i = 0; i < (size_t) got; ++i)
        sizes[i] = messages[i].msg_len;
    return got;
}
}
