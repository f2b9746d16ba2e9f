#pragma once

#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VDialogShell.h"

#include <memory>

class VPhysicalDevice;

/**
    The USB firmware recovery dialog: the title of the component that receives
    firmware over its USB serial port (or is booted into a recovery or diagnostic
    mode), the transfer's status line and progress, and one button, "Cancel" while
    the transfer runs and "Ok" once it has ended.

    `VsetUpgradeTarget` binds it to a physical device, whose status listener it stays
    until the button closes it, a new target replaces the device or the device goes;
    each firmware notification refreshes the line and the bar from the device's
    second-line proxy and, at the end, tells the outcome in an information box. The
    button during a load asks before it requests the abort, and keeps the dialog open
    until the device reports the end; otherwise it closes the dialog with 0.

    One instance; message thread only.
*/
class VConsoleDeviceUSBUpgradeDialog : public VDialogShell<juce::Component, VPhysicalDeviceStatusListener>,
                                       public VDialogInstance<VConsoleDeviceUSBUpgradeDialog, VDialogSlot::usbFirmwareRecovery>
{
public:
    static constexpr int dialogWidth = 500;
    static constexpr int dialogHeight = 250;
    static constexpr int dialogID = 2;

    VConsoleDeviceUSBUpgradeDialog();
    ~VConsoleDeviceUSBUpgradeDialog() override;

    /** Leaves the previous device, joins the new one (null: unbound) and shows its
        transfer; the button reads "Cancel" until the next notification. */
    void VsetUpgradeTarget (VPhysicalDevice* device, int32_t componentKind);
    /** Leaves the bound device's status-listener list and forgets it; what is shown
        stays. The shell calls it at shut-down, before the physical devices go. */
    void VreleaseTarget()                               { vunbind(); }

    /** The title of a component kind, and the text that reports its success. */
    static juce::String VgetComponentTitle (int32_t componentKind);
    static juce::String VgetSuccessMessage (int32_t componentKind);

    void VphysicalDeviceFirmwareStatus (VPhysicalDeviceFace* device, bool finished, bool failed) override;
    /** The bound device goes: the dialog forgets it. */
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;

    VPhysicalDevice* VgetTarget() const noexcept        { return target; }
    int32_t VgetComponentKind() const noexcept          { return componentKind; }
    double VgetProgress() const noexcept                { return progress; }
    juce::Label& VgetTitleLabel() noexcept              { return titleLabel; }
    juce::Label& VgetStatusLabel() noexcept             { return statusLabel; }
    juce::ProgressBar& VgetProgressBar() noexcept       { return *progressBar; }
    juce::TextButton& VgetButton() noexcept             { return button; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button* clicked) override;

private:
    /** Progress and status line from the bound device's second-line proxy (0 and
        empty without one). */
    void vrefreshFromProxy();
    void vunbind();

    VPhysicalDevice* target = nullptr;
    int32_t componentKind = 0;
    double progress = 0.0;              // read by the progress bar, so it goes before it
    juce::Label titleLabel, statusLabel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDeviceUSBUpgradeDialog)
};
