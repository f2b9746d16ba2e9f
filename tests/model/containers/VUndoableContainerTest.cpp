/*
 * Checks the undo stack of a container: what additions, removals and changes record, and what one
 * undo takes back. Each step on the stack begins with a marker, and a group puts several changes
 * under one marker. A removed child or a copy of a changed one belongs to the stack while it is
 * there, so the tests follow ownership through the count of living children. Suspending the
 * recording lets a test change the container behind the stack's back.
 */
#include "VContainerTestDoubles.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <algorithm>

namespace
{
class VUndoableContainerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The count is static and shared by every test in the program, so it is reset before this
        // test makes its first child.
        VTestChild::alive() = 0;
        container.VcreateUniqueRegistries (true, false);
        container.VaddContainerListener (&listener);
    }

    void TearDown() override
    {
        // Removing all children empties the undo stack too, so children and copies held there must
        // also be gone when the count is checked.
        container.VremoveAllChildren();
        EXPECT_EQ (VTestChild::alive(), 0) << "a child leaked or was deleted twice";
        VTempDataFolder::TearDown();
    }

    // Outside a group, each call records an undo step of its own: a marker and the addition.
    VTestChild* add (const juce::String& name)
    {
        auto* child = makeChild (name, &container);
        container.VaddChild (child);
        return child;
    }

    juce::StringArray names() const
    {
        juce::StringArray result;
        for (int i = 0; i < container.VgetChildCount(); ++i)
            result.add (static_cast<VTestChild*> (container.VgetChild (i))->VgetName());
        return result;
    }

    VTestUndoableContainer container;
    VRecordingListener listener;
};
} // namespace

TEST_F (VUndoableContainerTest, UndoingAnAdditionRemovesAndDeletesIt)
{
    add ("A");
    add ("B");
    container.VsetModifiedWithChildren (false);

    container.VperformUndoAction();
    EXPECT_EQ (names(), juce::StringArray ("A"));
    EXPECT_EQ (VTestChild::alive(), 1);
    EXPECT_TRUE (container.VisModified());
    // Had the name stayed registered, the container would offer a numbered one such as "B-1".
    EXPECT_TRUE (container.VgetUniqueChildName ("B") == "B") << "the name was released";
}

TEST_F (VUndoableContainerTest, OneUndoRevertsAGroupOfAdditions)
{
    add ("Keep");
    container.VbeginUndoGroup();
    add ("A");
    add ("B");
    add ("C");
    container.VendUndoGroup();

    container.VperformUndoAction();
    EXPECT_EQ (names(), juce::StringArray ("Keep"));

    // The first undo stopped at the group's marker, so "Keep" has its own step and goes only now.
    container.VperformUndoAction();
    EXPECT_EQ (container.VgetChildCount(), 0);
    EXPECT_TRUE (container.VisUndoBufferEmpty());
}

TEST_F (VUndoableContainerTest, UndoingARemovalRestoresNameIDAndOrder)
{
    add ("A");
    auto* b = add ("B");
    add ("C");
    const auto idOfB = b->VgetObjectID();

    container.VremoveChild (b);
    // All three children are still alive: undo brings back the same object, not a copy, so b stays
    // a valid pointer throughout.
    EXPECT_EQ (VTestChild::alive(), 3) << "the removed child belongs to the undo stack";
    EXPECT_TRUE (b->VisHeldByUndo());
    EXPECT_EQ (container.VgetChildByCompID (idOfB), nullptr);

    container.VperformUndoAction();
    EXPECT_EQ (names(), juce::StringArray ("A", "C", "B")) << "appended to the child list";
    EXPECT_EQ (container.VgetChildByCompID (idOfB), b);
    EXPECT_EQ (b->VgetName(), "B");
    EXPECT_FALSE (b->VisHeldByUndo());
    std::vector<int> orders;
    for (int i = 0; i < container.VgetChildCount(); ++i)
        orders.push_back (container.VgetChild (i)->VgetDisplayOrder());
    // The restored child may get any place in the display order, so the values are sorted. What
    // counts is that they run from 0 without gaps or duplicates.
    std::sort (orders.begin(), orders.end());
    EXPECT_EQ (orders, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (VUndoableContainerTest, RestoredChildWhoseNameWasTakenMeanwhileIsRenamed)
{
    auto* gain = add ("Gain");
    container.VremoveChild (gain);
    // With recording suspended, the second "Gain" leaves no entry, so the next undo reaches the
    // removal and not this addition.
    container.VsuspendUndo();
    add ("Gain");
    container.VresumeUndo();

    container.VperformUndoAction();
    EXPECT_EQ (names(), juce::StringArray ("Gain", "Gain-1"));
}

TEST_F (VUndoableContainerTest, ModificationsInAGroupStoreOneCopyPerComponent)
{
    auto* a = add ("A");
    a->value = 1;

    container.VbeginUndoGroup();
    container.VpushUndoBuffer (VUndoableContainer::undoModified, a);
    a->value = 2;
    // The group already holds a copy of this component, so the second push stores nothing. A
    // further copy would hold value 2, which is not the state to return to.
    container.VpushUndoBuffer (VUndoableContainer::undoModified, a);
    a->value = 3;
    container.VendUndoGroup();

    EXPECT_EQ (container.VgetUndoEntryCount(), 4) << "marker, addition, marker, one copy";
    // The child itself and the one copy on the stack.
    EXPECT_EQ (VTestChild::alive(), 2);

    container.VperformUndoAction();
    EXPECT_EQ (a->value, 1) << "the state before the first change";
    EXPECT_EQ (VTestChild::alive(), 1) << "the copy is gone";
    EXPECT_EQ (names(), juce::StringArray ("A"));
}

TEST_F (VUndoableContainerTest, UndoAfterAChildAtTheTopOfTheIDRangeRestoresTheChildThatChanged)
{
    auto* top = makeChild ("Top", &container);
    // Set before the child is added, so that the container has to find IDs for the next two
    // children with the top of the range already taken.
    top->VsetObjectID (65534);
    container.VaddChild (top);
    auto* a = add ("A");
    auto* b = add ("B");
    a->value = 1;
    b->value = 5;
    EXPECT_NE (a->VgetObjectID(), b->VgetObjectID());

    container.VbeginUndoGroup();
    // A modified entry finds its component again by ID. If a and b shared one, undo could write
    // b's old state into a, so the values and a's name are checked as well.
    container.VpushUndoBuffer (VUndoableContainer::undoModified, b);
    b->value = 6;
    container.VendUndoGroup();

    container.VperformUndoAction();
    EXPECT_EQ (b->value, 5);
    EXPECT_EQ (a->value, 1);
    EXPECT_EQ (a->VgetName(), "A");
}

TEST_F (VUndoableContainerTest, RemoveAllCannotBeUndone)
{
    add ("A");
    add ("B");
    container.VremoveAllChildren();
    // The children are deleted at once instead of passing to the undo stack, and the earlier
    // additions are dropped from it too.
    EXPECT_EQ (VTestChild::alive(), 0);
    EXPECT_TRUE (container.VisUndoBufferEmpty());

    container.VperformUndoAction();
    EXPECT_EQ (container.VgetChildCount(), 0);
}

TEST_F (VUndoableContainerTest, UndoOnAnEmptyStackStillTellsTheListeners)
{
    container.VperformUndoAction();
    EXPECT_EQ (listener.ownLog, juce::StringArray ("undo started", "undo finished"));
    EXPECT_FALSE (container.VisUndoInProgress());
}

TEST_F (VUndoableContainerTest, MarkersDoNotPileUp)
{
    container.VpushUndoStart();
    container.VpushUndoStart();
    EXPECT_EQ (container.VgetUndoEntryCount(), 1);
    // This query also drops a marker with nothing after it, which is why the entry count falls
    // from 1 to 0 on the next line. The order of these checks matters.
    EXPECT_TRUE (container.VisUndoBufferEmpty());
    EXPECT_EQ (container.VgetUndoEntryCount(), 0);

    add ("A");
    EXPECT_FALSE (container.VisUndoBufferEmpty());
}

TEST_F (VUndoableContainerTest, NothingIsRecordedWhileSuspended)
{
    container.vsetAcceptedChildElementNamesForTest ({ "COMPONENT" });
    auto xml = juce::parseXML ("<P><COMPONENT DEF_ID=\"70001\" NAME=\"A\"/><COMPONENT DEF_ID=\"70001\" NAME=\"B\"/></P>");
    // Loading adds children in the usual way, so without the suspension each one would be recorded
    // as an addition that the user could undo.
    container.VsuspendUndo();
    ASSERT_TRUE (container.VloadContainerXML (*xml));
    container.VresumeUndo();

    EXPECT_EQ (container.VgetChildCount(), 2);
    EXPECT_TRUE (container.VisUndoBufferEmpty());
}

TEST_F (VUndoableContainerTest, ChildRemovedWithoutRecordingLeavesNoDanglingEntry)
{
    add ("A");
    auto* b = add ("B");
    container.VsuspendUndo();
    // Deleting b also has to take its addition off the stack, or a later undo would use a deleted
    // object.
    container.VremoveChild (b);         // deleted at once: nothing recorded
    container.VresumeUndo();
    EXPECT_EQ (VTestChild::alive(), 1);

    // B's step has nothing left; the next undo reverts A's addition and never
    // touches the deleted B.
    container.VperformUndoAction();
    EXPECT_EQ (container.VgetChildCount(), 0);
    container.VperformUndoAction();
    EXPECT_TRUE (container.VisUndoBufferEmpty());
}

TEST_F (VUndoableContainerTest, RecordingRejectsBadInput)
{
    VLogCapture log;
    auto* a = add ("A");
    container.VpushUndoBuffer (VUndoableContainer::undoModified, nullptr);
    container.VpushUndoBuffer (7, a);
    EXPECT_EQ (log.count ("VUndoableContainer::VpushUndoBuffer: Trying to push in empty object. Ignored!"), 1);
    EXPECT_EQ (log.count ("VUndoableContainer::VpushUndoBuffer: Invalid Type :7"), 1);

    // A changed object the factory cannot copy records nothing.
    auto* stray = makeChild ("stray");
    // The test factory builds nothing for this type, so no copy can be made. The entry count must
    // stay the same, which means that no marker is left behind either.
    stray->VsetObjectTypeID (123);
    const int before = container.VgetUndoEntryCount();
    container.VpushUndoBuffer (VUndoableContainer::undoModified, stray);
    EXPECT_EQ (container.VgetUndoEntryCount(), before);
    EXPECT_EQ (log.count ("VUndoableContainer::VpushUndoBuffer: Error creating a copy of the object! Abort push!"), 1);
    // The stray was not added to a container, so the test owns it and must delete it before
    // TearDown counts the living children.
    delete stray;
}

TEST_F (VUndoableContainerTest, UndoOfAModifiedComponentThatIsGoneIsLogged)
{
    VLogCapture log;
    auto* a = add ("A");
    // Kept now because the removal below deletes the component, while the expected message still
    // needs its ID.
    const auto id = a->VgetObjectID();
    container.VbeginUndoGroup();
    container.VpushUndoBuffer (VUndoableContainer::undoModified, a);
    container.VendUndoGroup();
    container.VsuspendUndo();
    // Takes the component away unrecorded but leaves its stored copy on the stack. The undo then
    // looks for the ID, finds no child and logs that; TearDown checks that the copy does not leak.
    container.VremoveChild (a);
    container.VresumeUndo();

    container.VperformUndoAction();
    EXPECT_EQ (log.count ("VUndoableContainer::VperformUndoAction: Cannot obtain object to undo. Object ID:" + juce::String (id)), 1);
}
