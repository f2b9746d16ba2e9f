// A quit signal (SIGTERM at a session's end, SIGHUP, SIGINT) to a running Console: the
// device list's change still waiting for its write gap and the settings reach their
// files before the quit request goes the ordinary way.
#include "app/VConsoleTestRig.h"
#include "app/VQuitSignals.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VProjectEditorPanel.h"
#include "core/VLog.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "project/VProjectContainer.h"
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
// the project's file is as it was.
// A named room: the suite's files are compiled together.
namespace SystemQuitTesting
{
enum class QuitState { designMode, online, modifiedProject, modalBox };

std::string quitStateName (const ::testing::TestParamInfo<QuitState>& info)
{
    switch (info.param)
    {
        case QuitState::designMode:      return "DesignMode";
        case QuitState::online:          return "Online";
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
    VSystemSettings::get().VsetLogToFile (true);
    auto& started = startedConsole();
    started.setSize (1000, 700);
    auto* devices = VPhysicalDeviceManager::VfindInstance();
    ASSERT_NE (devices, nullptr);
    devices->VsetClock (std::make_shared<VManualClock>());
    const auto deviceList = devices->VgetDeviceListFile();
    const auto listHolds = [&] (const char* mac) { return deviceList.loadFileAsString().containsIgnoreCase (mac); };
    VannounceFirstLineUnit (0x0A0B01, "Hall");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listHolds ("00-00-00-0a-0b-01"); }, 10000));

    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml");
    std::unique_ptr<juce::Component> box;
    VProjectEditorPanel* panel = nullptr;
    if (GetParam() == QuitState::online || GetParam() == QuitState::modifiedProject)
    {
        ASSERT_TRUE (started.VnewEmptyProject());
        ASSERT_TRUE (started.VgetProject()->VgetPresetContainer()->VaddProjectPresetData (1, "Evening", false));
        prompts.service.VqueueFileAnswer (file);
        ASSERT_TRUE (started.VsaveProjectAs());
        panel = started.VgetProjectPanel();
        ASSERT_NE (panel, nullptr);
    }
    if (GetParam() == QuitState::modifiedProject)
        started.VgetProject()->VsetModified (true);
    if (GetParam() == QuitState::online)
    {
        panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
        panel->timerCallback();
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
        ASSERT_TRUE (panel->VisOnline());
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
    VannounceFirstLineUnit (0x0A0B02, "Foyer");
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
    // The system's quit request that follows is answered yes at once.
    EXPECT_TRUE (started.VrequestShutdown());
    EXPECT_TRUE (prompts.service.prompts.empty());
    if (GetParam() == QuitState::modifiedProject)
        EXPECT_TRUE (VUtility::VgetLogFile().loadFileAsString().contains ("the changes of project \"Hall\" were not saved"));
}

INSTANTIATE_TEST_SUITE_P (States, SystemQuit,
                          ::testing::Values (QuitState::designMode, QuitState::online, QuitState::modifiedProject,
                                             QuitState::modalBox),
                          quitStateName);
} // namespace SystemQuitTesting
