#pragma once

#include "ui/widgets/VMouseMoveEventFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VGUISizableComponent;

/**
    One interactive part of a dial view: a fader cap, a knob, a level bar, an up or
    down button or a scale button. It paints itself by its thumb type and turns the
    user's press, drag and release into calls of its owner's `VperformThumbAction`
    (type, action 0 press / 2 drag / 1 release, dx, dy, 0); the owner decides what
    the movement means for the value.

    Speed: a single click drags at full speed, a double click eight times slower, a
    triple click sixteen times (8 x (clicks - 1)); the level line (type 10) is eight
    times slower again. The pressed overlay shows the speed (pink, red, deep red).
    The first drag event is acted on at once; later ones go through the shared
    mouse-move filter, which hands the newest to `VmouseFilterEventHandler` 40 ms
    later, so a fast drag never floods the devices.

    A control-key press, drag or release goes to the owner's `VhandleChildMouseEvent`
    (kinds 1, 3, 0) instead: a control-click edits the view, never its value. A
    non-controllable thumb shows the stop cursor and ignores the mouse otherwise.

    The owner (not owned) creates, places and deletes the thumb and must outlive it.
    The thumb registers with the mouse-move filter only between a press and its
    release and leaves it when destroyed. Message thread only.
*/
class VControlSliderThumb : public VMouseFilterEventListener,
                            public juce::DrawableRectangle
{
public:
    enum Type
    {
        verticalFader = 7,
        horizontalFader = 8,
        roundKnob = 9,
        levelLine = 10,
        compactBar = 11,
        upButton = 12,
        downButton = 13,
        scaleOne = 14,
        scaleFive = 15,
        scaleTen = 16,
        customVerticalFader = 18,
        customHorizontalFader = 19,
        customRoundKnob = 20
    };

    /** The kind of filter event a drag posts. */
    static constexpr int dragEventKind = 3;

    /** Sets the cursor and buffering of the type; an unknown type is logged and gets
        no cursor of its own. The drawable's own fill is switched off. */
    VControlSliderThumb (int thumbType, VGUISizableComponent* owner, bool nonControllable);
    /** Leaves the mouse-move filter. */
    ~VControlSliderThumb() override;

    /** Stores the size; the up and down buttons rebuild their triangle. */
    void VsetSize (int width, int height);
    /** Places the thumb with its stored size at (x, y) of its parent. */
    void VsetPosition (int x, int y);
    /** The value position (0 to 1) used by types 9, 10, 11 and 20; no repaint. */
    void VsetFraction (float fraction) noexcept         { valueFraction = fraction; }
    /** The mark of the scale buttons; repaints. */
    void VsetSelected (bool selected);
    /** The colours of the custom types; repaints. */
    void VsetColours (juce::Colour knob, juce::Colour rail);
    /** Set: the stop cursor; cleared: the type's cursor again. */
    void VsetNonControllable (bool nonControllable);

    int VgetThumbType() const noexcept                  { return thumbType; }
    bool VisNonControllable() const noexcept            { return nonControllable; }
    bool VisPressed() const noexcept                    { return pressed; }
    bool VisSelected() const noexcept                   { return selected; }
    int VgetSpeedDivisor() const noexcept               { return speedDivisor; }
    float VgetFraction() const noexcept                 { return valueFraction; }
    int VgetThumbWidth() const noexcept                 { return width; }
    int VgetThumbHeight() const noexcept                { return height; }
    juce::Colour VgetKnobColour() const noexcept        { return knobColour; }
    juce::Colour VgetRailColour() const noexcept        { return railColour; }
    const juce::Path& VgetTrianglePath() const noexcept { return trianglePath; }

    /** Whether the type is one of the table (7 to 16, 18 to 20). */
    static bool VisValidType (int thumbType) noexcept;
    /** The cursor of a controllable thumb of the type (normal for unknown types). */
    static juce::MouseCursor::StandardCursorType VcursorForType (int thumbType) noexcept;
    /** The overlay colour of a pressed thumb dragged with this divisor: 1 pink at
        0.4, up to 8 red at 0.3, above 8 red at 0.5. */
    static juce::Colour VpressedColourForDivisor (int divisor);

    /** Kind 3 (a coalesced drag) moves the value by the distance over the divisor. */
    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override;

    //==============================================================================
    // juce::Component

    void paint (juce::Graphics& g) override;
    /** Round knobs answer only inside their circle; other types everywhere. */
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void vapplyTypeCursor();
    void vrebuildTriangle();
    void vpaintFaderCap (juce::Graphics& g, bool vertical);
    void vpaintRoundKnob (juce::Graphics& g, bool custom);
    void vpaintPressedOverlay (juce::Graphics& g);
    void vleaveFilter();
    void vsendDrag (double dx, double dy);
    juce::MouseEvent vforOwner (const juce::MouseEvent& event) const;

    int thumbType;
    VGUISizableComponent* owner;
    bool nonControllable;
    int width = 0, height = 0;
    bool pressed = false, firstDrag = false;
    bool selected = false;
    juce::Path trianglePath;
    int speedDivisor = 1;
    juce::Colour knobColour { 0xff555555 };
    juce::Colour railColour { 0xffffffff };
    float valueFraction = 0.0f;
    bool inFilter = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlSliderThumb)
};
