#pragma once

#include "app/panels/VPanelListener.h"
#include "ui/editors/VSelectableDisplayListener.h"
#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VScrollWindow.h"
#include "ui/widgets/VTitleBar.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <memory>

class VComponentEditingAttributes;
class VDeviceGenericParameterID;

/**
    The base of every workspace panel: a title bar at the top (plain, project or Lua
    editor, or none) and a scroll window below it that shows the `content` component
    into which subclasses put their editor or display.

    A panel without a parent panel is a top-level panel: it fills the area its owner
    gives it and cannot be moved. A child panel floats inside its parent panel below
    the parent's title bar: it is dragged by its title bar on a 10-pixel grid,
    resized at its 3-pixel border (never below 120 x 50, never outside the parent),
    maximised to the parent's area, tiled with its siblings, hidden, shown and made
    active. A child panel that keeps editing attributes writes its position, size
    and zoom back into them (never while online), so that a saved project reopens
    it where the user left it.

    The title bar, the scroll window, the content and the resizing parts are owned;
    the parent panel, the listeners and the editing attributes are not. Listeners
    are called from the last added to the first. Message thread only.
*/
class VBaseTitleBarPanel : public VTitleBarListener,
                           public VSelectableDisplayListener,
                           public juce::Component,
                           public juce::ChangeListener
{
public:
    enum TitleBarKind { plainTitleBar = 0, projectTitleBar = 1, luaEditorTitleBar = 2, noTitleBar = -1 };

    static constexpr int minimumWidth = 120;
    static constexpr int minimumHeight = 50;
    static constexpr int borderThickness = 3;
    static constexpr int dragGrid = 10;
    static constexpr juce::uint32 onlineTitleColour = 0xffd06060;
    static constexpr juce::uint32 offlineTitleColour = 0xff606060;
    static constexpr juce::uint32 scrollBackgroundColour = 0xffcdcdcd;
    static constexpr juce::uint32 dragFillColour = 0xffffc0cb;
    static constexpr juce::uint32 outlineColour = 0xff555555;

    /** A panel inside `parent` (null: a top-level panel) with the title bar of `kind`. */
    explicit VBaseTitleBarPanel (VBaseTitleBarPanel* parent, int titleBarKind = plainTitleBar);
    ~VBaseTitleBarPanel() override;

    //==============================================================================
    // VTitleBarListener

    void VtitleDragStarted() override;
    void VtitleDragEnded() override;
    /** `dx`, `dy`: the offsets from the point where the drag started. */
    void VtitleDragged (int dx, int dy) override;
    void VtitleNotified() override {}
    void VbringToFront() override;
    /** 0 close, 1 save, 8 maximise, 10 restore; any other ID is logged. */
    void VtitleButtonActionHandler (int buttonId) override;
    void VtitleComboBoxActionHandler (int itemId) override;
    void VtitleZoomChanged (double zoom) override;

    //==============================================================================
    // Panel operations

    /** Shows a hidden panel and makes it the active one. */
    virtual void VshowPanel();
    /** Hides the panel, restoring it first when it was maximised. */
    virtual void VhidePanel();
    virtual void VsetActive (bool active);
    /** This panel becomes active exactly when it is `panel`. */
    virtual void VpanelActivatedHandler (VBaseTitleBarPanel* panel);
    /** Marks the views that hold a preset (1000: none); nothing in the base. */
    virtual void VshowPresetMembership (int presetIndex);
    virtual void VupdatePresetIndicators() {}
    /** Stores the online flag with the identity of the panel's device (its 64-bit
        key and ID record, which may be null) and colours the title bar. */
    virtual void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord);
    virtual void VrequestControlValues() {}
    /** Marks what the panel shows modified after a geometry change; nothing here. */
    virtual void VmarkLayoutModified() {}
    /** Shows the zoom in the title bar and stores it in `SCALE` when it changed by
        at least a hundredth (never while online). */
    virtual void VsetZoomFactor (float zoom);
    /** Turns the live reading of what the panel shows on or off by whether it is
        showing and online; nothing in the base. */
    virtual void VapplyLiveUpdateRule() {}

    //==============================================================================
    // VSelectableDisplayListener (the display of the panel's editor)

    /** Every panel listener hears that this panel became active. */
    void VselectionChanged (VSelectableDisplay* display) override;
    void VpresetChanged (int presetIndex) override;
    void VswipeGesture (int) override {}
    /** The title bar shows its zoom + `delta` (clamped there) and reports it back. */
    void VzoomStep (float delta) override;

    //==============================================================================
    // Listeners, attributes, title

    /** Null and duplicates are ignored. */
    void VaddPanelListener (VPanelListener* listener)       { panelListeners.Vadd (listener); }
    void VremovePanelListener (VPanelListener* listener)    { panelListeners.Vremove (listener); }
    bool VhasPanelListener (const VPanelListener* listener) const { return panelListeners.Vcontains (listener); }

    void VsetEditingAttributes (VComponentEditingAttributes* attributes) noexcept { editingAttributes = attributes; }
    VComponentEditingAttributes* VgetEditingAttributes() const noexcept { return editingAttributes; }

    void VsetPanelTitle (const juce::String& title);
    juce::String VgetPanelTitle() const;
    void VshowSaveButton();
    void VhideSaveButton();

    //==============================================================================
    // Geometry

    /** Places the panel at a remembered position, kept inside the parent's area. */
    void VsetPanelBounds (int x, int y, int w, int h);
    /** Keeps the panel's normal bounds inside the area its parent gives it. */
    void VfitToParentArea();
    void VmaximisePanel();
    void VrestorePanel();
    /** Tiles the panel as `tilePosition` (1 based) of `tileCount` (2 to 4) panels. */
    void VtilePanel (int tileCount, int tilePosition);
    /** Places a tiled panel in its tile again; nothing unless tiled. */
    void VlayoutTiledPanel();
    void VuntilePanel();

    /** -1, 0 or 1 by the normal top edges and then the normal left edges; 0 when
        either is null. */
    static int VcomparePanelPositions (const VBaseTitleBarPanel* a, const VBaseTitleBarPanel* b);

    //==============================================================================
    // Queries

    bool VisTiled() const noexcept                          { return tiled; }
    bool VisMaximised() const noexcept                      { return maximised; }
    bool VisHidden() const noexcept                         { return hidden; }
    bool VisActive() const noexcept                         { return active; }
    bool VisDragging() const noexcept                       { return dragging; }
    /** 15 for the plain title bar, 30 for the project and Lua editor bars, else 0. */
    int VgetTitleBarHeight() const noexcept                 { return titleHeightOfKind (titleBarKind); }
    int VgetTitleBarKind() const noexcept                   { return titleBarKind; }
    /** The title bar's zoom; 1.0 without a title bar. */
    float VgetZoomFactor() const;
    void VgetCurrentSize (int& w, int& h) const;
    void VgetNormalPosition (int& x, int& y) const;
    juce::Rectangle<int> VgetNormalBounds() const noexcept  { return normalBounds; }
    int VgetAvailableWidth() const noexcept                 { return availableWidth; }
    int VgetAvailableHeight() const noexcept                { return availableHeight; }
    int VgetTileCount() const noexcept                      { return tileCount; }
    int VgetTilePosition() const noexcept                   { return tilePosition; }
    /** Neither the panel nor any panel above it is hidden. */
    bool VisPanelShowing() const;
    VBaseTitleBarPanel* VgetParentPanel() const noexcept    { return parentPanel; }
    int VgetOnlineState() const noexcept                    { return onlineState; }
    uint64_t VgetDeviceKey() const noexcept                 { return deviceKey; }
    VDeviceGenericParameterID* VgetDeviceRecord() const noexcept { return deviceRecord; }
    VTitleBar* VgetTitleBar() const noexcept                { return titleBar.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept        { return scrollWindow.get(); }
    juce::Component* VgetContent() const noexcept           { return content.get(); }
    juce::ResizableBorderComponent* VgetResizableBorder() const noexcept { return resizableBorder.get(); }

    static int titleHeightOfKind (int kind) noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

protected:
    /** Calls every panel listener, the last added first. */
    template <typename Call>
    void vcallPanelListeners (Call&& call)
    {
        panelListeners.VcallNewestFirst (std::forward<Call> (call));
    }

    /** Whether geometry may be written into the editing attributes now. */
    bool vcanWriteAttributes() const noexcept               { return editingAttributes != nullptr && onlineState == 0; }

    int contentInsetX = 0;
    int contentInsetY = 0;
    /** false for a panel that always takes exactly the bounds its owner gives it. */
    bool keptInParentArea = true;

private:
    void setTitleBarColour (juce::uint32 colour);
    void relayoutTitleBar();

    int titleBarKind = plainTitleBar;
    // The content is declared before the scroll window, which only views it and
    // must go first.
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<VTitleBar> titleBar;
    VBaseTitleBarPanel* parentPanel = nullptr;

    int onlineState = 0;
    uint64_t deviceKey = 0;
    VDeviceGenericParameterID* deviceRecord = nullptr;

    bool hidden = false, active = false, maximised = false, tiled = false;
    VListenerArray<VPanelListener> panelListeners;
    VComponentEditingAttributes* editingAttributes = nullptr;

    std::unique_ptr<juce::ComponentBoundsConstrainer> boundsConstrainer;
    std::unique_ptr<juce::ResizableBorderComponent> resizableBorder;

    juce::Rectangle<int> normalBounds { 0, 0, 400, 400 };
    int availableWidth = 400, availableHeight = 400;
    int tiledWidth = 400, tiledHeight = 400;
    bool draggable = false;
    int tileCount = 0, tilePosition = 0;
    bool dragging = false;
    int dragStartX = 0, dragStartY = 0;
    bool inLayout = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VBaseTitleBarPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseTitleBarPanel)
};
