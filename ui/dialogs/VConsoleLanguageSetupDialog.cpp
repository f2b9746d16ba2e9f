/*
 * Offers the language indices 0 to 6 that pass the edition's check, each shown by its language
 * name.
 */
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"

#include "texts/VTextTables.h"
#include "texts/VEditionTable.h"

VConsoleLanguageSetupDialog::VConsoleLanguageSetupDialog()
    : VConsoleSetupChoiceDialog (VUtility::VgetCaptionText (715))
{
}

void VConsoleLanguageSetupDialog::VfillLanguageChoices()
{
    vfillChoices (0, 6, VUtility::VisLanguageAllowed, VUtility::VgetLanguageName);
}
