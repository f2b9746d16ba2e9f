/*
 * Wraps plain IPv4 sockets as short-lived test peers and finds port numbers that a test can bind.
 * Each peer keeps its descriptor in `fd`, where -1 means that opening failed or the socket was
 * closed; constructors report failure through that state alone, so the send and receive methods
 * test it first. The port search draws a number, probes it with throwaway sockets and closes them
 * again, so its result is a hint and no reservation. `VopenOnFreePort` closes that gap by letting
 * the caller's own bind decide and drawing again when it fails.
 */
#include "peers/VLoopbackPeers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
sockaddr_in loopbackPeerAddress (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The cast keeps the low 16 bits, so 65536 would turn into 0, which asks bind for a port of
    // the system's choice.
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

// The port the socket really has, needed after a bind to port 0; 0 itself means failure, as no
// bound socket has that port.
int loopbackPeerBoundPort (int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof (address);
    if (::getsockname (fd, (sockaddr*) &address, &length) != 0)
        return 0;
    return ntohs (address.sin_port);
}

bool loopbackPeerCanBind (int type, int port)
{
    const int fd = ::socket (AF_INET, type, 0);
    if (fd < 0)
        return false;
    // TCP: past the TIME_WAIT of closed connections. UDP without it, so that a socket
    // that is still bound (even one that allows reuse) makes the bind fail.
    const int on = 1;
    if (type == SOCK_STREAM)
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
    auto address = loopbackPeerAddress (port);
    bool ok = ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0;
    // A TCP port counts only when listen succeeds too: with SO_REUSEADDR, a conflict with another
    // socket may show up there and not at bind.
    if (ok && type == SOCK_STREAM)
        ok = ::listen (fd, 1) == 0;
    ::close (fd);
    return ok;
}
} // namespace

//==============================================================================
VLoopbackTcpPeer::VLoopbackTcpPeer (int port, int timeoutMs)
{
    // Non-blocking, so that connect returns at once and the time-out is left to poll; later sends
    // and reads rely on poll in the same way.
    fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    auto address = loopbackPeerAddress (port);
    if (::connect (fd, (sockaddr*) &address, sizeof (address)) != 0)
    {
        pollfd entry { fd, POLLOUT, 0 };
        int error = 0;
        socklen_t length = sizeof (error);
        // The order matters: errno is read before poll can change it, and SO_ERROR only after
        // poll, because a refused connection also ends the wait and only SO_ERROR tells it from
        // success.
        if (errno != EINPROGRESS || ::poll (&entry, 1, timeoutMs) != 1
            || ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        {
            Vclose();
        }
    }
}

VLoopbackTcpPeer::~VLoopbackTcpPeer()
{
    Vclose();
}

// Loops because send may take only part of the bytes. The 2000 ms bound each wait for buffer
// space, not the whole call, and false can follow after some bytes have already gone out.
bool VLoopbackTcpPeer::Vsend (const std::string& bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size())
    {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and end the test
        // process.
        const auto result = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result > 0)
        {
            sent += (size_t) result;
            continue;
        }
        pollfd entry { fd, POLLOUT, 0 };
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll (&entry, 1, 2000) == 1)
            continue;
        return false;
    }
    return fd >= 0;
}

std::string VLoopbackTcpPeer::Vread (size_t count, int timeoutMs)
{
    std::string received;
    // One deadline for all passes, so a peer that trickles single bytes cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (fd >= 0 && received.size() < count)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry { fd, POLLIN, 0 };
        if (::poll (&entry, 1, (int) left.count()) != 1)
            break;
        char buffer[4096];
        const auto result = ::recv (fd, buffer, sizeof (buffer), 0);
        if (result <= 0)
            break;
        // The whole chunk is kept, so the result may be longer than `count`: with a count of 1 and
        // 10 bytes waiting, all 10 are returned.
        received.append (buffer, (size_t) result);
    }
    return received;
}

void VLoopbackTcpPeer::Vclose()
{
    if (fd >= 0)
        ::close (fd);
    // Makes a second call harmless; the destructor would otherwise close a number that may belong
    // to another descriptor by then.
    fd = -1;
}

//==============================================================================
VLoopbackUdpSink::VLoopbackUdpSink (const char* loopbackAddress)
{
    fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    auto address = loopbackPeerAddress (0);
    // Only loopback addresses: a test never sends from or to the real network.
    in_addr chosen {};
    if (::inet_aton (loopbackAddress, &chosen) != 0 && (ntohl (chosen.s_addr) >> 24) == 127)
        address.sin_addr = chosen;
    if (::bind (fd, (sockaddr*) &address, sizeof (address)) != 0)
    {
        ::close (fd);
        fd = -1;
        return;
    }
    port = loopbackPeerBoundPort (fd);
}

VLoopbackUdpSink::~VLoopbackUdpSink()
{
    if (fd >= 0)
        ::close (fd);
}

std::string VLoopbackUdpSink::Vreceive (int timeoutMs)
{
    if (fd < 0)
        return {};
    pollfd entry { fd, POLLIN, 0 };
    if (::poll (&entry, 1, timeoutMs) != 1)
        return {};
    std::string buffer (65535, '\0');
    const auto result = ::recv (fd, buffer.data(), buffer.size(), 0);
    // An empty datagram gives 0 here and looks like a time-out; `VreceiveFrom` tells the two apart
    // by failing only below 0.
    if (result <= 0)
        return {};
    buffer.resize ((size_t) result);
    return buffer;
}

bool VLoopbackUdpSink::VreceiveFrom (std::string& bytes, int& sourcePort, int timeoutMs)
{
    // Cleared first, so a failed call leaves no values from an earlier datagram.
    bytes.clear();
    sourcePort = 0;
    if (fd < 0)
        return false;
    pollfd entry { fd, POLLIN, 0 };
    if (::poll (&entry, 1, timeoutMs) != 1)
        return false;
    std::string buffer (65535, '\0');
    sockaddr_in from {};
    socklen_t fromLength = sizeof (from);
    const auto result = ::recvfrom (fd, buffer.data(), buffer.size(), 0, (sockaddr*) &from, &fromLength);
    if (result < 0)
        return false;
    buffer.resize ((size_t) result);
    bytes = buffer;
    sourcePort = ntohs (from.sin_port);
    return true;
}

bool VLoopbackUdpSink::VsendTo (int port, const std::string& bytes)
{
    if (fd < 0)
        return false;
    auto address = loopbackPeerAddress (port);
    return ::sendto (fd, bytes.data(), bytes.size(), 0, (sockaddr*) &address, sizeof (address)) == (ssize_t) bytes.size();
}

//==============================================================================
VLoopbackClosedPort::VLoopbackClosedPort()
{
    // No SO_REUSEADDR: no other socket may bind the port while this one holds it.
    fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    auto address = loopbackPeerAddress (0);
    if (::bind (fd, (sockaddr*) &address, sizeof (address)) != 0)
    {
        ::close (fd);
        fd = -1;
        return;
    }
    port = loopbackPeerBoundPort (fd);
}

VLoopbackClosedPort::~VLoopbackClosedPort()
{
    if (fd >= 0)
        ::close (fd);
}

//==============================================================================
namespace
{
/** Whether TCP (on every address) and UDP (on 127.0.0.1) can bind the port now. */
bool loopbackPeerPortIsFree (int port)
{
    // Stricter than `loopbackPeerCanBind`: without SO_REUSEADDR and on every address, a socket on
    // any local address or a connection in TIME_WAIT rules the port out.
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    const bool bound = ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0;
    ::close (fd);
    return bound && loopbackPeerCanBind (SOCK_DGRAM, port);
}

/** A free port the system chose (from its ephemeral range), or 0. */
int loopbackPeerSystemPort()
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        int port = 0;
        if (::bind (fd, (sockaddr*) &address, sizeof (address)) == 0)
            port = loopbackPeerBoundPort (fd);
        ::close (fd);
        // The system picked the number for TCP only, so UDP may already use it; then another is
        // drawn.
        if (port > 0 && loopbackPeerCanBind (SOCK_DGRAM, port))
            return port;
    }
    return 0;
}

/** The ports from 10000 up that lie outside the system's ephemeral range (both ends
    of it); empty when the range leaves too few. */
std::vector<std::pair<int, int>> loopbackPeerQuietRanges()
{
    int low = 32768, high = 60999;
    std::ifstream range ("/proc/sys/net/ipv4/ip_local_port_range");
    if (range)
        range >> low >> high;
    std::vector<std::pair<int, int>> ranges;
    // A range counts only with more than 1000 ports. For 32768 to 60999 this gives 10000 to 32767
    // (22768 ports) and, below, 61000 to 65535 (4536 ports).
    if (low - 1 >= 10000 + 1000)
        ranges.emplace_back (10000, low - 1);
    if (65535 - (high + 1) >= 1000)
        ranges.emplace_back (high + 1, 65535);
    return ranges;
}
} // namespace

namespace VLoopbackPorts
{
int VfindFreePort()
{
    static std::mutex lock;
    // The process id keeps test processes running side by side on different sequences even if
    // random_device repeats itself.
    static std::mt19937 random (std::random_device {}() ^ (unsigned) ::getpid());
    static const auto ranges = loopbackPeerQuietRanges();
    if (! ranges.empty())
    {
        int count = 0;
        for (const auto& r : ranges)
            count += r.second - r.first + 1;
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            int pick = 0;
            {
                // Guards the generator, which changes with each draw; the slower probing runs
                // outside the lock.
                const std::lock_guard<std::mutex> held (lock);
                pick = std::uniform_int_distribution<int> (0, count - 1) (random);
            }
            int port = 0;
            for (const auto& r : ranges)
            {
                // Treats the ranges as one row of ports: with the sizes 22768 and 4536, pick 22767
                // is port 32767, while pick 22768 becomes 0 in the second range, port 61000.
                if (pick <= r.second - r.first)
                {
                    port = r.first + pick;
                    break;
                }
                pick -= r.second - r.first + 1;
            }
            if (port > 0 && loopbackPeerPortIsFree (port))
                return port;
        }
    }
    // Reached without a quiet range or after 50 failed draws; this port is an ephemeral one, which
    // the system may hand to another socket.
    return loopbackPeerSystemPort();
}

int VopenOnFreePort (const std::function<bool (int)>& open, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const int port = VfindFreePort();
        // `open` must return true only once the port is really bound. A failed search also uses up
        // an attempt.
        if (port > 0 && open (port))
            return port;
    }
    return 0;
}

bool VcanBindTcp (int port)
{
    return loopbackPeerCanBind (SOCK_STREAM, port);
}

bool VcanBindUdp (int port)
{
    return loopbackPeerCanBind (SOCK_DGRAM, port);
}
} // namespace VLoopbackPorts
