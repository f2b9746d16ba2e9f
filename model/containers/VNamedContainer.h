#pragma once

#include "model/containers/VBaseContainer.h"
#include "model/connectivity/VNamedComponent.h"

/**
    A container that is also a named model component: it has a type ID, a parent,
    a component ID, a name, a size and a modified flag, sits in the component tree
    and is written as an XML element with its children. Adding or removing a child
    marks it modified.

    The component part is the container's object (the children's parent).
    Message thread only.
*/
class VNamedContainer : public VBaseContainer,
                        public VNamedComponent
{
public:
    VNamedContainer();
    ~VNamedContainer() override;

    /** The base addition, then marks the container modified. */
    void VaddChild (VBaseObject* child) override;
    /** The base removal, then marks the container modified. */
    void VremoveChild (VBaseObject* child) override;

    /** Sets the container's own modified flag and that of every child below,
        without telling the parent; always true. */
    bool VsetModifiedWithChildren (bool flag) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNamedContainer)
};
