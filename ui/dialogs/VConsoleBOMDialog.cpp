/*
 * Sets up the shell around the bill-of-material screen and opens it for a project, using the one
 * instance again for each opening.
 */
#include "ui/dialogs/VConsoleBOMDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleBOMScreen.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
constexpr int bomDialogTitleCaption = 554;
constexpr int bomDialogOkCaption = 79;
} // namespace

VConsoleBOMDialog::VConsoleBOMDialog()
    : VScreenDialogShell ({ dialogWidth, dialogHeight, okResult, dialogWidth, VConsoleBOMScreen::screenWidth, {},
                            bomDialogOkCaption })
{
}

VConsoleBOMDialog::~VConsoleBOMDialog()
{
    // The rows go first, while the screen that holds them still exists.
    screen->VclearBOM();
}

void VConsoleBOMDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    // Comes before the launch, so that the window opens with this project's rows and not with
    // those left from the previous opening.
    dialog->VgetScreen().VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (bomDialogTitleCaption), true, false, dialogID);
}
