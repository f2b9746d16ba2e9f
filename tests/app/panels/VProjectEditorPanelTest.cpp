// The project editor panel: the going-online sequence (save question, preparation,
// go-online dialog, download, monitoring the loading devices, progress), going
// offline, the preset selector, the tile buttons and the project's layout.
#include "app/panels/VProjectEditorPanel.h"

#include "app/panels/VNetworkViewTestDevices.h"
#include "core/VSystemSettings.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/containers/VContainerTestDoubles.h"
#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VProjectTitleBar.h"

#include <gtest/gtest.h>

namespace
{
/** A project panel whose compile and download are scripted: what the preparation
    reports, and which physical devices the download says now load. */
class ScriptedProjectPanel : public VProjectEditorPanel
{
public:
    // A false result does not end the sequence by itself: the tests expect the go-online dialog to
    // open after a failure with status 1, and the return to design mode after one with status 2.
    bool prepareResult = true;
    int prepareStatus = 0;
    juce::String prepareError;
    bool downloadResult = true;
    // Plain pointers to devices that the test's DeviceSet owns. An entry may be null, and one test
    // puts a null in to check that the monitoring copes with it.
    juce::Array<VPhysicalDeviceFace*> loadingDevices;
    // One log for the whole sequence. SavingOwner writes its "save" into this same vector, so a
    // single comparison proves the order of saving, preparing and downloading.
    std::vector<std::string> steps;
    bool failReadBack = false;

protected:
    bool vprepareProject (juce::String& errorText, int& status) override
    {
        steps.push_back ("prepare");
        errorText = prepareError;
        status = prepareStatus;
        return prepareResult;
    }
    bool vdownloadProject (juce::Array<VPhysicalDeviceFace*>& devices, juce::String& errorText) override
    {
        steps.push_back ("download");
        // Replaces whatever the panel passed in, so the devices to be monitored are exactly the
        // scripted ones.
        devices = loadingDevices;
        // Filled in even when the download succeeds. The panel is expected to show it only when
        // the result is false.
        errorText = "download refused";
        return downloadResult;
    }
};

/** Stands for the main component: saving clears the project's modified flag. */
class SavingOwner : public VPanelListener
{
public:
    // Both arguments are kept as references. The log is a member of the panel, so the panel has to
    // be built before this object, and no save may be reported once the panel is gone.
    explicit SavingOwner (VProjectContainer& shown, std::vector<std::string>& log) : project (shown), steps (log) {}

    void VpanelSaveHandler (juce::Component*) override
    {
        steps.push_back ("save");
        project.VsetModifiedWithChildren (false);
    }
    void VpanelCloseHandler (juce::Component*) override {}
    void VpanelActivatedHandler (juce::Component*) override {}
    void VpresetChangedHandler (int) override {}

    VProjectContainer& project;
    std::vector<std::string>& steps;
};

/** A child container that opens in a child editor panel with a plain test editor. */
class ChildTestContainer : public VNamedContainer
{
public:
    bool VcreateObjectEditor (VBaseObject*, int& type, juce::Array<VBaseObject*>& editors) override
    {
        type = 0;
        editors.add (static_cast<VComponent*> (new VWithTestViews<VBaseEditor> (this)));
        return true;
    }
};

/** A device that is online and cannot read its run-time values back. */
class FailingReadBackDevice : public V3rdPartyDevice
{
public:
    // Online without any proxy behind it, so the read-back can be tried without setting up a
    // connection.
    bool VisDeviceOnline() override { return true; }
    bool VregenerateCurrentValueLists (int32_t& attention, juce::String& text) override
    {
        attention = 2;
        // The text is appended, not assigned, so anything the caller had already put there stays
        // in front of it.
        text << "Hall cannot read back";
        return false;
    }
};

/** A DSP device that refuses every preset recall, online and in the design. */
class RefusingDSPDevice : public V3rdPartyDevice,
                          public VDSPBaseDevice
{
public:
    using V3rdPartyDevice::VisThirdPartyControlNameFree;
    using V3rdPartyDevice::VgetThirdPartyControlIDCounter;
    using V3rdPartyDevice::VaddThirdPartyControlConfig;
    using V3rdPartyDevice::VremoveThirdPartyControlConfig;
    bool VisDSPDevice() override { return true; }
    // The counter shows that a recall really reached the device and was refused there, as opposed
    // to being dropped before it got this far.
    bool VapplyPreset (bool, int32_t) override { ++recalls; return false; }
    int recalls = 0;

    // From here on the overrides give fixed answers without any effect. No test in this file
    // checks them.
    bool VexportSchematic (const juce::File&) override { return false; }
    bool VimportSchematic (const juce::File&, juce::String&) override { return false; }
    juce::String VgetModuleName (uint16_t) override { return {}; }
    juce::String VgetModuleParameterName (uint16_t, int32_t) override { return {}; }
    void VobtainModuleParameterRange (uint16_t, int32_t, double&, double&, int32_t&, int32_t&, juce::String&) override {}
    bool VhasPreset (int32_t) override { return false; }
    bool VhasModule3rdPartyConfig() override { return false; }
    bool VsetCurrentValueToPreset (int32_t) override { return false; }
    bool VcopyPreset (int32_t, int32_t) override { return true; }
    bool VremovePreset (int32_t) override { return true; }
    // An override hides every base overload of the same name. The using declarations at the top of
    // the class keep those of V3rdPartyDevice visible for this name and for the three other
    // control functions listed there.
    bool VisThirdPartyControlNameFree (const juce::String&) override { return true; }
    void VcountThirdPartyControlIDs (int32_t&) override {}
    void VrebuildThirdPartyControlNames() override {}
    void VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>&, int32_t&) override {}
    void VcollectPresetValues (juce::Array<VDSPValue*>&, int32_t) override {}
    VUnique32BitID* VgetThirdPartyControlIDCounter() override { return nullptr; }
    bool VaddThirdPartyControlConfig (uint16_t, int64_t, VDSP3rdPartyControlConfigEntry*) override { return false; }
    bool VremoveThirdPartyControlConfig (uint16_t, int64_t) override { return false; }
};

// Expected texts are looked up by number, so the tests check which message is shown without
// repeating its wording.
juce::String message (int number)  { return VUtility::VgetMessageText (number); }

// Each test gets a fresh project with two presets, shown in a scripted panel, while prompts and
// dialogs are answered from a script. Going online takes three stages: the title button starts a
// timer, the timer step saves, prepares and opens the dialog, and the dialog's OK starts the
// download and the monitoring.
class ProjectEditorPanelTest : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        VbuildSharedDrawingResources();
        project.reset (dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (project, nullptr);
        // Presets 0 and 2 leave a gap at 1. The selector's item IDs are one higher than the preset
        // numbers, so items 1 and 3 stand for these presets and item 2 must stay absent.
        ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (0, "Day", false));
        ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (2, "Night", false));
        // Starts every test from an unmodified project, so the save question comes up only where a
        // test marks the project as modified.
        project->VsetModifiedWithChildren (false);

        panel = std::make_unique<ScriptedProjectPanel>();
        // Needs the panel to exist already, because it takes a reference to the panel's step log.
        owner = std::make_unique<SavingOwner> (*project, panel->steps);
        panel->VaddPanelListener (owner.get());
        panel->VsetEditor (new VProjectEditor (project.get()));
        panel->setBounds (0, 0, 804, 632);
    }

    void TearDown() override
    {
        // The panel goes first because it can still be listening to the devices, and its editor
        // holds a plain pointer to the project. Destroying either of them earlier would leave the
        // panel with dangling pointers.
        panel.reset();
        devices.clear();
        project.reset();
        VdeleteAllDialogs();
        // The manager is a single shared instance, so its periodic reading flag would otherwise
        // carry over into the next test.
        VDSPProxyManager::VdeleteInstance();
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    VProjectTitleBar& bar() { return *panel->VgetProjectTitleBar(); }
    /** The project title bar keeps its tile buttons itself. */
    bool shown (int buttonId) { return bar().VgetOwnButton (buttonId) != nullptr && bar().VgetOwnButton (buttonId)->isVisible(); }

    /** Button 12, then the 200 ms step. */
    void startGoingOnline()
    {
        panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
        // A failing ASSERT leaves only this helper, not the test that called it. Tests that build
        // on the resulting state therefore assert it again themselves.
        ASSERT_TRUE (panel->VisOnline());
        ASSERT_TRUE (panel->isTimerRunning());
        // The step is run by hand, so the test does not wait for the real timer.
        panel->timerCallback();
    }

    /** Online with the go-online dialog answered OK. */
    void goOnlineThroughDialog()
    {
        startGoingOnline();
        ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
        // Result 0 is the OK answer. The tests pass -1 to cancel.
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
    }

    // Compares only the beginning, because some prompts append a device name or an error text to
    // the numbered message.
    bool promptShown (int number) const
    {
        for (const auto& prompt : prompts.service.prompts)
            if (prompt.text.startsWith (message (number)))
                return true;
        return false;
    }

    // The two guards are declared before the panel and so are destroyed after it. The scripted
    // services stay in place for as long as the panel could ask something.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<ScriptedProjectPanel> panel;
    std::unique_ptr<SavingOwner> owner;
    VNetworkViewTesting::DeviceSet devices;
};

//==============================================================================
TEST_F (ProjectEditorPanelTest, UnsavedChangesAreSavedBeforeTheCompileAndTheDialogOpens)
{
    project->VsetModified (true);
    // Answers are queued before the action, because the prompt is answered while the action is
    // still running. The number is the index of the button.
    prompts.service.VqueueAlertAnswer (0); // Yes
    startGoingOnline();

    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, message (469));
    EXPECT_EQ (panel->steps, (std::vector<std::string> { "save", "prepare" }));
    EXPECT_FALSE (panel->isTimerRunning()) << "the step runs once";
    // The cover stays up behind the open dialog. It goes away when the dialog is cancelled or when
    // the loading ends.
    EXPECT_TRUE (panel->VisCoverShown());

    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].title, "Load Design to Device(s)");
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 1);
    // While the dialog is open the panel has to be registered for its result. The cancel test
    // checks the other half, that the registration is gone afterwards.
    EXPECT_TRUE (VisModalDialogResultListener (panel.get()));
}

TEST_F (ProjectEditorPanelTest, CancellingTheSaveQuestionReturnsToDesignWithoutTheRuntimeQuestion)
{
    project->VsetModified (true);
    prompts.service.VqueueAlertAnswer (1); // Cancel
    // The question belongs to the timer step and not to the button: the helper has already
    // asserted that the panel is online before the step runs, and the cancelled step then takes it
    // back.
    startGoingOnline();

    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_TRUE (panel->steps.empty()) << "nothing compiled, nothing saved";
    EXPECT_EQ (prompts.service.prompts.size(), 1u) << "message 173 is not asked";
    EXPECT_TRUE (dialogs.launcher.launches.empty());
}

TEST_F (ProjectEditorPanelTest, OnlyAPreparationFailingWithStatusTwoEndsTheSequence)
{
    // Both cases let the preparation fail. Status 2 shows message 8 followed by the error and goes
    // back to design mode, while status 1 opens the dialog without any prompt.
    struct Case { int status; bool opensDialog; };
    for (const Case c : { Case { 2, false }, Case { 1, true } })
    {
        SCOPED_TRACE (c.status);
        // Both cases share one fixture, and the scripted services keep collecting. Without
        // clearing them the counts below would include the previous case.
        dialogs.launcher.launches.clear();
        prompts.service.prompts.clear();
        panel->prepareResult = false;
        panel->prepareStatus = c.status;
        panel->prepareError = "Device Hall does not compile";
        if (! c.opensDialog)
            prompts.service.VqueueAlertAnswer (0);
        startGoingOnline();

        EXPECT_EQ (dialogs.launcher.launches.size(), c.opensDialog ? 1u : 0u);
        EXPECT_EQ (panel->VisOnline(), c.opensDialog);
        EXPECT_EQ (panel->VisCoverShown(), c.opensDialog);
        if (! c.opensDialog)
        {
            ASSERT_EQ (prompts.service.prompts.size(), 1u);
            EXPECT_EQ (prompts.service.prompts[0].text, message (8) + "Device Hall does not compile");
        }
        else
        {
            EXPECT_TRUE (prompts.service.prompts.empty());
            // Cancels the open dialog, so that the panel is offline again and nothing stays open
            // when the case ends.
            ASSERT_TRUE (dialogs.launcher.VcloseDialog (-1));
        }
    }
}

TEST_F (ProjectEditorPanelTest, CancellingOrClosingTheDialogStartsNoDownload)
{
    for (const bool closeButton : { false, true })
    {
        SCOPED_TRACE (closeButton);
        // The second round uses the same panel, so its log would otherwise still hold the
        // "prepare" of the first.
        panel->steps.clear();
        startGoingOnline();
        ASSERT_TRUE (closeButton ? dialogs.launcher.VpressCloseButton() : dialogs.launcher.VcloseDialog (-1));

        EXPECT_EQ (panel->steps, (std::vector<std::string> { "prepare" }));
        EXPECT_FALSE (panel->VisOnline());
        EXPECT_FALSE (panel->VisCoverShown());
        EXPECT_FALSE (VisModalDialogResultListener (panel.get()));
        // Nothing has been downloaded at this point, so leaving must not ask about run-time values
        // either.
        EXPECT_TRUE (prompts.service.prompts.empty());
    }
}

TEST_F (ProjectEditorPanelTest, DevicesReadyAtOnceEndTheLoadingAndStartPeriodicReading)
{
    auto* ready = devices.plain (0x101, true);
    // Sync state 1 is how these tests mark a device as ready. It is set before the download, so no
    // later change will arrive and the panel has to notice by itself that there is nothing to wait
    // for.
    ready->VgetDeviceProxy()->VsetSyncState (1);
    panel->loadingDevices = { ready, nullptr };
    goOnlineThroughDialog();

    EXPECT_EQ (panel->steps, (std::vector<std::string> { "prepare", "download" }));
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_FALSE (panel->VisMonitoring());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_TRUE (panel->VgetMonitoredDevices().isEmpty());
    EXPECT_EQ (panel->VgetEditor()->VgetOnlineMode(), 1);
    ASSERT_NE (VDSPProxyManager::VfindInstance(), nullptr);
    // Periodic reading is expected to be on once the loading is over, without a further action by
    // the user.
    EXPECT_TRUE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    // Going online recalls no preset, so the selector has to fall back to its "no preset" item.
    EXPECT_EQ (bar().VgetPresetComboBox().getSelectedId(), VProjectTitleBar::noPresetItemID);
    EXPECT_EQ (bar().VgetPresetComboBox().getText(), VUtility::VgetCaptionText (317));
}

TEST_F (ProjectEditorPanelTest, AFailedDownloadReturnsToDesignMode)
{
    panel->downloadResult = false;
    prompts.service.VqueueAlertAnswer (0);
    goOnlineThroughDialog();

    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_EQ (panel->VgetEditor()->VgetOnlineMode(), 0);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    // The download's error is shown as it is, whereas a preparation error is put after message 8.
    EXPECT_EQ (prompts.service.prompts[0].text, "download refused");
}

TEST_F (ProjectEditorPanelTest, ProgressAveragesTheLoadingDevicesAndADeviceThatGoesStopsHoldingUpTheEnd)
{
    auto* finished = devices.plain (0x101, true);
    auto* loading = devices.plain (0x102, true);
    finished->VgetDeviceProxy()->VsetSyncState (1);
    auto* loadingProxy = loading->VgetDeviceProxy();
    loadingProxy->VsetLoading (true);
    loadingProxy->VupdateProgress (false, "Loading", 0.4);
    panel->loadingDevices = { finished, loading };
    goOnlineThroughDialog();

    ASSERT_TRUE (panel->VisMonitoring());
    EXPECT_TRUE (panel->VisCoverShown());
    // The progress was reported before the panel started to listen, so the handler is called by
    // hand to make it work out the average.
    panel->VphysicalDeviceFlagsChanged (loading);
    // The ready device counts as 1.0 and the loading one as 0.4, which gives (1.0 + 0.4) / 2 =
    // 0.7.
    EXPECT_NEAR (panel->VgetProgress(), 0.7, 1e-9);

    // A status change of a device still loading ends nothing.
    panel->VphysicalDeviceSyncStateChanged (finished, 1);
    EXPECT_TRUE (panel->VisMonitoring());

    // The device that was not ready goes away: the rest are ready, so loading ends.
    devices.devices.erase (devices.devices.begin() + 1);
    // Erasing the entry destroyed the device at index 1, `loading`, while its proxy stays with the
    // set until clear(). No handler is called by hand here, so the panel must have learned of the
    // removal from the device itself.
    EXPECT_FALSE (panel->VisMonitoring());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_TRUE (panel->VgetMonitoredDevices().isEmpty());

    // Nothing monitored: a progress report changes nothing (no 0 of 0).
    const double before = panel->VgetProgress();
    panel->VphysicalDeviceFlagsChanged (finished);
    // Compared exactly, because the value must be left untouched and not worked out again.
    EXPECT_EQ (panel->VgetProgress(), before);
}

// A load that fails leaves its device out of step for good: the loading ends once every
// other device is ready (not before), the project goes back to design mode and the
// warning names the device. A failure left from an earlier load ends nothing.
TEST_F (ProjectEditorPanelTest, AFailedLoadEndsTheLoadingOnceTheOthersAreReadyAndReturnsToDesignMode)
{
    auto* failing = devices.plain (0x101, true);
    auto* slow = devices.plain (0x102, true);
    auto* earlierFailure = devices.plain (0x103, true);
    for (auto* device : { failing, slow, earlierFailure })
        device->VgetDeviceProxy()->VsetSyncState (3);
    // This failure is counted before the start of the load is noted, and the one of `failing`
    // after it. The order is the point of the test: only failures since the noted start may count
    // for this load.
    earlierFailure->VgetDeviceProxy()->VcountFailedDesignLoad();
    for (auto* device : { failing, slow, earlierFailure })
        device->VnoteDesignLoadStarting();
    panel->loadingDevices = { failing, slow, earlierFailure };
    goOnlineThroughDialog();
    ASSERT_TRUE (panel->VisMonitoring());

    failing->VgetDeviceProxy()->VcountFailedDesignLoad();
    panel->VphysicalDeviceFlagsChanged (failing);
    // `slow` and `earlierFailure` are both still in state 3, so the new failure alone must not end
    // the loading.
    EXPECT_TRUE (panel->VisMonitoring()) << "the others still load";

    slow->VgetDeviceProxy()->VsetSyncState (1);
    panel->VphysicalDeviceSyncStateChanged (slow, 1);
    // `failing` has failed and `slow` is ready, which leaves `earlierFailure` as the only device
    // being waited for. If its old failure counted, the loading would end here, one step too
    // early.
    EXPECT_TRUE (panel->VisMonitoring()) << "a failure from an earlier load ended the loading";

    // Queued only now, because the warning is expected with the next state change and not before.
    prompts.service.VqueueAlertAnswer (0);
    earlierFailure->VgetDeviceProxy()->VsetSyncState (1);
    panel->VphysicalDeviceSyncStateChanged (earlierFailure, 1);
    EXPECT_FALSE (panel->VisMonitoring());
    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_EQ (panel->VgetEditor()->VgetOnlineMode(), 0);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    // Only the device that failed in this load is named. The other two became ready, and the old
    // failure of `earlierFailure` must not appear.
    EXPECT_EQ (prompts.service.prompts[0].text, message (67) + failing->VgetDeviceName() + "\n");
    // The return to design mode is forced by the failure, so the user is asked neither whether to
    // leave the loading nor what to do with the run-time values.
    EXPECT_FALSE (promptShown (168));
    EXPECT_FALSE (promptShown (173));
}

TEST_F (ProjectEditorPanelTest, GoingOfflineWhileLoadingAsksOnlyWhetherToLeaveTheLoading)
{
    // Its sync state is not set to 1, so the loading stays unfinished for the whole test.
    auto* loading = devices.plain (0x102, true);
    panel->loadingDevices = { loading };
    goOnlineThroughDialog();
    ASSERT_TRUE (panel->VisMonitoring());

    prompts.service.VqueueAlertAnswer (1); // No: stays loading
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_TRUE (panel->VisMonitoring());

    prompts.service.VqueueAlertAnswer (0); // Yes
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (panel->VisMonitoring());
    EXPECT_FALSE (panel->VisCoverShown());
    EXPECT_TRUE (promptShown (168));
    EXPECT_FALSE (promptShown (173));
    // One prompt for each press of the button. Leaving the loading must not be followed by the
    // question about run-time values.
    EXPECT_EQ (prompts.service.prompts.size(), 2u);

    // The panel left the device's listeners: its removal reaches nobody.
    devices.clear();
    EXPECT_TRUE (panel->VgetMonitoredDevices().isEmpty());
}

TEST_F (ProjectEditorPanelTest, GoingOfflineAsksAboutTheRuntimeValuesAndCancelStaysOnline)
{
    // No loading devices are scripted, so the loading ends at once and the panel is plainly
    // online.
    goOnlineThroughDialog();
    ASSERT_TRUE (panel->VisOnline());
    // Switched on explicitly, so that the false expected after Discard shows that going offline
    // turned it off.
    VDSPProxyManager::VgetInstance()->VsetPeriodicReadEnabled (true);

    // The answers follow the button order checked below: 0 is Save, 1 is Discard and 2 is Cancel.
    prompts.service.VqueueAlertAnswer (2); // Cancel
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_TRUE (panel->VisOnline());
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, message (173));
    EXPECT_EQ (prompts.service.prompts[0].buttons, juce::StringArray ({ "Save", "Discard", "Cancel" }));

    prompts.service.VqueueAlertAnswer (1); // Discard
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_FALSE (panel->VisOnline());
    EXPECT_EQ (panel->VgetEditor()->VgetOnlineMode(), 0);
    EXPECT_FALSE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    EXPECT_FALSE (bar().VisOnlineMode());
}

TEST_F (ProjectEditorPanelTest, AFailedReadBackShowsMessageNineAndStaysOnline)
{
    project->VaddChild (new FailingReadBackDevice());
    // Clears a modified flag that adding the child may have set. Otherwise the save question would
    // come first and take one of the queued answers.
    project->VsetModifiedWithChildren (false);
    goOnlineThroughDialog();
    ASSERT_TRUE (panel->VisOnline());

    // The two answers are used in order, the first for the question about run-time values and the
    // second for the warning that the read-back failed.
    prompts.service.VqueueAlertAnswer (0); // Save
    prompts.service.VqueueAlertAnswer (0); // the warning
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_EQ (panel->VgetEditor()->VgetOnlineMode(), 1);
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[1].text, message (9) + "Hall cannot read back");
}

TEST_F (ProjectEditorPanelTest, AskingForTheModeItIsInLogsAndChangesNothing)
{
    goOnlineThroughDialog();
    panel->vgoOnline (true, true);
    EXPECT_TRUE (capture->contains ("VProjectEditorPanel::vgoOnline: Already in the same mode. Abort! Mode is :Online"));
    EXPECT_TRUE (panel->VisOnline());
    // The two steps are the "prepare" and "download" of the first time, so the repeated request
    // ran neither again.
    EXPECT_EQ (panel->steps.size(), 2u);
}

TEST_F (ProjectEditorPanelTest, OfflineButtonWhilePreparingCancelsThePendingStep)
{
    // The button is pressed directly, because startGoingOnline() would also run the timer step
    // that has to be still pending here.
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    ASSERT_TRUE (panel->isTimerRunning());
    prompts.service.VqueueAlertAnswer (1); // Discard
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_FALSE (panel->VisOnline());
    // A timer left running would prepare the project after the panel had already gone back to
    // design mode.
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_TRUE (panel->steps.empty());
}

TEST_F (ProjectEditorPanelTest, AnEditorWithoutAProjectPutsMessageFourteenBeforeTheEarlierError)
{
    VProjectEditor orphan (nullptr);
    // This local array hides the fixture's `devices`. Like the other arrays below, it only serves
    // to fill the parameter list of the compile call.
    juce::Array<VBaseDevice*> devices;
    juce::StringArray names, onlineNames;
    juce::Array<bool> mapped, onlineFlags, selected, load, backup;
    juce::Array<int> states;
    juce::String backupText;
    bool backupAllowed = false;

    using Operation = std::function<bool (int&, juce::String&)>;
    // The four operations report errors through the same status and text, so one loop can check
    // them all. The two calls after the loop return only a bool and are checked separately.
    const std::vector<Operation> operations {
        [&] (int& status, juce::String& text)
        {
            return orphan.VcompileProjectForOnline (devices, names, mapped, onlineNames, onlineFlags, selected, states,
                                                    load, backup, backupText, backupAllowed, text, status);
        },
        [&] (int& status, juce::String& text) { return orphan.VprepareOnlineDevices (false, status, text); },
        [&] (int& status, juce::String& text) { return orphan.VunmuteDanteTransmitChannels (status, text); },
        [&] (int& status, juce::String& text) { return orphan.VstopThirdPartyProcessing (status, text); },
    };
    for (size_t i = 0; i < operations.size(); ++i)
    {
        SCOPED_TRACE (i);
        int status = 0;
        // The text and the status start with known values, to show that the new message goes in
        // front of the old text while the status is replaced, from 0 to 2. Status 2 is also the
        // value with which a failed preparation ends the going-online sequence.
        juce::String text ("earlier");
        EXPECT_FALSE (operations[i] (status, text));
        EXPECT_EQ (text, "Cannot locate project. Please retry.\nearlier");
        EXPECT_EQ (status, 2);
    }
    EXPECT_FALSE (orphan.VrecallPresetOnDevices (false, 1));
    EXPECT_FALSE (orphan.VisProjectModified());
}

//==============================================================================
TEST_F (ProjectEditorPanelTest, PresetSelectorRecallsInTheDesignAndSelectPresetRecallsNothing)
{
    auto* presets = project->VgetPresetContainer();
    // Cleared so that the flag checked below can only come from the selection under test.
    presets->VsetModifiedWithChildren (false);
    const auto before = presets->VgetLastOfflinePreset();

    panel->VtitleComboBoxActionHandler (VProjectTitleBar::noPresetItemID);
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_EQ (presets->VgetLastOfflinePreset(), before);
    EXPECT_FALSE (presets->VisModified());

    prompts.service.VqueueAlertAnswer (0);
    // Item 3 stands for preset 2, "Night", so 2 is the index expected afterwards.
    panel->VtitleComboBoxActionHandler (3);
    EXPECT_EQ (presets->VgetLastOfflinePreset(), 2);
    EXPECT_TRUE (presets->VisModified());
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, message (96));

    // Out of range: logged, nothing more.
    panel->VtitleComboBoxActionHandler (250);
    // The log shows the preset number and not the item ID: 250 - 1 = 249.
    EXPECT_TRUE (capture->contains ("VtitleComboBoxActionHandler: Invalid presetID :249"));
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

TEST_F (ProjectEditorPanelTest, AFailedRecallWarnsAndChangesNoPresetIndex)
{
    auto* device = new RefusingDSPDevice();
    project->VaddChild (device);
    auto* presets = project->VgetPresetContainer();
    // The project's flag is cleared as well, so that going online later in this test does not ask
    // the save question.
    project->VsetModifiedWithChildren (false);
    presets->VsetModifiedWithChildren (false);
    const auto offlineBefore = presets->VgetLastOfflinePreset();

    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleComboBoxActionHandler (3);
    EXPECT_EQ (device->recalls, 1);
    EXPECT_EQ (presets->VgetLastOfflinePreset(), offlineBefore);
    EXPECT_FALSE (presets->VisModified());
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, message (98));

    // Online the same refusal names the online devices.
    goOnlineThroughDialog();
    // Read after going online, so the comparison covers the recall alone.
    const auto onlineBefore = presets->VgetLastOnlinePreset();
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleComboBoxActionHandler (3);
    EXPECT_EQ (presets->VgetLastOnlinePreset(), onlineBefore);
    // The earlier warning, message 98, is still in the list, so only the last prompt is compared.
    EXPECT_EQ (prompts.service.prompts.back().text, message (97));
}

TEST_F (ProjectEditorPanelTest, PresetChangesRefillTheSelector)
{
    // The preset is added straight to the container and the panel is not told by the test, so the
    // selector must refill on the container's own notification.
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (4, "Evening", false));
    auto& box = bar().VgetPresetComboBox();
    EXPECT_GE (box.indexOfItemId (5), 0) << "item 5 stands for preset 4";
    EXPECT_GE (box.indexOfItemId (3), 0);
    // Item 2 would be preset 1, which does not exist. The list must keep the gap and not number
    // its items one after another.
    EXPECT_LT (box.indexOfItemId (2), 0);
}

//==============================================================================
TEST_F (ProjectEditorPanelTest, TileButtonsFollowTheOpenChildren)
{
    std::vector<std::unique_ptr<ChildTestContainer>> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back (std::make_unique<ChildTestContainer>());
        auto* child = children.back().get();
        child->VsetContainerSize (300, 200);
        panel->VeditContainerRequest ((uint16_t) child->VgetObjectID(), 0, child, 0);
    }
    ASSERT_EQ (panel->VgetOpenChildCount(), 3);
    EXPECT_TRUE (shown (VTitleBar::tileButtonID));
    EXPECT_FALSE (shown (VTitleBar::tileResumeButtonID));

    auto* first = panel->VgetChildEditorPanel (VEditorPanel::VmakeChildKey ((uint16_t) children[0]->VgetObjectID(), 0));
    ASSERT_NE (first, nullptr);
    first->VmaximisePanel();
    // The test asks for the refresh itself, so the button is checked against the maximised state
    // at this moment.
    panel->VrefreshTileButtons();
    // A maximised child takes the tile button away even though three children are open.
    EXPECT_FALSE (shown (VTitleBar::tileButtonID));
    first->VrestorePanel();

    panel->VtitleButtonActionHandler (VTitleBar::tileButtonID);
    EXPECT_TRUE (first->VisTiled());
    EXPECT_FALSE (shown (VTitleBar::tileButtonID));
    EXPECT_TRUE (shown (VTitleBar::tileResumeButtonID));

    panel->VtitleButtonActionHandler (VTitleBar::tileResumeButtonID);
    EXPECT_FALSE (first->VisTiled());
    EXPECT_TRUE (shown (VTitleBar::tileButtonID));

    // Closing one of three leaves two: still tileable; closing another leaves one.
    panel->VpanelCloseHandler (first);
    EXPECT_TRUE (shown (VTitleBar::tileButtonID));
    panel->VpanelCloseHandler (panel->VgetChildEditorPanel (VEditorPanel::VmakeChildKey ((uint16_t) children[1]->VgetObjectID(), 0)));
    EXPECT_FALSE (shown (VTitleBar::tileButtonID));
    // The child containers belong to this test and are destroyed when it returns, before TearDown
    // runs. The panel still shows one of them, so it has to go first.
    panel.reset();
}

TEST_F (ProjectEditorPanelTest, TheProjectGrowsBeyondItsChildrenAndFillsThePanel)
{
    auto* child = new VTestChild();
    // The child's right edge is at 900 + 100 = 1000 and its bottom edge at 300 + 100 = 400. The
    // sizes expected below, 1300 and 700, leave 300 beyond each edge and are larger than the
    // panel.
    child->VsetPosition (900, 300);
    child->VsetSize (100, 100);
    project->VaddChild (child);
    // JUCE does not call resized() when the bounds stay the same, and SetUp already used 804 by
    // 632. The detour over 633 forces a new layout after the child was added.
    panel->setBounds (0, 0, 804, 633);
    panel->setBounds (0, 0, 804, 632);
    EXPECT_EQ (project->VgetContainerWidth(), 1300);
    EXPECT_EQ (project->VgetContainerHeight(), 700);
    // The cover takes the full width and reaches the bottom edge: 33 + 599 = 632.
    EXPECT_EQ (panel->VgetCoverLabel().getBounds(), juce::Rectangle<int> (0, 33, 804, 599));
    // The bar keeps 2 pixels free on each side, 804 - 2 - 2 = 800. It spans 30 to 45 and so
    // overlaps the top of the cover, which starts at 33.
    EXPECT_EQ (panel->VgetProgressBar().getBounds(), juce::Rectangle<int> (2, 30, 800, 15));
}

TEST_F (ProjectEditorPanelTest, DestroyedWhileLoadingLeavesEveryDeviceItWatched)
{
    auto* loading = devices.plain (0x102, true);
    panel->loadingDevices = { loading };
    goOnlineThroughDialog();
    ASSERT_TRUE (panel->VisMonitoring());
    // Destroyed here and not in TearDown, so that the device outlives the panel and can still
    // report changes. The second reset in TearDown then finds an empty pointer and does nothing.
    panel.reset();
    // Under ASan a listener left behind would be called here after the panel is gone.
    loading->VgetDeviceProxy()->VsetSyncState (1);
    devices.clear();
}
} // namespace
