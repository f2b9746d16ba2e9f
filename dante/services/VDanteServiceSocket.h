#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    The UDP socket of a local Dante service: bound to 127.0.0.1 only (never to any
    address), non-blocking, closed on exec, without address re-use, so that a second
    instance of the application finds the port taken (EADDRINUSE) rather than sharing it;
    its receive buffer asked for `receiveBufferBytes` (the kernel doubles what it grants
    and caps it at net.core.rmem_max).
*/
namespace VDanteServiceSocket
{
    constexpr int receiveBufferBytes = 4 * 1024 * 1024;

    /** The socket, or -1 with errno set. Port 0 takes any free port. */
    int Vopen (uint16_t port);
    /** The address the socket is bound to (getsockname); false on failure. */
    bool VgetBound (int socket, sockaddr_in& address);
    /** The address the socket is bound to, else 127.0.0.1 on `port` (a service not
        started, as tests and fuzz targets drive it). */
    sockaddr_in VboundOrLoopback (int socket, uint16_t port);
    /** The bound port in host order; 0 on failure. */
    uint16_t VgetPort (int socket);
    /** Sends without blocking and without SIGPIPE; false when not all went. */
    bool VsendTo (int socket, const void* data, size_t size, const sockaddr_in& to);
    /** Waits until one of the sockets (up to 64) is readable or `milliseconds` pass;
        `ready` gets a flag per socket. */
    void Vwait (const int* sockets, bool* ready, int count, int milliseconds);
    bool VsameAddress (const sockaddr_in& a, const sockaddr_in& b);

    /** The datagrams waiting at a service's socket, read at once (recvmmsg), at most
        `capacity` of at most `size` bytes each; its buffers are taken once. A datagram
        longer than `size` is read as `size` + 1 bytes, so that the caller sees it is too
        long. One thread. */
    class Batch
    {
    public:
        Batch (size_t capacity, size_t size);
        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

        /** Reads without blocking: how many datagrams were read (0 when none waits). */
        int Vread (int socket);
        const uint8_t* Vdata (int index) const { return buffer.data() + (size_t) index * stride; }
        size_t Vsize (int index) const { return sizes[(size_t) index]; }
        const sockaddr_in& Vfrom (int index) const { return senders[(size_t) index]; }

    private:
        size_t stride;
        std::vector<uint8_t> buffer;
        std::vector<size_t> sizes;
        std::vector<sockaddr_in> senders;
        std::vector<iovec> parts;
        std::vector<mmsghdr> messages;
    };
}
