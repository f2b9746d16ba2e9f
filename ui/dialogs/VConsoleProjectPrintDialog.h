#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleProjectPrintScreen;
class VProjectContainer;
class VScrollWindow;

/**
    "Export Project Design Drawings": the drawing export screen
    (`VConsoleProjectPrintScreen`) in a scroll window, and "Ok", which forgets the
    project and closes the dialog with 1. The dialog stays open after an export.
    One instance; it owns its screen and scroll window. Message thread only.
*/
class VConsoleProjectPrintDialog : public VScreenDialogShell<VConsoleProjectPrintScreen>,
                                   public VDialogInstance<VConsoleProjectPrintDialog, VDialogSlot::projectPrint>
{
public:
    static constexpr int okResult = 1;
    static constexpr int dialogID = 10;
    static constexpr int dialogWidth = 700;
    static constexpr int dialogHeight = 580;

    VConsoleProjectPrintDialog();
    ~VConsoleProjectPrintDialog() override;

    /** The menu command: with a project, lists its drawings on the screen and
        launches the dialog (caption 594, resizable, Escape does not close it, dialog
        ID 10); without one nothing happens. */
    static void VopenForProject (VProjectContainer* project);

    /** The window's close button forgets the project as "Ok" does and gives 0. */
    int VcloseButtonResult() override;

    /** Forgets the project and deletes the dialog, when there is one. */
    static void VdestroyInstance();

    /** "Ok" forgets the project before the dialog ends. */
    void buttonClicked (juce::Button* button) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleProjectPrintDialog)
};
