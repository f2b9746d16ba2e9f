/*
 * Counts the open bulk-change scopes of a container and notifies it when the last one closes.
 */
#include "model/containers/VBaseContainer.h"

VBaseContainer::BulkChange::BulkChange (VBaseContainer* c) : container (c)
{
    if (container != nullptr)
        ++container->bulkChanges;
}

VBaseContainer::BulkChange::~BulkChange()
{
    if (container != nullptr && --container->bulkChanges == 0)
        container->vbulkChangeEnded();
}
