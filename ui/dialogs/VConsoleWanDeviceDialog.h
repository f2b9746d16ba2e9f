#pragma once

#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VDialogShell.h"

#include <memory>

class VConsoleWanDeviceScreen;

/**
    The remote device dialog: shows `VConsoleWanDeviceScreen` directly (no scroll
    window) and ends with 0 when the screen connected (code 0) or -1 when it was
    cancelled (code 3). Nobody acts on the result: the dialog's effect is the proxy
    and the query it sent. One instance; it owns its screen. Message thread only.
*/
class VConsoleWanDeviceDialog : public VDialogFrame<>,
                                public VDialogInstance<VConsoleWanDeviceDialog, VDialogSlot::remoteDevice>
{
public:
    static constexpr int dialogWidth = 600;
    static constexpr int dialogHeight = 280;
    static constexpr int dialogID = 1;

    VConsoleWanDeviceDialog();
    ~VConsoleWanDeviceDialog() override;

    /** Prepares the existing instance's screen for a new search (before each launch). */
    static void VresetScreen();

    void VdialogScreenCallback (int code) override;

    VConsoleWanDeviceScreen& VgetScreen() noexcept   { return *screen; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<VConsoleWanDeviceScreen> screen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleWanDeviceDialog)
};
