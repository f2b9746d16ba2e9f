#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsole3rdPartyControlManagerScreen;
class VProjectContainer;
class VScrollWindow;

/**
    "Device 3rd Party Control Manager": the project's table of third-party control
    configurations (`VConsole3rdPartyControlManagerScreen`) in a scroll window, and
    "Ok", which closes the dialog with 1. One instance; it owns its screen and scroll
    window. Message thread only.
*/
class VConsole3rdPartyControlManagerDialog : public VScreenDialogShell<VConsole3rdPartyControlManagerScreen>,
                                             public VDialogInstance<VConsole3rdPartyControlManagerDialog,
                                                                    VDialogSlot::thirdPartyControlManager>
{
public:
    static constexpr int okResult = 1;
    static constexpr int dialogID = 8;
    static constexpr int dialogWidth = 940;
    static constexpr int dialogHeight = 580;

    VConsole3rdPartyControlManagerDialog();
    ~VConsole3rdPartyControlManagerDialog() override;

    /** The menu command: with a project, gives the screen the project and launches the
        dialog (caption 545, resizable, Escape does not close it, dialog ID 8);
        without one nothing happens. */
    static void VopenForProject (VProjectContainer* project);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyControlManagerDialog)
};
