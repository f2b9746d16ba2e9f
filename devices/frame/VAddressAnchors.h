#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

/**
    Where each confirmed device of one family belongs, and the conflicts of an ID
    answered at two addresses. Without a secret nothing on the network tells a unit
    from an impostor that announces its ID, so the address the device was confirmed or
    remembered at, or the one the user gave it, is its anchor.

    The anchor counts as answering by the time since it was last heard: the ID was
    heard from it within the family's offline time (an answer over TCP, a keep-alive
    on the device's connection there, or a datagram from the anchor's address naming
    it). Each anchored ID is in one of four states, read from what its record holds
    (an open ask, a followed address, a conflict's address), and what is heard of it
    is judged by that state (`Vheard`, `VnoAnswer`):

    - settled: nothing is asked of the anchor and nothing is in conflict. What names
      the ID at another address while the anchor answers has the anchor asked
      (asking); while the anchor is silent, an answer from another address moves the
      device there, the address it leaves losing the device's connections
      (`Verdict::dropAt`), except that a device remembered from an earlier run
      (`asksAnchorFirst`) has its anchor asked first, once (`VnoAnswer` says that it
      was; the other address waits the offline time at most), and that a device held
      where its connection answers is moved by no answer from another address, late
      or not, unless only that answer carries the remembered serial number (it is
      refused).
    - asking: another address named the ID while the anchor answered only by time.
      The anchor is asked about it (`Verdict::askAt`) and, where the device's
      connection is held there with its keep-alives answered, over that connection too
      (`Verdict::askHeld`), at once: both together at most once an `askIntervalMs`
      however many addresses take turns naming the ID, while that address waits. Its
      reply is an answer over TCP from it, or a keep-alive answered on the held
      connection within `askBoundMs` of the ask (`Heard::What::keptAlive`); never a
      keep-alive answered before, nor a datagram. The request of an interval and its
      reply hold for every address that names the ID in that interval. Once the anchor
      has replied the other address is asked as any address is (`Verdict::contest`),
      and when it has answered too the ID is in conflict. An anchor asked that does not
      answer (refused, silent, another ID there: `VnoAnswer`; where its held connection
      was asked, once that too has not answered within the bound, or has failed) is
      silent from then on: any conflict of the ID ends, the device's connections there
      go (`Verdict::dropAt`), and the other address moves the device as a silent anchor
      lets it, the unit followed there. An ask the anchor never answers ends after the
      offline time. A conflict shown when the ask began stays shown while its address
      is named.
    - conflict: the anchor and another address both answered for the ID. That address
      is refused while announcements name it and the anchor answers, and the
      device's connections there go; the conflict ends when none has named it for the
      offline time, and gives way (the other address is taken as with any silent
      anchor) once the anchor has been silent for the offline time.
    - away: the device answers at another address, its keep-alives answered there,
      while the anchor is silent. The anchor moves there once that has lasted
      `longAbsenceMs`, counted from the anchor's last answer, and the serial number
      its next answer carries is the remembered one from then on.

    In every state, what names the anchor while the device is elsewhere is asked at
    once (`Verdict::askNow`), and an answer from the anchor brings the device back
    (unless the two answers say the unit is where the device is, below): the address
    it leaves loses the device's connections.

    When the anchor and another address both answer, one of them is the unit's
    (`vunitAt`), which keeps the device and is the anchor from then on, the other
    address being the conflict's. The serial number the entry held when the ID was
    last confirmed tells which, when one answer carries it and the other another one
    (an answer with none read, or an entry without one, witnesses nothing, for or
    against). When it tells nothing (a copy of the unit's serial number), the address
    the user gave the device holds it, while the device has not been followed from it
    to another address (a copy at the user's address then takes nothing); else the address where the device is held, its
    connection there answering, keeps it (a unit followed to a new address keeps it
    there, a copy at its old address taking nothing, and nothing moves back and forth
    between two answers the network cannot tell apart; the answer weighed is that
    address's own, never a third address's that came since); else the anchor holds it
    (after a start, or where the device's connection is lost).
    The user moves the anchor: to a setup dialog's new address once the unit took it,
    or at once to the other address of a conflict the user chose (`VsetByUser`); a
    serial number read at that address is the witness from then on.

    What holds whatever is heard, in any order (the project's fuzz target of the anchors
    checks it after every step of a world of units that move or reboot, copies with
    and without serial numbers, user choices, late answers and clock steps):
    - a device held where its connection answers is never moved, nor its connections
      there dropped, by a copy elsewhere, unless that address's answers carry another
      serial number than the one remembered, or the copy's serial number differs from
      the held address's, or the user chose the copy's address;
    - without a user choice the anchor does not move twice within the offline time,
      unless the second move is to where the device is held and answers (or where the
      unit is), or between two addresses whose serial numbers differ; after a move for
      the long absence, only an address with the serial number the new anchor answered
      with next takes it back within that time;
    - each ID's anchor is asked about another address at most once an `askIntervalMs`
      (a user's choice starts afresh);
    - one record per anchored ID at most.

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
        /** The anchor is asked about another address at most once this often, on a new
            connection and over the device's connection held there together. */
        int64_t askIntervalMs = 10000;
        /** One exchange's bound: a keep-alive over the held connection answered within
            it counts as the anchor's answer to the request that went with it. */
        int64_t askBoundMs = 5000;
    };

    /** One thing heard of an anchored ID. */
    struct Heard
    {
        enum class What
        {
            announced,  ///< a datagram (heartbeat, record) naming `named`, from `sender`
            answered,   ///< an answer over TCP from `named`
            asked,      ///< a request about to go to `named`
            keptAlive   ///< the device's connection held at `answeringAt` answered its keep-alive now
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
        /** Ask this address now instead (the anchor, about the address that waits). */
        uint32_t askAt = 0;
        /** Ask it over the device's connection held there too, at once: a keep-alive on it. */
        bool askHeld = false;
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
        any conflict of the ID ends (`changed`: it was so asked), unless its held
        connection, asked with it, may still answer within `askBoundMs` (an anchor
        whose held connection was asked is silent when neither answered within it).
        True when `address` is the ID's anchor. */
    bool VnoAnswer (uint64_t id, uint32_t address, bool another, int64_t now, bool* changed = nullptr);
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
    enum class State
    {
        settled,    ///< nothing asked of the anchor, no conflict
        asking,     ///< the anchor is asked about another address, which waits
        conflict,   ///< the anchor and another address both answered
        away        ///< the device answers elsewhere while the anchor is silent
    };

    /** An answer over TCP from an address other than the anchor. */
    struct Answer
    {
        uint32_t at = 0;
        int64_t when = 0;
        std::string serial;         ///< the serial number it carried (empty: none read)
    };

    /** Asking: the anchor asked about `about` (`at` 0: not asked yet for it). */
    struct Ask
    {
        uint32_t about = 0;
        int64_t at = 0;
        bool replied = false;       ///< the anchor answered since: over TCP, or its held connection in time
        int64_t heldAt = 0;         ///< its held connection was asked too, and may answer (0: none)
        bool failed = false;        ///< the request on a new connection got no answer
    };

    /** Conflict (and asking, when the ask began in one): the other address. */
    struct Conflict
    {
        uint32_t other = 0;
        int64_t namedAt = 0;
    };

    /** Away: where the device answers with the anchor silent, and since when. */
    struct Away
    {
        uint32_t at = 0;
        int64_t since = 0;
    };

    struct Record
    {
        uint32_t anchor = 0;
        int64_t answeredAt = 0;         ///< the anchor was last heard answering (0: not in this run)
        std::string anchorSerial;       ///< the serial number the anchor last answered with (empty: none read yet)
        bool tried = false;             ///< the anchor was asked, or heard, in this run
        bool silencedByAsk = false;     ///< asked about another address, the anchor did not answer
        int64_t askedFirstAt = 0;       ///< when another address first waited for it to be asked
        /** The anchor was last asked about any address: once an interval at most,
            however many addresses take turns naming the ID. */
        int64_t lastAskedAt = 0;
        Answer other;                   ///< the last answer from another address
        /** Where the device is held away from its anchor, its keep-alives answered there,
            with the serial number of that address's last answer: kept apart from
            `other`, which a third address's answer overwrites. */
        Answer held;
        Ask ask;
        Conflict conflict;
        Away away;
        std::string serial;             ///< remembered when last confirmed (empty: witnesses nothing)
        uint32_t userChose = 0;         ///< the address the user gave the device
        bool serialFromAnchor = false;  ///< moved for the long absence: the anchor's next serial number is remembered
    };

    /** The record's state, read from what it holds, never kept beside it: asking
        while an ask is open (whatever conflict it began in), away while the device is
        followed at another address, conflict while another address is in conflict. */
    static State vstateOf (const Record& record) noexcept
    {
        return record.ask.about != 0  ? State::asking
               : record.away.at != 0  ? State::away
               : record.conflict.other != 0 ? State::conflict
                                            : State::settled;
    }

    /** What a serial number says of an answer: it carries the remembered one, another,
        or nothing (none read, or none remembered). */
    enum class Witness { none, same, other };
    static Witness vwitness (const Record& record, const std::string& serial) noexcept;
    /** Of the anchor's answer and `other`'s (an answer from another address), both
        within the offline time: where the unit is. */
    uint32_t vunitAt (const Record& record, const Answer& other, const Heard& heard) const noexcept;
    /** The answer `address` gave within the offline time, where the device is held
        or from the last other address that answered; null when none. */
    const Answer* vanswerFrom (const Record& record, uint32_t address, int64_t now) const noexcept;
    bool vanswers (const Record& record, int64_t now) const noexcept
    {
        return record.answeredAt != 0 && now - record.answeredAt <= rules.offlineMs;
    }
    /** The other address answered for the ID within the offline time. */
    bool vanswersElsewhere (const Record& record, uint32_t address, int64_t now) const noexcept
    {
        return record.other.at == address && record.other.when != 0 && now - record.other.when <= rules.offlineMs;
    }
    /** The anchor was asked about another address and has not answered yet. */
    bool vawaitsAnchor (const Record& record, int64_t now) const noexcept
    {
        return vstateOf (record) == State::asking && record.ask.at != 0 && ! record.ask.replied
               && now - record.ask.at <= rules.offlineMs;
    }
    /** ...and its held connection, asked with it, may still answer within the bound. */
    bool vawaitsHeld (const Record& record, int64_t now) const noexcept
    {
        return vawaitsAnchor (record, now) && record.ask.heldAt != 0 && now - record.ask.heldAt < rules.askBoundMs;
    }

    // What time does (a conflict not named, an ask never answered) and what the
    // heard thing says of the held connection asked; true when the anchor fell silent now.
    bool vage (Record& record, const Heard& heard, Verdict& verdict) const;
    bool vexpire (Record& record, int64_t now) const noexcept;
    // What the heard thing says of the anchor and of the other address.
    void vnote (Record& record, const Heard& heard, Verdict& verdict) const;
    static void vanchorHeard (Record& record, int64_t now) noexcept;
    void vcountAbsence (Record& record, const Heard& heard, Verdict& verdict) const;
    // What it names: the anchor, the conflict's address, or another one.
    Verdict vheardAnchor (Record& record, const Heard& heard, Verdict verdict) const;
    Verdict vheardConflict (Record& record, const Heard& heard, Verdict verdict) const;
    Verdict vask (Record& record, const Heard& heard, Verdict verdict) const;
    Verdict vsilentAnchor (Record& record, const Heard& heard, Verdict verdict) const;

    // The transitions.
    void vbeginAsk (Record& record, uint32_t about, int64_t now) const noexcept;
    /** The anchor is asked now, unless it was within the interval: true when it is. */
    bool vaskAnchor (Record& record, const Heard& heard, Verdict& verdict) const noexcept;
    /** Asked, the anchor did not answer (`asked`), or another ID answers there: it is silent. */
    static bool vsilence (Record& record, bool asked) noexcept;
    static void vendAsk (Record& record) noexcept;
    void vsetConflict (Record& record, uint32_t address, int64_t now, Verdict& verdict) const;
    static void vendConflict (Record& record) noexcept;
    /** The unit gave `unit` and the anchor's answer was not it: its address is the
        anchor, the old one the conflict's. */
    void vmoveTo (Record& record, Answer unit, int64_t now, Verdict& verdict) const;
    /** Both answered, the anchor's reply completing the ask about `other`. */
    void vresolve (Record& record, uint32_t other, const Heard& heard, Verdict& verdict) const;

    Rules rules;
    std::unordered_map<uint64_t, Record> records;
};
