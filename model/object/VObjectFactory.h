#pragma once

#include "model/object/VObjectTypeTable.h"

/**
    Builds objects of the `VBaseObject` family from their object-type ID by the
    object-type table; `VBaseObject::VcreateObject` is its public face.

    Keeps no state and takes no lock: called on the message thread for model
    objects, views and editors, and on service threads by the proxy and
    physical-device managers under their own locks.
*/
class VObjectFactory
{
public:
    /** The object, fully initialised, or nullptr with the log lines of an unknown,
        refused or not yet implemented ID. */
    static VBaseObject* VcreateObject (int32_t objectTypeID, VBaseObject* parent, void* context);

    /** Builds the object of a row that creates one: construct (with the context when
        the row says so), store type ID and parent, initialise, store the row's view
        type ID, give a container its registries. nullptr when the row's class has no
        creator yet. */
    static VBaseObject* VcreateFromRow (const VObjectTypeRow& row, int32_t objectTypeID, VBaseObject* parent, void* context);

private:
    static void vlogNotImplemented (int32_t objectTypeID);
    static void vcreateContainerRegistries (VBaseObject& object, const VObjectTypeRow& row);
};
