#include "VNetTestSupport.h"

#include "net/VTCPClient.h"
#include "peers/VSimulatedProtocolDevice.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Device = VSimulatedProtocolDevice;
using VTCPClientTest = VNetworkTest;

/** A simulated peer cutting requests at '\n' and a started client with short waits. */
struct PlainClientRig
{
    PlainClientRig()
    {
        timings.connectTimeoutMs = 1000;
        timings.writeWaitMs = 300;
        timings.replyLimitMs = 300;
        timings.clock = clock;
        device.Vlisten();
        client = std::make_unique<VTCPClient> (timings);
        client->VstartClient();
    }

    ~PlainClientRig()
    {
        client->VcloseAllConnections();
        client->VstopClient();
    }

    int request (const std::string& message, std::string& reply, int replyLength, bool flush = false,
                 bool terminatorMode = false, uint8_t terminator = 0)
    {
        std::vector<char> buffer ((size_t) juce::jmax (1, replyLength));
        const int result = client->VsendMessageAndGetReply ("127.0.0.1", device.VgetPort(), true, message.data(),
                                                            (int) message.size(), buffer.data(), replyLength, flush,
                                                            terminatorMode, terminator);
        reply = result > 0 ? std::string (buffer.data(), (size_t) result) : std::string();
        return result;
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            client->VnetworkTimerCallback();
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    VTCPClientTimings timings;
    Device device { "127.0.0.1", '\n' };
    std::unique_ptr<VTCPClient> client;
};

/** A loopback port with nobody listening. */
int VclosedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const int port = socket.getBoundPort();
    socket.close();
    return port;
}
} // namespace

TEST_F (VTCPClientTest, RepliesOfExactLengthOrTerminatorShareOneConnection)
{
    PlainClientRig rig;
    rig.device.VsetReply ("get\n", "0123456789");
    rig.device.VsetReply ("term\n", "ab\r");

    std::string reply;
    EXPECT_EQ (rig.request ("get\n", reply, 10), 10);
    EXPECT_EQ (reply, "0123456789");
    // The terminator ends the reply before the buffer is full.
    EXPECT_EQ (rig.request ("term\n", reply, 100, false, true, '\r'), 3);
    EXPECT_EQ (reply, "ab\r");
    // A reply length of 0 reads nothing.
    EXPECT_EQ (rig.request ("none\n", reply, 0), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);
    // A zero-length send succeeds at once.
    EXPECT_TRUE (rig.client->VsendMessage ("127.0.0.1", rig.device.VgetPort(), true, "", 0));
}

TEST_F (VTCPClientTest, ShortReplyTimesOutWithItsCountAndClosesTheConnection)
{
    PlainClientRig rig;
    rig.device.VsetReply ("get\n", std::string (25, 'x'));
    std::string reply;
    // Once the 25 bytes wait at the client, the clock moves past the reply limit.
    std::atomic<int> result { 0 };
    std::atomic<bool> done { false };
    std::thread caller ([&] {
        result = rig.request ("get\n", reply, 26);
        done = true;
    });
    EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VgetDeliveredAnswerCount() == 1; }));
    while (! done.load())
    {
        rig.clock->Vadvance (rig.timings.replyLimitMs);
        juce::Thread::sleep (2);
    }
    caller.join();
    EXPECT_EQ (result.load(), 25);
    EXPECT_EQ (VcountInLog ("VTCPClientConnection->VsendMessageAndGetReply: Timeout on waiting for remote reply. Only 25 bytes read"), 1);
    rig.ticks (1);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);

    // The next request connects anew.
    rig.device.VsetReply ("get\n", std::string (26, 'y'));
    EXPECT_EQ (rig.request ("get\n", reply, 26), 26);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
}

TEST_F (VTCPClientTest, StaleInputIsFlushedBeforeARequest)
{
    PlainClientRig rig;
    rig.device.VsetReply ("a\n", "A");
    std::string reply;
    ASSERT_EQ (rig.request ("a\n", reply, 1), 1);

    rig.device.Vsend (std::string (250, 's'));
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VisQueueEmpty(); }, 2000));
    juce::Thread::sleep (100);
    rig.device.VsetReply ("b\n", "0123");
    EXPECT_EQ (rig.request ("b\n", reply, 4, true), 4);
    EXPECT_EQ (reply, "0123");
}

TEST_F (VTCPClientTest, FailedConnectRefusesTheAddressFor29Ticks)
{
    PlainClientRig rig;
    const int port = VclosedPort();
    char reply[4];
    EXPECT_EQ (rig.client->VsendMessageAndGetReply ("127.0.0.1", port, true, "x", 1, reply, 4, false, false, 0), -1);
    EXPECT_EQ (VcountInLog ("VTCPClient->VsendMessageAndGetReply: Failed to get connection! Aborted!"), 1);
    EXPECT_EQ (VcountInLog ("VTCPClientConnection->VTCPClientConnection: Cannot form connection to remore host 127.0.0.1:"
                            + juce::String (port)), 1);

    rig.ticks (29);
    EXPECT_TRUE (rig.client->VisAddressRefused ("127.0.0.1", port));
    EXPECT_FALSE (rig.client->VsendMessage ("127.0.0.1", port, true, "x", 1));
    // Refused without a new connect attempt.
    EXPECT_EQ (VcountInLog ("Cannot form connection to remore host"), 1);
    rig.ticks (1);
    EXPECT_FALSE (rig.client->VisAddressRefused ("127.0.0.1", port));
}

TEST_F (VTCPClientTest, IdleConnectionsCloseAfterTheTimeout)
{
    struct Case { int timeoutMs; bool closeAllowed; int ticksOpen; };
    for (const auto& c : { Case { 2000, true, 2 }, Case { 100, true, 0 }, Case { -1, true, 0 }, Case { 2000, false, 10 } })
    {
        SCOPED_TRACE (c.timeoutMs);
        PlainClientRig rig;
        rig.client->VsetIdleTimeout (c.timeoutMs);
        ASSERT_TRUE (rig.client->VsendMessage ("127.0.0.1", rig.device.VgetPort(), c.closeAllowed, "a\n", 2));
        rig.ticks (c.ticksOpen);
        EXPECT_EQ (rig.client->VgetConnectionCount(), 1);
        if (! c.closeAllowed)
            continue;
        rig.ticks (1);
        EXPECT_EQ (rig.client->VgetConnectionCount(), 0);
        EXPECT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 2000));
    }
}

TEST_F (VTCPClientTest, PeerThatStopsReadingGetsOnlyAPrefixPerStream)
{
    PlainClientRig rig;
    rig.device.VsetReadLimit (1000);
    std::string message (16 * 1024 * 1024, '\0');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = (char) ('a' + (i * 7) % 26);

    std::string reply;
    EXPECT_EQ (rig.request (message, reply, 4), -1);
    EXPECT_EQ (VcountInLog ("VTCPClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!"), 1);

    ASSERT_GE (rig.device.VgetAcceptedCount(), 1);
    for (int n = 1; n <= rig.device.VgetAcceptedCount(); ++n)
    {
        const auto received = rig.device.VgetReceived (n);
        EXPECT_LE (received.size(), 1000u);
        EXPECT_EQ (received, message.substr (0, received.size())) << "connection " << n;
    }
}

TEST_F (VTCPClientTest, StopWaitsForTheUserAndThenRefuses)
{
    PlainClientRig rig;
    auto* connection = rig.client->vgetConnection ("127.0.0.1", rig.device.VgetPort(), true);
    ASSERT_NE (connection, nullptr);

    std::atomic<bool> stopped { false };
    std::thread stopper ([&] { rig.client->VstopClient(); stopped = true; });
    juce::Thread::sleep (100);
    EXPECT_FALSE (stopped.load());
    rig.ticks (5); // a connection in use is never closed by the tick
    EXPECT_TRUE (connection->VisActive());
    rig.client->vreleaseConnection (connection);
    stopper.join();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);

    EXPECT_EQ (rig.client->vgetConnection ("127.0.0.1", rig.device.VgetPort(), true), nullptr);
    EXPECT_EQ (VcountInLog ("VTCPClient->vgetConnection: TCP client service NOT running or exiting!"), 1);
}

TEST_F (VTCPClientTest, ConnectionCheck)
{
    Device device;
    ASSERT_TRUE (device.Vlisten());
    EXPECT_TRUE (VTCPClient::VcheckTCPConnection ("127.0.0.1", device.VgetPort()));
    EXPECT_FALSE (VTCPClient::VcheckTCPConnection ("127.0.0.1", VclosedPort()));
    EXPECT_FALSE (VTCPClient::VcheckTCPConnection ("127.0.0.1", 0));
}

TEST_F (VTCPClientTest, AnInactiveConnectionFailsARequestThatExpectsNoReply)
{
    // A write that expects no reply succeeds with 0 bytes read; on a connection given
    // up meanwhile nothing is sent at all, which must not look the same.
    PlainClientRig rig;
    VTCPClientConnection connection ("127.0.0.1", rig.device.VgetPort(), rig.timings);
    ASSERT_TRUE (connection.VisActive());
    EXPECT_EQ (connection.VsendMessageAndGetReply ("a\n", 2, nullptr, 0, false, false, 0), 0);
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetReceived (1) == "a\n"; }, 2000));

    for (bool closeSocket : { false, true })
    {
        SCOPED_TRACE ((int) closeSocket);
        VTCPClientConnection given ("127.0.0.1", rig.device.VgetPort(), rig.timings);
        ASSERT_TRUE (given.VisActive());
        if (closeSocket)
            given.vinactivateConnection();
        else
            given.VmarkInactive();
        EXPECT_EQ (given.VsendMessageAndGetReply ("b\n", 2, nullptr, 0, false, false, 0), -1);
    }
    EXPECT_EQ (VcountInLog ("VTCPClientConnection->VsendMessageAndGetReply: Connective already inactive. Waiting for cleanup"), 2);
}

TEST_F (VTCPClientTest, AThreadAskedToStopGivesUpItsWaitForAReply)
{
    // A silent peer and a reply limit far beyond any test: only the stop request can
    // end the wait, and the connection, with a reply perhaps still on its way, is given up.
    VTCPClientTimings timings;
    timings.connectTimeoutMs = 1000;
    timings.replyLimitMs = 600000;
    Device device ("127.0.0.1", '\n');
    ASSERT_TRUE (device.Vlisten());
    VTCPClient client (timings);
    client.VstartClient();

    struct Requester : juce::Thread
    {
        Requester (VTCPClient& c, int p) : juce::Thread ("silent request"), client (c), port (p) {}
        void run() override
        {
            char reply[8] {};
            result = client.VsendMessageAndGetReply ("127.0.0.1", port, true, "get\n", 4, reply, 8, false, false, 0);
        }
        VTCPClient& client;
        const int port;
        std::atomic<int> result { -2 };
    } requester (client, device.VgetPort());

    requester.startThread();
    ASSERT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 1; }));
    requester.signalThreadShouldExit();
    ASSERT_TRUE (requester.waitForThreadToExit (10000));
    EXPECT_EQ (requester.result.load(), 0);
    EXPECT_EQ (VcountInLog ("VTCPClientConnection->VsendMessageAndGetReply: Stopped while waiting for remote reply. Only 0 bytes read"), 1);
    client.VnetworkTimerCallback();
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    client.VstopClient();
}

//==============================================================================
// Connects run without the client lock. A connect to a listener whose queue is full
// waits until its time-out, here far beyond any test: only what the client does
// meanwhile, or its stop, can end it.

namespace
{
/** A client whose connects and replies wait "for ever" (only a stop ends them). */
VTCPClientTimings hangingTimings()
{
    VTCPClientTimings timings;
    timings.connectTimeoutMs = 600000;
    timings.replyLimitMs = 600000;
    timings.clock = std::make_shared<VManualClock>();
    return timings;
}

/** A request on its own thread, its result kept. */
struct PlainRequest
{
    PlainRequest (VTCPClient& client, int port, const std::string& message, int replyLength)
        : thread ([this, &client, port, message, replyLength]
                  {
                      std::vector<char> reply ((size_t) juce::jmax (1, replyLength));
                      result = client.VsendMessageAndGetReply ("127.0.0.1", port, true, message.data(),
                                                               (int) message.size(), reply.data(), replyLength,
                                                               false, false, 0);
                      returned = true;
                  })
    {
    }
    ~PlainRequest() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> result { -2 };
    std::atomic<bool> returned { false };
    std::thread thread;
};

/** Accepts one connection the listener holds (waiting for it), or -1. */
int acceptOne (int listener)
{
    pollfd entry { listener, POLLIN, 0 };
    if (! VwaitUntil ([&] { return ::poll (&entry, 1, 0) == 1; }))
        return -1;
    return ::accept (listener, nullptr, nullptr);
}
} // namespace

TEST_F (VTCPClientTest, AConnectThatHangsHoldsNeitherOtherAddressesNorTheTickAndTheStopEndsIt)
{
    VUnansweringListener silent;
    ASSERT_TRUE (silent.ok);
    Device device ("127.0.0.1", '\n');
    ASSERT_TRUE (device.Vlisten());
    device.VsetReply ("get\n", "0123");
    VTCPClient client (hangingTimings());
    client.VstartClient();

    PlainRequest hanging (client, silent.port, "get\n", 4);
    ASSERT_TRUE (VwaitUntil ([&] { return client.VgetConnectingCount() == 1; }));
    // A second caller for the same address waits for that connect rather than the lock.
    PlainRequest sameAddress (client, silent.port, "get\n", 4);
    ASSERT_TRUE (VwaitUntil ([&] { return client.VgetWaitingForConnectCount() == 1; }));

    // Meanwhile a caller for another address, and the tick, each get through.
    std::atomic<int> completed { 0 };
    std::thread others ([&]
                        {
                            char reply[4];
                            if (client.VsendMessageAndGetReply ("127.0.0.1", device.VgetPort(), true, "get\n", 4, reply,
                                                                4, false, false, 0) == 4)
                                ++completed;
                            client.VnetworkTimerCallback();
                            ++completed;
                        });
    EXPECT_TRUE (VwaitUntil ([&] { return completed.load() == 2; }));
    EXPECT_EQ (client.VgetConnectingCount(), 1);
    EXPECT_FALSE (hanging.returned.load());

    // An exchange whose reply never comes.
    PlainRequest silentReply (client, device.VgetPort(), "hold\n", 4);
    ASSERT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 2; }));

    // The stop ends the connect and the reply wait, which nothing else would end, and
    // returns once their callers have left.
    client.VstopClient();
    for (auto* request : { &hanging, &sameAddress, &silentReply })
        request->join();
    EXPECT_EQ (hanging.result.load(), -1);
    EXPECT_EQ (sameAddress.result.load(), -1);
    EXPECT_EQ (silentReply.result.load(), 0);
    EXPECT_EQ (client.VgetConnectingCount(), 0);
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    // A connect the stop ended is no refusal of the address.
    EXPECT_FALSE (client.VisAddressRefused ("127.0.0.1", silent.port));
    others.join();
}

TEST_F (VTCPClientTest, TwoCallersForOneNewAddressShareOneConnect)
{
    VUnansweringListener slow;
    ASSERT_TRUE (slow.ok);
    VTCPClient client (hangingTimings());
    client.VstartClient();

    std::atomic<VTCPClientConnection*> got[2] { { nullptr }, { nullptr } };
    std::thread first ([&] { got[0] = client.vgetConnection ("127.0.0.1", slow.port, true); });
    ASSERT_TRUE (VwaitUntil ([&] { return client.VgetConnectingCount() == 1; }));
    std::thread second ([&] { got[1] = client.vgetConnection ("127.0.0.1", slow.port, true); });
    ASSERT_TRUE (VwaitUntil ([&] { return client.VgetWaitingForConnectCount() == 1; }));
    EXPECT_EQ (client.VgetConnectingCount(), 1);

    // Room in the listener's queue lets the connect in progress complete.
    const int filler = acceptOne (slow.listener);
    ASSERT_GE (filler, 0);
    first.join();
    second.join();
    ASSERT_NE (got[0].load(), nullptr);
    EXPECT_EQ (got[0].load(), got[1].load());
    EXPECT_EQ (got[0].load()->VgetUserCount(), 2);
    EXPECT_EQ (client.VgetConnectionCount(), 1);

    // The connection the listener took is the client's.
    const int accepted = acceptOne (slow.listener);
    EXPECT_GE (accepted, 0);

    client.vreleaseConnection (got[0]);
    client.vreleaseConnection (got[1]);
    client.VstopClient();
    ::close (filler);
    if (accepted >= 0)
        ::close (accepted);
}
