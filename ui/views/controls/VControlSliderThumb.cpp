/*
 * Draws one part of a value control in the look of its type and turns left-button gestures on it
 * into press, drag and release actions for the owner. The type, fixed at construction, picks
 * cursor, buffering, painting and hit area. A press joins the shared mouse-move filter and sets a
 * speed divisor; the first drag goes straight to the owner, later ones come back through the
 * filter, and the release leaves it. The value stays with the owner, which hands in a fraction for
 * painting.
 */
#include "ui/views/controls/VControlSliderThumb.h"

#include "core/VLog.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"

#include <cmath>

namespace
{
const juce::Colour sliderThumbDarkGrey { 0xff555555 };
const juce::Colour sliderThumbSlateGrey { 0xff2f4f4f };
const juce::Colour sliderThumbGreen { 0xff008000 };
const juce::Colour sliderThumbPink { 0xffffc0cb };
const juce::Colour sliderThumbRed { 0xffff0000 };

void fillSliderThumbRounded (juce::Graphics& g, int x, int y, int w, int h, float corner)
{
    g.fillRoundedRectangle ((float) x, (float) y, (float) w, (float) h, corner);
}
} // namespace

VControlSliderThumb::VControlSliderThumb (int type, VGUISizableComponent* ownerView, bool nonControllableFlag)
    : thumbType (type), owner (ownerView), nonControllable (nonControllableFlag)
{
    // Everything visible comes from this class's own paint, so the inherited rectangle serves for
    // placement alone and its fill and stroke are switched off.
    setFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeThickness (0.0f);
    setInterceptsMouseClicks (true, false);
    setPaintingIsUnclipped (false);

    if (! VisValidType (thumbType))
    {
        VUtility::VlogMessage (1, "VControlSliderThumb->VControlSliderThumb: Invalid thumb type!");
        return;
    }

    if (nonControllable)
    {
        if (auto* stop = VSharedDrawingResources::VgetStopCursor())
            setMouseCursor (*stop);
    }
    else
    {
        setMouseCursor (juce::MouseCursor (VcursorForType (thumbType)));
    }

    // The types buffered here paint without valueFraction, so their cached image stays right until
    // a repaint. The knobs, the level line and the compact bar depend on the fraction and are left
    // unbuffered.
    switch (thumbType)
    {
        case verticalFader: case horizontalFader: case upButton: case downButton:
        case scaleOne: case scaleFive: case scaleTen: case customVerticalFader: case customHorizontalFader:
            setBufferedToImage (true);
            break;
        default:
            break;
    }
    if (thumbType == upButton || thumbType == downButton)
        vrebuildTriangle();
}

VControlSliderThumb::~VControlSliderThumb()
{
    // Covers a thumb deleted between press and release; the filter would otherwise keep a pointer
    // to a dead listener.
    vleaveFilter();
}

bool VControlSliderThumb::VisValidType (int type) noexcept
{
    return (type >= verticalFader && type <= scaleTen) || (type >= customVerticalFader && type <= customRoundKnob);
}

juce::MouseCursor::StandardCursorType VControlSliderThumb::VcursorForType (int type) noexcept
{
    switch (type)
    {
        case verticalFader: case roundKnob: case levelLine: case customVerticalFader: case customRoundKnob:
            return juce::MouseCursor::UpDownResizeCursor;
        case horizontalFader: case compactBar: case customHorizontalFader:
            return juce::MouseCursor::LeftRightResizeCursor;
        case upButton: case downButton: case scaleOne: case scaleFive: case scaleTen:
            return juce::MouseCursor::PointingHandCursor;
        default:
            return juce::MouseCursor::NormalCursor;
    }
}

juce::Colour VControlSliderThumb::VpressedColourForDivisor (int divisor)
{
    // A single click on the level line already gives a divisor of 8, so it shows the light red and
    // not pink.
    if (divisor <= 1)
        return VViewMath::VwithAlpha (sliderThumbPink, 0.4f);
    return VViewMath::VwithAlpha (sliderThumbRed, divisor <= 8 ? 0.3f : 0.5f);
}

//==============================================================================
void VControlSliderThumb::VsetSize (int newWidth, int newHeight)
{
    // Stores the numbers only: the component takes the new size when VsetPosition builds the
    // rectangle, so set the size first and the position after it.
    width = newWidth;
    height = newHeight;
    if (thumbType == upButton || thumbType == downButton)
        vrebuildTriangle();
}

void VControlSliderThumb::VsetPosition (int x, int y)
{
    setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height)));
}

void VControlSliderThumb::VsetSelected (bool mark)
{
    selected = mark;
    repaint();
}

void VControlSliderThumb::VsetColours (juce::Colour knob, juce::Colour rail)
{
    knobColour = knob;
    railColour = rail;
    repaint();
}

void VControlSliderThumb::VsetNonControllable (bool flag)
{
    nonControllable = flag;
    if (! VisValidType (thumbType))
    {
        VUtility::VlogMessage (1, "VControlSliderThumb->VsetNonControllable: Invalid thumb type!");
        return;
    }
    if (flag)
    {
        if (auto* stop = VSharedDrawingResources::VgetStopCursor())
            setMouseCursor (*stop);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }
    vapplyTypeCursor();
}

void VControlSliderThumb::vapplyTypeCursor()
{
    setMouseCursor (juce::MouseCursor (VcursorForType (thumbType)));
    if (thumbType == verticalFader || thumbType == horizontalFader || thumbType == customVerticalFader
        || thumbType == customHorizontalFader)
        setBufferedToImage (true);
}

void VControlSliderThumb::vrebuildTriangle()
{
    // The points keep 5 away from the edges. At 30 x 20 the up button gets (5, 15), (15, 5), (25,
    // 15) and the down button (5, 5), (25, 5), (15, 15).
    trianglePath.clear();
    const float w = (float) width, h = (float) height, half = (float) (width / 2);
    if (thumbType == upButton)
        trianglePath.addTriangle (5.0f, h - 5.0f, half, 5.0f, w - 5.0f, h - 5.0f);
    else
        trianglePath.addTriangle (5.0f, 5.0f, w - 5.0f, 5.0f, half, h - 5.0f);
}

//==============================================================================
void VControlSliderThumb::vpaintFaderCap (juce::Graphics& g, bool vertical)
{
    // The minimums keep the inner fill (w - 3 by h - 3) and the length of the white groove (w - 13
    // or h - 13) at 1 or more.
    int w = width, h = height;
    if (vertical)
    {
        w = juce::jmax (w, 14);
        h = juce::jmax (h, 4);
    }
    else
    {
        h = juce::jmax (h, 14);
        w = juce::jmax (w, 4);
    }

    // The strips at the left and top are 4 thick, but the gradient drawn over them starts at 2, so
    // 2 stay visible there against 1 at the right and bottom.
    g.setColour (sliderThumbDarkGrey);
    fillSliderThumbRounded (g, 0, 0, 4, h, 5.0f);
    fillSliderThumbRounded (g, 0, 0, w, 4, 5.0f);
    fillSliderThumbRounded (g, width - 1, 0, 1, h, 5.0f);
    fillSliderThumbRounded (g, 0, height - 1, w, 1, 5.0f);

    g.setGradientFill (juce::ColourGradient (sliderThumbSlateGrey, 0.0f, 0.0f, juce::Colours::black, (float) w, (float) h, true));
    fillSliderThumbRounded (g, 2, 2, w - 3, h - 3, 2.0f);

    // The groove lies across the direction of travel. A vertical cap of 30 x 12 gets it at x 7 and
    // y (12 - 3) / 2 = 4, 17 wide and 4 high.
    g.setColour (juce::Colours::white);
    if (vertical)
        fillSliderThumbRounded (g, 7, (height - 3) / 2, w - 13, 4, 2.0f);
    else if (height > 13)
        fillSliderThumbRounded (g, (width - 3) / 2, 7, 4, h - 13, 2.0f);
}

void VControlSliderThumb::vpaintRoundKnob (juce::Graphics& g, bool custom)
{
    // 17 is the smallest size that leaves the inner disc (size - 16) a positive diameter.
    const int d = juce::jmax (width, 17), e = juce::jmax (height, 17);
    g.setColour (custom ? railColour : sliderThumbDarkGrey);
    g.fillEllipse (2.0f, 2.0f, (float) (d - 4), (float) (e - 4));

    if (custom)
        g.setColour (knobColour);
    else
        g.setGradientFill (juce::ColourGradient (sliderThumbSlateGrey, 0.0f, 0.0f, juce::Colours::black, (float) d, (float) e, true));
    g.fillEllipse (8.0f, 8.0f, (float) (d - 16), (float) (e - 16));

    // The pointer sweeps 270 degrees: the fraction 1 at the lower left, 0 at the lower right.
    const int r = (width - 8) / 2;
    // At a width of 48, r is 20. Fraction 0.5 gives 90 degrees and puts the dot's corner at (20,
    // 0), top centre. The 8 taken off in r is the dot's own size and keeps it inside the width;
    // the sine is subtracted because y grows downwards.
    const double angle = (double) valueFraction * 1.5 * juce::MathConstants<double>::pi - juce::MathConstants<double>::pi / 4.0;
    const int px = (int) ((double) r * (1.0 + std::cos (angle)));
    const int py = (int) ((double) r * (1.0 - std::sin (angle)));
    g.setColour (sliderThumbGreen);
    g.fillEllipse ((float) px, (float) py, 8.0f, 8.0f);
}

void VControlSliderThumb::vpaintPressedOverlay (juce::Graphics& g)
{
    g.setColour (VpressedColourForDivisor (speedDivisor));
    switch (thumbType)
    {
        case roundKnob: case customRoundKnob:
            g.fillEllipse (0.0f, 0.0f, (float) width, (float) height);
            break;
        // This is all the compact bar paints, so its filled part shows only while pressed. At 200
        // wide, a fraction of 0.25 covers 50.
        case compactBar:
            g.fillRect (0, 0, (int) ((float) width * valueFraction), height);
            break;
        default:
            fillSliderThumbRounded (g, 0, 0, width, height, 2.0f);
            break;
    }
}

void VControlSliderThumb::paint (juce::Graphics& g)
{
    switch (thumbType)
    {
        case verticalFader:
            vpaintFaderCap (g, true);
            break;
        case horizontalFader:
            if (height <= 0)
                return;
            vpaintFaderCap (g, false);
            break;
        case roundKnob:
            vpaintRoundKnob (g, false);
            break;
        case customRoundKnob:
            vpaintRoundKnob (g, true);
            break;
        case levelLine:
            g.setColour (sliderThumbGreen);
            // The line is 2 high and so travels over height - 2. At a height of 102, fraction 0.75
            // puts it at y 25 and fraction 0 at y 100, on the last two rows.
            g.fillRect (0, (int) ((1.0f - valueFraction) * (float) (height - 2)), juce::jmax (width, 1), 2);
            break;
        case compactBar:
            break;
        case upButton: case downButton:
            g.setColour (sliderThumbSlateGrey);
            g.fillPath (trianglePath);
            break;
        case scaleOne: case scaleFive: case scaleTen:
        {
            const int w = juce::jmax (width, 1), h = juce::jmax (height, 1);
            g.setColour (selected ? sliderThumbSlateGrey : juce::Colours::black);
            fillSliderThumbRounded (g, 0, 0, w, h, 2.0f);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font ((float) juce::jmax (1, height - 3)));
            const char* text = thumbType == scaleOne ? "1x" : (thumbType == scaleFive ? "5x" : "10x");
            g.drawText (text, 0, 0, w, h, juce::Justification::centred, true);
            break;
        }
        case customVerticalFader: case customHorizontalFader:
            g.setColour (knobColour);
            fillSliderThumbRounded (g, 0, 0, juce::jmax (width, 3), juce::jmax (height, 3), 6.0f);
            g.setColour (railColour);
            g.drawRoundedRectangle (1.0f, 1.0f, (float) (width - 2), (float) (height - 2), 6.0f, 1.0f);
            break;
        default:
            VUtility::VlogMessage (1, "VControlSliderThumb->paint: Invalid thumb type!");
            return;
    }

    if (pressed)
        vpaintPressedOverlay (g);
}

//==============================================================================
bool VControlSliderThumb::hitTest (int x, int y)
{
    if (thumbType != roundKnob && thumbType != customRoundKnob)
        return true;
    // A miss lets the click fall to what lies beneath the corner. On a 40 x 40 knob the point (2,
    // 2) is 18 off on both axes, and 648 exceeds 400, so it misses.
    const double radius = (double) width / 2.0;
    const double dx = (double) x - radius, dy = (double) y - (double) height / 2.0;
    return dx * dx + dy * dy <= radius * radius;
}

juce::MouseEvent VControlSliderThumb::vforOwner (const juce::MouseEvent& event) const
{
    return event.getEventRelativeTo (owner);
}

void VControlSliderThumb::vleaveFilter()
{
    if (! inFilter)
        return;
    inFilter = false;
    VMouseMoveEventFilter::VgetInstance()->VremoveListener (this);
}

void VControlSliderThumb::vsendDrag (double dx, double dy)
{
    // The divisor is at least 1, so the division is defined. A drag of 40 after a double click
    // reaches the owner as 5.
    if (owner != nullptr)
        owner->VperformThumbAction (thumbType, 2, dx / (double) speedDivisor, dy / (double) speedDivisor, 0);
}

void VControlSliderThumb::mouseDown (const juce::MouseEvent& event)
{
    if (! nonControllable)
    {
        const int clicks = event.getNumberOfClicks();
        // One click gives 1, two give 8, three give 16; the level line turns these into 8, 64 and
        // 128.
        speedDivisor = clicks <= 1 ? 1 : 8 * (clicks - 1);
        if (thumbType == levelLine)
            speedDivisor *= 8;
    }

    // Tested before nonControllable, so a locked thumb still passes control-clicks to the owner.
    if (event.mods.isCtrlDown())
    {
        if (owner != nullptr)
            owner->VhandleChildMouseEvent (1, vforOwner (event));
        return;
    }
    if (nonControllable || owner == nullptr || ! event.mods.isLeftButtonDown())
        return;

    VMouseMoveEventFilter::VgetInstance()->VaddListener (this);
    inFilter = true;
    pressed = true;
    firstDrag = true;
    repaint();
    // Last: the owner may rebuild its thumbs while it acts.
    owner->VperformThumbAction (thumbType, 0, 0.0, 0.0, 0);
}

void VControlSliderThumb::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isCtrlDown())
    {
        if (owner != nullptr)
            owner->VhandleChildMouseEvent (3, vforOwner (event));
        return;
    }
    if (nonControllable || ! pressed || ! event.mods.isLeftButtonDown())
        return;

    const auto distance = VViewMath::VdragDistance (event);
    if (firstDrag)
    {
        // Cleared before the owner acts, so nothing in this object is touched after that call.
        firstDrag = false;
        vsendDrag (distance.x, distance.y);
        return;
    }
    // The distance is posted undivided as whole numbers; vsendDrag divides on arrival, so 3 at a
    // divisor of 8 still moves 0.375.
    VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (dragEventKind, (int) distance.x, (int) distance.y, 0, 0);
}

void VControlSliderThumb::VmouseFilterEventHandler (int kind, int a, int b, int, int)
{
    // The filter calls every listener: act only on a drag of this thumb's own press.
    if (kind != dragEventKind || nonControllable || ! pressed)
        return;
    vsendDrag ((double) a, (double) b);
}

void VControlSliderThumb::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isCtrlDown())
    {
        if (owner != nullptr)
            owner->VhandleChildMouseEvent (0, vforOwner (event));
        // mouseDown sets the divisor before its control-key test, so this path resets it too.
        speedDivisor = 1;
        return;
    }
    // JUCE still reports the released button in the modifiers of a mouse-up, so the left button
    // passes this test.
    if (nonControllable || ! event.mods.isLeftButtonDown())
        return;

    auto* filter = VMouseMoveEventFilter::VgetInstance();
    // The pending event belongs to the shared filter, so a thumb that has not joined leaves it
    // alone. Cancelling keeps a queued drag from arriving after the release.
    if (inFilter)
        filter->VcancelPendingEvent();
    vleaveFilter();
    // Remembered because the state is cleared before the owner is told. The owner may rebuild its
    // thumbs in that call, so it comes last.
    const bool wasPressed = pressed;
    pressed = false;
    firstDrag = false;
    speedDivisor = 1;
    repaint();
    if (wasPressed && owner != nullptr)
        owner->VperformThumbAction (thumbType, 1, 0.0, 0.0, 0);
}
