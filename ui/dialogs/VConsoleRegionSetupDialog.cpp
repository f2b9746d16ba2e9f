#include "ui/dialogs/VConsoleRegionSetupDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VEditionChoices.h"

VConsoleRegionSetupDialog::VConsoleRegionSetupDialog()
    : VConsoleSetupChoiceDialog (VUtility::VgetCaptionText (533))
{
}

void VConsoleRegionSetupDialog::VfillRegionChoices()
{
    vfillChoices (1, 7, VEditionChoices::VisRegionOffered, VEditionChoices::VgetRegionName);
}
