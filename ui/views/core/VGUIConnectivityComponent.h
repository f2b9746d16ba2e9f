#pragma once

#include "ui/views/core/VGUINamedComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"
#include "ui/views/wiring/VGUIIOListener.h"

class VConnectivityComponent;
class VGUIIO;
class VGUILink;

/**
    The view of a model object with IO points (`VConnectivityComponent`): DSP and
    control-logic modules, device blocks, system-view blocks.

    It owns one IO point view (`VGUIIO`) per model input and per model output, made
    through the object factory from each point's GUI object type (a point whose type
    is 9999999 gets no view and leaves an empty entry, which every walk skips; walks
    visit at most 256 points of each kind). The point views are child components of
    this view, so their offsets are relative to it; link views use display
    coordinates (this view's position plus the point's offset).

    Layout, fixed before `VobjectInitialize` runs (a subclass sets them in its
    constructor or at the start of its own `VobjectInitialize`):
    - sides (`VsetIOSides`): 0 none (no views, the count is 0), 1 top row, 2 bottom
      row, 3 left column (inputs by default), 4 right column (outputs by default),
      5 stacked bars (inputs full-width rows, outputs full-height columns);
    - margins (`VsetIOMargins`): the inset across the side (3) and the start along
      it (35);
    - size mode (`VsetIOSizeMode`): 0 default, 1 upright 12 x 20 points, 2 flat
      20 x 12, 3 list rows; the pitch is 10 in mode 0 and 13 otherwise.
    The minimum size follows from the points ((n + 1) x pitch + start along a left or
    right side, + inset along a top or bottom side, each rounded up to tens); a model
    smaller than that is written back at the minimum.

    Inputs on the left side and outputs on the left or right side get their label
    drawn beside them; inputs on the right side and points on the top or bottom side
    get none.

    Every change message of the model re-reads its IO arrays (`vreConstructIOPoints`):
    views whose model point is still at its place are kept with their links, views
    of points that went are detached, disconnected and deleted.

    Link views (`VGUILink`) attach to the points through the connect and disconnect
    operations, find their end positions through the container-position operations
    and their wiring lanes through the lane searches; `VreConnectGUIComponentLinks`
    re-attaches every link after the display has made all its views. The view is the
    only `VGUIIOListener` of its points and forwards their requests to its own display
    listeners. `VcheckSignalLoop` and `VmarkLoopPath` serve the link drag.

    Virtual slots: those of the sizable view (up to 39), then 40
    `vreConstructIOPoints`. Concrete views derive from `VGUIModuleConnectivityComponent`
    (modules) or from this class and are registered with the factory; this class has
    no type ID of its own. Message thread only.
*/
class VGUIConnectivityComponent : public VGUINamedComponent,
                                  public VGUIIOListener,
                                  public VGUIConnectivityFace
{
public:
    enum IOSide
    {
        noSide = 0,
        topSide = 1,
        bottomSide = 2,
        leftSide = 3,
        rightSide = 4,
        stackedSide = 5
    };

    static constexpr int maxPointViews = 256;
    /** The most lanes a search tests before it answers the next one untested. */
    static constexpr int maxLaneTries = 32;

    explicit VGUIConnectivityComponent (VComponent* model);
    /** Deletes every input and output point view (and with them the links they own). */
    ~VGUIConnectivityComponent() override;

    //==============================================================================
    // VGUIComponent and VGUISizableComponent slots

    /** Counts, point views, minimum size, then the sizable initialisation; the label
        colour becomes white. */
    void VobjectInitialize() override;
    /** Point views become visible children and are refreshed, then the model is read
        and the bounds applied. */
    void VrefreshFromDataModel() override;
    /** Every point view detaches; one still on the view is reported removed
        (`VguiIORemovedHandler`) and taken off; then the thumbs go. */
    void VdetachFromDisplay() override;
    void VupdateBounds() override;
    void VsetDisplayMode (int onlineMode, bool superUserMode) override;
    /** The sizable behaviour; a changed mark also adds every point view to the IO
        selection (selected) or removes it (deselected). */
    void vsetThumbVisible (bool visible) override;
    /** The lasso test of the view, then of every point and its links. */
    bool VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly) override;
    /** The sizable behaviour, then the point views are hidden while the view moves. */
    void VbeginSizePositionChange() override;
    /** The sizable behaviour, then the point views are shown again. */
    void VmarkModelChangedIfMoved() override;
    void VupdateSizePositionToDataModel() override;
    /** Re-reads the IO arrays (rebuilding the point views when they changed), the
        counts, the minimum size and the sizable part; after a rebuild the point views
        are shown and refreshed, the bounds applied and kept points' links re-read
        their ends. The model is read once. */
    void VobtainDataFromModel() override;
    /** Every point view disconnects and deletes its links. */
    void VdisconnectGUILinks() override;

    /** 40: brings one array of point views in step with the model's points (behaviour
        1 the outputs, else the inputs). Kept views are appended to `kept`; `changed`
        is set when anything was rebuilt. An empty entry whose model point asks for no
        view (9999999) is in place. False (nothing more done) when the model lacks a
        point below `count`. */
    virtual bool vreConstructIOPoints (int behaviour, int count, juce::Array<VGUIIO*>& points,
                                       juce::Array<VGUIIO*>& kept, bool& changed);

    //==============================================================================
    // Layout settings (before VobjectInitialize)

    void VsetIOSides (int inputSide, int outputSide) noexcept   { inputSideKind = inputSide; outputSideKind = outputSide; }
    /** The inset across the side and the start along it. */
    void VsetIOMargins (int inset, int start) noexcept          { ioInset = inset; ioStart = start; }
    void VsetIOSizeMode (int mode) noexcept                     { ioSizeMode = mode; }
    int VgetInputSide() const noexcept                          { return inputSideKind; }
    int VgetOutputSide() const noexcept                         { return outputSideKind; }
    int VgetIOInset() const noexcept                            { return ioInset; }
    int VgetIOStart() const noexcept                            { return ioStart; }
    int VgetIOSizeMode() const noexcept                         { return ioSizeMode; }
    /** 10 in size mode 0, 13 in the others. */
    int VgetIOPitch() const noexcept                            { return ioSizeMode == 0 ? 10 : 13; }
    juce::Colour VgetLabelColour() const noexcept               { return labelColour; }
    void VsetLabelColour (juce::Colour colour) noexcept         { labelColour = colour; }

    //==============================================================================
    // Point views

    int VgetNumberOfInputs() const noexcept                     { return numInputs; }
    int VgetNumberOfOutputs() const noexcept                    { return numOutputs; }
    /** The point view at an index; none above the count, beyond the array or empty. */
    VGUIIO* VgetInputPoint (int index) const;
    VGUIIO* VgetOutputPoint (int index) const;
    /** Stores a view at an index (appending at the end of the array) and listens to it. */
    void VsetInputPointView (int index, VGUIIO* view);
    void VsetOutputPointView (int index, VGUIIO* view);
    /** Stops listening to a point view, takes it off the view (reported removed when it
        was on it) and deletes it. The caller has taken it out of its array. */
    void VremovePointView (VGUIIO* view);
    /** Only in size mode 3: the row of a point at a y position (13 apart from the first
        row, hit within its first 12 pixels); none otherwise. */
    VGUIIO* VgetOutputPointAt (int y) const;
    VGUIIO* VgetInputPointAt (int y) const;
    /** Every link path of the view's points is redrawn. */
    void VupdateLinkPaths();

    //==============================================================================
    // Positions for link routing (display coordinates; false, logged, without a point)

    bool VgetOutputPointContainerPosition (int index, int& x, int& y);
    bool VgetInputPointContainerPosition (int index, int& x, int& y);
    bool VgetOutputPointContainerStartPosition (int index, int& x, int& y);
    bool VgetInputPointContainerStartPosition (int index, int& x, int& y);

    //==============================================================================
    // Link bookkeeping at the points (true when the point exists)

    bool VconnectInputPoint (int index, VGUILink* link);
    bool VconnectInOutDestPoint (int index, VGUILink* link);
    bool VdisconnectInputPoint (int index, VGUILink* link);
    bool VdisconnectOutputPoint (int index, VGUILink* link);
    bool VdisconnectInOutSourcePoint (int index, VGUILink* link);
    bool VdisconnectInOutDestPoint (int index, VGUILink* link);

    /** Re-attaches the links of every output point, then every input point; each
        failure is logged and the walk goes on. */
    bool VreConnectGUIComponentLinks();
    /** The display's face of `VreConnectGUIComponentLinks`. */
    bool VreAttachGUILinks() override                           { return VreConnectGUIComponentLinks(); }

    //==============================================================================
    // Wiring lanes (on the 10-pixel grid; see the class file for the first lanes)

    int VfindOutputLaneRightOf (int position);
    int VfindOutputLaneRight (int position);
    int VfindLaneBelow (int position);
    int VfindLaneAbove (int position);
    int VfindInputLaneFrom (int position);
    int VfindInputLaneLeft();
    int VfindInputLaneLeftDescending();

    bool VisOutputHorizontalLaneUsed (int position) const;
    bool VisOutputVerticalLaneUsed (int position) const;
    bool VisInputHorizontalLaneUsed (int position) const;
    bool VisInputVerticalLaneUsed (int position) const;

    //==============================================================================
    // Link drag

    /** Appends the selected point views of one side, in index order, to a link drag
        list: behaviour 0 or 2 the input array (which also holds the in/out points), 1
        the output array; any other value is logged and adds nothing. Each listed
        point's model keeps its offset from the first listed point (`VGUIIO::VgetDragOffset`),
        by which a drop target finds the partner of every dragged point. */
    void VgetSelectedIOPointInfo (int behaviour, juce::Array<VGUIIO*>& dragList);

    //==============================================================================
    // Signal loops

    /** True (no loop) without a connectivity model; otherwise the model's answer to
        a link from the source view, marking the loop path when it answers false. */
    bool VcheckSignalLoop (VGUIConnectivityComponent* sourceView, bool highlight, int stamp);
    /** Walks the links downstream of this view; false when the walk reaches the
        target, highlighting the links on the way back. */
    bool VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp);

    //==============================================================================
    // VGUIIOListener: forwarded to the display listeners

    void VguiIOBeginChangeHandler (VGUIComponent* ioView) override;
    void VguiIOComponentChangedHandler (VGUIComponent* ioView) override;
    void VguiIODeSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOMultipleSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOToggleSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOLinkRemovedHandler (VGUIComponent* linkView) override;
    void VguiIONotifyHandler (VGUIComponent* ioView, int x, int y) override;
    void VguiIOQueryHandler (VGUIComponent* ioView, int x, int y, VGUIComponent*& target) override;

    //==============================================================================
    // juce::Component

    /** The named view, then the IO labels (not while moving). */
    void paint (juce::Graphics& g) override;
    /** Places the point views along their sides. */
    void resized() override;

protected:
    /** The model as a connectivity component, or none. */
    VConnectivityComponent* vgetConnectivityModel() const;
    /** Places every point view (the layout of `resized`). */
    void vlayoutIOPoints();
    /** The minimum size from the counts, sides, pitch and margins. */
    void vcomputeMinimumSize();
    /** A new point view for a model point through the factory, with the size mode
        applied; none for type 9999999 or an object that is no point view. */
    VGUIIO* vcreatePointView (VComponent* point);
    /** Detaches, disconnects, stops listening to and deletes a point view. */
    void vdiscardPointView (VGUIIO* view);

    juce::Array<VGUIIO*> inputPoints;    // owned; entries may be empty
    juce::Array<VGUIIO*> outputPoints;   // owned; entries may be empty

private:
    int vpointBound (const juce::Array<VGUIIO*>& points) const noexcept;
    /** Stores a view in one of the arrays (see `VsetInputPointView`). */
    void vsetPointView (juce::Array<VGUIIO*>& points, int index, VGUIIO* view);
    /** The list row of an output or input point at a y position (see `VgetOutputPointAt`). */
    VGUIIO* vpointAt (int yPosition, bool outputs) const;
    /** Tests lanes from `first` by `step`; `stop` (when `hasStop`) ends the search
        untested; `floor` raises a lower answer. */
    int vsearchLane (int first, int step, bool hasStop, int stop, bool inputs, bool vertical, bool floorAtZero) const;
    bool vanyLaneUsed (const juce::Array<VGUIIO*>& points, int position, bool vertical) const;
    bool vpointPosition (const juce::Array<VGUIIO*>& points, int count, int index, int& x, int& y, int kind,
                         const char* errorText);
    void vrelayPointsToSelection (bool selected);
    void vshowPointViews (bool show);
    /** Point views become visible children and are refreshed. */
    void vrefreshPointViews();

    int inputSideKind = leftSide;
    int outputSideKind = rightSide;
    int ioInset = 3;
    int ioStart = 35;
    int ioSizeMode = 0;
    int numInputs = 0, numOutputs = 0;
    juce::Colour labelColour { 0xffffffff };
    int lastWalkStamp = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIConnectivityComponent)
};
