/*
 * Turns an object type ID into a built object: VcreateObject finds the row of the type table, and
 * the row's outcome decides whether VcreateFromRow runs or the request ends in log lines and
 * nullptr. Construction, type ID, parent, initialisation, view type and registries follow in that
 * fixed order. Nothing is kept here after the call, so the caller must take charge of the returned
 * pointer.
 */
#include "model/object/VObjectFactory.h"

#include "core/VLog.h"
#include "model/object/VBaseObject.h"

void VObjectFactory::vlogNotImplemented (int32_t objectTypeID)
{
    VUtility::VlogMessageString (1, "VBaseObject->VcreateObject: Not Yet Implemented object ID " + juce::String (objectTypeID));
}

VBaseObject* VObjectFactory::VcreateObject (int32_t objectTypeID, VBaseObject* parent, void* context)
{
    const auto* row = VObjectTypeTable::VfindRow (objectTypeID);

    if (row == nullptr)
    {
        VUtility::VlogMessageString (1, "VBaseObject->VcreateObject: Unknown object ID " + juce::String (objectTypeID));
        vlogNotImplemented (objectTypeID);
        return nullptr;
    }

    switch (row->outcome)
    {
        case VObjectOutcome::create:
            // A row can name a class that has no creator yet; the nullptr then falls through to
            // the not-implemented log, as for ID 1 while its class is unregistered.
            if (auto* object = VcreateFromRow (*row, objectTypeID, parent, context))
                return object;
            vlogNotImplemented (objectTypeID);
            return nullptr;

        case VObjectOutcome::refused:
            VUtility::VlogMessageString (1, "VBaseObject->VcreateObject: Should not instantiate DSP Processor Object object ID "
                                                + juce::String (objectTypeID));
            vlogNotImplemented (objectTypeID);
            return nullptr;

        case VObjectOutcome::notImplemented:
        case VObjectOutcome::unknown:
        default:
            vlogNotImplemented (objectTypeID);
            return nullptr;
    }
}

VBaseObject* VObjectFactory::VcreateFromRow (const VObjectTypeRow& row, int32_t objectTypeID, VBaseObject* parent, void* context)
{
    if (row.objectClass == nullptr || row.objectClass->create == nullptr)
        return nullptr;

    auto* object = row.objectClass->create (row.VtakesContext() ? context : nullptr);
    if (object == nullptr)
        return nullptr;

    // The plain field: VobjectInitialize does the definition lookup once.
    object->objectTypeID = objectTypeID;
    // Set before VobjectInitialize, since VComponent caches its parent component there.
    object->parent = parent;
    object->VobjectInitialize();
    // Stored after initialisation, so the row's view type wins over one set there.
    object->VsetGUIObjectTypeID (row.viewTypeID);
    vcreateContainerRegistries (*object, row);
    return object;
}

void VObjectFactory::vcreateContainerRegistries (VBaseObject&, const VObjectTypeRow& row)
{
    if (! row.VhasNameRegistry() && ! row.VhasIDAllocator())
        return;

    // Containers arrive with the document model: there this becomes
    // `if (auto* container = dynamic_cast<VBaseContainer*> (&object))
    //      container->VcreateRegistries (row.VhasNameRegistry(), row.VhasIDAllocator());`
}
