#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <unordered_map>
#include <vector>

/**
    The shared core of the numeric ID registries: a map of IDs in use, a set of
    released IDs that are handed out again first, and a largest-ID mark from which
    new IDs are searched upwards.

    ID 0 is never handed out (it is the failure value) and neither is the all-ones
    value of the width, which ends the upward search. Once the search reaches the
    top, the lowest ID not in use is handed out, so a single large ID (from a file)
    does not use the range up; 0 comes back only when every ID is held. The
    registry never owns the
    objects it maps. It has no lock of its own: an owner reached from several
    threads serialises its calls.
*/
template <typename IdType, typename HolderType>
class VUniqueIDRegistry
{
public:
    static constexpr IdType allOnes = std::numeric_limits<IdType>::max();

    /** A new ID for the holder: a released one, else the first free one above the
        largest, else the lowest free one; 0 when none is left. */
    IdType VallocateID (HolderType holder)
    {
        // Released IDs first; 0 may sit in the free set but is never handed out.
        for (auto it = freeIDs.begin(); it != freeIDs.end(); ++it)
        {
            if (*it == 0)
                continue;

            const IdType id = *it;
            freeIDs.erase (it);
            used[id] = holder;
            if (id > largest)
                largest = id;
            return id;
        }

        for (IdType id = largest; id != allOnes; ++id)
        {
            if (used.find (id) == used.end())
            {
                used[id] = holder;
                largest = id;
                return id;
            }
        }

        // The count has reached the top (an ID near it was registered, say from a
        // file): the lowest ID nobody holds. The walk meets at most one held ID per
        // entry of the used map before it finds a gap.
        for (IdType id = 1; id != allOnes; ++id)
        {
            if (used.find (id) == used.end())
            {
                used[id] = holder;
                return id;
            }
        }
        return 0;
    }

    /** Gives an ID back: it leaves the used map and joins the free set (once),
        even when it was never handed out. */
    void VreleaseID (IdType id)
    {
        used.erase (id);
        const auto at = std::lower_bound (freeIDs.begin(), freeIDs.end(), id);
        if (at == freeIDs.end() || *at != id)
            freeIDs.insert (at, id);
    }

    /** Registers a given ID for the holder. Answers false, changing nothing, when
        another holder has it already. */
    bool VaddID (IdType id, HolderType holder)
    {
        auto found = used.find (id);
        if (found != used.end())
            return found->second == holder;

        used[id] = holder;
        if (const auto at = std::lower_bound (freeIDs.begin(), freeIDs.end(), id); at != freeIDs.end() && *at == id)
            freeIDs.erase (at);
        if (id > largest)
            largest = id;
        return true;
    }

    bool VisUsed (IdType id) const          { return used.find (id) != used.end(); }
    HolderType VgetHolder (IdType id) const
    {
        auto found = used.find (id);
        return found != used.end() ? found->second : HolderType {};
    }
    IdType VgetLargest() const noexcept     { return largest; }
    size_t VgetUsedCount() const noexcept   { return used.size(); }
    size_t VgetFreeCount() const noexcept   { return freeIDs.size(); }

    /** Forgets every ID; the next ID handed out is the first ID again (1 unless
        `VsetFirstID` gave another). */
    void Vclear()
    {
        used.clear();
        freeIDs = {};
        largest = firstID;
    }

    /** Where the upward search starts from now on and after every `Vclear`
        (never 0). The largest-ID mark only moves up to it. */
    void VsetFirstID (IdType id)
    {
        firstID = id != 0 ? id : 1;
        if (largest < firstID)
            largest = firstID;
    }

private:
    std::unordered_map<IdType, HolderType> used;
    // Ordered, so that the lowest released ID is reused first: callers do not
    // rely on the order, but it keeps numbering reproducible. One sorted block, not
    // a node per ID: thousands of children removed at once would otherwise leave a
    // node on nearly every page their objects freed, and the allocator could give
    // none of those pages back.
    std::vector<IdType> freeIDs;
    IdType largest = 1;
    IdType firstID = 1;
};
