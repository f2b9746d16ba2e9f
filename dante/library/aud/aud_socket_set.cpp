/*
 * Keeps the callbacks a loop runs when its sockets become ready, and the socket lists its caller
 * waits on. aud_socket_set_handler records a handler and adds its socket to the watched list,
 * aud_socket_set_get_fdset copies that list out before a wait, and aud_socket_set_dispatch calls
 * the handlers of the sockets the wait returned. While the dispatching flag is set, removals only
 * mark handlers, so a dispatch can walk its list while callbacks change it. aud_socket_set_cleanup
 * must follow the dispatch: until then marked handlers keep their memory and newly added ones are
 * not called.
 */
#include "dante/library/aud/aud_socket_set.h"

#include "dante/library/aud/aud_diag_log.h"
#include "dante/library/aud/aud_event_loop.h"

#include <cstdlib>

namespace
{
    // A full list is logged but not passed on as a failure: the caller keeps the handler, and
    // watchFirstUnwatched can give it a place later.
    void watch (aud_fd_list& list, aud_socket socket)
    {
        if (aud_fd_list_add (&list, socket) == AUD_ERR_RANGE)
            aud_diag_log (AUD_DIAG_ERROR, "aud_socket_set_handler: socket list full (%u sockets), socket %d is not watched\n",
                          (unsigned) AUD_SOCKET_SET_CAPACITY, socket);
    }

    /** After a place in a full list came free: the first handler of the list left
        unwatched for want of room takes it. */
    void watchFirstUnwatched (aud_socket_set* set, unsigned index)
    {
        aud_fd_list& watched = set->watched[index];
        for (aud_list_node* node = set->handlers[index].head; node != nullptr; node = node->next)
        {
            auto* handler = static_cast<aud_socket_handler*> (node->owner);
            // Handlers marked removed are passed over, because cleanup is about to free them and
            // the place would be lost again.
            if (handler->state != AUD_HANDLER_REMOVED && ! aud_fd_list_contains (&watched, handler->socket))
            {
                aud_fd_list_add (&watched, handler->socket);
                set->changed |= 1u << index;
                return;
            }
        }
    }

    void freeHandler (aud_socket_set* set, aud_socket_handler* handler)
    {
        // Index and full state are read first: further down the handler's memory is gone and the
        // count has already dropped.
        const unsigned index = handler->list_index;
        const bool wasFull = set->watched[index].count >= AUD_SOCKET_SET_CAPACITY;
        // Unlinked before the search below, so the handler cannot be picked to fill the place it
        // has just left.
        aud_list_remove (&handler->node);
        const bool wasWatched = aud_fd_list_remove (&set->watched[index], handler->socket);
        std::free (handler);
        // Only a watched handler leaving a full list opens a place; if an unwatched one goes, the
        // watched list stays as it was.
        if (wasFull && wasWatched)
            watchFirstUnwatched (set, index);
    }

    /** Removes a handler now, or marks it for cleanup while the set dispatches. */
    void removeHandler (aud_socket_set* set, aud_socket_handler* handler)
    {
        // A dispatch may be standing on this handler's node or hold it as its next one, so it is
        // only marked here. Its socket stays in the watched list until cleanup frees the handler.
        if (set->dispatching)
        {
            handler->state = AUD_HANDLER_REMOVED;
            set->pending_cleanup |= 1u << handler->list_index;
        }
        else
        {
            freeHandler (set, handler);
        }
    }

    void cleanupList (aud_socket_set* set, unsigned index)
    {
        aud_list_node* node = set->handlers[index].head;
        while (node != nullptr)
        {
            // The node lies inside the handler, so the next pointer has to be read before
            // freeHandler releases both.
            aud_list_node* next = node->next;
            auto* handler = static_cast<aud_socket_handler*> (node->owner);
            if (handler->state == AUD_HANDLER_REMOVED)
            {
                // A socket may have a second, live handler only once this one is gone.
                freeHandler (set, handler);
            }
            else if (handler->state == AUD_HANDLER_ADDED)
            {
                handler->state = AUD_HANDLER_ACTIVE;
            }
            node = next;
        }
    }
}

aud_error aud_socket_set_new (aud_event_loop* loop, aud_socket_set** set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Zeroed memory is the starting state: no dispatch running, no changed or pending bits and
    // watched counts of zero.
    auto* created = static_cast<aud_socket_set*> (std::calloc (1, sizeof (aud_socket_set)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    for (auto& list : created->handlers)
        aud_list_init (&list);
    created->loop = loop;
    *set = created;
    return AUD_SUCCESS;
}

aud_error aud_socket_set_delete (aud_socket_set* set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A running dispatch still reads handler nodes and writes the dispatching flag when it ends,
    // so the set has to outlive it.
    if (set->dispatching)
        return AUD_ERR_INVALIDSTATE;
    for (auto& watched : set->watched)
        aud_fd_list_clear (&watched);   // nothing left to take in as handlers go
    // freeHandler unlinks the head, so the loop advances by reading the head again and touches no
    // freed node.
    for (auto& list : set->handlers)
        while (list.head != nullptr)
            freeHandler (set, static_cast<aud_socket_handler*> (list.head->owner));
    std::free (set);
    return AUD_SUCCESS;
}

// Also returns handlers marked removed, so callers test the state before treating the result as
// live. One socket has at most one handler per list, because aud_socket_set_handler searches here
// before it creates one.
aud_socket_handler* aud_socket_set_find (aud_socket_set* set, aud_socket socket, unsigned list_index)
{
    if (set == nullptr || list_index >= AUD_SOCKET_LIST_COUNT)
        return nullptr;
    for (aud_list_node* node = set->handlers[list_index].head; node != nullptr; node = node->next)
    {
        auto* handler = static_cast<aud_socket_handler*> (node->owner);
        if (handler->socket == socket)
            return handler;
    }
    return nullptr;
}

aud_error aud_socket_set_handler (aud_event_loop* loop, aud_socket socket, unsigned list_index,
                                  aud_socket_callback callback, void* context, int mode)
{
    if (loop == nullptr || loop->sockets == nullptr || list_index >= AUD_SOCKET_LIST_COUNT || socket < 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (loop->in_change_callback)
        return AUD_ERR_INVALIDSTATE;

    aud_socket_set* set = loop->sockets;
    const uint32_t bit = 1u << list_index;
    aud_socket_handler* handler = aud_socket_set_find (set, socket, list_index);

    // A handler waiting to be freed counts as absent, so MUST_EXIST fails and MUST_NOT_EXIST may
    // install. The old entry is revived instead of adding a second one for the same socket. It
    // still has its node, and its socket was never taken off the watched list, so neither is added
    // again. As ADDED it is not called before the next cleanup.
    if (handler != nullptr && handler->state == AUD_HANDLER_REMOVED)
    {
        if (mode == AUD_HANDLER_MUST_EXIST)
            return AUD_ERR_NOTFOUND;
        if (callback == nullptr)
            return AUD_SUCCESS;
        handler->callback = callback;
        handler->context = context;
        handler->state = AUD_HANDLER_ADDED;
        set->pending_cleanup |= bit;
        set->changed |= bit;
        aud_event_loop_notify (loop, AUD_LOOP_CHANGE_SOCKETS);
        return AUD_SUCCESS;
    }

    if (handler != nullptr)
    {
        if (mode == AUD_HANDLER_MUST_NOT_EXIST)
            return AUD_ERR_ALREADY;
        set->changed |= bit;
        if (callback == nullptr)
        {
            removeHandler (set, handler);
        }
        else
        {
            // A replacement works at once and leaves the state alone: if the running dispatch has
            // yet to reach this active handler, it calls the new callback with the new context.
            handler->callback = callback;
            handler->context = context;
        }
        aud_event_loop_notify (loop, AUD_LOOP_CHANGE_SOCKETS);
        return AUD_SUCCESS;
    }

    if (mode == AUD_HANDLER_MUST_EXIST)
        return AUD_ERR_NOTFOUND;
    // Removing a handler that does not exist succeeds without marking the list or notifying the
    // loop.
    if (callback == nullptr)
        return AUD_SUCCESS;

    auto* created = static_cast<aud_socket_handler*> (std::calloc (1, sizeof (aud_socket_handler)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->set = set;
    created->socket = socket;
    created->list_index = list_index;
    created->callback = callback;
    created->context = context;
    aud_list_node_init (&created->node, created);
    // The new node goes to the back of the list, where a running dispatch can still reach it. The
    // ADDED state makes that dispatch skip it, and the pending bit makes cleanup turn it ACTIVE.
    if (set->dispatching)
    {
        created->state = AUD_HANDLER_ADDED;
        set->pending_cleanup |= bit;
    }
    else
    {
        created->state = AUD_HANDLER_ACTIVE;
    }
    // The handler is linked even when the watched list has no room, and the call still returns
    // success.
    aud_list_push_back (&set->handlers[list_index], &created->node);
    watch (set->watched[list_index], socket);
    set->changed |= bit;
    aud_event_loop_notify (loop, AUD_LOOP_CHANGE_SOCKETS);
    return AUD_SUCCESS;
}

aud_error aud_socket_set_get_fdset (aud_event_loop* loop, unsigned list_index, aud_fd_list* target, int* nfds)
{
    if (loop == nullptr || loop->sockets == nullptr || list_index >= AUD_SOCKET_LIST_COUNT || target == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_socket_set* set = loop->sockets;
    const aud_fd_list& watched = set->watched[list_index];
    for (uint32_t i = 0; i < watched.count; ++i)
    {
        const aud_socket socket = watched.sockets[i];
        if (aud_fd_list_add (target, socket) != AUD_SUCCESS)
            continue;
        // The value is only ever raised, so one variable can serve several lists in turn. Starting
        // from 5, socket 3 leaves it at 5 and socket 9 makes it 10. The caller sets the start
        // value.
        if (nfds != nullptr && socket + 1 > *nfds)
            *nfds = socket + 1;
    }
    set->changed &= ~(1u << list_index);
    return AUD_SUCCESS;
}

aud_error aud_socket_set_dispatch (aud_event_loop* loop, unsigned list_index, aud_fd_list* ready, aud_loop_stats* stats)
{
    if (loop == nullptr || loop->sockets == nullptr || list_index >= AUD_SOCKET_LIST_COUNT)
        return AUD_ERR_INVALIDPARAMETER;
    if (loop->in_change_callback)
        return AUD_ERR_INVALIDSTATE;
    if (ready == nullptr)
        return AUD_SUCCESS;

    aud_socket_set* set = loop->sockets;
    // The earlier value is restored at the end, so a dispatch started from within a callback does
    // not clear the flag for the outer one, which still needs its nodes kept.
    const bool wasDispatching = set->dispatching;
    set->dispatching = true;
    aud_list_node* node = set->handlers[list_index].head;
    while (node != nullptr)
    {
        // Handlers are never freed during the dispatch, so the next node stays valid.
        aud_list_node* next = node->next;
        auto* handler = static_cast<aud_socket_handler*> (node->owner);
        const aud_socket socket = handler->socket;
        // The state is tested first, so the socket of an added or removed handler stays in the
        // ready list. Taking the socket out before the call keeps a nested dispatch on the same
        // list from running it twice.
        if (handler->state == AUD_HANDLER_ACTIVE && aud_fd_list_remove (ready, socket))
        {
            handler->callback (0, socket, list_index, handler->context);
            if (stats != nullptr)
            {
                ++stats->sockets_handled;
                ++stats->list_handled[list_index];
            }
        }
        node = next;
    }
    set->dispatching = wasDispatching;
    return AUD_SUCCESS;
}

aud_error aud_socket_set_cleanup (aud_event_loop* loop)
{
    if (loop == nullptr || loop->sockets == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_socket_set* set = loop->sockets;
    if (set->dispatching)
        return AUD_SUCCESS;   // removals stay pending until the dispatch ends
    // Only lists with a pending bit are walked. With pending_cleanup at 5 (binary 101), lists 0
    // and 2 are settled and list 1 is skipped.
    for (unsigned i = 0; i < AUD_SOCKET_LIST_COUNT; ++i)
        if ((set->pending_cleanup & (1u << i)) != 0)
            cleanupList (set, i);
    set->pending_cleanup = 0;
    return AUD_SUCCESS;
}

aud_error aud_socket_set_drop_socket (aud_event_loop* loop, aud_socket socket)
{
    if (loop == nullptr || loop->sockets == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_socket_set* set = loop->sockets;
    bool found = false;
    for (unsigned i = 0; i < AUD_SOCKET_LIST_COUNT; ++i)
    {
        aud_socket_handler* handler = aud_socket_set_find (set, socket, i);
        // A handler already marked removed does not count, so dropping the same socket twice
        // within one dispatch answers NOTFOUND the second time.
        if (handler == nullptr || handler->state == AUD_HANDLER_REMOVED)
            continue;
        if (! found)
            aud_diag_log (AUD_DIAG_ERROR, "aud_socket_set: socket %d is not an open descriptor, its handlers are removed\n", socket);
        found = true;
        removeHandler (set, handler);
        // The list is marked changed, but unlike aud_socket_set_handler this function does not
        // notify the loop.
        set->changed |= 1u << i;
    }
    return found ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error aud_socket_set_clear (aud_socket_set* set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    for (unsigned i = 0; i < AUD_SOCKET_LIST_COUNT; ++i)
    {
        aud_list_node* node = set->handlers[i].head;
        while (node != nullptr)
        {
            aud_list_node* next = node->next;
            auto* handler = static_cast<aud_socket_handler*> (node->owner);
            // Outside a dispatch this frees the handler, and an unwatched one may briefly move up
            // into its place before the walk reaches and frees it too.
            if (handler->state != AUD_HANDLER_REMOVED)
                removeHandler (set, handler);
            node = next;
        }
    }
    // With three lists this is 8 - 1 = 7, which sets bits 0, 1 and 2. The lists are marked and the
    // loop is notified even if the set was already empty.
    set->changed |= (1u << AUD_SOCKET_LIST_COUNT) - 1;
    if (set->loop != nullptr)
        aud_event_loop_notify (set->loop, AUD_LOOP_CHANGE_SOCKETS);
    return AUD_SUCCESS;
}
