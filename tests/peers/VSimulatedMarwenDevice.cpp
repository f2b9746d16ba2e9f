#include "peers/VSimulatedMarwenDevice.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

VSimulatedMarwenDevice::VSimulatedMarwenDevice (const std::string& addressToUse, int lifetime)
    : juce::Thread ("Simulated first-line device")
    , address (addressToUse)
    , lifetimeMs (lifetime)
{
}

VSimulatedMarwenDevice::~VSimulatedMarwenDevice()
{
    stopThread (5000);
    for (auto& connection : connections)
        ::close (connection.fd);
    if (listenFd >= 0)
        ::close (listenFd);
}

std::string VSimulatedMarwenDevice::Vframe (const std::string& word, const std::string& segments)
{
    return "\x1b" + word + " " + segments + "\r";
}

std::string VSimulatedMarwenDevice::VgetWord (const std::string& message)
{
    if (message.empty() || message[0] != '\x1b')
        return {};
    const auto space = message.find (' ');
    return space == std::string::npos ? std::string() : message.substr (1, space - 1);
}

bool VSimulatedMarwenDevice::Vbind()
{
    if (listenFd >= 0)
        return true;
    listenFd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listenFd < 0)
        return false;
    const int reuse = 1;
    setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    inet_pton (AF_INET, address.toRawUTF8(), &local.sin_addr);
    if ((ntohl (local.sin_addr.s_addr) >> 24) != 127 || ::bind (listenFd, (sockaddr*) &local, sizeof (local)) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }
    socklen_t length = sizeof (local);
    getsockname (listenFd, (sockaddr*) &local, &length);
    port = ntohs (local.sin_port);
    return true;
}

bool VSimulatedMarwenDevice::Vlisten()
{
    if (! Vbind() || ::listen (listenFd, 8) != 0)
        return false;
    return isThreadRunning() || startThread();
}

void VSimulatedMarwenDevice::VstopListening()
{
    const juce::ScopedLock sl (lock);
    stopListeningRequested = true;
}

void VSimulatedMarwenDevice::VsetResponse (const std::string& word, const Response& response)
{
    const juce::ScopedLock sl (lock);
    standing[word] = response;
}

void VSimulatedMarwenDevice::VqueueResponse (const std::string& word, const Response& response)
{
    const juce::ScopedLock sl (lock);
    queued[word].push_back (response);
}

void VSimulatedMarwenDevice::VpushToAll (const std::string& bytes)
{
    const juce::ScopedLock sl (lock);
    pushes.push_back (bytes);
}

void VSimulatedMarwenDevice::VresetAll()
{
    const juce::ScopedLock sl (lock);
    resetRequested = true;
}

void VSimulatedMarwenDevice::VsetClock (VNetworkClock* clockToUse)
{
    const juce::ScopedLock sl (lock);
    clock = clockToUse;
}

std::vector<VSimulatedMarwenDevice::Received> VSimulatedMarwenDevice::VgetReceived() const
{
    const juce::ScopedLock sl (lock);
    return received;
}

int VSimulatedMarwenDevice::VcountReceived (const std::string& word) const
{
    const juce::ScopedLock sl (lock);
    int count = 0;
    for (auto& message : received)
        if (VgetWord (message.bytes) == word)
            ++count;
    return count;
}

int VSimulatedMarwenDevice::VgetAcceptedCount() const
{
    const juce::ScopedLock sl (lock);
    return accepted;
}

int VSimulatedMarwenDevice::VgetOpenConnectionCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) connections.size();
}

bool VSimulatedMarwenDevice::VwaitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::Thread::sleep (5);
    }
    return true;
}

void VSimulatedMarwenDevice::vsendAll (int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const auto result = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0)
            return;
        sent += (size_t) result;
    }
}

void VSimulatedMarwenDevice::vreset (int fd)
{
    const linger hard { 1, 0 };
    setsockopt (fd, SOL_SOCKET, SO_LINGER, &hard, sizeof (hard));
    ::close (fd);
}

VSimulatedMarwenDevice::Response VSimulatedMarwenDevice::vresponseFor (const std::string& word)
{
    const juce::ScopedLock sl (lock);
    auto waiting = queued.find (word);
    if (waiting != queued.end() && ! waiting->second.empty())
    {
        auto response = waiting->second.front();
        waiting->second.pop_front();
        return response;
    }
    auto found = standing.find (word);
    if (found != standing.end())
        return found->second;
    return { Action::reply, Vframe ("Ok"), 0, 0 };
}

void VSimulatedMarwenDevice::vserve (Connection& connection, const std::string& message)
{
    {
        const juce::ScopedLock sl (lock);
        const auto now = clock != nullptr ? clock->VgetMilliseconds() : (juce::int64) juce::Time::getMillisecondCounter();
        received.push_back ({ connection.number, message, now });
    }

    const auto response = vresponseFor (VgetWord (message));
    switch (response.action)
    {
        case Action::reply:
            if (response.delayMs > 0)
                juce::Thread::sleep (response.delayMs);
            vsendAll (connection.fd, response.bytes);
            break;
        case Action::split:
        {
            const auto cut = std::min (response.splitAt, response.bytes.size());
            juce::Thread::sleep (response.delayMs);
            vsendAll (connection.fd, response.bytes.substr (0, cut));
            juce::Thread::sleep (response.delayMs);
            vsendAll (connection.fd, response.bytes.substr (cut));
            break;
        }
        case Action::silent:
            break;
        case Action::drop:
            ::close (connection.fd);
            connection.fd = -1;
            break;
        case Action::reset:
            vreset (connection.fd);
            connection.fd = -1;
            break;
    }
}

void VSimulatedMarwenDevice::run()
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < end)
    {
        std::vector<std::string> toPush;
        bool resetNow = false;
        bool stopListening = false;
        {
            const juce::ScopedLock sl (lock);
            toPush.swap (pushes);
            resetNow = resetRequested;
            resetRequested = false;
            stopListening = stopListeningRequested;
            stopListeningRequested = false;
        }
        if (stopListening && listenFd >= 0)
        {
            ::close (listenFd);
            listenFd = -1;
        }
        for (auto& bytes : toPush)
            for (auto& connection : connections)
                vsendAll (connection.fd, bytes);
        if (resetNow)
        {
            const juce::ScopedLock sl (lock);
            for (auto& connection : connections)
                vreset (connection.fd);
            connections.clear();
        }

        std::vector<pollfd> fds;
        if (listenFd >= 0)
            fds.push_back ({ listenFd, POLLIN, 0 });
        for (auto& connection : connections)
            fds.push_back ({ connection.fd, POLLIN, 0 });
        if (poll (fds.data(), (nfds_t) fds.size(), 10) <= 0)
            continue;

        size_t index = 0;
        if (listenFd >= 0)
        {
            if ((fds[0].revents & POLLIN) != 0)
            {
                const int fd = ::accept (listenFd, nullptr, nullptr);
                if (fd >= 0)
                {
                    const juce::ScopedLock sl (lock);
                    connections.push_back ({ fd, ++accepted, {} });
                }
            }
            index = 1;
        }

        for (; index < fds.size(); ++index)
        {
            if (fds[index].revents == 0)
                continue;
            const size_t which = index - (listenFd >= 0 ? 1 : 0);
            if (which >= connections.size())
                break;
            auto& connection = connections[which];
            char chunk[4096];
            const auto count = ::recv (connection.fd, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (count <= 0)
            {
                if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                {
                    ::close (connection.fd);
                    connection.fd = -1;
                }
                continue;
            }
            connection.pending.append (chunk, (size_t) count);
            for (;;)
            {
                const auto start = connection.pending.find ('\x1b');
                if (start == std::string::npos)
                {
                    connection.pending.clear();
                    break;
                }
                const auto stop = connection.pending.find ('\r', start);
                if (stop == std::string::npos)
                {
                    connection.pending.erase (0, start);
                    break;
                }
                const auto message = connection.pending.substr (start, stop - start + 1);
                connection.pending.erase (0, stop + 1);
                vserve (connection, message);
                if (connection.fd < 0)
                    break;
            }
        }

        const juce::ScopedLock sl (lock);
        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [] (const Connection& c) { return c.fd < 0; }),
                           connections.end());
    }
}
