// The dial and slider view and the button view over real controls bound offline to a
// DSP module: layouts, the values gestures send, the option box, the labels, the
// radio style, empty ranges, and the button kinds with the hold and repeat pulses.
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "model/object/VObjectPropertyTable.h"
#include "net/VNetTestSupport.h"
#include "support/VLogCapture.h"
#include "ui/protocols/VConsole3rdPartyDialog.h"
#include "ui/protocols/VConsole3rdPartyScreen.h"
#include "ui/views/controls/VGUIControlButtonComponent.h"
#include "ui/views/controls/VGUIControlDialComponent.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
// Drives the dial and button views through real controls whose values end up in a DSP module that
// is offline, so a test can check the view, the control and the module after one gesture. SetUp
// defines and adds the module, bindAs ties a control to its parameter, and dial and button put a
// view of fixed size over that control. Gestures are then made by direct calls: thumb actions on a
// dial, mouse methods on either. Button pulses run on a manual clock shared by the test and its
// button views, which runUntil steps from one due time to the next.
constexpr int32_t wideModuleType = 12;

// A left press at (5, 5) inside the target, with a single click and no dragging. The same event
// serves for press and release, as both the press position and the event position are that point.
juce::MouseEvent valueViewEvent (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, { 5.0f, 5.0f }, now, 1, false);
}

void paintOnce (juce::Component& view)
{
    // An image needs at least one pixel in each direction, so a view without a size is painted on
    // 1 x 1. Paint is called directly and draws the view itself, not its children.
    juce::Image image (juce::Image::ARGB, std::max (1, view.getWidth()), std::max (1, view.getHeight()), true);
    juce::Graphics g (image);
    view.paint (g);
}
} // namespace

class ControlValueViews : public V3rdPartyControlTest
{
protected:
    void SetUp() override
    {
        V3rdPartyControlTest::SetUp();
        // The parameter is made wider than any range the tests use, -20000 to 20000, so the limits
        // seen in a test come from the control's MIN and MAX and not from the module.
        defineModule (wideModuleType, "TPWide", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Position\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"-20000\" D_MAX=\"20000\" D_STEP=\"1\" THIRD_TYPE=\"3\"/>");
        wide = addModule (*alpha, wideModuleType, "Wide", 1);
        // The helpers use this pointer without a check of their own, so set-up has to stop here if
        // the module could not be added.
        ASSERT_NE (wide, nullptr);
    }

    /** A control of the given class bound offline to the wide module's parameter. */
    template <class Model>
    Model* bindAs (const juce::String& attributes, int width = 100, int height = 100)
    {
        // The steps run in a fixed order: the control is initialized, loads the reference to the
        // module from XML, and only then gets the module object, its parent and its size. The view
        // is created by the caller after all of them.
        auto* control = new Model();
        controls.add (control);
        control->VobjectInitialize();
        // MT, C, A and P address the parameter inside the module; MT 3 and P 1 match the MODTYPE
        // and ID in SetUp. moduleValue reads the same parameter back.
        auto element = juce::parseXML ("<COMPONENT F_SIZE=\"12\" " + attributes + "><DSP_CONTROL DSP_TYPE=\"0\" MN=\""
                                       + wide->VgetDefinitionName() + "\" MID=\"" + juce::String (wide->VgetObjectID())
                                       + "\" DEVICE_PERM_ID=\"" + juce::String (alpha->VgetObjectID())
                                       + "\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/></COMPONENT>");
        EXPECT_NE (element, nullptr);
        // A failed parse is recorded but does not end the function, since it must return a
        // control; the check keeps the null element from being used.
        if (element != nullptr)
            EXPECT_TRUE (control->VloadXML (*element));
        control->VassignDSPModuleObject (wide);
        control->VsetParent (project.get());
        control->VsetSize (width, height);
        return control;
    }

    VGUIControlDialComponent* dial (const juce::String& attributes, int width = 100, int height = 100)
    {
        auto* view = editor.addViewOf<VGUIControlDialComponent> (bindAs<VControlDialComponent> (attributes, width, height));
        view->setSize (width, height);
        return view;
    }

    VGUIControlButtonComponent* button (const juce::String& attributes)
    {
        auto* view = editor.addViewOf<VGUIControlButtonComponent> (bindAs<VControlButtonComponent> (attributes, 80, 40));
        view->setSize (80, 40);
        // Without the manual clock the hold and repeat times would depend on how fast the test
        // runs.
        view->VsetClock (clock);
        return view;
    }

    /** The value the module keeps for the wide parameter (what a send left there). */
    int moduleValue()
    {
        juce::var value;
        EXPECT_TRUE (wide->VgetCurrentValueByAddress (3, 0, 1, value));
        return (int) value;
    }

    static int valueOf (VGUIControlComponent& view) { return view.VgetControlModel()->VgetCurrentValue(); }

    /** A value that comes from elsewhere (the device or another view). */
    static void setFromDevice (VGUIControlComponent& view, int value) { view.VgetControlModel()->VsetValueFromVar (value); }

    /** Runs the button's pulse timer on the test clock until the given time. */
    void runUntil (VGUIControlButtonComponent& view, juce::int64 until)
    {
        // The bound ends the loop if a timer keeps rearming itself without ever getting past the
        // target.
        for (int guard = 0; guard < 1000; ++guard)
        {
            const auto due = view.VgetTimerDue();
            // A due time of 0 means that no timer is running.
            if (due == 0 || due > until)
                break;
            // The clock goes just to the due time, not to the target, so each step sees the moment
            // it was set for.
            clock->Vadvance ((int) (due - clock->VgetMilliseconds()));
            view.VrunPulseStep();
        }
        // The rest of the way has no step due, but the clock must still arrive at the target, as
        // the next gesture takes its start time from it.
        clock->Vadvance ((int) (until - clock->VgetMilliseconds()));
    }

    VDSPCompilableComponent* wide = nullptr;
    // Starting at 10000 keeps real due times apart from 0, which stands for no timer.
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock> (10000);
    VViewTestEditor editor;
};

//==============================================================================
// Dial and slider view

TEST_F (ControlValueViews, RoundDialTurnsByVerticalDragsAndStopsAtTheEnds)
{
    auto* view = dial ("DIAL_TYPE=\"1\" MIN=\"0\" MAX=\"100\"");
    ASSERT_EQ (view->VgetLabelHeight(), 18);
    // 3 pixels stay free at the left, right and top, and the area ends at the label: 100 - 6 = 94
    // wide and 100 - 18 - 3 = 79 high.
    EXPECT_EQ (view->VgetArea(), juce::Rectangle<int> (3, 3, 94, 79));
    ASSERT_NE (view->VgetValueLabel(), nullptr);

    struct Case { double dy; int expected; };
    // Dragging up raises the value, so a negative dy counts upwards. From 0, 40 pixels up give 50,
    // 100 pixels up run into the maximum, and 5 down stay at the minimum.
    const Case cases[] = { { -40.0, 50 }, { -100.0, 100 }, { 5.0, 0 }, { -1.0, 1 } };
    for (const auto& c : cases)
    {
        // Every case starts from 0 again; otherwise the value left by the last drag would shift
        // the next result.
        view->VgetControlModel()->VupdateNetworkDSPValue (0);
        // The second argument is the stage of the gesture: 0 begins a drag, 2 moves it and 1 ends
        // it.
        view->VperformThumbAction (VControlSliderThumb::roundKnob, 0, 0.0, 0.0, 0);
        EXPECT_TRUE (view->VisDragging());
        view->VperformThumbAction (VControlSliderThumb::roundKnob, 2, 0.0, c.dy, 0);
        EXPECT_EQ (valueOf (*view), c.expected) << c.dy;
        EXPECT_EQ (moduleValue(), c.expected) << "offline the value lands in the module";
        view->VperformThumbAction (VControlSliderThumb::roundKnob, 1, 0.0, c.dy, 0);
        EXPECT_FALSE (view->VisDragging());
    }
}

TEST_F (ControlValueViews, VerticalSliderLayoutAndThumbPositions)
{
    auto* view = dial ("DIAL_TYPE=\"2\" MIN=\"0\" MAX=\"100\"", 100, 200);
    EXPECT_EQ (view->VgetArea(), juce::Rectangle<int> (3, 3, 94, 179));
    const auto thumb = view->VgetThumbBounds();
    EXPECT_EQ (thumb.getWidth(), 64);
    EXPECT_EQ (thumb.getHeight(), 44);
    // The thumb is centred across the area: 3 + (94 - 64) / 2 = 18.
    EXPECT_EQ (thumb.getX(), 18);
    ASSERT_NE (view->VgetMainThumb(), nullptr);

    // The thumb's place is read after a paint, both here and after the value change.
    paintOnce (*view);
    // The thumb can travel 179 - 44 = 135 pixels. At the minimum its top is at 3 + 135 = 138, at
    // the maximum at 3.
    EXPECT_EQ (view->VgetMainThumb()->getY(), 138);
    view->VgetControlModel()->VupdateNetworkDSPValue (100);
    paintOnce (*view);
    EXPECT_EQ (view->VgetMainThumb()->getY(), 3);
    EXPECT_EQ (view->VgetLastPosition(), 3);

    // From the top, a drag far down ends at the minimum and far up at the maximum.
    view->VperformThumbAction (VControlSliderThumb::verticalFader, 0, 0.0, 0.0, 0);
    view->VperformThumbAction (VControlSliderThumb::verticalFader, 2, 0.0, 900.0, 0);
    EXPECT_EQ (valueOf (*view), 0);
    view->VperformThumbAction (VControlSliderThumb::verticalFader, 2, 0.0, -900.0, 0);
    EXPECT_EQ (valueOf (*view), 100);
    // 67 of the 135 pixels are 49.6 percent of the range, so the value is 100 - 49.6 = 50.4,
    // stored as 50.
    view->VperformThumbAction (VControlSliderThumb::verticalFader, 2, 0.0, 67.0, 0);
    EXPECT_EQ (valueOf (*view), 50) << "half the travel of 135 pixels";
}

TEST_F (ControlValueViews, LayoutTableOfTheOtherStyles)
{
    struct Row { int style; juce::Rectangle<int> area, thumb, label; };
    // 120 x 80, label height 18.
    const Row rows[] = {
        { 3, { 3, 3, 114, 59 }, { 3, 6, 41, 53 }, { 0, 62, 120, 18 } },
        { 4, { 107, 3, 10, 74 }, { 107, 3, 10, 74 }, { 3, 3, 104, 74 } },
        { 5, { 3, 3, 114, 74 }, { 3, 3, 22, 74 }, { 25, 3, 70, 74 } },
        { 8, { 3, 3, 114, 74 }, { 3, 3, 114, 74 }, { 3, 3, 114, 74 } },
        { 11, { 3, 3, 114, 59 }, { 3, 3, 59, 59 }, { 0, 62, 120, 18 } },
    };
    for (const auto& row : rows)
    {
        auto* view = dial ("DIAL_TYPE=\"" + juce::String (row.style) + "\" MIN=\"0\" MAX=\"100\"", 120, 80);
        EXPECT_EQ (view->VgetArea(), row.area) << row.style;
        EXPECT_EQ (view->VgetThumbBounds(), row.thumb) << row.style;
        EXPECT_EQ (view->VgetLabelBounds(), row.label) << row.style;
        ASSERT_NE (view->VgetValueLabel(), nullptr);
        // The label component has to sit where the layout says, not only the computed rectangle.
        EXPECT_EQ (view->VgetValueLabel()->getBounds(), row.label) << row.style;
    }
}

TEST_F (ControlValueViews, OptionBoxListsAtMostFiveHundredAndOneValues)
{
    auto* view = dial ("DIAL_TYPE=\"7\" MIN=\"-5\" MAX=\"10000\"");
    auto* box = view->VgetOptionBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (view->VgetValueLabel(), nullptr);
    // The range holds 10006 values, far above the limit, so the box has the notice plus 501
    // values. Without the cut there would be one entry for each value.
    ASSERT_EQ (box->getNumItems(), 502);
    EXPECT_EQ (box->getItemText (0), "Too many items");
    EXPECT_EQ (box->getItemId (0), VGUIControlDialComponent::tooManyItemsID);
    EXPECT_EQ (box->getItemId (1), 1);
    EXPECT_EQ (box->getItemId (501), 501);
    // An entry's ID is the value less the minimum plus 1, so 0 gets 0 + 5 + 1 = 6. The 1 is needed
    // because a JUCE combo box takes ID 0 as nothing selected.
    EXPECT_EQ (box->getSelectedId(), 6) << "the value 0 is the sixth entry";

    // The value is moved to 3 first, so a wrong send from the notice entry would show.
    view->VgetControlModel()->VupdateNetworkDSPValue (3);
    box->setSelectedId (VGUIControlDialComponent::tooManyItemsID, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*view), 3) << "the first entry sends nothing";
    // ID 8 stands for -5 + 8 - 1 = 2.
    box->setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*view), 2);
    EXPECT_EQ (moduleValue(), 2);
}

TEST_F (ControlValueViews, OptionTextsComeFromTheLabelsThenTheValueTexts)
{
    // Quotes keep a comma inside a label, so the list has three labels for four values. The last
    // value has none left and falls back to its own text.
    auto* view = dial ("DIAL_TYPE=\"7\" MIN=\"0\" MAX=\"3\" OPTION_LABEL=\"Low,'Mid, wide',High\"");
    auto* box = view->VgetOptionBox();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 4);
    EXPECT_EQ (box->getItemText (0), "Low");
    EXPECT_EQ (box->getItemText (1), "Mid, wide");
    EXPECT_EQ (box->getItemText (2), "High");
    EXPECT_EQ (box->getItemText (3), view->VgetControlModel()->VgetValueText (3));
    EXPECT_TRUE (box->getItemText (3).isNotEmpty());

    // A value from elsewhere moves the selection without sending.
    setFromDevice (*view, 2);
    EXPECT_EQ (box->getSelectedId(), 3);
}

TEST_F (ControlValueViews, UpDownAndScaleThumbs)
{
    auto* view = dial ("DIAL_TYPE=\"6\" MIN=\"0\" MAX=\"100\"", 120, 80);
    ASSERT_TRUE (view->VgetUpThumb() != nullptr && view->VgetDownThumb() != nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (view->VgetScaleThumb (i), nullptr);
    EXPECT_TRUE (view->VgetScaleThumb (0)->VisSelected());

    // Choosing a step size takes effect on the press, and exactly one scale thumb is selected at a
    // time.
    view->VperformThumbAction (VControlSliderThumb::scaleFive, 0, 0.0, 0.0, 0);
    EXPECT_EQ (view->VgetScale(), 5);
    EXPECT_FALSE (view->VgetScaleThumb (0)->VisSelected());
    EXPECT_TRUE (view->VgetScaleThumb (1)->VisSelected());
    EXPECT_FALSE (view->VgetScaleThumb (2)->VisSelected());
    view->VperformThumbAction (VControlSliderThumb::upButton, 0, 0.0, 0.0, 0);
    EXPECT_EQ (valueOf (*view), 5);
    view->VperformThumbAction (VControlSliderThumb::downButton, 0, 0.0, 0.0, 0);
    view->VperformThumbAction (VControlSliderThumb::downButton, 0, 0.0, 0.0, 0);
    EXPECT_EQ (valueOf (*view), 0) << "the down thumb stops at the minimum";

    view->VperformThumbAction (VControlSliderThumb::scaleTen, 0, 0.0, 0.0, 0);
    // From 97 a step of 10 would reach 107, so the result is held at 100.
    view->VgetControlModel()->VupdateNetworkDSPValue (97);
    view->VperformThumbAction (VControlSliderThumb::upButton, 0, 0.0, 0.0, 0);
    EXPECT_EQ (valueOf (*view), 100);
    view->VperformThumbAction (VControlSliderThumb::upButton, 0, 0.0, 0.0, 0);
    EXPECT_EQ (valueOf (*view), 100) << "the up thumb at the maximum sends the maximum";
}

TEST_F (ControlValueViews, ValueLabelShowsEndLabelsAndRejectsText)
{
    auto* view = dial ("DIAL_TYPE=\"1\" MIN=\"0\" MAX=\"100\" MAX_LABEL=\"Full\"");
    auto* label = view->VgetValueLabel();
    ASSERT_NE (label, nullptr);
    auto* control = view->VgetControlModel();

    // The end label replaces the number only when the value is exactly the maximum; 40 shows the
    // plain value text.
    setFromDevice (*view, 100);
    EXPECT_EQ (label->getText(), "Full");
    setFromDevice (*view, 40);
    EXPECT_EQ (label->getText(), control->VgetCurrentValueText());

    // A synchronous notification runs the view's handler before setText returns, so the label and
    // value can be checked on the next line.
    label->setText ("abc", juce::sendNotificationSync);
    EXPECT_EQ (label->getText(), control->VgetCurrentValueText());
    EXPECT_EQ (valueOf (*view), 40);
    label->setText ("70", juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*view), 70);
    label->setText ("100", juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*view), 100);
    EXPECT_EQ (label->getText(), "Full");
    // Typed numbers outside the range are refused, whereas drags and step thumbs stop at the
    // limit.
    label->setText ("5000", juce::sendNotificationSync);
    EXPECT_EQ (valueOf (*view), 100) << "a number outside the range changes nothing";
    EXPECT_EQ (label->getText(), "Full") << "and the label shows the value again";

    auto* plain = dial ("DIAL_TYPE=\"1\" MIN=\"0\" MAX=\"100\"");
    setFromDevice (*plain, 100);
    EXPECT_EQ (plain->VgetValueLabel()->getText(), plain->VgetControlModel()->VgetCurrentValueText());
}

TEST_F (ControlValueViews, RadioButtonSendsItsValueOnRelease)
{
    auto* view = dial ("DIAL_TYPE=\"12\" MIN=\"0\" MAX=\"10\" VALUE=\"4\" RADIO_LABEL=\"Four\" COMP_COLOR=\"white\"");
    EXPECT_EQ (view->VgetValueLabel(), nullptr);
    EXPECT_EQ (view->VgetMainThumb(), nullptr);
    const auto event = valueViewEvent (*view);

    view->vcontrolMouseDown (event);
    EXPECT_TRUE (view->VisPressed());
    // The press alone only marks the button; the value stays at 0 until the release.
    EXPECT_EQ (valueOf (*view), 0);
    view->vcontrolMouseUp (event);
    EXPECT_FALSE (view->VisPressed());
    EXPECT_EQ (valueOf (*view), 4);
    EXPECT_EQ (moduleValue(), 4);

    // The dark fill marks a radio view that is not the chosen one.
    view->setSize (20, 20);
    // The pixel at (10, 2) lies in the middle near the top edge. Both images are taken there, so
    // only the state of the button can make them differ.
    auto render = [view]
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        view->paint (g);
        return image.getPixelAt (10, 2);
    };
    const auto chosen = render();
    // 1 is not this button's value of 4, so another choice is now the active one.
    view->VgetControlModel()->VupdateNetworkDSPValue (1);
    const auto other = render();
    EXPECT_NE (chosen, other);
    // The small margin absorbs rounding in the brightness; what matters is that the other state is
    // never lighter.
    EXPECT_LT (other.getBrightness(), chosen.getBrightness() + 0.001f);

    auto* fixed = dial ("DIAL_TYPE=\"12\" MIN=\"0\" MAX=\"10\" VALUE=\"6\" NON_CONTROLLABLE=\"TRUE\"");
    ASSERT_TRUE (fixed->VisNonControllable());
    fixed->vcontrolMouseDown (event);
    EXPECT_FALSE (fixed->VisPressed());
    fixed->vcontrolMouseUp (event);
    // A locked button ignores both halves of the click, so its 6 is not sent.
    EXPECT_NE (valueOf (*fixed), 6);
}

TEST_F (ControlValueViews, EmptyRangeAnswersTheMinimumEverywhere)
{
    for (int style = 1; style <= 12; ++style)
    {
        auto* view = dial ("DIAL_TYPE=\"" + juce::String (style) + "\" MIN=\"50\" MAX=\"50\"", 100, 200);
        ASSERT_EQ (view->VgetMinimum(), view->VgetMaximum());
        paintOnce (*view);
        // Each style gets each of these thumb types. With a span of 50 - 50 = 0, no position or
        // step can be turned into a share of the range, so the answer must be 50 whatever the
        // gesture.
        for (int type : { 7, 8, 9, 10, 11, 18, 19, 20 })
        {
            view->VperformThumbAction (type, 0, 0.0, 0.0, 0);
            view->VperformThumbAction (type, 2, 13.0, -27.0, 0);
            EXPECT_EQ (valueOf (*view), 50) << style << " " << type;
            view->VperformThumbAction (type, 1, 0.0, 0.0, 0);
        }
        view->VcontrolValueChanged (view->VgetControlModel());
        paintOnce (*view);
    }
}

TEST_F (ControlValueViews, InvalidThumbActionIsLoggedAndIgnored)
{
    // The capture is created before the gesture so that it receives the message.
    VLogCapture log;
    auto* view = dial ("DIAL_TYPE=\"1\" MIN=\"0\" MAX=\"100\"");
    // 7 is none of the stages 0, 1 and 2. An upward offset of 50 would raise the value if the call
    // were taken for a drag.
    view->VperformThumbAction (VControlSliderThumb::roundKnob, 7, 0.0, -50.0, 0);
    EXPECT_EQ (valueOf (*view), 0);
    EXPECT_TRUE (log.contains ("VGUIControlDialComponent->VperformThumbAction : Invalid Thumb action:7"));
}

//==============================================================================
// Button view

TEST_F (ControlValueViews, PushAndToggleButtons)
{
    const auto event = [] (juce::Component& c) { return valueViewEvent (c); };

    auto* push = button ("BUTTON_TYPE=\"1\" MIN=\"-5\" MAX=\"10\" VALUE=\"-1\"");
    // Starting at 3 makes the later -1 visible as a send. A negative value inside the range also
    // shows that -1 is sent like any other number.
    push->VgetControlModel()->VupdateNetworkDSPValue (3);
    EXPECT_FALSE (push->VisDimmed());
    push->vcontrolMouseDown (event (*push));
    EXPECT_TRUE (push->VisPressed());
    push->vcontrolMouseUp (event (*push));
    EXPECT_EQ (valueOf (*push), -1);
    EXPECT_EQ (moduleValue(), -1);

    auto* set = button ("BUTTON_TYPE=\"2\" MIN=\"0\" MAX=\"10\" VALUE=\"7\"");
    // This kind is dimmed as long as the value differs from its own 7, and the release alone is
    // enough to send it.
    EXPECT_TRUE (set->VisDimmed());
    set->vcontrolMouseUp (event (*set));
    EXPECT_EQ (valueOf (*set), 7);
    EXPECT_FALSE (set->VisDimmed());

    auto* toggle = button ("BUTTON_TYPE=\"4\" MIN=\"0\" MAX=\"10\" BUTTON_TEXT=\"Off\" BUTTON_ON_TEXT=\"On\"");
    toggle->VgetControlModel()->VupdateNetworkDSPValue (4);
    EXPECT_TRUE (toggle->VisOn()) << "any value but the minimum is on";
    EXPECT_EQ (toggle->VgetShownText(), "On");
    // From 4, which counts as on, the release goes to the minimum; the next one goes to the
    // maximum, not back to 4.
    toggle->vcontrolMouseUp (event (*toggle));
    EXPECT_EQ (valueOf (*toggle), 0);
    EXPECT_TRUE (toggle->VisDimmed());
    toggle->vcontrolMouseUp (event (*toggle));
    EXPECT_EQ (valueOf (*toggle), 10);

    auto* reverse = button ("BUTTON_TYPE=\"10\" MIN=\"0\" MAX=\"10\" REVERSE=\"TRUE\" BUTTON_TEXT=\"Off\" BUTTON_ON_TEXT=\"On\"");
    // REVERSE swaps the meaning of the limits: the minimum is on, so releasing at 0 sends 10 and
    // shows the off text.
    reverse->VgetControlModel()->VupdateNetworkDSPValue (0);
    EXPECT_EQ (reverse->VgetShownText(), "On");
    reverse->vcontrolMouseUp (event (*reverse));
    EXPECT_EQ (valueOf (*reverse), 10);
    EXPECT_EQ (reverse->VgetShownText(), "Off");
}

TEST_F (ControlValueViews, UnknownButtonTypeIsLogged)
{
    VLogCapture log;
    auto* view = button ("BUTTON_TYPE=\"42\" MIN=\"0\" MAX=\"10\"");
    // Painting, pressing and releasing each log a message of their own, and none of them may
    // change the value.
    paintOnce (*view);
    EXPECT_TRUE (log.contains ("VGUIControlButtonComponent->paint: Unknown button type :42"));
    view->vcontrolMouseDown (valueViewEvent (*view));
    view->vcontrolMouseUp (valueViewEvent (*view));
    EXPECT_TRUE (log.contains ("VGUIControlButtonComponent->vcontrolMouseDown: Unknown button type :42"));
    EXPECT_TRUE (log.contains ("VGUIControlButtonComponent->vcontrolMouseUp: Unknown button type :42"));
    EXPECT_EQ (valueOf (*view), 0);
}

TEST_F (ControlValueViews, ImageButtonWithoutPictureShowsTheBlankImage)
{
    const auto blank = VUtility::VgetEmbeddedImage (VGUIControlButtonComponent::blankImageName);
    auto* view = button ("BUTTON_TYPE=\"8\" MIN=\"0\" MAX=\"1\" BUTTON_IMG_NAME=\"no-such-picture.png\"");
    EXPECT_EQ (view->VgetImage().isValid(), blank.isValid());
    EXPECT_EQ (view->VgetOnImage().isValid(), blank.isValid());
    // The sizes are compared only if the embedded picture exists in this build; otherwise both
    // images just have to be invalid as well.
    if (blank.isValid())
    {
        EXPECT_EQ (view->VgetImage().getWidth(), blank.getWidth());
        EXPECT_EQ (view->VgetOnImage().getHeight(), blank.getHeight());
    }
    paintOnce (*view);
}

TEST_F (ControlValueViews, MomentaryPulsesFollowTheTestClock)
{
    // The off phase lasts the hold time and the on phase the rest of the period. A repeat time of
    // 150 has no room for two phases of 100, so the period becomes 200; with 1000 it stays 1000,
    // and 1000 - 100 = 900 are on.
    struct Case { const char* attributes; int on, off; int period, onTime; };
    const Case cases[] = {
        { "BUTTON_MIN_HOLD_TIME=\"100\" BUTTON_REPEAT_TIME=\"150\"", 10, 0, 200, 100 },
        { "BUTTON_MIN_HOLD_TIME=\"100\" BUTTON_REPEAT_TIME=\"1000\"", 10, 0, 1000, 900 },
        { "BUTTON_MIN_HOLD_TIME=\"100\" BUTTON_REPEAT_TIME=\"150\" REVERSE=\"TRUE\"", 0, 10, 200, 100 },
    };
    for (const auto& c : cases)
    {
        auto* view = button (juce::String ("BUTTON_TYPE=\"13\" MIN=\"0\" MAX=\"10\" ") + c.attributes);
        // The button starts from its off value, which is 10 in the reversed case, so the press has
        // something to change.
        view->VgetControlModel()->VupdateNetworkDSPValue (c.off);
        // The cases share one clock that keeps running, so each takes its own start time.
        const auto start = clock->VgetMilliseconds();
        view->vcontrolMouseDown (valueViewEvent (*view));
        EXPECT_EQ (valueOf (*view), c.on) << c.attributes;
        for (int period = 0; period < 3; ++period)
        {
            const auto base = start + (juce::int64) period * c.period;
            // Each edge is checked from both sides: with a period of 200 the value is on at 99,
            // off at 100 and still off at 199.
            runUntil (*view, base + c.onTime - 1);
            EXPECT_EQ (valueOf (*view), c.on) << c.attributes << " period " << period;
            runUntil (*view, base + c.onTime);
            EXPECT_EQ (valueOf (*view), c.off) << c.attributes << " period " << period;
            runUntil (*view, base + c.period - 1);
            EXPECT_EQ (valueOf (*view), c.off) << c.attributes << " period " << period;
        }
        // The fourth pulse begins here, so the release falls into an on phase. One period later
        // the value must be off and no timer left.
        runUntil (*view, start + 3 * c.period);
        EXPECT_EQ (valueOf (*view), c.on) << c.attributes;
        view->vcontrolMouseUp (valueViewEvent (*view));
        runUntil (*view, start + 4 * c.period);
        EXPECT_EQ (valueOf (*view), c.off) << c.attributes;
        EXPECT_EQ (view->VgetTimerDue(), 0);
    }
}

TEST_F (ControlValueViews, MomentaryButtonHoldsAtLeastTheHoldTime)
{
    auto* view = button ("BUTTON_TYPE=\"11\" MIN=\"0\" MAX=\"10\" BUTTON_MIN_HOLD_TIME=\"500\"");
    const auto start = clock->VgetMilliseconds();
    view->vcontrolMouseDown (valueViewEvent (*view));
    EXPECT_EQ (valueOf (*view), 10);
    runUntil (*view, start + 100);
    view->vcontrolMouseUp (valueViewEvent (*view));
    EXPECT_EQ (valueOf (*view), 10);
    // The release at 100 does not end the pulse; it leaves a timer for the rest of the 500.
    EXPECT_EQ (view->VgetTimerDue(), start + 500);
    runUntil (*view, start + 499);
    EXPECT_EQ (valueOf (*view), 10);
    runUntil (*view, start + 500);
    EXPECT_EQ (valueOf (*view), 0);
    EXPECT_EQ (moduleValue(), 0);

    // Released after the hold time: off at once.
    view->vcontrolMouseDown (valueViewEvent (*view));
    runUntil (*view, clock->VgetMilliseconds() + 800);
    EXPECT_EQ (valueOf (*view), 10);
    view->vcontrolMouseUp (valueViewEvent (*view));
    EXPECT_EQ (valueOf (*view), 0);
}

//==============================================================================
// Detail dialog

TEST_F (ControlValueViews, DetailConfigOpensTheRawCommandEditorForThirdPartyControls)
{
    struct Case { int buttonType; bool readAllowed; };
    // The button type decides whether the dialog allows a read command: type 1 does not, types 4
    // and 12 do.
    const Case cases[] = { { 1, false }, { 4, true }, { 12, true } };
    for (const auto& c : cases)
    {
        auto* control = new VControlButtonComponent();
        controls.add (control);
        control->VobjectInitialize();
        control->VcreateThirdPartyParameter();
        auto* model = static_cast<VComponent*> (control);
        auto* view = editor.addViewOf<VGUIControlButtonComponent> (model);
        auto element = juce::parseXML ("<COMPONENT BUTTON_TYPE=\"" + juce::String (c.buttonType) + "\"/>");
        ASSERT_NE (element, nullptr);
        control->VloadXMLAttribute (*element);
        // The type is loaded after the view was created, so the view has to read the model again
        // to know it.
        view->VobtainDataFromModel();

        VObjectPropertyTable table;
        EXPECT_TRUE (view->VfillObjectProperties (table, true, true));
        ASSERT_TRUE (table.VgetEntry (VGUIControlComponent::detailConfigProperty).VisPresent());
        EXPECT_EQ (table.VgetEntry (VGUIControlComponent::detailConfigProperty).VgetValue().toString(), "Detail Config");

        // Launches add up over the cases, so each case compares with the count before its own
        // click.
        const auto launches = launcher.launcher.launches.size();
        EXPECT_TRUE (view->VupdateObjectProperty (VGUIControlComponent::detailConfigProperty, juce::var()));
        ASSERT_EQ (launcher.launcher.launches.size(), launches + 1);
        EXPECT_EQ (launcher.launcher.launches.back().dialogID, 4);
        auto* dialog = VConsole3rdPartyDialog::VgetInstance();
        EXPECT_EQ (dialog->VgetScreen()->VisReadAllowed(), c.readAllowed) << c.buttonType;
        // Clearing the mark first makes sure that it is closing the dialog with OK that sets it.
        control->VsetModified (false);
        ASSERT_TRUE (launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::okResult));
        EXPECT_TRUE (control->VisModified());
    }

    // A dial over a DSP parameter has no detail dialog.
    auto* view = dial ("DIAL_TYPE=\"1\" MIN=\"0\" MAX=\"100\"");
    VObjectPropertyTable table;
    view->VfillObjectProperties (table, true, true);
    EXPECT_FALSE (table.VgetEntry (VGUIControlComponent::detailConfigProperty).VisPresent());
}
