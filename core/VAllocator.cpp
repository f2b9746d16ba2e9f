#include "core/VAllocator.h"

#include <malloc.h>

bool VUtility::VmapLargeBlocksAlone (std::size_t threshold)
{
    // Setting the threshold also stops the allocator from moving it.
    return ::mallopt (M_MMAP_THRESHOLD, (int) threshold) == 1;
}

void VUtility::VgiveFreedMemoryBack()
{
    ::malloc_trim (0);
}
