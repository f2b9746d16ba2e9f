#pragma once

// What a serial-over-IP adapter announces, written here byte by byte (never with the
// product's encoder), and the adapter service pointed at the loopback socket that
// plays the adapter.
#include "devices/ip232/VIP232Service.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace VIP232AdapterTesting
{
constexpr uint64_t adapterID = 0x00204A010203ull;
inline const std::string adapterProbe = "0123456789012345678901234567890123456789";

/** The adapter service on a free port, sending to the adapter's loopback port. */
inline VIP232Service::Options loopbackServiceOptions (int adapterPort, std::shared_ptr<VNetworkClock> clock)
{
    VIP232Service::Options options;
    options.serverPort = 0;
    options.clientLocalPort = 0;
    options.destination = "127.0.0.1";
    options.destinationPort = adapterPort;
    options.clock = std::move (clock);
    return options;
}

/** What an adapter announces; the defaults are the adapter of most tests. */
struct AdapterSettings
{
    uint64_t mac = adapterID;
    uint8_t version = 0x12;
    uint8_t target[4] = { 192, 168, 1, 20 };
    uint16_t targetPort = 4001;
    uint8_t ip[4] = { 192, 168, 1, 50 };
    uint16_t port = 5000;
    uint8_t gateway[4] = { 192, 168, 1, 1 };
    uint8_t mode = 1;
    uint32_t baud = 115200;
    uint8_t param = 3;
    uint8_t mask[4] = { 255, 255, 255, 0 };
};

/** The 35-byte announcement, put together field by field. */
inline std::string adapterAnnouncement (const AdapterSettings& s)
{
    std::string bytes;
    const auto put = [&bytes] (std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.push_back ((char) (uint8_t) v);
    };
    for (int i = 5; i >= 0; --i)
        put ({ (int) (s.mac >> (8 * i)) & 0xff });
    put ({ s.version });
    put ({ s.target[0], s.target[1], s.target[2], s.target[3], s.targetPort & 0xff, s.targetPort >> 8 });
    put ({ s.ip[0], s.ip[1], s.ip[2], s.ip[3], s.port & 0xff, s.port >> 8 });
    put ({ s.gateway[0], s.gateway[1], s.gateway[2], s.gateway[3], s.mode });
    put ({ (int) (s.baud & 0xff), (int) (s.baud >> 8) & 0xff, (int) (s.baud >> 16) & 0xff, s.param });
    put ({ 0x34, 0x12, 0x02, s.mask[0], s.mask[1], s.mask[2], s.mask[3] });
    return bytes;
}
} // namespace VIP232AdapterTesting
