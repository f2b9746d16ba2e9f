#pragma once

#include "net/VUDPMessageBatch.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

/**
    The messages a UDP server holds while every processor of its pool is busy, oldest
    first, with a fixed upper count.

    A message keeps its sender's address with it. It may carry a key (not 0) that its
    owner gives, naming what it is about (the device that sent a heartbeat): a message
    whose key is already waiting replaces the waiting one's bytes and sender in its
    place, so a device announcing itself again while the pool
    is busy keeps one heartbeat waiting, the newest. A message without a key (0) is
    never replaced. Past the upper count the oldest waiting message goes, and is counted.

    Not locked: the server calls it under its pool lock.
*/
class VUDPWaitingQueue
{
public:
    explicit VUDPWaitingQueue (int maximumCount = 4096);

    /** Adds a copy of the message from `sender` (or replaces the waiting one of the same
        key). Returns how many waiting messages went to make room (0 or 1). */
    int Vadd (const void* data, int length, uint64_t key, uint32_t sender = 0);

    /** Moves up to `maximum` of the oldest messages into `batch`, in their order, each
        with its sender; returns how many. */
    int VtakeInto (VUDPMessageBatch& batch, int maximum);

    int Vsize() const noexcept                 { return (int) entries.size(); }
    bool VisEmpty() const noexcept             { return entries.empty(); }
    int VgetMaximumCount() const noexcept      { return maximumCount; }
    /** Changes the upper count; the oldest go at once when more are waiting. Returns
        how many went. */
    int VsetMaximumCount (int count);
    /** Messages dropped to make room since the queue was made. */
    int64_t VgetDroppedCount() const noexcept  { return dropped; }
    /** Messages that replaced a waiting one of the same key since the queue was made. */
    int64_t VgetReplacedCount() const noexcept { return replaced; }

private:
    struct Entry
    {
        uint64_t key = 0;
        uint32_t sender = 0;
        std::vector<uint8_t> bytes;
    };

    void vdropOldest();

    int maximumCount;
    std::deque<Entry> entries;
    // Pointers into `entries` stay valid while entries are added at the back and taken
    // from the front, which is all the queue does.
    std::unordered_map<uint64_t, Entry*> byKey;
    int64_t dropped = 0;
    int64_t replaced = 0;
};
