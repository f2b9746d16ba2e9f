#include "net/VSocketUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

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

juce::String VgetDirectedBroadcastAddress (const juce::String& interfaceAddress)
{
    in_addr wanted {};
    if (interfaceAddress.isEmpty() || inet_pton (AF_INET, interfaceAddress.toRawUTF8(), &wanted) != 1)
        return limitedBroadcastAddress;

    if ((ntohl (wanted.s_addr) >> 24) == 127)
        return interfaceAddress;

    juce::String result (limitedBroadcastAddress);
    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return result;

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*> (entry->ifa_addr);
        if (address->sin_addr.s_addr != wanted.s_addr)
            continue;

        in_addr broadcast {};
        if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr)
            broadcast = reinterpret_cast<const sockaddr_in*> (entry->ifa_broadaddr)->sin_addr;
        else if (entry->ifa_netmask != nullptr)
            broadcast.s_addr = address->sin_addr.s_addr
                               | ~reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr;
        else
            break;

        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop (AF_INET, &broadcast, text, sizeof (text)) != nullptr)
            result = text;
        break;
    }
    freeifaddrs (list);
    return result;
}

bool VsendDatagram (juce::DatagramSocket* socket, const juce::String& address, int port,
                    const void* data, int size, int waitMs, int& lastResult)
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
} // namespace VSocketUtil
