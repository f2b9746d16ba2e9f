/*
 * Holds one process-wide pointer to the installed look-up and passes device queries to it.
 */
#include "model/devices/frame/VPhysicalDeviceLookup.h"

#include <atomic>

namespace
{
std::atomic<VPhysicalDeviceLookup*> installedLookup { nullptr };
} // namespace

void VPhysicalDeviceLookup::VinstallLookup (VPhysicalDeviceLookup* lookup) noexcept
{
    installedLookup.store (lookup);
}

void VPhysicalDeviceLookup::VuninstallLookup (VPhysicalDeviceLookup* lookup) noexcept
{
    auto* expected = lookup;
    // Compare and clear are one atomic step, so a look-up installed meanwhile survives.
    installedLookup.compare_exchange_strong (expected, nullptr);
}

VPhysicalDeviceLookup* VPhysicalDeviceLookup::VgetInstalledLookup() noexcept
{
    return installedLookup.load();
}

VPhysicalDeviceFace* VPhysicalDeviceLookup::VgetPhysicalDevice (uint64_t deviceID)
{
    // Loaded once, so the null test and the call use the same pointer.
    auto* lookup = installedLookup.load();
    return lookup != nullptr ? lookup->VfindPhysicalDevice (deviceID) : nullptr;
}
