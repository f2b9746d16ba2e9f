#pragma once

// The SAP browser: listens for session announcements on UDP port 9875, keeps one entry
// per announced session and stores each session in the browse network (key 0).
//
// An announcement whose message id hash is already known is ignored; a session whose
// origin is already held with a version that is not older is ignored; a newer version
// replaces the held entry and keeps its name in the network. A new session whose name
// is held by a live entry of another origin (a hash heard again after that entry's
// newer version moved to another hash) waits, unlisted, until that entry ends: no
// announcement ever replaces another origin's node. A deletion removes the
// entry of its hash, or else the entry of its origin unless that one is newer. Every
// session is removed an hour after its entry was made (the time comes from
// `aud_time_now`, so a test installs its own clock).
//
// Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/db/db_network.h"

#include <cstddef>
#include <cstdint>

struct aud_event_loop;
struct aud_timer;

constexpr int32_t DB_SAP_EXPIRY_SECONDS = 3600;

struct db_sap_entry
{
    aud_time added;
    uint16_t hash;
    char name[DB_NAME_SIZE];            // the node's name in the network
    uint64_t session_id;
    uint32_t address;                   // origin address, network order
    uint64_t version;
    bool name_clash_logged;             // a session of another origin wanting this name was logged
};

struct db_sap_browse
{
    aud_event_loop* loop;               // may be null: no socket watching, no timer
    aud_log_t* log;
    db_network* network;
    aud_socket socket;                  // -1 while closed
    uint16_t port;                      // DB_SAP_PORT unless a test changes it
    aud_timer* timer;
    size_t num_entries, max_entries;
    db_sap_entry* entries;
};

aud_error db_sap_browse_new (aud_event_loop* loop, aud_log_t* log, db_network* network, db_sap_browse** out);
/** Closes and frees the browser; the network keeps its nodes. */
void db_sap_browse_delete (db_sap_browse* browser);

/** Changes the UDP port before `db_sap_browse_open` (0: any free port, for tests). */
void db_sap_browse_set_port (db_sap_browse* browser, uint16_t port);
/** Opens the socket on the port and joins `group` (null: no group) on the interface of
    that index (0: the one the system routes the group to); with a loop the socket is
    watched and the expiry check runs once. */
aud_error db_sap_browse_open (db_sap_browse* browser, uint32_t interface_index, const char* group);
/** The local port the socket is bound to (0 while closed). */
uint16_t db_sap_browse_get_bound_port (const db_sap_browse* browser);
/** Closes the socket and forgets every entry (the network's nodes stay). */
void db_sap_browse_stop (db_sap_browse* browser);

/** Receives one datagram and handles it. */
aud_error db_sap_browse_process (db_sap_browse* browser);
/** Handles one received datagram (at most 1500 bytes are looked at). */
aud_error db_sap_browse_handle_packet (db_sap_browse* browser, const uint8_t* packet, size_t length);
/** Removes every session heard an hour or more before `now` and re-arms the timer. */
void db_sap_browse_check_expiry (db_sap_browse* browser, const aud_time* now);
