#include "dante/library/aud/aud_fd_list.h"

#include <cerrno>
#include <poll.h>

namespace
{
    constexpr unsigned listCount = 3;

    /** What `poll` asks for and what counts as ready, per list (read, write, exception). */
    constexpr short askedFor[listCount] = { POLLIN, POLLOUT, POLLPRI };
    constexpr short readyOn[listCount]  = { POLLIN | POLLHUP | POLLERR,
                                            POLLOUT | POLLHUP | POLLERR,
                                            POLLPRI | POLLHUP | POLLERR };
}

void aud_fd_list_clear (aud_fd_list* list)
{
    if (list != nullptr)
        list->count = 0;
}

bool aud_fd_list_contains (const aud_fd_list* list, aud_socket socket)
{
    if (list == nullptr)
        return false;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->sockets[i] == socket)
            return true;
    return false;
}

aud_error aud_fd_list_add (aud_fd_list* list, aud_socket socket)
{
    if (list == nullptr || socket < 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (aud_fd_list_contains (list, socket))
        return AUD_SUCCESS;
    if (list->count >= AUD_FD_LIST_CAPACITY)
        return AUD_ERR_RANGE;
    list->sockets[list->count++] = socket;
    return AUD_SUCCESS;
}

bool aud_fd_list_remove (aud_fd_list* list, aud_socket socket)
{
    if (list == nullptr)
        return false;
    for (uint32_t i = 0; i < list->count; ++i)
    {
        if (list->sockets[i] != socket)
            continue;
        for (uint32_t j = i + 1; j < list->count; ++j)
            list->sockets[j - 1] = list->sockets[j];
        --list->count;
        return true;
    }
    return false;
}

int aud_fd_lists_poll (aud_fd_list* read, aud_fd_list* write, aud_fd_list* except, int timeout_ms)
{
    return aud_fd_lists_poll_dropping (read, write, except, timeout_ms, nullptr);
}

int aud_fd_lists_poll_dropping (aud_fd_list* read, aud_fd_list* write, aud_fd_list* except, int timeout_ms,
                                aud_fd_list* invalid)
{
    aud_fd_list* const lists[listCount] = { read, write, except };

    // One entry per socket and list, in list order: a socket in two lists is asked
    // about twice, and each list learns its own answer.
    pollfd entries[listCount * AUD_FD_LIST_CAPACITY];
    nfds_t used = 0;
    for (unsigned l = 0; l < listCount; ++l)
        if (lists[l] != nullptr)
            for (uint32_t i = 0; i < lists[l]->count && i < AUD_FD_LIST_CAPACITY; ++i)
                entries[used++] = pollfd { lists[l]->sockets[i], askedFor[l], 0 };

    const int polled = ::poll (entries, used, timeout_ms < 0 ? -1 : timeout_ms);
    if (polled < 0)
        return -1;
    for (nfds_t e = 0; e < used; ++e)
    {
        if ((entries[e].revents & POLLNVAL) == 0)
            continue;
        if (invalid == nullptr)
        {
            errno = EBADF;   // what `select` answers for a descriptor that is not open
            return -1;
        }
        // `poll` names the bad entry: the others' answers stand, and it is not ready.
        aud_fd_list_add (invalid, entries[e].fd);
        entries[e].revents = 0;
    }

    int ready = 0;
    nfds_t e = 0;
    for (unsigned l = 0; l < listCount; ++l)
    {
        aud_fd_list* list = lists[l];
        if (list == nullptr)
            continue;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list->count && i < AUD_FD_LIST_CAPACITY; ++i, ++e)
            if ((entries[e].revents & readyOn[l]) != 0)
                list->sockets[kept++] = list->sockets[i];
        list->count = kept;
        ready += (int) kept;
    }
    return ready;
}
