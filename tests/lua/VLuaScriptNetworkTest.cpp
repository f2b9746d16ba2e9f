/*
 * Drives a processor's TCP and UDP script functions over real loopback sockets. A test makes a
 * processor whose script evaluates given code, calls the network functions through netCall and
 * compares the returned text. What arrives later on network threads is raised as an error by a
 * callback and awaited in the console. Peers outside the processor connect, send and check that
 * ports are free again. Handles start at 1 and are given out again after a close or restart; the
 * open helpers build on this and accept a port only for handle 1.
 */
#include "lua/VLuaDeviceDriverProcessor.h"

#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaTestSupport.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkTimerManager.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
/** Every network callback reports itself, data quoted with %q. */
const char* const networkCallbacks = R"(
    function LuaTCPServerConnectionCreatedCallback (s, c) error ("created " .. s .. " " .. c, 0) end
    function LuaTCPServerConnectionClosedCallback (s, c) error ("closed " .. s .. " " .. c, 0) end
    function LuaTCPServerMessageReceivedCallback (s, c, d) error (string.format ("server %s %s %q", s, c, d), 0) end
    function LuaTCPClientMessageReceivedCallback (h, d) error (string.format ("client %s %q", h, d), 0) end
    function LuaUDPServerMessageReceivedCallback (h, d) error (string.format ("udp %s %q", h, d), 0) end
)";

// Timings short enough for a test. They have to be set before the script opens a server or client,
// so makeNetworkProcessor sets them ahead of the start and the manager test right after
// registering.
VLuaDeviceDriverProcessor::NetworkTimings shortNetworkTimings()
{
    VLuaDeviceDriverProcessor::NetworkTimings timings;
    timings.server.clock = std::make_shared<VManualClock>();   // listen retries pass at once
    timings.server.acceptStepMs = 50;
    timings.client.connectTimeoutMs = 1000;
    timings.client.stopPassPauseMs = 20;
    return timings;
}

std::unique_ptr<VLuaDeviceDriverProcessor> makeNetworkProcessor (const juce::String& moreScript = networkCallbacks)
{
    auto processor = std::make_unique<VLuaDeviceDriverProcessor> ("127.0.0.1", VmakeLuaDriver (VevaluatingDriverScript (moreScript)),
                                                                  nullptr);
    processor->VsetNetworkTimings (shortNetworkTimings());
    processor->VstartDriverScript (1);
    return processor;
}

// Runs code in the script, where P is the processor's ID, and returns what the console got: the
// error text of the called function, if there is one, then "= " and the results. No newline stands
// between them, as in "VTCPServerClose: Error cannot find server ID : 1= false".
juce::String netCall (VLuaDeviceDriverProcessor& processor, const juce::String& code)
{
    return VevaluateInDriver (processor, code);
}

/** Waits until the console holds the text (network events arrive on their threads). */
bool consoleGets (VLuaDeviceDriverProcessor& processor, const juce::String& text)
{
    return VwaitUntil ([&] { return processor.VgetConsoleText().contains (text); });
}

/** One tick of the network timer, as the message thread gives it once a second. */
void tickNetwork()
{
    // Calling the callback directly moves the idle count on by one tick without a second of
    // waiting. A failed assertion leaves only this helper and not the calling test.
    auto* timer = VNetworkTimerManager::VgetInstance();
    ASSERT_NE (timer, nullptr);
    ASSERT_TRUE (VwaitUntil ([&] { return ! timer->VisStopped(); }));
    timer->timerCallback();
}

/** Opens the script's TCP server (idle limit `idleMs`) or UDP server on a free port
    and returns the port (0 when none held): a port another process took before the
    script bound it is given up for another. */
int openTcpServer (VLuaDeviceDriverProcessor& processor, int idleMs = 0)
{
    // Comparing with the exact answer "= 1.0" treats an error text or another handle as a failed
    // port. The helper therefore suits a processor that has no TCP server open yet.
    return VLoopbackPorts::VopenOnFreePort ([&] (int port) {
        return netCall (processor, "return VTCPServerSetup (P, " + juce::String (port) + ", " + juce::String (idleMs) + ")")
               == "= 1.0\n";
    });
}

int openUdpServer (VLuaDeviceDriverProcessor& processor)
{
    return VLoopbackPorts::VopenOnFreePort ([&] (int port) {
        return netCall (processor, "return VUDPServerSetup (P, " + juce::String (port) + ")") == "= 1.0\n";
    });
}

// Takes the size because a string built from the pointer alone would end at the first zero byte.
std::string netBytes (const char* data, size_t size)
{
    return std::string (data, size);
}

using VLuaScriptNetworkTest = VNetworkTest;
} // namespace

//==============================================================================
TEST_F (VLuaScriptNetworkTest, TcpServerAcceptsReportsAnswersAndCloses)
{
    auto processor = makeNetworkProcessor();
    // Port 0 is refused with a text of its own and handle 0.0. The refusal uses up no handle, as
    // the next server still has to get 1.
    EXPECT_EQ (netCall (*processor, "return VTCPServerSetup (P, 0, 0)"),
               "VTCPServerSetup: Error setup TCP server at Port : 0= 0.0\n");
    const int port = openTcpServer (*processor);
    ASSERT_GT (port, 0);
    const auto portText = juce::String (port);
    // Server 1 already holds the port. The listen is tried again before the setup gives up, and
    // the manual clock lets those retries pass without real waiting.
    EXPECT_EQ (netCall (*processor, "return VTCPServerSetup (P, " + portText + ", 0)"),
               "VTCPServerSetup: Error creating TCP Server Port : " + portText + "= 0.0\n");
    EXPECT_EQ (processor->VgetTCPServerCount(), 1);

    processor->VclearConsoleText();
    VLoopbackTcpPeer peer (port);
    ASSERT_TRUE (peer.VisConnected());
    EXPECT_TRUE (consoleGets (*processor, "created 1.0 1.0\n"));

    ASSERT_TRUE (peer.Vsend (netBytes ("a\0b", 3)));
    EXPECT_TRUE (consoleGets (*processor, "server 1.0 1.0 \"a\\0b\"\n"));

    // An unknown connection gives a plain false, while an unknown server, as in the next call,
    // also writes an error text.
    EXPECT_EQ (netCall (*processor, "return VTCPServerReplyMessage (P, 1, 1, 'ok\\0!'), VTCPServerReplyMessage (P, 1, 9, 'x')"),
               "= true,false\n");
    EXPECT_EQ (peer.Vread (4), netBytes ("ok\0!", 4));
    EXPECT_EQ (netCall (*processor, "return VTCPServerReplyMessage (P, 2, 1, 'x')"),
               "VTCPServerReplyMessage: Error cannot find server ID : 2= false\n");

    EXPECT_EQ (netCall (*processor, "return VTCPServerClose (P, 1)"), "= true\n");
    EXPECT_EQ (netCall (*processor, "return VTCPServerClose (P, 1)"),
               "VTCPServerClose: Error cannot find server ID : 1= false\n");
    EXPECT_EQ (processor->VgetTCPServerCount(), 0);
    EXPECT_TRUE (VwaitUntil ([&] { return VLoopbackPorts::VcanBindTcp (port); }));
    EXPECT_EQ (peer.Vread (1, 2000), "") << "the closed server dropped its connection";
}

TEST_F (VLuaScriptNetworkTest, IdleTimeOutReportsTheConnectionClosedAtTheTickAfterIt)
{
    // The second round has limit 0, which means no limit: after 3 + 5 = 8 ticks the connection
    // must still be open.
    for (const int idleTimeout : { 2000, 0 })
    {
        auto processor = makeNetworkProcessor();
        const int port = openTcpServer (*processor, idleTimeout);
        ASSERT_GT (port, 0);
        processor->VclearConsoleText();
        VLoopbackTcpPeer peer (port);
        ASSERT_TRUE (consoleGets (*processor, "created 1.0 1.0\n"));

        // Idle 1000 and 2000 ms are not longer than the limit; 3000 ms is.
        tickNetwork();
        tickNetwork();
        EXPECT_FALSE (processor->VgetConsoleText().contains ("closed")) << idleTimeout;
        tickNetwork();
        // The closing is reported during the tick itself, so the text is checked without waiting.
        if (idleTimeout > 0)
            EXPECT_TRUE (processor->VgetConsoleText().endsWith ("closed 1.0 1.0\n")) << processor->VgetConsoleText();
        else
            for (int i = 0; i < 5; ++i)
                tickNetwork();
        if (idleTimeout <= 0)
            EXPECT_FALSE (processor->VgetConsoleText().contains ("closed"));
        processor->VstopDriver();
    }
}

TEST_F (VLuaScriptNetworkTest, TcpClientOpensOnTheFirstSendAndDeliversTheAnswer)
{
    VSimulatedProtocolDevice device ("127.0.0.1", 'b');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply (netBytes ("a\0b", 3), "ok");
    const auto devicePort = juce::String (device.VgetPort());

    auto processor = makeNetworkProcessor();
    // Address and port are checked at the setup, before there is anything to connect to. Neither
    // refusal uses up a handle, as the valid setup that follows still gets 1.
    EXPECT_EQ (netCall (*processor, "return VTCPClientSetup (P, '', 5000, 0)"),
               "VTCPClientSetup: Invalid TCP IP and Port : :5000= 0.0\n");
    EXPECT_EQ (netCall (*processor, "return VTCPClientSetup (P, '127.0.0.1', 0, 0)"),
               "VTCPClientSetup: Invalid TCP IP and Port : 127.0.0.1:0= 0.0\n");

    EXPECT_EQ (netCall (*processor, "return VTCPClientSetup (P, '127.0.0.1', " + devicePort + ", 0)"), "= 1.0\n");
    EXPECT_EQ (netCall (*processor, "return VTCPClientIsConnected (P, 1)"), "= false\n");
    EXPECT_EQ (device.VgetAcceptedCount(), 0) << "asking opens no connection";

    // The answer may follow the result line at once.
    EXPECT_TRUE (netCall (*processor, "return VTCPClientSendMessage (P, 1, 'a\\0b')").startsWith ("= true\n"));
    EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetReceived (1) == netBytes ("a\0b", 3); }, 3000));
    EXPECT_TRUE (consoleGets (*processor, "client 1.0 \"ok\"\n"));
    // The connection made by the send stays open after the answer has arrived.
    EXPECT_EQ (netCall (*processor, "return VTCPClientIsConnected (P, 1)"), "= true\n");

    struct Case { const char* function; const char* arguments; const char* result; };
    // Only client 1 exists, so handle 2 is unknown to each of the three functions, and each names
    // itself in its error text.
    const Case unknown[] = {
        { "VTCPClientSendMessage", "2, 'x'", "false" },
        { "VTCPClientIsConnected", "2", "false" },
        { "VTCPClientClose", "2", "false" },
    };
    for (const auto& c : unknown)
        EXPECT_EQ (netCall (*processor, juce::String ("return ") + c.function + " (P, " + c.arguments + ")"),
                   juce::String (c.function) + ": Error cannot find client ID : 2= " + c.result + "\n");

    EXPECT_EQ (netCall (*processor, "return VTCPClientClose (P, 1)"), "= true\n");
    EXPECT_EQ (processor->VgetTCPClientCount(), 0);
    EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetOpenConnectionCount() == 0; }, 5000));

    // A client whose peer does not listen: the send fails and says so in the log.
    const VLoopbackClosedPort silent;
    // Handle 1 is free again after the close. The setup succeeds although nobody listens, because
    // connecting is left to the first send.
    EXPECT_EQ (netCall (*processor, "return VTCPClientSetup (P, '127.0.0.1', " + juce::String (silent.VgetPort()) + ", 0)"), "= 1.0\n");
    EXPECT_EQ (netCall (*processor, "return VTCPClientSendMessage (P, 1, 'x')"), "= false\n");
    EXPECT_EQ (VcountInLog ("VTCPLuaClient->VsendMessage: Failed to get connection! Aborted!"), 1);
}

TEST_F (VLuaScriptNetworkTest, UdpServerReceivesAndTheClientSendsUpToTheDatagramLimit)
{
    auto processor = makeNetworkProcessor();
    EXPECT_EQ (netCall (*processor, "return VUDPServerSetup (P, 0)"), "VUDPServerSetup: Invalid UDP Server Port : 0= 0.0\n");
    const int port = openUdpServer (*processor);
    ASSERT_GT (port, 0);
    processor->VclearConsoleText();
    ASSERT_TRUE (VSimulatedProtocolDevice::VsendDatagram (port, netBytes ("a\0b", 3)));
    EXPECT_TRUE (consoleGets (*processor, "udp 1.0 \"a\\0b\"\n"));

    EXPECT_EQ (netCall (*processor, "return VUDPServerClose (P, 1)"), "= true\n");
    EXPECT_EQ (netCall (*processor, "return VUDPServerClose (P, 1)"),
               "VUDPServerClose: Error cannot find server ID : 1= false\n");
    EXPECT_TRUE (VwaitUntil ([&] { return VLoopbackPorts::VcanBindUdp (port); }));

    VLoopbackUdpSink sink;
    const auto sinkPort = juce::String (sink.VgetPort());
    // A message of 2048 bytes goes out whole; 2049 is one over the limit and is refused rather
    // than cut or split, so the sink then stays empty.
    EXPECT_EQ (netCall (*processor, "return VUDPClientSendMessage (P, '127.0.0.1', " + sinkPort + ", 0, string.rep ('x', 2048))"),
               "= true\n");
    EXPECT_EQ (sink.Vreceive(), std::string (2048, 'x'));
    EXPECT_EQ (netCall (*processor, "return VUDPClientSendMessage (P, '127.0.0.1', " + sinkPort + ", 0, string.rep ('x', 2049))"),
               "VUDPClientSendMessage: Error sending UDP message to remote 127.0.0.1:" + sinkPort + "= false\n");
    EXPECT_EQ (sink.Vreceive (200), "");
    EXPECT_TRUE (processor->VhasUDPClient());
}

TEST_F (VLuaScriptNetworkTest, ScriptMayCloseAnObjectFromInsideItsOwnCallback)
{
    VSimulatedProtocolDevice device ("127.0.0.1", '\n');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("hi\n", "bye");

    // Each callback closes the object whose event it is handling, so the close runs while that
    // object's own delivery is still under way. It has to return true instead of waiting for the
    // delivery to end, which could not happen before the close returns.
    auto processor = makeNetworkProcessor (R"(
        function LuaTCPServerMessageReceivedCallback (s, c, d) error ("server close " .. tostring (VTCPServerClose (P, s)), 0) end
        function LuaTCPClientMessageReceivedCallback (h, d) error ("client close " .. tostring (VTCPClientClose (P, h)), 0) end
        function LuaUDPServerMessageReceivedCallback (h, d) error ("udp close " .. tostring (VUDPServerClose (P, h)), 0) end
    )");
    const int tcpPort = openTcpServer (*processor);
    const int udpPort = openUdpServer (*processor);
    ASSERT_GT (tcpPort, 0);
    ASSERT_GT (udpPort, 0);
    ASSERT_EQ (netCall (*processor, "return VTCPClientSetup (P, '127.0.0.1', " + juce::String (device.VgetPort()) + ", 0)"),
               "= 1.0\n");
    processor->VclearConsoleText();

    // The device answers "hi\n" with "bye", and that answer raises the client callback, possibly
    // before the result is read; hence only the start of the text is compared.
    EXPECT_TRUE (netCall (*processor, "return VTCPClientSendMessage (P, 1, 'hi\\n')").startsWith ("= true\n"));
    VLoopbackTcpPeer peer (tcpPort);
    ASSERT_TRUE (peer.Vsend ("x"));
    ASSERT_TRUE (VSimulatedProtocolDevice::VsendDatagram (udpPort, "x"));

    EXPECT_TRUE (consoleGets (*processor, "server close true\n"));
    EXPECT_TRUE (consoleGets (*processor, "client close true\n"));
    EXPECT_TRUE (consoleGets (*processor, "udp close true\n"));
    // The true reported by a callback says that the close was accepted; the port may be released a
    // little later, so the test waits for both.
    EXPECT_TRUE (VwaitUntil ([&] { return VLoopbackPorts::VcanBindTcp (tcpPort) && VLoopbackPorts::VcanBindUdp (udpPort); }));
    processor->VstopDriver();
    EXPECT_EQ (processor->VgetTCPServerCount() + processor->VgetTCPClientCount() + processor->VgetUDPServerCount(), 0);
}

TEST_F (VLuaScriptNetworkTest, EventsWaitingWhenTheScriptClosesItsObjectAreDropped)
{
    // The first datagram's callback closes the server; the others, which waited for
    // the script meanwhile, must not reach it with the closed handle.
    auto processor = makeNetworkProcessor (R"(
        got = {}
        function LuaUDPServerMessageReceivedCallback (h, d)
            got[#got + 1] = h .. ":" .. d
            if #got == 1 then VUDPServerClose (P, h) end
        end
    )");
    const int port = openUdpServer (*processor);
    ASSERT_GT (port, 0);
    const auto portText = juce::String (port);

    // The script holds the processor while three datagrams arrive and wait for it.
    const auto send = "VUDPClientSendMessage (P, '127.0.0.1', " + portText + ", 0, ";
    // One piece of code sends a, b and c and then sleeps 300 ms, so no callback can run before it
    // ends. The first one to run closes the server and leaves the other two waiting with a handle
    // that is no longer open.
    ASSERT_EQ (netCall (*processor, "return " + send + "'a'), " + send + "'b'), " + send + "'c'), VSleep (P, 300)"),
               "= true,true,true,true\n");
    EXPECT_TRUE (VwaitUntil ([&] { return VLoopbackPorts::VcanBindUdp (port); }));
    EXPECT_EQ (processor->VgetUDPServerCount(), 0);
    // A single entry in the list shows that the other two datagrams were dropped.
    EXPECT_EQ (netCall (*processor, "return #got"), "= 1\n");

    // A server opened again gets the handle back; only its own datagrams reach the script.
    ASSERT_EQ (netCall (*processor, "got = {}; return VUDPServerSetup (P, " + portText + ")"), "= 1.0\n");
    ASSERT_TRUE (VSimulatedProtocolDevice::VsendDatagram (port, "d"));
    EXPECT_TRUE (VwaitUntil ([&] { return netCall (*processor, "return #got").startsWith ("= 1"); }));
    // The handle is a float, so joining it to the text gives 1.0 and not 1.
    EXPECT_EQ (netCall (*processor, "return table.concat (got, ' ')"), "= \"1.0:d\"\n");
}

TEST_F (VLuaScriptNetworkTest, RestartAndUnregisterFreeThePortsAndTheHandles)
{
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());

    // Both servers on ports of their own, a client that sent, and a datagram to the
    // script's own server (which may be reported right after the results).
    const auto openEverything = [&] (VLuaDeviceDriverProcessor& processor, int& tcpPort, int& udpPort)
    {
        // The ports go back through references because the assertions return without a value and
        // so need a void function.
        tcpPort = openTcpServer (processor);
        udpPort = openUdpServer (processor);
        ASSERT_GT (tcpPort, 0) << processor.VgetConsoleText();
        ASSERT_GT (udpPort, 0);
        // Sending makes the client connect and brings the processor's UDP client to life, so there
        // is an object of each kind to release.
        ASSERT_TRUE (netCall (processor, "return VTCPClientSetup (P, '127.0.0.1', " + juce::String (device.VgetPort())
                                             + ", 0), VTCPClientSendMessage (P, 1, 'x'), VUDPClientSendMessage (P, '127.0.0.1', "
                                             + juce::String (udpPort) + ", 0, 'x')")
                         .startsWith ("= 1.0,true,true\n"));
    };

    // Restart of a processor.
    {
        auto processor = makeNetworkProcessor();
        int tcpPort = 0, udpPort = 0;
        // Without this wrapper a failed assertion in the lambda would not stop the test.
        ASSERT_NO_FATAL_FAILURE (openEverything (*processor, tcpPort, udpPort));
        VLoopbackTcpPeer peer (tcpPort);
        ASSERT_TRUE (consoleGets (*processor, "created 1.0 1.0"));
        EXPECT_FALSE (VLoopbackPorts::VcanBindTcp (tcpPort));
        EXPECT_FALSE (VLoopbackPorts::VcanBindUdp (udpPort));

        processor->VrestartWithScript (VevaluatingDriverScript (networkCallbacks));
        // The ports are tried once, without waiting: the restart must have released both sockets
        // before it returns. The device notices the dropped connection in its own time and is
        // waited for.
        EXPECT_TRUE (VLoopbackPorts::VcanBindTcp (tcpPort));
        EXPECT_TRUE (VLoopbackPorts::VcanBindUdp (udpPort));
        EXPECT_TRUE (VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetOpenConnectionCount() == 0; }, 5000));
        EXPECT_FALSE (processor->VhasUDPClient());
        // A result above 0 means that handle 1 was given out, so the counting began anew.
        EXPECT_GT (openTcpServer (*processor), 0);
    }

    // Removal from the manager.
    VLuaDeviceDriverManager manager;
    juce::String error;
    ASSERT_TRUE (manager.VregisterProcessor ("127.0.0.9", VmakeLuaDriver (VevaluatingDriverScript (networkCallbacks)),
                                             nullptr, error));
    // The pointer is still used after the removal, to read the counts, so it has to keep the
    // processor alive on its own.
    auto processor = manager.VgetProcessor ("127.0.0.9");
    processor->VsetNetworkTimings (shortNetworkTimings());
    int tcpPort = 0, udpPort = 0;
    ASSERT_NO_FATAL_FAILURE (openEverything (*processor, tcpPort, udpPort));
    ASSERT_TRUE (manager.VunregisterProcessor ("127.0.0.9", error));
    EXPECT_TRUE (VLoopbackPorts::VcanBindTcp (tcpPort));
    EXPECT_TRUE (VLoopbackPorts::VcanBindUdp (udpPort));
    // Counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ (processor->VgetTCPServerCount() + processor->VgetTCPClientCount() + processor->VgetUDPServerCount(), 0);
}
