#pragma once

#include "ui/dialogs/VModalDialogLauncher.h"

#include <vector>

/**
    A dialog launcher for tests: records every launch and opens no window. A test
    ends an open dialog with `VpressCloseButton` (as the window's close button does)
    or with `VcloseDialog` (with exactly the result given), and a dialog's own buttons
    end it through `VendDialog`; either way the result goes to the registered
    listeners when the dialog ID is above 0.
    Install it with a `Guard`, which puts the previous launcher back.
*/
class VScriptedDialogLauncher final : public VModalDialogLauncher
{
public:
    struct Record : Launch
    {
        bool open = true;
        int result = 0;
    };

    std::vector<Record> launches;

    void VlaunchDialog (const Launch& launch) override;
    bool VendDialog (juce::Component& content, int result) override;

    /** The open launches, oldest first. */
    std::vector<Record*> VgetOpenDialogs();

    /** Ends the newest open dialog with exactly `result`; false when none is open. */
    bool VcloseDialog (int result = 0);

    /** Ends the newest open dialog as its window's close button does, with the
        dialog's close-button result; false when none is open. */
    bool VpressCloseButton();

    struct Guard
    {
        Guard();
        ~Guard();
        std::unique_ptr<VModalDialogLauncher> previous; // declared first: filled while `launcher` is bound
        VScriptedDialogLauncher& launcher;
    };
};
