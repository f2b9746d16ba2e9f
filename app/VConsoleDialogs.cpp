/*
 * Opens the main component's dialogs and help file, and decides what a version report from the
 * update check leads to. A report is posted to the message thread, compared there with the
 * versions kept in the system settings, and shown in a dialog if it brings something the user
 * should see. The settings are the shared state: the report writes the new help version and the
 * display flag there, and later reports and the help version text read them. The posted calls are
 * dropped if their owner is deleted before they run. One more function makes open device dialogs
 * let go of their devices.
 */
#include "app/VConsoleDialogs.h"

#include "core/VSystemSettings.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VConsoleBOMDialog.h"
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleNewSWDetectedDialog.h"
#include "ui/dialogs/VConsolePreferenceDialog.h"
#include "ui/dialogs/VConsolePresetManagerDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VConsoleProjectPrintDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyControlManagerDialog.h"
#include "updates/VVersionReport.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "core/VDefaultBrowser.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"

namespace VConsoleDialogs
{
void VopenPreferences() { VConsolePreferenceDialog::Vopen(); }

// Does nothing without a project, so a command that arrives with none open is harmless.
void VopenProjectInformation (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VConsoleDocumentDataDialog::VgetInstance();
    // The dialog is a shared instance, so the project is set at each opening and before the
    // launch; otherwise it could still hold the one from the last time.
    dialog->VsetDocument (project, nullptr);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (105), true, false, VConsoleDocumentDataDialog::dialogID);
}

void VopenProjectPassword (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    // As with the project information, the shared dialog gets its project before it is launched.
    auto* dialog = VConsoleProjectPasswordDialog::VgetInstance();
    dialog->VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (440), true, false, VConsoleProjectPasswordDialog::dialogID);
}

// This and the next three pass the project on as it is, null included; each dialog's own opener
// deals with that case.
void VopenPresetManager (VProjectContainer* project)            { VConsolePresetManagerDialog::VopenForProject (project); }
void VopenThirdPartyControlManager (VProjectContainer* project) { VConsole3rdPartyControlManagerDialog::VopenForProject (project); }
void VopenProjectPrint (VProjectContainer* project)             { VConsoleProjectPrintDialog::VopenForProject (project); }
void VopenBillOfMaterial (VProjectContainer* project)           { VConsoleBOMDialog::VopenForProject (project); }
void VopenFirmwareManager()                                     { VConsoleDeviceFirmwareManagerDialog::Vopen(); }
void VopenAbout()                                               { VAboutDialog::Vopen(); }
void VopenHelpUpdate()                                          { VConsoleNewSWDetectedDialog::VopenForHelpUpdate(); }

// Works out first whether to show the dialog, then updates the settings. The order matters,
// because the decision reads the last detected version and the display flag as the previous report
// left them.
void VversionReported (bool newSoftware, bool newFirmware, const juce::String& softwareVersion, const juce::String& helpFileVersion,
                       const juce::String& softwareUrl, const juce::String& releaseNote)
{
    auto& settings = VSystemSettings::get();
    const bool versionChanged = softwareVersion != settings.lastDetectedSWVersion;
    // New firmware is shown at every report. New software is shown when its version differs from
    // the last one detected, and after that only while the user still wants the messages.
    bool show = newFirmware || (newSoftware && (versionChanged || settings.displayNewVersionMsg));

    // A help file that is missing, or older than the one on the server, is new help.
    const int language = juce::jlimit (0, VSystemSettings::numLanguages - 1, settings.language);
    const auto helpName = VUtility::VgetHelpFileName (language);
    const auto helpFolder = settings.VgetHelpFolder().getFullPathName();
    // The empty checks come first: with an empty folder the joined path would be "/" and the name,
    // a file in the root directory.
    const bool helpMissing = helpName.isEmpty() || helpFolder.isEmpty()
                             || ! juce::File (helpFolder + "/" + helpName).existsAsFile();
    // The versions are compared for equality only, so any difference from the reported one counts
    // as new help, a higher installed version included.
    const bool newHelp = helpMissing || settings.currentHelpVersion[language] != helpFileVersion;
    if (newHelp)
    {
        settings.helpAvailable = true;
        settings.newHelpVersion = helpFileVersion;
        // New help alone opens the dialog only while messages are wanted; it does not override a
        // user who turned them off.
        show = show || settings.displayNewVersionMsg;
    }
    // A new version turns the messages on again, but only for later reports, since the decision
    // above is already made. With the flag off, a changed version that brings only new help shows
    // nothing now; the same report next time does open the dialog.
    if (versionChanged)
        settings.displayNewVersionMsg = true;

    if (show)
    {
        // Stored before the dialog opens, because the address and release note are not among the
        // dialog's arguments.
        VVersionReport::Vset ({ softwareVersion, softwareUrl, releaseNote });
        VConsoleNewSWDetectedDialog::Vopen (newSoftware, newFirmware, newHelp, helpFileVersion);
    }
    // Saving only on a change spares a write at each report. The help values and the flag set
    // above go to disk with this save.
    if (versionChanged)
    {
        settings.lastDetectedSWVersion = softwareVersion;
        settings.VsaveSettings();
    }
}

// The texts are copied into the posted call, so the caller's strings may be gone by the time it
// runs.
void VpostVersionReport (juce::Component* owner, bool newSoftware, bool newFirmware, const juce::String& softwareVersion,
                         const juce::String& helpFileVersion, const juce::String& softwareUrl, const juce::String& releaseNote)
{
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<juce::Component> (owner), newSoftware, newFirmware,
                                      softwareVersion, helpFileVersion, softwareUrl, releaseNote] {
        // The owner is used only as a sign of life: if it was deleted while the call waited, the
        // report is dropped and no dialog opens.
        if (self != nullptr)
            VversionReported (newSoftware, newFirmware, softwareVersion, helpFileVersion, softwareUrl, releaseNote);
    });
}

void VpostLuaDriverListNotice (juce::Component* owner, const juce::String& note)
{
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<juce::Component> (owner), note] {
        if (self == nullptr)
            return;
        // The driver list is loaded again before the message appears, so the user reads the notice
        // with the new list already in place.
        VDefinitionLibraryManager::VgetInstance().VloadLuaOfficalDriverListFromFile();
        VshowInformationMessageBox (VUtility::VgetMessageText (439) + note);
    });
}

// An empty function for opening the address means the default browser. The result of a given one
// is ignored, so a failure there brings no message here.
void VopenHelpFile (bool secondProductLine, const std::function<bool (const juce::String& url)>& openUrl)
{
    const auto& settings = VSystemSettings::get();
    const auto name = VUtility::VgetHelpFileName (settings.language, secondProductLine);
    const auto path = settings.VgetHelpFolder().getFullPathName() + "/" + name;
    // An empty name is tested by itself, since the path would then name just the folder. Either
    // case ends with the warning and opens nothing.
    if (name.isEmpty() || ! juce::File (path).existsAsFile())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (353));
        return;
    }
    const auto url = "file://" + path.replace (" ", "%20");
    if (openUrl)
        openUrl (url);
    else
        VUtility::VopenInDefaultBrowser (url);
}

// The version from the latest report wins over the installed one; the result is empty when neither
// is known.
juce::String VhelpVersionText()
{
    const auto& settings = VSystemSettings::get();
    if (settings.newHelpVersion.isNotEmpty())
        return settings.newHelpVersion;
    // The language is an index into the versions, so it is brought into range first: -1 reads
    // entry 0.
    const int language = juce::jlimit (0, VSystemSettings::numLanguages - 1, settings.language);
    return settings.currentHelpVersion[language];
}

// Looks up only dialogs that already exist, so none is created just to be released. The setup
// dialogs are cast to their common base so that one loop can handle them.
void VreleaseDeviceDialogs()
{
    // The Dante setup dialog's device object and screen.
    VreleaseDanteDeviceSetupDialog();
    // The setup tabs (and the with-Dante dialog's detail device).
    for (VDeviceSetupTabbedDialog* dialog : { (VDeviceSetupTabbedDialog*) VDeviceSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VDeviceForceDanteSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VDeviceWithDanteSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VIP232DeviceSetupDialog::VgetExistingInstance() })
        if (dialog != nullptr)
            dialog->VreleaseShownDevice();
    // Stands outside the loop because it lets go of its target through a different method from the
    // setup tabs.
    if (auto* usb = VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance())
        usb->VreleaseTarget();
}
} // namespace VConsoleDialogs
