// The view base: the listener walk, the model's life against the view's, the refused
// clone and popup IDs, and views held by a display's container.
#include "VViewTestDisplays.h"

#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Exercises a view through its listener list, its data model and a parent display, and judges it
// by recorded callbacks, stored values and captured log lines. The fixture starts a new log
// capture for each test, and a small filter turns the recorded calls into the order in which
// listeners were reached. A view is built on a model and initialised before use, because
// initialisation takes over the model's ID and resets the display flags. Two tests destroy one
// side first, to show that the side left alive no longer reaches for it.
class ViewBase : public VTempDataFolder
{
protected:
    // Made after the fixture's fresh settings, which would turn file logging off again.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        capture = std::make_unique<VLogCapture>();
    }

    // Dereferences the capture unchecked, so it may be called only once SetUp has run.
    VLogCapture& log() { return *capture; }
    std::unique_ptr<VLogCapture> capture;
};

// Keeps the recorded order and drops the other slots, so one comparison of the result checks who
// was called, how often and in which sequence.
std::vector<const VRecordingViewListener*> listenersOf (const std::vector<VRecordingViewListener::Call>& calls, int slot)
{
    std::vector<const VRecordingViewListener*> result;
    for (const auto& c : calls)
        if (c.slot == slot)
            result.push_back (c.listener);
    return result;
}
} // namespace

TEST_F (ViewBase, ListenersAreCalledNewestFirstAndOneRemovingItselfMidCallSkipsNobody)
{
    auto model = VmakeNamedModel (0, 0, 40, 30);
    VGUINamedComponent view (model.get());
    view.VobjectInitialize();

    std::vector<VRecordingViewListener::Call> calls;
    VRecordingViewListener first (&calls), middle (&calls), last (&calls);
    view.VaddGUIComponentListener (&first);
    view.VaddGUIComponentListener (&middle);
    view.VaddGUIComponentListener (&last);
    // A second add of a listener already in the list is ignored: four adds leave a count of 3, and
    // the walk below calls middle once, at its old place.
    view.VaddGUIComponentListener (&middle);
    EXPECT_EQ (view.VgetGUIComponentListenerCount(), 3);

    // The removal happens while the view is still walking its list. An index walk that did not
    // allow for the shrinking list could miss first or run past the end.
    middle.onCall = [&] (int slot) {
        if (slot == 6)
            view.VremoveGUIComponentListener (&middle);
    };
    view.VrequestSelect();
    EXPECT_EQ (listenersOf (calls, 6), (std::vector<const VRecordingViewListener*> { &last, &middle, &first }));
    for (const auto& c : calls)
        EXPECT_EQ (c.view, &view);

    // The recorder only appends, so the earlier calls must go before the next walk can be compared
    // on its own.
    calls.clear();
    view.VrequestSelect();
    EXPECT_EQ (listenersOf (calls, 6), (std::vector<const VRecordingViewListener*> { &last, &first }));

    // A listener that is not in the list changes nothing; the walk also survives a
    // listener that removes another one not called yet.
    VRecordingViewListener stranger (&calls);
    view.VremoveGUIComponentListener (&stranger);
    EXPECT_EQ (view.VgetGUIComponentListenerCount(), 2);
    // Here the listener removed is one still waiting its turn: last runs first, takes first out,
    // and the walk must not call it from a stale copy of the list.
    last.onCall = [&] (int) { view.VremoveGUIComponentListener (&first); };
    calls.clear();
    view.VrequestDeSelect();
    EXPECT_EQ (listenersOf (calls, 5), (std::vector<const VRecordingViewListener*> { &last }));
}

// The requests are issued in slot order, so the nth call must land in slot n. A swapped or doubled
// forwarding shows up as a wrong number or a wrong count.
TEST_F (ViewBase, RequestsReachTheirSlotsWithTheirArguments)
{
    auto model = VmakeNamedModel (0, 0, 40, 30);
    VGUISizableComponent view (model.get());
    view.VobjectInitialize();
    VRecordingViewListener listener;
    view.VaddGUIComponentListener (&listener);

    view.VtriggerContainerAutoSelectNewComponent (true);
    view.VtriggerContainerMultiObjectUndo (false);
    view.VnotifyBeginChange();
    view.VnotifyComponentChanged();
    view.VrequestDeSelect();
    view.VrequestSelect();
    view.VrequestMultipleSelect();
    view.VrequestToggleSelect();

    const auto& calls = listener.calls();
    // This has to stop the test on failure, because the loop below indexes the eight-entry slot
    // table by the number of calls.
    ASSERT_EQ (calls.size(), 8u);
    const int slots[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ (calls[i].slot, slots[i]);
    // The first two requests carry a flag, sent once as true and once as false so that a constant
    // could not pass for both. The other six are checked for the view they name.
    EXPECT_TRUE (calls[0].flag);
    EXPECT_FALSE (calls[1].flag);
    for (size_t i = 2; i < calls.size(); ++i)
        EXPECT_EQ (calls[i].view, &view);
}

TEST_F (ViewBase, CloneIsRefusedAndOnlyADismissedMenuIsSilent)
{
    auto model = VmakeNamedModel (0, 0, 40, 30);
    VGUISizableComponent view (model.get()), target (nullptr);
    view.VobjectInitialize();
    target.VobjectInitialize();

    // The refusal is visible only as a logged error. The whole error list is compared, so
    // initialising the two views must not have logged an error either.
    view.VobjectClone (&target, true);
    EXPECT_EQ (log().errors(), juce::StringArray ("VGUIComponent::VobjectClone: Does NOT support object clone for GUI Component!"));

    log().clear();
    // JUCE reports a popup menu closed without a choice as ID 0, so 0 is a normal outcome and logs
    // nothing, while an ID the base does not handle, such as 7, is an error.
    view.VperformPopupAction (0);
    EXPECT_EQ (log().text(), "");
    view.VperformPopupAction (7);
    EXPECT_EQ (log().errors(), juce::StringArray ("VGUIComponent->VperformPopupAction : Invalid Popup menu action ID=7"));
}

TEST_F (ViewBase, InitialisationTakesTheModelIDAndAViewWithoutModelKeepsItsOwn)
{
    auto model = VmakeNamedModel (0, 0, 40, 30, 7);
    VGUISizableComponent view (model.get());
    // Both settings are made before initialisation on purpose: mode 1 comes back as 0 and the mark
    // as false, so a caller that wants to keep them must set them afterwards.
    view.VsetDisplayMode (1, false);
    view.VsetPresetMemberMark (true);
    view.VobjectInitialize();
    EXPECT_EQ (view.VgetObjectID(), 7);
    EXPECT_EQ (view.VgetDisplayMode(), 0);
    EXPECT_TRUE (view.VgetSuperUserMode());
    EXPECT_FALSE (view.VgetPresetMemberMark());
    EXPECT_EQ (view.VgetGUIObjectTypeID(), VBaseObject::noObjectType);
    EXPECT_EQ (view.VgetDisplayOrder(), -1);

    VGUISizableComponent unbound (nullptr);
    // With no model to read an ID from, initialisation leaves the 5 in place instead of resetting
    // it.
    unbound.VsetObjectID (5);
    unbound.VobjectInitialize();
    EXPECT_EQ (unbound.VgetObjectID(), 5);
    EXPECT_EQ (unbound.VgetModelObject(), nullptr);
    EXPECT_EQ (unbound.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    // Without a model no property edit is taken.
    EXPECT_FALSE (unbound.VupdateObjectProperty (1, "x"));
}

TEST_F (ViewBase, AChangeMessageOfTheModelReReadsItAndAppliesTheBounds)
{
    auto model = VmakeNamedModel (10, 20, 40, 30);
    VViewTestDisplay display;
    auto* view = display.addViewOf (model.get());
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (10, 20, 40, 30));

    model->VsetPosition (100, 50);
    // A height of 5 is below the smallest size a view takes. The view raises it to 10 and writes
    // that back, so the model also reads 10 afterwards, while the width of 60 stays.
    model->VsetSize (60, 5);
    // The empty border colour ends up as fully transparent, 0x00000000, not as opaque black.
    model->VsetColours ("red", "", "blue");
    // The synchronous form calls the listeners before it returns, so the checks need no running
    // message loop.
    model->sendSynchronousChangeMessage();

    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (100, 50, 60, 10));
    EXPECT_EQ (model->VgetHeight(), 10);
    EXPECT_EQ (view->VgetComponentColour().getARGB(), 0xffff0000u);
    EXPECT_EQ (view->VgetBorderColour().getARGB(), 0x00000000u);
    EXPECT_EQ (view->VgetTextColour().getARGB(), 0xff0000ffu);
}

TEST_F (ViewBase, AModelDestroyedFirstLeavesTheViewWithoutModelAndDeletingTheViewTouchesNothing)
{
    auto model = VmakeNamedModel (10, 20, 40, 30);
    auto view = std::make_unique<VGUINamedComponent> (model.get());
    view->VobjectInitialize();
    ASSERT_EQ (view->VgetModelObject(), model.get());

    model.reset();
    EXPECT_EQ (view->VgetModelObject(), nullptr);
    EXPECT_EQ (view->VgetComponentX(), 0);
    EXPECT_EQ (view->VgetComponentName(), "");
    // The expected list is exact and ordered. It follows the two getters above, and it also shows
    // that asking for the missing model is itself no error.
    EXPECT_EQ (log().errors(), juce::StringArray ({ "VGUISizableComponent->VgetComponentX : Null data model",
                                                  "VGUINamedComponent::VgetComponentName : Null data model" }));

    // The view keeps its stored values and refuses what needs the model.
    view->VsetComponentPosition (5, 5);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (10, 20, 40, 30));
    EXPECT_TRUE (log().contains ("VGUISizableComponent->VsetComponentPosition : Null data model"));

    // Under the sanitizer, a view that still touched the freed model fails here.
    view.reset();
}

TEST_F (ViewBase, AViewDestroyedFirstLeavesTheModelsListsSoLaterMessagesReachNobody)
{
    auto model = VmakeNamedModel (10, 20, 40, 30);
    {
        // The inner scope ends the view's life while the model is still alive, the reverse of the
        // order in the test before.
        VGUINamedComponent view (model.get());
        view.VobjectInitialize();
    }
    // Both would reach the freed view if it were still registered.
    model->sendSynchronousChangeMessage();
    model.reset();
    SUCCEED();
}

TEST_F (ViewBase, ADisplayContainerHoldsItsViewsUnderTheirModelsIDs)
{
    auto model = VmakeNamedModel (10, 20, 40, 30, 7);
    auto other = VmakeNamedModel (60, 20, 40, 30, 9);
    // Declared after the models, so the display and the views it holds are destroyed before the
    // models they refer to.
    VViewTestDisplay display;
    auto* view = display.addViewOf (model.get());
    auto* otherView = display.addViewOf (other.get());

    EXPECT_EQ (display.VgetChildByCompID (7), view);
    EXPECT_EQ (display.VgetChildByCompID (9), otherView);
    EXPECT_EQ (display.VgetChildCount(), 2);
    EXPECT_EQ (view->VgetDisplayOrder(), 0);
    EXPECT_EQ (view->VgetParentComponent(), &display);

    // The steps for model children pass views by: no name, link, extent or flag work.
    int right = -1, bottom = -1;
    // Both values start at -1, so reading 0 afterwards proves that the call wrote them and that
    // the views added nothing to the extent.
    display.VgetChildrenExtent (right, bottom);
    EXPECT_EQ (right, 0);
    EXPECT_EQ (bottom, 0);
    EXPECT_FALSE (display.VforwardToChildren (true));
    EXPECT_TRUE (display.VreConnectChildComponentLinks());

    display.VremoveChild (view); // deletes it: the sanitizer reports a leak or a second delete
    EXPECT_EQ (display.VgetChildByCompID (7), nullptr);
    EXPECT_EQ (display.VgetChildCount(), 1);
    // Display orders close up after a removal: the second view moves to position 0.
    EXPECT_EQ (otherView->VgetDisplayOrder(), 0);
    // The view must leave JUCE's own child list as well as the container's.
    EXPECT_EQ (display.getNumChildComponents(), 1);

    // The model outlives its view and sends its messages to nobody.
    model->sendSynchronousChangeMessage();
}
