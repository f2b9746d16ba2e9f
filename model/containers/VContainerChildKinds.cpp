/*
 * Gives neutral answers about a container's children until another object is installed to answer
 * instead. Callers go through get(), which looks at one file-level pointer on each call, so an
 * install takes effect from the next call on.
 */
#include "model/containers/VContainerChildKinds.h"

#include "core/VLog.h"
#include "model/object/VComponent.h"

namespace
{
const VContainerChildKinds plainComponents;
const VContainerChildKinds* installed = nullptr;
} // namespace

bool VContainerChildKinds::VisNamed (const VComponent&) const                    { return false; }
juce::String VContainerChildKinds::VgetName (const VComponent&) const            { return {}; }
void VContainerChildKinds::VsetName (VComponent&, const juce::String&) const     {}
bool VContainerChildKinds::VisSizable (const VComponent&) const                  { return false; }
juce::Rectangle<int> VContainerChildKinds::VgetBounds (const VComponent&) const  { return {}; }
bool VContainerChildKinds::VisConnectivity (const VComponent&) const             { return false; }
// True reports that nothing failed: a plain component has no links to re-connect.
bool VContainerChildKinds::VreConnectLinks (VComponent&) const                   { return true; }
bool VContainerChildKinds::VisLink (const VComponent&) const                     { return false; }
bool VContainerChildKinds::VisSameLink (const VComponent&, const VComponent&) const { return false; }

bool VContainerChildKinds::VcheckLinkTagName (VComponent&, const juce::String&, const VBaseObject*) const
{
    return true;
}

void VContainerChildKinds::VundoLinkChange (VUndoableContainer&, VComponent* link, int) const
{
    VUtility::VlogMessage (1, "VUndoableContainer::VperformUndoAction: Error delete link object. Abort undo");
    delete link;
}

const VContainerChildKinds& VContainerChildKinds::get()
{
    return installed != nullptr ? *installed : plainComponents;
}

void VContainerChildKinds::Vinstall (const VContainerChildKinds* kinds)
{
    // Only the pointer is kept, so the object has to outlive its installation. Null makes get()
    // fall back to plainComponents.
    installed = kinds;
}
