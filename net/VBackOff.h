#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

/**
    How long something that keeps failing at an address waits before it is tried
    there again: the wait starts at `Steps::firstMs` after its first failure and
    doubles with each further one up to a cap; a success ends it (`Vreset`).

    One record per key (`Key`): an address and port, with the device's ID where the
    back-off is that device's own (a confirmed unit: what other IDs did at that address
    is not held against it), 0 where it is the address's, shared by every device
    claiming it (strangers, of any number, cost one try per step there).

    `Table` keeps the records of many keys, at most a bound of them; each record
    carries what its owner keeps beside the back-off (`Extra`). Keys from outside
    (`Vadmit`) outnumber any bound, and no eviction keeps every key's back-off then, so
    the rule is about who may take a record: past the bound a record that has fallen
    due gives its place; otherwise a stranger's key whose sender holds at least two
    records fewer than the sender holding the most takes one of that sender's; otherwise
    the key is not tried until a record falls due. A try that fails leaves a record
    that holds the key's next try for at least the first step, and a record changes
    hands only when it has fallen due or goes to a sender holding less: keys of any
    number cost at most about two tries a record a first step, beside what runs (shared
    by sender as `VPlaceShares` shares places). A confirmed device's key always gets a
    record. Not locked: the owner serialises the calls.
*/
class VBackOff
{
public:
    /** The doubling and its cap. */
    struct Steps
    {
        int64_t firstMs = 10000;
        int64_t longestMs = 60000;

        /** The wait after `failures` in a row (1: the first): `firstMs`, doubled for each
            further failure, at most `longestMs`. */
        int64_t VwaitAfter (int failures) const noexcept;
    };

    struct Key
    {
        /** The device whose own back-off it is; 0: the address's, for every device. */
        uint64_t deviceID = 0;
        juce::String address;
        int port = 0;

        bool operator< (const Key& other) const noexcept
        {
            return std::tie (deviceID, port, address) < std::tie (other.deviceID, other.port, other.address);
        }
    };

    /** Failures in a row counted at most. */
    static constexpr int maximumFailures = 30;

    /** A failure at `now`: the next try waits for the next step. */
    void Vfail (int64_t now, const Steps& steps) noexcept;
    /** A success: nothing waits. */
    void Vreset() noexcept
    {
        failures = 0;
        dueAt = 0;
    }
    /** Whether a try must wait at `now`. */
    bool VholdsAt (int64_t now) const noexcept  { return failures > 0 && now < dueAt; }
    bool VhasFailed() const noexcept            { return failures > 0; }
    int VgetFailures() const noexcept           { return failures; }
    /** When the next try may go (meaningful while `VhasFailed`). */
    int64_t VgetDueAt() const noexcept          { return dueAt; }

    template <typename Extra>
    class Table;

private:
    int failures = 0;
    int64_t dueAt = 0;
};

/** The records of many keys (see `VBackOff`), at most `maximumRecords`. */
template <typename Extra>
class VBackOff::Table
{
public:
    struct Record
    {
        VBackOff backOff;
        Extra extra {};
    };

    explicit Table (int maximumRecords) : maximum (std::max (1, maximumRecords)) {}
    // The orders point into the records.
    Table (const Table&) = delete;
    Table& operator= (const Table&) = delete;

    /** The key's record, or null; its place among the used ones does not change. */
    Record* Vfind (const Key& key) noexcept
    {
        const auto found = records.find (key);
        return found != records.end() ? &found->second.record : nullptr;
    }
    const Record* Vfind (const Key& key) const noexcept
    {
        const auto found = records.find (key);
        return found != records.end() ? &found->second.record : nullptr;
    }

    /** The key's record, made when missing; it becomes the one used last. Past the
        bound the records used longest ago that `mayForget` lets go give their places
        until one is free (when none does, the table holds one more, and gives the
        extra places up at a later call). For keys the owner makes itself; a key from
        outside is admitted (`Vadmit`). */
    template <typename MayForget>
    Record& Vuse (const Key& key, MayForget&& mayForget)
    {
        auto found = records.find (key);
        if (found != records.end())
        {
            vtouch (found->second);
            return found->second.record;
        }
        for (auto* kept = usedFirst; (int) records.size() >= maximum && kept != nullptr;)
        {
            auto* next = kept->usedAfter;
            if (mayForget (std::as_const (kept->record)))
                vforget (kept);
            kept = next;
        }
        return vmake (key, std::nullopt).record;
    }
    Record& Vuse (const Key& key)
    {
        return Vuse (key, [] (const Record&) { return true; });
    }

    /**
        The record of a key from outside, asked for by `sender` at `now`: the key's
        own when it has one; while the table is below its bound, a new one. Past it:
        - the record fallen due longest ago gives its place (it holds no try back);
        - otherwise a stranger's key (device 0) whose sender holds at least two records
          fewer than the sender holding the most takes the place of that sender's
          record that falls due first; a confirmed device's key takes it whatever its
          sender holds, and when none may go the table holds one more (given up later);
        - otherwise none: null, and the key is not tried until a record falls due.
        Only records `mayForget` lets go give their places. A stranger's record counts
        for its sender; a confirmed device's for none.
    */
    template <typename MayForget>
    Record* Vadmit (const Key& key, uint32_t sender, int64_t now, MayForget&& mayForget)
    {
        auto found = records.find (key);
        if (found != records.end())
        {
            vtouch (found->second);
            return &found->second.record;
        }
        Vtrim (mayForget);
        if ((int) records.size() >= maximum)
        {
            if (auto* given = vchooseGiven (key, sender, now, mayForget))
                vforget (given);
            else if (key.deviceID == 0)
                return nullptr;
        }
        return &vmake (key, key.deviceID == 0 ? std::optional<uint32_t> (sender) : std::nullopt).record;
    }

    /** Whether `Vadmit` would give the key a record now. */
    template <typename MayForget>
    bool VwouldAdmit (const Key& key, uint32_t sender, int64_t now, MayForget&& mayForget) const
    {
        return key.deviceID != 0 || records.count (key) != 0 || (int) records.size() < maximum
               || vchooseGiven (key, sender, now, mayForget) != nullptr;
    }

    /** When the next record falls due after `now` (none: `now`). */
    int64_t VgetNextDueAfter (int64_t now) const
    {
        if (! ordered)
        {
            auto next = std::numeric_limits<int64_t>::max();
            for (const auto& [key, kept] : records)
                if (kept.dueAt > now)
                    next = std::min (next, kept.dueAt);
            return next != std::numeric_limits<int64_t>::max() ? next : now;
        }
        const auto next = due.upper_bound (DuePlace { now, std::numeric_limits<uint64_t>::max() });
        return next != due.end() ? (*next)->dueAt : now;
    }

    /** The key's record (if any) fails at `now`, or succeeds: what falls due when is
        kept in order through these. */
    void Vfail (const Key& key, int64_t now, const Steps& steps)
    {
        if (auto found = records.find (key); found != records.end())
        {
            found->second.record.backOff.Vfail (now, steps);
            vreorder (found->second);
        }
    }
    void Vreset (const Key& key)
    {
        if (auto found = records.find (key); found != records.end())
        {
            found->second.record.backOff.Vreset();
            vreorder (found->second);
        }
    }

    /** Past the bound (records that could not go then, since let go), the records
        that fall due first and `mayForget` lets go give their places until the table
        is within it. */
    template <typename MayForget>
    void Vtrim (MayForget&& mayForget)
    {
        for (auto it = due.begin(); (int) records.size() > maximum && it != due.end();)
        {
            auto* kept = *it++;
            if (mayForget (std::as_const (kept->record)))
                vforget (kept);
        }
    }

    void Vforget (const Key& key)
    {
        const auto found = records.find (key);
        if (found != records.end())
            vforget (found);
    }
    /** Every record of the device's own, at any address. */
    void VforgetDevice (uint64_t deviceID)
    {
        for (auto it = records.lower_bound (Key { deviceID, {}, std::numeric_limits<int>::min() });
             it != records.end() && it->first.deviceID == deviceID;)
            vforget (it++);
    }

    /** The back-offs of the device's own at `address` (every port) end; what is kept
        beside them stays. */
    void VresetDevice (uint64_t deviceID, const juce::String& address)
    {
        for (auto it = records.lower_bound (Key { deviceID, {}, std::numeric_limits<int>::min() });
             it != records.end() && it->first.deviceID == deviceID; ++it)
            if (it->first.address == address)
            {
                it->second.record.backOff.Vreset();
                vreorder (it->second);
            }
    }

    int VgetCount() const noexcept  { return (int) records.size(); }
    int VgetMaximum() const noexcept  { return maximum; }
    /** The records that count for the sender (counted one by one while the table is
        well within its bound). */
    int VgetHeldBy (uint32_t sender) const
    {
        if (! ordered)
            return (int) std::count_if (records.begin(), records.end(), [sender] (const auto& each)
                                        { return each.second.counted && each.second.sender == sender; });
        const auto found = held.find (sender);
        return found != held.end() ? found->second : 0;
    }

    /** Calls `visit` (key, record) for every record. */
    template <typename Visit>
    void VforEach (Visit&& visit) const
    {
        for (const auto& [key, kept] : records)
            visit (key, kept.record);
    }

private:
    /** A record and its places in the orders. The use order is threaded through it. The
        others (by when each falls due, by sender, the senders by what they hold) serve
        only past the bound: they are made when the table reaches it and go when it is
        back below half of it, so that a table within its bound costs one node of
        `records` a record. What each order needs is kept in the record meanwhile. */
    struct Kept
    {
        Record record;
        const Key* key = nullptr;      ///< its key, in its node of `records`
        Kept* usedBefore = nullptr;    ///< the use order: the one used longest ago first
        Kept* usedAfter = nullptr;
        int64_t dueAt = 0;             ///< as placed in the orders (0: it holds nothing)
        uint64_t sequence = 0;         ///< among equals, the one placed first first
        uint32_t sender = 0;           ///< whom it counts for, when `counted`
        bool counted = false;
    };
    using Records = std::map<Key, Kept>;
    using DuePlace = std::pair<int64_t, uint64_t>;
    using SenderPlace = std::tuple<uint32_t, int64_t, uint64_t>;

    /** By when each falls due. */
    struct DueFirst
    {
        using is_transparent = void;
        static DuePlace placeOf (const Kept* kept) noexcept  { return { kept->dueAt, kept->sequence }; }
        static DuePlace placeOf (const DuePlace& place) noexcept  { return place; }
        template <typename A, typename B>
        bool operator() (const A& a, const B& b) const noexcept  { return placeOf (a) < placeOf (b); }
    };
    /** Each sender's records, by when they fall due. */
    struct SenderFirst
    {
        using is_transparent = void;
        static SenderPlace placeOf (const Kept* kept) noexcept  { return { kept->sender, kept->dueAt, kept->sequence }; }
        static SenderPlace placeOf (const SenderPlace& place) noexcept  { return place; }
        template <typename A, typename B>
        bool operator() (const A& a, const B& b) const noexcept  { return placeOf (a) < placeOf (b); }
    };

    static int64_t vdueOf (const VBackOff& backOff) noexcept
    {
        return backOff.VhasFailed() ? backOff.VgetDueAt() : 0;
    }

    void vlink (Kept& kept) noexcept
    {
        kept.usedBefore = usedLast;
        kept.usedAfter = nullptr;
        (usedLast != nullptr ? usedLast->usedAfter : usedFirst) = &kept;
        usedLast = &kept;
    }
    void vunlink (Kept& kept) noexcept
    {
        (kept.usedBefore != nullptr ? kept.usedBefore->usedAfter : usedFirst) = kept.usedAfter;
        (kept.usedAfter != nullptr ? kept.usedAfter->usedBefore : usedLast) = kept.usedBefore;
        kept.usedBefore = kept.usedAfter = nullptr;
    }
    /** It becomes the one used last. */
    void vtouch (Kept& kept) noexcept
    {
        vunlink (kept);
        vlink (kept);
    }

    /** Into the orders, at when its back-off falls due now (after every equal one). */
    void vplace (Kept& kept)
    {
        kept.dueAt = vdueOf (kept.record.backOff);
        kept.sequence = nextSequence++;
        if (! ordered)
            return;
        due.insert (&kept);
        if (kept.counted)
            bySender.insert (&kept);
    }
    void vunplace (Kept& kept)
    {
        if (! ordered)
            return;
        due.erase (&kept);
        if (kept.counted)
            bySender.erase (&kept);
    }

    /** The orders past the bound, from what the records keep. */
    void vmakeOrders()
    {
        if (ordered)
            return;
        ordered = true;
        for (auto& [key, kept] : records)
        {
            due.insert (&kept);
            if (kept.counted)
            {
                bySender.insert (&kept);
                ++held[kept.sender];
            }
        }
        for (const auto& [sender, count] : held)
            bySize.insert ({ count, sender });
    }
    void vdropOrders() noexcept
    {
        ordered = false;
        due.clear();
        bySender.clear();
        held.clear();
        bySize.clear();
    }

    Kept& vmake (const Key& key, std::optional<uint32_t> sender)
    {
        auto& [placed, kept] = *records.try_emplace (key).first;
        kept.key = &placed;
        kept.counted = sender.has_value();
        kept.sender = sender.value_or (0);
        vlink (kept);
        vplace (kept);
        if (kept.counted)
            vrecount (kept.sender, 1);
        if ((int) records.size() >= maximum)
            vmakeOrders();
        return kept;
    }

    void vforget (typename Records::iterator found)
    {
        auto& kept = found->second;
        vunlink (kept);
        vunplace (kept);
        if (kept.counted)
            vrecount (kept.sender, -1);
        records.erase (found);
        if (ordered && (int) records.size() < maximum / 2)
            vdropOrders();
    }
    void vforget (Kept* kept)
    {
        vforget (records.find (*kept->key));
    }

    void vreorder (Kept& kept)
    {
        vunplace (kept);
        vplace (kept);
    }

    /** The sender holds `change` records more; a sender holding none is not kept. */
    void vrecount (uint32_t sender, int change)
    {
        if (! ordered)
            return;
        auto found = held.find (sender);
        const int before = found != held.end() ? found->second : 0;
        const int after = before + change;
        if (before > 0)
            bySize.erase ({ before, sender });
        if (after <= 0)
        {
            if (found != held.end())
                held.erase (found);
            return;
        }
        bySize.insert ({ after, sender });
        if (found != held.end())
            found->second = after;
        else
            held.emplace (sender, after);
    }

    /** The record that gives its place to `key` past the bound, if any. */
    template <typename MayForget>
    Kept* vchooseGiven (const Key& key, uint32_t sender, int64_t now, MayForget& mayForget) const
    {
        for (auto it = due.begin(); it != due.end() && (*it)->dueAt <= now; ++it)
        {
            const auto& record = (*it)->record;
            if (! record.backOff.VholdsAt (now) && mayForget (record))
                return *it;
        }
        if (bySize.empty())
            return nullptr;
        const auto [most, mostSender] = *bySize.rbegin();
        if (key.deviceID == 0 && VgetHeldBy (sender) + 2 > most)
            return nullptr;
        for (auto it = bySender.lower_bound (SenderPlace { mostSender, std::numeric_limits<int64_t>::min(), 0 });
             it != bySender.end() && (*it)->sender == mostSender; ++it)
            if (mayForget (std::as_const ((*it)->record)))
                return *it;
        return nullptr;
    }

    const int maximum;
    Records records;
    Kept* usedFirst = nullptr;
    Kept* usedLast = nullptr;
    std::set<Kept*, DueFirst> due;                ///< every record, by when it falls due
    std::set<Kept*, SenderFirst> bySender;        ///< the records that count for a sender
    uint64_t nextSequence = 0;
    bool ordered = false;                         ///< the orders below are made (always past the bound)
    std::map<uint32_t, int> held;                 ///< the records each sender holds (none: absent)
    std::set<std::pair<int, uint32_t>> bySize;    ///< the senders by how many records they hold
};
