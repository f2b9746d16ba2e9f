// The USB firmware recovery dialog over a second-line physical device whose proxy the
// test drives, and the remote device dialog against the simulated first-line device.
#include "../../devices/VMarwenServiceRig.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/dialogs/VConsoleWanDeviceDialog.h"
#include "ui/dialogs/VConsoleWanDeviceScreen.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
struct RecoveryResultCatcher : VModalDialogResultListener
{
    ~RecoveryResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

void clickRecoveryButton (juce::Button& button)
{
    button.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
}

juce::String recoveryBoundsText (const juce::Component& component)
{
    return component.getBounds().toString();
}
} // namespace

class RecoveryDialogs : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        VdeleteAllDialogs();
        VProxyProcessorPool::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    /** Sends a firmware letter the way a USB procedure does and lets it arrive. */
    void report (int letter, const juce::String& status, double fraction)
    {
        proxy.VsetUSBStatus (status, fraction);
        proxy.VsendProxyActionMessage (letter);
        VTestEnvironment::VrunMessageLoop (30);
    }

    juce::StringArray promptTexts() const
    {
        juce::StringArray texts;
        for (auto& prompt : prompts.service.prompts)
            texts.add (prompt.text);
        return texts;
    }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    RecoveryResultCatcher catcher;
    VBorelineDeviceProxy proxy { new VBorelineDeviceID() };
    VBorelinePhysicalDevice device { &proxy };
};

//==============================================================================
// Titles and success texts of the component kinds.
TEST_F (RecoveryDialogs, ComponentKindsNameTheirTitleAndSuccess)
{
    struct Case { int kind; juce::String title, success; };
    const Case cases[] = {
        { 0, VUtility::VgetCaptionText (678), VUtility::VgetMessageText (255) },
        { 2, "Marwen Main Board " + VUtility::VgetCaptionText (975), "Marwen Main Board " + VUtility::VgetMessageText (319) },
        { 3, "Marwen CPU Board " + VUtility::VgetCaptionText (678), VUtility::VgetMessageText (320) },
        { 6, "Booting recovery mode", "Recovery boot " + VUtility::VgetMessageText (332) },
        { 13, "Tovil Amp " + VUtility::VgetCaptionText (975), "Tovil Amp " + VUtility::VgetMessageText (319) },
        { 14, "Unknown component", "Unknown Component " + VUtility::VgetMessageText (334) },
        { -1, "Unknown component", "Unknown Component " + VUtility::VgetMessageText (334) },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (VConsoleDeviceUSBUpgradeDialog::VgetComponentTitle (c.kind), c.title) << c.kind;
        EXPECT_EQ (VConsoleDeviceUSBUpgradeDialog::VgetSuccessMessage (c.kind), c.success) << c.kind;
    }
    EXPECT_TRUE (VUtility::VgetMessageText (319).startsWith ("USB firmware upgrade successful."));
    EXPECT_TRUE (VUtility::VgetMessageText (334).startsWith ("Successful. Device will start diagnostic test"));

    auto* dialog = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 500);
    EXPECT_EQ (dialog->getHeight(), 250);
    EXPECT_EQ (recoveryBoundsText (dialog->VgetButton()), "213 206 70 30");
    EXPECT_EQ (recoveryBoundsText (dialog->VgetProgressBar()), "70 95 356 20");
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (79));
}

// A bound dialog follows the transfer: "Cancel" from the binding (even after the end)
// until a notification that ends it, then the kind's outcome in an information box.
TEST_F (RecoveryDialogs, NotificationsShowProgressAndTheOutcome)
{
    proxy.VsetUSBStatus ("done earlier", 1.0);
    auto* dialog = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
    dialog->VsetUpgradeTarget (&device, 3);
    EXPECT_TRUE (device.VisDeviceStatusListener (dialog));
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (80));
    EXPECT_EQ (dialog->VgetStatusLabel().getText(), "done earlier");
    EXPECT_EQ (dialog->VgetTitleLabel().getText(), "Marwen CPU Board " + VUtility::VgetCaptionText (678));

    report (VProxyAction::usbStatus, "Erasing", 0.25);
    EXPECT_EQ (dialog->VgetStatusLabel().getText(), "Erasing");
    EXPECT_DOUBLE_EQ (dialog->VgetProgress(), 0.25);
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (80));
    EXPECT_TRUE (prompts.service.prompts.empty());

    prompts.service.VqueueAlertAnswer (0);
    report (VProxyAction::usbFinished, "Finished", 1.0);
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (79));
    EXPECT_EQ (promptTexts(), juce::StringArray { VUtility::VgetMessageText (320) });

    // Kind 0 reports its own success; a failure gives message 256 whatever the kind.
    dialog->VsetUpgradeTarget (&device, 0);
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (80));
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    report (VProxyAction::usbFinished, {}, 1.0);
    report (VProxyAction::usbFailed, "Failed", 0.5);
    const juce::String outcomes[] = { VUtility::VgetMessageText (320), VUtility::VgetMessageText (255),
                                      VUtility::VgetMessageText (256) };
    EXPECT_EQ (promptTexts(), juce::StringArray (outcomes, 3));
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (79));

    // Another device's notifications are not this dialog's.
    VBorelineDeviceProxy otherProxy (new VBorelineDeviceID());
    VBorelinePhysicalDevice other (&otherProxy);
    dialog->VphysicalDeviceFirmwareStatus (&other, true, false);
    EXPECT_EQ (prompts.service.prompts.size(), 3u);
}

// A physical device without a second-line proxy shows nothing of a transfer.
TEST_F (RecoveryDialogs, DeviceWithoutSecondLineProxyShowsNoProgress)
{
    VBorelinePhysicalDevice bare (nullptr);
    auto* dialog = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
    proxy.VsetUSBStatus ("Loading", 0.5);
    dialog->VsetUpgradeTarget (&device, 2);
    EXPECT_DOUBLE_EQ (dialog->VgetProgress(), 0.5);
    dialog->VsetUpgradeTarget (&bare, 2);
    EXPECT_FALSE (device.VisDeviceStatusListener (dialog));
    EXPECT_TRUE (bare.VisDeviceStatusListener (dialog));
    EXPECT_DOUBLE_EQ (dialog->VgetProgress(), 0.0);
    EXPECT_TRUE (dialog->VgetStatusLabel().getText().isEmpty());
    dialog->VsetUpgradeTarget (nullptr, 2);
    EXPECT_FALSE (bare.VisDeviceStatusListener (dialog));
}

// The button during a load asks first: Cancel keeps load and dialog, Ok asks the
// device to abort and keeps the dialog; after the end it closes with 0 and leaves the
// device's listeners.
TEST_F (RecoveryDialogs, ButtonAsksDuringALoadAndClosesAfterIt)
{
    auto* dialog = VConsoleDeviceUSBUpgradeDialog::VgetInstance();
    dialog->VsetUpgradeTarget (&device, 4);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (681), true, false, VConsoleDeviceUSBUpgradeDialog::dialogID);
    proxy.VsetUSBLoading (true);

    prompts.service.VqueueAlertAnswer (1);
    clickRecoveryButton (dialog->VgetButton());
    EXPECT_FALSE (proxy.VisUSBAbortRequested());
    prompts.service.VqueueAlertAnswer (0);
    clickRecoveryButton (dialog->VgetButton());
    EXPECT_TRUE (proxy.VisUSBAbortRequested());
    EXPECT_EQ (promptTexts(), juce::StringArray (VUtility::VgetMessageText (246), VUtility::VgetMessageText (246)));
    EXPECT_TRUE (catcher.results.empty());
    EXPECT_TRUE (device.VisDeviceStatusListener (dialog));

    // The aborted load ends as a failure.
    proxy.VsetUSBLoading (false);
    prompts.service.VqueueAlertAnswer (0);
    report (VProxyAction::usbFailed, "Aborted", 0.4);
    EXPECT_EQ (dialog->VgetButton().getButtonText(), VUtility::VgetCaptionText (79));
    clickRecoveryButton (dialog->VgetButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { VConsoleDeviceUSBUpgradeDialog::dialogID, 0 } }));
    EXPECT_FALSE (device.VisDeviceStatusListener (dialog));
    EXPECT_EQ (dialog->VgetTarget(), nullptr);

    // A device that goes while the question is up is not asked to abort afterwards.
    {
        auto shortLived = std::make_unique<VBorelinePhysicalDevice> (&proxy);
        dialog->VsetUpgradeTarget (shortLived.get(), 4);
        proxy.VsetUSBLoading (true);
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.whileNextAlertIsShown = [&shortLived] { shortLived.reset(); };
        clickRecoveryButton (dialog->VgetButton());
        EXPECT_EQ (shortLived, nullptr);
        EXPECT_EQ (dialog->VgetTarget(), nullptr);
        proxy.VsetUSBLoading (false);
    }

    // A device that goes while bound is forgotten, and the dialog's end leaves no
    // listener behind.
    {
        VBorelinePhysicalDevice shortLived (&proxy);
        dialog->VsetUpgradeTarget (&shortLived, 4);
    }
    EXPECT_EQ (dialog->VgetTarget(), nullptr);
    dialog->VsetUpgradeTarget (&device, 4);
    VConsoleDeviceUSBUpgradeDialog::VdeleteInstance();
    EXPECT_FALSE (device.VisDeviceStatusListener (dialog));
}

//==============================================================================
using namespace VMarwenServiceTesting;

class RemoteDeviceDialog : public RecoveryDialogs
{
protected:
    void SetUp() override
    {
        RecoveryDialogs::SetUp();
        rig = std::make_unique<Rig> (0, "127.0.0.2", true);
        ASSERT_TRUE (rig->listening);
        dialog = VConsoleWanDeviceDialog::VgetInstance();
        screen().VsetService (rig->service.get());
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (929), true, false, VConsoleWanDeviceDialog::dialogID);
    }

    void TearDown() override
    {
        VdeleteAllDialogs();
        // Workers still running a query finish before the service goes.
        VProxyProcessorPool::VdeleteInstance();
        rig.reset();
        RecoveryDialogs::TearDown();
    }

    VConsoleWanDeviceScreen& screen() { return dialog->VgetScreen(); }

    void search (const juce::String& address)
    {
        screen().VgetAddressField().setText (address, juce::dontSendNotification);
        clickRecoveryButton (screen().VgetSearchButton());
    }

    bool waitForStatus (int message)
    {
        return VTestEnvironment::VrunMessageLoopUntil (
            [&] { return screen().VgetStatusLabel().getText() == VUtility::VgetMessageText (message); }, 30000);
    }

    std::unique_ptr<Rig> rig;
    VConsoleWanDeviceDialog* dialog = nullptr;
};

TEST_F (RemoteDeviceDialog, LayoutAndAnInvalidAddress)
{
    EXPECT_EQ (recoveryBoundsText (screen()), "0 0 596 276");
    EXPECT_EQ (screen().VgetConnectButton().getPosition().toString(), "198, 241");
    EXPECT_EQ (screen().VgetCancelButton().getPosition().toString(), "328, 241");
    EXPECT_EQ (screen().VgetStatusLabel().getText(), "Please enter the IP address of remote device.");
    EXPECT_FALSE (screen().VgetConnectButton().isEnabled());

    prompts.service.VqueueAlertAnswer (0);
    search ("1.2.3.300");
    EXPECT_EQ (promptTexts(), juce::StringArray { VUtility::VgetMessageText (394) + VUtility::VgetMessageText (235) });
    EXPECT_TRUE (screen().VgetAddressField().getText().isEmpty());
    EXPECT_TRUE (screen().VgetSearchButton().isEnabled());
    EXPECT_EQ (screen().VgetProxy(), nullptr);
    EXPECT_TRUE (rig->received ("DevInfo").empty());
}

// A search finds the device; Connect queries it again under its MAC and ends with 0;
// reopening shows an empty form.
TEST_F (RemoteDeviceDialog, SearchShowsTheDeviceAndConnectQueriesItUnderItsMac)
{
    search ("127.0.0.2");
    ASSERT_TRUE (waitForStatus (454));
    EXPECT_EQ (rig->received ("DevInfo").size(), 1u);
    EXPECT_TRUE (rig->received ("DevInfo")[0].wan);
    EXPECT_EQ (screen().VgetMacValue().getText(), "00-11-22-33-44-55");
    EXPECT_EQ (screen().VgetNameValue().getText(), "Test Device");
    EXPECT_EQ (screen().VgetModelValue().getText(), "Test Model");
    EXPECT_TRUE (screen().VgetConnectButton().isEnabled());
    EXPECT_TRUE (screen().VgetSearchButton().isEnabled());
    EXPECT_FALSE (screen().VgetProxy()->VisProxyOnline());

    clickRecoveryButton (screen().VgetConnectButton());
    ASSERT_NE (screen().VgetProxy(), nullptr);
    EXPECT_EQ (screen().VgetProxy()->VgetDeviceID(), 0x001122334455ull);
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return rig->received ("DevInfo").size() == 2; }, 5000));
    EXPECT_TRUE (rig->recorder.waitFor ("info"));
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { VConsoleWanDeviceDialog::dialogID, 0 } }));

    VConsoleWanDeviceDialog::VresetScreen();
    EXPECT_TRUE (screen().VgetMacValue().getText().isEmpty());
    EXPECT_TRUE (screen().VgetAddressField().getText().isEmpty());
    EXPECT_FALSE (screen().VgetConnectButton().isEnabled());
    EXPECT_TRUE (screen().VgetSearchButton().isEnabled());
}

// A silent device: message 455 and no Connect. Cancel ends with -1 and keeps the proxy.
TEST_F (RemoteDeviceDialog, SilentDeviceIsNotFoundAndCancelKeepsTheProxy)
{
    rig->device.VsetResponse ("DevInfo", { Device::Action::silent, {}, 0, 0 });
    const int unanswered = rig->device.VgetUnansweredCount();
    search ("127.0.0.2");
    // The query ends by its idle limit: the clock moves once the device has left it unanswered.
    std::atomic<bool> shown { false };
    std::thread mover ([&] { rig->moveClockUntil ([&] { return shown.load(); }, unanswered); });
    const bool notFound = waitForStatus (455);
    shown = true;
    mover.join();
    ASSERT_TRUE (notFound);
    EXPECT_FALSE (screen().VgetConnectButton().isEnabled());
    EXPECT_TRUE (screen().VgetSearchButton().isEnabled());
    EXPECT_EQ (screen().VgetDeviceID(), 0u);
    EXPECT_TRUE (screen().VgetMacValue().getText().isEmpty());

    // Connect without a device does nothing.
    screen().VgetConnectButton().setEnabled (true);
    clickRecoveryButton (screen().VgetConnectButton());
    EXPECT_TRUE (catcher.results.empty());

    auto* kept = screen().VgetProxy();
    clickRecoveryButton (screen().VgetCancelButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { VConsoleWanDeviceDialog::dialogID, -1 } }));
    EXPECT_EQ (screen().VgetProxy(), kept);
}

// A second search while the first query still runs: the first proxy is handed to the
// deferred deletion and only the second one's answer reaches the screen.
TEST_F (RemoteDeviceDialog, SecondSearchReplacesARunningQuery)
{
    rig->device.VqueueResponse ("DevInfo", { Device::Action::builtin, {}, 200, 0 });
    search ("127.0.0.2");
    auto* first = screen().VgetProxy();
    EXPECT_FALSE (screen().VgetSearchButton().isEnabled());
    // The button is off while a query runs; the handler is reached directly.
    screen().VgetAddressField().setText ("127.0.0.2", juce::dontSendNotification);
    screen().buttonClicked (&screen().VgetSearchButton());
    // The first proxy is still held by its worker, so the new one cannot take its place.
    EXPECT_NE (screen().VgetProxy(), first);
    ASSERT_TRUE (waitForStatus (454));
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return rig->received ("DevInfo").size() == 2; }, 5000));
    // Let the first worker end with its proxy, then check the screen kept its own.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return VProxyProcessorPool::VgetInstance()->VgetActiveCount() == 0; }, 5000));
    EXPECT_EQ (screen().VgetMacValue().getText(), "00-11-22-33-44-55");
}
