/*
 * Keeps copies of messages in arrival order and hands them out from the front. The deque holds the
 * order while the map finds a waiting message by its key, so the two must change together. A key
 * leaves the map before its entry is popped, or the map would point at a destroyed entry.
 */
#include "net/VUDPWaitingQueue.h"

#include <algorithm>
#include <cstring>

VUDPWaitingQueue::VUDPWaitingQueue (int maximum)
    : maximumCount (std::max (1, maximum))
{
}

int VUDPWaitingQueue::Vadd (const void* data, int length, uint64_t key, uint32_t sender)
{
    const size_t size = length > 0 && data != nullptr ? (size_t) length : 0;
    if (key != 0)
    {
        // A full queue still takes a replacement without dropping anything, since the number of
        // entries stays the same.
        const auto found = byKey.find (key);
        if (found != byKey.end())
        {
            auto& bytes = found->second->bytes;
            found->second->sender = sender;
            bytes.resize (size);
            if (size > 0)
                std::memcpy (bytes.data(), data, size);
            ++replaced;
            return 0;
        }
    }

    int made = 0;
    // Room is made before the new entry goes in: with a maximum of 3 and 3 waiting, one goes and
    // the new message becomes the third.
    while ((int) entries.size() >= maximumCount)
    {
        vdropOldest();
        ++made;
    }
    entries.emplace_back();
    auto& entry = entries.back();
    entry.key = key;
    entry.sender = sender;
    entry.bytes.assign (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    if (key != 0)
        byKey[key] = &entry;
    return made;
}

void VUDPWaitingQueue::vdropOldest()
{
    if (entries.empty())
        return;
    if (entries.front().key != 0)
        byKey.erase (entries.front().key);
    entries.pop_front();
    ++dropped;
}

int VUDPWaitingQueue::VtakeInto (VUDPMessageBatch& batch, int maximum)
{
    int taken = 0;
    while (taken < maximum && ! entries.empty())
    {
        auto& entry = entries.front();
        batch.Vadd (entry.bytes.data(), (int) entry.bytes.size(), entry.sender);
        if (entry.key != 0)
            byKey.erase (entry.key);
        entries.pop_front();
        ++taken;
    }
    if (entries.empty())
    {
        // A flood's queue gives its room back once it has drained.
        std::deque<Entry>().swap (entries);
        byKey = {};
    }
    return taken;
}

int VUDPWaitingQueue::VsetMaximumCount (int count)
{
    maximumCount = std::max (1, count);
    int made = 0;
    // Lowering the count from 10 to 4 with 7 waiting drops the 3 oldest and returns 3.
    while ((int) entries.size() > maximumCount)
    {
        vdropOldest();
        ++made;
    }
    return made;
}
