// The control service as the owner of a TCP server of the control kind on loopback,
// with simulated outside controllers: its connection table, and the commands with
// the replies its listeners give.
#include "devices/thirdparty/VMarwen3rdPartyControlService.h"
#include "net/VNetTestSupport.h"
#include "net/VTCPServer.h"
#include "peers/VSimulatedControlClient.h"
#include "support/VLogCapture.h"

#include <gtest/gtest.h>

namespace
{
/** Records what the service hands on, and answers every command with `answer`
    (claiming `claimedLength` bytes when set). */
struct ControlServiceRecorder : VMarwen3rdPartyControlCommandListener
{
    // Runs under the lock because the test thread reads these fields while the server is still
    // delivering commands. The lines below act in a fixed order: record the command and the size
    // of the untouched reply block, grow the block if needed, then copy the answer and set its
    // length.
    void VcontrolCommandReceived (uint32_t id, const juce::MemoryBlock& message, int length, juce::MemoryBlock& reply,
                                  int& replyLength) override
    {
        const juce::ScopedLock sl (lock);
        // Only the first `length` bytes belong to the command, so the size of the block itself is
        // not relied on.
        commands.push_back ({ id, std::string ((const char*) message.getData(), (size_t) length) });
        offeredSizes.push_back ((int) reply.getSize());
        // A claim beyond the offered block is backed by real, zeroed memory, so a test can claim
        // too much without anyone reading past the end.
        if (claimedLength > (int) reply.getSize())
            reply.ensureSize ((size_t) claimedLength, true);
        reply.copyFrom (answer.data(), 0, answer.size());
        // The claimed length wins over the copied bytes: with an answer of 8 bytes and a claim of
        // 0, the reply counts as empty although the block holds the text.
        replyLength = claimedLength >= 0 ? claimedLength : (int) answer.size();
    }

    void VcontrolConnectionRemoved (uint32_t id) override  { const juce::ScopedLock sl (lock); removed.push_back (id); }
    void VcontrolConnectionCreated (uint32_t id, VTCPProcessor* connection) override
    {
        const juce::ScopedLock sl (lock);
        created.push_back (id);
        connections.push_back (connection);
    }

    // Returns a copy made under the lock, so a test can go on comparing it while further callbacks
    // change the field.
    template <typename T>
    T read (const T& field) const { const juce::ScopedLock sl (lock); return field; }

    juce::CriticalSection lock;
    std::string answer;
    // Negative means the answer's own size, 0 means no reply, and a positive value is reported as
    // it stands.
    int claimedLength = -1;
    std::vector<std::pair<uint32_t, std::string>> commands;
    // One entry per command, in the same order as `commands`, taken before the block is grown.
    std::vector<int> offeredSizes;
    std::vector<uint32_t> created, removed;
    std::vector<VTCPProcessor*> connections;
};
} // namespace

// Runs a real server with the service as its listener and the recorder as the service's listener,
// so a command travels from the client's socket to the recorder and its reply back the same way.
class VMarwen3rdPartyControlServiceTest : public VNetworkTest
{
protected:
    // Both listeners are in place before the server thread starts, so no connection can be
    // accepted unreported. Clients ask the server for its bound port, since it is created with
    // port 0.
    void SetUp() override
    {
        VNetworkTest::SetUp();
        bool success = false;
        server = std::make_unique<VTCPServer> (0, 5, success);
        ASSERT_TRUE (success);
        service.VaddCommandListener (&recorder);
        server->VaddServerListener (&service);
        server->startThread();
    }

    // The service is detached before the server stops, so closing the remaining connections is not
    // reported to it. The server goes while the service and the recorder still exist.
    void TearDown() override
    {
        server->VremoveServerListener (&service);
        server->VstopServer();
        server->stopThread (5000);
        server.reset();
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VSimulatedControlClient> connect()
    {
        // Both counts are taken before the client exists, because the server may accept it at
        // once.
        const auto before = service.VgetConnectionCount();
        const auto reportedBefore = recorder.read (recorder.created).size();
        auto client = std::make_unique<VSimulatedControlClient> (server->VgetBoundPort());
        EXPECT_TRUE (client->VisConnected());
        // The table counts the connection on the server's thread before the listeners
        // hear of it: wait for both.
        EXPECT_TRUE (VwaitUntil ([&] {
            return service.VgetConnectionCount() == before + 1 && recorder.read (recorder.created).size() == reportedBefore + 1;
        }));
        return client;
    }

    VMarwen3rdPartyControlService service;
    ControlServiceRecorder recorder;
    std::unique_ptr<VTCPServer> server;
};

TEST_F (VMarwen3rdPartyControlServiceTest, EachCommandGetsTheListenersReplyOnItsOwnConnection)
{
    recorder.answer = "OK 0123456";
    auto client = connect();
    ASSERT_EQ (recorder.read (recorder.created), std::vector<uint32_t> ({ 1 }));

    struct Case
    {
        VSimulatedControlClient::Faults faults;
        const char* command;
    };
    const Case cases[] = {
        { {}, "SET 1 2" },
        { { 3, false }, "GET 7" },      // carriage returns before the line are skipped
        { { 0, true }, "PING" },        // a line that comes one byte at a time
    };
    for (const auto& c : cases)
    {
        // Expecting exactly one more command also catches a line that is handed on in pieces, as
        // the one sent byte by byte could be.
        const auto before = recorder.read (recorder.commands).size();
        client->VsetFaults (c.faults);
        ASSERT_TRUE (client->VsendCommand (c.command));
        // The answer is 10 characters long, which is the count asked for.
        EXPECT_EQ (client->VreadReply (10), "OK 0123456") << c.command;
        const auto commands = recorder.read (recorder.commands);
        ASSERT_EQ (commands.size(), before + 1) << c.command;
        EXPECT_EQ (commands.back().first, 1u);
        EXPECT_EQ (commands.back().second, VSimulatedControlClient::VencodeCommand (c.command));
    }
    EXPECT_EQ (recorder.read (recorder.offeredSizes).front(), VMarwen3rdPartyControlService::replyBufferSize);

    // A second controller gets an ID of its own, which its commands carry.
    auto second = connect();
    ASSERT_EQ (recorder.read (recorder.created), std::vector<uint32_t> ({ 1, 2 }));
    ASSERT_TRUE (second->VsendCommand ("SECOND"));
    EXPECT_EQ (second->VreadReply (10), "OK 0123456");
    EXPECT_EQ (recorder.read (recorder.commands).back().first, 2u);
}

TEST_F (VMarwen3rdPartyControlServiceTest, AReplyLongerThanTheBufferIsRefusedAndNothingIsSent)
{
    VLogCapture log;
    recorder.answer = "too long";
    // One byte over the limit is the smallest claim that must be refused.
    recorder.claimedLength = VMarwen3rdPartyControlService::replyBufferSize + 1;
    auto client = connect();

    ASSERT_TRUE (client->VsendCommand ("GET ALL"));
    // Without this wait, the empty read below could merely mean that the command had not arrived
    // yet.
    ASSERT_TRUE (VwaitUntil ([&] { return ! recorder.read (recorder.commands).empty(); }));
    EXPECT_EQ (client->VreadReply (1, 300), "");
    EXPECT_TRUE (log.errors().contains ("VMarwen3rdPartyControlService::VtcpMessageHandler: reply message larger than provided buffer"));

    // A listener that leaves no reply sends nothing either; one that fills the whole
    // buffer is answered in full.
    recorder.claimedLength = 0;
    ASSERT_TRUE (client->VsendCommand ("QUIET"));
    ASSERT_TRUE (VwaitUntil ([&] { return recorder.read (recorder.commands).size() == 2; }));
    EXPECT_EQ (client->VreadReply (1, 300), "");
    // The answer may change now because the previous command has already been recorded. Its size
    // is exactly the limit, the largest reply still sent.
    recorder.answer = std::string ((size_t) VMarwen3rdPartyControlService::replyBufferSize, 'x');
    recorder.claimedLength = -1;
    ASSERT_TRUE (client->VsendCommand ("FULL"));
    EXPECT_EQ (client->VreadReply (recorder.answer.size()), recorder.answer);
}

TEST_F (VMarwen3rdPartyControlServiceTest, AConnectionReportedTwiceIsKeptOnce)
{
    VLogCapture log;
    auto client = connect();
    const auto processors = server->VgetProcessors();
    ASSERT_EQ (processors.size(), 1u);

    // Reports the listed connection a second time by calling the handler directly: count, ID and
    // listeners' record must all stay as they were.
    service.VtcpConnectionCreatedHandler (processors.front().get(), server->VgetBoundPort());
    EXPECT_EQ (service.VgetConnectionCount(), 1);
    EXPECT_EQ (recorder.read (recorder.created).size(), 1u);
    EXPECT_EQ (service.VgetConnectionID (processors.front().get()), 1u);
    EXPECT_EQ (log.count ("VMarwen3rdPartyControlService::VtcpConnectionCreatedHandler: duplicate TCP connection detected. ignore this new one!"), 1)
        << log.errors().joinIntoString ("\n");
}

TEST_F (VMarwen3rdPartyControlServiceTest, AClosedConnectionLeavesTheTableAndItsIDIsUsedAgain)
{
    VLogCapture log;
    auto client = connect();
    auto other = connect();
    client->Vclose();
    // The server's tick removes connections whose peer went away.
    ASSERT_TRUE (VwaitUntil ([&]
    {
        // The tick is called by hand on each try, since the closing may not be noticed on the
        // first one.
        server->VnetworkTimerCallback();
        return service.VgetConnectionCount() == 1;
    }));
    EXPECT_EQ (recorder.read (recorder.removed), std::vector<uint32_t> ({ 1 }));

    auto third = connect();
    // The third connection gets the freed 1 and not 3, while 2 is still in use.
    EXPECT_EQ (recorder.read (recorder.created), std::vector<uint32_t> ({ 1, 2, 1 }));

    // A connection the service never listed is only logged.
    service.VtcpConnectionRemovedHandler (nullptr, 0);
    EXPECT_EQ (recorder.read (recorder.removed).size(), 1u);
    EXPECT_TRUE (log.errors().contains ("VMarwen3rdPartyControlService::VtcpConnectionRemovedHandler: Cannot find the connection to remove"));
}

TEST (VMarwen3rdPartyControlServiceIdle, TheIdleLoopEndsWhenStopped)
{
    VMarwen3rdPartyControlService service;
    service.VstartService();
    service.VstopService();
    // The thread must have ended before the second start, so that the running check after it
    // speaks of a new run.
    EXPECT_TRUE (service.waitForThreadToExit (2000));
    service.VstartService();
    EXPECT_TRUE (service.isThreadRunning());
    service.VstopService();
    EXPECT_TRUE (service.waitForThreadToExit (2000));
}
