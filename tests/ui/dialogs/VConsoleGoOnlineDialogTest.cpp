// The go-online device selection dialog and the result a window close delivers.
#include "support/VSkipUnlessCI.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleGoOnlineDialog.h"
#include "ui/dialogs/VConsoleGoOnlineScreen.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// The expected text colours. The leading ff is the alpha, so a label matches only when its colour
// is fully opaque.
const juce::Colour goOnlineTestGreen (0xff008000), goOnlineTestGrey (0xff808080), goOnlineTestRed (0xffff0000);

/** The caller's parallel lists, filled the way the project fills them. */
struct GoOnlineDeviceLists
{
    // The same index in each list is one device. The screen changes the selected, load and skip
    // flags in these very objects, so they have to stay alive for as long as it holds the list.
    juce::StringArray names, physicalNames;
    juce::Array<bool> mapped, online, selected, load, backupTargets;
    juce::Array<int> statuses;
    juce::uint8 skipDante = 0;
    juce::String backupText { "Project backup file okay to be saved." };
    bool backupPossible = false;

    // Appends to all the device lists at once, which keeps them the same length, and returns
    // itself so that calls can be chained. A device starts selected when it is mapped, and loading
    // unless its status is 1: add ("Same", true, true, 1) gives selected true and load false.
    GoOnlineDeviceLists& add (const juce::String& name, bool isMapped, bool isOnline, int status, bool backupTarget = false)
    {
        names.add (name);
        physicalNames.add ("Phys " + name);
        mapped.add (isMapped);
        online.add (isOnline);
        selected.add (isMapped);
        load.add (status != 1);
        backupTargets.add (backupTarget);
        statuses.add (status);
        return *this;
    }

    void setOn (VConsoleGoOnlineScreen& screen)
    {
        // The lists are handed over as the caller's own, not as a snapshot: the tests see a click
        // on the screen in these members straight away.
        screen.VsetDeviceList (names, mapped, physicalNames, online, selected, load, skipDante,
                               backupTargets, backupText, backupPossible, statuses);
    }
};

// Collects each ended dialog as a pair of ID and result, in order of arrival. It unregisters
// itself on destruction, so no result can reach a dead catcher.
struct GoOnlineResultCatcher : VModalDialogResultListener
{
    ~GoOnlineResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

/** A dialog that keeps the base's close-button answer. */
struct GoOnlinePlainDialog : VBaseDialog, juce::Component
{
    GoOnlinePlainDialog() { setSize (200, 100); }
    // Lets a test end the dialog with a result of its choice, without any button.
    void end (int result) { VendDialog (*this, result); }
};

void clickGoOnline (juce::Button& button)
{
    // The click is only posted, so the loop has to run before its effect can be checked.
    button.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
}
} // namespace

class GoOnlineDialog : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        // The base comes first, so that the data folder is in place before the application's
        // folders are prepared and settings are written.
        VTempDataFolder::SetUp();
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "Pelora Divizuve (Razoz)");
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        // The dialogs go while the launcher, the prompts and the catcher are still there, since
        // members are destroyed only after TearDown.
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    static juce::File settingsFile() { return VSystemSettings::get().VgetSettingsFile(); }

    // Reads the setting from the file and not from the settings object, so it shows what was
    // really saved. The two fallback texts keep a missing file or element apart from a missing
    // attribute.
    static juce::String savedSkipDante()
    {
        auto xml = juce::parseXML (settingsFile());
        if (xml == nullptr || xml->getChildByName ("SYSTEM_SETTINGS") == nullptr)
            return "<none>";
        return xml->getChildByName ("SYSTEM_SETTINGS")->getStringAttribute ("SKIP_DANTE", "<missing>");
    }

    // Setting the lists can itself ask a question, namely for devices with status 4, so the answer
    // has to be queued before this call. The lists must outlive the dialog's hold on them.
    VConsoleGoOnlineDialog& prepare (GoOnlineDeviceLists& lists)
    {
        auto* dialog = VConsoleGoOnlineDialog::VgetInstance();
        lists.setOn (dialog->VgetScreen());
        return *dialog;
    }

    void launch (VConsoleGoOnlineDialog& dialog)
    {
        // The two flags are resizable and closing by Escape, which is off here. The last value is
        // the ID that comes back with the result.
        VlaunchModalDialog (&dialog, VUtility::VgetCaptionText (174), true, false, 1);
    }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    GoOnlineResultCatcher catcher;
};

//==============================================================================
TEST_F (GoOnlineDialog, CloseButtonResultIsTheDialogsOwnAndEndDialogPassesUnchanged)
{
    GoOnlinePlainDialog plain;
    VlaunchModalDialog (&plain, "Plain", true, false, 9);
    // The close button asks the dialog for its result. This plain dialog keeps the base's answer,
    // which is 0.
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
    VlaunchModalDialog (&plain, "Plain", true, false, 9);
    plain.end (7);

    GoOnlineDeviceLists lists;
    lists.add ("A", true, true, 0);
    auto& dialog = prepare (lists);
    launch (dialog);
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
    // Closing also lets go of the caller's lists, so they may be freed afterwards.
    EXPECT_FALSE (dialog.VgetScreen().VholdsDeviceList());

    // The scripted close with a given result keeps exactly that result.
    launch (dialog);
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (5));

    // In order: the base's close answer, the 7 passed straight through, the go-online dialog's own
    // close answer of -1, and the scripted 5.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 9, 0 }, { 9, 7 }, { 1, -1 }, { 1, 5 } }));
    EXPECT_FALSE (dialogs.launcher.VpressCloseButton()); // nothing open
}

TEST_F (GoOnlineDialog, EmptyListBuildsNoRowsAndShowsTheBackupText)
{
    auto* dialog = VConsoleGoOnlineDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 900);
    EXPECT_EQ (dialog->getHeight(), 490);
    EXPECT_EQ (dialog->VgetOkButton().getButtonText(), "Ok");
    EXPECT_EQ (dialog->VgetCancelButton().getButtonText(), "Cancel");
    auto& screen = dialog->VgetScreen();
    // Before any list has been set, the line shows its initial text.
    EXPECT_EQ (screen.VgetBackupLine().getText(), VUtility::VgetMessageText (410));

    for (bool possible : { false, true })
    {
        SCOPED_TRACE (possible);
        GoOnlineDeviceLists lists;
        lists.backupPossible = possible;
        lists.setOn (screen);
        EXPECT_EQ (screen.VgetNumRows(), 0);
        EXPECT_EQ (screen.getBounds(), juce::Rectangle<int> (0, 0, 850, 225));
        // With no devices there is no row to save a backup to. If a backup is possible the line
        // shows a fixed text, otherwise the reason the caller passed in.
        EXPECT_EQ (screen.VgetBackupLine().getText(), possible ? VUtility::VgetMessageText (457) : lists.backupText);
        EXPECT_EQ (screen.VgetBackupLine().findColour (juce::Label::textColourId), goOnlineTestRed);
        // The lists die at the end of this pass, so the screen has to drop them first.
        screen.VforgetDeviceList();
    }

    // The registry's preparation forwards to the existing instance.
    GoOnlineDeviceLists lists;
    lists.add ("A", true, true, 0).add ("B", false, false, 0);
    // This static call takes the same arguments as the screen's own method and hands them to the
    // instance fetched at the top of the test.
    VConsoleGoOnlineDialog::VsetDeviceList (lists.names, lists.mapped, lists.physicalNames, lists.online,
                                            lists.selected, lists.load, lists.skipDante, lists.backupTargets,
                                            lists.backupText, lists.backupPossible, lists.statuses);
    EXPECT_EQ (screen.VgetNumRows(), 2);
    // Each row adds 25 pixels below the 225 that an empty list takes: two rows give 275, and the
    // second row starts at 250.
    EXPECT_EQ (screen.getHeight(), 275);
    EXPECT_EQ (screen.VgetCheckBox (1).getY(), 250);
    EXPECT_EQ (screen.VgetMappedLabel (1).getText(), "Device Not Mapped.");
    EXPECT_EQ (screen.VgetMappedLabel (0).getText(), "Phys A");
}

TEST_F (GoOnlineDialog, RowStateFollowsTheStatus)
{
    struct Case
    {
        const char* name;
        bool mapped, online;
        int status;
        bool load;               // as the project set it (before the dialog)
        // Whether the box is ticked and whether it is shown are separate: a row with status 1
        // shows an unticked box. Shown also means enabled in the checks below.
        bool checked, boxShown;
        const char* remark;
        juce::Colour remarkColour;
        bool remarkShown;
        const char* cell;
        juce::Colour cellColour;
    };

    // Status decides remark and tick, and status 3 also overrides the online cell, which reads
    // "Unknown" in black. The status 4 row is unticked although it is mapped, online and set to
    // load. Where the box is hidden and the status is 0 or 3, the remark keeps its text but is
    // hidden too.
    const std::vector<Case> cases {
        { "offline status 0",          true,  false, 0, true,  false, false, "Load design to device", goOnlineTestGreen, false, "OFF", goOnlineTestRed },
        { "online status 0",           true,  true,  0, true,  true,  true,  "Load design to device", goOnlineTestGreen, true,  "ON", goOnlineTestGreen },
        { "same design, not loading",  true,  true,  1, false, false, true,  "Skip loading! Use device current parameters", goOnlineTestGreen, true, "ON", goOnlineTestGreen },
        { "other design",              true,  true,  2, true,  true,  true,  "Load design and parameters to device", goOnlineTestGreen, true, "ON", goOnlineTestGreen },
        { "connect-only selected",     true,  false, 3, true,  true,  true,  "Connect to device", goOnlineTestGrey, true, "Unknown", juce::Colours::black },
        { "connect-only unmapped",     false, false, 3, true,  false, false, "Connect to device", goOnlineTestGrey, false, "Unknown", juce::Colours::black },
        { "sampling rate mismatch",    true,  true,  4, true,  false, false, "Device sampling rate does not match with design", goOnlineTestRed, true, "ON", goOnlineTestGreen },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GoOnlineDeviceLists lists;
        lists.add ("X", c.mapped, c.online, c.status);
        lists.load.set (0, c.load);
        // The warning comes up while the list is being set, so its answer must be waiting by then.
        if (c.status == 4)
            prompts.service.VqueueAlertAnswer (0);

        // The one dialog instance serves every case; each new list replaces the rows of the case
        // before.
        auto& screen = prepare (lists).VgetScreen();
        ASSERT_EQ (screen.VgetNumRows(), 1);
        auto& box = screen.VgetCheckBox (0);
        EXPECT_EQ (box.getToggleState(), c.checked);
        EXPECT_EQ (box.isVisible(), c.boxShown);
        EXPECT_EQ (box.isEnabled(), c.boxShown);
        auto& remark = screen.VgetRemarkLabel (0);
        EXPECT_EQ (remark.getText(), c.remark);
        EXPECT_EQ (remark.findColour (juce::Label::textColourId), c.remarkColour);
        EXPECT_EQ (remark.isVisible(), c.remarkShown);
        const auto cell = screen.VgetOnlineCell (0);
        EXPECT_EQ (cell.text, c.cell);
        EXPECT_EQ (cell.colour, c.cellColour);
        EXPECT_EQ (lists.selected[0], c.mapped); // building never edits the flags
    }
}

TEST_F (GoOnlineDialog, UncheckingAsksOnlyWhenTheDesignWasToBeLoaded)
{
    GoOnlineDeviceLists lists;
    // Rows 0 and 2 start out ticked and loading. Row 1 starts unticked with its load flag off but
    // its selected flag on.
    lists.add ("Zero", true, true, 0).add ("Same", true, true, 1).add ("Other", true, true, 2);
    auto& screen = prepare (lists).VgetScreen();
    const auto question = VUtility::VgetMessageText (336);

    // Status 0, answered No: nothing changes and the box is checked again.
    prompts.service.VqueueAlertAnswer (1);
    // The answers are button positions: 1 is "No" and 0 is "Yes".
    clickGoOnline (screen.VgetCheckBox (0));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, question);
    EXPECT_EQ (prompts.service.prompts[0].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_TRUE (screen.VgetCheckBox (0).getToggleState());
    EXPECT_TRUE (lists.selected[0] && lists.load[0]);

    // Answered Yes: both flags drop and the remark hides.
    prompts.service.VqueueAlertAnswer (0);
    clickGoOnline (screen.VgetCheckBox (0));
    EXPECT_FALSE (screen.VgetCheckBox (0).getToggleState());
    // The flags are read from the caller's lists, which shows that the screen writes its changes
    // back at once and does not wait for Ok.
    EXPECT_FALSE (lists.selected[0] || lists.load[0]);
    EXPECT_FALSE (screen.VgetRemarkLabel (0).isVisible());

    // Status 1 left unchecked keeps its selected flag; checked then unchecked by the
    // user it is not asked about and drops out of online mode.
    EXPECT_TRUE (lists.selected[1]);
    EXPECT_EQ (screen.VgetRemarkLabel (1).getText(), "Skip loading! Use device current parameters");
    // Ticking a box asks nothing. It turns the load flag on, and the remark changes from skipping
    // to loading.
    clickGoOnline (screen.VgetCheckBox (1));
    EXPECT_TRUE (lists.selected[1] && lists.load[1]);
    EXPECT_EQ (screen.VgetRemarkLabel (1).getText(), "Load design and parameters to device");
    clickGoOnline (screen.VgetCheckBox (1));
    // These are still the two questions from row 0.
    EXPECT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_FALSE (lists.selected[1] || lists.load[1]);
    EXPECT_FALSE (screen.VgetCheckBox (1).getToggleState());

    // Status 2 unchecked (after Yes) shows an empty remark.
    prompts.service.VqueueAlertAnswer (0);
    clickGoOnline (screen.VgetCheckBox (2));
    // Here the remark stays visible with no text, unlike status 0, where unticking hides the
    // label.
    EXPECT_EQ (screen.VgetRemarkLabel (2).getText(), "");
    EXPECT_TRUE (screen.VgetRemarkLabel (2).isVisible());
}

TEST_F (GoOnlineDialog, RateMismatchesGiveOneWarning)
{
    GoOnlineDeviceLists lists;
    lists.add ("A", true, true, 4).add ("B", true, true, 0).add ("C", true, true, 4);
    // The warning has a single button choice to deliver, and the row states below do not depend on
    // it.
    prompts.service.VqueueAlertAnswer (1); // the answer changes nothing
    auto& screen = prepare (lists).VgetScreen();

    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].title, "Warning Detected.");
    const auto entry = VUtility::VgetCaptionText (817);
    // The text has one entry for each mismatched device, made of its physical name and the
    // caption, with the closing message once at the end. B has status 0 and is left out.
    EXPECT_EQ (prompts.service.prompts[0].text,
               "\"Phys A\" : " + entry + "\"Phys C\" : " + entry + VUtility::VgetMessageText (372));
    EXPECT_EQ (screen.VgetNumRows(), 3);
    EXPECT_TRUE (screen.VgetCheckBox (1).getToggleState());
}

TEST_F (GoOnlineDialog, BackupLineFollowsTheSchedulerMasterRow)
{
    GoOnlineDeviceLists lists;
    lists.backupPossible = true;
    // Only the second device is marked as the backup target, so the extra words belong on row 1
    // and not on row 0.
    lists.add ("Other", true, true, 2).add ("Master", true, true, 0, true);
    auto& screen = prepare (lists).VgetScreen();

    EXPECT_EQ (screen.VgetRemarkLabel (1).getText(), "Load design to device (Save Project Backup)");
    EXPECT_EQ (screen.VgetRemarkLabel (0).getText(), "Load design and parameters to device");
    // The line names the target by its physical name, not by its name in the project.
    EXPECT_EQ (screen.VgetBackupLine().getText(), "Saving project backup file to device : Phys Master");
    EXPECT_EQ (screen.VgetBackupLine().findColour (juce::Label::textColourId), goOnlineTestGrey);

    // Refreshing another row keeps the line (the target is still selected).
    screen.VrefreshDeviceRow (0);
    screen.VrefreshDeviceRow (5); // beyond the rows: nothing
    EXPECT_EQ (screen.VgetBackupLine().findColour (juce::Label::textColourId), goOnlineTestGrey);

    // Row 1 is set to load, so unticking it asks first, and Yes is needed for the tick to go.
    prompts.service.VqueueAlertAnswer (0);
    clickGoOnline (screen.VgetCheckBox (1));
    // Without a selected target the line turns red with another text, and the words about the
    // backup leave the row's remark as well.
    EXPECT_EQ (screen.VgetBackupLine().getText(), VUtility::VgetMessageText (458));
    EXPECT_EQ (screen.VgetBackupLine().findColour (juce::Label::textColourId), goOnlineTestRed);
    EXPECT_EQ (screen.VgetRemarkLabel (1).getText(), "Load design to device");

    // Checked again: the line is back.
    clickGoOnline (screen.VgetCheckBox (1));
    // No answer was queued for this click, because ticking a box asks nothing.
    EXPECT_EQ (screen.VgetBackupLine().getText(), "Saving project backup file to device : Phys Master");
}

TEST_F (GoOnlineDialog, OkSavesTheSkipDanteChoiceCancelAndCloseDropIt)
{
    auto& settings = VSystemSettings::get();
    // Saving first makes sure that the file exists and holds a known value, so that an unchanged
    // "FALSE" means something later.
    ASSERT_TRUE (settings.VsaveSettings());
    ASSERT_EQ (savedSkipDante(), "FALSE");

    enum class End { ok, cancel, close };
    // Ok comes last because it saves TRUE. The passes before it need the setting still off, both
    // for the starting value of 0 and for the file check.
    for (auto end : { End::cancel, End::close, End::ok })
    {
        SCOPED_TRACE ((int) end);
        catcher.results.clear();
        GoOnlineDeviceLists lists;
        // The 7 is neither of the values the setting leads to, so finding 0 proves that the screen
        // wrote it.
        lists.skipDante = 7; // the screen sets it from the setting
        lists.add ("A", true, true, 0);
        auto& dialog = prepare (lists);
        auto& screen = dialog.VgetScreen();
        EXPECT_EQ (lists.skipDante, 0);
        launch (dialog);
        clickGoOnline (screen.VgetSkipDanteBox());
        // The click reaches the caller's flag at once, but the file changes only with Ok.
        EXPECT_EQ (lists.skipDante, 1);

        if (end == End::ok)
            clickGoOnline (dialog.VgetOkButton());
        else if (end == End::cancel)
            clickGoOnline (dialog.VgetCancelButton());
        else
            ASSERT_TRUE (dialogs.launcher.VpressCloseButton());

        // Ok ends with 0, while Cancel and the close button both end with -1.
        EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, end == End::ok ? 0 : -1 } }));
        EXPECT_EQ (screen.VgetNumRows(), 0);
        // All three endings drop the rows and let go of the lists, so the next pass starts from an
        // empty screen.
        EXPECT_FALSE (screen.VholdsDeviceList());
        EXPECT_EQ (savedSkipDante(), end == End::ok ? "TRUE" : "FALSE");
        EXPECT_EQ (settings.skipDante, end == End::ok);
        EXPECT_TRUE (lists.selected[0] && lists.load[0]); // the lists stay as they were
    }
}

TEST_F (GoOnlineDialog, TeardownAfterFreedListsReadsAndSavesNothing)
{
    ASSERT_TRUE (VSystemSettings::get().VsaveSettings());
    // The whole file text is kept for comparison, so any save that changes the content would show,
    // not just one of the skip setting.
    const auto before = settingsFile().loadFileAsString();

    // In the first pass Cancel has already released the lists. In the second the dialog is still
    // open and holding them when they are freed.
    for (bool cancelFirst : { true, false })
    {
        SCOPED_TRACE (cancelFirst);
        // Held by pointer so that the test can free the lists at a chosen moment, before the
        // dialogs.
        auto lists = std::make_unique<GoOnlineDeviceLists>();
        lists->add ("A", true, true, 0);
        auto& dialog = prepare (*lists);
        launch (dialog);
        clickGoOnline (dialog.VgetScreen().VgetSkipDanteBox());
        if (cancelFirst)
            clickGoOnline (dialog.VgetCancelButton());

        // The panel goes first (project closed, shut-down), then the dialogs.
        lists.reset();
        // Deleting the dialogs must not touch the lists any more: reading them here would be
        // reading freed memory.
        VdeleteAllDialogs();
        EXPECT_EQ (VConsoleGoOnlineDialog::VgetExistingInstance(), nullptr);
        EXPECT_EQ (settingsFile().loadFileAsString(), before);
    }
}

//==============================================================================
TEST_F (GoOnlineDialog, RealWindowCloseAndEscapeDeliverTheDialogsAnswer)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");

    // Puts the earlier launcher back on every way out, including a failed ASSERT that returns
    // early. It is declared before the lists and the plain dialog, so it is destroyed after them.
    struct RealWindows
    {
        ~RealWindows() { VModalDialogLauncher::Vinstall (std::move (previous)); }
        std::unique_ptr<VModalDialogLauncher> previous;
    } realWindows { VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>()) };

    auto closeWindowOf = [] (juce::Component& content, bool escape)
    {
        // The window is looked up from the content. If there is none, the result is false, and the
        // ASSERT at the caller reports it.
        auto* window = content.findParentComponentOfClass<juce::DialogWindow>();
        if (window == nullptr)
            return false;
        // The key goes in through the Component base, where keyPressed is public.
        if (escape)
            static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            window->userTriedToCloseWindow();
        // The window may go away only after further messages, so the loop runs until the content
        // has lost its parent, for two seconds at most.
        return VTestEnvironment::VrunMessageLoopUntil ([&] { return content.getParentComponent() == nullptr; }, 2000);
    };

    GoOnlineDeviceLists lists;
    lists.add ("A", true, true, 0);
    auto& dialog = prepare (lists);
    VlaunchModalDialog (&dialog, "Load Design to Device(s)", true, false, 1);
    VTestEnvironment::VrunMessageLoop (100);
    ASSERT_TRUE (closeWindowOf (dialog, false));
    EXPECT_FALSE (dialog.VgetScreen().VholdsDeviceList());

    // Escape closes only where the launch allows it.
    lists.setOn (dialog.VgetScreen());
    VlaunchModalDialog (&dialog, "Load Design to Device(s)", true, false, 1);
    VTestEnvironment::VrunMessageLoop (100);
    auto* window = dialog.findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    // A return of false means the key was not used. The loop then runs once more, so that a
    // delayed close would still be noticed.
    EXPECT_FALSE (static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_NE (dialog.getParentComponent(), nullptr);
    // With Escape switched off, Cancel is used to end this launch before the next one.
    clickGoOnline (dialog.VgetCancelButton());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return dialog.getParentComponent() == nullptr; }, 2000));

    VlaunchModalDialog (&dialog, "Load Design to Device(s)", true, true, 1);
    VTestEnvironment::VrunMessageLoop (100);
    // No list was set again for this launch, and the dialog's answer to Escape is -1 all the same.
    ASSERT_TRUE (closeWindowOf (dialog, true));

    // Another dialog keeps the base's answer.
    GoOnlinePlainDialog plain;
    VlaunchModalDialog (&plain, "Plain", true, true, 9);
    VTestEnvironment::VrunMessageLoop (100);
    // The plain dialog is local to the test, so each launch has to be closed completely before
    // going on.
    ASSERT_TRUE (closeWindowOf (plain, false));
    VlaunchModalDialog (&plain, "Plain", true, true, 9);
    VTestEnvironment::VrunMessageLoop (100);
    ASSERT_TRUE (closeWindowOf (plain, true));

    // The three -1 entries come from the close button, Cancel and the allowed Escape. The refused
    // Escape left no entry, and the plain dialog gives the base's 0 both ways.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, -1 }, { 1, -1 }, { 1, -1 }, { 9, 0 }, { 9, 0 } }));
}
