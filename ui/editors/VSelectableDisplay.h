#pragma once

#include "model/containers/VBaseContainer.h"
#include "model/object/VComponent.h"
#include "ui/editors/VSelectableDisplayListener.h"
#include "ui/views/core/VGUIComponentListener.h"
#include "ui/views/core/VGUIRectangle.h"
#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VMouseMoveEventFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VDeviceGenericParameterID;
class VDSPModuleComponent;
class VGUISizableComponent;
class VProjectPresetContainer;

/**
    The base of every editing screen: shows one model container as a component that
    holds one view per child, keeps the user's selection of component, IO point and
    link views, takes every request of its views (`VGUIComponentListener`), follows
    the container (`VContainerListener`), draws its background, grid and lasso, and
    tells its own listeners about selection changes, presets, swipes and zoom steps.

    Ownership: the views are the children of the display's `VBaseContainer` part,
    registered under their model's `COMP_ID`, and deleted with it; link views are
    not container children (their source IO point view owns them) and are only
    placed on the component. The container and every listener are not owned; the
    display registers with both of the container's listener lists at construction
    and leaves them, and the process-wide mouse-move filter, in its destructor.

    An entry of a selection list is always a view of this display: a view leaves the
    lists (the removed-view requests, or the container's child-removed notification)
    before it is deleted. The base class changes no model: editing is the editors'.
    Requests that name an object of the wrong class are ignored or logged.
    Message thread only.
*/
class VSelectableDisplay : public VBaseContainer,
                           public VComponent,
                           public VGUIComponentListener,
                           public VMouseFilterEventListener,
                           public VContainerListener,
                           public juce::Component,
                           public juce::Button::Listener,
                           public juce::DragAndDropContainer
{
public:
    /** Stores the container (may be null), registers with its two listener lists
        and takes its size. The views are made by `VinstantiateContainerGUIComponent`. */
    explicit VSelectableDisplay (VBaseContainer* container);
    ~VSelectableDisplay() override;

    //==============================================================================
    // Virtual operations, in slot order after those of VBaseContainer

    /** Makes the views of the container's children in display order (stopping at
        the first gap, skipping children without a view type), then re-attaches the
        links. False without a container. */
    virtual bool VinstantiateContainerGUIComponent();
    /** Stores the mode, passes it with the super-user flag to every view, repaints. */
    virtual void VsetOnlineMode (int mode);
    virtual void VsetSuperUserMode (bool superUser);
    /** Fills the background popup menu; false (no menu) in the base. */
    virtual bool VaddDisplayPopupMenuItems (juce::PopupMenu& menu);
    /** Carries out a background popup item; the base logs every id but 0. */
    virtual void VperformDisplayPopupAction (int actionID);
    /** Marks the views that hold a project preset: a DSP module view whose module
        holds it (indexes below 200 only), a device block whose device holds it.
        1000 means no preset: every mark is cleared. Only a changed mark repaints. */
    virtual void VshowPresetMembership (uint16_t presetIndex);
    /** Marks the DSP module views whose module has a third-party control
        configuration, and the device blocks with such a module in any schematic. */
    virtual void VupdatePresetIndicators();

    //==============================================================================
    // VBaseContainer

    /** Stores the size and gives the component that size at its position. */
    void VsetContainerSize (int width, int height) override;
    /** A sizable view becomes a child and a child component with the display as its
        listener (selected while auto-select is on); a link view is only placed, and
        only while link views are children. Anything else is logged and skipped. */
    void VaddChild (VBaseObject* child) override;
    /** The reverse of `VaddChild`; a removed sizable view is deleted. */
    void VremoveChild (VBaseObject* child) override;

    //==============================================================================
    // Selection

    /** Empties the four selection lists, hiding the thumbs of every selected
        component, IO point and link view first; tells nobody. */
    void VresetSelectionLists();
    /** The child view whose model's display order is `index`; `index` is incremented
        either way. */
    VGUISizableComponent* VgetNextComponentByIndex (int& index);

    /** The selected component views (each a `VGUISizableComponent`), in selection order. */
    const juce::Array<VGUIComponent*>& VgetSelectedComponentList() const noexcept        { return selectedComponents; }
    const juce::Array<VGUIComponent*>& VgetSelectedIOList() const noexcept               { return selectedIOs; }
    const juce::Array<VGUIComponent*>& VgetSelectedLinkList() const noexcept             { return selectedLinks; }
    const juce::Array<VGUIComponent*>& VgetSelectedLinkEndList() const noexcept          { return selectedLinkEnds; }

    //==============================================================================
    // Listeners

    /** Adds the listener once; null is ignored. */
    void VaddSelectableDisplayListener (VSelectableDisplayListener* listener)    { displayListeners.Vadd (listener); }
    void VremoveSelectableDisplayListener (VSelectableDisplayListener* listener) { displayListeners.Vremove (listener); }

    //==============================================================================
    // Display operations of the hosting panels

    /** The component's transform becomes a uniform scale by the factor. */
    void VsetZoomFactor (float factor);
    /** With a container: gives its size and sets the component's bounds to it at
        (0, 0); without one nothing changes. */
    void VfitToContainer (int& width, int& height);
    /** With a container: empties the selection lists and deletes every component
        view (the models stay). */
    void VremoveAllChildComponents();
    /** Marks the shown container modified, which its parents hear. */
    void VmarkContainerModified();
    /** The preset list of the shown project, or null when the display shows no
        project. */
    VProjectPresetContainer* VgetProjectPresets() const;

    //==============================================================================
    // Control views

    /** The 64-bit device identifier is (high << 32) | low. Non-zero: every control
        view is mapped to that device with the key attributes; zero: every control
        is bound to its own module again and shows its own description. */
    void VremapControlsToNewDevice (uint32_t deviceLow, uint32_t deviceHigh, const VDeviceGenericParameterID* keyAttributes);
    /** Every control's parameter takes the aux (channel) number. */
    void VsetControlsAuxID (uint8_t aux);
    /** Every control view's data mark becomes whether its parameter has a
        third-party name. */
    void VmarkThirdPartyNamedControls();
    /** Every control view's member mark becomes whether its control holds a value
        of the preset (200: none) and may be stored in presets. */
    void VshowControlPresetMembership (int presetIndex);

    //==============================================================================
    // Settings and state

    VBaseContainer* VgetContainer() const noexcept          { return container; }
    int VgetOnlineMode() const noexcept                     { return onlineMode; }
    bool VgetSuperUserMode() const noexcept                 { return superUserMode; }
    bool VisAutoSelectOn() const noexcept                   { return autoSelectNewComponents; }

    bool VisSwipeMode() const noexcept                      { return swipeMode; }
    void VsetSwipeMode (bool on) noexcept                   { swipeMode = on; }
    bool VareLinkViewsChildren() const noexcept             { return linkViewsAreChildren; }
    void VsetLinkViewsAreChildren (bool on) noexcept        { linkViewsAreChildren = on; }
    bool VisLassoDirectionMode() const noexcept             { return lassoDirectionMode; }
    void VsetLassoDirectionMode (bool on) noexcept          { lassoDirectionMode = on; }

    bool VisGridVisible() const noexcept                    { return gridVisible; }
    void VsetGridVisible (bool visible);
    void VsetDarkTile (bool dark);
    void VsetBackgroundColour (juce::Colour colour);
    void VclearBackgroundColour();
    bool VisDarkTile() const noexcept                       { return darkTile; }
    bool VisBackgroundColourSet() const noexcept            { return backgroundColourSet; }
    juce::Colour VgetBackgroundColour() const noexcept      { return backgroundColour; }

    /** The lasso rectangle (a child component only while a lasso is dragged). */
    VGUIRectangle& VgetLasso() noexcept                     { return lasso; }

    /** Shows the selection (or the container) in the shared property panel and tells
        the palette the container's library type. The panel keeps what it shows: a
        view (or display) that goes away while shown empties the panel first. */
    void VupdatePropertyPanel (bool editable);
    /** Whether the property panel shows objects of this display now. */
    bool VisShowingProperties() const noexcept;

    //==============================================================================
    // VComponent

    /** A change message of a watched broadcaster: marks the display changed and
        passes a change message on to its own listeners. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // VGUIComponentListener

    void VautoSelectNewComponentRequestHandler (bool on) override;
    void VmultiObjectUndoRequestHandler (bool start) override;
    void VguiComponentNotificationHandler (VGUIComponent* view) override;
    void VcomponentChangedHandler (VGUIComponent* view) override;
    void VguiComponentDeSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentMultipleSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentToggleSelectRequestHandler (VGUIComponent* view) override;
    void VguiIODeSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOMultipleSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiIOToggleSelectRequestHandler (VGUIComponent* ioView) override;
    void VguiLinkDeSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiLinkSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiLinkMultipleSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiLinkToggleSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiLinkStartEndSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiLinkStartEndDeSelectRequestHandler (VGUIComponent* linkView) override;
    void VguiComponentEditRequestHandler (VGUIComponent* view) override;
    void VguiComponentEditPartRequestHandler (VGUIComponent* view, int kind) override;
    void VguiComponentCloseEditorRequestHandler (VGUIComponent* view) override;
    void VguiComponentEditorOpenQueryHandler (VGUIComponent* view, bool& canOpen) override;
    void VguiComponentRemovedHandler (VGUIComponent* view) override;
    void VguiIORemovedHandler (VGUIComponent* ioView) override;
    void VguiLinkRemovedHandler (VGUIComponent* linkView) override;
    void VguiComponentDanteConnectionRequestHandler (VGUIComponent* view, int x, int y) override;
    void VguiComponentDanteConnectionTargetHandler (VGUIComponent* view, int x, int y, VGUIComponent*& target) override;
    void VrepaintRequestHandler() override;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override;
    void VselectionChangedHandler() override;
    void VbeginMoveSelection() override;
    void VendMoveSelection() override;
    void VmoveSelectionRequestHandler (int dx, int dy, int dwidth, int dheight) override;
    void VdeleteSelection() override;
    void VcopySelection() override;
    void VpasteClipboard() override;
    void VbringSelectionToFront() override;
    void VsendSelectionToBack() override;
    void VcopyValueToPreset (int presetIndex) override;
    void VremovePreset (int presetIndex) override;

    //==============================================================================
    // VMouseFilterEventListener

    /** Kind 2: the lasso moved (x, y, dx, dy). */
    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override;

    //==============================================================================
    // VContainerListener

    void VchildAdded (VBaseObject* child) override;
    void VchildRemoved (VBaseObject* child) override;
    void VsizeChanged (int width, int height) override;
    void VbackgroundChanged (const juce::String& colourText, const juce::String& imageName) override;
    void VundoStarted() override;
    void VundoFinished() override;

    //==============================================================================
    // juce::Component, juce::Button::Listener

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void buttonClicked (juce::Button*) override {}

    /** Swipe directions. */
    enum SwipeDirection { swipeUp = 0, swipeDown = 1, swipeLeft = 2, swipeRight = 3 };
    static constexpr int swipeThreshold = 50;
    static constexpr int lassoThreshold = 10;
    static constexpr int lassoEventKind = 2;

protected:
    /** Builds the view of a model child through the object factory (its GUI object
        type ID, the display as parent, the child as model); null when the child has
        no view or the object made is no view. Test displays build their own. */
    virtual VGUIComponent* vcreateViewOf (VComponent* model);

    /** The palette library of the container the display shows (0, none, without one). */
    virtual int vgetLibraryType() const;

    /** Calls every display listener, the last registered first. */
    template <typename Call>
    void vcallDisplayListeners (Call&& call)
    {
        displayListeners.VcallNewestFirst (std::forward<Call> (call));
    }

    void vtellSelectionChanged();

    /** Called whenever a selection list changed, however it changed (a view's select
        request, a right-click, Escape, a lasso); `gained` when something was added. */
    virtual void vselectionListsChanged (bool gained) { juce::ignoreUnused (gained); }

    /** Adds a view made for a model child with `VaddChild`; a view that is no sizable
        view is not kept (it is deleted). Null when nothing was kept. */
    VGUISizableComponent* vadoptView (VGUIComponent* view);

    /** Re-attaches the link views of every connectivity view; logs each failure. */
    bool vreConnectGUIChildComponentLinks();

    VBaseContainer* container = nullptr;

private:
    enum class SelectionKind { component, io, link };

    juce::Array<VGUIComponent*>* listOf (SelectionKind kind);
    bool isOfKind (VGUIComponent* view, SelectionKind kind) const;
    void selectOnly (VGUIComponent* view, SelectionKind kind);
    void selectAlso (VGUIComponent* view, SelectionKind kind, const char* handlerName);
    void toggle (VGUIComponent* view, SelectionKind kind, const char* handlerName);
    void deselect (VGUIComponent* view, SelectionKind kind, const char* handlerName);
    void removeFromList (VGUIComponent* view, SelectionKind kind);
    void showPopupMenu (const juce::MouseEvent& event);
    void leaveMouseFilter();
    /** Empties the property panel when it shows the object (null: anything of this
        display), so that it never keeps a deleted object. */
    void forgetShownObject (const VBaseObject* object);
    /** The component views, in child order (a copy: marks may repaint). */
    juce::Array<VGUISizableComponent*> markableViews() const;
    /** The module of a DSP module view, else null. */
    static VDSPModuleComponent* moduleOf (VGUISizableComponent* view);

    int onlineMode = 0;
    bool superUserMode = true;
    bool swipeMode = false;
    bool autoSelectNewComponents = false;
    bool linkViewsAreChildren = true;
    // Every list holds views; a component entry is a sizable view, IO point and
    // link entries are told by their faces.
    juce::Array<VGUIComponent*> selectedComponents;
    juce::Array<VGUIComponent*> selectedIOs;
    juce::Array<VGUIComponent*> selectedLinks;
    juce::Array<VGUIComponent*> selectedLinkEnds;
    bool gridVisible = false;
    bool darkTile = false;
    bool backgroundColourSet = false;
    juce::Colour backgroundColour { 0x00000000u };
    bool lassoDirectionMode = true;
    VGUIRectangle lasso;
    int lassoX = 0, lassoY = 0, lassoDX = 0, lassoDY = 0;
    int downX = 0, downY = 0;
    VListenerArray<VSelectableDisplayListener> displayListeners;
    // What this display last handed the property panel (only while it is the
    // display the panel shows).
    juce::Array<const VBaseObject*> shownObjects;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VSelectableDisplay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSelectableDisplay)
};
