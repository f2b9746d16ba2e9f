// What the workspace panels report to the main component: the project panel's close
// button (run after the panel's own notification has returned), the activation of a
// title-bar panel and a change of the project's current preset.
#include "app/VConsoleTestRig.h"
#include "app/panels/VProjectEditorPanel.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VCompilableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/views/core/VGUIPresetDeviceFace.h"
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

TEST_F (ConsoleRig, APresetChangeMarksItsMembersOnlyWhenItIsTheProjectsCurrentPreset)
{
    auto& started = startedConsole();
    ASSERT_TRUE (started.VnewEmptyProject());
    auto* project = started.VgetProject();
    auto* panel = started.VgetProjectPanel();

    // A DSP processor whose module holds preset 4 (and no other).
    constexpr int32_t dspProcessorType = 700000;
    auto* object = VBaseObject::VcreateObject (dspProcessorType, project, nullptr);
    auto* device = dynamic_cast<VDSPBaseDevice*> (object);
    auto* component = dynamic_cast<VComponent*> (object);
    auto* container = dynamic_cast<VBaseContainer*> (object);
    ASSERT_TRUE (device != nullptr && component != nullptr && container != nullptr);
    auto* projectEditor = dynamic_cast<VProjectEditor*> (panel->VgetEditor());
    ASSERT_NE (projectEditor, nullptr);
    ASSERT_TRUE (projectEditor->VdropOrPasteComponentToContainer (component));
    auto* schematic = dynamic_cast<VSchematicContainer*> (container->VgetChild (0));
    ASSERT_NE (schematic, nullptr);
    VCompilableComponent* module = nullptr;
    for (int i = 0; i < schematic->VgetChildCount() && module == nullptr; ++i)
        module = dynamic_cast<VCompilableComponent*> (schematic->VgetChild (i));
    ASSERT_NE (module, nullptr);
    module->vcreateEmptyPreset (4);

    VGUIComponent* block = nullptr;
    for (int i = 0; i < projectEditor->VgetChildCount(); ++i)
        if (auto* face = dynamic_cast<VGUIPresetDeviceFace*> (projectEditor->VgetChild (i)); face != nullptr && face->VgetPresetMarkDevice() == device)
            block = dynamic_cast<VGUIComponent*> (face);
    ASSERT_NE (block, nullptr);

    auto* presets = project->VgetPresetContainer();
    ASSERT_NE (presets, nullptr);
    struct Case
    {
        const char* name;
        bool online;
        int lastOnline, lastOffline, reported;
        bool marked;
    };
    const Case cases[] = {
        { "offline, the last applied preset",          false, 7, 4, 4, true },
        { "offline, the last recalled online only",    false, 4, 7, 4, false },
        { "online, the last recalled preset",          true,  4, 7, 4, true },
        { "online, the last applied offline only",     true,  7, 4, 4, false },
        { "compared as 16 bits",                       false, 7, 4, 4 + 65536, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets->VsetLastOnlinePreset ((uint16_t) c.lastOnline);
        presets->VsetLastOfflinePreset ((uint16_t) c.lastOffline);
        panel->VsetOnlineState (c.online ? 1 : 0, 0, nullptr);
        block->VsetDisplayMode (1, true);
        block->VsetPresetMemberMark (false);
        started.VpresetChangedHandler (c.reported);
        EXPECT_EQ (block->VgetPresetMemberMark(), c.marked);
    }
    panel->VsetOnlineState (0, 0, nullptr);

    // Without a project nothing is there to mark.
    started.VgetProject()->VsetModifiedWithChildren (false);
    ASSERT_TRUE (started.VcloseProject());
    started.VpresetChangedHandler (4);
}
