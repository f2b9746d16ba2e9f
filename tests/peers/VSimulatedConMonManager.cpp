#include "VSimulatedConMonManager.h"
#include "support/VWaitBound.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace
{
    /** The peer's own body builder: a growing big-endian body. */
    struct CmmPeerBody
    {
        std::vector<uint8_t> bytes;

        void put16 (size_t at, uint16_t v) { bytes[at] = (uint8_t) (v >> 8); bytes[at + 1] = (uint8_t) v; }
        void align4() { if (bytes.size() % 4 != 0) bytes.resize (bytes.size() + 2, 0); }

        size_t array (size_t count)
        {
            const size_t at = bytes.size();
            bytes.resize (at + 2 + 2 * count, 0);
            put16 (at, (uint16_t) count);
            return at;
        }
        void set (size_t array, size_t index, size_t value) { put16 (array + 2 + 2 * index, (uint16_t) value); }

        size_t string (const std::string& text)
        {
            const size_t at = bytes.size();
            bytes.insert (bytes.end(), text.begin(), text.end());
            bytes.push_back (0);
            if (bytes.size() % 2 != 0)
                bytes.push_back (0);
            return at;
        }

        size_t u32 (uint32_t v)
        {
            align4();
            const size_t at = bytes.size();
            for (int i = 0; i < 4; ++i)
                bytes.push_back ((uint8_t) (v >> (24 - 8 * i)));
            return at;
        }

        size_t wstring (const std::u16string& text)
        {
            align4();
            const size_t at = bytes.size();
            for (char16_t c : text)
                for (int i = 0; i < 4; ++i)
                    bytes.push_back ((uint8_t) ((uint32_t) c >> (24 - 8 * i)));
            bytes.resize (bytes.size() + 4, 0);
            return at;
        }

        size_t raw (const uint8_t* data, size_t length)
        {
            const size_t at = bytes.size();
            bytes.insert (bytes.end(), data, data + length);
            if (bytes.size() % 2 != 0)
                bytes.push_back (0);
            return at;
        }

        size_t interfaces (const std::vector<VSimulatedConMonManager::Interface>& list)
        {
            const size_t at = array (list.size());
            for (size_t i = 0; i < list.size(); ++i)
            {
                const size_t pair = array (2);
                set (at, i, pair);
                set (pair, 0, wstring (list[i].name));
                set (pair, 1, raw (list[i].mac, 6));
            }
            return at;
        }

        size_t config (const std::vector<VSimulatedConMonManager::Interface>& list)
        {
            const size_t root = array (1);
            set (root, 0, interfaces (list));
            return root;
        }
    };

    uint16_t cmmPeerGet16 (const std::vector<uint8_t>& in, size_t at) { return (uint16_t) ((in[at] << 8) | in[at + 1]); }
}

std::vector<uint8_t> VSimulatedConMonManager::Vmessage (uint16_t seqnum, uint16_t opcode, uint16_t status,
                                                        uint16_t clientPort, const std::vector<uint8_t>& body)
{
    CmmPeerBody header;
    header.bytes.resize (20, 0);
    header.put16 (0, 0x1001);
    header.put16 (2, (uint16_t) (20 + body.size()));
    header.put16 (4, seqnum);
    header.put16 (6, opcode);
    header.put16 (8, status);
    header.put16 (10, clientPort);
    header.bytes.insert (header.bytes.end(), body.begin(), body.end());
    return header.bytes;
}

std::vector<uint8_t> VSimulatedConMonManager::VcapabilitiesBody (uint8_t a, uint8_t b, uint16_t c, uint16_t interfaces)
{
    CmmPeerBody body;
    const size_t root = body.array (4);
    body.set (root, 0, a);
    body.set (root, 1, b);
    body.set (root, 2, c);
    body.set (root, 3, interfaces);
    return body.bytes;
}

std::vector<uint8_t> VSimulatedConMonManager::VoptionsBody (const std::vector<Interface>& interfaces)
{
    CmmPeerBody body;
    const size_t root = body.array (1);
    body.set (root, 0, body.interfaces (interfaces));
    return body.bytes;
}

std::vector<uint8_t> VSimulatedConMonManager::VstateBody (const State& value)
{
    CmmPeerBody body;
    const size_t root = body.array (5);
    body.set (root, 0, value.systemStatus);
    body.set (root, 1, body.string (value.deviceName));
    body.set (root, 2, body.config (value.current));
    if (value.hasPending)
        body.set (root, 3, body.config (value.pending));
    const size_t processes = body.array (value.processes.size());
    body.set (root, 4, processes);
    for (size_t i = 0; i < value.processes.size(); ++i)
    {
        const size_t triple = body.array (3);
        body.set (processes, i, triple);
        body.set (triple, 0, body.string (value.processes[i].name));
        body.set (triple, 1, body.u32 (value.processes[i].id));
        body.set (triple, 2, value.processes[i].flag ? 1 : 0);
    }
    return body.bytes;
}

VSimulatedConMonManager::Interface VSimulatedConMonManager::Vinterface (const std::string& name, uint8_t lastMacByte)
{
    Interface entry;
    entry.name.assign (name.begin(), name.end());
    const uint8_t mac[6] = { 0x02, 0x00, 0x00, 0x00, 0x00, lastMacByte };
    std::memcpy (entry.mac, mac, 6);
    return entry;
}

// ----------------------------------------------------------------------------------

VSimulatedConMonManager::VSimulatedConMonManager()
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

VSimulatedConMonManager::~VSimulatedConMonManager()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    thread.join();
    ::close (socketFd);
}

std::vector<std::vector<uint8_t>> VSimulatedConMonManager::Vreceived() const
{
    std::lock_guard<std::mutex> guard (lock);
    return received;
}

bool VSimulatedConMonManager::VwaitForReceived (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return arrived.wait_for (guard, std::chrono::milliseconds (VWaitBound::VboundMs (timeoutMs)), [&] { return received.size() >= count; });
}

void VSimulatedConMonManager::run()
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
        uint8_t buffer[2048];
        sockaddr_in from {};
        socklen_t fromLength = sizeof (from);
        const ssize_t n = ::recvfrom (socketFd, buffer, sizeof (buffer), 0, (sockaddr*) &from, &fromLength);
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

void VSimulatedConMonManager::answer (const std::vector<uint8_t>& request)
{
    if (request.size() < 20)
        return;
    bool silent;
    uint16_t status;
    State current;
    {
        std::lock_guard<std::mutex> guard (lock);
        silent = isSilent;
        status = configStatus;
        current = state;
    }
    if (silent)
        return;
    const uint16_t seqnum = cmmPeerGet16 (request, 4);
    const uint16_t opcode = cmmPeerGet16 (request, 6);
    const uint16_t clientPort = cmmPeerGet16 (request, 10);
    if (opcode == 1)
        sendToClient (Vmessage (seqnum, 1, 1, clientPort, VcapabilitiesBody (1, 2, 3, 2)));
    else if (opcode == 0)
        sendToClient (Vmessage (seqnum, 0, 1, clientPort, {}));
    else if (opcode == 0x110)
        sendToClient (Vmessage (seqnum, 0x110, status, clientPort, VstateBody (current)));
    else
        sendToClient (Vmessage (seqnum, opcode, 0x31, clientPort, {}));
}

bool VSimulatedConMonManager::VsendOptions (const std::vector<Interface>& interfaces)
{
    uint16_t seqnum;
    {
        std::lock_guard<std::mutex> guard (lock);
        seqnum = eventSeqnum++;
    }
    return sendToClient (Vmessage (seqnum, 0x100, 2, 0, VoptionsBody (interfaces)));
}

bool VSimulatedConMonManager::VsendState()
{
    uint16_t seqnum;
    State current;
    {
        std::lock_guard<std::mutex> guard (lock);
        seqnum = eventSeqnum++;
        current = state;
    }
    return sendToClient (Vmessage (seqnum, 0x101, 2, 0, VstateBody (current)));
}

bool VSimulatedConMonManager::VsendRaw (const std::vector<uint8_t>& datagram) { return sendToClient (datagram); }

bool VSimulatedConMonManager::sendToClient (const std::vector<uint8_t>& datagram)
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
