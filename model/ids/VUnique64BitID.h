#pragma once

#include "model/ids/VUniqueIDRegistry.h"

#include <juce_core/juce_core.h>

/**
    Hands out unique 64-bit identities (Dante device proxies, Dante process
    devices). Only the IDs are recorded, not their holders. Released IDs are reused
    first; 0 means none is left. No lock of its own.
*/
class VUnique64BitID
{
public:
    VUnique64BitID() = default;

    /** A new ID; 0 when none is left. */
    uint64_t VgetNextID()                           { return registry.VallocateID (true); }

    /** Releases an ID for reuse. */
    void VremoveID (uint64_t id)                    { registry.VreleaseID (id); }

    bool VisIDUsed (uint64_t id) const              { return registry.VisUsed (id); }

    /** Forgets every ID; the next ID is the first ID again (1 by default). */
    void Vclear()                                   { registry.Vclear(); }

    /** Makes new IDs start at this value, now and after every `Vclear`. */
    void VsetFirstID (uint64_t id)                  { registry.VsetFirstID (id); }

private:
    VUniqueIDRegistry<uint64_t, bool> registry;

    JUCE_DECLARE_NON_COPYABLE (VUnique64BitID)
};
