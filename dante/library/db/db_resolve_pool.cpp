/*
 * Runs the DNS-SD resolves that turn a browse reply into an entry of the browse network. An added
 * advertisement goes from the browse reply into the waiting queue; a processing pass moves it to
 * the running list, and the reply hands its host, port and TXT data to the handler of its type.
 * Ended resolves are first marked done and swept later, because the mark may be set while the
 * running list is being walked. Changes to the tree are gathered in the pool's network_changed
 * flag, which this code sets but does not clear.
 */
#include "dante/library/db/db_resolve_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    constexpr const char* dbResolveTag = "db_adhoc_browse";

    // Gives the service reference back and marks the resolve done, but leaves the object in its
    // list, since the caller may be looping over that list. With `running` false the later loops
    // of a pass skip it, and the null test lets a resolve be ended twice.
    void dbResolveEnd (db_resolve* r)
    {
        if (r->ref != nullptr)
            dt_dns_service_get()->ref_end (dt_dns_service_get()->context, r->ref);
        r->ref = nullptr;
        r->socket = -1;
        r->running = false;
        r->done = true;
    }

    // Maps a network number to its interface: with one configured network, net 0 gives
    // interface_indexes[0] and net 1 gives the loopback index. The configuration is read at each
    // call because an index in it may change while resolves wait.
    uint32_t dbResolveInterface (const db_resolve_pool* pool, unsigned net)
    {
        return net < pool->config->num_networks && net < DB_MAX_NETWORKS ? pool->config->interface_indexes[net]
                                                                         : pool->loopback_index;
    }

    // Runs inside the service's process_result with the resolve as context. It cannot return an
    // error, so it leaves one in pool->error, which the pass reads right after the call.
    void dbResolveReply (dt_dns_ref, uint32_t, uint32_t interface_index, dt_dns_error error, const char*,
                         const char* host_target, uint16_t port, uint16_t txt_length, const uint8_t* txt, void* context)
    {
        auto* r = static_cast<db_resolve*> (context);
        db_resolve_pool* pool = r->pool;
        if (error != DT_DNS_OK)
        {
            aud_log (pool->log, AUD_LOG_ERROR, "%s: Error resolving '%s' using socket %d (dns error=%d)\n", dbResolveTag,
                     r->name, r->socket, (int) error);
            // The resolve stays running after a failed reply; a later answer, a removal of the
            // name or its deadline ends it.
            pool->error = AUD_ERR_DNSSDFAIL;
            return;
        }
        const uint32_t expected = dbResolveInterface (pool, r->network);
        // An answer from another interface would file the device under the wrong network, so it is
        // dropped and the resolve goes on waiting. A mismatch on the local network is not logged.
        if (interface_index != expected)
        {
            if (r->network < pool->config->num_networks)
                aud_log (pool->log, AUD_LOG_WARNING, "%s: ignoring resolve for %s on interface %u (not %u)", dbResolveTag,
                         r->name, interface_index, expected);
            return;
        }
        char host[DB_NAME_SIZE] = {};
        if (host_target != nullptr)
        {
            // Keeps the first label of the host name: "mixer-1.local." becomes "mixer-1". Labels
            // over 31 characters are cut, and the zeroed buffer supplies the terminator.
            const size_t n = std::min (std::strcspn (host_target, "."), sizeof (host) - 1);
            std::memcpy (host, host_target, n);
        }
        aud_log (pool->log, AUD_LOG_DEBUG, "%s: Resolved '%s' on network %u using socket %d (hosttarget=%s port=%d)\n",
                 dbResolveTag, r->name, r->network, r->socket, host, (int) port);
        const db_adhoc_resolved resolved { r->network, r->name, host, port, txt, txt_length };
        bool changed = false;
        const aud_error e = db_adhoc_types[r->type].resolved (pool->network, pool->log, &resolved, pool->accept_port_zero, &changed);
        // Other handler errors do not reach the caller of the pass. The resolve ends below
        // whatever the handler returned.
        if (e == AUD_ERR_NOMEMORY || e == AUD_ERR_INVALIDPARAMETER)
            pool->error = e;
        pool->network_changed = pool->network_changed || changed;
        dbResolveEnd (r);
    }

    // On success the resolve holds a service reference and belongs in the running list; on failure
    // it holds none and the caller still has to free it.
    aud_error dbResolveStart (db_resolve_pool* pool, db_resolve* r, const aud_time* now)
    {
        const dt_dns_service* service = dt_dns_service_get();
        const dt_dns_error error = service->resolve (service->context, &r->ref, 0, dbResolveInterface (pool, r->network),
                                                     r->name, db_adhoc_types[r->type].type, "local.", dbResolveReply, r);
        if (error != DT_DNS_OK)
        {
            r->ref = nullptr;
            aud_log (pool->log, AUD_LOG_ERROR, "Error resolving %s: %d\n", r->name, (int) error);
            return AUD_ERR_DNSSDFAIL;
        }
        r->socket = service->ref_socket (service->context, r->ref);
        // The deadline is a point in time, not a duration: a start at 100.0 s with a 30 s time-out
        // gives 130.0 s.
        r->deadline = *now;
        const aud_time timeout { (int32_t) pool->config->resolve_timeout_s, (int32_t) pool->config->resolve_timeout_us };
        aud_time_add (&r->deadline, &timeout);
        r->running = true;
        aud_log (pool->log, AUD_LOG_DEBUG, "%s: resolve '%s' initiated using socket %d\n", dbResolveTag, r->name, r->socket);
        return AUD_SUCCESS;
    }

    // Frees the resolves marked done. Call it only when no loop over the running list is in
    // progress, as it erases from that list.
    void dbResolveSweep (db_resolve_pool* pool)
    {
        auto& running = pool->running;
        for (auto it = running.begin(); it != running.end();)
        {
            if ((*it)->done)
            {
                delete *it;
                it = running.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
}

// The pool keeps the pointers it is given, so the network, log and configuration must outlive it.
// accept_port_zero starts false.
aud_error db_resolve_pool_new (db_network* network, aud_log_t* log, db_browse_config* config,
                               uint32_t loopback_index, db_resolve_pool** out)
{
    if (network == nullptr || config == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* pool = new (std::nothrow) db_resolve_pool {};
    if (pool == nullptr)
        return AUD_ERR_NOMEMORY;
    pool->network = network;
    pool->log = log;
    pool->config = config;
    pool->loopback_index = loopback_index;
    *out = pool;
    return AUD_SUCCESS;
}

void db_resolve_pool_clear (db_resolve_pool* pool)
{
    if (pool == nullptr)
        return;
    for (db_resolve* r : pool->running)
    {
        dbResolveEnd (r);
        delete r;
    }
    pool->running.clear();
    // Waiting resolves have no service reference yet, so deleting them is enough.
    for (db_resolve* r : pool->waiting)
        delete r;
    pool->waiting.clear();
}

void db_resolve_pool_delete (db_resolve_pool* pool)
{
    db_resolve_pool_clear (pool);
    delete pool;
}

aud_error db_resolve_pool_queue (db_resolve_pool* pool, unsigned net, unsigned type, const char* name)
{
    // The strict length limit leaves room for the terminator that strcpy writes below.
    if (pool == nullptr || name == nullptr || type >= DB_ADHOC_NUM_TYPES || std::strlen (name) >= DB_ADHOC_INSTANCE_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    // There is no search for an equal entry: two adds of the same name queue two resolves.
    auto* r = new (std::nothrow) db_resolve {};
    if (r == nullptr)
        return AUD_ERR_NOMEMORY;
    r->pool = pool;
    r->network = net;
    r->type = type;
    std::strcpy (r->name, name);
    r->socket = -1;
    try
    {
        pool->waiting.push_back (r);
    }
    catch (...)
    {
        delete r;
        return AUD_ERR_NOMEMORY;
    }
    return AUD_SUCCESS;
}

// An added advertisement is merely queued here; its resolve starts in a later processing pass.
// Replies that are skipped return success, so they do not look like a failure of the browse.
aud_error db_resolve_pool_browse_reply (db_resolve_pool* pool, uint32_t flags, uint32_t interface_index,
                                        dt_dns_error error, const char* name, const char* type, const char* domain)
{
    if (pool == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Null strings become empty ones so that the logging and the lookups below can use them as
    // they are.
    const char* safe_name = name != nullptr ? name : "";
    const char* safe_type = type != nullptr ? type : "";
    const char* safe_domain = domain != nullptr ? domain : "";
    if (error != DT_DNS_OK)
    {
        aud_log (pool->log, AUD_LOG_WARNING, "%s: browse %s.%s.%s failed: %d\n", dbResolveTag, safe_name, safe_type,
                 safe_domain, (int) error);
        return AUD_ERR_DNSSDFAIL;
    }
    const db_adhoc_advert advert { safe_name, safe_type, safe_domain, flags };
    const int net = db_adhoc_match_network (pool->config, pool->log, interface_index, pool->loopback_index, &advert);
    if (net < 0)
        return AUD_SUCCESS;
    aud_log (pool->log, AUD_LOG_DEBUG, "%s: name=\"%s\" type=\"%s\" domain=\"%s\" flags=0x%08x intf=%u (net=%u)\n",
             dbResolveTag, safe_name, safe_type, safe_domain, flags, interface_index, (unsigned) net);
    const int row = db_adhoc_find_type (safe_type);
    if (row < 0)
    {
        aud_log (pool->log, AUD_LOG_WARNING, "%s: unknown service type %s\n", dbResolveTag, safe_type);
        return AUD_SUCCESS;
    }
    if (! db_adhoc_check_name (pool->log, (unsigned) row, safe_name))
        return AUD_SUCCESS;
    if ((flags & DT_DNS_FLAG_ADD) != 0)
        return db_resolve_pool_queue (pool, (unsigned) net, (unsigned) row, safe_name);

    bool changed = false;
    db_adhoc_types[row].lost (pool->network, pool->log, (unsigned) net, safe_name, &changed);
    pool->network_changed = pool->network_changed || changed;
    // A removal takes effect at once, and its resolves must go too: a late answer would otherwise
    // put the device back into the tree.
    db_resolve_pool_forget (pool, (unsigned) net, safe_name);
    return AUD_SUCCESS;
}

// Matching running resolves are marked and then freed right away, so this must not be called from
// inside a loop over the running list, such as from a reply handler during a pass.
void db_resolve_pool_forget (db_resolve_pool* pool, unsigned net, const char* name)
{
    if (pool == nullptr || name == nullptr)
        return;
    for (db_resolve* r : pool->running)
        if (r->network == net && std::strcmp (r->name, name) == 0)
            dbResolveEnd (r);
    dbResolveSweep (pool);
    auto& waiting = pool->waiting;
    for (auto it = waiting.begin(); it != waiting.end();)
    {
        if ((*it)->network == net && std::strcmp ((*it)->name, name) == 0)
        {
            delete *it;
            it = waiting.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

// The order matters: replies come before time-outs, so an answer handled in this pass beats its
// own deadline, and the sweep comes before the starts, so freed slots are refilled at once. With
// 16 running and 3 ended, 13 remain and up to 3 waiting ones start.
aud_error db_resolve_pool_process (db_resolve_pool* pool, const int* ready, size_t ready_count, const aud_time* now)
{
    if (pool == nullptr || now == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    pool->error = AUD_SUCCESS;
    aud_error result = AUD_SUCCESS;
    const dt_dns_service* service = dt_dns_service_get();

    // replies (a handler may end its own resolve: the list is swept afterwards)
    for (size_t i = 0; i < pool->running.size() && result == AUD_SUCCESS; ++i)
    {
        db_resolve* r = pool->running[i];
        if (! r->running || std::find (ready, ready + ready_count, r->socket) == ready + ready_count)
            continue;
        // The first error ends this loop, leaving the remaining ready sockets for a later pass.
        // Time-outs and new starts still follow, and the error is returned at the end.
        if (service->process_result (service->context, r->ref) != DT_DNS_OK)
            result = AUD_ERR_DNSSDFAIL;
        else if (pool->error != AUD_SUCCESS)
            result = pool->error;
    }

    // time-outs
    for (db_resolve* r : pool->running)
    {
        // A deadline equal to `now` counts as expired.
        if (! r->running || aud_time_compare (r->deadline, *now) > 0)
            continue;
        char fullname[DT_DNS_MAX_NAME];
        const unsigned interface_index = dbResolveInterface (pool, r->network);
        // Ended before the full name is built, so a name that cannot be built still gives up its
        // slot.
        dbResolveEnd (r);
        if (dt_dns_construct_full_name (fullname, r->name, db_adhoc_types[r->type].type, "local.") != DT_DNS_OK)
            continue;
        aud_log (pool->log, AUD_LOG_DEBUG, "%s: Resolve %s/%s (%s) timed out, removing and reconfirming\n", dbResolveTag,
                 r->name, db_adhoc_types[r->type].type, "local");
        service->reconfirm_record (service->context, 0, interface_index, fullname, DT_DNS_TYPE_PTR, DT_DNS_CLASS_IN, 0, nullptr);
    }
    dbResolveSweep (pool);

    // start what waits
    while (pool->running.size() < DB_RESOLVE_MAX_RUNNING && ! pool->waiting.empty())
    {
        db_resolve* r = pool->waiting.front();
        pool->waiting.pop_front();
        // A resolve that cannot be started is dropped, and the ones behind it stay queued for a
        // later pass. This failure is logged but does not change the result of the pass.
        if (dbResolveStart (pool, r, now) != AUD_SUCCESS)
        {
            delete r;
            break;
        }
        pool->running.push_back (r);
    }
    return result;
}

bool db_resolve_pool_next_deadline (const db_resolve_pool* pool, aud_time* deadline)
{
    bool any = false;
    // `any` guards the first comparison, so the caller's deadline is not read before it has been
    // written; with nothing running it is left untouched.
    for (const db_resolve* r : pool->running)
        if (r->running && (! any || aud_time_compare (r->deadline, *deadline) < 0))
        {
            *deadline = r->deadline;
            any = true;
        }
    return any;
}
