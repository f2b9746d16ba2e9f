#pragma once

#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"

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
    path. Bend selection and editing, thumbs
    and the popup belong to a later layer. Virtual slots after 38: 39
    `VreConnectGUILinks`, 40 `VsetHighlighted`, 41 `VupdatePathPosition`.
    Message thread only.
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

    explicit VGUILink (VComponent* model);
    /** Leaves both end points, deletes the tag labels. */
    ~VGUILink() override;

    //==============================================================================
    // VBaseObject and VGUIComponent slots

    /** Resets every field and reads the ends from the model. */
    void VobjectInitialize() override;
    /** Refused (logged): link views are never cloned. */
    void VobjectClone (VBaseObject* target, bool deep) override;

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
    void VdetachFromDisplay() override;
    /** Both ends re-read; redrawn when neither could be. */
    void VupdateBounds() override;
    /** The source point view's display, cached. */
    VComponent* VgetParentComponent() override;
    void vsetThumbVisible (bool visible) override;
    /** Writes ends, shape, source kind, route-computed flag and bends to the model. */
    void VupdateSizePositionToDataModel() override;
    /** Reads ends, shape, bends, flags and the tag from the model. */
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

    VComponent* cachedEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUILink)
};

/** The factory's creator of the link view (registered by `VregisterUIKinds`); the
    context is the link it shows. */
VBaseObject* VcreateGUILinkObject (void* context);
