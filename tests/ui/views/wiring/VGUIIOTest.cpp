// IO point views: link views mirrored from the model (creation, deletion, undo),
// the link bookkeeping at a point, and what goes when a point view goes.
#include "VWiringTestSupport.h"

#include "support/VRecordingViewListener.h"
#include "ui/views/core/VViewTestDisplays.h"

namespace
{
// Drives link creation, deletion and undo through the model and checks that the wire views listed
// at the points of two module views stay in step. The modules exist before an editor does, so a
// test can add links first and have openEditor make their views, or open first and watch the views
// arrive with the links. A wire is looked up from its source point's list and compared with what
// the destination point holds. Some tests bypass the model and call the point bookkeeping
// directly, with hand-made wires. The last test covers points that are input and output at once.
class PointViews : public VWiringTest
{
protected:
    void SetUp() override
    {
        VWiringTest::SetUp();
        // Two points on each side make 0 and 1 the valid indexes; the bookkeeping test relies on
        // input 5 being out of range.
        defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
        a = document.addModuleAt ("A", 100, 100);
        b = document.addModuleAt ("B", 400, 100);
    }

    // Model objects, made anew for each test. Their views exist only once a display shows them,
    // and are reached with view (a) or editor->viewOf (a).
    VWiringModule* a = nullptr;
    VWiringModule* b = nullptr;
};
} // namespace

TEST_F (PointViews, LinkViewsFollowTheModelThroughCreationDeletionAndUndo)
{
    openEditor();
    auto* source = view (a).VgetOutputPoint (0);
    auto* destination = view (b).VgetInputPoint (0);

    document.VpushUndoStart();
    auto* model = link (a, 0, b, 0);
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (source->VgetOutputLinks().size(), 1);
    auto* wire = source->VgetOutputLinks()[0];
    EXPECT_EQ (wire->VgetModelObject(), model);
    EXPECT_EQ (destination->VgetInputLink(), wire);
    // The wire is a child of the editor, not of a module view, as it runs between two of them.
    EXPECT_EQ (wire->getParentComponent(), editor.get());

    // Undoing the creation deletes the view through the deletion notification.
    document.VpushUndoStart();
    document.VperformUndoAction();
    // The pointer in wire is stale from here on, so only the lists at the two ends are checked.
    EXPECT_TRUE (source->VgetOutputLinks().isEmpty());
    EXPECT_EQ (destination->VgetInputLink(), nullptr);
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());

    // Undoing a deletion brings a view back, attached at both ends.
    auto* again = link (a, 0, b, 0);
    ASSERT_NE (again, nullptr);
    // Separates the deletion from the creation above, so the undo takes back the deletion alone
    // and not the link as well.
    document.VpushUndoStart();
    out (a, 0).VdeleteOutputLink (again);
    EXPECT_TRUE (source->VgetOutputLinks().isEmpty());
    document.VpushUndoStart();
    document.VperformUndoAction();
    ASSERT_EQ (source->VgetOutputLinks().size(), 1);
    auto* restored = source->VgetOutputLinks()[0];
    // The undo returns the same model object, so again still compares equal, while the view has to
    // be fetched afresh from the point.
    EXPECT_EQ (restored->VgetModelObject(), again);
    EXPECT_EQ (destination->VgetInputLink(), restored);
    // Both modules sit at y 100 and both ends are point 0, so the ends are level and no bend is
    // needed.
    EXPECT_EQ (restored->VgetRouteShape(), VGUILink::routeStraight);
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}

TEST_F (PointViews, ALinkDeletedWhileSelectedLeavesTheSelectionFirst)
{
    openEditor();
    auto* model = link (a, 0, b, 0);
    auto* wire = linkView (a, 0);
    ASSERT_NE (wire, nullptr);
    // Both selection handlers get the same wire, and the list must still hold one entry for it.
    editor->VguiLinkMultipleSelectRequestHandler (wire);
    editor->VguiLinkStartEndSelectRequestHandler (wire);
    ASSERT_EQ (editor->VgetSelectedLinkList().size(), 1);

    out (a, 0).VdeleteOutputLink (model);
    EXPECT_TRUE (editor->VgetSelectedLinkList().isEmpty()) << "no selection entry may outlive its view";
    EXPECT_TRUE (view (a).VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
}

TEST_F (PointViews, WithoutAnEditorOrAViewTypeANewLinkGetsNoView)
{
    // A plain display: the model link is made, its view is not.
    {
        // The inner scope ends this display before the editor below opens on the same modules.
        VViewTestDisplay plain;
        auto* shown = new VGUIModuleConnectivityComponent (a);
        shown->VsetParent (&plain);
        shown->VobjectInitialize();
        plain.VaddChild (shown);
        plain.addAndMakeVisible (*shown);
        shown->VrefreshFromDataModel();

        ASSERT_NE (link (a, 0, b, 0), nullptr);
        EXPECT_TRUE (errorLogged ("VGUIIO::VIONewOutputSourceLinkCreatedHandler: Error adding output GUI link! Data Model or Editor does not exists"));
        EXPECT_TRUE (shown->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
    }
    // Drops the error expected above, which would otherwise fail the hasErrorLine check at the
    // end.
    log->Vclear();

    // Under an editor, a link without a view type keeps nothing and logs nothing.
    openEditor();
    ASSERT_EQ (view (a).VgetOutputPoint (0)->VgetOutputLinks().size(), 1) << "the view made when the editor opened";
    // Changed only after the editor has opened: the link from output 0 already has its view, and
    // just the new link from output 1 goes without.
    VWiringIO::linkViewType = VBaseObject::noObjectType;
    ASSERT_NE (link (a, 1, b, 1), nullptr);
    EXPECT_TRUE (view (a).VgetOutputPoint (1)->VgetOutputLinks().isEmpty());
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}

TEST_F (PointViews, ADiscardedPointViewLetsEachOfItsLinksLeaveBothEndsCleanly)
{
    openEditor();
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    ASSERT_NE (link (b, 1, a, 1), nullptr);

    // As when a module's point count shrinks: the point views go with their links.
    view (a).VgetOutputPoint (0)->VdisconnectGUILinks();
    view (a).VgetInputPoint (1)->VdisconnectGUILinks();

    EXPECT_TRUE (view (a).VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
    EXPECT_EQ (view (b).VgetInputPoint (0)->VgetInputLink(), nullptr);
    EXPECT_EQ (view (a).VgetInputPoint (1)->VgetInputLink(), nullptr);
    EXPECT_TRUE (view (b).VgetOutputPoint (1)->VgetOutputLinks().isEmpty());
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
    // An input gives this warning when told to drop a wire it does not hold, so its absence shows
    // that the destination was released with the matching wire.
    EXPECT_FALSE (warned ("VGUIIO::VremoveInputLink: Link object does not match."));
}

TEST_F (PointViews, AModelLinkWithoutAViewLeavesAnEmptyEntryThatEveryWalkSkips)
{
    auto* hidden = link (a, 0, b, 0);
    ASSERT_NE (link (a, 0, b, 1), nullptr);
    // Must come before openEditor, which makes the views of links that already exist.
    hidden->VsetGUIObjectTypeID (VBaseObject::noObjectType);
    openEditor();

    auto* point = view (a).VgetOutputPoint (0);
    ASSERT_EQ (point->VgetOutputLinks().size(), 2);
    // The viewless link keeps its place, so the list has two entries for two model links: index 0
    // is null and index 1 is the wire to input 1. Code that walks the list has to test each entry
    // for null.
    EXPECT_EQ (point->VgetOutputLinks()[0], nullptr);
    auto* shown = point->VgetOutputLinks()[1];
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (view (b).VgetInputPoint (1)->VgetInputLink(), shown);
    EXPECT_EQ (view (b).VgetInputPoint (0)->VgetInputLink(), nullptr);

    // The calls from here on run with the null entry in the list. Several results matter less than
    // getting through without touching it.
    EXPECT_TRUE (view (a).VreConnectGUIComponentLinks());
    EXPECT_FALSE (view (a).VisOutputVerticalLaneUsed (12345));
    view (a).VsetDisplayMode (1, false);
    view (a).VupdateLinkPaths();
    view (a).vsetThumbVisible (true);
    EXPECT_TRUE (shown->VisSourceEndSelected());
    view (a).VisInsideArea (0, 0, 1000, 1000, false);
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}

TEST_F (PointViews, DeletingAModuleViewDeletesTheLinksThatStartThereOnly)
{
    openEditor();
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    ASSERT_NE (link (b, 0, a, 0), nullptr);
    // Both ends of this wire are in the view about to go, so its removal meets the same wire as
    // source and as destination.
    ASSERT_NE (link (a, 1, a, 1), nullptr) << "a loop back into the same view";
    auto* backwards = linkView (b, 0);
    ASSERT_NE (backwards, nullptr);
    ASSERT_EQ (backwards->VgetDestinationView(), &view (a));

    auto* gone = &view (a);
    // The view is gone after this call, so view (a) must not be used below; backwards stays valid
    // because its source is B.
    editor->VremoveChild (gone);

    EXPECT_EQ (editor->viewOf (a), nullptr);
    EXPECT_EQ (view (b).VgetInputPoint (0)->VgetInputLink(), nullptr) << "the link from A went with A";
    ASSERT_EQ (view (b).VgetOutputPoint (0)->VgetOutputLinks().size(), 1) << "the link into A stays with B";
    EXPECT_EQ (backwards->VgetDestinationView(), nullptr);
    EXPECT_EQ (backwards->VgetDestinationPoint(), nullptr);
    // With no destination view left there is no position to take, which is reported as false.
    EXPECT_FALSE (backwards->VupdateDestinationPosition());
}

TEST_F (PointViews, BookkeepingRefusesDuplicatesAndSecondInputsAndAnswersForMissingLinks)
{
    openEditor();
    auto* point = view (a).VgetOutputPoint (0);
    auto* input = view (b).VgetInputPoint (0);
    // These wires belong to the test, not to a point, so a point must not be left holding one that
    // has been destroyed.
    auto first = std::make_unique<VGUILink> (nullptr);
    auto second = std::make_unique<VGUILink> (nullptr);

    EXPECT_TRUE (point->VaddOutputLink (first.get()));
    // Adding a duplicate still returns true; only the warning and the unchanged size show that
    // nothing was added.
    EXPECT_TRUE (point->VaddOutputLink (first.get()));
    EXPECT_EQ (point->VgetOutputLinks().size(), 1);
    EXPECT_TRUE (warned ("VGUIIO::VaddOutputLink: IO point already has the link added"));
    EXPECT_FALSE (point->VremoveOutputLink (second.get()));
    EXPECT_TRUE (errorLogged ("VGUIIO::VremoveOutputLink: Cannot remove output link"));
    EXPECT_TRUE (point->VremoveOutputLink (first.get()));

    EXPECT_TRUE (view (b).VconnectInputPoint (0, first.get()));
    // Returns true although the input keeps its first wire, so the result does not tell whether
    // the new one was taken.
    EXPECT_TRUE (view (b).VconnectInputPoint (0, second.get()));
    EXPECT_EQ (input->VgetInputLink(), first.get());
    EXPECT_TRUE (warned ("VGUIIO::VaddInputLink: Adding input link to IO points that already has input connected"));

    // A mismatching disconnect still clears the input, with a warning.
    EXPECT_TRUE (view (b).VdisconnectInputPoint (0, second.get()));
    EXPECT_EQ (input->VgetInputLink(), nullptr);
    EXPECT_TRUE (warned ("VGUIIO::VremoveInputLink: Link object does not match."));

    EXPECT_FALSE (view (b).VconnectInputPoint (5, first.get()));
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VconnectInputPoint: Error conencting Input Point index:5 Available points:2"));
    // Index 0 is valid here; the call fails because first was already removed from this output
    // above.
    EXPECT_FALSE (view (a).VdisconnectOutputPoint (0, first.get()));
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VdisconnectOutputPoint: Output Point index:0"));

    // A link view that goes leaves the input that holds it, however it got there.
    EXPECT_TRUE (view (b).VconnectInputPoint (1, first.get()));
    EXPECT_EQ (view (b).VgetInputPoint (1)->VgetInputLink(), first.get());
    // Destroying the wire must clear input 1, which was attached directly and without a matching
    // source point.
    first.reset();
    EXPECT_EQ (view (b).VgetInputPoint (1)->VgetInputLink(), nullptr);
}

TEST_F (PointViews, PointRequestsReachTheDisplayThroughTheOwnerView)
{
    openEditor();
    VRecordingViewListener recorder;
    view (a).VaddGUIComponentListener (&recorder);
    auto* point = view (a).VgetInputPoint (1);

    point->VrequestSelect();
    point->VrequestMultipleSelect();
    std::vector<int> slots;
    for (const auto& c : recorder.calls())
    {
        slots.push_back (c.slot);
        EXPECT_EQ (c.view, point);
    }
    // Two requests arrive as four listener calls in this order, each carrying the point view and
    // not its owner.
    EXPECT_EQ (slots, (std::vector<int> { 3, 10, 4, 11 }));
    EXPECT_TRUE (editor->VgetSelectedIOList().contains (point));

    // The recorder is a local that goes before the view does, so it has to be unregistered here.
    view (a).VremoveGUIComponentListener (&recorder);
}

using InOutPointViews = VWiringTest;

TEST_F (InOutPointViews, LinksBelongToTheirSourcePointAndAreKnownAtTheirDestination)
{
    defineModule ("G_0_T_5_INOUT=\"1\"");
    auto* a = document.addModuleAt ("A", 100, 100);
    auto* b = document.addModuleAt ("B", 400, 200);
    openEditor();
    // An in/out point is reached through the input getter, index 0 being the module's single
    // point.
    auto* source = view (a).VgetInputPoint (0);
    auto* destination = view (b).VgetInputPoint (0);
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->VgetIOBehaviour(), VGUIIO::inOutBehaviour);

    auto* model = in (a, 0).VcreateNewInputAndOutputSourceLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0);
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (source->VgetInOutSourceLinks().size(), 1);
    auto* wire = source->VgetInOutSourceLinks()[0];
    EXPECT_TRUE (destination->VgetInOutDestLinks().contains (wire));
    EXPECT_EQ (wire->VgetSourceKind(), 1);
    // Both ends sit like inputs, on the left of their views.
    EXPECT_EQ (wire->VgetSourcePosition(), juce::Point<int> (100, 140));
    // Point 0 lies 40 below the top of its view: A at (100, 100) gives (100, 140), and B at (400,
    // 200) gives (400, 240).
    EXPECT_EQ (wire->VgetDestinationPosition(), juce::Point<int> (400, 240));
    EXPECT_EQ (wire->VgetRouteShape(), VGUILink::routeThreeSegments);
    // The wire first runs left from x 100 to its vertical lane at x 60, keeping the source's y of
    // 140.
    EXPECT_EQ (wire->VgetRoutePoint (0), juce::Point<int> (60, 140));
    // The lane is known to the destination view too, although the wire is listed as a source link
    // at A.
    EXPECT_TRUE (view (b).VisInputVerticalLaneUsed (60));

    wire->VdisconnectGUILinks();
    EXPECT_TRUE (source->VgetInOutSourceLinks().isEmpty());
    EXPECT_TRUE (destination->VgetInOutDestLinks().isEmpty());
    EXPECT_TRUE (wire->VreConnectGUILinks());
    EXPECT_TRUE (destination->VgetInOutDestLinks().contains (wire));
    // Put back by hand so that the deletion below starts with the wire listed at both ends.
    source->VaddInOutSourceLink (wire);

    in (a, 0).VdeleteInputAndOutputSourceLink (model);
    EXPECT_TRUE (source->VgetInOutSourceLinks().isEmpty());
    EXPECT_TRUE (destination->VgetInOutDestLinks().isEmpty());
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}
