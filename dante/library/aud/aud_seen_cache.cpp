/*
 * Recognises repeated messages with a linear search over a fixed ring of entries. A check either
 * merges the arrival into a matching entry that is still within the window, or writes a new entry
 * at `next` and moves that index on. The cache owns its entry array and takes the time from the
 * caller; it does no locking of its own.
 */
#include "dante/library/aud/aud_seen_cache.h"

#include <cstdlib>
#include <cstring>

aud_error aud_seen_cache_new (uint32_t capacity, int32_t window_seconds, aud_seen_cache** cache)
{
    if (cache == nullptr || capacity == 0)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_seen_cache*> (std::calloc (1, sizeof (aud_seen_cache)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->entries = static_cast<aud_seen_entry*> (std::calloc (capacity, sizeof (aud_seen_entry)));
    if (created->entries == nullptr)
    {
        std::free (created);
        return AUD_ERR_NOMEMORY;
    }
    created->capacity = capacity;
    created->window_seconds = window_seconds;
    *cache = created;
    return AUD_SUCCESS;
}

void aud_seen_cache_delete (aud_seen_cache* cache)
{
    if (cache == nullptr)
        return;
    std::free (cache->entries);
    std::free (cache);
}

int aud_seen_cache_check (aud_seen_cache* cache, uint16_t key, const aud_seen_source* source,
                          unsigned network, const aud_sockaddr* sender, const aud_time* now)
{
    // The limit of 32 keeps the shift `1u << network` inside the 32-bit mask.
    if (cache == nullptr || now == nullptr || network >= 32)
        return 1;

    // Stored in a new entry when no source is given; the search then compares the key alone.
    const aud_seen_source noSource {};
    const aud_seen_source& from = source != nullptr ? *source : noSource;
    const aud_time window { cache->window_seconds, 0 };

    for (uint32_t i = 0; i < cache->capacity; ++i)
    {
        aud_seen_entry& entry = cache->entries[i];
        // An empty mask marks a slot never filled, since each stored entry has at least one
        // network bit.
        if (entry.networks == 0 || entry.key != key)
            continue;
        if (source != nullptr && (std::memcmp (entry.source.id, from.id, sizeof (from.id)) != 0 || entry.source.process != from.process))
            continue;
        // With a 5 s window, an entry made at 100 s matches at 104 s but not at 105 s. Duplicates
        // leave `created` alone, so repeats do not extend the window.
        if (aud_time_compare (aud_time_sub (*now, entry.created), window) >= 0)
            continue;

        entry.networks |= 1u << network;
        if (network < (unsigned) AUD_SEEN_NETWORKS && sender != nullptr)
            entry.senders[network] = *sender;
        return 0;
    }

    // The slot at `next` is overwritten even if its window is still open, so the capacity also
    // limits how long a message is remembered. With a capacity of 4, `next` runs 2, 3, 0.
    aud_seen_entry& entry = cache->entries[cache->next];
    std::memset (&entry, 0, sizeof (entry));
    entry.key = key;
    entry.source = from;
    entry.networks = 1u << network;
    if (network < (unsigned) AUD_SEEN_NETWORKS && sender != nullptr)
        entry.senders[network] = *sender;
    entry.created = *now;
    cache->next = (cache->next + 1) % cache->capacity;
    return 1;
}
