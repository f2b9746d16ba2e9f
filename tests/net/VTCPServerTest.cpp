/*
 * Drives a TCP server and its Lua variant over loopback and checks how connections are accepted,
 * cut into messages, answered, retired and stopped. A running-server wrapper binds a free port,
 * registers a recording listener and starts the server thread; its connect() returns a raw-socket
 * peer after waiting for the server's creation callback. Bytes the peer sends come back to the
 * test as entries in the recorder, filled under a lock by server callbacks and polled with
 * VwaitUntil. The tests call the timer callback themselves, so idle counting and removal advance
 * in known ticks. The kind number given to the server selects how a byte stream is cut into
 * messages.
 */
#include "VNetTestSupport.h"

#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VTCPLuaServer.h"
#include "net/VTCPMarwenClient.h"
#include "net/VTCPMarwenGroupMessageProcessor.h"
#include "net/VTCPServer.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using VTCPServerTest = VNetworkTest;

/** A plain TCP peer on loopback, written with raw sockets (not the product's classes). */
struct TcpServerTestPeer
{
    // Blocks until the connect succeeds or fails, and leaves the outcome in `connected`. A
    // `receiveBuffer` of 0 keeps the system's default size.
    explicit TcpServerTestPeer (int port, int receiveBuffer = 0)
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The size has to be set before connect(), because the window scale of a TCP connection is
        // settled in its handshake; set later, it may not shrink the window as a test expects.
        if (receiveBuffer > 0)
            ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof (receiveBuffer));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~TcpServerTestPeer() { close(); }

    void close()
    {
        if (fd >= 0)
            ::close (fd);
        // Makes a second close harmless: tests close the peer early and the destructor closes
        // again, when the old number may already belong to another socket.
        fd = -1;
    }

    bool send (const std::string& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            // One call may take only part of the bytes, so the loop goes on from `done`.
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the test process.
            const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += (size_t) n;
        }
        return true;
    }

    /** Reads until `count` bytes came, the stream ended or `timeoutMs` passed. */
    std::string read (size_t count, int timeoutMs = 2000)
    {
        // Polls in steps of 20 ms so that the deadline is checked even when nothing arrives.
        // `count` is a point to stop at, not a cap: a single recv takes whatever is there, up to
        // 64 KiB, so more than `count` bytes can come back.
        std::string data;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (data.size() < count && std::chrono::steady_clock::now() < until)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
            // A receive error, such as a connection reset, counts as the end of the stream just
            // like an orderly close.
            if (n <= 0)
            {
                ended = true;
                break;
            }
            data.append (buffer, (size_t) n);
        }
        return data;
    }

    /** Reads everything until the peer ends the stream; false when it does not end in time. */
    bool readToEnd (std::string& data, int timeoutMs = 3000)
    {
        // npos is a count no string reaches, so the read stops only at the end of the stream or at
        // the deadline. Bytes that came before a time-out are still appended to `data`.
        data += read (std::string::npos, timeoutMs);
        return ended;
    }

    int fd = -1;
    bool connected = false;
    bool ended = false;
};

/** An owner that records what its server reports and may answer messages. */
struct TcpServerTestOwner : VServerListener
{
    void VtcpConnectionCreatedHandler (VTCPProcessor* processor, int port) override
    {
        const juce::ScopedLock sl (lock);
        created.push_back (processor);
        ports.push_back (port);
    }

    void VtcpConnectionRemovedHandler (VTCPProcessor* processor, int) override
    {
        {
            // The lock is dropped before the hook runs, because a hook may call back into the
            // server or take long, and the test thread must still be able to read the lists
            // meanwhile.
            const juce::ScopedLock sl (lock);
            removed.push_back (processor);
        }
        if (onRemoved)
            onRemoved();
    }

    void VtcpMessageHandler (int handle, juce::MemoryBlock& message, int length, juce::MemoryBlock& reply,
                             int& replyLength, bool&) override
    {
        {
            const juce::ScopedLock sl (lock);
            // The block's own size and the reported length are kept apart, since they differ for
            // framed messages, where the length is the frame's length field and not its byte
            // count.
            messages.emplace_back (static_cast<const char*> (message.getData()), message.getSize());
            lengths.push_back (length);
            handles.push_back (handle);
        }
        // Without a hook the reply length is set to 0 explicitly: left at its preset, it would
        // have the whole reply block sent, as the third-party control line test shows.
        if (onMessage)
            onMessage (std::string (static_cast<const char*> (message.getData()), message.getSize()), reply, replyLength);
        else
            replyLength = 0;
    }

    void VudpMessageHandler (juce::MemoryBlock&, int, uint8_t&, uint32_t) override {}

    // These return copies or counts taken under the lock, so a test can poll them while server
    // threads are still appending.
    std::vector<std::string> received() const    { const juce::ScopedLock sl (lock); return messages; }
    std::vector<int> receivedLengths() const     { const juce::ScopedLock sl (lock); return lengths; }
    size_t createdCount() const                  { const juce::ScopedLock sl (lock); return created.size(); }
    size_t removedCount() const                  { const juce::ScopedLock sl (lock); return removed.size(); }

    // The hooks are called without the lock, so a test sets each one before it causes the event
    // that calls it.
    std::function<void (const std::string&, juce::MemoryBlock&, int&)> onMessage;
    std::function<void()> onRemoved;

    mutable juce::CriticalSection lock;
    std::vector<VTCPProcessor*> created, removed;
    std::vector<int> ports;
    std::vector<std::string> messages;
    std::vector<int> lengths, handles;
};

/** A server on a free loopback port with one owner, stopped in order at the end. */
struct RunningTcpServer
{
    // The listener is added before the thread starts, so that no connection can be accepted
    // without being reported to the owner. Port 0 lets the system choose, and port() tells which
    // one it became.
    explicit RunningTcpServer (int kind, VTCPServerTimings timings = {})
    {
        bool success = false;
        server = std::make_unique<VTCPServer> (0, kind, success, timings);
        ok = success;
        server->VaddServerListener (&owner);
        server->startThread();
    }

    ~RunningTcpServer()
    {
        // Members are destroyed in reverse order, so the owner goes before the server. It is
        // therefore unregistered and the server thread stopped here, while both still exist.
        server->VremoveServerListener (&owner);
        server->VstopServer();
        server->stopThread (5000);
    }

    int port() const { return server->VgetBoundPort(); }

    /** Connects a peer and waits until its processor is listed. */
    std::unique_ptr<TcpServerTestPeer> connect (int receiveBuffer = 0)
    {
        // The count is read before connecting, because the server may report the new connection
        // before the constructor returns. The wait's result is not checked here; a caller that
        // depends on it asserts the count itself.
        const auto before = owner.createdCount();
        auto peer = std::make_unique<TcpServerTestPeer> (port(), receiveBuffer);
        VwaitUntil ([&] { return owner.createdCount() > before; });
        return peer;
    }

    std::unique_ptr<VTCPServer> server;
    TcpServerTestOwner owner;
    bool ok = false;
};

// Records Lua server events as text, so that a test can wait for one exact string: "created 1",
// "closed 1", or "message 7 2 to-two" for server handle 7, connection handle 2 and the bytes
// received.
struct TcpServerLuaRecorder : VLuaNetworkListener
{
    void VtcpServerConnectionCreatedHandler (int handle, VTCPProcessor*, int) override
    {
        const juce::ScopedLock sl (lock);
        events.push_back ("created " + std::to_string (handle));
    }
    void VtcpServerConnectionClosedHandler (int handle, VTCPProcessor*, int) override
    {
        const juce::ScopedLock sl (lock);
        events.push_back ("closed " + std::to_string (handle));
    }
    void VtcpServerMessageReceivedHandler (int serverHandle, int handle, const uint8_t* data, int length) override
    {
        {
            const juce::ScopedLock sl (lock);
            events.push_back ("message " + std::to_string (serverHandle) + " " + std::to_string (handle) + " "
                              + std::string (reinterpret_cast<const char*> (data), (size_t) length));
        }
        // Called after the lock is released: one test blocks in this hook for as long as the
        // server is being stopped, and the recorder must stay readable then.
        if (onMessage)
            onMessage (handle);
    }
    void VtcpClientMessageReceivedHandler (uint32_t, const uint8_t*, int) override {}
    void VudpServerMessageReceivedHandler (int, const uint8_t*, int) override {}

    std::vector<std::string> get() const { const juce::ScopedLock sl (lock); return events; }
    bool has (const std::string& event) const    { return count (event) > 0; }
    int count (const std::string& event) const
    {
        // Counts in a snapshot, so the lock is held only for the copy.
        const auto all = get();
        return (int) std::count (all.begin(), all.end(), event);
    }

    std::function<void (int)> onMessage;
    mutable juce::CriticalSection lock;
    std::vector<std::string> events;
};

// The Lua counterpart of RunningTcpServer, with the same order at start and end. The server handle
// is set to 7 before the thread starts, so every recorded message carries it.
struct RunningTcpLuaServer
{
    explicit RunningTcpLuaServer (VTCPServerTimings timings = {})
    {
        bool success = false;
        server = std::make_unique<VTCPLuaServer> (0, success, timings);
        ok = success;
        server->VsetServerHandle (7);
        server->VaddLuaListener (&recorder);
        server->startThread();
    }

    ~RunningTcpLuaServer()
    {
        server->VremoveLuaListener (&recorder);
        server->VstopServer();
        server->stopThread (5000);
    }

    // Waits for one more occurrence of the expected event, not merely for its presence, because a
    // released handle is given out again and "created 1" can then be in the list already.
    std::unique_ptr<TcpServerTestPeer> connect (const std::string& expectedEvent, int receiveBuffer = 0)
    {
        const int before = recorder.count (expectedEvent);
        auto peer = std::make_unique<TcpServerTestPeer> (server->VgetBoundPort(), receiveBuffer);
        VwaitUntil ([&] { return recorder.count (expectedEvent) > before; });
        return peer;
    }

    std::unique_ptr<VTCPLuaServer> server;
    TcpServerLuaRecorder recorder;
    bool ok = false;
};

// Builds a short frame. For "hello" the total is 5 + 4 = 9 bytes and the length field 7: 04 00 07,
// the five letters, 05. The payload may have at most 65,532 bytes, since a length field of 0xFFFF
// marks the extended form.
std::string tcpServerTestFrame (const std::string& payload)
{
    // 0x04, L (big-endian), payload, 0x05: L + 2 bytes in all.
    const int total = (int) payload.size() + 4;
    const int length = total - 2;
    std::string frame;
    frame += '\x04';
    frame += (char) ((length >> 8) & 0xFF);
    frame += (char) (length & 0xFF);
    frame += payload;
    frame += '\x05';
    return frame;
}

// Builds an extended frame filled with 'e'. For 3000 (0x0BB8) offsets 21 to 24 hold 00 00 0B B8
// and the frame has 3002 bytes. `declared` must be at least 24, or the end byte would fall on the
// length or before it.
std::string tcpServerTestExtendedFrame (int declared)
{
    // L = 0xFFFF, E at offsets 21-24: E + 2 bytes in all, the last one 0x05.
    std::string frame ((size_t) declared + 2, 'e');
    frame[0] = '\x04';
    frame[1] = '\xFF';
    frame[2] = '\xFF';
    frame[21] = (char) ((declared >> 24) & 0xFF);
    frame[22] = (char) ((declared >> 16) & 0xFF);
    frame[23] = (char) ((declared >> 8) & 0xFF);
    frame[24] = (char) (declared & 0xFF);
    frame.back() = '\x05';
    return frame;
}

/** Deletes the process-wide network managers after the last test. */
struct TCPServerManagersEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        VNetworkTimerManager::VdeleteInstance();
        VNetworkThreadCleanupManager::VdeleteInstance();
    }
};
// The initialiser runs before main, and so registers the environment before the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const tcpServerManagersEnvironment
    = ::testing::AddGlobalTestEnvironment (new TCPServerManagersEnvironment());
} // namespace

//==============================================================================
TEST_F (VTCPServerTest, StopWhileWaitingInAcceptReturnsPromptlyAndTheWakeUpConnectionGetsNoProcessor)
{
    VTCPServerTimings timings;
    timings.acceptStepMs = 600000;   // only the wake-up connection can end the wait
    bool success = false;
    VTCPServer server (0, 4, success, timings);
    ASSERT_TRUE (success);
    TcpServerTestOwner owner;
    server.VaddServerListener (&owner);
    server.startThread();
    ASSERT_TRUE (VwaitUntil ([&] { return VcountInLog ("VTCPServer->run: waiting for new connection from port 0") > 0; }));
    // The log line says the thread is about to wait; the pause gives it time to be inside the
    // accept when the stop comes.
    juce::Thread::sleep (50);

    server.VstopServer();
    // Waits without a limit: had the stop failed to wake the accept, the test would sit here for
    // the ten-minute step instead of passing on a forced end of the thread.
    EXPECT_TRUE (server.stopThread (-1));
    EXPECT_EQ (owner.createdCount(), 0u);
    EXPECT_EQ (server.VgetProcessorCount(), 0);
    EXPECT_EQ (VcountInLog ("VTCPServer->VTCPServer: Server setup completed on Port : 0  SUCCESSFUL"), 1);
    EXPECT_EQ (VcountInLog ("VTCPServer->run: Stopped TCP Server Thread on port 0"), 1);
}

TEST_F (VTCPServerTest, PortInUseIsTriedThreeTimesAndTheServerRefusesEveryOwnerCall)
{
    // Another socket holds the port.
    const int holder = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    // The address carries port 0, so the system picks a free one and getsockname reads it back.
    // Holding it on all interfaces while listening makes the server's own attempt fail.
    ASSERT_EQ (::bind (holder, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (holder, 1), 0);
    socklen_t length = sizeof (address);
    ::getsockname (holder, reinterpret_cast<sockaddr*> (&address), &length);
    const int port = ntohs (address.sin_port);
    const auto portText = juce::String (port);

    // The pauses between attempts run on this clock, so they are added up instead of slept: 3000
    // ms over the three tries.
    auto clock = std::make_shared<VManualClock>();
    VTCPServerTimings timings;
    timings.clock = clock;
    // Starts as true, so that the false checked below must have been written by the constructor.
    bool success = true;
    VTCPServer server (port, 4, success, timings);
    ::close (holder);

    EXPECT_FALSE (success);
    EXPECT_EQ (clock->VgetSleptMs(), 3000);
    for (const char* left : { "3", "2", "1" })
        EXPECT_EQ (VcountInLog ("VTCPServer->VTCPServer: ****** Listen failed on Port : " + portText + "  retry count : "
                                + left), 1);
    EXPECT_EQ (VcountInLog ("Server setup completed on Port : " + portText + " *** FAILED ***"), 1);

    // A server that failed to listen may still be started: its thread logs that it cannot run and
    // ends by itself, with no stop needed.
    server.startThread();
    EXPECT_TRUE (server.waitForThreadToExit (2000));
    EXPECT_EQ (VcountInLog ("VTCPServer->run: Not able to run TCP Server Thread on port " + portText), 1);
    EXPECT_FALSE (server.VsendMessageToConnection (-1, "x", 1));
    EXPECT_FALSE (server.VsendMessageToAllConnections ("x", 1));
    EXPECT_EQ (VcountInLog ("VTCPServer->VsendMessageToAllConnections: No socket to send on port " + portText), 1);
    server.VstopServer();
    EXPECT_EQ (VcountInLog ("VTCPServer->VstopServer: No socket to stop on port " + portText), 1);
}

TEST_F (VTCPServerTest, IdleConnectionIsRetiredAtTheTickItsCounterExceedsTheLimitAndNeverWithLimitZero)
{
    struct Case { int limitMs; int ticks; bool removed; };
    // The count may reach the limit but not pass it: with 3000 ms three ticks leave the connection
    // in place and the fourth retires it. Limits of 0 and -1 outlast thirty ticks.
    for (const auto& c : { Case { 3000, 3, false }, Case { 3000, 4, true }, Case { 0, 30, false }, Case { -1, 30, false } })
    {
        SCOPED_TRACE ("limit " + std::to_string (c.limitMs) + ", ticks " + std::to_string (c.ticks));
        RunningTcpServer running (4);
        ASSERT_TRUE (running.ok);
        running.server->VsetProcessorIdleLimit (c.limitMs);
        auto peer = running.connect();
        ASSERT_EQ (running.owner.createdCount(), 1u);

        // A message resets the count.
        running.server->VnetworkTimerCallback();
        // Two ticks before the message make the reset visible: without it the first case would
        // stand at 2 + 3 = 5 ticks, past the limit, and its connection would be gone.
        running.server->VnetworkTimerCallback();
        ASSERT_TRUE (peer->send ("ping"));
        // The message is handled on another thread, so it has to have arrived before the counted
        // ticks begin.
        ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 1; }));

        for (int i = 0; i < c.ticks; ++i)
            running.server->VnetworkTimerCallback();

        // Checked without waiting, because the tick removes the processor and tells the owner
        // before it returns.
        EXPECT_EQ (running.owner.removedCount(), c.removed ? 1u : 0u);
        EXPECT_EQ (running.server->VgetProcessorCount(), c.removed ? 0 : 1);
        if (c.removed)
        {
            EXPECT_EQ (running.owner.removed.front(), running.owner.created.front());
            std::string rest;
            EXPECT_TRUE (peer->readToEnd (rest)) << "the retired connection is closed";
        }
    }
}

TEST_F (VTCPServerTest, ClosingPeerIsRemovedAtTheNextTickWhateverTheIdleLimit)
{
    // One tick is far below 10000 ms, and 0 and -1 switch idle retirement off, so a removal in any
    // of these cases can come only from the closed stream.
    for (const int limit : { 10000, 0, -1 })
    {
        SCOPED_TRACE ("limit " + std::to_string (limit));
        RunningTcpServer running (4);
        running.server->VsetProcessorIdleLimit (limit);
        auto peer = running.connect();
        const auto processors = running.server->VgetProcessors();
        ASSERT_EQ (processors.size(), 1u);

        peer->close();
        // The tick removes a processor that has already stopped, so the test waits for that state
        // first; a tick that came too early would leave the connection listed.
        ASSERT_TRUE (VwaitUntil ([&] { return processors.front()->VisStopped(); }))
            << "a readable socket that yields no bytes is a closed peer";
        EXPECT_TRUE (VwaitUntil ([&] { return ! processors.front()->isThreadRunning(); }));

        running.server->VnetworkTimerCallback();
        EXPECT_EQ (running.owner.removedCount(), 1u);
        EXPECT_EQ (running.server->VgetProcessorCount(), 0);
    }
}

TEST_F (VTCPServerTest, ControlKindHandsOverWhatOneReadBringsAtMost1024Bytes)
{
    RunningTcpServer running (4);
    auto peer = running.connect();

    // The running alphabet makes a lost, doubled or misplaced byte show up in the comparisons
    // below.
    std::string message (1500, ' ');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = (char) ('a' + i % 26);
    ASSERT_TRUE (peer->send (message));

    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 2; }));
    const auto received = running.owner.received();
    EXPECT_EQ (received[0], message.substr (0, 1024));
    EXPECT_EQ (received[1], message.substr (1024));
    // 1500 bytes arrive as one full read of 1024 and the remaining 476: this kind looks for no
    // message boundary.
    EXPECT_EQ (running.owner.receivedLengths(), (std::vector<int> { 1024, 476 }));
    EXPECT_EQ (running.owner.ports.front(), running.port());
}

TEST_F (VTCPServerTest, FirstLineMessagesAreCutFromEscapeToCarriageReturnAndAnsweredFromTheReplyBlock)
{
    VTraceRecorder trace;
    RunningTcpServer running (1);
    running.owner.onMessage = [] (const std::string& message, juce::MemoryBlock& reply, int& replyLength)
    {
        // Drops the leading 0x1B and the closing carriage return: "\x1b" "abc\r" has 5 bytes,
        // substr (1, 3) gives "abc", and the answer "OK:abc\r" has 7. Two such answers make the 14
        // bytes read below.
        const std::string answer = "OK:" + message.substr (1, message.size() - 2) + "\r";
        reply.replaceAll (answer.data(), answer.size());
        replyLength = (int) answer.size();
    };
    auto peer = running.connect();

    // Each send is read apart (the next waits for what the last one left), so each
    // stray run is dropped on its own.
    ASSERT_TRUE (peer->send ("junk"));                        // no 0x1B: dropped
    ASSERT_TRUE (VwaitUntil ([&] { return trace.VcountKind (VNetworkTrace::kindIgnore) >= 1; }));
    // The literals are split after "\x1b" because a, b, c, d and e are hex digits and would
    // otherwise be read as part of the escape.
    ASSERT_TRUE (peer->send ("zz\x1b" "abc\r" "\x1b" "de")); // stray bytes, a message, a started one
    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 1; }));
    // Completes the "\x1b" "de" held from the previous read: a started message is kept until its
    // carriage return comes.
    ASSERT_TRUE (peer->send ("f\r"));

    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 2; }));
    EXPECT_EQ (running.owner.received(), (std::vector<std::string> { "\x1b" "abc\r", "\x1b" "def\r" }));
    EXPECT_EQ (peer->read (14), "OK:abc\rOK:def\r");
    EXPECT_TRUE (VwaitUntil ([&] { return trace.VcountKind (VNetworkTrace::kindSend) == 2; }));
    EXPECT_EQ (trace.VcountKind (VNetworkTrace::kindReceive), 2);
    EXPECT_GE (trace.VcountKind (VNetworkTrace::kindIgnore), 2);
}

TEST_F (VTCPServerTest, ThirdPartyControlLinesSkipLeadingCarriageReturnsAndAnUntouchedReplyLengthSendsTheWholeBlock)
{
    RunningTcpServer running (5);
    // The handler fills the reply block but leaves the length at its preset.
    running.owner.onMessage = [] (const std::string&, juce::MemoryBlock& reply, int&) { reply.fillWith ('r'); };
    auto peer = running.connect();
    // The leading carriage returns are skipped and not delivered as empty lines. "hello\r" goes
    // out at once, while "wor" is held until "ld\r" completes it after the pause; the extra return
    // at the end again yields nothing.
    ASSERT_TRUE (peer->send ("\r\rhello\rwor"));
    juce::Thread::sleep (60);
    ASSERT_TRUE (peer->send ("ld\r\r"));
    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 2; }));
    EXPECT_EQ (running.owner.received(), (std::vector<std::string> { "hello\r", "world\r" }));
    EXPECT_EQ (running.owner.receivedLengths(), (std::vector<int> { 6, 6 }));
    EXPECT_EQ (peer->read (2048), std::string (2048, 'r'));
}

TEST_F (VTCPServerTest, SecondLineFramesReachTheOwnerWithTheirLengthFieldAndTheReplyGoesBack)
{
    RunningTcpServer running (2);
    const auto replyFrame = tcpServerTestFrame ("reply");
    running.owner.onMessage = [&] (const std::string&, juce::MemoryBlock& reply, int& replyLength)
    {
        reply.replaceAll (replyFrame.data(), replyFrame.size());
        replyLength = (int) replyFrame.size();
    };
    auto peer = running.connect();

    const auto first = tcpServerTestFrame ("hello");
    auto broken = tcpServerTestFrame ("bad");
    broken.back() = '\x06';
    const auto extended = tcpServerTestExtendedFrame (3000);

    // Garbage before a frame is dropped up to the next 0x04; a frame that does not end
    // in 0x05 goes with the rest of what is held.
    ASSERT_TRUE (peer->send ("xy" + first));
    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 1; }));
    // Sent in one piece so that the good frame is held together with the broken one and is
    // discarded with it. It never reaches the owner, which is why only two messages are expected
    // in the end.
    ASSERT_TRUE (peer->send (broken + tcpServerTestFrame ("lost")));
    // Keeps the next frame out of the read that is thrown away; arriving together with the broken
    // one, it would be lost too.
    juce::Thread::sleep (80);
    // Ten bytes show the 0xFFFF marker but not yet the length at offsets 21 to 24, so the
    // processor has to keep them and wait before it can know the frame's size.
    ASSERT_TRUE (peer->send (extended.substr (0, 10)));
    juce::Thread::sleep (40);
    ASSERT_TRUE (peer->send (extended.substr (10)));

    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 2; }));
    const auto received = running.owner.received();
    EXPECT_EQ (received[0], first);
    EXPECT_EQ (received[1], extended);
    // The reported length is the length field: 9 - 2 = 7 for the "hello" frame, and the declared
    // 3000 for the extended one, whose block has 3002 bytes.
    EXPECT_EQ (running.owner.receivedLengths(), (std::vector<int> { (int) first.size() - 2, 3000 }));
    EXPECT_EQ (peer->read (replyFrame.size() * 2), replyFrame + replyFrame);
}

TEST_F (VTCPServerTest, OversizedMessagesCloseTheConnectionWithALogLine)
{
    struct Case { int kind; std::string bytes; const char* logText; };
    VTCPServerTimings timings;
    timings.maximumMessageSize = 4096;
    // The frame case sends just the 25 bytes up to the end of the length field, so it must be
    // refused on its declared size alone. The other two never send an end mark and are refused
    // once more than 4096 bytes are held.
    const std::vector<Case> cases {
        { 2, tcpServerTestExtendedFrame (4097).substr (0, 25), "VTCPBorelineProcessor->run: Frame declares 4097 bytes" },
        { 1, "\x1b" + std::string (6000, 'a'), "VTCPMarwenProcessor->run: Message of more than 4096 bytes" },
        { 5, std::string (6000, 'b'), "VTCPMarwen3rdPartyControlProcessor->run: Line of more than 4096 bytes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logText);
        RunningTcpServer running (c.kind, timings);
        auto peer = running.connect();
        ASSERT_TRUE (peer->send (c.bytes));
        std::string rest;
        // Closing a socket that still has unread bytes can reset the connection; the peer takes
        // that as the end as well.
        EXPECT_TRUE (peer->readToEnd (rest));
        EXPECT_TRUE (running.owner.received().empty());
        EXPECT_TRUE (VwaitUntil ([&] { return VcountInLog (c.logText) == 1; }));
    }

    // A frame of exactly the maximum still passes.
    RunningTcpServer running (2, timings);
    auto peer = running.connect();
    // The limit applies to the declared length: 4096 passes although the frame takes 4098 bytes on
    // the wire.
    ASSERT_TRUE (peer->send (tcpServerTestExtendedFrame (4096)));
    EXPECT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 1; }));
}

TEST_F (VTCPServerTest, LuaServerReportsConnectionsAndMessagesWithHandlesAndAnswersByHandle)
{
    RunningTcpLuaServer running;
    ASSERT_TRUE (running.ok);
    running.server->VsetProcessorIdleLimit (10000);
    // Handles count up from 1 in the order of connection. Waiting for each "created" event before
    // the next connect fixes which peer has which handle.
    auto first = running.connect ("created 1");
    auto second = running.connect ("created 2");

    ASSERT_TRUE (second->send ("to-two"));
    ASSERT_TRUE (VwaitUntil ([&] { return running.recorder.has ("message 7 2 to-two"); }));
    EXPECT_TRUE (running.server->VsendMessageToConnection (2, "answer", 6));
    EXPECT_EQ (second->read (6), "answer");
    EXPECT_FALSE (running.server->VsendMessageToConnection (99, "lost", 4));

    first->close();
    // The first connection is at the front of the list. It has to have stopped before the tick,
    // since it is the tick that reports the closing and frees handle 1.
    ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetProcessors().front()->VisStopped(); }));
    running.server->VnetworkTimerCallback();
    EXPECT_TRUE (running.recorder.has ("closed 1"));

    // The released handle is handed out again.
    auto third = running.connect ("created 1");
    EXPECT_EQ (running.recorder.count ("created 1"), 2);
    EXPECT_EQ (running.server->VgetProcessorCount(), 2);
}

TEST_F (VTCPServerTest, RemovalListenerThatSendsToAllConnectionsReturnsWithoutDeadlock)
{
    RunningTcpServer running (4);
    running.server->VsetProcessorIdleLimit (10000);
    auto leaving = running.connect();
    auto staying = running.connect();
    // The hook re-enters the server from inside its own tick, so the tick must not report a
    // removal while holding anything that a send to all connections waits for.
    running.owner.onRemoved = [&] { running.server->VsendMessageToAllConnections ("bye", 3); };

    leaving->close();
    const auto processors = running.server->VgetProcessors();
    ASSERT_TRUE (VwaitUntil ([&] { return processors.front()->VisStopped(); }));

    // Run on another thread, so that a tick that hangs shows up as a failed bound instead of
    // stopping the test at the call.
    auto tick = std::async (std::launch::async, [&] { running.server->VnetworkTimerCallback(); });
    ASSERT_EQ (tick.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_EQ (running.owner.removedCount(), 1u);
    EXPECT_EQ (staying->read (3), "bye");
}

TEST_F (VTCPServerTest, StopWhileAMessageListenerAnswersThroughTheServerReturnsWithoutDeadlock)
{
    RunningTcpLuaServer running;
    juce::WaitableEvent inHandler, stopStarted;
    // Starts as true, so a false at the end proves that the send was made and refused. It is
    // atomic because the processor's thread writes it.
    std::atomic<bool> answered { true };
    // The handler keeps the processor's thread busy until the stop is under way and only then
    // sends. The stop has to wait for this thread, so it must not hold anything the send needs.
    running.recorder.onMessage = [&] (int handle)
    {
        inHandler.signal();
        stopStarted.wait (3000);
        juce::Thread::sleep (100);   // the stop has taken the processors by now
        answered = running.server->VsendMessageToConnection (handle, "late", 4);
    };
    auto peer = running.connect ("created 1");
    ASSERT_TRUE (peer->send ("hi"));
    ASSERT_TRUE (inHandler.wait (3000));

    auto stop = std::async (std::launch::async, [&] { running.server->VstopServer(); });
    // Says only that the stop was launched, not that it has got anywhere; the handler's further
    // 100 ms give it time to take the processors out.
    stopStarted.signal();
    // A deadlock never ends: the bound only keeps it from holding the suite.
    ASSERT_EQ (stop.wait_for (std::chrono::seconds (120)), std::future_status::ready);
    EXPECT_FALSE (answered.load()) << "the connection was already taken out by the stop";
}

TEST_F (VTCPServerTest, SendToAPeerThatNeverReadsFailsWithinTheWaitsWhileTheTickAndOthersGoOn)
{
    VTCPServerTimings timings;
    timings.writeWaitMs = 300;
    RunningTcpLuaServer running (timings);
    // Far above what the two ticks below add up to, so the removal at the end comes from the
    // failed write and not from idleness.
    running.server->VsetProcessorIdleLimit (60000);
    auto deaf = running.connect ("created 1", 4096);
    auto other = running.connect ("created 2");

    // 16 MiB is far more than the peer's 4096-byte receive buffer and the sender's socket buffer
    // take in, so the write must stall. The period of 23 fits no power of two, so a skipped or
    // repeated block would break the prefix comparison below.
    std::string message (16 * 1024 * 1024, 'x');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = (char) ('a' + i % 23);

    auto writer = std::async (std::launch::async,
                              [&] { return running.server->VsendMessageToConnection (1, message.data(), (int) message.size()); });
    // Gives the writer time to fill the buffers and stall before the other calls are tried.
    juce::Thread::sleep (100);

    // Meanwhile the tick and the other connection are not held up: both get through
    // whether or not the write has given up yet.
    running.server->VnetworkTimerCallback();
    EXPECT_TRUE (running.server->VsendMessageToConnection (2, "fine", 4));
    EXPECT_EQ (other->read (4), "fine");

    // A write that never gave up would never end: the bound only keeps it from holding the suite.
    ASSERT_EQ (writer.wait_for (std::chrono::seconds (120)), std::future_status::ready);
    EXPECT_FALSE (writer.get());

    // The peer sees a prefix of the message and then the end of the stream.
    std::string seen;
    EXPECT_TRUE (deaf->readToEnd (seen, 5000));
    EXPECT_GT (seen.size(), 0u);
    EXPECT_LT (seen.size(), message.size());
    EXPECT_EQ (seen, message.substr (0, seen.size()));

    // The cut connection is removed at the next tick; the other stays.
    running.server->VnetworkTimerCallback();
    EXPECT_TRUE (running.recorder.has ("closed 1"));
    EXPECT_EQ (running.server->VgetProcessorCount(), 1);
}

TEST_F (VTCPServerTest, GroupMessageProcessorSendsItsMessageOnceThroughTheFirstLineClient)
{
    // A plain listener stands for the device.
    juce::StreamingSocket device;
    ASSERT_TRUE (device.createListener (0, "127.0.0.1"));

    VTCPMarwenClient client;
    client.VstartClient (false, nullptr, 0);
    const std::string message = "\x1bSet /a/b 1\r";
    VTCPMarwenGroupMessageProcessor sender (&client, 42, "127.0.0.1", device.getBoundPort(), message.data(),
                                            (int) message.size());
    sender.startThread();

    std::unique_ptr<juce::StreamingSocket> accepted (device.waitForNextConnection());
    ASSERT_NE (accepted, nullptr);
    // The sender's thread ends by itself after its one message. Its result is read only after
    // that, so VwasSent() is final.
    ASSERT_TRUE (sender.waitForThreadToExit (5000));
    EXPECT_TRUE (sender.VwasSent());
    char buffer[64] = {};
    ASSERT_EQ (accepted->waitUntilReady (true, 2000), 1);
    const int n = accepted->read (buffer, sizeof (buffer), false);
    // A failed read returns a negative count; jmax turns it into an empty string instead of a huge
    // length.
    EXPECT_EQ (std::string (buffer, (size_t) juce::jmax (0, n)), message);
    client.VstopClient();
}

TEST_F (VTCPServerTest, IdleProcessorSleepsOnItsSocketUntilBytesOrTheEndOfTheStream)
{
    // The processor's waits run on a clock whose idle waits take no time: its
    // wake-ups are counted, not timed. The old 20 ms steps woke 500 times in 10 s.
    auto clock = std::make_shared<VStretchClock>();
    VTCPServerTimings timings;
    timings.clock = clock;
    RunningTcpServer running (1, timings);
    ASSERT_TRUE (running.ok);
    auto peer = running.connect();
    const auto processors = running.server->VgetProcessors();
    ASSERT_EQ (processors.size(), 1u);

    // Asleep on its socket and its stop, with no deadline: no stretch of time wakes it.
    ASSERT_TRUE (VwaitUntil ([&] { return clock->VgetHeldCount() == 1; }));
    EXPECT_EQ (clock->VgetLastDeadline(), VNetworkClock::never);
    clock->VextendStretch (10000);

    // A message wakes it once; it is handled and the processor sleeps again.
    ASSERT_TRUE (peer->send ("\x1bGet /Sys/Ip:\r"));
    ASSERT_TRUE (VwaitUntil ([&] { return running.owner.received().size() == 1 && clock->VgetHeldCount() == 2; }));
    // Two waits in all: the one the message ended and the one after it. A wake-up caused by the
    // 10000 ms stretch would have added another.
    EXPECT_EQ (clock->VgetWaitCount(), 2);

    // The peer ends the stream: that wakes it once more, its read finds the end and the
    // thread ends without another wait. The tick retires it.
    peer->close();
    ASSERT_TRUE (VwaitUntil ([&] { return ! processors.front()->isThreadRunning(); }));
    EXPECT_TRUE (processors.front()->VisStopped());
    EXPECT_EQ (clock->VgetWaitCount(), 2);
    running.server->VnetworkTimerCallback();
    EXPECT_EQ (running.owner.removedCount(), 1u);
}
