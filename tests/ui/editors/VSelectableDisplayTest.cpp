// The selectable display: views made from the container and kept in step with it,
// the selection requests, the lasso and swipe on the background, Ctrl+wheel zoom,
// the background popup and the mouse-move filter.
#include "VEditorTestSupport.h"

#include "model/object/VObjectPropertyTable.h"
#include "ui/editors/VEditorSidePanels.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

namespace
{
using Views = juce::Array<VGUIComponent*>;

/** An undoable container with three children at (10, 10), (100, 10) and (200, 10),
    each 50 x 40, shown by a display with views. */
class DisplayWithViews : public VEditorTest
{
protected:
    // The container is filled before the display exists, so all three views come from the one
    // VinstantiateContainerGUIComponent call. Tests that add, remove or undo children afterwards
    // therefore exercise the step-by-step updates.
    void SetUp() override
    {
        VEditorTest::SetUp();
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (400, 300);
        for (int i = 0; i < 3; ++i)
        {
            // The extra 10 for the last child breaks the even spacing: x is 10, then 10 + 90 =
            // 100, then 10 + 180 + 10 = 200. The lasso test relies on view 1 spanning 100 to 150.
            auto* child = makeViewChild (10 + 90 * i + (i == 2 ? 10 : 0), 10, 50, 40);
            container->VaddChild (child);
            children.push_back (child);
        }
        display = std::make_unique<VTestDisplay> (container.get());
        // The listener is attached after the display is made but before any request is sent, so
        // its counters start at zero for each test.
        display->VaddSelectableDisplayListener (&listener);
        display->VinstantiateContainerGUIComponent();
    }

    void TearDown() override
    {
        // A drag left its event waiting in the process-wide filter.
        VMouseMoveEventFilter::VgetInstance()->VcancelPendingEvent();
        // The display was given a plain pointer to the container, so it goes first. The listener
        // is a fixture member and is still alive while the display is destroyed.
        display.reset();
        container.reset();
        VEditorTest::TearDown();
    }

    // Looks the view up by its model's ID on every call instead of caching it. A view that was
    // deleted and made again by an undo is thus found under the same index.
    VGUISizableComponent* view (int i) { return display->viewOf (children[(size_t) i]->VgetObjectID()); }

    /** A left drag on the background from one point to another, as the mouse makes it. */
    void dragOnBackground (juce::Point<float> from, juce::Point<float> to)
    {
        // The second point is the current position and the third is where the button went down, so
        // the press passes the same point twice. The helper never asks the filter to deliver the
        // posted drag; callers check what holds once mouseUp has returned.
        display->mouseDown (VeditorMouseEvent (*display, from, from, editorLeftButton));
        display->mouseDrag (VeditorMouseEvent (*display, to, from, editorLeftButton));
        display->mouseUp (VeditorMouseEvent (*display, to, from, editorLeftButton));
    }

    std::unique_ptr<VTestUndoableContainer> container;
    std::vector<VTestChild*> children;
    std::unique_ptr<VTestDisplay> display;
    VRecordingDisplayListener listener;
};
} // namespace

//==============================================================================
TEST_F (DisplayWithViews, ASelectOfTheSelectedViewChangesNothingAndANewOneClearsEveryKind)
{
    // Both views live on the stack while the display's selection lists point at them, so the later
    // select that empties those lists also drops these pointers.
    VTestIOView io;
    VTestLinkView link;
    display->VguiComponentSelectRequestHandler (view (0));
    display->VguiComponentMultipleSelectRequestHandler (view (1));
    display->VguiIOMultipleSelectRequestHandler (&io);
    display->VguiLinkMultipleSelectRequestHandler (&link);
    display->VguiLinkStartEndSelectRequestHandler (&link);
    // Five requests give one notification: the plain select is told, and the four multiple and
    // start/end selects after it are silent.
    ASSERT_EQ (listener.selectionChanges, 1);

    // View 1 is already in the selection, so a plain select leaves both components selected and
    // sends nothing, rather than reducing the selection to view 1.
    display->VguiComponentSelectRequestHandler (view (1));
    EXPECT_EQ (listener.selectionChanges, 1);
    EXPECT_EQ (display->VgetSelectedComponentList().size(), 2);
    EXPECT_TRUE (view (1)->VisThumbVisible());

    // View 2 is not selected yet, so this request empties the component, IO, link and link end
    // lists, hides the thumbs of what was in them, and tells the listeners once for the whole
    // change.
    display->VguiComponentSelectRequestHandler (view (2));
    EXPECT_EQ (listener.selectionChanges, 2);
    ASSERT_EQ (display->VgetSelectedComponentList().size(), 1);
    EXPECT_EQ (display->VgetSelectedComponentList()[0], view (2));
    EXPECT_TRUE (display->VgetSelectedIOList().isEmpty());
    EXPECT_TRUE (display->VgetSelectedLinkList().isEmpty());
    EXPECT_TRUE (display->VgetSelectedLinkEndList().isEmpty());
    EXPECT_FALSE (view (0)->VisThumbVisible());
    EXPECT_FALSE (io.VisThumbVisible());
    EXPECT_FALSE (link.VisThumbVisible());
}

TEST_F (DisplayWithViews, TogglesTellTheListenersWhileMultipleSelectsAndDeselectsDoNot)
{
    display->VguiComponentMultipleSelectRequestHandler (view (0));
    display->VguiComponentMultipleSelectRequestHandler (view (1));
    display->VguiComponentDeSelectRequestHandler (view (0));
    EXPECT_EQ (listener.selectionChanges, 0);
    EXPECT_EQ (display->VgetSelectedComponentList(), (Views { view (1) }));

    // View 1 is still selected at this point, so the toggle removes it, while the next one adds
    // view 2 without clearing anything. Each toggle is told separately, which gives two changes.
    display->VguiComponentToggleSelectRequestHandler (view (1));
    display->VguiComponentToggleSelectRequestHandler (view (2));
    EXPECT_EQ (listener.selectionChanges, 2);
    EXPECT_EQ (display->VgetSelectedComponentList(), (Views { view (2) }));
    EXPECT_FALSE (view (1)->VisThumbVisible());
    EXPECT_TRUE (view (2)->VisThumbVisible());
}

TEST_F (DisplayWithViews, RequestsNamingAViewOfTheWrongKindAreLoggedOrIgnored)
{
    VTestIOView io;
    VTestLinkView link;
    // Selecting the same link twice is no error and adds no second entry; the list size is checked
    // as 1 at the end.
    display->VguiLinkMultipleSelectRequestHandler (&link);
    display->VguiLinkMultipleSelectRequestHandler (&link);
    EXPECT_TRUE (log().errors().isEmpty());

    // A plain select with an IO view is dropped without a message, unlike the deselect and toggle
    // below. That is why four bad requests leave only three log entries.
    display->VguiComponentSelectRequestHandler (&io);
    display->VguiComponentDeSelectRequestHandler (&io);
    display->VguiIOToggleSelectRequestHandler (view (0));
    // A null view takes the same path as a view of the wrong kind: it is logged and skipped.
    display->VguiLinkStartEndSelectRequestHandler (nullptr);

    EXPECT_EQ (log().errors(), juce::StringArray ({
                   "VBaseEditor::VguiComponentDeSelectRequestHandler: Trying to handle non-GUI object. Skipped!",
                   "VBaseEditor::VguiIOToggleSelectRequestHandler: Trying to handle non-GUI object. Skipped!",
                   "VBaseEditor::VguiLinkStartEndSelectRequestHandler: Trying to handle non-GUI object. Skipped!" }));
    EXPECT_TRUE (display->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (display->VgetSelectedLinkList().size(), 1);
}

//==============================================================================
TEST_F (DisplayWithViews, ANinePixelLassoSelectsNothingButClearsAndTells)
{
    display->VguiComponentSelectRequestHandler (view (0));
    // The select above already counted as one change, so the counter is reset to measure the drag
    // alone.
    listener.selectionChanges = 0;

    // The area is 295 pixels wide but only 14 - 5 = 9 high, so one short side is enough to make
    // the lasso select nothing. The old selection is still cleared and told.
    dragOnBackground ({ 5.0f, 5.0f }, { 300.0f, 14.0f });   // 9 pixels high

    EXPECT_TRUE (display->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (listener.selectionChanges, 1);
    EXPECT_EQ (display->VgetLasso().getParentComponent(), nullptr);
}

TEST_F (DisplayWithViews, InDirectionModeAnUpwardLassoAlsoSelectsCrossedViewsADownwardOneOnlyInsideOnes)
{
    // The area (0, 0)-(120, 60) holds view 0 wholly and crosses view 1 (100..150).
    dragOnBackground ({ 0.0f, 0.0f }, { 120.0f, 60.0f });
    EXPECT_EQ (display->VgetSelectedComponentList(), (Views { view (0) }));

    // The same two corners in the opposite order: y now runs from 60 up to 0, so view 1, cut at x
    // = 120, counts as well.
    dragOnBackground ({ 120.0f, 60.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (display->VgetSelectedComponentList(), (Views { view (0), view (1) }));

    // With direction mode off the upward drag follows the inside-only rule too. View 1 was
    // selected by the previous drag and drops out, which shows that each lasso replaces the
    // selection.
    display->VsetLassoDirectionMode (false);
    dragOnBackground ({ 120.0f, 60.0f }, { 0.0f, 0.0f });
    EXPECT_EQ (display->VgetSelectedComponentList(), (Views { view (0) }));
    // One change is told for each of the three drags, however many views it picked.
    EXPECT_EQ (listener.selectionChanges, 3);
}

TEST_F (DisplayWithViews, SwipesAreToldByTheirLargerDirectionOnceFiftyPixelsLong)
{
    display->VsetSwipeMode (true);
    // The movement is 49 pixels on both axes, one short of the limit, so no swipe is told.
    dragOnBackground ({ 200.0f, 200.0f }, { 249.0f, 151.0f });   // too short both ways
    // 60 across beats 50 up, giving code 3 for right.
    dragOnBackground ({ 200.0f, 200.0f }, { 260.0f, 150.0f });   // right wins
    dragOnBackground ({ 200.0f, 200.0f }, { 140.0f, 230.0f });   // left
    // Both distances are exactly 50, which shows that the limit is inclusive and that equal
    // distances go to the vertical axis, here code 1 for down.
    dragOnBackground ({ 200.0f, 200.0f }, { 150.0f, 250.0f });   // a tie is vertical: down
    dragOnBackground ({ 200.0f, 200.0f }, { 210.0f, 120.0f });   // up
    // Four codes come from five drags: 3 right, 2 left, 1 down and 0 up. In swipe mode the same
    // gestures neither change the selection nor leave a lasso on the display.
    EXPECT_EQ (listener.swipes, (std::vector<int> { 3, 2, 1, 0 }));
    EXPECT_EQ (listener.selectionChanges, 0);
    EXPECT_EQ (display->VgetLasso().getParentComponent(), nullptr);
}

TEST_F (DisplayWithViews, EveryCtrlWheelEventIsExactlyOneZoomStep)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    auto wheel = [] (float deltaY, bool inertial)
    {
        // The braces zero the remaining fields, so a test event carries no stray horizontal delta
        // or flag.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isInertial = inertial;
        return details;
    };

    // Only the sign of the delta matters: 0.5 gives 0.01 and -2.0 gives -0.01, not four times as
    // much. The inertial event and the one without Ctrl add no step.
    display->mouseWheelMove (VeditorMouseEvent (*display, {}, {}, ctrl), wheel (0.5f, false));
    display->mouseWheelMove (VeditorMouseEvent (*display, {}, {}, ctrl), wheel (-2.0f, false));
    display->mouseWheelMove (VeditorMouseEvent (*display, {}, {}, ctrl), wheel (0.5f, true));
    display->mouseWheelMove (VeditorMouseEvent (*display, {}, {}, {}), wheel (0.5f, false));
    EXPECT_EQ (listener.zoomSteps, (std::vector<float> { 0.01f, -0.01f }));
}

//==============================================================================
TEST_F (VEditorTest, ChildrenInDisplayOrderUpToTheFirstGapGetViewsFoundByTheirModelsID)
{
    VTestUndoableContainer container;
    // Display orders are looked up from 0 upwards. Orders 0 and 1 are found, 2 is missing and ends
    // the walk, so the child with order 3, though added first, gets no view.
    const int orders[] = { 3, 0, 1 };
    std::vector<VTestChild*> made;
    for (int order : orders)
    {
        made.push_back (makeViewChild (10, 10, 30, 30, order));
        container.VaddChild (made.back());
    }
    auto* unviewed = makeChild();   // no view type: never shown
    container.VaddChild (unviewed);

    VTestDisplay display (&container);
    EXPECT_TRUE (display.VinstantiateContainerGUIComponent());

    EXPECT_EQ (display.VgetChildCount(), 2);
    for (auto* child : { made[1], made[2] })
    {
        auto* view = display.viewOf (child->VgetObjectID());
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->VgetModelObject(), child);
        EXPECT_EQ (view->getParentComponent(), &display);
        // A count of exactly 1 guards against registering the display twice on a view, which would
        // make it handle each request twice.
        EXPECT_EQ (view->VgetGUIComponentListenerCount(), 1);
    }
    EXPECT_EQ (display.viewOf (made[0]->VgetObjectID()), nullptr);
}

namespace
{
/** A display whose factory makes views that are no sizable views, and counts them. */
class DisplayOfPlainViews : public VSelectableDisplay
{
public:
    using VSelectableDisplay::VSelectableDisplay;

    // Keeps a reference to the display's counter, raised on construction and lowered on
    // destruction, so the test can tell a deleted view from a leaked one without holding a pointer
    // to it.
    struct CountedView : VTestIOView
    {
        explicit CountedView (int& count) : alive (count)  { ++alive; }
        ~CountedView() override                             { --alive; }
        int& alive;
    };

    int alive = 0;

protected:
    // Hands out a raw new object, so the calling display must either place it or delete it.
    VGUIComponent* vcreateViewOf (VComponent*) override     { return new CountedView (alive); }
};
} // namespace

TEST_F (VEditorTest, AViewMadeForAChildThatIsNoSizableViewIsLoggedAndNotLeaked)
{
    VTestUndoableContainer container;
    container.VaddChild (makeViewChild (0, 0, 20, 20));
    DisplayOfPlainViews display (&container);

    // The two ways a view gets made are both covered: the first build from existing children, and
    // a child added while the display is already listening. Each rejects its view and logs one
    // error.
    display.VinstantiateContainerGUIComponent();
    container.VaddChild (makeViewChild (40, 0, 20, 20));

    // Zero alone would also fit a factory that never ran; together with the two logged errors it
    // shows that both views were made and then deleted.
    EXPECT_EQ (display.alive, 0);
    EXPECT_EQ (display.VgetChildCount(), 0);
    EXPECT_EQ (log().errors(), juce::StringArray ({ "VBaseEditor::VaddChild: Invalid GUI component type to add! Skipped!",
                                                    "VBaseEditor::VaddChild: Invalid GUI component type to add! Skipped!" }));
}

TEST_F (DisplayWithViews, RemovingAChildDeselectsAndDetachesItsViewBeforeDeletingIt)
{
    // The ID is copied before the removal because the checks below need it once the child has left
    // the container.
    const auto id = children[1]->VgetObjectID();
    display->VguiComponentMultipleSelectRequestHandler (view (1));
    // Drops what the set-up and the select recorded, so the comparison sees only the events of the
    // removal.
    display->viewEvents.clear();

    container->VremoveChild (children[1]);

    // The order matters: a view deleted while still attached would leave its parent and listeners
    // handling a half-destroyed component.
    EXPECT_EQ (display->viewEvents, (std::vector<std::string> { "detached " + std::to_string (id), "deleted " + std::to_string (id) }));
    EXPECT_TRUE (display->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (display->VgetChildByCompID (id), nullptr);
}

TEST_F (DisplayWithViews, AnUndoThatBringsBackTwoDeletedChildrenEndsWithBothSelected)
{
    display->VguiComponentSelectRequestHandler (view (2));
    // True opens the group and false closes it, so the two removals between them are brought back
    // by a single VperformUndoAction.
    display->VmultiObjectUndoRequestHandler (true);
    container->VremoveChild (children[0]);
    container->VremoveChild (children[1]);
    display->VmultiObjectUndoRequestHandler (false);
    ASSERT_EQ (display->VgetChildCount(), 1);

    container->VperformUndoAction();

    // Auto-select must not stay on after the undo, or children added later would be selected as
    // well.
    EXPECT_FALSE (display->VisAutoSelectOn());
    auto selected = display->VgetSelectedComponentList();
    ASSERT_EQ (selected.size(), 2);
    // Membership is checked rather than position, so the order in which the undo restores the
    // children is left open. View 2, selected before the undo, must be gone from the list.
    EXPECT_TRUE (selected.contains (view (0)));
    EXPECT_TRUE (selected.contains (view (1)));
    EXPECT_TRUE (view (0)->VisThumbVisible());
    EXPECT_FALSE (view (2)->VisThumbVisible());
}

TEST_F (DisplayWithViews, ABackgroundPopupIDNobodyHandlesIsLogged)
{
    // Zero is what a JUCE popup menu returns when it is dismissed without a choice, so it is
    // passed over silently, while 7 is logged as unknown.
    display->VperformDisplayPopupAction (0);
    display->VperformDisplayPopupAction (7);
    EXPECT_EQ (log().errors(), juce::StringArray ("VGUIComponent->VperformDisplayPopupAction : Invalid Popup menu action ID=7"));

    juce::PopupMenu menu;
    EXPECT_FALSE (display->VaddDisplayPopupMenuItems (menu));
}

TEST_F (DisplayWithViews, LinkViewsArePlacedOnlyWhileTheyAreChildrenAndNeverBecomeContainerChildren)
{
    VTestLinkView kept, ignored;
    // With auto-select on, adding a link selects the whole link and also enters it in the link end
    // list, which the checks below confirm.
    display->VautoSelectNewComponentRequestHandler (true);
    display->VaddChild (&kept);
    EXPECT_EQ (kept.getParentComponent(), display.get());
    EXPECT_EQ (kept.VgetGUIComponentListenerCount(), 1);
    EXPECT_TRUE (kept.wholeLinkSelected);
    EXPECT_EQ (display->VgetSelectedLinkList(), (Views { &kept }));
    EXPECT_EQ (display->VgetSelectedLinkEndList(), (Views { &kept }));
    // Still the three views from the set-up: a link view becomes a child component of the display
    // but is not counted among the container's children.
    EXPECT_EQ (display->VgetChildCount(), 3);

    display->VsetLinkViewsAreChildren (false);
    display->VaddChild (&ignored);
    EXPECT_EQ (ignored.getParentComponent(), nullptr);
    EXPECT_FALSE (ignored.isVisible());
    EXPECT_EQ (ignored.VgetGUIComponentListenerCount(), 0);
    // While link views are not children, removal does nothing either, so the link added earlier
    // keeps its parent until the mode is switched back on.
    display->VremoveChild (&ignored);
    display->VremoveChild (&kept);
    EXPECT_EQ (kept.getParentComponent(), display.get());

    display->VsetLinkViewsAreChildren (true);
    // The link has to leave the selection as well as the component tree, since it is a local
    // object and the display outlives it.
    display->VguiLinkRemovedHandler (&kept);
    display->VremoveChild (&kept);
    EXPECT_EQ (kept.getParentComponent(), nullptr);
    EXPECT_EQ (kept.VgetGUIComponentListenerCount(), 0);
    EXPECT_TRUE (display->VgetSelectedLinkEndList().isEmpty());
    EXPECT_TRUE (log().errors().isEmpty());
}

TEST_F (DisplayWithViews, OnlineModeReachesEveryViewAndTheContainerSizeTheComponent)
{
    display->VsetSuperUserMode (false);
    display->VsetOnlineMode (1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (view (i)->VgetDisplayMode(), 1);
        EXPECT_FALSE (view (i)->VgetSuperUserMode());
    }
    // Only the container is told the new size; the display follows through its link to the
    // container and keeps its origin at (0, 0).
    container->VsetContainerSize (640, 480);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
}

namespace
{
/** Side panels that record what the displays hand them. */
class RecordingSidePanels : public VEditorSidePanels
{
public:
    // Installing returns the panels that were active before, and the destructor puts them back, so
    // instances must be destroyed in the reverse order of their creation.
    RecordingSidePanels()  { previous = VEditorSidePanels::Vinstall (this); }
    ~RecordingSidePanels() override { VEditorSidePanels::Vinstall (previous); }

    void VshowObjectProperties (VUndoableContainer* undo, const juce::Array<VBaseObject*>& objects,
                                VObjectPropertyTable& table, bool editable, bool superUser) override
    {
        undoContainer = undo;
        shown = objects;
        // The table is passed by reference and may not outlive the call, so the one fact of
        // interest is read out at once.
        objectIDShown = table.VgetEntry (0).VisPresent();
        flags = { editable, superUser };
    }
    void VsetLibraryType (int type) override   { libraryTypes.push_back (type); }
    void VclearObjectProperties() override     { shown.clear(); ++clears; }

    VEditorSidePanels* previous = nullptr;
    int clears = 0;
    VUndoableContainer* undoContainer = nullptr;
    juce::Array<VBaseObject*> shown;
    bool objectIDShown = false;
    std::pair<bool, bool> flags;
    std::vector<int> libraryTypes;
};
} // namespace

TEST_F (DisplayWithViews, ThePropertyPanelShowsComponentsElseLinksElseIOPointsElseTheDisplay)
{
    RecordingSidePanels panels;
    VTestIOView io;
    VTestLinkView link;

    display->VupdatePropertyPanel (true);
    // The cast states through which base the display is turned into a VBaseObject pointer, as the
    // comparison is by address.
    EXPECT_EQ (panels.shown, (juce::Array<VBaseObject*> { static_cast<VComponent*> (display.get()) }));
    EXPECT_EQ (panels.undoContainer, container.get());
    EXPECT_EQ (panels.flags, std::make_pair (true, true));

    display->VguiIOMultipleSelectRequestHandler (&io);
    display->VsetSuperUserMode (false);
    display->VupdatePropertyPanel (false);
    EXPECT_EQ (panels.shown, (juce::Array<VBaseObject*> { &io }));
    EXPECT_EQ (panels.flags, std::make_pair (false, false));

    // The IO point is still selected here, so seeing only the link shows that the kinds are ranked
    // and never mixed.
    display->VguiLinkMultipleSelectRequestHandler (&link);
    display->VupdatePropertyPanel (true);
    EXPECT_EQ (panels.shown, (juce::Array<VBaseObject*> { &link }));

    display->VguiComponentMultipleSelectRequestHandler (view (1));
    display->VguiComponentMultipleSelectRequestHandler (view (0));
    display->VupdatePropertyPanel (true);
    // Components are handed over in the order they were selected, view 1 before view 0, not in
    // container order.
    EXPECT_EQ (panels.shown, (juce::Array<VBaseObject*> { view (1), view (0) }));
    EXPECT_TRUE (panels.objectIDShown);
    // One entry for each of the four updates so far, all of type 0.
    EXPECT_EQ (panels.libraryTypes, (std::vector<int> { 0, 0, 0, 0 }));

    // A display without a container still updates the panel, passing a null undo container, but
    // sends no library type, so the count stays at four.
    VTestDisplay orphan (nullptr);
    orphan.VupdatePropertyPanel (true);
    EXPECT_EQ (panels.undoContainer, nullptr);
    EXPECT_EQ (panels.libraryTypes.size(), 4u);
}

//==============================================================================
TEST_F (DisplayWithViews, ADisplayDeletedBetweenADragPostAndItsDeliveryIsNeverCalled)
{
    auto* filter = VMouseMoveEventFilter::VgetInstance();
    display->mouseDown (VeditorMouseEvent (*display, { 5.0f, 5.0f }, { 5.0f, 5.0f }, editorLeftButton));
    display->mouseDrag (VeditorMouseEvent (*display, { 80.0f, 90.0f }, { 5.0f, 5.0f }, editorLeftButton));
    ASSERT_TRUE (filter->VisEventPending());

    // The drag is still waiting in the filter, which belongs to the process and outlives the
    // display, so the pending event must lose its target here.
    display.reset();
    filter->VdeliverPendingEvent();   // under the sanitizers a call into the deleted display fails here
    SUCCEED();
}

TEST_F (DisplayWithViews, TheFilteredDragMovesTheLassoUntilTheButtonGoesUp)
{
    auto* filter = VMouseMoveEventFilter::VgetInstance();
    display->mouseDown (VeditorMouseEvent (*display, { 100.0f, 80.0f }, { 100.0f, 80.0f }, editorLeftButton));
    EXPECT_EQ (display->VgetLasso().getParentComponent(), display.get());
    display->mouseDrag (VeditorMouseEvent (*display, { 60.0f, 120.0f }, { 100.0f, 80.0f }, editorLeftButton));
    filter->VdeliverPendingEvent();
    // The press at (100, 80) and the drag to (60, 120) are put in order: left 60, top 80, and 40
    // pixels each way.
    EXPECT_EQ (display->VgetLasso().VgetRectangle(), juce::Rectangle<int> (60, 80, 40, 40));

    display->mouseUp (VeditorMouseEvent (*display, { 60.0f, 120.0f }, { 100.0f, 80.0f }, editorLeftButton));
    // A drag arriving after the release would stretch the lasso to (10, 10) if it were still
    // followed; the unchanged rectangle shows that the release ended the tracking.
    display->mouseDrag (VeditorMouseEvent (*display, { 10.0f, 10.0f }, { 100.0f, 80.0f }, editorLeftButton));
    filter->VdeliverPendingEvent();
    EXPECT_EQ (display->VgetLasso().VgetRectangle(), juce::Rectangle<int> (60, 80, 40, 40));
}
