/*
 * Drives the Boreline service from outside and checks the frames it sends, the values it returns,
 * the events its listeners hear and the lines it logs. Some tests send real datagrams, which
 * arrive asynchronously and have to be waited for; others call rig.handle, whose result and
 * listener events can be read as soon as it returns. TCP requests go to a simulated peer that
 * answers from a table of prepared replies. Tests that depend on time pass in a manual clock, so
 * waits of seconds take no real time and limits can be checked to the millisecond.
 */
#include "net/VNetTestSupport.h"

#include "VBorelineServiceRig.h"
#include "VBorelineTestFrames.h"
#include "devices/boreline/VBorelineMessage.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "peers/VSimulatedBorelineDevice.h"
#include "peers/VSimulatedProtocolDevice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <thread>

using namespace VBorelineServiceRigs;

namespace
{
using VBorelineServiceTest = VNetworkTest;
} // namespace

// A command frame without data has 26 bytes: start byte 0x04, length in 1-2, checksum in 3, link
// type in 4, source MAC in 5-10, destination MAC in 11-16, payload type in 17, result code in 18,
// command in 19-20 with the high byte first, two further 16-bit fields in 21-24 and end byte 0x05.
// The tests below index frames by these offsets.
TEST_F (VBorelineServiceTest, DeviceInfoRequestIsOneBroadcastFrameFromThePC)
{
    BorelineServiceRig rig;
    ASSERT_TRUE (rig.started);
    ASSERT_TRUE (rig.service->VsendDeviceInfoRequest());

    const auto frame = rig.device.Vreceive (2000);
    ASSERT_EQ (frame.size(), 26u);
    EXPECT_EQ (frame[0], 0x04);
    EXPECT_EQ (frame[25], 0x05);
    // The second argument is the frame size less 2, here 26 - 2 = 24.
    EXPECT_EQ (frame[3], F::checksum (frame, 24));
    EXPECT_EQ (frame[4], 2);                            // link type UDP
    EXPECT_EQ (F::Bytes (frame.begin() + 5, frame.begin() + 11), F::Bytes (pcMac, pcMac + 6));
    EXPECT_EQ (F::Bytes (frame.begin() + 11, frame.begin() + 17), F::Bytes (6, 0xFF));
    EXPECT_EQ (frame[17], 1);                           // CPU payload
    EXPECT_EQ (frame[19], 0x00);
    EXPECT_EQ (frame[20], 0x0E);

    // Once the clients are stopped the request has no connection to leave on, so it must report
    // false and say so in the log.
    rig.service->VstopClients();
    EXPECT_FALSE (rig.service->VsendDeviceInfoRequest());
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendDeviceInfoRequest: UDP Client not available. Send Aborted!"), 1);
}

TEST_F (VBorelineServiceTest, ReceivedFramesReachTheListeners)
{
    BorelineServiceRig rig;
    // VgetServerPort gives 0 for a server that is not running, hence the check. Server 0 passes
    // frames from a device nobody has subscribed to, which server 1 does not.
    const int announcePort = rig.service->VgetServerPort (0);
    ASSERT_GT (announcePort, 0);

    ASSERT_TRUE (rig.device.Vsend (announcePort, deviceInfoFrame (simulatedDeviceID)));
    // The second frame is sent after the first event has been heard, because the joined string
    // below depends on their order and UDP promises none.
    ASSERT_TRUE (rig.recorder.waitForCount (1));
    ASSERT_TRUE (rig.device.Vsend (announcePort, cpuFrame (0x8000, 0x1234)));
    ASSERT_TRUE (rig.recorder.waitForCount (2));
    EXPECT_EQ (rig.recorder.get().joinIntoString ("|"), "info 50c2a1b2c3 192.168.1.20 1|heartbeat 50c2a1b2c3 1234");

    // The PC's own broadcast coming back is ignored.
    EXPECT_EQ (rig.handle (cpuFrame (0x8000, 1, 0x0A0B0C0D0E0FULL)), 0xEE);
    // The count stays at 2 because the frame just handled carries the PC's own MAC,
    // 0x0A0B0C0D0E0F, as its source. Its 0xEE is none of the results listed in the HandlerResults
    // cases.
    EXPECT_EQ (rig.recorder.get().size(), 2);
}

TEST_F (VBorelineServiceTest, HandlerResults)
{
    // A null event means that no listener may hear anything; a null logLine means that the log is
    // not checked. The results expected are 0 for a command that is handled or deliberately
    // ignored, 0x80 for a frame carrying a result code, 0x81 for device information that is too
    // short or does not match its sender, 0x82 for an unknown payload type and 0x83 for an unknown
    // command.
    struct Case { const char* name; F::Bytes frame; uint8_t result; const char* event; const char* logLine; };
    // Payload type 7 is combined with the known command 0x8000, so the expected 0x82 shows that
    // the payload type decides before the command is looked at.
    F::Header unknownType;
    unknownType.payloadType = 7;
    unknownType.source = simulatedDeviceID;
    // The builder gives this frame a matching length and checksum around just 40 bytes of data, so
    // what gets it refused is the size of the device information, not a damaged frame.
    auto shortInfo = F::standard (F::Header { 1, 2, simulatedDeviceID, 0, 0 }, F::Payload().cpu (0x800E).zeros (40));

    // No two cases share a log line, so a count of 1 holds for each of them without the log being
    // cleared in between. The id 18838586676582 in the mismatch line is 0x112233445566 in decimal.
    const Case cases[] = {
        { "heartbeat", cpuFrame (0x8000, 7), 0, "heartbeat 50c2a1b2c3 7", nullptr },
        { "8002", cpuFrame (0x8002), 0, "8002 50c2a1b2c3", nullptr },
        { "8035", cpuFrame (0x8035), 0, "8035 50c2a1b2c3", nullptr },
        { "udp test answer", cpuFrame (0x8037), 0, "udptest 50c2a1b2c3", nullptr },
        { "ignored", cpuFrame (0x8032), 0, nullptr, nullptr },
        { "result code set", cpuFrame (0x8000, 7, simulatedDeviceID, 3), 0x80, nullptr, nullptr },
        { "unknown payload", F::standard (unknownType, F::Payload().cpu (0x8000)), 0x82, nullptr, nullptr },
        { "unknown command", cpuFrame (0x8123), 0x83, nullptr,
          "VBorelineService->vhandleUDPCPUMessage: Unexpected CPU command received :0x8123" },
        { "info of another device", deviceInfoFrame (0x112233445566ULL), 0x81, nullptr,
          "VBorelineService->vhandleUDPCPUMessage: Received invalid Device Info Message : id=18838586676582 Not match with Device Info Data! Skipping Device Info" },
        { "short info", shortInfo, 0x81, nullptr, "Device Info Message too short" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BorelineServiceRig rig;
        EXPECT_EQ (rig.handle (c.frame), c.result);
        const auto events = rig.recorder.get();
        if (c.event != nullptr)
        {
            EXPECT_EQ (events.joinIntoString ("|"), c.event);
        }
        else
        {
            EXPECT_TRUE (events.isEmpty()) << events.joinIntoString ("|");
        }
        if (c.logLine != nullptr)
        {
            EXPECT_EQ (VcountInLog (c.logLine), 1);
        }
    }
}

// A stranger repeating refused datagrams makes each kind of line once (then once per
// 10 s with its count), however many it sends.
TEST_F (VBorelineServiceTest, AFloodOfRefusedDatagramsWritesEachLineOnce)
{
    // Three frames refused for three different reasons. The limit is kept per kind of line, so 100
    // rounds of 3 datagrams leave three lines in the log, not one and not 300.
    auto shortInfo = F::standard (F::Header { 1, 2, simulatedDeviceID, 0, 0 }, F::Payload().cpu (0x800E).zeros (40));
    const F::Bytes frames[] = { cpuFrame (0x8123), deviceInfoFrame (0x112233445566ULL), shortInfo };
    // The lines' gap is read on a clock that stands still.
    BorelineServiceRig rig (0, 10001, std::make_shared<VManualClock>());
    for (int round = 0; round < 100; ++round)
        for (const auto& frame : frames)
            rig.handle (frame);
    // The text searched for stops before the command number, and VcountInLog matches part of a
    // line, so a later line with a different ending would be counted too and break the expected 1.
    EXPECT_EQ (VcountInLog ("VBorelineService->vhandleUDPCPUMessage: Unexpected CPU command received :"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineService->vhandleUDPCPUMessage: Received invalid Device Info Message"), 1);
    EXPECT_EQ (VcountInLog ("VBorelineService->vhandleUDPCPUMessage: Device Info Message too short"), 1);
}

TEST_F (VBorelineServiceTest, DatagramsCutBeforeAFieldAreRefusedWithoutReadingPastTheirEnd)
{
    // Each size cuts the frame inside or just before the field named in the log line: payload type
    // at byte 17, result code at 18, command at 19-20, sequence at 23-24. With 19 bytes, for
    // example, indices 0 to 18 exist, so the result code can be read and the command cannot. A
    // missing payload type gives 0x82, the later fields give 0x80.
    struct Case { size_t size; uint8_t result; const char* logLine; };
    const Case cases[] = {
        { 17, 0x82, "VBorelineMessage->VgetPayloadType: Message runs past its buffer of 17 bytes" },
        { 18, 0x80, "VBorelineMessage->VgetResultCode: Message runs past its buffer of 18 bytes" },
        { 19, 0x80, "VBorelineCPUMessage->VgetCPUCommand: Message runs past its buffer of 19 bytes" },
        { 23, 0x80, "VBorelineCPUMessage->VgetCPUPayloadSequence: Message runs past its buffer of 23 bytes" },
    };
    // Whole, this frame is the heartbeat that HandlerResults accepts with 0, so the cut is the one
    // reason for refusal here.
    const auto heartbeat = cpuFrame (0x8000, 7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        BorelineServiceRig rig;
        EXPECT_EQ (rig.handle (F::Bytes (heartbeat.begin(), heartbeat.begin() + (long) c.size)), c.result);
        EXPECT_TRUE (rig.recorder.get().isEmpty()) << rig.recorder.get().joinIntoString ("|");
        EXPECT_EQ (VcountInLog (c.logLine), 1);
    }
}

TEST_F (VBorelineServiceTest, ValuePortPassesSubscribedDevicesOnly)
{
    BorelineServiceRig rig;
    const int valuePort = rig.service->VgetServerPort (1);
    ASSERT_GT (valuePort, 0);

    // Nobody has subscribed to the device yet, so heartbeat 1 must be dropped on the value port,
    // while heartbeat 2 from the same device passes on server 2.
    ASSERT_TRUE (rig.device.Vsend (valuePort, cpuFrame (0x8000, 1)));
    ASSERT_TRUE (rig.device.Vsend (rig.service->VgetServerPort (2), cpuFrame (0x8000, 2)));
    ASSERT_TRUE (rig.recorder.waitForCount (1));
    // The two frames travel through different ports and may arrive in either order. The pause
    // gives heartbeat 1 time to show up if it was wrongly let through; without it the check could
    // pass too early.
    juce::Thread::sleep (100);
    EXPECT_EQ (rig.recorder.get().joinIntoString ("|"), "heartbeat 50c2a1b2c3 2");

    rig.service->VsubscribeDSPDevice ((juce::int64) simulatedDeviceID);
    ASSERT_TRUE (rig.device.Vsend (valuePort, cpuFrame (0x8000, 3)));
    ASSERT_TRUE (rig.recorder.waitForCount (2));
    EXPECT_EQ (rig.recorder.get()[1], "heartbeat 50c2a1b2c3 3");

    // The filter reports through this reference. It starts as false, so a true afterwards can come
    // from the filter alone.
    bool drop = false;
    const auto frame = cpuFrame (0x8000);
    rig.service->VfilterMessage (1, frame.data(), (int) frame.size(), drop);
    EXPECT_TRUE (drop);
}

TEST_F (VBorelineServiceTest, APortInUseIsListedAndTheOthersRun)
{
    // A socket without SO_REUSEADDR holds the port.
    const int holder = ::socket (AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE (holder, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it was, in
    // network byte order.
    address.sin_port = 0;
    ASSERT_EQ (::bind (holder, (sockaddr*) &address, sizeof (address)), 0);
    socklen_t size = sizeof (address);
    ::getsockname (holder, (sockaddr*) &address, &size);
    const int heldPort = ntohs (address.sin_port);

    {
        // The first argument is the port of server 1. Its failure makes the start report false and
        // lists the port, yet servers 0 and 2 must still run and deliver. The inner block ends the
        // rig before the holder is closed, so the port stays taken for the rig's whole life.
        BorelineServiceRig rig (heldPort);
        EXPECT_FALSE (rig.started);
        EXPECT_EQ (rig.failedPorts, juce::Array<int> ({ heldPort }));
        EXPECT_GT (rig.service->VgetServerPort (0), 0);
        EXPECT_EQ (rig.service->VgetServerPort (1), 0);
        EXPECT_GT (rig.service->VgetServerPort (2), 0);
        ASSERT_TRUE (rig.device.Vsend (rig.service->VgetServerPort (0), cpuFrame (0x8000, 5)));
        EXPECT_TRUE (rig.recorder.waitForCount (1));
    }
    ::close (holder);
}

TEST_F (VBorelineServiceTest, NoHeartbeatLeavesThePCUntilAnnouncing)
{
    BorelineServiceRig rig;
    // The heartbeat carries these flags in bytes 23-24 with the high byte first, so 0x4321 has to
    // arrive as 0x43, 0x21.
    rig.own.VsetStatusFlags (0x4321);
    rig.service->startThread();
    // The thread is already running here, so 300 ms of silence shows that the announce switch, not
    // the thread start, is what lets heartbeats out.
    EXPECT_TRUE (rig.device.Vreceive (300).empty());

    rig.service->VsetAnnounceEnabled (true);
    const auto frame = rig.device.Vreceive (2000);
    ASSERT_EQ (frame.size(), 26u);
    EXPECT_EQ (frame[19], 0x80);
    EXPECT_EQ (frame[20], 0x00);
    EXPECT_EQ (frame[23], 0x43);
    EXPECT_EQ (frame[24], 0x21);
}

namespace
{
// The same address as the number 0x001122334466 that stands as destination in expectedRequest and
// as source in reply; the three must be changed together.
const uint8_t deviceMac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x66 };

/** A service whose TCP requests go to a simulated device answering from a table. */
struct TCPRig
{
    TCPRig() : rig (0, peer.VgetPort(), clock)
    {
        target.VsetMAC (deviceMac);
        const uint8_t loopback[4] = { 127, 0, 0, 1 };
        target.VsetIPAddress (loopback);
    }

    static bool listen (VSimulatedProtocolDevice& device)   { return device.Vlisten(); }

    /** The bytes of the plain CPU request 0x0049 as the service must stamp them. */
    static std::string expectedRequest()
    {
        F::Header h;
        h.linkType = 1;
        h.source = 0x0A0B0C0D0E0FULL;
        h.destination = 0x001122334466ULL;
        const auto frame = F::standard (h, F::Payload().cpu (0x0049));
        return std::string (frame.begin(), frame.end());
    }

    // Builds the device's answer: the request's command 0x0049 plus 0x8000, with the given result
    // code. The cut is taken off the finished 26-byte frame, so its length field still describes
    // the whole one; a cut of 9 leaves 17 bytes, which end before the payload type.
    static std::string reply (uint8_t resultCode, size_t cut = 0)
    {
        auto frame = cpuFrame (0x8049, 0, 0x001122334466ULL, resultCode);
        frame.resize (frame.size() - cut);
        return std::string (frame.begin(), frame.end());
    }

    // Sets just the command. Link type, source, destination and checksum are left to the service,
    // which is why the test can compare what arrives with expectedRequest byte for byte.
    bool send()
    {
        VBorelineCPUCommandMessage request;
        request.VinitializeMessage();
        request.VloadCommand (0x0049, 0, 0);
        VBorelineCPUCommandMessage answer;
        answer.VinitializeMessage();
        return rig.service->vtcpSendCommandAndGetReply (&target, request, answer);
    }

    // The order of these members matters, since they are initialised as declared: the peer has to
    // be listening and the clock has to exist before rig is built from the peer's port and the
    // clock.
    VSimulatedProtocolDevice peer { "127.0.0.1", '\x05' };
    bool listening = listen (peer);
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    BorelineServiceRig rig;
    VBorelineDeviceID target;
};
} // namespace

TEST_F (VBorelineServiceTest, TCPRequestsRetryOnceWhenBusy)
{
    // The device answers each attempt on its own: busy first, then what the case says.
    // A device that sends only part of its reply ends the stream then: the client
    // takes what came at once, without waiting for a reply limit to run out.
    struct Case { const char* name; std::vector<std::string> replies; bool ok; int sleptMs; const char* logLine; bool endsStream; };
    // Result code 20 means busy: the service sleeps 2000 ms on its clock and tries once more. When
    // both attempts are busy it also sleeps after the second, giving 2 x 2000 = 4000 before it
    // gives up. Another code, such as 3, ends the call at once without a sleep.
    const Case cases[] = {
        { "success", { TCPRig::reply (0) }, true, 0, nullptr, false },
        { "busy then success", { TCPRig::reply (20), TCPRig::reply (0) }, true, 2000, "Device Busy waiting to retry", false },
        { "busy twice", { TCPRig::reply (20), TCPRig::reply (20) }, false, 4000,
          "VBorelineService->vtcpSendCommandAndGetReply: Failed after all retry", false },
        { "error code", { TCPRig::reply (3) }, false, 0, "VBorelineService->vtcpSendCommandAndGetReply: Error in reply result code :3", false },
        { "17 bytes", { TCPRig::reply (0, 9) }, false, 0,
          "VBorelineService->vtcpSendCommandAndGetReply: Error in message length:0 Larger than available buffer:26 Or wrong CRC code", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TCPRig t;
        ASSERT_TRUE (t.listening);
        const auto request = TCPRig::expectedRequest();
        // The peer was built with 0x05, the end byte of a frame, as its mark. A checksum that
        // happened to be 0x05 would look like the end of the request, so the test first makes sure
        // it is not.
        ASSERT_NE (request[3], '\x05');
        t.peer.VsetReplies (request, c.replies);
        // The send below blocks the test's thread, so the stream has to be ended from another one,
        // after the partial reply has been delivered. The thread must be joined before it goes out
        // of scope, as destroying a joinable std::thread ends the program.
        std::thread ender;
        if (c.endsStream)
            ender = std::thread ([&t]
            {
                VwaitUntil ([&t] { return t.peer.VgetDeliveredAnswerCount() >= 1; });
                t.peer.VcloseAll();
            });
        EXPECT_EQ (t.send(), c.ok);
        if (ender.joinable())
            ender.join();
        EXPECT_EQ (t.clock->VgetSleptMs(), c.sleptMs);
        if (c.logLine != nullptr)
        {
            EXPECT_GE (VcountInLog (c.logLine), 1);
        }
        const auto requests = t.peer.VgetRequests();
        ASSERT_FALSE (requests.empty());
        EXPECT_EQ (requests.front(), request);
    }
}

TEST_F (VBorelineServiceTest, TCPRequestsNeedADeviceAndAClient)
{
    TCPRig t;
    VBorelineCPUCommandMessage request;
    request.VinitializeMessage();
    VBorelineCPUCommandMessage answer;
    answer.VinitializeMessage();
    EXPECT_FALSE (t.rig.service->vtcpSendCommandAndGetReply (nullptr, request, answer));
    EXPECT_EQ (VcountInLog ("VBorelineService->vtcpSendCommandAndGetReply: Null device to send to! Operation aborted!"), 1);

    // The target is still a valid device, so the failure that follows comes from the stopped
    // clients. Both the call that waits for a reply and the one that does not must report it.
    t.rig.service->VstopClients();
    EXPECT_FALSE (t.send());
    EXPECT_EQ (VcountInLog ("VBorelineService->vtcpSendCommandAndGetReply: Error writing TCP message to remote. Checking whether need to retry..."), 1);
    EXPECT_FALSE (t.rig.service->vtcpSendCommandWithNoReply (&t.target, request));
}

namespace
{
/** Records every DSP value as "device name/type/module/channel/aux/parameter=value". */
struct DSPRecorder : VBorelineDSPServiceListener
{
    explicit DSPRecorder (bool watches) : monitors (watches) {}

    void VDSPBorelineDataUpdated (juce::int64 id, VDSPPeloraParameterID* p, int32_t value) override
    {
        const juce::ScopedLock sl (lock);
        values.add (juce::String::toHexString (id) + " " + p->VgetModuleDefinitionName() + "/"
                    + juce::String ((int) p->VgetModuleType()) + "/" + juce::String ((int) p->VgetModuleID()) + "/"
                    + juce::String ((int) p->VgetChannelID()) + "/" + juce::String ((int) p->VgetAuxID()) + "/"
                    + juce::String ((int) p->VgetParamID()) + "=" + juce::String (value));
    }
    void VDSPBorelineDeviceMonitored (juce::int64, bool& monitored) override
    {
        // Sets the flag but never clears it, so a listener that does not watch the device cannot
        // undo the answer of another that does.
        if (monitors)
            monitored = true;
    }

    const bool monitors;
    juce::CriticalSection lock;
    juce::StringArray values;
};

/** A DSP address: module name, type, module ID field (with the write flag), channel, aux, parameter. */
F::Payload& dspAddress (F::Payload& p, const std::string& name, uint8_t type, uint16_t moduleField, uint8_t channel,
                        uint8_t aux, uint8_t parameter)
{
    // The address takes 8 + 1 + 2 + 1 + 1 + 1 = 14 bytes; with the 4-byte value behind it an entry
    // is 18 bytes long.
    return p.text (name, 8).u8 (type).u16 (moduleField).u8 (channel).u8 (aux).u8 (parameter);
}

// The cut is made before the frame is built, so length and checksum agree with the shortened
// payload. Uncut, the frame has 19 header bytes, 18 payload bytes and the end byte, 38 in total; a
// cut of 2 gives the 36 bytes named in the log line.
F::Bytes dspWriteFrame (size_t cut = 0)
{
    F::Payload p;
    // 0x800A is module 10 with the write flag 0x8000, which must not reach the listener as part of
    // the ID. 0xFFFFFFFE has to come out as the signed value -2.
    dspAddress (p, "EQ12", 3, 0x800A, 1, 0, 4).u32 (0xFFFFFFFE);
    p.bytes.resize (p.bytes.size() - cut);
    return F::standard (F::Header { 0, 2, simulatedDeviceID, 0, 0 }, p);
}

/** A multi-write frame declaring `declared` entries and carrying `carried`. */
F::Bytes dspMultiWriteFrame (int declared, int carried)
{
    F::Payload p;
    p.u16 ((uint32_t) declared);
    // Module ID and value both follow the index, so a recorded line tells which entry it came
    // from: entry 69 is module 69 with value 1069.
    for (int i = 0; i < carried; ++i)
        dspAddress (p, "GAIN", 1, (uint16_t) i, 2, 0, 1).u32 ((uint32_t) (1000 + i));
    return F::standard (F::Header { 2, 2, simulatedDeviceID, 0, 0 }, p);
}
} // namespace

TEST_F (VBorelineServiceTest, ReceivedDSPValuesReachTheDSPListenersWithinTheFrame)
{
    struct Case { const char* name; F::Bytes frame; bool watches; int values; const char* first; const char* logLine; };
    // One multi-write frame yields at most 70 values, and no more than it really carries, whatever
    // count it declares. Multi-writes are delivered when a listener says it monitors the device; a
    // single write arrives even when none does. The handler returns 0 in all five cases, including
    // the shortened frame.
    const Case cases[] = {
        { "single write", dspWriteFrame(), false, 1, "50c2a1b2c3 EQ12/3/10/1/0/4=-2", nullptr },
        { "single write too short", dspWriteFrame (2), true, 0, nullptr,
          "VBorelineService->VudpMessageHandler: DSP write message too short (36 bytes). Skipping message" },
        { "100 declared and carried", dspMultiWriteFrame (100, 100), true, 70, "50c2a1b2c3 GAIN/1/0/2/0/1=1000", nullptr },
        { "5 declared, 2 carried", dspMultiWriteFrame (5, 2), true, 2, "50c2a1b2c3 GAIN/1/0/2/0/1=1000",
          "declares 5 entries but carries 2" },
        { "nobody watches the device", dspMultiWriteFrame (3, 3), false, 0, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BorelineServiceRig rig;
        DSPRecorder dsp (c.watches);
        rig.service->VaddDSPServiceListener (&dsp);
        // Adding the same listener twice must not deliver values twice: the single write is still
        // expected once. One removal below must then be enough to silence it.
        rig.service->VaddDSPServiceListener (&dsp);
        EXPECT_EQ (rig.handle (c.frame), 0);
        EXPECT_EQ (dsp.values.size(), c.values);
        if (c.first != nullptr && ! dsp.values.isEmpty())
        {
            EXPECT_EQ (dsp.values[0], c.first);
        }
        if (c.logLine != nullptr)
        {
            EXPECT_EQ (VcountInLog (c.logLine), 1);
        }
        rig.service->VremoveDSPServiceListener (&dsp);
        rig.handle (c.frame);
        EXPECT_EQ (dsp.values.size(), c.values);
    }

    // The last value of a full multi-write frame is entry 69.
    BorelineServiceRig rig;
    DSPRecorder dsp (true);
    rig.service->VaddDSPServiceListener (&dsp);
    ASSERT_TRUE (rig.device.Vsend (rig.service->VgetServerPort (0), dspMultiWriteFrame (100, 100)));
    ASSERT_TRUE (VwaitUntil ([&] { const juce::ScopedLock sl (dsp.lock); return dsp.values.size() == 70; }));
    // Gives a 71st value time to arrive, which the wait for exactly 70 would not have noticed.
    juce::Thread::sleep (50);
    const juce::ScopedLock sl (dsp.lock);
    EXPECT_EQ (dsp.values.size(), 70);
    EXPECT_EQ (dsp.values[69], "50c2a1b2c3 GAIN/1/69/2/0/1=1069");
    // The recorder is declared after the rig and so destroyed before it; it has to be taken off
    // the service while it still exists.
    rig.service->VremoveDSPServiceListener (&dsp);
}

TEST_F (VBorelineServiceTest, AUDPTestRequestIsAnsweredToAllDevices)
{
    BorelineServiceRig rig;
    EXPECT_EQ (rig.handle (cpuFrame (0x0037)), 0);
    const auto frame = rig.device.Vreceive (2000);
    ASSERT_EQ (frame.size(), 26u);
    EXPECT_EQ (frame[4], 2);
    // The answer goes to the broadcast address although the request came from a single device.
    EXPECT_EQ (F::Bytes (frame.begin() + 11, frame.begin() + 17), F::Bytes (6, 0xFF));
    EXPECT_EQ (frame[19], 0x80);
    EXPECT_EQ (frame[20], 0x37);
}

// A flood of UDP test answers while every send fails (port 0 takes no datagram):
// each answer fails, but the failure lines are written once, then once per 10 s of
// the service's clock with their count, not once per datagram.
TEST_F (VBorelineServiceTest, SendFailuresAFloodRepeatsAreWrittenOncePerTenSeconds)
{
    auto clock = std::make_shared<VManualClock>();
    BorelineServiceRig rig (0, 10001, clock, [] (VBorelineService::Options& o) { o.destinationPort = 0; });
    const juce::String command = "VBorelineService->vudpSendCommand: Error writing UDP message to remote";
    const juce::String answer = "VBorelineService->VsendDeviceUDPTestResponse: Error writing UDP message to remote";
    for (int i = 0; i < 1000; ++i)
        rig.service->VsendDeviceUDPTestResponse (nullptr);
    // The command line and the answer line are limited separately, so each appears once for the
    // 1000 failures. The plain text would also match a line with a repeat count, which is why that
    // form is checked for separately.
    EXPECT_EQ (VcountInLog (command), 1);
    EXPECT_EQ (VcountInLog (answer), 1);
    EXPECT_EQ (VcountInLog (command + " (repeated"), 0);

    clock->Vadvance (10000);
    rig.service->VsendDeviceUDPTestResponse (nullptr);
    // Of the first 1000 failures one was written and 999 were held back. The call after the 10 s
    // writes the count of those held back plus itself, 999 + 1 = 1000.
    EXPECT_EQ (VcountInLog (command + " (repeated 1000 times)"), 1);
    EXPECT_EQ (VcountInLog (answer + " (repeated 1000 times)"), 1);
    EXPECT_EQ (VcountInLog (command), 2);
    EXPECT_EQ (VcountInLog (answer), 2);
}

// Discovery requests for this PC's device information and UDP tests are answered by
// broadcast: however many datagrams ask, each kind of answer goes at most once a
// second of the service's clock, and the refused ones make one repeated line.
TEST_F (VBorelineServiceTest, BroadcastAnswersGoAtMostOnceASecondPerKind)
{
    auto clock = std::make_shared<VManualClock>();
    BorelineServiceRig rig (0, 10001, clock);
    ASSERT_TRUE (rig.started);
    VTraceRecorder trace;
    // Counts sent datagrams by the command in bytes 19-20. The size is tested first because byte
    // 20 is read, and the trace may hold shorter entries.
    const auto sent = [&] (uint16_t answer)
    {
        int count = 0;
        for (const auto& entry : trace.VgetEntries())
        {
            const auto* bytes = static_cast<const uint8_t*> (entry.bytes.getData());
            count += entry.kind == VNetworkTrace::kindSend && entry.bytes.getSize() > 20
                     && ((bytes[19] << 8) | bytes[20]) == answer;
        }
        return count;
    };
    const auto askBoth = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            EXPECT_EQ (rig.handle (cpuFrame (0x000E)), 0);
            EXPECT_EQ (rig.handle (cpuFrame (0x0037)), 0);
        }
    };
    const juce::String refused ("VBorelineService->vhandleUDPCPUMessage: Too many datagrams to answer by broadcast, answer not sent");

    // A broadcast may leave on more than one connection: the datagrams of one, sent
    // by the PC's own calls (the request takes the path of the information's answer).
    ASSERT_TRUE (rig.service->VsendDeviceInfoRequest());
    const int perInfo = sent (0x000E);
    ASSERT_TRUE (rig.service->VsendDeviceUDPTestResponse (nullptr));
    const int perTest = sent (0x8037);
    ASSERT_GE (perInfo, 1);
    ASSERT_GE (perTest, 1);
    // The PC's own test response above used the same command 0x8037 as the answers, so its
    // datagrams are taken off. The information request went out as 0x000E and its answers as
    // 0x800E, so nothing is subtracted there.
    const auto answers = [&] { return std::make_pair (sent (0x800E), sent (0x8037) - perTest); };
    const auto expected = [&] (int n) { return std::make_pair (n * perInfo, n * perTest); };

    askBoth (100);
    EXPECT_EQ (answers(), expected (1));
    EXPECT_EQ (VcountInLog (refused), 1);

    // At 999 ms both requests are still refused; one more millisecond makes the full 1000 since
    // the last answers, and both kinds go out again.
    clock->Vadvance (999);
    askBoth (1);
    EXPECT_EQ (answers(), expected (1));
    clock->Vadvance (1);
    askBoth (1);
    EXPECT_EQ (answers(), expected (2));

    // 198 refused in the flood (the first written) and 2 a moment later: the next
    // refusal 10 s on writes the count of all since, itself included.
    clock->Vadvance (10000);
    askBoth (2);
    EXPECT_EQ (answers(), expected (3));
    EXPECT_EQ (VcountInLog (refused + " (repeated 200 times)"), 1);
    EXPECT_EQ (VcountInLog (refused), 2);
}

TEST_F (VBorelineServiceTest, BroadcastsGoThroughTheGenericConnectionAndEveryInterface)
{
    // The option below captures this list by reference, so assigning to it later changes the
    // interfaces the service is given. It is declared before the rig so that it outlives it.
    juce::StringArray interfaces { "127.0.0.1" };
    BorelineServiceRig rig (0, 10001, nullptr, [&] (VBorelineService::Options& o)
    {
        o.useInterfaces = true;
        o.localInterfaces = [&] { return interfaces; };
    });

    // Generic connection, then the one interface: the same 26 bytes twice.
    ASSERT_TRUE (rig.service->VsendDeviceInfoRequest());
    const auto first = rig.device.Vreceive (2000);
    const auto second = rig.device.Vreceive (2000);
    ASSERT_EQ (first.size(), 26u);
    EXPECT_EQ (first, second);
    EXPECT_TRUE (rig.device.Vreceive (100).empty());

    // One interface that cannot send does not fail the call; to a device that has
    // only failing interfaces nothing went out, and that is a failure.
    VBorelineDeviceID target;
    const uint8_t loopback[4] = { 127, 0, 0, 1 };
    target.VsetIPAddress (loopback);
    VBorelineCPUCommandMessage message;
    message.VinitializeMessage();
    message.VloadCommand (0x0037, 0, 0);
    // The first address belongs to a range reserved for documentation, so no local interface
    // should carry it and sending from it fails; the loopback one still works.
    interfaces = { "192.0.2.1", "127.0.0.1" };
    EXPECT_TRUE (rig.service->vudpSendCommandToAllInterfaces (&target, message));
    EXPECT_EQ (rig.device.Vreceive (2000).size(), 26u);
    EXPECT_EQ (VcountInLog ("VBorelineService::vudpSendCommandToAllInterfaces: *** Error writing UDP message to interface :192.0.2.1"), 1);
    interfaces = { "192.0.2.1" };
    EXPECT_FALSE (rig.service->vudpSendCommandToAllInterfaces (&target, message));

    // One chosen interface; an address that is not one of them uses the generic connection.
    EXPECT_TRUE (rig.service->vudpSendBroadcastCommandToSpecificInterfaces (nullptr, "10.9.9.9", message));
    // The null device makes this a broadcast, so the destination bytes 11-16 must be 0xFF although
    // the same message was sent to a single target before.
    const auto chosen = rig.device.Vreceive (2000);
    ASSERT_EQ (chosen.size(), 26u);
    EXPECT_EQ (F::Bytes (chosen.begin() + 11, chosen.begin() + 17), F::Bytes (6, 0xFF));
}
