// The project information and project password commands of the main component, and its Lua driver list.
#include "VConsoleTestRig.h"

#include "project/VProjectContainer.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleDocumentDataScreen.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordScreen.h"
#include "ui/editors/VDocumentDataDialogFace.h"

using namespace VConsoleTesting;

namespace
{
class ConsoleProjectDialogs : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        makeNotFirstRun();
        makeConsole();
    }

    bool perform (int command)
    {
        return console->perform (juce::ApplicationCommandTarget::InvocationInfo (command));
    }
};
} // namespace

TEST_F (ConsoleProjectDialogs, TheInformationDialogIsMadeWhenTheEditorsFirstAskForIt)
{
    // Made at start-up it cost a round trip to the display server per text field.
    EXPECT_EQ (VConsoleDocumentDataDialog::VgetExistingInstance(), nullptr);
    auto* asked = VgetDocumentDataDialog();
    ASSERT_NE (asked, nullptr);
    EXPECT_EQ (asked, VConsoleDocumentDataDialog::VgetExistingInstance());
    EXPECT_EQ (VgetDocumentDataDialog(), asked) << "made once";

    // Once the Console is gone nothing makes one again.
    console.reset();
    VdeleteAllDialogs();
    EXPECT_EQ (VgetDocumentDataDialog(), nullptr);
    EXPECT_EQ (VConsoleDocumentDataDialog::VgetExistingInstance(), nullptr);
}

TEST_F (ConsoleProjectDialogs, CommandsLaunchTheDialogsBoundToTheOpenProject)
{
    perform (Console::cmdProjectPassword);
    perform (Console::cmdProjectInformation);
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "nothing opens without a project";

    ASSERT_TRUE (console->VnewEmptyProject());
    auto* project = console->VgetProject();

    perform (Console::cmdProjectPassword);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    const auto password = dialogs.launcher.launches.back();
    auto* passwordDialog = VConsoleProjectPasswordDialog::VgetExistingInstance();
    EXPECT_EQ (password.content, passwordDialog);
    EXPECT_EQ (password.title, "Project Password Setup");
    EXPECT_EQ (password.dialogID, 7);
    EXPECT_TRUE (password.resizable);
    EXPECT_FALSE (password.escapeKeyCloses);
    EXPECT_EQ (passwordDialog->VgetScreen().VgetProject(), project);
    dialogs.launcher.VcloseDialog (0);

    perform (Console::cmdProjectInformation);
    ASSERT_EQ (dialogs.launcher.launches.size(), 2u);
    const auto information = dialogs.launcher.launches.back();
    auto* informationDialog = VConsoleDocumentDataDialog::VgetExistingInstance();
    EXPECT_EQ (information.content, informationDialog);
    EXPECT_EQ (information.title, "Project Information");
    EXPECT_EQ (information.dialogID, 6);
    EXPECT_TRUE (information.resizable);
    EXPECT_FALSE (information.escapeKeyCloses);
    EXPECT_EQ (informationDialog->VgetScreen().getHeight(), 285) << "the project group only";
    dialogs.launcher.VcloseDialog (0);

    // The document editors launch the same dialog.
    EXPECT_EQ (VgetDocumentDataDialog(), informationDialog);

    // Closing the project unbinds the password screen.
    prompts.service.VqueueAlertAnswer (1); // No: do not save the new project
    ASSERT_TRUE (console->VcloseProject());
    EXPECT_EQ (passwordDialog->VgetScreen().VgetProject(), nullptr);
}

TEST_F (ConsoleProjectDialogs, LuaEditorCommandOpensTheDriverListWithItsResultReset)
{
    perform (Console::cmdLuaEditor);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    const auto list = dialogs.launcher.launches.back();
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetExistingInstance();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (list.content, dialog);
    EXPECT_EQ (list.title, "Lua Device Driver List");
    EXPECT_EQ (list.dialogID, 18);
    EXPECT_TRUE (list.resizable);
    EXPECT_FALSE (list.escapeKeyCloses);

    // "Create" ends it; the main component takes the result and stops listening.
    dialog->VdialogScreenCallback (VConsoleLuaDriverListScreen::createEvent);
    EXPECT_FALSE (dialogs.launcher.launches.back().open);
    EXPECT_FALSE (VisModalDialogResultListener (console.get()));

    // The next opening starts from "no result" again.
    perform (Console::cmdLuaEditor);
    int driverID = -1;
    bool newDriver = true;
    EXPECT_EQ (dialog->VgetDriverSelection (driverID, newDriver), 3);
    EXPECT_EQ (driverID, 0);
    EXPECT_FALSE (newDriver);
    dialogs.launcher.VcloseDialog (0);
}
