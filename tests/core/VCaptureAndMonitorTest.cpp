/*
 * Checks the text written by the network capture and by the heartbeat monitor log. Both are
 * switched on with a file, fed through free functions and switched off again, and what is logged
 * while they are off must leave no trace. Their state is shared by the whole process, so the
 * fixture stops both after each test.
 */
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include "core/VHeartbeatMonitorLog.h"
#include "core/VNetworkCaptureState.h"

#include <gtest/gtest.h>

class VCaptureTest : public VTempDataFolder
{
protected:
    // Runs even when an ASSERT has left the test early. Both logs are stopped before the base
    // class tears down the folder that holds their files.
    void TearDown() override
    {
        VNetworkCaptureState::get().VstopCapture();
        VUtility::VstopHeartbeatMonitorLog();
        VTempDataFolder::TearDown();
    }
};

TEST_F (VCaptureTest, EntryOfEachKind)
{
    // 45 bytes fill one row of 40 and leave 5 for a second, which starts at 28 hex, the value 40.
    uint8_t bytes[45];
    for (int i = 0; i < 45; ++i)
        bytes[i] = (uint8_t) i;
    auto& capture = VNetworkCaptureState::get();

    VUtility::VlogNetworkMessage ("192.168.1.2", 19153, 0, bytes, 3); // trace off: nothing
    auto file = configRoot().getChildFile ("capture.txt");
    // The exact comparison below also proves that starting a capture discards the old content.
    VTestFiles::VwriteText (file, "stale");
    ASSERT_TRUE (capture.VstartCapture (file));
    EXPECT_TRUE (VUtility::VisNetworkTraceOn());

    VUtility::VlogNetworkMessage ("192.168.1.2", 19153, 0, bytes, 45);
    VUtility::VlogNetworkMessage ("10.0.0.1", 8, 1, bytes, 1);
    VUtility::VlogNetworkMessage ("Marwen", 10002, 2, bytes, 2);
    // A message without bytes gets its header line but no row of bytes.
    VUtility::VlogNetworkMessage ("x", 1500, 3, bytes, 0);

    juce::String firstLine;
    for (int i = 0; i < 40; ++i)
        firstLine << juce::String::toHexString (i).paddedLeft ('0', 2) << " ";
    // Numbering starts at 1 with the first captured message, so the one sent before the start
    // isn't counted. The third argument picks the label: 0 Send, 1 Re-S, 2 Recv, 3 Igno.
    const juce::String expected =
        "->[       1]Send     192.168.1.2: 19153 [        45] \r\n" + firstLine + "\r\n28 29 2a 2b 2c \r\n"
        "->[       2]Re-S        10.0.0.1:     8 [         1] \r\n00 \r\n"
        "->[       3]Recv          Marwen: 10002 [         2] \r\n00 01 \r\n"
        "->[       4]Igno               x:  1500 [         0] \r\n";
    EXPECT_EQ (file.loadFileAsString(), expected);
    EXPECT_EQ (capture.VgetMessageCount(), 4);

    // Clearing the flag ends the writing but keeps the file known to the capture.
    capture.VclearCaptureFlag();
    VUtility::VlogNetworkMessage ("x", 1, 2, bytes, 1);
    EXPECT_EQ (file.loadFileAsString(), expected);
    EXPECT_EQ (capture.VgetCaptureFile(), file);
}

TEST_F (VCaptureTest, HeartbeatMonitorLines)
{
    VUtility::VlogDeviceHeartbeatStatus (0, "ignored", "", ""); // not running
    auto file = configRoot().getChildFile ("heartbeat.txt");
    ASSERT_TRUE (VUtility::VstartHeartbeatMonitorLog (file));
    VUtility::VlogDeviceHeartbeatStatus (0, "Amp", "00-1A-2B-3C-4D-5E", "192.168.1.9");
    VUtility::VlogDeviceHeartbeatStatus (1, "Amp", "00-1A-2B-3C-4D-5E", "192.168.1.9");
    VUtility::VlogDeviceHeartbeatStatus (2, "Amp", "00-1A-2B-3C-4D-5E", "192.168.1.9");
    VUtility::VstopHeartbeatMonitorLog();
    VUtility::VlogDeviceHeartbeatStatus (0, "after", "", "");

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    // Start, three states and stop make five; a line for "ignored" or "after" would raise the
    // count.
    ASSERT_EQ (lines.size(), 5);
    const char* tails[] = { " Starting heartbeat monitor", " ONLINE  Amp  00-1A-2B-3C-4D-5E  192.168.1.9",
                            " OFFLINE Amp  00-1A-2B-3C-4D-5E  192.168.1.9", " MISSED  Amp  00-1A-2B-3C-4D-5E  192.168.1.9",
                            " Stopping heartbeat monitor" };
    for (int i = 0; i < 5; ++i)
    {
        // The 19 characters before each tail are checked by number only, not by content.
        EXPECT_EQ (lines[i].length(), 19 + juce::String (tails[i]).length());
        EXPECT_TRUE (lines[i].endsWith (tails[i])) << lines[i];
    }
    EXPECT_FALSE (VUtility::VisHeartbeatMonitorRunning());
}
