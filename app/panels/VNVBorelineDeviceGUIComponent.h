#pragma once

#include "app/panels/VNVDeviceGUIComponent.h"
#include "ui/dialogs/VModalDialogResultListener.h"

class VBorelinePhysicalDevice;
struct VDeviceFirmwareEntry;

/**
    The network-view tile of a second-line device: the base tile with the device's
    management menu (login and logout, setup, mute, front-panel flashing, clearing
    data, clock, firmware update and USB recovery, re-synchronisation, reconnection
    of a remote device, reboot), the lock icon and the cover shown while a firmware
    load runs. Which entries show and which are enabled follows the device's cached
    definition, its online flag, its password state and its status and state words.

    The firmware version choice (dialog 3), the serial port choice (1) and the USB
    recovery progress (2) are modal dialogs; the tile listens for their results only
    from a launch to its result. Message thread only.
*/
class VNVBorelineDeviceGUIComponent : public VNVDeviceGUIComponent,
                                      public VModalDialogResultListener
{
public:
    /** Popup action IDs of the product-line tiles. */
    enum Action : int
    {
        loginAction = 1,
        logoutAction = 2,
        setupAction = 3,
        firmwareAction = 4,
        ioCardAllAction = 5,
        ioCardSingleAction = 6,
        frontPanelBiosAction = 7,
        muteAction = 8,
        unmuteAction = 9,
        flashAction = 10,
        stopFlashAction = 11,
        exportDesignAction = 12,
        clearDataAction = 13,
        rebootAction = 14,
        usbRecoveryAction = 16,
        syncClockAction = 17,
        firmwareRecoveryAction = 18,
        resyncAction = 21,
        reconnectAction = 22,
        recoveryBootAction = 23
    };

    enum DialogID : int { serialPortDialogID = 1, usbUpgradeDialogID = 2, firmwareVersionDialogID = 3 };

    /** State-word bits of the clock and firmware checks. */
    enum LineStateBit : int { stateClockBad = 0x2, stateFirmwareOutdated = 0x4, stateFirmwareIncompatible = 0x8 };

    explicit VNVBorelineDeviceGUIComponent (VPhysicalDevice* device);
    ~VNVBorelineDeviceGUIComponent() override;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VobtainDataFromModel() override;
    void VsetDeviceStateFlags (int flags) override;
    /** The lock tooltip of the tile. */
    virtual void VupdateTooltip();

    void VmodalDialogResultCallback (int dialogID, int result) override;

    void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace* face) override;
    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace* face, int32_t state) override;
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* face, bool online) override;

    void paint (juce::Graphics& g) override;

    bool VisFirmwareLoadingShown() const noexcept { return firmwareLoading; }
    juce::String VgetFirmwareFile() const         { return firmwareFile; }

protected:
    /** The class name that starts this tile's log lines, with its separator. */
    virtual juce::String vlogPrefix() const { return "VNVBorelineDeviceGUIComponent->"; }

    /** What the menu reads of the device; every flag false without a second-line
        device, proxy or definition. */
    struct Facts
    {
        bool lineDevice = false, online = false, hasLock = false, loggedIn = false;
        bool mute = false, flash = false, clearData = false, checkClock = false, firmwareUpgrade = false,
             panelUpgrade = false, ioUpgrade = false, remoteReset = false, recoveryBoot = false;
        bool flashing = false, muted = false, clockBad = false, remote = false;
        bool recoveryMode = false, settingsDiffer = false;
        int dataState = 0, fwType = 0;
    };
    Facts vgetFacts() const;
    VBorelinePhysicalDevice* vgetLineDevice() const;
    juce::String vgetDeviceName() const;

    /** The second-line menu; a base class adds its own entries around it. */
    void vaddLineMenuItems (juce::PopupMenu& menu, const Facts& facts);
    static void vaddSeparator (juce::PopupMenu& menu);

    /** The firmware update: the question (unless `skipQuestion`), then the version
        choice of `bootID`'s entry under `dialogID`, or at once the file chooser
        (`vfirmwareDialogResult` with result 0) when there is no entry. */
    void vstartFirmwareUpdate (uint16_t bootID, int dialogID, bool skipQuestion);
    /** The version dialog's answer: the chosen version's file, or a file chooser with
        `filter`; starts the upgrade with `kind`. */
    void vfirmwareDialogResult (int result, const juce::String& filter, int kind, const juce::String& logPrefix);
    /** Starts an upgrade from `file`; logs a missing file with `logPrefix`. */
    void vupgradeFromFile (const juce::File& file, int kind, const juce::String& logPrefix);
    /** Asks for a file (message 215) with `filter` from the last-used folder, which
        the choice updates; false when cancelled. */
    static bool vchooseFirmwareFile (const juce::String& filter, juce::File& chosen);
    /** The entry of the chosen version line (1 based), or null. */
    const VDeviceFirmwareEntry* vchosenEntry() const;

    void vaskMute (bool mute);
    void vexportDesign();
    void vlisten (bool on);

    uint16_t bootID = 0;
    uint16_t listedBootID = 0;
    bool firmwareLoading = false;
    juce::String firmwareFile;

private:
    void vlogin();
    void vlogout();
    void vstartUSBRecovery();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNVBorelineDeviceGUIComponent)
};

/** The second-line DSP processor's tile: the "Open Device Configuration" button that
    asks for the design view, design export and mute. */
class VNVBorelineDSPDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    explicit VNVBorelineDSPDeviceGUIComponent (VPhysicalDevice* device);

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VupdateTooltip() override;
    void vsetThumbVisible (bool visible) override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::TextButton& VgetConfigButton() noexcept { return configButton; }

protected:
    juce::TextButton configButton;
};

class VNVBorelineMiniDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;
};

class VNVBorelineTouchDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;
};

class VNVBorelinePCDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;
};

class VNVBorelineSMDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;
};

/** The factory's creators of the second-line tiles; the context is the physical device. */
VBaseObject* VcreateNVBorelineDeviceGUIObject (void* context);
VBaseObject* VcreateNVBorelineDSPDeviceGUIObject (void* context);
VBaseObject* VcreateNVBorelineMiniDeviceGUIObject (void* context);
VBaseObject* VcreateNVBorelineTouchDeviceGUIObject (void* context);
VBaseObject* VcreateNVBorelinePCDeviceGUIObject (void* context);
VBaseObject* VcreateNVBorelineSMDeviceGUIObject (void* context);
