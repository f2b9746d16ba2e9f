#include "net/VSocketUtil.h"

#include "core/VAddressUtil.h"
#include "core/VNetworkInterfaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VSocketUtil
{
const char* const limitedBroadcastAddress = "255.255.255.255";

int VgetPendingError (int handle)
{
    if (handle < 0)
        return EBADF;
    int error = 0;
    socklen_t length = sizeof (error);
    if (getsockopt (handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return errno;
    return error;
}

int VwaitForSocket (int handle, bool forReading, int timeoutMs)
{
    return VwaitForSocketOrSignal (handle, forReading, timeoutMs, -1);
}

int VwaitForSocketOrSignal (int handle, bool forReading, int timeoutMs, int signalHandle)
{
    if (handle < 0)
        return -1;

    pollfd pfds[2] = { { handle, (short) (forReading ? POLLIN : POLLOUT), 0 }, { signalHandle, POLLIN, 0 } };
    auto& pfd = pfds[0];
    int result = 0;
    for (;;)
    {
        result = poll (pfds, signalHandle >= 0 ? 2 : 1, timeoutMs);
        if (result >= 0 || errno != EINTR)
            break;
    }
    if (result < 0)
        return -1;
    if (result == 0 || (signalHandle >= 0 && (pfds[1].revents & POLLIN) != 0))
        return 0;
    if ((pfd.revents & (POLLERR | POLLNVAL)) != 0 || VgetPendingError (handle) != 0)
        return -1;
    return (pfd.revents & pfd.events) != 0 || (pfd.revents & POLLHUP) != 0 ? 1 : 0;
}

int VsendOnSocket (int handle, const void* data, int length)
{
    if (handle < 0)
    {
        errno = EBADF;
        return -1;
    }
    for (;;)
    {
        const auto sent = ::send (handle, data, (size_t) length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || errno != EINTR)
            return (int) sent;
    }
}

bool VresolveIPv4 (const juce::String& text, uint32_t& address)
{
    if (text.isEmpty())
        return false;
    in_addr numeric {};
    if (::inet_aton (text.toRawUTF8(), &numeric) != 0)
    {
        address = ntohl (numeric.s_addr);
        return true;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo (text.toRawUTF8(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = ntohl (reinterpret_cast<const sockaddr_in*> (found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo (found);
    return true;
}

bool VisConnectionLostError (int error)
{
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ECONNABORTED
           || error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH || error == EBADF;
}

namespace
{
/** The directed broadcast address of one IPv4 address of an interface: the subnet's
    all-ones address, which the kernel routes as a broadcast whatever the address's
    own broadcast attribute says. An address given without one ("ip addr add
    10.99.8.1/24") is reported with the address itself in that field, which would
    send the broadcast back to this PC. False for a /31 or /32 (no broadcast there)
    and for an address without a mask. */
bool directedBroadcastOf (const VNetworkInterfaces::IPv4Address& entry, uint32_t& broadcast)
{
    const auto mask = VUtility::VgetIPAddressValue (entry.netmask);
    if (mask == 0 || (~mask) <= 1u)
        return false;
    broadcast = VUtility::VgetIPAddressValue (entry.address) | ~mask;
    return true;
}

juce::String textOf (uint32_t value)
{
    in_addr address {};
    address.s_addr = htonl (value);
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop (AF_INET, &address, text, sizeof (text)) != nullptr ? juce::String (text) : juce::String();
}
} // namespace

juce::String VgetDirectedBroadcastAddress (const juce::String& interfaceAddress)
{
    in_addr wanted {};
    if (interfaceAddress.isEmpty() || inet_pton (AF_INET, interfaceAddress.toRawUTF8(), &wanted) != 1)
        return limitedBroadcastAddress;

    if ((ntohl (wanted.s_addr) >> 24) == 127)
        return interfaceAddress;

    for (const auto& entry : VNetworkInterfaces::VreadSystemIPv4Addresses())
        if (VUtility::VgetIPAddressValue (entry.address) == ntohl (wanted.s_addr))
        {
            uint32_t broadcast = 0;
            return directedBroadcastOf (entry, broadcast) ? textOf (broadcast) : juce::String (limitedBroadcastAddress);
        }
    return limitedBroadcastAddress;
}

namespace
{
/** All bytes to one address (see `VsendDatagram`). */
bool sendAll (juce::DatagramSocket* socket, const juce::String& address, int port, const void* data, int size,
              int waitMs, int& lastResult)
{
    // An empty block is one zero-length datagram, so the loop runs at least once.
    int remaining = juce::jmax (0, size);
    do
    {
        if (socket == nullptr || port <= 0 || port > 65535)
            return false;
        const int handle = socket->getRawSocketHandle();
        if (handle >= 0 && VwaitForSocket (handle, false, waitMs) == 0)
            return false;
        const auto* from = remaining > 0 ? static_cast<const char*> (data) + (size - remaining) : "";
        lastResult = socket->write (address, port, from, remaining);
        if (lastResult < 0)
            return false;
        remaining -= lastResult;
    }
    while (remaining > 0);
    return true;
}

/** True for a socket bound to the any-address: its limited broadcasts follow the
    routing table. One bound to an interface's address sends them by that interface. */
bool isBoundToAnyAddress (juce::DatagramSocket* socket)
{
    const int handle = socket != nullptr ? socket->getRawSocketHandle() : -1;
    sockaddr_in local {};
    socklen_t length = sizeof (local);
    if (handle < 0 || getsockname (handle, reinterpret_cast<sockaddr*> (&local), &length) != 0 || local.sin_family != AF_INET)
        return false;
    return local.sin_addr.s_addr == htonl (INADDR_ANY);
}
} // namespace

std::vector<BroadcastInterface> VlistBroadcastInterfaces()
{
    std::vector<BroadcastInterface> result;
    for (const auto& entry : VNetworkInterfaces::VreadSystemIPv4Addresses())
    {
        const auto flags = entry.flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        BroadcastInterface found;
        found.name = entry.name;
        found.address = VUtility::VgetIPAddressValue (entry.address);
        if (directedBroadcastOf (entry, found.broadcast))
            result.push_back (found);
    }
    return result;
}

uint32_t VgetLimitedBroadcastSource()
{
    // Connecting a datagram socket sends nothing: it only asks the routing table for
    // the route and the source address it gives.
    const int handle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return 0;
    const int on = 1;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (9);
    to.sin_addr.s_addr = htonl (INADDR_BROADCAST);
    sockaddr_in local {};
    socklen_t length = sizeof (local);
    uint32_t source = 0;
    if (setsockopt (handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof (on)) == 0
        && ::connect (handle, reinterpret_cast<const sockaddr*> (&to), sizeof (to)) == 0
        && getsockname (handle, reinterpret_cast<sockaddr*> (&local), &length) == 0)
        source = ntohl (local.sin_addr.s_addr);
    ::close (handle);
    return source;
}

juce::StringArray VgetBroadcastFanOut (const std::vector<BroadcastInterface>& interfaces, uint32_t routedSource)
{
    juce::String routedName;
    for (const auto& entry : interfaces)
        if (routedSource != 0 && entry.address == routedSource)
            routedName = entry.name;

    juce::StringArray targets;
    for (const auto& entry : interfaces)
        if (entry.name != routedName || routedName.isEmpty())
            targets.addIfNotAlreadyThere (textOf (entry.broadcast));
    targets.removeEmptyStrings();
    return targets;
}

bool VsendDatagram (juce::DatagramSocket* socket, const juce::String& address, int port,
                    const void* data, int size, int waitMs, int& lastResult)
{
    if (address != limitedBroadcastAddress || ! isBoundToAnyAddress (socket))
        return sendAll (socket, address, port, data, size, waitMs, lastResult);

    // Without a default route the limited broadcast has no way out at all; with one it
    // leaves by that link only. The other links get their own directed broadcast.
    const bool routed = sendAll (socket, address, port, data, size, waitMs, lastResult);
    const auto targets = VgetBroadcastFanOut (VlistBroadcastInterfaces(), routed ? VgetLimitedBroadcastSource() : 0);
    bool anySent = routed;
    int failedResult = lastResult;
    for (const auto& target : targets)
    {
        int result = 0;
        if (sendAll (socket, target, port, data, size, waitMs, result))
            anySent = true;
        else
            failedResult = result;
    }
    lastResult = anySent ? juce::jmax (0, size) : failedResult;
    return anySent;
}
} // namespace VSocketUtil
