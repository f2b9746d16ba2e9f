#pragma once

// An intrusive doubly-linked list: the record embeds its node, and the node knows the
// record (its owner) and the list it is on. A node is on at most one list; every insert
// first takes it off wherever it is, and removing a node that is on no list does
// nothing.

#include <cstdint>

struct aud_list;

struct aud_list_node
{
    void* owner;
    aud_list* list;
    aud_list_node* next;
    aud_list_node* prev;
};

struct aud_list
{
    uint32_t count;
    aud_list_node* head;
    aud_list_node* tail;
};

void aud_list_init (aud_list* list);
void aud_list_node_init (aud_list_node* node, void* owner);

void aud_list_push_front (aud_list* list, aud_list_node* node);
void aud_list_push_back (aud_list* list, aud_list_node* node);

/** Inserts after `after` (which must be on the list), or at the head when it is null. */
void aud_list_insert_after (aud_list* list, aud_list_node* after, aud_list_node* node);

/** Unlinks the node; returns the node that preceded it (null at the head or when the
    node was on no list). */
aud_list_node* aud_list_remove (aud_list_node* node);
