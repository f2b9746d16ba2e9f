#pragma once

#include "app/panels/VNVDeviceGUIComponent.h"
#include "devices/VPhysicalDeviceListener.h"
#include "model/containers/VBaseContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    Registers with the physical device manager at construction (devices it already
    holds get no tile) and leaves it in the destructor. Added devices arrive on the
    message thread; removals and updates on the reporting thread under the message
    manager lock. An update only schedules one refresh of every tile's bounds.
*/
class VNetworkViewDisplay : public VBaseContainer,
                            public VNVDeviceGUIComponentListener,
                            public VPhysicalDeviceListener,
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

    /** The tile of a device ID, nullptr when none shows it. */
    VNVDeviceGUIComponent* VfindTile (uint64_t deviceID) const;
    VNVDeviceGUIComponent* VgetTile (int index) const;
    int VgetTileCount() const noexcept { return VgetChildCount(); }
    juce::String VgetInterfaceText() const { return interfaceLabel.getText(); }

    // VPhysicalDeviceListener
    void VphysicalDeviceAdded (VPhysicalDevice* device) override;
    void VphysicalDeviceRemoved (VPhysicalDevice* device) override;
    void VphysicalDeviceUpdated (VPhysicalDevice* device) override;

    // VNVDeviceGUIComponentListener
    void VremoveDeviceRequest (VNVDeviceGUIComponent* tile) override;
    void VviewDeviceDesignRequest (VPhysicalDevice* device, int x, int y) override;
    void VidentifyDeviceRequest (VPhysicalDevice* device) override;
    void VopenControlPanelRequest (VPhysicalDevice* device, int x, int y) override;

    void resized() override;

private:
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
    juce::Array<VNetworkViewDisplayListener*> displayListeners;
    int viewWidth = 0;
    int viewHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkViewDisplay)
};
