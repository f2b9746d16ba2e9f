#pragma once

// The resolves of the ad-hoc browser: every advertisement that is added waits in a
// queue, at most 16 resolves run at once, and each one that gets no answer within the
// resolve time-out is dropped and the PTR record of its name reconfirmed, so that a
// stale advertisement disappears. An answer goes to the resolved handler of its kind
// (db_adhoc_resolved.h).
//
// DNS-SD operations go through the service in use (dt_dns_service.h). The caller
// watches the sockets of the running resolves and hands the ready ones to
// `db_resolve_pool_process` with the current time. Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/db/db_adhoc_resolved.h"
#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

constexpr unsigned DB_RESOLVE_MAX_RUNNING = 16;

struct db_resolve_pool;

struct db_resolve
{
    db_resolve_pool* pool;
    unsigned network;
    unsigned type;                      // row of db_adhoc_types
    char name[DB_ADHOC_INSTANCE_SIZE];
    dt_dns_ref ref;
    int socket;
    bool running;
    bool done;                          // answered or dropped: freed after the pass
    aud_time deadline;
};

struct db_resolve_pool
{
    db_network* network;
    aud_log_t* log;
    db_browse_config* config;           // a browse reply may fix network 0's interface
    uint32_t loopback_index;            // interface of the local network
    bool accept_port_zero;
    std::vector<db_resolve*> running;
    std::deque<db_resolve*> waiting;
    aud_error error;                    // left by a reply handler during a pass
    bool network_changed;
};

aud_error db_resolve_pool_new (db_network* network, aud_log_t* log, db_browse_config* config,
                               uint32_t loopback_index, db_resolve_pool** out);
/** Ends every resolve and frees the pool. */
void db_resolve_pool_delete (db_resolve_pool* pool);

/** Ends every running resolve and forgets every waiting one; the pool stays usable. */
void db_resolve_pool_clear (db_resolve_pool* pool);

/** Queues a resolve of an added advertisement (row of db_adhoc_types). */
aud_error db_resolve_pool_queue (db_resolve_pool* pool, unsigned net, unsigned type, const char* name);
/** One browse reply: an added advertisement on a known network with a valid name is
    queued for resolving; a removed one goes to its kind's lost handler and takes its
    resolves along. Anything else is logged and skipped; DNSSDFAIL for a failed reply. */
aud_error db_resolve_pool_browse_reply (db_resolve_pool* pool, uint32_t flags, uint32_t interface_index,
                                        dt_dns_error error, const char* name, const char* type, const char* domain);

/** Drops every running or waiting resolve of that name on that network. */
void db_resolve_pool_forget (db_resolve_pool* pool, unsigned net, const char* name);

/** One processing pass at `now`: the replies of the running resolves whose socket is
    ready, the time-outs, then new resolves while fewer than 16 run. DNSSDFAIL when the
    service fails to process a reply; the error a reply handler left otherwise. */
aud_error db_resolve_pool_process (db_resolve_pool* pool, const int* ready, size_t ready_count, const aud_time* now);
/** The earliest deadline of a running resolve; false when none runs. */
bool db_resolve_pool_next_deadline (const db_resolve_pool* pool, aud_time* deadline);
