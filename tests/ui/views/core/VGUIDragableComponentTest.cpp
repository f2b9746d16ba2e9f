// Draggable views: mouse routing by online mode and control key, child-forwarded
// events and the process-wide view drag.
#include "VViewTestDisplays.h"

#include "support/VRecordingViewListener.h"
#include "support/VTestEnvironment.h"
#include "ui/views/core/VGUIDragableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

namespace
{
/** Records the control slots it receives and the drags it would hand the toolkit. */
class DragRecorder : public VGUIDragableComponent
{
public:
    using VGUIDragableComponent::VGUIDragableComponent;

    // Slot names in arrival order, so one vector comparison checks both which control slots ran
    // and their sequence.
    std::vector<juce::String> events;
    std::vector<juce::var> drags;

    void vcontrolMouseDown (const juce::MouseEvent&) override        { events.push_back ("down"); }
    void vcontrolMouseUp (const juce::MouseEvent&) override          { events.push_back ("up"); }
    void vcontrolMouseDoubleClick (const juce::MouseEvent&) override { events.push_back ("double"); }
    void vcontrolMouseDrag (const juce::MouseEvent&) override        { events.push_back ("drag"); }
    void VeditMouseDoubleClick (const juce::MouseEvent&) override    { events.push_back ("edit"); }

protected:
    // Keeps the description instead of starting a toolkit drag, so a test can count the drags and
    // decode the payload afterwards.
    void vbeginToolkitDrag (const juce::var& description) override  { drags.push_back (description); }
};

/** A display that answers the selection query with its selected views. */
class DragSelectionListener : public VRecordingViewListener
{
public:
    // Not owned. The pointers are handed out as they stand, so each view in here must still exist
    // when a drag asks for the selection.
    juce::Array<VGUIComponent*> selection;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override
    {
        // The base call comes first so that the query still passes through the recorder. A view
        // already in the array then keeps its place and is not added a second time.
        VRecordingViewListener::VgetSelectedComponents (views);
        for (auto* v : selection)
            views.addIfNotAlreadyThere (v);
    }
};

// Builds an event without a real mouse. Both points are relative to the target: pressed at (1, 1),
// now at (5, 5), which gives a drag distance of 4 pixels each way.
juce::MouseEvent dragableEvent (juce::Component& target, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, { 1.0f, 1.0f }, now, 1, false);
}

const juce::ModifierKeys dragLeftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys dragLeftCtrl (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys dragRightButton (juce::ModifierKeys::rightButtonModifier);

// Two views share one display, but the listener is attached to the first one alone, so slots()
// tells nothing about events sent to otherView.
class DragableView : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        model = VmakeNamedModel (10, 10, 60, 40);
        other = VmakeNamedModel (100, 10, 60, 40);
        view = display.addViewOf<DragRecorder> (model.get());
        otherView = display.addViewOf<DragRecorder> (other.get());
        view->VaddGUIComponentListener (&listener);
        // The drag state is static. A drag left running by an earlier test would make the first
        // drag here be ignored.
        VGUIDragableComponent::VclearDragInProgress();
    }

    void TearDown() override
    {
        // Fixture members are destroyed after TearDown, so the views still exist while the shared
        // list lets go of them.
        VGUIDragableComponent::VclearDragInProgress();
        VTempDataFolder::TearDown();
    }

    std::vector<int> slots()
    {
        std::vector<int> result;
        for (auto& c : listener.calls())
            result.push_back (c.slot);
        return result;
    }

    // Declared before the display so that they are destroyed after it: the views go while their
    // models still exist.
    std::unique_ptr<VNamedComponent> model, other;
    VViewTestDisplay display;
    // Both views belong to the display, which deletes them; these are plain pointers for the tests
    // to use.
    DragRecorder* view = nullptr;
    DragRecorder* otherView = nullptr;
    DragSelectionListener listener;
};
} // namespace

TEST_F (DragableView, EditingModeDragMovesTheSelectionAndNeverStartsAViewDrag)
{
    // No display mode has been set, so the view is in editing mode. Ctrl makes no difference
    // there: both drags are reported as slot 33 and neither reaches a control slot.
    view->mouseDrag (dragableEvent (*view, dragLeftButton));
    view->mouseDrag (dragableEvent (*view, dragLeftCtrl));
    EXPECT_EQ (slots(), (std::vector<int> { 33, 33 }));
    EXPECT_TRUE (view->events.empty());
    EXPECT_TRUE (view->drags.empty());

    // A left release ends the move; a press while unselected is the sizable press.
    listener.calls().clear();
    view->mouseUp (dragableEvent (*view, dragLeftButton));
    EXPECT_EQ (slots(), (std::vector<int> { 32 }));
}

TEST_F (DragableView, OnlineEventsGoToTheControlUnlessCtrlIsHeld)
{
    view->VsetDisplayMode (1, true);

    view->mouseDown (dragableEvent (*view, dragLeftButton));
    view->mouseDrag (dragableEvent (*view, dragLeftButton));
    view->mouseUp (dragableEvent (*view, dragLeftButton));
    view->mouseDoubleClick (dragableEvent (*view, dragLeftButton));
    EXPECT_EQ (view->events, (std::vector<juce::String> { "down", "drag", "up", "double" }));
    EXPECT_EQ (slots(), (std::vector<int> { 30 })); // the online press is reported, nothing else
    EXPECT_TRUE (view->drags.empty());

    listener.calls().clear();
    // With ctrl held, the double click goes to the listeners as slot 19, the same slot a plain
    // sizable view reports.
    view->mouseDoubleClick (dragableEvent (*view, dragLeftCtrl));
    EXPECT_EQ (slots(), (std::vector<int> { 19 }));
}

TEST_F (DragableView, OnlineCtrlDragCarriesThisViewFirstThenTheOtherSelectedViewsOnce)
{
    view->VsetDisplayMode (1, true);
    // The dragged view stands second and otherView appears twice, so the expected { view,
    // otherView } proves both the reordering and the removal of duplicates.
    listener.selection = { otherView, view, otherView };

    view->mouseDrag (dragableEvent (*view, dragLeftCtrl));
    ASSERT_EQ (view->drags.size(), 1u);
    auto* data = VDragAndDropData::VfromDescription (view->drags[0]);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->VgetKind(), 7);
    // The payload's ID is the address of the view list itself, hence the cast back. The next check
    // shows that it is the shared static list and not a copy, so its content must stay unchanged
    // while the drag runs.
    const auto& list = *reinterpret_cast<const juce::Array<VGUIComponent*>*> (data->VgetID());
    EXPECT_EQ (&list, &VGUIDragableComponent::VgetComponentDragList());
    EXPECT_EQ (list, (juce::Array<VGUIComponent*> { view, otherView }));
    EXPECT_TRUE (VGUIDragableComponent::VisDragInProgress());

    // A second drag while the first runs is ignored and keeps the first drag's views.
    otherView->VsetDisplayMode (1, true);
    otherView->mouseDrag (dragableEvent (*otherView, dragLeftCtrl));
    EXPECT_TRUE (otherView->drags.empty());
    EXPECT_EQ (VGUIDragableComponent::VgetComponentDragList().getFirst(), view);

    // Any release ends it; the next drag starts afresh.
    otherView->mouseUp (dragableEvent (*otherView, dragLeftCtrl));
    EXPECT_FALSE (VGUIDragableComponent::VisDragInProgress());
    // No listener is attached to otherView, so nothing adds a selection; the list still begins
    // with the dragged view.
    otherView->mouseDrag (dragableEvent (*otherView, dragLeftCtrl));
    EXPECT_EQ (otherView->drags.size(), 1u);
    EXPECT_EQ (VGUIDragableComponent::VgetComponentDragList().getFirst(), otherView);
}

TEST_F (DragableView, ADeletedViewLeavesTheDragList)
{
    view->VsetDisplayMode (1, true);
    listener.selection = { otherView };
    view->mouseDrag (dragableEvent (*view, dragLeftCtrl));
    // The selection names otherView alone; the second entry is the dragged view, which adds
    // itself.
    ASSERT_EQ (VGUIDragableComponent::VgetComponentDragList().size(), 2);

    display.VremoveChild (otherView); // deletes the view
    otherView = nullptr;
    // Deleting a view must remove its own entry and leave the others, or the running drag would
    // carry a dangling pointer.
    EXPECT_EQ (VGUIDragableComponent::VgetComponentDragList(), (juce::Array<VGUIComponent*> { view }));
}

TEST_F (DragableView, ASelectedOnlineViewSelectsOnTheRightReleaseNotThePress)
{
    view->VsetDisplayMode (1, true);
    // Marks the view as selected. The display is no editor, so the flag is set without any thumbs
    // being made.
    view->vsetThumbVisible (true);

    view->mouseDown (dragableEvent (*view, dragRightButton));
    EXPECT_TRUE (listener.calls().empty());
    EXPECT_TRUE (view->events.empty());

    view->mouseUp (dragableEvent (*view, dragRightButton));
    EXPECT_EQ (slots(), (std::vector<int> { 6 })); // the sizable right press: select alone
    EXPECT_TRUE (view->events.empty());
}

TEST_F (DragableView, ChildEventsFollowTheirKindAndTheMode)
{
    struct Case { int mode; int kind; juce::ModifierKeys mods; std::vector<int> slots; std::vector<juce::String> events; size_t drags; };
    // Kind 0 with the left button acts as a release (32). Kind 2 is a double click: the edit slot
    // while editing, slot 19 online. Kind 3 is a drag: a move (33) while editing, a view drag
    // online, here even without ctrl. Kind 9 is unknown and does nothing.
    const Case cases[] = {
        { 0, 0, dragLeftButton, { 32 }, {}, 0 },
        { 0, 0, dragRightButton, {}, {}, 0 },
        { 0, 2, dragLeftButton, {}, { "edit" }, 0 },
        { 1, 2, dragLeftButton, { 19 }, {}, 0 },
        { 0, 3, dragLeftButton, { 33 }, {}, 0 },
        { 1, 3, dragLeftButton, { 29 }, {}, 1 },
        { 1, 9, dragLeftButton, {}, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " kind " + std::to_string (c.kind));
        // The rows share one view, and the online kind 3 row leaves a drag running, so the shared
        // state and all three records are reset before each row.
        VGUIDragableComponent::VclearDragInProgress();
        listener.calls().clear();
        view->events.clear();
        view->drags.clear();
        view->VsetDisplayMode (c.mode, true);
        view->VhandleChildMouseEvent (c.kind, dragableEvent (*view, c.mods));
        EXPECT_EQ (slots(), c.slots);
        EXPECT_EQ (view->events, c.events);
        EXPECT_EQ (view->drags.size(), c.drags);
    }
}
