#pragma once

#include "model/connectivity/VIOListener.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"
#include "ui/views/wiring/VGUIIOListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VGUIConnectivityComponent;
class VGUILink;
class VIO;

/** What a point's compatibility test knows of the other point: its signal kind (the
    point type), its behaviour (0 input, 1 output, 2 in/out) and its IO index. */
struct VIOTypeDescriptor
{
    int32_t signalKind = 0;
    int32_t behaviour = 99;
    int32_t index = 0;
};

/**
    The view of one IO point (`VIO`) of a connectivity view: a red 15 x 10 square on
    the edge of a module, device or system block (type 500100). Concrete point kinds
    derive from it and change shape and colour.

    Links: the point owns the link views that start at it (its output links, or its
    in/out source links) and refers to those that end at it (the one input link, the
    in/out destination links). It listens to its model point (`VIOListener`): a link
    the model creates (also by undo) gets a view, which is attached to its ends,
    refreshed and handed to the editor; a link the model deletes loses its view. A
    model link whose GUI object type is 9999999 gets no view: at initialisation its
    entry stays empty, which every walk skips; a link created later keeps nothing.
    New link views are made only under an editor (a display that implements
    `VGUIEditorHost`); under a plain display the creation is logged and skipped.

    Deleting a point view deletes the link views it owns (each leaves its destination
    point first) but not those that end at it: they only forget this end.

    Selection: a left press (toggle with ctrl) and the request slots report to the IO
    listeners (normally only the owner view, which forwards to its display), the last
    registered first. The selected mark also marks the matching end of every link at
    the point.

    Link drag: a left drag from a point takes along every selected point of its
    owner on the same side (the link drag list) and starts a toolkit drag whose
    description names that list (`VDragAndDropData` kind 8). A point under the drag
    accepts it when each dragged point finds a compatible partner among the target
    owner's points at the same distance from the target as from the first dragged
    point; it marks itself and the partners (drop marks) while the drag hovers. The
    drop asks the models for the links in one undo step, after refusing any link
    that would close a signal loop (a warning; the loop's links are highlighted
    while it shows). Until the left button is released on a point no second drag
    starts. The link drag list and the drop mark list are shared by all point views
    of the process; a point view leaves both when it goes.

    Message thread only.
*/
class VGUIIO : public VGUIComponent,
               public VIOListener,
               public juce::Component,
               public juce::DragAndDropTarget,
               public juce::DragAndDropContainer,
               public VGUIIOFace
{
public:
    /** IO behaviours of the model point; 99 while not read. */
    enum Behaviour
    {
        inputBehaviour = 0,
        outputBehaviour = 1,
        inOutBehaviour = 2,
        unknownBehaviour = 99
    };

    static constexpr int defaultWidth = 15;
    static constexpr int defaultHeight = 10;

    /** Registers as a `VIOListener` of a `VIO` model (once). */
    explicit VGUIIO (VComponent* model);
    /** Deletes the owned link views, makes the others forget this end, leaves the model. */
    ~VGUIIO() override;

    //==============================================================================
    // VBaseObject and VGUIComponent slots

    /** Builds the link views of the model's output (or in/out source) links. */
    void VobjectInitialize() override;
    /** Refused (logged): point views are never cloned. */
    void VobjectClone (VBaseObject* target, bool deep) override;

    void VtriggerContainerAutoSelectNewComponent (bool on) override;
    void VtriggerContainerMultiObjectUndo (bool start) override;
    void VrequestSelect() override;
    void VrequestToggleSelect() override;
    void VnotifyBeginChange() override;
    void VrequestMultipleSelect() override;
    void VnotifyComponentChanged() override;
    void VrequestDeSelect() override;

    /** Hands every owned link view to the editor and refreshes it. */
    void VrefreshFromDataModel() override;
    /** Every link view at the point is reported removed and taken off the editor. */
    void VdetachFromDisplay() override;
    void VupdateBounds() override;
    /** The owner view's display, cached. */
    VComponent* VgetParentComponent() override;
    void VsetDisplayMode (int onlineMode, bool superUserMode) override;
    /** A changed mark marks the link ends, sets the cursor and repaints. */
    void vsetThumbVisible (bool visible) override;
    /** Asks the owned link views (the point itself never counts). */
    bool VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly) override;
    void VupdateSizePositionToDataModel() override;
    /** Re-reads the behaviour. */
    void VobtainDataFromModel() override;
    /** Disconnects and deletes every link view at the point, owned or not. */
    void VdisconnectGUILinks() override;

    //==============================================================================
    // VIOListener

    void VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                                       uint16_t destinationID, int32_t destinationIndex) override;
    void VIONewOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                               uint16_t destinationID, int32_t destinationIndex) override;
    void VIOInputAndOutputSourceLinkDeletedHandler (VLink* link) override;
    void VIOOutputSourceLinkDeletedHandler (VLink* link) override;

    //==============================================================================
    // Geometry

    void VsetIOPosition (int x, int y);
    void VsetIOSize (int width, int height);
    /** 1 makes the point 12 x 20, 2 makes it 20 x 12; other kinds keep the size. */
    void VsetIOOrientation (int kind);
    int VgetIOWidth() const noexcept                        { return ioWidth; }
    int VgetIOHeight() const noexcept                       { return ioHeight; }
    int VgetXOffset() const noexcept                        { return xOffset; }
    int VgetYOffset() const noexcept                        { return yOffset; }
    int VgetIOOrientation() const noexcept                  { return orientation; }
    /** The owner's position in the display plus the offsets; (0, 0) without a
        connectivity owner. */
    void VgetAbsolutePosition (int& x, int& y);

    //==============================================================================
    // Model

    VIO* VgetIOModel() const;
    int VgetIOIndex() const;
    int VgetIOBehaviour();
    /** The owner component's ID and the point index; both 0 without a model. */
    void VgetIOAddress (uint16_t& componentID, int& index) const;
    /** The model's label, else its base label; empty without a model. */
    juce::String VgetIOLabel() const;
    /** The owner view, or none. */
    VGUIConnectivityComponent* VgetOwnerView() const;

    //==============================================================================
    // Link bookkeeping

    bool VaddOutputLink (VGUILink* link);
    bool VaddInOutSourceLink (VGUILink* link);
    bool VaddInOutDestLink (VGUILink* link);
    bool VaddInputLink (VGUILink* link);
    bool VremoveOutputLink (VGUILink* link);
    bool VremoveInOutSourceLink (VGUILink* link);
    bool VremoveInOutDestLink (VGUILink* link);
    bool VremoveInputLink (VGUILink* link);

    const juce::Array<VGUILink*>& VgetOutputLinks() const noexcept         { return outputLinks; }
    const juce::Array<VGUILink*>& VgetInOutSourceLinks() const noexcept    { return inOutSourceLinks; }
    const juce::Array<VGUILink*>& VgetInOutDestLinks() const noexcept      { return inOutDestLinks; }
    VGUILink* VgetInputLink() const noexcept                               { return inputLink; }

    /** Takes a link view out of every set of this point without a log line or a
        repaint; used when a link view or its other end goes away. */
    void VforgetLink (VGUILink* link);
    /** Makes the links that end here forget this point and clears both sets; the
        owner view does it for all its points before it deletes any of them. */
    void VreleaseEndingLinks();

    //==============================================================================
    // Model requests

    void VcreateNewOutputLink (uint16_t sourceID, int sourceIndex, uint16_t destinationID, int destinationIndex);
    void VcreateNewInputAndOutputSourceLink (uint16_t sourceID, int sourceIndex, uint16_t destinationID,
                                             int destinationIndex);
    void VdeleteOutputLink (VComponent* link);
    void VdeleteInputAndOutputSourceLink (VComponent* link);

    //==============================================================================
    // Listeners, re-connection, lanes

    void VaddGUIIOListener (VGUIIOListener* listener);
    void VremoveGUIIOListener (VGUIIOListener* listener);
    /** Re-attaches every owned link view; false when one failed (logged). */
    bool VreConnectGUIIOLinks();
    /** Redraws every owned link view. */
    void VupdateLinkPaths();
    bool VisHorizontalLaneUsed (int y) const;
    bool VisVerticalLaneUsed (int x) const;

    bool VgetDropHighlight() const noexcept                 { return dropMark; }
    void VsetDropHighlight (bool mark);
    /** One step of a loop walk: an output point goes on at the destination view of
        each of its links (highlighting the link through which the walk reached the
        target, and answering false); any other point goes on at its owner view. */
    bool VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp);

    //==============================================================================
    // Link drag (virtual slots 39 to 41)

    /** 39: whether this point may be wired to a point of the given type. False without
        a model or for another signal kind; an input takes an output or in/out point
        while its model is not connected; an output takes an input or in/out point;
        an in/out point takes an input or in/out point, and an output while no link
        view from an output ends here. */
    virtual bool VisCompatibleIO (const VIOTypeDescriptor& other);
    /** 40: whether points of these two owner components may be linked: only when they
        are two different components. */
    virtual bool VcanLinkComponents (VComponent* first, VComponent* second);
    /** 41: asks the models for the link between this point (the drop side) and a
        dragged point; which end is the source follows from the two behaviours. A
        pair that cannot be linked is logged. */
    virtual void VhandleDropItem (VGUIIO* dragged);

    /** The model's type; false (and the descriptor unchanged) without a model. */
    bool VgetIOType (VIOTypeDescriptor& type) const;
    /** The point's distance (in IO indices) from the first point of the current link
        drag, kept in the model; 0 without a model. */
    int VgetDragOffset() const;
    void VsetDragOffset (int offset);

    /** The points of the current (or last) link drag, in index order. */
    static const juce::Array<VGUIIO*>& VgetLinkDragList();
    /** The partner points marked for the target the drag hovers over. */
    static const juce::Array<VGUIIO*>& VgetDropMarkList();
    /** Set from the start of a link drag until a left button is released on a point. */
    static bool VisLinkDragActive();
    /** The drag description of the current link drag (kind 8, naming the drag list). */
    static juce::var VmakeLinkDragDescription();
    /** Forgets every link drag: the flag is cleared, the marks go and both lists are
        emptied. For owners that tear down views mid-gesture, and for tests. */
    static void VresetLinkDrag();

    //==============================================================================
    // juce::Component and drag and drop

    /** Fills the point red. */
    void paint (juce::Graphics& g) override;
    /** Inside when 0 <= x <= width and 0 <= y <= height. */
    bool hitTest (int x, int y) override;
    /** Left button without the right: begin change, select (toggle with ctrl), changed. */
    void mouseDown (const juce::MouseEvent& event) override;
    /** A left drag starts a link drag unless one is still going (see the class comment). */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** Releasing the left button ends the link drag. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Whether the link drag can land here; marks this point and the partners. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    /** Makes the links of the drag (see the class comment), then clears the marks. */
    void itemDropped (const SourceDetails& details) override;
    /** Clears this point's mark and those of the marked partners. */
    void itemDragExit (const SourceDetails& details) override;

protected:
    /** Calls every IO listener, the last registered first. */
    template <typename Call>
    void vcallIOListeners (Call&& call)
    {
        ioListeners.VcallNewestFirst (std::forward<Call> (call));
    }

    /** The editor's container part and component, or none under a plain display. */
    bool vgetEditor (class VBaseContainer*& container, juce::Component*& editorComponent);
    /** Makes, adds, attaches and shows the view of a new model link. */
    void vlinkCreated (VLink* link, bool inOut, const char* handlerName);
    /** Removes and deletes the view of a deleted model link. */
    void vlinkDeleted (VLink* link, bool inOut, const char* handlerName);
    /** Takes one link view off the editor, reporting it removed. */
    void vdetachLinkView (VGUILink* link);

    /** Starts the toolkit's drag with the link drag description, when the event's
        mouse source really is dragging (a synthetic event starts none). */
    void vbeginToolkitDrag (const juce::MouseEvent& event);

private:
    /** The partner of a dragged point among this point's owner's points: this point
        for offset 0, else the owner's point at this point's index plus the offset
        on this point's side; none beyond the owner's points or for a behaviour that
        has no side. */
    VGUIIO* vfindDropPartner (VGUIIO* dragged);
    /** True when a link drag from this point ends, at the event's position, over a
        point of the same module that a wire from this point would reach. */
    bool vwouldLinkOwnComponent (const juce::MouseEvent& event);
    /** The description names this process's link drag list. */
    static bool visLinkDragDescription (const juce::var& description);
    bool vaddLink (juce::Array<VGUILink*>& links, VGUILink* link, const char* alreadyText);
    bool vremoveLink (juce::Array<VGUILink*>& links, VGUILink* link, const char* missingText);

    int ioWidth = defaultWidth, ioHeight = defaultHeight;
    int xOffset = 0, yOffset = 0;
    int orientation = 0;
    VListenerArray<VGUIIOListener> ioListeners;
    bool dropMark = false;
    int behaviour = unknownBehaviour;
    juce::Array<VGUILink*> outputLinks;        // owned; entries may be empty
    VGUILink* inputLink = nullptr;             // not owned
    juce::Array<VGUILink*> inOutSourceLinks;   // owned; entries may be empty
    juce::Array<VGUILink*> inOutDestLinks;     // not owned
    VComponent* cachedEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIIO)
};

/** The factory's creator of the point view (registered by `VregisterUIKinds`); the
    context is the point it shows. */
VBaseObject* VcreateGUIIOObject (void* context);
