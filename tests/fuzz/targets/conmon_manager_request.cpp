// Datagrams as the local ConMon manager receives them from local clients on
// 127.0.0.1: the control-protocol header checks, register, keepalive, disconnect and
// SET_CONFIG with its interface list. Every answer and event fits one datagram and
// carries a header whose length is its size; a datagram that is no request of the
// protocol with a matching length is never answered, and the client table stays
// within its cap.
//
// Input: datagrams, each as one byte naming the sending peer (its low four bits pick
// one of sixteen local ports; the last four are other users' sockets), a 16-bit
// little-endian size (cut to what is left) and the bytes. Two interfaces are offered, with the MACs 02:00:00:00:00:01 and :02.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/cmm/cmm_message.h"
#include "dante/library/dgcp2/dgcp2_message.h"
#include "dante/services/VConMonManagerService.h"
#include "net/VNetworkClock.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

namespace
{
    struct ConMonManagerFuzzClock : VNetworkClock
    {
        juce::int64 now = 1000000;
        juce::int64 VgetMilliseconds() override { return now; }
        void Vsleep (int milliseconds) override { now += milliseconds; }
    };

    std::vector<VDanteServiceInterface> conmonManagerFuzzInterfaces()
    {
        std::vector<VDanteServiceInterface> list (2);
        for (size_t i = 0; i < list.size(); ++i)
        {
            list[i].name = "eth" + juce::String ((int) i);
            list[i].mac[0] = 2;
            list[i].mac[5] = (uint8_t) (i + 1);
            list[i].index = (uint32_t) (i + 2);
            list[i].address = htonl (0xC0A80110u + (uint32_t) i);
            list[i].netmask = htonl (0xFFFFFF00u);
        }
        return list;
    }

    uint16_t conmonManagerFuzzU16 (const uint8_t* at) { return (uint16_t) ((at[0] << 8) | at[1]); }
}

VFUZZ_TARGET (conmon_manager_request) (const uint8_t* data, size_t size)
{
    // The choice keeps nothing: no store file.
    VDanteInterfaceChoice choice;
    choice.VsetOffered (conmonManagerFuzzInterfaces());
    auto clock = std::make_shared<ConMonManagerFuzzClock>();
    std::vector<std::vector<uint8_t>> sent;
    VConMonManagerService::Options options;
    options.clock = clock;
    options.readInterfaces = [] { return conmonManagerFuzzInterfaces(); };
    options.watchNetlink = false;
    options.deviceName = "fuzz-host";
    options.send = [&sent] (const uint8_t* bytes, size_t n, const sockaddr_in&) { sent.emplace_back (bytes, bytes + n); };
    // The last four of the sixteen peers are sockets of another user.
    options.ownerLookup = [] (const sockaddr_in& from, const sockaddr_in&, VLocalSocketOwner::Reach) {
        VLocalSocketOwner owner;
        owner.found = true;
        owner.uid = ::geteuid() + ((ntohs (from.sin_port) & 15) >= 12 ? 1 : 0);
        return owner;
    };
    VConMonManagerService service (choice, options);

    size_t at = 0;
    while (at + 3 <= size)
    {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        from.sin_port = htons ((uint16_t) (40000 + (data[at] & 15)));
        const size_t wanted = (size_t) data[at + 1] | ((size_t) data[at + 2] << 8);
        at += 3;
        const size_t n = std::min (wanted, size - at);
        // A copy of exactly `n` bytes, so that a read past the datagram is seen.
        const std::vector<uint8_t> datagram (data + at, data + at + n);
        at += n;
        clock->now += 500;

        sent.clear();
        service.VhandleDatagram (datagram.data(), datagram.size(), from);
        const bool validHeader = n >= DGCP2_HEADER_V2 && conmonManagerFuzzU16 (datagram.data() + 2) == n
                                 && conmonManagerFuzzU16 (datagram.data()) == CMM_PROTOCOL
                                 && conmonManagerFuzzU16 (datagram.data() + 8) == DGCP2_STATUS_REQUEST;
        if (! validHeader)
            VFUZZ_CHECK (sent.empty());
        // An answer, then at most one event to each client.
        VFUZZ_CHECK (sent.size() <= 2 + (size_t) VConMonManagerService::maxClients);
        for (const auto& answer : sent)
        {
            VFUZZ_CHECK (answer.size() >= DGCP2_HEADER_V2 && answer.size() <= DGCP2_MESSAGE_MAX);
            VFUZZ_CHECK (conmonManagerFuzzU16 (answer.data() + 2) == answer.size());
            VFUZZ_CHECK (conmonManagerFuzzU16 (answer.data()) == CMM_PROTOCOL);
        }
        VFUZZ_CHECK (service.VgetNumberOfClients() <= VConMonManagerService::maxClients);
    }
    return 0;
}
