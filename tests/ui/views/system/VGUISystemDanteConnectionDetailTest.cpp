// The Dante matrix: channel point views and subscription link views in an editor on
// a Dante connection detail container whose devices are bound to test units.
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "support/VScriptedPromptService.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailLink.h"

#include <deque>

namespace
{
/** A device's layer in the view: its arrangement kind is set by the test, and the
    partner search answers with what the test's locator finds at a position. */
class DanteTestLayer : public VGUIConnectivityComponent,
                       public VDanteDetailArrangementFace
{
public:
    // The arrangement kind passed here is only the starting value. The tooltip test changes it on
    // a live layer.
    DanteTestLayer (VComponent* model, int arrangement) : VGUIConnectivityComponent (model), kind (arrangement)
    {
        // Receive channels form the rows and transmit channels the columns, so a crossing takes
        // its x from a transmit point and its y from a receive point.
        VsetIOSides (leftSide, bottomSide);
    }

    int VgetDanteArrangementKind() const override { return kind; }

    // Answers through the reference argument. With no locator set the caller's target stays as it
    // was, while a locator that returns null overwrites it with null.
    void VguiIOQueryHandler (VGUIComponent* view, int x, int y, VGUIComponent*& target) override
    {
        asked.add (juce::Point<int> (x, y));
        if (locate)
            target = locate (view, x, y);
    }

    int kind;
    // Empty until a test sets it. The layer lives until TearDown, so a locator that captures a
    // test's local by reference must not be called once the test body has returned.
    std::function<VGUIComponent* (VGUIComponent*, int, int)> locate;
    juce::Array<juce::Point<int>> asked;
};

/** The editor of the matrix: every device a layer of the kind the test chose. */
class DanteTestEditor : public VBaseEditor
{
public:
    using VBaseEditor::VBaseEditor;

    // Must be set before the views are created, because vcreateViewOf copies it into each layer. A
    // later change here does not reach existing layers.
    int arrangement = VDanteDetailArrangementFace::matrix;

    // Looks the view up by its component ID, which has to equal the model's object ID. Gives null
    // when there is no such child or it is not a DanteTestLayer.
    DanteTestLayer* layerOf (const VComponent* model) const
    {
        return dynamic_cast<DanteTestLayer*> (VgetChildByCompID (model->VgetObjectID()));
    }

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override
    {
        // Null means the model gets no view, so anything in the container that is not a Dante
        // detail device is passed over.
        if (dynamic_cast<VDanteConnectionDetailDevice*> (model) == nullptr)
            return nullptr;
        auto* view = new DanteTestLayer (model, arrangement);
        // The parent is set before initialisation, so VobjectInitialize already runs with the
        // editor as the layer's parent.
        view->VsetParent (static_cast<VComponent*> (this));
        view->VobjectInitialize();
        return view;
    }
};

// Builds a single-click event whose press position and time equal its current ones. A press at (5,
// 5) followed by a drag event at (45, 5) are two unrelated events: the second reports its own
// start as (45, 5) and a drag distance of 0.
juce::MouseEvent danteMouseAt (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, local.toFloat(), now, 1, false);
}

const juce::ModifierKeys danteLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys danteRight { juce::ModifierKeys::rightButtonModifier };
} // namespace

// Holds the chain that the tests build in order: unit() makes a scripted unit, add() binds a
// device to it in the container, openEditor() creates the views, and then receivePoint() and
// transmitPoint() can find them. Commands the views send end up in the unit's command list, where
// the tests read them.
class DanteMatrixViews : public VDanteDeviceTest
{
protected:
    void SetUp() override
    {
        VDanteDeviceTest::SetUp();
        container = std::make_unique<VDanteConnectionDetailContainer>();
    }

    // Takes things down against the order of dependence: views refer to devices and devices to
    // units, so the editor goes first and the units last. The base fixture is closed after all of
    // them.
    void TearDown() override
    {
        editor.reset();
        container.reset();
        units.clear();
        VDanteDeviceTest::TearDown();
    }

    // Channel names count from 1 while indices count from 0, so transmit channel 0 of StageA is
    // "Ch1" and its subscription text reads "Ch1@StageA". The returned reference stays good when
    // more units are added.
    VTestPhysicalDevice& unit (const juce::String& name, int32_t receive, int32_t transmit)
    {
        // The size is read before the new unit is inserted, which gives distinct numbers: 0x3000
        // for the first unit, 0x3001 for the second.
        units.emplace_back (0x3000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.danteName = name;
        u.danteInputs = receive;
        u.danteOutputs = transmit;
        for (int n = 0; n < transmit; ++n)
            u.transmitNames.set (n, "Ch" + juce::String (n + 1));
        return u;
    }

    // Call this before openEditor(), which builds the views from the container's devices. The
    // returned pointer does not own the device.
    VDanteConnectionDetailDevice* add (VTestPhysicalDevice& u)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID,
                                                                      container.get(), &u);
        // The channel counts are copied from the unit here, so changing danteInputs or
        // danteOutputs on the unit afterwards does not change this call's result.
        device->VsetDanteIOConfiguration (0, u.danteInputs, u.danteOutputs);
        auto* raw = device.release();
        container->VaddChild (raw);
        return raw;
    }

    DanteTestEditor& openEditor (int arrangement)
    {
        editor = std::make_unique<DanteTestEditor> (container.get());
        // Has to sit between construction and instantiation: the layers take their kind while they
        // are being created.
        editor->arrangement = arrangement;
        editor->VinstantiateContainerGUIComponent();
        return *editor;
    }

    // The device must already have a layer in the editor, as the lookup result is used unchecked.
    // A missing point or one of another type comes back as null, which is what the tests'
    // ASSERT_NE lines catch.
    VGUISystemDanteConnectionDetailIO* receivePoint (VComponent* device, int n) const
    {
        return dynamic_cast<VGUISystemDanteConnectionDetailIO*> (editor->layerOf (device)->VgetInputPoint (n));
    }

    VGUISystemDanteConnectionDetailIO* transmitPoint (VComponent* device, int n) const
    {
        return dynamic_cast<VGUISystemDanteConnectionDetailIO*> (editor->layerOf (device)->VgetOutputPoint (n));
    }

    /** Tells the receiving device's object that its unit reports a subscription. */
    static void reportSubscription (VTestPhysicalDevice& u, VDanteConnectionDetailDevice* device, int n,
                                    const juce::String& text)
    {
        // The text goes on the unit first because the notification below passes an empty last
        // argument, leaving the unit as the place to read it from. Empty text reports that the
        // subscription has ended.
        u.receiveConnections.set (n, text);
        device->VdanteReceiveChannelSubscriptionChanged (0, n, {});
    }

    // As a fixture member it is in place before SetUp and outlasts TearDown, so prompts raised
    // during either still meet the scripted service.
    VScriptedPromptService::Guard prompts;
    // A deque keeps references to its elements valid when more are appended at the end. With a
    // vector, the second unit() call could leave the first reference, and the pointer bound into
    // its device, dangling.
    std::deque<VTestPhysicalDevice> units;
    std::unique_ptr<VDanteConnectionDetailContainer> container;
    std::unique_ptr<DanteTestEditor> editor;
};

//==============================================================================
TEST_F (DanteMatrixViews, APressOnTheMatrixSubscribesAndTheMarkerWaitsForTheLink)
{
    auto& a = unit ("StageA", 0, 2);
    auto& b = unit ("StageB", 2, 0);
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    openEditor (VDanteDetailArrangementFace::matrix);

    auto* transmit = transmitPoint (aDevice, 0);
    auto* receive = receivePoint (bDevice, 0);
    ASSERT_NE (transmit, nullptr);
    ASSERT_NE (receive, nullptr);
    // The x of 24 is the value the receive point's marker is expected to hold after the press.
    transmit->VsetIOPosition (24, 0);

    // The press on the receive strip finds the transmit strip at the crossing.
    auto* layer = editor->layerOf (bDevice);
    // Ignores the coordinates, so the presses below find this strip wherever they land on the
    // receive point.
    layer->locate = [transmit] (VGUIComponent*, int, int) { return transmit; };
    receive->mouseDown (danteMouseAt (*receive, { 30, 5 }, danteRight));
    // The command names the receive channel by index and the transmitter by text, and it goes to
    // the receiving unit. The transmitting unit is told nothing.
    EXPECT_EQ (b.commands, juce::StringArray ("connect 0 Ch1@StageA"));
    EXPECT_TRUE (a.commands.isEmpty());
    EXPECT_EQ (static_cast<VSystemDanteConnectionDetailIO*> (receive->VgetDanteModel())->VgetViewMarker(), 24);
    // The message loop gets a turn before the marker is looked for, and again below before it is
    // expected to be gone.
    VTestEnvironment::VrunMessageLoop (20);
    ASSERT_NE (receive->VgetPendingMarker(), nullptr);
    EXPECT_EQ (receive->VgetPendingMarker()->getParentComponent(), receive);

    // The unit reports the subscription: the link view appears on the crossing and
    // the marker goes.
    reportSubscription (b, bDevice, 0, "Ch1@StageA");
    ASSERT_EQ (transmit->VgetOutputLinks().size(), 1);
    auto* linkView = dynamic_cast<VGUISystemDanteConnectionDetailLink*> (transmit->VgetOutputLinks()[0]);
    ASSERT_NE (linkView, nullptr);
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (receive->VgetPendingMarker(), nullptr);
    EXPECT_EQ (linkView->getFill().colour, juce::Colour (0xff00ff00u));

    // A press on the crossing of a subscribed row still asks (a drop would be refused).
    b.commands.clear();
    receive->mouseDown (danteMouseAt (*receive, { 30, 5 }, danteLeft));
    EXPECT_EQ (b.commands, juce::StringArray ("connect 0 Ch1@StageA"));
    // No report will answer this second request, so the pending state it left is cleared by hand
    // before the link view is examined.
    receive->VclearPendingConnection();
    // The square sits on the crossing of the transmit column and the receive row.
    int columnX = 0, columnY = 0, rowX = 0, rowY = 0;
    transmit->VgetAbsolutePosition (columnX, columnY);
    receive->VgetAbsolutePosition (rowX, rowY);
    // The drawable's bounds include its outline, and a stroke 1 wide reaches 0.5 beyond the 12 x
    // 12 square on every side. A column at x 100 and a row at y 50 give 99.5, 49.5 and a size of
    // 13 x 13.
    EXPECT_EQ (linkView->getDrawableBounds(),
               juce::Rectangle<float> ((float) columnX, (float) rowY, 12.0f, 12.0f).expanded (0.5f));
    // Comes after the bounds check because the highlighted stroke is 4 wide and would reach 2
    // beyond the square instead of 0.5.
    linkView->vsetThumbVisible (true);
    EXPECT_EQ (linkView->getStrokeFill().colour, juce::Colour (0xffffa500u));
    EXPECT_EQ (linkView->getStrokeType().getStrokeThickness(), 4.0f);
    linkView->vsetThumbVisible (false);
    EXPECT_EQ (linkView->getStrokeFill().colour, juce::Colour (0xff202020u));
    EXPECT_EQ (linkView->getStrokeType().getStrokeThickness(), 1.0f);

    // A right-button release does nothing; a left one unsubscribes at once and the
    // square turns translucent red until the model link goes.
    b.commands.clear();
    linkView->mouseUp (danteMouseAt (*linkView, { 2, 2 }, danteRight));
    EXPECT_TRUE (b.commands.isEmpty());
    linkView->mouseUp (danteMouseAt (*linkView, { 2, 2 }, danteLeft));
    EXPECT_EQ (b.commands, juce::StringArray ("clear 0"));
    EXPECT_TRUE (prompts.service.prompts.empty());
    // The colour is read after a bounds update, so the red has to show through a relayout while
    // the model link still exists. Its alpha 0x66 is 102 of 255, or 40 percent.
    linkView->VupdateBounds();
    EXPECT_EQ (linkView->getFill().colour, juce::Colour (0x66ff0000u));

    reportSubscription (b, bDevice, 0, {});
    EXPECT_TRUE (transmit->VgetOutputLinks().isEmpty());

    // A press with no other device's column under the pointer does nothing.
    layer->locate = nullptr;
    b.commands.clear();
    receive->mouseDown (danteMouseAt (*receive, { 3, 3 }, danteLeft));
    EXPECT_TRUE (b.commands.isEmpty());
    // A marker of -1 means that no connection is pending.
    EXPECT_EQ (static_cast<VSystemDanteConnectionDetailIO*> (receive->VgetDanteModel())->VgetViewMarker(), -1);
}

TEST_F (DanteMatrixViews, MismatchedSampleRatesWarnAndSendNothing)
{
    auto& a = unit ("StageA", 0, 1);
    auto& b = unit ("StageB", 1, 0);
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    openEditor (VDanteDetailArrangementFace::matrix);
    auto* transmit = transmitPoint (aDevice, 0);
    auto* receive = receivePoint (bDevice, 0);

    // A drop is stopped when both rates are non-zero and differ. A rate of 0 on either side lets
    // it through, as in 0 against 96000.
    const struct { uint64_t transmitRate, receiveRate; bool sent; } cases[] = {
        { 48000, 96000, false }, { 0, 96000, true }, { 48000, 0, true }, { 96000, 96000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((juce::int64) c.transmitRate) + " " + juce::String ((juce::int64) c.receiveRate));
        a.danteRate = c.transmitRate;
        b.danteRate = c.receiveRate;
        b.commands.clear();
        log->Vclear();
        prompts.service.prompts.clear();
        // An answer is queued for the matching cases too, although no alert is expected there. The
        // check for an empty prompt list is what tells the two apart.
        prompts.service.VqueueAlertAnswer (0);

        receive->VhandleDropItem (transmit);
        EXPECT_EQ (b.commands.size(), c.sent ? 1 : 0);
        if (! c.sent)
        {
            // The transmitter's rate comes first. The literal rates belong to the first row of the
            // table, so another refused row with different rates would need its own expected
            // texts.
            EXPECT_EQ (log->count ("VGUISystemDanteConnectionDetailIO::VhandleDropItem: mismatch on sampling rate :48000->96000"), 1);
            ASSERT_EQ (prompts.service.prompts.size(), 1u);
            EXPECT_EQ (prompts.service.prompts[0].text, "Detected mis-match of Dante sampling rate :48000 -- 96000");
            EXPECT_EQ (static_cast<VSystemDanteConnectionDetailIO*> (receive->VgetDanteModel())->VgetViewMarker(), -1);
        }
        else
        {
            EXPECT_TRUE (prompts.service.prompts.empty());
        }
        // A request that was sent leaves a pending connection on the receive point, which would
        // otherwise carry over into the next case.
        receive->VclearPendingConnection();
    }

    // The wrong partners are refused with their log lines.
    log->Vclear();
    b.commands.clear();
    // An IO view that is not a Dante point, and then null, take the same refusal path, hence two
    // copies of one log line.
    VGUIIO plain (nullptr);
    receive->VhandleDropItem (&plain);
    receive->VhandleDropItem (nullptr);
    EXPECT_EQ (log->count ("VGUISystemDanteConnectionDetailIO::VhandleDropItem: Invalid IO point"), 2);
    EXPECT_TRUE (b.commands.isEmpty());
}

TEST_F (DanteMatrixViews, HeaderAndColumnPointsRefuseASubscribedReceiverAndShowItsText)
{
    auto& a = unit ("StageA", 0, 1);
    auto& b = unit ("StageB", 2, 0);
    a.transmitNames.set (0, "Ch1");
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    openEditor (VDanteDetailArrangementFace::receiverColumn);
    auto* transmit = transmitPoint (aDevice, 0);
    auto* receive = receivePoint (bDevice, 0);
    auto* other = receivePoint (bDevice, 1);
    // Both descriptors are taken while the points are free. They are reused after the
    // subscriptions arrive, so any changed answer comes from the receiver's state and not from a
    // new descriptor.
    VIOTypeDescriptor transmitType, receiveType;
    ASSERT_TRUE (transmit->VgetIOType (transmitType));
    ASSERT_TRUE (receive->VgetIOType (receiveType));

    // Free receive points take a transmit point and not another receive point.
    EXPECT_TRUE (receive->VisCompatibleIO (transmitType));
    EXPECT_FALSE (receive->VisCompatibleIO (receiveType));
    EXPECT_TRUE (transmit->VisCompatibleIO (receiveType));
    EXPECT_FALSE (transmit->VisCompatibleIO (transmitType));

    // A subscription (with or without its transmitter in the view) refuses the drop.
    reportSubscription (b, bDevice, 0, "Ch1@StageA");
    // No device called Elsewhere is in the container, so this channel gets a subscription text but
    // no model link. It must still refuse a drop, which means that VisConnected() alone cannot
    // decide compatibility.
    reportSubscription (b, bDevice, 1, "Far@Elsewhere");
    EXPECT_TRUE (static_cast<VIO*> (receive->VgetDanteModel())->VisConnected());
    EXPECT_FALSE (static_cast<VIO*> (other->VgetDanteModel())->VisConnected());
    EXPECT_FALSE (receive->VisCompatibleIO (transmitType));
    EXPECT_FALSE (other->VisCompatibleIO (transmitType));
    // The receiver column makes no link views of its own.
    EXPECT_TRUE (transmit->VgetOutputLinks().isEmpty());

    // Two lines of text show as two tooltip lines in the receiver column only.
    other->VIOInformationTextHandler ("Second@Elsewhere");
    EXPECT_EQ (other->getTooltip(), "Far@Elsewhere\nSecond@Elsewhere");
    // Changes the kind on the live layer. The tooltip has to follow without the views being
    // rebuilt, so the arrangement must be consulted when the tooltip is asked for.
    editor->layerOf (bDevice)->kind = VDanteDetailArrangementFace::matrix;
    EXPECT_EQ (other->getTooltip(), "");
    editor->layerOf (bDevice)->kind = VDanteDetailArrangementFace::headerRow;
    EXPECT_EQ (other->getTooltip(), "");
    other->VIOInformationClearedHandler();
    EXPECT_EQ (other->VgetSubscriptionText(), "");

    // Painting any state runs clean.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    // Nothing is asserted about the pixels; this part fails through a crash or a sanitizer report.
    for (int kind : { 1, 2, 3 })
    {
        editor->layerOf (bDevice)->kind = kind;
        receive->setSize (20, 12);
        receive->paint (g);
    }
}

TEST_F (DanteMatrixViews, HoveringLightsTheChannelAndItsPartner)
{
    auto& a = unit ("StageA", 0, 2);
    auto& b = unit ("StageB", 1, 0);
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    openEditor (VDanteDetailArrangementFace::matrix);
    auto* first = transmitPoint (aDevice, 0);
    auto* second = transmitPoint (aDevice, 1);
    auto* receive = receivePoint (bDevice, 0);
    auto model = [] (VGUISystemDanteConnectionDetailIO* p) { return p->VgetDanteModel(); };

    VGUIComponent* under = first;
    // Captures the variable by reference, so assigning to it below changes what the next search
    // finds.
    editor->layerOf (bDevice)->locate = [&under] (VGUIComponent*, int, int) { return under; };
    receive->mouseEnter (danteMouseAt (*receive, { 1, 1 }, {}));
    EXPECT_TRUE (model (receive)->VisHighlighted());
    EXPECT_TRUE (model (first)->VisHighlighted());
    EXPECT_EQ (receive->VgetPartner(), first);

    // The filtered move finds the next column; nothing found clears the partner.
    under = second;
    receive->mouseMove (danteMouseAt (*receive, { 13, 1 }, {}));
    // Moves are held back by the shared filter. Delivering the pending one here makes the partner
    // change at once instead of at the filter's own time.
    VMouseMoveEventFilter::VgetInstance()->VdeliverPendingEvent();
    EXPECT_FALSE (model (first)->VisHighlighted());
    EXPECT_TRUE (model (second)->VisHighlighted());
    under = nullptr;
    // Calls the filter's callback directly, so this search needs no mouse move and no delivery.
    receive->VmouseFilterEventHandler (0, 500, 1, 0, 0);
    EXPECT_FALSE (model (second)->VisHighlighted());
    EXPECT_EQ (receive->VgetPartner(), nullptr);

    under = first;
    receive->mouseEnter (danteMouseAt (*receive, { 1, 1 }, {}));
    receive->mouseExit (danteMouseAt (*receive, { 1, 1 }, {}));
    EXPECT_FALSE (model (receive)->VisHighlighted());
    EXPECT_FALSE (model (first)->VisHighlighted());
    // Leaving must also drop a held move. Delivered after the exit, it could search again and
    // light a channel the pointer has left.
    EXPECT_FALSE (VMouseMoveEventFilter::VgetInstance()->VisEventPending());
}

TEST_F (DanteMatrixViews, DraggingATransmitPointOntoAFreeReceivePointSubscribesIt)
{
    auto& a = unit ("StageA", 0, 1);
    auto& b = unit ("StageB", 2, 0);
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    openEditor (VDanteDetailArrangementFace::headerRow);
    auto* transmit = transmitPoint (aDevice, 0);
    auto* receive = receivePoint (bDevice, 0);
    auto* subscribed = receivePoint (bDevice, 1);
    reportSubscription (b, bDevice, 1, "Far@Elsewhere");
    // Starts the command list empty, so the checks below see just what the drags cause.
    b.commands.clear();

    // The source component is the transmit point, which is how the target learns what is being
    // dragged. The same details serve both drags.
    const juce::DragAndDropTarget::SourceDetails details (VGUIIO::VmakeLinkDragDescription(), transmit, { 5, 5 });
    // Presses and then moves 40 pixels to the right. It leaves the drag open, so the caller has to
    // end it with mouseUp.
    const auto dragFrom = [transmit]
    {
        transmit->mouseDown (danteMouseAt (*transmit, { 5, 5 }, danteLeft));
        transmit->mouseDrag (danteMouseAt (*transmit, { 45, 5 }, danteLeft));
    };

    // A subscribed receive point is refused before anything is asked.
    dragFrom();
    EXPECT_FALSE (subscribed->isInterestedInDragSource (details));
    transmit->mouseUp (danteMouseAt (*transmit, { 45, 5 }, danteLeft));
    EXPECT_TRUE (b.commands.isEmpty());

    dragFrom();
    // Stops the test if interest is refused, because itemDropped should follow only an accepted
    // drag.
    ASSERT_TRUE (receive->isInterestedInDragSource (details));
    receive->itemDropped (details);
    transmit->mouseUp (danteMouseAt (*transmit, { 45, 5 }, danteLeft));
    // Although the drag began on the transmitter, the receiving unit gets the command, with the
    // same text as a press on the matrix.
    EXPECT_EQ (b.commands, juce::StringArray ("connect 0 Ch1@StageA"));
    EXPECT_TRUE (a.commands.isEmpty());
}
