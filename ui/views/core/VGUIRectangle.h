#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An outline rectangle that a display draws over its views: every display holds
    one of its own (the lasso), and an editor shows one for each selected view while
    the selection is moved.

    It starts with a transparent fill and a red outline 2 pixels thick. During a move
    the holder stores the current rectangle as origin (`VstoreOffset`) and then sets
    it relative to that origin. Displays construct and own their rectangles directly;
    message thread only.
*/
class VGUIRectangle : public juce::DrawableRectangle
{
public:
    VGUIRectangle();
    ~VGUIRectangle() override;

    void VsetRectangle (int x, int y, int width, int height);
    /** Remembers the current rectangle as the origin of later offsets. */
    void VstoreOffset();
    /** Forgets the origin (it becomes the empty rectangle at 0, 0). */
    void VclearOffset();
    /** The rectangle becomes the origin grown by the given amounts. */
    void VsetRectangleWithOffset (int dx, int dy, int dwidth, int dheight);
    void VsetOutline (juce::Colour colour, float thickness);

    juce::Rectangle<int> VgetRectangle() const noexcept     { return current; }

private:
    juce::Rectangle<int> current, origin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIRectangle)
};
