/*
 * Opens the print screen for a project in a modal dialog and resets that screen when the dialog is
 * left through Ok or the close button, and again on destruction. VopenForProject binds the project
 * before launching.
 */
#include "ui/dialogs/VConsoleProjectPrintDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleProjectPrintScreen.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
constexpr int printDialogTitleCaption = 594;
constexpr int printDialogOkCaption = 79;
/** Below this inner width the screen keeps its narrowest width. */
constexpr int printDialogWideInnerWidth = 500;
constexpr int printDialogNarrowScreenWidth = 480;
} // namespace

VConsoleProjectPrintDialog::VConsoleProjectPrintDialog()
    : VScreenDialogShell ({ dialogWidth, dialogHeight, okResult, printDialogWideInnerWidth, printDialogNarrowScreenWidth,
                            {}, printDialogOkCaption })
{
}

VConsoleProjectPrintDialog::~VConsoleProjectPrintDialog()
{
    // The screen belongs to the base class, whose members outlive this destructor body, so it can
    // still be reached here.
    screen->VresetScreen();
}

void VConsoleProjectPrintDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    dialog->VgetScreen().VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (printDialogTitleCaption), true, false, dialogID);
}

int VConsoleProjectPrintDialog::VcloseButtonResult()
{
    // The shared instance can be opened again for another project, so the screen is reset before
    // the result is handed back.
    screen->VresetScreen();
    return 0;
}

void VConsoleProjectPrintDialog::VdestroyInstance()
{
    VdeleteInstance();
}

void VConsoleProjectPrintDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Reset while the dialog is still open, before VendDialog reports the result.
        screen->VresetScreen();
        VendDialog (*this, okResult);
    }
}
