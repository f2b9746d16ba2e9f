#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleProjectPasswordScreen;
class VProjectContainer;
class VScrollWindow;

/**
    The project password window: the password screen in a scroll window and Ok,
    which ends it with 0. One instance; owns its screen and scroll window; the
    project is not owned. Message thread only.
*/
class VConsoleProjectPasswordDialog : public VScreenDialogShell<VConsoleProjectPasswordScreen>,
                                      public VDialogInstance<VConsoleProjectPasswordDialog, VDialogSlot::projectPassword>
{
public:
    static constexpr int dialogID = 7;

    VConsoleProjectPasswordDialog();
    ~VConsoleProjectPasswordDialog() override;

    /** Binds the screen to `project` (null unbinds it). */
    void VsetProject (VProjectContainer* project);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleProjectPasswordDialog)
};
