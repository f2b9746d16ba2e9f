#pragma once

// The browse network: one in-memory tree of what browsing has found. One device node
// per device name (names compared without regard to letter case) with what each kind
// of advertisement said about it on each network, the device's channels with their
// labels, and one node per SDP session.
//
// Every node keeps a presence word per configured network and a third word for
// advertisements seen outside them (the loopback interface); its presence flags are the
// OR of the three. A device lives while some kind is present on some network or it
// still has channels; a channel while it is present or has labels; a label while it is
// present. Every change is reported through the node-changed callback from inside the
// operation that made it.
//
// Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/db/db_sdp.h"
#include "dante/library/dr/dr_channel_format.h"

#include <cstddef>
#include <cstdint>

// Browse types; bits 0x01..0x20 are also the presence bits of the advertisement kinds.
constexpr uint32_t DB_BROWSE_TYPE_MEDIA_DEVICE  = 0x01;
constexpr uint32_t DB_BROWSE_TYPE_MEDIA_CHANNEL = 0x02;
constexpr uint32_t DB_BROWSE_TYPE_CONMON_DEVICE = 0x04;
constexpr uint32_t DB_BROWSE_TYPE_SAFE_MODE     = 0x08;
constexpr uint32_t DB_BROWSE_TYPE_UPGRADE_MODE  = 0x10;
constexpr uint32_t DB_BROWSE_TYPE_ZIZ_DEVICE    = 0x20;
constexpr uint32_t DB_BROWSE_TYPE_SAP           = 0x40;
constexpr uint32_t DB_BROWSE_TYPE_SDP           = 0x80;

constexpr aud_error DB_ERR_NO_DEVICE  = 0x200;
constexpr aud_error DB_ERR_NO_CHANNEL = 0x201;          // no channel or label of that name
constexpr aud_error DB_ERR_NO_SDP     = 0x202;

constexpr size_t DB_NAME_SIZE = 32;                     // names of up to 31 characters
constexpr unsigned DB_MAX_NETWORKS = 2;

/** Browse configuration. */
struct db_browse_config
{
    uint32_t num_networks;                  // 1 or 2
    uint32_t interface_indexes[DB_MAX_NETWORKS];   // 0: not yet known
    uint32_t network_mask;                  // networks to use
    uint32_t accept_loopback;               // loopback advertisements count as local
    uint32_t resolve_timeout_s;
    uint32_t resolve_timeout_us;
};

/** One network, all networks, loopback accepted, resolves time out after 30 s. */
void db_browse_config_init (db_browse_config* config);

/** Presence words of the configured networks and of the outside (loopback) word. */
struct db_presence
{
    uint32_t flags;                         // OR of the words
    uint32_t words[DB_MAX_NETWORKS + 1];
};

struct db_identity
{
    uint8_t id[8];
    uint16_t process;
};

// The values each kind's advertisement gives. Zero-initialise them: they are compared
// whole for change detection.
struct db_media_info
{
    aud_version arcp_vers, arcp_min, router_vers;
    char router_info[64];
    uint8_t mf[8], model[8];
};

struct db_conmon_info
{
    uint32_t vba;                           // network order
    uint32_t channels;
    db_identity identity;
    uint16_t reserved;                      // 0
    uint8_t vid[8];
    uint8_t mf[8], model[8];
};

struct db_ziz_info
{
    db_identity identity;
    aud_version version, min_version;
};

struct db_mode_info                         // safe mode and upgrade mode
{
    db_identity identity;
    uint16_t value;                         // the "safe" or "upgr" value
};

struct db_network;
struct db_channel;

struct db_label
{
    db_channel* channel;
    db_presence presence;
    char name[DB_NAME_SIZE];
};

struct db_device;

struct db_channel
{
    db_device* device;
    db_presence presence;
    char name[DB_NAME_SIZE];
    uint16_t id;
    dr_channel_format format;
    size_t num_labels, max_labels;
    db_label** labels;                      // sorted by name
};

struct db_device
{
    db_network* network;
    db_presence presence;
    char name[DB_NAME_SIZE];
    char target_host[DB_NAME_SIZE];
    struct { uint16_t port; db_conmon_info info; } conmon;
    struct { uint16_t port; db_ziz_info info; } ziz;
    struct { uint16_t port; db_media_info info; } media;
    size_t num_channels, max_channels;
    db_channel** channels;                  // sorted by id
    db_mode_info safe_mode;
    db_mode_info upgrade_mode;
};

struct db_sdp_node
{
    uint32_t key;                           // 0 heard through SAP, 1 from the domain manager
    char* name;
    db_sdp* sdp;
};

constexpr uint32_t DB_NODE_DEVICE  = 0;
constexpr uint32_t DB_NODE_CHANNEL = 1;
constexpr uint32_t DB_NODE_LABEL   = 2;
constexpr uint32_t DB_NODE_SDP     = 3;

struct db_node
{
    uint32_t kind;
    union
    {
        db_device* device;
        db_channel* channel;
        db_label* label;
        db_sdp_node* sdp;
    };
};

enum db_node_change
{
    DB_NODE_ADDED = 0,
    DB_NODE_MODIFIED = 1,
    DB_NODE_REMOVED = 2
};

using db_node_changed_fn = void (*) (void* context, const db_node* node, db_node_change change);
using db_network_changed_fn = void (*) (void* context);

struct db_network
{
    void* context;
    const db_browse_config* config;
    uint32_t types;
    db_node_changed_fn node_changed;
    db_network_changed_fn network_changed;
    size_t num_devices, max_devices;
    db_device** devices;                    // sorted by name, letter case ignored
    size_t num_sdps, max_sdps;
    db_sdp_node** sdps;
};

/** An empty tree (NOMEMORY on failure). The configuration must outlive it. */
aud_error db_network_new (const db_browse_config* config, uint32_t types, db_network** out);
/** Frees every node without callbacks. */
void db_network_delete (db_network* network);
/** Removes every device and SDP node; with `notify` each is reported REMOVED first. */
void db_network_clear (db_network* network, bool notify);
/** Clears the devices only (with their channels and labels). */
void db_network_clear_devices (db_network* network, bool notify);
void db_network_set_callbacks (db_network* network, void* context, db_node_changed_fn node_changed,
                               db_network_changed_fn network_changed);

/** The device of that name (letter case ignored), or null. */
db_device* db_network_find_device (const db_network* network, const char* name);

// Every operation below sets `*changed` (when given) as soon as it changes anything.
aud_error db_network_update_media_device (db_network* network, unsigned net, const char* name, const char* host,
                                          uint16_t port, const db_media_info* info, bool* changed);
aud_error db_network_update_conmon_device (db_network* network, unsigned net, const char* name, const char* host,
                                           uint16_t port, const db_conmon_info* info, bool* changed);
aud_error db_network_update_ziz_device (db_network* network, unsigned net, const char* name, const char* host,
                                        uint16_t port, const db_ziz_info* info, bool* changed);
aud_error db_network_update_safe_mode_device (db_network* network, unsigned net, const char* name, const char* host,
                                              uint16_t port, const db_mode_info* info, bool* changed);
aud_error db_network_update_upgrade_mode_device (db_network* network, unsigned net, const char* name,
                                                 const char* host, uint16_t port, const db_mode_info* info,
                                                 bool* changed);

aud_error db_network_update_media_channel (db_network* network, unsigned net, const char* channel_name,
                                           const char* device_name, uint16_t channel_id,
                                           const dr_channel_format* format, bool* changed);
aud_error db_network_update_media_label (db_network* network, unsigned net, const char* label_name,
                                         const char* device_name, uint16_t channel_id,
                                         const dr_channel_format* format, bool* changed);

aud_error db_network_remove_media_device (db_network* network, unsigned net, const char* name, bool* changed);
aud_error db_network_remove_conmon_device (db_network* network, unsigned net, const char* name, bool* changed);
aud_error db_network_remove_safe_mode_device (db_network* network, unsigned net, const char* name, bool* changed);
aud_error db_network_remove_upgrade_mode_device (db_network* network, unsigned net, const char* name, bool* changed);
aud_error db_network_remove_ziz_device (db_network* network, unsigned net, const char* name, bool* changed);
/** Clears every kind of the device on that network. */
aud_error db_network_remove_device (db_network* network, unsigned net, const char* name, bool* changed);
/** Clears one kind (a single browse-type bit) on every network from every device, and
    for the media channel kind from every channel and label: what a browse had found
    once that browse ended (its DNS-SD daemon went). Emptied nodes are removed with
    their callbacks. */
aud_error db_network_remove_kind_everywhere (db_network* network, uint32_t kind, bool* changed);
/** Clears the channel or label of that name (the part of an instance name before '@'). */
aud_error db_network_remove_media_channel (db_network* network, unsigned net, const char* device_name,
                                           const char* name, bool* changed);

/** Stores a session. The tree takes `sdp` in every case: it keeps it in a node or frees
    it. A stored node of the same origin wins unless it is older: a lower session
    version, or an equal one with a lower key. */
aud_error db_network_update_sdp (db_network* network, unsigned net, uint32_t key, const char* name, db_sdp* sdp,
                                 bool* changed);
aud_error db_network_remove_sdp (db_network* network, unsigned net, uint32_t key, const char* name, bool* changed);
/** The SDP node of that key and name, or null. */
db_sdp_node* db_network_find_sdp (const db_network* network, uint32_t key, const char* name);

const char* db_device_get_name (const db_device* device);
/** The device's presence flags (the application tests DB_BROWSE_TYPE_MEDIA_DEVICE). */
uint32_t db_device_get_flags (const db_device* device);
