/*
 * Manages two fixed-capacity containers that never grow after creation. The slot table hands out
 * stable indices and finds free slots by scanning their flags, while the pair array keeps its live
 * entries packed at the front and moves them on removal. In both, `in_use` must match the entries
 * actually taken, so changes should go through these functions. Neither does any locking.
 */
#include "dante/library/aud/aud_slot_table.h"

#include <cstdlib>

aud_error aud_slot_table_init (aud_slot_table* table, uint32_t capacity)
{
    if (table == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The fields are reset before anything can fail, so the table can be destroyed after either
    // outcome. It must not hold slots already, because the old pointer is overwritten without
    // being freed.
    table->capacity = 0;
    table->in_use = 0;
    table->slots = nullptr;
    if (capacity == 0)
        return AUD_SUCCESS;
    table->slots = static_cast<aud_slot*> (std::calloc (capacity, sizeof (aud_slot)));
    if (table->slots == nullptr)
        return AUD_ERR_NOMEMORY;
    // Set only once the slots exist, so a nonzero capacity implies a slot array.
    table->capacity = capacity;
    return AUD_SUCCESS;
}

void aud_slot_table_destroy (aud_slot_table* table)
{
    if (table == nullptr)
        return;
    std::free (table->slots);
    table->slots = nullptr;
    table->capacity = 0;
    table->in_use = 0;
}

aud_error aud_slot_table_acquire (aud_slot_table* table, uint32_t* slot)
{
    if (table == nullptr || slot == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (table->capacity == 0 || table->slots == nullptr)
        return AUD_ERR_NOTFOUND;
    // The scan starts at 0, so the lowest free index is reused first: with 0 and 2 taken, the
    // caller gets 1.
    for (uint32_t i = 0; i < table->capacity; ++i)
    {
        if (! table->slots[i].in_use)
        {
            table->slots[i].in_use = true;
            ++table->in_use;
            *slot = i;
            return AUD_SUCCESS;
        }
    }
    return AUD_ERR_NOBUFS;
}

aud_error aud_slot_table_release (aud_slot_table* table, uint32_t slot)
{
    if (table == nullptr || slot >= table->capacity)
        return AUD_ERR_INVALIDPARAMETER;
    if (! table->slots[slot].in_use)
        return AUD_ERR_NOTFOUND;
    // Clears `data` along with the flag, so the next holder starts with a null pointer. What it
    // pointed to is not freed here.
    table->slots[slot] = {};
    --table->in_use;
    return AUD_SUCCESS;
}

aud_error aud_pair_array_new (uint32_t capacity, aud_pair_array** array)
{
    if (array == nullptr || capacity == 0)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_pair_array*> (std::calloc (1, sizeof (aud_pair_array)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->entries = static_cast<aud_pair*> (std::calloc (capacity, sizeof (aud_pair)));
    if (created->entries == nullptr)
    {
        std::free (created);
        return AUD_ERR_NOMEMORY;
    }
    created->capacity = capacity;
    *array = created;
    return AUD_SUCCESS;
}

aud_error aud_pair_array_delete (aud_pair_array* array)
{
    if (array == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (array->in_use != 0)
        return AUD_ERR_INVALIDSTATE;
    std::free (array->entries);
    std::free (array);
    return AUD_SUCCESS;
}

aud_error aud_pair_array_add (aud_pair_array* array, uint32_t first, uint32_t second)
{
    if (array == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (array->in_use >= array->capacity)
        return AUD_ERR_NOBUFS;
    // Appending at `in_use` keeps the live pairs packed. Equal first values are not checked for,
    // so they can coexist, and a lookup gives the one at the lowest index.
    array->entries[array->in_use++] = { first, second };
    return AUD_SUCCESS;
}

aud_pair* aud_pair_array_find (aud_pair_array* array, uint32_t first)
{
    if (array == nullptr)
        return nullptr;
    // The result points into the array itself, so a later removal can put a different pair behind
    // it or clear it.
    for (uint32_t i = 0; i < array->in_use; ++i)
        if (array->entries[i].first == first)
            return &array->entries[i];
    return nullptr;
}

aud_error aud_pair_array_remove (aud_pair_array* array, uint32_t first)
{
    aud_pair* pair = aud_pair_array_find (array, first);
    // The lookup answers null for a null array as well, so `array` is tested again to pick the
    // right code.
    if (pair == nullptr)
        return array == nullptr ? AUD_ERR_INVALIDPARAMETER : AUD_ERR_NOTFOUND;
    *pair = array->entries[--array->in_use];
    // Removing A from A, B, C copies C to index 0, lowers `in_use` to 2 and clears index 2.
    // Removing the last pair copies it onto itself before this clear.
    array->entries[array->in_use] = {};
    return AUD_SUCCESS;
}
