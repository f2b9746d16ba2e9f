#pragma once

#include "app/panels/VNVBorelineDeviceGUIComponent.h"

/** The first-line tiles' common base (no object type of its own). */
class VNVMarwenDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;
};

/**
    The tile of a first-line DSP processor: the second-line menu with design export,
    the upgrade kinds of these devices (main firmware, one I/O card or the front
    panel, all I/O cards) and firmware recovery, which is all a device running its
    recovery firmware offers. Its button asks for the design view.
*/
class VNVMarwenDSPDeviceGUIComponent : public VNVMarwenDeviceGUIComponent
{
public:
    enum UpgradeKind : int { noUpgrade = 0, mainFirmware = 2, singleCard = 3, allCards = 7 };
    /** The boot ID of the I/O cards' firmware. */
    static constexpr uint16_t ioCardBootID = 1;

    explicit VNVMarwenDSPDeviceGUIComponent (VPhysicalDevice* device);

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VmodalDialogResultCallback (int dialogID, int result) override;
    void VupdateTooltip() override;
    void vsetThumbVisible (bool visible) override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::TextButton& VgetConfigButton() noexcept { return configButton; }
    int VgetUpgradeKind() const noexcept          { return upgradeKind; }

protected:
    juce::String vlogPrefix() const override      { return "VNVMarwenDSPDeviceGUIComponent->"; }
    virtual void vconfigButtonClicked();

    juce::TextButton configButton;
    int upgradeKind = noUpgrade;
};

/** The tile of a first-line wall-panel I/O device: its button reloads the device's
    settings when they differ from this program's, else opens its control panel. */
class VNVMarwenQDPIODeviceGUIComponent : public VNVMarwenDSPDeviceGUIComponent
{
public:
    using VNVMarwenDSPDeviceGUIComponent::VNVMarwenDSPDeviceGUIComponent;

    void VperformPopupAction (int actionID) override;
    void VupdateTooltip() override;
    void VsetDeviceStateFlags (int flags) override;

protected:
    juce::String vlogPrefix() const override      { return "VNVMarwenQDPIODeviceGUIComponent->"; }
    void vconfigButtonClicked() override;
};

/**
    The tile of a first-line control device: a reduced copy of the second-line menu
    (no clock, panel or card upgrades, USB recovery or re-synchronisation), the plain
    setup dialog and the firmware update under dialog 3. Login and logout entries
    only log, as the device's login is not handled from here.
*/
class VNVMarwenControlDeviceGUIComponent : public VNVBorelineDeviceGUIComponent
{
public:
    using VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VmodalDialogResultCallback (int dialogID, int result) override;

protected:
    juce::String vlogPrefix() const override      { return "VNVMarwenControlDeviceGUIComponent->"; }
    /** The control menu without the base entry's removal. */
    void vaddControlMenuItems (juce::PopupMenu& menu);
};

/** The tile of a wall controller: the control tile, with firmware recovery (all a
    device in recovery mode offers) and the firmware-run request. */
class VNVPendrelDeviceGUIComponent : public VNVMarwenControlDeviceGUIComponent
{
public:
    using VNVMarwenControlDeviceGUIComponent::VNVMarwenControlDeviceGUIComponent;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;

protected:
    juce::String vlogPrefix() const override      { return "VNVPendrelDeviceGUIComponent::"; }
};

/** Recovery over the network from a "*.vfw" file after message 328, shared by the
    first-line tiles; `missingFileLog` starts the log line of a missing file. */
void VrecoverFirstLineFirmware (VPhysicalDevice* device, const juce::String& missingFileLog);

VBaseObject* VcreateNVMarwenDSPDeviceGUIObject (void* context);
VBaseObject* VcreateNVMarwenQDPIODeviceGUIObject (void* context);
VBaseObject* VcreateNVMarwenControlDeviceGUIObject (void* context);
VBaseObject* VcreateNVPendrelDeviceGUIObject (void* context);
