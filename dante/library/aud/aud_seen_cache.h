#pragma once

// The duplicate filter of the control-and-monitoring channels: a ring of recently seen
// messages, each remembered with the networks it arrived on. A message counts as seen
// when the same key (and source, when given) arrived within the validity window.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_time.h"

#include <cstdint>

/** Networks (interfaces) whose sender address an entry remembers. */
constexpr int AUD_SEEN_NETWORKS = 2;

/** A message's source: the 8-byte device identifier and the process on it. */
struct aud_seen_source
{
    uint8_t id[8];
    uint16_t process;
};

struct aud_seen_entry
{
    uint16_t key;
    aud_seen_source source;
    uint32_t networks;   // bit n: seen on network n
    aud_sockaddr senders[AUD_SEEN_NETWORKS];
    aud_time created;
};

struct aud_seen_cache
{
    uint32_t capacity;
    uint32_t next;
    int32_t window_seconds;
    aud_seen_entry* entries;
};

/** INVALIDPARAMETER for a capacity of 0. */
aud_error aud_seen_cache_new (uint32_t capacity, int32_t window_seconds, aud_seen_cache** cache);
void aud_seen_cache_delete (aud_seen_cache* cache);

/** 1 for a new message (remembered in the ring), 0 for a duplicate (the network and
    its sender added to the entry). A network index of 32 or more always counts as new
    and is not remembered. */
int aud_seen_cache_check (aud_seen_cache* cache, uint16_t key, const aud_seen_source* source,
                          unsigned network, const aud_sockaddr* sender, const aud_time* now);
