#pragma once

#include "net/VBackOff.h"
#include "net/VNetworkClock.h"
#include "net/VPlaceShares.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <vector>

/**
    A few worker threads that open the connections of devices that answered, from a
    bounded queue, so that a connect that may wait its whole bound never runs on the
    thread that heard the answer, and strangers whose connects never complete never
    keep a site's own units waiting.

    - A job opens one device's connections at one address and port (its key: the
      device's ID and that address). The job of a device waiting for a worker is
      replaced by a newer job of the same ID, wherever that one opens; a job whose ID
      runs already waits until that one has returned. At most one job of an ID runs.
    - Jobs wait in three ranks, each served before the next: a device confirmed in an
      earlier run answering at its anchor (`Job::anchored`), then a first open of its
      address and port, then a retry (one whose address and port did not complete its
      last connect, or one that could not wait before). In the first rank the jobs go
      by their device's rank (`Job::rank`, the one confirmed first first), the oldest
      first among equals; in the others the oldest first. A job of the first rank whose
      address and port has not completed a connect in this run, and whose last connect
      there did not complete, or that comes back after it was kept aside (below), is a
      retry: a stranger remembered from an earlier run gets one try ahead of the others,
      and only from a waiting place it found when it came, then waits behind the site's
      units.
    - The bound that follows, however many strangers there are: a unit of an earlier
      run answering at its anchor, ranked after remembered strangers whose connects
      stall, waits, once it has a waiting place, for the jobs that ran or waited ahead
      of it then and for first jobs of units ranked before it that come later, none
      else: strangers kept aside come back behind it. Kept aside itself, it takes a
      place at its next answer, as the strangers that failed wait out their back-offs
      aside. With the service's openers (1,024 waiting, 8 workers, a 3 s connect bound)
      it opens within (1,024 + 8) x 3 s / 8 = 387 s of its first job.
    - The places (the workers and the waiting places) are shared by address as the
      information requests' are (`VPlaceShares`, all of one sender): at most `maximumInFlightPerAddress` run for one address, and while every
      waiting place is taken a job of an address holding nothing takes the place of the
      newest job of the address holding the most, a job of a higher rank the place of
      the newest of the lowest rank below it, and in the first rank a job the place of
      the one ranked last, when that is ranked after it.
    - A job that finds no waiting place, or whose place is taken, is kept aside, the
      newest of each ID, and tried again after a back-off (`firstBackOffMs`, doubling to
      `longestBackOffMs` at each further refusal); so is a job for an address and port
      whose last connect did not complete, until that one's back-off (the same steps,
      from each connect that did not complete) has run. A confirmed device's back-off
      is its own at the address and port where it belongs (`Job::ownBackOff`: another
      ID's failures there do not hold it back; `VresetBackOff` ends it), a stranger's,
      and a confirmed device's elsewhere, the address and port's. What is
      kept aside is bounded (`maximumRecords`; past it the one due last goes), and so are
      the back-offs, given out as `VBackOff::Table` admits keys from outside, the
      address counting as the sender: past the bound a job whose address and port has
      no record is kept aside until a record falls due, unless its address holds at
      least two records fewer than the address holding the most.
    - A job returns how its connect went: `opened` ends its back-off, `notCompleted`
      starts or doubles it, `skipped` (its device is no longer there) changes nothing.

    Time is the clock's (`VNetworkClock`); a worker with nothing to do sleeps until
    the next job kept aside is due, or ends after `idleLimitMs` when none is.

    Threads: `Vadd` and the counts from any thread; a job runs on a worker with no lock
    of the openers held; `Vstop` from any thread but a worker's. Not copyable.
*/
class VConnectionOpeners
{
public:
    struct Options
    {
        juce::String threadName = "Opener";   ///< at most 15 characters, as the system keeps it
        int workers = 8;
        int maximumWaiting = 1024;
        int maximumInFlightPerAddress = 4;
        int maximumRecords = 16384;
        int firstBackOffMs = 10000;
        int longestBackOffMs = 60000;
        int idleLimitMs = 10000;
        /** Null: the system clock. On another clock a sleeping worker looks again after `stepMs`. */
        std::shared_ptr<VNetworkClock> clock;
        int stepMs = 20;
    };

    enum class Outcome
    {
        opened,         ///< the connect completed
        notCompleted,   ///< the connect failed or ran out its bound
        skipped         ///< nothing was opened: the device is no longer there
    };

    struct Job
    {
        uint64_t deviceID = 0;
        juce::String ipAddress;   ///< the answering address, dotted
        int port = 0;
        /** The device's rank among its family's confirmed devices (the one confirmed
            first the lowest); 0: not confirmed. */
        uint64_t rank = 0;
        /** A device confirmed in an earlier run, answering at its anchor: served first,
            by its rank (one without a rank after every ranked one). */
        bool anchored = false;
        /** A confirmed device's back-off at the address is its own (where it belongs);
            false: the address's, shared with every stranger there. */
        bool ownBackOff = true;
        std::function<Outcome()> run;
    };

    enum class Added
    {
        queued,     ///< it waits for a worker (a waiting job of its ID, if any, went)
        keptAside,  ///< it is tried again after a back-off
        stopped     ///< the openers were stopped: dropped
    };

    explicit VConnectionOpeners (Options options);
    /** Stops the openers (see `Vstop`). */
    ~VConnectionOpeners();

    Added Vadd (Job job);

    /** Refuses new jobs, drops the waiting ones and those kept aside, and waits (at most
        `timeoutMs`, -1: no limit) until the running jobs have returned and every worker
        has ended: the caller first makes whatever a job waits for give up. True when
        all ended. */
    bool Vstop (int timeoutMs = -1);

    struct Counts
    {
        int waiting = 0, running = 0, keptAside = 0, workers = 0;
        juce::int64 started = 0;   ///< jobs begun
    };
    Counts VgetCounts() const;
    /** True while a job of the ID waits or runs. */
    bool VisPending (uint64_t deviceID) const;
    /** True while a job of the ID is kept aside for a later try. */
    bool VisKeptAside (uint64_t deviceID) const;
    /** The confirmed device's own back-off at the address (every port) ends: it was
        silent for its offline time and is heard there again. */
    void VresetBackOff (uint64_t deviceID, const juce::String& ipAddress);

private:
    class Worker;
    enum Rank : size_t { anchoredRank = 0, firstRank = 1, retryRank = 2, ranks = 3 };
    struct Waiting
    {
        Job job;
        juce::int64 order = 0;
        int refusals = 0;   ///< times it found no place, or lost it
        /** Its place in the first rank's order (its device's rank; none: last). */
        uint64_t standing() const noexcept { return job.rank != 0 ? job.rank : std::numeric_limits<uint64_t>::max(); }
    };
    struct Aside
    {
        Job job;
        juce::int64 dueAt = 0;
        int refusals = 0;
        std::multimap<juce::int64, uint64_t>::iterator due;
    };
    /** What is kept beside a back-off. */
    struct Opened
    {
        bool opened = false;   ///< a connect there completed in this run
    };

    juce::int64 vnow() const;
    bool vonSystemClock() const noexcept;
    static VBackOff::Key vkey (const Job& job);
    /** Whom the job's back-off record counts for: its address. */
    static uint32_t vsenderOf (const Job& job);
    /** Under `lock`: whether the job's address and port waits out its back-off at
        `now`, and until when. */
    bool vbacksOff (const Job& job, juce::int64 now, juce::int64& dueAt) const;

    // Under `lock`.
    /** Queues the job, or keeps it aside; `refusals`: the times it found no place before. */
    Added vplace (Job job, juce::int64 now, int refusals);
    void vkeepAside (Job job, juce::int64 dueAt, int refusals);
    void vdropAside (uint64_t deviceID);
    bool vdropWaiting (uint64_t deviceID);
    /** Brings the jobs kept aside that are due back to the queue. */
    void vtakeDue (juce::int64 now);
    bool vcanStart (const Job& job) const;
    /** Starts a worker for a job that can start when none waits for one. */
    void vwakeWorker();

    /** A worker's next job, waiting for one; false: the worker ends. */
    bool vtakeJob (Worker& worker, Job& job);
    void vfinishJob (const Job& job, Outcome outcome);
    void vreap();

    const Options options;
    mutable juce::CriticalSection lock;
    std::deque<Waiting> queues[ranks];
    juce::int64 nextOrder = 0;
    std::map<uint64_t, std::pair<size_t, juce::int64>> waitingIDs;   // ID: rank and order of its waiting job
    std::map<uint64_t, int> runningIDs;
    std::map<uint64_t, Aside> aside;
    std::multimap<juce::int64, uint64_t> asideDue;
    const VBackOff::Steps steps;
    using BackOffs = VBackOff::Table<Opened>;
    BackOffs backOffs;
    VPlaceShares shares;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<Worker>> ended;   // left run; joined and deleted later
    int running = 0;
    juce::int64 started = 0;
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConnectionOpeners)
};
