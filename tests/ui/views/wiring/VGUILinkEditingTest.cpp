// Link editing in an editor: pressing bends and wires, inserting and moving bends,
// thumbs, the lasso, the popup with its wire tags and the tag name property.
#include "VWiringTestSupport.h"

#include "support/VRecordingViewListener.h"
#include "support/VScriptedPromptService.h"
#include "ui/views/core/VViewTestDisplays.h"

#include <vector>

namespace
{
using Points = std::vector<juce::Point<int>>;

/** Modules with two audio inputs, one audio in/out point and two audio outputs. A at
    (100, 100), B lower right of it, C level with it: the wire from A's output 0
    (200, 140) to B's input 0 (400, 240) has the bends (230, 140) and (230, 240); the
    wire from A's output 1 to C's input 1 is straight at y = 150. */
class LinkEditing : public VWiringTest
{
protected:
    // The base set-up runs first, and the definition comes before the modules that use it. The
    // points sit 40 and 50 pixels below a module's top: A's outputs at (200, 140) and (200, 150),
    // B's input 0 at (400, 240), C's input 1 at (400, 150). The in/out point follows the two
    // inputs, at input index 2. Moving a module here shifts the coordinates the tests below rely
    // on.
    void SetUp() override
    {
        VWiringTest::SetUp();
        defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_INOUT=\"1\" G_0_T_4_OUT=\"2\"");
        a = document.addModuleAt ("A", 100, 100);
        b = document.addModuleAt ("B", 400, 200);
        c = document.addModuleAt ("C", 400, 100);
    }

    /** Opens the editor with the bent wire A-B and the straight wire A-C. */
    void openWithWires()
    {
        // The helper is void because a failing ASSERT macro returns from the function it stands
        // in, so the two views are handed over through the members bent and straight.
        openEditor();
        ASSERT_NE (link (a, 0, b, 0), nullptr);
        ASSERT_NE (link (a, 1, c, 1), nullptr);
        bent = linkView (a, 0);
        straight = linkView (a, 1);
        ASSERT_NE (bent, nullptr);
        ASSERT_NE (straight, nullptr);
        // The gestures below count on this route: the wire leaves A at x = 200 and turns on the
        // lane 30 pixels further right. Checked here, a changed routing rule shows up before any
        // gesture is blamed for it.
        ASSERT_EQ (bends (bent), (Points { { 230, 140 }, { 230, 240 } }));
        ASSERT_EQ (straight->VgetRouteShape(), VGUILink::routeStraight);
        // The models' change messages of the new links arrive before any gesture, as
        // they would in the application.
        VTestEnvironment::VrunMessageLoop (20);
    }

    // The cast gives null when the model is no VLink, and the callers use the result unchecked, so
    // pass a wire that was built on a real link.
    static VLink* modelOf (VGUILink* wire) { return dynamic_cast<VLink*> (wire->VgetModelObject()); }

    /** Gives a wire a stored route (between its current ends) and refreshes the view. */
    static void setBends (VGUILink* wire, const Points& route)
    {
        // The ends stay as they are, so the first bend must be level with the source and the last
        // one with the destination, or the wire gets a slanted segment.
        auto* model = modelOf (wire);
        const int count = (int) route.size();
        // The type is 1 for a straight wire and goes up by one with each pair of bends: 2 bends
        // give 2, 4 give 3 and 6 give 4. A route therefore needs an even number of bends.
        model->VsetRouteType (count == 0 ? 1 : count / 2 + 1);
        // Slots past the end of the route are set to 0, so that a short route keeps no coordinates
        // of a longer one set before. Bends beyond maxBends are dropped.
        for (int n = 0; n < VLink::maxBends; ++n)
            model->VsetBendPoint (n, n < count ? route[(size_t) n].x : 0, n < count ? route[(size_t) n].y : 0);
        model->VsetHasBends (true);
        wire->VrefreshFromDataModel();
    }

    static Points bends (const VGUILink* wire)
    {
        // The ends of the wire are not route points, so a straight wire gives an empty list.
        Points result;
        for (int n = 0; n < wire->VgetRoutePointCount(); ++n)
            result.push_back (wire->VgetRoutePoint (n));
        return result;
    }

    /** The selected bends as a text such as "0100". */
    static juce::String marks (const VGUILink* wire)
    {
        // One character per bend in route order. A straight wire gives an empty text whether it is
        // selected or not, so its selection has to be read from the editor's list.
        juce::String text;
        for (int n = 0; n < wire->VgetRoutePointCount(); ++n)
            text << (wire->VisRoutePointSelected (n) ? "1" : "0");
        return text;
    }

    /** Every segment from end to end is horizontal or vertical. */
    static bool orthogonal (const VGUILink* wire)
    {
        // Two neighbours are slanted when both coordinates differ. Neighbours that coincide pass,
        // so this does not find a pair of bends that lie on each other.
        Points route { wire->VgetSourcePosition() };
        for (auto p : bends (wire))
            route.push_back (p);
        route.push_back (wire->VgetDestinationPosition());
        for (size_t n = 1; n < route.size(); ++n)
            if (route[n - 1].x != route[n].x && route[n - 1].y != route[n].y)
                return false;
        return true;
    }

    static void press (VGUILink* wire, juce::Point<int> at, juce::ModifierKeys mods = leftButton)
    {
        // The same point goes in as the current and as the pressed position, so the event carries
        // no drag distance.
        wire->mouseDown (mouseAt (*wire, at, at, mods));
    }

    static void dragTo (VGUILink* wire, juce::Point<int> from, juce::Point<int> to)
    {
        // The event takes the current position first and the pressed one second. The wait
        // afterwards lets the drag arrive, because callers read the bends while the button is
        // still down.
        wire->mouseDrag (mouseAt (*wire, to, from, leftButton));
        letTheFilterDeliver();
    }

    static void release (VGUILink* wire, juce::Point<int> from, juce::Point<int> to)
    {
        // Pass the points of the last drag again, so that the mouse-up tells of the same distance
        // as the drag before it.
        wire->mouseUp (mouseAt (*wire, to, from, leftButton));
    }

    void clearModified()
    {
        // Adding modules and links has already modified the document. A test that checks the flag
        // must call this after its set-up and before the gesture, and the assertion shows that
        // neither call left a child marked.
        document.VsetModifiedWithChildren (false);
        document.VsetModifiedFlag (false);
        ASSERT_FALSE (document.VisModified());
    }

    static std::vector<int> popupItems (VGUILink* wire)
    {
        // A separator is listed as 0, so { 110, 0, 40 } means two entries with a line between
        // them. VaddPopupMenuItems has to return true even when it adds nothing, as some callers
        // expect an empty list.
        juce::PopupMenu menu;
        EXPECT_TRUE (wire->VaddPopupMenuItems (menu));
        std::vector<int> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (it.getItem().isSeparator ? 0 : it.getItem().itemID);
        return items;
    }

    // The fixture deletes none of these. The two wire views stay null until openWithWires or the
    // test itself sets them, and they dangle once the editor has deleted the wire.
    VWiringModule* a = nullptr;
    VWiringModule* b = nullptr;
    VWiringModule* c = nullptr;
    VGUILink* bent = nullptr;
    VGUILink* straight = nullptr;
};
} // namespace

// One gesture in three steps: the press selects the wire, the first long drag splits the pressed
// segment, and later drags move the new corner. The counters moveStarts and moveEnds show that the
// insertion and the following moves form a single move.
TEST_F (LinkEditing, DraggingASegmentOfTheOnlySelectedLinkInsertsABendThatFollowsTheMouse)
{
    openWithWires();
    clearModified();

    // The point lies on the last segment, 70 pixels from the nearer bend and 100 from the end, so
    // the press takes the whole link and not a bend.
    press (bent, { 300, 240 });
    EXPECT_TRUE (bent->VisWholeLinkSelected());
    EXPECT_EQ (editor->VgetSelectedLinkList(), juce::Array<VGUIComponent*> { bent });
    EXPECT_EQ (editor->moveStarts, 0) << "pressing the wire moves nothing";

    // Past 5 pixels the segment gets two bends, the new corner where the mouse is.
    dragTo (bent, { 300, 240 }, { 300, 276 });
    // Positions snap to the 10-pixel grid, so y = 276 becomes 280. The old bend (230, 240) goes
    // down to that height, (300, 280) is the new corner, and (300, 240) brings the wire back to
    // the height of its destination.
    EXPECT_EQ (bent->VgetRouteShape(), VGUILink::routeFiveSegments);
    EXPECT_EQ (bends (bent), (Points { { 230, 140 }, { 230, 280 }, { 300, 280 }, { 300, 240 } }));
    EXPECT_EQ (marks (bent), "0010");
    EXPECT_EQ (editor->moveStarts, 1);

    // From there the corner goes with the mouse, not the insertion's distance ahead of it.
    dragTo (bent, { 300, 240 }, { 310, 286 });
    // The mouse is now 46 pixels below the press. Added to the corner's new height of 280 that
    // would give 326, snapped to 330; the expected 290 shows that the distance is counted from the
    // position after the insertion. The neighbours follow: bend 1 takes the new y and bend 3 the
    // new x.
    EXPECT_EQ (bends (bent), (Points { { 230, 140 }, { 230, 290 }, { 310, 290 }, { 310, 240 } }));
    EXPECT_TRUE (orthogonal (bent));
    ASSERT_NE (bent->VgetThumb (2), nullptr);
    EXPECT_TRUE (bent->VgetThumb (2)->isVisible());
    // A thumb is 8 pixels wide and centred on its bend, so its corner is at 310 - 4 and 290 - 4.
    EXPECT_EQ (bent->VgetThumb (2)->getBounds().getPosition(), juce::Point<int> (306, 286));
    EXPECT_FALSE (bent->VgetThumb (1)->isVisible());

    release (bent, { 300, 240 }, { 310, 286 });
    EXPECT_EQ (editor->moveEnds, 1);
    EXPECT_FALSE (VGUILink::VisPointMoveActive());
    EXPECT_EQ (bent->VgetDragAnchor(), juce::Point<int> (0, 0));

    const auto saved = save (*modelOf (bent));
    // Four bends are saved as type 3, by the same count as in setBends.
    EXPECT_TRUE (saved.contains ("T=\"3\"")) << saved;
    EXPECT_TRUE (saved.contains ("P0X=\"230\" P0Y=\"140\" P1X=\"230\" P1Y=\"290\" P2X=\"310\" P2Y=\"290\" P3X=\"310\" P3Y=\"240\"")) << saved;
    EXPECT_TRUE (document.VisModified());
}

// The table runs press and drag on each kind of segment and compares the whole route, so a wrong
// index for the inserted pair shows as well as a wrong position. Its last two cases are refusals,
// where the route stays as it was.
TEST_F (LinkEditing, ABendIsInsertedWhereTheAnchorLiesOnASegment)
{
    openWithWires();

    const Points threeSegments { { 230, 140 }, { 230, 240 } };
    const Points fiveSegments { { 230, 140 }, { 230, 300 }, { 350, 300 }, { 350, 240 } };
    const Points sevenSegments { { 230, 140 }, { 230, 300 }, { 260, 300 }, { 260, 200 }, { 300, 200 }, { 300, 240 } };
    struct Case
    {
        // The field selected is the text that marks gives while the button is still down: a single
        // 1 for the corner of an inserted pair, all ones when the press took the whole link and
        // nothing was inserted.
        const char* what;
        bool onStraight;
        Points before;
        juce::Point<int> pressAt, dragTo;
        Points after;
        const char* selected;
    };
    // Press positions snap too: x = 218 puts the new bend at 220. On the vertical segment the
    // direction decides which bend is marked, the third when dragged right and the second when
    // dragged left. The short drag goes 5 pixels along both axes, a diagonal of about 7, so the
    // limit holds for each axis and not for the straight distance.
    const Case cases[] = {
        { "straight wire", true, {}, { 250, 150 }, { 300, 190 },
          { { 250, 150 }, { 250, 190 }, { 300, 190 }, { 300, 150 } }, "0010" },
        { "first segment", false, threeSegments, { 218, 140 }, { 218, 170 },
          { { 220, 140 }, { 220, 170 }, { 230, 170 }, { 230, 240 } }, "0100" },
        { "last segment", false, threeSegments, { 300, 240 }, { 330, 270 },
          { { 230, 140 }, { 230, 270 }, { 300, 270 }, { 300, 240 } }, "0010" },
        { "vertical segment, dragged the wire's way", false, threeSegments, { 230, 190 }, { 260, 190 },
          { { 230, 140 }, { 230, 190 }, { 260, 190 }, { 260, 240 } }, "0010" },
        { "vertical segment, dragged against it", false, threeSegments, { 230, 190 }, { 200, 190 },
          { { 230, 140 }, { 230, 190 }, { 200, 190 }, { 200, 240 } }, "0100" },
        { "inner horizontal segment", false, fiveSegments, { 290, 300 }, { 290, 330 },
          { { 230, 140 }, { 230, 300 }, { 290, 300 }, { 290, 330 }, { 350, 330 }, { 350, 240 } }, "000100" },
        { "a drag of 5 pixels or less", false, threeSegments, { 300, 240 }, { 305, 245 }, threeSegments, "11" },
        { "a wire that has six bends", false, sevenSegments, { 350, 240 }, { 350, 270 }, sevenSegments, "111111" },
    };

    // The loop variable hides the fixture's module c, so that module cannot be reached by name in
    // here.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* wire = c.onStraight ? straight : bent;
        // The case before leaves its wire selected, and a bend is inserted only into the sole
        // selected link. The selection is therefore cleared first, and the move counter, which
        // adds up over the editor's life, starts again from 0.
        editor->VresetSelectionLists();
        setBends (wire, c.before);
        editor->moveStarts = 0;

        press (wire, c.pressAt);
        dragTo (wire, c.pressAt, c.dragTo);
        EXPECT_EQ (bends (wire), c.after);
        EXPECT_EQ (marks (wire), c.selected);
        EXPECT_TRUE (orthogonal (wire));
        // Whether a move must start is read from the table: an insertion always adds two bends,
        // and a refused one leaves the number unchanged.
        const bool inserted = c.after.size() > c.before.size();
        EXPECT_EQ (editor->moveStarts, inserted ? 1 : 0) << "only an inserted bend starts a move";
        release (wire, c.pressAt, c.dragTo);
    }

    // With a second wire selected no bend is inserted.
    editor->VresetSelectionLists();
    setBends (bent, threeSegments);
    press (bent, { 300, 240 });
    // The press alone would allow an insertion, and 40 pixels are well past the limit, so the
    // added selection is the one thing that holds it back here.
    editor->VguiLinkMultipleSelectRequestHandler (straight);
    dragTo (bent, { 300, 240 }, { 300, 280 });
    EXPECT_EQ (bends (bent), threeSegments);
    release (bent, { 300, 240 }, { 300, 280 });
}

// Neighbouring bends share a coordinate by turns: 0 and 1 the x, 1 and 2 the y, 2 and 3 the x, and
// so on. A moved bend hands its new x to one neighbour and its new y to the other, which keeps the
// segments at right angles. The first and last bend keep their y, since the ends of the wire hold
// it.
TEST_F (LinkEditing, MovingABendTakesItsPartnersAndLeavesTheEndsTheirHeights)
{
    openWithWires();
    struct Case
    {
        Points before;
        int bend;
        juce::Point<int> distance;
        Points after;
    };
    // In the first case the distance (40, 50) moves x from 230 to 270 for both bends, while the 50
    // is lost because y = 140 belongs to the source. In the last one bend 3 goes to (270, 180):
    // bend 2 takes the 270 and bend 4 the 180.
    const Case cases[] = {
        { { { 230, 140 }, { 230, 240 } }, 0, { 40, 50 }, { { 270, 140 }, { 270, 240 } } },
        { { { 230, 140 }, { 230, 240 } }, 1, { -20, -30 }, { { 210, 140 }, { 210, 240 } } },
        { { { 230, 140 }, { 230, 300 }, { 350, 300 }, { 350, 240 } }, 2, { 20, 30 },
          { { 230, 140 }, { 230, 330 }, { 370, 330 }, { 370, 240 } } },
        { { { 230, 140 }, { 230, 300 }, { 260, 300 }, { 260, 200 }, { 300, 200 }, { 300, 240 } }, 3, { 10, -20 },
          { { 230, 140 }, { 230, 300 }, { 270, 300 }, { 270, 180 }, { 300, 180 }, { 300, 240 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.before.size()) + " bends, bend " + juce::String (c.bend));
        editor->VresetSelectionLists();
        setBends (bent, c.before);
        const auto at = c.before[(size_t) c.bend];
        // The press misses the bend by 2 and 3 pixels on purpose: it is still near enough to take
        // that bend alone.
        press (bent, at + juce::Point<int> (2, -3));
        EXPECT_EQ (marks (bent).indexOf ("1"), c.bend);
        dragTo (bent, at, at + c.distance);
        release (bent, at, at + c.distance);
        EXPECT_EQ (bends (bent), c.after);
        EXPECT_TRUE (orthogonal (bent));
    }
}

// Dragging bend 1 up by 160 pixels puts it at 300 - 160 = 140, right on bend 0, and bend 2 follows
// to y = 140. At mouse-up the coinciding pair goes, because the wire then runs level from its
// source to (350, 140), and four bends become two.
TEST_F (LinkEditing, BendsThatMeetAreRemovedAtMouseUp)
{
    openWithWires();
    setBends (bent, { { 230, 140 }, { 230, 300 }, { 350, 300 }, { 350, 240 } });

    press (bent, { 232, 298 });
    ASSERT_EQ (marks (bent), "0100");
    dragTo (bent, { 232, 298 }, { 232, 138 });
    EXPECT_EQ (bends (bent), (Points { { 230, 140 }, { 230, 140 }, { 350, 140 }, { 350, 240 } }))
        << "the pair stays while the mouse is down";

    release (bent, { 232, 298 }, { 232, 138 });
    EXPECT_EQ (bends (bent), (Points { { 350, 140 }, { 350, 240 } }));
    EXPECT_EQ (bent->VgetRouteShape(), VGUILink::routeThreeSegments);
    const auto saved = save (*modelOf (bent));
    EXPECT_TRUE (saved.contains ("T=\"2\" P0X=\"350\" P0Y=\"140\" P1X=\"350\" P1Y=\"240\"")) << saved;
    // Bends go in pairs, so the model has to drop slots 2 and 3 as well as renumber the ones that
    // stay.
    EXPECT_FALSE (saved.contains ("P2X")) << "no file keeps a bend the wire lost";
}

TEST_F (LinkEditing, PressingNearABendTakesThatBendAloneAndElsewhereTheWholeLink)
{
    // Under a plain display a selected link has no thumbs.
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    {
        // The inner block ends the plain display before the editor is opened on the same module.
        // The parent is set before VobjectInitialize, as in the other views built by hand.
        VViewTestDisplay plain;
        auto* shown = new VGUIModuleConnectivityComponent (a);
        shown->VsetParent (&plain);
        shown->VobjectInitialize();
        plain.VaddChild (shown);
        auto* wire = shown->VgetOutputPoint (0)->VgetOutputLinks()[0];
        ASSERT_NE (wire, nullptr);
        wire->vsetThumbVisible (true);
        EXPECT_EQ (wire->VgetThumb (0), nullptr);
        EXPECT_TRUE (errorLogged ("VGUILink->vsetThumbVisible : Null container to show Thumb"));
    }

    openEditor();
    // The link was made above, so the test opens the editor itself; openWithWires would link the
    // same two points once more.
    bent = linkView (a, 0);
    ASSERT_NE (bent, nullptr);
    clearModified();
    VRecordingViewListener recorder;
    bent->VaddGUIComponentListener (&recorder);
    // Reading the slots also clears the record, so each expectation sees just the calls since the
    // one before it.
    auto slots = [&recorder] {
        std::vector<int> result;
        for (const auto& call : recorder.calls())
            result.push_back (call.slot);
        recorder.calls().clear();
        return result;
    };

    // The press is 4 pixels off the bend (230, 240) on both axes and still takes it. Slot 31 comes
    // with a pressed bend and 32 with its release; the press on the whole link below sends the
    // same calls without 31.
    press (bent, { 234, 244 });
    EXPECT_EQ (slots(), (std::vector<int> { 3, 14, 4, 31 }));
    EXPECT_EQ (marks (bent), "01");
    EXPECT_FALSE (bent->VisWholeLinkSelected());
    EXPECT_TRUE (VGUILink::VisPointPressed());
    ASSERT_NE (bent->VgetThumb (1), nullptr);
    EXPECT_TRUE (bent->VgetThumb (1)->isVisible());
    EXPECT_EQ (bent->VgetThumb (1)->getParentComponent(), editor.get());
    // The thumb is centred on the bend and not on the mouse: 230 - 4 and 240 - 4.
    EXPECT_EQ (bent->VgetThumb (1)->getBounds(), juce::Rectangle<int> (226, 236, 8, 8));
    EXPECT_FALSE (bent->VgetThumb (0)->isVisible());

    // Released where it was pressed: the move ends and nothing is modified.
    release (bent, { 234, 244 }, { 234, 244 });
    EXPECT_EQ (slots(), std::vector<int> { 32 });
    EXPECT_FALSE (VGUILink::VisPointPressed());
    EXPECT_FALSE (document.VisModified());

    press (bent, { 300, 241 });
    EXPECT_EQ (slots(), (std::vector<int> { 3, 14, 4 }));
    EXPECT_EQ (marks (bent), "11");
    EXPECT_TRUE (bent->VisWholeLinkSelected());
    EXPECT_TRUE (bent->VgetThumb (0)->isVisible());

    // The control key toggles the whole link.
    press (bent, { 300, 241 }, ctrlLeftButton);
    EXPECT_EQ (slots(), (std::vector<int> { 3, 16, 4 }));
    EXPECT_TRUE (editor->VgetSelectedLinkList().isEmpty());
    EXPECT_EQ (bent->VgetThumb (0), nullptr) << "a deselected link has no thumbs";
    // The recorder is a local and dies at the end of the test, while the wire lives on in the
    // editor, so it must not stay registered.
    bent->VremoveGUIComponentListener (&recorder);
}

// A thumb hands its mouse events on to the wire, which moves the selected bends. The pointer to
// the thumb is used across the whole gesture, so the wire may hide its thumbs during a move but
// must not create them anew.
TEST_F (LinkEditing, ThumbsMoveTheirBendThroughTheDisplay)
{
    openWithWires();
    press (bent, { 300, 240 });
    release (bent, { 300, 240 }, { 300, 240 });
    auto* thumb = bent->VgetThumb (1);
    ASSERT_NE (thumb, nullptr);
    ASSERT_EQ (thumb->getParentComponent(), editor.get());

    thumb->mouseDown (mouseAt (*thumb, { 230, 240 }, { 230, 240 }, leftButton));
    EXPECT_FALSE (thumb->isVisible()) << "thumbs hide while the selection moves";
    // The mouse goes 22 pixels right and 3 down. On the grid that is 20 and 0, so both bends land
    // on x = 250.
    thumb->mouseDrag (mouseAt (*thumb, { 252, 243 }, { 230, 240 }, leftButton));
    thumb->mouseUp (mouseAt (*thumb, { 252, 243 }, { 230, 240 }, leftButton));

    // The whole link was selected: both bends moved.
    EXPECT_EQ (bends (bent), (Points { { 250, 140 }, { 250, 240 } }));
    EXPECT_TRUE (thumb->isVisible());
    EXPECT_EQ (thumb->getBounds().getPosition(), juce::Point<int> (246, 236));

    bent->VperformThumbAction (VGUIThumb::linkMove, 5, 0.0, 0.0, 1);
    EXPECT_TRUE (errorLogged ("VGUILink->VperformThumbAction : Invalid Thumb action:5"));
}

TEST_F (LinkEditing, TheBoundsOfAMoveReachEverySelectedBend)
{
    openWithWires();
    setBends (bent, { { 230, 140 }, { 230, 300 }, { 350, 300 }, { 350, 240 } });
    press (bent, { 350, 300 });
    release (bent, { 350, 300 }, { 350, 300 });

    // The minimum starts high and the maximum at 0, so the first selected bend sets all four
    // values. The box comes out empty at (350, 300), which shows that the three unselected bends
    // are left out.
    int minX = 1000, minY = 1000, maxX = 0, maxY = 0, limits[4] = { 7, 7, 7, 7 };
    bent->VextendBoundingBox (&minX, &minY, &maxX, &maxY, &limits[0], &limits[1], &limits[2], &limits[3]);
    EXPECT_EQ (juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX, maxY), juce::Rectangle<int> (350, 300, 0, 0));
    EXPECT_EQ (limits[0] + limits[1] + limits[2] + limits[3], 28) << "the size limits stay";

    // With the wire's ends selected (their points are), the ends count as well.
    view (a).VgetOutputPoint (0)->vsetThumbVisible (true);
    view (b).VgetInputPoint (0)->vsetThumbVisible (true);
    bent->VextendBoundingBox (&minX, &minY, &maxX, &maxY, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ (juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX, maxY),
               juce::Rectangle<int>::leftTopRightBottom (200, 140, 400, 300));
}

TEST_F (LinkEditing, ALassoTakesTheBendsItHoldsOrAWireOneOfItsEdgesCrosses)
{
    openWithWires();
    // A wire looping back from B to A: right, down, left, up and right again.
    ASSERT_NE (link (b, 0, a, 0), nullptr);
    auto* loop = linkView (b, 0);
    ASSERT_NE (loop, nullptr);
    // The route runs through all four directions, so the cases can cross a segment drawn either
    // way. A comparison that expects the smaller coordinate first would miss the leftward and the
    // upward one.
    setBends (loop, { { 520, 240 }, { 520, 320 }, { 80, 320 }, { 80, 140 } });
    ASSERT_EQ (loop->VgetSourcePosition(), juce::Point<int> (500, 240));
    ASSERT_EQ (loop->VgetDestinationPosition(), juce::Point<int> (100, 140));

    struct Case
    {
        const char* what;
        VGUILink* wire;
        int left, top, right, bottom;
        bool fullyInsideOnly, taken;
        const char* marked;
    };
    // The first area holds the bend (520, 320) and marks it alone. An area that holds no bend but
    // is crossed by a segment takes the whole wire, unless only full containment counts. The
    // straight wire has no bends, so it counts as inside when both its ends are: x from 200 to 400
    // within 190 to 410.
    const Case cases[] = {
        { "one bend inside", loop, 510, 310, 530, 330, true, true, "0100" },
        { "a leftward segment, fully inside only", loop, 300, 310, 320, 330, true, false, "0000" },
        { "a leftward segment", loop, 300, 310, 320, 330, false, true, "1111" },
        { "a rightward segment", loop, 505, 230, 515, 250, false, true, "1111" },
        { "a downward segment", loop, 510, 270, 530, 290, false, true, "1111" },
        { "an upward segment", loop, 70, 200, 90, 220, false, true, "1111" },
        { "nothing of the wire", loop, 300, 400, 320, 420, false, false, "0000" },
        { "a straight wire inside", straight, 190, 140, 410, 160, true, true, "" },
        { "a straight wire crossed, fully inside only", straight, 300, 140, 500, 160, true, false, "" },
        { "a straight wire crossed", straight, 300, 140, 500, 160, false, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->VresetSelectionLists();
        // Despite its name the query also changes the selection, which is why the list is checked
        // after it and cleared before each case.
        EXPECT_EQ (c.wire->VisInsideArea (c.left, c.top, c.right, c.bottom, c.fullyInsideOnly), c.taken);
        EXPECT_EQ (editor->VgetSelectedLinkList().contains (c.wire), c.taken);
        EXPECT_EQ (marks (c.wire), c.marked);
    }
}

TEST_F (LinkEditing, ThePopupOffersTheWireTagOnlyForTheOneSelectedOutputToInputWire)
{
    openWithWires();
    // This wire starts at A's in/out point, input index 2, so it is no output-to-input wire and
    // must not be offered a tag.
    ASSERT_NE (in (a, 2).VcreateNewInputAndOutputSourceLink (a->VgetObjectID(), 2, b->VgetObjectID(), 2), nullptr);
    auto* inOut = editor->viewOf (a)->VgetInputPoint (2)->VgetInOutSourceLinks()[0];
    ASSERT_NE (inOut, nullptr);

    auto selectOnly = [this] (VGUILink* wire) {
        editor->VresetSelectionLists();
        editor->VguiLinkSelectRequestHandler (wire);
    };
    using Items = std::vector<int>;

    selectOnly (bent);
    // Tagging swaps entry 110 for 111. With a second wire selected, or for the in/out wire, just
    // 40 is left and the separator goes too.
    EXPECT_EQ (popupItems (bent), (Items { 110, 0, 40 }));
    modelOf (bent)->VsetLinkTag (true, "Bus");
    EXPECT_EQ (popupItems (bent), (Items { 111, 0, 40 }));
    editor->VguiLinkMultipleSelectRequestHandler (straight);
    EXPECT_EQ (popupItems (bent), Items { 40 });
    selectOnly (inOut);
    EXPECT_EQ (popupItems (inOut), Items { 40 });

    selectOnly (bent);
    bent->VsetDisplayMode (1, true);
    EXPECT_EQ (popupItems (bent), Items {}) << "online";
    bent->VsetDisplayMode (0, false);
    EXPECT_EQ (popupItems (bent), Items {}) << "without super-user mode";

    // A right click in either mode selects the wire and opens no menu.
    for (const bool online : { true, false })
    {
        bent->VsetDisplayMode (online ? 1 : 0, online);
        editor->VresetSelectionLists();
        press (bent, { 300, 240 }, rightButton);
        EXPECT_EQ (editor->VgetSelectedLinkList(), juce::Array<VGUIComponent*> { bent });
        // JUCE returns true here if a menu was open, so false shows that the right click opened
        // none.
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    }

    // "Delete" asks the display to delete the selection: the editor deletes the wire.
    bent->VsetDisplayMode (0, true);
    VRecordingViewListener recorder;
    bent->VaddGUIComponentListener (&recorder);
    bent->VperformPopupAction (VGUILink::deleteItem);
    EXPECT_EQ (recorder.callsOf (34).size(), 1u);
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());
    EXPECT_EQ (linkView (a, 0), nullptr);
    EXPECT_TRUE (editor->VgetSelectedLinkList().isEmpty());
}

TEST_F (LinkEditing, AWireTagNameBelongsToOneSourcePoint)
{
    openWithWires();
    ASSERT_NE (link (a, 0, c, 0), nullptr);
    auto* sibling = linkView (a, 0, 1);   // the second wire of A's output 0
    ASSERT_NE (sibling, nullptr);
    // The answers are used up in the order they are queued, and the service records each prompt.
    // The growing count in service.prompts therefore tells whether the wire asked at all.
    VScriptedPromptService::Guard prompts;
    auto& service = prompts.service;

    // A cancelled name changes nothing.
    service.VqueueTextAnswer (false);
    bent->VperformPopupAction (VGUILink::breakIntoTagItem);
    EXPECT_FALSE (modelOf (bent)->VisTagged());
    ASSERT_EQ (service.prompts.size(), 1u);
    EXPECT_EQ (service.prompts[0].kind, "input");
    EXPECT_EQ (service.prompts[0].title, "Wire Tag Name");
    EXPECT_EQ (service.prompts[0].text, "Enter a unique name for the wire tag");

    clearModified();
    service.VqueueTextAnswer (true, "Bus");
    bent->VperformPopupAction (VGUILink::breakIntoTagItem);
    EXPECT_TRUE (save (*modelOf (bent)).contains ("TAG=\"TRUE\" TAG_N=\"Bus\""));
    EXPECT_TRUE (bent->VisWireTag());
    EXPECT_NE (bent->VgetTagLabel (0), nullptr);
    EXPECT_TRUE (document.VisModified());

    // Another source point may not take the name.
    service.VqueueTextAnswer (true, "Bus");
    service.VqueueAlertAnswer (0);
    straight->VperformPopupAction (VGUILink::breakIntoTagItem);
    EXPECT_FALSE (modelOf (straight)->VisTagged());
    // The prompts so far are the cancelled name, the accepted name, the name for the second wire
    // and the alert that refuses it, which is entry 3.
    ASSERT_EQ (service.prompts.size(), 4u);
    EXPECT_EQ (service.prompts[3].text,
               "\"Bus\" has already been used by another wire.\n\nPlease choose a different name.");

    // A further wire of the same source point takes its name without asking.
    sibling->VperformPopupAction (VGUILink::breakIntoTagItem);
    EXPECT_EQ (service.prompts.size(), 4u);
    EXPECT_TRUE (modelOf (sibling)->VisTagged());
    EXPECT_EQ (modelOf (sibling)->VgetTagName(), "Bus");

    bent->VperformPopupAction (VGUILink::resumeWireItem);
    const auto saved = save (*modelOf (bent));
    EXPECT_FALSE (saved.contains ("TAG")) << saved;
    EXPECT_FALSE (bent->VisWireTag());
    EXPECT_EQ (bent->VgetTagLabel (0), nullptr);
}

TEST_F (LinkEditing, TheTagNamePropertyRenamesTheSourcePointsTagUnlessAnotherUsesIt)
{
    openWithWires();
    ASSERT_NE (link (a, 0, c, 0), nullptr);
    // Two wires of output 0 share one name and the wire of output 1 has another, so the test can
    // tell a clash between source points from a rename within one.
    modelOf (bent)->VsetLinkTag (true, "Bus");
    modelOf (linkView (a, 0, 1))->VsetLinkTag (true, "Bus");
    modelOf (straight)->VsetLinkTag (true, "Mix");
    VScriptedPromptService::Guard prompts;

    prompts.service.VqueueAlertAnswer (0);
    // The update returns true even though the name is refused, so the result says nothing about
    // the rename; the model has to be read.
    EXPECT_TRUE (bent->VupdateObjectProperty (VGUILink::tagNameProperty, "Mix"));
    EXPECT_EQ (modelOf (bent)->VgetTagName(), "Bus");
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_TRUE (prompts.service.prompts[0].text.startsWith ("\"Mix\" has already been used by another wire."));

    clearModified();
    EXPECT_TRUE (bent->VupdateObjectProperty (VGUILink::tagNameProperty, "Main"));
    EXPECT_EQ (modelOf (bent)->VgetTagName(), "Main");
    EXPECT_EQ (modelOf (linkView (a, 0, 1))->VgetTagName(), "Main") << "every tagged wire of the point";
    EXPECT_EQ (bent->VgetTagText(), "Main");
    EXPECT_TRUE (document.VisModified());
}

TEST_F (LinkEditing, ThePointerShowsWhatAPressWouldDo)
{
    openWithWires();
    // The hit test wants coordinates relative to the wire. It also picks the mouse cursor, so
    // cursorIs speaks of the last hitAt call and has to follow it.
    auto hitAt = [] (VGUILink* wire, juce::Point<int> p) {
        const auto local = p - wire->getPosition();
        return wire->hitTest (local.x, local.y);
    };
    auto cursorIs = [] (VGUILink* wire, juce::MouseCursor::StandardCursorType type) {
        return wire->getMouseCursor() == juce::MouseCursor (type);
    };

    // A point 2 pixels off the line is a hit on either wire; 6 pixels off the bent one and 4 off
    // the straight one are misses.
    EXPECT_TRUE (hitAt (bent, { 300, 242 }));
    EXPECT_TRUE (cursorIs (bent, juce::MouseCursor::NormalCursor)) << "not selected: no bend to insert";
    EXPECT_FALSE (hitAt (bent, { 300, 246 }));
    EXPECT_TRUE (hitAt (straight, { 300, 152 }));
    EXPECT_FALSE (hitAt (straight, { 300, 154 }));

    press (bent, { 300, 240 });
    release (bent, { 300, 240 }, { 300, 240 });
    EXPECT_TRUE (hitAt (bent, { 300, 242 }));
    EXPECT_TRUE (cursorIs (bent, juce::MouseCursor::CopyingCursor));
    EXPECT_TRUE (hitAt (bent, { 231, 236 }));
    EXPECT_TRUE (cursorIs (bent, juce::MouseCursor::UpDownLeftRightResizeCursor)) << "near a corner";
    EXPECT_TRUE (hitAt (bent, { 397, 239 }));
    EXPECT_TRUE (cursorIs (bent, juce::MouseCursor::UpDownLeftRightResizeCursor)) << "too near the end to insert";

    // A wire tag is hit along its stubs and labels only.
    modelOf (bent)->VsetLinkTag (true, "Bus");
    bent->VrefreshFromDataModel();
    EXPECT_TRUE (hitAt (bent, { 250, 142 }));
    EXPECT_TRUE (hitAt (bent, { 350, 238 }));
    EXPECT_FALSE (hitAt (bent, { 300, 240 }));

    // The wire listens to its tag labels: a press there (in the label's coordinates)
    // is a press on the wire, and a drag from it inserts no bend.
    editor->VresetSelectionLists();
    auto* label = bent->VgetTagLabel (0);
    ASSERT_NE (label, nullptr);
    bent->mouseDown (mouseAt (*label, { 230, 140 }, { 230, 140 }, leftButton));
    EXPECT_EQ (editor->VgetSelectedLinkList(), juce::Array<VGUIComponent*> { bent });
    EXPECT_EQ (marks (bent), "11") << "a tag shows no bend to press";
    // The event comes from the label, yet the anchor is in the editor's coordinates, so the wire
    // has to convert it.
    EXPECT_EQ (bent->VgetDragAnchor(), juce::Point<int> (230, 140));
    bent->mouseDrag (mouseAt (*label, { 230, 170 }, { 230, 140 }, leftButton));
    bent->mouseUp (mouseAt (*label, { 230, 170 }, { 230, 140 }, leftButton));
    EXPECT_EQ (bends (bent), (Points { { 230, 140 }, { 230, 240 } }));
}

TEST_F (LinkEditing, RouteCoordinatesFromAFileCannotOverflowTheEditing)
{
    openWithWires();
    auto* model = modelOf (bent);
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    // The extreme values are put into the model as a file could bring them, and the view takes
    // them over at the refresh.
    model->VsetStartPosition (least, least);
    model->VsetEndPosition (most, most);
    model->VsetRouteType (2);
    model->VsetBendPoint (0, most, least);
    model->VsetBendPoint (1, least, most);
    bent->VrefreshFromDataModel();

    // Each gesture does its sums on positions of at most 2^24 (a sanitizer report fails here).
    for (auto p : bends (bent))
        EXPECT_LE (std::abs ((juce::int64) p.x) + std::abs ((juce::int64) p.y), (juce::int64) 1 << 25);
    // The calls from here on have no expectation of their own: they exercise hit test, drag, lasso
    // and bounding box on the extreme route and pass by finishing.
    bent->hitTest (5, 5);
    press (bent, { 300, 240 });
    dragTo (bent, { 300, 240 }, { 340, 290 });
    release (bent, { 300, 240 }, { 340, 290 });
    bent->VisInsideArea (0, 0, 100, 100, false);
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bent->VextendBoundingBox (&minX, &minY, &maxX, &maxY, nullptr, nullptr, nullptr, nullptr);
}
