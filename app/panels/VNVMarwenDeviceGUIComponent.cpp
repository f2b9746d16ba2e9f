/*
 * Runs the popup menus, firmware dialogs and configuration buttons of a family of network-view
 * tiles. A popup choice arrives in VperformPopupAction, which handles it, passes it to a parent
 * class or, for a firmware upgrade, starts a version choice whose answer comes back through
 * VmodalDialogResultCallback. DSP tiles carry the kind of upgrade between those two calls in
 * upgradeKind. The state of their button comes from VupdateTooltip, which has to run again when
 * the facts or the state word it reads change. Control tiles show a filtered copy of the line
 * menu.
 */
#include "app/panels/VNVMarwenDeviceGUIComponent.h"

#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/setup/VDeviceSetupChoice.h"

VBaseObject* VcreateNVMarwenDSPDeviceGUIObject (void* context)
{
    return new VNVMarwenDSPDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVMarwenQDPIODeviceGUIObject (void* context)
{
    return new VNVMarwenQDPIODeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVMarwenControlDeviceGUIObject (void* context)
{
    return new VNVMarwenControlDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVPendrelDeviceGUIObject (void* context)
{
    return new VNVPendrelDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}

// A null device, or one without the line protocol, returns before any question is shown, so
// callers can pass VgetPhysicalDevice() unchecked. Cancelling the question or the file choice ends
// the recovery before anything is loaded.
void VrecoverFirstLineFirmware (VPhysicalDevice* physical, const juce::String& missingFileLog)
{
    auto* device = physical;
    if (device == nullptr || ! device->VhasCapability (VDeviceCapability::lineProtocol) || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (328)))
        return;
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (215), settings.lastUsedFolder, "*.vfw", false, chosen))
        return;
    settings.lastUsedFolder = chosen.getParentDirectory();
    if (! chosen.existsAsFile())
    {
        VUtility::VlogMessageString (4, missingFileLog + chosen.getFullPathName());
        return;
    }
    juce::String errorText;
    if (! device->VloadDeviceNetworkRecovery (4, chosen.getFullPathName(), errorText))
        VshowWarningOkCancelBox (errorText);
}

//==============================================================================
// DSP processors

VNVMarwenDSPDeviceGUIComponent::VNVMarwenDSPDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VNVMarwenDeviceGUIComponent (physicalDevice)
{
    configButton.setButtonText (VUtility::VgetCaptionText (570));
    configButton.addListener (this);
    addAndMakeVisible (configButton);
    // Called during construction, this runs the DSP version even for a derived tile, whose own
    // VupdateTooltip takes part only from a later call.
    VupdateTooltip();
}

bool VNVMarwenDSPDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    const auto facts = vgetFacts();
    // In recovery mode this single entry is the whole menu; returning here keeps the inherited
    // entries out.
    if (facts.recoveryMode)
    {
        menu.addItem (firmwareRecoveryAction, VUtility::VgetCaptionText (753), facts.online);
        return true;
    }
    menu.addItem (exportDesignAction, VUtility::VgetCaptionText (250), facts.online && facts.dataState == 1);
    menu.addSeparator();
    return VNVMarwenDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVMarwenDSPDeviceGUIComponent::VperformPopupAction (int actionID)
{
    auto* device = vgetLineDevice();
    switch (actionID)
    {
        case firmwareAction:
            // Set before the version choice starts, because VmodalDialogResultCallback picks the
            // file filter from it.
            upgradeKind = mainFirmware;
            if (device != nullptr)
                vstartFirmwareUpdate ((uint16_t) device->VgetDeviceModelID(), serialPortDialogID, false);
            return;
        case ioCardAllAction:
            upgradeKind = allCards;
            vstartFirmwareUpdate (ioCardBootID, serialPortDialogID, true);
            return;
        case ioCardSingleAction:
        case frontPanelBiosAction:
            // No version is asked for here: the callback is called directly, as if the dialog had
            // answered 0. That is not 1, so it goes on to vfirmwareDialogResult, with the filter
            // *.vfw for singleCard.
            upgradeKind = singleCard;
            listedBootID = 0;
            VmodalDialogResultCallback (serialPortDialogID, 0);
            return;
        case muteAction:         vaskMute (true); return;
        case unmuteAction:       vaskMute (false); return;
        case exportDesignAction: vexportDesign(); return;
        case firmwareRecoveryAction:
            VrecoverFirstLineFirmware (VgetPhysicalDevice(),
                                       "VNVMarwenDSPDeviceGUIComponent->VperformPopupAction Cannot locate firmware recovery file: ");
            return;
        default:
            VNVMarwenDeviceGUIComponent::VperformPopupAction (actionID);
            return;
    }
}

void VNVMarwenDSPDeviceGUIComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // The version choice of these tiles comes back as dialog 1.
    if (dialogID != serialPortDialogID)
        return;
    vlisten (false);
    if (result == 1)
        return;
    const juce::String filter = (upgradeKind == mainFirmware || upgradeKind == allCards) ? "*.zip" : "*.vfw";
    vfirmwareDialogResult (result, filter, upgradeKind, "VNVMarwenDSPDeviceGUIComponent->");
}

// The first obstacle that applies sets the tooltip, and only the default 4 enables the button. An
// online device with data state 1 and a lock nobody has logged in to gives 3 and a disabled
// button; the same device offline gives 0. vknownStateFlags() gives 0 until a state word has come
// in, where the raw start value -1 would have the incompatible bit set.
void VNVMarwenDSPDeviceGUIComponent::VupdateTooltip()
{
    VNVMarwenDeviceGUIComponent::VupdateTooltip();
    const auto facts = vgetFacts();
    int tooltip = 4;
    if (! facts.online)
        tooltip = 0;
    else if (facts.dataState != 1)
        tooltip = 1;
    else if ((vknownStateFlags() & stateFirmwareIncompatible) != 0)
        tooltip = 2;
    else if (facts.hasLock && ! facts.loggedIn)
        tooltip = 3;
    configButton.setEnabled (tooltip == 4);
    configButton.setTooltip (VUtility::VgetTooltipText (tooltip));
}

void VNVMarwenDSPDeviceGUIComponent::vsetThumbVisible (bool visible)
{
    VNVMarwenDeviceGUIComponent::vsetThumbVisible (visible);
    VupdateTooltip();
}

void VNVMarwenDSPDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    if (button == &configButton)
        vconfigButtonClicked();
    else
        VNVMarwenDeviceGUIComponent::buttonClicked (button);
}

void VNVMarwenDSPDeviceGUIComponent::vconfigButtonClicked()
{
    auto* device = VgetPhysicalDevice();
    const int x = getX(), y = getY();
    vcallNVListeners ([device, x, y] (VNVDeviceGUIComponentListener& l) { l.VviewDeviceDesignRequest (device, x, y); });
}

void VNVMarwenDSPDeviceGUIComponent::resized()
{
    VNVMarwenDeviceGUIComponent::resized();
    configButton.setBounds (vgetWideButtonBounds());
}

//==============================================================================
// Wall-panel I/O devices

void VNVMarwenQDPIODeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID == recoveryBootAction)
    {
        if (auto* device = VgetPhysicalDevice())
            device->VsendFirmwareRunRequest();
        return;
    }
    VNVMarwenDSPDeviceGUIComponent::VperformPopupAction (actionID);
}

// Works on top of the DSP version, which has just set the enabled state and the tooltip. Differing
// settings on an online device replace the caption and tooltip but leave the enabled state alone.
// The other branch restores only the caption, as the tooltip is already the normal one.
void VNVMarwenQDPIODeviceGUIComponent::VupdateTooltip()
{
    VNVMarwenDSPDeviceGUIComponent::VupdateTooltip();
    const auto facts = vgetFacts();
    if (facts.settingsDiffer && facts.online)
    {
        configButton.setButtonText (VUtility::VgetCaptionText (978));
        configButton.setTooltip (VUtility::VgetTooltipText (225));
    }
    else
    {
        configButton.setButtonText (VUtility::VgetCaptionText (570));
    }
}

void VNVMarwenQDPIODeviceGUIComponent::VsetDeviceStateFlags (int flags)
{
    VNVMarwenDSPDeviceGUIComponent::VsetDeviceStateFlags (flags);
    // Comes after the flags are applied, because the DSP part of VupdateTooltip tests the firmware
    // bit of the state word.
    VupdateTooltip();
}

void VNVMarwenQDPIODeviceGUIComponent::vconfigButtonClicked()
{
    auto* physical = VgetPhysicalDevice();
    // While the settings differ, the click offers to clear the device's data and returns whatever
    // the answer, so it does not open the control panel.
    if (vgetFacts().settingsDiffer)
    {
        if (VshowOkCancelQuestionBox (VUtility::VgetMessageText (489)))
            if (auto* device = vgetLineDevice())
                device->VclearDeviceData();
        return;
    }
    const int x = getX(), y = getY();
    vcallNVListeners ([physical, x, y] (VNVDeviceGUIComponentListener& l) { l.VopenControlPanelRequest (physical, x, y); });
}

//==============================================================================
// Control devices and wall controllers

void VNVMarwenControlDeviceGUIComponent::vaddControlMenuItems (juce::PopupMenu& menu)
{
    // The second-line menu without the entries these devices do not act on.
    juce::PopupMenu full;
    // Collected in a scratch menu so that entries can be left out. Only ID, text and enabled state
    // are carried over; a tick, icon or submenu would be lost. A new line menu entry appears here
    // too unless its ID is listed in the switch.
    vaddLineMenuItems (full, vgetFacts());
    juce::PopupMenu::MenuItemIterator items (full);
    while (items.next())
    {
        const auto& item = items.getItem();
        if (item.isSeparator)
        {
            vaddSeparator (menu);
            continue;
        }
        switch (item.itemID)
        {
            case syncClockAction: case frontPanelBiosAction: case ioCardAllAction: case ioCardSingleAction:
            case usbRecoveryAction: case resyncAction:
                break;
            default:
                menu.addItem (item.itemID, item.text, item.isEnabled);
                break;
        }
    }
}

bool VNVMarwenControlDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    vaddControlMenuItems (menu);
    // Calls the base tile directly, passing over the classes between, so the line entries come
    // from the filtered copy alone.
    return VNVDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVMarwenControlDeviceGUIComponent::VperformPopupAction (int actionID)
{
    switch (actionID)
    {
        case loginAction:
        case logoutAction:
            VUtility::VlogMessageString (4, vlogPrefix() + "VperformPopupAction ID pressed : " + juce::String (actionID));
            return;
        case setupAction:
            if (auto* physical = VgetPhysicalDevice())
                VopenDeviceSetupDialog (*physical, true);
            return;
        case firmwareAction:
            // The dialog ID has to be the one VmodalDialogResultCallback below lets through, or
            // the version answer would be dropped.
            if (auto* device = vgetLineDevice())
                vstartFirmwareUpdate ((uint16_t) device->VgetDeviceModelID(), firmwareVersionDialogID, false);
            return;
        // These go to the line tile by name. The default goes straight to the base tile, so an
        // action filtered out of the menu does not reach the line tile's handler either.
        case flashAction: case stopFlashAction: case clearDataAction: case rebootAction: case reconnectAction:
            VNVBorelineDeviceGUIComponent::VperformPopupAction (actionID);
            return;
        default:
            VNVDeviceGUIComponent::VperformPopupAction (actionID);
            return;
    }
}

void VNVMarwenControlDeviceGUIComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    if (dialogID == firmwareVersionDialogID)
        VNVBorelineDeviceGUIComponent::VmodalDialogResultCallback (dialogID, result);
}

bool VNVPendrelDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    const auto facts = vgetFacts();
    if (facts.recoveryMode)
    {
        menu.addItem (firmwareRecoveryAction, VUtility::VgetCaptionText (753), facts.online);
        return true;
    }
    return VNVMarwenControlDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVPendrelDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // Both recovery actions are handled here because the control tile's switch has no case for
    // them and would hand them to the base tile.
    if (actionID == firmwareRecoveryAction)
    {
        VrecoverFirstLineFirmware (VgetPhysicalDevice(),
                                   "VNVPendrelDeviceGUIComponent::VperformPopupAction Cannot locate firmware recovery file: ");
        return;
    }
    if (actionID == recoveryBootAction)
    {
        if (auto* device = VgetPhysicalDevice())
            device->VsendFirmwareRunRequest();
        return;
    }
    VNVMarwenControlDeviceGUIComponent::VperformPopupAction (actionID);
}
