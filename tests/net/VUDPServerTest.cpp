/*
 * Tests the UDP servers, their pool of processors and the hand-over of batches, with real
 * datagrams over loopback sockets. A typical test builds a server on a port the system picks,
 * starts its receive thread, sends from short-lived sockets and polls a listener that copies every
 * delivered message under a lock. Receive thread, processor threads and test thread run side by
 * side, so a test waits for a count and then pauses briefly where it must show that nothing more
 * arrives. To make a processor busy, the listener blocks its thread inside the handler until an
 * event is signalled; teardown releases such handlers before it stops the server, because stopping
 * waits for them.
 */
#include "VNetTestSupport.h"

#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VUDPClientConnection.h"
#include "net/VUDPBorelineServer.h"
#include "net/VUDPControllerServer.h"
#include "net/VUDPIP232Server.h"
#include "net/VUDPLuaServer.h"
#include "net/VUDPMarwenServer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using VUDPServerTest = VNetworkTest;

/** An owner that collects what its server hands over; it can hold the first handler back. */
struct CollectingListener : VServerListener, VMessageFilterListener
{
    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    void VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override {}

    // Runs on a processor's thread and keeps it there for as long as it waits. It stores the
    // message first, so a test sees the count rise while the handler is still held, and knows then
    // that the processor is busy.
    void VudpMessageHandler (juce::MemoryBlock& message, int length, uint8_t&, uint32_t sender) override
    {
        bool holdThis = false, holdUntilReleased = false;
        {
            const juce::ScopedLock sl (lock);
            messages.emplace_back (static_cast<const char*> (message.getData()), (size_t) length);
            senders.push_back (sender);
            // The size is read after the append, so the delivery counts itself. With holdCount 2
            // the first and second deliveries see 1 and 2 and are held, and the third sees 3 and
            // passes. Deciding inside the lock gives each delivery its own number even when two
            // processors arrive together.
            holdThis = holdFirst && messages.size() == 1;
            holdUntilReleased = (int) messages.size() <= holdCount;
        }
        // Both waits happen outside the lock. Held inside it, they would block received() and with
        // it the polling test that has to signal the release. The limit of 3000 ms lets a test
        // that failed before its signal still end.
        if (holdThis)
            release.wait (3000);
        // No limit here: whoever sets holdCount relies on the test, or at the latest the
        // destructor of RunningServer, to signal releaseAll.
        if (holdUntilReleased)
            releaseAll.wait (-1);
    }

    void VfilterMessage (int origin, const uint8_t* frame, int length, bool& drop) override
    {
        // Drops a frame only for origin 0 and only by its fourth byte; the length test comes first
        // so that frame[3] is not read from a shorter frame.
        drop = origin == 0 && length > 3 && frame[3] == 0xEE;
    }

    std::vector<std::string> received() const
    {
        // Returns a copy, so that the caller can sort or compare it without the lock while
        // processors go on appending.
        const juce::ScopedLock sl (lock);
        return messages;
    }

    size_t count() const { return received().size(); }

    bool holdFirst = false;
    // Resets itself after waking one waiter, which is enough because holdFirst holds a single
    // delivery. A signal given before the wait begins is kept.
    juce::WaitableEvent release;
    /** The first `holdCount` deliveries wait (without a time-out) for `releaseAll`. */
    int holdCount = 0;
    // Constructed for manual reset: one signal frees all the held handlers, and it stays set, so a
    // handler that reaches its wait later passes straight through.
    juce::WaitableEvent releaseAll { true };
    std::vector<uint32_t> sent() const
    {
        const juce::ScopedLock sl (lock);
        return senders;
    }

    mutable juce::CriticalSection lock;
    std::vector<std::string> messages;
    std::vector<uint32_t> senders;   ///< the sender the handler saw, per message
};

// Records the handle and the bytes of a datagram under one lock, so handles[i] and messages[i]
// belong together.
struct LuaListener : VLuaNetworkListener
{
    void VtcpServerConnectionCreatedHandler (int, VTCPProcessor*, int) override {}
    void VtcpServerConnectionClosedHandler (int, VTCPProcessor*, int) override {}
    void VtcpServerMessageReceivedHandler (int, int, const uint8_t*, int) override {}
    void VtcpClientMessageReceivedHandler (uint32_t, const uint8_t*, int) override {}
    void VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length) override
    {
        const juce::ScopedLock sl (lock);
        handles.push_back (serverHandle);
        messages.emplace_back (reinterpret_cast<const char*> (data), (size_t) length);
    }
    juce::CriticalSection lock;
    std::vector<int> handles;
    std::vector<std::string> messages;
};

/** Starts a server with a listener and stops it cleanly at the end of the test. */
template <typename Server>
struct RunningServer
{
    // Passes its arguments on with `success` as the last one, which is why the small adapter types
    // below exist. The result goes into `ok` for the test to assert, since a fatal gtest assertion
    // cannot be used in a constructor.
    template <typename... Args>
    explicit RunningServer (Args&&... args)
    {
        bool success = false;
        server = std::make_unique<Server> (std::forward<Args> (args)..., success);
        ok = success;
        // Registered before start() can run, so no datagram is read while the listener is missing.
        server->VaddServerListener (&listener);
    }

    void start() { server->startThread(); }

    ~RunningServer()
    {
        // Must come first: VstopServer waits for a delivery in progress, and a handler held by
        // holdCount waits without a limit. In the other order a test that left early on a failed
        // assertion would hang here.
        listener.releaseAll.signal();
        server->VstopServer();
        server->stopThread (2000);
    }

    void send (const std::string& bytes)
    {
        // A fresh unbound socket per call, so each datagram has its own sender port. The length is
        // passed explicitly, which lets the bytes contain zeros or be empty.
        juce::DatagramSocket sender;
        sender.write ("127.0.0.1", server->VgetBoundPort(), bytes.data(), (int) bytes.size());
    }

    /** Sends from a socket bound to a loopback address of its own. */
    bool sendFrom (const char* address, const std::string& bytes)
    {
        juce::DatagramSocket sender;
        // Port 0 leaves the sender port to the system. On Linux the whole 127.x.x.x range can be
        // bound without setting it up, which lets one machine play several senders. A short write
        // counts as failure.
        return sender.bindToPort (0, address)
               && sender.write ("127.0.0.1", server->VgetBoundPort(), bytes.data(), (int) bytes.size()) == (int) bytes.size();
    }

    // Declared before the listener and therefore destroyed after it, so the destructor body has to
    // end all deliveries before the members go.
    std::unique_ptr<Server> server;
    CollectingListener listener;
    bool ok = false;
};

// Boreline and IP232 take the port after `success` in their own order; adapt them.
struct TestMarwenServer : VUDPMarwenServer
{
    // Port 0 makes the system choose a free port, so tests do not collide with each other or with
    // other programs; send() asks VgetBoundPort for the number.
    explicit TestMarwenServer (bool& success) : VUDPMarwenServer (success, 0) {}
};
struct TestIP232Server : VUDPIP232Server
{
    explicit TestIP232Server (bool& success) : VUDPIP232Server (success, 0) {}
};
struct TestBorelineServer : VUDPBorelineServer
{
    explicit TestBorelineServer (bool& success) : VUDPBorelineServer (0, success) {}
};
struct TestControllerServer : VUDPControllerServer
{
    explicit TestControllerServer (bool& success) : VUDPControllerServer (0, success) {}
};
struct TestLuaServer : VUDPLuaServer
{
    explicit TestLuaServer (bool& success) : VUDPLuaServer (0, success) {}
};

/** Deletes the process-wide network managers after the last test. */
struct NetworkManagersEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        VNetworkTimerManager::VdeleteInstance();
        VNetworkThreadCleanupManager::VdeleteInstance();
    }
};
// Registration happens while static objects are initialised, because gtest wants environments
// added before the tests run. gtest takes ownership of the object, so nothing here deletes it, and
// the variable exists only to carry the call.
[[maybe_unused]] auto* const managersEnvironment = ::testing::AddGlobalTestEnvironment (new NetworkManagersEnvironment());
} // namespace

TEST_F (VUDPServerTest, FirstLineServerCutsDatagramsIntoMessagesInOrder)
{
    VTraceRecorder trace;
    RunningServer<TestMarwenServer> running;
    ASSERT_TRUE (running.ok);
    running.start();

    // The four bytes before the first start byte 0x1b belong to no message and are dropped; each
    // message keeps its start byte and its closing carriage return.
    running.send ("junk\x1bGet /Sys/Ip:\r\x1bSet /Sys/Dhcp:1\r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 2; }));

    // The receive thread records each message before it hands it over: that is the order.
    const auto entries = trace.VgetEntries();
    // Fatal on purpose, since the lines below index both entries.
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (std::string (static_cast<const char*> (entries[0].bytes.getData()), entries[0].bytes.getSize()), "\x1bGet /Sys/Ip:\r");
    EXPECT_EQ (std::string (static_cast<const char*> (entries[1].bytes.getData()), entries[1].bytes.getSize()), "\x1bSet /Sys/Dhcp:1\r");
    EXPECT_EQ (entries[0].address, "Marwen_UDP");
    EXPECT_EQ (entries[0].kind, VNetworkTrace::kindReceive);
    auto received = running.listener.received();
    // Sorted because two processors may deliver the two messages in either order; the trace above
    // has already checked the order of reading.
    std::sort (received.begin(), received.end());
    EXPECT_EQ (received, (std::vector<std::string> { "\x1bGet /Sys/Ip:\r", "\x1bSet /Sys/Dhcp:1\r" }));

    // A start byte without an end delivers nothing and is not glued to the next datagram.
    running.send ("\x1bGet /Sys/Ip");
    // Gives the server time to read the unfinished message by itself before the next datagram is
    // sent.
    juce::Thread::sleep (100);
    // The text up to the first carriage return has no start byte and is dropped. Were it glued to
    // the previous datagram, "\x1bGet /Sys/Ip/Sys/Mac:\r" would appear as an extra message and the
    // count would reach 4.
    running.send ("/Sys/Mac:\r\x1bOk \r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 3; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (running.listener.received().back(), "\x1bOk \r");
    EXPECT_EQ (running.listener.count(), 3u);
}

TEST_F (VUDPServerTest, PartialMessageAtADatagramsEndIsNotJoinedWithTheNextDatagram)
{
    // The datagrams wait in the socket before the thread starts, so the server finds
    // the next one at once where it might join them.
    struct Case
    {
        std::vector<std::string> datagrams;
        std::vector<std::string> messages;
    };
    const std::string keepAlive = "\x1bKeepAlive \r";
    // Each row would give something else if datagrams were joined. In the third, "\x1b" and "\r"
    // would form a message of two bytes; in the second, the tail "\x1bGet /Sy" and the head
    // "s/Ip:\r" would form "\x1bGet /Sys/Ip:\r". Only messages that start and end within one
    // datagram are expected.
    const Case cases[] = {
        { { "\x1bGet /Sys/Ip", keepAlive }, { keepAlive } },
        { { "\x1bOk \r\x1bGet /Sy", "s/Ip:\r" + keepAlive }, { "\x1bOk \r", keepAlive } },
        { { "\x1b", "\r", keepAlive }, { keepAlive } },
        { { "junk\x1bSet /Sys/Dhcp:", "1\r", "xx\x1bOk", keepAlive + "\x1bGet" }, { keepAlive } },
    };
    for (auto& c : cases)
    {
        VTraceRecorder trace;
        RunningServer<TestMarwenServer> running;
        ASSERT_TRUE (running.ok);
        // Sending works before the thread starts because the constructor has already bound the
        // socket, so the system queues the datagrams there.
        for (auto& datagram : c.datagrams)
            running.send (datagram);
        running.start();

        // Waits with >= so that surplus messages do not turn into a time-out; after the pause the
        // exact count is checked and shows them.
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() >= c.messages.size(); })) << c.datagrams[0];
        juce::Thread::sleep (50);
        std::vector<std::string> inOrder;
        for (auto& entry : trace.VgetEntries())
            inOrder.emplace_back (static_cast<const char*> (entry.bytes.getData()), entry.bytes.getSize());
        EXPECT_EQ (inOrder, c.messages) << c.datagrams[0];
        EXPECT_EQ (running.listener.count(), c.messages.size()) << c.datagrams[0];
    }
}

TEST_F (VUDPServerTest, PoolGrowsWhileBusyAndRetiresOnTheEleventhIdleTick)
{
    RunningServer<TestMarwenServer> running;
    ASSERT_TRUE (running.ok);
    // Keeps the first processor inside its handler, so that the second message finds none idle and
    // the pool has to grow.
    running.listener.holdFirst = true;
    running.start();

    running.send ("\x1bOk \r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
    EXPECT_EQ (running.server->VgetProcessorCount(), 1);

    running.send ("\x1bKeepAlive \r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 2; }));
    EXPECT_EQ (running.server->VgetProcessorCount(), 2);

    running.listener.release.signal();
    // Lets the released handler return, so that the ticks below find both processors idle. The
    // callback is then called by hand, which makes the number of ticks exact.
    juce::Thread::sleep (150);

    // Ticks while idle: ten keep the processors, the eleventh retires them.
    for (int tick = 1; tick <= 10; ++tick)
        running.server->VnetworkTimerCallback();
    EXPECT_EQ (running.server->VgetProcessorCount(), 2);
    running.server->VnetworkTimerCallback();
    EXPECT_EQ (running.server->VgetProcessorCount(), 0);

    // The next message gets a fresh processor.
    running.send ("\x1bOk \r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 3; }));
    EXPECT_EQ (running.server->VgetProcessorCount(), 1);
}

TEST_F (VUDPServerTest, StopWaitsForADeliveryInProgressSoNoneReachesADeletedServer)
{
    // A handler still running when its server is stopped and deleted would go on
    // inside a freed object; stopping waits for it, and nothing is delivered after.
    auto running = std::make_unique<RunningServer<TestMarwenServer>>();
    ASSERT_TRUE (running->ok);
    running->listener.holdFirst = true;
    running->start();
    running->send ("\x1bOk \r");
    ASSERT_TRUE (VwaitUntil ([&] { return running->listener.count() == 1; }));

    // No fatal assertion may stand between creating the thread and joining it: leaving the test
    // with a joinable std::thread would terminate the whole program.
    std::atomic<bool> stopReturned { false };
    std::thread stopper ([&] {
        running->server->VstopServer();
        stopReturned = true;
    });
    // The handler is held for up to 3000 ms, so a stop that did not wait for it would have
    // returned well within these 200 ms. The flag is read before the release, because afterwards a
    // correct stop returns as well.
    juce::Thread::sleep (200);
    const bool returnedWhileDelivering = stopReturned.load();
    running->listener.release.signal();
    stopper.join();
    EXPECT_FALSE (returnedWhileDelivering);

    // Stops the server a second time through the destructor of RunningServer, so a repeated
    // VstopServer has to be accepted.
    running.reset();
}

TEST_F (VUDPServerTest, SendsUpTo2048BytesFromItsOwnPort)
{
    RunningServer<TestControllerServer> running;
    // The server's thread is never started in this test: sending needs only the socket bound by
    // the constructor.
    ASSERT_TRUE (running.ok);

    juce::DatagramSocket receiver;
    ASSERT_TRUE (receiver.bindToPort (0, "127.0.0.1"));
    const std::string largest (2048, 'x');
    EXPECT_TRUE (running.server->VsendMessage ("127.0.0.1", receiver.getBoundPort(), largest.data(), 2048));
    // Larger than any message sent here, so a datagram longer than 2048 bytes would show in the
    // result of read() instead of being cut to fit.
    char buffer[4096];
    ASSERT_EQ (receiver.waitUntilReady (true, 2000), 1);
    juce::String sender;
    int senderPort = 0;
    EXPECT_EQ (receiver.read (buffer, sizeof (buffer), false, sender, senderPort), 2048);
    // Equal ports show that the message left through the server's own socket, the one a device
    // would answer to.
    EXPECT_EQ (senderPort, running.server->VgetBoundPort());

    EXPECT_FALSE (running.server->VsendMessage ("127.0.0.1", receiver.getBoundPort(), buffer, 2049));
    EXPECT_EQ (VcountInLog ("VUDPControllerServer->VsendMessage: Message size \"2049\" exceed system maximum of \"2048\""), 1);
    // The refusal must happen before anything is sent: not even a cut message may arrive.
    EXPECT_EQ (receiver.waitUntilReady (true, 100), 0);
}

TEST_F (VUDPServerTest, PortInUseIsReportedAndTheServerDoesNothing)
{
    // A plain socket rather than one of the servers occupies the port, so the test does not depend
    // on how they bind. It binds to port 0 and getsockname then tells which port the system gave.
    const int blocker = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (blocker, (sockaddr*) &local, sizeof (local)), 0);
    socklen_t length = sizeof (local);
    getsockname (blocker, (sockaddr*) &local, &length);
    const int port = ntohs (local.sin_port);

    // Starts as true, so that finding it false proves the constructor wrote the result.
    bool success = true;
    {
        VUDPBorelineServer server (port, success);
        EXPECT_FALSE (success);
        EXPECT_EQ (server.VgetBoundPort(), 0);
        // Starting and stopping must be harmless without a socket; each step only leaves its line
        // in the log, which is counted below.
        server.startThread();
        server.stopThread (2000);
        server.VstopServer();
    }
    ::close (blocker);

    const auto portText = juce::String (port);
    EXPECT_EQ (VcountInLog ("VUDPServer->VUDPServer: Cannot create datagram and bind to port " + portText + ". Abort!"), 1);
    EXPECT_EQ (VcountInLog ("VUDPBorelineServer->run: Not able to run UDP Server Thread on port " + portText), 1);
    EXPECT_EQ (VcountInLog ("VUDPServer->VstopServer: No socket to stop on port " + portText), 1);
}

TEST_F (VUDPServerTest, ASecondSocketOnAPortInUseFailsInsteadOfSharingItsDatagrams)
{
    bool first = false;
    // Never started: the bound socket alone is enough to occupy the port, and it stays bound until
    // the test ends.
    VUDPLuaServer holder (0, first);
    ASSERT_TRUE (first);
    const int port = holder.VgetBoundPort();
    ASSERT_GT (port, 0);

    bool second = true;
    VUDPBorelineServer late (port, second);
    EXPECT_FALSE (second);
    EXPECT_EQ (late.VgetBoundPort(), 0);
    EXPECT_EQ (VcountInLog ("VUDPServer->VUDPServer: Cannot create datagram and bind to port " + juce::String (port) + ". Abort!"), 1);

    // A client socket bound to a local port in use fails the same way.
    VUDPClientConnection client ("127.0.0.1", "127.0.0.1", 9, port);
    EXPECT_FALSE (client.VisActive());
    EXPECT_EQ (VcountInLog ("VUDPClientConnection::VUDPClientConnection: Error binding to local port : " + juce::String (port)), 1);
}

TEST_F (VUDPServerTest, SecondLineServerChecksFramesAndFilters)
{
    VTraceRecorder trace;
    RunningServer<TestBorelineServer> running;
    ASSERT_TRUE (running.ok);
    // The same object serves as owner and as filter, so its VfilterMessage decides which frames
    // reach its VudpMessageHandler.
    running.server->VaddMessageFilterListener (&running.listener);
    running.server->VenableMessageFilter();
    running.start();

    struct Case { std::string datagram; std::string delivered; };
    // The lengths are given explicitly because the second byte is zero and would end a plain C
    // string. The good frame comes last and carries two surplus bytes, so 10 bytes go in and 8
    // come out.
    const Case cases[] = {
        { std::string ("\x05\x00\x06\x01\x02\x03\x04\x05", 8), "" },                          // bad start byte
        { std::string ("\x04\x00\x06\x01\x02\x03\x04", 7), "" },                              // too short
        { std::string ("\x04\x00\x06\x01\x02\x03\x04\x06", 8), "" },                          // wrong end byte
        { std::string ("\x04\x00\x06\xEE\x02\x03\x04\x05", 8), "" },                          // filtered out
        { std::string ("\x04\x00\x06\x01\x02\x03\x04\x05\x99\x98", 10), std::string ("\x04\x00\x06\x01\x02\x03\x04\x05", 8) },
    };
    for (auto& c : cases)
        running.send (c.datagram);

    // The accepted frame was sent last, so once it is delivered the receive thread has dealt with
    // the four before it.
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (running.listener.received(), (std::vector<std::string> { cases[4].delivered }));
    EXPECT_EQ (trace.VcountKind (VNetworkTrace::kindIgnore), 1);
    EXPECT_EQ (trace.VcountKind (VNetworkTrace::kindReceive), 1);
    EXPECT_EQ (VcountInLog ("VUDPBorelineServer->run: Invalid Start Byte Read \"5\". Ignore message."), 1);
    EXPECT_EQ (VcountInLog ("VUDPBorelineServer->run: Message buffer \"7\" shorter than expected message size \"8\". Ignore message."), 1);
    // A wrong end byte is reported with the same text as a short frame, so this line with 8 and 8
    // belongs to the third case and the one with 7 to the second.
    EXPECT_EQ (VcountInLog ("VUDPBorelineServer->run: Message buffer \"8\" shorter than expected message size \"8\". Ignore message."), 1);
}

TEST_F (VUDPServerTest, AdapterServerPassesOnlyAnnouncements)
{
    RunningServer<TestIP232Server> running;
    ASSERT_TRUE (running.ok);
    running.start();
    // Only the size decides: 34 and 36 lie right beside the accepted 35. That one goes last, so
    // the others have been read by then, and every byte holds its datagram's size, so the content
    // tells which one got through.
    for (int size : { 34, 36, 150, 35 })
        running.send (std::string ((size_t) size, (char) size));
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (running.listener.received(), (std::vector<std::string> { std::string (35, (char) 35) }));
}

TEST_F (VUDPServerTest, ALuaListenerRemovedWhileADatagramIsHandedOnIsNotCalled)
{
    // The newer listener removes the older one during its call, as a driver closing
    // its server from inside the callback does: the older is skipped, none is called twice.
    struct RemovingListener : LuaListener
    {
        void VudpServerMessageReceivedHandler (int serverHandle, const uint8_t* data, int length) override
        {
            // Runs for both datagrams, so the second call removes a listener that is already gone,
            // and that has to be accepted too.
            server->VremoveLuaListener (other);
            LuaListener::VudpServerMessageReceivedHandler (serverHandle, data, length);
        }
        VUDPLuaServer* server = nullptr;
        VLuaNetworkListener* other = nullptr;
    };

    RunningServer<TestLuaServer> lua;
    ASSERT_TRUE (lua.ok);
    LuaListener older;
    RemovingListener newer;
    newer.server = lua.server.get();
    newer.other = &older;
    lua.server->VaddLuaListener (&older);
    lua.server->VaddLuaListener (&newer);
    lua.start();
    lua.send ("one");
    lua.send ("two");
    ASSERT_TRUE (VwaitUntil ([&] { const juce::ScopedLock sl (newer.lock); return newer.messages.size() == 2; }));
    // Both listeners were declared after `lua` and are destroyed before its destructor stops the
    // server. Removing the listener and stopping by hand keeps the server from calling into them
    // after that.
    lua.server->VremoveLuaListener (&newer);
    lua.server->VstopServer();
    lua.server->stopThread (2000);

    const juce::ScopedLock sl (newer.lock);
    auto received = newer.messages;   // two processors may hand them on in either order
    std::sort (received.begin(), received.end());
    EXPECT_EQ (received, (std::vector<std::string> { "one", "two" }));
    const juce::ScopedLock sl2 (older.lock);
    EXPECT_TRUE (older.messages.empty());
}

TEST_F (VUDPServerTest, ControllerAndLuaServersTakeEachDatagramWhole)
{
    RunningServer<TestControllerServer> controller;
    ASSERT_TRUE (controller.ok);
    controller.start();
    controller.send (std::string (1500, 'c'));
    ASSERT_TRUE (VwaitUntil ([&] { return controller.listener.count() == 1; }));
    // This server keeps the first 1024 bytes of a datagram: of the 1500 sent, the last 476 are
    // lost, and they do not come as a second message.
    EXPECT_EQ (controller.listener.received()[0], std::string (1024, 'c'));

    RunningServer<TestLuaServer> lua;
    ASSERT_TRUE (lua.ok);
    LuaListener script;
    lua.server->VsetHandle (7);
    lua.server->VaddLuaListener (&script);
    lua.start();
    lua.send ("ping");
    ASSERT_TRUE (VwaitUntil ([&] { const juce::ScopedLock sl (script.lock); return script.messages.size() == 1; }));
    const juce::ScopedLock sl (script.lock);
    EXPECT_EQ (script.messages[0], "ping");
    EXPECT_EQ (script.handles[0], 7);
    // Datagrams of this server go to its Lua listeners with the handle set above, and the ordinary
    // server listener gets none of them.
    EXPECT_EQ (lua.listener.count(), 0u);
}

namespace
{
/** Stands in for a server: collects what a processor hands over, in order; it can
    hold the first message back until released. */
struct CollectingServer : VServerProcessListener
{
    void VincomingTCPMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override {}
    void VincomingUDPMessageHandler (juce::MemoryBlock& message, int length, uint8_t&, uint32_t) override
    {
        bool holdThis = false;
        {
            const juce::ScopedLock sl (lock);
            messages.emplace_back (static_cast<const char*> (message.getData()), (size_t) length);
            holdThis = holdFirst && messages.size() == 1;
        }
        if (holdThis)
        {
            // Tells the test that the processor is now inside the hand-over with its first message
            // stored. The signal is given outside the lock, as is the wait, so received() stays
            // usable meanwhile.
            started.signal();
            release.wait (3000);
        }
    }
    std::vector<std::string> received() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

    bool holdFirst = false;
    juce::WaitableEvent started, release;
    mutable juce::CriticalSection lock;
    std::vector<std::string> messages;
};

// Builds a complete first-line message that is unique for its pair of numbers: device 3 and n 1
// give "\x1bKeepAlive 3/1\r". Lost, repeated or damaged messages therefore show in a plain
// comparison.
std::string numberedMessage (int device, int n)
{
    return "\x1bKeepAlive " + std::to_string (device) + "/" + std::to_string (n) + "\r";
}
} // namespace

TEST_F (VUDPServerTest, APassOfDatagramsReachesTheOwnerInTheOrderItWasRead)
{
    // Datagrams waiting before the thread starts are read in one pass: one batch, one
    // processor, and the owner sees every message in the order of the socket.
    RunningServer<TestMarwenServer> running;
    ASSERT_TRUE (running.ok);
    std::vector<std::string> sent;
    for (int d = 0; d < 30; ++d)
    {
        const auto first = numberedMessage (d, 0), second = numberedMessage (d, 1);
        running.send ("junk" + first + second);
        sent.push_back (first);
        sent.push_back (second);
    }
    running.start();

    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() >= sent.size(); }));
    EXPECT_EQ (running.listener.received(), sent);
    // One processor for all 60 messages is what keeps the order; spread over several, they could
    // overtake each other.
    EXPECT_EQ (running.server->VgetProcessorCount(), 1);
}

TEST_F (VUDPServerTest, DatagramsReadManyAtOnceKeepTheirOrderBoundsAndLengths)
{
    // The first-line server reads waiting datagrams a chunk at a time, each into a slot
    // of its own: across the chunks nothing is lost, repeated or run into its
    // neighbour, an empty datagram gives nothing, and a datagram longer than a slot
    // keeps only what fits (a message cut by the slot's end is dropped).
    for (const int datagrams : { 32, 33, 100 })
    {
        RunningServer<TestMarwenServer> running;
        ASSERT_TRUE (running.ok);
        std::vector<std::string> sent;
        for (int d = 0; d < datagrams; ++d)
        {
            const auto first = numberedMessage (d, 0);
            sent.push_back (first);
            // Sent ahead of device 3's own message and not added to `sent`, so an empty datagram
            // that delivered anything would break the comparison.
            if (d == 3)
                running.send ("");
            // The first message and the padding fill the slot up to 8 bytes before its end. The
            // second, "\x1bKeepAlive 20/1\r", is 16 bytes long, so 8 fit and its carriage return
            // is cut off. It is left out of `sent` because it must not be delivered.
            if (d == 20)
            {
                // The second message starts inside the slot and ends beyond it.
                const auto padding = std::string ((size_t) VUDPMarwenServer::bufferSize - 8 - first.size(), 'x');
                running.send (first + padding + numberedMessage (d, 1));
            }
            else
                running.send (first);
        }
        running.start();

        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() >= sent.size(); })) << datagrams;
        juce::Thread::sleep (50);
        EXPECT_EQ (running.listener.received(), sent) << datagrams;
        EXPECT_EQ (running.server->VgetProcessorCount(), 1) << datagrams;
    }
}

TEST_F (VUDPServerTest, AFirstLineServerWaitingForDatagramsStopsWhenAskedEitherWay)
{
    // Its receive loop waits for datagrams without a time-out: a stop of the server,
    // and its thread asked to exit, must each reach it there.
    for (const bool stopTheServer : { true, false })
    {
        RunningServer<TestMarwenServer> running;
        ASSERT_TRUE (running.ok);
        running.start();
        // A message handed on shows the loop ran; it then goes back to its wait.
        running.send (numberedMessage (1, 0));
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
        // The second round does not call VstopServer before the check, so the receive loop has to
        // notice the exit request of its thread without that help.
        if (stopTheServer)
            running.server->VstopServer();
        else
            running.server->signalThreadShouldExit();
        // The 30 seconds are only a ceiling for a loaded machine; a loop that is never woken fails
        // here.
        EXPECT_TRUE (running.server->waitForThreadToExit (30000)) << (stopTheServer ? "server stop" : "thread exit");
    }
}

TEST_F (VUDPServerTest, ABurstFromFiftyDevicesArrivesWholeAndOnce)
{
    // 10,000 messages, 50 devices sending at once, in rounds small enough for the
    // socket's receive buffer (what the kernel drops is not the pool's to lose).
    constexpr int devices = 50, rounds = 4, perDatagram = 50;
    RunningServer<TestMarwenServer> running;
    ASSERT_TRUE (running.ok);
    running.start();
    const int port = running.server->VgetBoundPort();

    std::vector<std::unique_ptr<juce::DatagramSocket>> senders;
    for (int d = 0; d < devices; ++d)
        senders.push_back (std::make_unique<juce::DatagramSocket>());

    // In round 2 device 7 sends the numbers 100 to 149 in one datagram, so a round is 50 datagrams
    // with 2500 messages.
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::thread> threads;
        // `d` is captured by value because the loop changes it while the threads run; the rest may
        // be captured by reference because the threads are joined within the round.
        for (int d = 0; d < devices; ++d)
            threads.emplace_back ([&, d]
            {
                std::string datagram;
                for (int i = 0; i < perDatagram; ++i)
                    datagram += numberedMessage (d, round * perDatagram + i);
                senders[(size_t) d]->write ("127.0.0.1", port, datagram.data(), (int) datagram.size());
            });
        for (auto& t : threads)
            t.join();
        // The listener's count runs over all rounds, so the target grows by 2500 each time.
        // Waiting for it lets the socket's buffer drain before the next round.
        const size_t expected = (size_t) ((round + 1) * devices * perDatagram);
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() >= expected; }, 10000))
            << "round " << round << ": " << running.listener.count() << " of " << expected;
    }
    juce::Thread::sleep (50);

    auto received = running.listener.received();
    ASSERT_EQ (received.size(), (size_t) (devices * rounds * perDatagram));
    // Several processors deliver in no fixed order. Sorting makes the lists comparable and puts
    // equal messages side by side, where adjacent_find detects a repeat.
    std::sort (received.begin(), received.end());
    EXPECT_EQ (std::adjacent_find (received.begin(), received.end()), received.end()) << "a message came twice";
    std::vector<std::string> expected;
    for (int d = 0; d < devices; ++d)
        for (int n = 0; n < rounds * perDatagram; ++n)
            expected.push_back (numberedMessage (d, n));
    // Built in number order but compared in byte order: "1/10" sorts before "1/2", so the expected
    // list needs the same sort.
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (received, expected);
}

TEST_F (VUDPServerTest, AStoppingProcessorHandsOverTheBatchItTookAndTakesNoMore)
{
    VUDPMessageBatch batch;
    std::vector<std::string> sent;
    for (int n = 0; n < 100; ++n)
    {
        sent.push_back (numberedMessage (1, n));
        batch.Vadd (sent.back().data(), (int) sent.back().size());
    }

    // Stopped before its thread ran once.
    {
        CollectingServer server;
        VUDPProcessor processor (&server);
        // A successful hand-over empties the batch, so the caller can fill it again, as the second
        // part of this test does.
        ASSERT_TRUE (processor.VprocessBatch (batch));
        EXPECT_TRUE (batch.VisEmpty());
        processor.VstopProcessor();
        // The thread starts only after the stop, so it finds the request already set and still has
        // to deliver the 100 messages accepted before it.
        ASSERT_TRUE (processor.startThread());
        ASSERT_TRUE (processor.waitForThreadToExit (5000));
        EXPECT_EQ (server.received(), sent);

        VUDPMessageBatch late;
        late.Vadd ("\x1bOk \r", 5);
        EXPECT_FALSE (processor.VprocessBatch (late));
        // A refused batch keeps its message, so the caller still has it and can give it to another
        // processor.
        EXPECT_EQ (late.Vsize(), 1);
    }

    // Stopped while it hands the first message over.
    for (auto& message : sent)
        batch.Vadd (message.data(), (int) message.size());
    // Declared before the processor and so destroyed after it, because the processor calls into
    // it.
    CollectingServer server;
    server.holdFirst = true;
    VUDPProcessor processor (&server);
    ASSERT_TRUE (processor.VprocessBatch (batch));
    ASSERT_TRUE (processor.startThread());
    // Without this wait the stop could come before the first hand-over, which is the case already
    // covered above.
    ASSERT_TRUE (server.started.wait (3000));
    processor.VstopProcessor();
    EXPECT_FALSE (processor.VprocessMessage ("\x1bOk \r", 5));
    server.release.signal();
    ASSERT_TRUE (processor.waitForThreadToExit (5000));
    EXPECT_EQ (server.received(), sent);
}

TEST_F (VUDPServerTest, ABusyPoolQueuesAtMostItsBoundKeepingEachDevicesNewestAndOnlyItsThreads)
{
    // Two processors, both held by their owner; eight may wait. A device's newer
    // message takes its older one's place; past the bound the oldest goes, counted.
    RunningServer<TestMarwenServer> running;
    ASSERT_TRUE (running.ok);
    running.server->VsetPoolLimits (2, 8);
    // The key is the message's second byte, the device letter in this test, so "A1" and "A2" share
    // one. A result of 0 means no key: such a message neither replaces another nor is replaced.
    running.server->VsetMessageKey ([] (const uint8_t* message, int length) -> uint64_t
                                    { return length > 2 && message[1] != 'x' ? message[1] : 0; });
    running.listener.holdCount = 2;
    running.start();

    // The literal is split after the start byte because A is a hex digit and would be read as part
    // of the escape.
    running.send ("\x1b" "A1\r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
    running.send ("\x1b" "B1\r");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 2; }));

    // Ten devices C..L announce twice each, in order, then one message without a key.
    for (char device = 'C'; device <= 'L'; ++device)
        for (char n = '1'; n <= '2'; ++n)
            running.send (std::string ("\x1b") + device + n + "\r");
    // C to J fill the eight places, each 2 replacing its 1. K1 then pushes out C2, L1 pushes out
    // D2, and this message pushes out E2. The count of 3 shows that the ten replacements are not
    // counted as dropped.
    running.send ("\x1b" "x9\r");
    // 11 waiting messages made of 10 keyed ones and one without: three went.
    ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetDroppedCount() == 3; }));
    EXPECT_EQ (running.server->VgetWaitingCount(), 8);
    EXPECT_EQ (running.server->VgetProcessorCount(), 2);
    EXPECT_EQ (running.listener.count(), 2u);

    running.listener.releaseAll.signal();
    const std::vector<std::string> expected { "\x1b" "A1\r", "\x1b" "B1\r", "\x1b" "F2\r", "\x1b" "G2\r",
                                              "\x1b" "H2\r", "\x1b" "I2\r", "\x1b" "J2\r", "\x1b" "K2\r",
                                              "\x1b" "L2\r", "\x1b" "x9\r" };
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() >= expected.size(); }));
    auto received = running.listener.received();
    // The two held ones came first; the rest in queue order.
    EXPECT_EQ (received, expected);
    EXPECT_EQ (running.server->VgetWaitingCount(), 0);
    EXPECT_LE (running.server->VgetProcessorCount(), 2);
}

TEST_F (VUDPServerTest, ADatagramServerWithEveryProcessorBusyKeepsOrderAndDropsOnlyPastItsBound)
{
    RunningServer<TestControllerServer> running;
    ASSERT_TRUE (running.ok);
    // One processor and four places, with no message key set, so every waiting message takes a
    // place of its own.
    running.server->VsetPoolLimits (1, 4);
    running.listener.holdCount = 1;
    running.start();

    running.send ("first");
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
    // With "first" held, m1 to m4 fill the queue; m5 then pushes out m1 and m6 pushes out m2,
    // which gives the two drops.
    for (int n = 1; n <= 6; ++n)
        running.send ("m" + std::to_string (n));
    ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetDroppedCount() == 2; }));
    EXPECT_EQ (running.server->VgetWaitingCount(), 4);
    EXPECT_EQ (running.server->VgetProcessorCount(), 1);

    running.listener.releaseAll.signal();
    ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 5; }));
    EXPECT_EQ (running.listener.received(), (std::vector<std::string> { "first", "m3", "m4", "m5", "m6" }));
}

// A handler learns the sender of the datagram it handles (a proxy manager's admission
// asks), both servers' ways: the first line's messages of a pass as one batch, the
// datagram servers' one by one; and through the waiting queue, where a device's newer
// message takes its older one's place with its own sender.
TEST_F (VUDPServerTest, EveryMessageIsHandledWithItsDatagramsSenderAlsoAfterWaiting)
{
    // The loopback addresses as numbers with the first part in the highest byte: 0x7F is 127, so
    // 0x7F000005 stands for 127.0.0.5.
    constexpr uint32_t five = 0x7F000005, six = 0x7F000006, seven = 0x7F000007;
    {
        RunningServer<TestMarwenServer> running;
        ASSERT_TRUE (running.ok);
        running.server->VsetPoolLimits (1, 8);
        running.server->VsetMessageKey ([] (const uint8_t* message, int length) -> uint64_t
                                        { return length > 2 ? message[1] : 0; });
        running.listener.holdCount = 1;
        running.start();

        ASSERT_TRUE (running.sendFrom ("127.0.0.5", "\x1b" "A1\r"));
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
        ASSERT_TRUE (running.sendFrom ("127.0.0.5", "\x1b" "B1\r"));
        // Makes sure B1 is really waiting before B2 is sent, so that B2 replaces a queued message.
        ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetWaitingCount() == 1; }));
        ASSERT_TRUE (running.sendFrom ("127.0.0.6", "\x1b" "B2\r"));
        ASSERT_TRUE (running.sendFrom ("127.0.0.7", "\x1b" "C1\r"));
        // B2 leaves the count at 1 by taking B1's place, and C1 raises it to 2. As C1 was sent
        // last, B2 has been read by then.
        ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetWaitingCount() == 2; }));
        running.listener.releaseAll.signal();
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 3; }));
        EXPECT_EQ (running.listener.received(), (std::vector<std::string> { "\x1b" "A1\r", "\x1b" "B2\r", "\x1b" "C1\r" }));
        EXPECT_EQ (running.listener.sent(), (std::vector<uint32_t> { five, six, seven }));
    }
    {
        RunningServer<TestControllerServer> running;
        ASSERT_TRUE (running.ok);
        running.server->VsetPoolLimits (1, 8);
        running.listener.holdCount = 1;
        running.start();

        ASSERT_TRUE (running.sendFrom ("127.0.0.7", "first"));
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 1; }));
        ASSERT_TRUE (running.sendFrom ("127.0.0.6", "waited"));
        ASSERT_TRUE (VwaitUntil ([&] { return running.server->VgetWaitingCount() == 1; }));
        // Released before the third send, so that "direct" can find the processor free, while
        // "waited" has certainly been through the queue.
        running.listener.releaseAll.signal();
        ASSERT_TRUE (running.sendFrom ("127.0.0.5", "direct"));
        ASSERT_TRUE (VwaitUntil ([&] { return running.listener.count() == 3; }));
        EXPECT_EQ (running.listener.received(), (std::vector<std::string> { "first", "waited", "direct" }));
        EXPECT_EQ (running.listener.sent(), (std::vector<uint32_t> { seven, six, five }));
    }
}
