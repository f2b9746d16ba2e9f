/*
 * Exercises the UDP client over real loopback sockets, so the checks cover what arrives as well as
 * what the client reports. A bound Receiver supplies a free port, the client is started and sends
 * to it, and collect() returns the payloads for comparison. Connection counts show when a send
 * reuses or opens a connection and when a timer tick drops one, while log counts show at which
 * stage a send was refused. The broadcast fan-out is checked as a plain calculation, with no
 * sockets.
 */
#include "VNetTestSupport.h"

#include "core/VNetworkCaptureState.h"
#include "net/VSocketUtil.h"
#include "net/VUDPClient.h"

#include <gtest/gtest.h>

namespace
{
using VUDPClientTest = VNetworkTest;

/** A loopback receiver on a free port. */
struct Receiver
{
    // Keeps the bind result in a field because ASSERT_TRUE cannot be used in a constructor; tests
    // assert it themselves.
    explicit Receiver (const char* address = "127.0.0.1") { bound = socket.bindToPort (0, address); }

    /** Datagrams that arrive within the time. */
    std::vector<std::string> collect (size_t wanted, int timeoutMs = 1000)
    {
        // May hold fewer than wanted when time runs out, so callers must compare the result. It
        // also stops at the wanted number and does not show that nothing more would come.
        std::vector<std::string> result;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (result.size() < wanted && juce::Time::getMillisecondCounter() < end)
        {
            // Waits in slices of 20 ms so that the deadline is checked again even when nothing
            // arrives.
            if (socket.waitUntilReady (true, 20) != 1)
                continue;
            char buffer[4096];
            // One read takes one datagram, so message boundaries survive as separate entries.
            const int length = socket.read (buffer, sizeof (buffer), false);
            if (length > 0)
                result.emplace_back (buffer, (size_t) length);
        }
        return result;
    }

    int port() const { return socket.getBoundPort(); }

    juce::DatagramSocket socket;
    bool bound = false;
};
} // namespace

TEST_F (VUDPClientTest, OneConnectionPerDestinationInterfaceAndPorts)
{
    Receiver receiver;
    ASSERT_TRUE (receiver.bound);
    VUDPClient client;
    client.VstartClient();

    EXPECT_TRUE (client.VsendMessage ("127.0.0.1", receiver.port(), "one", 3));
    EXPECT_TRUE (client.VsendMessage ("127.0.0.1", receiver.port(), "two", 3));
    EXPECT_EQ (client.VgetConnectionCount(), 1);
    // Naming an interface makes a new key even for the same destination and port: one connection
    // from the plain sends plus one for each of the two interfaces gives 3.
    EXPECT_TRUE (client.VsendMessageToInterface ("127.0.0.1", "127.0.0.1", receiver.port(), "three", 5));
    EXPECT_TRUE (client.VsendMessageToInterface ("127.0.0.1", "127.0.0.2", receiver.port(), "four", 4));
    EXPECT_EQ (client.VgetConnectionCount(), 3);
    EXPECT_EQ (receiver.collect (4), (std::vector<std::string> { "one", "two", "three", "four" }));

    client.VstopClient();
    EXPECT_EQ (client.VgetConnectionCount(), 0);
}

TEST_F (VUDPClientTest, BroadcastGoesOutOncePerInterface)
{
    Receiver receiver;
    ASSERT_TRUE (receiver.bound);
    VUDPClient client;
    // Sends the broadcast to loopback, where the receiver is bound and can see it.
    client.VsetBroadcastOverride ("127.0.0.1");
    client.VstartClient();

    // The interface text doubles as the payload; both strings are 9 characters long, which is the
    // length passed.
    for (auto* interface : { "127.0.0.1", "127.0.0.2" })
        EXPECT_TRUE (client.VsendMessageToInterface (VSocketUtil::limitedBroadcastAddress, interface, receiver.port(), interface, 9));
    EXPECT_EQ (client.VgetConnectionCount(), 2);
    EXPECT_EQ (receiver.collect (2).size(), 2u);
    client.VstopClient();

    // Without an override, loopback carries it to the interface itself.
    EXPECT_EQ (VSocketUtil::VgetDirectedBroadcastAddress ("127.0.0.3"), "127.0.0.3");
    EXPECT_EQ (VSocketUtil::VgetDirectedBroadcastAddress (""), "255.255.255.255");
}

// A limited broadcast from a socket bound to no address goes where the routing table
// sends it; every other link gets its own directed broadcast, once.
TEST (VSocketUtilBroadcast, EachLinkTheRoutingTableDoesNotCarryGetsItsDirectedBroadcastOnce)
{
    using VSocketUtil::BroadcastInterface;
    // Addresses are numbers with the first octet highest: 0xC0A80114 is C0.A8.01.14, or
    // 192.168.1.20. The second number is the directed broadcast of that subnet.
    const std::vector<BroadcastInterface> links {
        { "eth0", 0xC0A80114, 0xC0A801FF },     // 192.168.1.20/24
        { "eth0", 0xC0A80214, 0xC0A802FF },     // a second address on the same link, 192.168.2.20/24
        { "eth1", 0x0A630801, 0x0A6308FF },     // 10.99.8.1/24
        { "eth2", 0x0A630902, 0x0A6309FF },     // 10.99.9.2/24
        { "eth3", 0x0A630903, 0x0A6309FF },     // the same subnet again on another link
    };
    struct Case
    {
        const char* name;
        // The local address the routing table would send from, matched against the links; 0 stands
        // for no route.
        uint32_t routedSource;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "no default route: every link", 0,
          { "192.168.1.255", "192.168.2.255", "10.99.8.255", "10.99.9.255" } },
        { "default route by eth0: none of eth0's addresses", 0xC0A80114, { "10.99.8.255", "10.99.9.255" } },
        { "default route by eth1", 0x0A630801, { "192.168.1.255", "192.168.2.255", "10.99.9.255" } },
        { "a route by a link that cannot broadcast (a tunnel)", 0x0AFF0001,
          { "192.168.1.255", "192.168.2.255", "10.99.8.255", "10.99.9.255" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VSocketUtil::VgetBroadcastFanOut (links, c.routedSource), c.expected) << c.name;
    EXPECT_TRUE (VSocketUtil::VgetBroadcastFanOut ({}, 0).isEmpty());
}

TEST_F (VUDPClientTest, IdleConnectionClosesOnTheThirdTick)
{
    Receiver receiver;
    VUDPClient client;
    client.VstartClient();
    ASSERT_TRUE (client.VsendMessage ("127.0.0.1", receiver.port(), "x", 1));

    // Ticks are called by hand, so the idle count is exact and no real time has to pass.
    client.VnetworkTimerCallback();
    client.VnetworkTimerCallback();
    EXPECT_EQ (client.VgetConnectionCount(), 1);
    client.VnetworkTimerCallback();
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    client.VstopClient();
}

TEST_F (VUDPClientTest, RefusalsAndFailures)
{
    Receiver receiver;
    VUDPClient client;
    // Sending before VstartClient is refused at the connection lookup, and both the lookup and the
    // send log it.
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", receiver.port(), "x", 1));
    EXPECT_EQ (VcountInLog ("VUDPClient->vgetConnection: UDP client service NOT running or exiting!"), 1);
    EXPECT_EQ (VcountInLog ("VUDPClient->VsendMessage: Failed to get connection! Aborted!"), 1);

    client.VstartClient();
    // One byte over the limit of 2048.
    const std::string oversized (2049, 'o');
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", receiver.port(), oversized.data(), 2049));
    EXPECT_EQ (VcountInLog ("VUDPClientConnection->VsendMessage: Message size \"2049\" exceed system maximum of \"2048\""), 1);
    // The size refusal leaves the connection usable. Receiving "still" first also shows that no
    // part of the oversized message went out.
    EXPECT_TRUE (client.VsendMessage ("127.0.0.1", receiver.port(), "still", 5));
    EXPECT_EQ (receiver.collect (1), (std::vector<std::string> { "still" }));

    // A failed write inactivates the connection; its key is refused until the tick removes it.
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", 0, "x", 1));
    EXPECT_EQ (VcountInLog ("VUDPClientConnection->VsendMessage: Error sending to UDP port 127.0.0.1:0 to interface : !! Inactivating the connection."), 1);
    // This refusal comes from the lookup, not from another write, so the count of failed lookups
    // rises from 1 to 2.
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", 0, "x", 1));
    EXPECT_EQ (VcountInLog ("VUDPClient->VsendMessage: Failed to get connection! Aborted!"), 2);
    client.VnetworkTimerCallback();
    // The tick removes only the inactivated connection; the one to the receiver has been idle for
    // a single tick and stays.
    EXPECT_EQ (client.VgetConnectionCount(), 1);

    // A bind failure: a local port that is not a port.
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", receiver.port(), 70000, "x", 1));
    EXPECT_EQ (VcountInLog ("VUDPClientConnection::VUDPClientConnection: Error binding to local port : 70000"), 1);
    client.VstopClient();
}

TEST_F (VUDPClientTest, SentDatagramsReachTheCaptureFile)
{
    Receiver receiver;
    ASSERT_TRUE (receiver.bound);
    VUDPClient client;
    client.VstartClient();

    // The capture state is reached through a shared instance, so the test must stop what it
    // starts.
    auto& capture = VNetworkCaptureState::get();
    const auto file = configRoot().getChildFile ("capture.txt");
    ASSERT_TRUE (capture.VstartCapture (file));
    EXPECT_TRUE (client.VsendMessage ("127.0.0.1", receiver.port(), "\x01\x02", 2));
    capture.VstopCapture();
    client.VstopClient();

    const auto text = file.loadFileAsString();
    // The port is padded on the left to six characters; 54321, for example, gets one leading
    // space.
    EXPECT_TRUE (text.startsWith ("->[       1]Send       127.0.0.1:" + juce::String (receiver.port()).paddedLeft (' ', 6) + " [         2] "))
        << text;
    EXPECT_TRUE (text.contains ("01 02 ")) << text;
}
