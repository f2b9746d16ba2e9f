#include "model/containers/VNamedContainer.h"

VNamedContainer::VNamedContainer() = default;

VNamedContainer::~VNamedContainer()
{
    // The children go while the component part still exists: they may look at
    // their parent while they are destroyed.
    vdeleteAllChildren();
}

void VNamedContainer::VaddChild (VBaseObject* child)
{
    VBaseContainer::VaddChild (child);
    VsetModified (true);
}

void VNamedContainer::VremoveChild (VBaseObject* child)
{
    VBaseContainer::VremoveChild (child);
    VsetModified (true);
}

bool VNamedContainer::VsetModifiedWithChildren (bool flag)
{
    VsetModifiedFlag (flag);
    VforwardToChildren (flag);
    return true;
}
