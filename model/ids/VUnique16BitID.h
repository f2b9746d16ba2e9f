#pragma once

#include "model/ids/VUniqueIDRegistry.h"

#include <juce_core/juce_core.h>

/**
    Numbers the children of one container with unique 16-bit component IDs.

    A child that already carries an ID is registered with `VaddID`; any other child
    gets a new one from `VgetNextID`. Released IDs are reused before the count goes
    on; 0 is never handed out. The registry maps IDs to their holders but owns none
    of them. Message thread only (it has no lock).
*/
class VUnique16BitID
{
public:
    VUnique16BitID() = default;

    /** Registers the object under the given ID. An ID held by another object logs
        "VUnique16BitID::VaddID: Duplicate ID already exists ID=..." and changes
        nothing; answers false then. */
    bool VaddID (uint16_t id, void* object);

    /** A new ID for the object; 0 when none is left. */
    uint16_t VgetNextID (void* object);

    /** Releases an ID (it is handed out again first). */
    void VremoveID (uint16_t id);

    bool VisIDUsed (uint16_t id) const              { return registry.VisUsed (id); }
    void* VgetObject (uint16_t id) const            { return registry.VgetHolder (id); }
    uint16_t VgetLargestID() const noexcept         { return registry.VgetLargest(); }
    /** The IDs looked at by the searches so far (`VUniqueIDRegistry`). */
    size_t VgetExaminedCount() const noexcept       { return registry.VgetExaminedCount(); }

    /** Forgets every ID; the next ID is 1 again. */
    void Vclear()                                   { registry.Vclear(); }

private:
    VUniqueIDRegistry<uint16_t, void*> registry;

    JUCE_DECLARE_NON_COPYABLE (VUnique16BitID)
};
