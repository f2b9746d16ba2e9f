#pragma once

#include "ui/editors/VEditorListener.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/core/VGUIRectangle.h"

#include <functional>
#include <memory>
#include <vector>

class VGUISizableComponent;
class VSizableComponent;
class VProjectContainer;

/**
    A selectable display that edits its container: it takes drops and pastes into
    the container, answers the keyboard, offers the background popup menu (Paste,
    Undo), and passes the open-the-editor requests of its views on to the panel that
    hosts it (`VEditorListener`). Its component is the one views place their thumbs
    and labels on (`VGUIEditorHost`).

    Two independent switches decide what the user may do: the editable flag (keys
    and popup need only it) and the display's super-user flag (model changes need
    both); the grid is shown exactly when both are set.

    Editing operations, each one undo step in an undoable container:
    - Moves: the views start a move (`VbeginMoveSelection`), request deltas from
      the drag start (`VmoveSelectionRequestHandler`: clamped to the container,
      truncated to the 10-pixel grid, coalesced by the mouse-move filter as kind-1
      events) and end it (`VendMoveSelection`, which first applies a delta still
      waiting in the filter). The first applied delta records the undo step, so a
      move that never moves records nothing. Above `CONSOLE_EDITING_SIMPLIFY_COUNT`
      selected components the components hide and red outlines move in their place.
      The arrow keys move by 10 pixels when the selection stays inside.
    - Delete: the selected links, then the selected components that are neither
      locked (`NON_EDITABLE`) nor refused by their model; the panel hears
      `VeditComponentRemoveRequest` for each removed component.
    - Copy and paste through the shared clipboard (`VEditorClipboard`): copies keep
      their component IDs so that a paste re-creates the links among the pasted
      objects; each paste lands further away from the copied objects, inside the
      container where it can.
    - Bring to front and send to back reorder the container's display order.
    A locked component is never moved, resized, deleted or pasted.

    The shared property panel is handed a new selection after every operation that
    deletes views (delete, an undo, a paste), so it never keeps a deleted view.

    Ownership as the display's; editor listeners and the project are not owned; the
    move outlines are owned and live only during a move. Message thread only.
*/
class VBaseEditor : public VSelectableDisplay,
                    public juce::DragAndDropTarget,
                    public VGUIEditorHost
{
public:
    /** The display, then: background 0xFFEAEAEA, grid visible, editable, keyboard
        focus wanted, and the project that holds the container. */
    explicit VBaseEditor (VBaseContainer* container);
    ~VBaseEditor() override;

    //==============================================================================
    // Virtual operations, in slot order after those of the display

    /** Stores the flag; the grid is shown exactly when editable and super-user. A
        change refills the property panel when it shows this editor's objects. */
    virtual void VsetEditable (bool editable);
    /** Adds a dropped or pasted model object to the container where the caller put
        it; false (logged) without a container. */
    virtual bool VdropOrPasteComponentToContainer (VComponent* object);

    //==============================================================================
    // Display overrides

    bool VinstantiateContainerGUIComponent() override;
    void VsetSuperUserMode (bool superUser) override;
    /** Editable: 44 Paste (enabled with a non-empty clipboard), a separator, 45 Undo
        (enabled with a non-empty undo stack). Always true. */
    bool VaddDisplayPopupMenuItems (juce::PopupMenu& menu) override;
    /** 44 pastes, 45 undoes, anything else goes to the display. */
    void VperformDisplayPopupAction (int actionID) override;

    /** The container's properties when it is named (true without one). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Passed to a named container; false without one. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void VcomponentChangedHandler (VGUIComponent* view) override;
    void VguiComponentEditRequestHandler (VGUIComponent* view) override;
    void VguiComponentEditPartRequestHandler (VGUIComponent* view, int kind) override;
    void VguiComponentCloseEditorRequestHandler (VGUIComponent* view) override;
    void VguiComponentEditorOpenQueryHandler (VGUIComponent* view, bool& canOpen) override;

    /** Kind 1 applies a move delta (a, b, c, d = dx, dy, dwidth, dheight) while a
        move runs; kind 2 is the display's lasso. */
    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override;
    void VsizeChanged (int width, int height) override;
    /** The display's, then the panels close the editors, parameter and control
        panels open on the child while it still exists, whatever removed it (a
        deletion here, an undo, another editor): the container may delete it next. */
    void VchildRemoved (VBaseObject* child) override;
    /** The display's, then the property panel shows the selection again: the undo
        may have deleted the views it showed. */
    void VundoFinished() override;

    //==============================================================================
    // Editing operations (VGUIComponentListener)

    void VbeginMoveSelection() override;
    void VendMoveSelection() override;
    /** Only while a move runs, editable and in super-user mode. */
    void VmoveSelectionRequestHandler (int dx, int dy, int dwidth, int dheight) override;
    /** Editable, super-user and with a container only. */
    void VdeleteSelection() override;
    void VcopySelection() override;
    void VpasteClipboard() override;
    void VbringSelectionToFront() override;
    void VsendSelectionToBack() override;

    //==============================================================================
    // Listeners and state

    /** Adds the listener once; null is ignored. */
    void VaddEditorListener (VEditorListener* listener)     { editorListeners.Vadd (listener); }
    void VremoveEditorListener (VEditorListener* listener)  { editorListeners.Vremove (listener); }
    bool VhasEditorListener (const VEditorListener* listener) const { return editorListeners.Vcontains (listener); }

    /** Asks every editor listener, the last registered first: the hosting panel's
        title bar and control panels raise their requests through the editor, so
        that whoever listens to it hears them. */
    void VnotifyEditorListeners (const std::function<void (VEditorListener&)>& call)
    {
        editorListeners.VcallNewestFirst (call);
    }

    /** Deletes every copy on the editors' shared clipboard: Paste is offered no
        more until the next copy. */
    static void VclearClipboard();
    /** The shared property panel shows the selection again, editable as the editor. */
    void VrefreshPropertyPanel()                            { VupdatePropertyPanel (editable); }

    bool VgetEditable() const noexcept                      { return editable; }
    /** 0 idle, 1 a move began, 2 its undo step is recorded. */
    int VgetMoveState() const noexcept                      { return moveState; }
    bool VisOutlineMode() const noexcept                    { return outlineMode; }
    /** The outlines moving in place of the hidden components, in selection order. */
    juce::Array<VGUIRectangle*> VgetMoveOutlines() const;
    /** A view whose model is marked `NON_EDITABLE`. */
    static bool VisLocked (const VGUIComponent* view);
    bool VisZoomable() const noexcept                       { return zoomable; }
    void VsetZoomable (bool on) noexcept                    { zoomable = on; }
    VProjectContainer* VgetProject() const noexcept         { return project; }

    //==============================================================================
    // VGUIEditorHost

    juce::Component* VgetEditorComponent() override         { return this; }
    int VgetSelectedLinkCount() override                    { return VgetSelectedLinkList().size(); }
    int VgetSelectedComponentCount() const override         { return VgetSelectedComponentList().size(); }

    //==============================================================================
    // juce::Component, juce::DragAndDropTarget

    /** The display's, then the property panel, then the keyboard focus. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Every key is consumed (see the key table in the class file). */
    bool keyPressed (const juce::KeyPress& key) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** The step of the arrow keys. */
    static constexpr int arrowStep = 10;
    static constexpr int pasteItemID = 44;
    static constexpr int undoItemID = 45;
    static constexpr int moveEventKind = 1;
    static constexpr juce::uint32 outlineColour = 0xFFFF0000;
    static constexpr float outlineThickness = 2.0f;

protected:
    /** Calls every editor listener, the last registered first. */
    template <typename Call>
    void vcallEditorListeners (Call&& call)
    {
        editorListeners.VcallNewestFirst (std::forward<Call> (call));
    }

    /** The number of objects on the editors' shared clipboard. */
    virtual int vgetClipboardObjectCount() const;

    /** One arrow-key step of the selection (dx, dy in pixels): begin, one delta
        applied at once when the selection stays inside the container, end. */
    virtual void vmoveSelectionByKey (int dx, int dy);

    /** Editable and in super-user mode: the model may change. */
    bool vcanChangeModel() const noexcept                   { return editable && VgetSuperUserMode(); }

    /** Places an object made for a drop: a sizable one (the selection cleared first,
        so that it ends up selected alone) takes the name when it is named and the
        drop position truncated to the 10-pixel grid, and goes to `add`, which adds it
        or refuses it (then it is deleted here). Anything else is deleted. Then the
        property panel shows the selection and the editor takes the keyboard focus. */
    void vplaceDroppedObject (std::unique_ptr<VBaseObject> object, const juce::String& name, juce::Point<int> position,
                              const std::function<bool (VComponent*)>& add);
    /** An object that sticks out on the right or at the bottom is moved inside, onto
        the grid; one that fits keeps its position. */
    void vkeepInsideContainer (VSizableComponent& object) const;

    bool zoomable = false;
    VProjectContainer* project = nullptr;
    bool editable = true;

protected:
    /** The property panel follows every change of the selection, whatever made it (a
        right-click's menu keeps the mouse-up from the editor): once per message loop
        turn, so that a lasso of many views refills the panel once. A selection lost
        refreshes the panel only while it shows this editor's objects. */
    void vselectionListsChanged (bool gained) override;

private:
    /** Refills the property panel on the next turn of the message loop. */
    class PropertyPanelRefresh : public juce::AsyncUpdater
    {
    public:
        explicit PropertyPanelRefresh (VBaseEditor& e) : editor (e) {}
        ~PropertyPanelRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        VBaseEditor& editor;
    };

    struct MoveDelta
    {
        int dx = 0, dy = 0, dw = 0, dh = 0;
        bool operator== (const MoveDelta& other) const noexcept
        {
            return dx == other.dx && dy == other.dy && dw == other.dw && dh == other.dh;
        }
        bool operator!= (const MoveDelta& other) const noexcept { return ! operator== (other); }
    };

    /** An outline standing in for a component hidden during the move. */
    struct MoveOutline
    {
        juce::Component::SafePointer<VGUISizableComponent> view;
        std::unique_ptr<VGUIRectangle> outline;
        bool hidden = false;
    };

    void updateGrid();
    void performUndo();

    void computeMoveExtent();
    void applyMoveDelta (MoveDelta delta);
    void recordMoveUndoStep();
    void removeMoveOutlines();
    VGUIRectangle* outlineOf (const VGUIComponent* view) const;
    /** Selected link views and the link views of the selected ends that are not
        selected themselves, each once. */
    juce::Array<VGUIComponent*> movingLinkViews() const;
    void pasteInto (VComponent& containerObject);

    VListenerArray<VEditorListener> editorListeners;

    std::vector<MoveOutline> moveOutlines;
    bool outlineMode = false;
    MoveDelta lastApplied, lastPosted;
    int extentLeft = 0, extentTop = 0, extentRight = 0, extentBottom = 0;
    int widthGrowth = 0, heightGrowth = 0, widthShrink = 0, heightShrink = 0;
    int limitWidth = 0, limitHeight = 0;
    int moveState = 0;
    PropertyPanelRefresh propertyPanelRefresh { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseEditor)
};
