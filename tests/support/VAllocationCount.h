#pragma once

#include <cstddef>

/**
    Counts what the calling thread allocates (malloc, new and what libraries allocate
    through them) while a counter lives, so that a test can show that a decoder did
    not allocate for a size it was told. The count comes from the allocator of the
    sanitizer build, which reports every allocation to a hook; in a build without it
    `VisCounting()` is false and the counts stay 0. One counter per thread at a time.
*/
class VAllocationCount
{
public:
    VAllocationCount();
    ~VAllocationCount();

    /** Bytes of every allocation so far, freed ones included. */
    size_t VgetTotalBytes() const noexcept { return total; }
    /** The largest single allocation so far. */
    size_t VgetLargestBytes() const noexcept { return largest; }

    /** True when this build can count. */
    static bool VisCounting() noexcept;

    void vadd (size_t bytes) noexcept;

private:
    VAllocationCount* previous = nullptr;
    size_t total = 0;
    size_t largest = 0;

    VAllocationCount (const VAllocationCount&) = delete;
    VAllocationCount& operator= (const VAllocationCount&) = delete;
};
