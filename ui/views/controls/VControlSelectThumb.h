#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VDragAndDropData;
class VGUIControlComponent;
class VGUIDragableComponent;

/**
    A cover that lies over the whole of a control or drawing view and takes its mouse.

    Kinds: 0 the online cover (white at 0.7) over a control that cannot be operated:
    it swallows every mouse event, so the greyed control cannot be clicked; 1 the
    selection cover (orange at 0.3) over a selected view; 2 the editing cover
    (transparent) that takes the mouse in editing mode. Kinds 1 and 2 pass press,
    drag, release and double click to the owner's `VhandleChildMouseEvent` (kinds 1,
    3, 0 and 2), so the view is selected, moved and given its menu as usual.

    An editing cover over a control view is also the drop target of control views
    dragged out of an online display (drag kind 7): while the owner is interested
    (`VGUIControlComponent::VhandleParameterDrop`, phase 0) the cover turns green at
    0.7, and a drop hands the drag to phase 1. Other kinds and owners take no drops.

    The owner (not owned) creates, sizes and deletes its covers and outlives them.
    Message thread only.
*/
class VControlSelectThumb : public juce::DrawableRectangle,
                            public juce::DragAndDropTarget
{
public:
    enum Kind
    {
        onlineCover = 0,
        selectionCover = 1,
        editingCover = 2
    };

    /** The four-way move cursor and size 0 x 0. */
    VControlSelectThumb (int kind, VGUIDragableComponent* owner);
    ~VControlSelectThumb() override;

    /** Stores the size and sets the rectangle (0, 0, width, height) when it changed. */
    void VsetSize (int width, int height);
    /** Stores the mark and repaints when it changed. */
    void VsetDropHighlight (bool on);

    int VgetKind() const noexcept                   { return kind; }
    bool VisDropHighlighted() const noexcept        { return dropHighlight; }
    int VgetThumbWidth() const noexcept             { return width; }
    int VgetThumbHeight() const noexcept            { return height; }
    VGUIDragableComponent* VgetOwner() const noexcept { return owner; }
    /** The fill of the kind (and, for kind 2, of the drop mark). */
    juce::Colour VgetFillColour() const;

    //==============================================================================
    // juce::Component

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    //==============================================================================
    // juce::DragAndDropTarget

    /** Kind 2 over a control view: the owner's interest; an interested cover turns
        its drop mark on. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    void vforward (int eventKind, const juce::MouseEvent& event);
    /** The control view that owns an editing cover, else none. */
    VGUIControlComponent* vdropOwner() const;

    const int kind;
    VGUIDragableComponent* owner;
    int width = 0, height = 0;
    bool dropHighlight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlSelectThumb)
};
