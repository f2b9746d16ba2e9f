#pragma once

// The socket set of a library event loop: per list (0 read, 1 write, 2 exception) the
// handlers of its sockets, one per socket, and the watched sockets ready to be copied
// into the caller's socket list (`aud_fd_list`) for its wait.
//
// A socket is watched whatever its descriptor's number. A list watches at most
// AUD_SOCKET_SET_CAPACITY sockets; a handler beyond that is kept but not watched (a
// diagnostic line says so) until a watched one goes: the first unwatched handler of the
// list then takes the place.
//
// Handlers may add, replace or remove handlers, their own included, while they run:
// such changes take effect at `aud_socket_set_cleanup`, and a removed handler is not
// called again in the same pass. Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_fd_list.h"
#include "dante/library/aud/aud_list.h"
#include "dante/library/aud/aud_socket.h"

#include <cstdint>

struct aud_event_loop;
struct aud_loop_stats;

constexpr unsigned AUD_SOCKET_LIST_READ      = 0;
constexpr unsigned AUD_SOCKET_LIST_WRITE     = 1;
constexpr unsigned AUD_SOCKET_LIST_EXCEPTION = 2;
constexpr unsigned AUD_SOCKET_LIST_COUNT     = 3;
constexpr uint32_t AUD_SOCKET_SET_CAPACITY   = AUD_FD_LIST_CAPACITY;

/** Handler modes of `aud_socket_set_handler`. */
constexpr int AUD_HANDLER_SET        = 0;   // install or replace; a null callback removes
constexpr int AUD_HANDLER_MUST_EXIST = 1;   // replace or remove; NOTFOUND when absent
constexpr int AUD_HANDLER_MUST_NOT_EXIST = 2;   // install; ALREADY when present

/** Handler states. */
constexpr int AUD_HANDLER_ACTIVE  = 0;
constexpr int AUD_HANDLER_ADDED   = 1;   // added during a dispatch, active after cleanup
constexpr int AUD_HANDLER_REMOVED = 2;   // removed during a dispatch, freed at cleanup

/** Called as (0, socket, list index, context) when the socket is ready. */
using aud_socket_callback = void (*) (int flags, aud_socket socket, unsigned list_index, void* context);

struct aud_socket_set;

struct aud_socket_handler
{
    aud_socket_set* set;
    aud_socket socket;
    unsigned list_index;
    int state;
    aud_socket_callback callback;
    void* context;
    aud_list_node node;
};

struct aud_socket_set
{
    aud_list handlers[AUD_SOCKET_LIST_COUNT];
    aud_fd_list watched[AUD_SOCKET_LIST_COUNT];   // per list, in the order they were added
    bool dispatching;
    uint32_t changed;           // bit n: list n changed since last copied
    uint32_t pending_cleanup;   // bit n: list n has changes waiting for cleanup
    aud_event_loop* loop;
};

aud_error aud_socket_set_new (aud_event_loop* loop, aud_socket_set** set);

/** INVALIDSTATE while dispatching. */
aud_error aud_socket_set_delete (aud_socket_set* set);

/** Installs, replaces or removes the handler of one socket in one list of the loop's
    set (modes above). INVALIDPARAMETER for a null loop, a list index of 3 or more or
    a negative socket (which no wait could watch); INVALIDSTATE while the loop's change callback runs. Every change marks the
    list changed and notifies the loop (bit 2). */
aud_error aud_socket_set_handler (aud_event_loop* loop, aud_socket socket, unsigned list_index,
                                  aud_socket_callback callback, void* context, int mode);

/** Adds the list's watched sockets to the caller's list (no duplicates, at most
    AUD_FD_LIST_CAPACITY) and raises `*nfds` (when given) to the highest descriptor plus
    one; clears the list's changed bit. */
aud_error aud_socket_set_get_fdset (aud_event_loop* loop, unsigned list_index, aud_fd_list* target, int* nfds);

/** Runs the handlers of the list's sockets that are in `ready` (each socket is taken
    out of `ready` before its handler runs). INVALIDSTATE while the loop's change
    callback runs. */
aud_error aud_socket_set_dispatch (aud_event_loop* loop, unsigned list_index, aud_fd_list* ready, aud_loop_stats* stats);

/** Completes the removals and additions made while dispatching. */
aud_error aud_socket_set_cleanup (aud_event_loop* loop);

/** Drops a socket that is not an open descriptor: one diagnostic line, then its
    handlers in every list are removed (deferred to cleanup while dispatching), so that
    the next wait serves the others. NOTFOUND when it had no handler. */
aud_error aud_socket_set_drop_socket (aud_event_loop* loop, aud_socket socket);

/** Removes every handler (deferred to cleanup while dispatching). */
aud_error aud_socket_set_clear (aud_socket_set* set);

/** The handler of a socket in a list (any state), or null. */
aud_socket_handler* aud_socket_set_find (aud_socket_set* set, aud_socket socket, unsigned list_index);
