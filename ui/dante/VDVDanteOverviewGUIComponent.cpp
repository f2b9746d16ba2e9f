/*
 * Draws one Dante device as a tile and lets the user reorder tiles by dragging them. The tile
 * joins its device object's detail list on construction and leaves it on destruction; a notice
 * from there only asks for a repaint, because paint reads the values afresh from the device object
 * and the physical device. While a tile is dragged over another, the target sets one of two drop
 * marks that paint shows as a red bar. The drop clears the marks, renumbers the models and views
 * of the display's tiles and then asks the listeners for a new layout.
 */
#include "ui/dante/VDVDanteOverviewGUIComponent.h"

#include "core/VAddressUtil.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VDragAndDropData.h"

#include <algorithm>
#include <vector>

// The cast from void* checks nothing, so the context must have been passed as exactly a VComponent
// pointer. The caller receives a newly allocated tile.
VBaseObject* VcreateDVDanteOverviewGUIComponentObject (void* context)
{
    return new VDVDanteOverviewGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
// Caption numbers for VgetCaptionText; they must stay in step with the text table.
enum OverviewTexts
{
    overviewAddressCaption = 22,
    overviewLinkCaption = 171,
    overviewSetupCaption = 185,
    overviewPrimaryCaption = 348,
    overviewSecondaryCaption = 349,
    overviewClockCaption = 350,
    overviewPreferredCaption = 361
};

// Two values count as "no colour": transparent black (0) and transparent white (0x00ffffff).
// Another value with alpha 0, such as 0x00123456, still counts as set.
bool isColourSet (juce::Colour colour)
{
    const auto argb = colour.getARGB();
    return argb != 0u && argb != 0x00ffffffu;
}
} // namespace

VDVDanteOverviewGUIComponent::VDVDanteOverviewGUIComponent (VComponent* model) : VDanteViewItem (model)
{
    // The device may be missing. The tile is then on no list and repaints only for other reasons,
    // as this class registers nowhere else.
    if (auto* device = VgetDanteDevice())
        device->VaddDanteDetailListener (this);
}

VDVDanteOverviewGUIComponent::~VDVDanteOverviewGUIComponent()
{
    // The model is forgotten when it went first; then there is no list to leave.
    if (auto* device = VgetDanteDevice())
        device->VremoveDanteDetailListener (this);
}

void VDVDanteOverviewGUIComponent::VobjectInitialize()
{
    VDanteViewItem::VobjectInitialize();
    // Set after the base has run, so that the tile's own fill wins over one set there.
    bodyFillColour = juce::Colour (fillColour);
}

bool VDVDanteOverviewGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (setupItem, VUtility::VgetCaptionText (overviewSetupCaption));
    return true;
}

void VDVDanteOverviewGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID != setupItem)
        return;
    if (auto* device = VgetDanteDevice())
        VopenDanteDeviceSetupDialogOnObject (*device);
}

void VDVDanteOverviewGUIComponent::VdanteDetailModifiedHandler()
{
    repaint();
}

//==============================================================================
int VDVDanteOverviewGUIComponent::VgetInterfaceCount() const
{
    // The clamp bounds the columns paint draws and the interfaces VgetClockText asks, whatever
    // number the device reports.
    auto* physical = VgetPhysicalDevice();
    return physical != nullptr ? juce::jlimit (0, maxInterfaces, (int) physical->VgetDanteNumberOfInterfaces()) : 0;
}

juce::String VDVDanteOverviewGUIComponent::VgetSpeedText (int interfaceNumber) const
{
    auto* device = VgetDanteDevice();
    if (device == nullptr || ! device->VgetDanteInterfaceOnline (interfaceNumber))
        return {};
    return juce::String (device->VgetDanteInterfaceSpeed (interfaceNumber)) + "Mbps";
}

juce::String VDVDanteOverviewGUIComponent::VgetClockText() const
{
    auto* physical = VgetPhysicalDevice();
    if (physical == nullptr)
        return {};
    // One master interface is enough: with states 3 and 6 on two interfaces, the second pass
    // returns "SYNC" and the device's state name is not asked for.
    for (int i = 0; i < VgetInterfaceCount(); ++i)
        if (physical->VgetDanteDeviceClockState (i) == clockStateMaster)
            return "SYNC";
    return physical->VgetDanteClockSyncStateName();
}

bool VDVDanteOverviewGUIComponent::VisClockLocked() const
{
    auto* physical = VgetPhysicalDevice();
    if (physical == nullptr)
        return false;
    // The text test covers a tile whose interface is the master; the state number covers a device
    // locked to another clock, whatever its state name reads.
    return VgetClockText() == "SYNC" || physical->VgetDanteClockSyncState() == clockSyncLocked;
}

//==============================================================================
void VDVDanteOverviewGUIComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    paintPosition = 0;

    if (isColourSet (bodyFillColour))
    {
        if (gradientFill)
            g.setGradientFill (juce::ColourGradient::vertical (bodyFillColour, 0.0f, gradientColour, (float) h));
        else
            g.setColour (bodyFillColour);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
    }
    if (isColourSet (borderColour))
    {
        g.setColour (borderColour);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) (w - 1), (float) (h - 1), 5.0f, 1.0f);
    }

    auto* device = VgetDanteDevice();
    auto* physical = VgetPhysicalDevice();
    if (device != nullptr)
        device->VisDeviceOnlineCached();

    // Header with the display text.
    g.setColour (juce::Colour (0xff404040u));
    g.fillRoundedRectangle (3.0f, 2.0f, (float) (w - 6), 30.0f, 5.0f);
    g.setColour (juce::Colour (0xff808080u));
    g.drawRoundedRectangle (3.0f, 2.0f, (float) (w - 6), 30.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (12.0f);
    // At most two lines; longer text is squeezed to fit the header.
    g.drawFittedText (VgetDisplayText(), 3, 4, w - 6, 30, juce::Justification::centred, 2);

    g.setColour (juce::Colour (0xffd3d3d3u));
    g.setFont (15.0f);
    g.drawText (VUtility::VgetCaptionText (overviewLinkCaption), 3, 49, 60, 15, juce::Justification::centredRight);
    g.drawText (VUtility::VgetCaptionText (overviewAddressCaption), 3, 64, 60, 15, juce::Justification::centredRight);
    g.drawText (VUtility::VgetCaptionText (overviewClockCaption), 3, 79, 60, 15, juce::Justification::centredRight);

    const int n = VgetInterfaceCount();
    // The 71 pixels are 68 for the captions on the left and 3 on the right. At width 270 two
    // interfaces get (270 - 71) / 2 = 99 pixels each, starting at x 68 and 167. The jmax prevents
    // a division by zero when there is no interface.
    const int columnWidth = (w - 71) / juce::jmax (n, 1);
    // Columns need both objects: without a physical device n is already 0, and the device object
    // is tested in the loop condition.
    for (int i = 0; i < n && device != nullptr; ++i)
    {
        const int x = 68 + i * columnWidth;
        g.setColour (juce::Colour (0xff808080u));
        g.drawText (VUtility::VgetCaptionText (i == 0 ? overviewPrimaryCaption : overviewSecondaryCaption), x, 32,
                    columnWidth, 15, juce::Justification::centredLeft, true);

        g.setColour (juce::Colours::white);
        // Both queries run for every column: an interface the device model does not
        // know is logged by each, once per paint.
        const int speed = device->VgetDanteInterfaceSpeed (i);
        const bool link = device->VgetDanteInterfaceOnline (i);
        const auto& port = VSharedDrawingResources::VgetImage (link ? VSharedDrawingResources::networkPortOnImage
                                                                    : VSharedDrawingResources::networkPortOffImage);
        if (port.isValid())
            g.drawImageAt (port, x, 49);
        if (link)
            g.drawText (juce::String (speed) + "Mbps", x + 30, 49, columnWidth, 15,
                        juce::Justification::centredLeft, true);
        g.drawText (VUtility::VgetIPAddressString (physical != nullptr ? physical->VgetDanteDeviceIp (i) : 0u), x, 64, columnWidth, 15,
                    juce::Justification::centredLeft, true);
        g.drawText (physical != nullptr ? physical->VgetDanteDeviceClockStateName (i) : juce::String(), x, 79,
                    columnWidth, 15, juce::Justification::centredLeft, true);
    }

    const auto clockText = VgetClockText();
    g.setColour (juce::Colours::white);
    // The text field ends at 83 + 55 = 138, where the preferred-master icon begins.
    g.drawText (clockText, 83, 94, 55, 15, juce::Justification::centredLeft, true);
    if (physical != nullptr && physical->VisDantePreferredMaster())
    {
        const auto& ready = VSharedDrawingResources::VgetImage (VSharedDrawingResources::readyIconImage);
        if (ready.isValid())
            g.drawImageAt (ready, 138, 94);
        // An invalid image has width 0, so the caption then starts at 143; a 16-pixel icon moves
        // it to 159.
        g.drawText (VUtility::VgetCaptionText (overviewPreferredCaption), 138 + ready.getWidth() + 5, 94, 100, 15,
                    juce::Justification::centredLeft, true);
    }

    // Yellow stands for everything that is not locked, including a tile without a physical device.
    g.setColour (juce::Colour (VisClockLocked() ? 0xff00ff00u : 0xffffff00u));
    g.fillRoundedRectangle (68.0f, 96.0f, 12.0f, 12.0f, 5.0f);

    // Painted after the contents so that the frame lies over them. The 4-pixel line is centred on
    // the tile's edge, so 2 pixels of it are visible.
    if (VisThumbVisible())
    {
        g.setColour (juce::Colour (0xffff0000u));
        g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f, 4.0f);
    }

    if (auto* arrow = VSharedDrawingResources::VgetShape (VSharedDrawingResources::overviewArrowShape))
    {
        // VsetConnectionHighlight only stores the flag; whoever changes it must also cause a
        // repaint before the arrow changes colour.
        g.setColour (juce::Colour (connectionHighlight ? highlightArrowColour : 0xff000000u));
        g.fillPath (*arrow);
    }

    // The drop bar is painted last and covers what lies below it: y 2 to 12 for "above", and y 108
    // to 118 for "below" on a tile 120 high.
    g.setColour (juce::Colour (0xffff0000u));
    if (dropAbove)
        g.fillRoundedRectangle (2.0f, 2.0f, (float) (w - 4), 10.0f, 5.0f);
    else if (dropBelow)
        g.fillRoundedRectangle (2.0f, (float) (h - 12), (float) (w - 4), 10.0f, 5.0f);

    // The top of the clock row, the lowest text row painted; the value is 0 while painting is
    // under way.
    paintPosition = 94;
}

//==============================================================================
void VDVDanteOverviewGUIComponent::mouseDrag (const juce::MouseEvent& event)
{
    // Drag events keep coming while the mouse moves, so the active test limits startDragging to
    // one call per drag.
    if (! event.mods.isLeftButtonDown() || isDragAndDropActive())
        return;
    startDragging (VDragAndDropData::VmakeDescription (VDragAndDropData::danteTileKind, reinterpret_cast<intptr_t> (this)),
                   this, juce::ScaledImage(), false);
}

// Gives null for another kind of drag, for a source component that has since been deleted, for an
// ID that does not match, and for this tile itself, so dropping a tile on itself changes nothing.
VDVDanteOverviewGUIComponent* VDVDanteOverviewGUIComponent::vdraggedTile (const SourceDetails& details) const
{
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr || data->VgetKind() != VDragAndDropData::danteTileKind)
        return nullptr;
    // The ID is only compared: the tile itself comes from the drag's live source.
    auto* tile = dynamic_cast<VDVDanteOverviewGUIComponent*> (details.sourceComponent.get());
    if (tile == nullptr || reinterpret_cast<intptr_t> (tile) != data->VgetID() || tile == this)
        return nullptr;
    return tile;
}

// Answers the question and also sets the drop marks, exactly one of them: at height 120, y 59
// marks above and y 60 below. A foreign drag returns before the marks are touched.
bool VDVDanteOverviewGUIComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (vdraggedTile (details) == nullptr)
        return false;
    dropAbove = details.localPosition.y < getHeight() / 2;
    dropBelow = ! dropAbove;
    repaint();
    return true;
}

void VDVDanteOverviewGUIComponent::vclearDropMarks()
{
    dropAbove = dropBelow = false;
    repaint();
}

void VDVDanteOverviewGUIComponent::itemDragExit (const SourceDetails&)
{
    vclearDropMarks();
}

void VDVDanteOverviewGUIComponent::itemDropped (const SourceDetails& details)
{
    // Cleared before the checks, so that a refused drop leaves no red bar behind.
    vclearDropMarks();
    auto* dragged = vdraggedTile (details);
    auto* display = dynamic_cast<VSelectableDisplay*> (getParentComponent());
    // Both tiles must sit in the same display, because only that display's children are
    // renumbered.
    if (dragged == nullptr || display == nullptr || dragged->getParentComponent() != display)
        return;
    auto* ownModel = VgetModelObject();
    auto* draggedModel = dragged->VgetModelObject();
    if (ownModel == nullptr || draggedModel == nullptr)
        return;

    // Tiles without a model are left out here, so the loops below can use the model without a
    // test. The dragged tile is among those collected, as its model and its parent have been
    // checked.
    std::vector<VDVDanteOverviewGUIComponent*> tiles;
    for (int i = 0; i < display->VgetChildCount(); ++i)
        if (auto* tile = dynamic_cast<VDVDanteOverviewGUIComponent*> (display->VgetChild (i)))
            if (tile->VgetModelObject() != nullptr)
                tiles.push_back (tile);

    // Dropped on a tile of order 2, the upper half gives target 2 and the lower half 3.
    const int target = ownModel->VgetDisplayOrder() + (details.localPosition.y >= getHeight() / 2 ? 1 : 0);
    const int count = (int) tiles.size();
    std::vector<std::pair<int64_t, VDVDanteOverviewGUIComponent*>> raised;
    for (auto* tile : tiles)
    {
        // Orders A 0, B 1, C 2 with A dropped on the lower half of B: the target is 2, A takes 2,
        // B stays at 1 and C moves to 3, which sorts to B, A, C.
        int64_t order = tile->VgetModelObject()->VgetDisplayOrder();
        if (tile == dragged)
            order = target;
        else if (order >= target)
            ++order;
        // Every key is raised by the same count, which leaves their relative order unchanged.
        raised.emplace_back (order + count, tile);
    }
    // The sort is stable, so tiles with equal orders keep their sequence among the display's
    // children.
    std::stable_sort (raised.begin(), raised.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < count; ++i)
    {
        // View and model get the same number, so that a later layout reads one order from either;
        // duplicates and gaps from before end here.
        raised[(size_t) i].second->VsetDisplayOrder (i);
        raised[(size_t) i].second->VgetModelObject()->VsetDisplayOrder (i);
    }
    display->VnormalizeDisplayOrder();
    // Sent last, when the new orders are in place for the layout that follows.
    vcallListeners ([] (VGUIComponentListener& l) { l.VrepaintRequestHandler(); });
}
