#pragma once

#include "model/connectivity/VIOListener.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUISelectionFaces.h"
#include "ui/views/wiring/VGUIIOListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VGUIConnectivityComponent;
class VGUILink;
class VIO;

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
    the point. Link drag and drop belong to a later layer; the drop-target callbacks
    here accept nothing.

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
    /** Continues a loop walk at the owner view. */
    bool VmarkLoopPath (VGUIConnectivityComponent* target, bool highlight, int stamp);

    //==============================================================================
    // juce::Component and drag and drop

    /** Fills the point red. */
    void paint (juce::Graphics& g) override;
    /** Inside when 0 <= x <= width and 0 <= y <= height. */
    bool hitTest (int x, int y) override;
    /** Left button without the right: begin change, select (toggle with ctrl), changed. */
    void mouseDown (const juce::MouseEvent& event) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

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

private:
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
