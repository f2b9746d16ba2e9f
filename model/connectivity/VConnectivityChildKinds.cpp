/*
 * Answers container questions about children that are known just as `VComponent`, by testing the
 * real class with `dynamic_cast` and giving a neutral answer when it does not fit. The object has
 * no state, so one constant instance serves the process. Undoing a link change is the larger task:
 * the link leads to its IO point, the point's kind selects the output or in-out methods, and the
 * point then changes its own links.
 */
#include "model/connectivity/VConnectivityChildKinds.h"

#include "core/VLog.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VUndoableContainer.h"

namespace
{
void logError (const char* text)
{
    VUtility::VlogMessage (1, text);
}

} // namespace

const VConnectivityChildKinds& VConnectivityChildKinds::VgetInstance()
{
    // Built on the first call; C++ guarantees that this happens once, even with several threads.
    static const VConnectivityChildKinds instance;
    return instance;
}

bool VConnectivityChildKinds::VisNamed (const VComponent& child) const
{
    return dynamic_cast<const VNamedComponent*> (&child) != nullptr;
}

juce::String VConnectivityChildKinds::VgetName (const VComponent& child) const
{
    auto* named = dynamic_cast<const VNamedComponent*> (&child);
    // An empty result can also mean that the child has no name at all; `VisNamed` tells the two
    // apart.
    return named != nullptr ? named->VgetName() : juce::String();
}

void VConnectivityChildKinds::VsetName (VComponent& child, const juce::String& name) const
{
    if (auto* named = dynamic_cast<VNamedComponent*> (&child))
        named->VsetName (name);
}

bool VConnectivityChildKinds::VisSizable (const VComponent& child) const
{
    return dynamic_cast<const VSizableComponent*> (&child) != nullptr;
}

juce::Rectangle<int> VConnectivityChildKinds::VgetBounds (const VComponent& child) const
{
    auto* sizable = dynamic_cast<const VSizableComponent*> (&child);
    return sizable != nullptr ? sizable->VgetBounds() : juce::Rectangle<int>();
}

bool VConnectivityChildKinds::VisConnectivity (const VComponent& child) const
{
    return dynamic_cast<const VConnectivityComponent*> (&child) != nullptr;
}

bool VConnectivityChildKinds::VreConnectLinks (VComponent& child) const
{
    auto* component = dynamic_cast<VConnectivityComponent*> (&child);
    // A child of another class counts as success, so it cannot make a pass over mixed children
    // fail.
    return component == nullptr || component->VreConnectComponentLinks();
}

bool VConnectivityChildKinds::VcheckLinkTagName (VComponent& child, const juce::String& tagName,
                                                 const VBaseObject* excludedOutputPoint) const
{
    auto* component = dynamic_cast<VConnectivityComponent*> (&child);
    // A child that is no connectivity component has no objection to the tag name.
    return component == nullptr || component->VcheckLinkTagName (tagName, excludedOutputPoint);
}

bool VConnectivityChildKinds::VisLink (const VComponent& object) const
{
    return dynamic_cast<const VLink*> (&object) != nullptr;
}

bool VConnectivityChildKinds::VisSameLink (const VComponent& a, const VComponent& b) const
{
    auto* first = dynamic_cast<const VLink*> (&a);
    auto* second = dynamic_cast<const VLink*> (&b);
    // Compares the four end values and not the addresses, so a copy of a link matches the link it
    // was copied from.
    return first != nullptr && second != nullptr
        && first->VhasEnds (second->VgetSourceID(), second->VgetSourceIndex(), second->VgetDestinationID(),
                            second->VgetDestinationIndex());
}

// For the three known kinds the caller gives up `object`: it is deleted here or handed to the IO
// point. An unknown kind is logged and leaves it untouched.
void VConnectivityChildKinds::VundoLinkChange (VUndoableContainer& container, VComponent* object, int kind) const
{
    // A null object or one that is no link gives a null point and direction -1, so each case below
    // ends in its error branch.
    auto* link = dynamic_cast<VLink*> (object);
    auto* point = link != nullptr ? link->VreObtainSourceDestintaionIOObject() : nullptr;
    const int direction = point != nullptr ? point->VgetPointKind() : -1;

    switch (kind)
    {
        case VUndoableContainer::undoAdded:
            if (point == nullptr)
                logError ("VUndoableContainer::VperformUndoAction: Error delete link object. Abort undo");
            else if (direction == VIO::outputKind)
                point->VdeleteOutputLink (link);
            else if (direction == VIO::inOutKind)
                point->VdeleteInputAndOutputSourceLink (link);
            else
                logError ("VUndoableContainer::VperformUndoAction: Error deleting link object. Inavlid IO type. Abort undo");
            // With a usable point the link has already gone to the point's delete method and must
            // not be touched again. In the error branches nobody took it, so it is freed here.
            if (point == nullptr || (direction != VIO::outputKind && direction != VIO::inOutKind))
                delete object;
            return;

        case VUndoableContainer::undoModified:
        {
            if (point == nullptr)
                logError ("VUndoableContainer::VperformUndoAction: Error modify link object. Abort undo");
            else if (direction != VIO::outputKind && direction != VIO::inOutKind)
                logError ("VUndoableContainer::VperformUndoAction: Error modify link object. Inavlid IO type. Abort undo");
            else
            {
                // `object` is a record of the link's other state; the link in use is looked up at
                // the source point by its destination.
                auto* live = direction == VIO::outputKind
                               ? point->VfindOutputLinkTo (link->VgetDestinationID(), link->VgetDestinationIndex())
                               : point->VfindInOutSourceLinkTo (link->VgetDestinationID(), link->VgetDestinationIndex());
                if (live != nullptr && live != link)
                {
                    // Copying into the existing link keeps pointers to it valid, which replacing
                    // the object would not.
                    link->VobjectClone (live, false);
                    live->VsendChangeMessage();
                }
            }
            // The record is freed on the error paths too, and when no link in use was found.
            delete object;
            return;
        }

        case VUndoableContainer::undoRemoved:
            if (point == nullptr)
                logError ("VUndoableContainer::VperformUndoAction: Error add link object. Abort undo");
            else if (direction == VIO::outputKind)
            {
                // A result other than null means that the point has taken the link back, so
                // returning here skips the delete below.
                if (point->VreConnectRemovedOutputLink (link) != nullptr)
                    return;
            }
            else if (direction == VIO::inOutKind)
            {
                if (point->VreConnectRemovedInputAndOutputLink (link) != nullptr)
                    return;
            }
            else
                logError ("VUndoableContainer::VperformUndoAction: Error add link object. Inavlid IO type. Abort undo");
            // Nobody holds a link that could not go back.
            delete object;
            return;

        default:
            VUtility::VlogMessageString (1, "VUndoableContainer::VperformUndoAction: Invalid Action:" + juce::String (kind));
            return;
    }
    juce::ignoreUnused (container);
}
