/*
 * Forwards component numbering to the shared registry and adds a log line when an ID is refused.
 */
#include "model/ids/VUnique16BitID.h"

#include "core/VLog.h"

bool VUnique16BitID::VaddID (uint16_t id, void* object)
{
    // Registering the same object again under its own ID also succeeds.
    if (registry.VaddID (id, object))
        return true;

    VUtility::VlogMessageString (1, "VUnique16BitID::VaddID: Duplicate ID already exists ID=\""
                                        + juce::String (id) + "\"");
    return false;
}

uint16_t VUnique16BitID::VgetNextID (void* object)
{
    return registry.VallocateID (object);
}

void VUnique16BitID::VremoveID (uint16_t id)
{
    registry.VreleaseID (id);
}
