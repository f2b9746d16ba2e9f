/*
 * Links and unlinks nodes that live inside their owners' records; nothing is allocated or freed
 * here. Both push functions go through aud_list_insert_after, which calls aud_list_remove first,
 * so a node can move between lists in one call. Lists and nodes must be initialised before use,
 * because removal reads the node's list pointer.
 */
#include "dante/library/aud/aud_list.h"

void aud_list_init (aud_list* list)
{
    list->count = 0;
    list->head = nullptr;
    list->tail = nullptr;
}

void aud_list_node_init (aud_list_node* node, void* owner)
{
    node->owner = owner;
    node->list = nullptr;
    node->next = nullptr;
    node->prev = nullptr;
}

aud_list_node* aud_list_remove (aud_list_node* node)
{
    if (node == nullptr || node->list == nullptr)
        return nullptr;
    aud_list* list = node->list;
    aud_list_node* prev = node->prev;
    if (prev != nullptr)
        prev->next = node->next;
    else
        list->head = node->next;
    if (node->next != nullptr)
        node->next->prev = prev;
    else
        list->tail = prev;
    --list->count;
    node->list = nullptr;
    node->next = nullptr;
    node->prev = nullptr;
    return prev;
}

// An `after` that is on another list or on none is treated like null, and the node goes to the
// head.
void aud_list_insert_after (aud_list* list, aud_list_node* after, aud_list_node* node)
{
    if (list == nullptr || node == nullptr || after == node)
        return;
    // Must come before the neighbours are read, since unlinking can change after->next or the
    // head.
    aud_list_remove (node);
    if (after == nullptr || after->list != list)
    {
        node->next = list->head;
        node->prev = nullptr;
        if (list->head != nullptr)
            list->head->prev = node;
        else
            list->tail = node;
        list->head = node;
    }
    else
    {
        node->prev = after;
        node->next = after->next;
        if (after->next != nullptr)
            after->next->prev = node;
        else
            list->tail = node;
        after->next = node;
    }
    node->list = list;
    ++list->count;
}

void aud_list_push_front (aud_list* list, aud_list_node* node)
{
    aud_list_insert_after (list, nullptr, node);
}

void aud_list_push_back (aud_list* list, aud_list_node* node)
{
    if (list == nullptr || node == nullptr)
        return;
    // Already last: going on would only unlink the node and put it back.
    if (node->list == list && node == list->tail)
        return;
    aud_list_remove (node);
    aud_list_insert_after (list, list->tail, node);
}
