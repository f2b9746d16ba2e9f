#include "VNetTestSupport.h"
#include "VPollerTestRig.h"

#include "core/VAddressUtil.h"
#include "core/VOpenFileLimit.h"
#include "net/VTCPMarwenRequestPoller.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
using MarwenDevice = VSimulatedMarwenDevice;
using VTCPMarwenRequestPollerTest = VNetworkTest;
using Added = VTCPMarwenRequestPoller::Added;

using VPollerTesting::PollerRig;
using VPollerTesting::pollerBusyReply;
using VPollerTesting::pollerOkReply;
using VPollerTesting::pollerRequest;

std::string endedLine (int port, const std::string& what)
{
    return "127.0.0.1:" + std::to_string (port) + " " + what;
}

/** What a device asking for itself at 127.0.0.1 would be told. */
Added wouldTake (PollerRig& rig, int port)
{
    return rig.poller->VwouldTake ("127.0.0.1", port, VUtility::VgetIPAddressValue ("127.0.0.1"));
}

/** An address the poller cannot connect to: its exchange ends as it begins. */
constexpr const char* noAddress = "127.0.0.256";

/** A finish that holds the poller's thread (as a listener waiting for the message
    thread does) until the test lets it go; let go at the latest when it is destroyed.
    The events live as long as the finish that waits on them. */
struct HeldFinish
{
    struct Events
    {
        juce::WaitableEvent held, release;
    };
    std::function<bool (const uint8_t*, int)> finish() const
    {
        return [events = events] (const uint8_t*, int)
        {
            events->held.signal();
            events->release.wait (-1);
            return false;
        };
    }
    ~HeldFinish() { events->release.signal(); }
    const std::shared_ptr<Events> events = std::make_shared<Events>();
    juce::WaitableEvent& held = events->held;
    juce::WaitableEvent& release = events->release;
};

/** True once every byte the peer wrote is in the poller's receive queue. */
bool allDelivered (juce::StreamingSocket& peer)
{
    int unacknowledged = -1;
    return ioctl (peer.getRawSocketHandle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

/** Reads from the peer until `count` bytes came (or it ended). */
std::string readRequestFrom (juce::StreamingSocket& peer, size_t count)
{
    std::string bytes;
    while (bytes.size() < count && peer.waitUntilReady (true, 20000) == 1)
    {
        char chunk[256];
        const int got = peer.read (chunk, (int) std::min (sizeof (chunk), count - bytes.size()), false);
        if (got <= 0)
            break;
        bytes.append (chunk, (size_t) got);
    }
    return bytes;
}
} // namespace

// An address that does not answer is asked again only after 10 s, then 20, 40 and at
// most 60 s; an answer ends its back-off.
TEST_F (VTCPMarwenRequestPollerTest, AnAddressThatDoesNotAnswerBacksOffDoublingToSixtySeconds)
{
    VRefusingPort refused;
    ASSERT_TRUE (refused.ok);
    PollerRig rig;

    size_t ends = 0;
    for (const int backOff : { 10000, 20000, 40000, 60000, 60000 })
    {
        SCOPED_TRACE (backOff);
        ASSERT_EQ (rig.ask ("127.0.0.1", refused.port), Added::queued);
        ASSERT_TRUE (rig.waitEnded (++ends));
        EXPECT_EQ (rig.get().back(), endedLine (refused.port, "none"));
        EXPECT_EQ (wouldTake (rig, refused.port), Added::backingOff);
        EXPECT_EQ (rig.ask ("127.0.0.1", refused.port), Added::backingOff);
        rig.clock->Vadvance (backOff - 1);
        EXPECT_EQ (wouldTake (rig, refused.port), Added::backingOff);
        rig.clock->Vadvance (1);
        EXPECT_EQ (wouldTake (rig, refused.port), Added::queued);
    }
    EXPECT_EQ (rig.poller->VgetAskedCount ("127.0.0.1", refused.port), 5);

    // The same port answers now: the answer ends the back-off.
    MarwenDevice device ("127.0.0.1");
    ::close (refused.fd);
    refused.fd = -1;
    ASSERT_TRUE (device.Vlisten (refused.port));
    device.VsetResponse ("DevInfo", { MarwenDevice::Action::reply, pollerOkReply, 0, 0 });
    ASSERT_EQ (rig.ask ("127.0.0.1", refused.port), Added::queued);
    ASSERT_TRUE (rig.waitEnded (++ends));
    EXPECT_EQ (rig.get().back(), endedLine (refused.port, pollerOkReply));
    EXPECT_EQ (wouldTake (rig, refused.port), Added::queued);
    EXPECT_EQ (device.VcountReceived ("DevInfo"), 1);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :127.0.0.1:"
                            + juce::String (refused.port)), 5);
}

// One address and port keeps two kinds of back-off: the strangers', shared by every ID
// that claims it, and each confirmed device's own. A failure of a stranger there holds
// no confirmed device back, and one of a confirmed device no stranger and no other
// device; a confirmed device's connect that the address refuses (a unit whose port does
// not listen yet as it boots) starts none, while one that gets no answer starts its own,
// which a reset ends.
TEST_F (VTCPMarwenRequestPollerTest, AConfirmedDevicesBackOffIsItsOwnAndARefusedConnectStartsNone)
{
    VRefusingPort refused;
    ASSERT_TRUE (refused.ok);
    MarwenDevice dropping ("127.0.0.1");
    ASSERT_TRUE (dropping.Vlisten());
    dropping.VsetResponse ("DevInfo", { MarwenDevice::Action::drop, {}, 0, 0 });
    PollerRig rig;
    const auto sender = VUtility::VgetIPAddressValue ("127.0.0.1");
    const auto takes = [&] (int port, uint64_t confirmedID) { return rig.poller->VwouldTake ("127.0.0.1", port, sender, confirmedID); };

    // A stranger's failure: the strangers back off there, the confirmed devices do not.
    ASSERT_EQ (rig.ask ("127.0.0.1", refused.port), Added::queued);
    ASSERT_TRUE (rig.waitEnded (1));
    EXPECT_EQ (takes (refused.port, 0), Added::backingOff);
    EXPECT_EQ (takes (refused.port, 7), Added::queued);

    // A confirmed device's refused connect: it is asked again at once.
    for (int n = 0; n < 3; ++n)
    {
        ASSERT_EQ (rig.ask ("127.0.0.1", refused.port, {}, 7), Added::queued) << n;
        ASSERT_TRUE (rig.waitEnded (2 + (size_t) n));
        EXPECT_EQ (rig.get().back(), endedLine (refused.port, "none"));
        EXPECT_TRUE (rig.poller->VwasRefused ("127.0.0.1", refused.port, 7));
        EXPECT_EQ (takes (refused.port, 7), Added::queued);
    }

    // An exchange that gets no answer: that device's own back-off, nobody else's.
    ASSERT_EQ (rig.ask ("127.0.0.1", dropping.VgetPort(), {}, 7), Added::queued);
    ASSERT_TRUE (rig.waitEnded (5));
    EXPECT_EQ (rig.get().back(), endedLine (dropping.VgetPort(), "none"));
    EXPECT_FALSE (rig.poller->VwasRefused ("127.0.0.1", dropping.VgetPort(), 7));
    EXPECT_EQ (takes (dropping.VgetPort(), 7), Added::backingOff);
    EXPECT_EQ (takes (dropping.VgetPort(), 8), Added::queued);
    EXPECT_EQ (takes (dropping.VgetPort(), 0), Added::queued);
    EXPECT_EQ (rig.poller->VgetAskedCount ("127.0.0.1", refused.port), 4);

    // Back after its offline time: the reset ends it.
    rig.poller->VresetBackOff (7, "127.0.0.1");
    EXPECT_EQ (takes (dropping.VgetPort(), 7), Added::queued);
}

// While one exchange holds the only place, requests wait: one per address, an address
// never asked before a retry, and a retry gives its waiting place up to it.
TEST_F (VTCPMarwenRequestPollerTest, AnAddressNeverAskedGoesBeforeARetryAndTakesTheLastRetrysPlace)
{
    VRefusingPort first, second, third, fresh;
    ASSERT_TRUE (first.ok && second.ok && third.ok && fresh.ok);
    MarwenDevice hung ("127.0.0.1");
    ASSERT_TRUE (hung.Vlisten());
    hung.VsetResponse ("DevInfo", { MarwenDevice::Action::silent, {}, 0, 0 });
    PollerRig rig (1, 2);

    // Three addresses fail once; 10 s later each may be asked again.
    for (auto* port : { &first, &second, &third })
    {
        // Read before asking: a refusal can end before a count read afterwards.
        const auto endedBefore = rig.get().size();
        ASSERT_EQ (rig.ask ("127.0.0.1", port->port), Added::queued);
        ASSERT_TRUE (rig.waitEnded (endedBefore + 1));
    }
    rig.clock->Vadvance (10000);

    ASSERT_EQ (rig.ask ("127.0.0.1", hung.VgetPort()), Added::queued);
    ASSERT_TRUE (VwaitUntil ([&] { return hung.VcountReceived ("DevInfo") == 1; }));
    EXPECT_EQ (rig.ask ("127.0.0.1", hung.VgetPort()), Added::pending);
    ASSERT_EQ (rig.ask ("127.0.0.1", first.port), Added::queued);
    ASSERT_EQ (rig.ask ("127.0.0.1", second.port), Added::queued);
    EXPECT_EQ (rig.ask ("127.0.0.1", first.port), Added::pending);
    // The waiting places are full: a retry finds none, a newcomer takes the last retry's.
    EXPECT_EQ (rig.ask ("127.0.0.1", third.port), Added::full);
    ASSERT_EQ (rig.ask ("127.0.0.1", fresh.port), Added::queued);
    const auto before = rig.get().size();
    EXPECT_EQ (rig.get().back(), endedLine (second.port, "dropped"));

    auto counts = rig.poller->VgetCounts();
    EXPECT_EQ (counts.inFlight, 1);
    EXPECT_EQ (counts.waiting, 2);
    EXPECT_EQ (counts.threads, 1);
    // (An earlier poller's joined thread may take a moment more to leave the task list.)
    EXPECT_TRUE (VwaitUntil ([] { return VcountThreadsNamed ("Test Info Poll") == 1; }));

    // The hung exchange ends at its bound; the newcomer goes next, then the retry.
    rig.clock->Vadvance (5000);
    ASSERT_TRUE (rig.waitEnded (before + 3));
    const auto ended = rig.get();
    EXPECT_EQ (std::vector<std::string> (ended.begin() + (std::ptrdiff_t) before, ended.end()),
               (std::vector<std::string> { endedLine (hung.VgetPort(), "none"), endedLine (fresh.port, "none"), endedLine (first.port, "none") }));
    counts = rig.poller->VgetCounts();
    EXPECT_EQ (counts.asked, 3 + 3);
    EXPECT_EQ (counts.inFlight + counts.waiting, 0);
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"), 1);
}

// A connect that never completes is within the exchange's bound too.
TEST_F (VTCPMarwenRequestPollerTest, AConnectThatHangsEndsAtTheBound)
{
    VUnansweringListener listener;
    ASSERT_TRUE (listener.ok);
    PollerRig rig;
    ASSERT_EQ (rig.ask ("127.0.0.1", listener.port), Added::queued);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCounts().connecting == 1; }));
    rig.clock->Vadvance (5000);
    ASSERT_TRUE (rig.waitEnded (1));
    EXPECT_EQ (rig.get()[0], endedLine (listener.port, "none"));
    EXPECT_EQ (VcountInLog ("Cannot form connection to remore host 127.0.0.1:" + juce::String (listener.port)), 1);
    EXPECT_EQ (rig.poller->VgetCounts().connecting, 0);
}

// The exchange as the control client makes it: the request, a busy reply answered by
// the same request after the busy pause, and a reply that trickles in, awaited as long
// as each piece comes within the idle bound and the whole comes within the bound of
// the exchange's life, which starts again with the repeated request; each message
// captured as the control connection captures it.
TEST_F (VTCPMarwenRequestPollerTest, EachReceivedChunkRestartsTheBoundAndABusyDeviceIsAskedOnceMore)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    VTraceRecorder trace;
    PollerRig rig;
    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    std::unique_ptr<juce::StreamingSocket> peer (listener.waitForNextConnection());
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (readRequestFrom (*peer, pollerRequest.size()), pollerRequest);

    ASSERT_EQ (peer->write (pollerBusyReply.data(), (int) pollerBusyReply.size()), (int) pollerBusyReply.size());
    const juce::String busyLine ("Detect device busy and temperory not accepting command. IP:127.0.0.1:" + juce::String (port));
    ASSERT_TRUE (VwaitUntil ([&] { return VcountInLog (busyLine) == 1; }));
    rig.clock->Vadvance (5000);
    EXPECT_EQ (readRequestFrom (*peer, pollerRequest.size()), pollerRequest);

    // Four pieces 2.4 s apart: 9.6 s after the repeated request (14.6 s after the
    // first), never 5 s without a byte.
    const std::string pieces[] = { "junk", pollerOkReply.substr (0, 3), pollerOkReply.substr (3, 5), pollerOkReply.substr (8) };
    for (auto& piece : pieces)
    {
        rig.clock->Vadvance (2400);
        ASSERT_EQ (peer->write (piece.data(), (int) piece.size()), (int) piece.size());
        ASSERT_TRUE (VwaitUntil ([&] { return allDelivered (*peer); }));
    }
    ASSERT_TRUE (rig.waitEnded (1));
    EXPECT_EQ (rig.get()[0], endedLine (port, pollerOkReply));

    std::vector<std::string> captured;
    for (auto& entry : trace.VgetEntries())
        if (entry.port == port)
            captured.push_back (std::to_string (entry.kind) + " "
                                + std::string (static_cast<const char*> (entry.bytes.getData()), entry.bytes.getSize()));
    EXPECT_EQ (captured, (std::vector<std::string> { "0 " + pollerRequest, "2 " + pollerBusyReply, "0 " + pollerRequest, "2 " + pollerOkReply }));

    // Silence after a piece of a reply ends the exchange without one. (The piece may
    // be read after the clock moved, and then starts its bound from there: the clock
    // moves on until the exchange ends.)
    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    std::unique_ptr<juce::StreamingSocket> second (listener.waitForNextConnection());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (readRequestFrom (*second, pollerRequest.size()), pollerRequest);
    ASSERT_EQ (second->write (pollerOkReply.data(), 4), 4);
    ASSERT_TRUE (VwaitUntil ([&] { return allDelivered (*second); }));
    for (int moves = 0; moves < 1000 && rig.get().size() < 2; ++moves)
    {
        rig.clock->Vadvance (5000);
        juce::Thread::sleep (20);
    }
    ASSERT_EQ (rig.get().size(), 2u);
    EXPECT_EQ (rig.get()[1], endedLine (port, "none"));
}

// Bytes that never end a reply end the exchange once they pass the reply's bound, and
// a connection the device closes without a reply ends it at once.
TEST_F (VTCPMarwenRequestPollerTest, AnEndlessOrMissingReplyEndsTheExchange)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    PollerRig rig (256, 256, 2048);

    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    std::unique_ptr<juce::StreamingSocket> peer (listener.waitForNextConnection());
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (readRequestFrom (*peer, pollerRequest.size()), pollerRequest);
    const std::string endless = "\x1b" "Ok " + std::string (4000, 'x');
    peer->write (endless.data(), (int) endless.size());
    ASSERT_TRUE (rig.waitEnded (1));
    EXPECT_EQ (rig.get()[0], endedLine (port, "none"));
    EXPECT_EQ (VcountInLog ("VTCPMarwenRequestPoller: No reply end within 2048 bytes from 42@127.0.0.1:" + juce::String (port)), 1);

    rig.clock->Vadvance (10000);
    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    std::unique_ptr<juce::StreamingSocket> closing (listener.waitForNextConnection());
    ASSERT_NE (closing, nullptr);
    EXPECT_EQ (readRequestFrom (*closing, pollerRequest.size()), pollerRequest);
    closing->close();
    ASSERT_TRUE (rig.waitEnded (2));
    EXPECT_EQ (rig.get()[1], endedLine (port, "none"));
}

// The stop ends every exchange and the thread at once, with no callback, however long
// the devices would keep silent; the poller takes nothing more.
TEST_F (VTCPMarwenRequestPollerTest, TheStopEndsEveryExchangeAtOnceWithoutACallback)
{
    VSilentListeners silent (3, "127.0.0.1");
    ASSERT_TRUE (silent.ok);
    PollerRig rig;
    for (const int port : silent.ports)
        ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCounts().inFlight == 3; }));

    rig.poller->Vstop();
    EXPECT_TRUE (rig.poller->Vjoin (-1));
    EXPECT_EQ (rig.ask ("127.0.0.1", silent.ports[0]), Added::stopped);
    const auto counts = rig.poller->VgetCounts();
    EXPECT_EQ (counts.threads, 0);
    EXPECT_EQ (counts.inFlight, 0);
    EXPECT_TRUE (rig.get().empty());
    // A joined thread's system thread may take a moment more to leave the task list.
    EXPECT_TRUE (VwaitUntil ([] { return VcountThreadsNamed ("Test Info Poll") == 0; }));
}

// A device that drips its reply, a byte every 4 s, never 5 s silent, holds its place no
// longer than 10 s from the request's write: the exchange ends then as a time-out.
TEST_F (VTCPMarwenRequestPollerTest, AReplyThatDripsEndsTenSecondsAfterTheRequestWasWritten)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    PollerRig rig;
    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    std::unique_ptr<juce::StreamingSocket> peer (listener.waitForNextConnection());
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (readRequestFrom (*peer, pollerRequest.size()), pollerRequest);

    const std::string drip = "\x1b" "Ok";
    for (const char byte : drip.substr (0, 2))
    {
        rig.clock->Vadvance (4000);
        ASSERT_EQ (peer->write (&byte, 1), 1);
        ASSERT_TRUE (VwaitUntil ([&] { return allDelivered (*peer); }));
    }
    // 8 s in, its last byte 0 s ago: still running.
    EXPECT_EQ (rig.poller->VgetCounts().inFlight, 1);
    EXPECT_TRUE (rig.get().empty());

    rig.clock->Vadvance (2000);
    ASSERT_TRUE (rig.waitEnded (1));
    EXPECT_EQ (rig.get()[0], endedLine (port, "none"));
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"), 1);
    EXPECT_EQ (rig.poller->VgetCountsOf ("127.0.0.1").inFlight, 0);
}

// One address runs at most 16 exchanges whatever its ports; when the waiting places
// are full, an address that holds nothing takes the place of the newest waiting
// request of the address that holds the most, and one that holds something does not.
TEST_F (VTCPMarwenRequestPollerTest, AnAddressRunsSixteenAndOneHoldingNothingTakesTheLargestHoldersNewestPlace)
{
    VUtility::VraiseOpenFileLimit();
    VSilentListeners crowd (21, "127.0.0.1");
    VSilentListeners second (2, "127.0.0.2");
    VSilentListeners third (1, "127.0.0.3");
    ASSERT_TRUE (crowd.ok && second.ok && third.ok);
    PollerRig rig (256, 4);

    // Each waits to be taken in before the next comes: the waiting places are four.
    for (int n = 0; n < 16; ++n)
    {
        ASSERT_EQ (rig.ask ("127.0.0.1", crowd.ports[(size_t) n]), Added::queued);
        ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCountsOf ("127.0.0.1").inFlight == n + 1; }));
    }
    for (int n = 16; n < 20; ++n)
        ASSERT_EQ (rig.ask ("127.0.0.1", crowd.ports[(size_t) n]), Added::queued);
    auto crowded = rig.poller->VgetCountsOf ("127.0.0.1");
    EXPECT_EQ (crowded.inFlight, 16);
    EXPECT_EQ (crowded.waiting, 4);
    EXPECT_EQ (rig.ask ("127.0.0.1", crowd.ports[20]), Added::full);

    // A newcomer address: the crowd's newest waiting request goes.
    EXPECT_EQ (rig.get().size(), 0u);
    ASSERT_EQ (rig.ask ("127.0.0.2", second.ports[0]), Added::queued);
    EXPECT_EQ (rig.get(), (std::vector<std::string> { "127.0.0.1:" + std::to_string (crowd.ports[19]) + " dropped" }));
    ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCountsOf ("127.0.0.2").inFlight == 1; }));
    crowded = rig.poller->VgetCountsOf ("127.0.0.1");
    EXPECT_EQ (crowded.inFlight, 16);
    EXPECT_EQ (crowded.waiting, 3);

    // The places fill again with the crowd; the second address holds one, so its next
    // port finds none, while a third address takes the crowd's newest again.
    ASSERT_EQ (rig.ask ("127.0.0.1", crowd.ports[20]), Added::queued);
    EXPECT_EQ (rig.poller->VgetCounts().waiting, 4);
    EXPECT_EQ (rig.ask ("127.0.0.2", second.ports[1]), Added::full);
    EXPECT_EQ (rig.poller->VwouldTake ("127.0.0.3", third.ports[0], VUtility::VgetIPAddressValue ("127.0.0.3")), Added::queued);
    ASSERT_EQ (rig.ask ("127.0.0.3", third.ports[0]), Added::queued);
    EXPECT_EQ (rig.get().back(), "127.0.0.1:" + std::to_string (crowd.ports[20]) + " dropped");
    EXPECT_EQ (rig.poller->VgetCountsOf ("127.0.0.1").waiting, 3);
    EXPECT_EQ (rig.poller->VgetCountsOf ("127.0.0.1").inFlight, 16);
}

// A failure that a stranger can make at every request writes each of its lines once,
// then once per repeat gap with the count of what it held back.
TEST_F (VTCPMarwenRequestPollerTest, AFloodOfFailedRequestsWritesEachLineOnce)
{
    std::vector<std::unique_ptr<VRefusingPort>> refused;
    for (int n = 0; n < 8; ++n)
    {
        refused.push_back (std::make_unique<VRefusingPort>());
        ASSERT_TRUE (refused.back()->ok);
    }
    PollerRig rig;
    for (auto& port : refused)
        ASSERT_EQ (rig.ask ("127.0.0.1", port->port), Added::queued);
    ASSERT_TRUE (rig.waitEnded (refused.size()));

    const juce::String failedLine ("VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :127.0.0.1:");
    const juce::String cannotLine ("Cannot form connection to remore host 127.0.0.1:");
    EXPECT_EQ (VcountInLog (failedLine), 1);
    EXPECT_EQ (VcountInLog (cannotLine), 1);

    // After the gap (and the back-off) the next failure says how many were held back.
    rig.clock->Vadvance (10000);
    ASSERT_EQ (rig.ask ("127.0.0.1", refused[0]->port), Added::queued);
    ASSERT_TRUE (rig.waitEnded (refused.size() + 1));
    EXPECT_EQ (VcountInLog (failedLine), 2);
    EXPECT_EQ (VcountInLog ("(repeated 8 times)"), 2);
}

// The poller's thread is held in a finish (as by a listener waiting for the message
// thread) right after a request's connect began, while the clock passes every bound
// that request would have had, counted from its connect: the pass that writes it after
// the hold does not end it, and its answer is taken.
TEST_F (VTCPMarwenRequestPollerTest, ARequestStartedBeforeAHoldIsNotEndedBeforeItsAnswerCanBeRead)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    PollerRig rig;
    HeldFinish first, second;

    // The thread is held: the request and a second holder wait, and once it is let go
    // they start in one pass, the holder's exchange ending at once (its address is no
    // address) and holding the thread again before any wait on the sockets.
    ASSERT_EQ (rig.ask (noAddress, 1, first.finish()), Added::queued);
    ASSERT_TRUE (first.held.wait (20000));
    ASSERT_EQ (rig.ask ("127.0.0.1", port), Added::queued);
    ASSERT_EQ (rig.ask (noAddress, 2, second.finish()), Added::queued);
    first.release.signal();
    ASSERT_TRUE (second.held.wait (20000));
    EXPECT_EQ (rig.poller->VgetCounts().inFlight, 2);
    rig.clock->Vadvance (11000);
    second.release.signal();

    std::unique_ptr<juce::StreamingSocket> peer (listener.waitForNextConnection());
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (readRequestFrom (*peer, pollerRequest.size()), pollerRequest);
    ASSERT_EQ (peer->write (pollerOkReply.data(), (int) pollerOkReply.size()), (int) pollerOkReply.size());
    ASSERT_TRUE (rig.waitEnded (3));
    EXPECT_EQ (rig.get()[2], endedLine (port, pollerOkReply));
    EXPECT_EQ (VcountInLog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!"), 0);
}

// More requests than one share runs at once, each ending as it begins (no connection
// can be made): all of them end, with no further request to wake the thread.
TEST_F (VTCPMarwenRequestPollerTest, RequestsWhoseConnectFailsAtOnceAllFinishWithNoFurtherRequest)
{
    PollerRig rig;
    const int requests = 40;
    ASSERT_GT (requests, VTCPMarwenRequestPoller::Options().maximumInFlightPerAddress);
    {
        // They come while the thread is held, and so all wait when it is let go.
        HeldFinish holder;
        ASSERT_EQ (rig.ask (noAddress, 1, holder.finish()), Added::queued);
        ASSERT_TRUE (holder.held.wait (20000));
        for (int port = 2; port <= requests + 1; ++port)
            ASSERT_EQ (rig.ask (noAddress, port), Added::queued) << port;
    }
    ASSERT_TRUE (rig.waitEnded ((size_t) requests + 1));
    const auto counts = rig.poller->VgetCounts();
    EXPECT_EQ (counts.inFlight + counts.waiting, 0);
    EXPECT_EQ (counts.asked, requests + 1);
}

// One sender's heartbeats name 1,025 held IDs elsewhere: each has its anchor asked,
// ahead of strangers' requests, and no anchor answers within the bound. A real unit
// that announces itself from its own address meanwhile is asked at once: the sender's
// requests run sixteen at a time and hold no place the unit's request needs, however
// many of them wait ahead of it.
TEST_F (VTCPMarwenRequestPollerTest, AnchorsAskedAheadForOneSenderNeverHoldBackAnotherSendersRequest)
{
    VUtility::VraiseOpenFileLimit();
    constexpr int anchors = 1025, perAddress = 16;
    std::vector<std::unique_ptr<VSilentListeners>> held;
    for (int group = 0; group * perAddress < anchors; ++group)
    {
        held.push_back (std::make_unique<VSilentListeners> (perAddress, ("127.0.4." + std::to_string (1 + group)).c_str()));
        ASSERT_TRUE (held.back()->ok);
    }
    VSilentListeners unit (1, "127.0.0.5");
    ASSERT_TRUE (unit.ok);
    PollerRig rig;
    const auto flooder = VUtility::VgetIPAddressValue ("127.0.9.9");
    int queued = 0;
    for (int n = 0; n < anchors; ++n)
    {
        VTCPMarwenRequestPoller::Request r;
        r.deviceID = 1000 + n;
        r.ipAddress = "127.0.4." + juce::String (1 + n / perAddress);
        r.port = held[(size_t) (n / perAddress)]->ports[(size_t) (n % perAddress)];
        r.sender = flooder;
        r.first = true;
        r.message = VbytesOf (pollerRequest);
        r.finish = [] (const uint8_t*, int) { return false; };
        queued += rig.poller->Vadd (std::move (r)) == Added::queued ? 1 : 0;
    }
    EXPECT_GT (queued, 0);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCounts().inFlight == 16; }));
    EXPECT_GT (rig.poller->VgetCounts().waiting, 0);

    ASSERT_EQ (rig.ask ("127.0.0.5", unit.ports[0]), Added::queued);
    ASSERT_TRUE (VwaitUntil ([&] { return rig.poller->VgetCountsOf ("127.0.0.5").inFlight == 1; }));
    // The sender still runs sixteen, the rest of its requests waiting.
    EXPECT_EQ (rig.poller->VgetCounts().inFlight, 17);
    EXPECT_GT (rig.poller->VgetCounts().waiting, 0);
}
