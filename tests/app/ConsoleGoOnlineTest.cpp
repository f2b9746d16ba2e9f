// The open project's road online and back through the main window's project panel,
// with the real preparation, go-online dialog and download: for a project without
// devices the save before the compile, the end of the loading, periodic reading,
// an online preset recall, the third-party services stopped on the way back, and
// Close Project taking an online panel offline first; for a project mapped to a
// simulated first-line unit on loopback, the load the unit receives and the recall.
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VProjectEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceServiceListener.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "project/VProjectContainer.h"
#include "project/VThirdPartyServiceHooks.h"
#include "support/VLogCapture.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VProjectTitleBar.h"

#include <atomic>
#include <mutex>
#include <thread>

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

/** Counts the status words the first-line service reports from keep-alive answers: a
    heartbeat's status comes on the thread that just reported the heartbeat, a
    keep-alive answer's on the control connection's thread. */
struct KeepAliveStatusRecorder : public VMarwenDeviceServiceListener
{
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& heard) override
    {
        if (heard.kind == VAnnouncement::Kind::heartbeat)
        {
            const std::lock_guard<std::mutex> hold (lock);
            heartbeatThread = std::this_thread::get_id();
        }
        return {};
    }
    void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void VDeviceStatusReceived (juce::int64 deviceID, int32_t) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        if ((uint64_t) deviceID == hallUnitID && std::this_thread::get_id() != heartbeatThread)
            ++statuses;
    }
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
    void VDeviceInfoReceived (juce::int64, VMarwenDeviceID&, bool, bool) override {}
    void VDeviceUdpTestResponseReceived (juce::int64) override {}
    void VDeviceUpdateReceived (juce::int64) override {}

    std::mutex lock;
    std::thread::id heartbeatThread;
    std::atomic<int> statuses { 0 };
};
/** Writes, through the application, a project file whose one processor is mapped to
    the unit, with a preset, and closes the project. */
void writeMappedProject (Console& started, VScriptedPromptService& prompts, const juce::File& file, uint64_t unitID)
{
    ASSERT_TRUE (started.VnewEmptyProject());
    auto* project = started.VgetProject();
    auto* dsp = VaddEmptyProcessor (*project);
    ASSERT_NE (dsp, nullptr);
    ASSERT_TRUE (dsp->VattachPhysicalDevice (unitID));
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (1, "Evening", false));
    prompts.VqueueFileAnswer (file);
    ASSERT_TRUE (started.VsaveProjectAs());
    ASSERT_TRUE (started.VcloseProject());
}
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

    // The panel's own close button warns with message 167 once its notification has
    // returned, and the project stays open and online.
    const auto promptsBefore = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (167));
    EXPECT_EQ (started.VgetProjectPanel(), panel);
    EXPECT_TRUE (panel->VisOnline());

    prompts.service.VqueueAlertAnswer (1);
    EXPECT_TRUE (started.VcloseProject());
    EXPECT_EQ (started.VgetProject(), nullptr);
    EXPECT_EQ (started.VgetProjectPanel(), nullptr);
    EXPECT_EQ (bytesOf (file), saved);
}


// The whole road on loopback: a project file whose one processor is mapped to a
// simulated first-line unit, opened as the user opens it, goes online from its panel;
// the unit receives the design, the cover stays until the unit is in step, a preset
// is recalled on the unit, and going back to design mode leaves the file untouched.
TEST_F (ConsoleRig, AProjectMappedToASimulatedUnitLoadsItRecallsAPresetAndComesBack)
{
    VSimulatedMarwenDevice unit ("127.0.0.2", 30000);
    VmakeHallUnit (unit);
    // The run-time values the unit reads back after a load.
    unit.VsetBlock ("/Dev/CurrentValue", "/DSP/Gain/1/1/0/0/3:5;");
    // The device control port the service uses is the sink's number.
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    const uint64_t unitID = hallUnitID;

    auto& started = startedConsole();
    started.setSize (1000, 700);
    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    ASSERT_TRUE (unit.VsendHeartBeat());
    auto* physicalDevices = VPhysicalDeviceManager::VgetInstance();
    ASSERT_TRUE (VpumpWithHeartbeats (unit, [&] {
        auto* found = physicalDevices->VgetPhysicalDevice (unitID);
        return found != nullptr && found->VisProxyOnline();
    }));
    auto* physical = physicalDevices->VgetPhysicalDevice (unitID);
    auto* proxy = physical->VgetDeviceProxy();
    ASSERT_NE (proxy, nullptr);

    // The project file: one processor mapped to the unit and a preset, written by the
    // application and opened again as a file.
    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml");
    writeMappedProject (started, prompts.service, file, unitID);
    if (HasFatalFailure())
        return;
    const auto saved = bytesOf (file);
    ASSERT_TRUE (juce::String (saved).contains ("MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) unitID) + "\""));
    ASSERT_TRUE (started.VopenProjectFile (file.getFullPathName()));
    auto* project = started.VgetProject();
    auto* panel = started.VgetProjectPanel();
    ASSERT_NE (panel, nullptr);
    CountingHooks hooks;

    VLogCapture logCapture (4);
    const auto promptsBefore = prompts.service.prompts.size();
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    ASSERT_TRUE (panel->isTimerRunning());
    panel->timerCallback();
    for (size_t i = promptsBefore; i < prompts.service.prompts.size(); ++i)
        ADD_FAILURE() << "asked: " << prompts.service.prompts[i].text;
    ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
    ASSERT_TRUE (panel->VisOnline());

    // The cover stays while the unit is not in step.
    bool coverLeftEarly = false;
    const bool ready = VpumpWithHeartbeats (unit, [&] {
        if (! panel->VisCoverShown() && proxy->VgetSyncState() != 1)
            coverLeftEarly = true;
        return ! panel->VisCoverShown();
    });
    EXPECT_TRUE (ready) << VunitCommands (unit).joinIntoString ("\n") << "\n" << logCapture.text();
    EXPECT_FALSE (coverLeftEarly);
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    const auto commands = VunitCommands (unit);
    EXPECT_TRUE (commands.contains ("Run /Dev/NetlistInit")) << commands.joinIntoString ("\n");
    EXPECT_TRUE (commands.contains ("Upload /Dev/Netlist")) << commands.joinIntoString ("\n");
    EXPECT_EQ (panel->VgetProjectTitleBar()->VgetPresetComboBox().getText(), "Select Preset");
    ASSERT_NE (VDSPProxyManager::VfindInstance(), nullptr);
    EXPECT_TRUE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());

    // Preset 1 (item 2) is recalled on the unit.
    prompts.service.VqueueAlertAnswer (0);
    panel->VtitleComboBoxActionHandler (2);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (95));
    EXPECT_EQ (project->VgetPresetContainer()->VgetLastOnlinePreset(), 1);
    EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] { return unit.VgetValue ("/Dev/CurrentPreset") == "1"; }))
        << VunitCommands (unit).joinIntoString ("\n");

    // Back with "Discard": design mode, reading off, both services stopped, the file as it was.
    prompts.service.VqueueAlertAnswer (1);
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (173));
    EXPECT_FALSE (panel->VisOnline());
    EXPECT_FALSE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    EXPECT_EQ (hooks.genericStops, 1);
    EXPECT_EQ (hooks.luaStops, 1);
    EXPECT_EQ (bytesOf (file), saved);
}

// The unit takes the design and then answers the closing value read with nothing: the
// load fails. The panel no longer waits for a unit that will never be in step: it names
// the unit, returns to design mode without asking about leaving a running load, and
// the unit's progress ends with the load.
TEST_F (ConsoleRig, ALoadTheUnitRefusesReturnsTheProjectToDesignModeNamingTheUnit)
{
    VSimulatedMarwenDevice unit ("127.0.0.2", 30000);
    VmakeHallUnit (unit);
    unit.VsetBlock ("/Dev/CurrentValue", "");
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    const uint64_t unitID = hallUnitID;

    auto& started = startedConsole();
    started.setSize (1000, 700);
    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    ASSERT_TRUE (unit.VsendHeartBeat());
    auto* physicalDevices = VPhysicalDeviceManager::VgetInstance();
    ASSERT_TRUE (VpumpWithHeartbeats (unit, [&] {
        auto* found = physicalDevices->VgetPhysicalDevice (unitID);
        return found != nullptr && found->VisProxyOnline();
    }));
    auto* proxy = physicalDevices->VgetPhysicalDevice (unitID)->VgetDeviceProxy();
    ASSERT_NE (proxy, nullptr);

    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml");
    writeMappedProject (started, prompts.service, file, unitID);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (started.VopenProjectFile (file.getFullPathName()));
    auto* panel = started.VgetProjectPanel();
    ASSERT_NE (panel, nullptr);

    VLogCapture logCapture (4);
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    panel->timerCallback();
    ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    const auto promptsBefore = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));

    EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] { return ! panel->VisOnline(); }))
        << VunitCommands (unit).joinIntoString ("\n") << "\n" << logCapture.text();
    EXPECT_TRUE (logCapture.text().contains ("error reading back current value from device!")) << logCapture.text();
    EXPECT_TRUE (VunitCommands (unit).contains ("Upload /Dev/Netlist"));
    EXPECT_FALSE (panel->VisMonitoring());
    EXPECT_FALSE (panel->VisCoverShown());
    ASSERT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (67) + "Hall unit\n");
    EXPECT_NE (proxy->VgetStatusFlags() & 0x40u, 0u);
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x1u, 0u) << "the unit still shows progress";

    // Back in design mode the online button starts a new road at once: no question
    // about leaving a load that still runs.
    panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
    EXPECT_TRUE (panel->VisOnline());
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    panel->vgoOnline (false, false);
}

TEST_F (ConsoleRig, TheSimulatedUnitAnswersKeepAliveWithItsUpdatePortAndStatus)
{
    // The control connection's keep-alive goes out as soon as the connection opens; a
    // unit's answer carries its update port and status, which the service reports and
    // which nothing logs as an invalid command.
    VSimulatedMarwenDevice unit ("127.0.0.2", 30000);
    VmakeHallUnit (unit);
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    KeepAliveStatusRecorder recorder;
    marwenService.VaddDeviceServiceListener (&recorder);

    startedConsole();
    VLogCapture logCapture (4);
    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    const bool reported = VpumpWithHeartbeats (unit, [&] {
        return recorder.statuses.load() > 0 || logCapture.contains ("Invalid message command detected");
    });
    marwenService.VremoveDeviceServiceListener (&recorder);
    EXPECT_TRUE (reported) << "keep-alives sent: " << unit.VcountReceived ("KeepAlive");
    EXPECT_GT (recorder.statuses.load(), 0) << "no keep-alive answer reported a status";
    EXPECT_FALSE (logCapture.contains ("Invalid message command detected")) << logCapture.text();
}
