// Connectivity views: point views laid out along their sides, the minimum size they
// ask for, rebuilds that follow the model's points, and the wiring-lane searches.
#include "ui/views/wiring/VWiringTestSupport.h"

#include "support/VRecordingViewListener.h"
#include "support/VViewRenderHarness.h"

namespace
{
// Checks how a module view turns its model's inputs and outputs into point views, places them,
// rebuilds them when the model changes, and uses the links attached to them for lane searches,
// loop walks and labels. Tests first define a module and add it to the document, then either build
// a lone view with makeView or open the editor when real link views are needed. Models keep the
// size a view writes back to them, so the order in which views are made on one model matters.
// Sides are numbered 1 top, 2 bottom, 3 left and 4 right, with 0 for none.
class ConnectivityViews : public VWiringTest
{
protected:
    /** A view of the model outside any display, with the given size mode. */
    static std::unique_ptr<VGUIModuleConnectivityComponent> makeView (VComponent* model, int sizeMode = 0,
                                                                       int inputSide = 3, int outputSide = 4)
    {
        auto view = std::make_unique<VGUIModuleConnectivityComponent> (model);
        // Size mode and sides are set before initialisation, so the points are already built and
        // placed for them. Unlike the display mode, they survive it.
        view->VsetIOSizeMode (sizeMode);
        view->VsetIOSides (inputSide, outputSide);
        view->VobjectInitialize();
        return view;
    }

    /** A link view with a five-segment route whose horizontal lane is at y. */
    static VGUILink* laneLink (int y)
    {
        // The constructor writes the route directly, so a link with no model can stand in for a
        // drawn wire. The corners run (300, 50), (300, y), (10, y), (10, 80), which gives vertical
        // lanes at x 300 and 10 and a horizontal lane at y.
        struct LaneLink : public VGUILink
        {
            explicit LaneLink (int laneY) : VGUILink (nullptr)
            {
                routeShape = routeFiveSegments;
                // Four corners are in use; the two trailing zeros in each array only fill it up.
                routePointCount = 4;
                routeX = { 300, 300, 10, 10, 0, 0 };
                routeY = { 50, laneY, laneY, 80, 0, 0 };
            }
        };
        return new LaneLink (y);
    }
};
} // namespace

TEST_F (ConnectivityViews, PointsSitAlongTheirSidesAndSetTheMinimumSize)
{
    defineModule ("G_0_T_4_IN=\"4\" G_0_T_4_OUT=\"2\"");
    auto* model = document.addModuleAt ("M", 50, 50, 4, 10);

    struct Case
    {
        // inputThreeY is the first point's offset of 35 plus three pitches: 35 + 3 * 10 = 65 in
        // mode 0 and 35 + 3 * 13 = 74 in modes 1 and 2.
        int sizeMode, minimumHeight, pointWidth, pointHeight, inputThreeY;
    };
    const Case cases[] = {
        { 0, 90, 15, 10, 65 },
        { 1, 100, 12, 20, 74 },
        { 2, 100, 20, 12, 74 },
    };
    // The cases share one model, whose height each view may raise, so the last case decides the
    // height checked after the loop.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sizeMode);
        auto view = makeView (model, c.sizeMode);
        EXPECT_EQ (view->VgetMinimumHeight(), c.minimumHeight);
        EXPECT_EQ (view->VgetIOPitch(), c.sizeMode == 0 ? 10 : 13);
        ASSERT_NE (view->VgetInputPoint (3), nullptr);
        EXPECT_EQ (view->VgetInputPoint (3)->VgetXOffset(), 3);
        EXPECT_EQ (view->VgetInputPoint (3)->VgetYOffset(), c.inputThreeY);
        EXPECT_EQ (view->VgetInputPoint (3)->VgetIOWidth(), c.pointWidth);
        EXPECT_EQ (view->VgetInputPoint (3)->VgetIOHeight(), c.pointHeight);
        // Outputs on the right: inset from the right edge of the (raised) width.
        EXPECT_EQ (view->VgetOutputPoint (1)->VgetXOffset(), view->VgetComponentWidth() - 3 - c.pointWidth);
        // Four inputs have the indexes 0 to 3; an index past the end answers null.
        EXPECT_EQ (view->VgetInputPoint (4), nullptr);
    }

    // The model, stored 4 x 10, was written back at the minimum.
    EXPECT_EQ (model->VgetWidth(), 10);
    EXPECT_EQ (model->VgetHeight(), 100) << "the last view, in size mode 2, asked for 100";
    // The small size is put back first. Left at 100, the model would already satisfy the 90 that
    // mode 0 needs, and the write-back could not be seen.
    model->VsetSize (4, 10);
    auto view = makeView (model);
    EXPECT_EQ (model->VgetWidth(), 10);
    EXPECT_EQ (model->VgetHeight(), 90);

    // Sides: no outputs on side 0; a top row asks for width, not height.
    auto noOutputs = makeView (model, 0, 3, 0);
    // The model still has two outputs. Side 0 makes the view build none of them, so its count
    // differs from the model's.
    EXPECT_EQ (noOutputs->VgetNumberOfOutputs(), 0);
    EXPECT_EQ (noOutputs->VgetOutputPoint (0), nullptr);
    auto topRow = makeView (model, 0, 1, 0);
    EXPECT_EQ (topRow->VgetMinimumWidth(), 60);
    // Along the top the pitch runs across: the inset of 3 plus two pitches of 10 gives 23, while
    // the y offset stays at 35 for the row.
    EXPECT_EQ (topRow->VgetInputPoint (2)->VgetXOffset(), 23);
    EXPECT_EQ (topRow->VgetInputPoint (2)->VgetYOffset(), 35);
}

TEST_F (ConnectivityViews, EndPositionsAreGivenInDisplayCoordinatesAndMissingPointsAreLogged)
{
    defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
    auto* model = document.addModuleAt ("M", 100, 100);
    auto view = makeView (model);

    int x = 0, y = 0;
    ASSERT_TRUE (view->VgetOutputPointContainerPosition (1, x, y));
    EXPECT_EQ (juce::Point<int> (x, y), juce::Point<int> (205, 155));
    ASSERT_TRUE (view->VgetInputPointContainerPosition (0, x, y));
    // The model's position is added in: x is 100 plus the inset of 3. Input 0 ends one pitch of 10
    // above output 1, which sits at 155.
    EXPECT_EQ (juce::Point<int> (x, y), juce::Point<int> (103, 145));
    ASSERT_TRUE (view->VgetOutputPointContainerStartPosition (0, x, y));
    EXPECT_EQ (juce::Point<int> (x, y), juce::Point<int> (182, 135));

    // With two outputs, index 2 is the first one past the end. Both an index too high and a
    // negative one are refused with a logged error rather than used.
    EXPECT_FALSE (view->VgetOutputPointContainerPosition (2, x, y));
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VgetOutputPointContainerPosition: Error getting Output Point index:2"));
    EXPECT_FALSE (view->VgetInputPointContainerPosition (-1, x, y));
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VgetInputPointContainerPosition: Error getting input Point index:-1"));
}

TEST_F (ConnectivityViews, ARebuildKeepsThePointsThatStayAndTellsTheDisplayOfThoseThatGo)
{
    defineModule ("G_0_T_4_OUT=\"1\" G_1_T_4_IN=\"1\" IN_1_TO_64=\"TRUE\"");
    auto* a = document.addModuleAt ("A", 300, 100);
    auto* b = document.addModuleAt ("B", 50, 100);
    // Property 10 sets the number of inputs here. The assertions make sure that the edit was
    // taken, since the rest of the test relies on there being a second input to link to.
    ASSERT_TRUE (a->VupdateObjectProperty (10, 2));
    ASSERT_EQ (a->VgetInputCount(), 2);
    openEditor();
    ASSERT_NE (link (b, 0, a, 1), nullptr);

    auto& shown = view (a);
    // The raw addresses are kept because the test is about identity: a rebuild that made equal but
    // new points would cut the link attached to the second one.
    auto* first = shown.VgetInputPoint (0);
    auto* second = shown.VgetInputPoint (1);
    auto* wire = linkView (b, 0);
    ASSERT_EQ (second->VgetInputLink(), wire);
    VRecordingViewListener recorder;
    shown.VaddGUIComponentListener (&recorder);

    // The mode is changed before the third input exists, so the new point can only have got mode 1
    // from the rebuild.
    shown.VsetDisplayMode (1, false);
    ASSERT_TRUE (a->VupdateObjectProperty (10, 3));
    // The view is told to read the model by hand, so the new count is taken up at once whether or
    // not a change message has been delivered.
    shown.VobtainDataFromModel();
    EXPECT_EQ (shown.VgetNumberOfInputs(), 3);
    EXPECT_EQ (shown.VgetInputPoint (0), first);
    EXPECT_EQ (shown.VgetInputPoint (1), second);
    ASSERT_NE (shown.VgetInputPoint (2), nullptr);
    EXPECT_EQ (shown.VgetInputPoint (2)->getParentComponent(), &shown);
    EXPECT_EQ (shown.VgetInputPoint (2)->VgetDisplayMode(), 1) << "a new point starts in its siblings' mode";
    EXPECT_FALSE (shown.VgetInputPoint (2)->VgetSuperUserMode());
    EXPECT_EQ (second->VgetInputLink(), wire);
    // Slot 24 reports a point that is going away. Growing from two inputs to three must not call
    // it.
    EXPECT_TRUE (recorder.callsOf (24).empty());

    // Saved before the shrink and afterwards compared only as an address, because the point may no
    // longer be used once it is gone.
    auto* third = shown.VgetInputPoint (2);
    ASSERT_TRUE (a->VupdateObjectProperty (10, 2));
    shown.VobtainDataFromModel();
    EXPECT_EQ (shown.VgetNumberOfInputs(), 2);
    EXPECT_EQ (shown.VgetInputPoint (2), nullptr);
    EXPECT_EQ (shown.VgetInputPoint (1), second);
    ASSERT_EQ (recorder.callsOf (24).size(), 1u);
    EXPECT_EQ (recorder.callsOf (24)[0].view, third);
    // The link's end is checked from its own side too, so removing a neighbour must not have
    // detached it.
    EXPECT_EQ (wire->VgetDestinationPoint(), second);
    // The recorder is a local and the view belongs to the open editor, so the view must let go of
    // it before the test ends.
    shown.VremoveGUIComponentListener (&recorder);
}

TEST_F (ConnectivityViews, AChangeMessageRebuildsPointsWithoutAViewClassOnceInEachOfItsTwoSteps)
{
    // A view that counts the point arrays each rebuild reported changed.
    struct CountingView : public VGUIModuleConnectivityComponent
    {
        using VGUIModuleConnectivityComponent::VGUIModuleConnectivityComponent;
        int rebuiltArrays = 0;

        bool vreConstructIOPoints (int behaviour, int count, juce::Array<VGUIIO*>& points, juce::Array<VGUIIO*>& kept,
                                   bool& changed) override
        {
            // A separate flag is passed down because the caller may hand in the same one for
            // inputs and outputs. If inputs had already set it, unchanged outputs would be counted
            // as rebuilt. The caller's flag is only ever raised here, never cleared.
            bool thisArray = false;
            const bool ok = VGUIModuleConnectivityComponent::vreConstructIOPoints (behaviour, count, points, kept, thisArray);
            if (thisArray)
            {
                ++rebuiltArrays;
                changed = true;
            }
            return ok;
        }
    };

    defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"1\"");
    struct Case
    {
        int32_t pointViewType;
        int rebuiltArrays, creationErrors;
    };
    // 130000 has a factory row but nothing to make; 9999999 asks for no view.
    const Case cases[] = {
        { 130000, 4, 6 },
        { VBaseObject::noObjectType, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pointViewType);
        auto* model = document.addModuleAt ("M", 50, 50);
        // The view type has to be set on the points before the view is made, because
        // initialisation already tries to create their views.
        for (auto* point : { model->VgetInputPoint (0), model->VgetInputPoint (1), model->VgetOutputPoint (0) })
            point->VsetGUIObjectTypeID (c.pointViewType);

        CountingView view (model);
        view.VobjectInitialize();
        // Initialisation may have logged the same message, so only the difference caused by the
        // change message is counted.
        const int errorsBefore = errorsContaining ("Error creating GUI IO object");

        // A change message reads the model, then updates the bounds through a full
        // refresh: each reads the arrays once, rebuilding the inputs and the outputs.
        view.changeListenerCallback (nullptr);
        EXPECT_EQ (view.rebuiltArrays, c.rebuiltArrays);
        EXPECT_EQ (errorsContaining ("Error creating GUI IO object") - errorsBefore, c.creationErrors)
            << "one failed attempt per point and step";
        // The counts still follow the model though no point view was made, so a count above an
        // index does not promise a point there; callers must check for null.
        EXPECT_EQ (view.VgetNumberOfInputs(), 2);
        EXPECT_EQ (view.VgetNumberOfOutputs(), 1);
        EXPECT_EQ (view.VgetInputPoint (1), nullptr);
    }
}

TEST_F (ConnectivityViews, LaneSearchesSkipUsedLanesUpToThirtyTwoTries)
{
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    // Placed so that the edges are easy to follow: left 200, top 40, right 300, bottom 100.
    auto* model = document.addModuleAt ("M", 200, 40, 100, 60);
    auto view = makeView (model);
    auto* output = view->VgetOutputPoint (0);
    ASSERT_NE (output, nullptr);

    // With -1 the search starts from the module's own edge, one lane of 10 away: 100 + 10 = 110
    // below and 40 - 10 = 30 above.
    EXPECT_EQ (view->VfindLaneBelow (-1), 110);
    EXPECT_EQ (view->VfindLaneAbove (-1), 30);
    EXPECT_EQ (view->VfindOutputLaneRightOf (219), 230);
    EXPECT_EQ (view->VfindInputLaneLeft(), 190);

    // Fills the ten lanes from 110 to 200. Each of these links also runs down x 300, which is why
    // the search to the right of 289 passes over 300 and answers 310.
    for (int y = 110; y <= 200; y += 10)
        output->VaddOutputLink (laneLink (y));
    EXPECT_EQ (view->VfindLaneBelow (-1), 210);
    EXPECT_EQ (view->VfindLaneBelow (150), 210);
    EXPECT_TRUE (view->VisOutputHorizontalLaneUsed (150));
    EXPECT_TRUE (view->VisOutputVerticalLaneUsed (300));
    EXPECT_EQ (view->VfindOutputLaneRightOf (289), 310);

    // Adds 23 more links, so the lanes from 110 to 430 are all taken. The 32 tries cover 110 to
    // 420, and the search then gives up and returns 430 although a link lies there.
    for (int y = 210; y <= 430; y += 10)
        output->VaddOutputLink (laneLink (y));
    EXPECT_EQ (view->VfindLaneBelow (-1), 430) << "the 33rd lane is answered untested";
    EXPECT_EQ (view->VfindOutputLaneRight (289), 310);
}

TEST_F (ConnectivityViews, ASignalLoopWalkHighlightsTheLinksOnTheWayBack)
{
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 300, 100);
    auto* c = document.addModuleAt ("C", 500, 100);
    openEditor();
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    ASSERT_NE (link (b, 0, c, 0), nullptr);

    // Would a link from C back into A close a loop? Walking from A reaches C.
    EXPECT_FALSE (view (a).VmarkLoopPath (&view (c), true, 7));
    EXPECT_TRUE (linkView (a, 0)->VisHighlighted());
    EXPECT_TRUE (linkView (b, 0)->VisHighlighted());
    EXPECT_TRUE (view (a).VmarkLoopPath (&view (c), true, 7)) << "a visited view answers at once";
    EXPECT_TRUE (view (c).VmarkLoopPath (&view (a), true, 8)) << "nothing downstream of C";

    // The base model sees no loop, so nothing is marked.
    EXPECT_TRUE (view (a).VcheckSignalLoop (&view (c), true, 9));
}

TEST_F (ConnectivityViews, LabelsAreDrawnBesideLeftInputsAndSideOutputsOnly)
{
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    auto* model = document.addModuleAt ("M", 0, 0, 100, 100);
    in (model, 0).VsetLabel ("Inputs");
    out (model, 0).VsetLabel ("Outputs");

    // Light pixels (the white label text) inside a box of the painted view.
    auto lightPixels = [] (const juce::Image& image, juce::Rectangle<int> box) {
        // Pixels that were never painted have zero alpha and are left out, so only light paint
        // counts.
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getAlpha() > 0 && c.getRed() > 128 && c.getGreen() > 128 && c.getBlue() > 128)
                    ++n;
            }
        return n;
    };
    // The first two boxes stay clear of the middle at x 50, covering x 5 to 48 and 51 to 94, so a
    // label can be told to lie on one side. The third starts at y 20 to leave out the name at the
    // top.
    const juce::Rectangle<int> leftHalf (5, 30, 44, 16), rightHalf (51, 30, 44, 16), belowName (5, 20, 90, 75);

    auto usual = makeView (model);
    auto image = VViewRenderHarness::Vrender (*usual);
    EXPECT_GT (lightPixels (image, leftHalf), 0) << "input on the left";
    EXPECT_GT (lightPixels (image, rightHalf), 0) << "output on the right";

    auto swapped = makeView (model, 0, 4, 3);
    image = VViewRenderHarness::Vrender (*swapped);
    EXPECT_GT (lightPixels (image, rightHalf), 0) << "output on the left, label right of the middle";
    EXPECT_EQ (lightPixels (image, leftHalf), 0) << "input on the right: no label";

    auto rows = makeView (model, 0, 1, 2);
    image = VViewRenderHarness::Vrender (*rows);
    EXPECT_EQ (lightPixels (image, belowName), 0) << "top and bottom rows: no labels";
}
