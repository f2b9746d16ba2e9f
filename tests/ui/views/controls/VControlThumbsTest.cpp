// Control thumbs: the slider thumb's speeds, filter, overlays and control-key routing,
// the select thumb's kinds, the graph thumb's handles and side values, and the option
// box's control-key routing.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/controls/VControlComboBox.h"
#include "ui/views/controls/VControlGraphThumb.h"
#include "ui/views/controls/VControlGraphThumbOwner.h"
#include "ui/views/controls/VControlSelectThumb.h"
#include "ui/views/controls/VControlSliderThumb.h"
#include "ui/views/core/VGUIDragableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

/** What a thumb told its owner. */
struct ThumbCall
{
    // Names the slot that was called: "thumb" and "child" come from the view owner, "graph" and
    // "side" from the graph owner, so one struct serves both recorders.
    juce::String what;
    // For a "child" call type stays 0 and action holds the event kind; for a "side" call action
    // stays 0.
    int type = 0, action = 0;
    // Usually a movement already divided by the speed. A graph press puts a position here instead,
    // and a side value sits in dx with dy at 0.
    double dx = 0, dy = 0;

    // Compares the doubles exactly. That holds because the tests pick distances that divide into
    // exact binary values, such as 48 / 8 = 6; a distance like 10 / 3 would need a tolerance.
    bool operator== (const ThumbCall& other) const
    {
        return what == other.what && type == other.type && action == other.action && dx == other.dx && dy == other.dy;
    }
};

// GoogleTest finds this operator by argument lookup and uses it to print a failed comparison, also
// for the elements of a vector; without it a failure shows raw bytes.
std::ostream& operator<< (std::ostream& os, const ThumbCall& c)
{
    return os << c.what << "(" << c.type << ", " << c.action << ", " << c.dx << ", " << c.dy << ")";
}

/** An owner view that records its slots 33 and 39. */
class RecordingThumbOwner : public VGUIDragableComponent
{
public:
    // The view needs a size and visibility of its own, because getComponentAt finds nothing in a
    // hidden component or outside its bounds.
    RecordingThumbOwner() : VGUIDragableComponent (nullptr)
    {
        setBounds (0, 0, 200, 200);
        setVisible (true);
    }

    // Kept in order of arrival, since the tests compare whole sequences. A test that loops over
    // rows clears it at the start of each row.
    std::vector<ThumbCall> calls;

    // The last argument is dropped, so no test here checks it.
    void VperformThumbAction (int type, int action, double dx, double dy, int) override
    {
        calls.push_back ({ "thumb", type, action, dx, dy });
    }
    // Only the kind is kept, not the event. The tests expect 1 for a press, 3 for a drag, 0 for a
    // release and 2 for a double click, which differs from the thumb actions 0, 2 and 1 for press,
    // drag and release.
    void VhandleChildMouseEvent (int kind, const juce::MouseEvent&) override
    {
        calls.push_back ({ "child", 0, kind, 0, 0 });
    }
};

/** A graph view stand-in. */
class RecordingGraphOwner : public VControlGraphThumbOwner
{
public:
    std::vector<ThumbCall> calls;

    // Here the action comes before the type, the reverse of VperformThumbAction. The record puts
    // the type first again, so expected values read alike for both owners.
    void VgraphThumbMouseAction (int action, int type, int, int, double dx, double dy) override
    {
        calls.push_back ({ "graph", type, action, dx, dy });
    }
    // The value goes into dx, so an expected side call reads { "side", type, 0, value, 0 }.
    void VgraphThumbSideValueChanged (int type, int, int, double value) override
    {
        calls.push_back ({ "side", type, 0, value, 0 });
    }
};

namespace
{
/** A translucent colour read back from an image: the alpha byte exactly, each colour
    byte within the rounding of premultiplication. */
::testing::AssertionResult sameTranslucent (juce::uint32 actual, juce::uint32 expected)
{
    const juce::Colour a (actual), e (expected);
    // A tolerance of 2 covers the loss at the alphas used here. Green 0xc0 = 192 at alpha 0x66 =
    // 102 is stored as 76.8, so as 76 or 77, and reads back as about 190 or 192.
    const bool close = a.getAlpha() == e.getAlpha() && std::abs ((int) a.getRed() - (int) e.getRed()) <= 2
                    && std::abs ((int) a.getGreen() - (int) e.getGreen()) <= 2 && std::abs ((int) a.getBlue() - (int) e.getBlue()) <= 2;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << juce::String::toHexString ((juce::int64) actual) << " is not "
                                         << juce::String::toHexString ((juce::int64) expected);
}

const juce::ModifierKeys thumbLeft (juce::ModifierKeys::leftButtonModifier);
// The control key alone separates this from thumbLeft; it sends the same gesture to the owner's
// child slot instead of the value slot.
const juce::ModifierKeys thumbLeftCtrl (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys thumbRight (juce::ModifierKeys::rightButtonModifier);

/** A mouse event on the component at `at`, pressed at `down`, with `clicks` clicks. */
juce::MouseEvent thumbEvent (juce::Component& target, juce::Point<float> at, juce::Point<float> down,
                             juce::ModifierKeys mods, int clicks = 1)
{
    // One time serves as both event time and press time, so no test depends on how long a button
    // was held.
    const auto now = juce::Time::getCurrentTime();
    // The target is both the event component and the originator, so both points are local to it.
    // The handlers are then called directly with the event, without a window or real mouse input.
    // The last argument, the "was dragged" flag, stays false even for drags.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, down, now, clicks, false);
}

} // namespace

// Holds the recording owner and keeps the process-wide state, the mouse filter and the shared
// drawing resources, from leaking between tests.
class ControlThumbs : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The filter is one shared instance, so an event left waiting by an earlier test could
        // otherwise be delivered in this one.
        VMouseMoveEventFilter::VgetInstance()->VcancelPendingEvent();
    }

    void TearDown() override
    {
        // Drops what the test left waiting before the resources and the data folder go away.
        VMouseMoveEventFilter::VgetInstance()->VcancelPendingEvent();
        // Runs after each test, including those that never called VbuildSharedDrawingResources.
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    /** A slider thumb of the type on the owner, 40 x 40 at (10, 10). */
    std::unique_ptr<VControlSliderThumb> slider (int type, bool nonControllable = false)
    {
        // The owner is passed as the receiver of the calls; being its child component is a
        // separate step below.
        auto thumb = std::make_unique<VControlSliderThumb> (type, &owner, nonControllable);
        thumb->VsetSize (40, 40);
        thumb->VsetPosition (10, 10);
        // Adding a child does not hand over ownership: the test holds the thumb, and its
        // destructor takes it out of the owner. Thumbs made by several calls lie on top of each
        // other, the latest in front.
        owner.addAndMakeVisible (*thumb);
        return thumb;
    }

    // A fixture member outlives the locals of the test body, so the thumbs' pointer to it stays
    // valid until they are gone.
    RecordingThumbOwner owner;
};

//==============================================================================
TEST_F (ControlThumbs, EachSliderTypeHasItsCursorAndBufferingAndUnknownTypesAreLogged)
{
    struct Row { int type; juce::MouseCursor::StandardCursorType cursor; bool buffered; };
    // Types 9, 10, 11 and 20 are the ones drawn without a cached image; the cursor does not follow
    // from that, as 7 and 9 share one.
    const Row rows[] = {
        { 7, juce::MouseCursor::UpDownResizeCursor, true },     { 8, juce::MouseCursor::LeftRightResizeCursor, true },
        { 9, juce::MouseCursor::UpDownResizeCursor, false },    { 10, juce::MouseCursor::UpDownResizeCursor, false },
        { 11, juce::MouseCursor::LeftRightResizeCursor, false }, { 12, juce::MouseCursor::PointingHandCursor, true },
        { 13, juce::MouseCursor::PointingHandCursor, true },    { 14, juce::MouseCursor::PointingHandCursor, true },
        { 16, juce::MouseCursor::PointingHandCursor, true },    { 18, juce::MouseCursor::UpDownResizeCursor, true },
        { 19, juce::MouseCursor::LeftRightResizeCursor, true }, { 20, juce::MouseCursor::UpDownResizeCursor, false },
    };
    for (const auto& row : rows)
    {
        auto thumb = slider (row.type);
        EXPECT_TRUE (thumb->getMouseCursor() == juce::MouseCursor (row.cursor)) << row.type;
        // JUCE creates the cached image object when setBufferedToImage (true) is called, so its
        // presence shows the setting without painting anything.
        EXPECT_EQ (thumb->getCachedComponentImage() != nullptr, row.buffered) << row.type;
        EXPECT_EQ (thumb->getBounds(), juce::Rectangle<int> (10, 10, 40, 40)) << row.type;
    }

    // Capturing starts only here, so the list below holds just what the invalid constructors log.
    VLogCapture log;
    // The numbers lie below, between and above the valid types. Each constructor must log exactly
    // once and still leave an object that can be destroyed.
    for (int type : { 6, 17, 21 })
        VControlSliderThumb thumb (type, &owner, false);
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VControlSliderThumb->VControlSliderThumb: Invalid thumb type!",
                                                  "VControlSliderThumb->VControlSliderThumb: Invalid thumb type!",
                                                  "VControlSliderThumb->VControlSliderThumb: Invalid thumb type!" }));
}

TEST_F (ControlThumbs, ANonControllableThumbShowsTheStopCursorUntilItIsControllableAgain)
{
    // Must come before the thumb is made: the stop cursor lives in the shared resources, and the
    // checks below dereference its pointer.
    VbuildSharedDrawingResources();
    ASSERT_NE (VSharedDrawingResources::VgetStopCursor(), nullptr);
    auto thumb = slider (VControlSliderThumb::verticalFader, true);
    EXPECT_TRUE (thumb->getMouseCursor() == *VSharedDrawingResources::VgetStopCursor());

    // A press does nothing: no action, no filter, no overlay.
    thumb->mouseDown (thumbEvent (*thumb, { 5, 5 }, { 5, 5 }, thumbLeft));
    // Moves 20 pixels down, which a controllable thumb would report as a drag.
    thumb->mouseDrag (thumbEvent (*thumb, { 5, 25 }, { 5, 5 }, thumbLeft));
    thumb->mouseUp (thumbEvent (*thumb, { 5, 25 }, { 5, 5 }, thumbLeft));
    EXPECT_TRUE (owner.calls.empty());
    EXPECT_FALSE (thumb->VisPressed());

    // The type's own cursor has to come back, not a default one, so the thumb must still know its
    // type's cursor after showing the stop cursor.
    thumb->VsetNonControllable (false);
    EXPECT_TRUE (thumb->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    thumb->VsetNonControllable (true);
    EXPECT_TRUE (thumb->getMouseCursor() == *VSharedDrawingResources::VgetStopCursor());
}

TEST_F (ControlThumbs, TheClickCountSetsTheSpeedDivisorAndTheLevelLineIsEightTimesSlower)
{
    struct Row { int type; int clicks; int divisor; };
    // One, two and three clicks give 1, 8 and 16. Type 10 multiplies that by 8, so a single click
    // gives 8 and a double click 8 x 8 = 64.
    const Row rows[] = { { 9, 1, 1 }, { 9, 2, 8 }, { 9, 3, 16 }, { 7, 2, 8 }, { 10, 1, 8 }, { 10, 2, 64 } };
    for (const auto& row : rows)
    {
        owner.calls.clear();
        auto thumb = slider (row.type);
        thumb->mouseDown (thumbEvent (*thumb, { 20, 20 }, { 20, 20 }, thumbLeft, row.clicks));
        EXPECT_EQ (thumb->VgetSpeedDivisor(), row.divisor) << row.type << " x" << row.clicks;
        // 64 pixels down divides exactly by each divisor in the table: three clicks on type 9 give
        // 64 / 16 = 4, two clicks on type 10 give 64 / 64 = 1.
        thumb->mouseDrag (thumbEvent (*thumb, { 20, 84 }, { 20, 20 }, thumbLeft, row.clicks));
        // The press is calls[0] and the drag calls[1]. The first drag of a gesture passes the
        // filter at once, so no delivery is needed; the assert guards the index below.
        ASSERT_EQ (owner.calls.size(), 2u);
        EXPECT_EQ (owner.calls[1], (ThumbCall { "thumb", row.type, 2, 0.0, 64.0 / row.divisor })) << row.type;
        thumb->mouseUp (thumbEvent (*thumb, { 20, 84 }, { 20, 20 }, thumbLeft, row.clicks));
        // The release puts the divisor back to 1, so a slow gesture does not slow the next one.
        EXPECT_EQ (thumb->VgetSpeedDivisor(), 1);
    }
}

TEST_F (ControlThumbs, ADoubleClickDragOnAKnobIsEightTimesSlowerCoalescedAndShowsTheRedOverlay)
{
    auto thumb = slider (VControlSliderThumb::roundKnob);
    auto* filter = VMouseMoveEventFilter::VgetInstance();

    // The click count of the press picks the divisor, here 8 for two clicks.
    thumb->mouseDown (thumbEvent (*thumb, { 20, 20 }, { 20, 20 }, thumbLeft, 2));
    EXPECT_TRUE (thumb->VisPressed());
    // The divisor is 8, so the overlay is the fainter of the two reds.
    EXPECT_EQ (VControlSliderThumb::VpressedColourForDivisor (thumb->VgetSpeedDivisor()).getARGB(), 0x4cff0000u);
    // Only the overlay covers the top edge of the circle: the knob's own ellipse starts at 2.
    auto image = VViewRenderHarness::Vrender (*thumb);
    EXPECT_TRUE (sameTranslucent (VViewRenderHarness::Vargb (image, 20, 1), 0x4cff0000u));

    // The first drag acts at once, the next waits in the filter for the newest.
    thumb->mouseDrag (thumbEvent (*thumb, { 20.0f, 36.0f }, { 20, 20 }, thumbLeft, 2));
    // This position is never reported: the next drag replaces it in the filter before delivery.
    thumb->mouseDrag (thumbEvent (*thumb, { 20.0f, 60.4f }, { 20, 20 }, thumbLeft, 2));
    thumb->mouseDrag (thumbEvent (*thumb, { 20.0f, 68.0f }, { 20, 20 }, thumbLeft, 2));
    EXPECT_TRUE (filter->VisEventPending());
    // Delivered by hand, so the test needs no running message loop and no waiting.
    filter->VdeliverPendingEvent();
    // Distances count from the press, not from the previous drag: (36 - 20) / 8 = 2, then (68 -
    // 20) / 8 = 6. The thumb actions are 0 for the press and 2 for a drag.
    const std::vector<ThumbCall> expected { { "thumb", 9, 0, 0, 0 }, { "thumb", 9, 2, 0, 2 }, { "thumb", 9, 2, 0, 6 } };
    EXPECT_EQ (owner.calls, expected);

    // The release drops what still waits, reports the end and leaves the filter.
    thumb->mouseDrag (thumbEvent (*thumb, { 20.0f, 76.0f }, { 20, 20 }, thumbLeft, 2));
    // The waiting drag would have been (76 - 20) / 8 = 7. It is dropped, so the last drag the
    // owner saw stays 6.
    thumb->mouseUp (thumbEvent (*thumb, { 20.0f, 76.0f }, { 20, 20 }, thumbLeft, 2));
    EXPECT_FALSE (filter->VisEventPending());
    EXPECT_EQ (owner.calls.back(), (ThumbCall { "thumb", 9, 1, 0, 0 }));
    EXPECT_FALSE (thumb->VisPressed());
    // Posts straight to the filter to show that the thumb no longer listens after its release.
    filter->VpostMouseEvent (VControlSliderThumb::dragEventKind, 0, 80, 0, 0);
    filter->VdeliverPendingEvent();
    // Four calls in all: the press, two drags and the release.
    EXPECT_EQ (owner.calls.size(), 4u);

    image = VViewRenderHarness::Vrender (*thumb);
    // With the overlay gone the pixel is fully transparent again, which also confirms that the
    // knob itself does not reach this row.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 20, 1), 0u);
}

TEST_F (ControlThumbs, PressedOverlaysTellTheSpeed)
{
    // Normal speed is pink; the two slower speeds share one red and differ only in alpha, 0x4c for
    // 8 and 0x80 for 16.
    EXPECT_EQ (VControlSliderThumb::VpressedColourForDivisor (1).getARGB(), 0x66ffc0cbu);
    EXPECT_EQ (VControlSliderThumb::VpressedColourForDivisor (8).getARGB(), 0x4cff0000u);
    EXPECT_EQ (VControlSliderThumb::VpressedColourForDivisor (16).getARGB(), 0x80ff0000u);

    // The compact dial shows its level only while pressed.
    auto bar = slider (VControlSliderThumb::compactBar);
    // Half of the 40 pixel width puts the end of the level at x = 20, so 19 is the last painted
    // column and 21 is safely past it.
    bar->VsetFraction (0.5f);
    // Nothing at all is painted at rest, even though the fraction is already set.
    EXPECT_EQ (VViewRenderHarness::VcountPainted (VViewRenderHarness::Vrender (*bar)), 0);
    // A single click gives divisor 1, hence the pink expected below.
    bar->mouseDown (thumbEvent (*bar, { 5, 5 }, { 5, 5 }, thumbLeft));
    auto image = VViewRenderHarness::Vrender (*bar);
    EXPECT_TRUE (sameTranslucent (VViewRenderHarness::Vargb (image, 19, 20), 0x66ffc0cbu));
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 21, 20), 0u);
}

TEST_F (ControlThumbs, TheKnobPointerSweepsFromLowerLeftToLowerRight)
{
    auto knob = slider (VControlSliderThumb::roundKnob);
    // r = 16: the fraction 0 puts the 8 x 8 dot at (27, 27), 1 at (4, 27), 0.5 at (16, 0).
    struct Row { float fraction; int x, y; };
    // Each sample is the middle of the dot, 4 pixels in from its corner: (27, 27) gives (31, 31),
    // (4, 27) gives (8, 31) and (16, 0) gives (20, 4).
    for (const auto& row : { Row { 0.0f, 31, 31 }, Row { 1.0f, 8, 31 }, Row { 0.5f, 20, 4 } })
    {
        knob->VsetFraction (row.fraction);
        const auto image = VViewRenderHarness::Vrender (*knob);
        // The green is opaque, so it survives premultiplication unchanged and can be compared
        // exactly.
        EXPECT_EQ (VViewRenderHarness::Vargb (image, row.x, row.y), 0xff008000u) << row.fraction;
    }
}

TEST_F (ControlThumbs, ARoundKnobIgnoresItsCornersAndAFaderTakesThemAll)
{
    auto knob = slider (VControlSliderThumb::roundKnob);
    auto custom = slider (VControlSliderThumb::customRoundKnob);
    auto fader = slider (VControlSliderThumb::verticalFader);
    for (auto* round : { knob.get(), custom.get() })
    {
        EXPECT_TRUE (round->hitTest (20, 20));
        // 19 pixels from the centre (20, 20), just inside the radius of 20.
        EXPECT_TRUE (round->hitTest (20, 1));
        // About 25.5 pixels from the centre, so outside the circle though inside the bounds; (38,
        // 37) is about 24.8 away.
        EXPECT_FALSE (round->hitTest (2, 2));
        EXPECT_FALSE (round->hitTest (38, 37));
    }
    EXPECT_TRUE (fader->hitTest (1, 1));
    EXPECT_TRUE (fader->hitTest (39, 39));
    // Through the toolkit: a corner of the knobs reaches the owner view beneath.
    fader->VsetPosition (100, 100);
    // Owner point (12, 12) is (2, 2) in both knobs, which lie stacked at (10, 10). The fader was
    // added last and takes its corners, so it had to be moved away first.
    EXPECT_EQ (owner.getComponentAt (12, 12), &owner);
    // Both knobs accept their centre; the custom one was added later and is in front.
    EXPECT_EQ (owner.getComponentAt (30, 30), custom.get());
    EXPECT_EQ (owner.getComponentAt (101, 101), fader.get());
}

TEST_F (ControlThumbs, ControlKeyGesturesGoToTheOwnersEditingNotToTheValue)
{
    auto knob = slider (VControlSliderThumb::roundKnob);
    // A double click, which without the control key would set the divisor to 8; the checks below
    // show that it stays 1.
    knob->mouseDown (thumbEvent (*knob, { 20, 20 }, { 20, 20 }, thumbLeftCtrl, 2));
    knob->mouseDrag (thumbEvent (*knob, { 20, 40 }, { 20, 20 }, thumbLeftCtrl, 2));
    knob->mouseUp (thumbEvent (*knob, { 20, 40 }, { 20, 20 }, thumbLeftCtrl, 2));
    // Press, drag and release arrive as kinds 1, 3 and 0, with no "thumb" call among them.
    const std::vector<ThumbCall> expected { { "child", 0, 1, 0, 0 }, { "child", 0, 3, 0, 0 }, { "child", 0, 0, 0, 0 } };
    EXPECT_EQ (owner.calls, expected);
    EXPECT_FALSE (knob->VisPressed());
    EXPECT_EQ (knob->VgetSpeedDivisor(), 1);

    // Another button neither.
    owner.calls.clear();
    // The right button reaches neither slot of the owner.
    knob->mouseDown (thumbEvent (*knob, { 20, 20 }, { 20, 20 }, thumbRight));
    knob->mouseUp (thumbEvent (*knob, { 20, 20 }, { 20, 20 }, thumbRight));
    EXPECT_TRUE (owner.calls.empty());
}

TEST_F (ControlThumbs, TheButtonsDrawTheirTrianglesAndScaleTextsAndTheLevelLineItsBar)
{
    auto up = slider (VControlSliderThumb::upButton);
    auto down = slider (VControlSliderThumb::downButton);
    up->VsetSize (30, 20);
    down->VsetSize (30, 20);
    // A margin of 5 on each side of 30 x 20 leaves 20 x 10.
    EXPECT_EQ (up->VgetTrianglePath().getBounds(), juce::Rectangle<float> (5, 5, 20, 10));
    // The upward triangle has its tip at the top middle, so (15, 6) is inside and the upper left
    // corner is not.
    EXPECT_TRUE (up->VgetTrianglePath().contains (15, 6) && ! up->VgetTrianglePath().contains (6, 6));
    // The downward one has its broad edge at the top, so the upper left is inside and the lower
    // left is not.
    EXPECT_TRUE (down->VgetTrianglePath().contains (6, 6) && ! down->VgetTrianglePath().contains (6, 14));

    auto scale = slider (VControlSliderThumb::scaleFive);
    scale->VsetSize (60, 20);
    scale->VsetPosition (0, 0);
    // The sample lies near the left end at half height. It is black at rest and turns dark slate
    // grey once selected.
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*scale), 3, 10), 0xff000000u);
    scale->VsetSelected (true);
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*scale), 3, 10), 0xff2f4f4fu);

    auto line = slider (VControlSliderThumb::levelLine);
    // The bar is placed from the top, so the fraction counts as 1 - 0.25 = 0.75 and a larger
    // fraction lies higher.
    line->VsetFraction (0.25f);
    const auto image = VViewRenderHarness::Vrender (*line);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 20, 28), 0xff008000u); // trunc (0.75 x 38) = 28
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 20, 27), 0u);
    // Rows 27 and 30 are clear, so the bar covers two rows at most.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 20, 30), 0u);
}

//==============================================================================
TEST_F (ControlThumbs, SelectThumbsFillByKindAndOnlyTheOnlineCoverSwallowsTheMouse)
{
    struct Row { int kind; juce::uint32 fill; std::vector<int> forwarded; };
    // Kind 0 forwards nothing. The others forward press, drag, release and double click as 1, 3, 0
    // and 2, in the order the gestures are made below. A fill of 0 means nothing is painted.
    const Row rows[] = { { 0, 0xb2ffffffu, {} }, { 1, 0x4cffa500u, { 1, 3, 0, 2 } }, { 2, 0u, { 1, 3, 0, 2 } } };
    for (const auto& row : rows)
    {
        owner.calls.clear();
        // Lives for one pass only; its destructor takes it out of the owner, so the next cover is
        // not stacked on it.
        VControlSelectThumb cover (row.kind, &owner);
        cover.VsetSize (50, 30);
        owner.addAndMakeVisible (cover);
        EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (0, 0, 50, 30));
        EXPECT_TRUE (cover.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor));
        // (49, 29) is the last pixel of the 50 x 30 cover, so the fill has to reach the far edges.
        EXPECT_TRUE (sameTranslucent (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (cover), 49, 29), row.fill)) << row.kind;
        // Each kind is found under the pointer, also the one that paints nothing and the one that
        // forwards nothing.
        EXPECT_EQ (owner.getComponentAt (25, 15), &cover);

        cover.mouseDown (thumbEvent (cover, { 5, 5 }, { 5, 5 }, thumbLeft));
        cover.mouseDrag (thumbEvent (cover, { 9, 5 }, { 5, 5 }, thumbLeft));
        cover.mouseUp (thumbEvent (cover, { 9, 5 }, { 5, 5 }, thumbLeft));
        cover.mouseDoubleClick (thumbEvent (cover, { 9, 5 }, { 9, 5 }, thumbLeft, 2));
        // Only the kinds are compared; the recorder stores them as the action.
        std::vector<int> kinds;
        for (const auto& call : owner.calls)
            kinds.push_back (call.action);
        EXPECT_EQ (kinds, row.forwarded) << row.kind;
    }

    VControlSelectThumb editing (VControlSelectThumb::editingCover, &owner);
    editing.VsetSize (20, 20);
    // The highlight replaces the kind's usual fill with a translucent green.
    editing.VsetDropHighlight (true);
    EXPECT_TRUE (sameTranslucent (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (editing), 10, 10), 0xb2008000u));
    // Not over a control view: never interested.
    juce::DragAndDropTarget::SourceDetails details (juce::var(), nullptr, {});
    EXPECT_FALSE (editing.isInterestedInDragSource (details));
}

//==============================================================================
TEST_F (ControlThumbs, GraphHandlesTakeTheirWidthsLabelsAndCursorsByType)
{
    RecordingGraphOwner graph;
    struct Row { int type; int activeWidth; juce::MouseCursor::StandardCursorType cursor; };
    const Row rows[] = { { 0, 42, juce::MouseCursor::UpDownResizeCursor }, { 1, 42, juce::MouseCursor::LeftRightResizeCursor },
                         { 2, 42, juce::MouseCursor::UpDownLeftRightResizeCursor },
                         { 3, 200, juce::MouseCursor::UpDownLeftRightResizeCursor },
                         { 4, 200, juce::MouseCursor::LeftRightResizeCursor }, { 5, 200, juce::MouseCursor::LeftRightResizeCursor } };
    for (const auto& row : rows)
    {
        // With the last two arguments 0 and 2 the label is not checked here; the rows are about
        // size and cursor.
        VControlGraphThumb thumb (row.type, &graph, false, 0, 2);
        EXPECT_TRUE (thumb.getMouseCursor() == juce::MouseCursor (row.cursor)) << row.type;
        thumb.VsetCentre (300, 100);
        EXPECT_EQ (thumb.getBounds(), juce::Rectangle<int> (280, 80, 40, 40));
        thumb.VsetActive (true);
        // Activation widens the handle around the same centre and keeps its height: width 42
        // starts at 300 - 21 = 279, width 200 at 300 - 100 = 200.
        EXPECT_EQ (thumb.getBounds(), juce::Rectangle<int> (300 - row.activeWidth / 2, 80, row.activeWidth, 40)) << row.type;
        thumb.VsetActive (false);
        // Going inactive has to restore the 40 x 40 square exactly, or the handle would drift with
        // each switch.
        EXPECT_EQ (thumb.getBounds(), juce::Rectangle<int> (280, 80, 40, 40));
    }

    // The fourth argument decides first: 5 gives "HP" and 6 gives "LP". For 1 the label is the
    // zero-based last argument plus one, so 3 shows as "4".
    EXPECT_EQ (VControlGraphThumb (2, &graph, false, 5, 0).VgetLabel(), "HP");
    EXPECT_EQ (VControlGraphThumb (2, &graph, false, 6, 0).VgetLabel(), "LP");
    EXPECT_EQ (VControlGraphThumb (2, &graph, false, 1, 3).VgetLabel(), "4");

    VLogCapture log;
    VControlGraphThumb invalid (6, &graph, false, 0, 0);
    EXPECT_EQ (log.errors(), juce::StringArray ("VControlGraphThumb->VControlGraphThumb: Invalid thumb type!"));
}

TEST_F (ControlThumbs, AnActiveBandwidthHandlePulledFiftyFivePixelsOutwardReportsSideValueOne)
{
    RecordingGraphOwner graph;
    VControlGraphThumb thumb (VControlGraphThumb::frequencyGainAndBandwidth, &graph, false, 0, 0);
    thumb.VsetCentre (300, 100);
    thumb.VsetActive (true);
    thumb.VsetSideValue (0.0);
    // The offset starts at 30 and grows by 55 for each whole side value, so 0.5 gives 30 + 27.5,
    // cut to 57.
    EXPECT_EQ (thumb.VgetSideOffset(), 30);
    thumb.VsetSideValue (0.5);
    EXPECT_EQ (thumb.VgetSideOffset(), 57); // trunc (57.5)
    thumb.VsetSideValue (0.0);

    // Local centre (100, 20): the right handle at (130, 20), the left at (70, 20).
    EXPECT_TRUE (thumb.hitTest (130, 20) && thumb.hitTest (70, 20) && thumb.hitTest (100, 20));
    // Inside the 200 pixel bounds but away from all three handles, so the wide component does not
    // take the mouse there.
    EXPECT_FALSE (thumb.hitTest (10, 20));

    struct Row { float pressX; float dragX; double value; bool right; };
    // Outward travel divided by 55 gives the value: 130 to 185 and 70 to 15 are both 55 pixels,
    // hence 1. Pulling inward would go negative and stops at 0; 19870 / 55 is about 361 and stops
    // at 100.
    const Row rows[] = { { 130, 185, 1.0, true }, { 70, 15, 1.0, false }, { 130, 100, 0.0, true }, { 130, 20000, 100.0, true } };
    for (const auto& row : rows)
    {
        graph.calls.clear();
        thumb.mouseDown (thumbEvent (thumb, { row.pressX, 20 }, { row.pressX, 20 }, thumbLeft));
        EXPECT_TRUE (thumb.VisSideDrag());
        EXPECT_EQ (thumb.VisRightSide(), row.right);
        thumb.mouseDrag (thumbEvent (thumb, { row.dragX, 20 }, { row.pressX, 20 }, thumbLeft));
        thumb.mouseUp (thumbEvent (thumb, { row.dragX, 20 }, { row.pressX, 20 }, thumbLeft));
        // A press on a side handle reports nothing by itself, so the list starts with the value
        // and ends with graph action 1, the release.
        const std::vector<ThumbCall> expected { { "side", 3, 0, row.value, 0 }, { "graph", 3, 1, 0, 0 } };
        EXPECT_EQ (graph.calls, expected) << row.pressX << " -> " << row.dragX;
        EXPECT_FALSE (thumb.VisSideDrag());
    }
    // 440 pixels at divisor 8 count as 55, so the slowed drag gives the same value as 55 pixels at
    // full speed.
    EXPECT_DOUBLE_EQ (VControlGraphThumb::VsideValueForDrag (440.0, 8, true, 30), 1.0);
}

TEST_F (ControlThumbs, TheCentreHandleReportsItsOriginAndSlowedCoalescedDrags)
{
    RecordingGraphOwner graph;
    VControlGraphThumb thumb (VControlGraphThumb::frequencyAndGain, &graph, false, 0, 0);
    thumb.VsetCentre (300, 100);
    thumb.VsetActive (true);
    auto* filter = VMouseMoveEventFilter::VgetInstance();

    // (21, 20) is the middle of the active 42 x 40 handle. Two clicks set the divisor to 8.
    thumb.mouseDown (thumbEvent (thumb, { 21, 20 }, { 21, 20 }, thumbLeft, 2));
    thumb.mouseDrag (thumbEvent (thumb, { 37, 20 }, { 21, 20 }, thumbLeft, 2));
    thumb.mouseDrag (thumbEvent (thumb, { 53, 12 }, { 21, 20 }, thumbLeft, 2));
    // Must come before the release, so that the waiting drag is reported ahead of the end.
    filter->VdeliverPendingEvent();
    thumb.mouseUp (thumbEvent (thumb, { 53, 12 }, { 21, 20 }, thumbLeft, 2));
    // The press carries the centre (300, 100) in the owner's coordinates. The drags follow as (16,
    // 0) / 8 = (2, 0) and (32, -8) / 8 = (4, -1), both counted from the press.
    const std::vector<ThumbCall> expected { { "graph", 2, 0, 300, 100 }, { "graph", 2, 2, 2, 0 }, { "graph", 2, 2, 4, -1 },
                                            { "graph", 2, 1, 0, 0 } };
    EXPECT_EQ (graph.calls, expected);

    // Inactive: the small dot answers within half its height of the centre only.
    thumb.VsetActive (false);
    // 19 pixels from the centre (20, 20), within half the height; (1, 1) is about 27 away.
    EXPECT_TRUE (thumb.hitTest (20, 1));
    EXPECT_FALSE (thumb.hitTest (1, 1));

    // A non-controllable handle moves nothing.
    graph.calls.clear();
    VControlGraphThumb fixed (VControlGraphThumb::frequencyAndGain, &graph, true, 0, 0);
    fixed.VsetActive (true);
    fixed.mouseDown (thumbEvent (fixed, { 21, 20 }, { 21, 20 }, thumbLeft));
    fixed.mouseDrag (thumbEvent (fixed, { 40, 20 }, { 21, 20 }, thumbLeft));
    fixed.mouseUp (thumbEvent (fixed, { 40, 20 }, { 21, 20 }, thumbLeft));
    // Neither the press nor the release is reported, so the owner never sees a gesture begin.
    EXPECT_TRUE (graph.calls.empty());
}

//==============================================================================
TEST_F (ControlThumbs, TheOptionBoxHandsControlKeyGesturesToItsOwner)
{
    VControlComboBox box (&owner);
    owner.addAndMakeVisible (box);
    box.setBounds (0, 0, 80, 20);
    box.addItem ("One", 1);
    box.setEnabled (false); // a plain press then opens nothing

    // Without the control key the owner hears nothing.
    box.mouseDown (thumbEvent (box, { 5, 5 }, { 5, 5 }, thumbLeft));
    EXPECT_TRUE (owner.calls.empty());
    box.mouseDown (thumbEvent (box, { 5, 5 }, { 5, 5 }, thumbLeftCtrl));
    box.mouseDrag (thumbEvent (box, { 9, 5 }, { 5, 5 }, thumbLeftCtrl));
    box.mouseUp (thumbEvent (box, { 9, 5 }, { 5, 5 }, thumbLeftCtrl));
    // The same kinds as for a control-key gesture on a slider thumb: 1, 3 and 0.
    const std::vector<ThumbCall> expected { { "child", 0, 1, 0, 0 }, { "child", 0, 3, 0, 0 }, { "child", 0, 0, 0, 0 } };
    EXPECT_EQ (owner.calls, expected);
    EXPECT_FALSE (box.isPopupActive());
}
