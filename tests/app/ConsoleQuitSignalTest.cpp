// A quit signal (SIGTERM at a session's end, SIGHUP, SIGINT) to a running Console: the
// device list's change still waiting for its write gap and the settings reach their
// files before the quit request goes the ordinary way.
#include "app/VConsoleDialogs.h"
#include "app/VConsoleTestRig.h"
#include "app/VQuitSignals.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VProjectEditorPanel.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "project/VProjectContainer.h"
#include "support/VHandOverChild.h"
#include "support/VSkipUnlessCI.h"
#include "ui/dialogs/VConsoleProjectPrintDialog.h"
#include "ui/dialogs/VConsoleProjectPrintScreen.h"
#include "ui/widgets/VInputBoxTestSupport.h"
#include "ui/widgets/VProjectTitleBar.h"

#include <atomic>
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

/** The device list's last change at the system's quit: on disk when the quit request
    goes, or, where the disk's sync outlasts the quit's bounded wait for it (a loaded
    machine), the cut said in the log and the write ending after. A quit that never
    wrote the change fails either way: the test's clock holds the write gap shut. */
::testing::AssertionResult writtenByTheQuit (bool onDiskAtQuit, const std::function<bool()>& onDisk)
{
    if (onDiskAtQuit)
        return ::testing::AssertionSuccess();
    if (! VUtility::VgetLogFile().loadFileAsString().contains ("the wait for it was cut"))
        return ::testing::AssertionFailure() << "the change was not on disk at the quit, and no cut wait was logged";
    if (! VTestEnvironment::VrunMessageLoopUntil (onDisk, 60000))
        return ::testing::AssertionFailure() << "the write whose wait the quit cut never reached the disk";
    return ::testing::AssertionSuccess();
}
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

    VSystemSettings::get().VsetLogToFile (true);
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
    },
    0)) << "this process takes the signals: no bound may end it";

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
    EXPECT_TRUE (writtenByTheQuit (listedAtQuit == 2, [&] { return listHolds ("00-00-00-0a-0b-01") && listHolds ("00-00-00-0a-0b-02"); }))
        << deviceList.loadFileAsString();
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
    const bool unitOnDiskAtQuit = ! withUnit || listHolds ("00-1c-91-0a-0b-1e");
    EXPECT_TRUE (writtenByTheQuit (listHolds ("00-00-00-0a-0b-02"), [&] { return listHolds ("00-00-00-0a-0b-02"); }));
    EXPECT_EQ (bytesOf (file), savedBytes);
    EXPECT_EQ (started.VgetProject(), nullptr);
    if (box != nullptr)
        EXPECT_FALSE (box->isCurrentlyModal());
    if (withUnit)
    {
        // Left as design mode is: the unit is no longer read; heard since, it is listed.
        EXPECT_FALSE (VDSPProxyManager::VfindInstance() != nullptr && VDSPProxyManager::VfindInstance()->VisPeriodicReadEnabled());
        EXPECT_TRUE (writtenByTheQuit (unitOnDiskAtQuit, [&] { return listHolds ("00-1c-91-0a-0b-1e"); }))
            << deviceList.loadFileAsString();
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

//==============================================================================
// The system's quit while a prompt waits for the user, the prompt answering after the
// quit signal's call: a chooser that returns a file (as one in another process does
// when the user picks within the bound), a question answered "Yes". The quit waits
// for the prompt's return, the code that asked does nothing with its project (no file
// written, nothing opened or saved), and the quit is asked once.
enum class QuitPrompt { saveAs, open, printFolder, closeQuestion };

std::string quitPromptName (const ::testing::TestParamInfo<QuitPrompt>& info)
{
    switch (info.param)
    {
        case QuitPrompt::saveAs:        return "SaveAsChooser";
        case QuitPrompt::open:          return "OpenProjectChooser";
        case QuitPrompt::printFolder:   return "PrintFolderChooser";
        case QuitPrompt::closeQuestion: break;
    }
    return "CloseModifiedProjectQuestion";
}

class SystemQuitUnderAPrompt : public ConsoleRig, public ::testing::WithParamInterface<QuitPrompt>
{
};

TEST_P (SystemQuitUnderAPrompt, AnAnswerAfterTheSignalLeavesTheProjectAndTheQuitIsAskedOnce)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);
    const auto folder = VAppDataFolder::VgetDataFolder();
    const auto file = folder.getChildFile ("Hall.pjxml");
    ASSERT_TRUE (started.VnewEmptyProject());
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (started.VsaveProjectAs());
    const auto savedBytes = bytesOf (file);
    const auto other = folder.getChildFile ("Foyer.pjxml");
    ASSERT_TRUE (VUtility::VwriteDataToFile (other, savedBytes.getData(), savedBytes.getSize()));
    const auto exports = folder.getChildFile ("Exports");
    ASSERT_TRUE (exports.createDirectory());
    const auto filesIn = [] (const juce::File& f) { return f.findChildFiles (juce::File::findFilesAndDirectories, false).size(); };
    const int filesBefore = filesIn (folder);

    int quitRequestsInPrompt = -1;
    const auto quitMeanwhile = [&] {
        started.VquitSignalReceived();
        quitRequestsInPrompt = quitRequests;
    };
    prompts.service.prompts.clear();
    switch (GetParam())
    {
        case QuitPrompt::saveAs:
            prompts.service.whileNextChooserIsShown = quitMeanwhile;
            prompts.service.VqueueFileAnswer (folder.getChildFile ("Stage.pjxml"));
            EXPECT_FALSE (started.VsaveProjectAs());
            break;
        case QuitPrompt::open:
            prompts.service.whileNextChooserIsShown = quitMeanwhile;
            prompts.service.VqueueFileAnswer (other);
            EXPECT_FALSE (started.VopenProject());
            break;
        case QuitPrompt::printFolder:
            VConsoleDialogs::VopenProjectPrint (started.VgetProject());
            ASSERT_NE (VConsoleProjectPrintDialog::VgetExistingInstance(), nullptr);
            prompts.service.whileNextChooserIsShown = quitMeanwhile;
            prompts.service.VqueueFileAnswer (exports);
            VInputBoxTest::click (VConsoleProjectPrintDialog::VgetExistingInstance()->VgetScreen().VgetExportButton());
            break;
        case QuitPrompt::closeQuestion:
            started.VgetProject()->VsetModified (true);
            prompts.service.whileNextAlertIsShown = quitMeanwhile;
            prompts.service.VqueueAlertAnswer (0);
            EXPECT_FALSE (started.VcloseProject());
            break;
    }
    ASSERT_EQ (prompts.service.prompts.size(), 1u) << "the prompt was asked, and nothing after it";
    EXPECT_EQ (quitRequestsInPrompt, 0) << "the quit waits for the prompt's return";
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests > 0; }, 10000));
    VTestEnvironment::VrunMessageLoop (100);

    EXPECT_EQ (quitRequests, 1);
    EXPECT_EQ (started.VgetProject(), nullptr);
    EXPECT_EQ (bytesOf (file), savedBytes);
    EXPECT_EQ (filesIn (folder), filesBefore) << "no file written";
    EXPECT_EQ (filesIn (exports), 0);
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P (Prompts, SystemQuitUnderAPrompt,
                          ::testing::Values (QuitPrompt::saveAs, QuitPrompt::open, QuitPrompt::printFolder,
                                             QuitPrompt::closeQuestion),
                          quitPromptName);
} // namespace SystemQuitTesting

//==============================================================================
// The application's quit signals in a child process of this binary, which the bound
// may end: whatever the process meets after SIGTERM, it ends by itself within the
// bound that runs from the signal, with status 0 and the bound's line on the standard
// error, and nothing it was waiting for outlasts the bound.
namespace SystemQuitBoundTesting
{
/** Set in the child: the file through which it tells the test it is ready. */
constexpr const char* quitBoundHandOverVariable = "PELORA_QUIT_BOUND_HAND_OVER";

enum class QuitMeets
{
    /** The message thread is in a call that never returns: the signal's call never runs. */
    aHeldMessageThread,
    /** The device list's file thread is stuck: the quit's write of the list waits for
        it, and the quit then waits for ever on the message thread. */
    aStuckDeviceListWrite
};

std::string quitMeetsName (const ::testing::TestParamInfo<QuitMeets>& info)
{
    return info.param == QuitMeets::aHeldMessageThread ? "AHeldMessageThread" : "AStuckDeviceListWrite";
}

/** The child's part: a started Console with the application's quit signals; once
    ready, what the quit meets. It only returns when something failed (the bound ends
    the process). */
class QuitBoundChild : public ConsoleRig
{
public:
    void run (const juce::File& handOver, QuitMeets meets)
    {
        SetUp();
        VSystemSettings::get().VsetLogToFile (true);
        auto& started = startedConsole();
        auto* devices = VPhysicalDeviceManager::VfindInstance();
        ASSERT_NE (devices, nullptr);
        ASSERT_TRUE (VQuitSignals::Vinstall ([&started] (int) { started.VquitSignalReceived(); }, VQuitSignals::endBoundMs));

        // Never signalled: what waits on it waits for ever.
        juce::WaitableEvent never;
        if (meets == QuitMeets::aStuckDeviceListWrite)
        {
            auto& remembered = devices->VgetRememberedDevices();
            std::atomic<bool> stuck { false };
            remembered.VsetBeforeRead ([&never, &stuck] {
                stuck = true;
                never.wait (-1);
            });
            remembered.VreadOnFileThread ([] (VRememberedDevices::Read&) {});
            ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&stuck] { return stuck.load(); }, 30000));
            remembered.VnoteChange();
        }

        ASSERT_TRUE (VHandOverChild::VhandOver (handOver, { VAppDataFolder::VgetDataFolder().getFullPathName() }));
        if (meets == QuitMeets::aHeldMessageThread)
            never.wait (-1);
        VTestEnvironment::VrunMessageLoopUntil ([this] { return quitRequests > 0; }, 120000);
        never.wait (-1);
    }

private:
    void TestBody() override {}
};

class SystemQuitBound : public ::testing::TestWithParam<QuitMeets>
{
};

TEST_P (SystemQuitBound, TheProcessEndsWithinTheBoundFromTheSignalWithItsLine)
{
    if (const auto handOver = VHandOverChild::VgetHandOverFile (quitBoundHandOverVariable); handOver != juce::File())
    {
        QuitBoundChild child;
        child.run (handOver, GetParam());
        ADD_FAILURE() << "the child's run returned";
        return;
    }

    VHandOverChild child (quitBoundHandOverVariable, {}, std::chrono::seconds (180));
    const auto lines = child.VwaitUntilReady();
    ASSERT_TRUE (child.Vsignal (SIGTERM));
    // The child's end is the event; one that never comes is a quit nothing ends.
    const bool endedByItself = child.VwaitForEnd();
    const auto& result = child.Vresult();
    const auto output = result.output + result.errors;
    ASSERT_EQ (lines.size(), 1) << "the child was not ready:\n" << output;
    EXPECT_TRUE (endedByItself) << "the process did not end after SIGTERM\n" << output;
    EXPECT_FALSE (result.timedOut) << output;
    EXPECT_EQ (result.exitCode, 0) << "-1: ended by a signal\n" << output;
    EXPECT_TRUE (juce::String (result.errors).contains (VQuitSignals::endCutLine)) << output;
    EXPECT_FALSE (juce::String (output).contains ("Sanitizer")) << output;

    const auto log = juce::File (lines[0]).getChildFile ("MarwenSystem.log").loadFileAsString();
    if (GetParam() == QuitMeets::aStuckDeviceListWrite)
    {
        // The write's wait ends before the bound does, and says so.
        const int cut = log.indexOf ("VRememberedDevices: the device list was not on disk after ");
        ASSERT_GE (cut, 0) << log;
        const int waitedMs = log.substring (cut).fromFirstOccurrenceOf ("after ", false, false).getIntValue();
        EXPECT_LE (waitedMs, VQuitSignals::endBoundMs - VRememberedDevices::endMarginMs) << log;
    }
    else
    {
        EXPECT_FALSE (log.contains ("the system asks the application to end")) << "the signal's call never ran:\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P (Bounds, SystemQuitBound,
                          ::testing::Values (QuitMeets::aHeldMessageThread, QuitMeets::aStuckDeviceListWrite),
                          quitMeetsName);
} // namespace SystemQuitBoundTesting
