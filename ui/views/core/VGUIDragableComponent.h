#pragma once

#include "ui/views/core/VGUIExpandableComponent.h"

/**
    The base of the views that are edited in one mode and operated in the other
    (controls, drawing elements): it routes every mouse event by the view's online
    mode (0 editing, 1 online) and the control key, and drags views out of their
    display.

    Routing of the component's own events ("selected" is the thumbs-shown mark):
    - press: selected and editing: the sizable press; selected, online and the right
      button: nothing (the menu opens on the release, so it never opens twice);
      online without ctrl: `vcontrolMouseDown`, then the displays hear
      `VselectionChangedHandler`; otherwise the sizable press.
    - drag: online without ctrl: `vcontrolMouseDrag`; online with ctrl:
      `VstartComponentDrag`; editing: the sizable drag; any other mode: a view drag.
    - release: first clears the process-wide drag flag; selected, online and the right
      button: the sizable press (the popup menu); online without ctrl:
      `vcontrolMouseUp`; otherwise, with the left button, `VendMoveSelection`.
    - double click: online without ctrl: `vcontrolMouseDoubleClick`; otherwise the
      sizable double click.

    A view drag carries a `VDragAndDropData` of kind 7 whose ID is the address of the
    process-wide component drag list (`VgetComponentDragList`): this view first, then
    the displays' other selected views, each once. The list lives until the next drag
    starts; a draggable view that is destroyed takes itself out of it. Only one drag
    runs at a time: the flag is set by the drag and cleared by any release on a
    draggable view.

    Virtual slots after the sizable view's 39 (`VhandleChildMouseEvent`): 40 to 47.
    No type ID of its own. Message thread only (the shared list and flag need no lock).
*/
class VGUIDragableComponent : public VGUIExpandableComponent,
                              public juce::DragAndDropContainer
{
public:
    explicit VGUIDragableComponent (VComponent* model);
    /** Leaves the shared drag list. */
    ~VGUIDragableComponent() override;

    /** 39: kind 0 release, 1 press, 2 double click, 3 drag; other kinds do nothing. */
    void VhandleChildMouseEvent (int kind, const juce::MouseEvent& event) override;

    /** 40 to 43: the operated control's own mouse handling; nothing here. */
    virtual void vcontrolMouseDown (const juce::MouseEvent& event);
    virtual void vcontrolMouseUp (const juce::MouseEvent& event);
    virtual void vcontrolMouseDoubleClick (const juce::MouseEvent& event);
    virtual void vcontrolMouseDrag (const juce::MouseEvent& event);
    /** 44, 45: spare; nothing here. */
    virtual void vspareMouseEvent44 (const juce::MouseEvent& event);
    virtual void vspareMouseEvent45 (const juce::MouseEvent& event);
    /** 46: a double click forwarded by a child while editing (text labels edit). */
    virtual void VeditMouseDoubleClick (const juce::MouseEvent& event);
    /** 47: spare; nothing here. */
    virtual void vspareMouseEvent47 (const juce::MouseEvent& event);

    /** Starts a drag of this view and the display's other selected views; ignored
        while a drag is in progress. */
    void VstartComponentDrag();

    /** The views of the current (or last) drag, the view under the mouse first. */
    static const juce::Array<VGUIComponent*>& VgetComponentDragList();
    static bool VisDragInProgress();
    /** Clears the flag (what every release does). */
    static void VclearDragInProgress();

    static constexpr int dragAutoRepeatInterval = 50;

    //==============================================================================
    // juce::Component

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

protected:
    /** Hands the description to the toolkit's drag-and-drop container (default image,
        other windows allowed). Tests replace it: the toolkit starts a drag only
        inside a real mouse gesture. */
    virtual void vbeginToolkitDrag (const juce::var& description);

private:
    bool vonline() const noexcept { return VgetDisplayMode() == 1; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDragableComponent)
};
