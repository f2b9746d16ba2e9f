// The project information and project password commands of the main component.
#include "VConsoleTestRig.h"

#include "project/VProjectContainer.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleDocumentDataScreen.h"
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
