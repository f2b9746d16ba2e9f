#pragma once

// A socket set of the Dante library: a list of at most AUD_FD_LIST_CAPACITY
// descriptors, each at most once, in the order they were added, whatever their
// numbers. The system's `fd_set` is a bit mask indexed by the descriptor and cannot
// hold one of FD_SETSIZE or more, which a process with a raised open-file limit hands
// out; these lists hold any descriptor, and `aud_fd_lists_poll` waits on them with
// `poll`, leaving in each list what `select` would have left in its set.
//
// A plain value without locks: the thread that owns it uses it. A negative descriptor
// is refused (INVALIDPARAMETER); one beyond a full list is not added (RANGE).

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket.h"

#include <cstdint>

constexpr uint32_t AUD_FD_LIST_CAPACITY = 1024;

struct aud_fd_list
{
    uint32_t count;
    aud_socket sockets[AUD_FD_LIST_CAPACITY];
};

/** Empties the list. */
void aud_fd_list_clear (aud_fd_list* list);

/** True when the socket is in the list. */
bool aud_fd_list_contains (const aud_fd_list* list, aud_socket socket);

/** Appends the socket unless it is there already: SUCCESS either way, RANGE when the
    list holds AUD_FD_LIST_CAPACITY other sockets, INVALIDPARAMETER for a negative one. */
aud_error aud_fd_list_add (aud_fd_list* list, aud_socket socket);

/** Takes the socket out, the later ones moving down; false when it was not there. */
bool aud_fd_list_remove (aud_fd_list* list, aud_socket socket);

/** Waits at most `timeout_ms` (negative: without a bound) until a socket of the lists
    (any of them may be null) is ready, as `select` on the three sets would: the read
    list's sockets are ready on data, a hang-up or an error, the write list's when they
    can be written, hang up or fail, the exception list's on urgent data, a hang-up or
    an error. Each list keeps only its ready sockets; answers how many there are in
    all, 0 when the time ran out. -1 with `errno` set when the wait failed (EINTR) or a
    socket is not an open descriptor (EBADF); the lists are then left as they were. */
int aud_fd_lists_poll (aud_fd_list* read, aud_fd_list* write, aud_fd_list* except, int timeout_ms);

/** As `aud_fd_lists_poll`, except that a socket that is not an open descriptor fails
    nothing: it is added to `invalid` (at most once, up to its capacity) and left out of
    the ready lists, and the other sockets' answers stand. With a null `invalid` it is
    `aud_fd_lists_poll`. */
int aud_fd_lists_poll_dropping (aud_fd_list* read, aud_fd_list* write, aud_fd_list* except, int timeout_ms,
                                aud_fd_list* invalid);
