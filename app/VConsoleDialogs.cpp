#include "app/VConsoleDialogs.h"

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

namespace VConsoleDialogs
{
void VopenPreferences() { VConsolePreferenceDialog::Vopen(); }

void VopenProjectInformation (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VConsoleDocumentDataDialog::VgetInstance();
    dialog->VsetDocument (project, nullptr);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (105), true, false, VConsoleDocumentDataDialog::dialogID);
}

void VopenProjectPassword (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VConsoleProjectPasswordDialog::VgetInstance();
    dialog->VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (440), true, false, VConsoleProjectPasswordDialog::dialogID);
}

void VopenPresetManager (VProjectContainer* project)            { VConsolePresetManagerDialog::VopenForProject (project); }
void VopenThirdPartyControlManager (VProjectContainer* project) { VConsole3rdPartyControlManagerDialog::VopenForProject (project); }
void VopenProjectPrint (VProjectContainer* project)             { VConsoleProjectPrintDialog::VopenForProject (project); }
void VopenBillOfMaterial (VProjectContainer* project)           { VConsoleBOMDialog::VopenForProject (project); }
void VopenFirmwareManager()                                     { VConsoleDeviceFirmwareManagerDialog::Vopen(); }
void VopenAbout()                                               { VAboutDialog::Vopen(); }
void VopenHelpUpdate()                                          { VConsoleNewSWDetectedDialog::VopenForHelpUpdate(); }
} // namespace VConsoleDialogs
