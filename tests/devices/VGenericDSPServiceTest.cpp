// The generic-protocol service against simulated devices on loopback: registrations
// and their refusals, start and periodic messages, incoming values, commands with
// replies and the stop. The service's loop is moved pass by pass on a hand-moved
// clock; every wait for a network event is bounded.
#include "support/VSkipUnlessCI.h"
#include "VGenericServiceRig.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "support/VLogCapture.h"

#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "net/VUDPGenericServer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VGenericMessageDefinition.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VGenericProtocolProcessing.h"
#include "texts/VTextTables.h"

#include <stdexcept>

using namespace VGenericServiceTesting;

namespace
{
// A TCP protocol for a device on `port`. TCP_KEEP goes with the single accepted connection the
// tests expect across several messages, and the scripted reply that decodes ends in the stop byte
// 0D.
juce::String tcpAttributes (int port)
{
    return "TRANSPORT=\"0\" REMOTE_PORT=\"" + juce::String (port) + "\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0D\"";
}

/** A UDP protocol sending to `remotePort`, with a UDP server on any free port. */
juce::String udpServerAttributes (int remotePort, bool special = false)
{
    return "TRANSPORT=\"1\" REMOTE_PORT=\"" + juce::String (remotePort)
           + "\" NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\"0\" FRAME_TYPE=\"4\" PROCESS_MESSAGE_ID_LIST=\"10\""
           + (special ? " VP_SPECIAL_HANDLE=\"TRUE\"" : "");
}

/** Every datagram the sink holds now (sends on loopback arrive before they return). */
std::vector<std::string> drainSink (VLoopbackUdpSink& sink)
{
    // A timeout of 0 doesn't wait, and the first empty result ends the loop, so this must run
    // after the sends it is meant to collect.
    std::vector<std::string> datagrams;
    for (auto datagram = sink.Vreceive (0); ! datagram.empty(); datagram = sink.Vreceive (0))
        datagrams.push_back (datagram);
    return datagrams;
}
} // namespace

// Gives each test a started service on a hand-moved clock with a recording listener attached.
// Nothing periodic goes out until a test calls VrunPass; registrations and commands act within
// their own call, and datagrams to a UDP server come in by themselves, which is why tests wait for
// those with a bound.
class VGenericDSPServiceTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        service.VstartClients();
        service.VresetService();
        service.VaddDSPServiceListener (&listener);
    }

    void TearDown() override
    {
        // The listener goes first, so the shutdown can't report to it. The clients stop after the
        // service, and the temporary data folder goes last.
        service.VremoveDSPServiceListener (&listener);
        service.VshutdownService();
        service.VstopClients();
        VTempDataFolder::TearDown();
    }

    /** A description that lives until the service's clients are gone: their
        connection threads read it. */
    const VGenericProtocolDescription* make (const juce::String& attributes, const juce::String& children)
    {
        // Held by unique_ptr, so the pointers already handed out stay valid when the vector grows.
        descriptions.push_back (protocol (attributes, children));
        return descriptions.back().get();
    }

    // Registers with the fixture's service; `error` receives the refusal text and keeps an earlier
    // one unless the test clears it.
    bool registerAt (const juce::String& address, const VGenericProtocolDescription& description, juce::String& error)
    {
        return service.VregisterGenericProtocolProcessing (address, &description, nullptr, error);
    }

    // Declared before the service and so destroyed after it: members go in reverse order, and the
    // service may still read these descriptions until then.
    std::vector<std::unique_ptr<VGenericProtocolDescription>> descriptions;
    // Shared with the service through its options, so advancing it here moves the service's time;
    // it must be declared before the service that is built from it.
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    VGenericDSPService service { manualOptions (clock) };
    // Declared after the service and so destroyed before it, which is why TearDown has to take it
    // off the service.
    RecordingListener listener;
};

//==============================================================================
TEST_F (VGenericDSPServiceTest, ASecondProtocolForTheSameAddressAndPortIsRefusedAndTheFirstStays)
{
    VLogCapture log;
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    auto first = make (tcpAttributes (device.VgetPort()), textMessage (1, "S") + outMessages ("TCP_START_MESSAGE", { { 1, -1, -1 } }));
    // Another description object for the same address and port. The refusal depends on the object:
    // registering `first` again below succeeds.
    auto second = make (tcpAttributes (device.VgetPort()), textMessage (1, "S"));
    const auto key = "127.0.0.1:" + juce::String (device.VgetPort());

    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *first, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FALSE (registerAt ("127.0.0.1", *second, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (236) + "127.0.0.1");
    EXPECT_EQ (log.count ("VGenericDSPService::VregisterGenericProtocolProcessing: *** multiple TCP protocol registered to same IP address:" + key), 1);

    // The first one is untouched: registering it again changes nothing.
    const int records = service.VgetRecordCount();
    // Still holds the refusal text from the second protocol, so it is emptied to show that the
    // repeated registration adds none.
    error.clear();
    EXPECT_TRUE (registerAt ("127.0.0.1", *first, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (service.VgetRecordCount(), records);
    EXPECT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 1; }));
    EXPECT_EQ (device.VgetRequests(), std::vector<std::string> { "S\r" }) << "start messages once";
    // One connection in all: neither the refused protocol nor the repeated registration opened
    // another.
    EXPECT_EQ (device.VgetAcceptedCount(), 1);
}

// Two addresses with colliding key texts must keep separate records. If the hash alone decided,
// the second registration would be taken for the first and refused as a second protocol on the
// same address.
TEST_F (VGenericDSPServiceTest, AddressesWhoseKeyTextsShareAHashAreTwoRegistrations)
{
    // "127.0.0.0X1" (127.0.0.1 written with a hexadecimal last part) and "127.0.0.191"
    // give key texts with the same 32-bit text hash.
    VLogCapture log;
    // Both devices need one port number: a port taken on 127.0.0.191 is tried again.
    std::unique_ptr<VSimulatedProtocolDevice> firstDevice, secondDevice;
    // The first device takes any free port and the second has to get the same number on the other
    // address. When that fails, the next round replaces the first device and so tries a new port,
    // five times at most.
    for (int attempt = 0; attempt < 5 && secondDevice == nullptr; ++attempt)
    {
        firstDevice = std::make_unique<VSimulatedProtocolDevice> ("127.0.0.1");
        ASSERT_TRUE (firstDevice->Vlisten());
        auto candidate = std::make_unique<VSimulatedProtocolDevice> ("127.0.0.191");
        if (candidate->Vlisten (firstDevice->VgetPort()))
            secondDevice = std::move (candidate);
    }
    if (secondDevice == nullptr)
        VSKIP_UNLESS_CI ("no port free on both 127.0.0.1 and 127.0.0.191");
    auto& first = *firstDevice;
    auto& second = *secondDevice;
    const auto port = juce::String (first.VgetPort());
    // Checks the premise of the test. The hash multiplies by 31 and adds the next character, so
    // "0X" gives 48 * 31 + 88 = 1576 and "19" gives 49 * 31 + 57 = 1576; the texts around them are
    // equal, so the whole hashes are too.
    ASSERT_EQ (("127.0.0.0X1:" + port).hashCode(), ("127.0.0.191:" + port).hashCode());

    auto one = make (tcpAttributes (first.VgetPort()), textMessage (1, "A") + outMessages ("TCP_START_MESSAGE", { { 1, -1, -1 } }));
    auto other = make (tcpAttributes (first.VgetPort()), textMessage (1, "B") + outMessages ("TCP_START_MESSAGE", { { 1, -1, -1 } }));
    juce::String error;
    EXPECT_TRUE (registerAt ("127.0.0.0X1", *one, error)) << error;
    EXPECT_TRUE (registerAt ("127.0.0.191", *other, error)) << error;
    EXPECT_EQ (log.count ("multiple TCP protocol"), 0);
    EXPECT_TRUE (VwaitUntil ([&] { return first.VgetRequests().size() == 1 && second.VgetRequests().size() == 1; }));
    // Each device gets its own protocol's start message, so neither registration was served by the
    // other's connection.
    EXPECT_EQ (first.VgetRequests(), std::vector<std::string> { "A\r" });
    EXPECT_EQ (second.VgetRequests(), std::vector<std::string> { "B\r" });
}

TEST_F (VGenericDSPServiceTest, ATakenUDPServerPortRefusesTheRegistrationWithItsKey)
{
    // Holds its port for the whole test, so the service can't bind its UDP server there.
    VLoopbackUdpSink taken;
    auto description = make ("TRANSPORT=\"1\" REMOTE_PORT=\"9\" NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\""
                                     + juce::String (taken.VgetPort()) + "\" FRAME_TYPE=\"4\"",
                                 {});
    // The key carries the port of the UDP server, not the remote port 9.
    const auto key = "127.0.0.1:" + juce::String (taken.VgetPort());
    juce::String error;
    EXPECT_FALSE (registerAt ("127.0.0.1", *description, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (239) + key);
    // No server is kept under the refused key, so its port reads 0, and the service isn't enabled
    // by a registration that failed.
    EXPECT_EQ (service.VgetUDPServerPort (key), 0);
    EXPECT_FALSE (service.VisEnabled());
}

// The same description registered twice must share one server. A rebind would take a new free
// port, and a device that answers to the old one would no longer be heard.
TEST_F (VGenericDSPServiceTest, AReusedUDPServerRegistrationOfTheSameProtocolChangesNothing)
{
    VLoopbackUdpSink device;
    auto description = make (udpServerAttributes (device.VgetPort()), valueMessage (false));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    // The real port the system chose, found under the key with the configured 0.
    const int bound = service.VgetUDPServerPort ("127.0.0.1:0");
    ASSERT_GT (bound, 0);
    const int records = service.VgetRecordCount();
    EXPECT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    EXPECT_EQ (service.VgetUDPServerPort ("127.0.0.1:0"), bound);
    EXPECT_EQ (service.VgetRecordCount(), records);
}

//==============================================================================
TEST_F (VGenericDSPServiceTest, StartMessagesReachTheDeviceOnceBeforeItsFirstPeriodicMessage)
{
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    // Messages 1 and 2 are start messages and 3 is periodic at 200. Two passes send it twice, so
    // 200 is one pass.
    auto description = make (tcpAttributes (device.VgetPort()),
                                 textMessage (1, "S1") + textMessage (2, "S2") + textMessage (3, "P")
                                     + outMessages ("TCP_START_MESSAGE", { { 1, -1, -1 }, { 2, -1, -1 } })
                                     + outMessages ("TCP_PERIODIC_MESSAGE", { { 3, 200, -1 } }));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    EXPECT_TRUE (service.VisEnabled());
    // The start messages have gone out within the registration itself, so the passes add only the
    // periodic message.
    service.VrunPass();
    service.VrunPass();

    const std::vector<std::string> expected { "S1\r", "S2\r", "P\r", "P\r" };
    EXPECT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() >= expected.size(); }));
    EXPECT_EQ (device.VgetRequests(), expected);
    // Start and periodic messages share the one kept connection.
    EXPECT_EQ (device.VgetAcceptedCount(), 1);
}

TEST_F (VGenericDSPServiceTest, ARefusingDeviceGetsTheConnectionTextAndNoConnectionIsKept)
{
    VLogCapture log;
    // A port on which nothing listens, so the connection is refused at once instead of running
    // into a timeout.
    const VLoopbackClosedPort refusing;
    const int port = refusing.VgetPort();
    ASSERT_GT (port, 0);
    auto description = make (tcpAttributes (port), textMessage (1, "S") + outMessages ("TCP_START_MESSAGE", { { 1, -1, -1 } }));
    juce::String error;
    // The start message is sent during the registration, so a device that can't be reached fails
    // the registration itself.
    EXPECT_FALSE (registerAt ("127.0.0.1", *description, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (237) + "127.0.0.1:" + juce::String (port) + VUtility::VgetMessageText (238));
    // Compares with the written-out sentence as well, since the check above takes both sides from
    // the same text table.
    EXPECT_TRUE (error.contains ("\n This could be because the TCP connection is being held by another application."));
    EXPECT_EQ (log.count ("VGenericDSPService->VregisterGenericProtocolProcessing: Error sending TCP Startup message! Skipping"), 1);
    EXPECT_EQ (service.VgetTCPConnectionCount(), 0);
    EXPECT_FALSE (service.VisEnabled());
}

// Each entry is message ID, period and delay, and the timing counts passes of 200: the clock isn't
// moved here. A, with period 1000, goes out on each fifth pass from the first: 1, 6, 11. B,
// delayed by 400, starts on pass 2 and follows on 7. C has period 0 and so goes out once, on pass
// 4.
TEST_F (VGenericDSPServiceTest, PeriodicMessagesGoOutOnThePassesTheirTimingGives)
{
    VLoopbackUdpSink device;
    auto description = make ("TRANSPORT=\"1\" REMOTE_PORT=\"" + juce::String (device.VgetPort()) + "\" FRAME_TYPE=\"4\"",
                                 textMessage (1, "A") + textMessage (2, "B") + textMessage (3, "C")
                                     + outMessages ("UDP_PERIODIC_MESSAGE", { { 1, 1000, 0 }, { 2, 1000, 400 }, { 3, 0, 600 } }));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;

    std::map<std::string, std::vector<int>> passes;
    // Eleven passes reach A's third send, and B's next one would be on pass 12.
    for (int pass = 1; pass <= 11; ++pass)
    {
        service.VrunPass();
        // Emptied after each pass, so each datagram is put down to the pass that sent it.
        for (const auto& datagram : drainSink (device))
            passes[datagram].push_back (pass);
    }
    EXPECT_EQ (passes["A\r"], (std::vector<int> { 1, 6, 11 }));
    EXPECT_EQ (passes["B\r"], (std::vector<int> { 2, 7 }));
    EXPECT_EQ (passes["C\r"], (std::vector<int> { 4 }));
    // Three keys in the map show that nothing but A, B and C was sent.
    EXPECT_EQ (passes.size(), 3u);
}

TEST_F (VGenericDSPServiceTest, AfterTheStopNothingIsSentUntilTheNextRegistration)
{
    VLoopbackUdpSink device;
    auto description = make ("TRANSPORT=\"1\" REMOTE_PORT=\"" + juce::String (device.VgetPort()) + "\" FRAME_TYPE=\"4\"",
                                 textMessage (1, "A") + outMessages ("UDP_PERIODIC_MESSAGE", { { 1, 200, -1 } }));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    service.VrunPass();
    // Also empties the sink, so what is found after the stop can only have been sent after it.
    EXPECT_EQ (drainSink (device).size(), 1u);

    service.VstopService();
    EXPECT_FALSE (service.VisEnabled());
    EXPECT_EQ (service.VgetRecordCount(), 0) << "nothing was busy: every record went";
    for (int pass = 0; pass < 5; ++pass)
        service.VrunPass();
    EXPECT_TRUE (drainSink (device).empty());

    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    // The new registration starts its timing afresh: the message is due on its first pass again.
    service.VrunPass();
    EXPECT_EQ (drainSink (device).size(), 1u);
}

// Removing a record while its message is being decoded would pull it away from under the handler.
// The stop therefore leaves a busy record behind, and a later clean-up pass takes it once it is
// free.
TEST_F (VGenericDSPServiceTest, ARecordInUseAtTheStopGoesAtTheCleanUpAfterItIsFree)
{
    VLoopbackUdpSink device;
    auto description = make ("TRANSPORT=\"1\" REMOTE_PORT=\"" + juce::String (device.VgetPort()) + "\" FRAME_TYPE=\"4\""
                                     + " NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\"0\" PROCESS_MESSAGE_ID_LIST=\"10\"",
                                 valueMessage (false));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;

    // A listener that stops the service while the incoming record is in use.
    struct Stopper : VGenericDSPServiceListener
    {
        void VDSPGenericDataUpdated (VDSPGenericParameterID*, const juce::var&, uint8_t) override
        {
            service->VstopService();
            // Counted inside the callback, after the stop has returned but while the handler still
            // uses the record.
            recordsDuringTheCall = service->VgetRecordCount();
        }
        VGenericDSPService* service = nullptr;
        int recordsDuringTheCall = -1;
    } stopper;
    stopper.service = &service;
    service.VaddDSPServiceListener (&stopper);
    const uint8_t message[] = { 0x56, 0x02, 0x05 };
    // Called directly rather than through a datagram, so the listener runs on this thread, inside
    // this call, and the result can be read straight after it.
    service.VgenericMessageReceivedHandler (1, "127.0.0.1", service.VgetUDPServerPort ("127.0.0.1:0"), message, 3);
    // The stopper is a local and the service outlives it, so it has to be taken off before the
    // test ends.
    service.VremoveDSPServiceListener (&stopper);

    EXPECT_EQ (stopper.recordsDuringTheCall, 1) << "the busy record stays";
    // Starts at 1 and so runs one pass fewer than purgePasses: the record must still be there. The
    // single pass after the check completes the number and removes it.
    for (int pass = 1; pass < VGenericDSPService::purgePasses; ++pass)
        service.VrunPass();
    EXPECT_EQ (service.VgetRecordCount(), 1);
    service.VrunPass();
    EXPECT_EQ (service.VgetRecordCount(), 0);
}

//==============================================================================
// The stop waits a bounded time for a busy record and then goes on; the caller may
// then let the protocol go (a library reload). A record still in use holds its
// description: the message being decoded reaches its second value safely.
TEST_F (VGenericDSPServiceTest, AStopThatGivesUpOnABusyRecordLeavesItsDescriptionAlive)
{
    VLogCapture log;
    constexpr int protocolID = 2000042;
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary);
    auto definition = std::make_unique<VGenericProtocolDefinition>();
    // Adds a second report of the same value field to the message. The first report drops the
    // protocol, and the second can then be made only if the description is still alive.
    const auto twoValues = valueMessage (false).replace (
        "</MSG>", "<PROCESS_PROXY ID=\"1\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\" CREATE_PROXY_IF_NEEDED=\"FALSE\"/></MSG>");
    auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (protocolID) + "\" NAME=\"Held\" "
                                   + udpServerAttributes (9) + ">" + twoValues + "</DEFINITION>");
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (definition->VloadXML (element.get()), protocolID);
    // Refers to an object that the definition gives out. Moving the definition's pointer into the
    // library doesn't move the definition, so the reference holds until the library removes it,
    // and it isn't used after that.
    const auto& description = definition->VgetProtocolDescription();
    ASSERT_TRUE (library.vaddDefinition (std::move (definition)));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", description, error)) << error;
    const int serverPort = service.VgetUDPServerPort ("127.0.0.1:0");

    // At the first value the service is stopped and the library lets the protocol go.
    struct Dropper : VGenericDSPServiceListener
    {
        void VDSPGenericDataUpdated (VDSPGenericParameterID*, const juce::var& value, uint8_t) override
        {
            values.add (value);
            // Only the first value triggers the drop; the second is just recorded.
            if (values.size() == 1)
            {
                // The stop can't succeed in waiting here: the record is in use by the very call
                // this listener runs in, so it gives up, logs that and returns.
                service->VstopService();
                library->VremoveDefinitionByID (protocolID);
            }
        }
        VGenericDSPService* service = nullptr;
        VObjectDefinitionLibrary* library = nullptr;
        juce::Array<juce::var> values;
    } dropper;
    dropper.service = &service;
    dropper.library = &library;
    service.VaddDSPServiceListener (&dropper);
    const uint8_t message[] = { 0x56, 0x02, 0x05 };
    service.VgenericMessageReceivedHandler (1, "127.0.0.1", serverPort, message, 3);
    service.VremoveDSPServiceListener (&dropper);

    // The byte 0x05 is the value field of both reports, so it appears twice.
    EXPECT_EQ (dropper.values, juce::Array<juce::var> ({ 5, 5 })) << "both values of the message";
    EXPECT_EQ (log.count ("A protocol record is still in use. Going on without it"), 1);
    // The library no longer knows the protocol, while the record that uses it still exists until
    // the passes below.
    EXPECT_EQ (library.VfindDefinitionByID (protocolID), nullptr);
    for (int pass = 0; pass < VGenericDSPService::purgePasses; ++pass)
        service.VrunPass();
    EXPECT_EQ (service.VgetRecordCount(), 0) << "the record, and with it the protocol, went at the clean-up";
}

TEST_F (VGenericDSPServiceTest, TheSpecialStreamReportsItsValuesFromTheServersDatagrams)
{
    VLoopbackUdpSink device;
    // The special handling needs no message definitions; the description holds just one key
    // parameter.
    auto description = make (udpServerAttributes (device.VgetPort(), true),
                                 R"(<KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="1" NAME="Name" DEFAULT="0"/>)");
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    const int serverPort = service.VgetUDPServerPort ("127.0.0.1:0");
    ASSERT_GT (serverPort, 0) << "a server on any free port";

    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("01 00 00 11 21 20 1F")));
    // Waits for the first report before the second datagram is sent, so the two reports can be
    // told apart by their position.
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 1; }));
    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("01 00 00 1F")));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 2; }));

    const auto reports = listener.get();
    EXPECT_EQ (reports[0].value, juce::var (96));
    EXPECT_EQ (reports[0].create, 0);
    EXPECT_EQ (reports[0].address, "127.0.0.1");
    // The second datagram lacks the bytes 11 21 20 of the first. It is reported without a value
    // instead of repeating the 96.
    EXPECT_TRUE (reports[1].value.isVoid()) << "each message starts without a value";
}

TEST_F (VGenericDSPServiceTest, AnIncomingValueGivesTheProxyManagerOneValidProxyHoldingIt)
{
    VLoopbackUdpSink device;
    auto description = make (udpServerAttributes (device.VgetPort()), valueMessage (true));
    auto* manager = VDSPProxyManager::VgetInstance();
    // Listens beside the fixture's recorder, so the same messages can be checked as reports and as
    // proxies.
    service.VaddDSPServiceListener (manager);
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    const int serverPort = service.VgetUDPServerPort ("127.0.0.1:0");

    // Byte 56 opens the message, 03 is the key and 2A the value, 42. The next datagram has the
    // same key with 2B, 43.
    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 03 2A")));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 1; }));
    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 03 2B")));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 2; }));
    // Has to happen before the manager is deleted at the end, or the service would keep a pointer
    // to a deleted listener.
    service.VremoveDSPServiceListener (manager);

    auto expected = reportedIdentifier (*description, "127.0.0.1", 3);
    EXPECT_EQ (listener.get()[0].key, expected->VgetParameterKey());
    EXPECT_EQ (listener.get()[0].create, 1);
    // Two messages with one key lead to one proxy: the first creates it, the second only changes
    // its value, which is 43 below.
    EXPECT_EQ (manager->VgetProxyCount (expected->VgetDevicePhysicalID()), 1);
    auto* proxy = manager->VfindDSPProxy (expected->VgetDevicePhysicalID(), expected->VgetParameterKey());
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (43));
    EXPECT_TRUE (proxy->VisValueValid());
    // The manager is a singleton, so it is deleted here to keep its proxy out of the tests that
    // follow.
    VDSPProxyManager::VdeleteInstance();
}

// A UDP server reports what arrives as the registered device's: a datagram from any
// other host is dropped (one log line per sender and minute), the device's own pass.
TEST_F (VGenericDSPServiceTest, DatagramsFromAnotherHostThanTheDeviceAreDropped)
{
    VLogCapture log;
    // Two loopback addresses stand for two hosts; only the first one is registered.
    VLoopbackUdpSink device ("127.0.0.5"), spoofer ("127.0.0.9");
    auto description = make (udpServerAttributes (device.VgetPort()), valueMessage (false));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.5", *description, error)) << error;
    const int serverPort = service.VgetUDPServerPort ("127.0.0.5:0");
    ASSERT_GT (serverPort, 0);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (spoofer.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 03 2A")));
    // The device's datagram goes last and has key 4, not 3. Had one of the five before it passed,
    // the first report would carry key 3 and the value 42.
    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 04 07")));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 1; }));

    const auto dropped = "not the device 127.0.0.5";
    auto reports = listener.get();
    EXPECT_EQ (reports[0].key, reportedIdentifier (*description, "127.0.0.5", 4)->VgetParameterKey());
    EXPECT_EQ (reports[0].value, juce::var (7));
    EXPECT_EQ (log.count (dropped), 1) << "one line per sender and minute";
    EXPECT_TRUE (log.contains ("Datagram from 127.0.0.9:" + juce::String (spoofer.VgetPort())));

    // A minute later the same sender is told of again; its bytes never pass.
    clock->Vadvance (VUDPGenericServer::droppedSenderLogGapMs);
    ASSERT_TRUE (spoofer.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 03 2B")));
    ASSERT_TRUE (device.VsendTo (serverPort, VSimulatedProtocolDevice::Vhex ("56 04 08")));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count() == 2; }));
    EXPECT_EQ (listener.get()[1].value, juce::var (8));
    // The second line appears only because the clock has moved on by the log gap; the first five
    // datagrams all came within one gap and share a line.
    EXPECT_EQ (log.count (dropped), 2);
    EXPECT_EQ (listener.count(), 2u);
}

TEST_F (VGenericDSPServiceTest, AListenerThatThrowsIsLoggedAndTheNextMessageIsDecoded)
{
    VLogCapture log;
    VLoopbackUdpSink device;
    auto description = make (udpServerAttributes (device.VgetPort()), valueMessage (false));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    const int serverPort = service.VgetUDPServerPort ("127.0.0.1:0");

    // Throws on its first call only, so the second message shows whether the service still works
    // after the exception.
    struct Thrower : VGenericDSPServiceListener
    {
        void VDSPGenericDataUpdated (VDSPGenericParameterID*, const juce::var&, uint8_t) override
        {
            if (calls++ == 0)
                throw std::runtime_error ("listener failed");
        }
        std::atomic<int> calls { 0 };
    } thrower;
    // Added after the fixture's listener and yet called before it: the recorder misses the first
    // message, whose reports the throw cuts off, and gets only the second.
    service.VaddDSPServiceListener (&thrower);
    const uint8_t message[] = { 0x56, 0x01, 0x07 };
    service.VgenericMessageReceivedHandler (1, "127.0.0.1", serverPort, message, 3);
    service.VgenericMessageReceivedHandler (1, "127.0.0.1", serverPort, message, 3);
    service.VremoveDSPServiceListener (&thrower);

    // The handler catches the exception itself, so it reaches neither this test nor the next
    // message.
    EXPECT_EQ (thrower.calls.load(), 2);
    EXPECT_EQ (listener.count(), 1u) << "the throw ended the first message's reports";
    EXPECT_EQ (log.count ("VGenericDSPService->VgenericMessageReceivedHandler: Exception detected! Skipping..."), 1);

    // Unknown senders and messages that no codec decodes are dropped silently.
    const uint8_t other[] = { 0x57, 0x01, 0x07 };
    service.VgenericMessageReceivedHandler (1, "127.0.0.1", serverPort, other, 3);
    // The bytes are valid here, but the address isn't registered; the call after it has the right
    // address and 0 instead of 1 as its first argument. Neither adds a report.
    service.VgenericMessageReceivedHandler (1, "127.0.0.2", serverPort, message, 3);
    service.VgenericMessageReceivedHandler (0, "127.0.0.1", serverPort, message, 3);
    EXPECT_EQ (listener.count(), 1u);
}

//==============================================================================
TEST_F (VGenericDSPServiceTest, ATCPCommandWithAReplyReportsTheDecodedValue)
{
    VLogCapture log;
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    // Message 11 describes the reply: a first byte that must be 86 (0x56), then the key, the value
    // and a closing 13 (0D).
    auto description = make (tcpAttributes (device.VgetPort()),
                                 textMessage (1, "GET") + valueMessage (true)
                                     + R"(<MSG ID="11"><FIELD FIELD_D_TYPE="10" DEFINED_V="86" VALIDATE="TRUE"/>)"
                                     + R"(<FIELD FIELD_D_TYPE="10"/><FIELD FIELD_D_TYPE="10"/><FIELD FIELD_D_TYPE="10" DEFINED_V="13"/>)"
                                     + R"(<PROCESS_PROXY ID="0" KEY_FIELDS="1" VALUE_FIELD="2" CREATE_PROXY_IF_NEEDED="TRUE"/></MSG>)");
    // Decodes as key 4 and value 0x63, 99.
    device.VsetReply ("GET\r", VSimulatedProtocolDevice::Vhex ("56 04 63 0D"));
    auto parameter = reportedIdentifier (*description, "127.0.0.1", 1);

    // Not registered yet: refused before anything is sent.
    EXPECT_FALSE (service.VsendDSPTCPCommand (*description, description->VfindMessage (1), description->VfindMessage (11),
                                              *parameter, nullptr, juce::var()));
    EXPECT_EQ (log.count ("VGenericDSPService->VsendDSPTCPCommand: Protocol not registered yet, skipping TCP out message!"), 1);
    // No connection was accepted, so the refusal came before the service tried to reach the
    // device.
    EXPECT_EQ (device.VgetAcceptedCount(), 0);

    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    ASSERT_TRUE (service.VsendDSPTCPCommand (*description, description->VfindMessage (1), description->VfindMessage (11),
                                             *parameter, nullptr, juce::var()));
    // Read without waiting: the command returns only after the reply has been decoded and
    // reported.
    const auto reports = listener.get();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].value, juce::var (0x63));
    EXPECT_EQ (reports[0].create, 0) << "a reply never creates a proxy";
    // The key comes from the reply, 4, and not from the parameter the command was sent for, which
    // has 1.
    EXPECT_EQ (reports[0].key, reportedIdentifier (*description, "127.0.0.1", 4)->VgetParameterKey());

    // A reply that is not the reply message fails the command.
    device.VsetReply ("GET\r", "X\r");
    // The connection works and a whole reply arrives, but "X" is not the required first byte 0x56,
    // so the command returns false.
    EXPECT_FALSE (service.VsendDSPTCPCommand (*description, description->VfindMessage (1), description->VfindMessage (11),
                                              *parameter, nullptr, juce::var()));
    EXPECT_EQ (log.count ("VGenericDSPService->VsendDSPTCPCommand: Error reading back message. Aborted!"), 1);
}

// A UDP device answers to the port a datagram came from. A command sent from some other socket
// would get its answer where the service's server isn't listening.
TEST_F (VGenericDSPServiceTest, AUDPCommandLeavesFromTheRegistrationsServerPort)
{
    VLoopbackUdpSink device;
    auto description = make (udpServerAttributes (device.VgetPort()), textMessage (1, "SET") + valueMessage (false));
    juce::String error;
    ASSERT_TRUE (registerAt ("127.0.0.1", *description, error)) << error;
    auto parameter = reportedIdentifier (*description, "127.0.0.1", 1);
    // The value 5 doesn't show in the datagram, as message 1 is the plain text "SET".
    ASSERT_TRUE (service.VsendDSPUDPCommand (*description, description->VfindMessage (1), *parameter, nullptr, 5));

    std::string datagram;
    int sourcePort = 0;
    // Also gives the sender's port, which is what the last check compares with the bound server
    // port.
    ASSERT_TRUE (device.VreceiveFrom (datagram, sourcePort, 2000));
    EXPECT_EQ (datagram, "SET\r");
    EXPECT_EQ (sourcePort, service.VgetUDPServerPort ("127.0.0.1:0")) << "the device answers to the server";
}
