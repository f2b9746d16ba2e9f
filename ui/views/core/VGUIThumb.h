#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VGUIComponent;

/**
    A small square handle that an editor shows at a corner of a selected view or on a
    route segment of a selected link.

    It has no logic of its own: a left press, drag and release become calls of the
    owner's `VperformThumbAction` (type, action 0 / 2 / 1, dx, dy, index), and the
    owner decides what moving the handle means. The drag distance is measured from
    the press point, each axis rounded to the nearest whole pixel (an exact half to
    the even neighbour). Other mouse buttons do nothing. The thumb never moves
    itself: the owner places it (`VsetThumbPosition`).

    Thumbs are children of the editor's component, not of the view, so that they lie
    above every view. The owner creates them when it becomes selected in an editor
    and deletes them when it is deselected, detached or destroyed; the owner is not
    owned and must outlive its thumbs. Message thread only.
*/
class VGUIThumb : public juce::DrawableRectangle
{
public:
    /** The types the system uses: the four corners of a view and four link handles. */
    enum Type
    {
        topLeft = 0,
        topRight = 1,
        bottomLeft = 2,
        bottomRight = 3,
        linkHorizontal = 4,
        linkVertical = 5,
        linkMove = 6,
        linkHand = 17
    };

    static constexpr int thumbSize = 8;

    /** An 8 x 8 square at (0, 0) in the fill colour, without outline, always on top,
        with the cursor of its type (the default cursor for unknown types). */
    VGUIThumb (int thumbType, juce::Colour fillColour, VGUIComponent* owner);
    ~VGUIThumb() override;

    /** The square moves to (x, y) in its parent's coordinates. */
    void VsetThumbPosition (int x, int y);

    int VgetThumbType() const noexcept              { return thumbType; }
    int VgetThumbIndex() const noexcept             { return thumbIndex; }
    void VsetThumbIndex (int index) noexcept        { thumbIndex = index; }
    VGUIComponent* VgetOwner() const noexcept       { return owner; }

    /** The cursor shown over a thumb of the given type. */
    static juce::MouseCursor::StandardCursorType VcursorForType (int thumbType);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    int thumbType;
    VGUIComponent* owner;
    juce::Colour fill;
    int width = thumbSize, height = thumbSize;
    int thumbIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIThumb)
};
