// Sizable and named views: bounds mirrored to the model, corner thumbs on an editor,
// the move protocol, the lasso test, the painting rules and the colour names.
#include "VViewTestDisplays.h"

#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/core/VGUIRectangle.h"

#include <gtest/gtest.h>

namespace
{
class SizableView : public VTempDataFolder
{
protected:
    // Made after the fixture's fresh settings, which would turn file logging off again.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        capture = std::make_unique<VLogCapture>();
    }

    VLogCapture& log() { return *capture; }
    // Held by pointer so that its creation can wait for SetUp; log() may be used only after that.
    std::unique_ptr<VLogCapture> capture;
};

// Both points are relative to the target, and their difference is the drag distance a handler
// sees. Press and release events pass the same point twice unless the release ends a drag.
juce::MouseEvent sizableMouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                    juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, 1, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

/** A sizable view that records the thumb actions it receives. */
class ThumbActionRecorder : public VGUISizableComponent
{
public:
    using VGUISizableComponent::VGUISizableComponent;

    struct Action { int type, action; double dx, dy; int index; };
    std::vector<Action> actions;

    // Does not call the base, so the values arrive exactly as the thumb sent them, without the
    // type and action checks and without reaching a listener.
    void VperformThumbAction (int type, int action, double dx, double dy, int index) override
    {
        actions.push_back ({ type, action, dx, dy, index });
    }
};
} // namespace

//==============================================================================
TEST_F (SizableView, AModelSizeBelowTheMinimumIsShownAtTheMinimumAndWrittenBack)
{
    // The width of 4 lies below the minimum of 10, while the height of 50 is allowed. Just the
    // width is raised, and the model receives the corrected value as well.
    auto model = VmakeNamedModel (20, 30, 4, 50);
    VViewTestDisplay display;
    auto* view = display.addViewOf (model.get());

    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (20, 30, 10, 50));
    EXPECT_EQ (model->VgetWidth(), 10);
    EXPECT_EQ (model->VgetHeight(), 50);

    // Both sides are raised from 3 to 10, and the position stays at (20, 30).
    view->VsetComponentSize (3, 3);
    EXPECT_EQ (model->VgetBounds(), juce::Rectangle<int> (20, 30, 10, 10));

    // The model goes first while the view lives on. The view has to notice this: its getter
    // answers 0 and logs an error instead of reading a deleted object.
    model.reset();
    log().clear();
    EXPECT_EQ (view->VgetComponentX(), 0);
    EXPECT_EQ (log().errors(), juce::StringArray ("VGUISizableComponent->VgetComponentX : Null data model"));
}

TEST_F (SizableView, AFreeViewKeepsItsOwnBoundsAndWritesNothingIntoTheModel)
{
    auto model = VmakeNamedModel (20, 30, 40, 50);
    VViewTestDisplay display;
    auto* view = display.addViewOf (model.get());
    // From here on the view is detached from the model's bounds in both directions: its own
    // changes are not written back, and a refresh does not overwrite them.
    view->VsetBound (false);

    // The minimum size holds for a free view too, so the height of 5 becomes 10.
    view->VsetComponentBounds (100, 110, 60, 5);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (100, 110, 60, 10));
    EXPECT_EQ (view->VgetComponentX(), 100);
    EXPECT_EQ (model->VgetBounds(), juce::Rectangle<int> (20, 30, 40, 50));
    view->VrefreshFromDataModel();
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (100, 110, 60, 10));
    EXPECT_FALSE (log().hasErrorLine());
}

//==============================================================================
TEST_F (SizableView, SelectedUnderAnEditorAViewGetsFourRedThumbsAtItsCornersUnderAPlainDisplayNone)
{
    auto model = VmakeNamedModel (20, 30, 100, 60);
    VViewTestEditor editor;
    auto* view = editor.addViewOf (model.get());
    // Counted with the view already added, so the later checks work on differences and do not
    // depend on what else the editor contains.
    const int before = editor.getNumChildComponents();

    view->vsetThumbVisible (true);
    EXPECT_TRUE (view->VisThumbVisible());
    EXPECT_EQ (editor.getNumChildComponents(), before + 4);
    // The thumbs lie inside the view's corners: the right ones start at 20 + 100 - 8 = 112, the
    // lower ones at 30 + 60 - 8 = 82.
    const juce::Rectangle<int> expected[] = { { 20, 30, 8, 8 }, { 112, 30, 8, 8 }, { 20, 82, 8, 8 }, { 112, 82, 8, 8 } };
    for (int corner = 0; corner < 4; ++corner)
    {
        auto* thumb = view->VgetThumb (corner);
        ASSERT_NE (thumb, nullptr);
        // The thumbs are children of the editor and siblings of the view, so their bounds are in
        // the editor's coordinates.
        EXPECT_EQ (thumb->getParentComponent(), &editor);
        EXPECT_EQ (thumb->getBounds(), expected[corner]) << corner;
        EXPECT_EQ (thumb->VgetThumbType(), corner);
        EXPECT_EQ (thumb->getFill().colour.getARGB(), 0xffff0000u);
        EXPECT_TRUE (thumb->isAlwaysOnTop());
    }

    // Moving the view by its model takes the thumbs along.
    view->VsetComponentPosition (40, 30);
    // The right edge is now 40 + 100 = 140, so the thumb starts at 140 - 8 = 132; its y is
    // unchanged.
    EXPECT_EQ (view->VgetThumb (3)->getBounds(), juce::Rectangle<int> (132, 82, 8, 8));

    view->vsetThumbVisible (false);
    // Hiding removes the thumbs from the view and the editor, so a pointer from VgetThumb must not
    // be kept across this call.
    EXPECT_EQ (view->VgetThumb (0), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), before);

    // Deleting a selected view takes its thumbs off the editor.
    view->vsetThumbVisible (true);
    editor.VremoveChild (view);
    // The earlier count included the view itself, so one less means that the view and all four
    // thumbs are gone.
    EXPECT_EQ (editor.getNumChildComponents(), before - 1);

    auto plainModel = VmakeNamedModel (20, 30, 100, 60);
    VViewTestDisplay display;
    auto* plainView = display.addViewOf (plainModel.get());
    plainView->vsetThumbVisible (true);
    // Being selected and having thumbs are separate: without an editor as parent the flag is still
    // set, but VgetThumb returns null and the display keeps the view as its single child.
    EXPECT_TRUE (plainView->VisThumbVisible());
    EXPECT_EQ (plainView->VgetThumb (0), nullptr);
    EXPECT_EQ (display.getNumChildComponents(), 1);
}

TEST_F (SizableView, ATopLeftThumbDraggedReachesTheListenersAsAMoveAndResize)
{
    auto model = VmakeNamedModel (20, 30, 100, 60);
    VViewTestEditor editor;
    auto* view = editor.addViewOf (model.get());
    VRecordingViewListener listener;
    view->VaddGUIComponentListener (&listener);
    view->vsetThumbVisible (true);
    // The reference is good only as long as the thumbs stay shown, since hiding them takes them
    // away.
    auto& thumb = *view->VgetThumb (VGUIThumb::topLeft);

    const juce::Point<float> press (3.0f, 3.0f);
    thumb.mouseDown (sizableMouseEvent (thumb, press, press, leftButton));
    thumb.mouseDrag (sizableMouseEvent (thumb, press + juce::Point<float> (7.0f, 3.0f), press, leftButton));
    thumb.mouseUp (sizableMouseEvent (thumb, press + juce::Point<float> (7.0f, 3.0f), press, leftButton));

    const auto& calls = listener.calls();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].slot, 31);
    EXPECT_EQ (calls[1].slot, 33);
    // The numbers are the changes of x, y, width and height. Dragging the top left corner by (7,
    // 3) moves the origin by that much and shrinks the size equally, so the opposite corner stays
    // where it was.
    EXPECT_EQ (calls[1].numbers, (std::vector<int> { 7, 3, -7, -3 }));
    EXPECT_EQ (calls[2].slot, 32);
}

TEST_F (SizableView, ThumbActionsTruncateTheirDistancesAndRefuseUnknownTypesAndActions)
{
    auto model = VmakeNamedModel (20, 30, 100, 60);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    VRecordingViewListener listener;
    view.VaddGUIComponentListener (&listener);

    struct Case { int type; double dx, dy; std::vector<int> expected; };
    // Distances are cut towards zero before they are split: 5.9 becomes 5 and -4.2 becomes -4.
    // Type 1 moves the top right corner, so y changes by -4, the height by 4 and the width by 5,
    // while x stays. Type 2 changes x and the width in opposite directions, and type 3 changes the
    // size alone.
    const Case cases[] = {
        { 0, 7.0, 3.0, { 7, 3, -7, -3 } },
        { 1, 5.9, -4.2, { 0, -4, 5, 4 } },
        { 2, -3.7, 8.0, { -3, 0, 3, 8 } },
        { 3, -2.6, 0.0, { 0, 0, -2, 0 } },
    };
    for (const auto& c : cases)
    {
        listener.calls().clear();
        // Action 2 is the drag step, the one of the three actions that carries a distance to the
        // listeners.
        view.VperformThumbAction (c.type, 2, c.dx, c.dy, -1);
        ASSERT_EQ (listener.calls().size(), 1u) << c.type;
        EXPECT_EQ (listener.calls()[0].slot, 33);
        EXPECT_EQ (listener.calls()[0].numbers, c.expected) << c.type;
    }

    listener.calls().clear();
    // Each call has one bad argument: first the type, then the action. Either one is enough to
    // stop the notification, and each logs one line of its own.
    view.VperformThumbAction (9, 2, 1.0, 1.0, -1);
    view.VperformThumbAction (0, 5, 1.0, 1.0, -1);
    EXPECT_TRUE (listener.calls().empty());
    EXPECT_EQ (log().errors(), juce::StringArray ({ "VGUISizableComponent->VperformThumbAction : Invalid Thumb type:9",
                                                  "VGUISizableComponent->VperformThumbAction : Invalid Thumb action:5" }));
}

TEST_F (SizableView, ThumbDragsArriveRoundedHalfToEvenAndOtherButtonsSendNothing)
{
    // The owner needs no model here, because its override just records what the thumb sends.
    ThumbActionRecorder owner (nullptr);
    VGUIThumb thumb (VGUIThumb::bottomRight, juce::Colours::red, &owner);
    thumb.VsetThumbIndex (4);

    struct Case { float dx, dy; double expectedX, expectedY; };
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.5 gives 0.
    // These halves are exact as floats even after the press point is added, so no representation
    // error decides the result.
    const Case cases[] = { { 3.4f, 2.5f, 3.0, 2.0 }, { 3.5f, -2.5f, 4.0, -2.0 }, { 0.5f, 1.5f, 0.0, 2.0 } };
    const juce::Point<float> press (2.0f, 2.0f);
    for (const auto& c : cases)
    {
        owner.actions.clear();
        thumb.mouseDrag (sizableMouseEvent (thumb, press + juce::Point<float> (c.dx, c.dy), press, leftButton));
        ASSERT_EQ (owner.actions.size(), 1u);
        EXPECT_EQ (owner.actions[0].action, 2);
        EXPECT_EQ (owner.actions[0].dx, c.expectedX) << c.dx;
        EXPECT_EQ (owner.actions[0].dy, c.expectedY) << c.dy;
        EXPECT_EQ (owner.actions[0].index, 4);
    }

    owner.actions.clear();
    // The right button goes through press, drag and release; none of the three may reach the
    // owner, or a right click on a thumb would begin a resize.
    thumb.mouseDown (sizableMouseEvent (thumb, press, press, rightButton));
    thumb.mouseDrag (sizableMouseEvent (thumb, press + juce::Point<float> (5.0f, 5.0f), press, rightButton));
    thumb.mouseUp (sizableMouseEvent (thumb, press, press, rightButton));
    EXPECT_TRUE (owner.actions.empty());

    // An unknown type keeps the default cursor and still sends its actions.
    VGUIThumb odd (9, juce::Colours::red, &owner);
    EXPECT_EQ (VGUIThumb::VcursorForType (9), juce::MouseCursor::NormalCursor);
    EXPECT_EQ (VGUIThumb::VcursorForType (17), juce::MouseCursor::PointingHandCursor);
    odd.mouseDown (sizableMouseEvent (odd, press, press, leftButton));
    odd.mouseUp (sizableMouseEvent (odd, press, press, leftButton));
    // A press sends action 0 and a release sends action 1. The index is -1 because VsetThumbIndex
    // was not called on this thumb.
    ASSERT_EQ (owner.actions.size(), 2u);
    EXPECT_EQ (owner.actions[0].type, 9);
    EXPECT_EQ (owner.actions[0].action, 0);
    EXPECT_EQ (owner.actions[1].action, 1);
    EXPECT_EQ (owner.actions[1].index, -1);
    // Until someone places it, a thumb has its fixed size of 8 x 8 at the origin.
    EXPECT_EQ (odd.getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
}

/** A view with one popup item that records the actions it is given. */
class PopupRecorder : public VGUISizableComponent
{
public:
    using VGUISizableComponent::VGUISizableComponent;
    using VGUISizableComponent::vmakePopupResultHandler;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override
    {
        menu.addItem (41, "Copy");
        return true;
    }
    void VperformPopupAction (int actionID) override { actions->push_back (actionID); }

    // Points to a vector owned by the test, so the record can still be read after the view is
    // gone. It must be set before a choice arrives.
    std::vector<int>* actions = nullptr;
};

TEST_F (SizableView, APopupChoiceReachesTheViewOnlyWhileItExists)
{
    std::vector<int> actions;
    auto view = std::make_unique<PopupRecorder> (nullptr);
    view->actions = &actions;
    // The handler is a separate object that may outlive its view, so it has to check on each call
    // whether the view still exists.
    auto handler = view->vmakePopupResultHandler();

    handler (41);
    EXPECT_EQ (actions, std::vector<int> { 41 });

    // The menu outlives the view: its late answer is dropped.
    view.reset();
    handler (41);
    EXPECT_EQ (actions, std::vector<int> { 41 });
}

//==============================================================================
TEST_F (SizableView, AMoveReleasedAtItsStartLeavesTheModelUnmodifiedAndARealMoveMarksIt)
{
    auto model = VmakeNamedModel (20, 30, 100, 60);
    VViewTestEditor editor;
    auto* view = editor.addViewOf (model.get());
    view->vsetThumbVisible (true);
    ASSERT_FALSE (model->VisModified());

    // Remembers the starting bounds, to which all later distances refer, and hides the thumbs for
    // the duration of the move.
    view->VbeginSizePositionChange();
    EXPECT_TRUE (view->VisMoving());
    EXPECT_FALSE (view->VgetThumb (0)->isVisible());
    view->VsetComponentSizeAndPosition (30, 10, 0, 0, true);
    // Distances count from the start and do not add up, so zeros put the view back at (20, 30).
    // The end of the move compares with the start and therefore leaves the model unmodified,
    // although the view had moved in between.
    view->VsetComponentSizeAndPosition (0, 0, 0, 0, true);
    view->VmarkModelChangedIfMoved();
    EXPECT_FALSE (model->VisModified());
    EXPECT_FALSE (view->VisMoving());
    EXPECT_TRUE (view->VgetThumb (0)->isVisible());

    view->VbeginSizePositionChange();
    // With false as the last argument the view keeps its bounds; the same call with true applies
    // them.
    view->VsetComponentSizeAndPosition (20, 10, -95, 0, false);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (20, 30, 100, 60));
    view->VsetComponentSizeAndPosition (20, 10, -95, 0, true);
    // The origin moves from (20, 30) to (40, 40). The width would be 100 - 95 = 5 and is raised to
    // the minimum of 10.
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (40, 40, 10, 60));
    view->VmarkModelChangedIfMoved();
    EXPECT_TRUE (model->VisModified());
    EXPECT_EQ (model->VgetBounds(), juce::Rectangle<int> (40, 40, 10, 60));
    // The thumbs follow the final bounds: 40 + 10 - 8 = 42 and 40 + 60 - 8 = 92.
    EXPECT_EQ (view->VgetThumb (3)->getBounds(), juce::Rectangle<int> (42, 92, 8, 8));
}

TEST_F (SizableView, MousePressesSelectAndRunTheMoveProtocol)
{
    auto model = VmakeNamedModel (20, 30, 100, 60);
    VViewTestEditor editor;
    auto* view = editor.addViewOf (model.get());
    VRecordingViewListener listener;
    view->VaddGUIComponentListener (&listener);

    const juce::Point<float> press (10.0f, 10.0f);
    view->mouseDown (sizableMouseEvent (*view, press, press, leftButton));
    view->mouseDrag (sizableMouseEvent (*view, press + juce::Point<float> (12.5f, -3.5f), press, leftButton));
    view->mouseUp (sizableMouseEvent (*view, press, press, leftButton));
    view->mouseDown (sizableMouseEvent (*view, press, press,
                                        leftButton.withFlags (juce::ModifierKeys::ctrlModifier)));
    view->mouseDoubleClick (sizableMouseEvent (*view, press, press, leftButton));
    // A right press selects; a view without menu items shows no menu.
    view->mouseDown (sizableMouseEvent (*view, press, press, rightButton));

    std::vector<int> slots;
    for (const auto& c : listener.calls())
        slots.push_back (c.slot);
    // The plain press gives 6 (select alone) and 31 (begin the move), the drag 33 and the release
    // 32. The ctrl press gives 8 in place of 6, then 31 again. The double click adds 19, and the
    // right press gives 6 without beginning a move.
    EXPECT_EQ (slots, (std::vector<int> { 6, 31, 33, 32, 8, 31, 19, 6 }));
    // Entry 2 is the drag. Its distance of (12.5, -3.5) goes to the even neighbours 12 and -4, and
    // a plain move leaves width and height at 0.
    EXPECT_EQ (listener.calls()[2].numbers, (std::vector<int> { 12, -4, 0, 0 }));
}

TEST_F (SizableView, ALassoSelectsWhatItHoldsOrTouchesUnlessOnlyFullyInsideCounts)
{
    // The view covers x from 100 to 300 and y from 100 to 150; the areas below are given by their
    // edges, not by width and height.
    auto model = VmakeNamedModel (100, 100, 200, 50);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    VRecordingViewListener listener;
    view.VaddGUIComponentListener (&listener);

    struct Case { const char* what; int left, top, right, bottom; bool fullyOnly, expected; };
    // Edges are inclusive. An area equal to the view holds it fully, and one that shares just the
    // point (300, 150) still touches it, whereas a bottom edge at 99 misses the view by one pixel.
    const Case cases[] = {
        { "around the view", 90, 90, 310, 160, true, true },
        { "exactly on the view", 100, 100, 300, 150, true, true },
        { "across the middle, bottom edge inside", 50, 80, 350, 120, false, true },
        { "across the middle, fully-inside only", 50, 80, 350, 120, true, false },
        { "left edge inside, overlapping vertically", 150, 20, 400, 400, false, true },
        { "touching the right side at one point", 300, 150, 320, 170, false, true },
        { "beside the view", 310, 90, 400, 160, false, false },
        { "above the view", 90, 10, 310, 99, false, false },
    };
    for (const auto& c : cases)
    {
        listener.calls().clear();
        EXPECT_EQ (view.VisInsideArea (c.left, c.top, c.right, c.bottom, c.fullyOnly), c.expected) << c.what;
        // The test is not a pure query: a hit also tells the listeners to select the view (slot
        // 7), and a miss sends nothing.
        EXPECT_EQ (listener.calls().size(), c.expected ? 1u : 0u) << c.what;
        if (c.expected && ! listener.calls().empty())
            EXPECT_EQ (listener.calls()[0].slot, 7) << c.what;
    }
}

TEST_F (SizableView, TheBoundingBoxGrowsToTheViewAndItsLimitsToItsSizeRoom)
{
    auto model = VmakeNamedModel (100, 50, 200, 40);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    // The starting values are mixed on purpose: some must give way to the view, while minY = 10
    // and limitB = 5000 must survive.
    int minX = 150, minY = 10, maxX = 200, maxY = 60;
    int limitA = 0, limitB = 5000, limitC = -1000, limitD = -1000;
    view.VextendBoundingBox (&minX, &minY, &maxX, &maxY, &limitA, &limitB, &limitC, &limitD);
    // The view covers x from 100 to 300 and y from 50 to 90, and each side of the box moves
    // outwards only.
    EXPECT_EQ (minX, 100);
    EXPECT_EQ (minY, 10);
    EXPECT_EQ (maxX, 300);
    EXPECT_EQ (maxY, 90);
    // Sizes run from 10 to 3000, so this view can grow by 2800 in width and shrink by 190 in width
    // or 30 in height. Each limit keeps the larger of the old and the new value, which is why 5000
    // stays against 3000 - 40 = 2960.
    EXPECT_EQ (limitA, 3000 - 200);
    EXPECT_EQ (limitB, 5000);
    EXPECT_EQ (limitC, 10 - 200);
    EXPECT_EQ (limitD, 10 - 40);
}

//==============================================================================
TEST_F (SizableView, ARepaintInsideFillsOnlyItsAreaAndACornerRepaintDrawsBodyAndBorder)
{
    auto model = VmakeNamedModel (0, 0, 40, 30);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    view.VrefreshFromDataModel();
    view.VsetBodyFillColour (juce::Colour (0xff00ff00));

    const auto inside = VViewRenderHarness::Vrender (view, { 10, 10, 20, 10 });
    // 20 x 10 = 200 pixels: the whole requested area is filled and nothing beyond it. Pixels are
    // addressed in the view's own coordinates, so (29, 19) is the last one inside.
    EXPECT_EQ (VViewRenderHarness::VcountPainted (inside), 200);
    EXPECT_EQ (VViewRenderHarness::Vargb (inside, 10, 10), 0xff00ff00u);
    EXPECT_EQ (VViewRenderHarness::Vargb (inside, 29, 19), 0xff00ff00u);

    // This area touches the edge of the view, so the full drawing with rounded corners and border
    // runs instead of the plain fill.
    const auto corner = VViewRenderHarness::Vrender (view, { 0, 0, 10, 10 });
    EXPECT_EQ (VViewRenderHarness::Vargb (corner, 0, 0), 0x00000000u); // outside the rounded body
    EXPECT_EQ (VViewRenderHarness::Vargb (corner, 6, 6), 0xff00ff00u);
    const auto border = corner.getPixelAt (1, 8);
    EXPECT_NE (border.getARGB(), 0xff00ff00u);
    // The border is blended at its edges, so an upper bound on green is checked rather than an
    // exact colour.
    EXPECT_LT (border.getGreen(), 0xc0); // darkslategrey drawn over the green body

    // Without a body colour an inside repaint draws nothing at all.
    view.VsetBodyFillColour (juce::Colour (0x00ffffff));
    // A body colour with zero alpha counts as none, and the border lies outside the requested
    // area.
    EXPECT_EQ (VViewRenderHarness::VcountPainted (VViewRenderHarness::Vrender (view, { 10, 10, 20, 10 })), 0);
}

TEST_F (SizableView, ASelectedViewIsOutlinedInOrangeAPresetMemberInRed)
{
    auto model = VmakeNamedModel (0, 0, 40, 30);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    view.VrefreshFromDataModel();

    view.VsetPresetMemberMark (true);
    // The point (1, 15) lies on the left border halfway down, clear of the rounded corners.
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (view), 1, 15), 0xffff0000u);
    // The preset mark is still set, so the orange that follows shows that selection takes
    // precedence over it.
    view.vsetThumbVisible (true);
    const auto selected = VViewRenderHarness::Vrender (view);
    EXPECT_EQ (VViewRenderHarness::Vargb (selected, 1, 15), 0xffffa500u);
    EXPECT_EQ (VViewRenderHarness::Vargb (selected, 20, 1), 0xffffa500u);
    // The middle stays transparent: the colour applies to the outline and does not fill the body.
    EXPECT_EQ (VViewRenderHarness::Vargb (selected, 20, 15), 0x00000000u);
}

TEST_F (SizableView, ANamedViewFitsAWideIconIntoItsWidthAndDrawsItsNameBar)
{
    auto model = VmakeNamedModel (0, 0, 30, 60);
    model->VsetName ("i");
    VGUINamedComponent view (model.get());
    view.VobjectInitialize();
    view.VrefreshFromDataModel();

    juce::Image icon (juce::Image::ARGB, 40, 10, true);
    icon.clear (icon.getBounds(), juce::Colour (0xff0000ff));
    view.VsetIconImage (icon);
    // Reports the image's own width, not the 28 pixels it is drawn with.
    EXPECT_EQ (view.VgetIconWidth(), 40);

    const auto image = VViewRenderHarness::Vrender (view);
    // 28 wide at x = 1, 7 high (10 x 28 / 40) from y = 3.
    for (int x = 2; x <= 27; ++x)
        EXPECT_GT (image.getPixelAt (x, 5).getBlue(), 0xc0) << x;
    // The outermost icon columns may be blended by the scaling, so a weaker bound is used than for
    // the columns between them.
    EXPECT_GT (image.getPixelAt (1, 5).getBlue(), 0x80);
    EXPECT_GT (image.getPixelAt (28, 5).getBlue(), 0x80);
    // Outside the icon only the border (darkslategrey) is there.
    EXPECT_LT (image.getPixelAt (0, 5).getBlue(), 0x80);
    EXPECT_LT (image.getPixelAt (29, 5).getBlue(), 0x80);
    // The fitted icon ends at y = 3 + 7 = 10, so the row at 12 is already below it.
    EXPECT_LT (image.getPixelAt (15, 12).getBlue(), 0x40);
    // The name bar follows below the icon (paint cursor 10 + 3), in the component colour.
    EXPECT_EQ (view.VgetPaintCursor(), 13 + 15);
    EXPECT_EQ (image.getPixelAt (4, 20).getARGB(), 0xff000000u);

    // A narrow icon keeps its size, centred; while moving no icon is drawn.
    juce::Image small (juce::Image::ARGB, 10, 10, true);
    small.clear (small.getBounds(), juce::Colour (0xff0000ff));
    view.VsetIconImage (small);
    const auto centred = VViewRenderHarness::Vrender (view);
    // The icon starts at (30 - 10) / 2 = 10 and so covers columns 10 to 19; column 20 is the first
    // one outside.
    EXPECT_EQ (centred.getPixelAt (10, 5).getARGB(), 0xff0000ffu);
    EXPECT_EQ (centred.getPixelAt (19, 5).getARGB(), 0xff0000ffu);
    EXPECT_NE (centred.getPixelAt (20, 5).getARGB(), 0xff0000ffu);
    view.VbeginSizePositionChange();
    // The point (15, 5) was blue in the centred drawing above, so a different colour here means
    // that the icon was left out.
    EXPECT_NE (VViewRenderHarness::Vrender (view).getPixelAt (15, 5).getARGB(), 0xff0000ffu);
}

TEST_F (SizableView, ColourNamesMapTransparentNamesToTransparentBlackAndUnknownNamesToTheDefault)
{
    const juce::Colour fallback (0xff2f4f4f);
    struct Case { const char* name; juce::uint32 expected; };
    // Names are matched without regard to case or surrounding blanks. The transparent names,
    // including transparentWhite, and the empty name give zero in all four channels and not the
    // fallback, so a missing colour means that nothing is drawn.
    const Case cases[] = {
        { "", 0x00000000 },
        { "transparentBlack", 0x00000000 },
        { "transparentWhite", 0x00000000 },
        { "transparent", 0x00000000 },
        { " Red ", 0xffff0000 },
        { "DarkSlateGrey", 0xff2f4f4f },
        { "orange", 0xffffa500 },
        { "no such colour", 0xff2f4f4f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VGUISizableComponent::VcolourFromName (c.name, fallback).getARGB(), c.expected) << c.name;

    auto model = VmakeNamedModel (0, 0, 40, 30);
    model->VsetColours ("nonsense", "nonsense", "nonsense");
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    // One unknown name is stored for all three colours, yet each falls back to a default of its
    // own: black for the component, dark slate grey for the border and white for the text.
    EXPECT_EQ (view.VgetComponentColour().getARGB(), 0xff000000u);
    EXPECT_EQ (view.VgetBorderColour().getARGB(), 0xff2f4f4fu);
    EXPECT_EQ (view.VgetTextColour().getARGB(), 0xffffffffu);
}

TEST_F (SizableView, AnOutlineRectangleMovesRelativeToItsStoredOrigin)
{
    VGUIRectangle outline;
    EXPECT_EQ (outline.getStrokeFill().colour.getARGB(), 0xffff0000u);
    EXPECT_EQ (outline.getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_TRUE (outline.getFill().colour.isTransparent());

    outline.VsetRectangle (20, 30, 100, 60);
    // Takes the current rectangle as the origin for the offsets that follow; without it they would
    // not be relative to (20, 30, 100, 60).
    outline.VstoreOffset();
    outline.VsetRectangleWithOffset (10, -10, 5, 0);
    // Each offset is added to its stored value: 20 + 10, 30 - 10, 100 + 5 and 60 + 0.
    EXPECT_EQ (outline.VgetRectangle(), juce::Rectangle<int> (30, 20, 105, 60));
    // Zero offsets give back the stored rectangle, which shows that a call does not build on the
    // one before it.
    outline.VsetRectangleWithOffset (0, 0, 0, 0);
    EXPECT_EQ (outline.VgetRectangle(), juce::Rectangle<int> (20, 30, 100, 60));
    // Resets the origin to zero, so the next offsets become the rectangle itself.
    outline.VclearOffset();
    outline.VsetRectangleWithOffset (1, 2, 3, 4);
    EXPECT_EQ (outline.VgetRectangle(), juce::Rectangle<int> (1, 2, 3, 4));
}
