#pragma once

#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUIThumb.h"

#include <array>
#include <functional>
#include <memory>

class VSizableComponent;

/**
    The base of every view that occupies a rectangle of a display: modules, device
    blocks, controls, drawing elements.

    It adds to `VGUIComponent` the visible `juce::Component` part, a stored position
    and size that mirror the model's (`VSizableComponent`), the three colours read from
    the model's colour names, four corner thumbs while the view is selected in an
    editor, the mouse protocol (select, move, popup menu), the lasso and bounding-box
    tests of the editors, and the painting of the body, the selection outline and the
    border. The `juce::Component` part always has the stored bounds.

    Bound or free: a view constructed with a model mirrors its model's position and
    size (both flags set); views that place themselves (the network view's tiles, the
    Dante views) clear both in their initialisation, and from then on the stored
    values alone count. Operations that write into the model test the position flag;
    reading x and y tests the position flag, reading width and height the size flag.
    Sizes never go below the minimum (10 x 10 unless a subclass raises it); a model
    size below it is written back clamped.

    The move protocol is run by the editor on every selected view:
    `VbeginSizePositionChange` records the drag origin and hides the thumbs,
    `VsetComponentSizeAndPosition` moves relative to that origin, and
    `VmarkModelChangedIfMoved` marks the model modified only when the bounds differ
    from the origin, then writes them into the model.

    Thumbs are children of the editor's component (`VGUIEditorHost`), owned by the
    view and deleted with it; under a plain display there are none. A missing model is
    logged ("... : Null data model") and leaves everything as it was. Message thread
    only.
*/
class VGUISizableComponent : public VGUIComponent,
                             public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    explicit VGUISizableComponent (VComponent* model);
    ~VGUISizableComponent() override;

    //==============================================================================
    // VGUIComponent

    /** Enables and shows the component, resets colours and marks, takes the bounds and
        colours from a sizable model (writing a clamped size back), deletes any
        thumbs, then the base initialisation. */
    void VobjectInitialize() override;

    void VtriggerContainerAutoSelectNewComponent (bool on) override;
    void VtriggerContainerMultiObjectUndo (bool start) override;
    void VrequestSelect() override;
    void VrequestToggleSelect() override;
    void VnotifyBeginChange() override;
    void VrequestMultipleSelect() override;
    void VnotifyComponentChanged() override;
    void VrequestDeSelect() override;

    /** `VobtainDataFromModel`, then applies the bounds. */
    void VrefreshFromDataModel() override;
    /** Removes and deletes the thumbs. */
    void VdetachFromDisplay() override;
    /** Applies the bounds, places the thumbs, repaints. */
    void VupdateBounds() override;
    /** The parent object as a `VComponent`, cached after the first successful look-up. */
    VComponent* VgetParentComponent() override;
    /** A changed value creates or removes the thumbs, sets the move cursor while
        selected and repaints; an unchanged value does nothing. */
    void vsetThumbVisible (bool visible) override;
    /** Store the mark; repaint only when it changed. */
    void VsetPresetMemberMark (bool mark) override;
    void VsetPresetDataMark (bool mark) override;
    /** Min x, min y, max x, max y grow to include the view; the four limits become at
        least maximum width - width, maximum height - height, minimum width - width and
        minimum height - height. */
    void VextendBoundingBox (int* minX, int* minY, int* maxX, int* maxY,
                             int* limitA, int* limitB, int* limitC, int* limitD) override;
    /** Inside, or (without fully-inside-only) touched by an edge of the lasso: asks the
        listeners to add the view to the selection and answers true. */
    bool VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly) override;
    void VbeginSizePositionChange() override;
    void VmarkModelChangedIfMoved() override;
    /** With apply: origin + the amounts, the size not below the minimum (the maximum is
        not applied here); written into a bound model, then applied. */
    void VsetComponentSizeAndPosition (int x, int y, int width, int height, bool apply) override;
    /** Action 0 starts a move, 1 ends it, 2 turns a corner thumb's drag into a move
        and resize of the selection (each amount truncated toward zero). */
    void VperformThumbAction (int thumbType, int action, double dx, double dy, int thumbIndex) override;
    /** Writes the stored bounds into the model. */
    void VupdateSizePositionToDataModel() override;
    /** Reads the bound parts of the model's bounds and the colours into the view
        (clamped, a clamped size written back); does not apply them. */
    void VobtainDataFromModel() override;

    /** 39: a child widget forwards one of its mouse events (kind, event); nothing here. */
    virtual void VhandleChildMouseEvent (int kind, const juce::MouseEvent& event);

    //==============================================================================
    // Size and position

    int VgetComponentX();
    int VgetComponentY();
    int VgetComponentWidth();
    int VgetComponentHeight();
    void VsetComponentSize (int width, int height);
    void VsetComponentWidth (int width);
    void VsetComponentHeight (int height);
    void VsetComponentPosition (int x, int y);
    void VsetComponentBounds (int x, int y, int width, int height);
    /** Copies the model's bounds, clamps the size, applies them. */
    void VobtainSizePositionFromDataModel();
    /** Writes the stored position and clamped size into the model. */
    void VwriteSizePositionToModel();
    juce::Point<int> VgetLocalPosition() const noexcept     { return { x, y }; }
    /** The stored bounds (display coordinates). */
    juce::Rectangle<int> VgetStoredBounds() const noexcept  { return { x, y, width, height }; }

    bool VisPositionBound() const noexcept                  { return positionBound; }
    bool VisSizeBound() const noexcept                      { return sizeBound; }
    /** Sets both flags together (views that place themselves clear them). */
    void VsetBound (bool bound) noexcept                    { positionBound = sizeBound = bound; }

    int VgetMinimumWidth() const noexcept                   { return minimumWidth; }
    int VgetMinimumHeight() const noexcept                  { return minimumHeight; }
    void VsetMinimumSize (int minWidth, int minHeight) noexcept { minimumWidth = minWidth; minimumHeight = minHeight; }
    int VgetMaximumWidth() const noexcept                   { return maximumWidth; }
    int VgetMaximumHeight() const noexcept                  { return maximumHeight; }
    void VsetMaximumSize (int maxWidth, int maxHeight) noexcept { maximumWidth = maxWidth; maximumHeight = maxHeight; }
    bool VisMoving() const noexcept                         { return moving; }

    //==============================================================================
    // Thumbs

    /** Top-left at (x, y), top-right at (x + w - 8, y), bottom-left at (x, y + h - 8),
        bottom-right at (x + w - 8, y + h - 8). */
    void VplaceThumbs();
    /** Shows or hides the existing thumbs. */
    void VshowThumbs (bool show);
    /** true: four red thumbs replace any old ones on the editor's component, only when
        the display is an editor; false: removes and deletes them. */
    void vcreateThumbs (bool create);
    /** The thumb of a corner (0 top-left .. 3 bottom-right), null when there is none. */
    VGUIThumb* VgetThumb (int corner) const;

    //==============================================================================
    // Colours

    /** The colour of a model colour name: empty, "transparentBlack", "transparentWhite"
        and "transparent" give transparent black; other names are looked up among the
        toolkit's named colours (case and surrounding spaces ignored); unknown names
        give the fallback. */
    static juce::Colour VcolourFromName (const juce::String& name, juce::Colour fallback);

    juce::Colour VgetComponentColour() const noexcept       { return componentColour; }
    juce::Colour VgetBorderColour() const noexcept          { return borderColour; }
    juce::Colour VgetTextColour() const noexcept            { return textColour; }
    juce::Colour VgetBodyFillColour() const noexcept        { return bodyFillColour; }
    void VsetBodyFillColour (juce::Colour colour) noexcept  { bodyFillColour = colour; }
    void VsetGradientFill (bool on, juce::Colour outer) noexcept { gradientFill = on; gradientColour = outer; }
    /** Where subclass painting continues below what the base drew. */
    int VgetPaintCursor() const noexcept                    { return paintCursor; }

    //==============================================================================
    // juce::Component

    /** Body, selection or preset outline, border; only the clip is filled when the
        repainted area reaches no corner zone. */
    void paint (juce::Graphics& g) override;
    /** Right: select alone and show the popup menu; left: select (toggle with ctrl),
        then a move starts. */
    void mouseDown (const juce::MouseEvent& event) override;
    /** Left: move by the distance from the press point, rounded half to even. */
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    static constexpr int defaultMinimumSize = 10;
    static constexpr int defaultMaximumSize = 3000;

protected:
    /** What the popup menu calls when it closes: the chosen ID goes to
        `VperformPopupAction`, but only while the view still exists. */
    std::function<void (int)> vmakePopupResultHandler();

    /** The model when it is a `VSizableComponent`, else none. */
    VSizableComponent* vgetSizableModel() const;
    /** The width and height to paint with: the model's (not below the minimum) when the
        size is bound and the model is there, else the stored ones. */
    juce::Point<int> vgetPaintSize() const;
    /** Re-reads the three colours from the model's colour names. */
    void vreadColoursFromModel();
    void vapplyBounds();

    juce::String tooltipText;
    bool positionBound = false;
    bool sizeBound = false;
    int x = 0, y = 0, width = defaultMinimumSize, height = defaultMinimumSize;
    int baseMinimumWidth = defaultMinimumSize, baseMinimumHeight = defaultMinimumSize;
    int minimumWidth = defaultMinimumSize, maximumWidth = defaultMaximumSize;
    int minimumHeight = defaultMinimumSize, maximumHeight = defaultMaximumSize;
    int extraMinimumHeight = 0;
    bool gradientFill = false;
    juce::Colour bodyFillColour;
    juce::Colour borderColour { 0xff2f4f4f };
    juce::Colour gradientColour { 0xff000000 };
    int paintCursor = 0;
    bool moving = false;
    juce::Colour componentColour { 0xff000000 };
    juce::Colour textColour { 0xffffffff };
    int originX = 0, originY = 0, originWidth = 0, originHeight = 0;

private:
    std::array<std::unique_ptr<VGUIThumb>, 4> thumbs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUISizableComponent)
};
