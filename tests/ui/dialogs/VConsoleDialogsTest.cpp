// The console dialog framework, the dialog registry and the start-up, region and
// language dialogs.
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Kept outside the dialogs because their destructors write to it and the test reads it after they
// are gone. It is shared state, so the test clears it first.
std::vector<juce::String> deletions;

// Each slot makes a class of its own, and with it a separate single instance.
template <VDialogSlot slot>
struct TracedDialog : VDialogInstance<TracedDialog<slot>, slot>
{
    ~TracedDialog() { deletions.push_back (juce::String ((int) slot)); }
};

// Window results and button results go into separate lists, so a test can tell by which route a
// result arrived.
struct ResultCatcher : VModalDialogResultListener, VDialogButtonListener
{
    // Only the modal result registration is undone here. A test that adds the catcher as a button
    // listener has to remove it itself.
    ~ResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    void VdialogButtonCallback (int id, int result) override      { buttonResults.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results, buttonResults;
};

void clickAndDeliver (juce::Button& button)
{
    // triggerClick only posts the click, so nothing has happened until the message loop runs.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

class ConsoleDialogs : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // The dialogs are deleted while the scripted launcher and the catcher still exist, and
        // before the base clears up its data folder.
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    VScriptedDialogLauncher::Guard dialogs;
    ResultCatcher catcher;
};
} // namespace

TEST (DialogRegistry, OneInstancePerClassDeletedInSlotOrder)
{
    using Late = TracedDialog<VDialogSlot::designTemplateSelection>;
    using Early = TracedDialog<VDialogSlot::canPanelConfig>;
    // The later slot is created first below, so an order of deletion that merely followed creation
    // would fail.
    deletions.clear();

    auto* late = Late::VgetInstance();
    EXPECT_EQ (Late::VgetInstance(), late);
    Early::VgetInstance();

    VdeleteAllDialogs();
    EXPECT_EQ (deletions, (std::vector<juce::String> { juce::String ((int) VDialogSlot::canPanelConfig),
                                                       juce::String ((int) VDialogSlot::designTemplateSelection) }));
    EXPECT_EQ (Late::VgetExistingInstance(), nullptr);

    // A second shut-down deletes nothing; a new use creates a fresh instance.
    VdeleteAllDialogs();
    EXPECT_EQ (deletions.size(), 2u);
    EXPECT_NE (Late::VgetInstance(), nullptr);
    // This test has no fixture to delete the dialogs, so it removes the fresh instance itself.
    Late::VdeleteInstance();
    EXPECT_EQ (Late::VgetExistingInstance(), nullptr);
}

TEST_F (ConsoleDialogs, SetupChoiceOkReturnsTheChosenIndex)
{
    auto* dialog = VConsoleLanguageSetupDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 500);
    EXPECT_EQ (dialog->getHeight(), 230);
    EXPECT_EQ (dialog->VgetPrompt(), "Please select the language that you want to use.");

    dialog->VclearChoices();
    dialog->VaddChoice (0, "English");
    // The choice's ID differs from its position, 3 against 1, so the result shows which of the two
    // is returned.
    dialog->VaddChoice (3, "German");
    dialog->VselectChoice (3);
    EXPECT_EQ (dialog->VgetSelectedLanguage(), 3);

    VaddModalDialogResultListener (&catcher);
    VlaunchModalDialog (dialog, "Language Setup", true, false, 2);
    clickAndDeliver (dialog->VgetOkButton());
    // The pair is the dialog ID given at launch and then the chosen ID.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 2, 3 } }));

    // An empty box ends with -1.
    dialog->VclearChoices();
    VlaunchModalDialog (dialog, "Language Setup", true, false, 2);
    clickAndDeliver (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results.back(), std::make_pair (2, -1));
}

TEST_F (ConsoleDialogs, EditionChoicesOfThisBuild)
{
    auto* region = VConsoleRegionSetupDialog::VgetInstance();
    region->VaddChoice (1, "Europe"); // left from an earlier use: refilled away
    region->VfillRegionChoices();
    ASSERT_EQ (region->VgetNumChoices(), 1);
    EXPECT_EQ (region->VgetChoiceName (0), "Razoz");
    // The selected region is the choice's ID 6, not its position 0 in the list.
    EXPECT_EQ (region->VgetSelectedRegion(), 6);

    auto* language = VConsoleLanguageSetupDialog::VgetInstance();
    language->VfillLanguageChoices();
    ASSERT_EQ (language->VgetNumChoices(), 3);
    EXPECT_EQ (language->VgetChoiceName (0), "English");
    EXPECT_EQ (language->VgetChoiceName (1), "Simplify Chinese");
    EXPECT_EQ (language->VgetChoiceName (2), "Traditional Chinese");
    EXPECT_EQ (language->VgetSelectedLanguage(), 0);
}

TEST_F (ConsoleDialogs, DialogOutsideAWindowTellsItsButtonListeners)
{
    auto* dialog = VConsoleRegionSetupDialog::VgetInstance();
    dialog->VfillRegionChoices();
    // Nothing is launched here, so no launch assigns an ID and the test sets it by hand.
    dialog->VsetDialogID (12);
    dialog->VaddButtonListener (&catcher);
    // The listener is added twice on purpose: the single result below shows that a repeated
    // registration counts once.
    dialog->VaddButtonListener (&catcher);

    clickAndDeliver (dialog->VgetOkButton());
    EXPECT_EQ (catcher.buttonResults, (std::vector<std::pair<int, int>> { { 12, 6 } }));
    EXPECT_TRUE (catcher.results.empty());
    dialog->VremoveButtonListener (&catcher);
}

TEST_F (ConsoleDialogs, StartUpDialogButtonsEndWithTheirResults)
{
    auto* dialog = VConsoleStartUpDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 650);
    EXPECT_EQ (dialog->getHeight(), 430);
    EXPECT_FALSE (dialog->VgetDoNotShowToggle().getToggleState());

    VaddModalDialogResultListener (&catcher);
    for (auto result : { VConsoleStartUpDialog::newProject, VConsoleStartUpDialog::openProject,
                         VConsoleStartUpDialog::networkView, VConsoleStartUpDialog::danteView,
                         VConsoleStartUpDialog::exitApplication })
    {
        SCOPED_TRACE ((int) result);
        // The same dialog instance is launched for each result, so the list is emptied to compare
        // one ending at a time.
        catcher.results.clear();
        VlaunchModalDialog (dialog, "Divizuve Application Startup", true, false, 3);
        clickAndDeliver (dialog->VgetChoiceButton (result));
        EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 3, (int) result } }));
    }

    // The check box alone ends nothing.
    catcher.results.clear();
    VlaunchModalDialog (dialog, "Divizuve Application Startup", true, false, 3);
    clickAndDeliver (dialog->VgetDoNotShowToggle());
    EXPECT_TRUE (catcher.results.empty());
    // Exactly one open dialog also shows that the five launches in the loop have all closed.
    EXPECT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
}

TEST_F (ConsoleDialogs, StartUpCheckBoxDecidesDisplayStartupOnEveryButton)
{
    auto* dialog = VConsoleStartUpDialog::VgetInstance();
    auto& settings = VSystemSettings::get();
    const auto settingsFile = settings.VgetSettingsFile();
    settings.VprepareApplicationFolders ("Marwen (Razoz)", "Pelora Divizuve (Razoz)");

    struct Case { bool checked; VConsoleStartUpDialog::Result button; const char* saved; };
    // The saved value flips from case to case, so a button that saved nothing would leave the
    // previous value and fail.
    for (const auto& c : { Case { true, VConsoleStartUpDialog::exitApplication, "FALSE" },
                           Case { false, VConsoleStartUpDialog::newProject, "TRUE" },
                           Case { true, VConsoleStartUpDialog::danteView, "FALSE" } })
    {
        SCOPED_TRACE (c.saved);
        dialog->VgetDoNotShowToggle().setToggleState (c.checked, juce::dontSendNotification);
        VlaunchModalDialog (dialog, "Divizuve Application Startup", true, false, 3);
        clickAndDeliver (dialog->VgetChoiceButton (c.button));

        // The box means "do not show" and the setting means "show", so one is the inverse of the
        // other.
        EXPECT_EQ (settings.displayStartup, ! c.checked);
        // The file is parsed again from disk, so the check covers the save and not just the value
        // in memory.
        auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("SYSTEM_SETTINGS")->getStringAttribute ("DISPLAY_STARTUP"), c.saved);
    }

    // Closing the window without a button leaves the setting alone.
    dialog->VgetDoNotShowToggle().setToggleState (false, juce::dontSendNotification);
    VlaunchModalDialog (dialog, "Divizuve Application Startup", true, false, 3);
    dialogs.launcher.VcloseDialog (0);
    EXPECT_FALSE (settings.displayStartup);
}

TEST_F (ConsoleDialogs, StartUpBannerAndTitle)
{
    struct Case { int w, h, drawnW, drawnH; };
    // The drawn size keeps the proportions and is the source divided by 1, 2 or 8: 600 x 400
    // becomes 75 x 50, while 120 x 40 stays as it is. A picture without width draws nothing.
    for (const auto& c : { Case { 300, 50, 150, 25 }, Case { 100, 100, 50, 50 }, Case { 120, 40, 120, 40 },
                           Case { 600, 400, 75, 50 }, Case { 0, 10, 0, 0 } })
    {
        const auto size = VConsoleStartUpDialog::VgetBannerDrawSize (c.w, c.h);
        EXPECT_EQ (size.getWidth(), c.drawnW) << c.w << "x" << c.h;
        EXPECT_EQ (size.getHeight(), c.drawnH) << c.w << "x" << c.h;
    }

    auto* dialog = VConsoleStartUpDialog::VgetInstance();
    // The image name is unknown, so no banner is set, but the title text must be taken over all
    // the same.
    dialog->VsetBanner ("NoSuchImage_png", "Pelora Divizuve (Razoz) Startup");
    EXPECT_FALSE (dialog->VhasBanner());
    EXPECT_EQ (dialog->VgetTitleText(), "Pelora Divizuve (Razoz) Startup");
}
