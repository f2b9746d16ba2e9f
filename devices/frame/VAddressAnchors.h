#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

/**
    Where each confirmed device of one family belongs, and the conflicts of an ID
    answered at two addresses. Without a secret nothing on the network tells a unit
    from an impostor that announces its ID, so the address the device was confirmed or
    remembered at, or the one the user gave it, is its anchor:

    - the anchor counts as answering by the time since it was last heard: the ID was
      heard from it within the family's offline time (an answer over TCP, a keep-alive
      on the device's connection there, or a datagram from the anchor's address naming
      it). A keep-alive on an older connection says nothing of now: what names the ID
      at another address has the anchor asked (`Verdict::askAt`, at most once an `askIntervalMs`) while that
      address waits; only an answer to that request counts for the anchor. When the
      anchor answers for the ID and the other address has answered too, it is a
      conflict; when it does not (refused, silent, another ID there: `VnoAnswer`), any
      conflict of the ID ends and the other address moves the device as a silent
      anchor lets it, the address it leaves losing the device's connections;
    - a conflict lasts while announcements name its other address, and ends when none
      has for the offline time; one whose anchor has been silent for the offline time
      gives way as above;
    - the serial number the entry held when the ID was last confirmed witnesses which
      answer is the unit (an empty one witnesses nothing): when two addresses answer and
      only one carries it, that one holds the device, whichever is the anchor, and the
      other is the conflict's (the anchor moves to the witness);
    - while the anchor is silent, another address moves the device as before, except
      that a device remembered from an earlier run (`asksAnchorFirst`) has its anchor
      asked first, once (`VnoAnswer` says that it was);
    - what names the anchor while the device is elsewhere is asked at once, and an
      answer from the anchor brings the device back: the address it leaves loses the
      device's connections (`Verdict::dropAt`);
    - the anchor moves to where the device has answered, with the anchor silent, for
      `longAbsenceMs`; the user moves it: to a setup dialog's new address once the unit
      took it, or at once to the other address of a conflict the user chose.

    Owns only one record per anchored ID (its owner forgets an ID whose device went).
    Not locked: its owner serialises the calls. Times are the owner's monotonic clock
    in milliseconds; addresses are IPv4 with the first octet high, 0 for none.
*/
class VAddressAnchors
{
public:
    struct Rules
    {
        /** The family's offline time: the anchor heard within it answers, and a
            conflict whose other address was named within it lasts. */
        int64_t offlineMs = 14000;
        /** At a new address this long, answering there with the anchor silent: the
            device's anchor moves there. */
        int64_t longAbsenceMs = 3600000;
        /** A remembered anchor is asked once before another address is. */
        bool asksAnchorFirst = false;
        /** The anchor is asked about another address at most once this often. */
        int64_t askIntervalMs = 10000;
    };

    /** One thing heard of an anchored ID. */
    struct Heard
    {
        enum class What
        {
            announced,  ///< a datagram (heartbeat, record) naming `named`, from `sender`
            answered,   ///< an answer over TCP from `named`
            asked       ///< a request about to go to `named`
        };
        What what = What::announced;
        uint64_t id = 0;
        uint32_t named = 0;
        uint32_t sender = 0;
        /** Where the device's connection is held with its keep-alives answered (0: none). */
        uint32_t answeringAt = 0;
        /** The address the device is at now (its proxy's). */
        uint32_t deviceAt = 0;
        int64_t now = 0;
        /** An answer's serial number (empty: none read). */
        std::string serial;
    };

    struct Verdict
    {
        /** Refused: not asked, not taken, nothing moved. */
        bool refused = false;
        /** Ask this address now instead (the remembered anchor, asked first). */
        uint32_t askAt = 0;
        /** The anchor is named while the device is elsewhere: ask it now. */
        bool askNow = false;
        /** The device's connections at this address go (it left it, or that address
            is in conflict with its anchor). */
        uint32_t dropAt = 0;
        /** The refusal is the conflict's (its line names both addresses). */
        bool conflict = false;
        /** The anchor moved to `named` after the long absence (a line). */
        bool anchorMoved = false;
        /** The anchor or the conflict changed: what shows them follows. */
        bool changed = false;
        /** The anchor answered the request another address made: that address is
            asked, and its answer heard, as any address's, whatever holds the device. */
        bool contest = false;
    };

    void VsetRules (const Rules& newRules) noexcept     { rules = newRules; }
    const Rules& VgetRules() const noexcept             { return rules; }

    /** The ID's anchor is `address`: it answered there now (`tried`), or it is
        remembered there and was not heard in this run yet. Nothing when the ID has an
        anchor already, or `address` is 0. */
    void VsetFirst (uint64_t id, uint32_t address, bool answered, int64_t now);
    /** The serial number the ID's entry holds as it is confirmed (kept with its anchor;
        nothing for an ID without one). */
    void VsetSerial (uint64_t id, const std::string& serial);
    /** Whether an answer from `address` carrying `serial` may write the entry's serial
        number and name: not when the ID remembers another serial number, unless the
        user chose that address. */
    bool VmayRewriteEntry (uint64_t id, uint32_t address, const std::string& serial) const;
    /** The user's choice: the anchor is `address` from now on (0: none, the next
        confirmation sets it), its conflict ended; true when anything changed. */
    bool VsetByUser (uint64_t id, uint32_t address);
    /** What the owner does with something heard of the ID (nothing for an ID without
        an anchor). */
    Verdict Vheard (const Heard& heard);
    /** A request to `address` for the ID got no answer, or the answer of another ID
        (`another`: the anchor is someone else's now, and counts as silent); an anchor
        asked about another address that does not answer is silent from now on, and
        any conflict of the ID ends (`changed`: it was so asked). True when `address` is the ID's anchor. */
    bool VnoAnswer (uint64_t id, uint32_t address, bool another, bool* changed = nullptr);
    /** Ends the ID's conflict when its other address was not named for the offline
        time; true when it ended. */
    bool Vexpire (uint64_t id, int64_t now);
    /** Whether the ID's anchor answers now. */
    bool VisAnswering (uint64_t id, int64_t now) const;

    uint32_t VgetAnchor (uint64_t id) const;
    /** The other address of the ID's conflict, 0 when none. */
    uint32_t VgetConflict (uint64_t id) const;
    int VgetCount() const noexcept                      { return (int) records.size(); }

    void Vforget (uint64_t id)                          { records.erase (id); }
    void Vclear()                                       { records.clear(); }

private:
    struct Record
    {
        uint32_t anchor = 0;
        int64_t answeredAt = 0;         ///< the anchor was last heard answering (0: not in this run)
        bool tried = false;             ///< the anchor was asked, or heard, in this run
        int64_t askedFirstAt = 0;       ///< when another address first waited for it to be asked
        uint32_t conflict = 0;          ///< the other address of a conflict
        int64_t conflictNamedAt = 0;
        uint32_t awayAt = 0;            ///< the address the device has answered at, the anchor silent
        int64_t awaySince = 0;
        // Another address named the ID while the anchor answered only by time.
        uint32_t contender = 0;
        int64_t anchorAskedAt = 0;      ///< the anchor was asked about it (0: not yet)
        /** The anchor was last asked about any address: once an interval at most,
            however many addresses take turns naming the ID. */
        int64_t anchorLastAskedAt = 0;
        bool anchorReplied = false;     ///< the anchor answered for the ID since
        bool anchorWitnessed = true;    ///< the anchor's last answer carried the remembered serial number
        // The last answer from an address other than the anchor, and whether it carried
        // the remembered serial number.
        uint32_t otherAnswerAt = 0;
        int64_t otherAnsweredAt = 0;
        bool otherWitnessed = false;
        std::string serial;             ///< remembered when last confirmed (empty: witnesses nothing)
        uint32_t userChose = 0;         ///< the address the user gave the device
    };

    enum class Witness { none, same, other };
    Witness vwitness (const Record& record, const Heard& heard) const;
    /** The anchor was asked about another address and has not answered yet. */
    bool vawaitsAnchor (const Record& record, int64_t now) const noexcept;
    /** The other address answered for the ID within the offline time. */
    bool vanswersElsewhere (const Record& record, uint32_t address, int64_t now) const noexcept
    {
        return record.otherAnswerAt == address && record.otherAnsweredAt != 0 && now - record.otherAnsweredAt <= rules.offlineMs;
    }
    /** Ends a contest. */
    static void vendContest (Record& record) noexcept;
    /** `address` is the conflict's other address from now on. */
    void vsetConflict (Record& record, uint32_t address, int64_t now, Verdict& verdict) const;
    /** The answer at `address` carried the remembered serial number and the anchor's
        did not: the unit is there, which becomes the anchor, the old one the conflict's. */
    void vtakeWitness (Record& record, uint32_t address, int64_t now, Verdict& verdict) const;

    bool vanswers (const Record& record, int64_t now) const noexcept
    {
        return record.answeredAt != 0 && now - record.answeredAt <= rules.offlineMs;
    }
    bool vexpire (Record& record, int64_t now) const noexcept;

    Rules rules;
    std::unordered_map<uint64_t, Record> records;
};
