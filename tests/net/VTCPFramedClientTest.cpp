#include "VNetTestSupport.h"

#include "net/VTCPControllerClient.h"
#include "net/VTCPGenericClient.h"
#include "net/VTCPLuaClient.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "protocols/VGenericProtocolDescription.h"

#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <thread>

namespace
{
using Device = VSimulatedProtocolDevice;
using VTCPFramedClientTest = VNetworkTest;

std::string hex (const std::string& text)
{
    return Device::Vhex (text);
}

juce::MemoryBlock block (const std::string& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

std::string text (const juce::MemoryBlock& bytes, int length)
{
    return std::string (static_cast<const char*> (bytes.getData()), (size_t) length);
}

/** A description with the framing of a case; start and stop as hex text. */
std::unique_ptr<VGenericProtocolDescription> protocolWith (int frameType, const std::string& start = {},
                                                           const std::string& stop = {})
{
    auto description = std::make_unique<VGenericProtocolDescription>();
    description->VsetFrameType (frameType);
    description->VsetStartBytes (start);
    description->VsetStopBytes (block (hex (stop)));
    return description;
}

/** Collects what a client passes on; can run an action on each message. */
struct Collector : VGenericProtocolListener
{
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port, const uint8_t* data,
                                         int length) override
    {
        {
            const juce::ScopedLock sl (lock);
            messages.emplace_back (reinterpret_cast<const char*> (data), (size_t) length);
            transports.push_back (transport);
            addresses.push_back (address + ":" + juce::String (port));
        }
        if (onMessage)
            onMessage();
    }
    std::vector<std::string> received() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }
    size_t count() const { return received().size(); }

    mutable juce::CriticalSection lock;
    std::vector<std::string> messages;
    std::vector<int> transports;
    std::vector<juce::String> addresses;
    std::function<void()> onMessage;
};

/** Ticks until the client has no connection, `spacingMs` apart: a tick that meets a
    connection's read (about 10 ms of every `threadPauseMs`) leaves it for the next
    one. The tick at which it went, or -1. */
int ticksUntilRemoved (VTCPFramedClient& client, int most = 3)
{
    for (int tick = 1; tick <= most; ++tick)
    {
        if (tick > 1)
            juce::Thread::sleep (40);
        client.VnetworkTimerCallback();
        if (client.VgetConnectionCount() == 0)
            return tick;
    }
    return -1;
}

/** Short waits for tests; the thread pauses long enough that two ticks 40 ms apart
    never both meet a read. */
VTCPFramedTimings testTimings (std::shared_ptr<VManualClock> clock = nullptr)
{
    VTCPFramedTimings timings;
    timings.threadPauseMs = 200;
    timings.connectTimeoutMs = 1000;
    timings.writeWaitMs = 300;
    timings.replyWaitMs = 1000;
    timings.stopThreadWaitMs = 3000;
    timings.stopPassPauseMs = 50;
    timings.clock = clock;
    return timings;
}

/** A listening device and a started generic client with a collecting listener. */
struct GenericRig
{
    explicit GenericRig (std::unique_ptr<VGenericProtocolDescription> description,
                         const VTCPFramedTimings& timings = testTimings())
        : protocol (std::move (description)), client (timings)
    {
        device.Vlisten();
        client.VaddListener (&collector);
        client.VstartClient();
    }
    ~GenericRig()
    {
        client.VstopClient();
        client.VremoveListener (&collector);
    }

    /** Sends a message, which opens the connection, and waits until the device has it. */
    bool open (const std::string& hello = "HELLO\r", bool idleCloseAllowed = false)
    {
        return send (hello, idleCloseAllowed)
               && Device::VwaitFor ([&] { return device.VgetRequests().size() >= 1; }, 3000);
    }
    bool send (const std::string& bytes, bool idleCloseAllowed = false)
    {
        return client.VsendMessage ("127.0.0.1", device.VgetPort(), protocol.get(), idleCloseAllowed, bytes.data(),
                                    (int) bytes.size());
    }
    int ticksUntilRemoved (int most = 3)    { return ::ticksUntilRemoved (client, most); }

    Device device;
    std::unique_ptr<VGenericProtocolDescription> protocol;
    VTCPGenericClient client;
    Collector collector;
};
} // namespace

//==============================================================================
// Framing: the device's byte streams and the messages the listeners see.

TEST_F (VTCPFramedClientTest, ConnectionThreadCutsTheStreamByTheProtocolsFraming)
{
    using Description = VGenericProtocolDescription;
    struct Piece
    {
        const char* bytes;
        int afterMs;
        // Messages the listeners must have before this piece goes out: a piece that
        // must be read on its own waits for the one before it to be taken, however
        // long a loaded machine keeps the reader from running.
        size_t deliveredBefore = 0;
    };
    struct Case
    {
        const char* what;
        int frameType;
        const char* start;
        const char* stop;
        std::vector<Piece> pieces;
        std::vector<const char*> expected;
    };
    const std::vector<Case> cases = {
        { "IP framing: two messages read at once are one", Description::V_USE_IP_FRAME, "", "",
          { { "41 42 0D 43 44 0D", 0 } }, { "41 42 0D 43 44 0D" } },
        { "stop 0D 0A on 41 0D 0A: 41 0D, and the lone 0A is dropped", Description::V_STOP_BYTE_ONLY, "", "0D 0A",
          { { "41 0D 0A", 0 }, { "42 0D 0A", 150, 1 } }, { "41 0D", "42 0D" } },
        { "stop 0D 0A: the 0A begins the next message when bytes follow", Description::V_STOP_BYTE_ONLY, "", "0D 0A",
          { { "41 0D 0A 42 0D 0A", 0 } }, { "41 0D", "0A 42 0D" } },
        { "start-stop 02/03 on 41 02 42 43 03 44: 02 42 43 03, the 44 is dropped", Description::V_START_STOP_BYTE, "02", "03",
          { { "41 02 42 43 03 44", 0 }, { "02 45 03", 150, 1 } }, { "02 42 43 03", "02 45 03" } },
        { "start-stop on 03 41 02 42 03: nothing for the stray 03, then 02 42 03", Description::V_START_STOP_BYTE, "02", "03",
          { { "03 41 02 42 03", 0 } }, { "02 42 03" } },
        // The gaps leave the reader, which reads again 2 ms after each read, time to
        // take the first half alone even on a loaded machine.
        { "stop: halves 400 ms apart lose the first half", Description::V_STOP_BYTE_ONLY, "", "0D",
          { { "41 42", 0 }, { "43 0D", 400 } }, { "43 0D" } },
        { "start-stop: halves 400 ms apart lose both", Description::V_START_STOP_BYTE, "02", "03",
          { { "02 41", 0 }, { "42 03", 400 }, { "02 44 03", 400 } }, { "02 44 03" } },
    };

    for (const auto& c : cases)
    {
        // The thread reads again soon after each read, so the first half of a split
        // message is read (and given up) well before its second half comes.
        auto timings = testTimings();
        timings.threadPauseMs = 2;
        GenericRig rig (protocolWith (c.frameType, c.start, c.stop), timings);
        ASSERT_TRUE (rig.open()) << c.what;
        for (auto& piece : c.pieces)
        {
            if (piece.deliveredBefore > 0)
                ASSERT_TRUE (Device::VwaitFor ([&] { return rig.collector.count() >= piece.deliveredBefore; }, 3000))
                    << c.what;
            rig.device.Vsend (hex (piece.bytes), piece.afterMs);
        }

        ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VisQueueEmpty(); }, 3000)) << c.what;
        Device::VwaitFor ([&] { return rig.collector.count() >= c.expected.size(); }, 1000);
        juce::Thread::sleep (100);   // nothing more may come

        std::vector<std::string> expected;
        for (auto* bytes : c.expected)
            expected.push_back (hex (bytes));
        EXPECT_EQ (rig.collector.received(), expected) << c.what;
        for (size_t i = 0; i < rig.collector.transports.size(); ++i)
        {
            EXPECT_EQ (rig.collector.transports[i], 0) << c.what;
            EXPECT_EQ (rig.collector.addresses[i], "127.0.0.1:" + juce::String (rig.device.VgetPort())) << c.what;
        }
    }
}

TEST_F (VTCPFramedClientTest, AConnectionFramesOnAfterItsProtocolDescriptionIsGone)
{
    // A connection's thread reads on after the service let go of its protocol (until
    // a tick removes it), while a library reload frees the description: it frames by
    // its own copy and never reads the description again.
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_START_STOP_BYTE, "02", "03"));
    ASSERT_TRUE (rig.open());
    rig.protocol.reset();

    rig.device.Vsend (hex ("41 02 42 03"));
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.collector.count() == 1; }, 3000));
    EXPECT_EQ (rig.collector.received(), std::vector<std::string> { hex ("02 42 03") });

    rig.client.VcloseAllConnections();
    // Gone at a tick that finds its thread out of a read, however late a busy machine
    // lets the thread get there.
    EXPECT_GE (rig.ticksUntilRemoved (750), 1);
}

TEST_F (VTCPFramedClientTest, IdleConnectionSleepsOnItsSocketUntilBytesOrTheEndOfTheStream)
{
    // The thread's waits run on a clock whose idle waits take no time: its wake-ups
    // are counted, not timed. The old steps (10 ms read, 50 ms pause) woke some 170
    // times in 10 s.
    auto clock = std::make_shared<VStretchClock>();
    auto timings = testTimings();
    timings.clock = clock;
    {
        GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME), timings);
        ASSERT_TRUE (rig.open());
        ASSERT_TRUE (VwaitUntil ([&] { return clock->VgetHeldCount() == 1; }));
        EXPECT_EQ (clock->VgetLastDeadline(), VNetworkClock::never);
        clock->VextendStretch (10000);

        // A message wakes it once; it is delivered and the thread sleeps again.
        rig.device.Vsend (hex ("41 42 0D"));
        ASSERT_TRUE (VwaitUntil ([&] { return rig.collector.count() == 1 && clock->VgetHeldCount() == 2; }));
        EXPECT_EQ (clock->VgetWaitCount(), 2);

        // The device ends the stream: one wake-up for the end, then asleep on its stop alone.
        rig.device.VcloseAll();
        ASSERT_TRUE (VwaitUntil ([&] { return clock->VgetHeldCount() == 3; }));
        EXPECT_EQ (clock->VgetWaitCount(), 3);
    }

    // A framing that reads nothing never sleeps on its socket: the bytes it leaves
    // unread would wake it for ever.
    auto other = std::make_shared<VStretchClock>();
    timings.clock = other;
    GenericRig rig (protocolWith (3, "02", "03"), timings);
    ASSERT_TRUE (rig.open());
    ASSERT_TRUE (VwaitUntil ([&] { return other->VgetHeldCount() == 1; }));
    rig.device.Vsend (hex ("02 41 03"));
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VisQueueEmpty(); }, 3000));
    EXPECT_EQ (other->VgetWaitCount(), 1);
    EXPECT_EQ (rig.collector.count(), 0u);
}

TEST_F (VTCPFramedClientTest, FramingTypesWithoutAReaderReadNothingAndRequestsFailAtOnce)
{
    int requests = 0;
    for (int frameType : { 3, 5, 6 })
    {
        ++requests;
        auto timings = testTimings();
        timings.replyWaitMs = 600000;   // a request that waited for it would never end
        GenericRig rig (protocolWith (frameType, "02", "03"), timings);
        ASSERT_TRUE (rig.open()) << frameType;
        rig.device.Vsend (hex ("02 41 03"));
        juce::Thread::sleep (100);
        EXPECT_EQ (rig.collector.count(), 0u) << frameType;

        juce::MemoryBlock reply;
        const auto request = std::string ("GET\r");
        EXPECT_EQ (rig.client.VsendMessageAndGetReply ("127.0.0.1", rig.device.VgetPort(), rig.protocol.get(), false,
                                                       request.data(), (int) request.size(), reply), -1) << frameType;
        EXPECT_EQ (VcountInLog ("VTCPGenericClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"),
                   requests) << frameType;

        // The request inactivated the connection: the next tick removes it.
        rig.client.VnetworkTimerCallback();
        EXPECT_EQ (rig.client.VgetConnectionCount(), 0) << frameType;
    }
}

TEST_F (VTCPFramedClientTest, ReplyGoesToTheRequesterOnlyAndUnaskedMessagesToTheListeners)
{
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_STOP_BYTE_ONLY, "", "0D"));
    rig.device.VsetReply ("GET\r", "VAL 7\r");
    ASSERT_TRUE (rig.open());

    VTraceRecorder trace;
    juce::MemoryBlock reply (10);
    const std::string request ("GET\r");
    const int length = rig.client.VsendMessageAndGetReply ("127.0.0.1", rig.device.VgetPort(), rig.protocol.get(), false,
                                                           request.data(), (int) request.size(), reply);
    ASSERT_EQ (length, 6);
    EXPECT_EQ (text (reply, length), "VAL 7\r");
    EXPECT_GE (reply.getSize(), 1024u);

    rig.device.Vsend ("EVENT 1\r");
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.collector.count() == 1; }, 3000));
    EXPECT_EQ (rig.collector.received(), std::vector<std::string> { "EVENT 1\r" });

    // The request went out traced; the reply was neither traced nor passed on.
    const auto entries = trace.VgetEntries();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].kind, VNetworkTrace::kindSend);
    EXPECT_EQ (text (entries[0].bytes, (int) entries[0].bytes.getSize()), "GET\r");
    EXPECT_EQ (entries[1].kind, VNetworkTrace::kindReceive);
    EXPECT_EQ (text (entries[1].bytes, (int) entries[1].bytes.getSize()), "EVENT 1\r");
}

TEST_F (VTCPFramedClientTest, ListenerThatThrowsIsLoggedAndTheConnectionCanStillExpire)
{
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME));
    std::atomic<int> thrown { 0 };
    rig.collector.onMessage = [&] { ++thrown; throw std::runtime_error ("listener failure"); };
    rig.client.VsetIdleTimeout (500);
    ASSERT_TRUE (rig.open ("HELLO\r", true));

    rig.device.Vsend ("ONE");
    ASSERT_TRUE (Device::VwaitFor ([&] { return thrown.load() == 1; }, 3000));
    ASSERT_TRUE (Device::VwaitFor ([&] { return VcountInLog ("VTCPGenericClientConnection->run: Exception detected! Skipping message...") == 1; }, 3000));

    // The thread still reads, and the user it counted for the failed call is gone.
    rig.device.Vsend ("TWO", 100);
    ASSERT_TRUE (Device::VwaitFor ([&] { return thrown.load() == 2; }, 3000));
    EXPECT_GE (rig.ticksUntilRemoved(), 1);
    EXPECT_EQ (rig.client.VgetConnectionCount(), 0);
}

//==============================================================================
// The clients' tables: protocols, start-up messages, idle close, refused addresses.

TEST_F (VTCPFramedClientTest, SecondProtocolOnOneAddressIsRefusedUntilTheFirstConnectionIsGone)
{
    // Declared before the rig: the connection opened with it reads it until the rig's
    // client is gone.
    auto other = protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME);
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME));
    ASSERT_TRUE (rig.open());

    const std::string message ("X\r");
    EXPECT_FALSE (rig.client.VsendMessage ("127.0.0.1", rig.device.VgetPort(), other.get(), false, message.data(),
                                           (int) message.size()));
    EXPECT_EQ (VcountInLog ("VTCPGenericClient->vgetConnection: Detected a different protocol for connection. Abort!"), 1);
    EXPECT_EQ (VcountInLog ("VTCPGenericClient->VsendMessage: Failed to get connection! Aborted!"), 1);

    rig.client.VcloseConnection ("127.0.0.1", rig.device.VgetPort(), rig.protocol.get());
    // Marked inactive: goes at a tick without a read, however late a busy machine lets
    // its thread reach one.
    EXPECT_GE (rig.ticksUntilRemoved (750), 1);
    EXPECT_TRUE (rig.client.VsendMessage ("127.0.0.1", rig.device.VgetPort(), other.get(), false, message.data(),
                                          (int) message.size()));
    EXPECT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetAcceptedCount() == 2; }, 3000));
}

TEST_F (VTCPFramedClientTest, StartupMessagesGoOutOnlyOnANewConnectionWithTheirGaps)
{
    auto clock = std::make_shared<VManualClock>();
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME), testTimings (clock));
    rig.client.VsetIdleTimeout (500);
    const juce::Array<juce::MemoryBlock> messages { block ("A\r"), block ("B\r"), block ("C\r") };
    const juce::Array<int> gaps { 30, 40, 50 };
    auto startUp = [&]
    {
        return rig.client.VsendStartupMessage ("127.0.0.1", rig.device.VgetPort(), rig.protocol.get(), true, messages, gaps);
    };

    EXPECT_TRUE (startUp());
    EXPECT_TRUE (startUp());
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetRequests().size() == 3; }, 3000));
    EXPECT_EQ (clock->VgetSleptMs(), 70);   // no gap after the last message

    // After an idle close the next call opens a new connection and sends them again
    // (the close waits for the thread to be done with the startup messages, however
    // late a busy machine lets it get there).
    EXPECT_GE (rig.ticksUntilRemoved (750), 1);
    EXPECT_TRUE (startUp());
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetRequests().size() == 6; }, 3000));
    EXPECT_EQ (rig.device.VgetRequests(), (std::vector<std::string> { "A\r", "B\r", "C\r", "A\r", "B\r", "C\r" }));
    EXPECT_EQ (rig.device.VgetAcceptedCount(), 2);
    EXPECT_EQ (rig.device.VgetReceived (1), "A\rB\rC\r");
}

TEST_F (VTCPFramedClientTest, IdleCloseFollowsTheLastSendNotTheDevicesMessages)
{
    for (const bool keep : { false, true })
    {
        GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME));
        rig.client.VsetIdleTimeout (500);
        ASSERT_TRUE (rig.open ("HELLO\r", ! keep)) << keep;
        rig.device.VsendRepeatedly ("TICK\r", 20);
        ASSERT_TRUE (Device::VwaitFor ([&] { return rig.collector.count() >= 3; }, 3000)) << keep;

        if (keep)
        {
            for (int tick = 0; tick < 5; ++tick)
                rig.client.VnetworkTimerCallback();
            EXPECT_EQ (rig.client.VgetConnectionCount(), 1);
        }
        else
        {
            // Closed at the first tick that does not meet a read, although messages keep coming.
            const int ticks = rig.ticksUntilRemoved();
            EXPECT_GE (ticks, 1);
            EXPECT_LE (ticks, 2);
            EXPECT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 3000));
        }
        rig.device.VsendRepeatedly ({}, 0);
    }
}

TEST_F (VTCPFramedClientTest, AddressWhoseConnectFailedIsRefusedForThirtyTicks)
{
    int closedPort = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        closedPort = probe.getBoundPort();
    }
    VTCPControllerClient client (testTimings());
    client.VstartClient();
    bool created = false;
    const std::string message ("X");
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", closedPort, false, message.data(), 1, created));
    EXPECT_TRUE (created);
    EXPECT_EQ (VcountInLog ("VTCPControllerClientConnection->VTCPClientConnection: Cannot form connection to remore host 127.0.0.1:"
                            + juce::String (closedPort)), 1);

    // Refused without a new attempt until the 30th tick.
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", closedPort, false, message.data(), 1, created));
    EXPECT_FALSE (created);
    for (int tick = 1; tick < 30; ++tick)
        client.VnetworkTimerCallback();
    EXPECT_TRUE (client.VisAddressRefused ("127.0.0.1", closedPort));
    client.VnetworkTimerCallback();
    EXPECT_FALSE (client.VisAddressRefused ("127.0.0.1", closedPort));
    EXPECT_EQ (VcountInLog ("Cannot form connection to remore host"), 1);
    client.VstopClient();
}

TEST_F (VTCPFramedClientTest, GenericConnectionWithoutProtocolClosesItsSocketAndIsRefused)
{
    Device device;
    ASSERT_TRUE (device.Vlisten());
    VTCPGenericClient client (testTimings());
    client.VstartClient();
    const std::string message ("X\r");
    EXPECT_FALSE (client.VsendMessage ("127.0.0.1", device.VgetPort(), nullptr, false, message.data(), (int) message.size()));
    EXPECT_EQ (VcountInLog ("VTCPGenericClientConnection->VTCPClientConnection: Null framing type! Abort!"), 1);
    EXPECT_TRUE (client.VisAddressRefused ("127.0.0.1", device.VgetPort()));
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    EXPECT_TRUE (Device::VwaitFor ([&] { return device.VgetAcceptedCount() == 1 && device.VgetOpenConnectionCount() == 0; }, 3000));
    EXPECT_TRUE (device.VgetRequests().empty());
    client.VstopClient();
}

namespace
{
struct LuaCollector : VLuaNetworkListener
{
    void VtcpServerConnectionCreatedHandler (int, VTCPProcessor*, int) override {}
    void VtcpServerConnectionClosedHandler (int, VTCPProcessor*, int) override {}
    void VtcpServerMessageReceivedHandler (int, int, const uint8_t*, int) override {}
    void VudpServerMessageReceivedHandler (int, const uint8_t*, int) override {}
    void VtcpClientMessageReceivedHandler (uint32_t handle, const uint8_t* data, int length) override
    {
        const juce::ScopedLock sl (lock);
        handles.push_back (handle);
        messages.emplace_back (reinterpret_cast<const char*> (data), (size_t) length);
    }
    size_t count() const
    {
        const juce::ScopedLock sl (lock);
        return messages.size();
    }
    mutable juce::CriticalSection lock;
    std::vector<uint32_t> handles;
    std::vector<std::string> messages;
};
} // namespace

TEST_F (VTCPFramedClientTest, LuaClientClosesWhenIdleOnlyForAPositiveTimeoutAndAtOnceForMinusOne)
{
    struct Case
    {
        int timeout;
        bool closeAllowed;
        int ticksToRemoval;   // 0: never
    };
    for (const auto c : { Case { 0, false, 0 }, Case { -5, false, 0 }, Case { -1, false, 1 }, Case { 1500, true, 2 } })
    {
        Device device;
        ASSERT_TRUE (device.Vlisten());
        VTCPLuaClient client ("127.0.0.1", device.VgetPort(), testTimings());
        LuaCollector lua;
        EXPECT_EQ (client.VsetIdleTimeout (c.timeout), c.closeAllowed) << c.timeout;
        client.VsetClientHandle (77);
        client.VaddListener (&lua);
        client.VstartClient();

        EXPECT_FALSE (client.VisConnected()) << c.timeout;
        EXPECT_EQ (client.VgetConnectionCount(), 0) << c.timeout;   // asking opened nothing

        bool created = false;
        const std::string message ("PING\r");
        ASSERT_TRUE (client.VsendMessage (message.data(), (int) message.size(), created)) << c.timeout;
        EXPECT_TRUE (created);
        EXPECT_TRUE (client.VisConnected()) << c.timeout;
        ASSERT_TRUE (Device::VwaitFor ([&] { return device.VgetRequests().size() == 1; }, 3000));
        device.Vsend ("PONG");
        ASSERT_TRUE (Device::VwaitFor ([&] { return lua.count() == 1; }, 3000)) << c.timeout;
        EXPECT_EQ (lua.handles, std::vector<uint32_t> { 77 });
        EXPECT_EQ (lua.messages, std::vector<std::string> { "PONG" });

        const int removedAt = juce::jmax (0, ticksUntilRemoved (client, 5));
        if (c.ticksToRemoval == 0)
            EXPECT_EQ (removedAt, 0) << c.timeout;
        else
            EXPECT_TRUE (removedAt == c.ticksToRemoval || removedAt == c.ticksToRemoval + 1) << c.timeout << " " << removedAt;

        if (removedAt != 0)
        {
            ASSERT_TRUE (client.VsendMessage (message.data(), (int) message.size(), created));
            EXPECT_TRUE (created);
            EXPECT_TRUE (Device::VwaitFor ([&] { return device.VgetAcceptedCount() == 2; }, 3000)) << c.timeout;
        }
        client.VcloseAllConnections();
        client.VstopClient();
        client.VremoveListener (&lua);
    }
}

TEST_F (VTCPFramedClientTest, ControllerIsConnectedOpensNothing)
{
    Device device;
    ASSERT_TRUE (device.Vlisten());
    VTCPControllerClient client (testTimings());
    Collector collector;
    client.VaddListener (&collector);
    client.VstartClient();

    EXPECT_FALSE (client.VisConnected ("127.0.0.1", device.VgetPort(), false));
    EXPECT_EQ (client.VgetConnectionCount(), 0);
    EXPECT_EQ (device.VgetAcceptedCount(), 0);

    bool created = false;
    const std::string message ("ON\r");
    ASSERT_TRUE (client.VsendMessage ("127.0.0.1", device.VgetPort(), false, message.data(), (int) message.size(), created));
    EXPECT_TRUE (client.VisConnected ("127.0.0.1", device.VgetPort(), false));
    ASSERT_TRUE (Device::VwaitFor ([&] { return device.VgetRequests().size() == 1; }, 3000));   // accepted
    device.Vsend ("OK\r");
    ASSERT_TRUE (Device::VwaitFor ([&] { return collector.count() == 1; }, 3000));
    EXPECT_EQ (collector.transports, std::vector<int> { 0 });
    client.VstopClient();
    client.VremoveListener (&collector);
}

//==============================================================================
// Writes that cannot finish.

TEST_F (VTCPFramedClientTest, PeerThatStopsReadingGetsOnlyAPrefixPerStreamAndTheSendFails)
{
    auto* previous = std::signal (SIGPIPE, SIG_DFL);
    {
        auto timings = testTimings();
        timings.writeWaitMs = 200;
        GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME), timings);
        rig.device.VsetReadLimit (1000);

        // 16 MiB: far more than the socket buffers of both ends hold. Its first bytes
        // are unique, so a message begun again inside one stream would show.
        std::string message (16 * 1024 * 1024, 'x');
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = (char) ('a' + (char) (i % 23));
        message.replace (0, 6, "START:");

        EXPECT_FALSE (rig.send (message));

        const auto where = "127.0.0.1:" + juce::String (rig.device.VgetPort());
        EXPECT_EQ (VcountInLog ("VTCPGenericClientConnection->VsendMessage: Write to " + where + " stopped after "), 3);
        EXPECT_EQ (VcountInLog ("VTCPGenericClientConnection->VsendMessage: All retry failed writing TCP message to "
                                + where + ". Inactivating the connection."), 1);

        // Every attempt had a stream of its own, and each stream carried one prefix.
        ASSERT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetReceived (3).size() == 1000; }, 3000));
        for (int stream = 1; stream <= 3; ++stream)
            EXPECT_EQ (rig.device.VgetReceived (stream), message.substr (0, 1000)) << stream;
        EXPECT_EQ (rig.device.VgetAcceptedCount(), 3);

        rig.client.VnetworkTimerCallback();
        EXPECT_EQ (rig.client.VgetConnectionCount(), 0);
    }
    std::signal (SIGPIPE, previous);
}

//==============================================================================
// Stopping.

TEST_F (VTCPFramedClientTest, StoppingWhileTheDeviceKeepsSendingEndsInTheFirstPass)
{
    auto timings = testTimings();
    timings.stopPassPauseMs = 600000;   // a second pass would never end
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME), timings);
    ASSERT_TRUE (rig.open());
    rig.device.VsendRepeatedly ("TICK\r", 5);
    ASSERT_TRUE (Device::VwaitFor ([&] { return rig.collector.count() >= 3; }, 3000));

    rig.client.VstopClient();
    EXPECT_EQ (rig.client.VgetConnectionCount(), 0);
    EXPECT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 20000));
    rig.device.VsendRepeatedly ({}, 0);
}

TEST_F (VTCPFramedClientTest, ListenerAskingTheStoppingClientForAConnectionDoesNotHang)
{
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME));
    std::atomic<int> entered { 0 };
    std::atomic<bool> callbackResult { true };
    std::atomic<bool> returned { false };
    rig.collector.onMessage = [&]
    {
        if (entered++ > 0)
            return;
        // Holds the connection's thread until it is asked to stop (only the stop ends
        // this wait), then calls back.
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (5);
        callbackResult = rig.send ("AGAIN\r");
        returned = true;
    };
    ASSERT_TRUE (rig.open());
    rig.device.Vsend ("EVENT\r");
    ASSERT_TRUE (Device::VwaitFor ([&] { return entered.load() == 1; }, 3000));

    rig.client.VstopClient();
    EXPECT_TRUE (returned.load());
    EXPECT_FALSE (callbackResult.load());   // refused: the client is stopping
    EXPECT_EQ (VcountInLog ("VTCPGenericClient->vgetConnection: TCP client service NOT running or exiting!"), 1);
}

TEST_F (VTCPFramedClientTest, StopDoesNotWaitForAThreadThatMissesItsWait)
{
    auto timings = testTimings();
    timings.stopThreadWaitMs = 200;
    GenericRig rig (protocolWith (VGenericProtocolDescription::V_USE_IP_FRAME), timings);
    juce::WaitableEvent release;
    std::atomic<int> entered { 0 };
    std::atomic<bool> left { false };
    rig.collector.onMessage = [&]
    {
        if (entered++ == 0)
        {
            release.wait (-1);   // ignores the exit request: only the test lets it go
            left = true;
        }
    };
    ASSERT_TRUE (rig.open());
    rig.device.Vsend ("EVENT\r");
    ASSERT_TRUE (Device::VwaitFor ([&] { return entered.load() == 1; }, 3000));

    rig.client.VstopClient();
    EXPECT_FALSE (left.load()) << "the stop returned while the thread was still held";
    EXPECT_EQ (VcountInLog ("VTCPGenericClient->VstopClient: Connection thread to 127.0.0.1:"
                            + juce::String (rig.device.VgetPort()) + " did not end. Handing it to the clean-up."), 1);
    EXPECT_EQ (rig.client.VgetConnectionCount(), 0);

    // The clean-up manager ends it once the listener lets go.
    release.signal();
    EXPECT_TRUE (Device::VwaitFor ([&] { return rig.device.VgetOpenConnectionCount() == 0; }, 5000));
}
