#pragma once

#include <cstddef>

/**
    What the application asks of the system's memory allocator: that memory freed after
    devices came and went goes back to the system, instead of staying with the threads
    that freed it. Any thread.
*/
namespace VUtility
{
    /** Makes every allocation of `threshold` bytes or more a mapping of its own, given
        back to the system when it is freed. The allocator's default raises that
        threshold as large blocks are freed, after which they come from the threads'
        arenas; a stream of devices that come and go (each proxy of a processor holds
        buffers of a megabyte) then leaves the arenas holding ever more freed pages.
        Meant for the start. False when the allocator refused. */
    bool VmapLargeBlocksAlone (std::size_t threshold = 256 * 1024);

    /** Gives the whole pages of freed memory held by every thread's arena back to the
        system. A flood of announcements allocates and frees on several threads at
        once, which leaves freed pages spread over the arenas. */
    void VgiveFreedMemoryBack();
}
