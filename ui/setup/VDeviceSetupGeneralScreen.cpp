/*
 * Builds the page of a device's general settings as a stack of framed sections: name, identity,
 * password, downloads, log and restart. VsetPhysicalDevice decides from the capabilities and state
 * of the device and its proxy which sections appear and fills `shown` and `tops`, which paint()
 * and resized() then only read. Renaming, password changes and the restart go through
 * vstartCommand() and the one `commandWait`, while the downloads are handed to the proxy directly.
 * The log button is a small state machine driven by `logRequested` and a timer.
 */
#include "ui/setup/VDeviceSetupGeneralScreen.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "core/VAddressUtil.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/identity/VMarwenDeviceID.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour generalTabEditableColour (juce::Colours::white);
const juce::Colour generalTabReadOnlyColour (0xffd8d8d8);

juce::String generalTabCaption (int number) { return VUtility::VgetCaptionText (number); }
juce::String generalTabMessage (int number) { return VUtility::VgetMessageText (number); }

// Keeps the child's own visible flag in step with its membership; removeChildComponent alone would
// leave the flag set.
void generalTabShow (juce::Component& parent, juce::Component& child, bool shown)
{
    if (shown)
    {
        parent.addAndMakeVisible (child);
    }
    else
    {
        parent.removeChildComponent (&child);
        child.setVisible (false);
    }
}
} // namespace

VDeviceSetupGeneralScreen::VDeviceSetupGeneralScreen()
{
    // The name field gets no listener here: vstartEditing() registers the screen and the ends of
    // editing remove it, so Return and Escape do nothing while the field is read-only.
    nameField.setFont (juce::Font (15.0f));
    modifyButton.setButtonText (generalTabCaption (220));
    cancelButton.setButtonText (generalTabCaption (80));
    clearPasswordButton.setButtonText (generalTabCaption (222));
    changePasswordButton.setButtonText (generalTabCaption (223));
    backupButton.setButtonText (generalTabCaption (822));
    backupButton.setTooltip (VUtility::VgetTooltipText (186));
    diagnosticButton.setButtonText (generalTabCaption (786));
    diagnosticButton.setTooltip (VUtility::VgetTooltipText (178));
    rebootButton.setButtonText (generalTabCaption (218));
    vresetLogButton();

    for (auto* button : { &modifyButton, &cancelButton, &clearPasswordButton, &changePasswordButton, &backupButton,
                          &diagnosticButton, &logButton, &rebootButton })
        button->addListener (this);
}

VDeviceSetupGeneralScreen::~VDeviceSetupGeneralScreen()
{
    stopTimer();
    nameField.removeListener (this);
    // Named with its class because a destructor does not dispatch to a derived override. The call
    // ends a running wait, an edit and the log timer while the members still exist.
    VDeviceSetupGeneralScreen::VclearPhysicalDevice();
}

// Both product lines' devices speak the line protocol this tab drives.
VPhysicalDevice* VDeviceSetupGeneralScreen::vlineDevice() const { return VgetPhysicalDeviceWith (VDeviceCapability::lineProtocol); }
VDeviceProxy* VDeviceSetupGeneralScreen::vlineProxy() const     { return VgetDeviceProxyWith (VDeviceCapability::lineProtocol); }

juce::String VDeviceSetupGeneralScreen::vdeviceName() const
{
    auto* device = VgetPhysicalDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    return proxy != nullptr && proxy->VgetIdentity() != nullptr ? proxy->VgetDeviceName() : juce::String();
}

bool VDeviceSetupGeneralScreen::visOnline() const
{
    auto* device = VgetPhysicalDevice();
    if (device == nullptr)
        return false;
    auto* proxy = device->VgetDeviceProxy();
    return proxy != nullptr ? proxy->VisProxyOnline() : device->VisDeviceOnline();
}

void VDeviceSetupGeneralScreen::vsetFieldEditable (bool editable)
{
    nameField.setEnabled (editable);
    nameField.setReadOnly (! editable);
    nameField.setColour (juce::TextEditor::backgroundColourId, editable ? generalTabEditableColour : generalTabReadOnlyColour);
}

// Returns the log button to its first state, in which a press asks the device to prepare a log,
// and stops the polling of timerCallback().
void VDeviceSetupGeneralScreen::vresetLogButton()
{
    logRequested = false;
    logButton.setButtonText (generalTabCaption (991));
    logButton.setTooltip (VUtility::VgetTooltipText (234));
    logButton.setEnabled (true);
    stopTimer();
}

//==============================================================================
void VDeviceSetupGeneralScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // A command still running for the previous device ends in the log only.
    commandWait.Vabandon();
    // Ends the edit while the old device is still bound, so that neither `editing` nor the
    // listener carries over to the new one.
    if (editing)
        VcancelDeviceNameEditing();
    VDeviceSetupScreen::VsetPhysicalDevice (device);

    auto* line = vlineDevice();
    auto* lineProxy = vlineProxy();
    auto* dspProxy = lineProxy != nullptr && lineProxy->VhasCapability (VDeviceCapability::firstLineDSP) ? lineProxy : nullptr;
    const bool dspDevice = device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP);
    const bool online = visOnline();
    const bool accepted = lineProxy != nullptr && lineProxy->VisLocalPasswordAccepted();

    shown[nameSection] = shown[identitySection] = device != nullptr;
    // The password section appears also before the local password was accepted, whereas backup and
    // reset need an accepted one as well.
    shown[securitySection] = line != nullptr && lineProxy != nullptr && lineProxy->VcanSetPassword();
    shown[backupSection] = dspDevice && dspProxy != nullptr && dspProxy->VhasProjectBackupFile() && accepted;
    shown[diagnosticSection] = dspDevice && dspProxy != nullptr && dspProxy->VhasReportFile();
    shown[logSection] = dspDevice || dynamic_cast<VQDPDorinPhysicalDevice*> (device) != nullptr;
    shown[resetSection] = line != nullptr && lineProxy != nullptr && lineProxy->VcanRemoteReset() && accepted;

    // Running y coordinate: a shown section takes it as its top and moves it on, a hidden one
    // leaves it alone. With a serial number the name stands at 10, the identity at 75 and the
    // security section at 215; without one the security section moves up to 190.
    int y = 10;
    for (auto& top : tops)
        top = 0;

    // Name.
    generalTabShow (*this, nameField, shown[nameSection]);
    generalTabShow (*this, modifyButton, shown[nameSection]);
    generalTabShow (*this, cancelButton, false);
    modifyButton.setButtonText (generalTabCaption (220));
    if (shown[nameSection])
    {
        tops[nameSection] = y;
        nameField.setText (vdeviceName(), false);
        vsetFieldEditable (false);
        modifyButton.setEnabled (online && accepted);
        y += 65;
    }
    else
    {
        modifyButton.setEnabled (false);
    }

    // Identity.
    hasSerial = device != nullptr && device->VgetDeviceSerialNumber().isNotEmpty();
    // 130 with the serial row and 105 without; the step below, 140 or 115, leaves a gap of 10
    // under the frame.
    identityHeight = hasSerial ? 130 : 105;
    if (shown[identitySection])
    {
        tops[identitySection] = y;
        y += 115 + (hasSerial ? 25 : 0);
    }

    // Security.
    hasPassword = lineProxy != nullptr && lineProxy->VhasDevicePassword();
    // The caption tells whether a password is replaced or set for the first time, and clearing is
    // possible only when there is one.
    changePasswordButton.setButtonText (generalTabCaption (hasPassword ? 223 : 224));
    changePasswordButton.setEnabled (online);
    clearPasswordButton.setEnabled (online && hasPassword);
    generalTabShow (*this, changePasswordButton, shown[securitySection]);
    generalTabShow (*this, clearPasswordButton, shown[securitySection]);
    if (shown[securitySection])
    {
        tops[securitySection] = y;
        y += 65;
    }

    // Shared by the sections that consist of a single button. It moves `y` on, so the order of the
    // calls is the order on the page.
    const auto place = [&] (Section section, juce::TextButton& button)
    {
        generalTabShow (*this, button, shown[section]);
        button.setEnabled (shown[section] && online);
        if (shown[section])
        {
            tops[section] = y;
            y += 65;
        }
    };
    place (backupSection, backupButton);
    place (diagnosticSection, diagnosticButton);
    // Must come before place(), because it enables the button and place() then sets the state that
    // fits the section and the online state.
    vresetLogButton();
    place (logSection, logButton);
    place (resetSection, rebootButton);

    // The height follows from the sections shown. setBounds calls resized() only if the size
    // changed, while the tops can move without that, hence the explicit call.
    setBounds (0, 0, getWidth(), y);
    resized();
    repaint();
}

void VDeviceSetupGeneralScreen::VclearPhysicalDevice()
{
    commandWait.Vabandon();
    // Before the base class lets the device go, because cancelling puts back the name read from
    // it.
    if (editing)
        VcancelDeviceNameEditing();
    vresetLogButton();
    VDeviceSetupScreen::VclearPhysicalDevice();
}

//==============================================================================
void VDeviceSetupGeneralScreen::vstartEditing()
{
    editing = true;
    modifyButton.setButtonText (generalTabCaption (225));
    vsetFieldEditable (true);
    nameField.addListener (this);
    if (nameField.isShowing())
        nameField.grabKeyboardFocus();
    addAndMakeVisible (cancelButton);
    resized();
}

void VDeviceSetupGeneralScreen::VcancelDeviceNameEditing()
{
    editing = false;
    nameField.removeListener (this);
    vsetFieldEditable (false);
    nameField.setText (vdeviceName(), false);
    modifyButton.setButtonText (generalTabCaption (220));
    generalTabShow (*this, cancelButton, false);
}

// Checks the new name, asks and starts the rename. True means only that the command was started,
// its result comes later through the ending; on false the callers run VcancelDeviceNameEditing(),
// which restores the field, the button and the caption after the early returns below.
bool VDeviceSetupGeneralScreen::VapplyDeviceName()
{
    editing = false;
    nameField.removeListener (this);
    auto* line = vlineDevice();
    if (line == nullptr)
        return false;

    const auto newName = nameField.getText();
    const auto current = vdeviceName();
    if (newName == current)
    {
        VshowWarningOkCancelBox (generalTabMessage (101));
        return false;
    }
    if (newName.trim().isEmpty())
    {
        VshowWarningOkCancelBox (generalTabMessage (51));
        nameField.setText (current, false);
        return false;
    }
    // Uniqueness is checked only while a manager exists; VfindInstance() can give null.
    if (auto* manager = VPhysicalDeviceManager::VfindInstance(); manager != nullptr && ! manager->VisDeviceNameUnique (newName))
    {
        VshowWarningOkCancelBox (generalTabMessage (52));
        nameField.setText (current, false);
        return false;
    }

    bool sent = false;
    if (VshowYesNoQuestionBox (generalTabMessage (103) + "\"" + newName + "\"" + generalTabMessage (36)))
    {
        // The name is copied into the step because the field may change before it runs, and the
        // device is looked up again rather than captured, so that a device that has gone gives
        // false instead of a stale pointer.
        sent = vstartCommand (
            nameSection, "rename to \"" + newName + "\"",
            [this, newName] (VCommandDone done)
            {
                auto* device = vlineDevice();
                return device != nullptr && device->VsetDeviceNameOnDevice (newName, std::move (done));
            },
            [this] (VSetupCommandWait::Ending ending)
            {
                VSetupCommandWait::VtellEnding (ending, 49, 50);
                // Unless the unit took it, the field shows the name the device has.
                if (ending != VSetupCommandWait::Ending::succeeded)
                    nameField.setText (vdeviceName(), false);
            });
        if (! sent)
        {
            VshowInformationMessageBox (generalTabMessage (50));
            nameField.setText (current, false);
        }
    }
    // The page goes read-only as soon as the command is started; the typed name stays in the field
    // until the ending decides whether to put the old one back.
    vsetFieldEditable (false);
    modifyButton.setButtonText (generalTabCaption (220));
    generalTabShow (*this, cancelButton, false);
    return sent;
}

//==============================================================================
bool VDeviceSetupGeneralScreen::vcheckOldPassword()
{
    // True when no password is set, so that a first password can be given without asking for an
    // old one.
    auto* lineProxy = vlineProxy();
    if (lineProxy == nullptr || ! lineProxy->VhasDevicePassword())
        return true;

    juce::String entered;
    if (! VshowUserInputBox (generalTabCaption (223), generalTabMessage (40), entered, true))
        return false;
    // Only the entered text is put into upper case, since vchangePassword() sends passwords in
    // upper case: "abc" matches a stored "ABC".
    if (entered.toUpperCase() != lineProxy->VgetDevicePassword())
    {
        VshowWarningOkCancelBox (generalTabMessage (47));
        return false;
    }
    return true;
}

namespace
{
/** Holds the proxy of a password change until its outcome came, and remembers the
    password for the device once the unit took it, also when the tab has gone. */
struct GeneralTabPasswordKeeper
{
    // Takes a use of the proxy that the destructor gives back, so the proxy is held for as long as
    // a copy of the outcome callback holds the keeper.
    explicit GeneralTabPasswordKeeper (VBorelineDeviceProxy& held) : proxy (held) { proxy.VacquireProxyUse(); }
    ~GeneralTabPasswordKeeper() { VBaseProxy::VreleaseProxyUseOffMessageThread (&proxy); }

    void remember (const juce::String& password) const
    {
        proxy.VsetLocalPassword (password, true);
        if (auto* manager = VPhysicalDeviceManager::VfindInstance())
            manager->vupdateDeviceListXML();
    }

    VBorelineDeviceProxy& proxy;
};
} // namespace

// Shared end of clearing and changing; `successMessage` is the box for a password the unit took. A
// missing line proxy or a command that does not start is told at once with message 44.
void VDeviceSetupGeneralScreen::vsendPassword (const juce::String& password, int successMessage)
{
    auto* proxy = vlineProxy();
    auto* lineProxy = proxy != nullptr ? proxy->VasLineProxy() : nullptr;
    if (lineProxy == nullptr)
    {
        VshowInformationMessageBox (generalTabMessage (44));
        return;
    }
    // Shared, because a std::function must be copyable; the last copy to go releases the proxy.
    // The outcome lambda captures only the keeper and the password, nothing of the page, so the
    // password can be stored after the page has gone.
    auto keeper = std::make_shared<GeneralTabPasswordKeeper> (*lineProxy);
    const bool started = vstartCommand (
        securitySection, "password change",
        [this, password] (VCommandDone done)
        {
            auto* device = vlineDevice();
            return device != nullptr && device->VsetDevicePassword (password, std::move (done));
        },
        [successMessage] (VSetupCommandWait::Ending ending) { VSetupCommandWait::VtellEnding (ending, successMessage, 44); },
        [keeper, password] (VCommandOutcome outcome)
        {
            // The computer keeps the password the unit has: only one it took.
            if (outcome == VCommandOutcome::acknowledged)
                keeper->remember (password);
        });
    if (! started)
        VshowInformationMessageBox (generalTabMessage (44));
}

bool VDeviceSetupGeneralScreen::vstartCommand (Section section, const juce::String& what, VSetupCommandWait::Step step,
                                               std::function<void (VSetupCommandWait::Ending)> finished,
                                               std::function<void (VCommandOutcome)> always)
{
    // Lays the wait's note over the frame of the section the command belongs to, with the same
    // left edge, width and height as paint() draws.
    const int height = section == identitySection ? identityHeight : sectionHeight;
    commandWait.VsetNoteArea ({ 50, tops[section], juce::jmax (0, getWidth() - 100), height });
    VSetupCommandWait::Command command;
    command.description = what + " of \"" + vdeviceName() + "\"";
    command.steps.push_back (std::move (step));
    command.always = std::move (always);
    command.finished = std::move (finished);
    return commandWait.Vstart (std::move (command));
}

void VDeviceSetupGeneralScreen::vclearPassword()
{
    if (vlineDevice() == nullptr || ! vcheckOldPassword())
        return;
    if (! VshowYesNoQuestionBox (generalTabMessage (48)))
        return;
    // Clearing is sent as a change to an empty password.
    vsendPassword ({}, 45);
}

void VDeviceSetupGeneralScreen::vchangePassword()
{
    if (vlineDevice() == nullptr || ! vcheckOldPassword())
        return;

    juce::String first, second;
    if (! VshowUserInputBox (generalTabCaption (223), generalTabMessage (41), first, true))
        return;
    if (! VshowUserInputBox (generalTabCaption (223), generalTabMessage (42), second, true))
        return;
    // Case does not count in the comparison because the upper-case form is what is sent: "Abc" and
    // "aBC" agree and give "ABC".
    if (first.toUpperCase() != second.toUpperCase())
    {
        VshowInformationMessageBox (generalTabMessage (46));
        return;
    }
    vsendPassword (first.toUpperCase(), 43);
}

//==============================================================================
void VDeviceSetupGeneralScreen::vdownload (juce::TextButton& button)
{
    // Serves the backup, diagnostic and log buttons, told apart by address. Device and proxy must
    // both have the capability needed: the first-line protocol for the log, the DSP capability for
    // the other two.
    auto* device = VgetPhysicalDevice();
    const bool log = &button == &logButton;
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    const uint32_t needed = log ? VDeviceCapability::firstLineProtocol : VDeviceCapability::firstLineDSP;
    if (device == nullptr || proxy == nullptr || ! device->VhasCapability (needed) || ! proxy->VhasCapability (needed))
        return;

    const bool backup = &button == &backupButton;
    if (&button == &diagnosticButton && ! VshowOkCancelQuestionBox (generalTabMessage (354)))
        return;

    auto& settings = VSystemSettings::get();
    juce::File chosen;
    // A cancelled chooser or an empty path ends here, before the last used folder is changed.
    if (! VPromptService::get().VchooseFile (generalTabCaption (backup ? 823 : 787), settings.lastUsedFolder,
                                             backup ? "*.pjxml" : "*.gz", true, chosen)
        || chosen.getFullPathName().isEmpty())
        return;
    settings.lastUsedFolder = chosen.getParentDirectory();
    if (log)
        logButton.setTooltip ({});

    // 37 for the backup, 45 for the log and 31 for the diagnostic file. The path goes along as
    // text, and the page does not wait for this command as it does for rename, password and
    // restart.
    const int command = backup ? 37 : (log ? 45 : 31);
    static_cast<VBaseProxy*> (proxy)->VprocessRemoteCommand (0, command, juce::var (chosen.getFullPathName()));
}

void VDeviceSetupGeneralScreen::vrequestLog()
{
    // First press of the log button: asks the proxy to prepare the log and starts the timer that
    // watches for the archive. `logRequested` makes a later press download it.
    auto* device = VgetPhysicalDevice();
    if (device == nullptr || ! device->VhasCapability (VDeviceCapability::firstLineProtocol))
        return;
    logRequested = true;
    auto* proxy = device->VgetDeviceProxy();
    if (proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineProtocol))
        proxy->VprepareDeviceLog();
    startTimer (timerIntervalMs);
}

void VDeviceSetupGeneralScreen::timerCallback()
{
    // Polling ends once the page is hidden; the rest of this tick still runs.
    if (! isShowing())
        stopTimer();

    auto* device = VgetPhysicalDevice();
    auto* proxy = device != nullptr && device->VhasCapability (VDeviceCapability::firstLineProtocol) ? device->VgetDeviceProxy()
                                                                                                   : nullptr;
    if (proxy == nullptr || ! proxy->VhasCapability (VDeviceCapability::firstLineProtocol)
        || dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity()) == nullptr)
        return;

    // Until the archive exists the button is disabled with caption 992; then it is enabled with
    // 993, and a press goes on to vdownload().
    const bool ready = proxy->VhasDeviceLogArchive();
    logButton.setButtonText (generalTabCaption (ready ? 993 : 992));
    logButton.setTooltip (VUtility::VgetTooltipText (ready ? 236 : 235));
    logButton.setEnabled (ready);
}

juce::String VDeviceSetupGeneralScreen::VgetRebootQuestion (const juce::String& deviceName)
{
    return generalTabMessage (31) + deviceName + generalTabMessage (477) + generalTabMessage (36);
}

void VDeviceSetupGeneralScreen::vreboot()
{
    auto* line = vlineDevice();
    if (line == nullptr)
        return;
    if (! VshowOkCancelQuestionBox (VgetRebootQuestion (vdeviceName())))
        return;
    const bool started = vstartCommand (
        resetSection, "restart",
        [this] (VCommandDone done)
        {
            auto* device = vlineDevice();
            return device != nullptr && device->VresetDevice (std::move (done));
        },
        // A restart the unit took needs no box: the tile shows it go and come back.
        [] (VSetupCommandWait::Ending ending) { VSetupCommandWait::VtellEnding (ending, 0, 497); });
    if (! started)
        VshowInformationMessageBox (generalTabMessage (497));
}

//==============================================================================
void VDeviceSetupGeneralScreen::buttonClicked (juce::Button* button)
{
    // One command at a time: the cover takes the clicks while one runs.
    if (commandWait.VisBusy())
        return;
    if (button == &modifyButton)
    {
        // The first press opens the field, the second applies it. When no command was started,
        // cancelling restores the old name and the caption.
        if (! editing)
            vstartEditing();
        else if (! VapplyDeviceName())
            VcancelDeviceNameEditing();
    }
    else if (button == &cancelButton)
    {
        VcancelDeviceNameEditing();
    }
    else if (button == &clearPasswordButton)
    {
        vclearPassword();
    }
    else if (button == &changePasswordButton)
    {
        vchangePassword();
    }
    else if (button == &backupButton || button == &diagnosticButton)
    {
        vdownload (*static_cast<juce::TextButton*> (button));
    }
    else if (button == &logButton)
    {
        if (logRequested)
            vdownload (logButton);
        else
            vrequestLog();
    }
    else if (button == &rebootButton)
    {
        vreboot();
    }
}

void VDeviceSetupGeneralScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Refreshes what paint() reads from the device at that moment, such as model, address and
    // version; the choice of sections stays as VsetPhysicalDevice left it.
    repaint();
}

void VDeviceSetupGeneralScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (commandWait.VisBusy())
        return;
    if (&editor == &nameField && ! VapplyDeviceName())
        VcancelDeviceNameEditing();
}

void VDeviceSetupGeneralScreen::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
        VcancelDeviceNameEditing();
}

//==============================================================================
void VDeviceSetupGeneralScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colours::white);

    // Indexed by section like `shown` and `tops`, so it has to follow the order of the
    // enumerators.
    static const int headings[numSections] = { 131, 196, 217, 820, 821, 994, 198 };
    for (int s = 0; s < numSections; ++s)
    {
        if (! shown[s])
            continue;
        const int height = s == identitySection ? identityHeight : sectionHeight;
        g.setColour (juce::Colours::darkgrey);
        g.drawRoundedRectangle (50.0f, (float) tops[s], (float) (w - 100), (float) height, 5.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (generalTabCaption (headings[s]), 55, tops[s] + 2, 400, 15, juce::Justification::centredLeft);
    }

    g.setFont (juce::Font (14.0f));
    auto* device = VgetPhysicalDevice();
    if (shown[nameSection])
        g.drawText (generalTabCaption (188), 75, tops[nameSection] + 20, 120, 20, juce::Justification::centredLeft);

    if (shown[identitySection])
    {
        const int top = tops[identitySection];
        // Without a serial number the rows move up by one: the address row is at top + 45 with one
        // and at top - 25 + 45 = top + 20 without.
        const int o = hasSerial ? 0 : 25;
        const int valueWidth = juce::jmax (0, w - 265);
        if (hasSerial)
            g.drawText (generalTabCaption (957), 75, top + 20, 120, 20, juce::Justification::centredLeft);
        g.drawText (generalTabCaption (21), 75, top - o + 45, 120, 20, juce::Justification::centredLeft);
        g.drawText (generalTabCaption (23), 75, top - o + 70, 120, 20, juce::Justification::centredLeft);
        g.drawText (generalTabCaption (192), 75, top - o + 95, 120, 20, juce::Justification::centredLeft);
        if (device != nullptr)
        {
            auto* proxy = device->VgetDeviceProxy();
            if (hasSerial)
                g.drawText (device->VgetDeviceSerialNumber(), 195, top + 20, valueWidth, 20, juce::Justification::centredLeft);
            g.drawText (VUtility::VgetMACAddressString ((uint64_t) device->VgetDeviceMac()), 195, top - o + 45, valueWidth, 20,
                        juce::Justification::centredLeft);
            g.drawText (device->VgetDeviceModelName(), 195, top - o + 70, valueWidth, 20, juce::Justification::centredLeft);
            g.drawText (proxy != nullptr ? proxy->VgetDeviceVersionText() : juce::String(), 195, top - o + 95, valueWidth,
                        20, juce::Justification::centredLeft);
        }
    }

    if (shown[securitySection] && device != nullptr)
        g.drawText (generalTabMessage (hasPassword ? 39 : 38), 75, tops[securitySection] + 20, juce::jmax (0, w - 325), 20,
                    juce::Justification::centredLeft);
}

void VDeviceSetupGeneralScreen::resized()
{
    const int w = getWidth();
    // The name field ends at w - 175, 5 before the modify button; the cancel button follows at w -
    // 120, directly after the modify button's 50. A hidden section has a top of 0, but its buttons
    // are not children of the page then, so their place does not show.
    nameField.setBounds (195, tops[nameSection] + 20, juce::jmax (0, w - 370), 20);
    modifyButton.setBounds (w - 170, tops[nameSection] + 20, 50, 25);
    cancelButton.setBounds (w - 120, tops[nameSection] + 20, 50, 25);
    clearPasswordButton.setBounds (w - 250, tops[securitySection] + 20, 90, 25);
    changePasswordButton.setBounds (w - 160, tops[securitySection] + 20, 90, 25);
    backupButton.setBounds ((w - 200) / 2, tops[backupSection] + 20, 200, 25);
    diagnosticButton.setBounds ((w - 200) / 2, tops[diagnosticSection] + 20, 200, 25);
    logButton.setBounds ((w - 200) / 2, tops[logSection] + 20, 200, 25);
    rebootButton.setBounds ((w - 150) / 2, tops[resetSection] + 20, 150, 25);
}
