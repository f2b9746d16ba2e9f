/*
 * Passes handle allocation and release straight to the registry, which reuses released handles.
 */
#include "model/ids/VUnique32BitID.h"

uint32_t VUnique32BitID::VallocateHandle (void* object)
{
    return registry.VallocateID (object);
}

void VUnique32BitID::VreleaseHandle (uint32_t handle)
{
    registry.VreleaseID (handle);
}
