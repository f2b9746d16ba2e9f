// What the workspace panels report to the main component: the project panel's close
// button (run after the panel's own notification has returned) and the activation of
// a title-bar panel.
#include "app/VConsoleTestRig.h"
#include "app/panels/VProjectEditorPanel.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VTitleBar.h"

using namespace VConsoleTesting;

namespace
{
void settleMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
}

TEST_F (ConsoleRig, ThePanelCloseButtonClosesAnOfflineProjectAfterItsNotification)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    ASSERT_TRUE (started.VnewEmptyProject());
    started.VgetProject()->VsetModifiedWithChildren (false);
    auto* panel = started.VgetProjectPanel();
    ASSERT_NE (panel, nullptr);

    // Deleting the panel inside its own notification would pull it from under the
    // title bar's call: the close waits for the message loop.
    panel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (started.VgetProjectPanel(), panel);
    settleMessages();
    EXPECT_EQ (started.VgetProject(), nullptr);
    EXPECT_EQ (started.VgetProjectPanel(), nullptr);
    EXPECT_EQ (started.VgetViewMode(), Console::networkViewMode);
    EXPECT_TRUE (prompts.service.prompts.empty());
}

TEST_F (ConsoleRig, APanelCloseReportOutlivedByItsPanelOrConsoleClosesNothing)
{
    auto& started = startedConsole();
    ASSERT_TRUE (started.VnewEmptyProject());
    started.VgetProject()->VsetModifiedWithChildren (false);

    // The panel goes before the posted close runs: the next project stays open.
    started.VgetProjectPanel()->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    ASSERT_TRUE (started.VcloseProject());
    ASSERT_TRUE (started.VnewEmptyProject());
    started.VgetProject()->VsetModifiedWithChildren (false);
    settleMessages();
    EXPECT_NE (started.VgetProject(), nullptr);
    EXPECT_NE (started.VgetProjectPanel(), nullptr);

    // A report that reaches no panel of Console's is ignored.
    juce::Component stranger;
    started.VpanelCloseHandler (&stranger);
    started.VpanelCloseHandler (nullptr);
    settleMessages();
    EXPECT_NE (started.VgetProject(), nullptr);

    // The Console goes before the posted close runs.
    started.VgetProjectPanel()->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    console.reset();
    settleMessages();
    EXPECT_TRUE (prompts.service.prompts.empty());
}

TEST_F (ConsoleRig, ATitleBarPanelReportedActiveIsMarkedByTheProjectPanel)
{
    auto& started = startedConsole();
    // Without a project nothing is there to mark.
    juce::Component stranger;
    started.VpanelActivatedHandler (&stranger);

    ASSERT_TRUE (started.VnewEmptyProject());
    auto* panel = started.VgetProjectPanel();
    panel->VsetActive (false);
    started.VpanelActivatedHandler (&stranger); // not a title-bar panel
    EXPECT_FALSE (panel->VisActive());
    started.VpanelActivatedHandler (panel);
    EXPECT_TRUE (panel->VisActive());
}
