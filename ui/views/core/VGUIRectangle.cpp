/*
 * Keeps an integer copy of the drawn rectangle beside the drawable's own geometry, and a second
 * one as the origin of a move.
 */
#include "ui/views/core/VGUIRectangle.h"

VGUIRectangle::VGUIRectangle()
{
    setFill (juce::FillType (juce::Colours::transparentBlack));
    VsetOutline (juce::Colour (0xffff0000), 2.0f);
}

VGUIRectangle::~VGUIRectangle() = default;

void VGUIRectangle::VsetRectangle (int x, int y, int width, int height)
{
    current = { x, y, width, height };
    setRectangle (juce::Parallelogram<float> (current.toFloat()));
}

void VGUIRectangle::VstoreOffset()
{
    origin = current;
}

void VGUIRectangle::VclearOffset()
{
    origin = {};
}

void VGUIRectangle::VsetRectangleWithOffset (int dx, int dy, int dwidth, int dheight)
{
    // Offsets count from the origin, not from the last call: with the origin at x 10, dx 5 and
    // then 8 give 15 and 18.
    VsetRectangle (origin.getX() + dx, origin.getY() + dy, origin.getWidth() + dwidth, origin.getHeight() + dheight);
}

void VGUIRectangle::VsetOutline (juce::Colour colour, float thickness)
{
    setStrokeFill (juce::FillType (colour));
    setStrokeThickness (thickness);
}
