#include "peers/VSimulatedBorelineTCPDevice.h"

#include "devices/VBorelineTestFrames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace TF = VBorelineTestFrames;

uint32_t simulatedTCPNumber (const VSimulatedBorelineTCPDevice::Bytes& b, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | (at + (size_t) i < b.size() ? b[at + (size_t) i] : 0);
    return value;
}
} // namespace

VSimulatedBorelineTCPDevice::VSimulatedBorelineTCPDevice (const juce::String& addressToUse, int lifetime)
    : juce::Thread ("Simulated second-line TCP device")
    , address (addressToUse)
    , lifetimeMs (lifetime)
{
}

VSimulatedBorelineTCPDevice::~VSimulatedBorelineTCPDevice()
{
    // Its thread uses what goes below: it must have ended, however long a loaded
    // machine takes to let it see the stop.
    stopThread (-1);
    for (auto& connection : connections)
        ::close (connection.fd);
    if (listenFd >= 0)
        ::close (listenFd);
}

bool VSimulatedBorelineTCPDevice::Vlisten (int wantedPort)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons ((uint16_t) wantedPort);
    if (inet_pton (AF_INET, address.toRawUTF8(), &local.sin_addr) != 1 || (ntohl (local.sin_addr.s_addr) >> 24) != 127)
        return false;
    listenFd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listenFd < 0)
        return false;
    const int reuse = 1;
    setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    if (::bind (listenFd, (sockaddr*) &local, sizeof (local)) != 0 || ::listen (listenFd, 8) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }
    socklen_t length = sizeof (local);
    getsockname (listenFd, (sockaddr*) &local, &length);
    port = ntohs (local.sin_port);
    return startThread();
}

void VSimulatedBorelineTCPDevice::VqueueResults (const std::vector<uint8_t>& codes)
{
    const juce::ScopedLock sl (lock);
    results.insert (results.end(), codes.begin(), codes.end());
}

void VSimulatedBorelineTCPDevice::VsetReadData (uint16_t dataCommand, const Bytes& data, uint16_t segmentSize, bool padLast)
{
    const juce::ScopedLock sl (lock);
    readData[dataCommand] = { data, segmentSize, padLast };
}

void VSimulatedBorelineTCPDevice::VsetResponder (Responder r)
{
    const juce::ScopedLock sl (lock);
    responder = std::move (r);
}

void VSimulatedBorelineTCPDevice::VsetAnswerCut (size_t bytes)
{
    const juce::ScopedLock sl (lock);
    answerCut = bytes;
}

void VSimulatedBorelineTCPDevice::VsetUnanswered (uint16_t command)
{
    const juce::ScopedLock sl (lock);
    unanswered.push_back (command);
}

void VSimulatedBorelineTCPDevice::VclearUnanswered()
{
    const juce::ScopedLock sl (lock);
    unanswered.clear();
}

void VSimulatedBorelineTCPDevice::VsetSilent (bool s)
{
    const juce::ScopedLock sl (lock);
    silent = s;
}

std::vector<VSimulatedBorelineTCPDevice::Bytes> VSimulatedBorelineTCPDevice::VgetRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

std::vector<uint16_t> VSimulatedBorelineTCPDevice::VgetCommands() const
{
    std::vector<uint16_t> commands;
    for (auto& request : VgetRequests())
        commands.push_back ((uint16_t) simulatedTCPNumber (request, 19, 2));
    return commands;
}

VSimulatedBorelineTCPDevice::Bytes VSimulatedBorelineTCPDevice::VanswerTo (const Bytes& request, uint16_t command,
                                                                          uint8_t result, const Bytes& data)
{
    TF::Header h;
    h.linkType = 1;
    h.source = ((uint64_t) simulatedTCPNumber (request, 11, 2) << 32) | simulatedTCPNumber (request, 13, 4);
    h.destination = ((uint64_t) simulatedTCPNumber (request, 5, 2) << 32) | simulatedTCPNumber (request, 7, 4);
    h.resultCode = result;
    TF::Payload payload;
    payload.cpu (command, (uint16_t) simulatedTCPNumber (request, 21, 2), (uint16_t) simulatedTCPNumber (request, 23, 2))
        .raw (data);
    return TF::standard (h, payload);
}

VSimulatedBorelineTCPDevice::Bytes VSimulatedBorelineTCPDevice::vanswer (const Bytes& request)
{
    Responder r;
    {
        const juce::ScopedLock sl (lock);
        requests.push_back (request);
        const auto command = (uint16_t) simulatedTCPNumber (request, 19, 2);
        if (silent || (request.size() > 17 && request[17] == 1
                       && std::find (unanswered.begin(), unanswered.end(), command) != unanswered.end()))
            return {};
        r = responder;
    }
    Bytes answer;
    if (r)
        answer = r (request);

    const juce::ScopedLock sl (lock);
    if (answer.empty())
    {
        const auto command = (uint16_t) simulatedTCPNumber (request, 19, 2);
        uint8_t result = 0;
        if (! results.empty())
        {
            result = results.front();
            results.pop_front();
        }
        Bytes data;
        const auto found = readData.find (command);
        if (found != readData.end())
        {
            const auto& source = found->second;
            const size_t offset = (size_t) simulatedTCPNumber (request, 23, 2) * source.segmentSize;
            if (offset < source.bytes.size())
                data.assign (source.bytes.begin() + (long) offset,
                             source.bytes.begin() + (long) std::min (source.bytes.size(), offset + source.segmentSize));
            if (source.padLast)
                data.resize (source.segmentSize, 0);
        }
        answer = VanswerTo (request, (uint16_t) (command | 0x8000), result, data);
    }
    answer.resize (answer.size() - std::min (answerCut, answer.size()));
    return answer;
}

void VSimulatedBorelineTCPDevice::run()
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < end)
    {
        std::vector<pollfd> fds;
        fds.push_back ({ listenFd, POLLIN, 0 });
        for (auto& connection : connections)
            fds.push_back ({ connection.fd, POLLIN, 0 });
        if (::poll (fds.data(), (nfds_t) fds.size(), 10) <= 0)
            continue;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int fd = ::accept (listenFd, nullptr, nullptr);
            if (fd >= 0)
                connections.push_back ({ fd, {} });
        }

        for (size_t i = 1; i < fds.size(); ++i)
        {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            auto& connection = connections[i - 1];
            uint8_t chunk[8192];
            const auto got = ::recv (connection.fd, chunk, sizeof (chunk), 0);
            if (got <= 0)
            {
                ::close (connection.fd);
                connection.fd = -1;
                continue;
            }
            connection.held.insert (connection.held.end(), chunk, chunk + got);

            // Whole frames: 0x04, L (or 0xFFFF and E at 21-24), L + 2 bytes.
            for (;;)
            {
                auto& held = connection.held;
                while (! held.empty() && held[0] != 0x04)
                    held.erase (held.begin());
                if (held.size() < 3)
                    break;
                size_t length = simulatedTCPNumber (held, 1, 2);
                if (length == 0xFFFF)
                {
                    if (held.size() < 25)
                        break;
                    length = simulatedTCPNumber (held, 21, 4);
                }
                if (held.size() < length + 2)
                    break;
                const Bytes request (held.begin(), held.begin() + (long) (length + 2));
                held.erase (held.begin(), held.begin() + (long) (length + 2));
                const auto answer = vanswer (request);
                size_t sent = 0;
                while (sent < answer.size())
                {
                    const auto n = ::send (connection.fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += (size_t) n;
                }
            }
        }
        connections.erase (std::remove_if (connections.begin(), connections.end(), [] (const Connection& c) { return c.fd < 0; }),
                           connections.end());
    }
}
