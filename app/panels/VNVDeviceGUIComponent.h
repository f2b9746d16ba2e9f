#pragma once

#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "ui/views/core/VGUINamedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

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
    device's `VPhysicalDevice`. It paints the device's picture, Dante badge, identity
    lines and online badge, turns the device's status word (busy, flashing, muted,
    temperatures, amplifier warnings and faults, configuration loading, recovery,
    sampling rate, failed firmware upgrade) and state word (a running load with its
    progress bar, a failed configuration load) into icons and labels, shows the data
    state (connection error, with a subnet test against the computer's interfaces,
    or no configuration data), offers the "Identify" button and, for a device that
    is offline or has no proxy, the popup entry that removes it. A device whose ID
    answers at two addresses (an ID conflict its proxy reports) shows the conflict
    label, drawn as the data-state label is, with both addresses in its tooltip, and
    its popup offers the other address ("Use This Address"). Requests go to its
    `VNVDeviceGUIComponentListener`s, the newest first.

    The indicators are created on first need and kept when hidden; a hidden one is no
    child of the tile. The tile keeps its position and size itself (both bound flags
    cleared): the display lays it out. It follows its device through the device's
    status listener list and forgets the device when the device announces its
    deletion. Message thread only.
*/
class VNVDeviceGUIComponent : public VGUINamedComponent,
                              public VPhysicalDeviceStatusListener,
                              public juce::Button::Listener
{
public:
    static constexpr int tileWidth = 320;
    static constexpr int tileHeight = 160;
    static constexpr int removeDeviceAction = 15;
    /** The entry of a tile whose device's ID answers at two addresses: the other one
        becomes the device's address. */
    static constexpr int useConflictAddressAction = 24;

    /** Bits of the device's status word. */
    enum StatusBit : int
    {
        statusBusy = 0x1,
        statusFlashing = 0x2,
        statusMuted = 0x4,
        statusHeatError = 0x8,
        statusConfigLoading = 0x20,
        statusRecovery = 0x800,
        statusSamplingRateError = 0x1000,
        statusFirmwareUpgradeFailed = 0x2000,
        statusAmplifierWarnings = 0xbc000,
        statusAmplifierFaults = 0x140000,
        statusDanteError = 0x200000,
        statusHeatInformation = 0x400000,
        statusHeatWarning = 0x800000
    };

    /** Bits of the device's state word that the base tile shows. */
    enum StateBit : int
    {
        stateLoadRunning = 0x1,
        stateConfigLoadFailed = 0x40
    };

    /** The indicators, in the order they are declared (and painted on top). */
    enum Indicator
    {
        busyIcon,
        mutedIcon,
        clockOkIcon,
        clockWarningIcon,
        firmwareOutdatedIcon,
        firmwareUpgradeFailedIcon,
        firmwareIncompatibleIcon,
        amplifierWarningIcon,
        amplifierFaultIcon,
        heatInformationIcon,
        heatWarningIcon,
        heatErrorIcon,
        dataStateLabel,
        conflictLabel,
        samplingRateLabel,
        configurationLabel,
        flashingLabel,
        recoveryLabel,
        progressBar,
        numIndicators
    };

    explicit VNVDeviceGUIComponent (VPhysicalDevice* device);
    ~VNVDeviceGUIComponent() override;

    void VobjectInitialize() override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VobtainDataFromModel() override;

    /** Applies a status word: shows and hides the indicators of its bits. */
    virtual void VsetDeviceStatusBits (int bits);
    /** Applies a state word: the progress bar and the configuration load error. */
    virtual void VsetDeviceStateFlags (int flags);
    /** Shows an out-of-sync data state again: its note (same subnet or another one)
        follows the PC's interfaces as they are now. */
    void VrefreshDataState()
    {
        if (shownDataState == 2)
            vshowDataState (shownDataState);
    }

    void VaddNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener);
    void VremoveNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener);
    int VgetNVDeviceGUIComponentListenerCount() const noexcept { return nvListeners.size(); }

    /** The device ID of the physical device's proxy identity; 0 without a device or proxy. */
    uint64_t VgetDeviceID() const;
    VPhysicalDevice* VgetPhysicalDevice() const noexcept { return device; }

    //==============================================================================
    // What the tile shows (also for tests)

    /** The indicator when it is shown (a child of the tile), else null. */
    juce::Component* VgetShownIndicator (Indicator indicator) const;
    /** The tooltip of an icon or label indicator (empty when never created). */
    juce::String VgetIndicatorTooltip (Indicator indicator) const;
    /** The text of a label indicator (empty when never created or not a label). */
    juce::String VgetIndicatorText (Indicator indicator) const;
    /** true while the full-tile flashing cover is shown. */
    bool VisFlashingShown() const { return VgetShownIndicator (flashingLabel) != nullptr; }
    juce::TextButton& VgetIdentifyButton() noexcept { return identifyButton; }
    /** The five identity values: MAC, IP text, model, manufacturer, version. */
    juce::StringArray VgetIdentityLines() const;
    bool VhasDeviceImage() const noexcept { return deviceImage.isValid(); }
    /** The Dante badge image painted now (invalid when none). */
    juce::Image VgetDanteBadge() const;

    /** Where the five identity lines are painted, line 0 to 4 (MAC, IP, model,
        manufacturer, version): the caption's box or the value's box. The caption
        column is as wide as the widest caption, and the lines end above the row of
        buttons at the tile's foot, the device picture drawn smaller when it leaves
        them no room. */
    juce::Rectangle<int> VgetIdentityLineBounds (int line, bool caption) const;
    /** The caption of an identity line (caption 21, 22, 23, 24 or 381). */
    static juce::String VgetIdentityCaption (int line);
    /** The font of the identity lines. */
    static juce::Font VgetIdentityFont();
    /** The top of the row of buttons at the tile's foot. */
    int VgetButtonRowTop() const noexcept { return getHeight() - 30; }

    /** true when some interface address shares the device's subnet: (mask & interface)
        equals (mask & device) in all four octets. Addresses first octet highest;
        unreadable interface texts match nothing. */
    static bool VisInInterfaceSubnet (uint32_t deviceAddress, uint32_t subnetMask, const juce::StringArray& interfaces);

    // VPhysicalDeviceStatusListener
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool online) override;
    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t state) override;
    void VphysicalDeviceDanteProxyChanged (VPhysicalDeviceFace*) override;
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*) override;
    void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*) override;
    void VphysicalDeviceTestResultsChanged (VPhysicalDeviceFace*) override { repaint(); }
    void VphysicalDeviceDeleted (VPhysicalDeviceFace*) override;

    void buttonClicked (juce::Button* button) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    /** The bounds of a family tile's wide button at the foot (its configuration
        button): centred, and clear of the Identify button. */
    juce::Rectangle<int> vgetWideButtonBounds() const;

    template <typename Call>
    void vcallNVListeners (Call&& call)
    {
        // A listener may delete this tile (removing its device): stop then.
        juce::Component::SafePointer<VNVDeviceGUIComponent> self (this);
        const auto snapshot = nvListeners;
        for (int i = snapshot.size(); --i >= 0;)
        {
            if (self == nullptr)
                return;
            if (nvListeners.contains (snapshot.getUnchecked (i)))
                call (*snapshot.getUnchecked (i));
        }
    }

    /** Creates an icon on first need and shows or hides it. */
    void vshowIcon (Indicator indicator, int imageID, const juce::String& tooltip, bool show);
    /** The label of an indicator, created on first need (not shown). */
    juce::Label& vgetLabel (Indicator indicator);
    /** Adds the indicator as a visible child or removes it (keeping the object). */
    void vsetShown (Indicator indicator, bool show);
    int vknownStatusBits() const noexcept { return statusBits == -1 ? 0 : statusBits; }
    int vknownStateFlags() const noexcept { return stateFlags == -1 ? 0 : stateFlags; }

private:
    bool vdeviceIsOnline() const;
    /** The top of the identity lines and the height the picture is drawn at. */
    std::pair<int, int> vlayDetails() const;
    void vupdateIdentifyButton();
    void vupdateConfigurationLabel();
    void vapplyStatusWord();
    void vapplyStateWord();
    void vshowDataState (int32_t state);
    /** Shows the conflict label while the device's proxy reports an ID conflict. */
    void vshowConflict();
    int32_t shownDataState = 0;

    VPhysicalDevice* device = nullptr;
    juce::Colour tileColour { 0xff57578e };
    bool showDetails = true;
    juce::Array<VNVDeviceGUIComponentListener*> nvListeners;
    int statusBits = -1;
    int stateFlags = -1;
    double progressValue = 0.0; // before the indicators: the progress bar reads it
    std::unique_ptr<juce::Component> indicators[numIndicators];
    juce::TextButton identifyButton;
    juce::Image deviceImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNVDeviceGUIComponent)
};

/** The factory's creator of the network view's device tile (registered by
    `VregisterAllKinds`); the context is the physical device it shows. */
VBaseObject* VcreateNVDeviceGUIObject (void* context);
