/*
 * Drives an environment's event loop around a wait that the caller performs. In one round the
 * caller clears the sets, has them filled from the loop together with a timeout, waits on them and
 * passes them back for processing. The sets carry the state between these steps: descriptors to
 * watch before the wait, ready and invalid ones after it. The runtime only borrows its environment
 * and loop, so deleting it touches neither.
 */
#include "dante/library/aud/aud_runtime.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_socket_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

aud_error aud_runtime_new (aud_env* env, aud_runtime** runtime)
{
    if (env == nullptr || runtime == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_runtime*> (std::calloc (1, sizeof (aud_runtime)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->env = env;
    created->loop = aud_env_get_event_loop (env);
    if (created->loop == nullptr)
    {
        aud_event_loop* loop = nullptr;
        if (aud_event_loop_new (&loop) != AUD_SUCCESS)
        {
            std::free (created);
            return AUD_ERR_NOMEMORY;
        }
        const aud_error handed = aud_env_set_event_loop (env, loop);
        if (handed != AUD_SUCCESS)
        {
            // The environment did not take the loop, so it is still owned here and has to go along
            // with the runtime.
            aud_event_loop_delete (loop);
            std::free (created);
            return handed;
        }
        created->loop = loop;
    }
    *runtime = created;
    return AUD_SUCCESS;
}

void aud_runtime_delete (aud_runtime* runtime)
{
    std::free (runtime);
}

aud_error aud_runtime_get_fdsets (aud_runtime* runtime, aud_fdsets* sets, aud_time* timeout)
{
    if (runtime == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (runtime->loop == nullptr)
        return AUD_ERR_INVALIDSTATE;
    if (sets != nullptr)
    {
        // Starts from the current count so that sockets put in earlier through `aud_fdsets_add`
        // are taken into account.
        int nfds = (int) sets->count;
        aud_socket_set_get_fdset (runtime->loop, AUD_SOCKET_LIST_READ, &sets->read, &nfds);
        aud_socket_set_get_fdset (runtime->loop, AUD_SOCKET_LIST_WRITE, &sets->write, &nfds);
        sets->count = (uint32_t) std::max (nfds, 0);
    }
    if (timeout != nullptr)
    {
        aud_time now {};
        aud_time_now (&now);
        // The cap goes in first as the latest deadline, which the loop may bring forward: with now
        // at 100 s it starts at 160 s, and a timer due at 130 s gives a wait of 30 s. A deadline
        // at or before now gives zero rather than a negative time.
        aud_time deadline = now;
        const aud_time longest { AUD_RUNTIME_MAX_WAIT, 0 };
        aud_time_add (&deadline, &longest);
        aud_event_loop_next_deadline (runtime->loop, &deadline);
        if (aud_time_compare (deadline, now) <= 0)
            *timeout = aud_time { 0, 0 };
        else
            *timeout = aud_time_sub (deadline, now);
    }
    return AUD_SUCCESS;
}

aud_error aud_runtime_process_fdsets (aud_runtime* runtime, aud_fdsets* sets)
{
    if (runtime == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (runtime->busy || runtime->loop == nullptr)
        return AUD_ERR_INVALIDSTATE;
    // Held until the deferred calls are done, so a callback that enters again gets INVALIDSTATE.
    // The flag is written once more at the end, so a callback must not delete this runtime.
    runtime->busy = true;
    aud_event_loop* loop = runtime->loop;
    if (sets != nullptr)
    {
        // The second bound stops the walk at the list's capacity, whatever `count` says.
        for (uint32_t i = 0; i < sets->invalid.count && i < AUD_FD_LIST_CAPACITY; ++i)
            aud_socket_set_drop_socket (loop, sets->invalid.sockets[i]);
        aud_fd_list_clear (&sets->invalid);
        aud_socket_set_dispatch (loop, AUD_SOCKET_LIST_READ, &sets->read, nullptr);
        aud_socket_set_dispatch (loop, AUD_SOCKET_LIST_WRITE, &sets->write, nullptr);
        aud_socket_set_cleanup (loop);
    }
    aud_time now {};
    aud_time_now (&now);
    // A timer error is kept for the return value and does not hold back the deferred calls.
    const aud_error result = aud_event_loop_process_timers (loop, &now, nullptr);
    aud_event_loop_run_deferred (loop, nullptr);
    runtime->busy = false;
    return result;
}

aud_error aud_fdsets_add (aud_fdsets* sets, int socket)
{
    if (sets == nullptr || socket < 0)
        return AUD_ERR_INVALIDPARAMETER;
    const aud_error added = aud_fd_list_add (&sets->read, socket);
    if (added != AUD_SUCCESS)
        return added;
    // Descriptor 7 raises the count to at least 8; a lower descriptor leaves a higher count alone.
    sets->count = std::max (sets->count, (uint32_t) socket + 1);
    return AUD_SUCCESS;
}

void aud_fdsets_clear (aud_fdsets* sets)
{
    if (sets == nullptr)
        return;
    sets->count = 0;
    aud_fd_list_clear (&sets->read);
    aud_fd_list_clear (&sets->write);
    aud_fd_list_clear (&sets->invalid);
}

int aud_fdsets_wait (aud_fdsets* sets, int timeout_ms)
{
    if (sets == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    // Entries of an earlier wait are removed so that processing drops only what this wait reports.
    aud_fd_list_clear (&sets->invalid);
    return aud_fd_lists_poll_dropping (&sets->read, &sets->write, nullptr, timeout_ms, &sets->invalid);
}
