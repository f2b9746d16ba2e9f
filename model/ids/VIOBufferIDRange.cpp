/*
 * Tracks taken IDs as flags indexed by distance from the first ID. Taking moves the hint up past
 * taken flags and releasing pulls it down, so a search can start at the hint and still find the
 * lowest free ID.
 */
#include "model/ids/VIOBufferIDRange.h"

VIOBufferIDRange::VIOBufferIDRange (uint16_t firstID, uint32_t idCount)
    : first (firstID),
      count (idCount > 65536u ? 65536u : idCount),
      taken (count, false)
{
}

bool VIOBufferIDRange::VcontainsID (uint16_t id) const noexcept
{
    // The subtraction wraps, so one comparison covers both ends: with first 0xFFFE and count 4, ID
    // 1 has index 3 and is inside, while 0xFFFD has index 65535 and is outside.
    return indexOf (id) < count;
}

bool VIOBufferIDRange::VisTaken (uint16_t id) const noexcept
{
    return VcontainsID (id) && taken[indexOf (id)];
}

int64_t VIOBufferIDRange::VfindLowestFreeIndex() const noexcept
{
    for (uint32_t i = hint; i < count; ++i)
        if (! taken[i])
            return i;
    return -1;
}

bool VIOBufferIDRange::VtakeLowestFree (uint16_t& id)
{
    const auto index = VfindLowestFreeIndex();
    if (index < 0)
        return false;

    taken[(size_t) index] = true;
    id = (uint16_t) (first + (uint32_t) index);
    advanceHint();
    return true;
}

void VIOBufferIDRange::Vrelease (uint16_t id) noexcept
{
    if (! VcontainsID (id))
        return;

    const auto index = indexOf (id);
    taken[index] = false;
    if (index < hint)
        hint = index;
}

void VIOBufferIDRange::Vtake (uint16_t id) noexcept
{
    if (! VcontainsID (id))
        return;

    taken[indexOf (id)] = true;
    advanceHint();
}

void VIOBufferIDRange::advanceHint() noexcept
{
    while (hint < count && taken[hint])
        ++hint;
}
