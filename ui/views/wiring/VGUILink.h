#pragma once

#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"
#include "ui/views/core/VGUIThumb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class VGUIConnectivityComponent;
class VGUIIO;
class VLink;

/**
    The view of one link (`VLink`): an orthogonal wire from an output (or in/out)
    point of one connectivity view to an input (or in/out) point of another, drawn as
    a path (type 500200). Concrete link kinds derive from it and change colours.

    The source IO point view (`VGUIIO`) creates and owns it; `VreConnectGUILinks`
    attaches it to both end points through the editor's view look-up, and
    `VrefreshFromDataModel` takes the stored route or, for a route of shape 0,
    computes one. Coordinates are display coordinates on the 10-pixel grid.

    Route shapes: 0 none, 1 straight, 2 three segments (2 bends), 3 five segments (4
    bends, a wire looping back around its source view), 4 seven segments (6 bends,
    made by editing). `vcomputeRoute` finds vertical and horizontal lanes that the
    other links of both end views do not use; a computed or edited route stays when
    the ends move (only its first and last bends follow the ends' heights), except
    that a three-segment wire whose ends become level turns straight (source left of
    destination) and gets its bends back when they move apart. Every computed route is
    written to the model, so loaded designs keep their wiring.

    Wire-tag mode draws two 10-pixel stubs with a 50 x 10 red label each in place of
    the wire; the labels sit on the editor's component. Without an editor
    (`VGUIEditorHost`) no path is drawn.

    Ends: the view refers to its two end views and its destination point view
    without owning them. A destination point that goes away makes the link forget
    that end (`vforgetEnd`), a link that goes away leaves its destination point
    first, and the references clear themselves when a view is deleted by any other
    path.

    Editing (in an editor): a press on a route point (within 5 pixels) selects that
    bend alone and starts a move of the selection; a press elsewhere on the wire
    selects the whole link. Dragging a segment of the only selected link inserts two
    bends and moves the new corner; a move keeps every segment horizontal or
    vertical (a moved bend takes its partners along) and the first and last bends at
    their ends' heights; at its end pairs of bends that met are removed and the
    route is written to the model. Each route point of a selected link has a thumb
    on the editor's component (shown while the point is selected). A lasso takes the
    bends it holds, or the whole link when an edge crosses a segment. The popup
    turns an output-to-input wire into a wire tag (asking for a name that no other
    source point uses) and back, and deletes the selection. The point-move and
    point-pressed flags are shared by all link views: one gesture at a time.

    Virtual slots after 38: 39 `VreConnectGUILinks`, 40 `VsetHighlighted`, 41
    `VupdatePathPosition`. Message thread only.
*/
class VGUILink : public VGUIComponent,
                 public juce::DrawablePath,
                 public VGUILinkFace
{
public:
    enum RouteShape
    {
        routeNone = 0,
        routeStraight = 1,
        routeThreeSegments = 2,
        routeFiveSegments = 3,
        routeSevenSegments = 4
    };

    static constexpr int maxRoutePoints = 6;
    static constexpr int tagStubLength = 10;
    static constexpr int tagLabelWidth = 50;
    static constexpr int tagLabelHeight = 10;

    /** Popup items of a link view. */
    enum PopupItem
    {
        deleteItem = 40,
        breakIntoTagItem = 110,
        resumeWireItem = 111
    };

    /** The property that renames the wire tag of the link's source point. */
    static constexpr int tagNameProperty = 199;
    /** How near (in x and in y) a press must be to take a bend, and how far a drag
        must go before it inserts one. */
    static constexpr int pointPressDistance = 5;
    /** How near a press must be to a segment to hit the wire. */
    static constexpr int lineHitDistance = 3;

    explicit VGUILink (VComponent* model);
    /** Leaves both end points, deletes the tag labels. */
    ~VGUILink() override;

    //==============================================================================
    // VBaseObject and VGUIComponent slots

    /** Resets every field and reads the ends from the model. */
    void VobjectInitialize() override;
    /** Refused (logged): link views are never cloned. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** Property 199 gives the wire tag of the link's source point a new name, when no
        other source point uses it (else the taken-name warning; both answer true);
        every other property goes to the model. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void VtriggerContainerAutoSelectNewComponent (bool on) override;
    void VtriggerContainerMultiObjectUndo (bool start) override;
    void VrequestSelect() override;
    void VrequestToggleSelect() override;
    void VnotifyBeginChange() override;
    void VrequestMultipleSelect() override;
    void VnotifyComponentChanged() override;
    void VrequestDeSelect() override;

    /** Reads the model, computes a route when it has none, redraws. */
    void VrefreshFromDataModel() override;
    /** The thumbs go. */
    void VdetachFromDisplay() override;
    /** Both ends re-read; redrawn when neither could be. */
    void VupdateBounds() override;
    /** The source point view's display, cached. */
    VComponent* VgetParentComponent() override;
    /** The link's selected mark: selecting sets the whole-link flag when every bend is
        marked; deselecting clears the bends' marks. The thumbs follow (see
        `vrebuildThumbs`). */
    void vsetThumbVisible (bool visible) override;
    /** A selected source end lowers the left and top bounds, a selected destination
        end raises the right and bottom ones, and each selected bend does both, so a
        move cannot push a bend off the display. The size limits stay. */
    void VextendBoundingBox (int* minX, int* minY, int* maxX, int* maxY,
                             int* limitA, int* limitB, int* limitC, int* limitD) override;
    /** Lasso: the bends inside are marked; without any, and unless fully-inside-only,
        a lasso edge crossing a segment takes the whole link. A straight link counts
        with both ends inside or a lasso side crossing it. When taken, the link asks
        to be added to the selection. */
    bool VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly) override;
    /** Move start: the thumbs hide and the ends and bends are recorded. */
    void VbeginSizePositionChange() override;
    /** Move end: the model is marked modified when anything moved, bends that met are
        removed, the route goes to the model and the selected thumbs show again. */
    void VmarkModelChangedIfMoved() override;
    /** Moves the selected bends by (dx, dy) from the move start, each with its
        partners on the same vertical and horizontal segment; the first and last
        bends keep their ends' heights. Nothing without a recorded start. */
    void VsetComponentSizeAndPosition (int dx, int dy, int dwidth, int dheight, bool apply) override;
    /** Thumb press, release and drag start, end and step the display's move. */
    void VperformThumbAction (int thumbType, int action, double dx, double dy, int thumbIndex) override;
    /** While editing (not online, super-user): the wire-tag item (for the only selected
        output-to-input link) and "Delete". Always true. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    /** 40 deletes the selection, 110 makes the wire a wire tag, 111 a wire again. */
    void VperformPopupAction (int actionID) override;
    /** Writes ends, shape, source kind, route-computed flag and bends to the model
        (bend slots beyond the route's count are cleared). */
    void VupdateSizePositionToDataModel() override;
    /** Reads ends, shape, bends, flags and the tag from the model; the thumbs follow. */
    void VobtainDataFromModel() override;
    /** Leaves the destination point, then the source point, forgetting both. */
    void VdisconnectGUILinks() override;

    /** 39: attaches the view to both end points through the editor; false (logged)
        when the editor, the destination point or the attachment is missing. */
    virtual bool VreConnectGUILinks();
    /** 40: red and 4 wide when on, black and 1 wide when off. */
    virtual void VsetHighlighted (bool highlighted);
    /** 41: rebuilds the drawn path and the tag labels. */
    virtual void VupdatePathPosition();

    //==============================================================================
    // Ends

    /** Re-read one end from its view and follow it; false without view or point. */
    bool VupdateSourcePosition();
    bool VupdateDestinationPosition();

    uint16_t VgetSourceComponentID();
    uint16_t VgetDestinationComponentID();
    int VgetSourceIOIndex();
    int VgetDestinationIOIndex();
    /** 0 output source, 1 in/out source. */
    int VgetSourceKind() const noexcept                     { return sourceKind; }
    VGUIConnectivityComponent* VgetSourceView() const noexcept;
    VGUIConnectivityComponent* VgetDestinationView() const noexcept;
    /** Called by the destination point view when it goes away or lets go of its
        links: the link forgets that end. */
    void vforgetEnd (VGUIIO* point);
    /** Called by the point view that takes the link as its input or in/out
        destination link. */
    void vsetDestinationPoint (VGUIIO* point);
    /** The point view the link is attached to at its destination, or none. */
    VGUIIO* VgetDestinationPoint() const noexcept;

    void VsetSourceEndSelected (bool selected);
    void VsetDestinationEndSelected (bool selected);
    bool VisSourceEndSelected() const noexcept              { return sourceEndSelected; }
    bool VisDestinationEndSelected() const noexcept         { return destinationEndSelected; }

    /** Removes the model link from its source point's model (undoable there). */
    void VdeleteModelLink();

    //==============================================================================
    // Route

    int VgetRouteShape() const noexcept                     { return routeShape; }
    int VgetRoutePointCount() const noexcept                { return routePointCount; }
    juce::Point<int> VgetRoutePoint (int n) const noexcept;
    juce::Point<int> VgetSourcePosition() const noexcept    { return { sourceX, sourceY }; }
    juce::Point<int> VgetDestinationPosition() const noexcept { return { destinationX, destinationY }; }
    bool VisRouteComputed() const noexcept                  { return routeComputed; }
    bool VisHighlighted() const noexcept                    { return highlighted; }
    bool VisWireTag() const noexcept                        { return wireTag; }
    const juce::String& VgetTagText() const noexcept        { return tagText; }
    /** The source (0) or destination (1) tag label, or none. */
    juce::Label* VgetTagLabel (int end) const;
    juce::Point<int> VgetOrigin() const noexcept            { return { originX, originY }; }

    //==============================================================================
    // Editing

    void VsetAllPointsSelected (bool selected);
    bool VisRoutePointSelected (int n) const noexcept;
    bool VisWholeLinkSelected() const noexcept              { return wholeLinkSelected; }
    /** Each existing thumb sits 4 pixels left of and above its bend and shows while
        the bend is selected; thumbs beyond the route's count hide. */
    void VplaceThumbs();
    /** True shows the thumbs of the selected bends (and hides the others); false hides all. */
    void VshowSelectedThumbs (bool show);
    /** The thumb of a bend, or none. */
    VGUIThumb* VgetThumb (int n) const;
    /** The press position rounded to the grid; (0, 0) after a move ended. */
    juce::Point<int> VgetDragAnchor() const noexcept        { return { anchorX, anchorY }; }
    /** A local position of the view in display coordinates. */
    juce::Point<int> VtoDisplay (juce::Point<int> local) const noexcept { return local + getPosition(); }

    /** Set while a mouse gesture moves link bends through the display. */
    static bool VisPointMoveActive();
    /** Set while the mouse is down on a bend. */
    static bool VisPointPressed();
    /** Clears both shared gesture flags. */
    static void VresetPointGesture();

    //==============================================================================
    // juce::Component

    /** Near the wire (3 pixels), or near a stub and its label in wire-tag mode; the
        cursor tells whether a drag would insert a bend or move. */
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    /** The drawn wire widened on every side, so the component covers the band within
        which a press hits it. */
    juce::Rectangle<float> getDrawableBounds() const override;

    //==============================================================================
    // VGUILinkFace

    juce::Component& VgetLinkComponent() override           { return *this; }
    void VselectWholeLink() override;

protected:
    /** Computes a route between the two end views (see the class comment). */
    void vcomputeRoute();
    /** Whether a changed height of the ends asks for a new route; a three-segment
        route whose ends became level is remembered first. */
    bool vcheckStraightRoute();
    /** Reads an end position from its view, truncated to the grid. */
    bool vreadSourcePosition (int& x, int& y);
    bool vreadDestinationPosition (int& x, int& y);
    VLink* vgetLinkModel() const;

    /** Deletes the thumbs and, when showing, makes one per bend on the editor's
        component (shown while its bend is selected). In wire-tag mode there are none
        and the tag labels turn red (selected) or firebrick. Without an editor nothing
        is shown, and showing is logged. */
    void vrebuildThumbs (bool show);
    /** Removes pairs of bends that met, or every bend when the ends are level and
        every bend lies at their height; false when nothing was removed. */
    bool vsimplifyRoute();
    /** Inserts two bends where the anchor lies on a segment, the new corner at the new
        position; only that corner (or its neighbour, as the drag goes) is selected.
        False for a route of no or seven segments, or an anchor on no segment. */
    bool vinsertBend (int anchorX, int anchorY, int newX, int newY);
    /** The editor has this one link selected, the route may take two more bends, and
        the anchor is not within 5 pixels of an end or a bend. */
    bool vcanInsertBendAt (juce::Point<int> anchor);

    // Not owned; cleared when the component goes, whatever path deletes it.
    juce::Component::SafePointer<VGUIConnectivityComponent> sourceView;
    juce::Component::SafePointer<VGUIConnectivityComponent> destinationView;
    juce::Component::SafePointer<VGUIIO> destinationPoint;
    bool wholeLinkSelected = false;
    int sourceKind = 0;
    int routeShape = routeNone;
    uint16_t sourceComponentID = 0, destinationComponentID = 0;
    int sourceIOIndex = 0, destinationIOIndex = 0;
    int sourceX = 0, sourceY = 0, destinationX = 0, destinationY = 0;
    std::array<int, maxRoutePoints> routeX {}, routeY {};
    int routePointCount = 0;
    bool wireTag = false;
    juce::String tagText;
    bool sourceEndSelected = false, destinationEndSelected = false;
    std::array<bool, maxRoutePoints> routePointSelected {};
    std::array<std::unique_ptr<juce::Label>, 2> tagLabels;
    int originX = 0, originY = 0;
    bool routeComputed = false;
    bool highlighted = false;

    struct RememberedRoute
    {
        bool valid = false;
        int shape = routeNone;
        int count = 0;
        std::array<int, maxRoutePoints> x {}, y {};
        std::array<bool, maxRoutePoints> selected {};
    };
    RememberedRoute rememberedRoute;

private:
    void vrecomputeOrigin();
    void vdeleteTagLabels();
    void vsetRouteShape (int shape);
    void vleaveEnds();
    void vdeleteThumbs();
    juce::Component* vgetEditorComponent();
    int vgetSelectedLinkCount();
    /** The route as a polyline: 0 the source end, 1..count the bends, then the
        destination end. */
    juce::Point<int> vvertex (int n) const noexcept;
    void vbreakIntoWireTag();
    void vresumeNormalWire();
    void vwarnTagNameTaken (const juce::String& name);
    /** Re-reads the model after a tag change and redraws. */
    void vrefreshAfterTagChange();

    struct MoveStart
    {
        bool recorded = false;
        int sourceIOIndex = 0, destinationIOIndex = 0;
        int sourceX = 0, sourceY = 0, destinationX = 0, destinationY = 0;
        std::array<int, maxRoutePoints> x {}, y {};
    };

    VComponent* cachedEditor = nullptr;
    std::array<std::unique_ptr<VGUIThumb>, maxRoutePoints> thumbs;
    MoveStart moveStart;
    int anchorX = 0, anchorY = 0;
    // The mouse distance at which the current move started: a bend inserted by a
    // drag already stands where the mouse was then.
    juce::Point<int> moveBase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUILink)
};

/** The factory's creator of the link view (registered by `VregisterUIKinds`); the
    context is the link it shows. */
VBaseObject* VcreateGUILinkObject (void* context);
