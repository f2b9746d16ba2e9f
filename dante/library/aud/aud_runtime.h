#pragma once
// The event runtime of a library environment: hands the caller the sockets to wait on
// and the longest wait, and runs the ready socket handlers, the due timers and the
// deferred calls after the caller's wait (`aud_fdsets_wait`).
//
// The caller owns the wait and its thread; every library callback runs inside
// `aud_runtime_process_fdsets`, which refuses to be entered again from one of them.
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_fd_list.h"
#include "dante/library/aud/aud_time.h"

#include <cstdint>

/** The socket sets of one wait: lists of descriptors, whatever their numbers. `count`
    is one more than the highest descriptor in either set (0: no socket). `invalid`
    holds what the wait found not to be an open descriptor. */
struct aud_fdsets
{
    uint32_t count;
    aud_fd_list read;
    aud_fd_list write;
    aud_fd_list invalid;
};

/** Sets that `aud_fdsets_add` fills: at most this many sockets. */
constexpr uint32_t AUD_FDSETS_CAPACITY = AUD_FD_LIST_CAPACITY;
/** The longest wait the runtime asks for, in seconds. */
constexpr int32_t AUD_RUNTIME_MAX_WAIT = 60;

struct aud_runtime
{
    aud_env* env;
    aud_event_loop* loop;
    bool busy;
};

/** Uses the environment's event loop, or makes one and hands it to the environment.
    INVALIDPARAMETER for null arguments, NOMEMORY. */
aud_error aud_runtime_new (aud_env* env, aud_runtime** runtime);
/** Frees the runtime; the event loop stays with its environment. */
void aud_runtime_delete (aud_runtime* runtime);
/** Adds the loop's read and write sockets to `sets` (when given, which must be cleared
    by the caller first) and gives the time until the next timer, at most 60 s and 0
    when one is due or a deferred call waits. */
aud_error aud_runtime_get_fdsets (aud_runtime* runtime, aud_fdsets* sets, aud_time* timeout);
/** Runs the handlers of the sockets the wait reported ready (none when `sets` is null),
    then the due timers, then the deferred calls; answers the first timer error. A
    socket the wait found not open is logged and its handlers removed first: a stale
    descriptor would otherwise come back in every wait.
    INVALIDSTATE when entered from a callback or without an event loop. */
aud_error aud_runtime_process_fdsets (aud_runtime* runtime, aud_fdsets* sets);
/** Adds a socket to the read set unless it is there already; one beyond a full set
    (AUD_FDSETS_CAPACITY other sockets) is not added (RANGE). */
aud_error aud_fdsets_add (aud_fdsets* sets, int socket);
/** Empties both sets. */
void aud_fdsets_clear (aud_fdsets* sets);
/** Waits with `poll` at most `timeout_ms` for a socket of the sets to be ready and
    leaves only the ready ones in them, as `select` would (`aud_fd_lists_poll`): the
    number ready, 0 when the time ran out, -1 with `errno` set when the wait failed. A
    socket that is not an open descriptor fails nothing: it goes to `invalid`, for
    `aud_runtime_process_fdsets` to drop, and the others are served. */
int aud_fdsets_wait (aud_fdsets* sets, int timeout_ms);
