// A quit signal (SIGTERM at a session's end, SIGHUP, SIGINT) to a running Console: the
// device list's change still waiting for its write gap and the settings reach their
// files before the quit request goes the ordinary way.
#include "app/VConsoleTestRig.h"
#include "app/VQuitSignals.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VProjectEditorPanel.h"
#include "core/VLog.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "project/VProjectContainer.h"
#include "support/VSkipUnlessCI.h"
#include "ui/widgets/VProjectTitleBar.h"

#include <csignal>
#include <unistd.h>

using namespace VConsoleTesting;

namespace
{
/** Removes the handlers whatever the test's end, so no later test inherits them. */
struct QuitSignalsInstalled
{
    ~QuitSignalsInstalled() { VQuitSignals::Vuninstall(); }
};
} // namespace

TEST_F (ConsoleRig, ASignalAfterASecondAnnouncementWritesBothDevicesBeforeTheQuitRequest)
{
    makeNotFirstRun();
    auto& started = startedConsole();
    auto* devices = VPhysicalDeviceManager::VfindInstance();
    ASSERT_NE (devices, nullptr);
    // The write gap does not pass by itself: only the signal can write the second change.
    devices->VsetClock (std::make_shared<VManualClock>());
    const auto deviceList = devices->VgetDeviceListFile();
    const auto listHolds = [&] (const char* mac) { return deviceList.loadFileAsString().containsIgnoreCase (mac); };

    std::vector<int> signalsSeen;
    int listedAtQuit = -1;
    struct sigaction before {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &before), 0);
    const QuitSignalsInstalled uninstall;
    ASSERT_TRUE (VQuitSignals::Vinstall ([&] (int signalNumber)
    {
        signalsSeen.push_back (signalNumber);
        started.VquitSignalReceived();
        listedAtQuit = (listHolds ("00-00-00-0a-0b-01") ? 1 : 0) + (listHolds ("00-00-00-0a-0b-02") ? 1 : 0);
    }));

    VannounceFirstLineUnit (0x0A0B01, "Hall");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listHolds ("00-00-00-0a-0b-01"); }, 10000));
    const int writesBefore = devices->VgetDeviceListWriteCount();
    VannounceFirstLineUnit (0x0A0B02, "Foyer");
    ASSERT_EQ (devices->VgetDeviceCount(), 2);
    EXPECT_FALSE (listHolds ("00-00-00-0a-0b-02")) << "the second change waits for the gap";

    ASSERT_EQ (::kill (::getpid(), SIGTERM), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests > 0; }, 10000));
    EXPECT_EQ (signalsSeen, std::vector<int> ({ SIGTERM }));
    EXPECT_EQ (quitRequests, 1);
    EXPECT_EQ (listedAtQuit, 2) << deviceList.loadFileAsString();
    EXPECT_EQ (devices->VgetDeviceListWriteCount(), writesBefore + 1);
    EXPECT_TRUE (VAppDataFolder::VgetDataFolder().getChildFile ("Settings.xml").existsAsFile());

    // SIGHUP and SIGINT take the same road; put back, the earlier handlers are there again.
    ASSERT_EQ (::kill (::getpid(), SIGHUP), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests == 2; }, 10000));
    ASSERT_EQ (::kill (::getpid(), SIGINT), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests == 3; }, 10000));
    EXPECT_EQ (signalsSeen, std::vector<int> ({ SIGTERM, SIGHUP, SIGINT }));
    VQuitSignals::Vuninstall();
    struct sigaction now {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &now), 0);
    EXPECT_EQ (now.sa_handler, before.sa_handler);
    EXPECT_FALSE (VQuitSignals::VisInstalled());
}

//==============================================================================
// The system's quit waits on no question, whatever the application is doing: the quit
// request goes at once, nothing is asked, the device list's last change is on disk and
// the project's file is as it was. Online is taken twice: a project of no devices, and
// one whose processor is mapped to a simulated first-line unit on loopback that took
// the design and is in step.
// A named room: the suite's files are compiled together.
namespace SystemQuitTesting
{
enum class QuitState { designMode, online, onlineWithUnit, modifiedProject, modalBox };

std::string quitStateName (const ::testing::TestParamInfo<QuitState>& info)
{
    switch (info.param)
    {
        case QuitState::designMode:      return "DesignMode";
        case QuitState::online:          return "Online";
        case QuitState::onlineWithUnit:  return "OnlineWithASimulatedUnit";
        case QuitState::modifiedProject: return "ModifiedProject";
        case QuitState::modalBox:        break;
    }
    return "ModalBoxOpen";
}

class SystemQuit : public ConsoleRig, public ::testing::WithParamInterface<QuitState>
{
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

TEST_P (SystemQuit, EndsWithoutAQuestionTheDeviceListWrittenAndTheProjectFileUntouched)
{
    const bool withUnit = GetParam() == QuitState::onlineWithUnit;
    std::unique_ptr<VSimulatedMarwenDevice> unit;
    if (withUnit)
    {
        unit = std::make_unique<VSimulatedMarwenDevice> ("127.0.0.2", 30000);
        VmakeHallUnit (*unit);
        // The run-time values the unit reads back after a load.
        unit->VsetBlock ("/Dev/CurrentValue", "/DSP/Gain/1/1/0/0/3:5;");
        // The device control port the service uses is the sink's number.
        if (! (unit->Vlisten (sink.port()) && unit->VlistenUpdates() && unit->VopenUdp()))
            VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    }
    // Announced units at the simulated unit's address would reach its control port.
    const juce::String announcedAddress = withUnit ? "127.0.0.3" : "127.0.0.2";

    VSystemSettings::get().VsetLogToFile (true);
    auto& started = startedConsole();
    started.setSize (1000, 700);
    auto* devices = VPhysicalDeviceManager::VfindInstance();
    ASSERT_NE (devices, nullptr);
    devices->VsetClock (std::make_shared<VManualClock>());
    const auto deviceList = devices->VgetDeviceListFile();
    const auto listHolds = [&] (const char* mac) { return deviceList.loadFileAsString().containsIgnoreCase (mac); };
    VannounceFirstLineUnit (0x0A0B01, "Hall", announcedAddress);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listHolds ("00-00-00-0a-0b-01"); }, 10000));

    VDeviceProxy* unitProxy = nullptr;
    if (withUnit)
    {
        unit->VsetServicePort (marwenService.VgetUDPServerPort());
        ASSERT_TRUE (unit->VsendHeartBeat());
        ASSERT_TRUE (VpumpWithHeartbeats (*unit, [&] {
            auto* found = devices->VgetPhysicalDevice (hallUnitID);
            return found != nullptr && found->VisProxyOnline();
        }));
        unitProxy = devices->VgetPhysicalDevice (hallUnitID)->VgetDeviceProxy();
        ASSERT_NE (unitProxy, nullptr);
    }

    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml");
    std::unique_ptr<juce::Component> box;
    VProjectEditorPanel* panel = nullptr;
    if (GetParam() != QuitState::designMode && GetParam() != QuitState::modalBox)
    {
        ASSERT_TRUE (started.VnewEmptyProject());
        if (withUnit)
        {
            auto* dsp = VaddEmptyProcessor (*started.VgetProject());
            ASSERT_NE (dsp, nullptr);
            ASSERT_TRUE (dsp->VattachPhysicalDevice (hallUnitID));
        }
        ASSERT_TRUE (started.VgetProject()->VgetPresetContainer()->VaddProjectPresetData (1, "Evening", false));
        prompts.service.VqueueFileAnswer (file);
        ASSERT_TRUE (started.VsaveProjectAs());
        panel = started.VgetProjectPanel();
        ASSERT_NE (panel, nullptr);
    }
    if (GetParam() == QuitState::modifiedProject)
        started.VgetProject()->VsetModified (true);
    if (GetParam() == QuitState::online || withUnit)
    {
        panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
        panel->timerCallback();
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
        ASSERT_TRUE (panel->VisOnline());
    }
    if (withUnit)
    {
        // The unit took the design and is in step: the cover leaves only then.
        ASSERT_TRUE (VpumpWithHeartbeats (*unit, [&] { return ! panel->VisCoverShown(); }))
            << VunitCommands (*unit).joinIntoString ("\n");
        ASSERT_TRUE (panel->VisOnline());
        ASSERT_EQ (unitProxy->VgetSyncState(), 1);
        ASSERT_TRUE (VunitCommands (*unit).contains ("Upload /Dev/Netlist"));
        ASSERT_NE (VDSPProxyManager::VfindInstance(), nullptr);
        ASSERT_TRUE (VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
    }
    if (GetParam() == QuitState::modalBox)
    {
        box = std::make_unique<juce::Component>();
        box->setSize (100, 100);
        started.addAndMakeVisible (*box);
        box->enterModalState (false);
        ASSERT_TRUE (box->isCurrentlyModal());
    }
    const auto savedBytes = bytesOf (file);

    // A change of the list made just before: the gap would hold it back.
    VannounceFirstLineUnit (0x0A0B02, "Foyer", announcedAddress);
    ASSERT_FALSE (listHolds ("00-00-00-0a-0b-02"));
    prompts.service.prompts.clear();
    started.VquitSignalReceived();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests > 0; }, 10000));

    EXPECT_EQ (quitRequests, 1);
    EXPECT_TRUE (prompts.service.prompts.empty()) << prompts.service.prompts.front().text;
    EXPECT_TRUE (listHolds ("00-00-00-0a-0b-02"));
    EXPECT_EQ (bytesOf (file), savedBytes);
    EXPECT_EQ (started.VgetProject(), nullptr);
    if (box != nullptr)
        EXPECT_FALSE (box->isCurrentlyModal());
    if (withUnit)
    {
        // Left as design mode is: the unit is no longer read; heard since, it is listed.
        EXPECT_FALSE (VDSPProxyManager::VfindInstance() != nullptr && VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
        EXPECT_TRUE (listHolds ("00-1c-91-0a-0b-1e")) << deviceList.loadFileAsString();
    }
    // The system's quit request that follows is answered yes at once.
    EXPECT_TRUE (started.VrequestShutdown());
    EXPECT_TRUE (prompts.service.prompts.empty());
    if (GetParam() == QuitState::modifiedProject)
        EXPECT_TRUE (VUtility::VgetLogFile().loadFileAsString().contains ("the changes of project \"Hall\" were not saved"));
}

INSTANTIATE_TEST_SUITE_P (States, SystemQuit,
                          ::testing::Values (QuitState::designMode, QuitState::online, QuitState::onlineWithUnit,
                                             QuitState::modifiedProject, QuitState::modalBox),
                          quitStateName);
} // namespace SystemQuitTesting
