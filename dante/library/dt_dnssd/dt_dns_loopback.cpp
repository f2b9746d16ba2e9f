/*
 * Answers DNS-SD browse, resolve and query operations from records the caller supplies, with no
 * network or daemon behind them. Starting an operation registers it and queues the stored records
 * that match; the push functions queue further answers on operations already running. Each queued
 * answer puts one byte into the operation's socket pair, so a waiting library sees the socket as
 * readable, and processing then takes one answer and runs the reply callback on the calling
 * thread. The list of operations, the stored records and the one-shot error are shared without a
 * lock, so calls must not overlap between threads.
 */
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "dante/library/aud/aud_string.h"

#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <vector>

// One running operation; its address is the ref handed to the library. It has no destructor that
// closes the sockets, so a started operation must leave the list through dtDnsLoopbackEnd.
struct dt_dns_op
{
    // Selects the one callback and the one queue in use; the callbacks of the other kinds stay
    // null and their queues empty.
    enum class Kind { browse, resolve, query } kind;
    std::string name, type;
    dt_dns_browse_reply browse = nullptr;
    dt_dns_resolve_reply resolve = nullptr;
    dt_dns_query_reply query = nullptr;
    void* context = nullptr;
    // The library waits on fds[0]; the signal bytes are written to fds[1]. Unread bytes match
    // queued answers one for one.
    int fds[2] = { -1, -1 };
    std::deque<dt_dns_loopback_browse> browses;
    std::deque<dt_dns_loopback_resolve> resolves;
    std::deque<dt_dns_loopback_query> queries;
};

struct dt_dns_loopback
{
    dt_dns_service service {};
    std::vector<dt_dns_loopback_resolve> services;
    std::vector<dt_dns_loopback_query> hosts;
    // Held by pointer so that an operation's address, and with it the ref, stays the same when the
    // vector grows.
    std::vector<std::unique_ptr<dt_dns_op>> ops;
    dt_dns_error failNext = DT_DNS_OK;
    int started = 0;
    uint32_t lastQueryFlags = 0;
};

namespace
{
    /** Names compare without regard to case and to a final '.'. */
    bool dtDnsLoopbackSame (std::string a, std::string b)
    {
        if (! a.empty() && a.back() == '.')
            a.pop_back();
        if (! b.empty() && b.back() == '.')
            b.pop_back();
        return aud_strcasecmp (a.c_str(), b.c_str()) == 0;
    }

    // Must be called once for each answer queued, since dtDnsLoopbackProcess reads back one byte
    // per answer.
    void dtDnsLoopbackSignal (dt_dns_op* op)
    {
        const char byte = 1;
        (void) ::write (op->fds[1], &byte, 1);
    }

    // Interface and domain take no part in the match, so an answer for any interface reaches the
    // operation.
    bool dtDnsLoopbackMatchesResolve (const dt_dns_op* op, const dt_dns_loopback_resolve& answer)
    {
        return op->kind == dt_dns_op::Kind::resolve && dtDnsLoopbackSame (op->name, answer.name)
               && dtDnsLoopbackSame (op->type, answer.type);
    }

    bool dtDnsLoopbackMatchesBrowse (const dt_dns_op* op, const dt_dns_loopback_browse& answer)
    {
        return op->kind == dt_dns_op::Kind::browse && dtDnsLoopbackSame (op->type, answer.type);
    }

    bool dtDnsLoopbackMatchesQuery (const dt_dns_op* op, const dt_dns_loopback_query& answer)
    {
        return op->kind == dt_dns_op::Kind::query && dtDnsLoopbackSame (op->name, answer.host);
    }

    // Takes ownership of the operation and, on success, puts it in the list. On failure `*ref` is
    // null and the operation is freed. Stored answers are only queued here: no callback runs
    // before the caller has its ref. A browse gets nothing at this point and waits for
    // dt_dns_loopback_push_browse.
    dt_dns_error dtDnsLoopbackStart (dt_dns_loopback* loopback, dt_dns_ref* ref, std::unique_ptr<dt_dns_op> op)
    {
        if (ref == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        *ref = nullptr;
        if (loopback->failNext != DT_DNS_OK)
        {
            // The error is cleared as it is used, so it fails one start. Calls refused earlier for
            // bad parameters do not use it up.
            const dt_dns_error error = loopback->failNext;
            loopback->failNext = DT_DNS_OK;
            return error;
        }
        if (::socketpair (AF_UNIX, SOCK_STREAM, 0, op->fds) != 0)
            return DT_DNS_ERR_NO_MEMORY;
        ++loopback->started;
        dt_dns_op* started = op.get();
        loopback->ops.push_back (std::move (op));
        for (const dt_dns_loopback_resolve& answer : loopback->services)
            if (dtDnsLoopbackMatchesResolve (started, answer))
            {
                started->resolves.push_back (answer);
                dtDnsLoopbackSignal (started);
            }
        for (const dt_dns_loopback_query& answer : loopback->hosts)
            if (dtDnsLoopbackMatchesQuery (started, answer))
            {
                started->queries.push_back (answer);
                dtDnsLoopbackSignal (started);
            }
        *ref = started;
        return DT_DNS_OK;
    }

    dt_dns_error dtDnsLoopbackBrowse (void* context, dt_dns_ref* ref, uint32_t, uint32_t, const char* type, const char*,
                                      dt_dns_browse_reply reply, void* replyContext)
    {
        if (type == nullptr || reply == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        auto op = std::make_unique<dt_dns_op>();
        op->kind = dt_dns_op::Kind::browse;
        op->type = type;
        op->browse = reply;
        op->context = replyContext;
        return dtDnsLoopbackStart (static_cast<dt_dns_loopback*> (context), ref, std::move (op));
    }

    dt_dns_error dtDnsLoopbackResolve (void* context, dt_dns_ref* ref, uint32_t, uint32_t, const char* name,
                                       const char* type, const char*, dt_dns_resolve_reply reply, void* replyContext)
    {
        if (name == nullptr || type == nullptr || reply == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        auto op = std::make_unique<dt_dns_op>();
        op->kind = dt_dns_op::Kind::resolve;
        op->name = name;
        op->type = type;
        op->resolve = reply;
        op->context = replyContext;
        return dtDnsLoopbackStart (static_cast<dt_dns_loopback*> (context), ref, std::move (op));
    }

    dt_dns_error dtDnsLoopbackQuery (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t, const char* fullname,
                                     uint16_t rrtype, uint16_t, dt_dns_query_reply reply, void* replyContext)
    {
        if (fullname == nullptr || reply == nullptr || rrtype != DT_DNS_TYPE_A)
            return DT_DNS_ERR_BAD_PARAMETER;
        auto* loopback = static_cast<dt_dns_loopback*> (context);
        // Recorded before the start, so the flags are kept even when the start then fails.
        loopback->lastQueryFlags = flags;
        auto op = std::make_unique<dt_dns_op>();
        op->kind = dt_dns_op::Kind::query;
        op->name = fullname;
        op->query = reply;
        op->context = replyContext;
        return dtDnsLoopbackStart (loopback, ref, std::move (op));
    }

    dt_dns_error dtDnsLoopbackReconfirm (void*, uint32_t, uint32_t, const char*, uint16_t, uint16_t, uint16_t, const void*)
    {
        return DT_DNS_ERR_UNSUPPORTED;
    }

    // Compares addresses without reading through `ref`, so an unknown ref gives null instead of
    // being dereferenced.
    dt_dns_op* dtDnsLoopbackFind (dt_dns_loopback* loopback, dt_dns_ref ref)
    {
        for (const auto& op : loopback->ops)
            if (op.get() == ref)
                return op.get();
        return nullptr;
    }

    // Delivers one answer per call; with three queued, the socket stays readable until the third
    // call.
    dt_dns_error dtDnsLoopbackProcess (void* context, dt_dns_ref ref)
    {
        dt_dns_op* op = dtDnsLoopbackFind (static_cast<dt_dns_loopback*> (context), ref);
        if (op == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        // Checked before the read, which would otherwise block on an empty socket.
        if (op->browses.empty() && op->resolves.empty() && op->queries.empty())
            return DT_DNS_ERR_UNKNOWN;
        char byte = 0;
        (void) ::read (op->fds[0], &byte, 1);
        if (op->kind == dt_dns_op::Kind::browse)
        {
            // The answer is copied and removed before the callback runs, and `op` is not used
            // afterwards, so the callback may end this very operation. The pointers it receives
            // last only until it returns.
            const dt_dns_loopback_browse answer = op->browses.front();
            op->browses.pop_front();
            op->browse (ref, answer.flags, answer.interface_index, answer.error, answer.name.c_str(), answer.type.c_str(),
                        "local.", op->context);
        }
        else if (op->kind == dt_dns_op::Kind::resolve)
        {
            const dt_dns_loopback_resolve answer = op->resolves.front();
            op->resolves.pop_front();
            // No dot is added after the type, so the stored type must carry its own: "Dev" and
            // "_netaudio-arc._udp." give "Dev._netaudio-arc._udp.local.".
            const std::string fullname = answer.name + "." + answer.type + "local.";
            op->resolve (ref, 0, answer.interface_index, answer.error, fullname.c_str(), answer.host_target.c_str(),
                         answer.port, (uint16_t) answer.txt.size(), reinterpret_cast<const uint8_t*> (answer.txt.data()),
                         op->context);
        }
        else
        {
            const dt_dns_loopback_query answer = op->queries.front();
            op->queries.pop_front();
            op->query (ref, answer.flags, answer.interface_index, answer.error, answer.host.c_str(), DT_DNS_TYPE_A,
                       DT_DNS_CLASS_IN, (uint16_t) answer.rdata.size(), answer.rdata.data(), 120, op->context);
        }
        return DT_DNS_OK;
    }

    int dtDnsLoopbackSocket (void* context, dt_dns_ref ref)
    {
        dt_dns_op* op = dtDnsLoopbackFind (static_cast<dt_dns_loopback*> (context), ref);
        return op != nullptr ? op->fds[0] : -1;
    }

    // Closes both sockets and drops the answers still queued. An unknown ref is ignored.
    void dtDnsLoopbackEnd (void* context, dt_dns_ref ref)
    {
        auto* loopback = static_cast<dt_dns_loopback*> (context);
        for (auto it = loopback->ops.begin(); it != loopback->ops.end(); ++it)
            if (it->get() == ref)
            {
                ::close ((*it)->fds[0]);
                ::close ((*it)->fds[1]);
                // Erasing invalidates the iterator, so the loop must stop here.
                loopback->ops.erase (it);
                return;
            }
    }
}

dt_dns_loopback* dt_dns_loopback_new()
{
    auto* loopback = new dt_dns_loopback();
    // The service carries the loopback as its context and lives inside it, so it must not be used
    // after dt_dns_loopback_delete.
    loopback->service = { loopback,           dtDnsLoopbackBrowse,  dtDnsLoopbackResolve, dtDnsLoopbackQuery,
                          dtDnsLoopbackReconfirm, dtDnsLoopbackProcess, dtDnsLoopbackSocket, dtDnsLoopbackEnd };
    return loopback;
}

void dt_dns_loopback_delete (dt_dns_loopback* loopback)
{
    if (loopback == nullptr)
        return;
    // Each pass removes the front operation, so the loop ends with all sockets closed.
    while (! loopback->ops.empty())
        dtDnsLoopbackEnd (loopback, loopback->ops.front().get());
    delete loopback;
}

const dt_dns_service* dt_dns_loopback_service (dt_dns_loopback* loopback)
{
    return loopback != nullptr ? &loopback->service : nullptr;
}

// Reaches resolves started from now on, each with its own copy; one already running needs
// dt_dns_loopback_push_resolve.
void dt_dns_loopback_add_service (dt_dns_loopback* loopback, const dt_dns_loopback_resolve& answer)
{
    loopback->services.push_back (answer);
}

void dt_dns_loopback_add_host (dt_dns_loopback* loopback, const dt_dns_loopback_query& answer)
{
    loopback->hosts.push_back (answer);
}

// Answers how many running browses took the answer. It is not stored: with 0 it is gone, and a
// browse started later will not see it.
int dt_dns_loopback_push_browse (dt_dns_loopback* loopback, const dt_dns_loopback_browse& answer)
{
    int taken = 0;
    for (const auto& op : loopback->ops)
        if (dtDnsLoopbackMatchesBrowse (op.get(), answer))
        {
            op->browses.push_back (answer);
            dtDnsLoopbackSignal (op.get());
            ++taken;
        }
    return taken;
}

int dt_dns_loopback_push_resolve (dt_dns_loopback* loopback, const dt_dns_loopback_resolve& answer)
{
    int taken = 0;
    for (const auto& op : loopback->ops)
        if (dtDnsLoopbackMatchesResolve (op.get(), answer))
        {
            op->resolves.push_back (answer);
            dtDnsLoopbackSignal (op.get());
            ++taken;
        }
    return taken;
}

int dt_dns_loopback_push_query (dt_dns_loopback* loopback, const dt_dns_loopback_query& answer)
{
    int taken = 0;
    for (const auto& op : loopback->ops)
        if (dtDnsLoopbackMatchesQuery (op.get(), answer))
        {
            op->queries.push_back (answer);
            dtDnsLoopbackSignal (op.get());
            ++taken;
        }
    return taken;
}

// A second call before the next start replaces the error, and DT_DNS_OK cancels it.
void dt_dns_loopback_fail_next_start (dt_dns_loopback* loopback, dt_dns_error error)
{
    loopback->failNext = error;
}

// Operations started and not yet ended; back at 0 once the library has ended them all.
int dt_dns_loopback_live (const dt_dns_loopback* loopback)
{
    return loopback != nullptr ? (int) loopback->ops.size() : 0;
}

// Counts successful starts over the loopback's life; ending an operation does not lower it.
int dt_dns_loopback_started (const dt_dns_loopback* loopback)
{
    return loopback != nullptr ? loopback->started : 0;
}

uint32_t dt_dns_loopback_last_query_flags (const dt_dns_loopback* loopback)
{
    return loopback != nullptr ? loopback->lastQueryFlags : 0;
}
