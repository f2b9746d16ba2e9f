/*
 * Draws the static items of a panel page and decides where the mouse picks them. A refresh reads
 * the model through the virtual VobtainDataFromModel, whose overrides here copy line type,
 * thickness and fill into the view; paint and hitTest work from those copies, so a changed
 * thickness shows only after the next reading. Covers, menu and picture swap belong to the base
 * that the shapes share. Each shape's hitTest answers no in mode 1 and yes when selected, and
 * otherwise measures how near the point lies to the outline, with 3 pixels to spare.
 */
#include "ui/views/drawing/VGUIDrawingComponent.h"

#include "core/VPictureDecoder.h"

#include "control/panel/VDrawingComponent.h"
#include "texts/VTextTables.h"
#include "ui/views/controls/VControlSelectThumb.h"

#include <cmath>

namespace
{
const juce::Colour drawingSelectedTint { 0xffffa500 };
constexpr int drawingMinimumSize = 10;

/** The thickness and fill of an area model of the given kind; others change nothing. */
template <class Model>
void readAreaFields (VComponent* model, int& thickness, bool& fill)
{
    // A null model fails the cast as well, so the view then keeps the values it had, which are
    // thickness 1 and no fill at the start.
    if (auto* area = dynamic_cast<Model*> (model))
    {
        thickness = area->VgetLineThickness();
        fill = area->VisFillArea();
    }
}
} // namespace

VGUIDrawingComponent::VGUIDrawingComponent (VComponent* model) : VGUIDragableComponent (model)
{
    baseMinimumWidth = baseMinimumHeight = drawingMinimumSize;
    minimumWidth = minimumHeight = drawingMinimumSize;
    maximumWidth = maximumHeight = drawingMaximumSize;
}

VGUIDrawingComponent::~VGUIDrawingComponent()
{
    // Both covers were given a pointer to this view, so they go while the view still stands.
    selectionCover.reset();
    editingCover.reset();
}

VDrawingComponent* VGUIDrawingComponent::VgetDrawingModel() const
{
    return dynamic_cast<VDrawingComponent*> (VgetModelObject());
}

//==============================================================================
// Covers

void VGUIDrawingComponent::vshowCover (std::unique_ptr<VControlSelectThumb>& cover, int kind)
{
    // The cover comes in as a reference to the owning member, so one made here stays with the
    // view. It needs its size now because resized() reaches only covers that already exist.
    if (cover == nullptr)
    {
        cover = std::make_unique<VControlSelectThumb> (kind, this);
        cover->VsetSize (getWidth(), getHeight());
    }
    cover->setVisible (true);
    // addChildComponent does not make a child visible, hence the setVisible above. A cover that
    // was taken off is added again here, and toFront (false) lifts it over its siblings without
    // taking the keyboard focus.
    if (cover->getParentComponent() != this)
        addChildComponent (*cover);
    cover->toFront (false);
}

void VGUIDrawingComponent::vtakeOffCover (VControlSelectThumb* cover)
{
    // Only the parent link is cut; the member still owns the cover, and vshowCover can put the
    // same one back.
    if (cover != nullptr && cover->getParentComponent() == this)
        removeChildComponent (cover);
}

void VGUIDrawingComponent::VsetDisplayMode (int newOnlineMode, bool newSuperUserMode)
{
    // The flag travels only with a change of mode: a display that merely toggles
    // super-user rights leaves its drawing items as they were.
    if (newOnlineMode == VgetDisplayMode())
        return;
    VGUIDragableComponent::VsetDisplayMode (newOnlineMode, newSuperUserMode);

    // Modes other than 0 and 1 leave the editing cover as it is.
    if (newOnlineMode == 0)
        vshowCover (editingCover, VControlSelectThumb::editingCover);
    else if (newOnlineMode == 1)
        vtakeOffCover (editingCover.get());
}

void VGUIDrawingComponent::vsetThumbVisible (bool visible)
{
    // Compared before the base call, which takes over the new state; afterwards the two would no
    // longer differ and the cover would never follow.
    const bool changed = visible != VisThumbVisible();
    VGUIDragableComponent::vsetThumbVisible (visible);
    if (! changed)
        return;
    if (visible)
        vshowCover (selectionCover, VControlSelectThumb::selectionCover);
    else
        vtakeOffCover (selectionCover.get());
}

void VGUIDrawingComponent::VrefreshFromDataModel()
{
    if (VgetDrawingModel() == nullptr)
        return;
    // VsetDisplayMode returns early when the mode stays the same, so a view that is in mode 0
    // already gets its cover here.
    if (VgetDisplayMode() == 0)
        vshowCover (editingCover, VControlSelectThumb::editingCover);
    VobtainDataFromModel();
    vapplyBounds();
}

void VGUIDrawingComponent::resized()
{
    // A cover that is taken off is resized too, so it fits when it comes back.
    for (auto* cover : { selectionCover.get(), editingCover.get() })
        if (cover != nullptr)
            cover->VsetSize (getWidth(), getHeight());
}

//==============================================================================
// Painting

void VGUIDrawingComponent::vpaintDrawingBase (juce::Graphics& g)
{
    VGUIDragableComponent::paint (g);
    // The tint lies over the base paint but under whatever a subclass draws after this call.
    if (VgetDisplayMode() == 1 && VisThumbVisible())
    {
        g.setColour (drawingSelectedTint.withAlpha (0.5f));
        g.fillAll();
    }
}

void VGUIDrawingComponent::paint (juce::Graphics& g)
{
    vpaintDrawingBase (g);
}

void VGUIDrawingComponent::vtakePicture (const juce::Image& image)
{
    // The order matters: clearing the icon first gives up this view's hold on the old picture, so
    // the cache can drop it if nobody else holds it. Done after the new picture was set up front,
    // the old one might linger; done before clearing, it would still count as used.
    VsetIconImage ({});
    juce::ImageCache::releaseUnusedImages();
    VsetIconImage (image);
}

juce::Image VGUIDrawingComponent::vdecodePicture (const juce::MemoryBlock& bytes)
{
    return VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), true);
}

//==============================================================================
// Popup menu

bool VGUIDrawingComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    // The answer is true even when no entry is added.
    auto* drawing = VgetDrawingModel();
    if (drawing == nullptr || VgetDisplayMode() == 1 || ! VgetSuperUserMode() || ! drawing->VisEditable())
        return true;

    menu.addSeparator();
    menu.addItem (copyItem, VUtility::VgetCaptionText (87));
    menu.addItem (deleteItem, VUtility::VgetCaptionText (89));
    menu.addSeparator();
    menu.addItem (moveToTopItem, VUtility::VgetCaptionText (438));
    menu.addItem (moveToBackItem, VUtility::VgetCaptionText (439));
    return true;
}

void VGUIDrawingComponent::VperformPopupAction (int actionID)
{
    // The listeners act on the whole selection, not on this view alone. Nothing of the view is
    // touched here after the call, which matters for a delete that may take this view with it.
    switch (actionID)
    {
        case deleteItem:     vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return;
        case copyItem:       vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return;
        case moveToTopItem:  vcallListeners ([] (VGUIComponentListener& l) { l.VbringSelectionToFront(); }); return;
        case moveToBackItem: vcallListeners ([] (VGUIComponentListener& l) { l.VsendSelectionToBack(); }); return;
        default:             VGUIDragableComponent::VperformPopupAction (actionID); return;
    }
}

//==============================================================================
// Rectangle

VGUIDrawingRectangleComponent::VGUIDrawingRectangleComponent (VComponent* model)
    : VGUIDrawingInactiveComponent (model)
{
    // Read at construction already, so the shape has its own thickness and fill before the first
    // refresh.
    readAreaFields<VDrawingRectangleComponent> (model, lineThickness, fill);
}

void VGUIDrawingRectangleComponent::VobtainDataFromModel()
{
    VGUIDrawingInactiveComponent::VobtainDataFromModel();
    readAreaFields<VDrawingRectangleComponent> (VgetModelObject(), lineThickness, fill);
}

void VGUIDrawingRectangleComponent::paint (juce::Graphics& g)
{
    // The base paint is not called, so neither its background nor the selection tint appears. The
    // fill covers just the region being repainted, and the outline goes on top of it.
    const auto clip = g.getClipBounds();
    const int w = getWidth(), h = getHeight(), t = lineThickness;
    if (fill)
    {
        g.setColour (VgetComponentColour());
        g.fillRect (clip);
    }
    // A repaint that lies inside the outline leaves the outline alone.
    if (clip.getX() >= t && clip.getRight() <= w - t && clip.getY() >= t && clip.getBottom() <= h - t)
        return;
    // Reached when the repainted region touches the outline. With t = 3 and w = 100, a region from
    // x = 3 to 97 that also clears top and bottom has returned above, while one starting at x = 2
    // gets here.
    if (t > 0)
    {
        g.setColour (VgetBorderColour());
        g.drawRect (0, 0, w, h, t);
    }
}

bool VGUIDrawingRectangleComponent::hitTest (int x, int y)
{
    // JUCE asks this before it looks at the children, so a miss passes by the covers too and the
    // click goes to what lies behind.
    if (VgetDisplayMode() == 1)
        return false;
    if (VisThumbVisible() || fill)
        return true;
    // With thickness 1 the margin m is 4, so in a view 100 wide the columns 0 to 4 and 96 to 99
    // are hits at any height.
    const int m = lineThickness + 3;
    const int w = getWidth(), h = getHeight();
    return (x >= 0 && x <= m) || x >= w - m || (y >= 0 && y <= m) || y >= h - m;
}

//==============================================================================
// Ellipse

VGUIDrawingEllipseComponent::VGUIDrawingEllipseComponent (VComponent* model)
    : VGUIDrawingInactiveComponent (model)
{
    readAreaFields<VDrawingEllipseComponent> (model, lineThickness, fill);
}

void VGUIDrawingEllipseComponent::VobtainDataFromModel()
{
    VGUIDrawingInactiveComponent::VobtainDataFromModel();
    readAreaFields<VDrawingEllipseComponent> (VgetModelObject(), lineThickness, fill);
}

juce::Rectangle<int> VGUIDrawingEllipseComponent::VgetOutlineArea (int width, int height, int thickness)
{
    // The stroke is centred on its path, so the path moves in by half the thickness. For 100 x 60
    // and thickness 4 it is (2, 2, 96, 56), and the stroke reaches exactly to the view's edges.
    // The inset is at least 1.
    int inset = thickness / 2;
    if (inset <= 0)
        inset = 1;
    return { inset, inset, width - thickness, height - thickness };
}

void VGUIDrawingEllipseComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (fill)
    {
        g.setColour (VgetComponentColour());
        g.fillEllipse (0.0f, 0.0f, (float) w, (float) h);
    }
    g.setColour (VgetBorderColour());
    g.drawEllipse (VgetOutlineArea (w, h, lineThickness).toFloat(), (float) lineThickness);
}

bool VGUIDrawingEllipseComponent::hitTest (int x, int y)
{
    if (VgetDisplayMode() == 1)
        return false;
    if (VisThumbVisible() || fill)
        return true;
    const int w = getWidth(), h = getHeight();
    // Keeps the divisions below from dividing by zero.
    if (w <= 0 || h <= 0)
        return false;
    // The longer axis is scaled down to the shorter, which turns the ellipse into a circle of
    // diameter d, so one distance from the centre is enough. In a view of 200 x 100, x = 196
    // becomes 98.
    int px = x, py = y, d = 0;
    if (w > h)
    {
        px = x * h / w;
        d = h;
    }
    else
    {
        py = y * w / h;
        d = w;
    }
    const int r = d / 2;
    const double distance = std::sqrt ((double) (px - r) * (px - r) + (double) (py - r) * (py - r));
    // With thickness 1 and r = 50 the ring lies between 46 and 50. The point (196, 50) of that 200
    // x 100 view is 48 from the centre and hits; (190, 50) is 45 away and misses.
    return (double) (r - (lineThickness + 3)) < distance && distance < (double) r;
}

//==============================================================================
// Line

VGUIDrawingLineComponent::VGUIDrawingLineComponent (VComponent* model) : VGUIDrawingInactiveComponent (model)
{
    if (auto* line = dynamic_cast<VDrawingLineComponent*> (model))
    {
        lineType = line->VgetLineType();
        lineThickness = line->VgetLineThickness();
    }
}

void VGUIDrawingLineComponent::VobtainDataFromModel()
{
    VGUIDrawingInactiveComponent::VobtainDataFromModel();
    if (auto* line = dynamic_cast<VDrawingLineComponent*> (VgetModelObject()))
    {
        lineType = line->VgetLineType();
        lineThickness = line->VgetLineThickness();
    }
}

juce::Array<VGUIDrawingLineComponent::Stroke> VGUIDrawingLineComponent::VgetStrokes (int lineType, int width, int height)
{
    const float w = (float) width, h = (float) height;
    // The lower-case halves are whole pixels and the upper-case ones exact: a width of 101 gives
    // w2 = 50 and W2 = 50.5. Level and upright lines sit on the whole pixel, while double arrows
    // split at the exact middle of their length.
    const float w2 = (float) (width / 2), h2 = (float) (height / 2);
    const float W2 = w * 0.5f, H2 = h * 0.5f;
    using L = juce::Line<float>;
    const auto line = [] (L l) { return juce::Array<Stroke> { Stroke { l, false } }; };
    const auto arrow = [] (L l) { return juce::Array<Stroke> { Stroke { l, true } }; };
    // An arrow has its head at the end of its line, so a double arrow is two strokes that both
    // start at the centre.
    const auto arrows = [] (L a, L b) { return juce::Array<Stroke> { Stroke { a, true }, Stroke { b, true } }; };
    switch (lineType)
    {
        case 1:  return line (L (0, h2, w, h2));
        case 2:  return arrow (L (0, h2, w, h2));
        case 3:  return arrow (L (w, h2, 0, h2));
        case 4:  return arrows (L (W2, h2, w, h2), L (W2, h2, 0, h2));
        case 5:  return line (L (w2, 0, w2, h));
        case 6:  return arrow (L (w2, h, w2, 0));
        case 7:  return arrow (L (w2, 0, w2, h));
        case 8:  return arrows (L (w2, H2, w2, 0), L (w2, H2, w2, h));
        case 9:  return line (L (0, h, w, 0));
        case 10: return arrow (L (0, h, w, 0));
        case 11: return arrow (L (w, 0, 0, h));
        case 12: return arrows (L (W2, H2, w, 0), L (W2, H2, 0, h));
        case 13: return line (L (0, 0, w, h));
        case 14: return arrow (L (0, 0, w, h));
        case 15: return arrow (L (w, h, 0, 0));
        case 16: return arrows (L (W2, H2, w, h), L (W2, H2, 0, 0));
        default: return {};
    }
}

void VGUIDrawingLineComponent::paint (juce::Graphics& g)
{
    g.setColour (VgetBorderColour());
    for (const auto& stroke : VgetStrokes (lineType, getWidth(), getHeight()))
    {
        if (stroke.arrow)
            g.drawArrow (stroke.line, (float) lineThickness, VgetArrowHeadWidth (lineThickness),
                         VgetArrowHeadLength (lineThickness));
        else
            g.drawLine (stroke.line, (float) lineThickness);
    }
}

bool VGUIDrawingLineComponent::hitTest (int x, int y)
{
    if (VgetDisplayMode() == 1)
        return false;
    if (VisThumbVisible() || lineType < 1 || lineType > 16)
        return true;
    const int m = lineThickness + 3;
    const int w = getWidth(), h = getHeight();
    const int h2 = h / 2, w2 = w / 2;
    // Level lines need only y and upright ones only x. The groups are tested in rising order, so
    // each upper bound is enough by itself.
    if (lineType <= 4)
        return h2 - m < y && y < h2 + m;
    if (lineType <= 8)
        return w2 - m < x && x < w2 + m;
    if (w <= 0)
        return false;
    // The line's height at column x: types 9 to 12 rise to the right, 13 to 16 fall. At x = 50 in
    // a view of 200 x 100 a rising line is at 100 - 25 = 75, so with thickness 1 the rows 72 to 78
    // hit. The margin is measured vertically, not at right angles to the line.
    const int c = lineType <= 12 ? h - x * h / w : x * h / w;
    return c - m < y && y < c + m;
}
