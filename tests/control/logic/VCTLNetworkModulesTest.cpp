/*
 * Drives the UDP and TCP modules over loopback sockets and checks both what a pass reports and
 * what the far end receives. Incoming data is queued by the module on arrival; a processing pass
 * then takes one block out, writes it to the output and reports the change. In the other direction
 * a test sets an input, runs a pass and reads at the peer. Arrival is asynchronous, so tests wait
 * on the queue or connection count before they run the pass that depends on it. Where exact counts
 * matter, the handler is called directly and no socket is involved.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLModuleListener.h"
#include "control/logic/VCTLNetworkModules.h"
#include "net/VNetTestSupport.h"
#include "net/VTCPServer.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"

#include <atomic>

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
juce::var networkBlock (const std::string& bytes)
{
    // The size is passed explicitly, so an empty string becomes a binary value of length zero,
    // which is different from an input that has no value.
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

juce::String networkHex (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    return block != nullptr ? juce::String::toHexString (block->getData(), (int) block->getSize(), 0) : "<none>";
}

/** Counts the data-pending calls of a module. */
struct NetworkPendingCounter : public VCTLModuleListener
{
    void VmoduleDataPending (VCTLModuleComponent&) override    { ++calls; }
    // Atomic because a module can queue a block, and so call its listeners, on a server's thread
    // while the test reads the count.
    std::atomic<int> calls { 0 };
};

constexpr uint8_t W = VCTLModuleComponent::moduleWideChannel;
} // namespace

class VCTLNetworkModulesTest : public VCTLModuleRunTest
{
protected:
    // Type numbers handed to rig. Each must go with its own component class as the template
    // argument, as udpIO does with VCTLBUDPIO_CComponent.
    static constexpr int32_t tcpIn = 800002, udpIn = 800003, tcpOut = 800004, udpOut = 800005, udpIO = 800007;

    template <class Module>
    Module* network (int32_t type, const std::vector<int>& in, const std::vector<int>& out,
                     const std::map<int, juce::var>& settings)
    {
        // The settings are stored as module-wide values inside rig's callback, early enough for
        // the module's initialisation to use them: when rig returns, a module with a usable port
        // already has its server.
        return rig<Module> (type, 0, 0, in, out, [&] (VCTLCompilableComponent& m) {
            for (const auto& s : settings)
                setCurrent (m, 0, W, s.first, s.second);
        });
    }

    /** The module with its own server on a free port (setting `portKey`), in `port`:
        a port another process took before the module bound it is given up for
        another, with a fresh schematic. */
    template <class Module>
    Module* networkOnFreePort (int32_t type, const std::vector<int>& in, const std::vector<int>& outs,
                               std::map<int, juce::var> settings, int portKey, int& port)
    {
        // Set from inside the lambda, because VopenOnFreePort hands back only the port.
        Module* module = nullptr;
        bool first = true;
        port = VLoopbackPorts::VopenOnFreePort ([&] (int candidate) {
            // The first attempt uses the fixture as it was set up; each later one must first drop
            // the module whose port was refused.
            if (! first)
                fresh();
            first = false;
            // The map was taken by value, so each candidate replaces the last one without touching
            // the caller's settings.
            settings[portKey] = candidate;
            module = network<Module> (type, in, outs, settings);
            // A server object alone does not prove that the port was opened, since a TCP server
            // that failed to listen stays in place until release. The log is therefore searched
            // for this candidate as well.
            return module != nullptr && module->VgetServer() != nullptr && ! refusedPort (candidate);
        });
        // After a failed search `module` may still point to the last refused attempt, so the port
        // decides whether it is handed out.
        return port > 0 ? module : nullptr;
    }

    /** Whether a module logged that it could not open its server on the port. */
    bool refusedPort (int candidate) const
    {
        // The class name is left out of the searched text, so one check serves the UDP and TCP
        // modules. Matching ": " together with the number at the end of the line keeps port 5000
        // from matching a line that ends in ": 15000".
        for (const auto& line : log->lines())
            if (line.contains ("::VinitializeProcessControl: Error setting up TCP Server Port : ")
                && line.trimEnd().endsWith (": " + juce::String (candidate)))
                return true;
        return false;
    }

    juce::String hexOut (int o) const   { return networkHex (out (o)); }

    /** Hands the module a datagram as its server's thread would. */
    static void deliver (VCTLUDPServerModule& module, const std::string& bytes)
    {
        // The call runs on the test's own thread, so once it returns the block is either queued or
        // refused and the count can be checked without waiting.
        juce::MemoryBlock block (bytes.data(), bytes.size());
        uint8_t result = 1;
        module.VudpMessageHandler (block, (int) bytes.size(), result, 0);
    }
};

//==============================================================================
TEST_F (VCTLNetworkModulesTest, UdpInputPassesDatagramsOnePerPassInArrivalOrder)
{
    int port = 0;
    // This module keeps its local port in setting 1. The key differs by type: 4 for the UDP in/out
    // module, 2 for the TCP server.
    auto* module = networkOnFreePort<VCTLBUDPIN_CComponent> (udpIn, {}, { B }, {}, 1, port);
    ASSERT_NE (module, nullptr);

    VLoopbackUdpSink sender;
    int expected = 0;
    // Each datagram is seen in the queue before the next one is sent, which fixes the arrival
    // order that the passes below rely on.
    for (const std::string datagram : { "ABC", "", "DE", "F" })
    {
        ASSERT_TRUE (sender.VsendTo (port, datagram));
        if (datagram.empty())
            continue; // nothing to wait for: an empty datagram is never queued
        ++expected;
        ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == expected; }));
    }
    deliver (*module, ""); // as the transport would hand an empty one
    EXPECT_EQ (module->VgetQueuedCount(), 3);

    // Three blocks are waiting, and each pass may take only the oldest, so three passes are needed
    // to see them all.
    for (const char* hex : { "414243", "4445", "46" })
    {
        EXPECT_EQ (pass(), (Changes { change (9, 255, 0, hex) }));
        EXPECT_EQ (hexOut (0), hex);
    }
    // The fourth pass finds the queue empty: nothing is reported, and the runner counts nothing as
    // processed.
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_EQ (runner->VgetLastProcessedCount(), 0);

    // A block equal to the last one is written and reported again.
    deliver (*module, "F");
    // The output already holds "46" from the third pass. Overwriting it makes a skipped write
    // visible, because the marker would still be there.
    plant (0, "marker");
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "46") }));
    EXPECT_EQ (hexOut (0), "46");
}

TEST_F (VCTLNetworkModulesTest, UdpInputLogsAPortItCannotBind)
{
    VLoopbackUdpSink holder; // bound without SO_REUSEADDR
    // The holder keeps its socket for the whole test, so the module is certain to ask for a port
    // that is in use.
    auto* module = network<VCTLBUDPIN_CComponent> (udpIn, {}, { B }, { { 1, (double) holder.VgetPort() } });
    ASSERT_NE (module, nullptr);
    EXPECT_TRUE (log->contains ("VCTLBUDPIN_CComponent::VinitializeProcessControl: Error setting up TCP Server Port : "
                                + juce::String (holder.VgetPort())));
    EXPECT_FALSE (module->VisProcessPending());
    EXPECT_TRUE (pass().isEmpty());
}

TEST_F (VCTLNetworkModulesTest, UdpInOutSendsFromItsLocalPortAndAnswersNobody)
{
    VLoopbackUdpSink remote, stranger;
    int local = 0;
    // Settings 2 and 3 are the remote address and port, and 4 is the local port, which the helper
    // fills in.
    auto* module = networkOnFreePort<VCTLBUDPIO_CComponent> (udpIO, { B }, { B },
                                                             { { 2, "127.0.0.1" }, { 3, (double) remote.VgetPort() } }, 4, local);
    ASSERT_NE (module, nullptr);

    // A block to send is reported under 0 and a received one under 1, so the two directions can be
    // told apart in the changes.
    set (0, networkBlock ("\x01\x02"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0102") }));
    std::string bytes;
    int source = 0;
    ASSERT_TRUE (remote.VreceiveFrom (bytes, source));
    EXPECT_EQ (bytes, "\x01\x02");
    // The source port shows that the module sends from the port it listens on and not from a
    // second socket.
    EXPECT_EQ (source, local);

    // The sender is not the configured remote, yet its datagram is queued like any other.
    ASSERT_TRUE (stranger.VsendTo (local, "hi"));
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == 1; }));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "6869") }));
    EXPECT_EQ (hexOut (0), "6869");
    // Neither the stranger nor the remote may get anything back. Silence can only be shown by
    // waiting, hence the short limit.
    EXPECT_FALSE (stranger.VreceiveFrom (bytes, source, 100));
    EXPECT_FALSE (remote.VreceiveFrom (bytes, source, 100));

    // An empty Tx block is reported, not sent.
    set (0, networkBlock (""));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "") }));
    EXPECT_FALSE (remote.VreceiveFrom (bytes, source, 100));

    // Without a local port there is no server: blocks are reported, not sent.
    fresh();
    auto* unbound = network<VCTLBUDPIO_CComponent> (udpIO, { B }, { B },
                                                    { { 2, "127.0.0.1" }, { 3, (double) remote.VgetPort() }, { 4, 0.0 } });
    ASSERT_NE (unbound, nullptr);
    EXPECT_EQ (unbound->VgetServer(), nullptr);
    set (0, networkBlock ("\x05"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "05") }));
    EXPECT_FALSE (remote.VreceiveFrom (bytes, source, 100));
}

TEST_F (VCTLNetworkModulesTest, UdpOutputSendsEmptyBlocksAsZeroLengthDatagrams)
{
    VLoopbackUdpSink remote;
    // Starts with a text that is never sent, so an empty string afterwards can only come from a
    // datagram that was received.
    std::string bytes = "unset";
    int source = 0;
    // The client binds its local port at the first send: a port taken before that
    // is given up for another.
    bool first = true;
    const int local = VLoopbackPorts::VopenOnFreePort ([&] (int candidate) {
        if (! first)
            fresh();
        first = false;
        auto* module = network<VCTLBUDPOUTCComponent> (udpOut, { B }, {},
                                                       { { 1, "127.0.0.1" }, { 2, (double) remote.VgetPort() }, { 3, (double) candidate } });
        if (module == nullptr || module->VgetClient() == nullptr)
            return false;
        set (0, networkBlock (""));
        // The report has to be right on every attempt, even one whose port turns out to be taken,
        // as it does not depend on the send.
        EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "") }));
        // Receiving a datagram of no bytes counts as success, and the source must be the
        // candidate. If nothing arrives in time, the next candidate is tried.
        return remote.VreceiveFrom (bytes, source, 500) && source == candidate;
    });
    ASSERT_GT (local, 0);
    EXPECT_EQ (bytes, "");

    set (0, networkBlock ("A"));
    pass();
    ASSERT_TRUE (remote.VreceiveFrom (bytes, source));
    EXPECT_EQ (bytes, "A");

    fresh();
    auto* unaddressed = network<VCTLBUDPOUTCComponent> (udpOut, { B }, {},
                                                        { { 1, "" }, { 2, (double) remote.VgetPort() }, { 3, 0.0 } });
    ASSERT_NE (unaddressed, nullptr);
    EXPECT_EQ (unaddressed->VgetClient(), nullptr);
    EXPECT_TRUE (log->contains ("VCTLBUDPOUTCComponent::VinitializeProcessControl: Empty IP address or invalid port. Port : "
                                + juce::String (remote.VgetPort())));
    // With no client the block is still reported, as "42" for "B", but nothing reaches the remote.
    set (0, networkBlock ("B"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "42") }));
    EXPECT_FALSE (remote.VreceiveFrom (bytes, source, 100));
}

//==============================================================================
TEST_F (VCTLNetworkModulesTest, TcpServerSendsToAllOrToTheLastSenderOnly)
{
    int port = 0;
    // Setting 3 chooses the receivers: 0 sends to every connection, 1 only to the last sender.
    // Setting 4 is the timeout code, where 2 means an idle limit of 300000.
    auto* module = networkOnFreePort<VCTLBTCPIN_CComponent> (tcpIn, { B }, { B }, { { 3, 0 }, { 4, 2 } }, 2, port);
    ASSERT_NE (module, nullptr);
    auto* server = module->VgetServer();
    ASSERT_NE (server, nullptr);

    VLoopbackTcpPeer a (port), b (port), c (port);
    ASSERT_TRUE (a.VisConnected() && b.VisConnected() && c.VisConnected());
    // A client can be connected before the server has accepted it, so the test waits until the
    // module itself counts all three.
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetConnectionCount() == 3; }));

    set (0, networkBlock ("A"));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "41") }));
    for (auto* peer : { &a, &b, &c })
        EXPECT_EQ (peer->Vread (1), "A");

    // A second report of one connection is refused.
    const auto processors = server->VgetProcessors();
    ASSERT_EQ (processors.size(), 3u);
    module->VtcpConnectionCreatedHandler (processors[0].get(), port);
    EXPECT_TRUE (log->contains ("VCTLBTCPIN_CComponent::VtcpConnectionCreatedHandler: duplicate TCP connection detected. "
                                "ignore this new one!"));
    EXPECT_EQ (module->VgetConnectionCount(), 3);

    // The mode is switched on the running module; the connections made before stay usable.
    ASSERT_TRUE (runner->VsetParameterValue (module, W, 0, 3, "1"));
    ASSERT_TRUE (c.Vsend ("x"));
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == 1; }));
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "78") }));
    // Kept for comparison after this peer has left. A real ID is above 0, and -1 means that there
    // is no last sender.
    const int lastID = module->VgetLastSender();
    EXPECT_GT (lastID, 0);

    set (0, networkBlock ("B"));
    pass();
    EXPECT_EQ (c.Vread (1), "B");
    EXPECT_EQ (a.Vread (1, 100), "");
    EXPECT_EQ (b.Vread (1, 100), "");

    // The last sender leaves; a new client is given its freed ID and must not get
    // what was meant for the one that left.
    c.Vclose();
    // Each poll also runs the server's timer callback by hand, so the closed peer is noticed
    // without depending on when a timer would fire.
    ASSERT_TRUE (VwaitUntil ([&] {
        server->VnetworkTimerCallback();
        return module->VgetConnectionCount() == 2;
    }));
    EXPECT_EQ (module->VgetLastSender(), -1);
    VLoopbackTcpPeer d (port);
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetConnectionCount() == 3; }));
    // Confirms that the new client really got the old ID. Without that, the check that it receives
    // nothing would not cover the case of a reused ID.
    bool reused = false;
    for (const auto& processor : server->VgetProcessors())
        reused = reused || processor->VgetConnectionHandle() == lastID;
    EXPECT_TRUE (reused);

    // The last sender is -1 here, so the block goes to nobody, although a connection with the old
    // ID exists.
    set (0, networkBlock ("C"));
    pass();
    EXPECT_EQ (d.Vread (1, 150), "");
    // Sending makes this client the last sender, and the next block reaches it. Reading exactly
    // "D" also shows that "C" was not merely late.
    ASSERT_TRUE (d.Vsend ("y"));
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == 1; }));
    pass();
    set (0, networkBlock ("D"));
    pass();
    EXPECT_EQ (d.Vread (1), "D");
}

TEST_F (VCTLNetworkModulesTest, TcpServerTimeoutCodesReachTheRunningServer)
{
    int port = 0;
    auto* module = networkOnFreePort<VCTLBTCPIN_CComponent> (tcpIn, { B }, { B }, { { 4, 9 } }, 2, port);
    ASSERT_NE (module, nullptr);
    ASSERT_NE (module->VgetServer(), nullptr);
    EXPECT_EQ (module->VgetServer()->VgetProcessorIdleLimit(), 10000); // no valid code yet

    struct Case { const char* code; int ms; };
    // The order of the cases matters. Code 7 is unknown and must leave the 0 set by code 3 in
    // place, just as code 9 left the initial 10000. Code 0 then brings 10000 back, the value the
    // check after the loop starts from.
    for (const auto& c : { Case { "1", 60000 }, Case { "2", 300000 }, Case { "3", 0 }, Case { "7", 0 }, Case { "0", 10000 } })
    {
        ASSERT_TRUE (runner->VsetParameterValue (module, W, 0, 4, c.code));
        EXPECT_EQ (module->VgetServer()->VgetProcessorIdleLimit(), c.ms) << c.code;
        EXPECT_TRUE (module->VisProcessPending());
    }
    // Another channel than the module-wide one changes nothing.
    ASSERT_TRUE (runner->VsetParameterValue (module, 0, 0, 4, "1"));
    EXPECT_EQ (module->VgetServer()->VgetProcessorIdleLimit(), 10000);
}

TEST_F (VCTLNetworkModulesTest, TcpServerWithoutAnIdleLimitStillDropsAPeerThatClosed)
{
    // Code 3 turns the idle limit off; a peer that closes must still leave.
    int port = 0;
    auto* module = networkOnFreePort<VCTLBTCPIN_CComponent> (tcpIn, { B }, { B }, { { 3, 0 }, { 4, 3 } }, 2, port);
    ASSERT_NE (module, nullptr);
    auto* server = module->VgetServer();
    ASSERT_NE (server, nullptr);
    ASSERT_EQ (server->VgetProcessorIdleLimit(), 0);

    VLoopbackTcpPeer stays (port), leaves (port);
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetConnectionCount() == 2; }));
    leaves.Vclose();
    // The closed connection has to be found by the timer callback even though no idle time can run
    // out.
    ASSERT_TRUE (VwaitUntil ([&] {
        server->VnetworkTimerCallback();
        return module->VgetConnectionCount() == 1;
    }));
    // The server's own list must shrink together with the module's count, or one of them would
    // keep a dead connection.
    EXPECT_EQ (server->VgetProcessorCount(), 1);

    // The one that stays is not retired however long it is quiet.
    for (int i = 0; i < 30; ++i)
        server->VnetworkTimerCallback();
    EXPECT_EQ (module->VgetConnectionCount(), 1);
    set (0, networkBlock ("A"));
    pass();
    EXPECT_EQ (stays.Vread (1), "A");
}

TEST_F (VCTLNetworkModulesTest, TcpServerOnABusyPortLogsAndSendsNowhere)
{
    VSimulatedProtocolDevice holder;
    ASSERT_TRUE (holder.Vlisten());
    // Starts with port 0 so that the module exists without a server. The timings can then be set
    // before the first attempt to listen.
    auto* module = network<VCTLBTCPIN_CComponent> (tcpIn, { B }, { B }, { { 2, 0 }, { 3, 0 } });
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->VgetServer(), nullptr); // port 0: nothing opened, nothing logged
    EXPECT_FALSE (log->contains ("Error setting up TCP Server Port"));

    auto* current = module->VgetCurrentValueList();
    ASSERT_NE (current, nullptr);
    // Writes the port straight into the current values; it takes effect only when
    // VinitializeProcessControl is called below.
    ASSERT_TRUE (current->VsetValueByKeyParts (0, W, 0, 2, holder.VgetPort()));
    VTCPServerTimings quick;
    // A single attempt and a manual clock let the busy port fail at once, with no retries against
    // real time.
    quick.listenAttempts = 1;
    quick.clock = std::make_shared<VManualClock>();
    module->VsetServerTimings (quick);
    module->VinitializeProcessControl();
    EXPECT_TRUE (log->contains ("VCTLBTCPIN_CComponent::VinitializeProcessControl: Error setting up TCP Server Port : "
                                + juce::String (holder.VgetPort())));
    ASSERT_NE (module->VgetServer(), nullptr); // the failed server stays until release

    set (0, networkBlock ("A"));
    // The block is reported as usual; only the log tells that it was not sent.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "41") }));
    EXPECT_TRUE (log->contains ("VTCPServer->VsendMessageToAllConnections: No socket to send on port "
                                + juce::String (holder.VgetPort())));
}

//==============================================================================
TEST_F (VCTLNetworkModulesTest, TcpClientShowsItsConnectionAndPassesBytesBothWays)
{
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    auto* module = network<VCTLBTCPOUTCComponent> (tcpOut, { B }, { B, L, L },
                                                   { { 4, "127.0.0.1" }, { 5, (double) device.VgetPort() }, { 6, 1 } });
    ASSERT_NE (module, nullptr);
    const juce::String processing = "Processing TCP Output  module : " + juce::String ((int) module->VgetModuleID());
    int passes = 0;
    // Counts every pass, including the unknown number made while waiting below, so that the total
    // can be compared with the log lines at the end.
    auto counted = [&] { ++passes; return pass(); };

    // Without a block to send there is nothing to report, not even a connection attempt.
    EXPECT_TRUE (counted().isEmpty());
    set (0, networkBlock ("A\n"));
    // One pass connects and sends: 0 carries the block, 2 shows the attempt and 3 the established
    // connection.
    const auto first = counted();
    EXPECT_TRUE (first.contains (change (9, 255, 0, "410a")));
    EXPECT_TRUE (first.contains (change (9, 255, 2, "1")));
    EXPECT_TRUE (first.contains (change (9, 255, 3, "1")));
    EXPECT_TRUE ((bool) out (1));
    EXPECT_TRUE (log->contains ("Sending TCP message : 41 0a "));
    ASSERT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetReceived (1) == "A\n"; }, 2000));

    // The attempt flag lasts for one pass only. The connection flag is not reported again because
    // it has not changed.
    EXPECT_EQ (counted(), (Changes { change (9, 255, 2, "0") }));

    device.Vsend ("hi");
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == 1; }));
    EXPECT_EQ (counted(), (Changes { change (9, 255, 1, "6869") }));
    EXPECT_EQ (hexOut (0), "6869");

    device.VcloseAll();
    // The loss shows up in a pass, so each poll runs one and looks for the pass in which flag 3
    // falls.
    ASSERT_TRUE (VwaitUntil ([&] { return counted().contains (change (9, 255, 3, "0")); }));
    EXPECT_FALSE ((bool) out (2));
    EXPECT_EQ (log->count (processing), passes); // every pass, whether or not anything changed

    // Nothing listening: the attempt is shown, the send is dropped.
    fresh();
    const VLoopbackClosedPort closed;
    auto* lonely = network<VCTLBTCPOUTCComponent> (tcpOut, { B }, { B, L, L },
                                                   { { 4, "127.0.0.1" }, { 5, (double) closed.VgetPort() }, { 6, 1 } });
    ASSERT_NE (lonely, nullptr);
    set (0, networkBlock ("\x01"));
    const auto refused = pass();
    EXPECT_TRUE (refused.contains (change (9, 255, 2, "1")));
    EXPECT_FALSE (refused.contains (change (9, 255, 3, "1")));
    EXPECT_TRUE (log->contains ("VTCPControllerClient->VsendMessage: Failed to get connection! Aborted!"));
}

//==============================================================================
TEST_F (VCTLNetworkModulesTest, ReceiveQueueIsBoundedAndReleaseLetsThePortGo)
{
    int port = 0;
    auto* module = networkOnFreePort<VCTLBUDPIN_CComponent> (udpIn, {}, { B }, {}, 1, port);
    ASSERT_NE (module, nullptr);

    // Each block holds one byte, so even the one with value 0 is not empty and counts. The surplus
    // is dropped, and the whole overflow is logged once, not once for each block.
    for (int i = 0; i < 2000; ++i)
        deliver (*module, std::string (1, (char) (i & 0x7f)));
    EXPECT_EQ (module->VgetQueuedCount(), VCTLNetworkModule::maxQueuedBlocks);
    EXPECT_EQ (log->count ("VCTLBUDPIN_CComponent::VudpMessageHandler: Receive queue full"), 1);

    // Room again ends the episode; the next overflow is logged once more.
    pass();
    // The pass freed one place: "a" takes it and "b" overflows again, which makes the second log
    // line.
    deliver (*module, "a");
    deliver (*module, "b");
    EXPECT_EQ (log->count ("VCTLBUDPIN_CComponent::VudpMessageHandler: Receive queue full"), 2);

    // Release must drop the blocks still queued as well as the server, so a later start does not
    // replay old data.
    module->VreleaseProcessControl();
    EXPECT_EQ (module->VgetServer(), nullptr);
    EXPECT_EQ (module->VgetQueuedCount(), 0);

    module->VinitializeProcessControl();
    ASSERT_NE (module->VgetServer(), nullptr);
    VLoopbackUdpSink sender;
    // The arriving datagram proves that the same port was opened again; a server object alone
    // would not.
    ASSERT_TRUE (sender.VsendTo (port, "Z"));
    ASSERT_TRUE (VwaitUntil ([&] { return module->VgetQueuedCount() == 1; }));
}

TEST_F (VCTLNetworkModulesTest, ListenersHearOfEachQueuedBlockAndOfBlocksLeftAfterAPass)
{
    // Port 0 opens no server, so only the direct deliveries below can raise the count.
    auto* module = network<VCTLBUDPIN_CComponent> (udpIn, {}, { B }, { { 1, 0.0 } });
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->VgetServer(), nullptr);
    NetworkPendingCounter counter;
    module->VaddModuleListener (&counter);

    // Three deliveries give two calls, because the empty block is not queued and so is not
    // announced.
    deliver (*module, "1");
    deliver (*module, "");
    deliver (*module, "2");
    EXPECT_EQ (counter.calls.load(), 2);
    EXPECT_TRUE (runner->VisDataPending());

    pass();
    // The third call comes from the pass itself: it took "1" and found "2" still waiting, so it
    // asks for another pass.
    EXPECT_EQ (counter.calls.load(), 3); // one block left
    EXPECT_TRUE (runner->VisDataPending());
    pass();
    EXPECT_EQ (counter.calls.load(), 3); // the queue emptied
    EXPECT_FALSE (runner->VisDataPending());
    // The counter is a local that ends before the fixture's module does, so it must be taken off
    // the list first.
    module->VremoveModuleListener (&counter);
}
