#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsolePresetDetailScreen;
class VScrollWindow;

/**
    The preset details dialog: the value table of `VConsolePresetDetailScreen` in a
    scroll window and "Ok", which ends the dialog with 1. Narrower than 704 pixels the
    screen stays 680 wide and scrolls. One instance; it owns its screen and scroll
    window. Message thread only.
*/
class VConsolePresetDetailDialog : public VScreenDialogShell<VConsolePresetDetailScreen>,
                                   public VDialogInstance<VConsolePresetDetailDialog, VDialogSlot::presetDetail>
{
public:
    static constexpr int okResult = 1;
    static constexpr int dialogWidth = 760;
    static constexpr int dialogHeight = 580;
    static constexpr int narrowScreenWidth = 680;

    VConsolePresetDetailDialog();
    ~VConsolePresetDetailDialog() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsolePresetDetailDialog)
};
