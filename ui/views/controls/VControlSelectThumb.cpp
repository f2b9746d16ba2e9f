/*
 * Lays a rectangle over a view to tint it and to catch the mouse before the view does. The cover
 * kind, fixed at construction, decides the rest: the online cover swallows mouse events, while the
 * other kinds pass them to the owner. The editing cover is also a drop target that asks the owner
 * whether a parameter drag fits, and shows its tint only while such a drag is over it.
 */
#include "ui/views/controls/VControlSelectThumb.h"

#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VViewMath.h"
#include "ui/widgets/VDragAndDropData.h"

VControlSelectThumb::VControlSelectThumb (int coverKind, VGUIDragableComponent* ownerView)
    : kind (coverKind), owner (ownerView)
{
    setFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    setStrokeThickness (0.0f);
    setInterceptsMouseClicks (true, false);
    setPaintingIsUnclipped (false);
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    // Starts empty, so the cover catches nothing until `VsetSize` gives it an area.
    setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 0.0f)));
}

VControlSelectThumb::~VControlSelectThumb() = default;

void VControlSelectThumb::VsetSize (int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height)));
}

void VControlSelectThumb::VsetDropHighlight (bool on)
{
    if (on == dropHighlight)
        return;
    dropHighlight = on;
    repaint();
}

juce::Colour VControlSelectThumb::VgetFillColour() const
{
    switch (kind)
    {
        case onlineCover:    return VViewMath::VwithAlpha (juce::Colour (0xffffffff), 0.7f);
        case selectionCover: return VViewMath::VwithAlpha (juce::Colour (0xffffa500), 0.3f);
        case editingCover:   return dropHighlight ? VViewMath::VwithAlpha (juce::Colour (0xff008000), 0.7f)
                                                  : juce::Colours::transparentBlack;
        default:             return juce::Colours::transparentBlack;
    }
}

void VControlSelectThumb::paint (juce::Graphics& g)
{
    const auto colour = VgetFillColour();
    // An editing cover without a drop highlight ends here: it paints nothing yet still takes the
    // mouse.
    if (colour.isTransparent())
        return;
    g.setColour (colour);
    g.fillRect (0, 0, width, height);
}

bool VControlSelectThumb::hitTest (int, int)
{
    // Independent of the fill, because an invisible cover must catch clicks over its whole area.
    return true;
}

//==============================================================================
void VControlSelectThumb::vforward (int eventKind, const juce::MouseEvent& event)
{
    // The online cover swallows everything: a greyed control takes no click.
    if (kind == onlineCover || owner == nullptr)
        return;
    // The position is converted to the owner's coordinates, so the owner can treat the event as
    // its own.
    owner->VhandleChildMouseEvent (eventKind, event.getEventRelativeTo (owner));
}

void VControlSelectThumb::mouseDown (const juce::MouseEvent& event)        { vforward (1, event); }
void VControlSelectThumb::mouseDrag (const juce::MouseEvent& event)        { vforward (3, event); }
void VControlSelectThumb::mouseUp (const juce::MouseEvent& event)          { vforward (0, event); }
void VControlSelectThumb::mouseDoubleClick (const juce::MouseEvent& event) { vforward (2, event); }

//==============================================================================
VGUIControlComponent* VControlSelectThumb::vdropOwner() const
{
    // Null for the other cover kinds and for an owner that is no control view; the drop methods
    // then do nothing.
    return kind == editingCover ? dynamic_cast<VGUIControlComponent*> (owner) : nullptr;
}

bool VControlSelectThumb::isInterestedInDragSource (const SourceDetails& details)
{
    auto* control = vdropOwner();
    if (control == nullptr)
        return false;
    // The same owner method serves both steps: 0 here asks whether the drag would be accepted, 1
    // in `itemDropped` carries it out.
    const bool interested = control->VhandleParameterDrop (0, VDragAndDropData::VfromDescription (details.description));
    if (interested)
        VsetDropHighlight (true);
    return interested;
}

void VControlSelectThumb::itemDragExit (const SourceDetails&)
{
    VsetDropHighlight (false);
}

void VControlSelectThumb::itemDropped (const SourceDetails& details)
{
    // JUCE sends no `itemDragExit` after a drop, so without this line the tint would stay on.
    VsetDropHighlight (false);
    if (auto* control = vdropOwner())
        control->VhandleParameterDrop (1, VDragAndDropData::VfromDescription (details.description));
}
