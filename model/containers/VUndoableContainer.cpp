/*
 * Records additions, removals and changes of a container's children and links on a stack and
 * reverts them one step at a time. A start marker opens a step, and the entries above it belong to
 * that step. An entry owns its object when that is a copy or a removed child, and merely points at
 * it when it is an added child that is still live. Undoing pops entries down to the next marker,
 * sorts them into components and links, and reverts them in three passes so that links find their
 * end points in place.
 */
#include "model/containers/VUndoableContainer.h"

#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/connectivity/VSizableComponent.h"

#include <algorithm>
#include <optional>

namespace
{
void logUndoError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

const char* const emptyObjectText = "VUndoableContainer::VpushUndoBuffer: Trying to push in empty object. Ignored!";

bool isSizable (const VComponent& object)
{
    return dynamic_cast<const VSizableComponent*> (&object) != nullptr;
}

const VLink* asLink (const VComponent& object)
{
    return dynamic_cast<const VLink*> (&object);
}

/** Reverts one recorded change of a link (added, modified or removed) through the
    point it starts at. The link object of an "added" or "modified" entry is
    consumed (deleted or cloned into the live link, then deleted); a removed link
    goes back to its points, or is deleted when it cannot. */
void undoLinkChange (VComponent* object, int kind)
{
    // Without a link or a starting point the direction is -1, which matches neither accepted kind
    // and leads to the error branches below.
    auto* link = dynamic_cast<VLink*> (object);
    auto* point = link != nullptr ? link->VreObtainSourceDestintaionIOObject() : nullptr;
    const int direction = point != nullptr ? point->VgetPointKind() : -1;

    switch (kind)
    {
        case VUndoableContainer::undoAdded:
            if (point == nullptr)
                logUndoError ("VUndoableContainer::VperformUndoAction: Error delete link object. Abort undo");
            else if (direction == VIO::outputKind)
                point->VdeleteOutputLink (link);
            else if (direction == VIO::inOutKind)
                point->VdeleteInputAndOutputSourceLink (link);
            else
                logUndoError ("VUndoableContainer::VperformUndoAction: Error deleting link object. Inavlid IO type. Abort undo");
            // In the two accepted directions the link was handed to its point for deletion. Here
            // no such call was made, so the object is deleted on the spot; the condition must
            // mirror the branches above, or the link is leaked or deleted twice.
            if (point == nullptr || (direction != VIO::outputKind && direction != VIO::inOutKind))
                delete object;
            return;

        case VUndoableContainer::undoModified:
        {
            if (point == nullptr)
                logUndoError ("VUndoableContainer::VperformUndoAction: Error modify link object. Abort undo");
            else if (direction != VIO::outputKind && direction != VIO::inOutKind)
                logUndoError ("VUndoableContainer::VperformUndoAction: Error modify link object. Inavlid IO type. Abort undo");
            else
            {
                // The recorded object is a copy, so the live link is looked up by the destination
                // it leads to.
                auto* live = direction == VIO::outputKind
                               ? point->VfindOutputLinkTo (link->VgetDestinationID(), link->VgetDestinationIndex())
                               : point->VfindInOutSourceLinkTo (link->VgetDestinationID(), link->VgetDestinationIndex());
                if (live != nullptr && live != link)
                {
                    link->VobjectClone (live, false);
                    live->VsendChangeMessage();
                }
            }
            // The copy has served its purpose whether or not a live link was found.
            delete object;
            return;
        }

        case VUndoableContainer::undoRemoved:
            if (point == nullptr)
                logUndoError ("VUndoableContainer::VperformUndoAction: Error add link object. Abort undo");
            else if (direction == VIO::outputKind)
            {
                // On success the point has taken the link back, so the return must come before the
                // delete below.
                if (point->VreConnectRemovedOutputLink (link) != nullptr)
                    return;
            }
            else if (direction == VIO::inOutKind)
            {
                if (point->VreConnectRemovedInputAndOutputLink (link) != nullptr)
                    return;
            }
            else
                logUndoError ("VUndoableContainer::VperformUndoAction: Error add link object. Inavlid IO type. Abort undo");
            // Nobody holds a link that could not go back.
            delete object;
            return;

        default:
            logUndoError ("VUndoableContainer::VperformUndoAction: Invalid Action:" + juce::String (kind));
            return;
    }
}
} // namespace

VUndoableContainer::VUndoableContainer()    { VjoinFamily (family); }

VUndoableContainer::~VUndoableContainer()
{
    // Entries may own copies and removed children that are no longer in the container, so they
    // have to be released here.
    VclearUndoBuffer();
    VleaveFamily (family);
}

void VUndoableContainer::push (int kind, VComponent* object, bool owned)
{
    // The owned flag decides who deletes the object: true makes VclearUndoBuffer responsible for
    // it, false leaves it to the container.
    stack.push_back ({ kind, object, owned });
}

//==============================================================================
void VUndoableContainer::VaddChild (VBaseObject* child)
{
    VNamedContainer::VaddChild (child);
    if (auto* component = VfamilyCast<VComponent> (child))
    {
        // Outside a group, each recorded addition gets a marker and so becomes a step of its own.
        VpushUndoStart();
        VpushUndoBuffer (undoAdded, component);
    }
}

void VUndoableContainer::VremoveChild (VBaseObject* child)
{
    // Undo records components only: a removed child of another kind is gone for good.
    auto* component = dynamic_cast<VComponent*> (child);
    if (component != nullptr)
    {
        // The mark is set before the base class removes the child, because the object is still
        // needed afterwards for its undoRemoved entry.
        if (isRecording())
            component->VsetHeldByUndo (true);
        else if (! undoInProgress && ! component->VisHeldByUndo())
            // Removed without recording, the child is deleted: no entry may
            // keep pointing at it.
            VforgetUndoEntriesOf (component);
    }

    VNamedContainer::VremoveChild (child);
    if (component != nullptr)
    {
        // Without recording the child may already be deleted here. Both calls then return before
        // they touch the pointer, and that order must be kept.
        VpushUndoStart();
        VpushUndoBuffer (undoRemoved, component);
    }
}

void VUndoableContainer::VremoveAllChildren()
{
    // This cannot be undone: entries for added children would point at objects that are gone, so
    // the whole buffer is dropped with them.
    VNamedContainer::VremoveAllChildren();
    VclearUndoBuffer();
}

//==============================================================================
void VUndoableContainer::VpushUndoStart()
{
    if (! isRecording() || grouping)
        return;
    // Two markers in a row would make an empty step, so a marker already on top is used again.
    if (! stack.empty() && stack.back().kind == undoStart)
        return;
    push (undoStart, nullptr, false);
}

void VUndoableContainer::VbeginUndoGroup()
{
    // The marker must come before the flag. With grouping already set, VpushUndoStart would return
    // at once and the group would run into the previous step.
    VpushUndoStart();
    grouping = true;
}

// For undoModified, call this before the object is changed, since the copy taken here is the state
// that undo returns to.
void VUndoableContainer::VpushUndoBuffer (int kind, VComponent* object)
{
    if (! isRecording())
        return;
    if (object == nullptr)
    {
        logUndoError (emptyObjectText);
        return;
    }

    switch (kind)
    {
        case undoModified:
        {
            // Just the top entry is compared. If component 7 moves from 10 to 20 to 30 within one
            // step, the first copy holds 10 and the second push is dropped, so undo returns to 10.
            // With a change of component 8 in between, 7 gets a second copy; undo runs newest
            // first and still ends at 10.
            if (! stack.empty() && stack.back().kind == undoModified && stack.back().object != nullptr)
            {
                const auto& top = *stack.back().object;
                if (isSizable (*object))
                {
                    // The earlier copy already holds the state before this step.
                    if (top.VgetObjectID() == object->VgetObjectID())
                        return;
                }
                else if (auto* link = asLink (*object))
                {
                    // Links are matched by the IDs and indexes of both ends instead of an object
                    // ID.
                    auto* topLink = asLink (top);
                    if (topLink != nullptr
                        && topLink->VhasEnds (link->VgetSourceID(), link->VgetSourceIndex(), link->VgetDestinationID(),
                                              link->VgetDestinationIndex()))
                        return;
                }
                else
                {
                    logUndoError ("VUndoableContainer::VpushUndoBuffer: Unhandled object type! Abort push!");
                    return;
                }
            }

            // The smart pointer deletes the new object if it turns out not to be a component.
            std::unique_ptr<VBaseObject> created (vcreateObject (object->VgetObjectTypeID(), object->VgetParent()));
            auto* copy = dynamic_cast<VComponent*> (created.get());
            if (copy == nullptr)
            {
                logUndoError ("VUndoableContainer::VpushUndoBuffer: Error creating a copy of the object! Abort push!");
                return;
            }
            object->VobjectClone (copy, false);
            // VclearUndoBuffer deletes an owned object only while it carries this mark, so a copy
            // without it would be leaked.
            copy->VsetHeldByUndo (true);
            created.release();
            push (undoModified, copy, true);
            return;
        }

        case undoAdded:
            // No copy is needed, since undoing an addition just removes the live object. The entry
            // does not own it, which is why VforgetUndoEntriesOf must run when such a child is
            // deleted without recording.
            push (undoAdded, object, false);
            return;

        case undoRemoved:
            object->VsetHeldByUndo (true);
            // The removed object itself is kept, so that undo can put the same object back.
            push (undoRemoved, object, true);
            return;

        default:
            logUndoError ("VUndoableContainer::VpushUndoBuffer: Invalid Type :" + juce::String (kind));
            return;
    }
}

//==============================================================================
void VUndoableContainer::VfitSizeToContent()
{
    // The container grows but does not shrink. With a width of 1000 and content reaching 900 the
    // new width is 1200; with a height of 800 and content reaching 500 it stays 800, as 700 is
    // less.
    int right = 0, bottom = 0;
    VgetChildrenExtent (right, bottom);
    VsetContainerSize (juce::jmax (VgetContainerWidth(), right + 300), juce::jmax (VgetContainerHeight(), bottom + 200));
}

//==============================================================================
void VUndoableContainer::VclearUndoBuffer()
{
    while (! stack.empty())
    {
        // The entry is copied because pop_back would end the life of a reference to it.
        const auto entry = stack.back();
        stack.pop_back();
        // Ownership is tested first: an entry that does not own its object may point at one
        // already deleted, and asking it for its mark would read freed memory.
        if (entry.owned && entry.object != nullptr && entry.object->VisHeldByUndo())
            delete entry.object;
    }
}

bool VUndoableContainer::VisUndoBufferEmpty()
{
    if (stack.empty())
        return true;
    // A lone marker has nothing to undo, so it is dropped and the buffer counts as empty.
    if (stack.size() == 1 && stack.back().kind == undoStart)
    {
        stack.pop_back();
        return true;
    }
    return false;
}

// Compares pointers without using the object. Copies in undoModified entries are separate objects
// and stay on the stack.
void VUndoableContainer::VforgetUndoEntriesOf (VComponent* object)
{
    stack.erase (std::remove_if (stack.begin(), stack.end(),
                                 [object] (const UndoEntry& e) { return ! e.owned && e.object == object; }),
                 stack.end());
}

//==============================================================================
void VUndoableContainer::restoreRegisteredName (const juce::String& current, const juce::String& restored)
{
    // A rename that is undone gives its name back and takes the old one again, or
    // the registry would keep the new name taken and the old one free.
    if (current == restored || VgetNameRegistry() == nullptr)
        return;
    // By now the live component already carries the restored name; only the registry is brought
    // into line. If another child has taken that name meanwhile, this is logged and the component
    // keeps it.
    VreleaseChildName (current);
    if (! VreserveChildName (restored))
        logUndoError ("VUndoableContainer::VperformUndoAction: Restored name already used :" + restored);
}

void VUndoableContainer::VperformUndoAction()
{
    // While this is set, VremoveChild leaves the entries of older steps alone.
    undoInProgress = true;
    vcallContainerListeners ([] (VContainerListener& l) { l.VundoStarted(); });

    // Skips markers of steps that recorded nothing, so that one undo reverts real work if there is
    // any.
    while (! stack.empty() && stack.back().kind == undoStart)
        stack.pop_back();

    std::vector<UndoEntry> components, links;

    // The marker that opened the step stays on top. The next VpushUndoStart uses it again, or the
    // next undo skips it.
    while (! stack.empty() && stack.back().kind != undoStart)
    {
        const auto entry = stack.back();
        stack.pop_back();
        if (entry.object == nullptr)
            continue;

        // The entry has left the buffer, and an object that becomes a child again must not keep
        // the mark, because VremoveChild reads it.
        entry.object->VsetHeldByUndo (false);
        if (isSizable (*entry.object))
            components.push_back (entry);
        else if (asLink (*entry.object) != nullptr)
            links.push_back (entry);
        else
        {
            logUndoError ("VUndoableContainer::VperformUndoAction: Undo Pop operation. Unknown object type :"
                      + juce::String (entry.object->VgetObjectTypeID()));
            // Nobody else holds an owned object any more.
            if (entry.owned)
                delete entry.object;
        }
    }

    // Removed components come back before links are restored (links need their
    // end points); added components go only after the links were handled. The whole
    // step is one bulk change: a large group comes back in one run of adds.
    std::optional<BulkChange> bulk (std::in_place, this);
    for (const auto& entry : components)
    {
        switch (entry.kind)
        {
            // Left for the last pass. If a step added component 7 and a link starting at it, the
            // link must go first, while its starting point can still be found.
            case undoAdded:
                break;

            case undoModified:
            {
                // The entry holds a copy, so the live component is found through the object ID
                // they share.
                auto* live = dynamic_cast<VComponent*> (VgetChildByCompID (entry.object->VgetObjectID()));
                if (live != nullptr && isSizable (*live))
                {
                    const auto* named = dynamic_cast<const VNamedComponent*> (live);
                    // The name is taken by value before the clone overwrites it; the registry
                    // update needs both the old and the new one.
                    const auto nameBefore = named != nullptr ? named->VgetName() : juce::String();
                    entry.object->VobjectClone (live, false);
                    if (named != nullptr)
                        restoreRegisteredName (nameBefore, named->VgetName());
                    live->VsendChangeMessage();
                }
                else
                {
                    logUndoError ("VUndoableContainer::VperformUndoAction: Cannot obtain object to undo. Object ID:"
                              + juce::String (entry.object->VgetObjectID()));
                }
                delete entry.object;
                break;
            }

            case undoRemoved:
                // The object goes back into the container's care, so it is not deleted here.
                VaddChild (entry.object);
                break;

            default:
                logUndoError ("VUndoableContainer::VperformUndoAction: Invalid Action:" + juce::String (entry.kind));
                break;
        }
    }

    // Handled between the two component passes, when both restored and added end points are
    // present. Within the pass the newest link change is reverted first.
    for (const auto& entry : links)
    {
        if (entry.kind == undoAdded || entry.kind == undoModified || entry.kind == undoRemoved)
            undoLinkChange (entry.object, entry.kind);
        else
            logUndoError ("VUndoableContainer::VperformUndoAction: Invalid Action:" + juce::String (entry.kind));
    }

    for (const auto& entry : components)
    {
        if (entry.kind == undoAdded)
            VremoveChild (entry.object);
        else if (entry.kind != undoModified && entry.kind != undoRemoved)
            logUndoError ("VUndoableContainer::VperformUndoAction: Invalid Action:" + juce::String (entry.kind));
    }
    bulk.reset();   // the listeners hear of the undo's end with its work done

    vcallContainerListeners ([] (VContainerListener& l) { l.VundoFinished(); });
    // Cleared after the listeners were told, so a removal made in their callbacks still counts as
    // part of the undo.
    undoInProgress = false;
    VnormalizeDisplayOrder();
}
