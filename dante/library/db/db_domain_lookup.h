#pragma once

// The domain subscription service: one client's subscriptions at the domain manager,
// over the message channel of its domain client (dapi_env.h). The ConMon client's
// managed part looks devices up by name with it, the browse handle's domain browsers
// follow every device and every session with it, and the routing context looks devices
// up with it.
//
// Two kinds share the bookkeeping and differ in their message types and what an update
// carries:
//   devices:  0x2009 subscribe, 0x200A unsubscribe, 0x200B update (a device record);
//   sessions: 0x200C subscribe, 0x200D unsubscribe, 0x200E update (a light record: the
//             session's name and its SDP text, empty when the session went away).
//
// Messages (records of dapi_msg.h, sent to the manager's address):
//   subscribe   request, first part the request's sequence number; second part the
//               32-byte device query body: the request's identity, the subscription id
//               as its 32-bit value, its flags, and the name when it has one;
//   answer      response of the subscribe type, first part (sequence number, status);
//               with status 0 an optional device body (second part) whose record is
//               handed over like an update; another status refuses the subscription;
//   update      request of the update type, second part the device body, its 32-bit
//               value the subscription id; answered with a response of the same type
//               carrying the request's sequence number and a status: 0 accepted, 5 the
//               update could not be parsed or names no subscription, 1 the owner failed
//               to take it, 2 the message carries no update;
//   unsubscribe request, second part the 32-bit subscription id; sent by the client to
//               cancel, and by the manager to end a subscription (end status 0).
// Every packet stays within 1424 bytes. A message that cannot be parsed changes no
// subscription.
//
// The end callback runs once per subscription, with 0 (ended by the manager), 2
// (cancelled here) or 3 (refused; `db_domain_lookup_get_state` then gives the status);
// the subscription is still known while it runs and gone afterwards. Callbacks may
// start and cancel subscriptions. Library thread only.

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_msg_records.h"

#include <cstddef>
#include <cstdint>

struct dapi_client;
struct dapi_msg_handler;
struct db_domain_lookup_client;

constexpr size_t DB_DOMAIN_PACKET_LIMIT = 1424;
/** Where messages for the domain manager itself go. */
constexpr uint32_t DB_DOMAIN_MANAGER_NODE = 1;
constexpr uint16_t DB_DOMAIN_MANAGER_PORT = 1;

constexpr int DB_DOMAIN_KIND_DEVICES  = 0;
constexpr int DB_DOMAIN_KIND_SESSIONS = 1;

/** End statuses. */
constexpr int DB_DOMAIN_LOOKUP_ENDED     = 0;
constexpr int DB_DOMAIN_LOOKUP_CANCELLED = 2;
constexpr int DB_DOMAIN_LOOKUP_FAILED    = 3;

/** Update statuses. */
constexpr uint16_t DB_DOMAIN_UPDATE_ACCEPTED  = 0;
constexpr uint16_t DB_DOMAIN_UPDATE_FAILED    = 1;
constexpr uint16_t DB_DOMAIN_UPDATE_NOT_AN_UPDATE = 2;
constexpr uint16_t DB_DOMAIN_UPDATE_BAD       = 5;

/** Request flags, the query body's flag bits: an interface filter, a name, a network
    count. */
constexpr uint32_t DB_DOMAIN_LOOKUP_FILTER   = 1;
constexpr uint32_t DB_DOMAIN_LOOKUP_BY_NAME  = 2;
constexpr uint32_t DB_DOMAIN_LOOKUP_NETWORKS = 4;

/** The 64-byte subscription request. */
struct db_domain_lookup_request
{
    uint8_t identity[16];
    char name[32];            // with BY_NAME; otherwise every device (or session)
    uint32_t flags;
    uint8_t filter[8];        // with FILTER: two 32-bit interface indexes, big-endian
    uint16_t networks;        // with NETWORKS: 1 or 2
    uint8_t reserved[2];
};
static_assert (sizeof (db_domain_lookup_request) == 64, "the request is 64 bytes");

/** What an update carries: a device (device kind; `removed` when it has no service
    list) or a session (session kind; `sdp` empty when it went away). */
struct db_domain_update
{
    const dapi_device_info* device;
    bool removed;
    const char* session;
    const char* sdp;
};

/** An update of a subscription; an error makes the update's answer status 1. */
using db_domain_lookup_result_fn = aud_error (*) (db_domain_lookup_client* client, uint32_t id, void* context,
                                                  const db_domain_update* update);
using db_domain_lookup_status_fn = void (*) (db_domain_lookup_client* client, uint32_t id, void* context, int status);

struct db_domain_lookup
{
    db_domain_lookup* next;
    uint32_t id;
    db_domain_lookup_request request;
    db_domain_lookup_result_fn result;
    db_domain_lookup_status_fn status;
    void* context;
    uint16_t sequence;        // of the subscribe request
    uint16_t state;           // 0, or the status the manager refused it with
    bool ending;
};

struct db_domain_lookup_client
{
    aud_env* env;
    dapi_msg_handler* channel;   // the domain client's message channel
    int kind;
    db_domain_lookup* head;
    uint32_t next_id;
    uint16_t next_sequence;
};

/** A service on the message channel of a domain client (which keeps its own channel
    handler: messages reach the service through `db_domain_browse_device_update`).
    INVALIDPARAMETER, NOMEMORY. */
aud_error db_domain_lookup_client_new (aud_env* env, dapi_client* domain, int kind, db_domain_lookup_client** client);
/** Frees every subscription without callbacks or messages. */
void db_domain_lookup_client_delete (db_domain_lookup_client* client);

/** Sends the subscribe request and gives the subscription id. NOMEMORY, or the send's
    error (nothing is kept then). */
aud_error db_domain_lookup_start (db_domain_lookup_client* client, const db_domain_lookup_request* request,
                                  db_domain_lookup_result_fn result, db_domain_lookup_status_fn status, void* context,
                                  uint32_t* id);
/** Sends the unsubscribe request, runs the end callback with 2 and forgets it.
    NOTFOUND for an unknown id; success without a second callback while it ends. */
aud_error db_domain_lookup_cancel (db_domain_lookup_client* client, uint32_t id);
/** 0, or the status the manager refused the subscription with. NOTFOUND. */
aud_error db_domain_lookup_get_state (const db_domain_lookup_client* client, uint32_t id, uint16_t* state);
/** Cancels every subscription (unsubscribe, end callback 2). */
void db_domain_lookup_end_all (db_domain_lookup_client* client);

/** Handles one message of the kind's three types; other types give NOTFOUND and change
    nothing. Answers updates as the head of this file says. */
aud_error db_domain_browse_device_update (db_domain_lookup_client* client, const dapi_msg_addresses* addresses,
                                          const dapi_msg* message);
/** True for the three types of the kind. */
bool db_domain_lookup_handles (const db_domain_lookup_client* client, uint16_t type);
