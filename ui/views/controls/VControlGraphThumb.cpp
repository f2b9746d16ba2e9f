/*
 * Draws a band handle and turns the mouse gestures on it into calls to the owner. A press decides
 * between a centre drag and a side drag and joins the shared mouse-move filter. The first drag
 * goes straight to `VmouseFilterEventHandler` and later ones reach it through the filter, so one
 * method does all the drag reporting. The release cancels what is pending, leaves the filter and
 * resets the gesture state. A drag does not move the handle here: its place and side value change
 * only through the setters.
 */
#include "ui/views/controls/VControlGraphThumb.h"

#include "core/VLog.h"
#include "ui/views/controls/VControlGraphThumbOwner.h"
#include "ui/views/controls/VControlSliderThumb.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"

namespace
{
const juce::Colour graphThumbLime { 0xff00ff00 };
const juce::Colour graphThumbDarkGreen { 0xff006400 };
const juce::Colour graphThumbLightGrey { 0xffd3d3d3 };

void graphThumbCircle (juce::Graphics& g, int x, int y, int diameter)
{
    g.fillEllipse ((float) x, (float) y, (float) diameter, (float) diameter);
}

void graphThumbLine (juce::Graphics& g, int x1, int y1, int x2, int y2)
{
    g.drawLine ((float) x1, (float) y1, (float) x2, (float) y2, 1.0f);
}
} // namespace

VControlGraphThumb::VControlGraphThumb (int type, VControlGraphThumbOwner* ownerView, bool nonControllableFlag, int curveNumber,
                                        juce::uint8 bandNumber)
    : thumbType (type), curve (curveNumber), band (bandNumber), owner (ownerView), nonControllable (nonControllableFlag)
{
    // Drawables let clicks through and paint unclipped by default; both are reversed here. The
    // rectangle itself stays invisible and only gives the component its bounds, and with a zero
    // stroke no margin is added to them.
    setFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeThickness (0.0f);
    setInterceptsMouseClicks (true, false);
    setPaintingIsUnclipped (false);

    label = curve == 5 ? juce::String ("HP") : (curve == 6 ? juce::String ("LP") : juce::String ((int) band + 1));

    if (! VisValidType (thumbType))
    {
        VUtility::VlogMessage (1, "VControlGraphThumb->VControlGraphThumb: Invalid thumb type!");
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
}

VControlGraphThumb::~VControlGraphThumb()
{
    // A thumb can be deleted in mid-press while the filter still lists it; staying there would
    // leave the filter with a pointer to a dead object.
    vleaveFilter();
}

juce::MouseCursor::StandardCursorType VControlGraphThumb::VcursorForType (int type) noexcept
{
    switch (type)
    {
        case gainOnly:                  return juce::MouseCursor::UpDownResizeCursor;
        case frequencyAndGain:
        case frequencyGainAndBandwidth: return juce::MouseCursor::UpDownLeftRightResizeCursor;
        case frequencyOnly:
        case frequencyAndPhase:
        case frequencyAndBandwidth:     return juce::MouseCursor::LeftRightResizeCursor;
        default:                        return juce::MouseCursor::NormalCursor;
    }
}

// `dx` is the whole distance since the press, so it is added to the offset at the press. From rest
// (30), 55 pixels to the right on the right handle at divisor 1 give (55 + 30 - 30) / 55 = 1; the
// same movement on the left handle gives -1, which is limited to 0. At divisor 8 the value 1 takes
// 440 pixels.
double VControlGraphThumb::VsideValueForDrag (double dx, int divisor, bool right, int startOffset)
{
    const double moved = (dx / (double) juce::jmax (1, divisor)) * (right ? 1.0 : -1.0);
    return juce::jlimit (0.0, maximumSideValue, (moved + (double) startOffset - (double) sideRestOffset) / (double) sideOffsetScale);
}

//==============================================================================
void VControlGraphThumb::VsetCentre (int x, int y)
{
    if (x == centreX && y == centreY && ! dirty)
        return;
    centreX = x;
    centreY = y;
    // The drawable takes its bounds from this rectangle: an active 200 x 40 handle centred at
    // (300, 100) has its top left corner at (200, 80).
    setRectangle (juce::Parallelogram<float> (
        juce::Rectangle<float> ((float) (x - width / 2), (float) (y - height / 2), (float) width, (float) height)));
    dirty = false;
}

void VControlGraphThumb::VsetActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    width = active ? (VhasSideHandles (thumbType) ? activeSideWidth : activeWidth) : handleSize;
    // Without this mark `VsetCentre` would return early, as the centre has not moved, and the
    // bounds would keep the old width.
    dirty = true;
    VsetCentre (centreX, centreY);
    repaint();
}

void VControlGraphThumb::VsetSideValue (double value)
{
    if (! VhasSideHandles (thumbType))
        return;
    // The first value always places the handles: the initial offset belongs to no value.
    if (value == sideValue && sideValuePlaced)
        return;
    sideValuePlaced = true;
    sideValue = value;
    // The cast truncates: value 0.5 gives 27.5 + 30 = 57.5, so 57 pixels. Painting, hit testing
    // and the next side press all read this offset and so agree on where the handles are.
    sideOffset = (int) (value * (double) sideOffsetScale + (double) sideRestOffset);
    repaint();
}

//==============================================================================
juce::Colour VControlGraphThumb::vpressedColour() const
{
    return VControlSliderThumb::VpressedColourForDivisor (speedDivisor);
}

void VControlGraphThumb::paint (juce::Graphics& g)
{
    const int cx = width / 2, cy = height / 2;
    const auto lime = VViewMath::VwithAlpha (graphThumbLime, 0.7f);

    if (active)
    {
        g.setColour (pressed && ! sideDrag ? vpressedColour() : lime);
        graphThumbCircle (g, cx - 20, cy - 20, 40);

        if (VhasSideHandles (thumbType))
        {
            g.setColour (sideDrag ? vpressedColour() : lime);
            graphThumbCircle (g, cx - sideOffset - 10, cy - 10, 20);
            graphThumbCircle (g, cx + sideOffset - 10, cy - 10, 20);

            g.setColour (VViewMath::VwithAlpha (juce::Colours::white, pressed ? 0.5f : 0.7f));
            // The connecting lines run between the rims of the circles (centre radius 20, side
            // radius 10). At the rest offset of 30, start and end coincide and nothing is drawn;
            // at 50 each line is 20 pixels long.
            const int leftStart = cx - sideOffset + 10, leftEnd = cx - 20;
            const int rightStart = cx + 20, rightEnd = cx + sideOffset - 10;
            if (leftEnd > leftStart)
                g.fillRect (leftStart, cy, leftEnd - leftStart, 1);
            if (rightEnd > rightStart)
                g.fillRect (rightStart, cy, rightEnd - rightStart, 1);
        }

        g.setColour (graphThumbDarkGreen);
        if (thumbType == gainOnly || thumbType == frequencyAndGain || thumbType == frequencyGainAndBandwidth)
        {
            graphThumbLine (g, cx - 4, cy - 10, cx, cy - 14);
            graphThumbLine (g, cx + 4, cy - 10, cx, cy - 14);
            graphThumbLine (g, cx - 4, cy + 10, cx, cy + 14);
            graphThumbLine (g, cx + 4, cy + 10, cx, cy + 14);
        }
        // Relies on the order of `Type`: `gainOnly` is the one valid type below `frequencyOnly`,
        // so every other type gets the sideways arrows.
        if (thumbType >= frequencyOnly && thumbType <= frequencyAndBandwidth)
        {
            graphThumbLine (g, cx - 10, cy - 4, cx - 14, cy);
            graphThumbLine (g, cx - 10, cy + 4, cx - 14, cy);
            graphThumbLine (g, cx + 10, cy - 4, cx + 14, cy);
            graphThumbLine (g, cx + 10, cy + 4, cx + 14, cy);
        }

        if (VhasSideHandles (thumbType))
        {
            const juce::String text = thumbType == frequencyAndPhase ? "Angle" : "Bandwidth";
            g.setColour (graphThumbLightGrey);
            g.setFont (juce::Font (10.0f));
            g.drawText (text, cx - sideOffset - 20, cy + 10, 40, 10, juce::Justification::centred, true);
            g.drawText (text, cx + sideOffset - 20, cy + 10, 40, 10, juce::Justification::centred, true);
        }
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        graphThumbCircle (g, cx - 20, cy - 20, 40);
        g.setColour (graphThumbLightGrey);
        graphThumbCircle (g, cx - 8, cy - 8, 16);
    }

    g.setColour (juce::Colour (0xffff0000));
    g.setFont (juce::Font (15.0f));
    g.drawText (label, cx - 15, cy - 10, 30, 20, juce::Justification::centred, true);
}

//==============================================================================
bool VControlGraphThumb::vnear (int x, int y, int targetX, int targetY, double reach) const noexcept
{
    const double dx = (double) (x - targetX), dy = (double) (y - targetY);
    return dx * dx + dy * dy <= reach * reach;
}

bool VControlGraphThumb::hitTest (int x, int y)
{
    const int cx = width / 2, cy = height / 2;
    if (! active)
        return vnear (x, y, cx, cy, (double) height / 2.0);
    // The centre is tested before the sides, here and in `mouseDown`. At offset 30 the two reaches
    // of 20 pixels overlap, and a point in both belongs to the centre.
    if (vnear (x, y, cx, cy, sideHandleReach))
        return true;
    // A side handle reacts within 20 pixels, twice its drawn radius. The rest of the wide bounds
    // lets the mouse through to what lies below.
    return VhasSideHandles (thumbType)
        && (vnear (x, y, cx + sideOffset, cy, sideHandleReach) || vnear (x, y, cx - sideOffset, cy, sideHandleReach));
}

void VControlGraphThumb::vleaveFilter()
{
    if (! inFilter)
        return;
    inFilter = false;
    VMouseMoveEventFilter::VgetInstance()->VremoveListener (this);
}

void VControlGraphThumb::mouseDown (const juce::MouseEvent& event)
{
    if (nonControllable || owner == nullptr)
        return;
    const int clicks = event.getNumberOfClicks();
    speedDivisor = clicks <= 1 ? 1 : 8 * (clicks - 1);
    if (! event.mods.isLeftButtonDown())
        return;

    VMouseMoveEventFilter::VgetInstance()->VaddListener (this);
    inFilter = true;

    const auto local = event.getPosition();
    const int cx = width / 2, cy = height / 2;
    bool centrePress = true;
    sideDrag = false;
    if (VhasSideHandles (thumbType) && ! vnear (local.x, local.y, cx, cy, sideHandleReach))
    {
        // A side press sends no action 0; the owner first hears of it through the side value of
        // the first drag.
        centrePress = false;
        if (vnear (local.x, local.y, cx + sideOffset, cy, sideHandleReach))
        {
            sideDrag = true;
            rightSide = true;
            // Kept fixed during the drag while `sideOffset` follows the values that are placed;
            // measuring from the moving offset would add the distance again at each event.
            sideStartOffset = sideOffset;
        }
        else if (vnear (local.x, local.y, cx - sideOffset, cy, sideHandleReach))
        {
            sideDrag = true;
            rightSide = false;
            sideStartOffset = sideOffset;
        }
    }

    pressed = true;
    firstDrag = true;
    toFront (false);
    repaint();
    // Last: the graph view may re-place its thumbs while it acts.
    if (centrePress)
        owner->VgraphThumbMouseAction (0, thumbType, curve, band, (double) centreX, (double) centreY);
}

void VControlGraphThumb::mouseDrag (const juce::MouseEvent& event)
{
    // A press the thumb did not take (non-controllable, another button) moves nothing.
    if (! pressed || owner == nullptr || ! event.mods.isLeftButtonDown())
        return;
    // Measured from the press, not from the last event, so a drag that a later one replaces in the
    // filter loses no movement.
    const auto distance = VViewMath::VdragDistance (event);
    if (firstDrag)
    {
        firstDrag = false;
        VmouseFilterEventHandler (dragEventKind, (int) distance.x, (int) distance.y, 0, 0);
        return;
    }
    VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (dragEventKind, (int) distance.x, (int) distance.y, 0, 0);
}

void VControlGraphThumb::VmouseFilterEventHandler (int kind, int a, int b, int, int)
{
    // The filter calls every listener: act only on a drag of this thumb's own press.
    if (kind != dragEventKind || ! pressed || nonControllable || owner == nullptr)
        return;
    if (sideDrag)
    {
        owner->VgraphThumbSideValueChanged (thumbType, curve, band, VsideValueForDrag ((double) a, speedDivisor, rightSide, sideStartOffset));
        return;
    }
    // A drag of (80, -40) at divisor 8 is reported as (10, -5). Both axes are passed whatever the
    // type, whereas a side drag uses the horizontal distance only.
    owner->VgraphThumbMouseAction (2, thumbType, curve, band, (double) a / (double) speedDivisor, (double) b / (double) speedDivisor);
}

void VControlGraphThumb::mouseUp (const juce::MouseEvent& event)
{
    // JUCE keeps the released button in the modifiers of a mouse-up event, so the left button's
    // own release passes this test.
    if (! pressed || owner == nullptr || ! event.mods.isLeftButtonDown())
        return;
    if (inFilter)
        VMouseMoveEventFilter::VgetInstance()->VcancelPendingEvent();
    vleaveFilter();
    pressed = false;
    firstDrag = false;
    sideDrag = false;
    speedDivisor = 1;
    repaint();
    // Sent for side drags as well as centre drags, and after the reset, so an owner that calls
    // back finds the thumb at rest.
    owner->VgraphThumbMouseAction (1, thumbType, curve, band, 0.0, 0.0);
}
