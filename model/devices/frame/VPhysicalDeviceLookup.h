#pragma once

#include <cstdint>

class VPhysicalDeviceFace;

/**
    Finds the physical device of a 64-bit device ID for the project's devices.

    The physical-device manager, which lives above the model, installs itself as
    the look-up when it is created and takes itself out before it goes; tests install
    a double. Without an installed look-up no physical device is found. The installed
    pointer is not owned; installing and finding may happen on any thread, the
    implementation guards its own table.
*/
class VPhysicalDeviceLookup
{
public:
    virtual ~VPhysicalDeviceLookup() = default;

    /** The physical device with that ID, or nullptr. */
    virtual VPhysicalDeviceFace* VfindPhysicalDevice (uint64_t deviceID) = 0;

    //==============================================================================
    /** Makes the look-up the installed one (nullptr installs none). */
    static void VinstallLookup (VPhysicalDeviceLookup* lookup) noexcept;
    /** Takes the look-up out when it is the installed one; another stays. */
    static void VuninstallLookup (VPhysicalDeviceLookup* lookup) noexcept;
    static VPhysicalDeviceLookup* VgetInstalledLookup() noexcept;

    /** The installed look-up's answer; nullptr without one. */
    static VPhysicalDeviceFace* VgetPhysicalDevice (uint64_t deviceID);
};
