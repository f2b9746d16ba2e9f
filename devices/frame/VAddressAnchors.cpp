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
    {
        record.otherAnswerAt = old.anchor;
        record.otherAnsweredAt = old.answeredAt;
        record.otherWitnessed = old.anchorWitnessed && ! old.serial.empty();
    }
    return true;
}

bool VAddressAnchors::vexpire (Record& record, int64_t now) const noexcept
{
    if (record.conflict == 0 || now - record.conflictNamedAt <= rules.offlineMs)
        return false;
    record.conflict = 0;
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
    return found != records.end() ? found->second.conflict : 0;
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

VAddressAnchors::Witness VAddressAnchors::vwitness (const Record& record, const Heard& heard) const
{
    if (heard.what != Heard::What::answered || record.serial.empty())
        return Witness::none;
    return heard.serial == record.serial ? Witness::same : Witness::other;
}

bool VAddressAnchors::vawaitsAnchor (const Record& record, int64_t now) const noexcept
{
    return record.contender != 0 && record.anchorAskedAt != 0 && ! record.anchorReplied
           && now - record.anchorAskedAt <= rules.offlineMs;
}

void VAddressAnchors::vendContest (Record& record) noexcept
{
    record.contender = 0;
    record.anchorAskedAt = 0;
    record.anchorReplied = false;
}

void VAddressAnchors::vsetConflict (Record& record, uint32_t address, int64_t now, Verdict& verdict) const
{
    verdict.changed = verdict.changed || record.conflict != address;
    record.conflict = address;
    record.conflictNamedAt = now;
    verdict.conflict = true;
    vendContest (record);
}

void VAddressAnchors::vtakeWitness (Record& record, uint32_t address, int64_t now, Verdict& verdict) const
{
    const auto old = record.anchor;
    record.anchor = address;
    record.answeredAt = record.otherAnsweredAt;
    record.anchorWitnessed = true;
    record.otherAnswerAt = old;
    record.otherAnsweredAt = now;
    record.otherWitnessed = false;
    vsetConflict (record, old, now, verdict);
    verdict.refused = true;
}

bool VAddressAnchors::VnoAnswer (uint64_t id, uint32_t address, bool another, bool* changed)
{
    const auto found = records.find (id);
    if (found == records.end() || address == 0 || found->second.anchor != address)
        return false;
    auto& record = found->second;
    record.tried = true;
    // Another ID answers at the anchor: whatever the device's connection there says,
    // it is not the device that answers. An anchor asked about another address that
    // does not answer is silent: the other address may take the device.
    const bool asked = record.contender != 0 && record.anchorAskedAt != 0 && ! record.anchorReplied;
    if (another || asked)
    {
        record.answeredAt = 0;
        if (changed != nullptr)
            *changed = asked || record.conflict != 0;
        record.conflict = 0;
    }
    return true;
}

VAddressAnchors::Verdict VAddressAnchors::Vheard (const Heard& heard)
{
    using What = Heard::What;
    Verdict verdict;
    const auto found = records.find (heard.id);
    if (found == records.end())
        return verdict;
    auto& record = found->second;
    const auto now = heard.now;
    verdict.changed = vexpire (record, now);
    // A contest whose anchor was asked an offline time ago and never answered is over.
    if (record.contender != 0 && record.anchorAskedAt != 0 && ! record.anchorReplied && now - record.anchorAskedAt > rules.offlineMs)
        vendContest (record);

    const bool answered = heard.what == What::answered;
    const auto witness = vwitness (record, heard);
    const bool liveAtAnchor = heard.answeringAt != 0 && heard.answeringAt == record.anchor;
    const bool answerAtAnchor = answered && heard.named == record.anchor;
    if (answerAtAnchor)
    {
        // An answer over TCP from the anchor: the one a contest waits for.
        record.answeredAt = now;
        record.tried = true;
        record.awayAt = 0;
        record.anchorWitnessed = witness != Witness::other;
        if (record.contender != 0)
            record.anchorReplied = true;
    }
    else if (answered && heard.named != 0)
    {
        record.otherAnswerAt = heard.named;
        record.otherAnsweredAt = now;
        record.otherWitnessed = witness == Witness::same;
    }
    if (! answerAtAnchor
        && (liveAtAnchor || (heard.what == What::announced && heard.named == record.anchor && heard.sender == record.anchor)))
    {
        // A keep-alive or a datagram of the anchor's: it answers, but never for a
        // contest whose request it has not answered yet.
        if (! vawaitsAnchor (record, now))
        {
            record.answeredAt = now;
            record.tried = true;
            record.awayAt = 0;
        }
    }
    else if (heard.answeringAt != 0 && heard.answeringAt == record.otherAnswerAt)
    {
        // The device's connection away from its anchor answers: so does that address.
        record.otherAnsweredAt = now;
    }

    // The device answers elsewhere while its anchor is silent: after the long absence,
    // there is its anchor. A conflict's other address never becomes it this way.
    if (! vanswers (record, now))
    {
        const uint32_t answering = answered && heard.named != record.anchor ? heard.named
                                   : heard.answeringAt != record.anchor    ? heard.answeringAt
                                                                           : 0;
        if (answering != 0 && answering != record.conflict)
        {
            if (record.awayAt != answering)
            {
                record.awayAt = answering;
                record.awaySince = now;
            }
            else if (now - record.awaySince >= rules.longAbsenceMs)
            {
                const auto serial = record.serial;
                record = {};
                record.anchor = answering;
                record.answeredAt = now;
                record.tried = true;
                record.serial = serial;
                verdict.anchorMoved = verdict.changed = true;
            }
        }
    }

    if (heard.named == 0)
        return verdict;
    if (heard.named == record.anchor)
    {
        // The anchor answered the request a contest made, and the other address has
        // answered too: a conflict, unless only the other answer carries the
        // remembered serial number, which makes that address the unit's.
        if (answered && record.anchorReplied && vanswersElsewhere (record, record.contender, now))
        {
            const auto other = record.contender;
            if (record.otherWitnessed && ! record.anchorWitnessed)
            {
                vtakeWitness (record, other, now, verdict);
                return verdict;
            }
            vsetConflict (record, other, now, verdict);
            if (heard.deviceAt == other)
                verdict.dropAt = other;
            return verdict;
        }
        // The device comes back: what names its anchor is asked, the anchor's answer
        // takes it there, and the address it leaves keeps nothing of it. Unless the
        // unit answers where the device is, witnessed by its serial number, and the
        // anchor's answer is not: then the unit holds the device and its address is
        // the anchor, the old one the conflict's.
        if (heard.deviceAt != 0 && heard.deviceAt != record.anchor)
        {
            if (answered && witness == Witness::other && record.otherWitnessed && vanswersElsewhere (record, heard.deviceAt, now))
            {
                record.awayAt = 0;
                vtakeWitness (record, heard.deviceAt, now, verdict);
                return verdict;
            }
            if (answered)
                verdict.dropAt = heard.deviceAt;
            else if (heard.what == What::announced)
                verdict.askNow = true;
        }
        return verdict;
    }

    if (heard.named == record.conflict)
    {
        // A conflict whose anchor has been silent for the offline time gives way: the
        // other address is taken as with any silent anchor.
        if (vanswers (record, now))
        {
            if (heard.what != What::asked)
                record.conflictNamedAt = now;
            verdict.refused = verdict.conflict = true;
            return verdict;
        }
        record.conflict = 0;
        verdict.changed = true;
    }
    if (vanswers (record, now))
    {
        // The anchor answers only by the time since it was last heard: it is asked, and
        // the other address waits for its answer.
        if (record.contender != heard.named)
        {
            // The anchor's answer to a request of this interval holds for the next
            // address that names the ID: it is not asked again before the interval.
            const bool repliedLately = record.anchorReplied && now - record.anchorAskedAt < rules.askIntervalMs;
            const auto askedAt = record.anchorAskedAt;
            vendContest (record);
            record.contender = heard.named;
            if (repliedLately)
            {
                record.anchorAskedAt = askedAt;
                record.anchorReplied = true;
            }
        }
        if (! record.anchorReplied)
        {
            verdict.refused = true;
            // Only an announcement's handler asks (an answer's cannot): the next
            // announcement of the other address asks the anchor.
            if (heard.what == What::announced
                && (record.anchorLastAskedAt == 0 || now - record.anchorLastAskedAt >= rules.askIntervalMs))
            {
                record.anchorAskedAt = record.anchorLastAskedAt = now;
                verdict.askAt = record.anchor;
            }
            return verdict;
        }
        // The anchor answered: the other address is asked as any address is, and once
        // it has answered too, it is a conflict. Of two answers, the one carrying the
        // remembered serial number holds the device.
        if (! vanswersElsewhere (record, heard.named, now))
        {
            verdict.contest = true;
            return verdict;
        }
        if (record.otherWitnessed && ! record.anchorWitnessed)
        {
            const auto old = record.anchor;
            record.anchor = heard.named;
            record.answeredAt = now;
            record.anchorWitnessed = true;
            record.otherAnswerAt = old;
            record.otherAnsweredAt = now;
            record.otherWitnessed = false;
            vsetConflict (record, old, now, verdict);
            // Its answer is taken (an announcement asks it): the device goes there.
            if (heard.deviceAt != 0 && heard.deviceAt != heard.named && answered)
                verdict.dropAt = heard.deviceAt;
            verdict.askNow = ! answered;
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
    if (record.contender == heard.named)
        vendContest (record);
    if (rules.asksAnchorFirst && ! record.tried && heard.what == What::announced)
    {
        if (record.askedFirstAt == 0)
            record.askedFirstAt = now;
        // Asked once; a request that cannot be made (or never ends) holds the other
        // address back for the offline time at most.
        if (now - record.askedFirstAt <= rules.offlineMs)
        {
            verdict.refused = true;
            verdict.askAt = record.anchor;
            return verdict;
        }
        record.tried = true;
    }
    // The anchor is silent: the answer moves the device, and the address it leaves
    // loses its connections.
    if (answered && heard.deviceAt != 0 && heard.deviceAt != heard.named)
        verdict.dropAt = heard.deviceAt;
    return verdict;
}
