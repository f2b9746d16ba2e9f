/*
 * Draws a device tile for Boreline devices, builds its context menu and carries out the chosen
 * actions, from login to firmware loading. Menu, tooltip and lock icon are derived from a fresh
 * vgetFacts() snapshot, so they follow the device without a copy of its state kept here; the
 * firmware loading flag is the exception, cached for paint(). Firmware work runs in steps: an
 * action fills a shared selection dialog, registers the tile as listener and returns, and
 * VmodalDialogResultCallback() continues by dialog ID. Between the steps, listedBootID and
 * firmwareFile carry the choice. The DSP tile adds design export, mute questions and a
 * configuration button that is enabled only when the device can be opened.
 */
#include "app/panels/VNVBorelineDeviceGUIComponent.h"

#include "core/VDeviceFirmwareInfo.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "net/VSerialPort.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VAsyncUserSelectionDialog.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VDeviceSetupChoice.h"
#include "ui/views/core/VSharedDrawingResources.h"

namespace
{
using LineImages = VSharedDrawingResources;
constexpr int stateSettingsDiffer = 0x80;
} // namespace

// The factories take an untyped context that must have been converted from a VPhysicalDevice
// pointer. Coming from void*, static_cast does no checking and no pointer adjustment, so a pointer
// to another type, even a derived one, must be converted to VPhysicalDevice* first.
VBaseObject* VcreateNVBorelineDeviceGUIObject (void* context)
{
    return new VNVBorelineDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVBorelineDSPDeviceGUIObject (void* context)
{
    return new VNVBorelineDSPDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVBorelineMiniDeviceGUIObject (void* context)
{
    return new VNVBorelineMiniDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVBorelineTouchDeviceGUIObject (void* context)
{
    return new VNVBorelineTouchDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVBorelinePCDeviceGUIObject (void* context)
{
    return new VNVBorelinePCDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVBorelineSMDeviceGUIObject (void* context)
{
    return new VNVBorelineSMDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}

//==============================================================================
VNVBorelineDeviceGUIComponent::VNVBorelineDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VNVDeviceGUIComponent (physicalDevice)
{
}

// Ends a registration left by a dialog that is still open, so that its result is not delivered to
// a destroyed tile.
VNVBorelineDeviceGUIComponent::~VNVBorelineDeviceGUIComponent()
{
    VremoveModalDialogResultListener (this);
}

// Yields null both when there is no physical device and when it is of another kind, so callers
// need a single null test before using line functions.
VBorelinePhysicalDevice* VNVBorelineDeviceGUIComponent::vgetLineDevice() const
{
    return dynamic_cast<VBorelinePhysicalDevice*> (VgetPhysicalDevice());
}

// Falls back to an empty string without a device or proxy; the confirmation questions are then
// built without a name instead of failing.
juce::String VNVBorelineDeviceGUIComponent::vgetDeviceName() const
{
    auto* device = VgetPhysicalDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    return proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
}

// Collects the state in stages and returns early when a stage is missing, leaving the remaining
// fields at their defaults. The result is a snapshot: code that waits for the user has to take a
// new one before relying on it.
VNVBorelineDeviceGUIComponent::Facts VNVBorelineDeviceGUIComponent::vgetFacts() const
{
    Facts facts;
    auto* device = vgetLineDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    if (proxy == nullptr || ! proxy->VhasCapability (VDeviceCapability::lineProtocol))
        return facts;
    facts.lineDevice = true;
    facts.online = proxy->VisProxyOnline();
    facts.hasLock = device->VhasDevicePassword();
    // Stays false for a device without a password. A test for access therefore has to be "no lock
    // or logged in", as in the DSP tile's VupdateTooltip(), and not loggedIn alone.
    facts.loggedIn = facts.hasLock && device->VisLocalPasswordAccepted();
    facts.remote = proxy->VisRemoteDevice();
    facts.dataState = device->VgetDeviceSyncState();
    const int status = vknownStatusBits();
    const int state = vknownStateFlags();
    facts.flashing = (status & statusFlashing) != 0;
    facts.muted = (status & statusMuted) != 0;
    facts.recoveryMode = (status & statusRecovery) != 0;
    facts.clockBad = (state & stateClockBad) != 0;
    facts.settingsDiffer = (state & stateSettingsDiffer) != 0;
    // The supported functions and the firmware type are read only once a device definition is
    // present. Until then the connection and status fields above are already valid, but the
    // function fields keep their defaults.
    if (proxy->VgetDeviceDefinitionCache() == nullptr)
        return facts;
    facts.mute = device->VisMuteSupported();
    facts.flash = device->VisFlashSupported();
    facts.clearData = device->VisClearDataSupported();
    facts.checkClock = device->VisClockSupported();
    facts.firmwareUpgrade = device->VisFirmwareUpgradeSupported();
    facts.panelUpgrade = device->VisPanelFirmwareUpgradeSupported();
    facts.ioUpgrade = device->VisIOFirmwareUpgradeSupported();
    facts.remoteReset = device->VisRemoteResetSupported();
    facts.recoveryBoot = device->VisNetworkRecoveryAvailable();
    facts.fwType = device->VgetFirmwareType();
    return facts;
}

//==============================================================================
// Menu

void VNVBorelineDeviceGUIComponent::vaddSeparator (juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator items (menu);
    bool lastIsSeparator = false, any = false;
    while (items.next())
    {
        any = true;
        lastIsSeparator = items.getItem().isSeparator;
    }
    if (any && ! lastIsSeparator)
        menu.addSeparator();
}

// The line items come before the general ones, and the return value is that of the base class.
bool VNVBorelineDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    vaddLineMenuItems (menu, vgetFacts());
    return VNVDeviceGUIComponent::VaddPopupMenuItems (menu);
}

// Whether the device supports a function decides if its item appears; the current state decides if
// it is enabled. Login and logout, for instance, are both listed for a device with a lock, but at
// most one is enabled: offline neither, online and logged out only login.
void VNVBorelineDeviceGUIComponent::vaddLineMenuItems (juce::PopupMenu& menu, const Facts& f)
{
    auto caption = [] (int number) { return VUtility::VgetCaptionText (number); };
    // Without the line protocol the other facts were not read, so setup is the one item that can
    // be offered.
    if (! f.lineDevice)
    {
        menu.addItem (setupAction, caption (29), true);
        return;
    }
    if (f.hasLock)
    {
        menu.addItem (loginAction, caption (27), f.online && ! f.loggedIn);
        menu.addItem (logoutAction, caption (28), f.online && f.loggedIn);
        vaddSeparator (menu);
    }
    menu.addItem (setupAction, caption (29), true);
    vaddSeparator (menu);
    if (f.mute)
    {
        menu.addItem (muteAction, caption (31), f.online && ! f.muted);
        menu.addItem (unmuteAction, caption (32), f.online && f.muted);
        vaddSeparator (menu);
    }
    if (f.flash)
    {
        menu.addItem (flashAction, caption (33), f.online && ! f.flashing);
        menu.addItem (stopFlashAction, caption (34), f.online && f.flashing);
        vaddSeparator (menu);
    }
    if (f.clearData)
        menu.addItem (clearDataAction, caption (36), f.online);
    // Listed only while the clock is reported wrong; VperformPopupAction() tests this again, since
    // the state can change while the menu is open.
    if (f.checkClock && f.clockBad)
        menu.addItem (syncClockAction, caption (684), f.online);
    if (f.firmwareUpgrade)
    {
        vaddSeparator (menu);
        menu.addItem (firmwareAction, caption (30), f.online);
    }
    if (f.panelUpgrade)
        menu.addItem (frontPanelBiosAction, "Front Panel BIOS Upgrade", f.online);
    if (f.ioUpgrade)
    {
        menu.addItem (ioCardAllAction, caption (985), f.online);
        menu.addItem (ioCardSingleAction, caption (986), f.online);
    }
    // Needs the advanced management setting in addition to support by the device.
    if (f.recoveryBoot && VSystemSettings::get().advancedManagement)
    {
        vaddSeparator (menu);
        menu.addItem (recoveryBootAction, caption (765), f.online);
    }
    // The counterpart of the normal upgrade, which needs the device online: this one goes over a
    // serial port and is offered only while the device is offline. vstartUSBRecovery() repeats the
    // test for type 1.
    if (f.firmwareUpgrade && ! f.online && f.fwType == 1)
        menu.addItem (usbRecoveryAction, caption (678), true);
    if (f.clearData || f.firmwareUpgrade)
        vaddSeparator (menu);
    // Offered only in sync state 2 of an online device; the DSP tile, by contrast, requires state
    // 1 for export and configuration.
    if (f.online && f.dataState == 2)
    {
        menu.addItem (resyncAction, caption (783), true);
        vaddSeparator (menu);
    }
    if (f.remote)
    {
        menu.addItem (reconnectAction, caption (931), ! f.online);
        vaddSeparator (menu);
    }
    if (f.remoteReset)
    {
        menu.addItem (rebootAction, caption (37), f.online);
        vaddSeparator (menu);
    }
}

//==============================================================================
// Actions

void VNVBorelineDeviceGUIComponent::VperformPopupAction (int actionID)
{
    auto* device = vgetLineDevice();
    auto message = [] (int number) { return VUtility::VgetMessageText (number); };
    switch (actionID)
    {
        case loginAction:   vlogin(); return;
        case logoutAction:  vlogout(); return;
        case setupAction:
            if (auto* physical = VgetPhysicalDevice())
                VopenDeviceSetupDialog (*physical);
            return;
        case firmwareAction:
            // Passes the model ID as the key for the firmware list and leaves the confirmation
            // question on.
            if (device != nullptr)
                vstartFirmwareUpdate ((uint16_t) device->VgetDeviceModelID(), firmwareVersionDialogID, false);
            return;
        case flashAction:
        // One call serves both items: the comparison gives true for flashing and false for
        // stopping.
        case stopFlashAction:
            if (device != nullptr)
                device->VsetDeviceFlash (actionID == flashAction);
            return;
        case clearDataAction:
            if (device != nullptr && VshowOkCancelQuestionBox (message (73) + vgetDeviceName() + message (36)))
                device->VclearDeviceData();
            return;
        case rebootAction:
            VUtility::VlogMessageString (4, vlogPrefix() + "VperformPopupAction ID pressed : " + juce::String (actionID));
            if (device != nullptr && VshowOkCancelQuestionBox (message (31) + vgetDeviceName() + message (477) + message (36)))
                device->VresetDevice();
            return;
        case usbRecoveryAction:
            vstartUSBRecovery();
            return;
        case syncClockAction:
            // The order of the tests matters: the question appears only for a present device whose
            // clock is still wrong. The time in the text is taken when the question is built.
            // After consent the clock is set first and the device reset second.
            if (device != nullptr && vgetFacts().clockBad
                && VshowOkCancelQuestionBox (message (397) + vgetDeviceName() + " -> "
                                             + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + message (398)))
            {
                device->VsyncDeviceRTClock();
                device->VresetDevice();
            }
            return;
        case resyncAction:
            // Makes no synchronising call itself: it only clears the proxy's online flag. It works
            // through the general device, so it does not need vgetLineDevice() to succeed.
            if (auto* physical = VgetPhysicalDevice())
                if (auto* proxy = physical->VgetDeviceProxy())
                    proxy->VsetProxyOnlineFlag (false);
            return;
        case reconnectAction:
            if (device != nullptr)
                device->VreadDeviceWanInfo();
            return;
        // IDs without a case go to the base class. Mute and unmute are among them; the DSP tile
        // catches these two earlier to ask for confirmation through vaskMute().
        default:
            VNVDeviceGUIComponent::VperformPopupAction (actionID);
            return;
    }
}

void VNVBorelineDeviceGUIComponent::vlogin()
{
    auto* device = vgetLineDevice();
    if (device == nullptr)
        return;
    juce::String password;
    if (VshowUserInputBox (VUtility::VgetCaptionText (223), VUtility::VgetMessageText (40), password, true))
    {
        // The password goes to the device only: never into a log line.
        if (! device->VsetLocalPassword (password, false))
            VshowWarningOkCancelBox (VUtility::VgetMessageText (47));
    }
    // Refreshed even after a cancelled or refused login. Tooltip and lock icon are derived from
    // the facts, so reading them again shows whatever the device accepted.
    VupdateTooltip();
    repaint();
}

void VNVBorelineDeviceGUIComponent::vlogout()
{
    auto* device = vgetLineDevice();
    if (device == nullptr)
        return;
    // Uses the same call as vlogin() and ignores its result; the refresh below shows the state the
    // device then reports.
    if (VshowOkCancelQuestionBox (VUtility::VgetMessageText (62)))
        device->VsetLocalPassword ({}, false);
    VupdateTooltip();
    repaint();
}

void VNVBorelineDeviceGUIComponent::vaskMute (bool mute)
{
    auto* device = vgetLineDevice();
    if (device == nullptr)
        return;
    // The mute and unmute questions differ only in their first part: message 32 or 33, then the
    // device name, then the shared ending 36.
    const auto text = VUtility::VgetMessageText (mute ? 32 : 33) + vgetDeviceName() + VUtility::VgetMessageText (36);
    if (VshowOkCancelQuestionBox (text))
        device->VsetDeviceMute (mute);
}

void VNVBorelineDeviceGUIComponent::vexportDesign()
{
    auto* physical = VgetPhysicalDevice();
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    // The null test comes first, so no file dialog opens without a device. A cancelled dialog ends
    // the export without a message.
    if (physical == nullptr
        || ! VPromptService::get().VchooseFile (VUtility::VgetMessageText (135), settings.lastUsedFolder, "*.sxml", true, chosen))
        return;
    // Remembered before the export runs, so the folder is kept even if writing fails. The firmware
    // file chooser starts from the same setting.
    settings.lastUsedFolder = chosen.getParentDirectory();
    bool saved = false;
    saved = physical->VexportDeviceSchamaticAndPresetToFile (chosen);
    if (saved)
        VshowInformationMessageBox (VUtility::VgetMessageText (137));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (136));
}

void VNVBorelineDeviceGUIComponent::vlisten (bool on)
{
    if (on)
        VaddModalDialogResultListener (this);
    else
        VremoveModalDialogResultListener (this);
}

//==============================================================================
// Firmware

void VNVBorelineDeviceGUIComponent::vstartFirmwareUpdate (uint16_t id, int dialogID, bool skipQuestion)
{
    if (! skipQuestion && ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (207)))
        return;
    bootID = id;
    // Zero means that no list was found. It is set before the lookup so that an ID from an earlier
    // run cannot make vchosenEntry() read the wrong list.
    listedBootID = 0;
    juce::StringArray choices { VUtility::VgetCaptionText (747) };
    {
        // The list is shared, so it is read under its lock. The texts are copied into choices,
        // which lets the block end before the dialog is opened.
        const juce::ScopedLock sl (VDeviceFirmwareInfo::VgetLock());
        if (auto* entries = bootID != 0 ? VDeviceFirmwareInfo::VgetFirmwareByBootID (bootID) : nullptr)
        {
            listedBootID = bootID;
            for (auto* entry : *entries)
                choices.add (VUtility::VgetCaptionText (381) + entry->version
                             + (entry->downloaded ? juce::String() : VUtility::VgetCaptionText (748)));
        }
    }
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    // With nothing to choose from, the dialog is not shown. Result 0 is handed straight to the
    // callback, where vchosenEntry() gives null and the file chooser opens.
    if (listedBootID == 0)
    {
        dialog->VsetChoices (VUtility::VgetCaptionText (750), choices);
        VmodalDialogResultCallback (dialogID, 0);
        return;
    }
    dialog->VsetChoices (VUtility::VgetCaptionText (750), choices);
    // Registration comes before the launch so that the result finds its listener.
    vlisten (true);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (749), true, false, dialogID);
}

// Call with the firmware lock held and keep it while using the entry, since the pointer leads into
// the shared list. Null means that the user has to pick a file.
const VDeviceFirmwareEntry* VNVBorelineDeviceGUIComponent::vchosenEntry() const
{
    // The selection dialog's index counts the lines shown: line 0 is the file chooser.
    auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance();
    const int line = dialog != nullptr ? dialog->VgetSelectedIndex() : -1;
    if (listedBootID == 0 || line < 1)
        return nullptr;
    auto* entries = VDeviceFirmwareInfo::VgetFirmwareByBootID (listedBootID);
    return entries != nullptr ? (*entries)[line - 1] : nullptr;
}

bool VNVBorelineDeviceGUIComponent::vchooseFirmwareFile (const juce::String& filter, juce::File& chosen)
{
    auto& settings = VSystemSettings::get();
    // The folder setting changes only after a successful choice; cancelling leaves both it and the
    // caller's flow as they were.
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (215), settings.lastUsedFolder, filter, false, chosen))
        return false;
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

// Turns the dialog result into a file and passes it on. Result 1 ends the process; result 0 uses
// the selected entry if there is one; otherwise the user picks a file that matches filter.
void VNVBorelineDeviceGUIComponent::vfirmwareDialogResult (int result, const juce::String& filter, int kind,
                                                           const juce::String& logPrefix)
{
    if (result == 1)
        return;
    juce::File file;
    bool listed = false;
    if (result == 0)
    {
        const juce::ScopedLock sl (VDeviceFirmwareInfo::VgetLock());
        if (auto* entry = vchosenEntry())
        {
            // An entry can be listed before its file has been fetched. The user is then told so,
            // and the process ends instead of falling through to the file chooser.
            if (! entry->downloaded)
            {
                VshowInformationMessageBox (VUtility::VgetMessageText (296));
                return;
            }
            // Copied while the lock is held, so the entry itself is no longer needed once the
            // block ends.
            file = entry->localFile;
            listed = true;
        }
    }
    if (! listed && ! vchooseFirmwareFile (filter, file))
        return;
    vupgradeFromFile (file, kind, logPrefix);
}

void VNVBorelineDeviceGUIComponent::vupgradeFromFile (const juce::File& file, int kind, const juce::String& logPrefix)
{
    auto* device = vgetLineDevice();
    // A listed file may have been removed since it was downloaded, so its presence is checked for
    // both sources. The failure goes to the log only.
    if (! file.existsAsFile())
    {
        VUtility::VlogMessageString (4, logPrefix + "VmodalDialogResultCallback Cannot locate firmware file: " + file.getFullPathName());
        return;
    }
    if (device == nullptr)
        return;
    const int fwType = device->VgetFirmwareType();
    juce::String errorText;
    // A false return puts the reason into errorText, which is shown as it is. After success only
    // type 3 brings up a further message; for other types the tile says nothing here.
    if (! device->VloadDeviceFirmware (fwType, kind, file.getFullPathName(), errorText))
        VshowWarningOkCancelBox (errorText);
    else if (fwType == 3)
        VshowInformationMessageBox (VUtility::VgetMessageText (209));
}

// First half of the recovery over a serial port: two confirmations, then the image file, then the
// port dialog. The second half is the serialPortDialogID branch of VmodalDialogResultCallback().
void VNVBorelineDeviceGUIComponent::vstartUSBRecovery()
{
    auto* device = vgetLineDevice();
    if (device == nullptr || device->VgetFirmwareType() != 1)
        return;
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (244)) || ! VshowOkCancelQuestionBox (VUtility::VgetMessageText (215)))
        return;
    juce::File chosen;
    if (! vchooseFirmwareFile ("*.img", chosen))
        return;
    // Kept in a member because the port is chosen later, after this method has returned.
    firmwareFile = chosen.getFullPathName();
    const auto ports = VgetSerialPortList();
    auto* dialog = VAsyncUserSelectionDialog::VgetInstance();
    dialog->VsetChoices (VUtility::VgetMessageText (245), ports.getAllValues());
    vlisten (true);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (679), true, false, serialPortDialogID);
}

void VNVBorelineDeviceGUIComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // Has to come first. A result ends the current registration, and the USB branch below
    // registers again for its follow-up dialog; removing the listener at the end would cancel
    // that.
    vlisten (false);
    auto* device = vgetLineDevice();
    if (dialogID == firmwareVersionDialogID)
    {
        if (result == 1)
            return;
        // A missing device counts as type 0, so it takes the logged exit below and no file is
        // asked for.
        const int fwType = device != nullptr ? device->VgetFirmwareType() : 0;
        const juce::String prefix (vlogPrefix());
        juce::String filter;
        // The firmware type fixes the file pattern: type 1 takes an image, types 2 and 3 an
        // archive. The other values are logged and end the process before a file chooser can open.
        switch (fwType)
        {
            case 1: filter = "*.img"; break;
            case 2:
            case 3: filter = "*.zip"; break;
            case 0: VUtility::VlogMessageString (4, prefix + "VmodalDialogResultCallback FW Type NONE. Skip operation"); return;
            case 4: VUtility::VlogMessageString (4, prefix + "VmodalDialogResultCallback Invalid firmware type. Skip operation"); return;
            default:
                VUtility::VlogMessageString (4, prefix + "VmodalDialogResultCallback Unknow fw type : " + juce::String (fwType));
                return;
        }
        vfirmwareDialogResult (result, filter, 1, prefix);
    }
    else if (dialogID == serialPortDialogID)
    {
        if (result != 0 || device == nullptr)
            return;
        auto* dialog = VAsyncUserSelectionDialog::VgetExistingInstance();
        const int index = dialog != nullptr ? dialog->VgetSelectedIndex() : -1;
        // The dialog returns only a position, so the port list is read again to turn it into a
        // name. The range test covers a missing selection and a list that has become shorter
        // meanwhile.
        const auto ports = VgetSerialPortList();
        const auto names = ports.getAllValues();
        if (index < 0 || index >= names.size())
            return;
        // The file was chosen before the port dialog opened and may have gone since.
        if (! juce::File (firmwareFile).existsAsFile())
        {
            VUtility::VlogMessageString (4, vlogPrefix() + "VmodalDialogResultCallback Cannot locate firmware file: " + firmwareFile);
            return;
        }
        juce::String errorText;
        // The progress dialog opens only if loading was accepted. The tile then listens again, so
        // that it can react when that dialog closes.
        if (device->VloadDeviceUSBFirmware (0, names[index], firmwareFile, errorText))
        {
            auto* upgrade = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
            upgrade->VsetUpgradeTarget (device, 0);
            vlisten (true);
            VlaunchModalDialog (upgrade, VUtility::VgetCaptionText (681), true, false, usbUpgradeDialogID);
        }
        else
        {
            VshowWarningOkCancelBox (errorText);
        }
    }
    else if (dialogID == usbUpgradeDialogID)
    {
        // Only result -1 aborts. Loading was accepted before this dialog opened, so closing it
        // does not by itself stop the transfer.
        if (result == -1 && device != nullptr)
            device->VabortFirmwareLoading();
    }
}

//==============================================================================
// State and drawing

void VNVBorelineDeviceGUIComponent::VupdateTooltip()
{
    const auto facts = vgetFacts();
    if (facts.hasLock)
        setTooltip (VUtility::VgetTooltipText (facts.loggedIn ? 32 : 26));
    else
        setTooltip ({});
}

void VNVBorelineDeviceGUIComponent::VobtainDataFromModel()
{
    auto* device = vgetLineDevice();
    // Sets the starting value that VphysicalDeviceFlagsChanged() compares with; a load already
    // running is thus drawn without waiting for a change.
    firmwareLoading = device != nullptr && device->VisFirmwareLoading();
    VNVDeviceGUIComponent::VobtainDataFromModel();
    VupdateTooltip();
}

void VNVBorelineDeviceGUIComponent::VsetDeviceStateFlags (int flags)
{
    VNVDeviceGUIComponent::VsetDeviceStateFlags (flags);
    auto* device = vgetLineDevice();
    // With clock support exactly one of the two clock icons is shown, as both calls use the same
    // bit with opposite sense. Without it neither icon is touched.
    if (device != nullptr && device->VisClockSupported())
    {
        const bool bad = (flags & stateClockBad) != 0;
        vshowIcon (clockWarningIcon, LineImages::clockWarningIconImage, VUtility::VgetTooltipText (31), bad);
        vshowIcon (clockOkIcon, LineImages::clockOkIconImage, VUtility::VgetTooltipText (30), ! bad);
    }
    vshowIcon (firmwareOutdatedIcon, LineImages::warningIconImage, VUtility::VgetTooltipText (24),
               (flags & stateFirmwareOutdated) != 0);
    vshowIcon (firmwareIncompatibleIcon, LineImages::errorIconImage, VUtility::VgetTooltipText (25),
               (flags & stateFirmwareIncompatible) != 0);
    // Called directly because icons appear and vanish without a change of the tile's size, and
    // JUCE calls resized() by itself only when the size changes.
    resized();
}

void VNVBorelineDeviceGUIComponent::VphysicalDeviceFlagsChanged (VPhysicalDeviceFace* face)
{
    auto* device = vgetLineDevice();
    const bool loading = device != nullptr && device->VisFirmwareLoading();
    // Repaints only when loading starts or ends, not on each flag notification. The member is
    // updated first because paint() reads it.
    if (loading != firmwareLoading)
    {
        firmwareLoading = loading;
        repaint();
    }
    VNVDeviceGUIComponent::VphysicalDeviceFlagsChanged (face);
    VupdateTooltip();
}

void VNVBorelineDeviceGUIComponent::VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace* face, int32_t state)
{
    VNVDeviceGUIComponent::VphysicalDeviceSyncStateChanged (face, state);
    VupdateTooltip();
}

void VNVBorelineDeviceGUIComponent::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* face, bool online)
{
    VNVDeviceGUIComponent::VphysicalDeviceOnlineChanged (face, online);
    VupdateTooltip();
}

void VNVBorelineDeviceGUIComponent::paint (juce::Graphics& g)
{
    VNVDeviceGUIComponent::paint (g);
    const auto facts = vgetFacts();
    if (facts.hasLock)
    {
        const auto& image = LineImages::VgetImage (facts.loggedIn ? LineImages::unlockIconImage : LineImages::lockIconImage);
        const int below = facts.loggedIn ? 25 : 30;
        // Places the icon 5 pixels from the right edge. In a tile of 200 by 120 with a 16 by 16
        // image, x is 179 and y is 74 when locked, or 79 when unlocked.
        g.drawImageAt (image, getWidth() - image.getWidth() - 5, getHeight() - image.getHeight() - below);
    }
    // Drawn last so that the pale veil covers the tile and the lock icon. Child components paint
    // after their parent in JUCE, so they remain above it.
    if (firmwareLoading)
    {
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillRect (getLocalBounds());
        g.setColour (juce::Colour (0xffff0000));
        g.setFont (juce::Font (18.0f));
        g.drawFittedText (VUtility::VgetCaptionText (624), getLocalBounds(), juce::Justification::centred, 10);
    }
}

//==============================================================================
// The second-line DSP tile

VNVBorelineDSPDeviceGUIComponent::VNVBorelineDSPDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VNVBorelineDeviceGUIComponent (physicalDevice)
{
    configButton.setButtonText (VUtility::VgetCaptionText (570));
    configButton.addListener (this);
    addAndMakeVisible (configButton);
    // Gives the button its first state and tooltip once it exists; within this constructor the
    // call reaches the DSP version.
    VupdateTooltip();
}

bool VNVBorelineDSPDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    const auto facts = vgetFacts();
    // Placed above the line items. Export needs the device online and in sync state 1, the first
    // two conditions of the configuration button as well.
    menu.addItem (exportDesignAction, VUtility::VgetCaptionText (250), facts.online && facts.dataState == 1);
    menu.addSeparator();
    return VNVBorelineDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVBorelineDSPDeviceGUIComponent::VperformPopupAction (int actionID)
{
    switch (actionID)
    {
        case exportDesignAction: vexportDesign(); return;
        case muteAction:         vaskMute (true); return;
        case unmuteAction:       vaskMute (false); return;
        default:                 VNVBorelineDeviceGUIComponent::VperformPopupAction (actionID); return;
    }
}

// Finds the first reason why the design cannot be opened and uses its number as the tooltip; 4
// means that nothing stands in the way. A device that is online, in sync state 1 and compatible
// but locked gets 3, so its button is disabled and explains why.
void VNVBorelineDSPDeviceGUIComponent::VupdateTooltip()
{
    VNVBorelineDeviceGUIComponent::VupdateTooltip();
    const auto facts = vgetFacts();
    const bool supported = (vknownStateFlags() & stateFirmwareIncompatible) == 0;
    const bool access = ! facts.hasLock || facts.loggedIn;
    int tooltip = 4;
    if (! facts.online)
        tooltip = 0;
    else if (facts.dataState != 1)
        tooltip = 1;
    else if (! supported)
        tooltip = 2;
    else if (! access)
        tooltip = 3;
    configButton.setEnabled (tooltip == 4);
    configButton.setTooltip (VUtility::VgetTooltipText (tooltip));
}

void VNVBorelineDSPDeviceGUIComponent::vsetThumbVisible (bool visible)
{
    VNVBorelineDeviceGUIComponent::vsetThumbVisible (visible);
    VupdateTooltip();
}

void VNVBorelineDSPDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    // Clicks on other buttons belong to the base class.
    if (button != &configButton)
    {
        VNVBorelineDeviceGUIComponent::buttonClicked (button);
        return;
    }
    auto* device = VgetPhysicalDevice();
    const int x = getX(), y = getY();
    // Device and position are captured by value, so the callback does not reach back into the tile
    // while listeners run. The position is relative to the parent component.
    vcallNVListeners ([device, x, y] (VNVDeviceGUIComponentListener& l) { l.VviewDeviceDesignRequest (device, x, y); });
}

void VNVBorelineDSPDeviceGUIComponent::resized()
{
    VNVBorelineDeviceGUIComponent::resized();
    // Set after the base layout, which also runs when VsetDeviceStateFlags() changes the icons.
    configButton.setBounds (vgetWideButtonBounds());
}
