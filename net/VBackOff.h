#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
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
            use.splice (use.end(), use, found->second.used);
            return found->second.record;
        }
        for (auto it = use.begin(); (int) records.size() >= maximum && it != use.end();)
        {
            auto kept = records.find (*it++);
            if (kept != records.end() && mayForget (std::as_const (kept->second.record)))
                vforget (kept);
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
            use.splice (use.end(), use, found->second.used);
            return &found->second.record;
        }
        Vtrim (mayForget);
        if ((int) records.size() >= maximum)
        {
            const auto given = vchooseGiven (key, sender, now, mayForget);
            if (given)
                vforget (records.find (*given));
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
               || vchooseGiven (key, sender, now, mayForget).has_value();
    }

    /** When the next record falls due after `now` (none: `now`). */
    int64_t VgetNextDueAfter (int64_t now) const
    {
        const auto next = due.upper_bound (now);
        return next != due.end() ? next->first : now;
    }

    /** The key's record (if any) fails at `now`, or succeeds: what falls due when is
        kept in order through these. */
    void Vfail (const Key& key, int64_t now, const Steps& steps)
    {
        if (auto found = records.find (key); found != records.end())
        {
            found->second.record.backOff.Vfail (now, steps);
            vreorder (found);
        }
    }
    void Vreset (const Key& key)
    {
        if (auto found = records.find (key); found != records.end())
        {
            found->second.record.backOff.Vreset();
            vreorder (found);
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
            auto kept = records.find ((it++)->second);
            if (kept != records.end() && mayForget (std::as_const (kept->second.record)))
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
                vreorder (it);
            }
    }

    int VgetCount() const noexcept  { return (int) records.size(); }
    int VgetMaximum() const noexcept  { return maximum; }
    /** The records that count for the sender. */
    int VgetHeldBy (uint32_t sender) const
    {
        const auto found = senders.find (sender);
        return found != senders.end() ? (int) found->second.size() : 0;
    }

    /** Calls `visit` (key, record) for every record. */
    template <typename Visit>
    void VforEach (Visit&& visit) const
    {
        for (const auto& [key, kept] : records)
            visit (key, kept.record);
    }

private:
    using Order = std::multimap<int64_t, Key>;   ///< by when each falls due (0: it holds nothing)
    struct Kept
    {
        Record record;
        typename std::list<Key>::iterator used;
        typename Order::iterator due;
        std::optional<uint32_t> sender;          ///< whom it counts for
        typename Order::iterator senderDue;
    };
    using Records = std::map<Key, Kept>;

    static int64_t vdueOf (const VBackOff& backOff) noexcept
    {
        return backOff.VhasFailed() ? backOff.VgetDueAt() : 0;
    }

    Kept& vmake (const Key& key, std::optional<uint32_t> sender)
    {
        auto& kept = records[key];
        kept.used = use.insert (use.end(), key);
        kept.due = due.emplace (vdueOf (kept.record.backOff), key);
        kept.sender = sender;
        if (sender)
        {
            auto& held = senders[*sender];
            vrecount (*sender, (int) held.size(), (int) held.size() + 1);
            kept.senderDue = held.emplace (vdueOf (kept.record.backOff), key);
        }
        return kept;
    }

    void vforget (typename Records::iterator found)
    {
        auto& kept = found->second;
        use.erase (kept.used);
        due.erase (kept.due);
        if (kept.sender)
        {
            auto held = senders.find (*kept.sender);
            vrecount (*kept.sender, (int) held->second.size(), (int) held->second.size() - 1);
            held->second.erase (kept.senderDue);
            if (held->second.empty())
                senders.erase (held);
        }
        records.erase (found);
    }

    void vreorder (typename Records::iterator found)
    {
        auto& kept = found->second;
        const auto at = vdueOf (kept.record.backOff);
        due.erase (kept.due);
        kept.due = due.emplace (at, found->first);
        if (kept.sender)
        {
            auto& held = senders[*kept.sender];
            held.erase (kept.senderDue);
            kept.senderDue = held.emplace (at, found->first);
        }
    }

    void vrecount (uint32_t sender, int before, int after)
    {
        if (before > 0)
            bySize.erase ({ before, sender });
        if (after > 0)
            bySize.insert ({ after, sender });
    }

    /** The key of the record that gives its place to `key` past the bound, if any. */
    template <typename MayForget>
    std::optional<Key> vchooseGiven (const Key& key, uint32_t sender, int64_t now, MayForget& mayForget) const
    {
        for (auto it = due.begin(); it != due.end() && it->first <= now; ++it)
        {
            const auto& record = records.find (it->second)->second.record;
            if (! record.backOff.VholdsAt (now) && mayForget (record))
                return it->second;
        }
        if (bySize.empty())
            return std::nullopt;
        const auto [most, mostSender] = *bySize.rbegin();
        if (key.deviceID == 0 && VgetHeldBy (sender) + 2 > most)
            return std::nullopt;
        for (const auto& [at, held] : senders.find (mostSender)->second)
            if (mayForget (records.find (held)->second.record))
                return held;
        return std::nullopt;
    }

    const int maximum;
    Records records;
    std::list<Key> use;   ///< the one used longest ago first
    Order due;
    std::map<uint32_t, Order> senders;            ///< each sender's records, by when they fall due
    std::set<std::pair<int, uint32_t>> bySize;    ///< the senders by how many records they hold
};
