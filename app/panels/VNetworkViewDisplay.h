#pragma once

#include "app/panels/VNVDeviceGUIComponent.h"
#include "devices/physical/VPhysicalDeviceListener.h"
#include "model/containers/VBaseContainer.h"
#include "ui/views/core/VGUIComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** What the network view display tells the panel that shows it. */
class VNetworkViewDisplayListener
{
public:
    virtual ~VNetworkViewDisplayListener() = default;

    virtual void VnetworkViewSelectionChanged (bool anySelected) = 0;
    virtual void VopenDeviceDesignView (VPhysicalDevice* device, int x, int y) = 0;
    virtual void VopenDeviceControlPanel (VPhysicalDevice* device, int x, int y) = 0;
};

/**
    The surface of the network view: one tile per device the physical device manager
    reports, created through the object factory with the device's network-view type,
    laid out in rows (first row at y 35, below the interface label) and removed with
    the device. Tile requests go on to the display listeners, the newest first.

    It keeps the selection of tiles: the tiles' select, toggle and deselect requests
    change it, a click on the empty surface clears it, and every change is announced
    to the display listeners (true while a tile is selected).

    Registers with the physical device manager at construction (devices it already
    holds get no tile) and leaves it in the destructor. Added devices arrive on the
    message thread; removals and updates on the reporting thread under the message
    manager lock. An update only schedules one refresh of every tile's bounds.

    A tile is found from its device through a table. A tile added alone goes after
    the last one without moving the others (a full layout would move every tile at
    each of thousands of additions); children added or removed within a bulk change
    (`VBaseContainer::BulkChange`) are laid out and repainted once, when it ends: the
    removal of all offline devices runs as one, in steps on the message loop, so that
    thousands of tiles go in one layout and the window, its close and a quit signal
    are answered between the steps. Tiles are made in steps too: a message-loop turn
    makes at most `tilesPerStep` (and stops after `stepBudgetMs`), and the devices
    past them wait, in the order they came, for the next turns, so a start with
    thousands of remembered devices leaves the window and the network tick answered.
*/
class VNetworkViewDisplay : public VBaseContainer,
                            public VNVDeviceGUIComponentListener,
                            public VPhysicalDeviceListener,
                            public VGUIComponentListener,
                            public juce::Component,
                            private juce::Timer
{
public:
    VNetworkViewDisplay();
    ~VNetworkViewDisplay() override;

    void VaddChild (VBaseObject* child) override;
    void VremoveChild (VBaseObject* child) override;
    /** Places the tiles in rows and sizes the display to the view (see the class comment). */
    virtual void VlayoutDeviceTiles();

    void VaddNetworkViewDisplayListener (VNetworkViewDisplayListener* listener);
    void VremoveNetworkViewDisplayListener (VNetworkViewDisplayListener* listener);

    /** The area to fill (the panel's size); lays the tiles out again. */
    void VsetViewSize (int width, int height);

    //==============================================================================
    // Selection

    bool VhasSelection() const noexcept { return ! selectedTiles.isEmpty(); }
    /** Unmarks every selected tile, empties the selection and announces false. */
    void VclearSelection();
    /** The selected tiles' device IDs in selection order (0 for a tile without proxy). */
    void VgetSelectedDeviceIDs (juce::Array<uint64_t>& deviceIDs) const;
    int VgetSelectedTileCount() const noexcept { return selectedTiles.size(); }
    VNVDeviceGUIComponent* VgetSelectedTile (int index) const { return selectedTiles[index]; }

    //==============================================================================
    // The panel's buttons

    /** Asks once for all devices, then once more per qualifying device (an online
        device of the product lines whose model checks the clock and whose clock is
        not synchronised): sets its clock and reboots it. */
    void VsyncClockOfAllDevices();
    /** Asks, then removes every device that has no proxy or is offline: the first step
        at once, the rest in steps from the message loop, all within one bulk change and
        one hold of the device list's writes. A step removes at most `removalsPerStep`
        devices and stops after `stepBudgetMs` (after one removal at least). Asked again
        meanwhile, the new tiles join the removal under way. */
    void VremoveAllOfflineDevices();
    static constexpr int removalsPerStep = 200;
    static constexpr double stepBudgetMs = 50.0;
    /** After the last step, the freed memory goes back to the system this much later. */
    static constexpr int trimDelayMs = 500;
    /** Whether a removal of all offline devices still has tiles to go (tests). */
    bool VisRemovingOfflineDevices() const noexcept { return offlineRemoval != nullptr; }
    /** Layout passes of the tiles so far (tests). */
    int VgetLayoutCount() const noexcept { return layoutCount; }

    /** Tiles made in one message-loop turn at most (see the class comment). */
    static constexpr int tilesPerStep = 200;
    /** Devices added that wait for their tile (tests). */
    int VgetWaitingTileCount() const noexcept;

    /** The tile of a device ID, nullptr when none shows it. */
    VNVDeviceGUIComponent* VfindTile (uint64_t deviceID) const;
    VNVDeviceGUIComponent* VgetTile (int index) const;
    int VgetTileCount() const noexcept { return VgetChildCount(); }
    juce::String VgetInterfaceText() const { return interfaceLabel.getText(); }
    /** The line under the interface label while a family's total of answered devices
        is full and refuses further ones (empty, and hidden, while none does). */
    juce::String VgetRefusalText() const { return refusalLabel.isVisible() ? refusalLabel.getText() : juce::String(); }
    /** Asks every family's gate whether its total refuses now, and shows or hides the
        line; a timer does it every `refusalCheckMs`. */
    void VrefreshRefusal();
    static constexpr int refusalCheckMs = 1000;
    /** The interface label and the tiles' same-subnet notes follow the PC's list of
        interface addresses as it is now. */
    void VrefreshInterfaces();

    // VPhysicalDeviceListener
    void VphysicalDeviceAdded (VPhysicalDevice* device) override;
    void VphysicalDeviceRemoved (VPhysicalDevice* device) override;
    void VphysicalDeviceUpdated (VPhysicalDevice* device) override;

    // VNVDeviceGUIComponentListener
    void VremoveDeviceRequest (VNVDeviceGUIComponent* tile) override;
    void VviewDeviceDesignRequest (VPhysicalDevice* device, int x, int y) override;
    void VidentifyDeviceRequest (VPhysicalDevice* device) override;
    void VopenControlPanelRequest (VPhysicalDevice* device, int x, int y) override;

    // VGUIComponentListener: only the selection, removal, repaint, editor and Dante
    // target slots mean something here.
    void VautoSelectNewComponentRequestHandler (bool) override {}
    void VmultiObjectUndoRequestHandler (bool) override {}
    void VguiComponentNotificationHandler (VGUIComponent*) override {}
    void VcomponentChangedHandler (VGUIComponent*) override {}
    void VguiComponentDeSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentSelectRequestHandler (VGUIComponent* view) override;
    void VguiComponentMultipleSelectRequestHandler (VGUIComponent*) override {}
    void VguiComponentToggleSelectRequestHandler (VGUIComponent* view) override;
    void VguiIODeSelectRequestHandler (VGUIComponent*) override {}
    void VguiIOSelectRequestHandler (VGUIComponent*) override {}
    void VguiIOMultipleSelectRequestHandler (VGUIComponent*) override {}
    void VguiIOToggleSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkDeSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkMultipleSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkToggleSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkStartEndSelectRequestHandler (VGUIComponent*) override {}
    void VguiLinkStartEndDeSelectRequestHandler (VGUIComponent*) override {}
    void VguiComponentEditRequestHandler (VGUIComponent*) override {}
    void VguiComponentEditPartRequestHandler (VGUIComponent*, int) override {}
    void VguiComponentCloseEditorRequestHandler (VGUIComponent*) override {}
    void VguiComponentEditorOpenQueryHandler (VGUIComponent*, bool& canOpen) override { canOpen = false; }
    void VguiComponentRemovedHandler (VGUIComponent*) override { vannounceSelection(); }
    void VguiIORemovedHandler (VGUIComponent*) override {}
    void VguiLinkRemovedHandler (VGUIComponent*) override {}
    void VguiComponentDanteConnectionRequestHandler (VGUIComponent*, int, int) override {}
    void VguiComponentDanteConnectionTargetHandler (VGUIComponent*, int, int, VGUIComponent*& target) override
    {
        target = nullptr;
    }
    void VrepaintRequestHandler() override { repaint(); }
    void VgetSelectedComponents (juce::Array<VGUIComponent*>&) override {}
    void VselectionChangedHandler() override {}
    void VbeginMoveSelection() override {}
    void VendMoveSelection() override {}
    void VmoveSelectionRequestHandler (int, int, int, int) override {}
    void VdeleteSelection() override {}
    void VcopySelection() override {}
    void VpasteClipboard() override {}
    void VbringSelectionToFront() override {}
    void VsendSelectionToBack() override {}
    void VcopyValueToPreset (int) override {}
    void VremovePreset (int) override {}

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

protected:
    void vbulkChangeEnded() override;

private:
    /** Where the next tile of a row layout goes: the last layout's end, so that a
        tile added last is placed without moving the others. */
    struct LayoutEnd
    {
        int x = 20, y = 35, rowBottom = 20;
    };
    /** Places the tile at the end and moves the end past it. */
    void vplaceTile (VNVDeviceGUIComponent& tile, LayoutEnd& end);
    /** Sizes the display to the view, or to the rows when they reach below it. */
    void vsizeToRows (int rowBottom);

    /** The tiles still to remove and what the batch holds while they go. */
    struct OfflineRemoval;
    /** Removes the next step's tiles; ends the batch after the last. */
    void vremoveOfflineStep();

    /** The devices waiting for their tiles and the message of the next step. */
    struct TileAdditions;
    /** Makes the next step's tiles. */
    void vaddTileStep();
    VNVDeviceGUIComponent* vmakeTile (VPhysicalDevice* device);

    /** The tile a selection request names; logs and answers null for anything else. */
    VNVDeviceGUIComponent* vtileOfRequest (VGUIComponent* view, const char* handler) const;
    void vunmark (VNVDeviceGUIComponent* tile);
    juce::Array<juce::Component::SafePointer<VNVDeviceGUIComponent>> vtilesNow() const;

    /** The state-word bit of a device whose clock differs from the computer's. */
    static constexpr uint32_t clockNotSynchronised = 0x2;

    void timerCallback() override;
    void vannounceSelection();
    template <typename Call>
    void vcallDisplayListeners (Call&& call)
    {
        const auto snapshot = displayListeners;
        for (int i = snapshot.size(); --i >= 0;)
            if (displayListeners.contains (snapshot.getUnchecked (i)))
                call (*snapshot.getUnchecked (i));
    }

    juce::Label interfaceLabel;
    juce::Label refusalLabel;
    juce::Array<VNetworkViewDisplayListener*> displayListeners;
    juce::Array<VNVDeviceGUIComponent*> selectedTiles;
    int viewWidth = 0;
    int viewHeight = 0;
    int layoutCount = 0;
    LayoutEnd layoutEnd;
    /** The tiles of each device (a device has one; the table finds it without a walk). */
    std::multimap<const VPhysicalDevice*, VNVDeviceGUIComponent*> tilesByDevice;
    std::unique_ptr<OfflineRemoval> offlineRemoval;
    std::unique_ptr<TileAdditions> tileAdditions;
    /** Gives the freed memory back once, `trimDelayMs` after a removal's last step;
        the display's own, so that it never outlives the display or the message loop. */
    struct MemoryTrim : juce::Timer
    {
        ~MemoryTrim() override { stopTimer(); }
        void timerCallback() override;
    } memoryTrim;
    /** Asks the gates whether a total refuses, every `refusalCheckMs`. */
    struct RefusalWatch : juce::Timer
    {
        explicit RefusalWatch (VNetworkViewDisplay& d) : display (d) {}
        ~RefusalWatch() override { stopTimer(); }
        void timerCallback() override { display.VrefreshRefusal(); }
        VNetworkViewDisplay& display;
    } refusalWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkViewDisplay)
};
