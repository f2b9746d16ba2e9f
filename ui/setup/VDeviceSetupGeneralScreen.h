#pragma once

#include "ui/setup/VDeviceSetupScreen.h"
#include "ui/setup/VSetupCommandWait.h"

/**
    The "General" tab of the device setup dialogs: the device name (renamed with
    "Modify" / "Apply" / "Cancel", Return and Escape), the identity (serial number,
    MAC, model, firmware), the password (set, change, clear), the downloads of the
    project backup, the diagnostic report and the log files, and the reboot.

    Seven sections, shown by the kind of device, its cached definition (`SET_PASS`,
    `REMOTE_RST`), the files the first-line DSP proxy reports and whether the proxy
    accepts the remembered password. Every action needs the device online.

    Typed passwords go only to the device command and the remembered password;
    they are compared in upper case, never logged and never shown (the input boxes
    mask them).

    After "Request Log Files" a 1000 ms timer asks the device whether its log
    archive is ready, until the tab is no longer showing or the device is detached.

    The rename, the password and the reboot report their own outcome: the tab is
    busy while the command runs (`VSetupCommandWait`), then says whether the unit
    took it. A new password is remembered for the device only once the unit took it.
    Message thread only.
*/
class VDeviceSetupGeneralScreen : public VDeviceSetupScreen,
                                  public juce::TextEditor::Listener,
                                  public juce::Timer
{
public:
    enum Section { nameSection, identitySection, securitySection, backupSection, diagnosticSection, logSection,
                   resetSection, numSections };
    static constexpr int sectionHeight = 55;
    static constexpr int timerIntervalMs = 1000;

    VDeviceSetupGeneralScreen();
    ~VDeviceSetupGeneralScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Validates and starts the rename; true when the command started (its outcome
        is told when it comes). */
    bool VapplyDeviceName();
    /** Leaves editing and shows the device's name again. */
    void VcancelDeviceNameEditing();

    bool VisSectionShown (Section section) const noexcept   { return shown[section]; }
    int VgetSectionTop (Section section) const noexcept     { return tops[section]; }
    bool VisEditing() const noexcept                        { return editing; }
    bool VisLogRequested() const noexcept                   { return logRequested; }
    /** True while a command the tab started runs. */
    bool VisBusy() const noexcept                           { return commandWait.VisBusy(); }
    VSetupCommandWait& VgetCommandWait() noexcept           { return commandWait; }

    juce::TextEditor& VgetNameField() noexcept              { return nameField; }
    juce::TextButton& VgetModifyButton() noexcept           { return modifyButton; }
    juce::TextButton& VgetCancelButton() noexcept           { return cancelButton; }
    juce::TextButton& VgetClearPasswordButton() noexcept    { return clearPasswordButton; }
    juce::TextButton& VgetChangePasswordButton() noexcept   { return changePasswordButton; }
    juce::TextButton& VgetBackupButton() noexcept           { return backupButton; }
    juce::TextButton& VgetDiagnosticButton() noexcept       { return diagnosticButton; }
    juce::TextButton& VgetLogButton() noexcept              { return logButton; }
    juce::TextButton& VgetRebootButton() noexcept           { return rebootButton; }

    /** The reboot question for a device name. */
    static juce::String VgetRebootQuestion (const juce::String& deviceName);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void timerCallback() override;

private:
    VPhysicalDevice* vlineDevice() const;
    VDeviceProxy* vlineProxy() const;
    juce::String vdeviceName() const;
    bool visOnline() const;
    void vsetFieldEditable (bool editable);
    void vresetLogButton();
    void vstartEditing();
    void vclearPassword();
    void vchangePassword();
    bool vcheckOldPassword();
    void vsendPassword (const juce::String& password, int successMessage);
    /** Starts a command of the tab's section; its ending goes to `finished`. */
    bool vstartCommand (Section section, const juce::String& what, VSetupCommandWait::Step step,
                        std::function<void (VSetupCommandWait::Ending)> finished,
                        std::function<void (VCommandOutcome)> always = {});
    void vdownload (juce::TextButton& button);
    void vrequestLog();
    void vreboot();

    juce::TextEditor nameField;
    juce::TextButton modifyButton, cancelButton, clearPasswordButton, changePasswordButton, backupButton,
        diagnosticButton, logButton, rebootButton;

    bool shown[numSections] {};
    int tops[numSections] {};
    int identityHeight = 105;
    bool hasSerial = false, editing = false, logRequested = false, hasPassword = false;
    VSetupCommandWait commandWait { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupGeneralScreen)
};
