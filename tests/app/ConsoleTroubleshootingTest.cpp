// The Troubleshooting menu's heartbeat monitor and network message capture: the
// question, the save chooser, the file they write and the capture stop button.
#include "app/VConsoleTestRig.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VNetworkCaptureState.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"

using namespace VConsoleTesting;

namespace
{
class ConsoleTroubleshooting : public ConsoleRig
{
protected:
    void TearDown() override
    {
        // Both are process-wide: no later test may find them running.
        VNetworkCaptureState::get().VstopCapture();
        VUtility::VstopHeartbeatMonitorLog();
        ConsoleRig::TearDown();
    }

    void command (int id) { console->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

    juce::File folderFile (const char* name) { return VAppDataFolder::VgetDataFolder().getChildFile (name); }

    juce::Button* stopButton()
    {
        for (auto* child : menuBar.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == VUtility::VgetCaptionText (771) + VUtility::VgetCaptionText (773))
                    return button;
        return nullptr;
    }

    Console& started()
    {
        makeNotFirstRun();
        VSystemSettings::get().displayStartup = false;
        makeConsole();
        console->VsetMenuBarComponent (&menuBar);
        tick();
        // No services: nothing but the test writes to the capture.
        VSystemSettings::get().offline = true;
        tick();
        return *console;
    }

    juce::Component menuBar;
};
}

TEST_F (ConsoleTroubleshooting, TheCaptureReplacesAnExistingFileAndStopsFromItsButton)
{
    started();
    auto& capture = VNetworkCaptureState::get();
    const auto file = folderFile ("capture.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "old capture"));
    ASSERT_NE (stopButton(), nullptr);

    // Cancelling the question or the chooser starts nothing.
    prompts.service.VqueueAlertAnswer (1);
    command (Console::cmdCapture);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (337));
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (juce::File());
    command (Console::cmdCapture);
    EXPECT_FALSE (capture.VisCaptureOn());
    EXPECT_EQ (file.loadFileAsString(), "old capture");

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    command (Console::cmdCapture);
    ASSERT_TRUE (capture.VisCaptureOn());
    EXPECT_EQ (prompts.service.fileRequests.back().title, VUtility::VgetMessageText (338));
    EXPECT_TRUE (prompts.service.fileRequests.back().forSaving);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, file.getParentDirectory());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_TRUE (stopButton()->isVisible());

    const uint8_t bytes[] = { 0x01, 0xab };
    VUtility::VlogNetworkMessage ("127.0.0.9", 5000, VNetworkCaptureState::send, bytes, 2);
    EXPECT_EQ (file.loadFileAsString(), VNetworkCaptureState::VformatEntry (1, "127.0.0.9", 5000, 0, bytes, 2));

    // The stop button clears the flag; the next command starts a new capture.
    console->buttonClicked (stopButton());
    EXPECT_FALSE (capture.VisCaptureOn());
    EXPECT_FALSE (stopButton()->isVisible());

    // While it runs, the command stops it without a question.
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    command (Console::cmdCapture);
    ASSERT_TRUE (capture.VisCaptureOn());
    EXPECT_EQ (file.getSize(), 0);
    const auto asked = prompts.service.prompts.size();
    command (Console::cmdCapture);
    EXPECT_FALSE (capture.VisCaptureOn());
    EXPECT_EQ (capture.VgetMessageCount(), 0);
    EXPECT_EQ (prompts.service.prompts.size(), asked);
    EXPECT_FALSE (stopButton()->isVisible());
}

TEST_F (ConsoleTroubleshooting, TheHeartbeatMonitorWritesItsStartAndStopLines)
{
    started();
    const auto file = folderFile ("monitor.txt");

    prompts.service.VqueueAlertAnswer (1);
    command (Console::cmdMonitor);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (339));
    EXPECT_FALSE (VUtility::VisHeartbeatMonitorRunning());

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    command (Console::cmdMonitor);
    ASSERT_TRUE (VUtility::VisHeartbeatMonitorRunning());
    EXPECT_TRUE (file.loadFileAsString().contains (" Starting heartbeat monitor"));

    command (Console::cmdMonitor);
    EXPECT_FALSE (VUtility::VisHeartbeatMonitorRunning());
    EXPECT_TRUE (file.loadFileAsString().contains (" Stopping heartbeat monitor"));
}

TEST_F (ConsoleTroubleshooting, AFileThatCannotBeMadeLeavesBothOff)
{
    started();
    const auto blocked = folderFile ("no-such-folder").getChildFile ("sub").getChildFile ("log.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (folderFile ("no-such-folder"), "a file, not a folder"));
    for (int id : { (int) Console::cmdMonitor, (int) Console::cmdCapture })
    {
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.VqueueFileAnswer (blocked);
        command (id);
    }
    EXPECT_FALSE (VUtility::VisHeartbeatMonitorRunning());
    EXPECT_FALSE (VNetworkCaptureState::get().VisCaptureOn());
    EXPECT_FALSE (stopButton()->isVisible());
}
