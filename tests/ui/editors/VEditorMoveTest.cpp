// Moving and resizing the selection in an editor: mouse drags through the views and
// the mouse-move filter, thumbs, arrow keys, the container's edges, locked
// components, outline mode and the undo step of a move.
#include "VEditorTestSupport.h"

#include "core/VSystemSettings.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

#include <vector>

namespace
{
using VMovingEditor = VWithTestViews<VBaseEditor>;

/** A 1000 x 600 undoable container shown in an editor; children added by the tests. */
class EditorMoves : public VEditorTest
{
protected:
    // The base runs first, since it captures the log. The shared drawing resources are built
    // before a test can create an editor with its views, and each test starts with an empty
    // container that `add` fills.
    void SetUp() override
    {
        VEditorTest::SetUp();
        VbuildSharedDrawingResources();
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (1000, 600);
    }

    // Reverses the set-up. The editor was built on a raw pointer to the container, so it goes
    // first, and the drawing resources are released only once the editor and its views are gone.
    void TearDown() override
    {
        editor.reset();
        container.reset();
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    // Keeps the child's raw pointer in `children` in the order of adding, which is the order tests
    // index by. Nothing here deletes it. Call this before `open`, which makes the views and clears
    // the modified flags.
    VTestChild* add (int x, int y, int w = 40, int h = 30)
    {
        auto* child = makeViewChild (x, y, w, h);
        container->VaddChild (child);
        children.push_back (child);
        return child;
    }

    void open()
    {
        editor = std::make_unique<VMovingEditor> (container.get());
        editor->VinstantiateContainerGUIComponent();
        // Filling the container must not count as an undo step, or the checks for an empty undo
        // buffer would fail. For the same reason the modified flags are cleared, so that a set
        // flag later means a change made by the test.
        container->VclearUndoBuffer();
        for (auto* child : children)
            child->VsetModifiedFlag (false);
    }

    /** Undoes the last step and lets the views take their models' restored bounds
        (the models tell them with asynchronous change messages). */
    void undo()
    {
        container->VperformUndoAction();
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil (
            [this] {
                // Each child is compared, moved or not, and one view that lags behind its model
                // keeps the loop running. Without this wait a following drag could start from
                // outdated view bounds.
                for (auto* child : children)
                    if (view (child)->VgetStoredBounds() != child->VgetBounds())
                        return false;
                return true;
            },
            2000));
    }

    // Null if the editor has no view with this ID or if that view is not a sizable one.
    VGUISizableComponent* view (const VTestChild* child) { return editor->viewOf (child->VgetObjectID()); }

    void selectAll()
    {
        for (auto* child : children)
            editor->VguiComponentMultipleSelectRequestHandler (view (child));
    }

    /** Runs the message loop until the filter has delivered the newest posted event. */
    static void letTheFilterDeliver()
    {
        // A failed ASSERT leaves only this function, so the calling test goes on to its own
        // expectations.
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil (
            [] { return ! VMouseMoveEventFilter::VgetInstance()->VisEventPending(); }, 2000));
    }

    /** Presses on a view, drags it by the distance and lets the filter deliver; the
        release is the caller's (`release`). */
    void pressAndDrag (VGUISizableComponent* target, juce::Point<int> by)
    {
        // The press point stays fixed at (5, 5) in the view's coordinates and the drag position is
        // that point plus `by`, so `by` is the whole distance since the press, not a step from the
        // previous event.
        const juce::Point<float> at (5.0f, 5.0f);
        target->mouseDown (VeditorMouseEvent (*target, at, at, editorLeftButton));
        target->mouseDrag (VeditorMouseEvent (*target, at + by.toFloat(), at, editorLeftButton));
        letTheFilterDeliver();
    }

    // Pass the distance of the last drag, as the release carries a position of its own, computed
    // from the same press point.
    static void release (VGUISizableComponent* target, juce::Point<int> by)
    {
        const juce::Point<float> at (5.0f, 5.0f);
        target->mouseUp (VeditorMouseEvent (*target, at + by.toFloat(), at, editorLeftButton));
    }

    static juce::Rectangle<int> boundsOf (const VTestChild* child) { return child->VgetBounds(); }

    std::unique_ptr<VTestUndoableContainer> container;
    std::vector<VTestChild*> children;
    std::unique_ptr<VMovingEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (EditorMoves, ADragMovesTheSelectionOnTheGridAsOneUndoStep)
{
    auto* a = add (100, 100);
    auto* b = add (300, 200);
    open();
    selectAll();

    // The distance is cut to steps of 10 towards zero: 37 becomes 30 and -24 becomes -20, so a
    // goes from (100, 100) to (130, 80) and b, which was not touched by the mouse, from (300, 200)
    // to (330, 180).
    pressAndDrag (view (a), { 37, -24 });
    EXPECT_EQ (editor->VgetMoveState(), 2);
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (130, 80, 40, 30)) << "moved while the button is still down";
    EXPECT_EQ (boundsOf (b), juce::Rectangle<int> (330, 180, 40, 30));
    EXPECT_EQ (view (b)->getBounds(), juce::Rectangle<int> (330, 180, 40, 30));

    release (view (a), { 37, -24 });
    EXPECT_EQ (editor->VgetMoveState(), 0);
    EXPECT_TRUE (a->VisModified());
    EXPECT_TRUE (view (a)->VisThumbVisible()) << "the selection stays";

    undo();
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (100, 100, 40, 30));
    EXPECT_EQ (boundsOf (b), juce::Rectangle<int> (300, 200, 40, 30));
    EXPECT_TRUE (container->VisUndoBufferEmpty()) << "one drag, one undo step";

    // Against the left edge the group stops with its leftmost member at x 0.
    selectAll();
    // The drag is on b, but a sets the limit: it has 100 pixels to the left edge, so -170 is cut
    // to -100 for both and b ends at 200. The gap between them stays 200.
    pressAndDrag (view (b), { -170, 0 });
    release (view (b), { -170, 0 });
    EXPECT_EQ (boundsOf (a).getX(), 0);
    EXPECT_EQ (boundsOf (b).getX(), 200);
}

TEST_F (EditorMoves, AReleaseAppliesTheLastMovementStillWaitingInTheFilter)
{
    auto* a = add (100, 100);
    open();

    // No selection is made beforehand, so the press itself has to select the view.
    pressAndDrag (view (a), { 20, 0 });
    const juce::Point<float> at (5.0f, 5.0f);
    // Sent directly instead of through `pressAndDrag`, which would run the message loop and
    // deliver it. The 20 pixels are already applied and the 60 must still be waiting when the
    // button is released.
    view (a)->mouseDrag (VeditorMouseEvent (*view (a), at + juce::Point<float> (60.0f, 0.0f), at, editorLeftButton));
    ASSERT_TRUE (VMouseMoveEventFilter::VgetInstance()->VisEventPending());
    release (view (a), { 60, 0 });

    EXPECT_EQ (boundsOf (a).getPosition(), juce::Point<int> (160, 100)) << "it lands where the mouse was let go";
    EXPECT_FALSE (VMouseMoveEventFilter::VgetInstance()->VisEventPending());
}

TEST_F (EditorMoves, MoveRequestsStayInsideTheContainerAndWithinTheSizeLimits)
{
    // Two components: the left one at x 30, the lower one ending at y 560.
    add (30, 100, 40, 30);
    add (200, 500, 100, 60);
    open();
    selectAll();

    // The four values are the requested change of x, y, width and height; `first` and `second` are
    // the bounds expected for the two children while the move is still running. One limited delta
    // applies to both. In the growth case the second child ends at x 300, leaving 700 of the
    // requested 2000, so the widths become 740 and 800. In the shrink case the first child can
    // only go from 40 to 10, so the second also loses just 30.
    struct Case { const char* what; int dx, dy, dw, dh; juce::Rectangle<int> first, second; };
    const Case cases[] = {
        { "against the left edge the leftmost stops at 0", -80, 0, 0, 0, { 0, 100, 40, 30 }, { 170, 500, 100, 60 } },
        { "against the bottom edge", 0, 95, 0, 0, { 30, 140, 40, 30 }, { 200, 540, 100, 60 } },
        { "truncated towards zero onto the grid", 17, -19, 0, 0, { 40, 90, 40, 30 }, { 210, 490, 100, 60 } },
        { "no member shrinks below its minimum: the largest shrink allowed wins", 0, 0, -60, -25,
          { 30, 100, 10, 10 }, { 200, 500, 70, 40 } },
        { "a growth that would leave the container", 0, 0, 2000, 0, { 30, 100, 740, 30 }, { 200, 500, 800, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selectAll();   // an undo clears the selection
        editor->VbeginMoveSelection();
        editor->VmoveSelectionRequestHandler (c.dx, c.dy, c.dw, c.dh);
        letTheFilterDeliver();
        EXPECT_EQ (boundsOf (children[0]), c.first);
        EXPECT_EQ (boundsOf (children[1]), c.second);
        editor->VendMoveSelection();
        undo();
        // Each case computes from the starting bounds, so the undo must have restored them before
        // the next one runs.
        EXPECT_EQ (boundsOf (children[0]), juce::Rectangle<int> (30, 100, 40, 30));
    }
}

TEST_F (EditorMoves, ARequestIsPostedWheneverAnyOfItsFourValuesChanged)
{
    auto* a = add (100, 100, 100, 100);
    open();
    selectAll();
    auto* filter = VMouseMoveEventFilter::VgetInstance();

    editor->VbeginMoveSelection();
    // Both fives are cut to 0 on the grid of 10, which leaves a delta of nothing but zeros.
    editor->VmoveSelectionRequestHandler (0, 0, 5, 5);
    EXPECT_FALSE (filter->VisEventPending()) << "nothing to move after the grid truncation";

    editor->VmoveSelectionRequestHandler (0, 0, 20, 10);
    letTheFilterDeliver();
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (100, 100, 120, 110));

    // Width and height exchanged: a new delta.
    editor->VmoveSelectionRequestHandler (0, 0, 10, 20);
    EXPECT_TRUE (filter->VisEventPending());
    letTheFilterDeliver();
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (100, 100, 110, 120));

    // Back to the delta applied while another one waits: the newest wins.
    editor->VmoveSelectionRequestHandler (0, 0, 30, 30);
    // This equals the delta already applied, yet it must replace the waiting (30, 30). If it were
    // dropped as unchanged, the component would end at 130 x 130.
    editor->VmoveSelectionRequestHandler (0, 0, 10, 20);
    letTheFilterDeliver();
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (100, 100, 110, 120));
    editor->VendMoveSelection();
}

TEST_F (EditorMoves, ACornerThumbResizesTheSelection)
{
    auto* a = add (100, 100, 100, 60);
    open();
    selectAll();
    auto* thumb = view (a)->VgetThumb (VGUIThumb::bottomRight);
    ASSERT_NE (thumb, nullptr);

    const juce::Point<float> at (2.0f, 2.0f);
    thumb->mouseDown (VeditorMouseEvent (*thumb, at, at, editorLeftButton));
    // The grid cuts 44 to 40 and 21 to 20, so 100 x 60 becomes 140 x 80. The top left corner
    // stays, as the opposite corner is pulled.
    thumb->mouseDrag (VeditorMouseEvent (*thumb, at + juce::Point<float> (44.0f, 21.0f), at, editorLeftButton));
    letTheFilterDeliver();
    thumb->mouseUp (VeditorMouseEvent (*thumb, at + juce::Point<float> (44.0f, 21.0f), at, editorLeftButton));
    EXPECT_EQ (boundsOf (a), juce::Rectangle<int> (100, 100, 140, 80));
}

TEST_F (EditorMoves, ALockedComponentStaysWhileTheRestOfTheSelectionMoves)
{
    auto* locked = add (100, 100);
    auto* free = add (300, 100);
    locked->VsetNonEditable (true);
    open();
    selectAll();

    // The drag starts on the unlocked view with both selected. The locked one must neither move
    // nor hold the others back, and its modified flag, cleared by `open`, stays clear.
    pressAndDrag (view (free), { 50, 50 });
    release (view (free), { 50, 50 });
    EXPECT_EQ (boundsOf (locked), juce::Rectangle<int> (100, 100, 40, 30));
    EXPECT_EQ (boundsOf (free), juce::Rectangle<int> (350, 150, 40, 30));
    EXPECT_FALSE (locked->VisModified());
}

TEST_F (EditorMoves, AboveTheThresholdRedOutlinesMoveInPlaceOfTheHiddenComponents)
{
    // The limit itself still moves the real views: six selected components exceed 5 and get
    // outlines, five do not.
    VSystemSettings::get().consoleEditingSimplifyCount = 5;
    for (int i = 0; i < 6; ++i)
        add (50 + i * 100, 100);
    open();

    struct Case { int selected; bool outlines; };
    for (const auto& c : { Case { 6, true }, Case { 5, false } })
    {
        SCOPED_TRACE (c.selected);
        // The number of selected components decides the mode, so each case starts from an empty
        // selection and adds exactly `selected` views.
        editor->VresetSelectionLists();
        for (int i = 0; i < c.selected; ++i)
            editor->VguiComponentMultipleSelectRequestHandler (view (children[(size_t) i]));

        pressAndDrag (view (children[0]), { 20, 40 });
        EXPECT_EQ (editor->VisOutlineMode(), c.outlines);
        const auto outlines = editor->VgetMoveOutlines();
        ASSERT_EQ (outlines.size(), c.outlines ? 6 : 0);
        for (int i = 0; i < outlines.size(); ++i)
        {
            EXPECT_EQ (outlines[i]->getParentComponent(), editor.get());
            EXPECT_EQ (outlines[i]->getStrokeType().getStrokeThickness(), 2.0f);
            EXPECT_EQ (outlines[i]->getStrokeFill().colour, juce::Colour (0xffff0000u));
            // The children start at x 50, 150 and so on, at y 100. The drag of (20, 40) puts
            // outline i at x 70 + i * 100 and y 140, where the component itself must be after the
            // release.
            EXPECT_EQ (outlines[i]->VgetRectangle(), juce::Rectangle<int> (70 + i * 100, 140, 40, 30));
        }
        for (int i = 0; i < c.selected; ++i)
            EXPECT_EQ (view (children[(size_t) i])->isVisible(), ! c.outlines) << i;

        release (view (children[0]), { 20, 40 });
        EXPECT_TRUE (editor->VgetMoveOutlines().isEmpty());
        for (int i = 0; i < c.selected; ++i)
        {
            EXPECT_TRUE (view (children[(size_t) i])->isVisible()) << i;
            EXPECT_EQ (boundsOf (children[(size_t) i]).getPosition(), juce::Point<int> (70 + i * 100, 140)) << i;
        }
        undo();
    }
}

TEST_F (EditorMoves, ArrowKeysMoveOneStepEachOnlyWhileTheSelectionStaysInside)
{
    // At x 955 the right edge is at 995. A step of 10 would reach 1005, so the key is refused as a
    // whole and the component is not pushed the remaining 5 pixels.
    auto* a = add (1000 - 5 - 40, 100);   // its right edge 5 pixels from the container's
    open();
    selectAll();

    editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (boundsOf (a).getX(), 955);
    EXPECT_TRUE (container->VisUndoBufferEmpty()) << "nothing moved, nothing to undo";

    // Left gives x 945, up gives y 90 and down returns to y 100. One undo therefore takes back
    // only the down key and leaves y at 90.
    for (auto key : { juce::KeyPress::leftKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
        editor->keyPressed (juce::KeyPress (key));
    EXPECT_EQ (boundsOf (a).getPosition(), juce::Point<int> (945, 100));
    EXPECT_EQ (editor->VgetMoveState(), 0);

    undo();
    EXPECT_EQ (boundsOf (a).getPosition(), juce::Point<int> (945, 90)) << "each key is a step of its own";

    // Without super-user rights nothing moves.
    editor->VsetSuperUserMode (false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (boundsOf (a).getPosition(), juce::Point<int> (945, 90));
}

TEST_F (EditorMoves, OnlyTheEditorThatRunsAMoveTakesItsDeltas)
{
    auto* a = add (100, 100);
    open();
    selectAll();
    // Declared before `idle`, so it is destroyed after the editor that points to it.
    VTestUndoableContainer other;
    other.VsetContainerSize (1000, 600);
    auto* elsewhere = makeViewChild (100, 100, 40, 30);
    other.VaddChild (elsewhere);
    VMovingEditor idle (&other);
    idle.VinstantiateContainerGUIComponent();
    idle.VguiComponentMultipleSelectRequestHandler (idle.viewOf (elsewhere->VgetObjectID()));
    // Both editors now listen to the one shared filter and have a selected child at the same
    // place, but only the fixture's editor has begun a move. The idle one must ignore the delta of
    // 30.
    VMouseMoveEventFilter::VgetInstance()->VaddListener (&idle);   // as after a press on its background

    pressAndDrag (view (a), { 30, 0 });
    release (view (a), { 30, 0 });
    EXPECT_EQ (boundsOf (a).getX(), 130);
    EXPECT_EQ (elsewhere->VgetX(), 100);
    // The filter is shared beyond this test while `idle` is a local, so its listener entry is
    // taken out before it goes.
    VMouseMoveEventFilter::VgetInstance()->VremoveListener (&idle);
}
