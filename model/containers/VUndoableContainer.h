#pragma once

#include "model/containers/VNamedContainer.h"

#include <vector>

/**
    A named container with the undo stack of its editors.

    Every child added or removed, every component or link changed by an editing
    action (recorded with `VpushUndoBuffer` (2, object) before the change) and
    every link created or deleted by an IO point is recorded. Undo-start markers
    separate the steps; `VperformUndoAction` reverts the most recent remaining
    step. There is no redo, and removing all children cannot be undone.

    The stack owns the copies of changed objects and the removed objects (their
    held-by-undo flag is set); an added object stays owned by the container.
    Message thread only.
*/
class VUndoableContainer : public VNamedContainer
{
public:
    /** Kinds of undo entries. */
    enum UndoKind
    {
        undoAdded = 1,
        undoModified = 2,
        undoRemoved = 3,
        undoStart = 4
    };

    VUndoableContainer();
    ~VUndoableContainer() override;
    static constexpr Family family = undoableFamily;

    //==============================================================================
    /** Adds the child, closes the step and records the addition. */
    void VaddChild (VBaseObject* child) override;
    /** Removes the child into the stack (it is kept, not deleted) and records it. */
    void VremoveChild (VBaseObject* child) override;
    /** Removes every child, then empties the stack: this cannot be undone. */
    void VremoveAllChildren() override;

    //==============================================================================
    /** Closes the current step (one marker; nothing while grouping or suspended). */
    void VpushUndoStart();
    /** Records one change: 1 added, 2 modified (a copy of the state before is
        stored, once per component within a step), 3 removed. */
    void VpushUndoBuffer (int kind, VComponent* object);
    /** Reverts the most recent step, as one bulk change; the listeners are told of its
        start and end even when there is nothing to undo. */
    void VperformUndoAction();
    /** Empties the stack, deleting what it owns. */
    void VclearUndoBuffer();
    /** True for an empty stack; a lone marker is removed and counts as empty. */
    bool VisUndoBufferEmpty();

    void VsuspendUndo() noexcept                { suspended = true; }
    void VresumeUndo() noexcept                 { suspended = false; }
    bool VisUndoSuspended() const noexcept      { return suspended; }
    bool VisUndoInProgress() const noexcept     { return undoInProgress; }

    /** Opens a group: everything recorded until `VendUndoGroup` is one step. */
    void VbeginUndoGroup();
    void VendUndoGroup() noexcept               { grouping = false; }

    /** Grows the container so that 300 pixels right of and 200 below the farthest
        sizable child stay free; never shrinks it. */
    void VfitSizeToContent();

    /** Number of entries, markers included. */
    int VgetUndoEntryCount() const noexcept     { return (int) stack.size(); }

    /** Drops the entries that refer to an object the stack does not own (its
        "added" entries). Whoever deletes such an object outside an undo step
        calls it first, so that no later undo reaches the deleted object. */
    void VforgetUndoEntriesOf (VComponent* object);

private:
    struct UndoEntry
    {
        int kind;
        VComponent* object;
        bool owned;
    };

    bool isRecording() const noexcept           { return ! suspended && ! undoInProgress; }
    void push (int kind, VComponent* object, bool owned);
    /** Moves a child's entry in the name registry from `current` to `restored`. */
    void restoreRegisteredName (const juce::String& current, const juce::String& restored);

    std::vector<UndoEntry> stack;
    bool undoInProgress = false;
    bool grouping = false;
    bool suspended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUndoableContainer)
};
