#pragma once

#include "model/ids/VUniqueIDRegistry.h"

#include <juce_core/juce_core.h>

/**
    Hands out 32-bit handles for objects that scripts and network peers refer to by
    number (servers, clients and connections). A handle is allocated when such an
    object is set up and released when it is closed; released handles are reused
    first and 0 means that no handle is left.

    It has no lock of its own: an owner reached from several threads serialises its
    calls.
*/
class VUnique32BitID
{
public:
    VUnique32BitID() = default;

    /** A new handle for the object; 0 when none is left. */
    uint32_t VallocateHandle (void* object);

    /** Gives a handle back; a handle that was never allocated is still kept for reuse. */
    void VreleaseHandle (uint32_t handle);

    /** The object a handle was allocated for, or nullptr. */
    void* VgetObject (uint32_t handle) const        { return registry.VgetHolder (handle); }
    bool VisHandleUsed (uint32_t handle) const      { return registry.VisUsed (handle); }

    /** Forgets every handle; the next handle is 1 again. */
    void Vclear()                                   { registry.Vclear(); }

private:
    VUniqueIDRegistry<uint32_t, void*> registry;

    JUCE_DECLARE_NON_COPYABLE (VUnique32BitID)
};
