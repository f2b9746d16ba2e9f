// The display ends under a running application (its X server gone, as when a remote
// display drops or a display manager restarts). The Console runs with Dante on in a
// child process of this binary, its window on an Xvfb server of the test's own; half
// a second (on the device manager's clock) after a unit was renamed, within the device
// list's write gap, the test ends the server. The child must end by itself with status
// 0 and no signal, its log saying the display was lost and the Dante processing
// stopped, and its "Devices.xml" holding the new name; also when the stop then waits
// for ever on a thread that waits for the message thread, where the handler runs.
#include "app/VConsoleTestRig.h"
#include "app/VDisplayLoss.h"
#include "app/VSimulatedUnitSupport.h"
#include "core/VLog.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/db/db_browse.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "peers/VLoopbackPeers.h"
#include "support/VHandOverChild.h"
#include "support/VPrivateDisplay.h"
#include "support/VSkipUnlessCI.h"

#include <thread>

using namespace VConsoleTesting;

namespace
{
/** Set in the child: the file through which it tells the test it is ready. */
constexpr const char* displayLossHandOverVariable = "PELORA_DISPLAY_LOSS_HAND_OVER";
constexpr uint64_t displayLossUnit = 0x0A0C01;

/** What the stop meets after Dante processing stopped. */
enum class StopMeets
{
    nothing,
    /** A service thread that asks the message thread for a call and waits for it, and
        a stop that waits for that thread to end: neither can ever end. */
    aThreadWaitingForTheMessageThread
};

std::string stopMeetsName (const ::testing::TestParamInfo<StopMeets>& info)
{
    return info.param == StopMeets::nothing ? "StopEnds" : "StopWaitsForAThreadWaitingForTheMessageThread";
}

void waitForAThreadWaitingForTheMessageThread()
{
    auto answered = std::make_shared<juce::WaitableEvent>();
    std::thread service ([answered] {
        juce::MessageManager::callAsync ([answered] { answered->signal(); });
        answered->wait (-1);
    });
    service.join();
}

/** The child's part: the Console with Dante on, its window on the display, a unit
    renamed within the write gap; then it waits for the display to go. It only returns
    when something failed (the loss ends the process). */
class DisplayLossChild : public ConsoleRig
{
public:
    void run (const juce::File& handOver, StopMeets stopMeets)
    {
        SetUp();
        ASSERT_TRUE (VTestEnvironment::VopenTestDisplay());
        makeNotFirstRun();

        // Dante on; its local services on loopback ports nothing holds, the SAP browser
        // on a free port joining no group.
        withDante = true;
        auto& conmon = VDanteConmonProcessor::VgetInstance();
        conmon.VsetConmonServerPort ((uint16_t) VLoopbackPorts::VfindFreePort());
        conmon.VsetConmonManagerPort ((uint16_t) VLoopbackPorts::VfindFreePort());
        VDanteBase::VEnvironmentFactory factory;
        factory.prepareBrowse = [] (db_browse* browse) { db_browse_set_sap_endpoint (browse, 0, nullptr); };
        VDanteBase::VgetInstance().VsetEnvironmentFactory (factory);
        auto& started = startedConsole();
        ASSERT_TRUE (started.VisDanteStarted());
        // After the Console read its settings.
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (3);

        started.setSize (1000, 700);
        started.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        started.setVisible (true);
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return started.isShowing() && started.getPeer() != nullptr; }, 30000));
        VDisplayLoss::Vinstall ([&started] { started.VwriteBeforeForcedEnd(); },
                                [&started, stopMeets] {
                                    started.VstopForDisplayLoss();
                                    if (stopMeets == StopMeets::aThreadWaitingForTheMessageThread)
                                        waitForAThreadWaitingForTheMessageThread();
                                });

        // The unit is listed; renamed, the change waits for the write gap, which passes
        // only on the manager's clock.
        auto* devices = VPhysicalDeviceManager::VfindInstance();
        ASSERT_NE (devices, nullptr);
        auto clock = std::make_shared<VManualClock>();
        devices->VsetClock (clock);
        const auto list = devices->VgetDeviceListFile();
        VannounceFirstLineUnit (displayLossUnit, "Hall");
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return list.loadFileAsString().contains ("Hall"); }, 30000));
        VannounceFirstLineUnit (displayLossUnit, "Stage Left");
        clock->Vadvance (500);
        VTestEnvironment::VrunMessageLoop (50);
        ASSERT_FALSE (list.loadFileAsString().contains ("Stage Left")) << "the rename waits for the gap";

        ASSERT_TRUE (VHandOverChild::VhandOver (handOver, { VAppDataFolder::VgetDataFolder().getFullPathName(),
                                                            juce::SystemStats::getEnvironmentVariable ("HOME", {}) }));
        VTestEnvironment::VrunMessageLoopUntil ([] { return false; }, 120000);
        ADD_FAILURE() << "the display did not go";
    }

private:
    void TestBody() override {}
};
} // namespace

class ConsoleDisplayLoss : public ::testing::TestWithParam<StopMeets>
{
};

TEST_P (ConsoleDisplayLoss, TheDisplayGoneTheListIsWrittenDanteStopsAndTheProcessEndsWithStatusZero)
{
    if (const auto handOver = VHandOverChild::VgetHandOverFile (displayLossHandOverVariable); handOver != juce::File())
    {
        DisplayLossChild child;
        child.run (handOver, GetParam());
        return;
    }

    auto display = VPrivateDisplay::VstartDisplay (std::chrono::seconds (60));
    if (display.name.empty())
        VSKIP_UNLESS_CI (display.failure);

    VHandOverChild child (displayLossHandOverVariable, { "DISPLAY=" + display.name }, std::chrono::seconds (180));
    const auto lines = child.VwaitUntilReady();
    display.server.reset();   // the X server ends

    // The child's end is the event; one that never comes is a child the loss left running.
    const bool endedByItself = child.VwaitForEnd();
    const auto& result = child.Vresult();
    const auto output = result.output + result.errors;
    ASSERT_EQ (lines.size(), 2) << "the child was not ready:\n" << output;
    const auto dataFolder = juce::File (lines[0]);
    const auto childHome = juce::File (lines[1]);
    EXPECT_TRUE (endedByItself) << "the process did not end after the display went\n" << output;
    EXPECT_FALSE (result.timedOut) << output;
    EXPECT_EQ (result.exitCode, 0) << "-1: ended by a signal\n" << output;
    EXPECT_FALSE (juce::String (output).contains ("Sanitizer")) << output;
    if (GetParam() == StopMeets::aThreadWaitingForTheMessageThread)
        EXPECT_TRUE (juce::String (result.errors).contains (VDisplayLoss::stopCutLine)) << output;

    const auto log = dataFolder.getChildFile ("MarwenSystem.log").loadFileAsString();
    const int lost = log.indexOf (VDisplayLoss::lostLine);
    EXPECT_GE (lost, 0) << log << "\n" << output;
    EXPECT_GT (log.indexOf (lost, "VDanteBase->VstopDanteProcessing: Stopping Dante Network Protocol"), lost)
        << "Dante processing stops after the loss:\n" << log;
    const auto list = dataFolder.getChildFile ("Devices.xml").loadFileAsString();
    EXPECT_TRUE (list.contains ("Stage Left")) << list;
    EXPECT_FALSE (list.contains ("\"Hall\"")) << list;

    if (childHome.getFullPathName().contains ("pelora_tests") && ! HasFailure())
        childHome.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Stops, ConsoleDisplayLoss,
                          ::testing::Values (StopMeets::nothing, StopMeets::aThreadWaitingForTheMessageThread),
                          stopMeetsName);
