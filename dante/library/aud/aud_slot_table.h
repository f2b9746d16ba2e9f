#pragma once

// Two small fixed-size tables of the Dante library's clients: a table of slots taken
// and given back by index (the domain and manager clients), and an array of 8-byte
// pairs (the routing devices context).

#include "dante/library/aud/aud_error.h"

#include <cstdint>

struct aud_slot
{
    bool in_use;
    void* data;
};

struct aud_slot_table
{
    uint32_t capacity;
    uint32_t in_use;
    aud_slot* slots;
};

/** A table of `capacity` free slots (0 gives a table without slots). */
aud_error aud_slot_table_init (aud_slot_table* table, uint32_t capacity);
void aud_slot_table_destroy (aud_slot_table* table);

/** Takes the first free slot; NOBUFS when all are in use, NOTFOUND when the table has
    no slots. */
aud_error aud_slot_table_acquire (aud_slot_table* table, uint32_t* slot);

/** Gives a slot back; NOTFOUND when it is not in use. */
aud_error aud_slot_table_release (aud_slot_table* table, uint32_t slot);

struct aud_pair
{
    uint32_t first;
    uint32_t second;
};

struct aud_pair_array
{
    uint32_t in_use;
    uint32_t capacity;
    aud_pair* entries;
};

/** INVALIDPARAMETER for a capacity of 0. */
aud_error aud_pair_array_new (uint32_t capacity, aud_pair_array** array);

/** Refused with INVALIDSTATE while entries are in use. */
aud_error aud_pair_array_delete (aud_pair_array* array);

/** Appends a pair; NOBUFS when full. */
aud_error aud_pair_array_add (aud_pair_array* array, uint32_t first, uint32_t second);

/** Removes the first pair whose first value matches (the last pair takes its place);
    NOTFOUND when none does. */
aud_error aud_pair_array_remove (aud_pair_array* array, uint32_t first);

/** The pair whose first value matches, or null. */
aud_pair* aud_pair_array_find (aud_pair_array* array, uint32_t first);
