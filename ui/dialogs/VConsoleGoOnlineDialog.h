#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleGoOnlineScreen;
class VScrollWindow;

/**
    The go-online device selection dialog: the device rows of `VConsoleGoOnlineScreen`
    in a scroll window, Ok and Cancel. Ok saves a changed skip-Dante choice, lets go of
    the caller's lists and ends with 0; Cancel and a window close end with -1 and make
    the screen forget the lists unchanged, so nothing later reads or saves through
    lists the caller may have freed. One instance; it owns its screen and scroll
    window. Message thread only.
*/
class VConsoleGoOnlineDialog : public VDialogShell<>,
                               public VDialogInstance<VConsoleGoOnlineDialog, VDialogSlot::goOnline>
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = -1;

    VConsoleGoOnlineDialog();
    ~VConsoleGoOnlineDialog() override;

    /** Prepares the existing instance (when there is one) with the caller's lists; see
        `VConsoleGoOnlineScreen::VsetDeviceList`. */
    static void VsetDeviceList (juce::StringArray& projectDeviceNames, juce::Array<bool>& mappedFlags,
                                juce::StringArray& physicalDeviceNames, juce::Array<bool>& onlineFlags,
                                juce::Array<bool>& selectedFlags, juce::Array<bool>& loadFlags,
                                juce::uint8& skipDante, juce::Array<bool>& backupTargetFlags,
                                const juce::String& backupText, bool backupPossible,
                                juce::Array<int>& statusCodes);

    /** A window close counts as Cancel: the lists are forgotten and -1 delivered. */
    int VcloseButtonResult() override;

    VConsoleGoOnlineScreen& VgetScreen() noexcept   { return *screen; }
    VScrollWindow& VgetScrollWindow() noexcept      { return *scrollWindow; }
    juce::Button& VgetOkButton() noexcept           { return okButton; }
    juce::Button& VgetCancelButton() noexcept       { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<VConsoleGoOnlineScreen> screen;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleGoOnlineDialog)
};
