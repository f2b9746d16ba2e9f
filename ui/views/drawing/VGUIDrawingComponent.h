#pragma once

#include "ui/views/core/VGUIDragableComponent.h"

#include <memory>

class VControlSelectThumb;
class VDrawingComponent;

/**
    The base of the views of a panel page's static items (shapes, labels, pictures,
    the web browser and the page buttons).

    In an editor (online mode 0) an editing cover lies over the whole view so that
    no child widget takes the mouse there; in a control display (mode 1) it is taken
    off. A selection cover lies over the view while it is selected. Both are made on
    first need and kept for the view's life. The online mode and the super-user flag
    are taken over only together: a new flag with the same mode is ignored.

    The popup menu (copy, delete, move to top, move to back) is offered only to a
    super-user outside a control display, and never for a non-editable model.
    Sizes run from 10 x 10 to 2000 x 2000. Message thread only.
*/
class VGUIDrawingComponent : public VGUIDragableComponent
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41,
        moveToTopItem = 42,
        moveToBackItem = 43
    };

    static constexpr int drawingMaximumSize = 2000;

    explicit VGUIDrawingComponent (VComponent* model);
    ~VGUIDrawingComponent() override;

    void VrefreshFromDataModel() override;
    void VsetDisplayMode (int onlineMode, bool superUserMode) override;
    void vsetThumbVisible (bool visible) override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;

    VDrawingComponent* VgetDrawingModel() const;
    VControlSelectThumb* VgetEditingCover() const noexcept    { return editingCover.get(); }
    VControlSelectThumb* VgetSelectionCover() const noexcept  { return selectionCover.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    /** The sizable paint, then the orange tint over a selected view online. */
    void vpaintDrawingBase (juce::Graphics& g);
    /** Replaces the icon image by a decoded picture (an invalid one leaves the view
        without a picture) and lets the image cache drop what nobody holds. */
    void vtakePicture (const juce::Image& image);
    /** Decodes picture bytes through the image cache. */
    static juce::Image vdecodePicture (const juce::MemoryBlock& bytes);

private:
    void vshowCover (std::unique_ptr<VControlSelectThumb>& cover, int kind);
    void vtakeOffCover (VControlSelectThumb* cover);

    std::unique_ptr<VControlSelectThumb> editingCover;
    std::unique_ptr<VControlSelectThumb> selectionCover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingComponent)
};

/** The base of the items that never react to the operator; adds nothing. */
class VGUIDrawingInactiveComponent : public VGUIDrawingComponent
{
public:
    explicit VGUIDrawingInactiveComponent (VComponent* model) : VGUIDrawingComponent (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingInactiveComponent)
};

//==============================================================================
/**
    A rectangle (type 501311): an outline of its own thickness in the border colour,
    filled with the component colour when asked. Unfilled, it is picked only within
    thickness + 3 pixels of its edges, so clicks inside reach what lies below; in a
    control display it is never hit.
*/
class VGUIDrawingRectangleComponent : public VGUIDrawingInactiveComponent
{
public:
    explicit VGUIDrawingRectangleComponent (VComponent* model);

    void VobtainDataFromModel() override;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    int VgetLineThickness() const noexcept  { return lineThickness; }
    bool VisFilled() const noexcept         { return fill; }

private:
    int lineThickness = 1;
    bool fill = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingRectangleComponent)
};

/**
    An ellipse (type 501315) inscribed in the view: filled with the component colour
    when asked, outlined in the border colour. Unfilled, it is picked only on a ring
    just inside its outline.
*/
class VGUIDrawingEllipseComponent : public VGUIDrawingInactiveComponent
{
public:
    explicit VGUIDrawingEllipseComponent (VComponent* model);

    void VobtainDataFromModel() override;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    /** The rectangle the outline of a view w x h with thickness t is inscribed in. */
    static juce::Rectangle<int> VgetOutlineArea (int width, int height, int thickness);

    int VgetLineThickness() const noexcept  { return lineThickness; }
    bool VisFilled() const noexcept         { return fill; }

private:
    int lineThickness = 1;
    bool fill = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingEllipseComponent)
};

/**
    A line or arrow (type 501314) across the view. Types 1 to 16 choose, in groups of
    four, horizontal, vertical, rising and falling lines, each as a plain line, an
    arrow one way, the other way or both ways from the centre; other types draw
    nothing (and are picked anywhere in an editor so they can still be found).
*/
class VGUIDrawingLineComponent : public VGUIDrawingInactiveComponent
{
public:
    /** One stroke: a plain line or an arrow whose head is at `end`. */
    struct Stroke
    {
        juce::Line<float> line;
        bool arrow = false;
    };

    explicit VGUIDrawingLineComponent (VComponent* model);

    void VobtainDataFromModel() override;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    /** The strokes of a line type in a view w x h; none for an unknown type. */
    static juce::Array<Stroke> VgetStrokes (int lineType, int width, int height);
    /** Arrow head width and length for a thickness: at least 10 and 20. */
    static float VgetArrowHeadWidth (int thickness)  { return (float) juce::jmax (10, 2 * thickness); }
    static float VgetArrowHeadLength (int thickness) { return (float) juce::jmax (20, 4 * thickness); }

    int VgetLineType() const noexcept       { return lineType; }
    int VgetLineThickness() const noexcept  { return lineThickness; }

private:
    int lineType = 1;
    int lineThickness = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDrawingLineComponent)
};
