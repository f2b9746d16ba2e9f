/*
 * Passes the dialog's size, result code and narrow screen width to its shell, and defines the
 * destructor where the screen type is complete.
 */
#include "ui/dialogs/VConsolePresetDetailDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePresetDetailScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsolePresetDetailDialog::VConsolePresetDetailDialog()
    : VScreenDialogShell ({ dialogWidth, dialogHeight, okResult, 700, narrowScreenWidth, {} })
{
}

VConsolePresetDetailDialog::~VConsolePresetDetailDialog() = default;
