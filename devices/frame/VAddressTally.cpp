/*
 * Keeps each address's count twice, in a hash map for lookup and in a set sorted by count, and
 * updates both on each change so that they agree.
 */
#include "devices/frame/VAddressTally.h"

int VAddressTally::Vadd (uint32_t address)
{
    auto& count = counts[address];
    // A set element can't be changed in place, so the old pair goes first: from 2 to 3, {2,
    // address} is erased and {3, address} inserted. A count of 0 was just made by operator[] and
    // has no pair yet.
    if (count > 0)
        byCount.erase ({ count, address });
    ++count;
    byCount.insert ({ count, address });
    return count;
}

int VAddressTally::Vremove (uint32_t address)
{
    const auto found = counts.find (address);
    if (found == counts.end())
        return 0;
    // Erased while the map still holds the old count, which is needed to find the pair.
    byCount.erase ({ found->second, address });
    if (--found->second <= 0)
    {
        counts.erase (found);
        return 0;
    }
    byCount.insert ({ found->second, address });
    return found->second;
}

int VAddressTally::VgetCount (uint32_t address) const
{
    const auto found = counts.find (address);
    return found != counts.end() ? found->second : 0;
}

bool VAddressTally::VgetBusiest (uint32_t& address, int& count) const
{
    if (byCount.empty())
        return false;
    count = byCount.begin()->first;
    address = byCount.begin()->second;
    return true;
}

void VAddressTally::VvisitFromBusiest (const std::function<bool (uint32_t, int)>& visit) const
{
    for (const auto& [count, address] : byCount)
        if (! visit (address, count))
            return;
}

void VAddressTally::Vclear()
{
    counts.clear();
    byCount.clear();
}
