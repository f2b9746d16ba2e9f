#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <tuple>
#include <utility>

/**
    How long something that keeps failing at an address waits before it is tried
    there again: the wait starts at `Steps::firstMs` after its first failure and
    doubles with each further one up to a cap; a success ends it (`Vreset`).

    One record per key (`Key`): an address and port, with the device's ID where the
    back-off is that device's own (a confirmed unit: what other IDs did at that address
    is not held against it), 0 where it is the address's, shared by every device
    claiming it (strangers, of any number, cost one try per step).

    `Table` keeps the records of many keys, at most a bound of them, the one used
    longest ago going first; each record carries what its owner keeps beside the back-off
    (`Extra`). Not locked: the owner serialises the calls.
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

    /** The key's record, made when missing; it becomes the one used last. Keys come
        from outside: past the bound the record used longest ago that `mayForget` lets
        go gives its place (when none does, the table holds one more). */
    template <typename MayForget>
    Record& Vuse (const Key& key, MayForget&& mayForget)
    {
        auto found = records.find (key);
        if (found != records.end())
        {
            use.splice (use.end(), use, found->second.used);
            return found->second.record;
        }
        if ((int) records.size() >= maximum)
            for (auto it = use.begin(); it != use.end(); ++it)
            {
                auto kept = records.find (*it);
                if (kept != records.end() && mayForget (std::as_const (kept->second.record)))
                {
                    records.erase (kept);
                    use.erase (it);
                    break;
                }
            }
        auto& kept = records[key];
        kept.used = use.insert (use.end(), key);
        return kept.record;
    }
    Record& Vuse (const Key& key)
    {
        return Vuse (key, [] (const Record&) { return true; });
    }

    void Vforget (const Key& key)
    {
        const auto found = records.find (key);
        if (found == records.end())
            return;
        use.erase (found->second.used);
        records.erase (found);
    }
    /** Every record of the device's own, at any address. */
    void VforgetDevice (uint64_t deviceID)
    {
        for (auto it = records.lower_bound (Key { deviceID, {}, std::numeric_limits<int>::min() });
             it != records.end() && it->first.deviceID == deviceID;)
        {
            use.erase (it->second.used);
            it = records.erase (it);
        }
    }

    /** The back-offs of the device's own at `address` (every port) end; what is kept
        beside them stays. */
    void VresetDevice (uint64_t deviceID, const juce::String& address)
    {
        for (auto it = records.lower_bound (Key { deviceID, {}, std::numeric_limits<int>::min() });
             it != records.end() && it->first.deviceID == deviceID; ++it)
            if (it->first.address == address)
                it->second.record.backOff.Vreset();
    }

    int VgetCount() const noexcept  { return (int) records.size(); }

    /** Calls `visit` (key, record) for every record. */
    template <typename Visit>
    void VforEach (Visit&& visit) const
    {
        for (const auto& [key, kept] : records)
            visit (key, kept.record);
    }

private:
    struct Kept
    {
        Record record;
        std::list<Key>::iterator used;
    };
    const int maximum;
    std::map<Key, Kept> records;
    std::list<Key> use;   ///< the one used longest ago first
};
