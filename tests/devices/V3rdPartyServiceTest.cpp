// The raw-command service against simulated devices on loopback: writes by TCP and
// UDP, reads by TCP only, the protocol test's write and read, and the connection
// test. Every wait for the network is bounded.
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "net/VNetTestSupport.h"

namespace
{
/** A parameter of a device on loopback whose command texts are ASCII. */
std::unique_ptr<VDSP3rdPartyParameterID> rawParameter (int port, int transport, const char* write = "W7")
{
    auto parameter = std::make_unique<VDSP3rdPartyParameterID>();
    // The setters report through this flag; nothing here looks at it afterwards.
    bool changed;
    parameter->VsetIPAddress ("127.0.0.1");
    parameter->VsetPort (port);
    parameter->VsetTransport (transport);
    parameter->VsetWriteRaw (write, changed);
    // Computed last, once address, port, transport and write text are in. makeReadable changes
    // more fields and therefore computes the key again.
    parameter->VcomputeParameterKey();
    return parameter;
}

/** Reads "?V" and expects "V=" and three decimal digits. */
void makeReadable (VDSP3rdPartyParameterID& parameter)
{
    bool changed;
    parameter.VsetReadEnable (true, changed);
    parameter.VsetReadRaw ("?V", changed);
    parameter.VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    // The five characters are a pattern for the reply, and the start and length below mark the
    // value inside it: counting from 1, position 3 for three characters covers "000". A reply of
    // "V=042" thus yields "042", which is 42.
    parameter.VsetReadResultRaw ("V=000", changed);
    parameter.VsetReadResultValueLength (3, changed);
    parameter.VsetReadResultValueStart (3, changed); // counted from 1
    parameter.VcomputeParameterKey();
}

// The length comes from the string itself and not from a terminating zero, so control bytes such
// as CR are carried over unchanged.
juce::MemoryBlock rawBytes (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

std::string rawText (const juce::MemoryBlock& block)
{
    // A block has no terminating zero, so its size must be passed along.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Keeps every reply as text, in order, so a test can check both the bytes and how often it was
// told. The tests read the list right after the read command returns, without waiting, so they
// also require that the listener is told before that return.
class RecordingRawListener : public V3rdPartyDSPServiceListener
{
public:
    void VDSP3rdPartyDataUpdated (VDSP3rdPartyParameterID*, const juce::MemoryBlock& reply) override
    {
        replies.push_back (rawText (reply));
    }
    std::vector<std::string> replies;
};
} // namespace

// Each test gets a service of its own. Start and stop mirror each other: data folder, clients,
// service on the way up, and the reverse on the way down, so the service never runs without its
// clients unless a test stops them itself.
class V3rdPartyServiceTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        service.VstartClients();
        service.VstartService();
    }

    void TearDown() override
    {
        service.VstopService();
        service.VstopClients();
        VTempDataFolder::TearDown();
    }

    // Static, because the member initialiser of the service calls it while the fixture is still
    // being built. The reply limit is the longest of the three: a reply that never comes holds a
    // test for about 3 s.
    static VTCPClientTimings shortTimings()
    {
        VTCPClientTimings timings;
        timings.connectTimeoutMs = 1000;
        timings.writeWaitMs = 1000;
        timings.replyLimitMs = 3000;
        return timings;
    }

    V3rdPartyService service { shortTimings() };
};

//==============================================================================
TEST_F (V3rdPartyServiceTest, WritesTakeTheParametersTransportAndAnUnknownOneSendsNothing)
{
    VLogCapture log;
    // Each test hands the device the last byte of the request it sends: '7' for "W7" here, 'V' for
    // "?V" and CR for "PING\r" further down. A new command text needs this byte changed with it.
    VSimulatedProtocolDevice device ("127.0.0.1", '7');
    ASSERT_TRUE (device.Vlisten());
    VLoopbackUdpSink sink;

    auto tcp = rawParameter (device.VgetPort(), 0);
    EXPECT_TRUE (service.VsendDSPWriteCommand (*tcp, rawBytes ("W7")));
    // The write can return before the device has taken the bytes in, hence the wait. Comparing the
    // whole list also catches a command sent twice.
    EXPECT_TRUE (VwaitUntil ([&] { return device.VgetRequests() == std::vector<std::string> { "W7" }; }));

    auto udp = rawParameter (sink.VgetPort(), 1);
    EXPECT_TRUE (service.VsendDSPWriteCommand (*udp, rawBytes ("W8")));
    EXPECT_EQ (sink.Vreceive (2000), "W8");

    // Transport 0 went by TCP and 1 by UDP; 2 is neither. It carries the sink's port, so a
    // datagram sent by mistake would arrive there.
    auto unknown = rawParameter (sink.VgetPort(), 2);
    EXPECT_FALSE (service.VsendDSPWriteCommand (*unknown, rawBytes ("W9")));
    EXPECT_EQ (log.count ("V3rdPartyService->VsendDSPWriteCommand: Invalid transport type. Send Aborted!"), 1);
    // The protocol test's write of an unknown transport sends nothing either, and is no failure.
    EXPECT_TRUE (service.VsendDSPTestWriteCommand (*unknown, rawBytes ("W9")));
    // No wait is needed on loopback for something that must not come: both writes of the unknown
    // transport have returned by now. The device's count of one is still the "W7" from the start.
    EXPECT_EQ (sink.Vreceive (0), "");
    EXPECT_EQ (device.VgetRequests().size(), 1u);
}

TEST_F (V3rdPartyServiceTest, ReadsDecodeTheDevicesReplyAndAUDPReadIsRefusedBeforeSending)
{
    VLogCapture log;
    VSimulatedProtocolDevice device ("127.0.0.1", 'V');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("?V", "V=042");
    RecordingRawListener listener;
    // The listener is a local object while the service belongs to the fixture, so it has to be
    // removed again before the test ends.
    service.VaddDSPServiceListener (&listener);

    auto parameter = rawParameter (device.VgetPort(), 0);
    makeReadable (*parameter);
    // A value the reply cannot give: three decimal digits are never negative, so 42 must have been
    // decoded.
    int32_t value = -1;
    ASSERT_TRUE (service.VsendDSPReadCommand (parameter.get(), parameter->VgetReadBytes(), value));
    EXPECT_EQ (value, 42);
    EXPECT_EQ (listener.replies, std::vector<std::string> { "V=042" });

    // The protocol test's read keeps the reply and tells no listener.
    value = -1;
    ASSERT_TRUE (service.VsendDSPTestReadCommand (parameter.get(), parameter->VgetReadBytes(), value));
    EXPECT_EQ (value, 42);
    EXPECT_EQ (rawText (parameter->VgetTestReply()), "V=042");
    EXPECT_EQ (listener.replies.size(), 1u);

    VLoopbackUdpSink sink;
    auto udp = rawParameter (sink.VgetPort(), 1);
    makeReadable (*udp);
    // The refusal has to come before anything is sent, which the empty sink below shows. A read
    // that was sent and then failed would return false as well.
    EXPECT_FALSE (service.VsendDSPReadCommand (udp.get(), udp->VgetReadBytes(), value));
    EXPECT_EQ (log.count ("V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!"), 1);
    EXPECT_EQ (sink.Vreceive (0), "");
    service.VremoveDSPServiceListener (&listener);
}

TEST_F (V3rdPartyServiceTest, TheTestWriteReadsATerminatedAnswerOnlyWhenTheParameterHasAnEndByte)
{
    VSimulatedProtocolDevice device ("127.0.0.1", '\r');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("PING\r", "PONG\r");

    auto parameter = rawParameter (device.VgetPort(), 0, "PING");
    bool changed;
    // The end byte is part of what VgetWriteBytes returns, so "PING" goes out as the five bytes
    // "PING\r", and it also tells the test write where the answer stops.
    parameter->VsetEndType (1, changed); // CR
    ASSERT_TRUE (service.VsendDSPTestWriteCommand (*parameter, parameter->VgetWriteBytes()));
    EXPECT_EQ (rawText (parameter->VgetTestCommand()), "PING\r");
    EXPECT_EQ (rawText (parameter->VgetTestReply()), "PONG\r") << "read up to the end byte, not 100 bytes";

    auto silent = rawParameter (device.VgetPort(), 0, "PING");
    // An old reply is put in first, so that the empty one checked below proves it was cleared and
    // not merely never set.
    silent->VsetTestReply (rawBytes ("old"));
    // This parameter has no end type, so the CR is written into the bytes by hand: the device
    // still sees a finished request, but the service has no end byte to read up to and does not
    // wait for an answer.
    ASSERT_TRUE (service.VsendDSPTestWriteCommand (*silent, rawBytes ("HI\r")));
    EXPECT_EQ (silent->VgetTestReply().getSize(), 0u) << "nothing read back";
    EXPECT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 2; }));
}

TEST_F (V3rdPartyServiceTest, TheConnectionTestRefusesUnusableAddressesWithoutConnecting)
{
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    // Each row spoils one thing only: an address that names no single host, a port outside 1 to
    // 65535, or text that is no IPv4 address. Where the port is good it is the listening device's,
    // so an attempt to connect could succeed and be counted.
    struct Case
    {
        const char* address;
        int port;
    };
    // Linux connects 0.0.0.0 to the machine itself: the device would see it.
    const Case refused[] = { { "0.0.0.0", device.VgetPort() }, { "127.0.0.1", 0 }, { "127.0.0.1", 70000 },
                             { "127.0.0.0X1", device.VgetPort() }, { "", device.VgetPort() } };
    for (const auto& c : refused)
    {
        auto parameter = rawParameter (c.port, 0);
        parameter->VsetIPAddress (c.address);
        EXPECT_FALSE (service.VcheckDeviceTCPConnection (parameter.get())) << c.address << ":" << c.port;
    }
    EXPECT_FALSE (service.VcheckDeviceTCPConnection (nullptr));
    // The results alone would not tell a refusal from a failed connect; the untouched count does.
    // It also makes the later count of exactly 1 belong to the reachable parameter.
    EXPECT_EQ (device.VgetAcceptedCount(), 0);

    auto reachable = rawParameter (device.VgetPort(), 0);
    EXPECT_TRUE (service.VcheckDeviceTCPConnection (reachable.get()));
    EXPECT_TRUE (VwaitUntil ([&] { return device.VgetAcceptedCount() == 1; }));

    // Without clients nothing is tried.
    service.VstopClients();
    // The same parameter has just connected and the device still listens, so only the stopped
    // clients explain the failure. TearDown stops them a second time, which VstopClients has to
    // accept.
    EXPECT_FALSE (service.VcheckDeviceTCPConnection (reachable.get()));
    EXPECT_FALSE (service.VsendDSPWriteCommand (*reachable, rawBytes ("W")));
}

TEST_F (V3rdPartyServiceTest, AValueProxyReadsItsValueFromTheSimulatedDevice)
{
    VSimulatedProtocolDevice device ("127.0.0.1", 'V');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("?V", "V=117");
    // The proxy is given no service; it finds it through this global pointer. The service belongs
    // to the fixture, so the pointer is cleared before the test ends.
    VDSPServices::VsetThirdPartyService (&service);

    auto parameter = rawParameter (device.VgetPort(), 0);
    makeReadable (*parameter);
    auto* manager = VDSPProxyManager::VgetInstance();
    auto* proxy = manager->VacquireDSPProxy (parameter->VgetDevicePhysicalID(), *parameter);
    ASSERT_NE (proxy, nullptr);
    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (117));
    EXPECT_TRUE (proxy->VisValueValid());
    // Gives back the use that VacquireDSPProxy took, before the manager is deleted below.
    proxy->VremoveProxyUser();

    // The pointer goes first, then the pool, then the manager. Deleting both singletons keeps this
    // test's proxy out of the next one.
    VDSPServices::VsetThirdPartyService (nullptr);
    VProxyProcessorPool::VdeleteInstance();
    VDSPProxyManager::VdeleteInstance();
}

//==============================================================================
TEST_F (V3rdPartyServiceTest, TheProtocolTestSendsWhatTheParameterHeldAtItsStartAndAStopEndsItsWait)
{
    VLogCapture log;
    VSimulatedProtocolDevice device ("127.0.0.1", '\r'); // never answers
    ASSERT_TRUE (device.Vlisten());
    VDSPServices::VsetThirdPartyService (&service);

    auto parameter = rawParameter (device.VgetPort(), 0);
    makeReadable (*parameter);
    bool changed;
    parameter->VsetEndType (1, changed); // "?V\r"
    // What is to be sent is taken here and not when the thread starts: the edits below change the
    // text to "?X" and the port to 1, yet the device still receives "?V\r" on its own port. The
    // results go to the original parameter, which must therefore outlive the test object.
    auto test = std::make_unique<VDSP3rdPartyTestProcessor> (VDSP3rdPartyTestProcessor::testRead, parameter.get());
    // Edits after the start reach neither the wire nor the running test.
    parameter->VsetReadRaw ("?X", changed);
    parameter->VsetPort (1);
    test->startThread();

    ASSERT_TRUE (VwaitUntil ([&] { return device.VgetRequests() == std::vector<std::string> { "?V\r" }; }));
    EXPECT_TRUE (VwaitUntil ([&] { return rawText (parameter->VgetTestCommand()) == "?V\r"; }))
        << "the request shows while the reply is awaited";
    // The device stays silent, so without this the thread would wait out the reply limit. The log
    // line checked below tells the two apart: it names a stop, with 0 bytes read.
    test->signalThreadShouldExit();
    ASSERT_TRUE (test->waitForThreadToExit (10000));
    test.reset();
    EXPECT_EQ (log.count ("VTCPClientConnection->VsendMessageAndGetReply: Stopped while waiting for remote reply. Only 0 bytes read"), 1);
    EXPECT_EQ (parameter->VgetTestReply().getSize(), 0u);
    VDSPServices::VsetThirdPartyService (nullptr);
}

TEST_F (V3rdPartyServiceTest, TheProtocolTestSendsNoCommandWhoseChecksumCannotBeFilledIn)
{
    VLogCapture log;
    VSimulatedProtocolDevice device ("127.0.0.1", '\r');
    ASSERT_TRUE (device.Vlisten());
    VDSPServices::VsetThirdPartyService (&service);

    // A checksum chosen but not yet placed: the bytes are those of the text alone.
    auto parameter = rawParameter (device.VgetPort(), 0, "W7");
    makeReadable (*parameter);
    bool changed;
    parameter->VsetCheckSum (1, changed);
    // Both are conditions for the test to mean anything: the checksum has a type but no position,
    // and the bytes look like a complete command, so nothing in them would reveal that the
    // checksum is absent.
    ASSERT_EQ (parameter->VgetCheckSumStart(), -1);
    ASSERT_EQ (rawText (parameter->VgetWriteBytes()), "W7");

    // VrunTest is called directly, without startThread, so both runs are over when the checks
    // begin and nothing has to be waited for.
    VDSP3rdPartyTestProcessor (VDSP3rdPartyTestProcessor::testWrite, parameter.get()).VrunTest();
    VDSP3rdPartyTestProcessor (VDSP3rdPartyTestProcessor::testRead, parameter.get()).VrunTest();
    EXPECT_EQ (log.count ("V3rdPartyService->VsendDSPTestWriteCommand: Error building DSP Test write command. Send Aborted!"), 1);
    EXPECT_EQ (log.count ("V3rdPartyService->VsendDSPTestReadCommand: Error building DSP Test read command. Send Aborted!"), 1);
    // The command is refused before it is shown as sent and before a connection is opened.
    EXPECT_EQ (parameter->VgetTestCommand().getSize(), 0u);
    EXPECT_EQ (device.VgetAcceptedCount(), 0);
    VDSPServices::VsetThirdPartyService (nullptr);
}
