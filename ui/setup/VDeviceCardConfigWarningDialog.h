#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VCardConnectivityComponent;
class VDeviceCardConfigWarningScreen;
class VPhysicalDevice;
class VScrollWindow;

/**
    The card configuration warning: opened by a design device's view after it was
    mapped to a physical device whose cards differ from the design's. The
    comparison screen in a scroll window, one line explaining the consequence and
    "Ok", which ends the dialog with 0 (the mapping is already made).

    The opener calls `VsetDevices` (design device first) and launches the dialog, or
    lets `VshowWarning` do both.
    One instance (created on first use, deleted at shut-down); it owns the screen and
    the scroll window. Message thread only.
*/
class VDeviceCardConfigWarningDialog
    : public VDialogShell<>,
      public VDialogInstance<VDeviceCardConfigWarningDialog, VDialogSlot::cardConfigWarning>
{
public:
    static constexpr int dialogWidth = 600, dialogHeight = 460;

    VDeviceCardConfigWarningDialog();
    ~VDeviceCardConfigWarningDialog() override;

    /** Fills the screen (`VDeviceCardConfigWarningScreen::VsetDevices`). */
    void VsetDevices (VCardConnectivityComponent* designDevice, VPhysicalDevice* physicalDevice);

    /** What a device view does after mapping a design device to a physical device
        whose cards differ: fills the instance and opens it, titled caption 700,
        resizable, Escape closing, without a dialog ID. */
    static void VshowWarning (VCardConnectivityComponent* designDevice, VPhysicalDevice* physicalDevice);

    VDeviceCardConfigWarningScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept          { return scrollWindow.get(); }
    juce::Label& VgetMessageLabel() noexcept                  { return messageLabel; }
    juce::Button& VgetOkButton() noexcept                     { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VDeviceCardConfigWarningScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::Label messageLabel;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceCardConfigWarningDialog)
};
