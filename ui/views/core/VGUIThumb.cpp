/*
 * Turns mouse input on an 8 x 8 square into calls of one owner method. The constructor fixes the
 * look and the cursor from the type; the three handlers then pass on start, drag and end, each
 * doing nothing without an owner or without the left button.
 */
#include "ui/views/core/VGUIThumb.h"

#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VViewMath.h"

VGUIThumb::VGUIThumb (int type, juce::Colour fillColour, VGUIComponent* ownerView)
    : thumbType (type), owner (ownerView), fill (fillColour)
{
    setFill (juce::FillType (fill));
    setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeThickness (0.0f);
    setAlwaysOnTop (true);
    // JUCE drawables let clicks through by default, so the square has to ask for them or its
    // handlers would not run.
    setInterceptsMouseClicks (true, false);
    VsetThumbPosition (0, 0);
    setMouseCursor (juce::MouseCursor (VcursorForType (thumbType)));
}

VGUIThumb::~VGUIThumb() = default;

void VGUIThumb::VsetThumbPosition (int x, int y)
{
    // The rectangle is replaced whole, so the size is given again: (20, 30) covers up to (28, 38).
    setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height)));
}

juce::MouseCursor::StandardCursorType VGUIThumb::VcursorForType (int type)
{
    switch (type)
    {
        case topLeft:        return juce::MouseCursor::TopLeftCornerResizeCursor;
        case topRight:       return juce::MouseCursor::TopRightCornerResizeCursor;
        case bottomLeft:     return juce::MouseCursor::BottomLeftCornerResizeCursor;
        case bottomRight:    return juce::MouseCursor::BottomRightCornerResizeCursor;
        case linkHorizontal: return juce::MouseCursor::LeftRightResizeCursor;
        case linkVertical:   return juce::MouseCursor::UpDownResizeCursor;
        case linkMove:       return juce::MouseCursor::UpDownLeftRightResizeCursor;
        case linkHand:       return juce::MouseCursor::PointingHandCursor;
        default:             return juce::MouseCursor::NormalCursor;
    }
}

void VGUIThumb::mouseDown (const juce::MouseEvent& event)
{
    if (owner != nullptr && event.mods.isLeftButtonDown())
        owner->VperformThumbAction (thumbType, 0, 0.0, 0.0, thumbIndex);
}

void VGUIThumb::mouseDrag (const juce::MouseEvent& event)
{
    if (owner == nullptr || ! event.mods.isLeftButtonDown())
        return;
    // The distance is the total since the press, so the owner must apply it to its starting state,
    // not add up successive calls.
    const auto distance = VViewMath::VdragDistance (event);
    owner->VperformThumbAction (thumbType, 2, distance.x, distance.y, thumbIndex);
}

void VGUIThumb::mouseUp (const juce::MouseEvent& event)
{
    // In mouseUp, JUCE still reports the buttons held just before the release, so a left release
    // passes this test.
    if (owner != nullptr && event.mods.isLeftButtonDown())
        owner->VperformThumbAction (thumbType, 1, 0.0, 0.0, thumbIndex);
}
