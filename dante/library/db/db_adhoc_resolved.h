#pragma once

// What the ad-hoc browser does with each kind of DNS-SD advertisement once it is
// resolved or lost: the table of the six browsed service types, the instance-name
// check, and for each kind the handler that reads the TXT record and updates the browse
// network, and the handler that clears the kind when the advertisement goes.
//
// Everything here reads data from the network: a failing advertisement or TXT record is
// logged and refused with an error (the browser logs and goes on), never trusted.
//
// Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/db/db_network.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned DB_ADHOC_NUM_TYPES = 6;
constexpr size_t DB_ADHOC_INSTANCE_SIZE = 64;

/** What a resolve gave for one advertisement. */
struct db_adhoc_resolved
{
    unsigned network;                   // network index (the outside word beyond them)
    const char* name;                   // the instance name
    const char* host;                   // target host
    uint16_t port;                      // host order
    const uint8_t* txt;
    size_t txt_length;
};

using db_adhoc_resolved_fn = aud_error (*) (db_network* network, aud_log_t* log, const db_adhoc_resolved* resolved,
                                            bool accept_port_zero, bool* changed);
using db_adhoc_lost_fn = aud_error (*) (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                        bool* changed);

struct db_adhoc_type
{
    uint32_t bit;                       // the browse type and presence bit
    const char* label;                  // used in log lines
    const char* service;                // "_netaudio-arc"
    const char* type;                   // "_netaudio-arc._udp."
    db_adhoc_resolved_fn resolved;
    db_adhoc_lost_fn lost;
    size_t name_limit;                  // names must be shorter
};

/** The six browsed types in table order (bit i is row i). */
extern const db_adhoc_type db_adhoc_types[DB_ADHOC_NUM_TYPES];

/** What a browse reply carries besides its interface. */
struct db_adhoc_advert
{
    const char* name;
    const char* type;
    const char* domain;
    uint32_t flags;
};

/** The network an advertisement seen on `interface_index` belongs to: a configured
    network (in the mask) with that index; else, when loopback advertisements are
    accepted and it came on the loopback interface, the local network (the index equal
    to the number of networks); else the first configured network whose index is still
    0, which takes this index (logged). -1 (logged) when none matches. */
int db_adhoc_match_network (db_browse_config* config, aud_log_t* log, uint32_t interface_index,
                            uint32_t loopback_index, const db_adhoc_advert* advert);

/** The row of a full type ("_netaudio-chan._udp."), or -1. */
int db_adhoc_find_type (const char* type);

/** True for a non-empty name under the type's limit; otherwise logs
    "Ignoring invalid name" and answers false. */
bool db_adhoc_check_name (aud_log_t* log, unsigned row, const char* name);

aud_error db_adhoc_browse_media_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                 bool accept_port_zero, bool* changed);
aud_error db_adhoc_browse_media_channel_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                  bool accept_port_zero, bool* changed);
aud_error db_adhoc_browse_conmon_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                  bool accept_port_zero, bool* changed);
aud_error db_adhoc_browse_safe_mode_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                     bool accept_port_zero, bool* changed);
aud_error db_adhoc_browse_upgrade_mode_device_resolved (db_network* network, aud_log_t* log,
                                                        const db_adhoc_resolved* r, bool accept_port_zero,
                                                        bool* changed);
aud_error db_adhoc_browse_ziz_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                               bool accept_port_zero, bool* changed);

aud_error db_adhoc_browse_media_device_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                             bool* changed);
aud_error db_adhoc_browse_media_channel_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                              bool* changed);
aud_error db_adhoc_browse_conmon_device_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                              bool* changed);
aud_error db_adhoc_browse_safe_mode_device_lost (db_network* network, aud_log_t* log, unsigned net,
                                                 const char* name, bool* changed);
aud_error db_adhoc_browse_upgrade_mode_device_lost (db_network* network, aud_log_t* log, unsigned net,
                                                    const char* name, bool* changed);
aud_error db_adhoc_browse_ziz_device_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                           bool* changed);
