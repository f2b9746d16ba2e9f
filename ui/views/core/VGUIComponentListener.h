#pragma once

#include <juce_core/juce_core.h>

class VGUIComponent;

/**
    How a view reports the user's intent to the display that holds it.

    A view never changes the selection, the clipboard or the undo stack itself: it
    calls these operations on every display in its listener list (newest first, see
    `VGUIComponent`), and the display decides. Every operation is pure; the order of
    declaration is the slot order (1 to 40) and must not change, because views and
    displays are written against it.

    The view argument is the requesting view: a component view for slots 3 to 8 and
    19 to 23, an IO point view for 9 to 12 and 24, a link view for 13 to 18 and 25 (IO
    point and link views derive from `VGUIComponent` too). A display casts it to the
    class it expects and ignores or logs anything else.

    Called on the message thread only. A listener may remove itself (or another
    listener) from the calling view while it is being called.
*/
class VGUIComponentListener
{
public:
    virtual ~VGUIComponentListener() = default;

    //==============================================================================
    // Selection mode and undo grouping

    /** 1: switches automatic selection of newly added views on or off. */
    virtual void VautoSelectNewComponentRequestHandler (bool on) = 0;
    /** 2: true opens one compound undo step that the following changes join; false closes it. */
    virtual void VmultiObjectUndoRequestHandler (bool start) = 0;

    //==============================================================================
    // Notifications and component selection

    /** 3: sent before a selection request ("begin change"). */
    virtual void VguiComponentNotificationHandler (VGUIComponent* view) = 0;
    /** 4: the view's object changed; editors refresh the property panel. */
    virtual void VcomponentChangedHandler (VGUIComponent* view) = 0;
    /** 5: remove the view from the component selection. */
    virtual void VguiComponentDeSelectRequestHandler (VGUIComponent* view) = 0;
    /** 6: make the view the only selected object. */
    virtual void VguiComponentSelectRequestHandler (VGUIComponent* view) = 0;
    /** 7: add the view to the component selection. */
    virtual void VguiComponentMultipleSelectRequestHandler (VGUIComponent* view) = 0;
    /** 8: add the view when unselected, remove it when selected. */
    virtual void VguiComponentToggleSelectRequestHandler (VGUIComponent* view) = 0;

    //==============================================================================
    // IO point and link selection

    /** 9 to 12: as 5 to 8 for the IO point selection. */
    virtual void VguiIODeSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOMultipleSelectRequestHandler (VGUIComponent* ioView) = 0;
    virtual void VguiIOToggleSelectRequestHandler (VGUIComponent* ioView) = 0;

    /** 13 to 16: as 5 to 8 for the link selection. */
    virtual void VguiLinkDeSelectRequestHandler (VGUIComponent* linkView) = 0;
    virtual void VguiLinkSelectRequestHandler (VGUIComponent* linkView) = 0;
    virtual void VguiLinkMultipleSelectRequestHandler (VGUIComponent* linkView) = 0;
    virtual void VguiLinkToggleSelectRequestHandler (VGUIComponent* linkView) = 0;
    /** 17: adds the link to the links whose end points are selected. */
    virtual void VguiLinkStartEndSelectRequestHandler (VGUIComponent* linkView) = 0;
    /** 18: removes it from that list. */
    virtual void VguiLinkStartEndDeSelectRequestHandler (VGUIComponent* linkView) = 0;

    //==============================================================================
    // Editors of a view's object

    /** 19: a double click; editors open the sub-editor of the view's object. */
    virtual void VguiComponentEditRequestHandler (VGUIComponent* view) = 0;
    /** 20: open the editor of the given kind for the view's object. */
    virtual void VguiComponentEditPartRequestHandler (VGUIComponent* view, int kind) = 0;
    /** 21: close the editor pages open on the view's object. */
    virtual void VguiComponentCloseEditorRequestHandler (VGUIComponent* view) = 0;
    /** 22: whether the object has an editor to open; the caller starts `canOpen` false. */
    virtual void VguiComponentEditorOpenQueryHandler (VGUIComponent* view, bool& canOpen) = 0;

    //==============================================================================
    // Views that go away

    /** 23 to 25: drop a component, IO point or link view from every selection list. */
    virtual void VguiComponentRemovedHandler (VGUIComponent* view) = 0;
    virtual void VguiIORemovedHandler (VGUIComponent* ioView) = 0;
    virtual void VguiLinkRemovedHandler (VGUIComponent* linkView) = 0;

    //==============================================================================
    // Generic notification and query (used by the Dante views)

    /** 26: a notification with two numbers (a connection request at x, y). */
    virtual void VguiComponentDanteConnectionRequestHandler (VGUIComponent* view, int x, int y) = 0;
    /** 27: a query with two numbers; the display answers through `target` (null when none). */
    virtual void VguiComponentDanteConnectionTargetHandler (VGUIComponent* view, int x, int y,
                                                             VGUIComponent*& target) = 0;

    //==============================================================================
    // Display-wide requests

    /** 28: repaint the display. */
    virtual void VrepaintRequestHandler() = 0;
    /** 29: append every selected component view that is not in the array yet. */
    virtual void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) = 0;
    /** 30: the selection changed, or a view was pressed in online mode; the display
        tells its own listeners. */
    virtual void VselectionChangedHandler() = 0;

    //==============================================================================
    // The move protocol and the edit commands (editors act, plain displays do nothing)

    /** 31: a move starts; every selected view records its origin (`VbeginSizePositionChange`). */
    virtual void VbeginMoveSelection() = 0;
    /** 32: the move ends; every selected view commits it (`VmarkModelChangedIfMoved`). */
    virtual void VendMoveSelection() = 0;
    /** 33: move and resize the selected views by these amounts, relative to their origins. */
    virtual void VmoveSelectionRequestHandler (int dx, int dy, int dwidth, int dheight) = 0;
    /** 34: delete the selection as one undo step. */
    virtual void VdeleteSelection() = 0;
    /** 35: copy the selection to the clipboard list. */
    virtual void VcopySelection() = 0;
    /** 36: paste the clipboard list. */
    virtual void VpasteClipboard() = 0;
    /** 37: bring the selected views to the front. */
    virtual void VbringSelectionToFront() = 0;
    /** 38: send the selected views to the back. */
    virtual void VsendSelectionToBack() = 0;

    //==============================================================================
    // Module presets

    /** 39: copy the selected modules' current values into a module preset. */
    virtual void VcopyValueToPreset (int presetNumber) = 0;
    /** 40: remove a module preset. */
    virtual void VremovePreset (int presetNumber) = 0;
};
