/*
 * Supplies the shared choice dialog with its region prompt, and with the filter and name lookup
 * for its box.
 */
#include "ui/dialogs/VConsoleRegionSetupDialog.h"

#include "texts/VTextTables.h"
#include "texts/VEditionTable.h"

VConsoleRegionSetupDialog::VConsoleRegionSetupDialog()
    : VConsoleSetupChoiceDialog (VUtility::VgetCaptionText (533))
{
}

void VConsoleRegionSetupDialog::VfillRegionChoices()
{
    vfillChoices (1, 7, VUtility::VisRegionAllowed, VUtility::VgetRegionName);
}
