#pragma once

#include "ui/editors/VEditorListener.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VGUIEditorHost.h"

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

    Ownership as the display's; editor listeners and the project are not owned.
    Message thread only.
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

    /** Stores the flag; the grid is shown exactly when editable and super-user. */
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

    void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) override;
    void VsizeChanged (int width, int height) override;

    //==============================================================================
    // Listeners and state

    /** Adds the listener once; null is ignored. */
    void VaddEditorListener (VEditorListener* listener)     { editorListeners.Vadd (listener); }
    void VremoveEditorListener (VEditorListener* listener)  { editorListeners.Vremove (listener); }

    bool VgetEditable() const noexcept                      { return editable; }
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

protected:
    /** Calls every editor listener, the last registered first. */
    template <typename Call>
    void vcallEditorListeners (Call&& call)
    {
        editorListeners.VcallNewestFirst (std::forward<Call> (call));
    }

    /** The number of objects on the editors' shared clipboard. */
    virtual int vgetClipboardObjectCount() const;

    /** One arrow-key step of the selection (dx, dy in pixels). */
    virtual void vmoveSelectionByKey (int dx, int dy);

    bool zoomable = false;
    VProjectContainer* project = nullptr;
    bool editable = true;

private:
    void updateGrid();
    void performUndo();

    VListenerArray<VEditorListener> editorListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseEditor)
};
