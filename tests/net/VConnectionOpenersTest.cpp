#include "net/VConnectionOpeners.h"

#include "VNetTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using OpenerOutcome = VConnectionOpeners::Outcome;
using OpenerAdded = VConnectionOpeners::Added;

/** The connect bound of the jobs' fake connector. */
constexpr int openerConnectBoundMs = 3000;

/**
    Openers on a clock the test moves, whose jobs stand for connects: a stalled one
    never completes and gives its worker back when the clock has run its connect bound
    (as a connect to a port that never accepts does), a held one waits until the test
    releases it, an answering one completes at once. Every start is recorded in order.
*/
struct OpenersRig
{
    explicit OpenersRig (int workers = 8, int waiting = 1024)
    {
        VConnectionOpeners::Options options;
        options.threadName = "Test Opener";
        options.workers = workers;
        options.maximumWaiting = waiting;
        options.clock = clock;
        options.stepMs = 1;
        openers = std::make_unique<VConnectionOpeners> (options);
    }
    ~OpenersRig()
    {
        released = true;
        openers->Vstop (-1);
    }

    enum class Kind { stalled, held, refused, answering };

    OpenerAdded add (uint64_t id, const std::string& address, Kind kind, bool anchored = false, int port = 19150,
                     uint64_t rank = 0)
    {
        VConnectionOpeners::Job job;
        job.deviceID = id;
        job.ipAddress = address;
        job.port = port;
        job.rank = rank;
        job.anchored = anchored;
        job.run = [this, id, address, kind]
        {
            // The connect's bound is read before the start is counted: a test that sees
            // the start and moves the clock on ends this connect at that move, never a
            // step later.
            const auto until = clock->VgetMilliseconds() + openerConnectBoundMs;
            {
                const juce::ScopedLock sl (lock);
                starts.push_back (std::to_string (id) + "@" + address);
            }
            ++running;
            while ((kind == Kind::stalled || kind == Kind::held) && ! isReleased (id)
                   && (kind == Kind::held || clock->VgetMilliseconds() < until))
                juce::Thread::sleep (1);
            const bool opened = kind == Kind::answering || (kind == Kind::held && isReleased (id));
            if (! opened)
            {
                const juce::ScopedLock sl (lock);
                failed.push_back (id);
            }
            --running;
            return opened ? OpenerOutcome::opened : OpenerOutcome::notCompleted;
        };
        return openers->Vadd (std::move (job));
    }

    void release (uint64_t id)
    {
        const juce::ScopedLock sl (lock);
        releasedIDs.push_back (id);
    }
    bool isReleased (uint64_t id) const
    {
        const juce::ScopedLock sl (lock);
        return released.load() || std::find (releasedIDs.begin(), releasedIDs.end(), id) != releasedIDs.end();
    }

    /** The IDs whose connects did not complete since the last call. */
    std::vector<uint64_t> takeFailed()
    {
        const juce::ScopedLock sl (lock);
        return std::exchange (failed, {});
    }

    std::vector<std::string> started() const
    {
        const juce::ScopedLock sl (lock);
        return starts;
    }
    /** The place of the job's first start among all starts, -1 when it never started. */
    int startedAt (uint64_t id, const std::string& address) const
    {
        const auto all = started();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == std::to_string (id) + "@" + address)
                return (int) i;
        return -1;
    }
    bool waitStarted (size_t count) const
    {
        return VwaitUntil ([&] { return started().size() >= count; });
    }
    /** Waits until the openers are still: nothing runs but what the test holds. */
    bool waitRunning (int count) const
    {
        return VwaitUntil ([&] { return running.load() == count && openers->VgetCounts().running == count; });
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<VConnectionOpeners> openers;
    std::atomic<bool> released { false };
    std::atomic<int> running { 0 };
    mutable juce::CriticalSection lock;
    std::vector<std::string> starts;
    std::vector<uint64_t> releasedIDs, failed;
};

std::string strangerAddress (int n)
{
    return "10.1." + std::to_string (n / 250) + "." + std::to_string (1 + n % 250);
}
} // namespace

// Every worker is held by a stranger's connect (one that never completes, the others
// until the test lets them go) and 1,024 more wait. A unit confirmed in an earlier run answers at its anchor: it takes a waiting
// place and is the first job a freed worker takes, so its control connection opens
// within one connect bound of a free worker, whether the strangers wait from one
// address or from one address each. A new unit from another address finds a place
// among one crowded address's jobs and starts with the first freed workers too; among
// hosts of one job each nothing tells it from them, and it is tried again after the
// back-off.
TEST (VConnectionOpenersTest, ASiteUnitOpensWithinOneConnectBoundOfAFreeWorkerBehindStalledStrangers)
{
    struct Row
    {
        const char* name;
        bool oneAddress;
    };
    for (const auto row : { Row { "waiting from one address", true }, Row { "waiting from 1,024 addresses", false } })
    {
        SCOPED_TRACE (row.name);
        OpenersRig rig;
        // One worker is held by a stalled connect, the others until the test lets them
        // go: the stalled connect's end frees one worker alone, so which job it takes
        // first is what the workers' own order says, not which thread wrote first.
        for (int n = 0; n < 8; ++n)
            ASSERT_EQ (rig.add (1000 + n, "10.0.0." + std::to_string (1 + n),
                                n == 0 ? OpenersRig::Kind::stalled : OpenersRig::Kind::held),
                       OpenerAdded::queued);
        ASSERT_TRUE (rig.waitRunning (8));
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ (rig.add (2000 + n, row.oneAddress ? "10.9.9.9" : strangerAddress (n), OpenersRig::Kind::stalled),
                       OpenerAdded::queued);
        ASSERT_EQ (rig.openers->VgetCounts().waiting, 1024);

        EXPECT_EQ (rig.add (1, "192.168.1.20", OpenersRig::Kind::answering, true), OpenerAdded::queued);
        const auto newcomer = rig.add (2, "192.168.1.30", OpenersRig::Kind::answering);
        EXPECT_EQ (newcomer, row.oneAddress ? OpenerAdded::queued : OpenerAdded::keptAside);
        EXPECT_EQ (rig.openers->VgetCounts().waiting, 1024);
        EXPECT_EQ (rig.started().size(), 8u);

        // One connect bound: the stalled connect gives its worker back, and the unit's
        // job is the one it takes.
        rig.clock->Vadvance (openerConnectBoundMs);
        ASSERT_TRUE (rig.waitStarted (9));
        EXPECT_EQ (rig.startedAt (1, "192.168.1.20"), 8) << "the first job a freed worker takes";
        // The other workers free: what waits goes on in its order.
        for (int n = 1; n < 8; ++n)
            rig.release (1000 + n);
        ASSERT_TRUE (rig.waitStarted (row.oneAddress ? 8 + 6 : 8 + 8));
        if (row.oneAddress)
        {
            // Four workers at most for the crowded address; the newcomer takes the next.
            EXPECT_GE (rig.startedAt (2, "192.168.1.30"), 9);
            EXPECT_LT (rig.startedAt (2, "192.168.1.30"), 8 + 8);
            continue;
        }
        EXPECT_EQ (rig.startedAt (2, "192.168.1.30"), -1);
        EXPECT_TRUE (rig.openers->VisKeptAside (2));
    }
}

// Strangers remembered from an earlier run, as a first day's flood leaves them
// confirmed at their anchors, hold every worker and waiting place with connects that
// never complete, each from an address of its own, and try again at each of their
// back-off steps as a flood announcing on does; past the waiting places the rest are
// kept aside. The site's own unit, also of the earlier run, answers again at each
// step while it has no job waiting or running, as its heartbeats make it. Confirmed
// first (rank 1), its job takes the place of the stranger ranked last and is the first
// a freed worker takes, within one connect bound; ranked after them all, it waits for
// the first connects of those that found a place, each stranger's later tries and
// those kept aside going behind it, and opens within (waiting + workers) x connect
// bound / workers (387 s), however many strangers there are.
TEST (VConnectionOpenersTest, AnEarlierRunsUnitGoesByItsRankAmongRememberedStrangers)
{
    constexpr int workers = 8, waiting = 1024;
    struct Row
    {
        const char* name;
        int strangers;
        bool unitFirst;
    };
    const Row rows[] = { { "confirmed first, 1,032 strangers", workers + waiting, true },
                         { "confirmed after 1,032 strangers", workers + waiting, false },
                         { "confirmed after 1,500 strangers", 1500, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const uint64_t unitRank = row.unitFirst ? 1 : (uint64_t) row.strangers + 2;
        // On the openers' clock, which only this test moves, a connect bound at a time:
        // the bound is of steps the test takes, not of how long the machine takes.
        const juce::int64 boundMs = row.unitFirst ? openerConnectBoundMs
                                                  : (juce::int64) (waiting + workers) * openerConnectBoundMs / workers;
        OpenersRig rig (workers, waiting);
        const auto addStranger = [&] (int n)
        {
            return rig.add (2000 + (uint64_t) n, strangerAddress (n), OpenersRig::Kind::stalled, true, 19150, 2 + (uint64_t) n);
        };
        for (int n = 0; n < workers; ++n)
            ASSERT_EQ (addStranger (n), OpenerAdded::queued);
        ASSERT_TRUE (rig.waitRunning (workers));
        for (int n = workers; n < row.strangers; ++n)
            ASSERT_EQ (addStranger (n), n < workers + waiting ? OpenerAdded::queued : OpenerAdded::keptAside);
        ASSERT_EQ (rig.openers->VgetCounts().waiting, waiting);

        const auto askedAt = rig.clock->VgetMilliseconds();
        const auto addUnit = [&] { rig.add (1, "192.168.1.20", OpenersRig::Kind::answering, true, 19150, unitRank); };
        addUnit();
        // Each connect bound frees every worker: the strangers whose connects failed
        // announce again, and the next jobs start.
        size_t starts = workers;
        juce::int64 unitStartedAt = -1;
        for (int step = 0; step < 2 * row.strangers / workers && unitStartedAt < 0; ++step)
        {
            rig.clock->Vadvance (openerConnectBoundMs);
            ASSERT_TRUE (VwaitUntil ([&] { return rig.startedAt (1, "192.168.1.20") >= 0 || rig.started().size() >= starts + workers; }))
                << "step " << step;
            if (rig.startedAt (1, "192.168.1.20") >= 0)
            {
                unitStartedAt = rig.clock->VgetMilliseconds();
                break;
            }
            starts += workers;
            ASSERT_TRUE (rig.waitRunning (workers)) << "step " << step;
            for (const auto id : rig.takeFailed())
                addStranger ((int) (id - 2000));
            if (! rig.openers->VisPending (1))
                addUnit();
        }
        ASSERT_GE (unitStartedAt, 0) << "the unit never opened";
        EXPECT_LE (unitStartedAt - askedAt, boundMs);
        // Before the connect bound it opened in, each stranger tried once at most: the
        // first of them only, or every one that found a place.
        const auto all = rig.started();
        const std::set<std::string> before (all.begin(), all.begin() + (std::ptrdiff_t) starts);
        EXPECT_EQ (before.size(), starts);
        EXPECT_EQ (starts, (size_t) (row.unitFirst ? workers : workers + waiting));
    }
}

// A job that finds every waiting place taken and can take none is kept aside and tried
// again after the back-off, 10 s, then 20 s when the queue is still full then: no
// device is left with an answer and no connection.
TEST (VConnectionOpenersTest, AJobRefusedByAFullQueueIsTriedAgainAfterTheBackOff)
{
    OpenersRig rig (1, 2);
    ASSERT_EQ (rig.add (1, "10.0.0.1", OpenersRig::Kind::held), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitRunning (1));
    ASSERT_EQ (rig.add (2, "10.0.0.2", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_EQ (rig.add (3, "10.0.0.3", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_EQ (rig.add (4, "10.0.0.4", OpenersRig::Kind::answering), OpenerAdded::keptAside);
    EXPECT_FALSE (rig.openers->VisPending (4));

    // Due while the queue is still full: refused again, now for 20 s.
    rig.clock->Vadvance (10000);
    rig.release (1);
    ASSERT_TRUE (rig.waitStarted (3));
    ASSERT_TRUE (rig.waitRunning (0));
    rig.clock->Vadvance (19999);
    ASSERT_EQ (rig.add (5, "10.0.0.5", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitStarted (4));
    EXPECT_EQ (rig.startedAt (4, "10.0.0.4"), -1);
    EXPECT_TRUE (rig.openers->VisKeptAside (4));

    // Due with room: a sleeping worker takes it.
    rig.clock->Vadvance (1);
    ASSERT_TRUE (rig.waitStarted (5));
    EXPECT_EQ (rig.startedAt (4, "10.0.0.4"), 4);
    EXPECT_EQ (rig.openers->VgetCounts().keptAside, 0);
}

// An address and port whose connect did not complete is opened again only after its
// back-off, 10 s from the failure, then 20 s from the next: a job for it meanwhile, of
// any ID and whether it came before or after the failure, waits aside. The same
// address at another port is another record.
TEST (VConnectionOpenersTest, AnAddressWhoseConnectDidNotCompleteIsOpenedAgainOnlyAfterItsBackOff)
{
    OpenersRig rig (1, 16);
    ASSERT_EQ (rig.add (1, "10.0.0.1", OpenersRig::Kind::refused), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitStarted (1));
    ASSERT_TRUE (rig.waitRunning (0));

    // When a back-off ends, whichever comes first (a sleeping worker, or the new job)
    // brings what waited aside back: one of them starts, fails, and the rest wait again.
    struct Step { int advanceMs; bool keptAside; size_t starts; };
    const Step steps[] = { { 0, true, 1 }, { 9999, true, 1 }, { 1, false, 2 }, { 19999, true, 2 }, { 1, false, 3 } };
    uint64_t id = 10;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.advanceMs);
        rig.clock->Vadvance (step.advanceMs);
        const auto added = rig.add (++id, "10.0.0.1", OpenersRig::Kind::refused);
        if (step.keptAside)
            EXPECT_EQ (added, OpenerAdded::keptAside);
        ASSERT_TRUE (rig.waitStarted (step.starts));
        ASSERT_TRUE (rig.waitRunning (0));
        EXPECT_EQ (rig.started().size(), step.starts);
    }
    EXPECT_EQ (rig.add (++id, "10.0.0.1", OpenersRig::Kind::answering, false, 19151), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitStarted (4));
    EXPECT_EQ (rig.startedAt (id, "10.0.0.1"), 3);
}

// A job is the device's newest: a newer job of its ID replaces the waiting one
// wherever it opens, and waits while one of the ID runs, never running beside it.
TEST (VConnectionOpenersTest, ANewerJobOfAnIDReplacesItsWaitingOneAndWaitsForItsRunningOne)
{
    OpenersRig rig (2, 8);
    ASSERT_EQ (rig.add (1, "10.0.0.1", OpenersRig::Kind::held), OpenerAdded::queued);
    ASSERT_EQ (rig.add (9, "10.0.0.9", OpenersRig::Kind::held), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitRunning (2));
    ASSERT_EQ (rig.add (5, "10.0.0.5", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_EQ (rig.add (5, "10.0.0.6", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_EQ (rig.add (1, "10.0.0.2", OpenersRig::Kind::answering), OpenerAdded::queued);
    EXPECT_EQ (rig.openers->VgetCounts().waiting, 2);

    // A worker comes free: the ID whose job runs still waits.
    rig.release (9);
    ASSERT_TRUE (rig.waitStarted (3));
    ASSERT_TRUE (rig.waitRunning (1));
    EXPECT_EQ (rig.startedAt (5, "10.0.0.6"), 2);
    EXPECT_EQ (rig.openers->VgetCounts().waiting, 1);
    EXPECT_TRUE (rig.openers->VisPending (1));

    rig.release (1);
    ASSERT_TRUE (rig.waitStarted (4));
    EXPECT_EQ (rig.startedAt (1, "10.0.0.2"), 3);
    EXPECT_EQ (rig.startedAt (5, "10.0.0.5"), -1);
}

// A stop drops what waits and what is kept aside, waits for what runs and ends
// every worker; nothing is taken after it.
TEST (VConnectionOpenersTest, AStopDropsWhatWaitsWaitsForWhatRunsAndEndsEveryWorker)
{
    OpenersRig rig (1, 1);
    ASSERT_EQ (rig.add (1, "10.0.0.1", OpenersRig::Kind::held), OpenerAdded::queued);
    ASSERT_TRUE (rig.waitRunning (1));
    ASSERT_EQ (rig.add (2, "10.0.0.2", OpenersRig::Kind::answering), OpenerAdded::queued);
    ASSERT_EQ (rig.add (3, "10.0.0.3", OpenersRig::Kind::answering), OpenerAdded::keptAside);

    std::atomic<bool> stopped { false };
    std::thread stopper ([&] { rig.openers->Vstop (-1); stopped = true; });
    ASSERT_TRUE (VwaitUntil ([&] { return rig.openers->VgetCounts().waiting == 0 && rig.openers->VgetCounts().keptAside == 0; }));
    EXPECT_FALSE (stopped.load());
    rig.released = true;
    stopper.join();
    EXPECT_EQ (rig.started().size(), 1u);
    EXPECT_EQ (rig.openers->VgetCounts().workers, 0);
    EXPECT_EQ (rig.add (4, "10.0.0.4", OpenersRig::Kind::answering), OpenerAdded::stopped);
}
