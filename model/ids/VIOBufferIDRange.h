#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    One range of IO-buffer IDs with the set of IDs taken from it: a per-kind range
    of a device's physical points or the general range of module-to-module buffers.

    The lowest free ID always wins, so a released ID is reused before any higher
    one. IDs wrap modulo 65536 like the number plans that produce them; a range of
    count 0 has no IDs. Owned by its allocator; message thread only.
*/
class VIOBufferIDRange
{
public:
    VIOBufferIDRange() = default;
    VIOBufferIDRange (uint16_t firstID, uint32_t idCount);

    uint16_t VgetFirstID() const noexcept   { return first; }
    uint32_t VgetCount() const noexcept     { return count; }

    /** Whether the ID lies inside the range. */
    bool VcontainsID (uint16_t id) const noexcept;
    /** Whether the ID is taken. */
    bool VisTaken (uint16_t id) const noexcept;

    /** Takes the lowest free ID; false when every ID is taken or the range is empty. */
    bool VtakeLowestFree (uint16_t& id);
    /** Index of the lowest free ID, or -1 when there is none. */
    int64_t VfindLowestFreeIndex() const noexcept;

    /** Gives an ID back; IDs outside the range or not taken are ignored. */
    void Vrelease (uint16_t id) noexcept;

    /** Marks one ID taken (used when seeding an allocator). */
    void Vtake (uint16_t id) noexcept;

private:
    uint32_t indexOf (uint16_t id) const noexcept { return (uint32_t) (uint16_t) (id - first); }
    void advanceHint() noexcept;

    uint16_t first = 0;
    uint32_t count = 0;
    std::vector<bool> taken;
    // Every index below the hint is taken; the search for a free ID starts there.
    uint32_t hint = 0;
};
