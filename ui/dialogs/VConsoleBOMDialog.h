#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleBOMScreen;
class VProjectContainer;
class VScrollWindow;

/**
    "Project Bill Of Material": the project's bill-of-material table
    (`VConsoleBOMScreen`) in a scroll window, and "Ok", which closes the dialog with
    1. One instance; it owns its screen and scroll window and empties the screen's
    rows before either goes. Message thread only.
*/
class VConsoleBOMDialog : public VScreenDialogShell<VConsoleBOMScreen>,
                          public VDialogInstance<VConsoleBOMDialog, VDialogSlot::billOfMaterial>
{
public:
    static constexpr int okResult = 1;
    static constexpr int dialogID = 9;
    static constexpr int dialogWidth = 900;
    static constexpr int dialogHeight = 580;

    VConsoleBOMDialog();
    ~VConsoleBOMDialog() override;

    /** The menu command: with a project, rebuilds the screen's rows from it and
        launches the dialog (caption 554, resizable, Escape does not close it, dialog
        ID 9); without one nothing happens. */
    static void VopenForProject (VProjectContainer* project);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleBOMDialog)
};
