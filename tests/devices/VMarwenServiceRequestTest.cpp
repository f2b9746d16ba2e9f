/*
 * Drives the service against a scripted device and checks four things: the bytes the device
 * received, the return values, the lines written to the log and the callbacks kept by a recorder.
 * Each test builds a Rig, requires it to be listening, and arranges the device's files, blocks,
 * values or answers before it calls the service. Queued answers are used up first, one per
 * request, and a standing answer set for a request word applies after them. What the device
 * received and what the log holds add up during a test, so several checks compare with an earlier
 * count or expect a running total.
 */
#include "VMarwenServiceRig.h"

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenServiceTexts.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace VMarwenServiceTesting;

namespace
{
using VMarwenServiceRequestTest = VNetworkTest;

// Progress and value lines kept by the recorder name the device by this hexadecimal text, so the
// expected lines are built from it.
const juce::String requestedID = juce::String::toHexString (deviceID);
// A well-formed answer that still means failure. Its code is 1, which does not make the service
// ask again, whereas code 10 does (see BusyDeviceIsAskedAgainOnce).
const auto serviceErrorReply = Device::Response { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 };
const auto silentReply = Device::Response { Device::Action::silent, {}, 0, 0 };
const auto droppedReply = Device::Response { Device::Action::drop, {}, 0, 0 };

// Builds a canned answer that is sent exactly as given, so a test can also hand over frames that
// are malformed or belong to another request. The delay is in milliseconds.
Device::Response replyWith (const std::string& bytes, int delayMs = 0)
{
    return { Device::Action::reply, bytes, delayMs, 0 };
}

/** Bytes with every value that framing cares about: 0x00, 0x0D, 0x1B, ';' and ':'. */
std::string pattern (size_t size)
{
    std::string bytes (size, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats: i = 75 gives 525,
    // which is 0x0D after masking. The i / 251 term shifts the sequence by one every 251 bytes, so
    // data displaced by 256 bytes does not compare equal: byte 0 is 0x00 but byte 256 is (1792 +
    // 1) & 0xFF = 0x01.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ((i * 7 + i / 251) & 0xFF);
    return bytes;
}

/** Owns parameter identities and hands them out as the service takes them. */
struct Parameters
{
    // Adds a parameter of the kind that the multiple reads ask for. A path that does not parse is
    // reported as a test failure naming the path, but the parameter is still added to the list.
    void addFirstParty (const juce::String& path)
    {
        auto parameter = std::make_unique<VDSPPeloraParameterID>();
        parameter->VsetDSPType (1);
        EXPECT_TRUE (parameter->VsetFromParameterPath (path)) << path;
        // The raw pointer has to be taken before the move on the next line, because get() returns
        // null once ownership has passed to the vector.
        list.add (parameter.get());
        owned.push_back (std::move (parameter));
    }
    // Adds a parameter of another type, which a DSP multiple read leaves out of its request.
    void addOther()
    {
        auto parameter = std::make_unique<VDSPGrenmoorParameterID>();
        list.add (parameter.get());
        owned.push_back (std::move (parameter));
    }
    // Non-owning view in the order of adding. The pointers stay valid while owned grows, since the
    // objects live on the heap, but they end with this struct, so it must outlive the calls that
    // use the list.
    juce::Array<VDSPParameterID*> list;
    std::vector<std::unique_ptr<VDSPParameterID>> owned;
};

// Counts segments by their colons, one for each path in a read request: "/A:;/B:;/C:" gives 3.
// This holds only while neither paths nor values contain a colon themselves.
int countSegments (const std::string& message)
{
    return (int) std::count (message.begin(), message.end(), ':');
}

/** One preset directory record: index and size big-endian, then name and hash fields. */
std::string presetRecord (int index, uint32_t size, const std::string& name, const std::string& hash)
{
    // Layout of the 80 bytes: index in 0 and 1, size in 2 to 5, byte 6 left zero, name from 7 and
    // hash from 39. That leaves 32 bytes for a name before it would run into the hash. A size of
    // 1000 (0x3E8) is stored as 00 00 03 E8.
    std::string record (80, '\0');
    record[0] = (char) (index >> 8);
    record[1] = (char) index;
    for (int i = 0; i < 4; ++i)
        record[(size_t) (2 + i)] = (char) (size >> (24 - 8 * i));
    // Replacing exactly as many bytes as are inserted keeps the record at 80 bytes. The rest of
    // the field stays zero and so ends the text.
    record.replace (7, name.size(), name);
    record.replace (39, hash.size(), hash);
    return record;
}
} // namespace

//==============================================================================
// Request primitives: what goes on the wire, and that only "Ok" counts as success

TEST_F (VMarwenServiceRequestTest, CommandsSendTheirMessages)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();
    auto& service = *rig.service;
    // A std::string holding one zero byte. Writing "\0" inside the literals would not do, because
    // appending a C string stops at its first zero.
    const std::string nul (1, '\0');

    // A call and the complete frame it must produce: 0x1B, the request word, a space, the segments
    // joined by ';', and a carriage return.
    struct Case
    {
        std::function<bool()> call;
        std::string sent;
    };
    const Case cases[] = {
        { [&] { return service.VsendTCPCommand (device, "/Dev/Mute", "1"); }, "\x1bSet /Dev/Mute:1\r" },
        { [&] { return service.VremoveDevicePreset (device, { 3, 12 }); }, "\x1bSet /Dev/PresetDelete:3;/Dev/PresetDelete:12\r" },
        { [&] { return service.VremoveDevicePreset (device, {}); }, "\x1bSet \r" },
        { [&] { return service.VsetDeviceFlash (device, 7); }, "\x1bSet /Dev/Flash:1\r" },
        { [&] { return service.VsetDevicePowerOnPreset (device, 65535); }, "\x1bSet /Dev/PowerOnPreset:65535\r" },
        { [&] { return service.VsetDeviceCurrentPreset (device, 0xFFFFFFFFu); }, "\x1bSet /Dev/CurrentPreset:4294967295\r" },
        { [&] { return service.VsetDeviceNTPEnable (device, true); }, "\x1bSet /Sys/NTPEnable:1\r" },
        { [&] { return service.VsendDSPWrite (device, "/Dev/CurrentPreset", -5); }, "\x1bSet /Dev/CurrentPreset:-5\r" },
        { [&] { return service.VsendDeviceAmpChannelConfig (device, 1, 2, 3, -4); },
          "\x1bSet /CPU/TOVIL-AMP/Out1Config:1;/CPU/TOVIL-AMP/Out2Config:2;/CPU/TOVIL-AMP/Out3Config:3;"
          "/CPU/TOVIL-AMP/Out4Config:-4;/CPU/TOVIL-AMP/ConfigApply:1\r" },
        { [&] { return service.VsetDeviceName (device, "Hall 1"); }, "\x1bSetStr /Dev/Name:Hall 1" + nul + "\r" },
        { [&] { return service.VsetDeviceDNSIp (device, 0x7F000035u); }, "\x1bSetStr /Sys/DNSIp:127.0.0.53" + nul + "\r" },
        { [&] { return service.VrunDeviceTcpTest (device); }, "\x1bRun /Int/TcpTest:1" + nul + "\r" },
        { [&] { return service.VclearDeviceData (device); }, "\x1bRun /Dev/ClearData:1" + nul + "\r" },
        { [&] { return service.VsendTCPMultiSegmentStringCommand (device, { "/Dev/Name", "/Dev/Password", "/Sys/Clock" },
                                                                  { "A", "B" }); },
          "\x1bSetStr /Dev/Name:A" + nul + ";/Dev/Password:B" + nul + "\r" },
        { [&] { return service.VsendDeviceNetlistSchematicInfo (device, "P1", "nh", 10, "sh", 20); },
          "\x1bSetStr /Dev/ProjectID:P1" + nul + ";/Dev/Netlist/Hash:nh" + nul + ";/Dev/Netlist/Size:10" + nul
              + ";/Dev/Schematic/Hash:sh" + nul + ";/Dev/Schematic/Size:20" + nul + "\r" },
        { [&] { return service.VsendDSPSubscriptionMessage (device, { "/A", "/B", "/C" }); },
          "\x1bSubscribe /A:;/B:;/C:\r" },
        { [&] { return service.VsendDSPUnsubscriptionMessage (device, { "/A" }); }, "\x1bUnsubscribe /A:\r" },
        // Without a reply: last, so that the device's answer meets no later request.
        { [&] { return service.VsendDeviceFirmwareUpgradeSetRequest (device, 8); }, "\x1bSetStr /Dev/FirmwareRun:8" + nul + "\r" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sent).replaceCharacter ('\0', '0').toStdString());
        // Marks where this case starts, so that an equal message from an earlier case cannot
        // satisfy the search below.
        const auto before = rig.device.VgetReceived().size();
        EXPECT_TRUE (c.call());
        // Some of these calls do not wait for an answer and may return before the device has
        // recorded the message, so the check polls instead of looking once.
        ASSERT_TRUE (VwaitUntil ([&] {
            const auto received = rig.device.VgetReceived();
            for (size_t i = before; i < received.size(); ++i)
                if (received[i].bytes == c.sent)
                    return true;
            return false;
        }));
    }

    // These two helpers build only the command text: the leading 0x1B and the closing carriage
    // return are not part of it. A read keeps the colon although no value follows.
    juce::String text;
    VMarwenService::VobtainDSPReadCommandString ("/Dev/CurrentPreset", text);
    EXPECT_EQ (text, "Get /Dev/CurrentPreset:");
    VMarwenService::VobtainDSPWriteCommandString ("/Dev/CurrentPreset", -5, text);
    EXPECT_EQ (text, "Set /Dev/CurrentPreset:-5");
}

// Arguments the service must reject before anything reaches the network: a device of another type
// or null, a number out of range, and an empty subscription list.
TEST_F (VMarwenServiceRequestTest, RefusedRequestsSendNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // A device identity of another product type. It is passed through the general device pointer
    // and must be refused just as null is.
    VBorelineDeviceID otherLine;
    auto& service = *rig.service;
    auto* device = &rig.target();
    const char data[4] = { 1, 2, 3, 4 };

    // The numbers sit just outside the accepted ranges. Preset indexes 0 and 199 are uploaded in
    // BlockUploadsGoToTheirTargets, so -1 and 200 are the first ones refused. Firmware type 8 is
    // sent in CommandsSendTheirMessages, while 9 and -1 are not.
    const std::function<bool()> calls[] = {
        [&] { return service.VsendTCPCommand (&otherLine, "/Dev/Mute", "1"); },
        [&] { return service.VsendTCPCommand (nullptr, "/Dev/Mute", "1"); },
        [&] { return service.VsetDeviceName (&otherLine, "x"); },
        [&] { return service.VloadDeviceFile (&otherLine, "/root/data/a", data, 4); },
        [&] { return service.VloadDevicePreset (device, 200, data, 4); },
        [&] { return service.VloadDevicePreset (device, -1, data, 4); },
        [&] { char out[4]; return service.VreadDevicePresetData (device, 200, out, 4); },
        [&] { return service.VsendDeviceFirmwareUpgradeSetRequest (device, 9); },
        [&] { return service.VsendDeviceFirmwareUpgradeSetRequest (device, -1); },
        [&] { return service.VsendDSPSubscriptionMessage (device, {}); },
        [&] { return service.VsendDSPSubscriptionMessage (&otherLine, { "/A" }); },
        [&] { return service.VperformUdpTest (&otherLine); },
        [&] { return service.VsendRemoteResetRequest (&otherLine); },
    };
    for (auto& call : calls)
        EXPECT_FALSE (call());
    // That nothing arrives cannot be waited for, so a stray message gets 50 ms to show up before
    // the lists are checked for being empty.
    juce::Thread::sleep (50);
    EXPECT_TRUE (rig.device.VgetReceived().empty());
    EXPECT_TRUE (rig.device.VgetDatagrams().empty());
    // Two lines, one for type 9 and one for type -1.
    EXPECT_EQ (VcountInLog ("VMarwenService->VsendDeviceFirmwareUpgradeSetRequest: Error invalid Marwen FW upgrade type"), 2);
    EXPECT_EQ (VcountInLog ("VMarwenService::VsendDSPSubscriptionMessage: empty subscription list! Operation aborted!"), 1);
    // Just one call in the table passes nullptr itself, yet four lines are expected, so calls
    // given a device of another type end in this line too.
    EXPECT_EQ (VcountInLog ("VMarwenService::vtcpSendControlCommandAndGetReply: Null device to send to! Operation aborted!"), 4);
}

// A device known only from its heartbeats never told the port it takes requests on:
// whatever is asked of it fails with the request's own line, and no connect is tried
// on port 0.
TEST_F (VMarwenServiceRequestTest, ADeviceWithoutAControlPortIsAskedNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto& service = *rig.service;
    // Keeps the target's identity and address and loses only its ports, so a failure below comes
    // from the missing port and not from an unknown device.
    VMarwenDeviceID heard;
    heard.VcopyFrom (rig.target(), false);
    heard.VsetControlPort (0);
    heard.VsetUpdatePort (0);
    juce::String clock;

    const std::function<bool()> calls[] = {
        [&] { return service.VsendTCPCommand (&heard, "/Dev/Mute", "1"); },
        [&] { return service.VsendTCPCommandNoReply (&heard, "/Dev/Mute", "1"); },
        [&] { return service.VreadDeviceRTClock (&heard, clock); },
        [&] { return service.VsendDeviceInfoRequest (&heard); },
    };
    for (auto& call : calls)
        EXPECT_FALSE (call());
    // A connect to the port, refused or not, writes one of two lines naming it.
    EXPECT_EQ (VcountInLog (heard.VgetIPAddressText() + ":0"), 0) << VreadLog();
    // Each of the four calls accounts for one line. The count of 1 here also shows that the clock
    // read, which logs under its own name, does not log a second time under the shared send
    // function.
    EXPECT_EQ (VcountInLog (VMarwenServiceTexts::writeError ("vtcpSendControlCommandAndGetReply")), 1);
    EXPECT_EQ (VcountInLog (VMarwenServiceTexts::writeError ("VreadDeviceRTClock")), 1);
    EXPECT_EQ (VcountInLog (VMarwenServiceTexts::writeError ("vtcpSendControlCommandNoReply")), 1);
    EXPECT_EQ (VcountInLog ("VMarwenService::VsendDeviceInfoRequest: Error getting device info from device"), 1);
    EXPECT_TRUE (rig.device.VgetReceived().empty());
}

// An answer that is not "Ok", a device that does not answer and a connection the device
// drops all fail the request: none of them may pass for success.
TEST_F (VMarwenServiceRequestTest, EveryRequestFailsWithoutAnOk)
{
    // The request words used by the calls below. A word missing here would get the device's normal
    // answer, and a call relying on it could then succeed.
    const std::vector<std::string> words { "Set", "SetStr", "Run", "Get", "GetStr", "Upload", "ProjectGroup",
                                           "Download", "UploadFile", "DownloadFile", "GetFileInfo", "DeleteFile",
                                           "DevInfo", "Reset" };
    for (auto& answer : { serviceErrorReply, silentReply, droppedReply })
    {
        SCOPED_TRACE ((int) answer.action);
        // A new rig for each kind of answer, so that a dropped or idle connection and the recorded
        // callbacks of one pass do not reach the next.
        Rig rig;
        ASSERT_TRUE (rig.listening);
        // The file and the block really exist on the device, so the reads below fail because of
        // the answer and not for want of data.
        rig.device.VsetFile ("/f", "abc");
        rig.device.VsetBlock ("/Dev/Netlist", "abc");
        for (auto& word : words)
            rig.device.VsetResponse (word, answer);
        auto& service = *rig.service;
        auto* device = &rig.target();
        const char data[3] = { 1, 2, 3 };
        char out[16] {};
        // Goes in as the capacity of out and comes back as the number of bytes read.
        uint32_t length = sizeof (out);
        juce::String text, hash;
        int32_t size = 0, value = 0;
        bool enabled = false;
        VMarwenDeviceID::USBInfo usb;
        VMarwenReplyReader::PresetDirectory presets;
        Parameters parameters;
        parameters.addFirstParty ("/DSP/Gain/1/1/0/0/3");

        // The name is kept beside the call only to tell in a failure message which request passed
        // when it should not have.
        const std::pair<const char*, std::function<bool()>> calls[] = {
            { "VsendTCPCommand", [&] { return service.VsendTCPCommand (device, "/Dev/Mute", "1"); } },
            { "VsetDeviceName", [&] { return service.VsetDeviceName (device, "x"); } },
            { "VsendTCPBinaryCommand", [&] { return service.VsendTCPBinaryCommand (device, VMarwenMessage::commandUpload, "/Dev/SlotInfo", data, 3); } },
            { "VremoveDevicePreset", [&] { return service.VremoveDevicePreset (device, { 1 }); } },
            { "VsendDeviceNetlistRunRequest", [&] { return service.VsendDeviceNetlistRunRequest (device); } },
            { "VsendDeviceDSPMultipleRead", [&] { return service.VsendDeviceDSPMultipleRead (device, parameters.list); } },
            { "VsendDSPRead", [&] { return service.VsendDSPRead (device, "/Dev/Mute", (juce::int64) VMarwenMessage::VgetTargetKey ("/Dev/Mute"), value); } },
            { "VreadDeviceRTClock", [&] { return service.VreadDeviceRTClock (device, text); } },
            { "VreadDeviceControllerInfo", [&] { return service.VreadDeviceControllerInfo (device, "/f", enabled, hash); } },
            { "VreadDeviceUSBInfo", [&] { return service.VreadDeviceUSBInfo (device, usb); } },
            { "VreadDeviceNetlist", [&] { return service.VreadDeviceNetlist (device, out, sizeof (out)); } },
            { "VreadDeviceCurrentDSPValue", [&] { return service.VreadDeviceCurrentDSPValue (device, out, length); } },
            { "VreadDevicePresetInfo", [&] { return service.VreadDevicePresetInfo (device, presets); } },
            { "VloadDeviceFile", [&] { return service.VloadDeviceFile (device, "/f", data, 3); } },
            { "VreadDeviceFile", [&] { return service.VreadDeviceFile (device, "/f", out, 3); } },
            { "VreadDeviceFileInfo", [&] { return service.VreadDeviceFileInfo (device, "/f", size, hash); } },
            { "VdeleteDeviceFile", [&] { return service.VdeleteDeviceFile (device, "/f"); } },
            { "VloadDeviceNetlist", [&] { return service.VloadDeviceNetlist (device, data, 3); } },
            { "VloadDeviceProjectGroupList", [&] { return service.VloadDeviceProjectGroupList (device, data, 3); } },
            { "VsendDeviceInfoRequest", [&] { return service.VsendDeviceInfoRequest (device); } },
        };
        for (auto& call : calls)
        {
            SCOPED_TRACE (call.first);
            // The wrapper hands back the result of the call. It is used here because one of the
            // three answers is silence, where the request ends only after the wait for a reply has
            // run out.
            EXPECT_FALSE (rig.untilIdledOut (call.second));
        }
        // A failed read must not hand on values or device information, not even in part.
        EXPECT_TRUE (rig.recorder.get ("value").isEmpty());
        EXPECT_TRUE (rig.recorder.get ("info").isEmpty());
        // No transfer that failed reports that it finished.
        for (auto& line : rig.recorder.get ("progress"))
            EXPECT_FALSE (line.contains (" 01 ")) << line;
    }
}

TEST_F (VMarwenServiceRequestTest, BusyDeviceIsAskedAgainOnce)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // Error code 10 is the busy answer. Only one is queued, so the repeated request meets the
    // device's normal Ok.
    rig.device.VqueueResponse ("Set", replyWith (Device::Vframe ("Error", "/Int/Error:10")));
    EXPECT_TRUE (rig.service->VsetDeviceMute (&rig.target(), 1));
    // Two messages: the refused one and its single repetition.
    EXPECT_EQ (rig.received ("Set").size(), 2u);
    // The pause before asking again is 5000 ms, as counted by the rig's clock.
    EXPECT_EQ (rig.clock->VgetSleptMs(), 5000);
}

//==============================================================================
// Reads

TEST_F (VMarwenServiceRequestTest, DSPMultipleReadGoesInBatchesOfTwenty)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    Parameters parameters;
    // Each parameter gets its own path and the value -i, so a value reported under the wrong
    // parameter would be noticed.
    for (int i = 0; i < 45; ++i)
    {
        const auto path = "/DSP/Gain/" + juce::String (i) + "/1/0/0/3";
        parameters.addFirstParty (path);
        rig.device.VsetValue (path.toStdString(), std::to_string (-i));
    }
    ASSERT_TRUE (rig.service->VsendDeviceDSPMultipleRead (&rig.target(), parameters.list));

    const auto gets = rig.received ("Get");
    ASSERT_EQ (gets.size(), 3u);
    // 45 parameters split into 20, 20 and 5.
    EXPECT_EQ (countSegments (gets[0].bytes), 20);
    EXPECT_EQ (countSegments (gets[1].bytes), 20);
    EXPECT_EQ (countSegments (gets[2].bytes), 5);
    // The pause follows each batch, the last one included: three batches give three pauses, not
    // two.
    EXPECT_EQ (rig.clock->VgetSleptMs(), 3 * VMarwenService::readBatchPauseMs);
    const auto values = rig.recorder.get ("value");
    ASSERT_EQ (values.size(), 45);
    // The last parameter of the last, shorter batch. Its position shows that values are reported
    // in list order across the batches.
    EXPECT_EQ (values[44], "value " + requestedID + " " + keyOf ("/DSP/Gain/44/1/0/0/3") + " -44");
}

TEST_F (VMarwenServiceRequestTest, DSPMultipleReadSkipsOtherParametersAndStopsAtAFailedBatch)
{
    {
        Rig rig;
        ASSERT_TRUE (rig.listening);
        Parameters parameters;
        // The indexes 1, 5, 9, 13 and 17 become parameters of the other type, which leaves 15 of
        // the 20 to be asked for.
        for (int i = 0; i < 20; ++i)
            if (i % 4 == 1)
                parameters.addOther();
            else
                parameters.addFirstParty ("/DSP/Gain/" + juce::String (i) + "/1/0/0/3");
        ASSERT_TRUE (rig.service->VsendDeviceDSPMultipleRead (&rig.target(), parameters.list));
        const auto gets = rig.received ("Get");
        ASSERT_EQ (gets.size(), 1u);
        EXPECT_EQ (countSegments (gets[0].bytes), 15);
    }
    {
        Rig rig;
        ASSERT_TRUE (rig.listening);
        Parameters parameters;
        // Enough for three batches, so that a batch is still outstanding when the second one
        // fails.
        for (int i = 0; i < 60; ++i)
            parameters.addFirstParty ("/DSP/Gain/" + juce::String (i) + "/1/0/0/3");
        // Lets the first batch through with the device's normal handling, which puts the queued
        // error on the second.
        rig.device.VqueueResponse ("Get", { Device::Action::builtin, {}, 0, 0 });
        rig.device.VqueueResponse ("Get", serviceErrorReply);
        EXPECT_FALSE (rig.service->VsendDeviceDSPMultipleRead (&rig.target(), parameters.list));
        // The third batch is not sent after the failure, but the 20 values of the first batch have
        // already been reported and stay so.
        EXPECT_EQ (rig.received ("Get").size(), 2u);
        EXPECT_EQ (rig.recorder.get ("value").size(), 20);
        EXPECT_EQ (VcountInLog ("VMarwenService->VsendDeviceDSPMultipleRead: Error sending message"), 1);
    }
}

// Control parameters are read as text with GetStr and are not divided into batches: 25 go into one
// message where a DSP read would have needed two.
TEST_F (VMarwenServiceRequestTest, ControlMultipleReadGoesInOneRequest)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    Parameters parameters;
    for (int i = 0; i < 25; ++i)
        parameters.addFirstParty ("/CTL/Logic/" + juce::String (i) + "/1/0/0/3");
    // Only this one parameter has a value. The others are still answered and reported, with empty
    // text, which is why the expected line for parameter 4 ends in a space.
    rig.device.VsetValue ("/CTL/Logic/3/1/0/0/3", "on");
    ASSERT_TRUE (rig.service->VsendDeviceCTLMultipleRead (&rig.target(), parameters.list));
    const auto gets = rig.received ("GetStr");
    ASSERT_EQ (gets.size(), 1u);
    EXPECT_EQ (countSegments (gets[0].bytes), 25);
    const auto values = rig.recorder.get ("value");
    ASSERT_EQ (values.size(), 25);
    EXPECT_EQ (values[3], "value " + requestedID + " " + keyOf ("/CTL/Logic/3/1/0/0/3") + " on");
    EXPECT_EQ (values[4], "value " + requestedID + " " + keyOf ("/CTL/Logic/4/1/0/0/3") + " ");
    // An empty list counts as success and sends nothing, so the number of requests stays at 1.
    EXPECT_TRUE (rig.service->VsendDeviceCTLMultipleRead (&rig.target(), {}));
    EXPECT_EQ (rig.received ("GetStr").size(), 1u);
}

TEST_F (VMarwenServiceRequestTest, SingleReadsTakeOnlyTheirOwnTarget)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();
    const auto key = [] (const char* path) { return (juce::int64) VMarwenMessage::VgetTargetKey (path); };

    // One canned reply, the target asked for, and what the read must return. A value of 99 means
    // that the caller's variable was left as it was.
    struct Case
    {
        std::string reply;
        const char* target;
        bool result;
        int32_t value;
    };
    // A reply counts only if it names the requested target exactly, including the leading slash.
    // The number is then read leniently: "-12ab" gives -12, "ab" and an empty value give 0, and
    // 99999999999 is held at the 32-bit maximum. All of these still count as success.
    const Case cases[] = {
        { "/Dev/CurrentPreset:3", "/Dev/CurrentPreset", true, 3 },
        { "/Dev/CurrentPreset:3", "/Dev/Name", false, 99 },          // a late reply of another request
        { "/Dev/CurrentPreset:-12ab", "/Dev/CurrentPreset", true, -12 },
        { "/Dev/CurrentPreset:ab", "/Dev/CurrentPreset", true, 0 },
        { "/Dev/CurrentPreset:", "/Dev/CurrentPreset", true, 0 },
        { "/Dev/CurrentPreset:99999999999", "/Dev/CurrentPreset", true, 2147483647 },
        { "", "/Dev/CurrentPreset", false, 99 },
        { "Dev/CurrentPreset:3", "/Dev/CurrentPreset", false, 99 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        rig.device.VqueueResponse ("Get", replyWith (Device::Vframe ("Ok", c.reply)));
        // Set again for each case, so that a value left by an earlier read cannot pass for an
        // untouched one.
        int32_t value = 99;
        EXPECT_EQ (rig.service->VsendDSPRead (device, c.target, key (c.target), value), c.result);
        EXPECT_EQ (value, c.value);
    }

    // The device sends the accented letter as the single byte 0xE9. It must arrive as the
    // character that UTF-8 writes as C3 A9, so the text is converted byte by byte and not taken
    // for UTF-8.
    rig.device.VqueueResponse ("GetStr", replyWith (Device::Vframe ("Ok", Device::Vtext ("/Dev/Name", "Caf\xe9"))));
    juce::String text;
    EXPECT_TRUE (rig.service->VsendCTLRead (device, "/Dev/Name", key ("/Dev/Name"), text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("Caf\xc3\xa9"));
}

TEST_F (VMarwenServiceRequestTest, BlockDownloadsMustFitAndNameTheirTarget)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();
    const auto block = pattern (3000);
    rig.device.VsetBlock ("/Dev/Netlist", block);
    rig.device.VsetBlock ("/Dev/Preset/1", block.substr (0, 10));
    // Larger than any block here, so the limit under test is the size passed to the call and not
    // the real end of the memory.
    std::vector<char> out (4000);

    // A block that fills the given size exactly is accepted. Below, one byte less (2999) makes the
    // read fail.
    EXPECT_TRUE (rig.service->VreadDeviceNetlist (device, out.data(), 3000));
    EXPECT_EQ (std::string (out.data(), 3000), block);
    // The two digits after the device ID mark the first and the last line of a transfer: 10 at the
    // start, 01 at the end, and 00 for the steps between them in file transfers.
    EXPECT_EQ (rig.recorder.get ("progress"), lines ({ "progress " + requestedID + " 10 Reading Netlist 0.00",
                                                                   "progress " + requestedID + " 01 Reading Netlist 1.00" }));

    rig.recorder.clear();
    EXPECT_FALSE (rig.service->VreadDeviceNetlist (device, out.data(), 2999));
    EXPECT_EQ (VcountInLog ("VMarwenService->VreadDeviceNetlist: Error reading back Netlist data"), 1);
    // The failed read announced its start and nothing more.
    EXPECT_EQ (rig.recorder.get ("progress").size(), 1);

    // Another target's block is not this one.
    rig.device.VqueueResponse ("Download", replyWith (Device::VbinaryFrame ("Ok", "/Dev/Schematic", block)));
    // The size given is 4000, which is ample, so only the wrong target name can be the cause of
    // the refusal.
    EXPECT_FALSE (rig.service->VreadDeviceNetlist (device, out.data(), 4000));
    // Nor is a block whose stuffing is cut.
    rig.device.VqueueResponse ("Download", replyWith (Device::Vframe ("Ok", "/Dev/Netlist:\x20" "abc")));
    EXPECT_FALSE (rig.service->VreadDeviceNetlist (device, out.data(), 4000));
    // A running total: the block that was too large, the one of another target and the one that
    // was cut.
    EXPECT_EQ (VcountInLog ("VMarwenService->VreadDeviceNetlist: Error reading back Netlist data"), 3);

    // Preset indexes count from 0 in the service and from 1 on the wire, so index 0 asks for
    // /Dev/Preset/1. The expected literal is split after \x1b because the D of Download would
    // otherwise be read as another hexadecimal digit.
    EXPECT_TRUE (rig.service->VreadDevicePresetData (device, 0, out.data(), 10));
    EXPECT_EQ (rig.received ("Download").back().bytes, std::string ("\x1b" "Download /Dev/Preset/1:\r"));
}

TEST_F (VMarwenServiceRequestTest, CurrentValueBlockGivesItsLength)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    char out[20] {};
    uint32_t length = sizeof (out);
    rig.device.VsetBlock ("/Dev/CurrentValue", "0123456789");
    EXPECT_TRUE (rig.service->VreadDeviceCurrentDSPValue (&rig.target(), out, length));
    EXPECT_EQ (length, 10u);
    EXPECT_EQ (std::string (out, 10), "0123456789");

    // One byte less than the block holds. Because the variable is both input and output, it is set
    // anew before each call.
    length = 9;
    EXPECT_FALSE (rig.service->VreadDeviceCurrentDSPValue (&rig.target(), out, length));
    // Here an empty block is a failure, unlike an empty preset directory, which reads successfully
    // as holding no presets.
    rig.device.VsetBlock ("/Dev/CurrentValue", "");
    length = sizeof (out);
    EXPECT_FALSE (rig.service->VreadDeviceCurrentDSPValue (&rig.target(), out, length));
}

TEST_F (VMarwenServiceRequestTest, PresetDirectoryFillsOnlyValidRecords)
{
    // A directory as the device sends it, and the indexes that must be filled after reading it.
    struct Case
    {
        const char* name;
        std::string directory;
        std::vector<int> filled;
    };
    // A record is taken only if it is complete and its size is not zero. So the 20 bytes after a
    // full record are ignored, 79 bytes hold no record at all, and preset 9 stays empty although
    // it has a name and a hash. The record for index 250 is dropped without spoiling the one
    // before it.
    const Case cases[] = {
        { "index 3 and 250", presetRecord (3, 1000, "Intro", "abc") + presetRecord (250, 5, "Far", "x"), { 3 } },
        { "one record and a tail", presetRecord (7, 1, "Seven", "h7") + std::string (20, '\x01'), { 7 } },
        { "empty preset", presetRecord (9, 0, "None", "h"), {} },
        { "short directory", std::string (79, '\x02'), {} },
        { "no directory", "", {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        ASSERT_TRUE (rig.listening);
        rig.device.VsetBlock ("/Dev/PresetInfo", c.directory);
        VMarwenReplyReader::PresetDirectory presets;
        // Leaves old contents in preset 5, which none of the cases fills. The read must clear
        // them, even when the directory that arrives is empty.
        presets.state[5] = 0;
        presets.size[5] = 77;
        EXPECT_TRUE (rig.service->VreadDevicePresetInfo (&rig.target(), presets));
        for (int i = 0; i < VMarwenReplyReader::numPresets; ++i)
        {
            const bool filled = std::find (c.filled.begin(), c.filled.end(), i) != c.filled.end();
            // State 0 marks a filled preset and 0xFF an empty one.
            EXPECT_EQ (presets.state[i], filled ? 0 : 0xFF) << i;
            if (! filled)
            {
                EXPECT_EQ (presets.size[i], 0u) << i;
                EXPECT_TRUE (presets.name[i].isEmpty() && presets.hash[i].isEmpty()) << i;
            }
        }
        if (c.filled == std::vector<int> { 3 })
        {
            EXPECT_EQ (presets.size[3], 1000u);
            EXPECT_EQ (presets.name[3], "Intro");
            EXPECT_EQ (presets.hash[3], "abc");
        }
    }
}

TEST_F (VMarwenServiceRequestTest, DeviceInformationReadsConvertTheirValues)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();

    // The USB read makes two requests, Get for the numbers and then GetStr for the name, so an
    // answer is queued for each.
    rig.device.VqueueResponse ("Get", replyWith (Device::Vframe ("Ok", "/CPU/USB/Enable:1;/CPU/USB/ID:3")));
    rig.device.VqueueResponse ("GetStr", replyWith (Device::Vframe ("Ok", "/CPU/USB/Name:" + std::string (1, '\0'))));
    VMarwenDeviceID::USBInfo usb;
    // A name that arrives empty must replace the old one and not leave it standing.
    usb.name = "old";
    EXPECT_TRUE (rig.service->VreadDeviceUSBInfo (device, usb));
    EXPECT_TRUE (usb.enabled);
    EXPECT_EQ (usb.id, 3);
    EXPECT_TRUE (usb.name.isEmpty());

    // Mixes a fraction, a negative number, a value that is no number and a target that this read
    // does not ask for.
    rig.device.VqueueResponse ("Get", replyWith (Device::Vframe ("Ok", "/CPU/Temperature:41.5;/CPU/PMDA/Used/1:-3;"
                                                                       "/CPU/DMDA/Used/1:x;/CPU/USB/Enable:7")));
    int32_t values[8];
    // The filler 55 shows that the call itself writes all eight results: values missing from the
    // reply become 0 and do not keep what was there. 41.5 loses its fraction, and "x" reads as 0.
    std::fill (std::begin (values), std::end (values), 55);
    EXPECT_TRUE (rig.service->VreadDeviceResourceInfo (device, values[0], values[1], values[2], values[3], values[4],
                                                       values[5], values[6], values[7]));
    EXPECT_EQ (std::vector<int32_t> (std::begin (values), std::end (values)), (std::vector<int32_t> { 41, -3, 0, 0, 0, 0, 0, 0 }));

    rig.device.VqueueResponse ("Get", replyWith (Device::Vframe ("Ok", "/CPU/BT/Pairing:true;/CPU/BT/LED:1")));
    VMarwenDeviceID::BluetoothInfo bluetooth;
    EXPECT_TRUE (rig.service->VreadDeviceBluetoothInfo (device, bluetooth));
    // The word "true" does not switch the flag on, but the number 1 does.
    EXPECT_FALSE (bluetooth.pairing);
    EXPECT_TRUE (bluetooth.led);

    // The second request fails: what the first brought stays.
    rig.device.VqueueResponse ("Get", replyWith (Device::Vframe ("Ok", "/CPU/TOVIL-AMP/Out2Status:4;/CPU/TOVIL-AMP/Ch3Mute:1")));
    rig.device.VqueueResponse ("GetStr", serviceErrorReply);
    VMarwenDeviceID::AmplifierInfo amplifier;
    // Not part of the first reply, so it has to keep its value when the second request fails.
    amplifier.inputPower = 17;
    EXPECT_FALSE (rig.service->VreadDeviceAmpInfo (device, amplifier));
    // The wire numbers outputs and channels from 1 and the arrays count from 0: Out2 lands in
    // element 1 and Ch3 in element 2.
    EXPECT_EQ (amplifier.outputStatus[1], 4);
    EXPECT_TRUE (amplifier.channelMute[2]);
    EXPECT_EQ (amplifier.inputPower, 17);
    EXPECT_EQ (VcountInLog ("VMarwenService->VreadDeviceAmpInfo: Error writing TCP message to remote. Checking whether need to retry..."), 1);
}

TEST_F (VMarwenServiceRequestTest, ControllerInfoReadsTheHashOnlyWhenEnabled)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();
    rig.device.VsetFile ("/root/data/controller.xml", "abc");
    // Both results start out opposite to what the first read must give, so it has to write them
    // and cannot just leave them alone.
    bool enabled = true;
    juce::String hash = "old";

    rig.device.VsetValue ("/Dev/Controller/Enable", "0");
    EXPECT_TRUE (rig.service->VreadDeviceControllerInfo (device, "/root/data/controller.xml", enabled, hash));
    EXPECT_FALSE (enabled);
    EXPECT_TRUE (hash.isEmpty());
    // While the controller is disabled, the hash is cleared without asking the device about the
    // file.
    EXPECT_TRUE (rig.received ("GetFileInfo").empty());

    rig.device.VsetValue ("/Dev/Controller/Enable", "1");
    EXPECT_TRUE (rig.service->VreadDeviceControllerInfo (device, "/root/data/controller.xml", enabled, hash));
    EXPECT_TRUE (enabled);
    // The hash is the MD5 of the file's contents in hexadecimal.
    EXPECT_EQ (hash, juce::MD5 (juce::String ("abc").toUTF8()).toHexString());

    // The enable value is still 1, so the read goes on to the file, and a file the device does not
    // have fails the whole call.
    EXPECT_FALSE (rig.service->VreadDeviceControllerInfo (device, "/root/data/missing.xml", enabled, hash));
    EXPECT_EQ (VcountInLog ("VMarwenService->VreadDeviceControllerInfo: Error reading file hash"), 1);
}

//==============================================================================
// Files

TEST_F (VMarwenServiceRequestTest, FileUploadGoesPieceByPieceEachAfterTheLastOk)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // One byte more than 1048576, the size of a piece, so the upload needs a full piece and a
    // second one of a single byte.
    const auto file = pattern (1048577);
    // The first answer comes late: a second piece sent before it would be waiting then.
    rig.device.VqueueResponse ("UploadFile", { Device::Action::builtin, {}, 100, 0 });
    ASSERT_TRUE (rig.service->VloadDeviceFile (&rig.target(), "/root/tmp/Firmware.zip", file.data(), (uint32_t) file.size()));

    const auto pieces = rig.received ("UploadFile");
    ASSERT_EQ (pieces.size(), 2u);
    // Searching backwards from position 0 tests whether the message starts with this text. The
    // brackets hold the first byte, the end (not included) and the total size of the file.
    EXPECT_EQ (pieces[0].bytes.rfind ("\x1bUploadFile /root/tmp/Firmware.zip[0 1048576 1048577]:", 0), 0u);
    EXPECT_EQ (pieces[1].bytes.rfind ("\x1bUploadFile /root/tmp/Firmware.zip[1048576 1048577 1048577]:", 0), 0u);
    // Nothing was waiting on the connection when the delayed answer went out, so the second piece
    // was not sent ahead of it.
    EXPECT_EQ (pieces[0].unreadAtReply, 0u);
    EXPECT_EQ (rig.device.VgetFile ("/root/tmp/Firmware.zip"), file);
    // Progress counts acknowledged pieces and not bytes: after the first of two it stands at 0.50,
    // although nearly all of the bytes have been sent by then.
    EXPECT_EQ (rig.recorder.get ("progress"), lines ({ "progress " + requestedID + " 10 Loading File 0.00",
                                                                   "progress " + requestedID + " 00 Loading File 0.50",
                                                                   "progress " + requestedID + " 00 Loading File 1.00",
                                                                   "progress " + requestedID + " 01 Loading File 1.00" }));
}

TEST_F (VMarwenServiceRequestTest, UploadedPieceIsTheWholeStuffedMessageAlsoWhenABusyDeviceHasItRepeated)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // Zero runs, runs of the stuffing byte itself and long non-zero runs, some of them
    // across the places where the stuffing of a piece moves on to its next chunk.
    auto file = pattern (1048576 + 300000);
    // Each stretch has 700 zeros, 700 bytes of 0x0D and 1600 bytes running from 1 to 200. The one
    // at 1048000 crosses from the first piece into the second at 1048576, in the middle of its
    // zeros, so a run has to end with one message and begin anew in the next.
    for (size_t at : { (size_t) 4096, (size_t) 261000, (size_t) 523000, (size_t) 1048000, (size_t) 1300000 })
        for (size_t i = 0; i < 3000 && at + i < file.size(); ++i)
            file[at + i] = i < 700 ? '\0' : i < 1400 ? '\x0D' : (char) (1 + i % 200);
    // The first piece is refused as busy once, so it goes over the wire twice.
    rig.device.VqueueResponse ("UploadFile", replyWith (Device::Vframe ("Error", "/Int/Error:10")));
    ASSERT_TRUE (rig.service->VloadDeviceFile (&rig.target(), "/root/tmp/Firmware.zip", file.data(), (uint32_t) file.size()));

    // What the message built whole, as it was before the stuffing went to the socket
    // a chunk at a time, holds.
    const auto whole = [&] (size_t first, size_t end)
    {
        VMarwenBinaryMessage message;
        message.VinitializeMessage (VMarwenMessage::commandUploadFile);
        message.VaddSegment (VMarwenMessage::commandUploadFile,
                             "/root/tmp/Firmware.zip[" + juce::String ((juce::int64) first) + " " + juce::String ((juce::int64) end)
                                 + " " + juce::String ((juce::int64) file.size()) + "]",
                             file.data() + first, (int) (end - first));
        int length = 0;
        const auto* bytes = message.VgetMessageBuffer (length);
        // The length is passed explicitly because the message may contain zero bytes. The bytes
        // are copied here because the message is local to the lambda.
        return std::string (reinterpret_cast<const char*> (bytes), (size_t) length);
    };
    const auto pieces = rig.received ("UploadFile");
    // The first piece, the same piece again, and the remaining 300000 bytes.
    ASSERT_EQ (pieces.size(), 3u);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print a megabyte of bytes.
    EXPECT_TRUE (pieces[0].bytes == whole (0, 1048576));
    EXPECT_TRUE (pieces[1].bytes == pieces[0].bytes);   // sent again whole after the busy answer
    EXPECT_TRUE (pieces[2].bytes == whole (1048576, file.size()));
    EXPECT_EQ (rig.clock->VgetSleptMs(), 5000);
    EXPECT_EQ (rig.device.VgetFile ("/root/tmp/Firmware.zip"), file);
}

TEST_F (VMarwenServiceRequestTest, UnacknowledgedPieceEndsTheUploadWithoutFinishing)
{
    // Three pieces: two full ones and a last one of a single byte.
    const auto file = pattern (2 * 1048576 + 1);
    for (auto& answer : { serviceErrorReply, silentReply, droppedReply })
    {
        SCOPED_TRACE ((int) answer.action);
        Rig rig;
        ASSERT_TRUE (rig.listening);
        // The first piece is accepted. The standing answer set next then applies to the second
        // one.
        rig.device.VqueueResponse ("UploadFile", { Device::Action::builtin, {}, 0, 0 });
        rig.device.VsetResponse ("UploadFile", answer);
        const juce::String failure ("VMarwenService->VloadDeviceFile: Error sending message");
        // The log is not emptied between the passes of this loop, so each pass measures from its
        // own starting count.
        const int logged = VcountInLog (failure);
        EXPECT_FALSE (rig.untilIdledOut ([&] { return rig.service->VloadDeviceFile (&rig.target(), "/f", file.data(), (uint32_t) file.size()); }));
        EXPECT_EQ (VcountInLog (failure), logged + 1);
        // The third piece would begin at byte 2097152. Whatever became of the second, this one
        // must not be sent.
        for (auto& piece : rig.received ("UploadFile"))
            EXPECT_EQ (piece.bytes.rfind ("\x1bUploadFile /f[2097152", 0), std::string::npos);
        // One acknowledged piece out of three gives 0.33. There is neither a second step nor a
        // line marking the end.
        EXPECT_EQ (rig.recorder.get ("progress"), lines ({ "progress " + requestedID + " 10 Loading File 0.00",
                                                                       "progress " + requestedID + " 00 Loading File 0.33" }));
    }
}

TEST_F (VMarwenServiceRequestTest, FileDownloadNeedsEveryPieceWhole)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    const auto file = pattern (1048577);
    rig.device.VsetFile ("/root/data/a.bin", file);
    std::vector<char> out (file.size());
    ASSERT_TRUE (rig.service->VreadDeviceFile (&rig.target(), "/root/data/a.bin", out.data(), (uint32_t) out.size()));
    EXPECT_EQ (std::string (out.data(), out.size()), file);
    // The second request asks for the single remaining byte, again with the end not included.
    EXPECT_EQ (rig.received ("DownloadFile")[1].bytes,
               std::string ("\x1b" "DownloadFile /root/data/a.bin[1048576 1048577 1048577]:\r"));

    const std::string piece = "/root/data/a.bin[0 1048576 1048577]";
    // Wrong answers to the first piece: one byte short, one byte too many, no data, and an Ok
    // without any segment. The longer one would still fit into out, which is also one byte larger
    // than a piece, so the length has to match exactly and not merely fit.
    const std::string cases[] = {
        Device::VbinaryFrame ("Ok", piece, file.substr (0, 1048575)),
        Device::VbinaryFrame ("Ok", piece, file.substr (0, 1048576) + "x"),
        Device::VbinaryFrame ("Ok", piece, ""),
        Device::Vframe ("Ok"),
    };
    for (auto& reply : cases)
    {
        rig.device.VqueueResponse ("DownloadFile", replyWith (reply));
        EXPECT_FALSE (rig.service->VreadDeviceFile (&rig.target(), "/root/data/a.bin", out.data(), (uint32_t) out.size()));
    }
    EXPECT_EQ (VcountInLog ("VMarwenService->VreadDeviceFile: Error reading back firmware data"), 4);
}

TEST_F (VMarwenServiceRequestTest, FileInfoNeedsSizeAndHash)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto* device = &rig.target();
    rig.device.VsetFile ("/root/data/scheduler.conf", "12345");
    int32_t size = -1;
    juce::String hash;
    ASSERT_TRUE (rig.service->VreadDeviceFileInfo (device, "/root/data/scheduler.conf", size, hash));
    EXPECT_EQ (size, 5);
    EXPECT_EQ (hash, juce::MD5 (juce::String ("12345").toUTF8()).toHexString());
    // The request carries the path as its target and the text "0" as its value.
    EXPECT_EQ (rig.received ("GetFileInfo")[0].bytes,
               "\x1bGetFileInfo " + Device::Vtext ("/root/data/scheduler.conf", "0") + "\r");

    struct Case
    {
        std::string reply;
        bool result;
        int32_t size;
        const char* hash;
    };
    // The call succeeds only when both entries arrive and the size is a usable number. "12ab"
    // passes as 12, while an empty size or one beyond 32 bits fails and leaves 0, unlike the
    // single reads, which accept both. Entries under the file's own path are not recognised.
    const Case cases[] = {
        { texts ({ { "/CPU/File/Info/size", "42" } }), false, 42, "" },
        { texts ({ { "/CPU/File/Info/size", "12ab" }, { "/CPU/File/Info/hash", "h" } }), true, 12, "h" },
        { texts ({ { "/CPU/File/Info/hash", "h" }, { "/CPU/File/Info/size", "" } }), false, 0, "h" },
        { texts ({ { "/CPU/File/Info/size", "99999999999" }, { "/CPU/File/Info/hash", "h" } }), false, 0, "h" },
        { texts ({ { "/root/data/scheduler.conf/size", "3" }, { "/root/data/scheduler.conf/hash", "h" } }), false, 0, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reply).replaceCharacter ('\0', '0').toStdString());
        rig.device.VqueueResponse ("GetFileInfo", replyWith (Device::Vframe ("Ok", c.reply)));
        EXPECT_EQ (rig.service->VreadDeviceFileInfo (device, "/root/data/scheduler.conf", size, hash), c.result);
        // Both results are checked after failures too. They do not keep what the previous case
        // left, but show whatever part this reply supplied, such as 42 with an empty hash.
        EXPECT_EQ (size, c.size);
        EXPECT_EQ (hash, c.hash);
    }
}

TEST_F (VMarwenServiceRequestTest, BlockUploadsGoToTheirTargets)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    auto& service = *rig.service;
    auto* device = &rig.target();
    const auto block = pattern (5000);
    // Points into block, so block has to stay unchanged while the cases run.
    const auto data = block.data();
    const int length = (int) block.size();

    // A null caption stands for an upload that reports no progress.
    struct Case
    {
        std::function<bool()> call;
        const char* word;
        const char* target;
        const char* caption;
    };
    // The two preset cases are the ends of the valid range: index 0 is written to /Dev/Preset/1
    // and index 199 to /Dev/Preset/200. The project group list travels under a request word of its
    // own.
    const Case cases[] = {
        { [&] { return service.VloadDeviceNetlist (device, data, length); }, "Upload", "/Dev/Netlist", "Loading Netlist" },
        { [&] { return service.VloadDeviceSchematic (device, data, length); }, "Upload", "/Dev/Schematic", "Loading Schematic" },
        { [&] { return service.VloadDevice3rdPartyConfig (device, data, length); }, "Upload", "/Dev/3rdPartyConfig", "Loading 3rd Party Config" },
        { [&] { return service.VloadDeviceSlotInfo (device, data, length); }, "Upload", "/Dev/SlotInfo", "Loading 3rd Party Config" },
        { [&] { return service.VloadDevicePreset (device, 0, data, length); }, "Upload", "/Dev/Preset/1", "Loading Preset" },
        { [&] { return service.VloadDevicePreset (device, 199, data, length); }, "Upload", "/Dev/Preset/200", "Loading Preset" },
        { [&] { return service.VloadDeviceProjectGroupList (device, data, length); }, "ProjectGroup", "/Dev/GroupID", "Loading Project Group List" },
        { [&] { return service.VsendAmpPowerTestData (device, data, length); }, "Upload", "/CPU/TOVIL-AMP/PowerTest", nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        // The progress lines are compared as a whole list, so those of the previous case must be
        // gone.
        rig.recorder.clear();
        const auto before = rig.received (c.word).size();
        EXPECT_TRUE (c.call());
        // The block goes out in one request and is not divided into pieces as a file is.
        EXPECT_EQ (rig.received (c.word).size(), before + 1);
        EXPECT_EQ (rig.device.VgetBlock (c.target), block);
        if (c.caption != nullptr)
            EXPECT_EQ (rig.recorder.get ("progress"),
                       lines ({ "progress " + requestedID + " 10 " + c.caption + " 0.00",
                                            "progress " + requestedID + " 01 " + c.caption + " 1.00" }));
        else
            EXPECT_TRUE (rig.recorder.get ("progress").isEmpty());
    }
}

//==============================================================================
// Reset and network settings: TCP first, UDP when the device does not answer

namespace
{
/** Documentation addresses that no interface of this machine holds: sends through them fail. */
juce::StringArray foreignAddresses()
{
    juce::StringArray foreign;
    for (auto* candidate : { "192.0.2.1", "198.51.100.1", "203.0.113.1", "192.0.2.77", "198.51.100.77", "203.0.113.77" })
    {
        juce::DatagramSocket socket (false);
        // Port 0 lets the system pick a free port, so a failed bind points to the address and not
        // to a port in use. Only addresses that cannot be bound are kept.
        if (! socket.bindToPort (0, candidate))
            foreign.add (candidate);
    }
    return foreign;
}
} // namespace

TEST_F (VMarwenServiceRequestTest, ResetFallsBackToBroadcastsAndFailsWhenNoneWentOut)
{
    // The broadcast reaches more than one device, so unlike the TCP request it names the sender
    // and the addressee by their MAC addresses.
    const auto reset = Device::Vframe ("Reset", texts ({ { "/Int/SrcMac", pcMacText }, { "/Int/DestMac", deviceMacText } }));
    struct Case
    {
        juce::StringArray interfaces;
        bool result;
        int datagrams;    // on every working interface, then once more to every address
    };
    const auto foreign = foreignAddresses();
    ASSERT_GE (foreign.size(), 2);
    // One working interface gives its own datagram plus the final one to every address, so 2. A
    // foreign address next to it adds none. With foreign addresses alone, the final datagram still
    // arrives, but the call reports failure because no interface could send.
    const Case cases[] = {
        { { "127.0.0.1" }, true, 2 },
        { { foreign[0], "127.0.0.1" }, true, 2 },
        { { foreign[0], foreign[1] }, false, 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.interfaces.joinIntoString (","));
        Rig rig;
        ASSERT_TRUE (rig.listening);
        // The settings object is shared by the whole process, so each pass puts in its own
        // interface list.
        VSystemSettings::get().VsetLocalInterfaceAddresses (c.interfaces);
        rig.device.VsetResponse ("Reset", serviceErrorReply);
        EXPECT_EQ (rig.service->VsendRemoteResetRequest (&rig.target()), c.result);
        // TCP was tried first, and its refusal is what leads to the broadcasts.
        EXPECT_EQ (rig.received ("Reset")[0].bytes, "\x1bReset \r");
        ASSERT_TRUE (VwaitUntil ([&] { return (int) rig.device.VgetDatagrams().size() >= c.datagrams; }));
        // The expected number has arrived by now. The extra wait lets a surplus datagram show up,
        // so that the equality below means something.
        juce::Thread::sleep (50);
        const auto datagrams = rig.device.VgetDatagrams();
        EXPECT_EQ ((int) datagrams.size(), c.datagrams);
        for (auto& datagram : datagrams)
            EXPECT_EQ (datagram, reset);
    }

    // Answered over TCP: nothing is broadcast.
    Rig rig;
    ASSERT_TRUE (rig.listening);
    EXPECT_TRUE (rig.service->VsendRemoteResetRequest (&rig.target()));
    juce::Thread::sleep (50);
    EXPECT_TRUE (rig.device.VgetDatagrams().empty());
}

TEST_F (VMarwenServiceRequestTest, EthernetSetupSendsTheBlockOrBroadcastsTheSettings)
{
    const uint8_t ip[4] = { 192, 168, 1, 20 }, gateway[4] = { 192, 168, 1, 1 }, mask[4] = { 255, 255, 255, 0 },
                  dns[4] = { 8, 8, 4, 4 };
    {
        Rig rig;
        ASSERT_TRUE (rig.listening);
        EXPECT_TRUE (rig.service->VsendDeviceEthernetSetupRequest (&rig.target(), ip, gateway, mask, 1, dns));
        // 17 bytes: address, gateway and mask with four each, one for DHCP, and the DNS address
        // with four. The length must be given because the mask ends in a zero byte, which would
        // otherwise cut the literal short.
        EXPECT_EQ (rig.device.VgetBlock ("/Sys/NetworkConfig"),
                   std::string ("\xc0\xa8\x01\x14\xc0\xa8\x01\x01\xff\xff\xff\x00\x01\x08\x08\x04\x04", 17));
        juce::Thread::sleep (50);
        EXPECT_TRUE (rig.device.VgetDatagrams().empty());
    }
    {
        Rig rig;
        ASSERT_TRUE (rig.listening);
        // The device takes the block but stays silent, so the settings have to go out as a
        // broadcast in text form.
        rig.device.VsetResponse ("Upload", silentReply);
        EXPECT_TRUE (rig.untilIdledOut ([&] { return rig.service->VsendDeviceEthernetSetupRequest (&rig.target(), ip, gateway, mask, 0, dns); }));
        const auto expected = Device::Vframe (
            "SetEthernet", texts ({ { "/Int/SrcMac", pcMacText }, { "/Int/DestMac", deviceMacText },
                                    { "/Sys/Ip", "192.168.1.20" }, { "/Sys/Gateway", "192.168.1.1" },
                                    { "/Sys/Subnet", "255.255.255.0" }, { "/Sys/Dhcp", "0" }, { "/Sys/DNSIp", "8.8.4.4" } }));
        // At least two datagrams are awaited, and the first is compared with the full text of the
        // settings.
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetDatagrams().size() >= 2; }));
        EXPECT_EQ (rig.device.VgetDatagrams()[0], expected);
    }
}

TEST_F (VMarwenServiceRequestTest, UpdateConnectionOpensOnceAndClosesWithUnsubscribe)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // The service gets the list for the opening subscription from here, and again the list to
    // cancel when it closes.
    rig.recorder.subscriptions = { "/Dev/Mute" };
    auto* device = &rig.target();
    EXPECT_TRUE (rig.service->VopenDeviceUpdateConnection (device));
    // A second open finds the connection in place and returns false, so false does not always mean
    // that there is no connection.
    EXPECT_FALSE (rig.service->VopenDeviceUpdateConnection (device));
    // Uses the open update connection. The accepted count of 1 checked below shows that no second
    // one was made.
    EXPECT_TRUE (rig.service->VsendDSPSubscriptionMessage (device, { "/Dev/Flash" }));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.received ("Subscribe").size() == 2; }));
    EXPECT_EQ (rig.received ("Subscribe")[0].bytes, "\x1bSubscribe /Dev/Mute:\r");
    EXPECT_EQ (rig.received ("Subscribe")[1].bytes, "\x1bSubscribe /Dev/Flash:\r");

    EXPECT_TRUE (rig.service->VcloseDeviceUpdateConnection (device, false));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.received ("Unsubscribe").size() == 1; }));
    // Closing cancels the recorder's list only. /Dev/Flash, which was subscribed separately, is
    // not named.
    EXPECT_EQ (rig.received ("Unsubscribe")[0].bytes, "\x1bUnsubscribe /Dev/Mute:\r");
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);

    // Device ID 0 opens nothing.
    VMarwenDeviceID nobody;
    EXPECT_FALSE (rig.service->VsendDSPSubscriptionMessage (&nobody, { "/A" }));
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
}

TEST_F (VMarwenServiceRequestTest, UpdateConnectionThatCannotOpenIsNotReportedOpen)
{
    Rig rig;
    ASSERT_TRUE (rig.listening);
    // Serves only to supply a port number where the connect fails. The target keeps its own
    // address.
    Device closed ("127.0.0.2");
    ASSERT_TRUE (closed.Vbind());
    auto& device = rig.target();
    device.VsetUpdatePort ((uint32_t) closed.VgetPort());

    EXPECT_FALSE (rig.service->VopenDeviceUpdateConnection (&device));
    EXPECT_EQ (VcountInLog ("VMarwenService::vcheckAndCreateUpdateTCPConnection: Error connectin update TCP connection"), 1);
    // With something to subscribe to, a failed open also logs that the initial subscription could
    // not be sent. The first attempt, with an empty list, logs only the failed connect.
    rig.recorder.subscriptions = { "/Dev/Mute" };
    EXPECT_FALSE (rig.service->VopenDeviceUpdateConnection (&device));
    EXPECT_EQ (VcountInLog ("VMarwenService::vcheckAndCreateUpdateTCPConnection: Error sending initial startup subscription message"), 1);
}
