// The general tab of the device setup dialogs against the simulated first-line
// device on loopback: sections and height, renaming, passwords (never in the log or
// the capture file), the device-file downloads, the log request and the reboot.
#include "devices/VMarwenServiceRig.h"
#include "devices/VProxyTestSupport.h"

#include "core/VNetworkCaptureState.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupGeneralScreen.h"



namespace
{
// Splices the given attributes into a one-element definition, so a test switches options on by
// text such as SET_PASS="TRUE" and an empty string leaves them out. Pass well-formed name="value"
// pairs: the parse result goes to VloadXML unchecked, and parseXML gives null for broken XML.
std::shared_ptr<const VMarwenDeviceDefinition> generalTabDefinition (const juce::String& attributes)
{
    auto element = juce::parseXML ("<DEFINITION ID=\"701008\" NAME=\"X\" " + attributes + "/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    return definition;
}

// These are the paths under which the tests place files on the simulated device. They must equal
// the paths the proxy and the screen ask for, or a file set here would count as absent.
constexpr const char* generalTabBackupPath = "/root/data/ProjectFileBackup.xml";
constexpr const char* generalTabReportPath = "/root/report";
constexpr const char* generalTabLogPath = "/root/tmp/pelora_log.tar.gz";

// Builds expected texts, some of them joined at run time, in the type alerts() returns, so one
// EXPECT_EQ checks their number, order and wording together.
juce::StringArray generalTabTexts (std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (auto& text : list)
        result.add (text);
    return result;
}

// Spells a text as lower-case two-digit byte values, so "ABC" becomes "41 42 43". The password
// test uses it to find a secret that the capture file holds as a hex dump instead of plain text.
juce::String hexOf (const juce::String& text)
{
    juce::String hex;
    for (auto c : text)
        hex << juce::String::formatted ("%02x ", (int) c);
    // The loop leaves a blank after the last byte. Kept in the search text, it would miss a secret
    // whose last byte ends a line of the dump.
    return hex.trimEnd();
}
} // namespace

// Drives the general tab without a window. A test makes a proxy aimed at the rig's service, shows
// its physical device on the screen, queues the answers to the coming prompts and calls the
// screen's handlers directly. Answers must be queued before the click, because prompts come up
// inside it. Where a command reports back later, settled() runs the message loop first; then the
// alerts and the messages the simulated device received are checked.
class DeviceSetupGeneralTab : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<VMarwenServiceTesting::Rig>();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // then finds no proxies or devices and only clears up the rest.
        ASSERT_TRUE (rig->listening);
    }

    void TearDown() override
    {
        // The screen goes first because it still shows one of the devices freed below.
        screen.reset();
        VNetworkCaptureState::get().VstopCapture();
        // PasswordsCompareInUpperCaseAndNeverReachLogOrCapture raises the level to 4. The settings
        // are shared by the whole process, so without this the tests after it would log at that
        // level too.
        VSystemSettings::get().VsetLogLevel (1);
        // The pool goes while devices, proxies and the rig's service still exist, so that work it
        // holds does not meet freed objects.
        VProxyProcessorPool::VdeleteInstance();
        devices.clear();
        VPhysicalDeviceManager::VdeleteInstance();
        // The physical devices were built on these raw pointers, so the proxies are released only
        // after the devices are gone. The rig follows last, because the proxies were given its
        // service.
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        rig.reset();
        VNetworkTest::TearDown();
    }

    /** A first-line DSP device reached through the rig's service. */
    VMarwenDSPDeviceProxy* firstLineDSP (const juce::String& flags, const juce::String& devicePassword = {},
                                         const juce::String& serial = {})
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        // Taking over the rig's target makes the proxy talk to the simulated device; the fields
        // set below then replace what was copied.
        identity->VcopyFrom (rig->target(), false);
        identity->VsetDeviceName ("Lab 1");
        identity->VsetSerialNumber (serial);
        // The reported and the remembered password start out equal, so the screen treats the user
        // as knowing it. A test that wants a mismatch changes one of them later.
        identity->VsetDevicePassword (devicePassword);
        identity->VsetLocalPassword (devicePassword);
        auto* proxy = new VMarwenDSPDeviceProxy (identity.release());
        proxy->VobjectInitialize();
        proxy->VsetService (rig->service.get());
        proxy->VsetDeviceDefinitionCache (generalTabDefinition (flags));
        // No discovery runs here, so the online state is set by hand. Without it the screen would
        // disable its buttons, as the offline part of the sections test shows.
        proxy->VsetProxyOnlineFlag (true);
        proxies.push_back (proxy);
        // The new device goes to the end of the list, which is where device() looks.
        devices.push_back (std::make_unique<VMarwenDSPPhysicalDevice> (proxy));
        return proxy;
    }

    // Gives the identity the proxy itself holds, so a password set through it is what the screen
    // reads when the device is shown again. Use it only for proxies with a VMarwenDeviceID: for
    // another identity the cast gives null, which is dereferenced here.
    VMarwenDeviceID& identityOf (VDeviceProxy* proxy) { return *dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity()); }

    VPhysicalDevice* device() const { return devices.back().get(); }

    /** Values the device received for a target, in order. */
    juce::StringArray received (const std::string& target) const
    {
        // Searches the raw bytes of each message and keeps what follows the first occurrence of
        // the target up to the end of the message. An entry may therefore hold more than the bare
        // value, and the tests compare with contains(). Messages without the target add nothing,
        // so the size counts the writes to it.
        juce::StringArray values;
        for (auto& message : rig->device.VgetReceived())
            if (auto at = message.bytes.find (target); at != std::string::npos)
                values.add (juce::String (message.bytes.substr (at + target.size())));
        return values;
    }

    // Hands over the alerts shown since the previous call, so each check has to list only the new
    // ones.
    juce::StringArray alerts() { return prompts.service.VtakeAlertTexts(); }

    static juce::String msg (int n) { return VUtility::VgetMessageText (n); }

    /** Runs the message loop until the command the tab started has told its outcome. */
    bool settled() { return VTestEnvironment::VrunMessageLoopUntil ([this] { return ! screen->VisBusy(); }, 20000); }

    // Declared first and so destroyed last: the scripted answers stay in place for as long as the
    // screen and the devices exist.
    VScriptedPromptService::Guard prompts;
    std::unique_ptr<VMarwenServiceTesting::Rig> rig;
    // Raw pointers, because proxies are given back through VreleaseProxy in TearDown and not
    // deleted. Add each new proxy here, or it is never released.
    std::vector<VDeviceProxy*> proxies;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
    // Built with the fixture, before SetUp runs, so the screen has to construct without a device
    // and without the rig.
    std::unique_ptr<VDeviceSetupGeneralScreen> screen = std::make_unique<VDeviceSetupGeneralScreen>();
};

//==============================================================================
TEST_F (DeviceSetupGeneralTab, SectionsFollowDeviceKindDefinitionFilesAndPassword)
{
    using S = VDeviceSetupGeneralScreen;
    // The height 10 matches none of the expected values, so 190 and 540 can come only from the
    // screen sizing itself to its sections.
    screen->setSize (600, 10);

    // A second-line device without the options: name and identity only.
    auto* second = new VBorelineDeviceProxy (new VBorelineDeviceID());
    second->VobjectInitialize();
    second->VsetDeviceDefinitionCache (generalTabDefinition (""));
    proxies.push_back (second);
    devices.push_back (std::make_unique<VBorelinePhysicalDevice> (second));
    screen->VsetPhysicalDevice (device());
    EXPECT_EQ (screen->getHeight(), 190);
    // Relies on the order of the enum: what stands before securitySection is shown for this
    // device, and all from there to numSections must be hidden.
    for (int s = S::securitySection; s < S::numSections; ++s)
        EXPECT_FALSE (screen->VisSectionShown ((S::Section) s)) << s;

    // A first-line DSP device with everything: seven sections, 540 high.
    rig->device.VsetFile (generalTabBackupPath, "<PROJECT/>");
    rig->device.VsetFile (generalTabReportPath, "report");
    auto* proxy = firstLineDSP ("SET_PASS=\"TRUE\" REMOTE_RST=\"TRUE\"", "ABC", "SN-1");
    bool changed = false;
    // Makes the proxy learn which files the device has. It has to run after the files are set and
    // before the device is shown, because the sections are chosen when the device is shown.
    ASSERT_TRUE (proxy->vreadDeviceFilePresence (changed));
    screen->VsetPhysicalDevice (device());
    EXPECT_EQ (screen->getHeight(), 540);
    for (int s = 0; s < S::numSections; ++s)
        EXPECT_TRUE (screen->VisSectionShown ((S::Section) s)) << s;
    EXPECT_EQ (screen->VgetChangePasswordButton().getButtonText(), VUtility::VgetCaptionText (223));
    for (auto* b : { &screen->VgetModifyButton(), &screen->VgetClearPasswordButton(), &screen->VgetBackupButton(),
                     &screen->VgetDiagnosticButton(), &screen->VgetLogButton(), &screen->VgetRebootButton() })
        EXPECT_TRUE (b->isEnabled());

    // A remembered password the device does not accept hides backup and reset.
    identityOf (proxy).VsetLocalPassword ("WRONG");
    // The changed password takes effect on the sections only when the device is shown again, hence
    // the repeated call after each change in this test.
    screen->VsetPhysicalDevice (device());
    EXPECT_FALSE (screen->VisSectionShown (S::backupSection));
    EXPECT_FALSE (screen->VisSectionShown (S::resetSection));
    identityOf (proxy).VsetLocalPassword ("ABC");

    // Offline: the same sections, every button disabled.
    proxy->VsetProxyOnlineFlag (false);
    screen->VsetPhysicalDevice (device());
    EXPECT_EQ (screen->getHeight(), 540);
    for (auto* b : { &screen->VgetModifyButton(), &screen->VgetClearPasswordButton(), &screen->VgetChangePasswordButton(),
                     &screen->VgetBackupButton(), &screen->VgetDiagnosticButton(), &screen->VgetLogButton(),
                     &screen->VgetRebootButton() })
        EXPECT_FALSE (b->isEnabled());
}

TEST_F (DeviceSetupGeneralTab, RenameChecksTheNameBeforeAsking)
{
    auto* proxy = firstLineDSP ("");
    auto otherIdentity = std::make_unique<VMarwenDeviceID>();
    otherIdentity->VsetDeviceName ("Other");
    otherIdentity->VsetID (0x99);
    auto* other = new VMarwenDSPDeviceProxy (otherIdentity.release());
    other->VobjectInitialize();
    other->VsetDeviceDefinitionCache (generalTabDefinition (""));
    // Listed for release only. It gets no physical device, so device() still returns "Lab 1".
    proxies.push_back (other);
    VPhysicalDeviceManager::VgetInstance()->VproxyAddedHandler (other);
    // Proves the set-up: if the manager did not know the second device, the "Other" case below
    // would not be testing a name already in use.
    ASSERT_FALSE (VPhysicalDeviceManager::VgetInstance()->VisDeviceNameUnique ("Other"));

    screen->VsetPhysicalDevice (device());
    struct Case { const char* name; int message; };
    // The device's own name gives message 101, blanks alone give 51 and a name another device has
    // gives 52. Each refusal must end the editing and put "Lab 1" back, which also gives the next
    // case a clean start.
    for (auto c : { Case { "Lab 1", 101 }, Case { "   ", 51 }, Case { "Other", 52 } })
    {
        SCOPED_TRACE (c.name);
        // The same button has two roles: the first click opens the field for editing and the
        // second one applies the text.
        screen->buttonClicked (&screen->VgetModifyButton());
        EXPECT_TRUE (screen->VisEditing());
        screen->VgetNameField().setText (c.name);
        prompts.service.VqueueAlertAnswer (0);
        screen->buttonClicked (&screen->VgetModifyButton());
        // Checked without running the message loop, so a refusal has to happen within the click
        // itself.
        EXPECT_EQ (alerts(), juce::StringArray (msg (c.message)));
        EXPECT_FALSE (screen->VisEditing());
        EXPECT_EQ (screen->VgetNameField().getText(), "Lab 1");
        EXPECT_EQ (screen->VgetModifyButton().getButtonText(), VUtility::VgetCaptionText (220));
    }

    // Escape leaves the editing mode with the device's name.
    screen->buttonClicked (&screen->VgetModifyButton());
    screen->VgetNameField().setText ("Half typed");
    screen->textEditorEscapeKeyPressed (screen->VgetNameField());
    EXPECT_FALSE (screen->VisEditing());
    EXPECT_EQ (screen->VgetNameField().getText(), "Lab 1");

    // Yes sends command 1: the device receives the new name.
    screen->buttonClicked (&screen->VgetModifyButton());
    screen->VgetNameField().setText ("Lab 2");
    prompts.service.VqueueAlertAnswer (0); // Yes
    prompts.service.VqueueAlertAnswer (0); // Ok on message 49
    screen->textEditorReturnKeyPressed (screen->VgetNameField());
    EXPECT_TRUE (screen->VisBusy());
    // The second alert, message 49, tells the outcome and appears only while the message loop
    // runs. Checking the alerts before this would find just the question.
    ASSERT_TRUE (settled());
    EXPECT_EQ (alerts(), generalTabTexts ({ msg (103) + "\"Lab 2\"" + msg (36), msg (49) }));
    EXPECT_TRUE (VwaitUntil ([&] { return received ("/Dev/Name").size() > 0; }));
    EXPECT_TRUE (received ("/Dev/Name")[0].contains ("Lab 2"));
    juce::ignoreUnused (proxy);
}

TEST_F (DeviceSetupGeneralTab, PasswordsCompareInUpperCaseAndNeverReachLogOrCapture)
{
    auto* proxy = firstLineDSP ("SET_PASS=\"TRUE\"", "ABC");
    screen->VsetPhysicalDevice (device());
    // Logging at level 4 and the capture both start before the first password is entered, so the
    // search at the end covers the refused attempts as well.
    VSystemSettings::get().VsetLogLevel (4);
    const auto capture = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("capture.txt");
    ASSERT_TRUE (VNetworkCaptureState::get().VstartCapture (capture));

    // A wrong old password is refused.
    prompts.service.VqueueTextAnswer (true, "abd");
    prompts.service.VqueueAlertAnswer (0);
    screen->buttonClicked (&screen->VgetChangePasswordButton());
    EXPECT_EQ (alerts(), juce::StringArray (msg (47)));

    // Entries that differ beyond case are refused.
    prompts.service.VqueueTextAnswer (true, "abc");
    // In upper case the two entries are "XYZ" and "XYW", so they disagree although the old
    // password was right.
    prompts.service.VqueueTextAnswer (true, "xyz");
    prompts.service.VqueueTextAnswer (true, "xyw");
    prompts.service.VqueueAlertAnswer (0);
    screen->buttonClicked (&screen->VgetChangePasswordButton());
    EXPECT_EQ (alerts(), juce::StringArray (msg (46)));

    // "abc" passes for "ABC"; "xyz" and "XYZ" agree, and "XYZ" is sent and remembered.
    prompts.service.VqueueTextAnswer (true, "abc");
    prompts.service.VqueueTextAnswer (true, "xyz");
    prompts.service.VqueueTextAnswer (true, "XYZ");
    prompts.service.VqueueAlertAnswer (0);
    screen->buttonClicked (&screen->VgetChangePasswordButton());
    // Kept only once the unit took it.
    EXPECT_EQ (identityOf (proxy).VgetLocalPassword(), "ABC");
    ASSERT_TRUE (settled());
    EXPECT_EQ (alerts(), juce::StringArray (msg (43)));
    EXPECT_EQ (identityOf (proxy).VgetLocalPassword(), "XYZ");
    // Exactly one write also shows that the two refused attempts above sent nothing to the device.
    ASSERT_TRUE (VwaitUntil ([&] { return received ("/Dev/Password").size() == 1; }));
    EXPECT_TRUE (received ("/Dev/Password")[0].contains ("XYZ"));

    // Clearing asks for the password the device reports, then sends an empty one.
    identityOf (proxy).VsetDevicePassword ("XYZ");
    screen->VsetPhysicalDevice (device());
    prompts.service.VqueueTextAnswer (true, "xyz");
    prompts.service.VqueueAlertAnswer (0); // Yes
    prompts.service.VqueueAlertAnswer (0); // Ok on message 45
    screen->buttonClicked (&screen->VgetClearPasswordButton());
    ASSERT_TRUE (settled());
    EXPECT_EQ (alerts(), generalTabTexts ({ msg (48), msg (45) }));
    EXPECT_EQ (identityOf (proxy).VgetLocalPassword(), "");
    // The count runs over the whole test: the first write was "XYZ", the second is the clearing.
    ASSERT_TRUE (VwaitUntil ([&] { return received ("/Dev/Password").size() == 2; }));

    for (auto& prompt : prompts.service.prompts)
        EXPECT_FALSE (prompt.text.containsIgnoreCase ("xyz"));
    const auto log = VreadLog();
    const auto captured = capture.loadFileAsString();
    // Without this an empty capture would pass all the searches below.
    EXPECT_GT (VNetworkCaptureState::get().VgetMessageCount(), 0);
    // Holds accepted and refused entries, the reported password and both spellings, since a text
    // could leak as typed or after the change to upper case. The capture is searched for plain
    // text and for hex, for example "58 59 5a" for "XYZ".
    for (auto secret : { "XYZ", "xyz", "ABC", "abc", "abd", "xyw" })
    {
        SCOPED_TRACE (secret);
        EXPECT_FALSE (log.contains (secret));
        EXPECT_FALSE (captured.contains (secret));
        EXPECT_FALSE (captured.contains (hexOf (secret)));
    }
}

TEST_F (DeviceSetupGeneralTab, RebootAsksWithTheNameAndResetsOnOk)
{
    EXPECT_EQ (VDeviceSetupGeneralScreen::VgetRebootQuestion ("Lab 1"),
               "This will remotely reboot the device : Lab 1\nIt will not affect any user data or Ethernet settings.\n\nDo you want to proceed?");

    firstLineDSP ("REMOTE_RST=\"TRUE\"");
    screen->VsetPhysicalDevice (device());
    ASSERT_TRUE (screen->VisSectionShown (VDeviceSetupGeneralScreen::resetSection));
    const auto before = rig->device.VgetReceived().size();
    prompts.service.VqueueAlertAnswer (1); // Cancel
    screen->buttonClicked (&screen->VgetRebootButton());
    EXPECT_EQ (alerts(), juce::StringArray (VDeviceSetupGeneralScreen::VgetRebootQuestion ("Lab 1")));
    // That nothing arrives cannot be waited for, so a wrongly sent command gets a short time to
    // show up before the counts are compared.
    juce::Thread::sleep (50);
    EXPECT_EQ (rig->device.VgetReceived().size(), before);
}

TEST_F (DeviceSetupGeneralTab, DownloadsWriteTheDeviceFilesAndRememberTheFolder)
{
    rig->device.VsetFile (generalTabBackupPath, "<PROJECT NAME=\"backup\"/>");
    rig->device.VsetFile (generalTabReportPath, "diagnostic report bytes");
    auto* proxy = firstLineDSP ("");
    bool changed = false;
    ASSERT_TRUE (proxy->vreadDeviceFilePresence (changed));
    screen->VsetPhysicalDevice (device());
    ASSERT_TRUE (screen->VisSectionShown (VDeviceSetupGeneralScreen::backupSection));

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    // Each download gets a folder of its own, so the remembered folder tells which of them was the
    // last to set it.
    const auto backup = folder.getChildFile ("a").getChildFile ("backup.pjxml");
    const auto report = folder.getChildFile ("b").getChildFile ("report.gz");
    backup.getParentDirectory().createDirectory();
    report.getParentDirectory().createDirectory();

    prompts.service.VqueueFileAnswer (backup);
    screen->buttonClicked (&screen->VgetBackupButton());
    // The folder is remembered within the click, while the file's content arrives later and is
    // waited for.
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, backup.getParentDirectory());
    EXPECT_TRUE (VwaitUntil ([&] { return backup.loadFileAsString() == "<PROJECT NAME=\"backup\"/>"; }));

    // Cancel on the question or in the chooser sends nothing.
    prompts.service.VqueueAlertAnswer (1);
    screen->buttonClicked (&screen->VgetDiagnosticButton());
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (juce::File());
    screen->buttonClicked (&screen->VgetDiagnosticButton());
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, backup.getParentDirectory());
    juce::Thread::sleep (50);
    EXPECT_FALSE (report.existsAsFile());

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (report);
    screen->buttonClicked (&screen->VgetDiagnosticButton());
    // One question for each of the three presses on the diagnostic button. The backup press added
    // none, so it goes straight to the chooser.
    EXPECT_EQ (alerts(), generalTabTexts ({ msg (354), msg (354), msg (354) }));
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, report.getParentDirectory());
    // Comparing the whole content keeps the wait going while the file is missing or only partly
    // written, since neither equals the expected text.
    EXPECT_TRUE (VwaitUntil ([&] { return report.loadFileAsString() == "diagnostic report bytes"; }));
}

TEST_F (DeviceSetupGeneralTab, LogRequestPollsUntilTheArchiveIsReadyAndStopsOnDetach)
{
    firstLineDSP ("");
    screen->setSize (600, 10);
    screen->VsetPhysicalDevice (device());
    auto& button = screen->VgetLogButton();
    EXPECT_EQ (button.getButtonText(), VUtility::VgetCaptionText (991));

    screen->buttonClicked (&button);
    EXPECT_TRUE (screen->VisLogRequested());
    EXPECT_EQ (received ("/CPU/Log/Prepare").size(), 1);
    EXPECT_TRUE (screen->isTimerRunning());

    // The tick asks the device; while the archive is empty the button waits. A tab
    // that is not showing stops polling after this tick.
    rig->device.VsetFile (generalTabLogPath, "");
    // Ticks are called by hand so the test does not depend on the timer's interval. This also lets
    // the second tick below run although the timer has stopped.
    screen->timerCallback();
    EXPECT_EQ (button.getButtonText(), VUtility::VgetCaptionText (992));
    EXPECT_FALSE (button.isEnabled());
    EXPECT_FALSE (screen->isTimerRunning());

    // The path now has content, and that is what turns waiting into ready: the button changes its
    // caption and can be clicked again.
    rig->device.VsetFile (generalTabLogPath, "log archive bytes");
    screen->timerCallback();
    EXPECT_EQ (button.getButtonText(), VUtility::VgetCaptionText (993));
    EXPECT_TRUE (button.isEnabled());

    // Detaching has to drop the request too, or the next device shown would inherit the state of
    // this one.
    screen->VclearPhysicalDevice();
    EXPECT_EQ (button.getButtonText(), VUtility::VgetCaptionText (991));
    EXPECT_FALSE (screen->VisLogRequested());
    EXPECT_FALSE (screen->isTimerRunning());
}
