/*
 * Runs the ConMon processor singleton against a simulated server and manager on loopback and
 * checks the datagrams it sends, the request slots it holds, and what it logs and tells its
 * listener. Library events come in when `pump` turns the runtime loop on the test's own thread.
 * The simulated server receives independently of that loop, so a test can wait for a datagram to
 * arrive while its answer stays unread. A manual clock stands in for the processor's waits. Ports
 * have to be set before the service is initialized, and `start` leaves the connection registered
 * and subscribed before a test counts anything.
 */
#include "dante/VDanteBrowseProcessor.h"
#include "peers/VLoopbackPeers.h"
#include "dante/VDanteCommonProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/dapi/dapi_env.h"

#include "VDanteRecordingProcessorListener.h"
#include "net/VNetTestSupport.h"
#include "peers/VSimulatedConMonManager.h"
#include "peers/VSimulatedConMonServer.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    using CmpBytes = std::vector<uint8_t>;

    // Reads a little-endian field with no bounds check, so the caller has to know that `at + 1`
    // lies inside the datagram. The bytes 0x10 0x03 give 0x310.
    uint16_t cmpLe16 (const CmpBytes& b, size_t at) { return (uint16_t) (b[at] | (b[at + 1] << 8)); }
    // The low half comes first: C0 C6 2D 00 gives 0x002DC6C0, which is 3000000.
    uint32_t cmpLe32 (const CmpBytes& b, size_t at) { return (uint32_t) cmpLe16 (b, at) | ((uint32_t) cmpLe16 (b, at + 2) << 16); }
    /** A UDP port on 127.0.0.1 with nothing bound to it. */
    uint16_t cmpClosedPort()
    {
        // Found free outside the ephemeral range: no socket the system numbers itself
        // takes it meanwhile, which would answer in place of the refusal.
        return (uint16_t) VLoopbackPorts::VfindFreePort();
    }
}

/** A manual clock that records its waits and can run a step in each. */
class VDanteConmonTestClock : public VManualClock
{
public:
    // Runs inside the processor's own wait, so a hook that pumps the library delivers results
    // while a send call is still on the stack.
    void Vsleep (int milliseconds) override
    {
        // The base class goes first, and the wait is recorded before the hook runs, so a hook
        // already finds its own wait in the list.
        VManualClock::Vsleep (milliseconds);
        waits.push_back (milliseconds);
        if (onSleep)
            onSleep (milliseconds);
    }

    // Milliseconds in call order. Tests clear it just before the step they measure, because the
    // steps before it may have waited too.
    std::vector<int> waits;
    // Empty unless a test sets it. A hook that captures a test's locals by reference must be
    // removed before those locals are gone.
    std::function<void (int)> onSleep;
};

// The processor, the browse processor and the device list are singletons, so each test deletes
// them at its end to keep devices and slots from leaking into the next one.
class VDanteConmonProcessorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The environment has to exist first, because `pump` takes its runtime from it and `start`
        // hands it to the processor.
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        processor = &VDanteConmonProcessor::VgetInstance();
        clock = std::make_shared<VDanteConmonTestClock>();
        // Replaced before a request is sent, so that pacing and full-table waits are recorded
        // instead of spending real time.
        processor->VsetClock (clock);
        processor->VaddProcessorListener (&listener);
    }

    void TearDown() override
    {
        // The processor goes first, while the environment its service was started on still exists.
        // The listener is a fixture member and outlives it.
        VDanteConmonProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        dapi_env_delete (env);
        VTempDataFolder::TearDown();
    }

    /** Runs the library loop as the processing thread does, until `done` or the time
        (a bound against a hang, wide enough for a loaded machine). */
    bool pump (const std::function<bool()>& done, int milliseconds = 30000)
    {
        // The bound uses the real steady clock and not the test clock, whose time does not drive
        // this loop. `done` is tested before the first turn, so a condition that already holds
        // costs no turn and returns true.
        aud_runtime* runtime = dapi_env_get_runtime (env);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            VrunDanteRuntimeTurn (runtime, 20);
        }
        return true;
    }

    // The condition never holds, so the loop runs for the whole time and the false result is
    // dropped. Use it before checking that something did not happen, since a count taken at once
    // could miss a late message.
    void settle (int milliseconds = 150) { pump ([] { return false; }, milliseconds); }

    /** Starts the service against the simulated server and manager and waits until the
        global subscription was answered and the manager has offered its interfaces. */
    void start()
    {
        // Both ports come before the initialization, which is where the connecting starts.
        processor->VsetConmonServerPort (server.Vport());
        processor->VsetConmonManagerPort (manager.Vport());
        EXPECT_EQ (processor->VinitializeConmonService (env), AUD_SUCCESS);
        // Waits for exactly one 0x310, the global subscription. Tests that count subscriptions
        // later rely on it being the first.
        ASSERT_TRUE (pump ([this] { return opcodes (0x310).size() == 1; }));
        ASSERT_TRUE (pump ([this] { return manager.Vreceived().size() >= 1; }));
        settle();
    }

    /** The datagrams of that local opcode the server received. */
    std::vector<CmpBytes> opcodes (uint16_t opcode) const
    {
        // The opcode sits in bytes 6 and 7, little-endian; shorter datagrams are skipped, not read
        // past their end. Arrival order is kept, so tests may index the result by sending order.
        std::vector<CmpBytes> chosen;
        for (const auto& d : server.Vreceived())
            if (d.size() >= 10 && cmpLe16 (d, 6) == opcode)
                chosen.push_back (d);
        return chosen;
    }

    // Finds the device or creates it, so repeated calls with one name give the same object and not
    // a second device.
    VDanteProcessDevice* device (const juce::String& name = "StageA")
    {
        auto* existing = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (name);
        return existing != nullptr ? existing : VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice (name);
    }

    dapi_env* env = nullptr;
    // The singleton, not owned here; the pointer is dead after `TearDown`.
    VDanteConmonProcessor* processor = nullptr;
    // Shared with the processor, so a test can read the waits and set the hook while the processor
    // uses the clock.
    std::shared_ptr<VDanteConmonTestClock> clock;
    VDanteRecordingProcessorListener listener;
    // Built with the fixture, before `SetUp`, so its port is known when `start` asks for it.
    VSimulatedConMonServer server;
    VSimulatedConMonManager manager;
};

// ----------------------------------------------------------------------------------
// Connection and registration

TEST_F (VDanteConmonProcessorTest, AConnectRegistersTheSixChannelsInOrderThenSubscribesGlobally)
{
    VLogCapture log (4);
    start();

    // Each pair holds the 16-bit fields at offsets 10 and 12 of a 0x300 datagram. Comparing the
    // whole list fixes the order as well as the content.
    std::vector<std::pair<uint16_t, uint16_t>> registered;
    for (const auto& d : opcodes (0x300))
        registered.emplace_back (cmpLe16 (d, 10), cmpLe16 (d, 12));
    EXPECT_EQ (registered, (std::vector<std::pair<uint16_t, uint16_t>> { { 2, 0 }, { 3, 0 }, { 4, 0 }, { 2, 1 }, { 3, 1 }, { 6, 1 } }));

    // The global subscription comes after the registrations and names no device.
    const auto all = server.Vreceived();
    // Both indexes refer to the one list of received datagrams, so they compare arrival order. If
    // no 0x310 had come, `subscribe` would stay 0 and the check below would fail.
    size_t lastRegister = 0, subscribe = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (cmpLe16 (all[i], 6) == 0x300)
            lastRegister = i;
        if (cmpLe16 (all[i], 6) == 0x310)
            subscribe = i;
    }
    EXPECT_GT (subscribe, lastRegister);
    EXPECT_EQ (cmpLe16 (all[subscribe], 10), 2);

    EXPECT_TRUE (log.contains ("VDanteCommonProcessor: Connected to Client \"Pelora-PC\""));
    EXPECT_EQ (log.count ("Conmon status channel registration successful."), 2);
    EXPECT_TRUE (log.contains ("Conmon Global status registration successful."));
    EXPECT_TRUE (listener.VgetCalls ("conMonFailed").empty());
    EXPECT_FALSE (log.hasErrorLine()) << log.text();
}

TEST_F (VDanteConmonProcessorTest, AClosedServerPortLogsTheFailureAndTellsTheListenersOnce)
{
    VLogCapture log;
    // Nothing listens on this port, so the loopback refuses the datagram and the connect fails
    // with an error instead of running into a timeout.
    processor->VsetConmonServerPort (cmpClosedPort());
    processor->VsetConmonManagerPort (manager.Vport());
    processor->VinitializeConmonService (env);
    ASSERT_TRUE (pump ([this] { return ! listener.VgetCalls ("conMonFailed").empty(); }));
    // Gives a second notification the time to show up; without it, a count of one would only mean
    // that the first had arrived.
    settle();

    const auto errors = log.errors();
    // Asserted, not just expected, because the next lines index the first two errors.
    ASSERT_GE (errors.size(), 2);
    EXPECT_EQ (errors[0], "VDanteCommonProcessor: Fail to connect to Client \"\"");
    EXPECT_TRUE (errors[1].startsWith ("VDanteCommonProcessor->VdanteConmonConnectHandler Connection failed :"));
    const auto failed = listener.VgetCalls ("conMonFailed");
    ASSERT_EQ (failed.size(), 1u);
    // The listener records "conMonFailed " and then the reason. The part after the first space
    // must equal the part of the log line after "failed :", so both carry the same text.
    EXPECT_EQ (errors[1].fromFirstOccurrenceOf ("failed :", false, false), failed[0].fromFirstOccurrenceOf (" ", false, false));
    EXPECT_TRUE (failed[0].contains ("CONNREFUSED"));
}

TEST_F (VDanteConmonProcessorTest, RegistrationFailuresAndUnknownKeepaliveResultsAreLogged)
{
    VLogCapture log;
    // Calls the result handler directly, without a service, client or request. The failure still
    // reaches the listener, through the same notification as a failed connection.
    VDanteCommonProcessor::VdanteConmonBroadcastRegisterResultHandler (nullptr, nullptr, AUD_ERR_TIMEDOUT);
    EXPECT_TRUE (log.contains ("VDanteCommonProcessor->VdanteConmonStatusRegisterResultHandler: Failed to subscribe to ConMon broadcast channel: "));
    EXPECT_TRUE (log.contains (" Result code:" + juce::String (AUD_ERR_TIMEDOUT)));
    EXPECT_EQ (listener.VgetCalls ("conMonFailed").size(), 1u);

    // Even a successful result is only logged when its request has no slot: the listeners must not
    // hear of a keepalive nobody is waiting for.
    VDanteCommonProcessor::VdanteConmonKeepAliveResultHandler (nullptr, nullptr, AUD_SUCCESS);
    EXPECT_TRUE (log.contains ("VDanteCommonProcessor->VdanteConmonKeepAliveResultHandler: Unknown request ID. Not handled!"));
    EXPECT_TRUE (listener.VgetCalls ("keepAlive").empty());
}

// ----------------------------------------------------------------------------------
// Control messages

TEST_F (VDanteConmonProcessorTest, ResetAndStatisticsReachTheServerWithTheirBodies)
{
    start();
    auto* stage = device();
    processor->VsendConMonReset (stage);
    processor->VsendConMonStatisticsClear (stage);
    ASSERT_TRUE (pump ([this] { return opcodes (0x400).size() == 2; }));

    const auto sent = opcodes (0x400);
    // The layout as checked here: little-endian words at 12 and 16, the device name as
    // zero-terminated text from 20, a block of 24 bytes from 52 that ends in eight ASCII
    // characters, and the body from 76.
    const CmpBytes& reset = sent[0];
    EXPECT_EQ (cmpLe32 (reset, 12), 1u);
    EXPECT_EQ (cmpLe32 (reset, 16), 3000000u);
    EXPECT_STREQ ((const char*) reset.data() + 20, "StageA");
    EXPECT_EQ (CmpBytes (reset.begin() + 52 + 16, reset.begin() + 52 + 24), CmpBytes ({ 'V', 'i', 'v', 'o', 'z', 'e', 'z', 'i' }));
    EXPECT_EQ (cmpLe16 (reset, 52) , (uint16_t) 0xFFFF);
    // The body is in network order, unlike the header: its bytes 2 and 3 read as type 0x0090.
    EXPECT_EQ (CmpBytes (reset.begin() + 76, reset.end()),
               CmpBytes ({ 0x07, 0x2A, 0x00, 0x90, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x01, 0x00, 0x00 }));

    CmpBytes statistics { 0x07, 0x2A, 0x00, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 };
    // Padding the expected bytes with zeros to 40 makes the comparison fix the length and the zero
    // tail too. The type is 0x41, the same as the statistics query.
    statistics.resize (40, 0);
    EXPECT_EQ (CmpBytes (sent[1].begin() + 76, sent[1].end()), statistics);

    // The answers free both slots.
    ASSERT_TRUE (pump ([this] { return processor->VgetNumberOfOutstandingRequests() == 0; }));
}

TEST_F (VDanteConmonProcessorTest, EveryFormSendsItsOwnBody)
{
    start();
    auto* stage = device();
    struct Form
    {
        // Kept as a function so that the message goes out when the loop reaches its row and not
        // while the table is built.
        std::function<void()> send;
        CmpBytes head;   // the body's first bytes
        // The full body length, which may exceed `head`: the clocking query compares 8 bytes but
        // must be 40 long.
        size_t size;
    };
    // Values are big-endian in bytes 12 to 15, so 48000 appears as 00 00 BB 80. The set and the
    // query of the sample rate share type 0x81; byte 11 is 1 in the set and 0 in the query.
    const std::vector<Form> forms {
        { [&] { processor->VsendConMonEncoding (stage, 24); }, { 0x07, 0x2A, 0x00, 0x83, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 24 }, 16 },
        { [&] { processor->VsendConMonSampleRate (stage, 48000); }, { 0x07, 0x2A, 0x00, 0x81, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0xBB, 0x80 }, 16 },
        { [&] { processor->VsendConMonSampleRateQuery (stage); }, { 0x07, 0x2A, 0x00, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 16 },
        { [&] { processor->VsendConMonIdentify (stage); }, { 0x07, 0x2A, 0x00, 0x63, 0x00, 0x0F, 0x42, 0x40 }, 8 },
        { [&] { processor->VsendConMonQuery (stage, 0xC1); }, { 0x07, 0x2A, 0x00, 0xC1, 0x00, 0x0F, 0x42, 0x40 }, 8 },
        { [&] { processor->VsendConMonClockingQuery (stage); }, { 0x07, 0x2A, 0x00, 0x21, 0, 0, 0, 0 }, 40 },
        { [&] { processor->VsendConMonStatistics (stage); }, CmpBytes ({ 0x07, 0x2A, 0x00, 0x41, 0, 0, 0, 0 }), 40 },
    };
    for (size_t i = 0; i < forms.size(); ++i)
    {
        forms[i].send();
        // The server's list is not cleared between rows, so row i is complete when i + 1 messages
        // have arrived, and its own message is at index i.
        ASSERT_TRUE (pump ([&] { return opcodes (0x400).size() == i + 1; })) << i;
        const CmpBytes sent = opcodes (0x400)[i];
        const CmpBytes body (sent.begin() + 76, sent.end());
        EXPECT_EQ (body.size(), forms[i].size) << i;
        // The minimum keeps the copy inside a body shorter than its head; the comparison then
        // fails on the length instead of reading too far.
        EXPECT_EQ (CmpBytes (body.begin(), body.begin() + (long) std::min (body.size(), forms[i].head.size())), forms[i].head) << i;
    }

    // A static interface goes out with its addresses in network order.
    processor->VsendConMonStaticInterface (stage, 0, 0xC0A80102, 0xFFFFFF00, 0x08080808, 0xC0A80101);
    ASSERT_TRUE (pump ([&] { return opcodes (0x400).size() == forms.size() + 1; }));
    const CmpBytes staticSent = opcodes (0x400).back();
    const CmpBytes staticBody (staticSent.begin() + 76, staticSent.end());
    // The first address argument, 0xC0A80102, byte by byte with the highest first. The search does
    // not depend on its offset in the body.
    const uint8_t address[4] = { 0xC0, 0xA8, 0x01, 0x02 };
    EXPECT_NE (std::search (staticBody.begin(), staticBody.end(), address, address + 4), staticBody.end());
}

TEST_F (VDanteConmonProcessorTest, RequestsArePacedAndAdditionalInformationIsThreeRequests)
{
    start();
    // Drops whatever `start` waited for, so the list holds this query's waits alone.
    clock->waits.clear();
    processor->VqueryDeviceAdditionalInformation (device());
    // Two waits for three requests. They are already recorded here, before `pump` has run a turn.
    EXPECT_EQ (clock->waits, (std::vector<int> { 50, 50 }));
    ASSERT_TRUE (pump ([this] { return opcodes (0x400).size() == 3; }));
    // Byte 79 is the low byte of the big-endian message type: the sample rate query 0x81, then
    // 0x83 as used for the encoding, then the clocking query 0x21.
    std::vector<uint8_t> types;
    for (const auto& d : opcodes (0x400))
        types.push_back (d[76 + 3]);
    EXPECT_EQ (types, (std::vector<uint8_t> { 0x81, 0x83, 0x21 }));
}

TEST_F (VDanteConmonProcessorTest, AnUnansweredRequestTimesOutOnTheEleventhSweepAndItsLateResultIsUnknown)
{
    VLogCapture log;
    start();
    auto* stage = device();
    const size_t before = server.Vreceived().size();
    processor->VsendConMonIdentify (stage);
    // Waits on the server's side without turning the library loop, so the answer stays unread and
    // the slot stays taken during the sweeps.
    ASSERT_TRUE (server.VwaitForReceived (before + 1));

    // The sweeps are called by hand, so the limit is tested in sweeps and not in seconds. Ten
    // leave the request alone and the eleventh frees its slot.
    for (int sweep = 1; sweep <= 10; ++sweep)
        processor->vcheckRequestTimeOut();
    EXPECT_TRUE (listener.VgetCalls ("timeOut").empty());
    processor->vcheckRequestTimeOut();
    // The number is the kind of request that timed out: 1 for a control message, while a keepalive
    // subscription reports 2.
    EXPECT_EQ (listener.VgetCalls ("timeOut"), (std::vector<juce::String> { "timeOut 1" }));
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);

    // The answer the server sent meanwhile finds no slot.
    ASSERT_TRUE (pump ([&] { return log.contains ("Unknown request ID. Not handled! ID:"); }));
    EXPECT_TRUE (log.contains ("VDanteConmonProcessor::vclearOutstandingRequest: **** NOT FOUND ID:0x"));
    const auto line = log.errors().joinIntoString ("\n");
    EXPECT_TRUE (line.contains ("VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: Unknown request ID. Not handled! ID:"));
    // Cuts out the text between the marker and the line end. Text without digits would convert to
    // 0, so a value above 0 shows that a real ID was printed.
    const juce::String id = line.fromFirstOccurrenceOf ("Not handled! ID:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_GT (id.getLargeIntValue(), 0);
}

TEST_F (VDanteConmonProcessorTest, AStatisticsQueryThatTimesOutIsNoLongerTakenForTheOneInFlight)
{
    start();
    auto* stage = device();
    const size_t before = server.Vreceived().size();
    processor->VsendConMonStatistics (stage);
    ASSERT_TRUE (server.VwaitForReceived (before + 1));
    // A nonzero ID marks the device's statistics query as in flight.
    ASSERT_NE (stage->statisticsRequestId, (uintptr_t) 0);

    for (int sweep = 1; sweep <= 11; ++sweep)
        processor->vcheckRequestTimeOut();
    EXPECT_EQ (listener.VgetCalls ("timeOut"), (std::vector<juce::String> { "timeOut 1" }));
    // The timeout has to clear the mark together with the slot; otherwise the device would keep
    // pointing at a query that can no longer be answered.
    EXPECT_EQ (stage->statisticsRequestId, (uintptr_t) 0);
    // A missing answer is not taken as a sign that the device lacks statistics.
    EXPECT_EQ (stage->statisticsUnsupported, 0);

    // The poll goes on: the next query is sent and marked as the one in flight.
    processor->VsendConMonStatistics (stage);
    ASSERT_TRUE (server.VwaitForReceived (before + 2));
    EXPECT_NE (stage->statisticsRequestId, (uintptr_t) 0);
}

TEST_F (VDanteConmonProcessorTest, MessagesSentFromAnotherThreadGoOutOnTheProcessingThread)
{
    VLogCapture log (4);
    start();
    auto* stage = device();
    const size_t before = opcodes (0x400).size();
    const size_t received = server.Vreceived().size();

    // Asked for on another thread, nothing enters the library until its own thread runs.
    std::thread ([&] {
        processor->VsendConMonIdentify (stage);
        processor->VregisterDeviceKeepAliveMessage (stage);
    }).join();
    // The loop is not turned during these 100 ms, so a datagram arriving now could only have been
    // sent straight from the other thread.
    EXPECT_FALSE (server.VreceivedWithin (received + 1, 100)) << "sent past the processing thread";
    // The slots are taken on the processing thread as well: after both calls have returned, none
    // is in use.
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0);
    // `pump` makes this thread the processing thread. The datagram count is needed beside the slot
    // count, which is already 0 before the first turn.
    ASSERT_TRUE (pump ([&] { return opcodes (0x400).size() == before + 1 && processor->VgetNumberOfOutstandingRequests() == 0; }));

    // Many sends while results come back: each result finds its slot.
    constexpr int sends = 60;
    // Written by the sender and read in the pump condition, hence atomic. It is part of that
    // condition because the slot count can fall to 0 between two sends.
    std::atomic<bool> sent { false };
    std::thread sender ([&] {
        for (int i = 0; i < sends; ++i)
        {
            processor->VsendConMonIdentify (stage);
            std::this_thread::yield();
        }
        sent = true;
    });
    // The result is stored and checked after the join: leaving the test here with a joinable
    // thread would end the whole program. The 60 sends stay below the 100 slots, so the table
    // cannot fill up.
    const bool allAnswered = pump ([&] {
        return sent && opcodes (0x400).size() == before + 1 + sends && processor->VgetNumberOfOutstandingRequests() == 0;
    }, 8000);
    sender.join();
    EXPECT_TRUE (allAnswered);
    EXPECT_FALSE (log.contains ("Unknown request ID")) << log.text();
    EXPECT_FALSE (log.contains ("NOT FOUND")) << log.text();
    EXPECT_TRUE (listener.VgetCalls ("timeOut").empty());

    // A device deleted before its turn is not touched.
    device ("StageB");
    // The device is destroyed while its request is still queued. Its name is logged all the same,
    // so it must come with the queued request and not from the deleted object.
    std::thread ([&] { processor->VsendConMonIdentify (device ("StageB")); }).join();
    VDanteProcessDeviceList::VgetInstance().VdestroyProcessDevice ("StageB");
    settle();
    EXPECT_EQ (opcodes (0x400).size(), before + 1 + sends);
    EXPECT_TRUE (log.contains ("VDanteConmonProcessor: device gone before its request was sent: StageB"));
}

TEST_F (VDanteConmonProcessorTest, KeepaliveSubscriptionsUseChannelSixAndTimeOutAsKindTwo)
{
    start();
    auto* stage = device();
    processor->VregisterDeviceKeepAliveMessage (stage);
    ASSERT_TRUE (pump ([this] { return listener.VgetCalls ("keepAlive").size() == 1; }));
    EXPECT_EQ (listener.VgetCalls ("keepAlive")[0], "keepAlive 1");
    // Index 0 is the global subscription made by `start`; index 1 is the keepalive one, on channel
    // type 6.
    const auto subscriptions = opcodes (0x310);
    ASSERT_EQ (subscriptions.size(), 2u);
    EXPECT_EQ (cmpLe16 (subscriptions[1], 10), 6);

    // Silenced only after the subscription was answered, so the unsubscribe (0x311) is the one
    // request left to time out.
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    processor->VunRegisterDeviceKeepAliveMessage (stage);
    ASSERT_TRUE (pump ([this] { return opcodes (0x311).size() == 1; }));
    EXPECT_EQ (cmpLe16 (opcodes (0x311)[0], 10), 6);
    for (int sweep = 0; sweep < 11; ++sweep)
        processor->vcheckRequestTimeOut();
    EXPECT_EQ (listener.VgetCalls ("timeOut"), (std::vector<juce::String> { "timeOut 2" }));
}

TEST_F (VDanteConmonProcessorTest, AFullTableWaitsForAResultToFreeASlotElseGivesUp)
{
    VLogCapture log;
    start();
    auto* stage = device();
    const size_t before = server.Vreceived().size();
    // No turn runs between these sends, so no result comes back and every slot stays taken.
    for (int i = 0; i < VDanteConmonProcessor::maxRequests; ++i)
        processor->VsendConMonIdentify (stage);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 100);
    ASSERT_TRUE (server.VwaitForReceived (before + 100));

    // The answers wait in the socket until the third full-table wait lets them in.
    int waits = 0;
    // Counting starts with the table already full, after the waits of the hundred sends have been
    // dropped.
    clock->waits.clear();
    // Called from inside the blocked send. The test for 1000 comes first, so the 50 ms pacing
    // waits are not counted. On the third long wait the loop runs until at least one result has
    // freed a slot, and the send can go on.
    clock->onSleep = [&] (int ms) {
        if (ms == 1000 && ++waits == 3)
            pump ([&] { return processor->VgetNumberOfOutstandingRequests() < 100; });
    };
    processor->VsendConMonIdentify (stage);
    EXPECT_EQ (waits, 3);
    ASSERT_TRUE (pump ([this] { return opcodes (0x400).size() == 101; }));
    EXPECT_FALSE (log.contains ("Too many outstanding requests"));
    // Removed before the second half, which must see ten waits with no result let in.
    clock->onSleep = nullptr;
    // Empties the table, so that the next hundred sends fill it exactly.
    ASSERT_TRUE (pump ([this] { return processor->VgetNumberOfOutstandingRequests() == 0; }));

    // With every result held back the request gives up after ten waits and sends nothing.
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    for (int i = 0; i < VDanteConmonProcessor::maxRequests; ++i)
        processor->VsendConMonIdentify (stage);
    // 101 messages from the first half and 100 from this one. With the server silent, the hundred
    // slots stay taken.
    ASSERT_TRUE (pump ([this] { return opcodes (0x400).size() == 201; }));
    clock->waits.clear();
    processor->VsendConMonIdentify (stage);
    // Ten entries of 1000, which on the test clock cost no real time. No pacing wait of 50 is
    // among them.
    EXPECT_EQ (clock->waits, std::vector<int> (10, 1000));
    EXPECT_TRUE (log.contains ("VDanteConmonProcessor->vsendConMonControlMessage: Too many outstanding requests! Abort!"));
    settle();
    EXPECT_EQ (opcodes (0x400).size(), 201u);
}

TEST_F (VDanteConmonProcessorTest, ClearingADeviceFreesOnlyItsSlots)
{
    VLogCapture log;
    start();
    // No answers, so a slot can be freed only by the clearing call or by the sweeps.
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    auto* stageA = device ("StageA");
    auto* stageB = device ("StageB");
    log.clear();
    processor->VsendConMonIdentify (stageA);
    processor->VsendConMonIdentify (stageB);
    processor->VsendConMonIdentify (stageA);
    // Frees both slots of StageA, the first and the third, and leaves the one of StageB between
    // them.
    processor->VclearOutstandingDeviceRequest (stageA);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 1);
    processor->VclearOutstandingDeviceRequest (nullptr);
    processor->VsendConMonIdentify (nullptr);
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteConmonProcessor->VclearOutstandingDeviceRequest: Null ProcessDevice. Abort!",
                                                  "VDanteConmonProcessor->vsendConMonControlMessage: Null ProcessDevice. Abort!" }))
        << log.text();
    for (int sweep = 0; sweep < 11; ++sweep)
        processor->vcheckRequestTimeOut();
    // One timeout and not three: the cleared slots are not reported later, and the null device
    // never took one.
    EXPECT_EQ (listener.VgetCalls ("timeOut"), (std::vector<juce::String> { "timeOut 1" }));
}

// ----------------------------------------------------------------------------------
// Status messages through the server

TEST_F (VDanteConmonProcessorTest, StatusMessagesOfKnownDevicesReachTheHandlers)
{
    VLogCapture log (5);
    start();
    auto* stage = device();
    const uint8_t senderId[8] = { 0x00, 0x1D, 0xC1, 0xFF, 0xFE, 0x00, 0x00, 0x07 };
    // The unknown sender goes first and with another rate, so its message is ahead of the one the
    // test waits for, and a mix-up would show as 48000.
    ASSERT_TRUE (server.VsendNamedChannelMessage (2, 1, "Nobody", senderId, 1, VSimulatedConMonServer::VsrateStatusBody (48000, { 48000 })));
    ASSERT_TRUE (server.VsendNamedChannelMessage (2, 1, "StageA", senderId, 1, VSimulatedConMonServer::VsrateStatusBody (96000, { 96000 })));
    ASSERT_TRUE (pump ([this] { return ! listener.VgetCalls ("sampleRate").empty(); }));
    settle();
    EXPECT_EQ (listener.VgetCalls ("sampleRate").size(), 1u);
    EXPECT_EQ (stage->currentSampleRate, 96000);
    EXPECT_FALSE (log.contains ("Nobody"));
}

TEST_F (VDanteConmonProcessorTest, RemoteKeepaliveChangesReachTheListenersForKnownDevices)
{
    start();
    device();
    VSimulatedConMonServer::Subscription known;
    known.channelType = 6;
    known.name = "StageA";
    // Passed on to the listener as it is, which is the 3 in "keepAliveMessage 3".
    known.status = 3;
    // A copy that differs in its name alone, so nothing but the name can be the reason it is
    // dropped.
    VSimulatedConMonServer::Subscription unknown = known;
    unknown.name = "Nobody";
    ASSERT_TRUE (server.VsendSubscriptionsChanged ({ known, unknown }));
    ASSERT_TRUE (pump ([this] { return ! listener.VgetCalls ("keepAliveMessage").empty(); }));
    settle();
    EXPECT_EQ (listener.VgetCalls ("keepAliveMessage"), (std::vector<juce::String> { "keepAliveMessage 3" }));
}

// ----------------------------------------------------------------------------------
// ConMon manager

class VDanteConmonManagerTest : public VDanteConmonProcessorTest
{
protected:
    // Offers the interfaces and then sends the state, waiting for the listener after each, so the
    // list and the active interface are both known when a test begins.
    void startWithInterfaces()
    {
        start();
        VSimulatedConMonManager::State state;
        state.current = { VSimulatedConMonManager::Vinterface ("eth0", 1) };
        manager.VsetState (state);
        // The send is repeated once per turn until it reports success.
        ASSERT_TRUE (pump ([this] { return manager.VsendOptions (offered); }));
        ASSERT_TRUE (pump ([this] { return ! listener.VgetCalls ("cmmList").empty(); }));
        ASSERT_TRUE (manager.VsendState());
        ASSERT_TRUE (pump ([this] { return ! listener.VgetCalls ("cmmActive").empty(); }));
        // The set-up's own notifications are dropped, so tests can compare the complete list of
        // calls.
        listener.Vclear();
    }

    // The number given with a name comes back as the last byte of its MAC address: eth1 is checked
    // against an address ending in 2.
    std::vector<VSimulatedConMonManager::Interface> offered { VSimulatedConMonManager::Vinterface ("eth0", 1),
                                                              VSimulatedConMonManager::Vinterface ("eth1", 2) };
};

TEST_F (VDanteConmonManagerTest, EventsFillTheInterfaceListAndTheActiveInterface)
{
    startWithInterfaces();
    EXPECT_EQ (processor->VgetInterfaceNames(), (juce::StringArray { "eth0", "eth1" }));
    EXPECT_EQ (processor->VgetActiveInterface(), "eth0");

    // Options and state in one event: only the list is taken.
    processor->VsetInterfaceNames ({});
    // A value no manager sends, so it shows whether the handler has overwritten the active
    // interface.
    processor->VsetActiveInterface ("none");
    cmm_client_event both { 0x18, AUD_SUCCESS };
    // The event carries only flags and a result. The names come from the client, which still holds
    // the options received during the set-up.
    VDanteCommonProcessor::VconmonManagerEventHandler (processor->VgetConmonManagerClient(), &both);
    EXPECT_EQ (listener.VgetCalls(), (std::vector<juce::String> { "cmmList eth0,eth1" }));
    EXPECT_EQ (processor->VgetActiveInterface(), "none");

    // A response bit makes the whole event ignored.
    listener.Vclear();
    processor->VsetInterfaceNames ({});
    // 0x11 keeps the 0x10 of the event above and adds 0x01, the response bit, which is enough to
    // have the whole event ignored.
    cmm_client_event answered { 0x11, AUD_SUCCESS };
    VDanteCommonProcessor::VconmonManagerEventHandler (processor->VgetConmonManagerClient(), &answered);
    EXPECT_TRUE (listener.VgetCalls().empty());
    EXPECT_TRUE (processor->VgetInterfaceNames().isEmpty());
    EXPECT_EQ (processor->VgetActiveInterface(), "none");
}

TEST_F (VDanteConmonManagerTest, SettingTheInterfaceSendsItsMacOnlyWhenItChanges)
{
    VLogCapture log;
    startWithInterfaces();
    const size_t before = manager.Vreceived().size();

    processor->VsetConmonManagerInterface (0);
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteConmonProcessor::VsetConmonManagerInterface: interface name : eth0 is already active. No need to set interface!" }));

    log.clear();
    processor->VsetConmonManagerInterface (5);
    // An index out of range is refused, and the valid ones are listed in the log.
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteConmonProcessor::VsetConmonManagerInterface: invalid interface index : 5",
                                                  "VDanteConmonProcessor::VsetConmonManagerInterface: interface index : 0 - name : eth0",
                                                  "VDanteConmonProcessor::VsetConmonManagerInterface: interface index : 1 - name : eth1" }));
    settle();
    // Covers both calls above: neither the active interface nor the invalid index may send
    // anything.
    EXPECT_EQ (manager.Vreceived().size(), before);

    processor->VsetConmonManagerInterface (1);
    ASSERT_TRUE (manager.VwaitForReceived (before + 1));
    const auto sent = manager.Vreceived()[before];
    // The manager's opcode is big-endian at bytes 6 and 7, while the server's datagrams hold
    // theirs little-endian in the same place.
    EXPECT_EQ ((sent[6] << 8) | sent[7], 0x110);
    const uint8_t eth1Mac[6] = { 0x02, 0, 0, 0, 0, 2 };
    EXPECT_NE (std::search (sent.begin(), sent.end(), eth1Mac, eth1Mac + 6), sent.end())
        << juce::String::toHexString (sent.data(), (int) sent.size());

    // The manager takes two interfaces, so an empty secondary follows the chosen one.
    const cmm_system_config* config = cmm_client_get_config_buffer (processor->VgetConmonManagerClient());
    ASSERT_EQ (config->interfaces.count, 2);
    EXPECT_EQ (config->interfaces.interfaces[0].mac[5], 2);
    const cmm_interface empty {};
    EXPECT_EQ (std::memcmp (&config->interfaces.interfaces[1], &empty, sizeof (empty)), 0);
}

TEST_F (VDanteConmonManagerTest, NoManagerClientMeansNothingIsSet)
{
    VLogCapture log;
    // `start` was not called, so there is no client. That is checked before the index, since it is
    // the only error logged.
    processor->VsetConmonManagerInterface (0);
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteConmonProcessor::VsetConmonManagerInterface: cmm not initialize yet. Aborted!" }));
}
