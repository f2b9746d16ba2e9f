#include "devices/frame/VAddressAnchors.h"

void VAddressAnchors::VsetFirst (uint64_t id, uint32_t address, bool answered, int64_t now)
{
    if (address == 0 || records.count (id) != 0)
        return;
    auto& record = records[id];
    record.anchor = address;
    record.tried = answered;
    record.answeredAt = answered ? now : 0;
}

bool VAddressAnchors::VsetByUser (uint64_t id, uint32_t address)
{
    if (address == 0)
        return records.erase (id) != 0;
    auto& record = records[id];
    if (record.anchor == address)
        return false;
    // Nothing is known yet of the new address: whatever names it is asked, and the
    // device goes there when it answers, its answer the entry's.
    // The old anchor's answers still count: once the new one answers, what answers at
    // the old one is a conflict.
    const auto old = record;
    record = {};
    record.anchor = address;
    record.tried = true;
    record.serial = old.serial;
    record.userChose = address;
    if (old.anchor != 0 && old.answeredAt != 0)
        record.other = { old.anchor, old.answeredAt, old.anchorSerial };
    return true;
}

bool VAddressAnchors::Vexpire (uint64_t id, int64_t now)
{
    const auto found = records.find (id);
    return found != records.end() && vexpire (found->second, now);
}

bool VAddressAnchors::VisAnswering (uint64_t id, int64_t now) const
{
    const auto found = records.find (id);
    return found != records.end() && vanswers (found->second, now);
}

uint32_t VAddressAnchors::VgetAnchor (uint64_t id) const
{
    const auto found = records.find (id);
    return found != records.end() ? found->second.anchor : 0;
}

uint32_t VAddressAnchors::VgetConflict (uint64_t id) const
{
    const auto found = records.find (id);
    return found != records.end() ? found->second.conflict.other : 0;
}

void VAddressAnchors::VsetSerial (uint64_t id, const std::string& serial)
{
    const auto found = records.find (id);
    // An empty serial number says nothing: it never clears one remembered.
    if (found != records.end() && ! serial.empty())
        found->second.serial = serial;
}

bool VAddressAnchors::VmayRewriteEntry (uint64_t id, uint32_t address, const std::string& serial) const
{
    const auto found = records.find (id);
    if (found == records.end() || found->second.serial.empty() || found->second.serial == serial)
        return true;
    return address != 0 && address == found->second.userChose;
}

VAddressAnchors::Witness VAddressAnchors::vwitness (const Record& record, const std::string& serial) noexcept
{
    // An answer whose serial number was not read witnesses nothing, for or against.
    if (record.serial.empty() || serial.empty())
        return Witness::none;
    return serial == record.serial ? Witness::same : Witness::other;
}

const VAddressAnchors::Answer* VAddressAnchors::vanswerFrom (const Record& record, uint32_t address, int64_t now) const noexcept
{
    for (const auto* answer : { &record.held, &record.other })
        if (address != 0 && answer->at == address && answer->when != 0 && now - answer->when <= rules.offlineMs)
            return answer;
    return nullptr;
}

uint32_t VAddressAnchors::vunitAt (const Record& record, const Answer& answer, const Heard& heard) const noexcept
{
    // Only one answer carries the remembered serial number and the other another one:
    // the first is the unit's.
    const auto other = answer.at;
    const auto atAnchor = vwitness (record, record.anchorSerial), elsewhere = vwitness (record, answer.serial);
    if (atAnchor == Witness::same && elsewhere == Witness::other)
        return record.anchor;
    if (elsewhere == Witness::same && atAnchor == Witness::other)
        return other;
    // The serial number tells nothing (a copy carries it too): the address the user
    // gave the device holds it; else the address where the device is held, its
    // connection there answering, keeps it, so that nothing moves back and forth
    // between two answers the network cannot tell apart; else its anchor does (after a
    // start, or where the device's connection is lost).
    if (record.userChose == record.anchor)
        return record.anchor;
    const bool held = heard.deviceAt == other && heard.answeringAt == other;
    return held ? other : record.anchor;
}

//==============================================================================
// The transitions

void VAddressAnchors::vbeginAsk (Record& record, uint32_t about, int64_t now) const noexcept
{
    // The request of this interval holds for the next address that names the ID: the
    // anchor is not asked again before the interval, that address waits for the same
    // answer, and the anchor's reply (or its silence) holds for it.
    const bool askedLately = vstateOf (record) == State::asking && record.ask.at != 0 && now - record.ask.at < rules.askIntervalMs;
    if (! askedLately)
        record.ask = {};
    record.ask.about = about;
    record.away = {};
}

bool VAddressAnchors::vaskAnchor (Record& record, const Heard& heard, Verdict& verdict) const noexcept
{
    // Once an interval at most, however many addresses take turns naming the ID; on a
    // new connection and over the device's connection held there, at once.
    if (record.lastAskedAt != 0 && heard.now - record.lastAskedAt < rules.askIntervalMs)
        return false;
    record.lastAskedAt = heard.now;
    verdict.askAt = record.anchor;
    verdict.askHeld = heard.answeringAt != 0 && heard.answeringAt == record.anchor;
    if (vstateOf (record) == State::asking)
        record.ask = { record.ask.about, heard.now, false, verdict.askHeld ? heard.now : 0, false };
    return true;
}

bool VAddressAnchors::vsilence (Record& record, bool asked) noexcept
{
    const bool changed = asked || record.conflict.other != 0;
    record.answeredAt = 0;
    record.silencedByAsk = asked;
    record.ask.heldAt = 0;
    vendConflict (record);
    return changed;
}

void VAddressAnchors::vendAsk (Record& record) noexcept
{
    record.ask = {};
}

void VAddressAnchors::vsetConflict (Record& record, uint32_t address, int64_t now, Verdict& verdict) const
{
    verdict.changed = verdict.changed || record.conflict.other != address;
    record.conflict = { address, now };
    record.ask = {};
    record.away = {};
    verdict.conflict = true;
}

void VAddressAnchors::vendConflict (Record& record) noexcept
{
    record.conflict = {};
}

void VAddressAnchors::vmoveTo (Record& record, Answer unit, int64_t now, Verdict& verdict) const
{
    const auto old = record.anchor;
    const auto oldSerial = record.anchorSerial;
    record.anchor = unit.at;
    record.answeredAt = unit.when;
    record.anchorSerial = unit.serial;
    record.other = { old, now, oldSerial };
    record.held = {};
    vsetConflict (record, old, now, verdict);
}

void VAddressAnchors::vresolve (Record& record, uint32_t other, const Heard& heard, Verdict& verdict) const
{
    // The unit keeps the device; the other address is the conflict's.
    if (vunitAt (record, record.other, heard) == other)
    {
        vmoveTo (record, record.other, heard.now, verdict);
        verdict.refused = true;
        return;
    }
    vsetConflict (record, other, heard.now, verdict);
    if (heard.deviceAt == other)
        verdict.dropAt = other;
}

//==============================================================================
// What time does, and what the heard thing says

bool VAddressAnchors::vexpire (Record& record, int64_t now) const noexcept
{
    if (record.conflict.other == 0 || now - record.conflict.namedAt <= rules.offlineMs)
        return false;
    vendConflict (record);
    return true;
}

bool VAddressAnchors::vage (Record& record, const Heard& heard, Verdict& verdict) const
{
    const auto now = heard.now;
    verdict.changed = vexpire (record, now) || verdict.changed;
    if (vstateOf (record) != State::asking || record.ask.at == 0 || record.ask.replied)
        return false;
    // What names the ID says whether the device's connection at the anchor is still
    // held and answering: once it is not (it failed, or went), its keep-alive will not
    // be answered, and the request on a new connection decides alone.
    auto& ask = record.ask;
    const bool holdLost = ask.heldAt != 0 && heard.named != 0 && heard.what != Heard::What::keptAlive
                          && heard.answeringAt != record.anchor;
    // Asked on a new connection and over its held one at once, the anchor answered on
    // neither within the bound (or the first failed and the second can no longer
    // answer): it is silent.
    const bool silenced = ask.heldAt != 0 && ((holdLost && ask.failed) || now - ask.heldAt >= rules.askBoundMs);
    if (holdLost)
        ask.heldAt = 0;
    if (silenced)
        verdict.changed = vsilence (record, true) || verdict.changed;
    // An ask whose anchor was asked an offline time ago and never answered is over.
    if (now - record.ask.at > rules.offlineMs)
        vendAsk (record);
    return silenced;
}

void VAddressAnchors::vanchorHeard (Record& record, int64_t now) noexcept
{
    record.answeredAt = now;
    record.tried = true;
    record.silencedByAsk = false;
    record.away = {};
}

void VAddressAnchors::vnote (Record& record, const Heard& heard, Verdict& verdict) const
{
    using What = Heard::What;
    const auto now = heard.now;
    const bool answered = heard.what == What::answered;
    const bool answerAtAnchor = answered && heard.named == record.anchor;
    if (answerAtAnchor)
    {
        // An answer over TCP from the anchor: the reply an ask waits for. A serial
        // number read at the address the user gave the device is its witness: the
        // user may have moved it to another unit.
        vanchorHeard (record, now);
        if (! heard.serial.empty())
            record.anchorSerial = heard.serial;
        if ((record.userChose == record.anchor || record.serialFromAnchor) && ! heard.serial.empty())
        {
            record.serial = heard.serial;
            record.serialFromAnchor = false;
        }
        if (vstateOf (record) == State::asking)
            record.ask.replied = true;
    }
    else if (answered && heard.named != 0)
    {
        // Where the device is (held there, or not yet), an answer whose serial number
        // was not read keeps the one that address gave.
        if (heard.named == record.held.at || heard.named == heard.deviceAt)
            record.held = { heard.named, now, heard.serial.empty() && heard.named == record.held.at ? record.held.serial : heard.serial };
        record.other = { heard.named, now, heard.serial };
    }
    // Where the device is held away from its anchor, answering: a third address's
    // answer is never weighed in its place.
    if (heard.answeringAt != 0 && heard.answeringAt != record.anchor && heard.answeringAt == heard.deviceAt)
    {
        if (record.held.at != heard.answeringAt)
            record.held = { heard.answeringAt, now, record.other.at == heard.answeringAt ? record.other.serial : std::string() };
        else
            record.held.when = now;
    }
    const bool liveAtAnchor = heard.answeringAt != 0 && heard.answeringAt == record.anchor;
    const bool anchorsDatagram = heard.what == What::announced && heard.named == record.anchor && heard.sender == record.anchor;
    if (heard.what == What::keptAlive && liveAtAnchor && vawaitsHeld (record, now))
    {
        // The keep-alive that went over the held connection with the request, answered
        // within the bound: the anchor's answer, whatever became of the request.
        vanchorHeard (record, now);
        record.ask.replied = true;
    }
    else if (! answerAtAnchor && (liveAtAnchor || anchorsDatagram))
    {
        // A keep-alive or a datagram of the anchor's: it answers, but never for an ask
        // whose request it has not answered yet.
        if (! vawaitsAnchor (record, now))
            vanchorHeard (record, now);
    }
    else if (heard.answeringAt != 0 && heard.answeringAt == record.other.at)
    {
        // The device's connection away from its anchor answers: so does that address.
        record.other.when = now;
    }
    vcountAbsence (record, heard, verdict);
}

void VAddressAnchors::vcountAbsence (Record& record, const Heard& heard, Verdict& verdict) const
{
    // The device answers elsewhere while its anchor is silent: after the long absence,
    // there is its anchor. A conflict's other address never becomes it this way.
    if (vanswers (record, heard.now))
        return;
    const bool answered = heard.what == Heard::What::answered;
    const uint32_t answering = answered && heard.named != record.anchor ? heard.named
                               : heard.answeringAt != record.anchor    ? heard.answeringAt
                                                                       : 0;
    if (answering == 0 || answering == record.conflict.other)
        return;
    if (record.away.at != answering)
    {
        // An ask the silent anchor left open, or a conflict it no longer holds, ends.
        if (record.conflict.other != 0)
            verdict.changed = true;
        record.ask = {};
        record.conflict = {};
        record.away = { answering, heard.now };
        return;
    }
    if (heard.now - record.away.since < rules.longAbsenceMs)
        return;
    // The serial number the new anchor's next answer carries is the witness from now
    // on (until then none witnesses anything).
    record = {};
    record.anchor = answering;
    record.answeredAt = heard.now;
    record.tried = true;
    record.serialFromAnchor = true;
    verdict.anchorMoved = verdict.changed = true;
}

//==============================================================================
// What it names

VAddressAnchors::Verdict VAddressAnchors::Vheard (const Heard& heard)
{
    const auto found = records.find (heard.id);
    if (found == records.end())
        return {};
    auto& record = found->second;
    Verdict verdict;
    const bool silenced = vage (record, heard, verdict);
    vnote (record, heard, verdict);
    // The device's connections at a silent anchor say nothing of it any more.
    if (silenced && ! vanswers (record, heard.now))
        verdict.dropAt = record.anchor;
    if (heard.named == 0)
        return verdict;
    if (heard.named == record.anchor)
        return vheardAnchor (record, heard, verdict);
    if (heard.named == record.conflict.other)
        return vheardConflict (record, heard, verdict);
    return vanswers (record, heard.now) ? vask (record, heard, verdict) : vsilentAnchor (record, heard, verdict);
}

VAddressAnchors::Verdict VAddressAnchors::vheardAnchor (Record& record, const Heard& heard, Verdict verdict) const
{
    const bool answered = heard.what == Heard::What::answered;
    const bool elsewhere = heard.deviceAt != 0 && heard.deviceAt != record.anchor;
    // The device elsewhere comes back: what names its anchor is asked, the anchor's
    // answer takes it there, and the address it leaves keeps nothing of it. Unless the
    // unit answers where the device is (its serial number says so, or says nothing
    // while the device is held there): then the unit keeps the device and its address
    // is the anchor, the old one the conflict's, whatever a third address answered.
    if (answered && elsewhere)
        if (const auto* there = vanswerFrom (record, heard.deviceAt, heard.now))
            if (vunitAt (record, *there, heard) == heard.deviceAt)
            {
                vmoveTo (record, *there, heard.now, verdict);
                verdict.refused = true;
                return verdict;
            }
    // The anchor replied to the ask, and the other address has answered too.
    if (answered && vstateOf (record) == State::asking && record.ask.replied && vanswersElsewhere (record, record.ask.about, heard.now))
    {
        vresolve (record, record.ask.about, heard, verdict);
        return verdict;
    }
    if (! elsewhere)
        return verdict;
    if (answered)
        verdict.dropAt = heard.deviceAt;
    else if (heard.what == Heard::What::announced)
    {
        verdict.askNow = true;
    }
    return verdict;
}

VAddressAnchors::Verdict VAddressAnchors::vheardConflict (Record& record, const Heard& heard, Verdict verdict) const
{
    // Refused while the anchor answers; a conflict whose anchor has been silent for
    // the offline time gives way: the other address is taken as with any silent anchor.
    if (vanswers (record, heard.now))
    {
        if (heard.what != Heard::What::asked)
            record.conflict.namedAt = heard.now;
        verdict.refused = verdict.conflict = true;
        return verdict;
    }
    vendConflict (record);
    verdict.changed = true;
    return vsilentAnchor (record, heard, verdict);
}

VAddressAnchors::Verdict VAddressAnchors::vask (Record& record, const Heard& heard, Verdict verdict) const
{
    // The anchor answers only by the time since it was last heard: it is asked, and
    // the other address waits for its answer.
    const auto now = heard.now;
    const bool answered = heard.what == Heard::What::answered;
    if (vstateOf (record) != State::asking || record.ask.about != heard.named)
        vbeginAsk (record, heard.named, now);
    if (! record.ask.replied)
    {
        verdict.refused = true;
        // Only an announcement's handler asks (an answer's cannot): the next
        // announcement of the other address asks the anchor.
        if (heard.what == Heard::What::announced)
            vaskAnchor (record, heard, verdict);
        return verdict;
    }
    // The anchor replied: the other address is asked as any address is, and once it
    // has answered too, it is a conflict; the unit (`vunitAt`) keeps the device.
    if (! vanswersElsewhere (record, heard.named, now))
    {
        verdict.contest = true;
        return verdict;
    }
    if (vunitAt (record, record.other, heard) == heard.named)
    {
        vmoveTo (record, { heard.named, now, record.other.serial }, now, verdict);
        // Its answer is taken (an announcement asks it): the device goes there.
        if (heard.deviceAt != 0 && heard.deviceAt != heard.named && answered)
            verdict.dropAt = heard.deviceAt;
        verdict.askNow = ! answered && heard.deviceAt != heard.named;
        return verdict;
    }
    verdict.refused = true;
    vsetConflict (record, heard.named, now, verdict);
    if (heard.deviceAt == heard.named)
    {
        verdict.dropAt = heard.named;
        verdict.askAt = record.anchor;
    }
    return verdict;
}

VAddressAnchors::Verdict VAddressAnchors::vsilentAnchor (Record& record, const Heard& heard, Verdict verdict) const
{
    // The ask about the address named ends, unless the anchor fell silent to it: then
    // it stays open until the device has moved or the offline time has passed, so
    // that a late keep-alive of the connection left there makes nothing answer.
    if (vstateOf (record) == State::asking && record.ask.about == heard.named && ! record.silencedByAsk)
        vendAsk (record);
    if (rules.asksAnchorFirst && ! record.tried && heard.what == Heard::What::announced)
    {
        if (record.askedFirstAt == 0)
            record.askedFirstAt = heard.now;
        // Asked once; a request that cannot be made (or never ends) holds the other
        // address back for the offline time at most.
        if (heard.now - record.askedFirstAt <= rules.offlineMs)
        {
            verdict.refused = true;
            vaskAnchor (record, heard, verdict);
            return verdict;
        }
        record.tried = true;
    }
    if (heard.what != Heard::What::answered || heard.deviceAt == 0 || heard.deviceAt == heard.named)
        return verdict;
    // The device is held where its connection answers: an answer from any other
    // address, late or not, moves nothing, unless only that answer carries the
    // remembered serial number.
    if (heard.answeringAt == heard.deviceAt)
    {
        const auto* there = vanswerFrom (record, heard.deviceAt, heard.now);
        const bool witnessed = vwitness (record, heard.serial) == Witness::same && there != nullptr
                               && vwitness (record, there->serial) == Witness::other;
        if (! witnessed)
        {
            verdict.refused = true;
            return verdict;
        }
    }
    // The anchor is silent: the answer moves the device, and the address it leaves
    // loses its connections. The user's choice held it only while it was there.
    verdict.dropAt = heard.deviceAt;
    record.userChose = 0;
    return verdict;
}

//==============================================================================
// The answer that did not come

bool VAddressAnchors::VnoAnswer (uint64_t id, uint32_t address, bool another, int64_t now, bool* changed)
{
    const auto found = records.find (id);
    if (found == records.end() || address == 0 || found->second.anchor != address)
        return false;
    auto& record = found->second;
    record.tried = true;
    // Another ID answers at the anchor: whatever the device's connection there says,
    // it is not the device that answers. An anchor asked about another address that
    // does not answer is silent (once its held connection, asked at once, has not
    // answered either within the bound): the other address may take the device. The
    // ask stays open until that address is named again, so that no keep-alive of an
    // older connection makes the anchor answer meanwhile.
    const bool asked = vstateOf (record) == State::asking && record.ask.at != 0 && ! record.ask.replied;
    if (asked && ! another && vawaitsHeld (record, now))
    {
        record.ask.failed = true;
        return true;
    }
    if (another || asked)
    {
        const bool silenced = vsilence (record, asked);
        if (changed != nullptr)
            *changed = silenced;
    }
    return true;
}
