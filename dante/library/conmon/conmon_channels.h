#pragma once

// The ConMon client's channel set: one channel per channel type received directly
// from the network (metering by unicast, serial and vendor broadcast by multicast),
// for the bits of the client's mask that are also in 0xA2. With the application's mask
// (0x15D) the set is empty and every message arrives through the local server.
//
// A unicast channel (mode 3) binds the configured port on any address and advertises,
// per network, the network's address with the port actually bound. A multicast channel
// (mode 4) binds the group's port with address and port re-use and joins the group on
// each network's PC interface while that interface's link is up and it has an address;
// a link going down (or an address change) drops the membership. Multicast loopback
// follows the ignore-own flag. The set also keeps one transmit multicast socket per
// network.
//
// Datagrams come from the network: each is checked before use (at least the 24-byte
// head, exactly the head's length, with source, destination and arrival interface),
// attributed to a network (by interface index when the networks are mapped, else 0), and
// passed through a duplicate filter keyed by the sender's id and the head's sequence
// number, so a message heard twice is delivered once. Anything else is dropped with a
// log line. Owned by its client; library thread only.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_seen_cache.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/conmon/conmon_client.h"

constexpr int CONMON_CHANNEL_MODE_NONE = 0;
constexpr int CONMON_CHANNEL_MODE_REMOTE_ANYCAST = 3;
constexpr int CONMON_CHANNEL_MODE_REMOTE_MULTICAST = 4;
constexpr size_t CONMON_CHANNEL_RX_SIZE = 1472;
constexpr uint16_t CONMON_CHANNEL_DEFAULT_READS = 32;

struct conmon_channel;
struct conmon_channels;

/** A message accepted by a channel: the head, the body (head length less 24 bytes). */
using conmon_channel_handler = void (*) (conmon_channel* channel, const conmon_message_head* head, const uint8_t* body,
                                         void* context);

struct conmon_channel
{
    conmon_channels* set;
    conmon_channel_type type;
    int mode;
    bool enabled;
    aud_address_list addresses;
    uint16_t port;                     // the normal port
    uint16_t alternate_port;
    aud_sockaddr group;
    aud_interface loopback;
    aud_socket sockets[2];             // normal, alternate
    uint32_t joined[CONMON_MAX_NETWORKS];   // interface address (network order) joined on, 0 none
    conmon_channel_handler handler;
    void* context;
    uint16_t reads_per_event;
    aud_seen_cache* seen;
    uint8_t buffer[CONMON_CHANNEL_RX_SIZE];
};

struct conmon_channels
{
    aud_env* env;
    const conmon_networks* networks;
    const aud_interface* interfaces;    // one record per network
    bool ignore_own;
    bool tx_multicast_needed;
    bool map_networks;
    bool has_server_id;
    conmon_source_id server_id;
    conmon_channel* channels[CONMON_NUM_CHANNEL_TYPES];
    aud_socket tx_sockets[CONMON_MAX_NETWORKS];
    bool tx_interface_set[CONMON_MAX_NETWORKS];
};

aud_error conmon_channels_new (aud_env* env, const conmon_networks* networks, const aud_interface* interfaces,
                               uint32_t mask, bool ignore_own, conmon_channels** set);
void conmon_channels_delete (conmon_channels* set);
/** Opens the transmit multicast sockets when a channel needs them; SUCCESS (doing
    nothing) for a set without such channels. */
aud_error conmon_channels_initialise (conmon_channels* set);
/** Updates the transmit multicast sockets, then every channel's sockets. */
aud_error conmon_channels_update (conmon_channels* set);
/** Reads every open channel socket (for owners without an event loop). */
aud_error conmon_channels_process (conmon_channels* set);
void conmon_channels_set_server_id (conmon_channels* set, const conmon_source_id* id);
void conmon_channels_set_map_networks (conmon_channels* set, bool map_networks);
void conmon_channels_set_enabled (conmon_channels* set, conmon_channel_type type, bool enabled);
void conmon_channels_close_tx_sockets (conmon_channels* set);
/** The channel of a type, or null. */
conmon_channel* conmon_channels_get (conmon_channels* set, conmon_channel_type type);

aud_error conmon_channel_initialise_remote_unicast (conmon_channel* channel, uint16_t port);
/** `group` in network order. */
aud_error conmon_channel_initialise_remote_multicast (conmon_channel* channel, uint16_t port, uint32_t group);
void conmon_channel_set_handler (conmon_channel* channel, conmon_channel_handler handler, void* context);
/** Datagrams read per socket event or process call; 0 means 32. */
void conmon_channel_set_max_reads (conmon_channel* channel, uint16_t reads);
/** The normal port (0 when no socket is bound). */
uint16_t conmon_channel_get_port (const conmon_channel* channel);
/** Re-reads the addresses from the network table and follows each network's link for
    the multicast membership. */
void conmon_channel_update_sockets (conmon_channel* channel);
/** Reads up to the channel's number of datagrams from one of its sockets, stopping
    when nothing waits. */
aud_error conmon_channel_process_socket (conmon_channel* channel, aud_socket socket);
/** Checks and delivers one received datagram (exposed for tests and fuzzing): `to` is
    its destination address, `network` the network it was attributed to. */
aud_error conmon_channel_process_message (conmon_channel* channel, const uint8_t* data, size_t length,
                                          const aud_sockaddr* from, const aud_sockaddr* to, unsigned network);
