/*
 * Sets up the shared screen dialog shell with the sizes and background colour for the password
 * screen, and forwards the project binding to that screen.
 */
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleProjectPasswordScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleProjectPasswordDialog::VConsoleProjectPasswordDialog()
    : VScreenDialogShell ({ 550, 150, 0, 500, 480, juce::Colour (0xffbfc6cd) })
{
}

VConsoleProjectPasswordDialog::~VConsoleProjectPasswordDialog() = default;

void VConsoleProjectPasswordDialog::VsetProject (VProjectContainer* project)
{
    screen->VsetProjectContainer (project);
}
