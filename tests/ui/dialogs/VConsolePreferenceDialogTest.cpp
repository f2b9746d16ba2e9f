// The preferences dialog with its General, Look & Feel and Debug Info tabs: what
// each control stores, what "Done" writes to "Settings.xml" (read back), and the
// font choices over a scripted font list.
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedFonts.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VConsolePreferenceDebugScreen.h"
#include "ui/dialogs/VConsolePreferenceDialog.h"
#include "ui/dialogs/VConsolePreferenceEditingScreen.h"
#include "ui/dialogs/VConsolePreferenceGeneralScreen.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"
#include "ui/widgets/VScrollWindow.h"

#include <gtest/gtest.h>

// Keeps the id and result pairs in the order they were reported, so a test can compare the whole
// history at once. Nothing is recorded until a test registers the catcher itself.
struct PreferenceResultCatcher : VModalDialogResultListener
{
    // A catcher is a local of the test body and so dies before TearDown deletes the dialogs.
    // Unregistering here keeps a later result from being sent to a destroyed object.
    ~PreferenceResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

// Runs each test on a temporary data folder with scripted dialog windows. The settings object is
// reached through a static accessor, so tests write its fields directly and then look at what the
// dialog does with them.
class PreferenceDialog : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        settings().VprepareApplicationFolders ("Marwen (Razoz)", "Pelora Divizuve (Razoz)");
        // Cleared after the folders are prepared, so a flag seen later in a test comes from the
        // test's own actions.
        settings().changed = false;
    }

    void TearDown() override
    {
        // The order matters: a JUCE component must not outlive the look-and-feel it uses, so the
        // dialogs go before the look-and-feels, and the temporary folder goes last.
        VdeleteAllDialogs();
        VLookAndFeels::VdeleteLookAndFeels();
        VTempDataFolder::TearDown();
    }

    static VSystemSettings& settings() { return VSystemSettings::get(); }
    static juce::File settingsFile()    { return settings().VgetSettingsFile(); }

    /** The saved `SYSTEM_SETTINGS` element, or null when no file was written. */
    static std::unique_ptr<juce::XmlElement> savedSettings()
    {
        if (! settingsFile().existsAsFile())
            return {};
        auto xml = juce::parseXML (settingsFile());
        // The child belongs to the parsed document, which is freed on return, so the caller gets a
        // deep copy of its own.
        return xml != nullptr ? std::make_unique<juce::XmlElement> (*xml->getChildByName ("SYSTEM_SETTINGS")) : nullptr;
    }

    // The synchronous notification runs the box's handler before this returns, so a test can check
    // the settings on the next line without running the message loop.
    static void pick (juce::ComboBox& box, int id)   { box.setSelectedId (id, juce::sendNotificationSync); }

    // triggerClick only posts the click. The message loop has to run for a moment before the
    // button's handler has done its work, and checks made earlier would still see the old state.
    void clickDone (VConsolePreferenceDialog& dialog)
    {
        dialog.VgetDoneButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so it also covers
    // the deletion of the dialogs.
    VScriptedDialogLauncher::Guard launcher;
};

//==============================================================================
TEST_F (PreferenceDialog, OpeningRefreshesTheCurrentTabAndDoneEndsWithZero)
{
    // Both values are set before the dialog opens, because opening is what fills the General tab
    // from the settings.
    settings().offlineTolerance = 20;
    settings().dsp3rdPartyPeriodicRead = 0;
    PreferenceResultCatcher catcher;
    VaddModalDialogResultListener (&catcher);

    VConsolePreferenceDialog::Vopen();
    auto* dialog = VConsolePreferenceDialog::VgetExistingInstance();
    ASSERT_NE (dialog, nullptr);
    const auto& launch = launcher.launcher.launches.back();
    EXPECT_EQ (launch.title, "System Preference");
    EXPECT_FALSE (launch.resizable);
    EXPECT_TRUE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 4);
    EXPECT_EQ (dialog->getWidth(), 580);
    EXPECT_EQ (dialog->getHeight(), 420);
    EXPECT_EQ (dialog->getTabNames(), juce::StringArray ({ "General", "Look & Feel", "Debug Info" }));

    auto& general = dialog->VgetGeneralScreen();
    EXPECT_EQ (general.VgetOfflineBox().getSelectedId(), 0); // 20 is above every choice
    EXPECT_EQ (general.VgetPollingBox().getText(), "Disable");
    EXPECT_EQ (general.VgetVersionText().getText(), "4.9.0.1");
    EXPECT_EQ (general.VgetDataFolderText().getText(), settings().VgetApplicationDataPath());
    EXPECT_TRUE (general.VgetRestartNote().isVisible());

    // The id is a position in the list, not a number of seconds: id 3 stores 12.
    pick (general.VgetOfflineBox(), 3);
    EXPECT_EQ (general.VgetOfflineBox().getText(), "12 seconds");
    EXPECT_EQ (settings().offlineTolerance, 12);
    EXPECT_TRUE (settings().changed);
    clickDone (*dialog);

    // Done writes the file and clears the flag, so a second Done without a new change would have
    // nothing to write.
    EXPECT_FALSE (settings().changed);
    auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("OFFLINE_TORANCE"), "12");
    // The pair is the dialog's id 4 with result 0.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 4, 0 } }));
}

// A value between two choices is shown as the next higher one: 4 lies between 3 and 6 and shows "6
// seconds", 20 shows "30 Seconds". An exact match such as 12 or 300 shows itself.
TEST_F (PreferenceDialog, IntervalBoxesShowTheFirstChoiceNotBelowTheSetting)
{
    auto& general = VConsolePreferenceDialog::VgetInstance()->VgetGeneralScreen();
    struct Case { int offline, polling; const char* offlineText; const char* pollingText; };
    // The order of the cases counts. 13 and 301 match no choice, so the boxes keep what the case
    // before them selected, which is why 12 and 300 come directly ahead.
    for (const auto& c : { Case { 4, 20, "6 seconds", "30 Seconds" }, Case { 3, 0, "3 seconds", "Disable" },
                           Case { 12, 300, "12 seconds", "5 Minutes" },
                           Case { 13, 301, "12 seconds", "5 Minutes" } }) // above every choice: kept
    {
        SCOPED_TRACE (c.offline);
        // Written straight to the fields, past the boxes, so the changed flag stays clear unless
        // the refresh itself sets it.
        settings().offlineTolerance = c.offline;
        settings().dsp3rdPartyPeriodicRead = c.polling;
        general.VrefreshFromSettings();
        EXPECT_EQ (general.VgetOfflineBox().getText(), c.offlineText);
        EXPECT_EQ (general.VgetPollingBox().getText(), c.pollingText);
    }
    // Refreshing stores nothing.
    EXPECT_EQ (settings().offlineTolerance, 13);
    EXPECT_FALSE (settings().changed);
}

TEST_F (PreferenceDialog, EditionChoicesAndAnUnchangedLanguageWriteNothing)
{
    auto* dialog = VConsolePreferenceDialog::VgetInstance();
    auto& general = dialog->VgetGeneralScreen();
    auto& regions = general.VgetRegionBox();
    auto& languages = general.VgetLanguageBox();
    ASSERT_EQ (regions.getNumItems(), 1);
    EXPECT_EQ (regions.getItemText (0), "Razoz");
    // The only item has id 7, so a region has to be looked up by item id and not by its position
    // in the box.
    EXPECT_EQ (regions.getItemId (0), 7);
    ASSERT_EQ (languages.getNumItems(), 3);
    EXPECT_EQ (languages.getItemText (1), "Simplify Chinese");
    EXPECT_EQ (languages.getItemText (2), "Traditional Chinese");

    // With the file gone, its mere existence after Done tells whether anything was written.
    settingsFile().deleteFile();
    settings().language = 2;
    general.VrefreshFromSettings();
    // Language ids are the stored language plus one. Id 3 is language 2, which is already stored,
    // so the choice counts as no change and Done leaves the file alone.
    pick (languages, 3);
    EXPECT_FALSE (settings().changed);
    clickDone (*dialog);
    EXPECT_FALSE (settingsFile().exists());

    // Id 1 is language 0, which differs from the stored 2 and therefore sets the flag.
    pick (languages, 1);
    EXPECT_EQ (settings().language, 0);
    EXPECT_TRUE (settings().changed);
}

TEST_F (PreferenceDialog, AdvanceManagementIsNeverSavedButMakesDoneRewrite)
{
    auto* dialog = VConsolePreferenceDialog::VgetInstance();
    auto& general = dialog->VgetGeneralScreen();
    general.VrefreshFromSettings();
    // Deleted after the refresh and before the click, so a file found later must come from Done.
    settingsFile().deleteFile();

    general.VgetAdvancedToggle().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (settings().advancedManagement);
    clickDone (*dialog);

    auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    // Goes through every attribute and ignores case, so the setting would be found under any name
    // that contains the word.
    for (int i = 0; i < saved->getNumAttributes(); ++i)
        EXPECT_FALSE (saved->getAttributeName (i).containsIgnoreCase ("ADVANCE")) << saved->getAttributeName (i);

    // The Skip Dante note follows its toggle.
    EXPECT_FALSE (general.VgetSkipDanteNote().isVisible());
    general.VgetSkipDanteToggle().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (settings().skipDante);
    EXPECT_TRUE (general.VgetSkipDanteNote().isVisible());
}

//==============================================================================
TEST_F (PreferenceDialog, DebugTabLogLevelIsOfThisRunOnly)
{
    auto* dialog = VConsolePreferenceDialog::VgetInstance();
    dialog->setCurrentTabIndex (2);
    auto& debug = dialog->VgetDebugScreen();
    // The path is joined with a forward slash, so the expected text is built in the same way.
    EXPECT_EQ (debug.VgetLogFileText().getText(), settings().VgetApplicationDataPath() + "/MarwenSystem.log");
    EXPECT_EQ (debug.VgetLogLevelBox().getText(), "Log Error Only");
    EXPECT_EQ (debug.VgetReleaseNotesWindow().getHeight(), 250);
    EXPECT_EQ (debug.VgetReleaseNotesLabel().getWidth(), debug.getWidth() - 160);

    // Logging to file is switched on first, so that only the level can keep the probe line out of
    // the log.
    settings().VsetLogToFile (true);
    settingsFile().deleteFile();
    pick (debug.VgetLogLevelBox(), 1); // "Disable Log"
    // The level is the item id minus one: id 1 gives level 0, and id 5 further down gives level 4.
    EXPECT_EQ (settings().VgetLogLevel(), 0);
    // A message of level 1 is above the current level 0 and must be dropped.
    VUtility::VlogMessage (1, "preference probe line");
    EXPECT_FALSE (VUtility::VgetLogFile().loadFileAsString().contains ("preference probe line"));

    pick (debug.VgetLogLevelBox(), 5);
    EXPECT_EQ (settings().VgetLogLevel(), 4);
    // Neither the level nor the direct VsetLogToFile call above marks the settings as changed, so
    // Done writes no file.
    EXPECT_FALSE (settings().changed);
    clickDone (*dialog);
    EXPECT_FALSE (settingsFile().exists());

    // The toggles are saved.
    debug.VgetDspDebugToggle().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    clickDone (*dialog);
    auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("LOG_DSP_DEBUG"), "TRUE");
    // This value was set without raising the flag. It reaches the file because the debug toggle
    // caused a save, and a save writes the other settings as well.
    EXPECT_EQ (saved->getStringAttribute ("LOG_TO_FILE"), "TRUE");
    // The settings object is shared, so the level is put back for whatever runs next.
    settings().VsetLogLevel (1);
}

// The screens follow the dialog's width down to a minimum, while their heights stay fixed.
TEST_F (PreferenceDialog, ScreensTakeTheirWidthFromTheDialog)
{
    auto* dialog = VConsolePreferenceDialog::VgetInstance();
    struct Case { int width, screenWidth; };
    // The screen width is the dialog width minus 24, but at least 430: 453 would give 429 and is
    // raised to 430, 454 gives exactly 430, and 700 gives 676.
    for (const auto& c : { Case { 453, 430 }, Case { 454, 430 }, Case { 700, 676 } })
    {
        dialog->setSize (c.width, 420);
        EXPECT_EQ (dialog->VgetGeneralScreen().getWidth(), c.screenWidth) << c.width;
        EXPECT_EQ (dialog->VgetDebugScreen().getWidth(), c.screenWidth) << c.width;
        EXPECT_EQ (dialog->VgetScrollWindow (1).getBounds().getWidth(), c.width - 4);
        EXPECT_EQ (dialog->VgetScrollWindow (1).getHeight(), 420 - 79);
        // The button is centred with integer division: for 453 the left edge is 379 / 2 = 189, for
        // 700 it is 313. Its top stays at 371 because the height is 420 in each case.
        EXPECT_EQ (dialog->VgetDoneButton().getBounds(), juce::Rectangle<int> ((c.width - 74) / 2, 371, 70, 30));
    }
    EXPECT_EQ (dialog->VgetGeneralScreen().getHeight(), 405);
    EXPECT_EQ (dialog->VgetEditingScreen().getHeight(), 280);
    EXPECT_EQ (dialog->VgetDebugScreen().getHeight(), 495);
}

//==============================================================================
class PreferenceFonts : public PreferenceDialog
{
protected:
    /** Look-and-feels over the scripted fonts; the English font and level stored. */
    void makeLookAndFeels (juce::StringArray installed, const juce::String& font, int level)
    {
        // make_unique would build the new list before the assignment destroys the old one, so the
        // old one is dropped in a step of its own.
        fonts.reset();
        fonts = std::make_unique<VScriptedFonts> (installed);
        // Created after the scripted list is in place, so the look-and-feels see those fonts.
        VLookAndFeels::VcreateLookAndFeels (settings());
        // Font, level and flag are set after the creation, so the tab starts from these values
        // whatever the creation stored.
        settings().selectedFont[0] = font;
        settings().fontSizeLevel[0] = level;
        settings().changed = false;
    }

    VConsolePreferenceEditingScreen& openEditingTab()
    {
        auto* dialog = VConsolePreferenceDialog::VgetInstance();
        // The tab is selected after the settings are in place, since showing it is what fills its
        // boxes from them.
        dialog->setCurrentTabIndex (1);
        return dialog->VgetEditingScreen();
    }

    void TearDown() override
    {
        // The base deletes the dialogs and look-and-feels first, while the scripted list is still
        // installed. Only then does the list go.
        PreferenceDialog::TearDown();
        fonts.reset();
    }

    std::unique_ptr<VScriptedFonts> fonts;
};

TEST_F (PreferenceFonts, ChoosingTheStoredChoiceLeavesApplyDisabled)
{
    makeLookAndFeels ({ "Arial", "DejaVu Sans" }, "Arial", 1);
    auto& tab = openEditingTab();
    auto& fontBox = tab.VgetFontBox();
    ASSERT_EQ (fontBox.getNumItems(), 2);
    EXPECT_EQ (fontBox.getText(), "Arial");
    EXPECT_EQ (tab.VgetSizeBox().getText(), "Normal");

    // Size ids do not follow the stored levels: id 4 is level 1, id 2 is level 4 and id 3 is level
    // 5.
    pick (tab.VgetSizeBox(), 4); // "Normal", the stored level 1
    EXPECT_FALSE (tab.VgetApplyButton().isEnabled());
    EXPECT_FALSE (tab.VdoesChoiceDiffer());

    pick (tab.VgetSizeBox(), 2); // "Extra Large" previews at 18
    EXPECT_TRUE (tab.VgetApplyButton().isEnabled());
    EXPECT_FLOAT_EQ (tab.VgetPreviewLabel().getFont().getHeight(), 18.0f);
    // Choosing a size changes the preview alone. The settings stay untouched until Apply.
    EXPECT_FALSE (settings().changed);

    // Opened with stored level 4 the preview is 18 high too.
    settings().fontSizeLevel[0] = 4;
    tab.VrefreshFromSettings();
    EXPECT_EQ (tab.VgetSizeBox().getText(), "Extra Large");
    EXPECT_FLOAT_EQ (tab.VgetPreviewLabel().getFont().getHeight(), 18.0f);
}

TEST_F (PreferenceFonts, ApplyStoresAListedFontAndNeverAnEmptyOne)
{
    makeLookAndFeels ({ "Arial", "DejaVu Sans" }, "Arial", 1);
    auto& tab = openEditingTab();
    auto* dialog = VConsolePreferenceDialog::VgetExistingInstance();

    // An empty font box: the level is applied, the font stays.
    tab.VgetFontBox().setText ({}, juce::sendNotificationSync);
    pick (tab.VgetSizeBox(), 3); // "Large", level 5
    ASSERT_TRUE (tab.VgetApplyButton().isEnabled());
    tab.VgetApplyButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (settings().selectedFont[0], "Arial");
    EXPECT_EQ (settings().fontSizeLevel[0], 5);

    // Item ids follow the scripted list, so id 2 is "DejaVu Sans".
    pick (tab.VgetFontBox(), 2);
    tab.VgetApplyButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (settings().selectedFont[0], "DejaVu Sans");
    // Apply also updates the look-and-feel in use, which takes the new font and keeps level 5 from
    // the first Apply.
    EXPECT_EQ (VLookAndFeels::VgetLookAndFeel()->VgetDefaultFontName(), "DejaVu Sans");
    EXPECT_EQ (VLookAndFeels::VgetLookAndFeel()->VgetFontSizeLevel(), 5);
    EXPECT_TRUE (tab.VgetApplyButton().isEnabled()); // stays enabled after applying
    clickDone (*dialog);

    auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    // The suffix is the language index. The tests here leave language 0 selected, so the first
    // slot is the one written.
    EXPECT_EQ (saved->getStringAttribute ("SELECTED_FONT_0"), "DejaVu Sans");
    EXPECT_EQ (saved->getStringAttribute ("FONT_SIZE_0"), "5");
}

TEST_F (PreferenceFonts, RestoreDefaultWithoutAPreferredFontChangesNothing)
{
    // Level 3 differs from the level 2 that a successful restore stores, so an unwanted restore
    // would show.
    makeLookAndFeels ({ "DejaVu Sans" }, "DejaVu Sans", 3);
    auto& tab = openEditingTab();
    tab.VgetRestoreButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (settings().selectedFont[0], "DejaVu Sans");
    EXPECT_EQ (settings().fontSizeLevel[0], 3);
    EXPECT_FALSE (settings().changed);

    // With a preferred font installed it is picked with its level.
    fonts.reset(); // before the next: its end restores the machine's list
    fonts = std::make_unique<VScriptedFonts> (juce::StringArray { "DejaVu Sans", "Arial" });
    // Rebuilt while the tab stays open, so the same Restore button now works with the new font
    // list.
    VLookAndFeels::VcreateLookAndFeels (settings());
    settings().changed = false;
    tab.VgetRestoreButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (settings().selectedFont[0], "Arial");
    EXPECT_EQ (settings().fontSizeLevel[0], 2);
    EXPECT_TRUE (settings().changed);
}

TEST_F (PreferenceFonts, TheTabFollowsTheLanguageChosenOnTheGeneralTab)
{
    makeLookAndFeels ({ "Arial", "DejaVu Sans" }, "Arial", 1);
    // Slot 1 gets a font and level that differ from slot 0, so a tab still showing the old
    // language would be noticed.
    settings().selectedFont[1] = "DejaVu Sans";
    settings().fontSizeLevel[1] = 0;
    auto* dialog = VConsolePreferenceDialog::VgetInstance();
    dialog->setCurrentTabIndex (0);
    // Item id 2 is language 1, which selects slot 1 of the fonts and levels.
    pick (dialog->VgetGeneralScreen().VgetLanguageBox(), 2);
    EXPECT_EQ (settings().language, 1);

    // Switching tabs makes the editing screen read the settings again. Level 0 shows as "Huge" and
    // previews at 19.5.
    dialog->setCurrentTabIndex (1);
    auto& tab = dialog->VgetEditingScreen();
    EXPECT_EQ (tab.VgetFontBox().getText(), "DejaVu Sans");
    EXPECT_EQ (tab.VgetSizeBox().getText(), "Huge");
    EXPECT_FLOAT_EQ (tab.VgetPreviewLabel().getFont().getHeight(), 19.5f);
}
