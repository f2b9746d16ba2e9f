#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

/**
    How many of something each sender address holds (places, devices), with the
    addresses ordered by that count, so that the address holding the most, or each in
    turn from the most down, is found without a walk of them all. An address that
    holds nothing has no record: the records never outnumber what is counted, and the
    owner bounds that.

    Addresses are IPv4 addresses with the first octet in the high byte; 0 is a valid
    key (the owner's "unknown").

    Owns nothing beyond its records. Not locked: its owner serialises the calls.
*/
class VAddressTally
{
public:
    /** One more for the address; returns its new count. */
    int Vadd (uint32_t address);
    /** One fewer for the address; returns its new count (0 for one that held none). */
    int Vremove (uint32_t address);
    /** What the address holds now. */
    int VgetCount (uint32_t address) const;
    /** Addresses that hold anything. */
    int VgetAddressCount() const noexcept   { return (int) counts.size(); }
    /** The address holding the most (the higher address among equals); false when
        none holds anything. */
    bool VgetBusiest (uint32_t& address, int& count) const;
    /** Calls `visit (address, count)` from the address holding the most down, until
        it returns false. The tally must not change during the walk. */
    void VvisitFromBusiest (const std::function<bool (uint32_t address, int count)>& visit) const;
    void Vclear();

private:
    std::unordered_map<uint32_t, int> counts;
    std::set<std::pair<int, uint32_t>, std::greater<>> byCount;   // (count, address), most first
};
