#pragma once

#include "ui/dialogs/VConsoleSetupChoiceDialog.h"
#include "ui/dialogs/VDialogRegistry.h"

/**
    The first run's region question. The opener fills it with the regions the
    running edition offers and stores the chosen index in `REGION`. One instance.
*/
class VConsoleRegionSetupDialog : public VConsoleSetupChoiceDialog,
                                  public VDialogInstance<VConsoleRegionSetupDialog, VDialogSlot::regionSetup>
{
public:
    VConsoleRegionSetupDialog();

    /** Refills the choices with regions 1 to 7 that the edition offers (item IDs 2
        to 8) and selects the first. */
    void VfillRegionChoices();

    /** The chosen region index, -1 when nothing is selected. */
    int VgetSelectedRegion() const { return VgetSelectedIndex(); }
};
