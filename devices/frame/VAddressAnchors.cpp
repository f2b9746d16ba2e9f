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
    // device goes there when it answers.
    record = {};
    record.anchor = address;
    record.tried = true;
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

bool VAddressAnchors::VnoAnswer (uint64_t id, uint32_t address, bool another)
{
    const auto found = records.find (id);
    if (found == records.end() || address == 0 || found->second.anchor != address)
        return false;
    auto& record = found->second;
    record.tried = true;
    // Another ID answers at the anchor: whatever the device's connection there says,
    // it is not the device that answers.
    if (another)
        record.answeredAt = 0;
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

    // Heard from the anchor itself: it answers.
    const bool fromAnchor = (heard.what == What::answered && heard.named == record.anchor)
                            || (heard.what == What::announced && heard.named == record.anchor && heard.sender == record.anchor)
                            || (heard.answeringAt != 0 && heard.answeringAt == record.anchor);
    if (fromAnchor)
    {
        record.answeredAt = now;
        record.tried = true;
        record.awayAt = 0;
    }

    // The device answers elsewhere while its anchor is silent: after the long absence,
    // there is its anchor. A conflict's other address never becomes it this way.
    if (! vanswers (record, now))
    {
        const uint32_t answering = heard.what == What::answered && heard.named != record.anchor ? heard.named
                                   : heard.answeringAt != record.anchor                          ? heard.answeringAt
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
                record = {};
                record.anchor = answering;
                record.answeredAt = now;
                record.tried = true;
                verdict.anchorMoved = verdict.changed = true;
            }
        }
    }

    if (heard.named == 0)
        return verdict;
    if (heard.named == record.anchor)
    {
        // The device comes back: what names its anchor is asked, the anchor's answer
        // takes it there, and the address it leaves keeps nothing of it.
        if (heard.deviceAt != 0 && heard.deviceAt != record.anchor)
        {
            if (heard.what == What::answered)
                verdict.dropAt = heard.deviceAt;
            else if (heard.what == What::announced)
                verdict.askNow = true;
        }
        return verdict;
    }

    if (heard.named == record.conflict)
    {
        if (heard.what != What::asked)
            record.conflictNamedAt = now;
        verdict.refused = verdict.conflict = true;
        return verdict;
    }
    if (vanswers (record, now))
    {
        verdict.refused = true;
        if (heard.what == What::asked)
            return verdict;
        record.conflict = heard.named;
        record.conflictNamedAt = now;
        verdict.conflict = verdict.changed = true;
        // The device is at the other address: it leaves it, and its anchor is asked.
        if (heard.deviceAt == heard.named)
        {
            verdict.dropAt = heard.named;
            verdict.askAt = record.anchor;
        }
        return verdict;
    }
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
    return verdict;
}
