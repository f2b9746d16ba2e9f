// The open project's road online and back through the main window's project panel,
// with the real preparation, go-online dialog and download of a project without
// devices: the save before the compile, the end of the loading, periodic reading,
// an online preset recall, the third-party services stopped on the way back, and
// Close Project taking an online panel offline first.
#include "app/VConsoleTestRig.h"
#include "app/panels/VProjectEditorPanel.h"

#include "devices/VDSPProxyManager.h"
#include "project/VProjectContainer.h"
#include "project/VThirdPartyServiceHooks.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VProjectTitleBar.h"

using namespace VConsoleTesting;

namespace
{
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

/** Counts the stops of both third-party services and passes them on. */
struct CountingHooks
{
    CountingHooks()
    {
        auto& hooks = VThirdPartyServiceHooks::get();
        genericStop = hooks.stopGenericProtocolService;
        luaStop = hooks.unregisterAllLuaDriverProcessors;
        hooks.stopGenericProtocolService = [this] { ++genericStops; if (genericStop) genericStop(); };
        hooks.unregisterAllLuaDriverProcessors = [this] { ++luaStops; if (luaStop) luaStop(); };
    }
    ~CountingHooks()
    {
        auto& hooks = VThirdPartyServiceHooks::get();
        hooks.stopGenericProtocolService = genericStop;
        hooks.unregisterAllLuaDriverProcessors = luaStop;
    }

    std::function<void()> genericStop, luaStop;
    int genericStops = 0, luaStops = 0;
};
} // namespace

TEST_F (ConsoleRig, TheProjectGoesOnlineFromItsPanelAndBackWithItsFileUntouched)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    ASSERT_TRUE (started.VnewEmptyProject());
    auto* project = started.VgetProject();
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (1, "Evening", false));
    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml");
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (started.VsaveProjectAs());
    project->VsetModified (true);
    auto* panel = started.VgetProjectPanel();
    ASSERT_NE (panel, nullptr);
    CountingHooks hooks;

    // "Yes" to the save question writes the project before the compile.
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    ASSERT_TRUE (panel->isTimerRunning());
    panel->timerCallback();
    ASSERT_EQ (prompts.service.prompts.size(), 2u); // the chooser, then the question
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (469));
    EXPECT_FALSE (project->VisModified());
    EXPECT_GT (file.getSize(), 0);
    const auto saved = bytesOf (file);

    ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (dialogs.launcher.VgetOpenDialogs()[0]->title, "Load Design to Device(s)");
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));

    // Nothing loads: online at once, the cover gone, periodic reading on.
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_FALSE (panel->VisCoverShown());
    ASSERT_NE (VDSPProxyManager::VfindInstance(), nullptr);
    EXPECT_TRUE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    EXPECT_EQ (panel->VgetProjectTitleBar()->VgetPresetComboBox().getText(), "Select Preset");

    // An online recall of preset 1 (item 2): nothing refuses, message 95.
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleComboBoxActionHandler (2);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (95));
    EXPECT_EQ (project->VgetPresetContainer()->VgetLastOnlinePreset(), 1);

    // Back with "Discard": design mode, reading off, both services stopped.
    prompts.service.VqueueAlertAnswer (1);
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    EXPECT_EQ (hooks.genericStops, 1);
    EXPECT_EQ (hooks.luaStops, 1);
    EXPECT_EQ (bytesOf (file), saved);

    // Close Project on an online panel asks about the run-time values first;
    // Cancel keeps the project open and online.
    project->VsetModifiedWithChildren (false);
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    panel->timerCallback();
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
    ASSERT_TRUE (panel->VisOnline());
    prompts.service.VqueueAlertAnswer (2);
    EXPECT_FALSE (started.VcloseProject());
    EXPECT_EQ (started.VgetProjectPanel(), panel);
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (173));

    prompts.service.VqueueAlertAnswer (1);
    EXPECT_TRUE (started.VcloseProject());
    EXPECT_EQ (started.VgetProject(), nullptr);
    EXPECT_EQ (started.VgetProjectPanel(), nullptr);
    EXPECT_EQ (bytesOf (file), saved);
}
