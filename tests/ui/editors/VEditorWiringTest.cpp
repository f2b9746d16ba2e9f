// The editor's operations on wired modules: a dragged module takes the ends of its
// wires along, and deletion takes selected wires before modules, each as one undo
// step.
#include "ui/views/wiring/VWiringTestSupport.h"

#include "ui/widgets/VMouseMoveEventFilter.h"

namespace
{
/** A (100, 100) and B (400, 200), A's output 0 wired to B's input 0. */
class EditorWiring : public VWiringTest
{
protected:
    void SetUp() override
    {
        VWiringTest::SetUp();
        defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
        a = document.addModuleAt ("A", 100, 100);
        b = document.addModuleAt ("B", 400, 200);
        openEditor();
        wire = link (a, 0, b, 0);
        ASSERT_NE (wire, nullptr);
        VTestEnvironment::VrunMessageLoop (20);
        // Setup itself may record undo steps. Emptying the buffer here lets a test undo once and
        // then take an empty buffer as proof that its own action was a single step.
        document.VclearUndoBuffer();
    }

    // Looks the view up afresh on each call, by output 0 of a. It gives nullptr once the wire is
    // deleted and the new view after an undo, so don't keep the pointer across either.
    VGUILink* wireView() const { return linkView (a, 0); }

    VWiringModule* a = nullptr;
    VWiringModule* b = nullptr;
    VLink* wire = nullptr;
};
} // namespace

TEST_F (EditorWiring, ADraggedModuleTakesTheEndsOfItsWiresAlongInOneUndoStep)
{
    auto& moved = view (a);
    const auto startBefore = wireView()->VgetSourcePosition();
    const auto endBefore = wireView()->VgetDestinationPosition();

    // The press lands 5 pixels inside the module's corner at (100, 100). Dragging from (105, 105)
    // to (145, 175) is a shift of (40, 70), which puts the corner at (140, 170).
    moved.mouseDown (mouseAt (moved, { 105, 105 }, { 105, 105 }, leftButton));
    moved.mouseDrag (mouseAt (moved, { 145, 175 }, { 105, 105 }, leftButton));
    // The module's position is checked only after the mouse move filter has delivered the drag.
    letTheFilterDeliver();
    EXPECT_EQ (a->VgetBounds().getPosition(), juce::Point<int> (140, 170));
    EXPECT_EQ (wireView()->VgetSourcePosition(), startBefore + juce::Point<int> (40, 70)) << "the wire follows while dragged";
    moved.mouseUp (mouseAt (moved, { 145, 175 }, { 105, 105 }, leftButton));

    EXPECT_EQ (wireView()->VgetDestinationPosition(), endBefore) << "its other end stays";
    EXPECT_EQ (wire->VgetStartPosition(), startBefore + juce::Point<int> (40, 70)) << "and the model knows";

    document.VperformUndoAction();
    EXPECT_EQ (a->VgetBounds().getPosition(), juce::Point<int> (100, 100));
    EXPECT_EQ (wire->VgetStartPosition(), startBefore);
    EXPECT_TRUE (document.VisUndoBufferEmpty()) << "one drag, one step";
}

TEST_F (EditorWiring, DeleteTakesTheSelectedWiresAndModulesAsOneStep)
{
    // The wire alone.
    editor->VguiLinkSelectRequestHandler (wireView());
    editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());
    EXPECT_EQ (wireView(), nullptr);
    EXPECT_TRUE (editor->VgetSelectedLinkList().isEmpty());
    document.VperformUndoAction();
    ASSERT_EQ (out (a, 0).VgetOutputLinks().size(), 1);
    ASSERT_NE (wireView(), nullptr);

    // A module with the wire selected too: both go, one undo brings both back.
    const auto id = a->VgetObjectID();
    // The plain selection comes first and the multiple one second, so the wire joins the module in
    // the selection.
    editor->VguiComponentSelectRequestHandler (&view (a));
    editor->VguiLinkMultipleSelectRequestHandler (wireView());
    editor->VdeleteSelection();
    EXPECT_EQ (document.VgetChildByCompID (id), nullptr);
    EXPECT_EQ (in (b, 0).VgetInputLink(), nullptr);
    document.VperformUndoAction();
    ASSERT_NE (document.VgetChildByCompID (id), nullptr);
    EXPECT_NE (in (b, 0).VgetInputLink(), nullptr);
    // This uses the pointer taken in SetUp, so the test relies on the undo bringing back that same
    // module object.
    EXPECT_NE (editor->viewOf (a), nullptr);
}
