#include "VSimulatedConMonServer.h"
#include "support/VWaitBound.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

const uint8_t VSimulatedConMonServer::deviceId[8] = { 0x00, 0x1D, 0xC1, 0xFF, 0xFE, 0x00, 0x00, 0x01 };

namespace
{
    void cmsPutLe16 (std::vector<uint8_t>& out, size_t at, uint16_t value)
    {
        out[at] = (uint8_t) value;
        out[at + 1] = (uint8_t) (value >> 8);
    }

    void cmsPutLe32 (std::vector<uint8_t>& out, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = (uint8_t) (value >> (8 * i));
    }

    void cmsPutBe16 (std::vector<uint8_t>& out, size_t at, uint16_t value)
    {
        out[at] = (uint8_t) (value >> 8);
        out[at + 1] = (uint8_t) value;
    }

    void cmsPutBe32 (std::vector<uint8_t>& out, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = (uint8_t) (value >> (24 - 8 * i));
    }

    void cmsPutText (std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field)
    {
        std::memcpy (out.data() + at, text.data(), std::min (text.size(), field - 1));
    }

    uint16_t cmsGetLe16 (const std::vector<uint8_t>& in, size_t at) { return (uint16_t) (in[at] | (in[at + 1] << 8)); }
}

VSimulatedConMonServer::VSimulatedConMonServer (uint16_t serverVersion) : version (serverVersion)
{
    socketFd = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (socketFd, (sockaddr*) &address, sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (socketFd, (sockaddr*) &address, &length);
    port = ntohs (address.sin_port);
    thread = std::thread ([this] { run(); });
}

VSimulatedConMonServer::~VSimulatedConMonServer()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    thread.join();
    ::close (socketFd);
}

void VSimulatedConMonServer::run()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                return;
        }
        pollfd entry { socketFd, POLLIN, 0 };
        if (::poll (&entry, 1, 20) <= 0)
            continue;
        uint8_t buffer[8192];
        sockaddr_in from {};
        socklen_t fromLength = sizeof (from);
        ssize_t n = ::recvfrom (socketFd, buffer, sizeof (buffer), 0, (sockaddr*) &from, &fromLength);
        if (n <= 0)
            continue;
        std::vector<uint8_t> datagram (buffer, buffer + n);
        {
            std::lock_guard<std::mutex> guard (lock);
            received.push_back (datagram);
            std::memcpy (clientAddress, &from, sizeof (from));
            haveClient = true;
        }
        arrived.notify_all();
        answer (datagram);
    }
}

void VSimulatedConMonServer::answer (const std::vector<uint8_t>& request)
{
    if (request.size() < 10)
        return;
    Answer answerMode;
    int delay;
    {
        std::lock_guard<std::mutex> guard (lock);
        answerMode = mode;
        delay = delayMs;
    }
    uint16_t opcode = cmsGetLe16 (request, 6);
    uint16_t sequence = cmsGetLe16 (request, 4);
    if (opcode == 0x101 || answerMode == Answer::silent || (cmsGetLe16 (request, 8) & 0xF000) != 0)
        return;
    if (delay > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (delay));
    std::vector<uint8_t> reply;
    if (opcode == 0x100)
    {
        // A request of the newer 44-byte form is too long for a server before 0x1400.
        if (version < 0x1400 && cmsGetLe16 (request, 0) >= 0x1400)
            reply = VencodeHeader (0x100, sequence, 4, 10);
        else
            reply = VencodeConnectResponse (sequence);
    }
    else
        reply = VencodeHeader (opcode, sequence, 1, 10);
    if (answerMode == Answer::wrongOpcode)
        cmsPutLe16 (reply, 6, (uint16_t) (opcode ^ 0x0010));
    if (answerMode == Answer::errorStatus && opcode != 0x100)
        cmsPutLe16 (reply, 8, 7);
    sendToClient (reply);
}

bool VSimulatedConMonServer::sendToClient (const std::vector<uint8_t>& datagram)
{
    sockaddr_in to {};
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! haveClient)
            return false;
        std::memcpy (&to, clientAddress, sizeof (to));
    }
    return ::sendto (socketFd, datagram.data(), datagram.size(), 0, (sockaddr*) &to, sizeof (to)) == (ssize_t) datagram.size();
}

std::vector<std::vector<uint8_t>> VSimulatedConMonServer::Vreceived() const
{
    std::lock_guard<std::mutex> guard (lock);
    return received;
}

bool VSimulatedConMonServer::VreceivedWithin (size_t count, int ms) const
{
    std::unique_lock<std::mutex> guard (lock);
    return arrived.wait_for (guard, std::chrono::milliseconds (ms), [&] { return received.size() >= count; });
}

bool VSimulatedConMonServer::VwaitForReceived (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return arrived.wait_for (guard, std::chrono::milliseconds (VWaitBound::VboundMs (timeoutMs)), [&] { return received.size() >= count; });
}

// ----------------------------------------------------------------------------------
// Encoders

std::vector<uint8_t> VSimulatedConMonServer::VencodeHeader (uint16_t opcode, uint16_t sequence, uint16_t status,
                                                            size_t length) const
{
    std::vector<uint8_t> out (length, 0);
    cmsPutLe16 (out, 0, version);
    cmsPutLe16 (out, 2, (uint16_t) length);
    cmsPutLe16 (out, 4, sequence);
    cmsPutLe16 (out, 6, opcode);
    cmsPutLe16 (out, 8, status);
    return out;
}

std::vector<uint8_t> VSimulatedConMonServer::VencodeConnectResponse (uint16_t sequence) const
{
    std::string name;
    std::vector<Network> list;
    {
        std::lock_guard<std::mutex> guard (lock);
        name = deviceName;
        list = networks;
    }
    if (version < 0x1200)
    {
        std::vector<uint8_t> out = VencodeHeader (0x100, sequence, 1, 56 + 88 * list.size());
        cmsPutText (out, 12, name, 32);
        std::memcpy (out.data() + 44, deviceId, 8);
        cmsPutLe16 (out, 52, processId);
        cmsPutLe16 (out, 54, (uint16_t) list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            size_t at = 56 + 88 * i;
            cmsPutLe32 (out, at + 64, list[i].interfaceIndex);
            std::memcpy (out.data() + at + 68, list[i].mac, 6);
            std::memcpy (out.data() + at + 80, &list[i].address, 4);
        }
        return out;
    }
    const size_t offset = 324, size = 36;
    std::vector<uint8_t> out = VencodeHeader (0x100, sequence, 1, offset + size * list.size());
    cmsPutLe16 (out, 10, 0);
    cmsPutText (out, 12, name, 32);
    cmsPutText (out, 44, "local.", 256);
    std::memcpy (out.data() + 300, deviceId, 8);
    cmsPutLe16 (out, 308, processId);
    cmsPutLe16 (out, 310, (uint16_t) list.size());
    cmsPutLe16 (out, 312, (uint16_t) size);
    cmsPutLe16 (out, 314, (uint16_t) offset);
    for (size_t i = 0; i < list.size(); ++i)
    {
        size_t at = offset + size * i;
        cmsPutLe32 (out, at, list[i].interfaceIndex);
        std::memcpy (out.data() + at + 10, list[i].mac, 6);
        std::memcpy (out.data() + at + 20, &list[i].address, 4);
    }
    return out;
}

std::vector<uint8_t> VSimulatedConMonServer::VencodeSubscriptionsChanged (const std::vector<Subscription>& records) const
{
    std::vector<uint8_t> out = VencodeHeader (0x521, 0, 2, 16 + 72 * records.size());
    cmsPutLe16 (out, 10, (uint16_t) records.size());
    cmsPutLe16 (out, 12, 1);
    for (size_t i = 0; i < records.size(); ++i)
    {
        size_t at = 16 + 72 * i;
        cmsPutLe16 (out, at, records[i].withSource ? 1 : 0);
        cmsPutLe16 (out, at + 2, records[i].channelType);
        cmsPutText (out, at + 4, records[i].name, 32);
        std::memcpy (out.data() + at + 36, records[i].deviceId, 8);
        cmsPutLe16 (out, at + 44, records[i].processId);
        cmsPutLe16 (out, at + 46, records[i].status);
    }
    return out;
}

std::vector<uint8_t> VSimulatedConMonServer::VencodeNamedChannelMessage (uint16_t channelType, uint16_t index,
                                                                         const std::string& sender, const uint8_t senderId[8],
                                                                         uint16_t senderProcess,
                                                                         const std::vector<uint8_t>& body) const
{
    std::vector<uint8_t> out = VencodeHeader (0x511, 0, 2, 48 + 24 + body.size());
    cmsPutLe16 (out, 10, channelType);
    cmsPutLe16 (out, 12, index);
    cmsPutText (out, 16, sender, 32);
    cmsPutBe16 (out, 48, 0xFFFF);
    cmsPutBe16 (out, 50, (uint16_t) (24 + body.size()));
    cmsPutBe16 (out, 52, 7);
    cmsPutBe16 (out, 54, senderProcess);
    std::memcpy (out.data() + 56, senderId, 8);
    std::memcpy (out.data() + 64, "Vivozezi", 8);
    std::memcpy (out.data() + 72, body.data(), body.size());
    return out;
}

bool VSimulatedConMonServer::VsendRaw (const std::vector<uint8_t>& datagram) { return sendToClient (datagram); }

bool VSimulatedConMonServer::VsendNetworksChanged()
{
    std::vector<Network> list;
    {
        std::lock_guard<std::mutex> guard (lock);
        list = networks;
    }
    std::vector<uint8_t> out = VencodeHeader (0x500, 0, 2, 16 + 36 * list.size());
    cmsPutLe16 (out, 10, (uint16_t) list.size());
    cmsPutLe16 (out, 12, 36);
    cmsPutLe16 (out, 14, 16);
    for (size_t i = 0; i < list.size(); ++i)
    {
        size_t at = 16 + 36 * i;
        cmsPutLe32 (out, at, list[i].interfaceIndex);
        std::memcpy (out.data() + at + 10, list[i].mac, 6);
        std::memcpy (out.data() + at + 20, &list[i].address, 4);
    }
    return sendToClient (out);
}

bool VSimulatedConMonServer::VsendNameChanged (const std::string& name)
{
    std::vector<uint8_t> out = VencodeHeader (0x501, 0, 2, 42);
    cmsPutText (out, 10, name, 32);
    return sendToClient (out);
}

bool VSimulatedConMonServer::VsendNamedChannelMessage (uint16_t channelType, uint16_t index, const std::string& sender,
                                                       const uint8_t senderId[8], uint16_t senderProcess,
                                                       const std::vector<uint8_t>& body)
{
    return sendToClient (VencodeNamedChannelMessage (channelType, index, sender, senderId, senderProcess, body));
}

bool VSimulatedConMonServer::VsendSubscriptionsChanged (const std::vector<Subscription>& records)
{
    return sendToClient (VencodeSubscriptionsChanged (records));
}

// ----------------------------------------------------------------------------------
// Status bodies

std::vector<uint8_t> VSimulatedConMonServer::VsrateStatusBody (uint32_t current, const std::vector<uint32_t>& rates)
{
    std::vector<uint8_t> out (16 + 4 * rates.size(), 0);
    cmsPutBe16 (out, 0, 0x0100);
    cmsPutBe16 (out, 2, 0x80);
    cmsPutBe16 (out, 8, 16);
    cmsPutBe16 (out, 10, (uint16_t) rates.size());
    cmsPutBe32 (out, 12, current);
    for (size_t i = 0; i < rates.size(); ++i)
        cmsPutBe32 (out, 16 + 4 * i, rates[i]);
    return out;
}

std::vector<uint8_t> VSimulatedConMonServer::VclockingStatusBody (uint16_t syncState, const std::vector<uint16_t>& portStates)
{
    std::vector<uint8_t> out (48 + 4 * portStates.size(), 0);
    cmsPutBe16 (out, 0, 0x0200);
    cmsPutBe16 (out, 2, 0x20);
    cmsPutBe16 (out, 10, syncState);
    out[14] = 1;
    cmsPutBe16 (out, 44, (uint16_t) portStates.size());
    for (size_t i = 0; i < portStates.size(); ++i)
        cmsPutBe16 (out, 48 + 4 * i, portStates[i]);
    return out;
}

std::vector<uint8_t> VSimulatedConMonServer::VmanfVersionsBody (uint16_t bodyVersion, const std::string& manufacturer,
                                                                const std::string& productType, uint32_t productVersion)
{
    std::vector<uint8_t> out (312, 0);
    cmsPutBe16 (out, 0, bodyVersion);
    cmsPutBe16 (out, 2, 0xC0);
    std::memcpy (out.data() + 8, "Vivozezi", 8);
    std::memcpy (out.data() + 16, "StageBox", 8);
    cmsPutText (out, 52, manufacturer, 128);
    cmsPutText (out, 180, productType, 128);
    cmsPutBe32 (out, 308, productVersion);
    return out;
}
