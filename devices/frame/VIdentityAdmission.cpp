/*
 * Hands out a bounded number of places to device identities and decides who gives one up when none
 * is free. Requests run through `vadmit`; a ranked one first tries to take a lower-ranked holder's
 * place in `VadmitRanked`. A refused newcomer is noted as waiting, and a later request that would
 * take a quiet holder's place gives way to a waiter whose address holds fewer. `places` is the
 * master record, and the ordered sets and the tally are indexes over it, so changes go through
 * `vtake`, `vdrop`, `vtouch` and `VsetRank`, which keep them in step. The caller supplies the
 * time.
 */
#include "devices/frame/VIdentityAdmission.h"

#include <algorithm>
#include <vector>

VIdentityAdmission::VIdentityAdmission (Exempt exemptTest)
    : exempt (std::move (exemptTest))
{
}

void VIdentityAdmission::VsetRules (const Rules& newRules)
{
    // Lowering `places` or `perAddress` evicts no holder; the new bounds are tested when an
    // identity next asks or moves.
    rules = newRules;
    rules.places = std::max (1, rules.places);
    // At least one, because `vnoteWaiting` evicts the first entry of `waitingByHeard` once this
    // bound is reached, and with a bound of 0 that set could be empty.
    rules.waitingAddresses = std::max (1, rules.waitingAddresses);
    rules.perAddress = std::max (0, rules.perAddress);
    while ((int) waiting.size() > rules.waitingAddresses)
        vforgetWaiting (waitingByHeard.begin()->second);
}

void VIdentityAdmission::Vclear()
{
    // The indexes repeat what `places` and `waiting` hold, so they must be emptied together. The
    // rules, the exempt test and the time of the last change stay.
    places.clear();
    byHeard.clear();
    byAddress.clear();
    byRank.clear();
    byAddressRank.clear();
    held.Vclear();
    waiting.clear();
    waitingAddressOf.clear();
    waitingByHeard.clear();
    waitingByHeld.clear();
}

//==============================================================================
VIdentityAdmission::Decision VIdentityAdmission::Vadmit (uint64_t id, uint32_t address, int64_t now)
{
    // An unranked newcomer may push out a holder still heard, provided `newAddressDisplaces` is
    // set as well.
    return vadmit (id, address, now, true);
}

VIdentityAdmission::Decision VIdentityAdmission::VadmitRanked (uint64_t id, uint32_t address, int64_t now, uint64_t rank,
                                                               bool displacesBelow)
{
    if (places.count (id) != 0)
    {
        // `vadmit` only renews a holder's time and address, so the rank is set here; `vtouch`
        // carries it along if the place moves to another address.
        VsetRank (id, rank);
        return vadmit (id, address, now, false);
    }
    // An address at its own bound takes only its own quiet places (as any newcomer).
    const bool addressFull = rules.perAddress > 0 && address != 0 && held.VgetCount (address) >= rules.perAddress;
    // An exempt identity is left to `vadmit`, which lets it in without a place, so no holder is
    // pushed out for it.
    if (displacesBelow && ! addressFull && (int) places.size() >= rules.places && ! visExempt (id))
    {
        // A holder ranked below it gives its place at once: constant time while every
        // holder ranks above it.
        if (const auto below = vfindRankedBelow ({ rank, id }))
        {
            // This path neither tests nor sets `lastChange`: a change by rank does not wait for
            // the gap and does not delay the next change of a quiet place. Whether the holder was
            // live is read before `vdrop` erases its record.
            Decision decision;
            const bool exemptHolder = visExempt (*below);
            decision.displacedLive = ! visQuiet (places.at (*below).heard, now);
            vdrop (*below);
            vtake (id, address, now, rank);
            if (const auto found = waitingAddressOf.find (id); found != waitingAddressOf.end())
                vforgetWaiting (found->second);
            decision.outcome = Outcome::held;
            // An exempt holder leaves the count without losing its device.
            if (! exemptHolder)
                decision.displaced = below;
            return decision;
        }
    }
    auto decision = vadmit (id, address, now, false);
    // `vadmit` takes the place as unranked, so the rank follows here. An exempt identity holds no
    // place and so keeps no rank.
    if (decision.outcome == Outcome::held)
        VsetRank (id, rank);
    return decision;
}

void VIdentityAdmission::VsetRank (uint64_t id, uint64_t rank)
{
    const auto found = places.find (id);
    if (found == places.end() || found->second.rank == rank)
        return;
    // The rank is part of the key in both ordered sets, so the entries are erased under the old
    // rank before it is overwritten.
    auto& place = found->second;
    byRank.erase ({ place.rank, id });
    byAddressRank[place.address].erase ({ place.rank, id });
    place.rank = rank;
    byRank.insert ({ rank, id });
    byAddressRank[place.address].insert ({ rank, id });
}

bool VIdentityAdmission::VgetBusiestAddress (uint32_t& address, int& count) const
{
    if (! rules.unknownNeverBusiest)
        return held.VgetBusiest (address, count);
    bool found = false;
    // The visitor returns true to go on to the next address and false to stop, so the first
    // address other than 0 is the answer.
    held.VvisitFromBusiest ([&] (uint32_t a, int c)
    {
        if (a == 0)
            return true;
        address = a;
        count = c;
        found = true;
        return false;
    });
    // Nothing but address 0 holds places, so it is reported after all.
    if (! found && held.VgetCount (0) > 0)
    {
        address = 0;
        count = held.VgetCount (0);
        found = true;
    }
    return found;
}

bool VIdentityAdmission::VgetLowestRanked (uint64_t& rank, uint64_t& id) const
{
    if (byRank.empty())
        return false;
    // The greatest (rank, id) pair is the lowest-ranked holder. An unranked one has the largest
    // possible rank and comes up before ranked ones; between equal ranks the greater ID does.
    rank = byRank.rbegin()->first;
    id = byRank.rbegin()->second;
    return true;
}

std::optional<uint64_t> VIdentityAdmission::vfindRankedBelow (const RankKey& key) const
{
    // The last key in `byRank` is the lowest-ranked holder of all: if the asker does not rank
    // above that one, it ranks above none, and the walk over addresses is spared.
    if (byRank.empty() || ! (key < *byRank.rbegin()))
        return std::nullopt;
    // Of the addresses whose lowest-ranked holder ranks below the key, the one holding
    // the most; among equals, the one whose holder ranks lowest. Address 0 last.
    std::optional<RankKey> best;
    int bestCount = 0;
    const auto consider = [&] (uint32_t address, int count)
    {
        const auto own = byAddressRank.find (address);
        if (own == byAddressRank.end() || own->second.empty())
            return;
        const auto& lowest = *own->second.rbegin();
        // Equal ranks are settled by ID: an asker (5, 2) ranks above a holder (5, 9), but not
        // above (5, 1).
        if (key < lowest && (! best || lowest > *best))
        {
            best = lowest;
            bestCount = count;
        }
    };
    held.VvisitFromBusiest ([&] (uint32_t address, int count)
    {
        // Addresses with equal counts are compared before the walk ends. With counts 5, 5 and 3,
        // both fives are looked at, and the 3 is reached only if neither has a holder ranked below
        // the key.
        if (best && count < bestCount)
            return false;
        if (address != 0 || ! rules.unknownNeverBusiest)
            consider (address, count);
        return true;
    });
    if (! best && rules.unknownNeverBusiest)
        consider (0, held.VgetCount (0));
    return best ? std::optional<uint64_t> (best->second) : std::nullopt;
}

VIdentityAdmission::Decision VIdentityAdmission::vadmit (uint64_t id, uint32_t address, int64_t now, bool mayDisplaceLive)
{
    Decision decision;
    if (places.count (id) != 0)
    {
        vtouch (id, address, now);
        decision.outcome = Outcome::held;
        return decision;
    }

    const auto admit = [&]
    {
        // Fills in the shared `decision` as well as returning it, so the paths that displace a
        // holder can ignore the result and add `displaced` afterwards.
        vtake (id, address, now);
        if (const auto found = waitingAddressOf.find (id); found != waitingAddressOf.end())
            vforgetWaiting (found->second);
        decision.outcome = Outcome::held;
        return decision;
    };
    const auto addressFull = [&]
    {
        return rules.perAddress > 0 && address != 0 && held.VgetCount (address) >= rules.perAddress;
    };

    // Tested before any bound, so an exempt identity gets in even when every place is held or its
    // address is full.
    if (visExempt (id))
    {
        if (const auto found = waitingAddressOf.find (id); found != waitingAddressOf.end())
            vforgetWaiting (found->second);
        decision.outcome = Outcome::exempt;
        return decision;
    }
    // An address at its own bound does not get a free place either; it goes on to look for a quiet
    // holder of its own.
    if (! addressFull() && (int) places.size() < rules.places)
        return admit();

    // Noted before the gap is tested, so a newcomer refused within the gap still counts among
    // those waiting. If it gets a place further down, `admit` removes the note.
    vnoteWaiting (id, address, now);
    const bool ownOnly = addressFull();
    decision.outcome = ownOnly ? Outcome::addressFull : Outcome::full;
    // With a gap of 1000 ms and the last change at 5000, a request at 5999 is refused and one at
    // 6000 goes on. `lastChange` starts at half the lowest value, so the first change passes and
    // the subtraction does not overflow.
    if (now - lastChange < rules.changeGapMs)
        return decision;

    if (ownOnly)
    {
        // Only the address's own quiet holder can make room for it.
        const auto own = byAddress.find (address);
        // The set is ordered by time heard: if its first holder is not quiet, none of this
        // address's holders is.
        if (own == byAddress.end() || own->second.empty() || ! visQuiet (own->second.begin()->first, now))
            return decision;
    }
    else
    {
        // Until the one heard longest ago has gone quiet, none has: no walk.
        if (byHeard.empty() || ! visQuiet (byHeard.begin()->first, now))
        {
            // Holders kept alive by one busy sender must not lock out an address
            // that holds nothing.
            const auto busiest = mayDisplaceLive ? vfindBusiestHolder (address) : std::nullopt;
            if (! busiest)
                return decision;
            // The old holder leaves first, so the count of held places does not rise above what it
            // was.
            vdrop (*busiest);
            lastChange = now;
            admit();
            // An exempt holder leaves the count without losing its device.
            if (! visExempt (*busiest))
            {
                decision.displaced = busiest;
                decision.displacedLive = true;
            }
            return decision;
        }
        // A newcomer from an address that holds fewer places waits: the place is kept
        // for it.
        vexpireWaiting (now);
        // If the asker's address holds 3 places and a waiter's holds 1, the asker is refused;
        // equal counts do not block. The asker's own note is in this set too, but its count is
        // never below itself.
        if (! waitingByHeld.empty() && waitingByHeld.begin()->first < held.VgetCount (address))
            return decision;
    }

    // This may drop exempt holders even when it finds no quiet one, which is why the bounds are
    // tested again below. A place freed that way is taken without starting a new gap.
    const auto quiet = vfindQuietHolder (ownOnly ? &address : nullptr, now);
    // Exempt holders met on the way left the count: their places are free now.
    if (! addressFull() && (int) places.size() < rules.places)
        return admit();
    if (! quiet)
        return decision;

    vdrop (*quiet);
    lastChange = now;
    admit();
    decision.displaced = quiet;
    return decision;
}

VIdentityAdmission::Outcome VIdentityAdmission::VadmitRemembered (uint64_t id, int64_t now)
{
    if (places.count (id) != 0)
        return Outcome::held;
    if (visExempt (id))
        return Outcome::exempt;
    // The refused identity is not noted as waiting, since it has not been heard in this run.
    if ((int) places.size() >= rules.places)
        return Outcome::full;
    // Not heard in this run: quiet from the start, so it is the first to make room.
    vtake (id, 0, now - rules.quietMs);
    // With `quietMs` 15000 and `now` 20000 the place is recorded as heard at 5000, which
    // `visQuiet` already counts as quiet.
    return Outcome::held;
}

void VIdentityAdmission::Vheard (uint64_t id, uint32_t address, int64_t now)
{
    if (places.count (id) != 0)
    {
        // The identity became exempt after it took its place: the place is freed for others.
        if (visExempt (id))
            vdrop (id);
        else
            vtouch (id, address, now);
        return;
    }
    const auto found = waitingAddressOf.find (id);
    // A waiter heard from a different known address is not renewed here; `vnoteWaiting` moves the
    // note when it asks from there.
    if (found == waitingAddressOf.end() || (address != 0 && found->second != address))
        return;
    auto& record = waiting[found->second];
    // The time is part of the set's key, so the entry is taken out before the time changes and put
    // back after.
    waitingByHeard.erase ({ record.heard, found->second });
    record.heard = std::max (record.heard, now);
    waitingByHeard.insert ({ record.heard, found->second });
}

void VIdentityAdmission::Vrelease (uint64_t id)
{
    // The freed place is not handed to a waiter; it is open to the next identity that asks, with
    // no gap.
    if (places.count (id) != 0)
        vdrop (id);
    if (const auto found = waitingAddressOf.find (id); found != waitingAddressOf.end())
        vforgetWaiting (found->second);
}

//==============================================================================
void VIdentityAdmission::vtake (uint64_t id, uint32_t address, int64_t heard, uint64_t rank)
{
    // The identity must not hold a place yet: overwriting the record would leave its old keys
    // behind in the indexes. `vtouch` therefore drops it first.
    places[id] = { address, heard, rank };
    byHeard.insert ({ heard, id });
    byAddress[address].insert ({ heard, id });
    byRank.insert ({ rank, id });
    byAddressRank[address].insert ({ rank, id });
    // The old count is read before the tally changes, because `vheldChanged` needs it to find the
    // address's entry in `waitingByHeld`.
    const int before = held.VgetCount (address);
    vheldChanged (address, before, held.Vadd (address));
}

void VIdentityAdmission::vdrop (uint64_t id)
{
    const auto found = places.find (id);
    if (found == places.end())
        return;
    // Copied, because the record is erased next and its time, rank and address are still needed to
    // find the index entries.
    const auto place = found->second;
    places.erase (found);
    byHeard.erase ({ place.heard, id });
    if (auto own = byAddress.find (place.address); own != byAddress.end())
    {
        own->second.erase ({ place.heard, id });
        // Empty sets are removed, so the per-address maps do not grow with addresses that no
        // longer hold anything.
        if (own->second.empty())
            byAddress.erase (own);
    }
    byRank.erase ({ place.rank, id });
    if (auto own = byAddressRank.find (place.address); own != byAddressRank.end())
    {
        own->second.erase ({ place.rank, id });
        if (own->second.empty())
            byAddressRank.erase (own);
    }
    const int before = held.VgetCount (place.address);
    vheldChanged (place.address, before, held.Vremove (place.address));
}

void VIdentityAdmission::vtouch (uint64_t id, uint32_t address, int64_t now)
{
    // The caller must have checked that the identity holds a place; `places[id]` would otherwise
    // create a record that no index knows.
    auto& place = places[id];
    // A device heard from another address has moved there (a sender of 0 tells none),
    // when that address has room: a held place never swells a sender past its bound.
    const bool room = rules.perAddress == 0 || held.VgetCount (address) < rules.perAddress;
    // With `perAddress` 4, a holder heard from an address that already holds 4 stays counted at
    // its old one, but its time is still renewed.
    const uint32_t newAddress = address != 0 && room ? address : place.address;
    const int64_t heard = std::max (place.heard, now);
    if (newAddress != place.address)
    {
        // Read out first: `vdrop` erases the record that `place` refers to, and `vtake` would
        // otherwise make the holder unranked.
        const auto rank = place.rank;
        vdrop (id);
        vtake (id, newAddress, heard, rank);
        return;
    }
    if (heard == place.heard)
        return;
    auto& own = byAddress[place.address];
    byHeard.erase ({ place.heard, id });
    own.erase ({ place.heard, id });
    place.heard = heard;
    byHeard.insert ({ heard, id });
    own.insert ({ heard, id });
}

void VIdentityAdmission::vheldChanged (uint32_t address, int before, int after)
{
    if (before == after || waiting.count (address) == 0)
        return;
    // The count is part of the key. A stale one would mislead the comparison in `vadmit`, and
    // `vforgetWaiting` would not find the entry to erase.
    waitingByHeld.erase ({ before, address });
    waitingByHeld.insert ({ after, address });
}

//==============================================================================
void VIdentityAdmission::vnoteWaiting (uint64_t id, uint32_t address, int64_t now)
{
    vexpireWaiting (now);
    // An identity waits under one address at a time, so asking from a new one gives up the old
    // note.
    if (const auto other = waitingAddressOf.find (id); other != waitingAddressOf.end() && other->second != address)
        vforgetWaiting (other->second);

    const auto found = waiting.find (address);
    if (found != waiting.end())
    {
        // The address's newest newcomer is the one remembered.
        waitingByHeard.erase ({ found->second.heard, address });
        // The previous newcomer loses its link to the address. `waitingByHeld` needs no change, as
        // it names the address and not the identity.
        waitingAddressOf.erase (found->second.id);
        found->second = { id, std::max (found->second.heard, now) };
        waitingByHeard.insert ({ found->second.heard, address });
        waitingAddressOf[id] = address;
        return;
    }
    if ((int) waiting.size() >= rules.waitingAddresses)
        vforgetWaiting (waitingByHeard.begin()->second);
    waiting[address] = { id, now };
    waitingAddressOf[id] = address;
    waitingByHeard.insert ({ now, address });
    waitingByHeld.insert ({ held.VgetCount (address), address });
}

void VIdentityAdmission::vforgetWaiting (uint32_t address)
{
    // The address is passed by value on purpose: callers hand over a value stored in
    // `waitingByHeard` or `waitingAddressOf`, whose entry is erased here while the address is
    // still in use.
    const auto found = waiting.find (address);
    if (found == waiting.end())
        return;
    waitingByHeard.erase ({ found->second.heard, address });
    waitingByHeld.erase ({ held.VgetCount (address), address });
    waitingAddressOf.erase (found->second.id);
    waiting.erase (found);
}

void VIdentityAdmission::vexpireWaiting (int64_t now)
{
    // With `quietMs` 15000 a note is kept at an age of 30000 ms and forgotten at 30001.
    while (! waitingByHeard.empty() && now - waitingByHeard.begin()->first > vwaitingMs())
        vforgetWaiting (waitingByHeard.begin()->second);
}

std::optional<uint64_t> VIdentityAdmission::vfindBusiestHolder (uint32_t address) const
{
    if (! rules.newAddressDisplaces || address == 0 || held.VgetCount (address) != 0)
        return std::nullopt;
    uint32_t busiest = 0;
    int most = 0;
    // An address with a single place keeps it, so making room for one new address never leaves
    // another with nothing.
    if (! VgetBusiestAddress (busiest, most) || most < 2 || (busiest == 0 && rules.unknownNeverBusiest))
        return std::nullopt;
    const auto own = byAddress.find (busiest);
    if (own == byAddress.end() || own->second.empty())
        return std::nullopt;
    return own->second.begin()->second;
}

std::optional<uint64_t> VIdentityAdmission::vfindQuietHolder (const uint32_t* onlyAddress, int64_t now)
{
    std::optional<uint64_t> found;
    // Exempt holders are gathered and dropped after the walk, since `vdrop` changes the very sets
    // and tally being walked.
    std::vector<uint64_t> leaving;
    // The address's holders in the order they were last heard: past the first one
    // still heard, none is quiet.
    const auto look = [&] (uint32_t address)
    {
        const auto own = byAddress.find (address);
        if (own == byAddress.end())
            return false;
        for (const auto& [heard, id] : own->second)
        {
            if (! visQuiet (heard, now))
                return false;
            if (visExempt (id))
            {
                leaving.push_back (id);
                continue;
            }
            found = id;
            return true;
        }
        return false;
    };

    if (onlyAddress != nullptr)
        look (*onlyAddress);
    else
    {
        // The walk goes on while the visitor returns true, that is, past address 0 when it is to
        // come last and past each address without a quiet holder to give up.
        held.VvisitFromBusiest ([&] (uint32_t address, int)
                                { return (address == 0 && rules.unknownNeverBusiest) || ! look (address); });
        if (! found && rules.unknownNeverBusiest)
            look (0);
    }

    for (const auto id : leaving)
        vdrop (id);
    return found;
}
