#pragma once

#include "model/devices/VPhysicalDeviceStatusListener.h"
#include "ui/views/core/VGUINamedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VPhysicalDevice;
class VNVDeviceGUIComponent;

/** What a network-view tile asks of the display that shows it. */
class VNVDeviceGUIComponentListener
{
public:
    virtual ~VNVDeviceGUIComponentListener() = default;

    virtual void VremoveDeviceRequest (VNVDeviceGUIComponent* tile) = 0;
    virtual void VviewDeviceDesignRequest (VPhysicalDevice* device, int x, int y) = 0;
    virtual void VidentifyDeviceRequest (VPhysicalDevice* device) = 0;
    virtual void VopenControlPanelRequest (VPhysicalDevice* device, int x, int y) = 0;
};

/**
    The tile of one discovered device in the network view: a 320 x 160 view of the
    device's `VPhysicalDevice`. It paints the device's identity and online badge,
    shows a full-tile "Flashing" cover while the device identifies itself, offers the
    "Identify" button and, for a device that is offline or has no proxy, the popup
    entry that removes it. Requests go to its `VNVDeviceGUIComponentListener`s, the
    newest first.

    The tile keeps its position and size itself (both bound flags cleared): the
    display lays it out. It follows its device through the device's status listener
    list and forgets the device when the device announces its deletion.
    Message thread only.
*/
class VNVDeviceGUIComponent : public VGUINamedComponent,
                              public VPhysicalDeviceStatusListener,
                              public juce::Button::Listener
{
public:
    static constexpr int tileWidth = 320;
    static constexpr int tileHeight = 160;
    static constexpr int removeDeviceAction = 15;
    static constexpr int statusFlashing = 0x2;

    explicit VNVDeviceGUIComponent (VPhysicalDevice* device);
    ~VNVDeviceGUIComponent() override;

    void VobjectInitialize() override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VobtainDataFromModel() override;

    /** Applies a status word (only bit 1, flashing, is shown by this tile). */
    virtual void VsetDeviceStatusBits (int bits);

    void VaddNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener);
    void VremoveNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener);
    int VgetNVDeviceGUIComponentListenerCount() const noexcept { return nvListeners.size(); }

    /** The device ID of the physical device's proxy identity; 0 without a device or proxy. */
    uint64_t VgetDeviceID() const;
    VPhysicalDevice* VgetPhysicalDevice() const noexcept { return device; }

    /** true while the full-tile flashing cover is shown. */
    bool VisFlashingShown() const noexcept { return flashingLabel != nullptr && flashingLabel->getParentComponent() == this; }
    juce::TextButton& VgetIdentifyButton() noexcept { return identifyButton; }

    // VPhysicalDeviceStatusListener
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool online) override;
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*) override;
    void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*) override;
    void VphysicalDeviceDeleted (VPhysicalDeviceFace*) override;

    void buttonClicked (juce::Button* button) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    template <typename Call>
    void vcallNVListeners (Call&& call)
    {
        const auto snapshot = nvListeners;
        for (int i = snapshot.size(); --i >= 0;)
            if (nvListeners.contains (snapshot.getUnchecked (i)))
                call (*snapshot.getUnchecked (i));
    }

private:
    bool vdeviceIsOnline() const;
    void vupdateIdentifyButton();

    VPhysicalDevice* device = nullptr;
    juce::Colour tileColour { 0xff57578e };
    bool showDetails = true;
    juce::Array<VNVDeviceGUIComponentListener*> nvListeners;
    int statusBits = -1;
    int stateFlags = -1;
    std::unique_ptr<juce::Label> flashingLabel;
    juce::TextButton identifyButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNVDeviceGUIComponent)
};
