// The project password and document data dialogs over a real project, saved and
// read back; prompts are scripted.
#include "model/object/VBaseObject.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleDocumentDataScreen.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordScreen.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <gtest/gtest.h>

namespace
{
// Returns null when the factory makes nothing or makes an object of another type, so SetUp can
// assert on the result.
std::unique_ptr<VProjectContainer> newDialogTestProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    // Ownership moves from the base pointer to the returned one only after the cast has succeeded;
    // on the early return above, object still deletes whatever was made.
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}

class ProjectDialogs : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        project = newDialogTestProject();
        ASSERT_NE (project, nullptr);
        project->VsetName ("Demo");
        // Clears the flag after the name is set, so a later VisModified check reports only what
        // the test itself caused.
        project->VsetModified (false);
    }

    void TearDown() override
    {
        // The dialogs were given the project as a raw pointer, so they go first, while it still
        // exists. Deleting them here also keeps a binding from reaching the next test.
        VdeleteAllDialogs();
        project.reset();
        VTempDataFolder::TearDown();
    }

    /** The project saved and read back. */
    std::unique_ptr<VProjectContainer> savedAndReloaded (juce::String& text)
    {
        // Saves to the temporary folder, keeps the raw file text for the caller, then loads the
        // file into a second, new project. Values read from the result have therefore been through
        // the file. A failed save, creation or load all give null, so callers assert on the
        // pointer before using it.
        const auto file = configRoot().getChildFile ("dialogs.pjxml");
        if (! project->VsaveProjectXML (file))
            return {};
        text = file.loadFileAsString();
        auto reloaded = newDialogTestProject();
        juce::String message;
        if (reloaded == nullptr || ! reloaded->VloadProjectXML (file, message))
            return {};
        return reloaded;
    }

    juce::String promptText (size_t index) const
    {
        // An index past the recorded prompts gives a marker text, so a prompt that never came
        // shows up as a failed comparison instead of an out-of-range access.
        return index < prompts.service.prompts.size() ? prompts.service.prompts[index].text : juce::String ("<none>");
    }

    // As members, both guards exist before SetUp runs and last until after TearDown, so scripting
    // also covers the deletion of the dialogs.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    std::unique_ptr<VProjectContainer> project;
};

// Expected texts come from the message table by number, so these tests check which message is
// shown and not its wording.
juce::String message (int number) { return VUtility::VgetMessageText (number); }
} // namespace

//==============================================================================
TEST (ProjectPasswordHash, IsTheSigned64BitStringHashAndCaseSensitive)
{
    // JUCE multiplies the running hash by 101 and adds the next character: 97, then 97 * 101 + 98
    // = 9895, then 9895 * 101 + 99 = 999494. Project files store this text, so a different hash
    // would no longer match the keys already saved.
    EXPECT_EQ (VConsoleProjectPasswordScreen::VgetPasswordHashText ("abc"), "999494");
    // The hash of an empty text is "0", which is not the same as the empty key that stands for no
    // password.
    EXPECT_EQ (VConsoleProjectPasswordScreen::VgetPasswordHashText (""), "0");
    EXPECT_NE (VConsoleProjectPasswordScreen::VgetPasswordHashText ("abc"),
               VConsoleProjectPasswordScreen::VgetPasswordHashText ("ABC"));
    // Long enough to wrap past 2^63: the text is negative, as the stored files hold it.
    const juce::String wrapped ("a long project password");
    EXPECT_EQ (VConsoleProjectPasswordScreen::VgetPasswordHashText (wrapped), juce::String (wrapped.hashCode64()));
}

TEST_F (ProjectDialogs, AddingAPasswordStoresItsHashInTheProjectFile)
{
    auto* dialog = VConsoleProjectPasswordDialog::VgetInstance();
    dialog->VsetProject (project.get());
    auto& screen = dialog->VgetScreen();
    // Caption 224 is for a project without a key; once a key is bound, the same button shows
    // caption 223, as checked below.
    EXPECT_EQ (screen.VgetChangeButton().getButtonText(), VUtility::VgetCaptionText (224));
    EXPECT_FALSE (screen.VgetClearButton().isEnabled());
    EXPECT_EQ (screen.getHeight(), 75);

    // Answers are queued before the call because VchangePassword runs through its prompts in one
    // go. With no key stored it does not ask for the current password: the new one, its repetition
    // and a closing notice are all there is.
    prompts.service.VqueueTextAnswer (true, "abc");
    prompts.service.VqueueTextAnswer (true, "abc");
    prompts.service.VqueueAlertAnswer (0);
    screen.VchangePassword();
    EXPECT_EQ (promptText (0), message (131));
    EXPECT_EQ (promptText (1), message (132));
    EXPECT_EQ (promptText (2), message (133));
    EXPECT_TRUE (project->VisModified());

    juce::String text;
    auto reloaded = savedAndReloaded (text);
    ASSERT_NE (reloaded, nullptr);
    // Looks at the raw file, so a key that was loaded correctly but written under another
    // attribute name would still fail.
    EXPECT_TRUE (text.contains ("KEY=\"999494\"")) << text;
    EXPECT_EQ (reloaded->VgetProjectKey(), "999494");

    dialog->VsetProject (reloaded.get());
    EXPECT_EQ (screen.VgetChangeButton().getButtonText(), VUtility::VgetCaptionText (223));
    EXPECT_TRUE (screen.VgetClearButton().isEnabled());
    // Unbinding shrinks the screen to 10, and it also detaches reloaded, which is destroyed at the
    // end of this test while the dialog lives on until TearDown.
    dialog->VsetProject (nullptr);
    EXPECT_EQ (screen.getHeight(), 10);
}

TEST_F (ProjectDialogs, ChangesThatFailKeepTheStoredPassword)
{
    project->VsetProjectKey (VConsoleProjectPasswordScreen::VgetPasswordHashText ("abc"));
    auto* dialog = VConsoleProjectPasswordDialog::VgetInstance();
    dialog->VsetProject (project.get());
    auto& screen = dialog->VgetScreen();

    struct Case
    {
        const char* name;
        const char* current;
        const char* first;
        const char* second;
        // Number of the message that must come last. A null first means that the action stops at
        // the current password and never asks for a new one.
        int failure;
    };
    // Failure 47 rejects the current password and 46 the new pair. "ABC" hashes to 669798, not
    // 999494, so the first row also shows that letter case counts.
    const Case cases[] = {
        { "wrong current password", "ABC", nullptr, nullptr, 47 },
        { "empty current password", "", nullptr, nullptr, 47 },
        { "confirmation differs", "abc", "new1", "new2", 46 },
        // An empty new password would lock the project for good.
        { "empty new password", "abc", "", "", 46 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Emptied for each case, so index 0 is this case's first prompt.
        prompts.service.prompts.clear();
        prompts.service.VqueueTextAnswer (true, c.current);
        // New passwords are queued just for the cases that get that far; otherwise unused answers
        // would be left over for the next case.
        if (c.first != nullptr)
        {
            prompts.service.VqueueTextAnswer (true, c.first);
            prompts.service.VqueueTextAnswer (true, c.second);
        }
        prompts.service.VqueueAlertAnswer (0);
        screen.VchangePassword();
        EXPECT_EQ (promptText (0), message (130));
        // The failure is the last prompt but not at a fixed index: it is the second one when the
        // current password is wrong and the fourth when the new pair is refused.
        EXPECT_EQ (prompts.service.prompts.back().text, message (c.failure));
        EXPECT_EQ (project->VgetProjectKey(), "999494");
    }

    // Cancel at the first prompt ends the action without a message.
    prompts.service.prompts.clear();
    // False stands for Cancel, so no text goes with it.
    prompts.service.VqueueTextAnswer (false);
    screen.VchangePassword();
    EXPECT_EQ (prompts.service.prompts.size(), 1u);

    // The right password changes it.
    prompts.service.VqueueTextAnswer (true, "abc");
    prompts.service.VqueueTextAnswer (true, "xyz");
    prompts.service.VqueueTextAnswer (true, "xyz");
    prompts.service.VqueueAlertAnswer (0);
    screen.VchangePassword();
    EXPECT_EQ (project->VgetProjectKey(), VConsoleProjectPasswordScreen::VgetPasswordHashText ("xyz"));
}

TEST_F (ProjectDialogs, ClearingAsksAndEmptiesTheKey)
{
    project->VsetProjectKey (VConsoleProjectPasswordScreen::VgetPasswordHashText ("abc"));
    auto* dialog = VConsoleProjectPasswordDialog::VgetInstance();
    dialog->VsetProject (project.get());
    auto& screen = dialog->VgetScreen();

    prompts.service.VqueueTextAnswer (true, "abc");
    // Button 0 is Yes and 1 is No; after No the key must be as it was.
    prompts.service.VqueueAlertAnswer (1); // No
    screen.VclearPassword();
    EXPECT_EQ (promptText (1), message (48));
    EXPECT_EQ (project->VgetProjectKey(), "999494");

    prompts.service.prompts.clear();
    prompts.service.VqueueTextAnswer (true, "abc");
    prompts.service.VqueueAlertAnswer (0); // Yes
    // A second alert answer is needed because a successful clear ends with a notice, message 134,
    // after the question.
    prompts.service.VqueueAlertAnswer (0);
    screen.VclearPassword();
    EXPECT_EQ (promptText (2), message (134));
    EXPECT_EQ (project->VgetProjectKey(), "");
    EXPECT_FALSE (screen.VgetClearButton().isEnabled());

    juce::String text;
    // An empty key must also survive the file: loading it may not turn it into some other text.
    auto reloaded = savedAndReloaded (text);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_EQ (reloaded->VgetProjectKey(), "");
}

//==============================================================================
TEST_F (ProjectDialogs, DocumentDataGroupsFollowWhatIsBound)
{
    auto* dialog = VConsoleDocumentDataDialog::VgetInstance();
    auto& screen = dialog->VgetScreen();

    // The first argument governs the group with editor 0 and the second the group with editor 5. A
    // null hides its group, and the document group then moves up to the top margin of 10.
    dialog->VsetDocument (nullptr, project.get());
    EXPECT_EQ (screen.VgetDocumentGroupTop(), 10);
    EXPECT_EQ (screen.getHeight(), 125);
    EXPECT_FALSE (screen.VgetEditor (0).isVisible());
    EXPECT_TRUE (screen.VgetEditor (5).isVisible());

    dialog->VsetDocument (project.get(), project.get());
    EXPECT_EQ (screen.VgetDocumentGroupTop(), 295);
    // The heights add up: 285 for the first group and 125 for the second make 410, and the second
    // starts at 285 + 10 = 295.
    EXPECT_EQ (screen.getHeight(), 410);

    dialog->VsetDocument (project.get(), nullptr);
    EXPECT_EQ (screen.getHeight(), 285);
    EXPECT_FALSE (screen.VgetEditor (5).isVisible());
}

TEST_F (ProjectDialogs, DocumentDataOkAppliesChangesAndCancelDropsThem)
{
    project->VsetCompanyName ("Old Co");
    project->VsetDocTitle ("Old title");
    // The setters above may have marked the project, and the first Ok must be seen to leave the
    // flag alone.
    project->VsetModified (false);
    auto* dialog = VConsoleDocumentDataDialog::VgetInstance();
    auto& screen = dialog->VgetScreen();

    dialog->VsetDocument (project.get(), project.get());
    VlaunchModalDialog (dialog, "Project Information", true, false, 6);
    dialog->VgetOkButton().triggerClick();
    // triggerClick posts its click as a message, so the dialog has no result until the message
    // loop has run.
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (dialogs.launcher.launches.back().result, 1);
    EXPECT_FALSE (project->VisModified()) << "Ok without changes marks nothing";

    dialog->VsetDocument (project.get(), project.get());
    screen.VgetEditor (0).setText ("Cancelled Co", false);
    VlaunchModalDialog (dialog, "Project Information", true, false, 6);
    dialog->VgetCancelButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (dialogs.launcher.launches.back().result, 0);
    // The edited text stayed in the screen's editor; it reaches the project on Ok, not while
    // typing.
    EXPECT_EQ (project->VgetCompanyName(), "Old Co");

    dialog->VsetDocument (project.get(), project.get());
    EXPECT_EQ (screen.VgetEditor (0).getText(), "Old Co") << "a binding reloads the texts";
    // The ampersand has to be escaped in XML, so reading back "New & Co" checks the escaping as
    // well as the field.
    screen.VgetEditor (0).setText ("New & Co", false);
    screen.VgetEditor (5).setText ("Main hall", false);
    VlaunchModalDialog (dialog, "Project Information", true, false, 6);
    dialog->VgetOkButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (project->VisModified());

    juce::String text;
    auto reloaded = savedAndReloaded (text);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_EQ (reloaded->VgetCompanyName(), "New & Co");
    EXPECT_EQ (reloaded->VgetDocTitle(), "Main hall");
}
