#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleNativeControlStringScreen;
class VScrollWindow;

/**
    The dialog around the native control string screen: the screen in a scroll
    window and one "Ok" button, which ends the dialog with 1. It only displays.

    One instance (created on first use, deleted at shut-down); it owns the screen and
    the scroll window. Message thread only.
*/
class VConsoleNativeControlStringDialog
    : public VDialogShell<>,
      public VDialogInstance<VConsoleNativeControlStringDialog, VDialogSlot::nativeControlString>
{
public:
    static constexpr int okResult = 1;
    /** The dialog ID the control views open it with. */
    static constexpr int dialogID = 6;

    VConsoleNativeControlStringDialog();
    ~VConsoleNativeControlStringDialog() override;

    VConsoleNativeControlStringScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept               { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                          { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleNativeControlStringScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleNativeControlStringDialog)
};
