#include "VSimulatedDanteDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
    void putBigEndian16 (std::string& out, size_t at, uint16_t value)
    {
        out[at] = (char) (value >> 8);
        out[at + 1] = (char) (value & 0xFF);
    }

    uint16_t getBigEndian16 (const std::string& in, size_t at)
    {
        return (uint16_t) (((uint8_t) in[at] << 8) | (uint8_t) in[at + 1]);
    }
}

VSimulatedDanteDevice::VSimulatedDanteDevice (const std::string& address_, uint16_t port_, const std::string& other)
    : address (address_), otherAddress (other)
{
    socket = openSocket (address, port_);
    if (socket < 0)
        return;
    sockaddr_in bound {};
    socklen_t size = sizeof (bound);
    getsockname (socket, reinterpret_cast<sockaddr*> (&bound), &size);
    port = ntohs (bound.sin_port);
    secondSocket = openSocket (address, 0);
    otherSocket = openSocket (otherAddress, 0);
}

VSimulatedDanteDevice::~VSimulatedDanteDevice()
{
    for (int s : { socket, secondSocket, otherSocket })
        if (s >= 0)
            ::close (s);
}

int VSimulatedDanteDevice::openSocket (const std::string& bindAddress, uint16_t bindPort)
{
    const int s = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (bindPort);
    if (inet_pton (AF_INET, bindAddress.c_str(), &local.sin_addr) != 1
        || ::bind (s, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
    {
        ::close (s);
        return -1;
    }
    return s;
}

uint32_t VSimulatedDanteDevice::VgetAddressValue() const
{
    in_addr value {};
    inet_pton (AF_INET, address.c_str(), &value);
    return value.s_addr;
}

std::string VSimulatedDanteDevice::Vencode (uint16_t version, uint16_t sequence, uint16_t opcode, uint16_t status,
                                            const std::string& body, int lengthField)
{
    std::string out (10, '\0');
    putBigEndian16 (out, 0, version);
    putBigEndian16 (out, 2, (uint16_t) (lengthField >= 0 ? lengthField : (int) (10 + body.size())));
    putBigEndian16 (out, 4, sequence);
    putBigEndian16 (out, 6, opcode);
    putBigEndian16 (out, 8, status);
    return out + body;
}

void VSimulatedDanteDevice::sendFrom (int from, const std::string& bytes)
{
    if (from < 0 || lastPeer.size() != sizeof (sockaddr_in))
        return;
    ::sendto (from, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*> (lastPeer.data()), sizeof (sockaddr_in));
}

int VSimulatedDanteDevice::Vserve (int timeoutMs)
{
    if (socket < 0)
        return 0;
    int served = 0;
    for (int wait = timeoutMs;; wait = 0)
    {
        pollfd ready { socket, POLLIN, 0 };
        if (::poll (&ready, 1, wait) <= 0)
            break;
        char buffer[2048];
        sockaddr_in peer {};
        socklen_t size = sizeof (peer);
        const ssize_t got = ::recvfrom (socket, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&peer), &size);
        if (got < 0)
            break;
        ++served;
        lastPeer.assign (reinterpret_cast<const uint8_t*> (&peer), reinterpret_cast<const uint8_t*> (&peer) + sizeof (peer));
        Request request;
        request.bytes.assign (buffer, (size_t) got);
        request.sourcePort = ntohs (peer.sin_port);
        if (got >= 10)
        {
            request.version = getBigEndian16 (request.bytes, 0);
            request.length = getBigEndian16 (request.bytes, 2);
            request.sequence = getBigEndian16 (request.bytes, 4);
            request.opcode = getBigEndian16 (request.bytes, 6);
            request.status = getBigEndian16 (request.bytes, 8);
        }
        requests.push_back (request);
        if (got < 10)
            continue;

        const auto found = answers.find (request.opcode);
        const Answer answer = found != answers.end() ? found->second : Answer {};
        const uint16_t version = answer.version >= 0 ? (uint16_t) answer.version : request.version;
        const std::string bytes = Vencode (version, request.sequence, request.opcode, answer.status, answer.body,
                                           answer.lengthField);
        switch (answer.action)
        {
            case Action::reply:        sendFrom (socket, bytes); break;
            case Action::silent:       break;
            case Action::late:         held.push_back (bytes); break;
            case Action::otherPort:    sendFrom (secondSocket, bytes); break;
            case Action::otherAddress: sendFrom (otherSocket, bytes); break;
            case Action::garbage:      sendFrom (socket, answer.raw); break;
        }
    }
    return served;
}

void VSimulatedDanteDevice::VsendLate()
{
    for (const std::string& bytes : held)
        sendFrom (socket, bytes);
    held.clear();
}

void VSimulatedDanteDevice::VsendRaw (const std::string& bytes)
{
    sendFrom (socket, bytes);
}
