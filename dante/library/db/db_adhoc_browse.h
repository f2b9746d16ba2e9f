#pragma once

// The ad-hoc browser: browses the DNS-SD service types of its browse types on the local
// networks, one DNS-SD operation and socket per type, resolves every advertisement
// through the resolve pool (db_resolve_pool.h) and keeps the browse network up to date.
//
// With an event loop every browse and resolve socket is watched: a readable socket is
// put on the ready list and one deferred call processes the whole list, so one pass of
// the runtime gives one processing pass. A one-shot timer at the earliest resolve
// deadline runs the processing for resolve time-outs. Without a loop the owner waits on
// `db_adhoc_browse_get_sockets` itself and hands the ready ones to
// `db_adhoc_browse_process_fdset`.
//
// A browse that gets an error reply (its DNS-SD daemon went away) is ended and marked
// failed, and what it had found leaves the network (no removal of it would come any
// more); `db_adhoc_browse_restart_failed` starts it again, so devices still published
// come back once the daemon does without the owner stopping and starting the whole
// browser.
//
// The browser's callbacks (node and network changes, sockets changed) must not stop or
// delete it. Library thread only.

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/db/db_adhoc_resolved.h"
#include "dante/library/db/db_network.h"
#include "dante/library/db/db_resolve_pool.h"
#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t DB_ADHOC_STATE_IDLE = 0;
constexpr uint32_t DB_ADHOC_STATE_START_DELAY = 1;
constexpr uint32_t DB_ADHOC_STATE_BROWSING = 2;
constexpr size_t DB_ADHOC_MAX_READY = 1024;

struct db_adhoc_browse;
using db_adhoc_sockets_changed_fn = void (*) (db_adhoc_browse* browser, void* context);

struct db_adhoc_browse
{
    aud_env* env;
    aud_log_t* log;
    aud_event_loop* loop;                   // null: the owner watches the sockets
    uint32_t types;
    unsigned num_types;                     // DNS-SD types in the mask
    db_network* network;
    db_browse_config config;                // the copy the resolves use
    uint32_t socket_mode;                   // 2: one operation and socket per type
    dt_dns_ref refs[DB_ADHOC_NUM_TYPES];
    int sockets[DB_ADHOC_NUM_TYPES];        // -1 while closed
    uint32_t failed;                        // bit per row: its browse got an error reply and was ended
    uint32_t state;
    aud_timer* timer;                       // resolve deadlines
    aud_timer* start_timer;
    aud_interface loopback;
    bool has_loopback;
    db_resolve_pool* pool;
    int ready[DB_ADHOC_MAX_READY];
    size_t num_ready;
    uint32_t deferred;                      // queued processing call, 0 when none
    std::vector<int> watched;               // resolve sockets with a handler on the loop
    aud_error error;                        // left by a browse reply during a pass
    bool sockets_changed;
    db_adhoc_sockets_changed_fn on_sockets_changed;
    void* sockets_changed_context;
};

/** NOMEMORY, INVALIDPARAMETER when the mask holds no DNS-SD type; timer failures are
    logged and returned. */
aud_error db_adhoc_browse_new (aud_env* env, uint32_t types, db_network* network, db_adhoc_browse** out);
/** Stops and frees the browser (the network keeps its nodes). */
void db_adhoc_browse_delete (db_adhoc_browse* browser);
void db_adhoc_browse_set_sockets_changed_callback (db_adhoc_browse* browser, db_adhoc_sockets_changed_fn callback,
                                                   void* context);

/** INVALIDSTATE unless idle. Clears the network's devices, copies the configuration
    and starts browsing at once (delay 0) or after `delay_seconds`. */
aud_error db_adhoc_browse_start_config (db_adhoc_browse* browser, const db_browse_config* config,
                                        uint32_t delay_seconds);
/** Starts one DNS-SD browse per type; INVALIDSTATE outside the start delay, DNSSDFAIL
    (everything started is stopped) when one cannot start. */
aud_error db_adhoc_browse_start_continue (db_adhoc_browse* browser);
/** Ends every browse and resolve, stops the timers and clears the network's devices
    (reported REMOVED when `notify`). */
void db_adhoc_browse_stop (db_adhoc_browse* browser, bool notify);

/** One processing pass over the sockets `select` found readable at `now`: resolve
    replies, resolve time-outs, browse replies, then new resolves. Calls the network-
    and sockets-changed callbacks as needed and re-arms the deadline timer. */
aud_error db_adhoc_browse_process_fdset (db_adhoc_browse* browser, const int* ready, size_t ready_count,
                                         const aud_time* now);
/** Starts again every browse that an error reply ended (a DNS-SD daemon that went away
    ends them all); the owner calls it now and then, about once a second. Nothing while
    not browsing. `restarted` (when given) counts the browses started; one that cannot
    start stays failed for the next call (DNSSDFAIL, logged). */
aud_error db_adhoc_browse_restart_failed (db_adhoc_browse* browser, unsigned* restarted);
/** Adds the browse and running resolve sockets to `sets`. */
aud_error db_adhoc_browse_get_sockets (const db_adhoc_browse* browser, aud_fdsets* sets);
