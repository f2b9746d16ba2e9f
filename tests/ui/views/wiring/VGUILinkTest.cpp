// Link views: the computed route on the 10-pixel grid, its transfer to and from the
// model, the following of moved ends, wire tags and the re-connection after a load.
#include "VWiringTestSupport.h"

namespace
{
/** Modules 100 wide with two audio inputs on the left and two outputs on the right. */
class LinkViews : public VWiringTest
{
protected:
    // The modules are left to the tests, since the routes depend on where they stand.
    void SetUp() override
    {
        VWiringTest::SetUp();
        defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
    }
};

/** The elements of a path: one text per sub-path start and line. */
juce::StringArray pathElements (const juce::Path& path)
{
    // Coordinates are cut to whole numbers. For a start or a line x1 and y1 are the point reached,
    // but for a curve they are a control point, so a curve is listed without them. Closing a
    // sub-path adds nothing.
    juce::StringArray result;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        const auto point = juce::String ((int) it.x1) + "," + juce::String ((int) it.y1);
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.add ("M" + point);
        else if (it.elementType == juce::Path::Iterator::lineTo)
            result.add ("L" + point);
        else if (it.elementType != juce::Path::Iterator::closePath)
            result.add ("curve");
    }
    return result;
}
} // namespace

// Input 0 of B is level with A's output 0 at y = 140, so that wire needs no bend and takes no
// lane. The wire from output 1 at y = 150 down to C's input at y = 240 then finds the first lane
// free, 30 pixels right of A's edge: 200 + 30 = 230.
TEST_F (LinkViews, LevelEndsGiveAStraightWireAndLowerOnesABendOnTheFirstFreeLane)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 100);
    auto* c = document.addModuleAt ("C", 400, 200);
    openEditor();

    ASSERT_NE (link (a, 0, b, 0), nullptr);
    auto* straight = linkView (a, 0);
    ASSERT_NE (straight, nullptr);
    EXPECT_EQ (straight->VgetRouteShape(), VGUILink::routeStraight);
    EXPECT_EQ (straight->VgetSourcePosition(), juce::Point<int> (200, 140));
    EXPECT_EQ (straight->VgetDestinationPosition(), juce::Point<int> (400, 140));
    EXPECT_EQ (straight->VgetDestinationView(), &view (b));

    auto* model = link (a, 1, c, 0);
    ASSERT_NE (model, nullptr);
    auto* bent = linkView (a, 1);
    ASSERT_NE (bent, nullptr);
    EXPECT_EQ (bent->VgetRouteShape(), VGUILink::routeThreeSegments);
    EXPECT_EQ (bent->VgetRoutePoint (0), juce::Point<int> (230, 150));
    EXPECT_EQ (bent->VgetRoutePoint (1), juce::Point<int> (230, 240));

    // The route is in the model, so the file keeps it.
    const auto saved = save (*model);
    // The view has written the computed route back to the model by itself; nothing in the test
    // asks for it.
    EXPECT_TRUE (saved.contains ("SX=\"200\" SY=\"150\" EX=\"400\" EY=\"240\" T=\"2\"")) << saved;
    EXPECT_TRUE (saved.contains ("P0X=\"230\" P0Y=\"150\" P1X=\"230\" P1Y=\"240\"")) << saved;
    EXPECT_TRUE (model->VhasBends());
}

TEST_F (LinkViews, ASecondLinkBetweenTheSameViewsTakesTheNextLane)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 200);
    openEditor();

    auto* first = link (a, 0, b, 0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (link (a, 1, b, 1), nullptr);

    // The first wire is read again after the second was made, to show that a new wire looks for
    // another lane and does not push the old one aside.
    EXPECT_TRUE (save (*first).contains ("SX=\"200\" SY=\"140\" EX=\"400\" EY=\"240\" T=\"2\""));
    EXPECT_TRUE (save (*first).contains ("P0X=\"230\" P0Y=\"140\" P1X=\"230\" P1Y=\"240\""));
    auto* second = linkView (a, 1);
    ASSERT_NE (second, nullptr);
    // Lane 230 is taken, so the second wire turns one grid step further right, at 240.
    EXPECT_EQ (second->VgetRoutePoint (0), juce::Point<int> (240, 150));
    EXPECT_EQ (second->VgetRoutePoint (1), juce::Point<int> (240, 250));
    // Lanes are kept on both sides: A knows those used by its outputs, B those used by its inputs.
    // A later wire at either module has to find them taken.
    EXPECT_TRUE (view (a).VisOutputVerticalLaneUsed (230));
    EXPECT_TRUE (view (b).VisInputVerticalLaneUsed (240));
}

TEST_F (LinkViews, EveryComputedRouteLiesOnTheGridAndBackwardWiresLoopAroundTheirSource)
{
    struct Case
    {
        juce::Point<int> source, destination;
        int shape;
    };
    // The module positions are partly off the grid, so the ends have to be snapped as well as the
    // bends. A module is 100 wide: from x = 97 the output is near 197, left of the input at 352,
    // which gives three segments. From x = 400 it is at 500, right of every destination in the
    // last three cases, so the wire must loop. The last pair is level, yet it loops too, since a
    // straight line would run back through the module.
    const Case cases[] = {
        { { 103, 107 }, { 411, 233 }, VGUILink::routeThreeSegments },
        { { 97, 301 }, { 352, 44 }, VGUILink::routeThreeSegments },
        { { 400, 100 }, { 100, 300 }, VGUILink::routeFiveSegments },
        { { 400, 300 }, { 101, 45 }, VGUILink::routeFiveSegments },
        { { 400, 100 }, { 130, 100 }, VGUILink::routeFiveSegments },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh document and editor, so that no lane of an earlier wire shifts
        // the route.
        auto& shown = newDocument();
        auto* a = shown.addModuleAt ("A", c.source.x, c.source.y);
        auto* b = shown.addModuleAt ("B", c.destination.x, c.destination.y);
        openEditor (shown);
        ASSERT_NE (link (a, 0, b, 0), nullptr);

        auto* wire = linkView (a, 0);
        ASSERT_NE (wire, nullptr);
        SCOPED_TRACE (c.source.toString() + " to " + c.destination.toString());
        EXPECT_EQ (wire->VgetRouteShape(), c.shape);
        for (auto p : { wire->VgetSourcePosition(), wire->VgetDestinationPosition() })
            EXPECT_TRUE (p.x % 10 == 0 && p.y % 10 == 0) << p.toString();
        for (int n = 0; n < wire->VgetRoutePointCount(); ++n)
        {
            const auto p = wire->VgetRoutePoint (n);
            EXPECT_TRUE (p.x % 10 == 0 && p.y % 10 == 0) << n << ": " << p.toString();
        }

        // Every segment is horizontal or vertical, starting horizontally at the source.
        if (c.shape == VGUILink::routeFiveSegments)
        {
            // The five segments run right to bend 0, up or down to bend 1, left to bend 2, up or
            // down to bend 3 and right into the destination. The equalities check the turns, the
            // two inequalities the sides on which the wire leaves and arrives.
            const auto s = wire->VgetSourcePosition();
            EXPECT_GT (wire->VgetRoutePoint (0).x, s.x) << "right of the source";
            EXPECT_EQ (wire->VgetRoutePoint (0).y, s.y);
            EXPECT_EQ (wire->VgetRoutePoint (1).x, wire->VgetRoutePoint (0).x);
            EXPECT_EQ (wire->VgetRoutePoint (2).y, wire->VgetRoutePoint (1).y);
            EXPECT_EQ (wire->VgetRoutePoint (3).x, wire->VgetRoutePoint (2).x);
            EXPECT_EQ (wire->VgetRoutePoint (3).y, wire->VgetDestinationPosition().y);
            EXPECT_LT (wire->VgetRoutePoint (3).x, wire->VgetDestinationPosition().x) << "into the destination from its left";
            // This is the height of the long way back. It must lie strictly above or below the
            // source view, which is 100 pixels high, so for a module at y = 100 neither 100 nor
            // 200 would do.
            const int yh = wire->VgetRoutePoint (1).y;
            EXPECT_TRUE (yh < c.source.y || yh > c.source.y + 100) << "around the source view: " << yh;
        }
    }
}

TEST_F (LinkViews, AThreeSegmentWireTurnsStraightWhileItsEndsAreLevelAndGetsItsBendsBack)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 200);
    openEditor();
    auto* model = link (a, 0, b, 0);
    ASSERT_NE (model, nullptr);
    auto* wire = linkView (a, 0);
    ASSERT_EQ (wire->VgetRouteShape(), VGUILink::routeThreeSegments);

    // At y = 100 the input of B is at 140, level with the source. The test moves the model and
    // then tells the wire itself, so the update is checked without the editor's own handling of a
    // move.
    b->VsetPosition (400, 100);
    EXPECT_TRUE (wire->VupdateDestinationPosition());
    EXPECT_EQ (wire->VgetRouteShape(), VGUILink::routeStraight);
    EXPECT_EQ (wire->VgetRoutePointCount(), 0);
    // The new shape has to reach the model too, or a save in this state would store a type that
    // does not fit the wire.
    EXPECT_EQ (model->VgetRouteType(), VGUILink::routeStraight);

    b->VsetPosition (400, 300);
    EXPECT_TRUE (wire->VupdateDestinationPosition());
    EXPECT_EQ (wire->VgetRouteShape(), VGUILink::routeThreeSegments);
    // The bends are gone in between, yet the wire turns on lane 230 again; the destination is now
    // at 300 + 40 = 340.
    EXPECT_EQ (wire->VgetRoutePoint (0), juce::Point<int> (230, 140));
    EXPECT_EQ (wire->VgetRoutePoint (1), juce::Point<int> (230, 340)) << "the last bend follows the destination";

    // A five-segment wire keeps its route and only stretches.
    auto* back = document.addModuleAt ("C", 0, 300);
    ASSERT_NE (link (a, 1, back, 0), nullptr);
    auto* loop = linkView (a, 1);
    ASSERT_EQ (loop->VgetRouteShape(), VGUILink::routeFiveSegments);
    // Bend 1 lies on the way back around the source and must not change. The last bend must: it
    // goes to 400 + 40 = 440, level with the moved input.
    const auto lane = loop->VgetRoutePoint (1);
    back->VsetPosition (0, 400);
    EXPECT_TRUE (loop->VupdateDestinationPosition());
    EXPECT_EQ (loop->VgetRouteShape(), VGUILink::routeFiveSegments);
    EXPECT_EQ (loop->VgetRoutePoint (1), lane);
    EXPECT_EQ (loop->VgetRoutePoint (3).y, 440);
}

TEST_F (LinkViews, ALoadedRouteIsKeptAndAMissingOneIsComputedOnceTheEndsAreKnown)
{
    // The links are made before an editor is open, so no view computes a route for them. The first
    // gets its route by hand, the second goes into the file without one.
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 200);
    auto* stored = link (a, 0, b, 0);
    ASSERT_NE (link (a, 1, b, 1), nullptr);
    stored->VsetStartPosition (200, 140);
    stored->VsetEndPosition (400, 240);
    stored->VsetRouteType (VGUILink::routeThreeSegments);
    // Lane 290 is not the one the router would pick, which is 230. A route computed anew after the
    // load would therefore show.
    stored->VsetBendPoint (0, 290, 140);
    stored->VsetBendPoint (1, 290, 240);

    // The saved text starts behind the element's name, so the test adds the opening and the
    // closing tag around it.
    const auto xml = juce::parseXML ("<DOC" + save (document) + "</DOC>");
    ASSERT_NE (xml, nullptr);
    auto& loaded = newDocument();
    ASSERT_TRUE (loaded.VloadXML (*xml));
    auto* la = loaded.VgetModule (0);
    openEditor (loaded);

    auto* kept = linkView (la, 0);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->VgetRouteShape(), VGUILink::routeThreeSegments);
    EXPECT_EQ (kept->VgetRoutePoint (0), juce::Point<int> (290, 140));
    EXPECT_EQ (kept->VgetRoutePoint (1), juce::Point<int> (290, 240));

    auto* computed = linkView (la, 1);
    ASSERT_NE (computed, nullptr);
    EXPECT_EQ (computed->VgetRouteShape(), VGUILink::routeThreeSegments);
    // The stored wire uses lane 290, so 230 is still free for the computed one.
    EXPECT_EQ (computed->VgetRoutePoint (0), juce::Point<int> (230, 150));
    EXPECT_EQ (computed->VgetDestinationView(), &view (loaded.VgetModule (1)));
    EXPECT_FALSE (log->contains ("Cannot re-connect some links"));
}

TEST_F (LinkViews, AWireTagDrawsTwoStubsWithRedLabelsInPlaceOfTheWire)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 200);
    openEditor();
    auto* model = link (a, 0, b, 0);
    auto* wire = linkView (a, 0);
    ASSERT_NE (wire, nullptr);
    // The path before tagging is the contrast to the one below: it starts at the source and has
    // curves at its corners.
    const auto wirePath = pathElements (wire->getPath());
    EXPECT_EQ (wirePath[0], "M200,140");
    EXPECT_TRUE (wirePath.contains ("curve")) << "a routed wire with rounded corners: " << wirePath.joinIntoString (" ");

    model->VsetLinkTag (true, "Feed");
    wire->VrefreshFromDataModel();
    // Two separate sub-paths of 10 pixels are left, one going out of the source and one into the
    // destination, with no curve between them.
    EXPECT_EQ (pathElements (wire->getPath()), juce::StringArray ({ "M200,140", "L210,140", "M390,240", "L400,240" }));

    for (int end = 0; end < 2; ++end)
    {
        auto* label = wire->VgetTagLabel (end);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getParentComponent(), editor.get());
        EXPECT_EQ (label->getText(), "Feed");
        EXPECT_EQ (label->getTooltip(), "Feed");
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xffff0000u));
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffffffffu));
    }
    // Each label begins where its stub ends. The first runs from x = 210, the second ends at 340 +
    // 50 = 390. Both are 10 high and centred on the wire's end: 140 - 5 and 240 - 5.
    EXPECT_EQ (wire->VgetTagLabel (0)->getBounds(), juce::Rectangle<int> (210, 135, 50, 10));
    EXPECT_EQ (wire->VgetTagLabel (1)->getBounds(), juce::Rectangle<int> (340, 235, 50, 10));

    model->VsetLinkTag (false, {});
    wire->VrefreshFromDataModel();
    EXPECT_EQ (wire->VgetTagLabel (0), nullptr);
    EXPECT_EQ (wire->VgetTagLabel (1), nullptr);
}

TEST_F (LinkViews, HighlightingSwitchesTheStrokeBetweenRedFourAndBlackOne)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 100);
    openEditor();
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    auto* wire = linkView (a, 0);

    // The colour is read before the first switch, so that the last checks show a return to the
    // normal look. Colour and thickness are both checked, as either could be left behind.
    EXPECT_EQ (wire->getStrokeFill().colour, juce::Colour (0xff000000u));
    wire->VsetHighlighted (true);
    EXPECT_EQ (wire->getStrokeFill().colour, juce::Colour (0xffff0000u));
    EXPECT_EQ (wire->getStrokeType().getStrokeThickness(), 4.0f);
    wire->VsetHighlighted (false);
    EXPECT_EQ (wire->getStrokeFill().colour, juce::Colour (0xff000000u));
    EXPECT_EQ (wire->getStrokeType().getStrokeThickness(), 1.0f);
}

// A walk over the output points meets a link it cannot attach at output 0 and a good one at output
// 1. The failure has to be reported at the levels of link, point and component, and the result has
// to be false, but the good link must still be attached.
TEST_F (LinkViews, AReconnectionThatMissesItsInputIsLoggedAndTheWalkGoesOn)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 100);
    openEditor();
    ASSERT_NE (link (a, 1, b, 1), nullptr);
    auto* good = linkView (a, 1);
    auto* inputOne = view (b).VgetInputPoint (1);
    ASSERT_EQ (inputOne->VgetInputLink(), good);

    // A link view whose model names an input B does not have, on output 0.
    VTestLink stray;
    stray.VobjectInitialize();
    stray.VsetSourceID (a->VgetObjectID());
    stray.VsetDestinationID (b->VgetObjectID());
    // B has just the inputs 0 and 1, so the index 7 finds no point although the module itself is
    // found.
    stray.VsetDestinationIndex (7);
    auto* outputZero = view (a).VgetOutputPoint (0);
    auto* bad = new VGUILink (&stray);
    bad->VsetParent (outputZero);
    bad->VobjectInitialize();
    outputZero->VaddOutputLink (bad);   // owned by the point from here on

    // The good wire is taken off its input first. Without this the last check would hold even if
    // the walk had stopped at output 0.
    inputOne->VremoveInputLink (good);
    EXPECT_FALSE (view (a).VreConnectGUIComponentLinks());
    EXPECT_TRUE (errorLogged ("VGUILink::VreConnectGUILinks: Input point index Not found for ID :2"));
    EXPECT_TRUE (errorLogged ("VGUIIO::VreConnectGUIIOLinks: Error reconnecting GUI link number:0"));
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VreConnectGUIComponentLinks: Error conencting GUI Output Point index:0"));
    EXPECT_EQ (inputOne->VgetInputLink(), good) << "the later point was still re-attached";

    // The stray view goes before its model.
    outputZero->VremoveOutputLink (bad);
    delete bad;
}

TEST_F (LinkViews, CloningAPointOrLinkViewIsRefused)
{
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 100);
    openEditor();
    ASSERT_NE (link (a, 0, b, 0), nullptr);

    // The targets are built without a model. The clone call has to log its refusal and return
    // before it copies anything, so the target point has no links although the source point has
    // one.
    VGUILink otherLink (nullptr);
    linkView (a, 0)->VobjectClone (&otherLink, true);
    EXPECT_TRUE (errorLogged ("VGUILink::VobjectClone: Does NOT support object clone for GUI Link!"));

    VGUIIO otherPoint (nullptr);
    view (a).VgetOutputPoint (0)->VobjectClone (&otherPoint, true);
    EXPECT_TRUE (errorLogged ("VGUIIO::VobjectClone: Does NOT support object clone for GUI IO!"));
    EXPECT_TRUE (otherPoint.VgetOutputLinks().isEmpty());
}
