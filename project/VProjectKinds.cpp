/*
 * Builds a local table that pairs three type names with their VnewObject creators and passes it to
 * the object-type table in a single call.
 */
#include "project/VProjectKinds.h"

#include "model/object/VObjectTypeTable.h"
#include "project/VProjectContainer.h"
#include "project/VProjectScheduleContainer.h"

void VregisterProjectKinds()
{
    // clang-format off
    const VObjectClass kinds[] = {
        { "VProjectContainer", VnewObject<VProjectContainer> },
        { "VProjectScheduleComponent", VnewObject<VProjectScheduleComponent> },
        { "VProjectScheduleContainer", VnewObject<VProjectScheduleContainer> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
