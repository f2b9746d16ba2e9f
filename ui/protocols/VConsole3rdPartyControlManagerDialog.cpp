/*
 * Opens the modal window that shows a project's third-party control table, with the screen built
 * by the dialog shell.
 */
#include "ui/protocols/VConsole3rdPartyControlManagerDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyControlManagerScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsole3rdPartyControlManagerDialog::VConsole3rdPartyControlManagerDialog()
    : VScreenDialogShell ({ dialogWidth, dialogHeight, okResult, dialogWidth, VConsole3rdPartyControlManagerScreen::screenWidth, {} })
{
}

VConsole3rdPartyControlManagerDialog::~VConsole3rdPartyControlManagerDialog() = default;

void VConsole3rdPartyControlManagerDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    // The rows are collected before the launch, so the window opens on the project's present
    // entries and not on pointers from an earlier opening.
    dialog->VgetScreen().VsetProjectContainer (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (545), true, false, dialogID);
}
