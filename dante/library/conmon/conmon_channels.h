#pragma once

// The ConMon client's channel set: one channel per channel type received directly
// from the network (metering by unicast, serial and vendor broadcast by multicast),
// for the bits of the client's mask that are also in 0xA2. With the application's mask
// (0x15D) the set is empty and every message arrives through the local server.
//
// The set records its configuration (the client's networks, the server's id, the
// map-networks flag and each channel's enabled flag); the channel sockets themselves
// are not built yet, so setting a channel up answers NOTSUPPORTED and a client whose
// mask asks for one cannot be created. Owned by its client; library thread only.

#include "dante/library/conmon/conmon_client.h"

struct conmon_channel
{
    conmon_channel_type type;
    bool enabled;
    uint16_t port;
    uint16_t reads_per_event;
};

struct conmon_channels
{
    aud_env* env;
    const conmon_networks* networks;
    const aud_interface* interfaces;
    bool ignore_own;
    bool map_networks;
    bool has_server_id;
    conmon_source_id server_id;
    conmon_channel* channels[CONMON_NUM_CHANNEL_TYPES];
};

aud_error conmon_channels_new (aud_env* env, const conmon_networks* networks, const aud_interface* interfaces,
                               uint32_t mask, bool ignore_own, conmon_channels** set);
void conmon_channels_delete (conmon_channels* set);
/** SUCCESS for a set without channels. */
aud_error conmon_channels_initialise (conmon_channels* set);
aud_error conmon_channels_update (conmon_channels* set);
/** Reads the open channel sockets (none yet). */
aud_error conmon_channels_process (conmon_channels* set);
void conmon_channels_set_server_id (conmon_channels* set, const conmon_source_id* id);
void conmon_channels_set_map_networks (conmon_channels* set, bool map_networks);
void conmon_channels_set_enabled (conmon_channels* set, conmon_channel_type type, bool enabled);
void conmon_channels_close_tx_sockets (conmon_channels* set);
/** The channel of a type, or null. */
conmon_channel* conmon_channels_get (conmon_channels* set, conmon_channel_type type);

aud_error conmon_channel_initialise_remote_unicast (conmon_channel* channel, uint16_t port);
aud_error conmon_channel_initialise_remote_multicast (conmon_channel* channel, uint16_t port, uint32_t group);
void conmon_channel_set_max_reads (conmon_channel* channel, uint16_t reads);
/** The normal port (0 when no socket is bound). */
uint16_t conmon_channel_get_port (const conmon_channel* channel);
