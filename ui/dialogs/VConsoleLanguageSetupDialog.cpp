#include "ui/dialogs/VConsoleLanguageSetupDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VEditionChoices.h"

VConsoleLanguageSetupDialog::VConsoleLanguageSetupDialog()
    : VConsoleSetupChoiceDialog (VUtility::VgetCaptionText (715))
{
}

void VConsoleLanguageSetupDialog::VfillLanguageChoices()
{
    vfillChoices (0, 6, VEditionChoices::VisLanguageOffered, VEditionChoices::VgetLanguageName);
}
