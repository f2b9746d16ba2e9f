#include "compiler/VCompileLinkTable.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace
{
size_t linkTableSlot (const void* address, size_t mask) noexcept
{
    // Objects lie at least 16 bytes apart: the low bits say nothing.
    const auto bits = (uint64_t) reinterpret_cast<uintptr_t> (address) >> 4;
    return (size_t) ((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
} // namespace

VCompileLinkTable::VCompileLinkTable (const juce::Array<VDSPCompilableComponent*>& modules)
{
    size_t capacity = 16;
    while (capacity < (size_t) modules.size() * 2)
        capacity *= 2;
    mask = capacity - 1;
    keys.assign (capacity, nullptr);
    places.assign (capacity, -1);
    for (int i = 0; i < modules.size(); ++i)
    {
        const void* key = modules.getUnchecked (i);
        auto slot = linkTableSlot (key, mask);
        while (keys[slot] != nullptr && keys[slot] != key)
            slot = (slot + 1) & mask;
        if (keys[slot] == key)
        {
            usable = false; // listed twice: the list is not one of modules
            continue;
        }
        keys[slot] = key;
        places[slot] = i;
    }

    const auto size = (size_t) modules.size();
    inputStarts.reserve (size + 1);
    linkStarts.reserve (size + 1);
    sources.reserve (size);
    inputIndexes.reserve (size * 2);
    inputFeeds.reserve (size * 2);
    linkModules.reserve (size * 2);
    linkInputs.reserve (size * 2);
    linkIDs.reserve (size * 2);
}

int VCompileLinkTable::vfindModule (const void* module) const noexcept
{
    if (module == nullptr)
        return -1;
    for (auto slot = linkTableSlot (module, mask);; slot = (slot + 1) & mask)
    {
        if (keys[slot] == module)
            return places[slot];
        if (keys[slot] == nullptr)
            return -1;
    }
}

void VCompileLinkTable::VaddModule (int index, const VDSPCompilableComponent& module, bool sourceModule)
{
    if (! usable)
        return;
    if (index != count || ! module.VtakesCompactCompileWalks())
    {
        usable = false;
        return;
    }
    inputStarts.push_back ((int32_t) inputIndexes.size());
    linkStarts.push_back ((int32_t) linkModules.size());
    sources.push_back (sourceModule ? 1 : 0);
    if (! module.VvisitCompileLinks (*this))
        usable = false;
    ++count;
}

void VCompileLinkTable::VvisitConnectedInput (int32_t index)
{
    inputIndexes.push_back (index);
    inputFeeds.push_back (-1);
}

void VCompileLinkTable::VvisitOutputLink (const VConnectivityComponent* destination, uint16_t destinationID,
                                          int32_t destinationIndex)
{
    const auto module = vfindModule (destination);
    if (module < 0)
    {
        usable = false; // a link out of the list: only the modules' own walk knows it
        return;
    }
    linkModules.push_back (module);
    linkInputs.push_back (destinationIndex);
    linkIDs.push_back (destinationID);
}

bool VCompileLinkTable::VcalculateHopCounts()
{
    calculated = false;
    if (! usable || count != (int) sources.size())
        return false;
    inputStarts.push_back ((int32_t) inputIndexes.size());
    linkStarts.push_back ((int32_t) linkModules.size());

    // Each link feeds the connected input it names, and each connected input is fed
    // by one link: then every input learns its hop count from one module, as in the
    // modules' own walk.
    if (linkModules.size() != inputIndexes.size())
        return usable = false;
    for (int from = 0; from < count; ++from)
        for (auto link = linkStarts[(size_t) from]; link < linkStarts[(size_t) from + 1]; ++link)
        {
            const auto to = (size_t) linkModules[(size_t) link];
            const auto first = inputIndexes.begin() + inputStarts[to], last = inputIndexes.begin() + inputStarts[to + 1];
            const auto input = std::find (first, last, linkInputs[(size_t) link]);
            if (input == last || inputFeeds[(size_t) (input - inputIndexes.begin())] >= 0)
                return usable = false;
            inputFeeds[(size_t) (input - inputIndexes.begin())] = from;
        }

    // A module's walk asks the modules its links lead to once per ID: two modules
    // under one ID (as a damaged file may hold) leave the second unasked there.
    std::vector<std::pair<uint16_t, int32_t>> ends;
    for (int from = 0; from < count; ++from)
    {
        const auto first = (size_t) linkStarts[(size_t) from], last = (size_t) linkStarts[(size_t) from + 1];
        if (last - first < 2)
            continue;
        ends.clear();
        for (auto link = first; link < last; ++link)
            ends.emplace_back (linkIDs[link], linkModules[link]);
        std::sort (ends.begin(), ends.end());
        for (size_t e = 1; e < ends.size(); ++e)
            if (ends[e].first == ends[e - 1].first && ends[e].second != ends[e - 1].second)
                return usable = false;
    }

    // A module's hop count is one more than the highest of its inputs', once all are
    // known; a source and a module without a connected input start at 1. Taken in the
    // order they become known, each module and link once.
    hops.assign ((size_t) count, -1);
    highestInputs.assign ((size_t) count, 0);
    std::vector<int32_t> waiting ((size_t) count), known;
    known.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        waiting[(size_t) i] = inputStarts[(size_t) i + 1] - inputStarts[(size_t) i];
        if (sources[(size_t) i] != 0 || waiting[(size_t) i] == 0)
        {
            hops[(size_t) i] = 1;
            known.push_back (i);
        }
    }
    for (size_t next = 0; next < known.size(); ++next)
    {
        const auto from = (size_t) known[next];
        for (auto link = linkStarts[from]; link < linkStarts[from + 1]; ++link)
        {
            const auto to = (size_t) linkModules[(size_t) link];
            if (sources[to] != 0)
                continue;
            highestInputs[to] = std::max (highestInputs[to], hops[from]);
            if (--waiting[to] == 0)
            {
                hops[to] = highestInputs[to] + 1;
                known.push_back ((int32_t) to);
            }
        }
    }
    // A signal loop read from a file, or an input fed from outside the list, leaves
    // modules waiting: the modules' own walk says what then happens.
    calculated = (int) known.size() == count;
    return calculated;
}

bool VCompileLinkTable::VleadsToAnotherCore (int index, const std::vector<int32_t>& cores) const noexcept
{
    const auto core = cores[(size_t) index];
    for (auto link = linkStarts[(size_t) index]; link < linkStarts[(size_t) index + 1]; ++link)
        if (cores[(size_t) linkModules[(size_t) link]] != core)
            return true;
    return false;
}
