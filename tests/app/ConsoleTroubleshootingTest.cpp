// The Troubleshooting menu's heartbeat monitor and network message capture: the
// question, the save chooser, the file they write and the capture stop button.
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VAddressUtil.h"
#include "core/VNetworkCaptureState.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"

using namespace VConsoleTesting;

namespace
{
// Starts a console without device services and runs its menu commands directly, with the answers
// to its prompts queued beforehand.
class ConsoleTroubleshooting : public ConsoleRig
{
protected:
    // The stops are here and not at the end of each test because a failed ASSERT leaves the test
    // body early, possibly with a capture still writing. The rig's own teardown comes last.
    void TearDown() override
    {
        // Both are process-wide: no later test may find them running.
        VNetworkCaptureState::get().VstopCapture();
        VUtility::VstopHeartbeatMonitorLog();
        ConsoleRig::TearDown();
    }

    // Calls perform directly, so the command has done its work when this returns. Answers to
    // whatever it will ask must therefore be queued before the call.
    void command (int id) { console->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

    juce::File folderFile (const char* name) { return VAppDataFolder::VgetDataFolder().getChildFile (name); }

    // Finds the button by its caption, which is joined from two entries of the text tables, so no
    // wording is fixed here. Only direct children of the menu bar are searched; the result is null
    // if none matches.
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
        // The first-run state and the start-up setting are put in place before the console is
        // made.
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

    // The console is given only its address. As a fixture member it lives until after TearDown has
    // run.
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
    // An empty File stands for a cancelled chooser.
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
    // The old content is gone as soon as the capture starts, before any message has been logged.
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_TRUE (stopButton()->isVisible());

    const uint8_t bytes[] = { 0x01, 0xab };
    VUtility::VlogNetworkMessage ("127.0.0.9", 5000, VNetworkCaptureState::send, bytes, 2);
    // Read while the capture is still on, so the entry must reach the file at once. It is number
    // 1, the first since the start, and its kind 0 is a send.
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
    // Remembers how many prompts there have been; stopping a running capture must not add another.
    const auto asked = prompts.service.prompts.size();
    command (Console::cmdCapture);
    EXPECT_FALSE (capture.VisCaptureOn());
    // Nothing was logged in this second run, so 0 also shows that the count of 1 from the first
    // run was not carried over.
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
    // The start line must already be in the file while the monitor runs, not only once it stops.
    EXPECT_TRUE (file.loadFileAsString().contains (" Starting heartbeat monitor"));

    // No answers are queued here: stopping a running monitor needs none.
    command (Console::cmdMonitor);
    EXPECT_FALSE (VUtility::VisHeartbeatMonitorRunning());
    EXPECT_TRUE (file.loadFileAsString().contains (" Stopping heartbeat monitor"));
}

TEST_F (ConsoleTroubleshooting, AFileThatCannotBeMadeLeavesBothOff)
{
    started();
    // The next line creates "no-such-folder" as a plain file, so nothing can exist beneath it:
    // creating the missing parent folder fails as well as opening the log.
    const auto blocked = folderFile ("no-such-folder").getChildFile ("sub").getChildFile ("log.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (folderFile ("no-such-folder"), "a file, not a folder"));
    // Both commands get an accepted question and a chosen file, so only the failure to make that
    // file can keep them off.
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

//==============================================================================
namespace
{
/** The same commands with the device services running and a simulated first-line
    device on loopback that announces itself by heartbeat. */
class ConsoleTroubleshootingWithDevice : public ConsoleTroubleshooting
{
protected:
    // The identity is set before the device opens its ports. A port that cannot be opened is only
    // noted in listening, and the && chain stops at the first failure; each test looks at the flag
    // before it starts the console.
    void SetUp() override
    {
        ConsoleTroubleshooting::SetUp();
        identity.mac = "00-1c-91-0a-0b-0e";
        identity.model = "MDSP-816"; // a first-line DSP of the built-in definitions
        identity.name = "Hall Rack";
        device.VsetIdentity (identity);
        listening = device.Vlisten (sink.port()) && device.VlistenUpdates() && device.VopenUdp();
    }

    Console& startedOnline()
    {
        startedConsole();
        console->VsetMenuBarComponent (&menuBar);
        // The service's port is known only once the console has started, so the device learns here
        // where to send its heartbeats.
        device.VsetServicePort (marwenService.VgetUDPServerPort());
        return *console;
    }

    static bool pumpUntil (const std::function<bool()>& condition)
    {
        return VTestEnvironment::VrunMessageLoopUntil (condition, 5000);
    }

    /** True once the device's tile is there and its proxy counts as online. */
    bool deviceOnline() const
    {
        // Each step guards the next, so this can be polled from the start, while the display, the
        // tile or its physical device may still be absent. More than one tile also counts as not
        // online.
        auto* display = console->VgetNetworkViewDisplay();
        return display != nullptr && display->VgetTileCount() == 1 && display->VgetTile (0)->VgetPhysicalDevice() != nullptr
               && display->VgetTile (0)->VgetPhysicalDevice()->VisProxyOnline();
    }

    /** The name the online device's proxy holds now. */
    juce::String proxyName() const
    {
        // Goes through the display, tile 0 and its physical device without checking them, so call
        // it only after deviceOnline() has returned true. Only a missing proxy is handled, with an
        // empty name.
        auto* proxy = console->VgetNetworkViewDisplay()->VgetTile (0)->VgetPhysicalDevice()->VgetDeviceProxy();
        return proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
    }

    VSimulatedMarwenDevice device { "127.0.0.2", 20000 };
    VSimulatedMarwenDevice::Identity identity;
    bool listening = false;
};

/** Splits a capture file into its entries and writes each again in the capture's own
    format; equal to the file only when every entry is well formed. */
juce::String reformatCapture (const juce::String& text, int& entries, int& fromDevice)
{
    juce::String rebuilt;
    entries = 0;
    fromDevice = 0;
    auto lines = juce::StringArray::fromLines (text);
    // With false, only lines with no characters at all are dropped; a line of blanks stays and is
    // parsed.
    lines.removeEmptyStrings (false);
    for (int i = 0; i < lines.size();)
    {
        const auto head = lines[i++];
        const auto number = head.fromFirstOccurrenceOf ("->[", false, false).upToFirstOccurrenceOf ("]", false, false).trim();
        const auto word = head.fromFirstOccurrenceOf ("]", false, false).substring (0, 4);
        const auto address = head.fromFirstOccurrenceOf ("]", false, false).substring (4).upToLastOccurrenceOf (":", false, false).trim();
        const auto port = head.fromLastOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("[", false, false).trim();
        const auto length = head.fromLastOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false).trim().getIntValue();
        // The position in this list is the kind passed to VformatEntry: 0 for "Send" up to 3 for
        // "Igno".
        const juce::StringArray words { "Send", "Re-S", "Recv", "Igno" };
        juce::MemoryBlock bytes;
        // Takes data lines until the announced length is reached, but never runs into the next
        // entry's head. An entry cut short is rebuilt with the bytes it really has, so its length,
        // and with it the text, no longer matches the file.
        while (i < lines.size() && ! lines[i].startsWith ("->[") && (int) bytes.getSize() < length)
            for (auto& pair : juce::StringArray::fromTokens (lines[i++], " ", ""))
                if (pair.isNotEmpty())
                {
                    const auto byte = (uint8_t) pair.getHexValue32();
                    bytes.append (&byte, 1);
                }
        ++entries;
        // Counts by address alone, whatever the direction word says.
        if (address == "127.0.0.2")
            ++fromDevice;
        // An unknown word has index -1, which jmax turns into 0. It is then written back as a
        // send, so the difference shows up when the texts are compared.
        rebuilt << VNetworkCaptureState::VformatEntry (number.getIntValue(), address, port.getIntValue(),
                                                       juce::jmax (0, words.indexOf (word)),
                                                       static_cast<const uint8_t*> (bytes.getData()), (int) bytes.getSize());
    }
    return rebuilt;
}
} // namespace

TEST_F (ConsoleTroubleshootingWithDevice, TheCaptureReplacesItsFileAndRecordsTheDevicesTraffic)
{
    // Checked before the console starts, since without its ports the simulated device could not
    // play its part.
    if (! listening)
        VSKIP_UNLESS_CI ("no loopback port for the simulated device");
    startedOnline();
    const auto file = folderFile ("capture.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "old capture\r\n"));

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    command (Console::cmdCapture);
    ASSERT_TRUE (VNetworkCaptureState::get().VisCaptureOn());
    // Unlike the offline test, this does not expect size 0: the running services may already have
    // logged messages.
    EXPECT_FALSE (file.loadFileAsString().contains ("old capture"));

    ASSERT_TRUE (device.VsendHeartBeat());
    int entries = 0, fromDevice = 0;
    // Parses the file afresh at each poll and uses only the count; the rebuilt text is ignored, so
    // an entry still being written does no harm.
    EXPECT_TRUE (pumpUntil ([&] { reformatCapture (file.loadFileAsString(), entries, fromDevice); return fromDevice > 0; }))
        << file.loadFileAsString();
    // The capture is stopped before the final read, so the text compared below no longer grows.
    command (Console::cmdCapture);
    ASSERT_FALSE (VNetworkCaptureState::get().VisCaptureOn());

    const auto text = file.loadFileAsString();
    EXPECT_EQ (reformatCapture (text, entries, fromDevice), text);
    EXPECT_GT (fromDevice, 0);
    // Numbered from 1 without gaps.
    EXPECT_TRUE (text.startsWith ("->[       1]"));
    // entries was set by the comparison above. The last number must equal that count,
    // right-aligned to eight places: 12 entries need "->[      12]".
    EXPECT_TRUE (text.contains ("->[" + juce::String (entries).paddedLeft (' ', 8) + "]"));
}

TEST_F (ConsoleTroubleshootingWithDevice, TheHeartbeatMonitorListsTheOnlineDeviceBetweenItsStartAndStopLines)
{
    if (! listening)
        VSKIP_UNLESS_CI ("no loopback port for the simulated device");
    startedOnline();
    ASSERT_TRUE (device.VsendHeartBeat());
    // Online comes with the first heartbeat; the name only with the answer to the query
    // that follows, and the monitor writes the name the proxy holds when it starts. The
    // device beats on meanwhile, as a unit does: a query a loaded machine lets time out
    // is asked again at a later beat.
    ASSERT_TRUE (VpumpWithHeartbeats (device, [this] { return deviceOnline() && proxyName() == "Hall Rack"; }))
        << (deviceOnline() ? proxyName() : juce::String ("not online"));

    const auto file = folderFile ("monitor.txt");
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    command (Console::cmdMonitor);
    ASSERT_TRUE (VUtility::VisHeartbeatMonitorRunning());
    // The message loop is not run between start and stop, so the device's line cannot come from a
    // later heartbeat; the commands themselves must write it.
    command (Console::cmdMonitor);
    ASSERT_FALSE (VUtility::VisHeartbeatMonitorRunning());

    auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    // Start line, device line and stop line; the assertion also makes the access to lines[1] below
    // valid.
    ASSERT_GE (lines.size(), 3) << file.loadFileAsString();
    EXPECT_TRUE (lines[0].endsWith (" Starting heartbeat monitor"));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (" Stopping heartbeat monitor"));
    // The same six bytes as the text in identity.mac; the address helper puts them into the form
    // the monitor writes.
    const uint8_t mac[6] = { 0x00, 0x1c, 0x91, 0x0a, 0x0b, 0x0e };
    const juce::String status = " ONLINE  Hall Rack  " + VUtility::VgetMACAddressString (mac) + "  127.0.0.2";
    // Only the end of the line is compared, so whatever the monitor puts in front of the status
    // does not matter.
    EXPECT_TRUE (lines[1].endsWith (status)) << lines[1] << " / " << status;
}
