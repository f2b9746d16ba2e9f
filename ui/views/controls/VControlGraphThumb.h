#pragma once

#include "ui/widgets/VMouseMoveEventFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VControlGraphThumbOwner;

/**
    The handle of one filter band in a graph control view: a round handle that is
    dragged for frequency and gain and, for the types with a bandwidth or phase, two
    side handles that are pulled away from the centre or pushed towards it.

    Types (what the band lets the user change): 0 gain; 1 frequency; 2 frequency and
    gain; 3 frequency, gain and bandwidth; 4 frequency and phase ("Angle" side
    handles); 5 frequency and bandwidth. The active band (the graph view's choice)
    is drawn large, with its arrows and side handles; the others as small grey dots.

    Side handles: each lies `side offset` = trunc(side value x 55 + 30) pixels from the
    centre, so side value 0 puts them 30 pixels out. Dragging one by dx reports the
    value ((dx / divisor) x (+1 right, -1 left) + offset at the press - 30) / 55,
    limited to [0, 100], to the owner (`VgraphThumbSideValueChanged`); the graph view
    then places the handle again through `VsetSideValue`.

    Drags are coalesced as the slider thumb's are (speed divisor from the click
    count: 1, 8, 16, ...; the first drag acted on at once, later ones through the
    mouse-move filter). A non-controllable thumb shows the stop cursor and ignores
    the mouse. The owner (not owned) creates, places and deletes its thumbs and
    outlives them. Message thread only.
*/
class VControlGraphThumb : public VMouseFilterEventListener,
                           public juce::DrawableRectangle
{
public:
    enum Type
    {
        gainOnly = 0,
        frequencyOnly = 1,
        frequencyAndGain = 2,
        frequencyGainAndBandwidth = 3,
        frequencyAndPhase = 4,
        frequencyAndBandwidth = 5
    };

    static constexpr int handleSize = 40;
    static constexpr int activeSideWidth = 200;
    static constexpr int activeWidth = 42;
    static constexpr int sideHandleReach = 20;
    static constexpr int sideRestOffset = 30;
    static constexpr int sideOffsetScale = 55;
    static constexpr double maximumSideValue = 100.0;
    static constexpr int dragEventKind = 3;

    /** The label is "HP" for curve 5, "LP" for curve 6, else band + 1. An unknown
        type is logged. */
    VControlGraphThumb (int thumbType, VControlGraphThumbOwner* owner, bool nonControllable, int curve, juce::uint8 band);
    /** Leaves the mouse-move filter. */
    ~VControlGraphThumb() override;

    /** Unchanged and clean: nothing; else stores the centre and places the handle
        around it. */
    void VsetCentre (int x, int y);
    /** A change re-sizes the handle (types 3 to 5: 200 wide active, 40 not; others
        42 or 40) and places it again at its centre. */
    void VsetActive (bool active);
    bool VisActive() const noexcept                     { return active; }
    /** Types 3 to 5: a changed value (and always the first one) moves the side
        handles; other types ignore it. */
    void VsetSideValue (double value);

    int VgetThumbType() const noexcept                  { return thumbType; }
    int VgetCurve() const noexcept                      { return curve; }
    int VgetBand() const noexcept                       { return band; }
    const juce::String& VgetLabel() const noexcept      { return label; }
    juce::Point<int> VgetCentre() const noexcept        { return { centreX, centreY }; }
    int VgetThumbWidth() const noexcept                 { return width; }
    int VgetThumbHeight() const noexcept                { return height; }
    double VgetSideValue() const noexcept               { return sideValue; }
    int VgetSideOffset() const noexcept                 { return sideOffset; }
    bool VisSideDrag() const noexcept                   { return sideDrag; }
    bool VisRightSide() const noexcept                  { return rightSide; }
    bool VisPressed() const noexcept                    { return pressed; }
    int VgetSpeedDivisor() const noexcept               { return speedDivisor; }
    bool VisNonControllable() const noexcept            { return nonControllable; }

    static bool VisValidType (int thumbType) noexcept   { return thumbType >= gainOnly && thumbType <= frequencyAndBandwidth; }
    static bool VhasSideHandles (int thumbType) noexcept { return thumbType >= frequencyGainAndBandwidth && thumbType <= frequencyAndBandwidth; }
    static juce::MouseCursor::StandardCursorType VcursorForType (int thumbType) noexcept;
    /** The side value a side drag reports (see the class comment). */
    static double VsideValueForDrag (double dx, int divisor, bool rightSide, int startOffset);

    /** Kind 3: a centre drag is reported as action 2, a side drag as a side value. */
    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override;

    //==============================================================================
    // juce::Component

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool vnear (int x, int y, int targetX, int targetY, double reach) const noexcept;
    void vleaveFilter();
    juce::Colour vpressedColour() const;

    int thumbType;
    int curve;
    juce::uint8 band;
    juce::String label;
    VControlGraphThumbOwner* owner;
    int centreX = 0, centreY = 0;
    int width = handleSize, height = handleSize;
    bool pressed = false, firstDrag = false;
    bool active = false;
    bool dirty = true;
    double sideValue = 0.0;
    bool sideValuePlaced = false;
    int sideOffset = 50;
    bool sideDrag = false;
    int sideStartOffset = 0;
    bool rightSide = false;
    int speedDivisor = 1;
    bool nonControllable;
    bool inFilter = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlGraphThumb)
};
