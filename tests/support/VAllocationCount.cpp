/*
 * Routes the allocator hooks of an AddressSanitizer build to the calling thread's current counter.
 * The constructor installs the hooks and makes the new counter current, each allocation then
 * reaches vadd through countAllocation, and the destructor puts the previous counter back, so
 * nested counters must end in reverse order.
 */
#include "support/VAllocationCount.h"

#include <mutex>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VALLOCATION_HOOKS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) && ! defined(VALLOCATION_HOOKS)
 #define VALLOCATION_HOOKS 1
#endif

#if VALLOCATION_HOOKS
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Read inside the allocator's hook: a plain pointer of the thread, set up without
// allocating.
thread_local VAllocationCount* activeCount = nullptr;

#if VALLOCATION_HOOKS
void countAllocation (const volatile void*, size_t size)
{
    if (auto* count = activeCount)
        count->vadd (size);
}

void ignoreRelease (const volatile void*) {}

bool installHooks()
{
    // The hooks are installed once for the process and stay; a thread without a counter then finds
    // null in countAllocation.
    static std::once_flag once;
    static bool installed = false;
    std::call_once (once, [] { installed = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease) != 0; });
    return installed;
}
#endif
} // namespace

VAllocationCount::VAllocationCount() : previous (activeCount)
{
#if VALLOCATION_HOOKS
    installHooks();
#endif
    // Set last, so what installing the hooks allocates is not counted here.
    activeCount = this;
}

VAllocationCount::~VAllocationCount()
{
    activeCount = previous;
}

void VAllocationCount::vadd (size_t bytes) noexcept
{
    total += bytes;
    if (bytes > largest)
        largest = bytes;
}

bool VAllocationCount::VisCounting() noexcept
{
#if VALLOCATION_HOOKS
    return installHooks();
#else
    return false;
#endif
}
