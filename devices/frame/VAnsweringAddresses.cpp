/*
 * Bounds how many identities are kept at one address, using a map from identity to address and a
 * tally per address that change together, so that each kept identity counts once at its address.
 */
#include "devices/frame/VAnsweringAddresses.h"

VAnsweringAddresses::VAnsweringAddresses (int bound, Exempt exemptTest)
    : perAddress (bound), exempt (std::move (exemptTest))
{
}

bool VAnsweringAddresses::VmayAsk (uint64_t id, uint32_t address) const
{
    if (address == 0 || counts.VgetCount (address) < perAddress)
        return true;
    const auto kept = addressOf.find (id);
    return (kept != addressOf.end() && kept->second == address) || visExempt (id);
}

bool VAnsweringAddresses::Vanswered (uint64_t id, uint32_t address)
{
    if (visExempt (id))
    {
        // Bound devices take no address's place, and leave the one they held.
        Vforget (id);
        return true;
    }
    const auto kept = addressOf.find (id);
    if (kept != addressOf.end() && kept->second == address)
        return true;
    // Tested before the old place is given up, so a refused identity keeps it. With a bound of 2,
    // a third identity is refused at a count of 2.
    if (address != 0 && counts.VgetCount (address) >= perAddress)
        return false;
    if (kept != addressOf.end())
    {
        counts.Vremove (kept->second);
        kept->second = address;
    }
    else
    {
        addressOf.emplace (id, address);
    }
    counts.Vadd (address);
    return true;
}

void VAnsweringAddresses::Vforget (uint64_t id)
{
    const auto kept = addressOf.find (id);
    if (kept == addressOf.end())
        return;
    // The tally is lowered first, because erasing the entry invalidates the iterator that names
    // the address.
    counts.Vremove (kept->second);
    addressOf.erase (kept);
}

void VAnsweringAddresses::Vclear()
{
    addressOf.clear();
    counts.Vclear();
}
