// The meter and LED views: segment layout, the lit count, partial repaints and the
// peak hold of the meter; the lamp state and colours of the LED.
#include "VControlViewTestSupport.h"

#include "control/panel/VControlLedComponent.h"
#include "control/panel/VControlMeterComponent.h"
#include "ui/views/controls/VGUIControlLedComponent.h"
#include "ui/views/controls/VGUIControlMeterComponent.h"

// Checks how a meter turns its size, range and value into segments, and how an LED turns its value
// into a lamp state and colours. Each test builds a control from XML attributes, shows a view for
// it, and reads the outcome from the view's getters or from pixels of a rendered image. The tests
// of the empty range, the peak and the lamp state pass a changed limit or value on with
// VobtainDataFromModel or VcontrolValueChanged before they ask the view about it.
class MeterLedViews : public VControlViewTest {};

namespace
{
// The fixed range of -80 to 80 spans 160 units, so on a meter of 16 segments each segment stands
// for 10 units; the values in the lit count and peak tests rest on that. The extra attributes must
// not name one that is already written here, since XML allows an attribute only once per element.
juce::String meterAttributes (int width, int height, const juce::String& more = {})
{
    return "WIDTH=\"" + juce::String (width) + "\" HEIGHT=\"" + juce::String (height)
         + "\" F_SIZE=\"15\" MIN=\"-80\" MAX=\"80\" " + more;
}
} // namespace

//==============================================================================
TEST_F (MeterLedViews, TheMeterLaysItsSegmentsOutByTheAreaLeftAboveTheStrip)
{
    // The area is the view less 5 pixels on each side and less the strip of 22: 100 - 22 - 10 = 68
    // high and 50 - 10 = 40 wide. With n segments and gaps of 2 pixels between them, a segment
    // gets (area - 2n + 2) / n pixels, rounded down, so 38 / 16 gives 2.
    struct Row { int width, height; const char* more; int count, segmentWidth, segmentHeight; };
    // In the second row 16 segments would get (28 - 32 + 2) / 16, less than a pixel each. The
    // segment then stays 2 high and the count drops instead: one step is 2 for the segment and 2
    // for the gap, and 28 / 4 = 7 steps fit.
    const Row rows[] = {
        { 50, 100, "METER_TYPE=\"1\"", 16, 40, 2 },                 // area 40 x 68: (68 - 32 + 2) / 16
        { 50, 60, "METER_TYPE=\"1\"", 7, 40, 2 },                   // area height 28: too small, 28 / 4
        { 50, 100, "METER_TYPE=\"1\" NUM_LED=\"0\"", 16, 40, 2 },   // no count: 16
        { 50, 200, "METER_TYPE=\"3\" NUM_LED=\"8\"", 8, 40, 19 },   // area 168: (168 - 16 + 2) / 8
        { 200, 50, "METER_TYPE=\"2\" NUM_LED=\"10\"", 10, 17, 18 }, // area 190 x 18: (190 - 20 + 2) / 10
    };
    for (const auto& row : rows)
    {
        auto* meter = boundControl<VControlMeterComponent> (meterAttributes (row.width, row.height, row.more));
        auto* view = show<VGUIControlMeterComponent> (meter);
        ASSERT_EQ (view->getHeight(), row.height) << row.more;
        EXPECT_EQ (view->VgetLabelHeight(), 22);
        EXPECT_EQ (view->VgetSegmentCount(), row.count) << row.height << " " << row.more;
        EXPECT_EQ (view->VgetSegmentWidth(), row.segmentWidth) << row.more;
        EXPECT_EQ (view->VgetSegmentHeight(), row.segmentHeight) << row.more;
    }

    // The first vertical segment sits on the strip; the last stays inside the view.
    auto* meter = boundControl<VControlMeterComponent> (meterAttributes (50, 100, "METER_TYPE=\"1\""));
    auto* view = show<VGUIControlMeterComponent> (meter);
    // Segments count from 1 at the bottom. Segment 1 starts at y = 71, and each further one lies 4
    // pixels higher, so segment 16 starts at 71 - 15 * 4 = 11, still below the top margin of 5.
    EXPECT_EQ (view->VgetSegmentBounds (1), juce::Rectangle<int> (5, 100 - 22 - 2 - 5, 40, 2));
    EXPECT_GE (view->VgetSegmentBounds (16).getY(), 5);
}

TEST_F (MeterLedViews, TheLitCountFollowsTheRangeAndNeverOverflows)
{
    auto* meter = boundControl<VControlMeterComponent> (meterAttributes (50, 200, "METER_TYPE=\"1\""));
    auto* view = show<VGUIControlMeterComponent> (meter);
    ASSERT_EQ (view->VgetSegmentCount(), 16);
    ASSERT_EQ (view->VgetMinimum(), -80);
    ASSERT_EQ (view->VgetMaximum(), 80);
    // The count is the distance from the minimum times 16 / 160, rounded down: -71 gives 9 / 10 =
    // 0, -70 gives 10 / 10 = 1 and 79 gives 159 / 10 = 15. Only the maximum itself lights all 16,
    // and values outside the range are held to 0 or 16.
    const std::pair<int32_t, int> cases[] = { { -80, 0 }, { -1000, 0 }, { -71, 0 }, { -70, 1 }, { 0, 8 }, { 79, 15 }, { 80, 16 }, { 500, 16 } };
    for (auto [value, lit] : cases)
        EXPECT_EQ (view->VlitCountOf (value), lit) << value;

    // An empty range lights nothing.
    meter->VsetControlMaxValue (10);
    meter->VsetControlMinValue (10);
    // With both limits at 10 the span is 0 and cannot serve as a divisor. Even the largest value
    // must light nothing here, although it lies above the maximum.
    view->VobtainDataFromModel();
    EXPECT_EQ (view->VlitCountOf (10), 0);
    EXPECT_EQ (view->VlitCountOf (2147483647), 0);

    // The unset limits of a control without definition do not overflow.
    auto* unbound = new VControlMeterComponent();
    controls.add (unbound);
    unbound->VobjectInitialize();
    auto element = juce::parseXML ("<COMPONENT WIDTH=\"50\" HEIGHT=\"200\" F_SIZE=\"15\" METER_TYPE=\"1\"/>");
    ASSERT_TRUE (unbound->VloadXML (*element));
    auto* unboundView = show<VGUIControlMeterComponent> (unbound);
    // These limits span 4294967294, more than 32 bits with a sign can hold, so the count needs
    // wider arithmetic. 0 lies exactly halfway and gives 8 of 16; -1 falls just short of half and
    // rounds down to 7.
    ASSERT_EQ (unboundView->VgetMaximum(), 2147483647);
    ASSERT_EQ (unboundView->VgetMinimum(), -2147483647);
    EXPECT_EQ (unboundView->VlitCountOf (2147483647), 16);
    // One below the minimum, the smallest 32-bit value. It is written as a subtraction because
    // 2147483648 does not fit an int before the minus sign is applied.
    EXPECT_EQ (unboundView->VlitCountOf (-2147483647 - 1), 0);
    EXPECT_EQ (unboundView->VlitCountOf (0), 8);
    EXPECT_EQ (unboundView->VlitCountOf (-1), 7);
    // The images are not examined; these two calls run the painting once with the extreme limits
    // and once with the empty range.
    juce::ignoreUnused (VViewRenderHarness::Vrender (*unboundView));
    juce::ignoreUnused (VViewRenderHarness::Vrender (*view));
}

TEST_F (MeterLedViews, APeakMeterKeepsItsPeakRedUntilTheTimerFires)
{
    auto* meter = boundControl<VControlMeterComponent> (meterAttributes (50, 200, "METER_TYPE=\"3\" LED_COLOR=\"lime\" LED_OFF_COLOR=\"\""));
    auto* view = show<VGUIControlMeterComponent> (meter);
    ASSERT_EQ (view->VgetSegmentCount(), 16);
    EXPECT_EQ (view->VgetOnColour(), juce::Colours::lime);
    EXPECT_EQ (view->VgetOffColour(), juce::Colour (VGUIControlMeterComponent::defaultOffColour));
    juce::ignoreUnused (VViewRenderHarness::Vrender (*view)); // lit count 8 at value 0

    const auto centre = [view] (int k) { return view->VgetSegmentBounds (k).getCentre(); };
    meter->VsetValueFromVar (juce::var (40)); // 12 segments
    view->VcontrolValueChanged (meter);
    // The value 40 lies 120 above the minimum, hence 12 segments. The peak is asked before the
    // next render, so it has to come from the value change; the lit count is read after the
    // render.
    EXPECT_EQ (view->VgetPeak(), 12);
    auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (view->VgetLitCount(), 12);

    meter->VsetValueFromVar (juce::var (-50)); // 3 segments
    view->VcontrolValueChanged (meter);
    EXPECT_EQ (view->VgetPeak(), 12);
    image = VViewRenderHarness::Vrender (*view);
    // With 3 segments lit and the peak at 12, three pixels tell the parts apart: segment 12 is red
    // as the peak, segment 3 has the lit colour, and segment 11 is off, so only a single segment
    // marks the peak.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, centre (12).x, centre (12).y), juce::Colours::red.getARGB());
    EXPECT_EQ (VViewRenderHarness::Vargb (image, centre (3).x, centre (3).y), juce::Colours::lime.getARGB());
    EXPECT_EQ (VViewRenderHarness::Vargb (image, centre (11).x, centre (11).y), VGUIControlMeterComponent::defaultOffColour);

    // Calling the callback directly spares the test the wait for the real timer. A peak of -1
    // means that none is held, and segment 12 then goes back to the off colour.
    view->timerCallback();
    EXPECT_EQ (view->VgetPeak(), -1);
    image = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, centre (12).x, centre (12).y), VGUIControlMeterComponent::defaultOffColour);

    // A plain meter keeps no peak.
    auto* plain = boundControl<VControlMeterComponent> (meterAttributes (50, 200, "METER_TYPE=\"1\""));
    auto* plainView = show<VGUIControlMeterComponent> (plain);
    juce::ignoreUnused (VViewRenderHarness::Vrender (*plainView));
    plain->VsetValueFromVar (juce::var (40));
    plainView->VcontrolValueChanged (plain);
    EXPECT_EQ (plainView->VgetPeak(), -1);
}

TEST_F (MeterLedViews, TheMeterStripShowsTheFixedLabelsAtTheEndsOfTheRange)
{
    auto* meter = boundControl<VControlMeterComponent> (meterAttributes (80, 200, "METER_TYPE=\"1\" MAX_LABEL=\"CLIP\" TEXT_COLOR=\"white\""));
    auto* view = show<VGUIControlMeterComponent> (meter);
    // The strip is rendered alone at its place in the view, so its rows run from 200 - 23 = 177 to
    // 199, the same range the pixel loop below covers.
    const juce::Rectangle<int> strip (0, 200 - 23, 80, 23);
    meter->VsetValueFromVar (juce::var (0));
    const auto middle = VViewRenderHarness::Vrender (*view, strip);
    meter->VsetValueFromVar (juce::var (100));
    const auto clipped = VViewRenderHarness::Vrender (*view, strip);
    // Something must be painted in the strip at 0; otherwise a difference from the second image
    // could come from a strip that was blank at first.
    EXPECT_NE (VViewRenderHarness::VcountPainted (middle), 0);
    bool differs = false;
    for (int x = 0; x < 80 && ! differs; ++x)
        for (int y = 177; y < 200 && ! differs; ++y)
            differs = middle.getPixelAt (x, y) != clipped.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}

//==============================================================================
TEST_F (MeterLedViews, TheLampFollowsTheThresholdAndItsReverse)
{
    struct Row { const char* attributes; int32_t value; bool lit; };
    // The lamp is lit from the threshold upwards, the threshold included; REVERSE lights it
    // strictly below. At a threshold of 0 the value 0 is therefore lit normally and dark in
    // reverse.
    const Row rows[] = {
        { "THRESHOLD=\"0\"", 0, true },
        { "THRESHOLD=\"0\"", -1, false },
        { "THRESHOLD=\"0\" REVERSE=\"TRUE\"", -1, true },
        { "THRESHOLD=\"0\" REVERSE=\"TRUE\"", 0, false },
        { "THRESHOLD=\"0\" REVERSE=\"TRUE\"", 5, false },
        { "THRESHOLD=\"-20\"", -20, true },
    };
    for (const auto& row : rows)
    {
        auto* led = boundControl<VControlLedComponent> (juce::String ("WIDTH=\"80\" HEIGHT=\"25\" ") + row.attributes);
        auto* view = show<VGUIControlLedComponent> (led);
        led->VsetValueFromVar (juce::var (row.value));
        view->VcontrolValueChanged (led);
        EXPECT_EQ (view->VisLit(), row.lit) << row.attributes << " " << row.value;
        // The same answer has to come out when the view reads its whole state from the model
        // again, not only when it is told of a change.
        view->VobtainDataFromModel();
        EXPECT_EQ (view->VisLit(), row.lit) << row.attributes << " " << row.value;
    }
}

TEST_F (MeterLedViews, AnUnknownLedColourGivesARedLampThatIsTranslucentWhenOff)
{
    auto* led = boundControl<VControlLedComponent> ("WIDTH=\"80\" HEIGHT=\"25\" THRESHOLD=\"0\" LED_COLOR=\"no such colour\" COMP_COLOR=\"transparent\"");
    auto* view = show<VGUIControlLedComponent> (led);
    EXPECT_EQ (view->VgetOnColour(), juce::Colours::red);
    EXPECT_EQ (view->VgetOffColour(), juce::Colours::red.withAlpha (0.3f));
    led->VsetValueFromVar (juce::var (10));
    view->VcontrolValueChanged (led);
    ASSERT_TRUE (view->VisLit());
    auto image = VViewRenderHarness::Vrender (*view, view->VgetLampBounds());
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 12, 12), juce::Colours::red.getARGB());
    led->VsetValueFromVar (juce::var (-10));
    view->VcontrolValueChanged (led);
    image = VViewRenderHarness::Vrender (*view, view->VgetLampBounds());
    const juce::Colour off (VViewRenderHarness::Vargb (image, 12, 12));
    // An alpha of 0.3 is 76.5 of 255, so rounding may land on either neighbour; the tolerance of 1
    // allows for that. The transparent COMP_COLOR leaves the lamp's own alpha in the pixel.
    EXPECT_NEAR (off.getAlpha(), juce::Colours::red.withAlpha (0.3f).getAlpha(), 1);
    EXPECT_EQ (off.getRed(), 255);

    // Colour names are matched without regard to capitals or surrounding spaces.
    auto* blue = boundControl<VControlLedComponent> ("WIDTH=\"80\" HEIGHT=\"25\" LED_COLOR=\" Blue \"");
    EXPECT_EQ (show<VGUIControlLedComponent> (blue)->VgetOnColour(), juce::Colours::blue);
    EXPECT_EQ (show<VGUIControlLedComponent> (blue)->VgetCaption(), blue->VgetValueText (0));
}
