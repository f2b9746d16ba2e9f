/*
 * Creates the two controller panel editors for the object factory, converting each to VBaseObject
 * by way of VComponent.
 */
#include "ui/editors/VMiniControlPanelEditor.h"

VBaseObject* VcreateMiniControlPanelEditorObject (void* context)
{
    return static_cast<VComponent*> (new VMiniControlPanelEditor (static_cast<VBaseContainer*> (context)));
}

VBaseObject* VcreatePendrelControlPanelEditorObject (void* context)
{
    return static_cast<VComponent*> (new PendrelControlPanelEditor (static_cast<VBaseContainer*> (context)));
}
