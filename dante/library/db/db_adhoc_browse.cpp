/*
 * Runs one DNS-SD browse for each requested service type and passes the replies to a resolve pool
 * working on the network. The work is done in passes by db_adhoc_browse_process_fdset: with an
 * event loop, socket handlers and a timer lead to it; without one, the owner gets the sockets from
 * db_adhoc_browse_get_sockets and calls it. The state goes from idle through start delay to
 * browsing, and a stop leads back to idle. Changes of sockets and network are gathered in flags
 * and reported late in the pass. A failed browse stays marked until db_adhoc_browse_restart_failed
 * starts it again.
 */
#include "dante/library/db/db_adhoc_browse.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/aud/aud_timer.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace
{
    constexpr const char* dbAdhocBrowseTag = "db_adhoc_browse";

    bool dbAdhocBrowseHasType (const db_adhoc_browse* b, unsigned row)
    {
        return (b->types & db_adhoc_types[row].bit) != 0;
    }

    void dbAdhocBrowseSocketReady (int flags, aud_socket socket, unsigned, void* context);

    // Sets or removes the loop's read handler for one socket. It does nothing without a loop or
    // for a negative socket, so callers need not test for either.
    void dbAdhocBrowseWatch (db_adhoc_browse* b, int socket, bool on)
    {
        if (b->loop == nullptr || socket < 0)
            return;
        aud_socket_set_handler (b->loop, socket, AUD_SOCKET_LIST_READ, on ? dbAdhocBrowseSocketReady : nullptr,
                                on ? b : nullptr, AUD_HANDLER_SET);
    }

    /** Watches the sockets of the resolves that run now and no others. */
    void dbAdhocBrowseSyncResolves (db_adhoc_browse* b)
    {
        // Compares the sockets watched so far with those of the running resolves and touches only
        // the differences: from 5 and 7 to 7 and 9, it drops 5 and adds 9. It has to run after
        // steps that start or end resolves, since the pool is not given the event loop.
        std::vector<int> current;
        for (const db_resolve* r : b->pool->running)
            if (r->running && r->socket >= 0)
                current.push_back (r->socket);
        for (int socket : b->watched)
            if (std::find (current.begin(), current.end(), socket) == current.end())
            {
                dbAdhocBrowseWatch (b, socket, false);
                b->sockets_changed = true;
            }
        for (int socket : current)
            if (std::find (b->watched.begin(), b->watched.end(), socket) == b->watched.end())
            {
                dbAdhocBrowseWatch (b, socket, true);
                b->sockets_changed = true;
            }
        // The current sockets become the base of the next comparison.
        b->watched.swap (current);
    }

    void dbAdhocBrowseReportSockets (db_adhoc_browse* b)
    {
        if (! b->sockets_changed)
            return;
        // Cleared before the call, so that a change made inside the callback is marked anew and
        // not lost. Several changes before a report lead to a single call.
        b->sockets_changed = false;
        if (b->on_sockets_changed != nullptr)
            b->on_sockets_changed (b, b->sockets_changed_context);
    }

    // Resolve time-outs come without socket activity, so the timer has to wake a pass for the next
    // one. With no deadline left, a timer set by an earlier pass is cancelled.
    void dbAdhocBrowseArmTimer (db_adhoc_browse* b)
    {
        if (b->timer == nullptr)
            return;
        aud_time deadline {};
        if (db_resolve_pool_next_deadline (b->pool, &deadline))
            aud_timer_set_oneshot (b->timer, &deadline, nullptr);
        else
            aud_timer_cancel (b->timer);
    }

    void dbAdhocBrowseDeferred (int cancelled, aud_event_loop*, uint32_t, void* context)
    {
        auto* b = static_cast<db_adhoc_browse*> (context);
        // Cleared first, also on cancellation, so that the next ready socket can queue a new call.
        b->deferred = 0;
        if (cancelled != 0)
            return;
        // The list is copied and emptied before the pass starts; sockets noted while it runs then
        // belong to the next one.
        int ready[DB_ADHOC_MAX_READY];
        const size_t count = b->num_ready;
        std::copy (b->ready, b->ready + count, ready);
        b->num_ready = 0;
        aud_time now {};
        aud_time_now (&now);
        db_adhoc_browse_process_fdset (b, ready, count, &now);
    }

    // Only notes the socket and leaves the work to a deferred call. One such call serves all
    // sockets noted before it runs, so they are handled in the same pass.
    void dbAdhocBrowseSocketReady (int flags, aud_socket socket, unsigned, void* context)
    {
        auto* b = static_cast<db_adhoc_browse*> (context);
        if (flags != 0)
            return;
        // A socket is noted once, and the array is not filled beyond DB_ADHOC_MAX_READY.
        if (std::find (b->ready, b->ready + b->num_ready, socket) == b->ready + b->num_ready
            && b->num_ready < DB_ADHOC_MAX_READY)
            b->ready[b->num_ready++] = socket;
        if (b->deferred == 0 && b->loop != nullptr)
            aud_deferred_call_add (b->loop, dbAdhocBrowseDeferred, b, &b->deferred);
    }

    // A pass without ready sockets, which deals with resolve time-outs.
    void dbAdhocBrowseTimerFired (aud_timer*, void* context)
    {
        aud_time now {};
        aud_time_now (&now);
        db_adhoc_browse_process_fdset (static_cast<db_adhoc_browse*> (context), nullptr, 0, &now);
    }

    void dbAdhocBrowseStartTimerFired (aud_timer*, void* context)
    {
        db_adhoc_browse_start_continue (static_cast<db_adhoc_browse*> (context));
    }

    // Runs inside `process_result`, while the operation is still in use. It therefore only marks a
    // failed browse and leaves the ending to dbAdhocBrowseEndFailed, later in the same pass.
    void dbAdhocBrowseReply (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                             const char* name, const char* type, const char* domain, void* context)
    {
        auto* b = static_cast<db_adhoc_browse*> (context);
        // An error reply ends the operation for good: the pass ends it and a later
        // restart starts it again.
        if (error != DT_DNS_OK)
            for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
                if (b->refs[i] != nullptr && b->refs[i] == ref)
                    b->failed |= 1u << i;
        // The pool gets error replies too. This callback returns nothing, so a pool error is left
        // in `b->error`, which the pass reads after `process_result`.
        const aud_error e = db_resolve_pool_browse_reply (b->pool, flags, interface_index, error, name, type, domain);
        if (e != AUD_SUCCESS)
            b->error = e;
    }

    /** Ends the browses that got an error reply; they stay marked failed. */
    void dbAdhocBrowseEndFailed (db_adhoc_browse* b)
    {
        const dt_dns_service* service = dt_dns_service_get();
        for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        {
            // `failed` has one bit per table row (1u << i), unlike `types`, which uses the bits
            // given in the table. A row without a ref was ended by an earlier pass, so each
            // failure is cleaned up and logged once.
            if ((b->failed & (1u << i)) == 0 || b->refs[i] == nullptr)
                continue;
            aud_log (b->log, AUD_LOG_WARNING, "%s: browse for type %s failed; it starts again later\n", dbAdhocBrowseTag,
                     db_adhoc_types[i].type);
            // The handler is removed before the operation ends, while the socket number still
            // belongs to it.
            dbAdhocBrowseWatch (b, b->sockets[i], false);
            service->ref_end (service->context, b->refs[i]);
            b->refs[i] = nullptr;
            b->sockets[i] = -1;
            b->sockets_changed = true;
            // What the browse found went with its daemon: no removal of it would ever
            // come. The restarted browse finds again what is still published.
            bool changed = false;
            db_network_remove_kind_everywhere (b->network, db_adhoc_types[i].bit, &changed);
            // Only marks the change; the pass that called this reports it once, after all its
            // steps.
            if (changed)
                b->pool->network_changed = true;
        }
    }

    /** Ends every running browse; true when a socket went. */
    bool dbAdhocBrowseEndBrowses (db_adhoc_browse* b, bool log)
    {
        const dt_dns_service* service = dt_dns_service_get();
        bool any = false;
        for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        {
            // Types that were not requested have no ref, nor do browses already ended after a
            // failure.
            if (b->refs[i] == nullptr)
                continue;
            if (log)
                aud_log (b->log, AUD_LOG_DEBUG, "%s: Stopping browsing for type %s using socket %d\n", dbAdhocBrowseTag,
                         db_adhoc_types[i].type, b->sockets[i]);
            dbAdhocBrowseWatch (b, b->sockets[i], false);
            service->ref_end (service->context, b->refs[i]);
            b->refs[i] = nullptr;
            b->sockets[i] = -1;
            any = true;
        }
        return any;
    }
}

// Creates an idle browse; no browsing begins before a start call. Without an environment or event
// loop there are no timers and no handlers. The network is not owned and must outlive the browse,
// because deletion still clears its devices. `*out` is set only on success.
aud_error db_adhoc_browse_new (aud_env* env, uint32_t types, db_network* network, db_adhoc_browse** out)
{
    if (network == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Bits without a row in the table are ignored, but at least one known type is required.
    unsigned count = 0;
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if ((types & db_adhoc_types[i].bit) != 0)
            ++count;
    if (count == 0)
        return AUD_ERR_INVALIDPARAMETER;

    auto* b = new (std::nothrow) db_adhoc_browse {};
    if (b == nullptr)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->log = env != nullptr ? aud_env_get_logger (env) : nullptr;
    b->loop = env != nullptr ? aud_env_get_event_loop (env) : nullptr;
    b->types = types;
    b->num_types = count;
    b->network = network;
    db_browse_config_init (&b->config);
    b->socket_mode = 2;
    // 0 can be a valid descriptor, so -1 marks a row without a socket.
    for (int& socket : b->sockets)
        socket = -1;
    aud_log (b->log, AUD_LOG_DEBUG, "%s: creating new browse (types=0x%08x)\n", dbAdhocBrowseTag, types);

    if (b->loop != nullptr)
    {
        // The timers and the pool are made one after the other, and each failure frees what was
        // made before it.
        char text[AUD_ERROR_STRING_SIZE];
        aud_error e = aud_timer_new (aud_event_loop_get_timer_queue (b->loop), dbAdhocBrowseTimerFired, b, &b->timer);
        if (e != AUD_SUCCESS)
        {
            aud_log (b->log, AUD_LOG_ERROR, "%s: Error initialising timer : %s (%d)", dbAdhocBrowseTag,
                     aud_error_to_string (e, text), (int) e);
            delete b;
            return e;
        }
        e = aud_timer_new (aud_event_loop_get_timer_queue (b->loop), dbAdhocBrowseStartTimerFired, b, &b->start_timer);
        if (e != AUD_SUCCESS)
        {
            aud_log (b->log, AUD_LOG_ERROR, "%s: Error initialising startup timer : %s (%d)", dbAdhocBrowseTag,
                     aud_error_to_string (e, text), (int) e);
            aud_timer_free (b->timer);
            delete b;
            return e;
        }
    }

    // A missing loopback interface is logged and otherwise tolerated; the pool then gets index 0.
    const aud_error loopback = aud_interface_get_loopback (&b->loopback);
    b->has_loopback = loopback == AUD_SUCCESS;
    if (b->has_loopback)
        aud_log (b->log, AUD_LOG_DEBUG, "%s: Found localhost interface with index %d\n", dbAdhocBrowseTag,
                 (int) b->loopback.index);
    else
        aud_log (b->log, AUD_LOG_WARNING, "%s: Error getting localhost interface index: %d\n", dbAdhocBrowseTag,
                 (int) loopback);

    const aud_error e = db_resolve_pool_new (network, b->log, &b->config, b->has_loopback ? b->loopback.index : 0, &b->pool);
    if (e != AUD_SUCCESS)
    {
        if (b->timer != nullptr)
            aud_timer_free (b->timer);
        if (b->start_timer != nullptr)
            aud_timer_free (b->start_timer);
        delete b;
        return e;
    }
    *out = b;
    return AUD_SUCCESS;
}

// Stops first, while the pool and the timers still exist, which also cancels a queued deferred
// call that would otherwise reach the freed object. The devices are cleared without a
// notification.
void db_adhoc_browse_delete (db_adhoc_browse* b)
{
    if (b == nullptr)
        return;
    const db_adhoc_sockets_changed_fn callback = b->on_sockets_changed;
    b->on_sockets_changed = nullptr;            // the owner is going away with it
    db_adhoc_browse_stop (b, false);
    b->on_sockets_changed = callback;
    if (b->timer != nullptr)
        aud_timer_free (b->timer);
    if (b->start_timer != nullptr)
        aud_timer_free (b->start_timer);
    db_resolve_pool_delete (b->pool);
    delete b;
}

// A null callback turns the reports off.
void db_adhoc_browse_set_sockets_changed_callback (db_adhoc_browse* b, db_adhoc_sockets_changed_fn callback,
                                                   void* context)
{
    if (b == nullptr)
        return;
    b->on_sockets_changed = callback;
    b->sockets_changed_context = context;
}

// Starts only from idle, so a browse that is running or in its delay has to be stopped first. The
// devices of an earlier run are dropped without a notification.
aud_error db_adhoc_browse_start_config (db_adhoc_browse* b, const db_browse_config* config, uint32_t delay_seconds)
{
    if (b == nullptr || config == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != DB_ADHOC_STATE_IDLE)
        return AUD_ERR_INVALIDSTATE;
    db_network_clear_devices (b->network, false);
    b->config = *config;
    // The count bounds the loop over interface_indexes below, so it is capped before its first
    // use.
    if (b->config.num_networks > DB_MAX_NETWORKS)
        b->config.num_networks = DB_MAX_NETWORKS;

    std::string indexes;
    for (uint32_t n = 0; n < b->config.num_networks; ++n)
        indexes += (n > 0 ? "," : "") + std::to_string (b->config.interface_indexes[n]);
    aud_log (b->log, AUD_LOG_DEBUG, "%s: starting browse on %d interfaces: %s\n", dbAdhocBrowseTag,
             (int) b->config.num_networks, indexes.c_str());

    // Set before the direct call, because db_adhoc_browse_start_continue refuses any other state.
    // Without an event loop there is no start timer, and the browse starts at once whatever the
    // delay.
    b->state = DB_ADHOC_STATE_START_DELAY;
    if (delay_seconds == 0 || b->start_timer == nullptr)
        return db_adhoc_browse_start_continue (b);
    const aud_time delay { (int32_t) delay_seconds, 0 };
    // The delay is the third argument and counts from now; the second, used by
    // dbAdhocBrowseArmTimer, takes a point in time.
    return aud_timer_set_oneshot (b->start_timer, nullptr, &delay);
}

// Starts all requested browses or none. When one cannot be started, the earlier ones are ended and
// the state returns to idle, from which a new start is possible.
aud_error db_adhoc_browse_start_continue (db_adhoc_browse* b)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != DB_ADHOC_STATE_START_DELAY)
    {
        aud_log (b->log, AUD_LOG_ERROR, "%s: Not in start-delay state\n", dbAdhocBrowseTag);
        return AUD_ERR_INVALIDSTATE;
    }
    const dt_dns_service* service = dt_dns_service_get();
    b->failed = 0;
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
    {
        if (! dbAdhocBrowseHasType (b, i))
            continue;
        const dt_dns_error error = service->browse (service->context, &b->refs[i], 0, 0, db_adhoc_types[i].type, "local.",
                                                    dbAdhocBrowseReply, b);
        if (error != DT_DNS_OK)
        {
            // Emptied first, so that dbAdhocBrowseEndBrowses skips the row that did not start and
            // ends only the earlier ones.
            b->refs[i] = nullptr;
            dbAdhocBrowseEndBrowses (b, false);
            b->state = DB_ADHOC_STATE_IDLE;
            aud_log (b->log, AUD_LOG_ERROR, "Error starting %s (%s) browse (dnssd err=%d)\n", db_adhoc_types[i].label,
                     db_adhoc_types[i].type, (int) error);
            return AUD_ERR_DNSSDFAIL;
        }
        b->sockets[i] = service->ref_socket (service->context, b->refs[i]);
        dbAdhocBrowseWatch (b, b->sockets[i], true);
        aud_log (b->log, AUD_LOG_DEBUG, "%s: Started browsing for type %s (%s) using socket %d\n", dbAdhocBrowseTag,
                 db_adhoc_types[i].type, db_adhoc_types[i].label, b->sockets[i]);
    }
    b->state = DB_ADHOC_STATE_BROWSING;
    b->sockets_changed = true;
    dbAdhocBrowseReportSockets (b);
    return AUD_SUCCESS;
}

// Works in every state: during the start delay there are no browses to end, but the start timer
// has to be cancelled.
void db_adhoc_browse_stop (db_adhoc_browse* b, bool notify)
{
    if (b == nullptr)
        return;
    if (b->state == DB_ADHOC_STATE_BROWSING && dbAdhocBrowseEndBrowses (b, true))
        b->sockets_changed = true;
    b->failed = 0;
    // The pool is cleared before the sockets are compared, so that the handlers of the resolves
    // ended here are removed as well.
    db_resolve_pool_clear (b->pool);
    dbAdhocBrowseSyncResolves (b);
    if (b->timer != nullptr)
        aud_timer_cancel (b->timer);
    if (b->start_timer != nullptr)
        aud_timer_cancel (b->start_timer);
    // A pass queued by a ready socket must not run after the stop.
    if (b->deferred != 0 && b->loop != nullptr)
        aud_deferred_call_cancel (b->loop, b->deferred, dbAdhocBrowseDeferred, b);
    b->deferred = 0;
    b->num_ready = 0;
    // A change still pending from this run is dropped; `notify` is passed on to the clearing of
    // the devices instead.
    b->pool->network_changed = false;
    db_network_clear_devices (b->network, notify);
    // Set before the report, so that the callback already finds the browse idle.
    b->state = DB_ADHOC_STATE_IDLE;
    dbAdhocBrowseReportSockets (b);
}

// Does one pass in a fixed order: resolves, browse replies, ending of failed browses, start of
// queued resolves, reports, timer. Outside the browsing state it does nothing and returns success,
// so a late call has no effect.
aud_error db_adhoc_browse_process_fdset (db_adhoc_browse* b, const int* ready, size_t ready_count, const aud_time* now)
{
    if (b == nullptr || now == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != DB_ADHOC_STATE_BROWSING)
        return AUD_SUCCESS;
    // Makes the searches below run over an empty range when no array was given.
    if (ready == nullptr)
        ready_count = 0;
    const dt_dns_service* service = dt_dns_service_get();
    // An error left by an earlier pass must not count for this one.
    b->error = AUD_SUCCESS;

    // resolve replies and time-outs
    aud_error result = db_resolve_pool_process (b->pool, ready, ready_count, now);

    // browse replies
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES && result == AUD_SUCCESS; ++i)
    {
        if (b->refs[i] == nullptr || std::find (ready, ready + ready_count, b->sockets[i]) == ready + ready_count)
            continue;
        aud_log (b->log, AUD_LOG_DEBUG, "%s: processing %s socket %d\n", dbAdhocBrowseTag, db_adhoc_types[i].label,
                 b->sockets[i]);
        // This calls dbAdhocBrowseReply, so `b->error` is looked at only afterwards. The first
        // error ends the loop, but the steps after it still run.
        if (service->process_result (service->context, b->refs[i]) != DT_DNS_OK)
            result = AUD_ERR_DNSSDFAIL;
        else if (b->error != AUD_SUCCESS)
            result = b->error;
    }

    // Done after the loop, when no operation is being processed any more, and before the network
    // report, which then covers the removed entries.
    dbAdhocBrowseEndFailed (b);

    // resolves queued by this pass start at once, even after an error: nothing else
    // would start them until the next reply
    const aud_error started = db_resolve_pool_process (b->pool, nullptr, 0, now);
    // The first error of the pass is the one returned.
    if (result == AUD_SUCCESS)
        result = started;

    dbAdhocBrowseSyncResolves (b);
    if (result != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_log (b->log, AUD_LOG_ERROR, "Error processing fdset: %s\n", aud_error_to_string (result, text));
    }
    // However many entries changed, the callback runs once per pass. The flag is cleared before
    // it, so that a change made inside the callback is kept for the next pass.
    if (b->pool->network_changed)
    {
        b->pool->network_changed = false;
        if (b->network->network_changed != nullptr)
            b->network->network_changed (b->network->context);
    }
    dbAdhocBrowseReportSockets (b);
    // Comes last, because the steps above can start or end resolves and so move the next deadline.
    dbAdhocBrowseArmTimer (b);
    return result;
}

// Starts again the browses that were ended after an error reply; those still running are left
// alone. Nothing here calls it, so its owner decides when to try.
aud_error db_adhoc_browse_restart_failed (db_adhoc_browse* b, unsigned* restarted)
{
    if (restarted != nullptr)
        *restarted = 0;
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != DB_ADHOC_STATE_BROWSING || b->failed == 0)
        return AUD_SUCCESS;

    const dt_dns_service* service = dt_dns_service_get();
    aud_error result = AUD_SUCCESS;
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
    {
        // A marked row that still has its ref has not been ended by a pass yet and must not be
        // overwritten.
        if ((b->failed & (1u << i)) == 0 || b->refs[i] != nullptr)
            continue;
        const dt_dns_error error = service->browse (service->context, &b->refs[i], 0, 0, db_adhoc_types[i].type, "local.",
                                                    dbAdhocBrowseReply, b);
        if (error != DT_DNS_OK)
        {
            b->refs[i] = nullptr;
            aud_log (b->log, AUD_LOG_ERROR, "Error restarting %s (%s) browse (dnssd err=%d)\n", db_adhoc_types[i].label,
                     db_adhoc_types[i].type, (int) error);
            // The bit stays set, so a later call tries this type again, and the remaining types
            // still get their turn now.
            result = AUD_ERR_DNSSDFAIL;
            continue;
        }
        b->failed &= ~(1u << i);
        b->sockets[i] = service->ref_socket (service->context, b->refs[i]);
        dbAdhocBrowseWatch (b, b->sockets[i], true);
        b->sockets_changed = true;
        if (restarted != nullptr)
            ++*restarted;
        aud_log (b->log, AUD_LOG_DEBUG, "%s: Restarted browsing for type %s (%s) using socket %d\n", dbAdhocBrowseTag,
                 db_adhoc_types[i].type, db_adhoc_types[i].label, b->sockets[i]);
    }
    dbAdhocBrowseReportSockets (b);
    // An error can come together with restarted types, so `restarted` has a meaning in both cases.
    return result;
}

// For an owner that waits on the sockets itself. It adds the browse sockets and those of the
// running resolves; as these change from pass to pass, the sets have to be built again after a
// sockets-changed report.
aud_error db_adhoc_browse_get_sockets (const db_adhoc_browse* b, aud_fdsets* sets)
{
    if (b == nullptr || sets == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if (b->sockets[i] >= 0)
            aud_fdsets_add (sets, b->sockets[i]);
    for (const db_resolve* r : b->pool->running)
        if (r->running && r->socket >= 0)
            aud_fdsets_add (sets, r->socket);
    return AUD_SUCCESS;
}
