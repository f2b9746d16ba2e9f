#pragma once

#include "devices/frame/VAddressTally.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

/**
    The devices that answered from each address, at most `perAddress` of each: a
    datagram can claim any address, but an answer over TCP comes from the peer of a
    connection, and one host answering for as many identities as it has ports must not
    become as many devices. Each identity is kept at the address it answered from last;
    one that answers from another address moves there when that address has room.

    An exempt identity (`Exempt`: one a project device is bound to) is always taken
    and never counted. Address 0 (unknown) has no bound.

    Owns only its records: one per identity kept (the owner's devices, each with a
    proxy) and one per address holding any. Not locked: its owner serialises the
    calls. Addresses are IPv4 with the first octet in the high byte.
*/
class VAnsweringAddresses
{
public:
    using Exempt = std::function<bool (uint64_t id)>;

    explicit VAnsweringAddresses (int perAddress, Exempt exempt = {});

    /** Whether the identity may be asked at the address: it is kept there already,
        the address holds fewer than its bound, or the identity is exempt. */
    bool VmayAsk (uint64_t id, uint32_t address) const;
    /** The identity answered from the address: true when it is kept there from now on
        (or exempt); false when the address holds its bound of others, and then the
        identity stays where it was kept before, if anywhere. */
    bool Vanswered (uint64_t id, uint32_t address);
    /** The identity is gone (its device removed). */
    void Vforget (uint64_t id);
    void Vclear();

    int VgetPerAddress() const noexcept         { return perAddress; }
    int VgetCount (uint32_t address) const      { return counts.VgetCount (address); }
    bool VisKept (uint64_t id) const            { return addressOf.count (id) != 0; }
    int VgetKeptCount() const noexcept          { return (int) addressOf.size(); }

private:
    bool visExempt (uint64_t id) const          { return exempt != nullptr && exempt (id); }

    const int perAddress;
    Exempt exempt;
    std::unordered_map<uint64_t, uint32_t> addressOf;
    VAddressTally counts;
};
