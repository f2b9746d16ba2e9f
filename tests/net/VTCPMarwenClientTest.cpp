#include "VNetTestSupport.h"

#include "net/VMarwenNumericMessage.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VTCPMarwenClient.h"
#include "net/VTCPMarwenClientConnection.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

namespace
{
using MarwenDevice = VSimulatedMarwenDevice;
using VTCPMarwenClientTest = VNetworkTest;

const std::string busyReply = MarwenDevice::Vframe ("Error", "/Int/Error:10");

struct ProtocolListener : VMarwenProtocolListener
{
    void VmarwenMessageHandler (juce::int64 deviceID, const juce::String&, int, const juce::MemoryBlock& block, int length) override
    {
        const juce::ScopedLock sl (lock);
        ids.push_back (deviceID);
        messages.emplace_back (static_cast<const char*> (block.getData()), (size_t) length);
    }
    int count (const std::string& word) const
    {
        const juce::ScopedLock sl (lock);
        return (int) std::count_if (messages.begin(), messages.end(), [&] (auto& m) { return MarwenDevice::VgetWord (m) == word; });
    }
    mutable juce::CriticalSection lock;
    std::vector<juce::int64> ids;
    std::vector<std::string> messages;
};

/** A message handed to the write a few bytes at a time, as a file piece stuffed on its
    way out is. */
struct ChunkedSource : VTCPClientSocket::Source
{
    ChunkedSource (const std::string& bytes, size_t chunkSize) : message (bytes), chunk (chunkSize) {}
    void Vrewind() override    { at = 0; }
    bool VnextChunk (const uint8_t*& bytes, int& length) override
    {
        if (at >= message.size())
            return false;
        bytes = reinterpret_cast<const uint8_t*> (message.data()) + at;
        length = (int) std::min (chunk, message.size() - at);
        at += (size_t) length;
        return true;
    }
    int VgetTotalLength() override    { return (int) message.size(); }

    const std::string message;
    const size_t chunk;
    size_t at = 0;
};

/** A simulated device and a started client with short waits and a hand-moved clock. */
struct Rig
{
    explicit Rig (bool async = false, bool listen = true, bool withKeepAlive = true, int maximumMessageSize = 32 * 1024 * 1024)
    {
        timings.clock = clock;
        timings.connectTimeoutMs = 1000;
        timings.writeWaitMs = 1000;
        timings.replyIdleLimitMs = 400;
        timings.periodicReplyIdleMs = 300;
        timings.maximumMessageSize = maximumMessageSize;
        device.VsetClock (clock.get());
        device.VsetResponse ("Get", { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:1"), 0, 0 });
        if (listen)
            device.Vlisten();
        else
            device.Vbind();

        keepAlive.VinitializeMessage (VMarwenMessage::commandKeepAlive);
        const auto* periodic = keepAlive.VgetMessageBuffer (periodicLength);
        client = std::make_unique<VTCPMarwenClient> (timings);
        client->VaddListener (&listener);
        client->VstartClient (async, withKeepAlive ? periodic : nullptr, withKeepAlive ? periodicLength : 0);
    }

    ~Rig()
    {
        client->VinactivateAllConnections();
        client->VstopClient();
    }

    /** One exchange; with `chunkSize` the request goes as a source of chunks that size. */
    int request (juce::int64 id, const std::string& message, std::string& reply, size_t chunkSize = 0)
    {
        juce::MemoryBlock block;
        int length = 0;
        ChunkedSource chunked (message, chunkSize);
        const int result = chunkSize > 0
                               ? client->VsendMessageAndGetReply (id, "127.0.0.1", device.VgetPort(), chunked, block, length)
                               : client->VsendMessageAndGetReply (id, "127.0.0.1", device.VgetPort(), message.data(),
                                                                  (int) message.size(), block, length);
        reply = result > 0 ? std::string (static_cast<const char*> (block.getData()), (size_t) result) : std::string();
        return result;
    }

    std::string get() const { return MarwenDevice::Vframe ("Get", "/Sys/Ip:"); }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    MarwenDevice device;
    VTCPMarwenTimings timings;
    VMarwenNumericMessage keepAlive;
    int periodicLength = 0;
    ProtocolListener listener;
    std::unique_ptr<VTCPMarwenClient> client;
};

/** A request that can end only by its idle limit: once the device holds the `gets`-th
    "Get", the clock moves past the limit until the request returns. Bytes the device
    sends are read first whenever they come, so the outcome does not hang on the
    machine's speed. */
int requestUntilIdledOut (Rig& rig, std::string& reply, int gets = 1, size_t chunkSize = 0)
{
    std::atomic<bool> done { false };
    int result = 0;
    std::thread caller ([&] {
        result = rig.request (42, rig.get(), reply, chunkSize);
        done = true;
    });
    EXPECT_TRUE (VwaitUntil ([&] { return done.load() || rig.device.VcountReceived ("Get") >= gets; }));
    for (int moves = 0; ! done.load() && moves < 100000; ++moves)
    {
        rig.clock->Vadvance (rig.timings.replyIdleLimitMs);
        juce::Thread::sleep (2);
    }
    caller.join();
    return result;
}
} // namespace

TEST_F (VTCPMarwenClientTest, OneSocketPerDeviceAndKeepAliveEveryFiveSeconds)
{
    Rig rig;
    std::string reply;
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:1"));
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);

    // The thread sends KeepAlive as soon as the connection starts...
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("KeepAlive") == 1; }));
    // ...and again only once 5000 ms have passed.
    rig.clock->Vadvance (5000);
    juce::Thread::sleep (100);
    EXPECT_EQ (rig.device.VcountReceived ("KeepAlive"), 1);
    rig.clock->Vadvance (1);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("KeepAlive") == 2; }));
    rig.clock->Vadvance (5001);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("KeepAlive") == 3; }));

    juce::int64 last = -1;
    for (auto& message : rig.device.VgetReceived())
    {
        if (MarwenDevice::VgetWord (message.bytes) != "KeepAlive")
            continue;
        EXPECT_EQ (message.bytes, "\x1bKeepAlive \r");
        if (last >= 0)
        {
            EXPECT_GT (message.clockTime - last, 5000);
        }
        last = message.clockTime;
    }
    // On a request connection the device's answers to KeepAlive go to the listeners.
    EXPECT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Ok") == 3; }));

    // Another device ID at the same address is another device.
    EXPECT_GT (rig.request (43, rig.get(), reply), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 2);
    EXPECT_TRUE (rig.client->VhasConnection (43, "127.0.0.1", rig.device.VgetPort()));

    // The system shows each connection's thread by a name that fits its 15 bytes (a
    // longer one would be refused, and the thread shown by the process's name).
    const auto shown = juce::String (VTCPMarwenClientConnection::systemThreadNamePrefix) + juce::String (rig.device.VgetPort());
    EXPECT_TRUE (VwaitUntil ([&] { return VcountThreadsNamed (shown) == 2; })) << shown;
}

TEST_F (VTCPMarwenClientTest, BusyReplyIsRepeatedOnceAfterFiveSeconds)
{
    const auto busy = MarwenDevice::Response { MarwenDevice::Action::reply, busyReply, 0, 0 };
    const auto notBusy = MarwenDevice::Response { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Error", "/Int/Error:11"), 0, 0 };
    const auto silent = MarwenDevice::Response { MarwenDevice::Action::silent, {}, 0, 0 };
    const auto fine = MarwenDevice::Vframe ("Ok", "/Sys/Ip:1");

    struct Case
    {
        std::vector<MarwenDevice::Response> answers;
        int result;          // > 0: the reply below; -1: failure
        std::string reply;
        int requests;
        int sleptMs;
    };
    const Case cases[] = {
        { { busy }, 1, fine, 2, 5000 },
        { { notBusy }, 1, notBusy.bytes, 1, 0 },
        { { busy, busy }, 1, busyReply, 2, 5000 },
        { { busy, silent }, -1, "", 2, 5000 },
        { { { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Error", "/Int/Error:"), 0, 0 } }, 1, MarwenDevice::Vframe ("Error", "/Int/Error:"), 1, 0 },
        { { { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Error", "/Int/TcpTest:10"), 0, 0 } }, 1, MarwenDevice::Vframe ("Error", "/Int/TcpTest:10"), 1, 0 },
    };
    // The request whole, and given a few bytes at a time: a repeat sends it again whole.
    for (const size_t chunkSize : { (size_t) 0, (size_t) 3 })
    for (auto& c : cases)
    {
        SCOPED_TRACE ((int) chunkSize);
        Rig rig;
        for (auto& answer : c.answers)
            rig.device.VqueueResponse ("Get", answer);

        std::string reply;
        const int result = c.result > 0 ? rig.request (42, rig.get(), reply, chunkSize)
                                        : requestUntilIdledOut (rig, reply, c.requests, chunkSize);
        EXPECT_EQ (result > 0 ? 1 : -1, c.result) << c.answers.size();
        EXPECT_EQ (reply, c.reply);
        EXPECT_EQ (rig.device.VcountReceived ("Get"), c.requests);
        EXPECT_EQ (rig.clock->VgetSleptMs(), c.sleptMs);

        const auto received = rig.device.VgetReceived();
        std::vector<MarwenDevice::Received> gets;
        for (auto& message : received)
            if (MarwenDevice::VgetWord (message.bytes) == "Get")
                gets.push_back (message);
        ASSERT_FALSE (gets.empty());
        EXPECT_EQ (gets[0].bytes, rig.get());
        if (gets.size() == 2)
        {
            EXPECT_EQ (gets[0].bytes, gets[1].bytes);
            EXPECT_GE (gets[1].clockTime - gets[0].clockTime, 5000);
        }
    }
    EXPECT_EQ (VcountInLog ("VTCPMarwenClient->VsendMessageAndGetReply: Detect device busy and temperory not accepting command. IP:127.0.0.1:"), 6);
}

TEST_F (VTCPMarwenClientTest, RefusedAddressGetsNoNewAttemptForThirtyTicks)
{
    Rig rig (false, false);
    std::string reply;
    EXPECT_EQ (rig.request (42, rig.get(), reply), -1);
    const auto where = "127.0.0.1:" + juce::String (rig.device.VgetPort());
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VTCPMarwenClientConnection: Cannot form connection to remore host " + where), 1);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :" + where), 1);

    // The device is reachable now, but the address stays refused for 30 ticks.
    ASSERT_TRUE (rig.device.Vlisten());
    for (int tick = 1; tick <= 29; ++tick)
    {
        rig.client->VnetworkTimerCallback();
        EXPECT_EQ (rig.request (42, rig.get(), reply), -1) << tick;
    }
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 0);
    EXPECT_EQ (VcountInLog ("Cannot form connection to remore host"), 1);

    rig.client->VnetworkTimerCallback();
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
}

// A crowd of devices that vanished together fails at every request and write: each
// kind of failure is one line per gap of the client's clock, the next one saying how
// often it came meanwhile.
TEST_F (VTCPMarwenClientTest, AVanishedCrowdsConnectionFailuresAreRepeatedLines)
{
    Rig rig (false, false);
    std::string reply;
    const std::string keepAliveBytes = rig.get();
    auto failAll = [&] (juce::int64 firstID, int count)
    {
        for (juce::int64 id = firstID; id < firstID + count; ++id)
        {
            EXPECT_EQ (rig.request (id, rig.get(), reply), -1);
            EXPECT_FALSE (rig.client->VsendMessage (id + 100000, "127.0.0.1", rig.device.VgetPort(), false,
                                                    keepAliveBytes.data(), (int) keepAliveBytes.size()));
        }
    };
    const juce::String kinds[] = { "VTCPMarwenClientConnection->VTCPMarwenClientConnection: Cannot form connection to remore host",
                                   "VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :",
                                   "VTCPMarwenClient->VsendMessage: Failed to get connection! Aborted!" };
    failAll (1, 200);
    for (const auto& kind : kinds)
        EXPECT_EQ (VcountInLog (kind), 1) << kind;

    rig.clock->Vadvance ((int) VRepeatedLogLine::repeatGapMs);
    failAll (1000, 1);
    for (const auto& kind : kinds)
        EXPECT_EQ (VcountInLog (kind), 2) << kind;
    EXPECT_EQ (VcountInLog ("Failed to get connection! Aborted! (repeated 200 times)"), 1);
    EXPECT_EQ (VcountInLog ("(repeated 400 times)"), 1) << "two connects failed for each device";
}

TEST_F (VTCPMarwenClientTest, ReplyShapes)
{
    using A = MarwenDevice::Action;
    const auto ok = MarwenDevice::Vframe ("Ok", "/Sys/Ip:1");
    struct Case
    {
        const char* name;
        MarwenDevice::Response answer;
        int result;
        std::string reply;
    };
    const Case cases[] = {
        { "whole", { A::reply, ok, 0, 0 }, 1, ok },
        { "junk before the start byte", { A::reply, "xx\r" + ok, 0, 0 }, 1, ok },
        { "split in two", { A::split, ok, 50, 4 }, 1, ok },
        { "no end byte", { A::reply, "\x1bOk /Sys/Ip:1", 0, 0 }, -1, "" },
        { "no start byte", { A::reply, "Ok /Sys/Ip:1\r", 0, 0 }, -1, "" },
        { "connection dropped", { A::drop, {}, 0, 0 }, -1, "" },
    };
    for (auto& c : cases)
    {
        Rig rig (false, true, false);
        rig.device.VqueueResponse ("Get", c.answer);
        std::string reply;
        // The clock stands still unless a reply can only end by its idle limit.
        const int result = c.result > 0 ? rig.request (42, rig.get(), reply) : requestUntilIdledOut (rig, reply);
        EXPECT_EQ (result > 0 ? 1 : -1, c.result) << c.name;
        EXPECT_EQ (reply, c.reply) << c.name;
    }
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"), 3);
}

TEST_F (VTCPMarwenClientTest, ReplyTricklingInIsTakenWhileEachPauseStaysBelowTheIdleLimit)
{
    // The peer writes the reply in pieces; between two pieces the clock moves by less
    // than the idle limit (400 ms), in all by more. Each piece is in the client's
    // receive queue (acknowledged to the peer) before the clock moves on.
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    Rig rig (false, true, false);
    const auto ok = MarwenDevice::Vframe ("Ok", "/Sys/Ip:1");
    const auto get = rig.get();

    std::atomic<int> result { 0 };
    juce::MemoryBlock block;
    int length = 0;
    std::thread caller ([&] {
        result = rig.client->VsendMessageAndGetReply (42, "127.0.0.1", listener.getBoundPort(), get.data(), (int) get.size(),
                                                      block, length);
    });
    std::unique_ptr<juce::StreamingSocket> peer (listener.waitForNextConnection());
    ASSERT_NE (peer, nullptr);
    std::string request;
    while (request.size() < get.size() && peer->waitUntilReady (true, 20000) == 1)
    {
        char bytes[256];
        const int got = peer->read (bytes, (int) sizeof (bytes), false);
        if (got <= 0)
            break;
        request.append (bytes, (size_t) got);
    }
    EXPECT_EQ (request, get);

    const auto delivered = [&] {
        int unacknowledged = -1;
        return ioctl (peer->getRawSocketHandle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    };
    const std::string pieces[] = { "xx", ok.substr (0, 1), ok.substr (1, 5), ok.substr (6) };
    for (auto& piece : pieces)
    {
        rig.clock->Vadvance (300);
        ASSERT_EQ (peer->write (piece.data(), (int) piece.size()), (int) piece.size());
        ASSERT_TRUE (VwaitUntil (delivered));
    }
    caller.join();
    EXPECT_EQ (result.load(), (int) ok.size());
    EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), (size_t) juce::jmax (0, length)), ok);
    EXPECT_EQ (VcountInLog ("Timeout on Read"), 0);
}

TEST_F (VTCPMarwenClientTest, BytesAfterAReplyServeTheNextRequest)
{
    Rig rig (false, true, false);   // no KeepAlive exchange may take the second message
    const auto first = MarwenDevice::Vframe ("Ok", "/Sys/Ip:1");
    const auto second = MarwenDevice::Vframe ("Ok", "/Sys/Ip:2");
    rig.device.VqueueResponse ("Get", { MarwenDevice::Action::reply, first + second, 0, 0 });
    rig.device.VqueueResponse ("Get", { MarwenDevice::Action::silent, {}, 0, 0 });
    std::string reply;
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (reply, first);
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (reply, second);
}

TEST_F (VTCPMarwenClientTest, FailedExchangeIsRemovedOnTheNextTickAndReplaced)
{
    Rig rig (false, true, false);
    rig.device.VqueueResponse ("Get", { MarwenDevice::Action::reply, "\x1bOk /Sys/Ip:1", 0, 0 });
    std::string reply;
    EXPECT_EQ (requestUntilIdledOut (rig, reply), -1);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);

    // Later callers are refused until the tick has removed it.
    EXPECT_EQ (rig.request (42, rig.get(), reply), -1);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);

    rig.client->VnetworkTimerCallback();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
}

TEST_F (VTCPMarwenClientTest, IdleAndCloseAfterUseRemoval)
{
    Rig rig (false, true, false);
    std::string reply;
    ASSERT_TRUE (rig.client->VsendMessage (42, "127.0.0.1", rig.device.VgetPort(), true, "\x1bOk \r", 5));
    rig.client->VnetworkTimerCallback();
    rig.client->VnetworkTimerCallback();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);
    rig.client->VnetworkTimerCallback();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);

    // Requests keep their connection however long it idles...
    EXPECT_GT (rig.request (42, rig.get(), reply), 0);
    for (int tick = 0; tick < 5; ++tick)
        rig.client->VnetworkTimerCallback();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);

    // ...unless the client closes after use.
    rig.client->VsetCloseAfterUse();
    rig.client->VnetworkTimerCallback();
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);
}

TEST_F (VTCPMarwenClientTest, ClockStaysValidForARemovedConnectionUntilItsThreadIsDeleted)
{
    // The clean-up manager stops removed connections later, on its own thread: a clock
    // that the client's owner hands in must live until then, not only as long as its owner.
    struct SlowToStop : juce::Thread
    {
        SlowToStop() : juce::Thread ("Slow to stop") {}
        void run() override
        {
            while (! release.load())
                sleep (2);
        }
        std::atomic<bool> release { false };
    };
    auto* blocker = new SlowToStop();
    blocker->startThread();
    VNetworkThreadCleanupManager::VgetInstance()->VaddThread (blocker);   // holds the queue
    // Once the clean-up is busy with it: a connection queued beside it would be
    // stopped together with it.
    ASSERT_TRUE (VwaitUntil ([] { return VNetworkThreadCleanupManager::VgetInstance()->VgetQueueLength() == 0; }));

    std::weak_ptr<VManualClock> watch;
    {
        Rig rig (false, true, false);
        watch = rig.clock;
        ASSERT_TRUE (rig.client->VsendMessage (42, "127.0.0.1", rig.device.VgetPort(), true, "\x1bOk \r", 5));
        for (int tick = 0; tick < 3; ++tick)
            rig.client->VnetworkTimerCallback();
        ASSERT_EQ (rig.client->VgetConnectionCount(), 0);
    }

    EXPECT_FALSE (watch.expired());   // the queued connection still holds it
    blocker->release = true;
    EXPECT_TRUE (VwaitUntil ([&] { return watch.expired(); }, 5000));
}

TEST_F (VTCPMarwenClientTest, WriteToAResetPeerReconnectsAndResends)
{
    // A peer that went away must not end the process through SIGPIPE.
    auto* previous = std::signal (SIGPIPE, SIG_DFL);
    // The request whole, and given a few bytes at a time: the new stream gets it whole.
    for (const size_t chunkSize : { (size_t) 0, (size_t) 3 })
    {
        SCOPED_TRACE ((int) chunkSize);
        VTraceRecorder trace;
        Rig rig;
        // Each round's device has a port of its own, so its log line is its own.
        const juce::String retryLine ("VTCPMarwenClientConnection->VsendMessage: Error writing TCP message to 42@127.0.0.1:"
                                      + juce::String (rig.device.VgetPort()) + " : error =-1. Retry 2...");
        std::string reply;
        ASSERT_GT (rig.request (42, rig.get(), reply, chunkSize), 0);
        ASSERT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Ok") == 1; }));   // the first KeepAlive is answered

        rig.device.VresetAll();
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; }));
        juce::Thread::sleep (50);

        EXPECT_GT (rig.request (42, rig.get(), reply, chunkSize), 0);
        EXPECT_EQ (reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:1"));
        EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
        EXPECT_EQ (trace.VcountKind (VNetworkTrace::kindResend), 1);
        const auto entries = trace.VgetEntries();
        auto resend = std::find_if (entries.begin(), entries.end(), [] (auto& e) { return e.kind == VNetworkTrace::kindResend; });
        ASSERT_NE (resend, entries.end());
        EXPECT_EQ (std::string (static_cast<const char*> (resend->bytes.getData()), resend->bytes.getSize()), rig.get());
        EXPECT_EQ (VcountInLog (retryLine), 1);
        for (auto& message : rig.device.VgetReceived())
            if (MarwenDevice::VgetWord (message.bytes) == "Get")
                EXPECT_EQ (message.bytes, rig.get()) << message.connection;
    }
    std::signal (SIGPIPE, previous);
}

TEST_F (VTCPMarwenClientTest, AllRetriesFailWhenThePeerIsGone)
{
    auto* previous = std::signal (SIGPIPE, SIG_DFL);
    {
        Rig rig;
        std::string reply;
        ASSERT_GT (rig.request (42, rig.get(), reply), 0);
        ASSERT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Ok") == 1; }));   // the first KeepAlive is answered

        rig.device.VstopListening();
        rig.device.VresetAll();
        ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VgetOpenConnectionCount() == 0; }));
        juce::Thread::sleep (50);

        EXPECT_EQ (rig.request (42, rig.get(), reply), -1);
        const auto where = "42@127.0.0.1:" + juce::String (rig.device.VgetPort());
        for (int left : { 2, 1, 0 })
            EXPECT_EQ (VcountInLog ("Error writing TCP message to " + where + " : error =-1. Retry " + juce::String (left) + "..."), 1) << left;
        EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessage: Cannot form connection to remote host " + where + ". Abort message sent"), 1);
        EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessage: All retry failed writing TCP message to 127.0.0.1:"
                                + juce::String (rig.device.VgetPort()) + ". Inactivating the connection."), 1);
        EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!"), 1);
        const auto log = VreadLog();
        EXPECT_LT (log.indexOf ("Retry 0..."), log.indexOf ("All retry failed"));
    }
    std::signal (SIGPIPE, previous);
}

TEST_F (VTCPMarwenClientTest, UpdateConnectionDeliversUnaskedMessagesAndRefusesExchanges)
{
    Rig rig (true);
    const int port = rig.device.VgetPort();
    const auto subscribe = MarwenDevice::Vframe ("Subscribe", "/Dev/Mute:");

    EXPECT_TRUE (rig.client->VsendStartupMessage (42, "127.0.0.1", port, subscribe.data(), (int) subscribe.size()));
    EXPECT_TRUE (rig.client->VsendStartupMessage (42, "127.0.0.1", port, subscribe.data(), (int) subscribe.size()));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("Subscribe") == 1 && rig.device.VcountReceived ("KeepAlive") == 1; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (rig.device.VcountReceived ("Subscribe"), 1);

    rig.device.VpushToAll (MarwenDevice::Vframe ("Update", "/Dev/Mute:1") + MarwenDevice::Vframe ("Update", "/Dev/Mute:0"));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Update") == 2; }));
    {
        const juce::ScopedLock sl (rig.listener.lock);
        for (auto id : rig.listener.ids)
            EXPECT_EQ (id, 42);
    }

    // A request on the update connection is refused at once, whatever the reply wait.
    // (The clock stands still: a refusal that waited for a reply would never return.)
    juce::MemoryBlock block;
    int length = 7;
    const auto get = rig.get();
    EXPECT_EQ (rig.client->VsendMessageAndGetReply (42, "127.0.0.1", port, get.data(), (int) get.size(), block, length), -1);
    EXPECT_EQ (length, 0);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Trying to send message and get reply on an async connection. This operation is NOT supported. Abort send!"), 1);
    EXPECT_EQ (rig.device.VcountReceived ("Get"), 0);
}

TEST_F (VTCPMarwenClientTest, PushedUpdateSplitAcrossSegmentsArrivesWhole)
{
    // The pieces come 100 ms apart: several of the background read's 20 ms steps.
    const auto update = MarwenDevice::Vframe ("Update", "/Dev/Mute:1");
    const auto other = MarwenDevice::Vframe ("Update", "/Dev/Gain:-3");
    struct Case
    {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        { "two halves", { update.substr (0, 9), update.substr (9) }, { update } },
        { "start byte alone", { update.substr (0, 1), update.substr (1) }, { update } },
        { "three pieces", { update.substr (0, 4), update.substr (4, 6), update.substr (10) }, { update } },
        { "junk before, a whole message after", { "xx" + update.substr (0, 5), update.substr (5) + other }, { update, other } },
        { "a whole message, then half of the next", { other + update.substr (0, 3), update.substr (3) }, { other, update } },
    };
    for (auto& c : cases)
    {
        Rig rig (true);
        const auto subscribe = MarwenDevice::Vframe ("Subscribe", "/Dev/Mute:");
        ASSERT_TRUE (rig.client->VsendStartupMessage (42, "127.0.0.1", rig.device.VgetPort(), subscribe.data(), (int) subscribe.size()));
        // The device's answers to the subscription and the first KeepAlive are in
        // before the update begins; the next KeepAlive waits for the clock.
        ASSERT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Ok") == 2; })) << c.name;

        for (auto& piece : c.pieces)
        {
            rig.device.VpushToAll (piece);
            juce::Thread::sleep (100);
        }
        ASSERT_TRUE (VwaitUntil ([&] { return rig.listener.count ("Update") >= (int) c.delivered.size(); })) << c.name;
        juce::Thread::sleep (50);
        std::vector<std::string> updates;
        {
            const juce::ScopedLock sl (rig.listener.lock);
            for (auto& message : rig.listener.messages)
                if (MarwenDevice::VgetWord (message) == "Update")
                    updates.push_back (message);
        }
        EXPECT_EQ (updates, c.delivered) << c.name;
    }
}

TEST_F (VTCPMarwenClientTest, DevicesWhoseKeyTextsShareA32BitHashKeepTheirOwnConnections)
{
    Rig rig;
    const int port = rig.device.VgetPort();
    std::unordered_map<int32_t, juce::int64> seen;
    juce::int64 first = -1, second = -1;
    std::mt19937_64 random (9);
    for (int attempt = 0; attempt < 2000000 && first < 0; ++attempt)
    {
        // Device IDs are 48-bit MAC values.
        const auto id = (juce::int64) (random() >> 16);
        const auto hash = VTCPMarwenClient::VgetConnectionKey (id, "127.0.0.1", port).hashCode();
        auto found = seen.emplace (hash, id);
        if (! found.second)
        {
            first = found.first->second;
            second = id;
        }
    }
    ASSERT_GE (first, 0);

    std::string reply;
    EXPECT_GT (rig.request (first, rig.get(), reply), 0);
    EXPECT_GT (rig.request (second, rig.get(), reply), 0);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 2);
}

TEST_F (VTCPMarwenClientTest, EndlessBytesWithoutAFrameEndAreCutOff)
{
    struct Case { const char* name; std::string answer; };
    const Case cases[] = {
        { "no end byte", "\x1bOk " + std::string (100000, 'A') },
        { "no start byte", std::string (100000, 'B') },
    };
    for (auto& c : cases)
    {
        Rig rig (false, true, false, 8192);
        rig.device.VqueueResponse ("Get", { MarwenDevice::Action::reply, c.answer, 0, 0 });
        // The clock stands still: only the size limit can end this request.
        std::string reply;
        EXPECT_EQ (rig.request (42, rig.get(), reply), -1) << c.name;
        rig.client->VnetworkTimerCallback();
        EXPECT_EQ (rig.client->VgetConnectionCount(), 0) << c.name;
    }
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection::vreadNextStartStopFramingMessage: No message end within 8192 bytes"), 2);

    // A caller that expects a large reply makes room for it.
    Rig rig (false, true, false, 8192);
    const auto large = "\x1bOk /Dev/Netlist:" + std::string (20000, 'N') + "\r";
    rig.device.VqueueResponse ("Get", { MarwenDevice::Action::reply, large, 0, 0 });
    juce::MemoryBlock block (32768);
    int length = 0;
    const auto get = rig.get();
    EXPECT_EQ (rig.client->VsendMessageAndGetReply (42, "127.0.0.1", rig.device.VgetPort(), get.data(), (int) get.size(), block, length),
               (int) large.size());
    EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), (size_t) length), large);
}

namespace
{
/** A loopback peer that accepts one connection and reads nothing until told to. */
struct DeafPeer
{
    DeafPeer()  { listener.createListener (0, "127.0.0.1"); }

    int port() const { return listener.getBoundPort(); }

    bool accept()
    {
        if (listener.waitUntilReady (true, 3000) != 1)
            return false;
        accepted.reset (listener.waitForNextConnection());
        return accepted != nullptr;
    }

    /** Everything the client wrote, up to the end of the stream (or 3 s of silence). */
    std::string drain()
    {
        std::string bytes;
        char chunk[65536];
        while (accepted != nullptr && accepted->waitUntilReady (true, 3000) == 1)
        {
            const int got = accepted->read (chunk, (int) sizeof (chunk), false);
            if (got <= 0)
                break;
            bytes.append (chunk, (size_t) got);
        }
        return bytes;
    }

    /** Stops accepting, then drops the connection: a write blocked on it ends. */
    void close()
    {
        listener.close();
        if (accepted != nullptr)
            accepted->close();
    }

    juce::StreamingSocket listener;
    std::unique_ptr<juce::StreamingSocket> accepted;
};
} // namespace

TEST_F (VTCPMarwenClientTest, WriteToAPeerThatNeverReadsFailsWithinTheWriteWaitsAndNeverRepeatsAPrefixInOneStream)
{
    VTCPMarwenTimings timings;
    timings.writeWaitMs = 200;
    timings.connectTimeoutMs = 1000;
    VTCPMarwenClient client (timings);
    client.VstartClient (false, nullptr, 0);

    DeafPeer peer;
    ASSERT_GT (peer.port(), 0);
    const int port = peer.port();

    // 16 MiB in one frame: far more than the socket buffers of both ends hold.
    std::string message (16 * 1024 * 1024, 'x');
    for (size_t i = 1; i + 1 < message.size(); ++i)
        message[i] = (char) ('a' + (char) (i % 23));
    message.front() = '\x1b';
    message.back() = '\r';

    std::atomic<bool> finished { false };
    std::atomic<bool> result { true };
    std::thread writer ([&]
    {
        result = client.VsendMessage (42, "127.0.0.1", port, false, message.data(), (int) message.size());
        finished = true;
    });
    ASSERT_TRUE (peer.accept());

    const bool endedByItself = VwaitUntil ([&] { return finished.load(); }, 5000);
    if (! endedByItself)
        peer.close();   // lets a blocked write end so the test can finish
    writer.join();

    EXPECT_TRUE (endedByItself);
    EXPECT_FALSE (result.load());
    // Each attempt stops part-way and closes its stream; the next one starts a new
    // stream (the peer's backlog takes it) and begins the message there.
    const auto where = "42@127.0.0.1:" + juce::String (port);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessage: Write to " + where + " stopped after "), 3);
    for (int left : { 2, 1, 0 })
        EXPECT_EQ (VcountInLog (". Retry " + juce::String (left) + "..."), 1) << left;
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessage: All retry failed writing TCP message to 127.0.0.1:"
                            + juce::String (port) + ". Inactivating the connection."), 1);

    // The first stream holds one prefix of the frame, never the frame begun again, and ends.
    const auto received = peer.drain();
    EXPECT_GT (received.size(), 0u);
    EXPECT_LT (received.size(), message.size());
    EXPECT_EQ (received, message.substr (0, received.size()));
    EXPECT_EQ (std::count (received.begin(), received.end(), '\x1b'), 1);

    // The failed connection goes at the next tick.
    client.VnetworkTimerCallback();
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    client.VstopClient();
}

//==============================================================================
// Locks and listeners: no thread is joined and no listener called while a lock is
// held. A deadlock here hangs the test until the harness ends it.

TEST_F (VTCPMarwenClientTest, ListenerTakingItsOwnersLockDoesNotHoldUpTheOwnersExchange)
{
    // The owner (a service) holds its own lock while it makes a request; its listener
    // takes that lock when the periodic reply comes in on the connection's thread.
    Rig rig;
    std::mutex ownerLock;
    std::atomic<int> entered { 0 };
    struct OwnerListener : VMarwenProtocolListener
    {
        OwnerListener (std::mutex& l, std::atomic<int>& e) : lock (l), entered (e) {}
        void VmarwenMessageHandler (juce::int64, const juce::String&, int, const juce::MemoryBlock&, int) override
        {
            ++entered;
            const std::lock_guard<std::mutex> owner (lock);
        }
        std::mutex& lock;
        std::atomic<int>& entered;
    } owner (ownerLock, entered);
    rig.client->VaddListener (&owner);

    std::string reply;
    {
        const std::lock_guard<std::mutex> held (ownerLock);
        ASSERT_GT (rig.request (42, rig.get(), reply), 0);   // starts the thread: KeepAlive goes out
        ASSERT_TRUE (VwaitUntil ([&] { return entered.load() == 1; }, 5000));

        // The listener now waits for the owner's lock; the owner's next request must
        // still get through the connection.
        EXPECT_GT (rig.request (42, rig.get(), reply), 0);
        EXPECT_EQ (reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:1"));
    }
    rig.client->VremoveListener (&owner);
}

TEST_F (VTCPMarwenClientTest, ListenerCallingBackIntoTheClientWhileItStopsDoesNotDeadlock)
{
    /** Holds the connection's thread in its first call until the thread is asked to
        stop, then calls back into the client. */
    struct CallingBack : VMarwenProtocolListener
    {
        CallingBack (Rig& r, std::string w) : rig (r), word (std::move (w)) {}
        void VmarwenMessageHandler (juce::int64, const juce::String&, int, const juce::MemoryBlock& block, int length) override
        {
            if (MarwenDevice::VgetWord (std::string (static_cast<const char*> (block.getData()), (size_t) length)) != word
                || entered++ > 0)
                return;
            for (int i = 0; i < 4000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                juce::Thread::sleep (5);
            std::string reply;
            callbackResult = rig.request (42, rig.get(), reply);
            returned = true;
        }
        Rig& rig;
        const std::string word;
        std::atomic<int> entered { 0 };
        std::atomic<int> callbackResult { 0 };
        std::atomic<bool> returned { false };
    };

    for (const bool async : { false, true })
    {
        Rig rig (async);
        CallingBack listener (rig, async ? "Update" : "Ok");
        rig.client->VaddListener (&listener);
        if (async)
        {
            const auto subscribe = MarwenDevice::Vframe ("Subscribe", "/Dev/Mute:");
            ASSERT_TRUE (rig.client->VsendStartupMessage (42, "127.0.0.1", rig.device.VgetPort(), subscribe.data(), (int) subscribe.size()));
            ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("Subscribe") == 1; }));
            rig.device.VpushToAll (MarwenDevice::Vframe ("Update", "/Dev/Mute:1"));
        }
        else
        {
            std::string reply;
            ASSERT_GT (rig.request (42, rig.get(), reply), 0);   // the KeepAlive's answer comes next
        }
        ASSERT_TRUE (VwaitUntil ([&] { return listener.entered.load() == 1; }, 5000)) << async;

        rig.client->VstopClient();
        EXPECT_TRUE (listener.returned.load()) << async;
        EXPECT_EQ (listener.callbackResult.load(), -1) << async;   // refused: the client is stopping
        EXPECT_EQ (rig.client->VgetConnectionCount(), 0) << async;
        rig.client->VremoveListener (&listener);
    }
}

TEST_F (VTCPMarwenClientTest, StopDuringAnExchangeReturnsAfterTheExchangeEnds)
{
    Rig rig (false, true, false);
    rig.device.VqueueResponse ("Get", { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:7"), 250, 0 });

    std::atomic<int> result { 0 };
    std::atomic<bool> exchangeEnded { false };
    std::string reply;
    std::thread caller ([&]
    {
        result = rig.request (42, rig.get(), reply);
        exchangeEnded = true;
    });
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("Get") == 1; }));

    rig.client->VstopClient();
    const bool endedBeforeStopReturned = exchangeEnded.load();
    caller.join();

    // The stop may cut the exchange short (its read ends with the connection's thread),
    // but it neither deletes the connection under the caller nor returns before it.
    EXPECT_TRUE (endedBeforeStopReturned);
    EXPECT_TRUE (result.load() == -1 || reply == MarwenDevice::Vframe ("Ok", "/Sys/Ip:7"));
    EXPECT_EQ (rig.client->VgetConnectionCount(), 0);
    EXPECT_EQ (rig.request (42, rig.get(), reply), -1);
}

TEST_F (VTCPMarwenClientTest, AConnectThatHangsHoldsNobodyElseAndTheStopEndsItAndEveryExchange)
{
    VUnansweringListener silent;
    ASSERT_TRUE (silent.ok);
    MarwenDevice device;
    ASSERT_TRUE (device.Vlisten());
    device.VsetResponse ("Get", { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Ok", "/Sys/Ip:1"), 0, 0 });
    device.VsetResponse ("Hold", { MarwenDevice::Action::silent, {}, 0, 0 });

    VTCPMarwenTimings timings;
    timings.connectTimeoutMs = 600000;   // only the stop ends it
    timings.replyIdleLimitMs = 600000;
    timings.clock = std::make_shared<VManualClock>();
    auto client = std::make_shared<VTCPMarwenClient> (timings);
    client->VstartClient (false, nullptr, 0);

    auto exchange = [&] (juce::int64 id, int port, const std::string& word)
    {
        const auto message = MarwenDevice::Vframe (word, "/Sys/Ip:");
        juce::MemoryBlock reply;
        int length = 0;
        return client->VsendMessageAndGetReply (id, "127.0.0.1", port, message.data(), (int) message.size(), reply, length);
    };

    std::atomic<int> hangingResult { 0 }, heldResult { 0 };
    std::atomic<bool> hangingReturned { false }, heldReturned { false };
    std::thread hanging ([&] { hangingResult = exchange (1, silent.port, "Get"); hangingReturned = true; });
    ASSERT_TRUE (VwaitUntil ([&] { return client->VgetConnectingCount() == 1; }));
    // A second caller of the same address waits for that connect, with none of its own.
    std::atomic<int> sameResult { 0 };
    std::thread same ([&] { sameResult = exchange (1, silent.port, "Get"); });
    ASSERT_TRUE (VwaitUntil ([&] { return client->VgetWaitingCount() == 1; }));

    // Meanwhile the table answers, and another device is reached.
    std::atomic<bool> answered { false };
    std::thread asker ([&] { client->VhasConnection (2, "127.0.0.1", device.VgetPort()); answered = true; });
    const bool askerAnswered = VwaitUntil ([&] { return answered.load(); }, 10000);
    EXPECT_TRUE (askerAnswered);
    EXPECT_GT (exchange (2, device.VgetPort(), "Get"), 0);
    EXPECT_EQ (client->VgetConnectingCount(), 1);

    // An exchange whose reply never comes.
    std::thread held ([&] { heldResult = exchange (3, device.VgetPort(), "Hold"); heldReturned = true; });
    ASSERT_TRUE (VwaitUntil ([&] { return device.VcountReceived ("Hold") == 1; }));

    // The stop ends the connect and the wait for the reply, and leaves no thread.
    client->VstopClient();
    hanging.join();
    same.join();
    held.join();
    asker.join();
    EXPECT_TRUE (hangingReturned.load());
    EXPECT_TRUE (heldReturned.load());
    EXPECT_EQ (hangingResult.load(), -1);
    EXPECT_EQ (sameResult.load(), -1);
    EXPECT_EQ (heldResult.load(), -1);
    EXPECT_EQ (client->VgetConnectingCount(), 0);
    EXPECT_EQ (client->VgetWaitingCount(), 0);
    EXPECT_EQ (client->VgetConnectionCount(), 0);
}

// Callers that want the same address while its connect is under way (a unit's keep-alive
// answer and the job opening its connections, both after its update connection) wait
// for that connect and take its connection: the unit, whose client places are few,
// sees one connect, never a second one thrown away.
TEST_F (VTCPMarwenClientTest, CallersOfOneAddressShareItsConnectAndTheUnitSeesOne)
{
    Rig rig;
    constexpr int callers = 8;
    std::atomic<int> ready { 0 }, answered { 0 };
    std::vector<std::thread> threads;
    for (int n = 0; n < callers; ++n)
        threads.emplace_back ([&]
                              {
                                  ++ready;
                                  while (ready.load() < callers)
                                      std::this_thread::yield();
                                  std::string reply;
                                  if (rig.request (42, rig.get(), reply) > 0 && MarwenDevice::VgetWord (reply) == "Ok")
                                      ++answered;
                              });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (answered.load(), callers);
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 1);
    EXPECT_EQ (rig.client->VgetConnectionCount(), 1);
    EXPECT_EQ (rig.client->VgetWaitingCount(), 0);
}

// An ask out of turn (a keep-alive now, over the connection held) given while the last
// keep-alive waits for its reply is carried out once that reply is in, without waiting
// for the next keep-alive's turn: on a clock that never moves, at once or never.
TEST_F (VTCPMarwenClientTest, AnAskOutOfTurnGivenWhileAKeepAliveAwaitsItsReplyIsCarriedOut)
{
    Rig rig;
    // Each keep-alive's reply comes a while after it: the ask below comes meanwhile.
    rig.device.VsetResponse ("KeepAlive", { MarwenDevice::Action::reply, MarwenDevice::Vframe ("Ok", "/Sys/Status:0"), 500, 0 });
    std::string reply;
    ASSERT_GT (rig.request (42, rig.get(), reply), 0);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("KeepAlive") == 1; }));
    ASSERT_TRUE (rig.client->VsendPeriodicNow (42, "127.0.0.1", rig.device.VgetPort()));
    EXPECT_TRUE (VwaitUntil ([&] { return rig.device.VcountReceived ("KeepAlive") == 2; }));
    EXPECT_TRUE (VwaitUntil ([&] { return ! rig.client->VhasAskPending() && rig.listener.count ("Ok") == 2; }));
}

TEST_F (VTCPMarwenClientTest, IdleUpdateReaderSleepsUntilItsDeviceSendsOrItsKeepAliveIsDueAlsoAfterTheStreamEnded)
{
    // Time passes on a clock whose idle waits take no time: the reader's wake-ups over
    // a stretch of it are counted, not timed. The old 20 ms steps woke 500 times in 10 s.
    auto clock = std::make_shared<VStretchClock>();
    VTCPMarwenTimings timings;
    timings.clock = clock;
    timings.connectTimeoutMs = 1000;
    timings.writeWaitMs = 1000;
    MarwenDevice device;
    device.VsetClock (clock.get());
    // The device says nothing unasked: every wake-up is the reader's own.
    for (const char* word : { "KeepAlive", "Subscribe", "Set" })
        device.VsetResponse (word, { MarwenDevice::Action::silent, {}, 0, 0 });
    device.VsetResponse ("Close", { MarwenDevice::Action::drop, {}, 0, 0 });
    ASSERT_TRUE (device.Vlisten());
    const int port = device.VgetPort();

    VMarwenNumericMessage keepAlive;
    keepAlive.VinitializeMessage (VMarwenMessage::commandKeepAlive);
    int keepAliveLength = 0;
    const auto* periodic = keepAlive.VgetMessageBuffer (keepAliveLength);
    VTCPMarwenClient client (timings);
    ProtocolListener listener;
    client.VaddListener (&listener);
    client.VstartClient (true, periodic, keepAliveLength);
    auto send = [&] (const std::string& message, bool startup = false)
    {
        return startup ? client.VsendStartupMessage (42, "127.0.0.1", port, message.data(), (int) message.size())
                       : client.VsendMessage (42, "127.0.0.1", port, false, message.data(), (int) message.size());
    };

    // The first KeepAlive goes out at once; the next is due beyond the stretch, so the
    // reader falls asleep in its first wait.
    ASSERT_TRUE (send (MarwenDevice::Vframe ("Subscribe", "/Dev/Mute:"), true));
    ASSERT_TRUE (VwaitUntil ([&] { return device.VcountReceived ("KeepAlive") == 1 && clock->VgetHeldCount() == 1; }));
    EXPECT_EQ (clock->VgetWaitCount(), 1);

    // A write goes out while the reader sleeps, and does not wake it.
    ASSERT_TRUE (send (MarwenDevice::Vframe ("Set", "/Dev/Mute:1")));
    ASSERT_TRUE (VwaitUntil ([&] { return device.VcountReceived ("Set") == 1; }));
    EXPECT_EQ (clock->VgetWaitCount(), 1);
    EXPECT_EQ (clock->VgetHeldCount(), 1);

    // Ten seconds: one KeepAlive more (at 5001 ms), one wait more.
    clock->VextendStretch (10000);
    ASSERT_TRUE (VwaitUntil ([&] { return device.VcountReceived ("KeepAlive") == 2 && clock->VgetHeldCount() == 2; }));
    EXPECT_EQ (clock->VgetWaitCount(), 2);

    // What the device sends wakes it once, however many messages it brings.
    device.VpushToAll (MarwenDevice::Vframe ("Update", "/Dev/Mute:1") + MarwenDevice::Vframe ("Update", "/Dev/Mute:0"));
    ASSERT_TRUE (VwaitUntil ([&] { return listener.count ("Update") == 2 && clock->VgetHeldCount() == 3; }));
    EXPECT_EQ (clock->VgetWaitCount(), 3);

    // The device ends the stream and takes no new connection: the reader wakes once
    // for the end, then sleeps on its stop and its next KeepAlive alone, never on a
    // readable end of stream.
    device.VstopListening();
    ASSERT_TRUE (send (MarwenDevice::Vframe ("Close")));
    ASSERT_TRUE (VwaitUntil ([&] { return clock->VgetHeldCount() == 4; }));
    EXPECT_EQ (clock->VgetWaitCount(), 4);

    // Ten seconds more: the KeepAlive's write finds the device gone and gives the
    // connection up, and the thread ends without another wait.
    clock->VextendStretch (10000);
    ASSERT_TRUE (VwaitUntil ([&] { return VcountInLog ("VTCPMarwenClientConnection->VsendMessage: All retry failed writing TCP message to 127.0.0.1:"
                                                       + juce::String (port)) == 1; }));
    // The tick leaves it while its thread still holds it from the write.
    EXPECT_TRUE (VwaitUntil ([&]
    {
        client.VnetworkTimerCallback();
        return client.VgetConnectionCount() == 0;
    }));
    EXPECT_EQ (clock->VgetWaitCount(), 4);
    EXPECT_EQ (device.VcountReceived ("KeepAlive"), 2);
    client.VstopClient();
}
