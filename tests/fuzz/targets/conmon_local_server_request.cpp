// Datagrams as the local ConMon server receives them from local clients on 127.0.0.1:
// the header checks, the connect, subscription and message requests and the client
// table. Every answer fits one datagram and repeats a request's header; a datagram
// without a valid request header is never answered, and the client table and each
// client's records stay within their caps.
//
// Input: datagrams, each as one byte naming the sending peer (its low two bits pick
// one of four local ports; the fourth is another user's socket), a 16-bit
// little-endian size (cut to what is left) and the bytes. The server knows no device (no DNS-SD).
#include "fuzz/VFuzzTarget.h"

#include "dante/library/conmon/conmon_local_message.h"
#include "dante/services/VConMonLocalServer.h"
#include "net/VNetworkClock.h"

#include <arpa/inet.h>
#include <unistd.h>

namespace
{
    struct ConMonServerFuzzClock : VNetworkClock
    {
        juce::int64 now = 1000000;
        juce::int64 VgetMilliseconds() override { return now; }
        void Vsleep (int milliseconds) override { now += milliseconds; }
    };
}

VFUZZ_TARGET (conmon_local_server_request) (const uint8_t* data, size_t size)
{
    VDanteInterfaceChoice choice;
    auto clock = std::make_shared<ConMonServerFuzzClock>();
    std::vector<std::vector<uint8_t>> sent;
    VConMonLocalServer::Options options;
    options.clock = clock;
    options.deviceName = "fuzz-host";
    options.dnsDomain = "local";
    options.send = [&sent] (const uint8_t* bytes, size_t n, const sockaddr_in&) { sent.emplace_back (bytes, bytes + n); };
    // The last of the four peers is a socket of another user.
    options.ownerLookup = [] (const sockaddr_in& from, const sockaddr_in&, VLocalSocketOwner::Reach) {
        VLocalSocketOwner owner;
        owner.found = true;
        owner.uid = ::geteuid() + ((ntohs (from.sin_port) & 3) == 3 ? 1 : 0);
        return owner;
    };
    VConMonLocalServer server (choice, options);

    size_t at = 0;
    while (at + 3 <= size)
    {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        from.sin_port = htons ((uint16_t) (40000 + (data[at] & 3)));
        const size_t wanted = (size_t) data[at + 1] | ((size_t) data[at + 2] << 8);
        at += 3;
        const size_t n = std::min (wanted, size - at);
        // A copy of exactly `n` bytes, so that a read past the datagram is seen.
        const std::vector<uint8_t> datagram (data + at, data + at + n);
        at += n;
        clock->now += 500;

        sent.clear();
        server.VhandleDatagram (datagram.data(), datagram.size(), from);
        const bool validHeader = n >= CONMON_LOCAL_HEADER_SIZE && conmon_local_get_length (datagram.data()) == n
                                 && conmon_local_get_version (datagram.data()) >= 0x1000
                                 && conmon_local_get_version (datagram.data()) <= 0x1FFF
                                 && conmon_local_get_status (datagram.data()) == CONMON_LOCAL_STATUS_REQUEST;
        if (! validHeader)
            VFUZZ_CHECK (sent.empty());
        VFUZZ_CHECK (sent.size() <= 2);
        for (const auto& answer : sent)
        {
            VFUZZ_CHECK (answer.size() >= CONMON_LOCAL_HEADER_SIZE && answer.size() <= CONMON_LOCAL_BUFFER_SIZE);
            VFUZZ_CHECK (conmon_local_get_length (answer.data()) == answer.size());
        }
        if (! sent.empty())
        {
            VFUZZ_CHECK (conmon_local_get_opcode (sent.front().data()) == conmon_local_get_opcode (datagram.data()));
            VFUZZ_CHECK (conmon_local_get_sequence (sent.front().data()) == conmon_local_get_sequence (datagram.data()));
        }
        VFUZZ_CHECK (server.VgetNumberOfClients() <= VConMonLocalServer::maxClients);
    }
    return 0;
}
