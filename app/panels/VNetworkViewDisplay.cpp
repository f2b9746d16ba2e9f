#include "app/panels/VNetworkViewDisplay.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "core/VAllocator.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "core/VAddressUtil.h"
#include "devices/frame/VDeviceFamilies.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/identity/VDeviceID.h"
#include "texts/VTextTables.h"

#include <algorithm>
#include <deque>
#include <set>

/** A removal of all offline devices under way: the tiles still to go (safe pointers: a
    device may leave by another road meanwhile), the bulk change that lays the tiles
    out once at its end, the hold that writes the device list once, and the timer
    that runs the next step from the message loop. */
struct VNetworkViewDisplay::OfflineRemoval : private juce::Timer
{
    explicit OfflineRemoval (VNetworkViewDisplay& d) : display (d), bulk (&d) {}
    ~OfflineRemoval() override { stopTimer(); }

    void VscheduleNextStep() { startTimer (1); }

    VNetworkViewDisplay& display;
    juce::Array<juce::Component::SafePointer<VNVDeviceGUIComponent>> pending;
    int next = 0;
    /** The tiles of offline devices left because the open project maps them (a tile
        joins the pending ones again when the removal is asked again meanwhile). */
    std::set<const VNVDeviceGUIComponent*> keptForProject;
    bool inStep = false;
    VBaseContainer::BulkChange bulk;
    VPhysicalDeviceManager::DeviceListWriteHold writes;

private:
    void timerCallback() override
    {
        // A warning box of a step runs the message loop: no step starts inside another.
        if (! inStep)
            display.vremoveOfflineStep();
    }
};

/** Devices added past a turn's tiles, oldest first, and the count of the turn. A step
    is one message of its own (a timer's message may run several due timers), so
    whatever the step posted, a tick or a repaint, runs before the next step. */
struct VNetworkViewDisplay::TileAdditions : private juce::AsyncUpdater
{
    explicit TileAdditions (VNetworkViewDisplay& d) : display (d) {}
    ~TileAdditions() override { cancelPendingUpdate(); }

    /** The next turn makes the waiting tiles, and starts its count afresh. */
    void VscheduleNextStep() { triggerAsyncUpdate(); }

    VNetworkViewDisplay& display;
    std::deque<VPhysicalDevice*> waiting;
    int madeThisTurn = 0;

private:
    void handleAsyncUpdate() override { display.vaddTileStep(); }
};

namespace
{
/** A count as the view's lines write it: thousands grouped with commas. */
juce::String networkViewGroupedNumber (int value)
{
    auto digits = juce::String (std::abs (value));
    for (int at = digits.length() - 3; at > 0; at -= 3)
        digits = digits.substring (0, at) + "," + digits.substring (at);
    return value < 0 ? "-" + digits : digits;
}

juce::String interfaceLabelText()
{
    auto text = VUtility::VgetCaptionText (176);
    const auto interfaces = VSystemSettings::get().VgetLocalInterfaceAddresses();
    if (interfaces.isEmpty())
        text << "No interface detected.";
    for (const auto& address : interfaces)
        text << "  [" << address << "]";
    return text;
}
} // namespace

VNetworkViewDisplay::VNetworkViewDisplay()
    : tileAdditions (std::make_unique<TileAdditions> (*this))
{
    interfaceLabel.setText (interfaceLabelText(), juce::dontSendNotification);
    interfaceLabel.setFont (juce::Font (15.0f));
    interfaceLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    addAndMakeVisible (interfaceLabel);
    // Under it, while a family's total refuses answered devices: what the log says
    // once, the user sees as long as it lasts.
    refusalLabel.setFont (juce::Font (15.0f));
    refusalLabel.setColour (juce::Label::textColourId, juce::Colour (0xffc04000));
    addChildComponent (refusalLabel);
    refusalWatch.startTimer (refusalCheckMs);

    auto* manager = VPhysicalDeviceManager::VgetInstance();
    manager->VaddPhysicalDeviceListener (this);
    manager->VaddPhysicalDeviceRemovalListener (this);
}

VNetworkViewDisplay::~VNetworkViewDisplay()
{
    stopTimer();
    refusalWatch.stopTimer();
    tileAdditions.reset();
    // A removal still under way ends here: what went is written, the rest stays.
    offlineRemoval.reset();
    if (auto* manager = VPhysicalDeviceManager::VfindInstance())
    {
        manager->VremovePhysicalDeviceListener (this);
        manager->VremovePhysicalDeviceRemovalListener (this);
    }
    for (int i = VgetChildCount(); --i >= 0;)
        if (auto* tile = VgetTile (i))
        {
            tile->VremoveNVDeviceGUIComponentListener (this);
            tile->VremoveGUIComponentListener (this);
            removeChildComponent (tile);
        }
    selectedTiles.clear();
    tilesByDevice.clear();
}

void VNetworkViewDisplay::VrefreshRefusal()
{
    juce::String text;
    for (auto* family : VDeviceFamilies::VgetFamilies())
    {
        auto* manager = family->VfindProxyManager();
        if (manager == nullptr)
            continue;
        const auto state = manager->VgetAdmission().VgetTotalState();
        if (! state.refusing)
            continue;
        text = VUtility::VgetCaptionText (997)
                   .replace ("<total>", networkViewGroupedNumber (state.total))
                   .replace ("<address>", VUtility::VgetIPAddressString (state.busiest))
                   .replace ("<count>", networkViewGroupedNumber (state.most));
        break;
    }
    if (text != refusalLabel.getText() || text.isNotEmpty() != refusalLabel.isVisible())
    {
        refusalLabel.setText (text, juce::dontSendNotification);
        refusalLabel.setVisible (text.isNotEmpty());
    }
}

void VNetworkViewDisplay::VrefreshInterfaces()
{
    interfaceLabel.setText (interfaceLabelText(), juce::dontSendNotification);
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = VgetTile (i))
            tile->VrefreshDataState();
}

VNVDeviceGUIComponent* VNetworkViewDisplay::VgetTile (int index) const
{
    return dynamic_cast<VNVDeviceGUIComponent*> (VgetChild (index));
}

VNVDeviceGUIComponent* VNetworkViewDisplay::VfindTile (uint64_t deviceID) const
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = VgetTile (i); tile != nullptr && tile->VgetDeviceID() == deviceID)
            return tile;
    return nullptr;
}

void VNetworkViewDisplay::VaddChild (VBaseObject* child)
{
    auto* tile = dynamic_cast<VNVDeviceGUIComponent*> (child);
    if (tile == nullptr)
        return;
    tile->VaddGUIComponentListener (this);
    tile->VaddNVDeviceGUIComponentListener (this);
    VBaseContainer::VaddChild (tile);
    tilesByDevice.emplace (tile->VgetPhysicalDevice(), tile);
    addAndMakeVisible (tile);
    tile->toFront (false);
    if (VisInBulkChange())
        return;
    // The new tile comes last: it goes where the last layout stopped, and the others
    // stay where they are (thousands of tiles arrive one by one as a site starts).
    vplaceTile (*tile, layoutEnd);
    vsizeToRows (layoutEnd.rowBottom);
    repaint();
}

void VNetworkViewDisplay::VremoveChild (VBaseObject* child)
{
    auto* tile = dynamic_cast<VNVDeviceGUIComponent*> (child);
    if (tile == nullptr)
        return;
    tile->vsetThumbVisible (false);
    selectedTiles.removeAllInstancesOf (tile);
    tile->VremoveGUIComponentListener (this);
    tile->VremoveNVDeviceGUIComponentListener (this);
    for (auto [it, end] = tilesByDevice.equal_range (tile->VgetPhysicalDevice()); it != end; ++it)
        if (it->second == tile)
        {
            tilesByDevice.erase (it);
            break;
        }
    removeChildComponent (tile);
    VBaseContainer::VremoveChild (tile);
    if (VisInBulkChange())
        return;
    VlayoutDeviceTiles();
    repaint();
}

void VNetworkViewDisplay::vbulkChangeEnded()
{
    VlayoutDeviceTiles();
    repaint();
}

void VNetworkViewDisplay::VlayoutDeviceTiles()
{
    ++layoutCount;
    LayoutEnd end;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = VgetTile (i))
            vplaceTile (*tile, end);
    layoutEnd = end;
    vsizeToRows (end.rowBottom);
}

void VNetworkViewDisplay::vplaceTile (VNVDeviceGUIComponent& tile, LayoutEnd& end)
{
    const auto w = tile.VgetComponentWidth();
    const auto h = tile.VgetComponentHeight();
    if (end.x + 20 + w > viewWidth - 25)
    {
        end.x = 20;
        end.y = end.rowBottom;
        end.rowBottom = 0;
    }
    tile.VsetComponentPosition (end.x, end.y);
    end.x += w + 15;
    if (end.y + h + 10 > end.rowBottom)
        end.rowBottom = end.y + h + 10;
}

void VNetworkViewDisplay::vsizeToRows (int rowBottom)
{
    if (rowBottom <= viewHeight)
        setSize (juce::jmax (0, viewWidth - 5), juce::jmax (0, viewHeight - 5));
    else
        setSize (juce::jmax (0, viewWidth - 25), rowBottom);
    // A view that shrank (its devices removed) would keep its old scroll position and
    // show nothing but empty space below its header: the position is kept within what
    // the view now holds, and a view that holds no more than it shows is at its top
    // (the scroll bars the old position showed would otherwise keep a few pixels of
    // scrolling alive).
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>(); viewport != nullptr && viewport->getViewedComponent() == this)
        viewport->setViewPosition (rowBottom <= viewHeight ? juce::Point<int>() : viewport->getViewPosition());
}

void VNetworkViewDisplay::VsetViewSize (int width, int height)
{
    viewWidth = width;
    viewHeight = height;
    VlayoutDeviceTiles();
}

void VNetworkViewDisplay::resized()
{
    interfaceLabel.setBounds (20, 2, getWidth() - 120, 15);
    refusalLabel.setBounds (20, 17, getWidth() - 120, 15);
}

void VNetworkViewDisplay::VaddNetworkViewDisplayListener (VNetworkViewDisplayListener* listener)
{
    if (listener != nullptr)
        displayListeners.addIfNotAlreadyThere (listener);
}

void VNetworkViewDisplay::VremoveNetworkViewDisplayListener (VNetworkViewDisplayListener* listener)
{
    displayListeners.removeFirstMatchingValue (listener);
}

void VNetworkViewDisplay::vannounceSelection()
{
    const bool anySelected = VhasSelection();
    vcallDisplayListeners ([anySelected] (VNetworkViewDisplayListener& l) { l.VnetworkViewSelectionChanged (anySelected); });
}

//==============================================================================
// Selection

VNVDeviceGUIComponent* VNetworkViewDisplay::vtileOfRequest (VGUIComponent* view, const char* handler) const
{
    auto* tile = dynamic_cast<VNVDeviceGUIComponent*> (view);
    if (tile == nullptr)
        VUtility::VlogMessageString (1, juce::String ("VNetworkViewDisplay::") + handler
                                      + ": Trying to handle non-GUI object. Skipped!");
    return tile;
}

void VNetworkViewDisplay::vunmark (VNVDeviceGUIComponent* tile)
{
    tile->vsetThumbVisible (false);
    selectedTiles.removeAllInstancesOf (tile);
}

void VNetworkViewDisplay::VclearSelection()
{
    for (auto* tile : selectedTiles)
        tile->vsetThumbVisible (false);
    selectedTiles.clear();
    vannounceSelection();
}

void VNetworkViewDisplay::VgetSelectedDeviceIDs (juce::Array<uint64_t>& deviceIDs) const
{
    deviceIDs.clearQuick();
    for (auto* tile : selectedTiles)
        deviceIDs.add (tile->VgetDeviceID());
}

void VNetworkViewDisplay::VguiComponentSelectRequestHandler (VGUIComponent* view)
{
    auto* tile = vtileOfRequest (view, "VguiComponentSelectRequestHandler");
    if (tile == nullptr)
        return;
    if (! selectedTiles.contains (tile))
    {
        for (auto* other : selectedTiles)
            other->vsetThumbVisible (false);
        selectedTiles.clear();
        tile->vsetThumbVisible (true);
        selectedTiles.add (tile);
    }
    vannounceSelection();
}

void VNetworkViewDisplay::VguiComponentToggleSelectRequestHandler (VGUIComponent* view)
{
    auto* tile = vtileOfRequest (view, "VguiComponentToggleSelectRequestHandler");
    if (tile == nullptr)
        return;
    if (selectedTiles.contains (tile))
    {
        vunmark (tile);
    }
    else
    {
        tile->vsetThumbVisible (true);
        selectedTiles.add (tile);
    }
    vannounceSelection();
}

void VNetworkViewDisplay::VguiComponentDeSelectRequestHandler (VGUIComponent* view)
{
    auto* tile = vtileOfRequest (view, "VguiComponentDeSelectRequestHandler");
    if (tile == nullptr)
        return;
    if (selectedTiles.contains (tile))
        vunmark (tile);
    vannounceSelection();
}

void VNetworkViewDisplay::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        VclearSelection();
}

//==============================================================================
// Devices

void VNetworkViewDisplay::VphysicalDeviceAdded (VPhysicalDevice* device)
{
    if (device == nullptr)
        return;
    auto& additions = *tileAdditions;
    if (additions.waiting.empty() && additions.madeThisTurn < tilesPerStep)
    {
        ++additions.madeThisTurn;
        vmakeTile (device);
    }
    else
    {
        additions.waiting.push_back (device);
    }
    additions.VscheduleNextStep();
}

int VNetworkViewDisplay::VgetWaitingTileCount() const noexcept
{
    return (int) tileAdditions->waiting.size();
}

void VNetworkViewDisplay::vaddTileStep()
{
    auto& additions = *tileAdditions;
    additions.madeThisTurn = 0;
    const auto stepEnd = juce::Time::getMillisecondCounterHiRes() + stepBudgetMs;
    while (! additions.waiting.empty() && additions.madeThisTurn < tilesPerStep
           && (additions.madeThisTurn == 0 || juce::Time::getMillisecondCounterHiRes() < stepEnd))
    {
        auto* device = additions.waiting.front();
        additions.waiting.pop_front();
        ++additions.madeThisTurn;
        auto* tile = vmakeTile (device);
        // A device that waited for its tile was there when a removal under way was asked.
        if (tile != nullptr && offlineRemoval != nullptr)
            offlineRemoval->pending.add (tile);
    }
    if (additions.waiting.empty())
        additions.madeThisTurn = 0;
    else
        additions.VscheduleNextStep();
}

VNVDeviceGUIComponent* VNetworkViewDisplay::vmakeTile (VPhysicalDevice* device)
{
    auto* created = VBaseObject::VcreateObject (device->VgetNetworkViewGUIObjectID(), nullptr, device);
    auto* tile = dynamic_cast<VNVDeviceGUIComponent*> (created);
    if (tile == nullptr)
    {
        delete created;
        return nullptr;
    }
    tile->VsetComponentSize (VNVDeviceGUIComponent::tileWidth, VNVDeviceGUIComponent::tileHeight);
    VaddChild (tile);
    tile->VobtainDataFromModel();
    return tile;
}

void VNetworkViewDisplay::VphysicalDeviceRemoved (VPhysicalDevice* device)
{
    auto& waiting = tileAdditions->waiting;
    waiting.erase (std::remove (waiting.begin(), waiting.end(), device), waiting.end());
    std::vector<VNVDeviceGUIComponent*> tiles;
    for (auto [it, end] = tilesByDevice.equal_range (device); it != end; ++it)
        tiles.push_back (it->second);
    for (auto* tile : tiles)
        VremoveChild (tile);
}

void VNetworkViewDisplay::VphysicalDeviceUpdated (VPhysicalDevice*)
{
    startTimer (0);
}

void VNetworkViewDisplay::timerCallback()
{
    stopTimer();
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = VgetTile (i))
            tile->VupdateBounds();
}

//==============================================================================
// Tile requests

void VNetworkViewDisplay::VremoveDeviceRequest (VNVDeviceGUIComponent* tile)
{
    if (tile == nullptr)
        return;
    auto* device = tile->VgetPhysicalDevice();
    const bool online = device != nullptr && device->VhasDeviceProxy() && device->VisProxyOnline();
    // A device the open project maps goes only once the user agrees to unmap it: its
    // removal unbinds the project's device.
    const auto mapping = device != nullptr ? device->VgetMappingNames() : juce::StringArray();
    if (! online && ! mapping.isEmpty())
    {
        const juce::Component::SafePointer<VNVDeviceGUIComponent> safeTile (tile);
        if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (501).replace ("<device>", mapping.joinIntoString (", ")))
            || safeTile == nullptr || safeTile->VgetPhysicalDevice() != device)
        {
            vannounceSelection();
            return;
        }
    }
    if (! online)
    {
        const auto name = tile->VgetComponentName();
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        if (! manager->VremoveOfflineProxy (tile->VgetDeviceID()))
            VshowWarningOkCancelBox (VUtility::VgetMessageText (30) + name);
    }
    vannounceSelection();
}

void VNetworkViewDisplay::VviewDeviceDesignRequest (VPhysicalDevice* device, int x, int y)
{
    vcallDisplayListeners ([=] (VNetworkViewDisplayListener& l) { l.VopenDeviceDesignView (device, x, y); });
}

void VNetworkViewDisplay::VopenControlPanelRequest (VPhysicalDevice* device, int x, int y)
{
    vcallDisplayListeners ([=] (VNetworkViewDisplayListener& l) { l.VopenDeviceControlPanel (device, x, y); });
}

void VNetworkViewDisplay::VidentifyDeviceRequest (VPhysicalDevice* device)
{
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* tile = VgetTile (i);
        auto* boreline = tile != nullptr ? tile->VgetPhysicalDevice() : nullptr;
        if (boreline == nullptr || ! boreline->VhasCapability (VDeviceCapability::lineProtocol) || ! boreline->VhasDeviceProxy()
            || ! boreline->VisProxyOnline())
            continue;
        const bool flashing = boreline->VgetDeviceProxy()->VisStateBit1();
        if (boreline == device && ! flashing)
            boreline->VsetDeviceFlash (true);
        else if (boreline != device && flashing)
            boreline->VsetDeviceFlash (false);
    }
}

//==============================================================================
// The panel's buttons

namespace
{
bool networkViewDeviceIsOnline (VPhysicalDevice* device)
{
    return device != nullptr && device->VhasDeviceProxy() && device->VisProxyOnline();
}

juce::String networkViewTimeNow()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S");
}
} // namespace

juce::Array<juce::Component::SafePointer<VNVDeviceGUIComponent>> VNetworkViewDisplay::vtilesNow() const
{
    // Safe pointers: a box may run the message loop, and a device may go meanwhile.
    juce::Array<juce::Component::SafePointer<VNVDeviceGUIComponent>> tiles;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* tile = VgetTile (i))
            tiles.add (tile);
    return tiles;
}

void VNetworkViewDisplay::VremoveAllOfflineDevices()
{
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (115)))
        return;
    // The remembered devices without a tile (left out at start, or listed twice) are
    // offline too: the list lets them go with the tiles, except those the open project
    // maps and those of units that only gave their place in their family's total.
    VPhysicalDeviceManager::VgetInstance()->VforgetKeptEntries();
    // Every removal would lay thousands of tiles out again and move each: the batch
    // lays them out once, when it ends, and writes the device list once.
    if (offlineRemoval == nullptr)
        offlineRemoval = std::make_unique<OfflineRemoval> (*this);
    offlineRemoval->pending.addArray (vtilesNow());
    if (! offlineRemoval->inStep)
        vremoveOfflineStep();
}

void VNetworkViewDisplay::vremoveOfflineStep()
{
    auto& removal = *offlineRemoval;
    removal.inStep = true;
    // A step ends after its count or its time, whichever comes first: a removal costs
    // more where each device holds much memory, and the window is answered between steps.
    const auto stepEnd = juce::Time::getMillisecondCounterHiRes() + stepBudgetMs;
    for (int done = 0; done < removalsPerStep && removal.next < removal.pending.size()
                       && (done == 0 || juce::Time::getMillisecondCounterHiRes() < stepEnd);
         ++removal.next)
    {
        auto* tile = removal.pending.getReference (removal.next).getComponent();
        if (tile == nullptr || networkViewDeviceIsOnline (tile->VgetPhysicalDevice()))
            continue;
        // What the open project maps keeps its tile, its mapping and its entry.
        if (auto* device = tile->VgetPhysicalDevice(); device != nullptr && ! device->VgetMappingNames().isEmpty())
        {
            removal.keptForProject.insert (tile);
            continue;
        }
        ++done;
        const auto name = tile->VgetComponentName();
        auto* manager = VPhysicalDeviceManager::VgetInstance();
        if (! manager->VremoveOfflineProxy (tile->VgetDeviceID()))
            VshowWarningOkCancelBox (VUtility::VgetMessageText (30) + name);
    }
    removal.inStep = false;
    // Devices still waiting for their tiles are offline devices of the removal too.
    if (removal.next < removal.pending.size() || ! tileAdditions->waiting.empty())
    {
        removal.VscheduleNextStep();
        return;
    }
    // The layout, the repaint and the write of the device list happen here, once.
    const auto keptForProject = (int) removal.keptForProject.size();
    offlineRemoval.reset();
    vannounceSelection();
    // Thousands of devices freed on this thread leave the allocator holding their
    // pages, scattered among the few still used: they go back to the system once the
    // batch is over (and whatever the last step's deletions posted has run).
    memoryTrim.startTimer (trimDelayMs);
    // Last: the box runs the message loop, which may close the view.
    if (keptForProject > 0)
        VshowInformationMessageBox (VUtility::VgetMessageText (500).replace ("<count>", juce::String (keptForProject)));
}

void VNetworkViewDisplay::MemoryTrim::timerCallback()
{
    stopTimer();
    VUtility::VgiveFreedMemoryBack();
}

void VNetworkViewDisplay::VsyncClockOfAllDevices()
{
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (259) + "All Devices" + " -> " + networkViewTimeNow()
                                    + VUtility::VgetMessageText (36)))
        return;
    for (auto& safeTile : vtilesNow())
    {
        auto* tile = safeTile.getComponent();
        auto* device = tile != nullptr ? tile->VgetPhysicalDevice() : nullptr;
        if (device == nullptr || ! device->VhasCapability (VDeviceCapability::lineProtocol) || ! networkViewDeviceIsOnline (device))
            continue;
        auto* proxy = device->VgetDeviceProxy();
        if (proxy == nullptr || ! proxy->VhasCapability (VDeviceCapability::lineProtocol) || ! proxy->VcanCheckClock() || (proxy->VgetStatusFlags() & clockNotSynchronised) == 0)
            continue;
        const juce::String question = VUtility::VgetMessageText (397) + device->VgetDeviceName() + " -> "
                                      + networkViewTimeNow() + VUtility::VgetMessageText (398);
        // The tile or its device may have gone while the question was open.
        if (! VshowOkCancelQuestionBox (question) || safeTile == nullptr || tile->VgetPhysicalDevice() != device)
            continue;
        if (device->VsyncDeviceRTClock())
            device->VresetDevice();
    }
}
