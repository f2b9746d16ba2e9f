#pragma once

#include "ui/dialogs/VConsoleSetupChoiceDialog.h"
#include "ui/dialogs/VDialogRegistry.h"

/**
    The first run's language question. The opener fills it with the languages the
    running edition offers and stores the chosen index in `LANGUAGE`. One instance.
*/
class VConsoleLanguageSetupDialog : public VConsoleSetupChoiceDialog,
                                    public VDialogInstance<VConsoleLanguageSetupDialog, VDialogSlot::languageSetup>
{
public:
    VConsoleLanguageSetupDialog();

    /** Refills the choices with languages 0 to 6 that the edition offers (item IDs 1
        to 7) and selects the first. */
    void VfillLanguageChoices();

    /** The chosen language index, -1 when nothing is selected. */
    int VgetSelectedLanguage() const { return VgetSelectedIndex(); }
};
