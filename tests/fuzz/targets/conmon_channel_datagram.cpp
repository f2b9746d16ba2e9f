// A datagram as a ConMon channel socket receives it, through the channel's checks and
// duplicate filter to its handler: what is delivered is a whole message of the
// datagram (its head's length), and a repeated datagram is delivered at most once.
//
// Input: one byte of choices (bit 0: a multicast channel, bit 1: addressed to a
// multicast group, bit 2: network 1), then the datagram.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/conmon/conmon_channels.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{
    struct ChannelFuzzSeen
    {
        const uint8_t* begin;
        const uint8_t* end;
        int delivered;
    };

    void channelFuzzHandler (conmon_channel*, const conmon_message_head* head, const uint8_t* body, void* context)
    {
        auto* seen = static_cast<ChannelFuzzSeen*> (context);
        const auto* start = reinterpret_cast<const uint8_t*> (head);
        VFUZZ_CHECK (start == seen->begin);
        VFUZZ_CHECK (body == start + CONMON_MESSAGE_HEAD_SIZE);
        VFUZZ_CHECK (start + conmon_message_get_length (head) == seen->end);
        ++seen->delivered;
    }
}

VFUZZ_TARGET (conmon_channel_datagram) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choices = data[0];
    const uint8_t* datagram = data + 1;
    const size_t length = size - 1;

    conmon_networks networks {};
    networks.count = 2;
    aud_interface interfaces[CONMON_MAX_NETWORKS] {};
    conmon_channels* set = nullptr;
    const conmon_channel_type type = (choices & 1) != 0 ? CONMON_CHANNEL_TYPE_SERIAL : CONMON_CHANNEL_TYPE_METERING;
    if (conmon_channels_new (nullptr, &networks, interfaces, 1u << type, true, &set) != AUD_SUCCESS)
        return 0;
    conmon_channel* channel = conmon_channels_get (set, type);
    // No socket: the mode alone decides what the channel takes.
    channel->mode = (choices & 1) != 0 ? CONMON_CHANNEL_MODE_REMOTE_MULTICAST : CONMON_CHANNEL_MODE_REMOTE_ANYCAST;
    ChannelFuzzSeen seen { datagram, datagram + length, 0 };
    conmon_channel_set_handler (channel, channelFuzzHandler, &seen);

    aud_sockaddr from {}, to {};
    aud_sockaddr_init (&from, htonl (0x0A000005), 8800);
    aud_sockaddr_init (&to, htonl ((choices & 2) != 0 ? 0xE00000E8 : 0x0A000001), 8705);
    const unsigned network = (choices & 4) != 0 ? 1 : 0;
    conmon_channel_process_message (channel, datagram, length, &from, &to, network);
    conmon_channel_process_message (channel, datagram, length, &from, &to, network);
    VFUZZ_CHECK (seen.delivered <= 1);
    conmon_channels_delete (set);
    return 0;
}
