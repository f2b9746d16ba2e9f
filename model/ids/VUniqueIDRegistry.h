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
    does not use the range up; 0 comes back only when every ID is held, and then at
    once: no call walks the whole range. The registry never owns the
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
        // Every ID held: answered at once, without a walk over the range.
        if (heldInRange >= rangeSize)
            return 0;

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
            vhold (id, holder);
            if (id > largest)
                largest = id;
            return id;
        }

        // Nothing above the largest-ID mark is held, so this meets the mark at most.
        for (IdType id = largest; id != allOnes; ++id)
        {
            ++examined;
            if (used.find (id) == used.end())
            {
                vhold (id, holder);
                largest = id;
                return id;
            }
        }

        // The count has reached the top (an ID near it was registered, say from a
        // file): the lowest ID nobody holds. Below the cursor every ID was held when
        // the cursor passed it, and one given back since is among the released IDs,
        // which are used up above: so the lowest free ID lies at the cursor or past
        // it, and the cursor only moves up, once over the range in all.
        for (IdType id = lowestUnchecked; id != allOnes; ++id)
        {
            ++examined;
            if (used.find (id) == used.end())
            {
                vhold (id, holder);
                lowestUnchecked = (IdType) (id + 1);
                return id;
            }
        }
        lowestUnchecked = allOnes;
        return 0;
    }

    /** Gives an ID back: it leaves the used map and joins the released IDs, handed
        out again once, even when it was never handed out. */
    void VreleaseID (IdType id)
    {
        if (used.erase (id) != 0 && vinRange (id))
            --heldInRange;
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
        vhold (id, holder);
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
    /** How many IDs the searches for a free one have looked at so far: the work of
        handing out, which tests bound. */
    size_t VgetExaminedCount() const noexcept { return examined; }
    size_t VgetUsedCount() const noexcept   { return used.size(); }

    /** Forgets every ID; the next ID handed out is the first ID again (1 unless
        `VsetFirstID` gave another). */
    void Vclear()
    {
        used.clear();
        freeIDs = {};
        sweptSize = 0;
        heldInRange = 0;
        lowestUnchecked = 1;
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
    /** The IDs that can be handed out: all but 0 and the all-ones value. */
    static constexpr size_t rangeSize = (size_t) allOnes - 1;

    static bool vinRange (IdType id) noexcept   { return id != 0 && id != allOnes; }

    /** Enters an ID that nobody holds. */
    void vhold (IdType id, HolderType holder)
    {
        used[id] = holder;
        if (vinRange (id))
            ++heldInRange;
    }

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
    // How many IDs that can be handed out are held, and where the search for the
    // lowest free one goes on from.
    size_t heldInRange = 0;
    size_t examined = 0;
    IdType lowestUnchecked = 1;
    IdType largest = 1;
    IdType firstID = 1;
};
