/*
 * Keeps a view's bounds in fields that mirror its sizable model, and turns mouse and thumb
 * gestures into listener requests instead of moving the view itself. A move has three steps that
 * must come in order: VbeginSizePositionChange stores the origin, VsetComponentSizeAndPosition
 * applies offsets to it, and VmarkModelChangedIfMoved closes the move. The two bound flags decide
 * whether geometry is exchanged with the model or stays in the fields, and sizes are raised to the
 * minimum on the way. The corner thumbs are children of the editor's component, so they have to be
 * placed separately whenever the view moves.
 */
#include "ui/views/core/VGUISizableComponent.h"

#include "core/VLog.h"
#include "ui/widgets/VPopupMenuPlacement.h"
#include "model/connectivity/VSizableComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/core/VViewMath.h"

namespace
{
const juce::Colour sizableDefaultComponentColour { 0xff000000 };
const juce::Colour sizableDefaultBorderColour { 0xff2f4f4f };
const juce::Colour sizableDefaultTextColour { 0xffffffff };
const juce::Colour sizableSelectedOutline { 0xffffa500 };
const juce::Colour sizablePresetOutline { 0xffff0000 };
const juce::Colour sizableThumbColour { 0xffff0000 };

/** Transparent black or transparent white: nothing to draw. */
bool isInvisibleSizableColour (juce::Colour colour)
{
    return colour.getARGB() == 0x00000000u || colour.getARGB() == 0x00ffffffu;
}

void logSizableNullModel (const char* text)
{
    VUtility::VlogMessage (1, text);
}
} // namespace

// Without a model both flags start false, so the getters and setters work on the fields alone and
// do not log a null model.
VGUISizableComponent::VGUISizableComponent (VComponent* modelObject)
    : VGUIComponent (modelObject),
      positionBound (modelObject != nullptr),
      sizeBound (modelObject != nullptr)
{
}

VGUISizableComponent::~VGUISizableComponent()
{
    // The thumbs live on the editor's component; deleting them takes them off it.
    for (auto& thumb : thumbs)
        thumb.reset();
}

// Null stands for both cases, no model and a model that is not sizable, so callers need one test
// only.
VSizableComponent* VGUISizableComponent::vgetSizableModel() const
{
    return dynamic_cast<VSizableComponent*> (VgetModelObject());
}

//==============================================================================
juce::Colour VGUISizableComponent::VcolourFromName (const juce::String& name, juce::Colour fallback)
{
    // An empty name means "no colour" and gives the transparent value that paint skips, while an
    // unknown name gives the fallback. The empty case must therefore be handled before the lookup.
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || trimmed.equalsIgnoreCase ("transparentBlack") || trimmed.equalsIgnoreCase ("transparentWhite")
        || trimmed.equalsIgnoreCase ("transparent"))
        return juce::Colour (0x00000000u);
    return juce::Colours::findColourForName (trimmed, fallback);
}

void VGUISizableComponent::vreadColoursFromModel()
{
    if (auto* sizable = vgetSizableModel())
    {
        componentColour = VcolourFromName (sizable->VgetComponentColour(), sizableDefaultComponentColour);
        borderColour = VcolourFromName (sizable->VgetBorderColour(), sizableDefaultBorderColour);
        textColour = VcolourFromName (sizable->VgetTextColour(), sizableDefaultTextColour);
    }
}

void VGUISizableComponent::vapplyBounds()
{
    setBounds (x, y, width, height);
}

//==============================================================================
void VGUISizableComponent::VobjectInitialize()
{
    setEnabled (true);
    setVisible (true);

    // A minimum that is already larger is kept; a smaller one is raised to the default. This has
    // to happen before the model's size is read, because that size is clamped against these
    // values.
    minimumWidth = juce::jmax (minimumWidth, defaultMinimumSize);
    minimumHeight = juce::jmax (minimumHeight, defaultMinimumSize);
    bodyFillColour = juce::Colour (0x00000000u);
    gradientColour = juce::Colour (0xff000000u);
    componentColour = sizableDefaultComponentColour;
    borderColour = sizableDefaultBorderColour;
    textColour = sizableDefaultTextColour;
    originX = originY = originWidth = originHeight = 0;
    moving = false;
    gradientFill = false;

    if (auto* sizable = vgetSizableModel())
    {
        x = sizable->VgetX();
        y = sizable->VgetY();
        width = juce::jmax (sizable->VgetWidth(), minimumWidth);
        height = juce::jmax (sizable->VgetHeight(), minimumHeight);
        // A model below the minimum is corrected at once so that both sides agree: with a minimum
        // of 20, a stored width of 5 becomes 20 in the view and, while the position is bound, in
        // the model. The position was read above, so it is written back unchanged.
        if (width != sizable->VgetWidth() || height != sizable->VgetHeight())
            VwriteSizePositionToModel();
        vreadColoursFromModel();
    }
    else
    {
        x = y = 0;
        width = minimumWidth;
        height = minimumHeight;
    }

    // Drops thumbs left from an earlier initialisation. The base initialisation runs last, when
    // the bounds are already set.
    vcreateThumbs (false);
    vapplyBounds();
    VGUIComponent::VobjectInitialize();
}

//==============================================================================
void VGUISizableComponent::VtriggerContainerAutoSelectNewComponent (bool on)
{
    vcallListeners ([on] (VGUIComponentListener& l) { l.VautoSelectNewComponentRequestHandler (on); });
}

void VGUISizableComponent::VtriggerContainerMultiObjectUndo (bool start)
{
    vcallListeners ([start] (VGUIComponentListener& l) { l.VmultiObjectUndoRequestHandler (start); });
}

// Only asks: the selection mark of this view changes in vsetThumbVisible, not here.
void VGUISizableComponent::VrequestSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentSelectRequestHandler (this); });
}

void VGUISizableComponent::VrequestToggleSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentToggleSelectRequestHandler (this); });
}

void VGUISizableComponent::VnotifyBeginChange()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
}

void VGUISizableComponent::VrequestMultipleSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentMultipleSelectRequestHandler (this); });
}

void VGUISizableComponent::VnotifyComponentChanged()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
}

void VGUISizableComponent::VrequestDeSelect()
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentDeSelectRequestHandler (this); });
}

//==============================================================================
void VGUISizableComponent::VrefreshFromDataModel()
{
    // Fills the fields only; the component takes the new bounds with the call after it.
    VobtainDataFromModel();
    vapplyBounds();
}

void VGUISizableComponent::VdetachFromDisplay()
{
    // The thumbs are not children of this view, so taking the view off its display would leave
    // them on the editor.
    vcreateThumbs (false);
}

void VGUISizableComponent::VupdateBounds()
{
    vapplyBounds();
    VplaceThumbs();
    repaint();
}

VComponent* VGUISizableComponent::VgetParentComponent()
{
    // The first display found is kept for later calls. While there is none the cache stays null,
    // and the search is repeated at the next call.
    if (cachedDisplay == nullptr)
        cachedDisplay = dynamic_cast<VComponent*> (VgetParent());
    return cachedDisplay;
}

void VGUISizableComponent::vsetThumbVisible (bool visible)
{
    // A repeated mark would otherwise delete and rebuild the thumbs for nothing.
    if (visible == VisThumbVisible())
        return;

    VGUIComponent::vsetThumbVisible (visible);
    vcreateThumbs (visible);
    setMouseCursor (visible ? juce::MouseCursor::UpDownLeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void VGUISizableComponent::VsetPresetMemberMark (bool mark)
{
    if (mark == VgetPresetMemberMark())
        return;
    VGUIComponent::VsetPresetMemberMark (mark);
    repaint();
}

void VGUISizableComponent::VsetPresetDataMark (bool mark)
{
    if (mark == VgetPresetDataMark())
        return;
    VGUIComponent::VsetPresetDataMark (mark);
    repaint();
}

//==============================================================================
void VGUISizableComponent::VextendBoundingBox (int* minX, int* minY, int* maxX, int* maxY,
                                               int* limitA, int* limitB, int* limitC, int* limitD)
{
    // Widens a running box that the caller carries from view to view, so the values must be seeded
    // before the first call. A null pointer skips that value.
    if (minX != nullptr) *minX = juce::jmin (*minX, x);
    if (maxX != nullptr) *maxX = juce::jmax (*maxX, x + width);
    if (minY != nullptr) *minY = juce::jmin (*minY, y);
    if (maxY != nullptr) *maxY = juce::jmax (*maxY, y + height);
    if (limitA != nullptr) *limitA = juce::jmax (*limitA, maximumWidth - width);
    if (limitB != nullptr) *limitB = juce::jmax (*limitB, maximumHeight - height);
    // The shrink limits are zero or negative for a view at or above its minimum, and the largest
    // one is the strictest. With a minimum of 20, widths 50 and 30 give -30 and -10; keeping -10
    // stops the narrower view from going below 20.
    if (limitC != nullptr) *limitC = juce::jmax (*limitC, minimumWidth - width);
    if (limitD != nullptr) *limitD = juce::jmax (*limitD, minimumHeight - height);
}

bool VGUISizableComponent::VisInsideArea (int left, int top, int right, int bottom, bool fullyInsideOnly)
{
    if (! VViewMath::VlassoCounts (left, top, right, bottom, fullyInsideOnly, { x, y, width, height }))
        return false;

    // A hit has a side effect: besides answering true, it sends the multiple-select request for
    // this view.
    VrequestMultipleSelect();
    return true;
}

void VGUISizableComponent::VbeginSizePositionChange()
{
    // Read through the getters, so a bound view starts from the model's current values and not
    // from fields that may be older. The thumbs are hidden because the steps of a move do not
    // place them; VmarkModelChangedIfMoved does that at the end.
    originX = VgetComponentX();
    originY = VgetComponentY();
    originWidth = VgetComponentWidth();
    originHeight = VgetComponentHeight();
    VshowThumbs (false);
    moving = true;
}

void VGUISizableComponent::VmarkModelChangedIfMoved()
{
    // Must run before the origin is cleared below. A plain click, or a drag that ends where it
    // began, compares equal and does not set the modified flag here.
    if (auto* sizable = vgetSizableModel())
        if (x != originX || y != originY || width != originWidth || height != originHeight)
            sizable->VsetModified (true);

    moving = false;
    originX = originY = originWidth = originHeight = 0;
    VshowThumbs (true);
    VplaceThumbs();
    repaint();
    VupdateSizePositionToDataModel();
}

void VGUISizableComponent::VsetComponentSizeAndPosition (int dx, int dy, int dwidth, int dheight, bool apply)
{
    if (! apply)
        return;

    // Each step counts from the stored origin, so steps replace one another instead of adding up:
    // with originX 100, dx 5 and then 8 give 105 and 108. A size is held at its minimum: 80 wide
    // with dwidth -70 and a minimum of 20 gives 20, not 10.
    x = originX + dx;
    y = originY + dy;
    width = juce::jmax (originWidth + dwidth, minimumWidth);
    height = juce::jmax (originHeight + dheight, minimumHeight);

    if (positionBound)
    {
        auto* sizable = vgetSizableModel();
        if (sizable == nullptr)
        {
            logSizableNullModel ("VGUISizableComponent->VsetComponentSizeAndPosition : Null data model");
            return;
        }
        sizable->VsetPosition (x, y);
        sizable->VsetSize (width, height);
    }
    vapplyBounds();
}

void VGUISizableComponent::VperformThumbAction (int thumbType, int action, double dx, double dy, int)
{
    // Actions 0 and 1 open and close a move and ignore thumb type and distance; only 2 goes on to
    // the corner arithmetic.
    switch (action)
    {
        case 0:
            vcallListeners ([] (VGUIComponentListener& l) { l.VbeginMoveSelection(); });
            return;
        case 1:
            vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
            return;
        case 2:
            break;
        default:
            VUtility::VlogMessageString (1, "VGUISizableComponent->VperformThumbAction : Invalid Thumb action:"
                                                + juce::String (action));
            return;
    }

    // Truncation toward zero, as a cast does.
    const int ix = (int) dx, iy = (int) dy;
    int moveX = 0, moveY = 0, growX = 0, growY = 0;
    // The corner opposite the dragged one stays in place, so each edge that moves is balanced by
    // growth. For a view at x 100, 80 wide, dragging topLeft by 10 gives x 110 and width 70: the
    // right edge remains at 180.
    switch (thumbType)
    {
        case VGUIThumb::topLeft:     moveX = ix; moveY = iy; growX = -ix; growY = -iy; break;
        case VGUIThumb::topRight:    moveY = iy; growX = ix; growY = -iy; break;
        case VGUIThumb::bottomLeft:  moveX = ix; growX = -ix; growY = iy; break;
        case VGUIThumb::bottomRight: growX = ix; growY = iy; break;
        default:
            VUtility::VlogMessageString (1, "VGUISizableComponent->VperformThumbAction : Invalid Thumb type:"
                                                + juce::String (thumbType));
            return;
    }

    // Sent to the listeners and not applied here, so that whoever handles the selection can move
    // all of its views by the same amounts.
    vcallListeners ([=] (VGUIComponentListener& l) { l.VmoveSelectionRequestHandler (moveX, moveY, growX, growY); });
}

void VGUISizableComponent::VupdateSizePositionToDataModel()
{
    VwriteSizePositionToModel();
}

void VGUISizableComponent::VobtainDataFromModel()
{
    auto* sizable = vgetSizableModel();
    if (sizable == nullptr)
        return;

    // Size and position are read under separate flags, so a view with one flag cleared keeps its
    // own values for that part.
    if (sizeBound)
    {
        width = sizable->VgetWidth();
        height = sizable->VgetHeight();
    }
    if (positionBound)
    {
        x = sizable->VgetX();
        y = sizable->VgetY();
    }
    width = juce::jmax (width, minimumWidth);
    height = juce::jmax (height, minimumHeight);
    vreadColoursFromModel();

    // Tests the model's size because the fields have already been raised above. It comes after the
    // position is read, since the write sends the position as well.
    if (sizeBound && (sizable->VgetWidth() < minimumWidth || sizable->VgetHeight() < minimumHeight))
        VwriteSizePositionToModel();
}

void VGUISizableComponent::VhandleChildMouseEvent (int, const juce::MouseEvent&) {}

//==============================================================================
int VGUISizableComponent::VgetComponentX()
{
    // An unbound view answers from its field; a bound one asks the model each time, so a change in
    // the model counts before the fields are refreshed. Without a model this gives 0, while the
    // width and height getters fall back to their fields.
    if (! positionBound)
        return x;
    if (auto* sizable = vgetSizableModel())
        return sizable->VgetX();
    logSizableNullModel ("VGUISizableComponent->VgetComponentX : Null data model");
    return 0;
}

int VGUISizableComponent::VgetComponentY()
{
    if (! positionBound)
        return y;
    if (auto* sizable = vgetSizableModel())
        return sizable->VgetY();
    logSizableNullModel ("VGUISizableComponent->VgetComponentY : Null data model");
    return 0;
}

int VGUISizableComponent::VgetComponentWidth()
{
    if (! sizeBound)
        return width;
    // The model may hold less than the minimum, for example 12 against 20; callers then get 20,
    // the size the view really takes.
    if (auto* sizable = vgetSizableModel())
        return juce::jmax (sizable->VgetWidth(), minimumWidth);
    logSizableNullModel ("VGUISizableComponent->VgetComponentWidth : Null data model");
    return width;
}

int VGUISizableComponent::VgetComponentHeight()
{
    if (! sizeBound)
        return height;
    if (auto* sizable = vgetSizableModel())
        return juce::jmax (sizable->VgetHeight(), minimumHeight);
    logSizableNullModel ("VGUISizableComponent->VgetComponentHeight : Null data model");
    return height;
}

void VGUISizableComponent::VsetComponentSize (int newWidth, int newHeight)
{
    newWidth = juce::jmax (newWidth, minimumWidth);
    newHeight = juce::jmax (newHeight, minimumHeight);

    if (positionBound)
    {
        auto* sizable = vgetSizableModel();
        // Tested before the fields are assigned, so a missing model leaves the view as it was.
        if (sizable == nullptr)
        {
            logSizableNullModel ("VGUISizableComponent->VsetComponentSize : Null data model");
            return;
        }
        sizable->VsetSize (newWidth, newHeight);
        // The component is given all four bounds below, so the position is refreshed from the
        // model as well and an old field value cannot move the view.
        x = sizable->VgetX();
        y = sizable->VgetY();
    }
    width = newWidth;
    height = newHeight;
    vapplyBounds();
}

void VGUISizableComponent::VsetComponentWidth (int newWidth)
{
    // The height goes along from the field and is written to the model with the new width, so the
    // fields should be up to date before this call.
    VsetComponentSize (juce::jmax (newWidth, minimumWidth), height);
}

void VGUISizableComponent::VsetComponentHeight (int newHeight)
{
    VsetComponentSize (width, juce::jmax (newHeight, minimumHeight));
}

void VGUISizableComponent::VsetComponentPosition (int newX, int newY)
{
    if (positionBound)
    {
        auto* sizable = vgetSizableModel();
        if (sizable == nullptr)
        {
            logSizableNullModel ("VGUISizableComponent->VsetComponentPosition : Null data model");
            return;
        }
        sizable->VsetPosition (newX, newY);
        // Picks up the model's size too, because the bounds are applied as a whole; it is clamped
        // again below.
        if (sizeBound)
        {
            width = sizable->VgetWidth();
            height = sizable->VgetHeight();
        }
    }
    x = newX;
    y = newY;
    width = juce::jmax (width, minimumWidth);
    height = juce::jmax (height, minimumHeight);
    vapplyBounds();
    // The thumbs do not follow setBounds of this view, so a selected view has to place them
    // itself.
    if (VisThumbVisible())
        VplaceThumbs();
}

void VGUISizableComponent::VsetComponentBounds (int newX, int newY, int newWidth, int newHeight)
{
    newWidth = juce::jmax (newWidth, minimumWidth);
    newHeight = juce::jmax (newHeight, minimumHeight);

    if (positionBound)
    {
        auto* sizable = vgetSizableModel();
        if (sizable == nullptr)
        {
            logSizableNullModel ("VGUISizableComponent->VsetComponentSizeAndPosition : Null data model");
            return;
        }
        sizable->VsetPosition (newX, newY);
        sizable->VsetSize (newWidth, newHeight);
    }
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    // Leaves the thumbs where they are; VupdateBounds or VplaceThumbs brings them to the new
    // corners.
    vapplyBounds();
}

void VGUISizableComponent::VobtainSizePositionFromDataModel()
{
    // Unlike VobtainDataFromModel this ignores both bound flags, leaves the colours alone and does
    // not write a raised size back to the model.
    auto* sizable = vgetSizableModel();
    if (sizable == nullptr)
    {
        logSizableNullModel ("VGUIComponent->VobtainSizePositionFromDataModel : Null data model");
        return;
    }
    x = sizable->VgetX();
    y = sizable->VgetY();
    width = juce::jmax (sizable->VgetWidth(), minimumWidth);
    height = juce::jmax (sizable->VgetHeight(), minimumHeight);
    vapplyBounds();
}

void VGUISizableComponent::VwriteSizePositionToModel()
{
    // positionBound alone decides whether the model is written, for the size as well; sizeBound
    // governs where the size is read from. With it cleared this does nothing and logs nothing.
    if (! positionBound)
        return;
    auto* sizable = vgetSizableModel();
    if (sizable == nullptr)
    {
        logSizableNullModel ("VGUIComponent->VupdateSizePositionToDataModel : Null data model");
        return;
    }
    sizable->VsetPosition (x, y);
    sizable->VsetSize (juce::jmax (width, minimumWidth), juce::jmax (height, minimumHeight));
}

//==============================================================================
void VGUISizableComponent::VplaceThumbs()
{
    const int right = x + width - VGUIThumb::thumbSize;
    const int bottom = y + height - VGUIThumb::thumbSize;
    // The order must match the corner numbers that vcreateThumbs gives the thumbs, as the index is
    // the only link between the two. Subtracting the thumb size keeps each thumb inside the view's
    // outline.
    const juce::Point<int> corners[] = { { x, y }, { right, y }, { x, bottom }, { right, bottom } };
    for (size_t i = 0; i < thumbs.size(); ++i)
        if (thumbs[i] != nullptr)
            thumbs[i]->VsetThumbPosition (corners[i].x, corners[i].y);
}

void VGUISizableComponent::VshowThumbs (bool show)
{
    for (auto& thumb : thumbs)
        if (thumb != nullptr)
            thumb->setVisible (show);
}

void VGUISizableComponent::vcreateThumbs (bool create)
{
    // Deleting first serves both uses: a call with false ends here with no thumbs, and a call with
    // true cannot leave old ones on the editor.
    for (auto& thumb : thumbs)
        thumb.reset();

    if (! create)
        return;

    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    auto* editorComponent = host != nullptr ? host->VgetEditorComponent() : nullptr;
    // On a display that is no editor the array stays null, which is why the methods that use
    // thumbs test each pointer.
    if (editorComponent == nullptr)
        return;

    for (int corner = 0; corner < (int) thumbs.size(); ++corner)
        thumbs[(size_t) corner] = std::make_unique<VGUIThumb> (corner, sizableThumbColour, this);
    // Placed before they are shown, so they do not first appear at 0, 0.
    VplaceThumbs();
    for (auto& thumb : thumbs)
        editorComponent->addAndMakeVisible (*thumb);
}

VGUIThumb* VGUISizableComponent::VgetThumb (int corner) const
{
    // Null means either a corner out of range or a view that has no thumbs at present.
    if (corner < 0 || corner >= (int) thumbs.size())
        return nullptr;
    return thumbs[(size_t) corner].get();
}

//==============================================================================
juce::Point<int> VGUISizableComponent::vgetPaintSize() const
{
    // While the size is bound, painting follows the model even if the fields have not been
    // refreshed yet.
    if (sizeBound)
        if (auto* sizable = vgetSizableModel())
            return { juce::jmax (sizable->VgetWidth(), minimumWidth), juce::jmax (sizable->VgetHeight(), minimumHeight) };
    return { width, height };
}

void VGUISizableComponent::paint (juce::Graphics& g)
{
    if (vgetSizableModel() == nullptr)
        return;

    // The cursor restarts at each paint, because subclasses add to it as they draw.
    paintCursor = 0;
    const auto size = vgetPaintSize();
    const int w = size.x, h = size.y;
    const auto clip = g.getClipBounds();

    // True when the clip reaches within 5 pixels of a vertical and of a horizontal edge. In a view
    // of 100 x 50 a clip of 10 x 10 at 0, 0 counts, but at 40, 0 it does not, since it spans x 40
    // to 50. Elsewhere the rounding cannot show, so a plain fill of the clip is enough.
    const bool cornerZone = (clip.getX() < 5 || clip.getRight() > w - 5) && (clip.getY() < 5 || clip.getBottom() > h - 5);

    if (! isInvisibleSizableColour (bodyFillColour))
    {
        if (gradientFill)
            g.setGradientFill (juce::ColourGradient (bodyFillColour, (float) w / 2.0f, (float) h / 2.0f,
                                                     gradientColour, 0.0f, (float) h, true));
        else
            g.setColour (bodyFillColour);

        if (cornerZone)
            g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
        else
            g.fillRect (clip);
    }

    if (cornerZone && (VisThumbVisible() || VgetPresetMemberMark()))
    {
        // Selection wins when both marks are set. Either outline replaces the normal border, hence
        // the return.
        g.setColour (VisThumbVisible() ? sizableSelectedOutline : sizablePresetOutline);
        g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f, 5.0f);
        return;
    }

    if (isInvisibleSizableColour (borderColour))
        return;
    const bool strictlyInside = clip.getX() > 0 && clip.getY() > 0 && clip.getRight() < w && clip.getBottom() < h;
    if (! cornerZone && strictlyInside)
        return;

    g.setColour (borderColour);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) (w - 2), (float) (h - 2), 3.0f, 1.0f);
}

//==============================================================================
void VGUISizableComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // Selects before the items are gathered, so items that depend on the editor's selection
        // see the state after this click.
        VrequestSelect();

        juce::PopupMenu menu;
        if (! VaddPopupMenuItems (menu) || menu.getNumItems() == 0)
            return;

        VPopupMenuPlacement::VshowAt (menu, event, vmakePopupResultHandler());
        return;
    }

    if (! event.mods.isLeftButtonDown())
        return;

    if (event.mods.isCtrlDown())
        VrequestToggleSelect();
    else
        VrequestSelect();
    // Comes after the selection request, so the move begins with the selection this click
    // produced. Each left press opens a move, even one without a drag, and mouseUp closes it.
    vcallListeners ([] (VGUIComponentListener& l) { l.VbeginMoveSelection(); });
}

std::function<void (int)> VGUISizableComponent::vmakePopupResultHandler()
{
    // The view may be gone when the menu closes: then the choice is dropped.
    juce::Component::SafePointer<VGUISizableComponent> safeThis (this);
    return [safeThis] (int result) {
        if (auto* view = safeThis.getComponent())
            view->VperformPopupAction (result);
    };
}

void VGUISizableComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    const auto distance = VViewMath::VdragDistance (event);
    // Cut toward zero, so 3.7 gives 3 and -3.7 gives -3. The two zeros for growth make this a pure
    // move, unlike a thumb drag.
    const int dx = (int) distance.x, dy = (int) distance.y;
    vcallListeners ([dx, dy] (VGUIComponentListener& l) { l.VmoveSelectionRequestHandler (dx, dy, 0, 0); });
}

void VGUISizableComponent::mouseUp (const juce::MouseEvent& event)
{
    // JUCE still reports the released button in the modifiers of a mouse-up event, so this test
    // matches the press that opened the move.
    if (event.mods.isLeftButtonDown())
        vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
}

void VGUISizableComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentEditRequestHandler (this); });
}
