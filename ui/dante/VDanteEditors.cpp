/*
 * Lays out the views of Dante devices in four editors and shows or makes the connections between
 * them: overview tiles in a column, transmitters in a row, receivers in a column, and detail
 * matrices along a diagonal. A device added as a child goes through `VcreateDanteView` and
 * `adoptDanteView`, is refreshed, and then its editor arranges itself anew. Arranging may resize
 * the editor and a resize arranges again, so each arrangement has to settle on a stable size or
 * guard against re-entry. In the overview, selection and arrangement share `currentItem` and
 * `lines`, which are rebuilt whenever the tiles are arranged.
 */
#include "ui/dante/VDanteEditors.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VIO.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "ui/dante/VDVDanteIOLabelGUIComponent.h"
#include "ui/dante/VDVDanteOverviewGUIComponent.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

namespace
{
// Expects a value that is not negative: 62 gives 71 / 10 * 10 = 70, while 50 gives 59 / 10 * 10
// and stays 50.
int roundUpToTensDante (int value)
{
    return (value + 9) / 10 * 10;
}

/** The views of a display in display order, up to the first gap. */
template <class View>
juce::Array<View*> viewsInOrder (VSelectableDisplay& display)
{
    juce::Array<View*> views;
    for (int index = 0;;)
    {
        auto* sizable = display.VgetNextComponentByIndex (index);
        if (sizable == nullptr)
            break;
        // A component of another type is passed over and does not end the walk; only a null at an
        // index does. Later views therefore keep their relative order.
        if (auto* view = dynamic_cast<View*> (sizable))
            views.add (view);
    }
    return views;
}

/** The device part of a connection text "<channel>@<device>"; empty without an at sign. */
juce::String connectedDeviceOf (const juce::String& text)
{
    // Callers take the empty result to mean "not connected", so it must not be matched against
    // device names.
    if (! text.containsChar ('@'))
        return {};
    juce::String device, channel;
    VUtility::VsplitChannelAndDevice (text, device, channel);
    return device;
}

/** A child added to one of the editors: its view joins, sized, refreshed. */
VGUISizableComponent* adoptDanteView (VSelectableDisplay& display, VGUIComponent* made)
{
    // Null comes back both when no view was made and when the view is not sizable, so callers need
    // a single check. Size and refresh are left to them, to be done before they arrange.
    auto* view = made;
    if (view == nullptr)
        return nullptr;
    display.VaddChild (view);
    auto* sizable = dynamic_cast<VGUISizableComponent*> (view);
    if (sizable == nullptr)
    {
        delete view;
        return nullptr;
    }
    // The editor must listen to the view, since selection and connection requests reach it through
    // its listener handlers.
    sizable->VaddGUIComponentListener (&display);
    sizable->VsetDisplayMode (display.VgetOnlineMode(), display.VgetSuperUserMode());
    return sizable;
}

void makeNotEditable (VBaseEditor& editor)
{
    editor.VsetEditable (false);
    editor.VsetGridVisible (false);
}
} // namespace

VGUIComponent* VDanteEditorSupport::VcreateDanteView (int32_t viewType, VComponent* parent, VComponent* model)
{
    // Models that are not devices, or devices without connection details, get no view;
    // `adoptDanteView` accepts the null.
    auto* device = dynamic_cast<VBaseDevice*> (model);
    if (device == nullptr || ! device->VhasCapability (VDeviceCapability::danteConnectionDetail))
        return nullptr;
    auto* object = VBaseObject::VcreateObject (viewType, parent, model);
    auto* view = dynamic_cast<VGUIComponent*> (object);
    // The caller receives only a `VGUIComponent` pointer, so an object of another kind has to be
    // freed here or nobody would own it.
    if (view == nullptr)
        delete object;
    return view;
}

// Side length of a matrix for a number of channels, 13 per channel plus 23, and at least 50. For
// example, 2 channels span 26 and give 50, 3 channels give 39 + 23 = 62, and 64 channels give 832
// + 23 = 855.
int VDanteEditorSupport::VmatrixBlockSize (int channels)
{
    const int64_t span = 13 * (int64_t) channels;
    // The product is formed in 64 bits so that it cannot overflow. The upper bound is the largest
    // span that still fits an int after adding 23; larger, zero and negative counts fall back to
    // 50.
    if (span < 27 || span > 0x7fffffe8)
        return 50;
    return juce::jmax (50, (int) span + 23);
}

//==============================================================================
VDanteDevicePositionEditor::VDanteDevicePositionEditor (VBaseContainer* c) : VBaseEditor (c)
{
    makeNotEditable (*this);
}

VDanteViewItem* VDanteDevicePositionEditor::VgetDeviceItemByDanteName (const juce::String& name)
{
    // An item without a physical device is skipped before its name is asked for. If several items
    // carry the name, the first child wins.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* item = dynamic_cast<VDanteViewItem*> (VgetChild (i)))
            if (item->VgetPhysicalDevice() != nullptr && item->VgetDanteDeviceName() == name)
                return item;
    return nullptr;
}

void VDanteDevicePositionEditor::resized()
{
    VBaseEditor::resized();
    VarrangeDeviceItems();
}

//==============================================================================
VDanteOverviewEditor::VDanteOverviewEditor (VBaseContainer* c) : VDanteDevicePositionEditor (c) {}

VDanteOverviewEditor::~VDanteOverviewEditor()
{
    VclearItems();
    currentItem = nullptr;
}

VGUIComponent* VDanteOverviewEditor::vcreateViewOf (VComponent* model)
{
    return VDanteEditorSupport::VcreateDanteView (viewTypeID, static_cast<VComponent*> (this), model);
}

bool VDanteOverviewEditor::VinstantiateContainerGUIComponent()
{
    const bool made = VBaseEditor::VinstantiateContainerGUIComponent();
    // Tile sizes must be set before arranging, because the column is stacked from the heights the
    // views report.
    for (auto* view : viewsInOrder<VGUISizableComponent> (*this))
        view->VsetComponentSize (VDVDanteOverviewGUIComponent::tileWidth, VDVDanteOverviewGUIComponent::tileHeight);
    VarrangeDeviceItems();
    return made;
}

void VDanteOverviewEditor::VchildAdded (VBaseObject* child)
{
    auto* view = adoptDanteView (*this, vcreateViewOf (dynamic_cast<VComponent*> (child)));
    if (view == nullptr)
        return;
    view->VsetComponentSize (VDVDanteOverviewGUIComponent::tileWidth, VDVDanteOverviewGUIComponent::tileHeight);
    view->VrefreshFromDataModel();
    VarrangeDeviceItems();
}

void VDanteOverviewEditor::VchildRemoved (VBaseObject* child)
{
    VBaseEditor::VchildRemoved (child);
    VarrangeDeviceItems();
}

void VDanteOverviewEditor::VarrangeDeviceItems()
{
    // Stacks the tiles from y = 10 with a gap of 20. Two tiles of height 100 would land at 10 and
    // 130 and leave y at 250, the height asked for unless the minimum is larger.
    int y = 10;
    for (auto* view : viewsInOrder<VGUISizableComponent> (*this))
    {
        int height = view->VgetComponentHeight();
        // A size-bound view follows its model's height, but never goes below the view's own
        // minimum.
        if (view->VisSizeBound())
            if (auto* model = dynamic_cast<VSizableComponent*> (view->VgetModelObject()))
                height = juce::jmax (model->VgetHeight(), view->VgetMinimumHeight());
        view->VsetComponentPosition (5, y);
        y += height + 20;
    }
    // `setSize` re-enters this method through `resized`. That ends because JUCE calls `resized`
    // only for a changed size: the second pass either finds y equal to the height or asks again
    // for the same minimum height.
    if (y != getHeight())
        setSize (editorWidth, juce::jmax (y, minimumHeight));
    // The lines are drawn from tile positions, so they have to be rebuilt after every move.
    VshowSelectedDeviceConnections();
}

void VDanteOverviewEditor::VclearItems()
{
    // The editor's child list does not own the lines; `lines` does. Each one is detached first and
    // freed afterwards.
    for (auto& line : lines)
        removeChildComponent (line.get());
    lines.clear();
}

void VDanteOverviewEditor::VshowSelectedDeviceConnections()
{
    VclearItems();
    if (currentItem == nullptr)
        return;

    juce::Array<VDVDanteOverviewGUIComponent*> tiles;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = dynamic_cast<VDVDanteOverviewGUIComponent*> (VgetChild (i)))
            tiles.add (tile);

    // The devices the current one receives from.
    juce::Array<VDVDanteOverviewGUIComponent*> partners;
    for (int c = 0; c < currentItem->VgetDanteNumberOfReceiveChannels(); ++c)
    {
        const auto device = connectedDeviceOf (currentItem->VgetDanteReceiveConnectionName (c));
        if (device.isEmpty())
            continue;
        // Only the first tile with the name counts, and a partner is kept once however many
        // channels come from it, so each partner gets one line.
        for (auto* tile : tiles)
            if (tile->VgetPhysicalDevice() != nullptr && tile->VgetDanteDeviceName() == device)
            {
                partners.addIfNotAlreadyThere (tile);
                break;
            }
    }

    // The devices that receive from it.
    const auto ownName = currentItem->VgetDanteDeviceName();
    for (auto* tile : tiles)
    {
        // Partners found in the first pass are skipped, so a device connected in both directions
        // is not added twice. The others lose their old highlight here and get it back below if
        // they receive from the current device.
        if (tile == currentItem || partners.contains (tile))
            continue;
        tile->VsetConnectionHighlight (false);
        tile->repaint();
        for (int c = 0; c < tile->VgetDanteNumberOfReceiveChannels(); ++c)
        {
            const auto device = connectedDeviceOf (tile->VgetDanteReceiveConnectionName (c));
            if (device.isNotEmpty() && device == ownName)
            {
                partners.add (tile);
                break;
            }
        }
    }

    currentItem->VsetConnectionHighlight (true);
    currentItem->repaint();
    const int cx = currentItem->getX(), cy = currentItem->getY();
    for (auto* partner : partners)
    {
        partner->VsetConnectionHighlight (true);
        partner->repaint();
        const int vx = partner->getX(), vy = partner->getY();
        juce::Path path;
        // The line leaves the right side of the current tile, runs down or up beside the column
        // and returns to the partner. With tiles at (5, 10) and (5, 130) it goes (271, 60), (290,
        // 60), (290, 180), (271, 180).
        path.startNewSubPath ((float) (cx + 266), (float) (cy + 50));
        path.lineTo ((float) (cx + 285), (float) (cy + 50));
        path.lineTo ((float) (vx + 285), (float) (vy + 50));
        path.lineTo ((float) (vx + 266), (float) (vy + 50));
        auto line = std::make_unique<juce::DrawablePath>();
        line->setPath (path.createPathWithRoundedCorners (10.0f));
        // Without a transparent fill the area enclosed by the bend would be painted as well.
        line->setFill (juce::Colours::transparentBlack);
        line->setStrokeFill (juce::Colour (lineColour));
        line->setStrokeType (juce::PathStrokeType (1.0f));
        // Lets clicks pass through to whatever lies under the line.
        line->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*line);
        lines.push_back (std::move (line));
    }
}

void VDanteOverviewEditor::VaddDanteConnectionPanelListener (VDanteConnectionPanelListener* listener)
{
    if (listener != nullptr)
        panelListeners.addIfNotAlreadyThere (listener);
}

void VDanteOverviewEditor::VremoveDanteConnectionPanelListener (VDanteConnectionPanelListener* listener)
{
    panelListeners.removeFirstMatchingValue (listener);
}

// Takes the selection marks off the current tile but leaves the lines alone; each caller must
// clear or rebuild them afterwards.
void VDanteOverviewEditor::vdropCurrentItem()
{
    if (currentItem == nullptr)
        return;
    currentItem->vsetThumbVisible (false);
    currentItem->VsetConnectionHighlight (false);
    currentItem->repaint();
    currentItem = nullptr;
}

void VDanteOverviewEditor::VguiComponentSelectRequestHandler (VGUIComponent* view)
{
    // The base handler runs only for a view not yet selected. Selecting the current tile again
    // changes nothing further and keeps its lines.
    if (dynamic_cast<VGUISizableComponent*> (view) != nullptr && ! VgetSelectedComponentList().contains (view))
        VBaseEditor::VguiComponentSelectRequestHandler (view);
    if (view == currentItem)
        return;
    vdropCurrentItem();
    // A view that is no overview tile makes this null, and the call below then just clears the
    // lines.
    currentItem = dynamic_cast<VDVDanteOverviewGUIComponent*> (view);
    if (currentItem != nullptr)
        currentItem->vsetThumbVisible (true);
    VshowSelectedDeviceConnections();
}

void VDanteOverviewEditor::VguiComponentToggleSelectRequestHandler (VGUIComponent* view)
{
    VBaseEditor::VguiComponentToggleSelectRequestHandler (view);
    // Toggling the current tile switches it off; toggling another tile makes that one current
    // instead.
    if (view != nullptr && view == currentItem)
    {
        vdropCurrentItem();
        VclearItems();
        return;
    }
    if (view == currentItem)
        return;
    vdropCurrentItem();
    currentItem = dynamic_cast<VDVDanteOverviewGUIComponent*> (view);
    if (currentItem != nullptr)
        currentItem->vsetThumbVisible (true);
    VshowSelectedDeviceConnections();
}

void VDanteOverviewEditor::VguiComponentDeSelectRequestHandler (VGUIComponent* view)
{
    VBaseEditor::VguiComponentDeSelectRequestHandler (view);
    if (view != nullptr && view == currentItem)
        vdropCurrentItem();
    else
        VUtility::VlogMessageString (1, "VDanteOverviewEditor::VguiComponentDeSelectRequestHandler: Trying to handle "
                                        "non selected object. Skipped!");
    VclearItems();
}

// Does nothing, so such a request leaves the current tile and its lines as they are.
void VDanteOverviewEditor::VguiComponentMultipleSelectRequestHandler (VGUIComponent*) {}

void VDanteOverviewEditor::VrepaintRequestHandler()
{
    VarrangeDeviceItems();
    repaint();
    // Iterates over a copy, because a listener may add or remove listeners while being called. The
    // check against the live list skips those removed in the meantime.
    const auto listeners = panelListeners;
    for (auto* listener : listeners)
        if (panelListeners.contains (listener))
            listener->VdanteConnectionPanelUpdateHandler();
}

void VDanteOverviewEditor::mouseUp (const juce::MouseEvent& event)
{
    VBaseEditor::mouseUp (event);
    // In JUCE the modifiers of a mouse-up still include the button just released, so this test
    // recognises a left click.
    if (event.mods.isLeftButtonDown() && currentItem != nullptr)
    {
        vdropCurrentItem();
        VclearItems();
    }
}

//==============================================================================
VDanteHorTransmitterEditor::VDanteHorTransmitterEditor (VBaseContainer* c) : VBaseEditor (c)
{
    makeNotEditable (*this);
}

VGUIComponent* VDanteHorTransmitterEditor::vcreateViewOf (VComponent* model)
{
    return VDanteEditorSupport::VcreateDanteView (viewTypeID, static_cast<VComponent*> (this), model);
}

bool VDanteHorTransmitterEditor::VinstantiateContainerGUIComponent()
{
    const bool made = VBaseEditor::VinstantiateContainerGUIComponent();
    VarrangeTransmitterItems();
    return made;
}

void VDanteHorTransmitterEditor::VchildAdded (VBaseObject* child)
{
    auto* view = adoptDanteView (*this, vcreateViewOf (dynamic_cast<VComponent*> (child)));
    if (view == nullptr)
        return;
    view->VrefreshFromDataModel();
    VarrangeTransmitterItems();
}

void VDanteHorTransmitterEditor::VarrangeTransmitterItems()
{
    // The height is kept within 50 to 600 and shared by the views, except where a view's minimum
    // is larger. Widths add up: 80 and 120 put the views at x = 0 and 80 and make the editor 220
    // wide.
    const int band = juce::jlimit (50, 600, getHeight());
    int x = 0;
    for (auto* view : viewsInOrder<VGUISizableComponent> (*this))
    {
        const int w = juce::jmax (view->VgetComponentWidth(), view->VgetMinimumWidth());
        view->VsetComponentBounds (x, 0, w, juce::jmax (band, view->VgetMinimumHeight()));
        x += w;
    }
    // Only a differing width triggers a resize. The nested call through `resized` then finds the
    // width matching and stops.
    if (x + 20 != getWidth())
        setSize (x + 20, band);
}

void VDanteHorTransmitterEditor::VrepaintRequestHandler()
{
    VarrangeTransmitterItems();
    repaint();
}

void VDanteHorTransmitterEditor::resized()
{
    VBaseEditor::resized();
    VarrangeTransmitterItems();
}

//==============================================================================
VDanteVerReceiverEditor::VDanteVerReceiverEditor (VBaseContainer* c) : VBaseEditor (c)
{
    makeNotEditable (*this);
}

VGUIComponent* VDanteVerReceiverEditor::vcreateViewOf (VComponent* model)
{
    return VDanteEditorSupport::VcreateDanteView (viewTypeID, static_cast<VComponent*> (this), model);
}

bool VDanteVerReceiverEditor::VinstantiateContainerGUIComponent()
{
    const bool made = VBaseEditor::VinstantiateContainerGUIComponent();
    VarrangeReceiverItems();
    return made;
}

void VDanteVerReceiverEditor::VchildAdded (VBaseObject* child)
{
    auto* view = adoptDanteView (*this, vcreateViewOf (dynamic_cast<VComponent*> (child)));
    if (view == nullptr)
        return;
    view->VrefreshFromDataModel();
    VarrangeReceiverItems();
}

void VDanteVerReceiverEditor::VarrangeReceiverItems()
{
    // The transmitter row with its axes swapped: the width is the clamped band, and the heights
    // add up to the editor's height plus 20.
    const int band = juce::jlimit (50, 600, getWidth());
    int y = 0;
    for (auto* view : viewsInOrder<VGUISizableComponent> (*this))
    {
        const int h = juce::jmax (view->VgetComponentHeight(), view->VgetMinimumHeight());
        view->VsetComponentBounds (0, y, juce::jmax (band, view->VgetMinimumWidth()), h);
        y += h;
    }
    if (y + 20 != getHeight())
        setSize (band, y + 20);
}

void VDanteVerReceiverEditor::VrepaintRequestHandler()
{
    VarrangeReceiverItems();
    repaint();
}

void VDanteVerReceiverEditor::resized()
{
    VBaseEditor::resized();
    VarrangeReceiverItems();
}

//==============================================================================
VDanteDetailConnectionEditor::VDanteDetailConnectionEditor (VBaseContainer* c) : VBaseEditor (c)
{
    makeNotEditable (*this);
}

VDanteDetailConnectionEditor::~VDanteDetailConnectionEditor()
{
    for (auto& drawable : extraDrawables)
        removeChildComponent (drawable.get());
    extraDrawables.clear();
}

VGUIComponent* VDanteDetailConnectionEditor::vcreateViewOf (VComponent* model)
{
    return VDanteEditorSupport::VcreateDanteView (viewTypeID, static_cast<VComponent*> (this), model);
}

bool VDanteDetailConnectionEditor::VinstantiateContainerGUIComponent()
{
    const bool made = VBaseEditor::VinstantiateContainerGUIComponent();
    VarrangeDetailItems();
    return made;
}

void VDanteDetailConnectionEditor::VchildAdded (VBaseObject* child)
{
    auto* view = adoptDanteView (*this, vcreateViewOf (dynamic_cast<VComponent*> (child)));
    if (view == nullptr)
        return;
    // A provisional size only; the arrangement below gives every layer the bounds of the whole
    // matrix.
    view->VsetComponentBounds (0, 0, VDVDanteOverviewGUIComponent::tileWidth, VDVDanteOverviewGUIComponent::tileHeight);
    view->VrefreshFromDataModel();
    VarrangeDetailItems();
}

void VDanteDetailConnectionEditor::VarrangeDetailItems()
{
    // Sizing the editor calls back through resized.
    if (arranging)
        return;
    const juce::ScopedValueSetter<bool> guard (arranging, true);

    // Each device's block starts where the previous one ended in both directions, which forms a
    // diagonal. If the first device has 3 transmit and 64 receive channels, its blocks of 62 and
    // 855 round to 70 and 860, so the second origin is (80, 870).
    const auto views = viewsInOrder<VDVDanteDetailGUIComponent> (*this);
    int x = 0, y = 0;
    for (auto* view : views)
    {
        view->VsetMatrixOrigin (x + 10, y + 10);
        x += roundUpToTensDante (VDanteEditorSupport::VmatrixBlockSize (view->VgetDanteNumberOfTransmitChannels()));
        y += roundUpToTensDante (VDanteEditorSupport::VmatrixBlockSize (view->VgetDanteNumberOfReceiveChannels()));
    }
    for (auto* view : views)
    {
        // All layers cover the full area and differ only in their origin, so the totals must be
        // known first. `resized` is called explicitly because an origin can change while the size
        // does not.
        view->VsetComponentBounds (0, 0, x, y);
        view->resized();
    }
    setSize (x, y);
    // Needs its own loop after all layers are placed, as a link joins points of two different
    // layers.
    for (auto* view : views)
        view->VupdateLinkPaths();
}

// Finds the opposite end for a connection point at a position in editor coordinates. Null means an
// invalid view, a point that is neither input nor output, or no point there.
VGUIIO* VDanteDetailConnectionEditor::VlocatePartner (VGUIComponent* view, int x, int y, const char* invalidText)
{
    auto* point = dynamic_cast<VGUISystemDanteConnectionDetailIO*> (view);
    if (point == nullptr)
    {
        VUtility::VlogMessageString (1, invalidText);
        return nullptr;
    }
    const int direction = point->VgetIOBehaviour();
    if (direction != VIO::inputKind && direction != VIO::outputKind)
        return nullptr;

    auto* own = point->VgetOwnerView();
    for (auto* layer : viewsInOrder<VDVDanteDetailGUIComponent> (*this))
    {
        // The point's own layer is left out, so a device is never offered as its own partner.
        if (layer == own)
            continue;
        // Transmit points are looked up by x alone and receive points by y alone, each converted
        // to the layer's coordinates. The first layer with a hit wins.
        auto* found = direction == VIO::inputKind ? layer->VgetTransmitPointUnder (x - layer->getX())
                                                  : layer->VgetReceivePointUnder (y - layer->getY());
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

void VDanteDetailConnectionEditor::VguiComponentDanteConnectionTargetHandler (VGUIComponent* view, int x, int y,
                                                                               VGUIComponent*& target)
{
    // Always written, with null for no partner. It uses the same search as the connection request,
    // so both agree on the partner for a given position.
    target = VlocatePartner (view, x, y,
                             "VDanteDetailConnectionEditor::VguiComponentDanteLocateIOObjectRequestHandler: invalid IO "
                             "object. Skipped!");
}

void VDanteDetailConnectionEditor::VguiComponentDanteConnectionRequestHandler (VGUIComponent* view, int x, int y)
{
    auto* partner = VlocatePartner (view, x, y,
                                    "VDanteDetailConnectionEditor::VguiComponentDanteConnectionRequestHandler: invalid "
                                    "IO object. Skipped!");
    if (partner == nullptr)
        return;
    // This cast cannot yield null here, since `VlocatePartner` returns a partner only after the
    // same cast succeeded.
    auto* point = static_cast<VGUIIO*> (dynamic_cast<VGUISystemDanteConnectionDetailIO*> (view));
    const bool fromReceive = point->VgetIOBehaviour() == VIO::inputKind;
    // The link is always created from the transmit end, whichever end the request started from, so
    // the two points are put in order first.
    auto* transmit = fromReceive ? partner : point;
    auto* receive = fromReceive ? point : partner;

    uint16_t transmitOwner = 0, receiveOwner = 0;
    int transmitIndex = 0, receiveIndex = 0;
    transmit->VgetIOAddress (transmitOwner, transmitIndex);
    receive->VgetIOAddress (receiveOwner, receiveIndex);
    auto* model = transmit->VgetIOModel();
    if (model == nullptr
        || model->VcreateNewOutputLink (transmitOwner, transmitIndex, receiveOwner, receiveIndex) == nullptr)
        VUtility::VlogMessageString (1, "VGUIIO::VcreateNewOutputLink: Error adding output GUI link! Data Model or "
                                        "Editor does not exists");
}

void VDanteDetailConnectionEditor::VrepaintRequestHandler()
{
    VarrangeDetailItems();
    repaint();
}

void VDanteDetailConnectionEditor::resized()
{
    VBaseEditor::resized();
    VarrangeDetailItems();
}
