#pragma once

#include "devices/frame/VAddressTally.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

/**
    The places of one device family for identities known only from datagrams (a
    device heard, never confirmed by an exchange only a real device answers): anyone
    on the network can announce devices that do not exist, so at most
    `Rules::places` of them are held.

    A place changes hands only when its holder has not been heard for `quietMs`, and
    at most once every `changeGapMs`; while a place is free anyone takes it at once.
    While places are full, the newest newcomer of each sender address is remembered
    for twice the quiet time, and one from an address that holds fewer places goes
    before one from an address that holds more: a newcomer is refused while another
    waits from an address holding fewer, so the place goes to that one when it asks
    again. The place given up is the quiet one heard longest ago of the address
    holding the most places among those with a quiet holder. With
    `newAddressDisplaces`, a newcomer from an address holding none need not wait for
    a quiet holder: the busiest address gives up its holder heard longest ago, when
    it holds more than one (still at most once a gap). With `perAddress`, an
    address holds at most that many places; past it a newcomer from that address may
    only take the place of one of the address's own quiet holders, and a holder heard
    from it stays counted where it was.

    Identities may be ranked (`VadmitRanked`, `VsetRank`: a lower rank first; an
    unranked holder after every ranked one): while every place is held, a ranked
    identity takes at once the place of the lowest-ranked holder ranked below it,
    never one ranked above it, whatever the gap; where holders of several addresses
    qualify, the address holding the most gives its lowest-ranked one (address 0,
    unknown, is never the one holding the most with `unknownNeverBusiest`). With no
    holder ranked below it, it waits for a quiet holder as a newcomer does, but
    displaces no live holder of a busy address (`newAddressDisplaces` is for unranked
    newcomers only): two ranked identities never take each other's place in turn.

    An exempt identity (`Exempt`: one a project device is bound to) never counts and
    never loses its place: it is admitted without a place, and a holder found exempt
    (heard again, or met while a place is looked for) leaves the count. A refusal
    while no holder can be quiet costs constant time: the earliest time any holder
    was heard is kept in order; the holders are walked only when a place is to change
    hands, at most once a gap.

    Owns only its records, each bounded: the places, one record per address holding
    any, and the waiting newcomers (one per address, at most `waitingAddresses`, the
    oldest forgotten first). Not locked: its owner serialises the calls. Times are the
    owner's clock in milliseconds; addresses are IPv4 with the first octet high, 0 for
    an unknown sender (a device remembered from an earlier run), which no
    `perAddress` bound applies to.
*/
class VIdentityAdmission
{
public:
    struct Rules
    {
        int places = 256;               ///< identities held at most
        int64_t quietMs = 15000;        ///< a holder not heard this long may give its place up
        int64_t changeGapMs = 1000;     ///< at most one place changes hands each this long
        int perAddress = 0;             ///< places one address holds at most (0: no bound of its own)
        int waitingAddresses = 1024;    ///< addresses whose newest newcomer is remembered, at most
        /** While every place is held and none is quiet, a newcomer from an address
            holding none takes the place of the holder heard longest ago of the
            address holding the most, when that address holds more than one. */
        bool newAddressDisplaces = false;
        /** Address 0 (unknown) never counts as the address holding the most: a place
            is looked for there last, and the busiest address reported is another. */
        bool unknownNeverBusiest = false;
    };

    /** The rank of an unranked holder: after every ranked one. */
    static constexpr uint64_t unranked = std::numeric_limits<uint64_t>::max();

    /** Whether an identity never counts (null: none does). Called under the owner's
        serialisation; it must not call back. */
    using Exempt = std::function<bool (uint64_t id)>;

    explicit VIdentityAdmission (Exempt exempt = {});

    /** New rules for the places taken from now on (those held stay held). */
    void VsetRules (const Rules& newRules);
    const Rules& VgetRules() const noexcept     { return rules; }

    enum class Outcome
    {
        held,           ///< it holds a place (already, or from now on)
        exempt,         ///< admitted without a place
        full,           ///< refused: every place is held by one still heard, or kept for a fairer newcomer
        addressFull     ///< refused: its address holds `perAddress` places, none of them quiet
    };
    struct Decision
    {
        Outcome outcome = Outcome::full;
        /** The identity whose place this one took (its device goes), if any. */
        std::optional<uint64_t> displaced;
        /** The displaced holder was still heard (not quiet): it gave its place to a
            newcomer from an address holding none, or to an identity ranked above it. */
        bool displacedLive = false;
        bool VisAdmitted() const noexcept   { return outcome == Outcome::held || outcome == Outcome::exempt; }
    };

    /** An identity heard from `address` at `now` asks for a place. */
    Decision Vadmit (uint64_t id, uint32_t address, int64_t now);
    /** A ranked identity asks for a place (see the class comment): a free one, else at
        once the place of the lowest-ranked holder ranked below it, else a quiet
        holder's as `Vadmit` gives it (no live holder displaced). A holder it is
        already takes the rank. With `displacesBelow` false it takes no holder's place
        by its rank: only a free or a quiet one, and it keeps the rank there. */
    Decision VadmitRanked (uint64_t id, uint32_t address, int64_t now, uint64_t rank, bool displacesBelow = true);
    /** A holder's rank (`unranked` for none); nothing for an identity holding no place. */
    void VsetRank (uint64_t id, uint64_t rank);
    /** An identity remembered from an earlier run (sender unknown, heard long ago):
        a place while one is free, never one taken from another. */
    Outcome VadmitRemembered (uint64_t id, int64_t now);
    /** The identity was heard again: a holder's time (and its address, when known)
        is renewed, a waiting newcomer's too. */
    void Vheard (uint64_t id, uint32_t address, int64_t now);
    /** The identity leaves for good: it was confirmed, or its device is gone. */
    void Vrelease (uint64_t id);
    void Vclear();

    bool VisHeld (uint64_t id) const            { return places.count (id) != 0; }
    int VgetHeldCount() const noexcept          { return (int) places.size(); }
    int VgetHeldBy (uint32_t address) const     { return held.VgetCount (address); }
    /** The address holding the most places (with `unknownNeverBusiest`, another than
        0 while any other holds one); false when none is held. */
    bool VgetBusiestAddress (uint32_t& address, int& count) const;
    /** The lowest-ranked holder's rank and ID; false when none is held. */
    bool VgetLowestRanked (uint64_t& rank, uint64_t& id) const;
    /** Newcomers remembered while places are full. */
    int VgetWaitingCount() const noexcept       { return (int) waiting.size(); }
    /** Per-address records kept now (addresses holding places, addresses waiting). */
    int VgetAddressRecordCount() const noexcept { return held.VgetAddressCount() + (int) waiting.size(); }

private:
    struct Place
    {
        uint32_t address = 0;
        int64_t heard = 0;
        uint64_t rank = unranked;
    };
    using RankKey = std::pair<uint64_t, uint64_t>;    // (rank, id): the greater ranks lower
    using RankOrder = std::set<RankKey>;
    struct Waiting
    {
        uint64_t id = 0;
        int64_t heard = 0;
    };
    using TimeOrder = std::set<std::pair<int64_t, uint64_t>>;   // (heard, id), earliest first

    bool visExempt (uint64_t id) const          { return exempt != nullptr && exempt (id); }
    int64_t vwaitingMs() const noexcept         { return 2 * rules.quietMs; }
    bool visQuiet (int64_t heard, int64_t now) const noexcept { return now - heard >= rules.quietMs; }

    void vtake (uint64_t id, uint32_t address, int64_t heard, uint64_t rank = unranked);
    Decision vadmit (uint64_t id, uint32_t address, int64_t now, bool mayDisplaceLive);
    /** The lowest-ranked holder ranked below `key`, of the address holding the most
        among those with such a holder; none when every holder ranks above it. */
    std::optional<uint64_t> vfindRankedBelow (const RankKey& key) const;
    void vdrop (uint64_t id);
    void vtouch (uint64_t id, uint32_t address, int64_t now);
    /** Keeps the waiting order by places held in step with the address's count. */
    void vheldChanged (uint32_t address, int before, int after);

    void vnoteWaiting (uint64_t id, uint32_t address, int64_t now);
    void vforgetWaiting (uint32_t address);
    void vexpireWaiting (int64_t now);

    /** The quiet holder whose place goes: one of `onlyAddress`'s when given, else of
        the address holding the most among those with a quiet holder. Exempt holders
        met on the way leave the count. */
    std::optional<uint64_t> vfindQuietHolder (const uint32_t* onlyAddress, int64_t now);
    /** With `newAddressDisplaces`, the holder whose place goes to a newcomer from
        `address` (holding none) while no holder is quiet. */
    std::optional<uint64_t> vfindBusiestHolder (uint32_t address) const;

    Rules rules;
    Exempt exempt;

    std::unordered_map<uint64_t, Place> places;
    TimeOrder byHeard;
    std::unordered_map<uint32_t, TimeOrder> byAddress;
    RankOrder byRank;
    std::unordered_map<uint32_t, RankOrder> byAddressRank;
    VAddressTally held;

    std::unordered_map<uint32_t, Waiting> waiting;
    std::unordered_map<uint64_t, uint32_t> waitingAddressOf;
    std::set<std::pair<int64_t, uint32_t>> waitingByHeard;   // oldest first
    std::set<std::pair<int, uint32_t>> waitingByHeld;        // fewest places held first

    int64_t lastChange = std::numeric_limits<int64_t>::min() / 2;
};
