#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

/**
    The places of a bounded piece of work (what runs, what waits for a place), shared
    by the address the work is for and by the sender that asked for it, so that no
    address and no sender keeps the others out: one that holds nothing finds a place
    even when every waiting place is taken.

    - At most a given number run for one address and for one sender (`VhasRoom`).
    - When every waiting place is taken (`VchooseDisplaced`), the sender's share is
      looked at first: work of a sender that has nothing running or waiting takes the
      place of the newest waiting work of the sender that holds the most (more than
      one). Then the address's: work of an address that holds nothing takes the place
      of the newest waiting work of the address that holds the most (more than one).
      Otherwise it takes the place of the newest of the work that ranks below its own
      (the lowest rank first), if any; in a rank whose work stands in an order of its
      own (`Holder::standing`, the lower first), of the work of its own rank that stands
      last, when that stands after it. Neither of these takes the place of work whose
      sender holds less than the newcomer's, so that one sender inventing addresses
      trades places only with itself.

    Sender 0 (unknown) counts as one sender. The owner keeps the waiting work in
    queues of its own, one per rank (the first the highest), and holds its own lock
    around every call. Not locked.
*/
class VPlaceShares
{
public:
    /** What one address, or one sender, holds. */
    struct Share
    {
        int inFlight = 0;
        int waiting = 0;
        int held() const noexcept { return inFlight + waiting; }
    };

    /** The waiting work to give its place up: its queue (the rank) and index there. */
    struct Place
    {
        size_t queue = 0;
        size_t index = 0;
        bool displaces = false;
    };

    /** What the shares need of one waiting item. */
    struct Holder
    {
        const juce::String* address = nullptr;
        uint32_t sender = 0;
        juce::int64 order = 0;   ///< when it came: the newest the highest
        /** Its place in its rank's own order, the lower first (a queue kept in that
            order, then by `order`). */
        uint64_t standing = 0;
    };

    /** Work of the address and sender starts running, ends, starts waiting or leaves
        its waiting place (the changes given as counts). */
    void Vchange (const juce::String& address, uint32_t sender, int inFlightChange, int waitingChange);
    /** Whether work of the address and sender may start now as far as their shares go. */
    bool VhasRoom (const juce::String& address, uint32_t sender, int perAddress, int perSender) const;
    int VheldBySender (uint32_t sender) const;
    /** What the address holds (none: a zero share). */
    Share VgetShare (const juce::String& address) const;
    /** Every waiting place is given up at once (a stop): what runs stays counted. */
    void VforgetWaiting();

    /**
        The place a newcomer of `address` and `sender` takes while every waiting place
        is taken, as the class comment says; `queues` are the owner's waiting queues, the
        first the highest rank, `own` the newcomer's rank and `mayDisplace` the ranks
        (`queues`' indices) whose work the shares may displace at all; `holder` reads
        one waiting item; `standing`, when given: the newcomer's place in the order of
        its own rank's queue (kept in that order). None: `displaces` false.
    */
    template <typename Item, typename ReadHolder>
    Place VchooseDisplaced (const std::vector<const std::deque<Item>*>& queues, size_t own,
                            const std::vector<size_t>& mayDisplace, const juce::String& address, uint32_t sender,
                            ReadHolder&& holder, std::optional<uint64_t> standing = std::nullopt) const
    {
        Place place;
        const int senderHeld = VheldBySender (sender);
        const auto senderHoldsNoLess = [this, senderHeld] (const Holder& h) { return VheldBySender (h.sender) >= senderHeld; };

        // The sender's share first: no sender, whatever addresses it names, keeps the others out.
        if (senderHeld == 0 && crowdedSenders > 0)
        {
            const uint32_t* most = nullptr;
            int held = 1;
            for (auto& [other, share] : senderShares)
                if (share.waiting > 0 && share.held() > held)
                {
                    most = &other;
                    held = share.held();
                }
            juce::int64 newest = -1;
            if (most != nullptr)
                for (const auto q : mayDisplace)
                    for (size_t i = queues[q]->size(); i-- > 0;)
                    {
                        const auto h = holder ((*queues[q])[i]);
                        if (h.order > newest && h.sender == *most)
                        {
                            newest = h.order;
                            place = { q, i, true };
                            break;   // the rest of this queue came earlier
                        }
                    }
            if (place.displaces)
                return place;
        }

        // Then the address's, among the waiting work of senders holding at least as
        // much as this one's.
        if (crowdedAddresses > 0 && shares.find (address) == shares.end())
        {
            int most = 1;
            juce::int64 newest = -1;
            for (const auto q : mayDisplace)
                for (size_t i = 0; i < queues[q]->size(); ++i)
                {
                    const auto h = holder ((*queues[q])[i]);
                    const auto share = shares.find (*h.address);
                    const int held = share != shares.end() ? share->second.held() : 0;
                    if ((held > most || (held == most && most > 1 && h.order > newest)) && senderHoldsNoLess (h))
                    {
                        most = held;
                        newest = h.order;
                        place = { q, i, true };
                    }
                }
            if (place.displaces)
                return place;
        }

        // Work of a higher rank takes the place of the newest of the lowest rank below it.
        for (size_t q = queues.size(); q-- > own + 1;)
            for (size_t i = queues[q]->size(); i-- > 0;)
                if (senderHoldsNoLess (holder ((*queues[q])[i])))
                    return { q, i, true };
        // Then, in an ordered rank, of the work that stands last, after it.
        if (standing && own < queues.size())
            for (size_t i = queues[own]->size(); i-- > 0;)
            {
                const auto h = holder ((*queues[own])[i]);
                if (h.standing <= *standing)
                    break;
                if (senderHoldsNoLess (h))
                    return { own, i, true };
            }
        return {};
    }

private:
    std::map<juce::String, Share> shares;   ///< by address: those that hold a place
    std::map<uint32_t, Share> senderShares; ///< by sender: those that hold a place
    /** Addresses holding more than one place with work waiting: only these can give a
        waiting place up to an address that holds nothing. */
    int crowdedAddresses = 0;
    /** Senders crowded so: a flood of lone senders, each holding one place, walks no list of them. */
    int crowdedSenders = 0;
};
