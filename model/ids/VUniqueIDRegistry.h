#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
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
        // Released IDs first, the lowest first; 0 may sit among them but is never
        // handed out, and one registered again since it was released is passed over.
        while (! freeIDs.empty())
        {
            std::pop_heap (freeIDs.begin(), freeIDs.end(), std::greater<IdType>());
            const IdType id = freeIDs.back();
            freeIDs.pop_back();
            sweptSize = std::min (sweptSize, freeIDs.size());
            if (id == 0 || used.find (id) != used.end())
                continue;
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

    /** Gives an ID back: it leaves the used map and joins the released IDs, handed
        out again once, even when it was never handed out. */
    void VreleaseID (IdType id)
    {
        used.erase (id);
        freeIDs.push_back (id);
        std::push_heap (freeIDs.begin(), freeIDs.end(), std::greater<IdType>());
        // An ID released again, or registered and released again, sits in the heap
        // more than once until it is met: past twice what the last sweep left, the
        // heap is swept of those, so that it never outgrows what is free.
        if (freeIDs.size() > 2 * std::max<size_t> (sweptSize, 64))
            vsweepFreeIDs();
    }

    /** Registers a given ID for the holder. Answers false, changing nothing, when
        another holder has it already. */
    bool VaddID (IdType id, HolderType holder)
    {
        auto found = used.find (id);
        if (found != used.end())
            return found->second == holder;

        // A released ID registered again stays among the released ones: handing out
        // passes it over (no search of them here).
        used[id] = holder;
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

    /** Forgets every ID; the next ID handed out is the first ID again (1 unless
        `VsetFirstID` gave another). */
    void Vclear()
    {
        used.clear();
        freeIDs = {};
        sweptSize = 0;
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
    /** Leaves each released ID once, and none that is held again. */
    void vsweepFreeIDs()
    {
        std::sort (freeIDs.begin(), freeIDs.end());
        freeIDs.erase (std::unique (freeIDs.begin(), freeIDs.end()), freeIDs.end());
        freeIDs.erase (std::remove_if (freeIDs.begin(), freeIDs.end(), [this] (IdType id) { return used.find (id) != used.end(); }),
                       freeIDs.end());
        // Ascending order is a heap under std::greater already.
        sweptSize = freeIDs.size();
    }

    std::unordered_map<IdType, HolderType> used;
    // A heap of the released IDs, the lowest on top, so that the lowest is reused first
    // (callers do not rely on the order, but it keeps numbering reproducible) and each
    // release or reuse costs a logarithm of them, however many go at once. One block,
    // not a node per ID: thousands of children removed at once would otherwise leave a
    // node on nearly every page their objects freed, and the allocator could give none
    // of those pages back.
    std::vector<IdType> freeIDs;
    size_t sweptSize = 0;
    IdType largest = 1;
    IdType firstID = 1;
};
