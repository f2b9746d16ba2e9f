// The second-line service's composite TCP requests against a simulated device, and
// its answers in the device role.
#include "net/VNetTestSupport.h"
#include "support/VTestFiles.h"

#include "VBorelineServiceRig.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VTCPServer.h"
#include "peers/VSimulatedBorelineTCPDevice.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sys/resource.h>

using namespace VBorelineServiceRigs;

namespace
{
using VBorelineTransferTest = VNetworkTest;
using Bytes = std::vector<uint8_t>;

// The same address as the ID 0x001122334466 given to the target in TransferRig. The recorder
// prints that ID without leading zeros, hence 1122334466 in the progress lines.
const uint8_t transferDeviceMac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x66 };

// The term i * 7 alone repeats after 256 bytes, so segments of 512, 1024 or 4096 bytes would all
// look alike. Adding i / 251 shifts them: byte 0 is 0, while byte 1024 is 7168 + 4, which is 4 in
// 8 bits. Swapped or repeated segments therefore show up in a comparison.
Bytes transferPattern (size_t size)
{
    Bytes bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) (i * 7 + i / 251);
    return bytes;
}

// Reads a number with the high byte first: 0x00, 0x16 gives 0x0016. The value holds at most 4
// bytes, and the caller must make sure that at + width lies within the frame, as nothing is
// checked here.
uint32_t transferNumber (const Bytes& b, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | b[at + (size_t) i];
    return value;
}

/** A service whose TCP requests go to the simulated device. */
struct TransferRig
{
    TransferRig() : rig (0, listen(), clock)
    {
        target.VsetMAC (transferDeviceMac);
        target.VsetID (0x001122334466ULL);
        const uint8_t loopback[4] = { 127, 0, 0, 1 };
        target.VsetIPAddress (loopback);
    }

    // Runs while rig is being constructed, because the service needs the device's port. It may
    // therefore use just the members declared before rig.
    int listen()
    {
        listening = device.Vlisten();
        return device.VgetPort();
    }

    /** The data bytes of every data segment the device received (command `data`), in order. */
    Bytes loaded (uint16_t data) const
    {
        // The length field holds the data size plus 24, so the data of a segment runs from byte 25
        // up to length + 1, where the end byte stands. With 276 data bytes the length is 300 and
        // the range is 25 to 301, end excluded.
        Bytes all;
        for (auto& request : device.VgetRequests())
            if (transferNumber (request, 19, 2) == data)
                all.insert (all.end(), request.begin() + 25, request.begin() + (long) transferNumber (request, 1, 2) + 1);
        return all;
    }

    juce::StringArray progress() const
    {
        // The recorder also collects other events, so the progress lines are picked out, in the
        // order they were heard.
        juce::StringArray lines;
        for (auto& line : rig.recorder.get())
            if (line.startsWith ("progress"))
                lines.add (line);
        return lines;
    }

    // The order of these members matters. The device must exist before listen() is called for rig,
    // and listening must come before rig too: declared after it, its initial false would overwrite
    // the result that listen() had stored.
    VSimulatedBorelineTCPDevice device;
    bool listening = false;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    BorelineServiceRig rig;
    VBorelineDeviceID target;
};
} // namespace

TEST_F (VBorelineTransferTest, LoadsGoAsNumberedSegmentsWithProgress)
{
    TransferRig t;
    ASSERT_TRUE (t.listening);
    // 1300 bytes in segments of 1024 make two: 1024 and 276 bytes. The device must therefore see
    // the begin message 0x0014, two data messages 0x0016 numbered 0 and 1, and the end message
    // 0x0018.
    const auto data = transferPattern (1300);
    VBorelineCPUNetlistLoadMessage segment;
    segment.VinitializeMessage();
    segment.VloadCommand (0x0016, 0, 0);

    ASSERT_TRUE (t.rig.service->vtcpSendCommandSequenceAndGetReply (&t.target, VBorelineService::sequenceLoad, 0x0014, 0x0018,
                                                                    0, 1024, segment, const_cast<uint8_t*> (data.data()),
                                                                    (uint32_t) data.size(), false, 257));
    EXPECT_EQ (t.device.VgetCommands(), (std::vector<uint16_t> { 0x0014, 0x0016, 0x0016, 0x0018 }));
    EXPECT_EQ (t.loaded (0x0016), data);
    const auto requests = t.device.VgetRequests();
    EXPECT_EQ (transferNumber (requests[1], 23, 2), 0u);
    EXPECT_EQ (transferNumber (requests[2], 23, 2), 1u);
    EXPECT_EQ (requests[2][4], 1);   // link type TCP
    // The two digits mark the first and the last segment: 10 for the first of two, 01 for the
    // last. A load that fits one segment reports 11.
    EXPECT_EQ (t.progress().joinIntoString ("|"), "progress 1122334466 10 Loading Netlist|progress 1122334466 01 Loading Netlist");

    // A failing segment ends the sequence without the end message.
    TransferRig failing;
    // The results are used up in request order: the begin message and segment 0 succeed, segment 1
    // gets code 3. The log must then name segment 1, and 0x0018 must not be sent, since it would
    // close an incomplete load as if it were whole.
    failing.device.VqueueResults ({ 0, 0, 3 });
    EXPECT_FALSE (failing.rig.service->vtcpSendCommandSequenceAndGetReply (&failing.target, VBorelineService::sequenceLoad, 0x0014,
                                                                          0x0018, 0, 1024, segment, const_cast<uint8_t*> (data.data()),
                                                                          (uint32_t) data.size(), false, 257));
    EXPECT_EQ (failing.device.VgetCommands(), (std::vector<uint16_t> { 0x0014, 0x0016, 0x0016 }));
    EXPECT_EQ (VcountInLog ("VBorelineService->vtcpSendCommandSequenceAndGetReply: Failed to send load command at segment:1"), 1);
}

TEST_F (VBorelineTransferTest, SegmentCountsAtTheEdges)
{
    struct Case { const char* name; uint32_t total; uint16_t segmentSize; bool ok; std::vector<uint16_t> commands; const char* progress; const char* logLine; };
    // The refused cases expect an empty command list: the segment count and size are checked
    // before the begin message goes out, so the device is not left with a load that was started
    // and then dropped. A segment size of 0 needs its own check, as a count cannot be worked out
    // from it. 512 bytes is the largest segment that fits the preset message, which is why 513 is
    // refused.
    const Case cases[] = {
        { "one whole segment", 512, 512, true, { 0x002C, 0x002E, 0x0030 }, "progress 1122334466 11 Loading Preset", nullptr },
        { "nothing to move", 0, 512, false, {}, "",
          "VBorelineService->vtcpSendCommandSequenceAndGetReply: Number of segment is less than or equal zero" },
        // 65537 would wrap to 1 in 16 bits: one segment sent and success reported.
        { "65537 segments", 65537, 1, false, {}, "", "Number of segment 65537 is more than 65535" },
        { "segment size 0", 100, 0, false, {}, "", "Invalid segment size:0" },
        { "segment above capacity", 1000, 513, false, {}, "", "does not fit the data message" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TransferRig t;
        // The data has the full size that is announced, even in the refused cases, so the pointer
        // and total passed below agree.
        const auto data = transferPattern (c.total);
        VBorelineCPUPresetLoadMessage segment;
        segment.VinitializeMessage();
        segment.VloadCommand (0x002E, 3, 0);
        EXPECT_EQ (t.rig.service->vtcpSendCommandSequenceAndGetReply (&t.target, VBorelineService::sequenceLoad, 0x002C, 0x0030, 0,
                                                                      c.segmentSize, segment, const_cast<uint8_t*> (data.data()),
                                                                      c.total, false, 261),
                   c.ok);
        EXPECT_EQ (t.device.VgetCommands(), c.commands);
        EXPECT_EQ (t.progress().joinIntoString ("|"), c.progress);
        if (c.logLine != nullptr)
        {
            EXPECT_EQ (VcountInLog (c.logLine), 1);
        }
        // The preset number rides in every header.
        for (auto& request : t.device.VgetRequests())
            EXPECT_EQ (transferNumber (request, 21, 2), 3u);
    }
}

TEST_F (VBorelineTransferTest, ReadsTakeEachSegmentOutAtItsPlace)
{
    const auto data = transferPattern (1300);
    {
        TransferRig t;
        // Two segments are read: number 0 fills bytes 0 to 1023 of the buffer and number 1 the
        // remaining 276 from 1024 on. The comparison with the pattern fails if one lands at the
        // wrong place or the last one brings more than is left.
        t.device.VsetReadData (0x0015, data, 1024, true);
        VBorelineCPUNetlistLoadMessage segment;
        segment.VinitializeMessage();
        segment.VloadCommand (0x0015, 0, 0);
        Bytes buffer (data.size());
        ASSERT_TRUE (t.rig.service->vtcpSendCommandSequenceAndGetReply (&t.target, VBorelineService::sequenceRead, 0x0013, 0x0017, 0,
                                                                        1024, segment, buffer.data(), (uint32_t) buffer.size(),
                                                                        false, 258));
        EXPECT_EQ (buffer, data);
        EXPECT_EQ (t.device.VgetCommands(), (std::vector<uint16_t> { 0x0013, 0x0015, 0x0015, 0x0017 }));
        // The read requests are plain 26-byte commands with the segment number.
        EXPECT_EQ (t.device.VgetRequests()[2].size(), 26u);
        EXPECT_EQ (transferNumber (t.device.VgetRequests()[2], 23, 2), 1u);
    }
    {
        // With the read-size flag the reply buffer is exactly each segment's answer.
        const auto firmware = transferPattern (5000);
        TransferRig t;
        t.device.VsetReadData (0x0023, firmware, 4096, false);
        VBorelineCPUZipFirmwareLoadMessage segment;
        segment.VinitializeMessage();
        segment.VloadCommand (0x0023, 0, 0);
        Bytes buffer (firmware.size());
        ASSERT_TRUE (t.rig.service->vtcpSendCommandSequenceAndGetReply (&t.target, VBorelineService::sequenceRead, 0x0021, 0x0025, 0,
                                                                        4096, segment, buffer.data(), (uint32_t) buffer.size(),
                                                                        true, 623));
        EXPECT_EQ (buffer, firmware);
    }
    {
        // A reply for another segment is refused and ends the read.
        TransferRig t;
        // Data requests get the forged answer built below. For other commands the empty return
        // leaves the answer to the device, so the read gets past its begin message and fails at
        // segment 0, as the log line expects.
        t.device.VsetResponder ([&] (const Bytes& request) -> Bytes
        {
            if (transferNumber (request, 19, 2) != 0x0015)
                return {};
            Bytes wrong = request;
            // Byte 24 is the low byte of the segment number, so the answer claims to be segment 5
            // while segment 0 was asked for.
            wrong[24] = 5;
            return VSimulatedBorelineTCPDevice::VanswerTo (wrong, 0x8015, 0, Bytes (1024, 1));
        });
        VBorelineCPUNetlistLoadMessage segment;
        segment.VinitializeMessage();
        segment.VloadCommand (0x0015, 0, 0);
        Bytes buffer (1300, 0);
        EXPECT_FALSE (t.rig.service->vtcpSendCommandSequenceAndGetReply (&t.target, VBorelineService::sequenceRead, 0x0013, 0x0017, 0,
                                                                         1024, segment, buffer.data(), 1300, false, 258));
        // The answer carried 1024 bytes of value 1. A buffer still full of zeros shows that the
        // number is compared before anything is copied.
        EXPECT_EQ (buffer, Bytes (1300, 0));
        EXPECT_EQ (VcountInLog ("VBorelineService->vtcpSendCommandSequenceAndGetReply: return buffer wrong at segment:0"), 1);
    }
}

TEST_F (VBorelineTransferTest, FileLoadsBeginWithNameDigestAndSize)
{
    TransferRig t;
    const auto data = transferPattern (10000);
    VBorelineCPUFileLoadMessage segment;
    segment.VinitializeMessage();
    segment.VloadCommand (0x003F, 0, 0);
    ASSERT_TRUE (t.rig.service->vtcpSendFileLoadCommandSequenceAndGetReply (&t.target, 0, 0, 0, "site.cfg", "0123456789abcdef", 0,
                                                                            segment, data.data(), (uint32_t) data.size(), 0));
    // The call is not given 0x003D or 0x0041; the service chooses the begin and end commands
    // itself. 10000 bytes in segments of 4096 make three data messages: 4096, 4096 and 1808.
    EXPECT_EQ (t.device.VgetCommands(), (std::vector<uint16_t> { 0x003D, 0x003F, 0x003F, 0x003F, 0x0041 }));
    const auto requests = t.device.VgetRequests();
    // The begin message has its fields at fixed places: the name from byte 25, ended by a zero,
    // the digest from 145 and the file size in 177-180 with the high byte first.
    const auto& begin = requests[0];
    EXPECT_EQ (std::string (begin.begin() + 25, begin.begin() + 33), "site.cfg");
    EXPECT_EQ (begin[33], 0);
    EXPECT_EQ (std::string (begin.begin() + 145, begin.begin() + 161), "0123456789abcdef");
    EXPECT_EQ (transferNumber (begin, 177, 4), 10000u);
    // The length field counts 24 more than the data, so the last segment must give 10000 - 2 x
    // 4096 = 1808.
    EXPECT_EQ (transferNumber (requests[3], 1, 2) - 24, 1808u);
    EXPECT_EQ (t.loaded (0x003F), data);
    EXPECT_EQ (t.progress().size(), 3);
    EXPECT_TRUE (t.progress()[2].endsWith ("01 Loading File"));
}

TEST_F (VBorelineTransferTest, ExtendedSimpleAndActionRequests)
{
    TransferRig t;
    const auto data = transferPattern (3000);
    // The message is built inside this block, which therefore has to outlive config. The 100 spare
    // bytes cover the frame around the data: 3000 data bytes make a frame of 3062.
    juce::HeapBlock<uint8_t> block (data.size() + 100, true);
    VBorelineCPUPCDataLoadMessage config;
    ASSERT_TRUE (config.VinitializeMessage (block.get(), (uint32_t) data.size() + 100));
    config.VloadCommand (VBorelineCPUPCDataLoadMessage::commandPanelConfig, 0, 0);
    ASSERT_TRUE (config.VloadData ("panel.xml", data.data(), (uint32_t) data.size()));
    VBorelineCPUCommandMessage reply;
    reply.VinitializeMessage();
    ASSERT_TRUE (t.rig.service->vtcpSendExtendedMessageCommandAndGetReply (&t.target, config, reply));

    ASSERT_TRUE (t.rig.service->vtcpSendSimpleCPUCommandMessage (&t.target));
    ASSERT_TRUE (t.rig.service->vtcpSendSimpleCPUActionCommandMessage (&t.target, 0x000D, 1));
    // The queued code answers the next request, so the action 0x002A fails although it reached the
    // device. It still counts among the four requests checked below.
    t.device.VqueueResults ({ 9 });
    EXPECT_FALSE (t.rig.service->vtcpSendSimpleCPUActionCommandMessage (&t.target, 0x002A, 0));
    EXPECT_EQ (VcountInLog ("VBorelineService->vtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! Command:0x  2a"), 1);

    const auto requests = t.device.VgetRequests();
    ASSERT_EQ (requests.size(), 4u);
    // The extended frame: 0xFFFF, then E = n + 60 at 21-24, end byte at E + 1.
    EXPECT_EQ (transferNumber (requests[0], 1, 2), 0xFFFFu);
    EXPECT_EQ (transferNumber (requests[0], 21, 4), 3060u);
    EXPECT_EQ (requests[0].size(), 3062u);
    EXPECT_EQ (requests[0].back(), 0x05);
    // The data starts at byte 61 and ends just before the end byte: 3062 - 61 - 1 = 3000 bytes.
    EXPECT_EQ (Bytes (requests[0].begin() + 61, requests[0].end() - 1), data);
    EXPECT_EQ (transferNumber (requests[1], 19, 2), 0x0049u);
    // An action value adds one data byte to the plain 26-byte command, at byte 25 where the end
    // byte would otherwise stand.
    EXPECT_EQ (requests[2].size(), 27u);
    EXPECT_EQ (requests[2][25], 1);
}

//==============================================================================
namespace
{
/** Frames a station sends to this PC, handed to the service's TCP handler. */
struct DeviceRoleRig
{
    // These starting values stay when the handler gives no full frame back. Result 0xEE is not a
    // code that the tests expect, so a missing answer cannot be mistaken for success.
    struct Answer
    {
        uint16_t command = 0;
        uint8_t result = 0xEE;
        int length = 0;
        Bytes bytes;
    };

    // Calls the handler directly, without a socket. The length passed is the frame size less 2,
    // the value a plain frame holds in its length field. replyLength goes in as the room in the
    // reply buffer and comes back as the size of the answer, so the result must be read from it
    // and not from the buffer, which keeps its 64 bytes.
    Answer send (const Bytes& frame)
    {
        juce::MemoryBlock message (frame.data(), frame.size());
        juce::MemoryBlock reply (64, true);
        int replyLength = (int) reply.getSize();
        bool flag = false;
        rig.service->VtcpMessageHandler (1, message, (int) frame.size() - 2, reply, replyLength, flag);
        Answer a;
        a.length = replyLength;
        if (replyLength >= 26)
        {
            a.bytes.assign (static_cast<uint8_t*> (reply.getData()), static_cast<uint8_t*> (reply.getData()) + replyLength);
            a.command = (uint16_t) transferNumber (a.bytes, 19, 2);
            a.result = a.bytes[18];
        }
        return a;
    }

    // A frame from a station at 0x0050C2000001 to this PC over TCP. The sequence number matters
    // for the data segments of a transfer; extra data follows the command fields from byte 25.
    static Bytes cpu (uint16_t command, uint16_t sequence = 0, const Bytes& data = {})
    {
        F::Header h { 1, 1, 0x0050C2000001ULL, 0x0A0B0C0D0E0FULL, 0 };
        return F::standard (h, F::Payload().cpu (command, 0, sequence).raw (data));
    }

    BorelineServiceRig rig;
};
} // namespace

TEST_F (VBorelineTransferTest, DeviceRoleAnswersPingsRenamingAndIdentification)
{
    DeviceRoleRig d;
    auto ping = d.send (DeviceRoleRig::cpu (0x0001));
    EXPECT_EQ (ping.command, 0x8001);
    EXPECT_EQ (ping.result, 0);
    EXPECT_EQ (ping.length, 26);
    EXPECT_EQ (ping.bytes[3], F::checksum (ping.bytes, 24));
    EXPECT_EQ (ping.bytes[4], 1);
    // Bytes 11-12 are the start of the destination, here the first two bytes of the station's
    // address 0x0050C2000001.
    EXPECT_EQ (transferNumber (ping.bytes, 11, 2), 0x0050u);   // back to the sender
    // Unlike other commands, 0x0036 is not answered with itself plus 0x8000 but with the ping
    // answer 0x8001.
    EXPECT_EQ (d.send (DeviceRoleRig::cpu (0x0036)).command, 0x8001);

    // The name is longer than the 32 characters that are kept, so 40 go in and 32 must come out.
    Bytes name (40, 'n');
    const auto renamed = d.send (DeviceRoleRig::cpu (0x000B, 0, name));
    EXPECT_EQ (renamed.command, 0x800B);
    EXPECT_EQ (d.rig.own.VgetDeviceName(), juce::String (std::string (32, 'n')));

    EXPECT_EQ (d.send (DeviceRoleRig::cpu (0x000D, 0, { 1 })).command, 0x800D);
    // A single event is expected: neither the pings nor the renaming before it tell this recorder
    // anything.
    EXPECT_EQ (d.rig.recorder.get().joinIntoString ("|"), "identify 1");

    EXPECT_EQ (d.send (DeviceRoleRig::cpu (0x0777)).result, 0x83);
    auto unknownPayload = DeviceRoleRig::cpu (0x0001);
    // The payload type is changed in a finished frame, so the checksum has to be worked out again;
    // otherwise the frame would differ from a valid one in two ways. Unlike the unknown command
    // above, which is answered with 0x83, an unknown payload type gets no answer at all.
    unknownPayload[17] = 9;
    unknownPayload[3] = F::checksum (unknownPayload, unknownPayload.size() - 2);
    EXPECT_EQ (d.send (unknownPayload).length, 0);
    EXPECT_EQ (VcountInLog ("VBorelineService->VtcpMessageHandler: Unexpected Payload :9"), 1);
}

TEST_F (VBorelineTransferTest, DeviceRoleReceiveBuffersTakeSegmentsInOrder)
{
    DeviceRoleRig d;
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("TempPresetReceiveBuffer");
    struct Step { Bytes frame; uint8_t result; };
    // The steps share one rig and depend on their order. 0x86 means that no transfer is open, 0x85
    // that one is open already, and 0x88 that a segment has the wrong number or no data. A refused
    // step must leave the open transfer as it was: after the repeated segment 1 and the empty
    // segment 2 the end message still succeeds.
    const Step steps[] = {
        { DeviceRoleRig::cpu (0x0030), 0x86 },                          // end without begin
        { DeviceRoleRig::cpu (0x002E, 0, { 1, 2 }), 0x86 },             // data without begin
        { DeviceRoleRig::cpu (0x002C), 0 },
        { DeviceRoleRig::cpu (0x002C), 0x85 },                          // a second begin
        { DeviceRoleRig::cpu (0x002E, 0, { 1, 2, 3 }), 0 },
        { DeviceRoleRig::cpu (0x002E, 1, { 4, 5 }), 0 },
        { DeviceRoleRig::cpu (0x002E, 1, { 4, 5 }), 0x88 },             // segment 1 again
        { DeviceRoleRig::cpu (0x002E, 2, {}), 0x88 },                   // no data
        { DeviceRoleRig::cpu (0x0030), 0 },
    };
    int i = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (i++);
        const auto answer = d.send (step.frame);
        EXPECT_EQ (answer.result, step.result);
        // A refusal is answered with the same command as a success, the request plus 0x8000; the
        // result code alone tells them apart.
        EXPECT_EQ (answer.command, (uint16_t) (transferNumber (step.frame, 19, 2) + 0x8000));
    }
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    // Had the second begin cleared the data, or the repeated segment been appended again, the
    // content would not be 1 to 5.
    EXPECT_EQ (Bytes (static_cast<uint8_t*> (content.getData()), static_cast<uint8_t*> (content.getData()) + content.getSize()),
               (Bytes { 1, 2, 3, 4, 5 }));
}

TEST_F (VBorelineTransferTest, DeviceRoleKeepsConfigurationFilesInTheDataFolder)
{
    DeviceRoleRig d;
    const Bytes image { 9, 8, 7 };
    F::Payload p;
    // The extended length is the data size plus 60, written here as 18 + 42 + 3 = 63 for three
    // image bytes. A 32-byte name field and a 4-byte data size come before the data. The name
    // tries to climb two folders up.
    p.u16 (0x8202).u32 (18 + 42 + 3).text ("../../outside.png", 32).u32 (3).raw (image);
    auto frame = F::extended (F::Header { 3, 1, 0x0050C2000001ULL, 0, 0 }, p.bytes);
    juce::MemoryBlock message (frame.data(), frame.size());
    juce::MemoryBlock reply (64, true);
    int replyLength = 64;
    bool flag = false;
    d.rig.service->VtcpMessageHandler (1, message, (int) frame.size() - 2, reply, replyLength, flag);
    ASSERT_EQ (replyLength, 26);
    const auto* r = static_cast<const uint8_t*> (reply.getData());
    EXPECT_EQ (r[19], 0x82);
    // The answer is 0x8203, the request 0x8202 plus 1, not plus 0x8000 as for the plain commands.
    EXPECT_EQ (r[20], 0x03);
    EXPECT_EQ (r[18], 0);

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    EXPECT_TRUE (folder.getChildFile ("outside.png").existsAsFile());
    // Two folders up is where the name would lead if it were used as sent; the file must exist
    // under its bare name in the data folder instead.
    EXPECT_FALSE (folder.getParentDirectory().getParentDirectory().getChildFile ("outside.png").exists());
    EXPECT_EQ (d.rig.recorder.get().joinIntoString ("|"), "panel");
}

// A panel file that cannot be written whole (here: a file-size limit below its
// length, in a child process) keeps the old file, is answered with 0x89 and tells no
// listener; one that can replaces it and tells them.
TEST_F (VBorelineTransferTest, DeviceRoleKeepsTheOldPanelFileWhenTheNewOneCannotBeWritten)
{
    DeviceRoleRig d;
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto file = folder.getChildFile ("ControlPanelConfig.xml");
    // The old content is 10 bytes, well below the limit of 1024 used in the child process, while
    // the 4096 bytes of the new one go beyond it.
    ASSERT_TRUE (VTestFiles::VwriteText (file, "0123456789"));
    const Bytes content (4096, 'p');
    F::Payload p;
    p.u16 (0x8200).u32 (18 + 42 + (uint32_t) content.size()).text ("ControlPanelConfig.xml", 32).u32 ((uint32_t) content.size())
        .raw (content);
    const auto frame = F::extended (F::Header { 3, 1, 0x0050C2000001ULL, 0, 0 }, p.bytes);

    // The frame answered under the limit, in a process started afresh that reports what
    // it saw: a child forked from this process, whose other threads may hold a lock at
    // the fork, can hang on it.
    const auto underLimit = [&]
    {
        ::signal (SIGXFSZ, SIG_IGN);
        // A write past this limit raises SIGXFSZ, which would end the process by default; with the
        // signal ignored the write fails with an error the service can handle. The hard limit is
        // lowered as well, and an ordinary process cannot raise it again, so this has to stay in
        // the child.
        const rlimit limit { 1024, 1024 };
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            std::_Exit (2);
        const auto answer = d.send (frame);
        // This line is the child's whole report, and the parent matches it below. stderr is
        // unbuffered, so the text is out before _Exit, which flushes nothing and runs no
        // destructors.
        std::fprintf (stderr, "answer %04x result %02x heard %d kept %d leftovers %d\n", answer.command, answer.result,
                      d.rig.recorder.get().contains ("panel") ? 1 : 0, file.loadFileAsString() == "0123456789" ? 1 : 0,
                      folder.findChildFiles (juce::File::findFiles, false, "temp_*").size());
        std::_Exit (0);
    };
    {
        // The threadsafe style starts the test program again and runs this test from its beginning
        // in the child, so the rig and the old file are set up there afresh. The flag is global,
        // hence it is saved and put back for the tests that follow.
        const auto style = GTEST_FLAG_GET (death_test_style);
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // Answered 0x8201 with 0x89, no listener told, the old file kept, no temporary left.
        EXPECT_EXIT (underLimit(), ::testing::ExitedWithCode (0), "answer 8201 result 89 heard 0 kept 1 leftovers 0");
        GTEST_FLAG_SET (death_test_style, style);
    }
    EXPECT_EQ (file.loadFileAsString(), "0123456789");

    // Without the limit the new content replaces the old file.
    const auto answer = d.send (frame);
    EXPECT_EQ (answer.command, 0x8201);
    EXPECT_EQ (answer.result, 0);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (Bytes (static_cast<const uint8_t*> (written.getData()), static_cast<const uint8_t*> (written.getData()) + written.getSize()),
               content);
    // A single event: the successful load in this process tells the listeners once.
    EXPECT_EQ (d.rig.recorder.get().joinIntoString ("|"), "panel");
}

TEST_F (VBorelineTransferTest, ADeviceRoleServerAnswersOverTCPAndStopsWithTheService)
{
    DeviceRoleRig d;
    bool listening = false;
    auto server = std::make_unique<VTCPServer> (0, 2, listening);
    ASSERT_TRUE (listening);
    // Port 0 above lets the system choose, so the real port is asked for here, before the server
    // is moved into the service and this pointer becomes empty.
    const int port = server->VgetBoundPort();
    server->startThread();
    d.rig.service->VsetDeviceRoleServer (std::move (server));

    juce::StreamingSocket socket;
    ASSERT_TRUE (socket.connect ("127.0.0.1", port, 2000));
    const auto ping = DeviceRoleRig::cpu (0x0001);
    ASSERT_EQ (socket.write (ping.data(), (int) ping.size()), (int) ping.size());
    Bytes answer (26);
    // Waiting with a limit first keeps the blocking read below from hanging the test when no
    // answer comes.
    ASSERT_EQ (socket.waitUntilReady (true, 3000), 1);
    ASSERT_EQ (socket.read (answer.data(), 26, true), 26);
    EXPECT_EQ (transferNumber (answer, 19, 2), 0x8001u);
    socket.close();

    // Stopping the service has to stop the server it took over as well, so a new connection to the
    // same port must fail.
    d.rig.service->VstopService();
    juce::StreamingSocket late;
    EXPECT_FALSE (late.connect ("127.0.0.1", port, 500));
}

TEST_F (VBorelineTransferTest, DeviceRoleDSPWritesReachTheListenersAndAnswerWithTheLastAddress)
{
    struct Values : VBorelineDSPServiceListener
    {
        void VDSPBorelineDataUpdated (juce::int64, VDSPPeloraParameterID* p, int32_t value) override
        {
            lines.add (juce::String ((int) p->VgetModuleID()) + "=" + juce::String (value));
        }
        // Without a listener that claims the device, the values of a multi-write are not
        // delivered.
        void VDSPBorelineDeviceMonitored (juce::int64, bool& monitored) override { monitored = true; }
        juce::StringArray lines;
    } values;

    DeviceRoleRig d;
    d.rig.service->VaddDSPServiceListener (&values);
    F::Payload p;
    // The declared number of entries, which must match the three added by the loop. The module
    // fields 20 to 22 carry the values 0, 100 and 200.
    p.u16 (3);
    for (uint32_t i = 0; i < 3; ++i)
        p.text ("MIX", 8).u8 (2).u16 (20 + i).u8 (0).u8 (0).u8 (7).u32 (i * 100);
    const auto frame = F::standard (F::Header { 2, 1, 0x0050C2000001ULL, 0, 0 }, p);
    const auto answer = d.send (frame);
    // 19 header bytes, the 14-byte address and the end byte make 34; the value is not sent back.
    ASSERT_EQ (answer.length, 34);
    EXPECT_EQ (answer.bytes[17], 0);
    EXPECT_EQ (answer.bytes[18], 0);
    // The entries start at byte 21, after the count in 19-20, and are 18 bytes long, so the third
    // begins at 21 + 2 x 18 = 57. Its first 14 bytes are the address the answer repeats.
    EXPECT_EQ (Bytes (answer.bytes.begin() + 19, answer.bytes.begin() + 33),
               Bytes (frame.begin() + 21 + 36, frame.begin() + 21 + 36 + 14));
    EXPECT_EQ (answer.bytes[3], F::checksum (answer.bytes, 32));
    EXPECT_EQ (values.lines.joinIntoString ("|"), "20=0|21=100|22=200");
    d.rig.service->VremoveDSPServiceListener (&values);
}
