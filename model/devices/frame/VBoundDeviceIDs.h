#pragma once

#include <cstdint>

/**
    The 64-bit IDs of the physical devices that project devices are bound to now, each
    with the number of project devices bound to it. A project device adds its device's
    ID as it binds and removes it as it lets go; the device frame asks, so that a device
    a project uses is never given up to make room for one only heard of.

    Safe from any thread.
*/
namespace VBoundDeviceIDs
{
void Vadd (uint64_t deviceID);
void Vremove (uint64_t deviceID);
/** True while at least one project device is bound to the ID. */
bool VisBound (uint64_t deviceID);
} // namespace VBoundDeviceIDs
