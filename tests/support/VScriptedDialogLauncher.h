#pragma once

#include "app/VModalDialogLauncher.h"

#include <vector>

/**
    A dialog launcher for tests: records every launch and opens no window. A test
    ends an open dialog with `VcloseDialog` (as the window's close button would, or
    with any result), and a dialog's own buttons end it through `VendDialog`; either
    way the result goes to the registered listeners when the dialog ID is above 0.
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

    /** Ends the newest open dialog with `result` (0 is the close button); false when
        none is open. */
    bool VcloseDialog (int result = 0);

    struct Guard
    {
        Guard();
        ~Guard();
        std::unique_ptr<VModalDialogLauncher> previous; // declared first: filled while `launcher` is bound
        VScriptedDialogLauncher& launcher;
    };
};
