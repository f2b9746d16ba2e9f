#include "devices/frame/VProxyAdmission.h"

#include "net/VNetworkClock.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"

namespace
{
void setPlaces (VIdentityAdmission& places, int count)
{
    auto rules = places.VgetRules();
    rules.places = count;
    places.VsetRules (rules);
}
} // namespace

VProxyAdmission::VProxyAdmission (juce::CriticalSection& managerLock, juce::String name, HasProxy hasProxyOfID,
                                  Clock managerClock, VIdentityAdmission::Exempt exempt)
    : lock (managerLock),
      className (std::move (name)),
      hasProxy (std::move (hasProxyOfID)),
      clock (std::move (managerClock)),
      admission (exempt),
      answering (answeredPerAddress, exempt),
      answeredTotal (exempt)
{
    VIdentityAdmission::Rules total;
    total.places = defaultAnsweredTotal;
    // Units that keep answering hold their places for ever: a unit from a new
    // address takes one from the address holding the most. Devices whose address is
    // not known (0) are no such address.
    total.newAddressDisplaces = true;
    total.unknownNeverBusiest = true;
    answeredTotal.VsetRules (total);
}

//==============================================================================
void VProxyAdmission::VuseRules (const VIdentityAdmission::Rules& rules)
{
    const juce::ScopedLock sl (lock);
    admission.VsetRules (rules);
    capsHeardOnly = true;
    // Answered devices go quiet, and make room, as the family's heard ones do.
    auto total = answeredTotal.VgetRules();
    total.quietMs = rules.quietMs;
    total.changeGapMs = rules.changeGapMs;
    answeredTotal.VsetRules (total);
}

bool VProxyAdmission::VcapsHeardOnly() const
{
    const juce::ScopedLock sl (lock);
    return capsHeardOnly;
}

VIdentityAdmission::Rules VProxyAdmission::VgetRules() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules();
}

void VProxyAdmission::VsetHeardOnlyCap (int cap)
{
    const juce::ScopedLock sl (lock);
    setPlaces (admission, cap);
}

int VProxyAdmission::VgetHeardOnlyCap() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetRules().places;
}

//==============================================================================
void VProxyAdmission::Vheard (uint64_t deviceID, uint32_t sender, int64_t now)
{
    const juce::ScopedLock sl (lock);
    vheard (deviceID, sender, now);
}

void VProxyAdmission::vheard (uint64_t deviceID, uint32_t sender, int64_t now)
{
    if (capsHeardOnly)
        admission.Vheard (deviceID, sender, now);
    // An answered device keeps the address it answered from: a datagram names none.
    answeredTotal.Vheard (deviceID, 0, now);
}

juce::String VProxyAdmission::vfullText (const char* step, const VIdentityAdmission& places, const char* held) const
{
    uint32_t busiest = 0;
    int most = 0;
    places.VgetBusiestAddress (busiest, most);
    return className + step + juce::String (places.VgetRules().places) + held + " (" + VholdersText (busiest, most) + ")";
}

juce::String VProxyAdmission::VholdersText (uint32_t address, int count)
{
    // Address 0 holds the devices remembered from an earlier run and not heard since.
    return (address != 0 ? "most held from " + VUtility::VgetIPAddressString (address)
                         : juce::String ("most held by devices not heard since the start"))
           + ": " + juce::String (count);
}

VProxyAdmission::Admitted VProxyAdmission::vadmit (uint64_t deviceID, uint32_t sender, int64_t now, Lines& lines)
{
    Admitted result;
    if (! capsHeardOnly)
    {
        result.admitted = true;
        return result;
    }
    const auto decision = admission.Vadmit (deviceID, sender, now);
    result.admitted = decision.VisAdmitted();
    result.displaced = decision.displaced;
    // A flood refuses a newcomer at every datagram: each kind of refusal is written
    // once, then at most once a gap with its count, its text made only when it is
    // written.
    juce::int64 repeats = 0;
    if (decision.outcome == VIdentityAdmission::Outcome::full && heardOnlyFullLine.Voccur (now, repeats))
        lines.push_back ({ &heardOnlyFullLine,
                           vfullText ("::Vadmit: ", admission,
                                      " devices known only from their announcements are held; further ones get no proxy"
                                      " until one goes quiet"),
                           repeats });
    else if (decision.outcome == VIdentityAdmission::Outcome::addressFull && addressFullLine.Voccur (now, repeats))
    {
        lines.push_back ({ &addressFullLine,
                           className + "::Vadmit: " + juce::String (admission.VgetRules().perAddress)
                               + " devices known only from their announcements are held from "
                               + VUtility::VgetIPAddressString (sender)
                               + "; further ones from that sender get no proxy until one of them goes quiet",
                           repeats });
    }
    return result;
}

void VProxyAdmission::VwriteLines (const Lines& lines)
{
    for (const auto& line : lines)
        line.kind->Vwrite (line.text, line.repeats);
}

void VProxyAdmission::VnoProxyCame (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    if (hasProxy (deviceID))
        return;
    admission.Vrelease (deviceID);
    answering.Vforget (deviceID);
    answeredTotal.Vrelease (deviceID);
    pendingRanks.erase (deviceID);
    vplaceFreed();
}

int VProxyAdmission::VgetHeardOnlyCount() const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldCount();
}

int VProxyAdmission::VgetHeardOnlyCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return admission.VgetHeldBy (address);
}

bool VProxyAdmission::VisHeardOnly (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return admission.VisHeld (deviceID);
}

//==============================================================================
int64_t VProxyAdmission::VmonotonicNow()
{
    constexpr int64_t dayMs = 24 * 3600 * 1000;
    return (int64_t) VNetworkClock::VgetSystemClock().VgetMilliseconds() + dayMs;
}

bool VProxyAdmission::vmayAsk (uint64_t deviceID, uint32_t address) const
{
    return answering.VmayAsk (deviceID, address) || vrankOf (deviceID).has_value();
}

bool VProxyAdmission::VtakeAnswer (uint64_t deviceID, uint32_t address, std::optional<uint64_t>* displaced)
{
    const auto now = vnow();
    Lines lines;
    bool taken = false;
    {
        const juce::ScopedLock sl (lock);
        taken = vtakeAnswer (deviceID, address, now, displaced, lines);
    }
    VwriteLines (lines);
    return taken;
}

bool VProxyAdmission::vtakeAnswer (uint64_t deviceID, uint32_t address, int64_t now, std::optional<uint64_t>* displaced,
                                   Lines& lines)
{
    // A holder renews its place, at the address its answer came from.
    if (answeredTotal.VisHeld (deviceID))
    {
        answeredTotal.Vheard (deviceID, address, now);
        answering.Vanswered (deviceID, address);
        return true;
    }
    juce::int64 repeats = 0;
    // A device confirmed already (now, in an earlier run, or set aside with its mark)
    // is never refused by its address's bound; it answers for a place by its rank.
    const auto rank = vrankOf (deviceID);
    if (rank || answering.VmayAsk (deviceID, address))
    {
        // One that gave its place while still heard takes none back by its rank: the
        // place went where the rules gave it, and passing the loss down the ranks would
        // end at the newest holder, a new address's unit.
        const bool byRank = gaveLivePlace.count (deviceID) == 0;
        const auto decision = rank ? answeredTotal.VadmitRanked (deviceID, address, now, *rank, byRank)
                                   : answeredTotal.Vadmit (deviceID, address, now);
        if (decision.VisAdmitted())
        {
            setAside.erase (deviceID);
            gaveLivePlace.erase (deviceID);
            if (decision.displaced)
            {
                vsetAside (*decision.displaced, decision.displacedLive);
                if (displaced != nullptr)
                    *displaced = decision.displaced;
            }
            answering.Vanswered (deviceID, address);
            return true;
        }
        lastTotalRefusal = now;
        totalRefused = true;
        if (totalFullLine.Voccur (now, repeats))
            lines.push_back ({ &totalFullLine,
                               vfullText ("::VtakeAnswer: ", answeredTotal,
                                          " answered devices are held; further ones stay known only from their"
                                          " announcements until one goes quiet"),
                               repeats });
    }
    else if (answeredFullLine.Voccur (now, repeats))
    {
        // A host that answers for identities without end refuses one at each of their
        // announcements' answers: one line, then one a gap with the count.
        lines.push_back ({ &answeredFullLine,
                           className + "::VtakeAnswer: " + juce::String (answeredPerAddress) + " devices answered from "
                               + VUtility::VgetIPAddressString (address)
                               + "; further ones from that address stay known only from their announcements"
                                 " and are not asked until one of them goes",
                           repeats });
    }
    return false;
}

void VProxyAdmission::vsetAside (uint64_t deviceID, bool live)
{
    if (setAside.size() >= (size_t) juce::jmax (1, answeredTotal.VgetRules().places))
        setAside.clear();
    setAside.insert (deviceID);
    answering.Vforget (deviceID);
    // It keeps its rank and mark while it waits for a place again; of those set aside,
    // the total's number are kept so, the oldest forgotten first.
    if (const auto rank = vrankOf (deviceID))
    {
        if (const auto found = setAsideRanks.find (deviceID); found != setAsideRanks.end())
            setAsideOrder.erase (found->second.second);
        setAsideRanks[deviceID] = { *rank, ++setAsideSequence };
        setAsideOrder.emplace (setAsideSequence, deviceID);
        // A unit of an earlier run comes back by its rank however it lost its place.
        if (live && visRankOfThisRun (*rank))
            gaveLivePlace.insert (deviceID);
        else
            gaveLivePlace.erase (deviceID);
        while (setAsideOrder.size() > (size_t) juce::jmax (1, answeredTotal.VgetRules().places))
        {
            setAsideRanks.erase (setAsideOrder.begin()->second);
            gaveLivePlace.erase (setAsideOrder.begin()->second);
            setAsideOrder.erase (setAsideOrder.begin());
        }
    }
    confirmed.erase (deviceID);
    pendingRanks.erase (deviceID);
}

std::optional<uint64_t> VProxyAdmission::vrankOf (uint64_t deviceID) const
{
    if (const auto found = confirmed.find (deviceID); found != confirmed.end())
        return found->second;
    if (const auto found = setAsideRanks.find (deviceID); found != setAsideRanks.end())
        return found->second.first;
    if (const auto found = pendingRanks.find (deviceID); found != pendingRanks.end())
        return found->second;
    return std::nullopt;
}

std::optional<uint64_t> VProxyAdmission::VgetRank (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return vrankOf (deviceID);
}

void VProxyAdmission::VrankAfter (uint64_t highest)
{
    const juce::ScopedLock sl (lock);
    if (highest < std::numeric_limits<uint64_t>::max() - 1)
        nextRank = juce::jmax (nextRank, highest + 1);
}

bool VProxyAdmission::visEarlierUnitAt (uint64_t deviceID, uint32_t address) const
{
    const auto rank = vrankOf (deviceID);
    return rank && ! visRankOfThisRun (*rank) && address != 0 && anchors.VgetAnchor (deviceID) == address;
}

void VProxyAdmission::vplaceFreed()
{
    if (answeredTotal.VgetHeldCount() < answeredTotal.VgetRules().places)
        totalRefused = false;
}

VProxyAdmission::TotalState VProxyAdmission::VgetTotalState() const
{
    const auto now = vnow();
    const juce::ScopedLock sl (lock);
    TotalState state;
    state.total = answeredTotal.VgetRules().places;
    state.refusing = totalRefused && answeredTotal.VgetHeldCount() >= state.total && now - lastTotalRefusal <= refusalShownMs;
    if (state.refusing)
        answeredTotal.VgetBusiestAddress (state.busiest, state.most);
    return state;
}

int VProxyAdmission::VgetAnsweredCountFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answering.VgetCount (address);
}

void VProxyAdmission::VsetAnsweredTotal (int total)
{
    const juce::ScopedLock sl (lock);
    setPlaces (answeredTotal, total);
}

int VProxyAdmission::VgetAnsweredTotal() const
{
    const juce::ScopedLock sl (lock);
    return answeredTotal.VgetRules().places;
}

int VProxyAdmission::VgetAnsweredCount() const
{
    const juce::ScopedLock sl (lock);
    return answeredTotal.VgetHeldCount();
}

int VProxyAdmission::VgetAnsweredHeldFrom (uint32_t address) const
{
    const juce::ScopedLock sl (lock);
    return answeredTotal.VgetHeldBy (address);
}

bool VProxyAdmission::VtakeSetAside (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    return setAside.erase (deviceID) != 0;
}

//==============================================================================
bool VProxyAdmission::VisHoldAnswered (const VAnnouncement& announcement) noexcept
{
    return announcement.heldAt != 0 && announcement.keepAliveAnsweredAt != 0
           && announcement.heldReadAt - announcement.keepAliveAnsweredAt
                  <= 2 * (int64_t) juce::jmax (0, announcement.keepAlivePeriodMs);
}

bool VProxyAdmission::VkeepsHeldAddress (const VAnnouncement& announcement)
{
    Lines lines;
    bool kept = false;
    {
        const juce::ScopedLock sl (lock);
        kept = vkeepsHeldAddress (announcement, lines);
    }
    VwriteLines (lines);
    return kept;
}

bool VProxyAdmission::vkeepsHeldAddress (const VAnnouncement& held, Lines& lines)
{
    using Kind = VAnnouncement::Kind;
    if (! VisHoldAnswered (held))
        return false;
    // What the announcement says of the device's place: the address it names (or, for
    // an answer, the peer it came from) and, for a heartbeat, the control port.
    const uint32_t named = held.kind == Kind::answer ? held.sender
                                                     : VUtility::VgetIPAddressValue (held.carried.ipAddress);
    const bool otherPort = held.kind != Kind::answer && held.kind != Kind::request && held.carried.controlPort != 0
                           && held.heldPort != 0 && held.carried.controlPort != held.heldPort;
    if ((named == 0 || named == held.heldAt) && ! otherPort)
        return false;
    // A connection held away from the device's anchor never keeps the anchor out.
    const bool kept = visConfirmed (held.deviceID) && (otherPort || named != anchors.VgetAnchor (held.deviceID));
    juce::int64 repeats = 0;
    if (kept && heldAddressLine.Voccur (held.now != 0 ? held.now : vnow(), repeats))
        lines.push_back ({ &heldAddressLine,
                           className + "::VkeepsHeldAddress: device " + juce::String::toHexString ((juce::int64) held.deviceID)
                               + " is held at " + VUtility::VgetIPAddressString (held.heldAt) + ":" + juce::String (held.heldPort)
                               + ", where it answers; ignored what names it at "
                               + VUtility::VgetIPAddressString (named != 0 ? named : held.heldAt)
                               + (otherPort ? ":" + juce::String (held.carried.controlPort) : juce::String()),
                           repeats });
    return kept;
}

bool VProxyAdmission::Vconfirm (uint64_t deviceID, uint32_t address, bool answeredNow, const juce::String& serial)
{
    const juce::ScopedLock sl (lock);
    admission.Vrelease (deviceID);
    if (! hasProxy (deviceID))
        return false;
    // Its rank: the one it had (remembered, or set aside), else the next of this run.
    if (confirmed.count (deviceID) == 0)
    {
        const auto rank = vrankOf (deviceID);
        if (! rank && firstRankOfRun == 0)
            firstRankOfRun = nextRank;
        confirmed[deviceID] = rank ? *rank : nextRank++;
        pendingRanks.erase (deviceID);
        if (const auto found = setAsideRanks.find (deviceID); found != setAsideRanks.end())
        {
            setAsideOrder.erase (found->second.second);
            setAsideRanks.erase (found);
        }
        gaveLivePlace.erase (deviceID);
    }
    answeredTotal.VsetRank (deviceID, confirmed[deviceID]);
    anchors.VsetFirst (deviceID, address, answeredNow, vnow());
    anchors.VsetSerial (deviceID, serial.toStdString());
    return true;
}

bool VProxyAdmission::VisConfirmed (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return visConfirmed (deviceID);
}

//==============================================================================
void VProxyAdmission::VuseAnchorRules (int countdownBase, bool asksAnchorFirst)
{
    const juce::ScopedLock sl (lock);
    anchorCountdownBase = countdownBase;
    auto rules = anchors.VgetRules();
    rules.asksAnchorFirst = asksAnchorFirst;
    anchors.VsetRules (rules);
}

void VProxyAdmission::VsetLongAbsence (int64_t ms)
{
    const juce::ScopedLock sl (lock);
    auto rules = anchors.VgetRules();
    rules.longAbsenceMs = ms;
    anchors.VsetRules (rules);
}

VAddressAnchors::Verdict VProxyAdmission::vcheckAnchor (const VAnnouncement& announcement, uint32_t deviceAt, Lines& lines)
{
    using Kind = VAnnouncement::Kind;
    using What = VAddressAnchors::Heard::What;
    VAddressAnchors::Heard heard;
    heard.id = announcement.deviceID;
    heard.sender = announcement.sender;
    heard.deviceAt = deviceAt;
    heard.now = announcement.now != 0 ? announcement.now : vnow();
    heard.answeringAt = VisHoldAnswered (announcement) ? announcement.heldAt : 0;
    heard.serial = announcement.serial.toStdString();
    // What the announcement names: the peer of an answer, else the address it carries
    // (a datagram that carries none names its source).
    const auto carried = VUtility::VgetIPAddressValue (announcement.carried.ipAddress);
    switch (announcement.kind)
    {
        case Kind::answer:      heard.what = What::answered;  heard.named = announcement.sender; break;
        case Kind::request:     heard.what = What::asked;     heard.named = carried; break;
        case Kind::heartbeat:
        case Kind::record:      heard.what = What::announced; heard.named = carried != 0 ? carried : announcement.sender; break;
        case Kind::unanswered:
        case Kind::open:        return {};
    }

    // The tick's countdown base plus the tolerance, and the tick that finds it out.
    auto rules = anchors.VgetRules();
    rules.offlineMs = (int64_t) (anchorCountdownBase + juce::jmax (0, VSystemSettings::get().offlineTolerance) + 1) * 1000;
    anchors.VsetRules (rules);
    // A confirmed device that lost its anchor (a setup dialog's DHCP) finds one where it
    // answers.
    if (heard.what == What::answered && visConfirmed (heard.id))
        anchors.VsetFirst (heard.id, heard.named, true, heard.now);
    const auto verdict = anchors.Vheard (heard);
    const auto anchor = anchors.VgetAnchor (heard.id);
    const auto other = anchors.VgetConflict (heard.id);
    juce::int64 repeats = 0;
    if (verdict.conflict && other != 0)
    {
        // Each conflicting ID has a line of its own, up to a bound of IDs.
        VRepeatedLogLine* line = &conflictLine;
        const auto found = conflictLines.find (heard.id);
        if (found != conflictLines.end())
            line = &found->second;
        else if (conflictLines.size() < conflictLinesKept)
            line = &conflictLines.emplace (std::piecewise_construct, std::forward_as_tuple (heard.id), std::forward_as_tuple (1)).first->second;
        if (line->Voccur (heard.now, repeats))
            lines.push_back ({ line,
                               className + "::VcheckAnchor: ID conflict: device " + juce::String::toHexString ((juce::int64) heard.id)
                                   + " answers at its address " + VUtility::VgetIPAddressString (anchor) + " and at "
                                   + VUtility::VgetIPAddressString (other) + "; it stays at " + VUtility::VgetIPAddressString (anchor)
                                   + ", and " + VUtility::VgetIPAddressString (other) + " is not asked while it names the device",
                               repeats });
    }
    if (verdict.anchorMoved && anchorMovedLine.Voccur (heard.now, repeats))
        lines.push_back ({ &anchorMovedLine,
                           className + "::VcheckAnchor: device " + juce::String::toHexString ((juce::int64) heard.id)
                               + " has answered at " + VUtility::VgetIPAddressString (anchor)
                               + " and not at its address for the long absence: its address is "
                               + VUtility::VgetIPAddressString (anchor) + " from now on",
                           repeats });
    return verdict;
}

//==============================================================================
VProxyAdmission::Judgement VProxyAdmission::Vjudge (const VAnnouncement& announcement, const ProxyView& proxy)
{
    using Kind = VAnnouncement::Kind;
    const juce::ScopedLock sl (lock);
    Judgement judged;
    auto& verdict = judged.verdict;
    const auto id = announcement.deviceID;
    const auto now = announcement.now != 0 ? announcement.now : vnow();
    const auto named = VUtility::VgetIPAddressValue (announcement.carried.ipAddress);

    // Nothing is taken before the remembered devices have reached the gate; a device
    // announces itself again.
    if (awaitingRemembered)
    {
        verdict.skip = true;
        return judged;
    }
    if (announcement.kind == Kind::unanswered)
    {
        // The anchor answers for another ID now: the device's connections there, kept
        // alive by that other unit, say nothing of it. The anchor asked about another
        // address did not answer: its connections there say nothing of the device any
        // more, and a conflict of the ID ended.
        const bool another = announcement.answeredBy != 0;
        bool changed = false;
        const bool atAnchor = anchors.VnoAnswer (id, announcement.sender, another, now, &changed);
        if (changed || (atAnchor && another && announcement.answeredBy != id))
            judged.anchored.dropAt = announcement.sender;
        judged.anchored.changed = changed;
        verdict.skip = true;
        return judged;
    }
    if (announcement.kind == Kind::open)
    {
        // The connections waited for a worker: they open only where the device still
        // is, never at the other address of its conflict.
        verdict.skip = proxy.at == 0 || proxy.at != announcement.sender || anchors.VgetConflict (id) == announcement.sender;
        return judged;
    }
    // A confirmed device's back-offs are its own; one heard after it went offline starts
    // with none where it is heard.
    verdict.rank = vrankOf (id).value_or (0);
    verdict.afterSilence = verdict.rank != 0 && proxy.exists && ! proxy.online && announcement.kind == Kind::heartbeat;
    // A confirmed device belongs at its anchor: whatever names it elsewhere while the
    // anchor answers moves nothing and asks nothing; what names the anchor while it is
    // elsewhere is asked at once.
    const auto anchored = judged.anchored = vcheckAnchor (announcement, proxy.at, judged.lines);
    verdict.askAt = anchored.askAt;
    verdict.askHeld = anchored.askHeld;
    // A confirmed unit answering at its held address keeps it against another port
    // there, and against a third address while it is away from its anchor.
    if (anchored.refused || (! anchored.contest && vkeepsHeldAddress (announcement, judged.lines)))
    {
        verdict.skip = true;
        verdict.conflict = anchored.refused && anchored.conflict && announcement.kind == Kind::answer;
        return judged;
    }
    const auto admitted = [&]
    {
        const auto admission = vadmit (id, announcement.sender, now, judged.lines);
        judged.displaced = admission.displaced;
        return admission.admitted;
    };
    switch (announcement.kind)
    {
        case Kind::request:
            verdict.skip = ! vmayAsk (id, named);
            break;
        case Kind::answer:
            verdict.skip = ! vtakeAnswer (id, announcement.sender, now, &judged.displaced, judged.lines);
            judged.setAside = judged.displaced.has_value();
            verdict.refusedPlace = verdict.skip;
            verdict.unitAtAnchor = ! verdict.skip && visEarlierUnitAt (id, announcement.sender);
            break;
        case Kind::record:
            // Anyone can send a record: a device known only from it holds a place.
            if (proxy.exists)
                vheard (id, announcement.sender, now);
            else if (! admitted())
                verdict.skip = true;
            verdict.makeHeardOnly = ! verdict.skip;
            // The record brings the device back to its anchor: the anchor is asked.
            verdict.askInformation = ! verdict.skip && anchored.askNow;
            break;
        case Kind::heartbeat:
            // The beat goes on to the manager's booking and its policy of asking.
            judged.beat = true;
            vheard (id, announcement.sender, now);
            // Anyone can announce a device: those known only from heartbeats are capped.
            verdict.makeHeardOnly = proxy.beatMakesProxy && announcement.carried.model.isNotEmpty() && admitted();
            judged.heardOnly = admission.VisHeld (id);
            judged.mayAsk = vmayAsk (id, named);
            break;
        case Kind::unanswered:
        case Kind::open:
            break;
    }
    return judged;
}

VProxyAdmission::Judgement VProxyAdmission::VjudgeExchange (VAnnouncement::Kind kind, uint64_t deviceID, uint32_t address)
{
    const juce::ScopedLock sl (lock);
    Judgement judged;
    VAnnouncement exchange;
    exchange.kind = kind;
    exchange.deviceID = deviceID;
    exchange.now = vnow();
    if (kind == VAnnouncement::Kind::request)
        exchange.carried.ipAddress = VUtility::VgetIPAddressString (address);
    else
        exchange.sender = address;
    judged.anchored = vcheckAnchor (exchange, address, judged.lines);
    if (judged.anchored.refused)
        judged.verdict.skip = true;
    else if (kind == VAnnouncement::Kind::request)
        judged.verdict.skip = ! vmayAsk (deviceID, address);
    else
    {
        judged.verdict.skip = ! vtakeAnswer (deviceID, address, exchange.now, &judged.displaced, judged.lines);
        judged.setAside = judged.displaced.has_value();
    }
    return judged;
}

VAddressAnchors::Verdict VProxyAdmission::VheardAnswering (uint64_t deviceID, uint32_t address)
{
    VAddressAnchors::Heard heard;
    heard.what = address != 0 ? VAddressAnchors::Heard::What::keptAlive : VAddressAnchors::Heard::What::announced;
    heard.id = deviceID;
    heard.answeringAt = address;
    heard.deviceAt = address;
    heard.now = vnow();
    const juce::ScopedLock sl (lock);
    return anchors.Vheard (heard);
}

bool VProxyAdmission::VmayRewriteEntry (uint64_t deviceID, uint32_t address, const juce::String& serial) const
{
    const juce::ScopedLock sl (lock);
    return anchors.VmayRewriteEntry (deviceID, address, serial.toStdString());
}

bool VProxyAdmission::VuseAddress (uint64_t deviceID, uint32_t address)
{
    const juce::ScopedLock sl (lock);
    return anchors.VsetByUser (deviceID, address);
}

uint32_t VProxyAdmission::VgetAnchor (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return anchors.VgetAnchor (deviceID);
}

uint32_t VProxyAdmission::VgetConflict (uint64_t deviceID) const
{
    const juce::ScopedLock sl (lock);
    return anchors.VgetConflict (deviceID);
}

//==============================================================================
VProxyAdmission::Remembered VProxyAdmission::VtakeRemembered (uint64_t deviceID, const VKnownDeviceEntry& entry)
{
    const juce::ScopedLock sl (lock);
    if (hasProxy (deviceID))
        return Remembered::taken;
    if (entry.confirmed)
    {
        // A confirmed one comes back with its rank and holds no place until it answers:
        // a site's own remembered devices are all listed, and only what answers in this
        // run is held to the total, so a list a stranger grew never fills it at a start.
        if (confirmed.count (deviceID) != 0)
            return Remembered::taken;
        if (entry.rank)
        {
            pendingRanks[deviceID] = *entry.rank;
            if (*entry.rank < std::numeric_limits<uint64_t>::max() - 1)
                nextRank = juce::jmax (nextRank, *entry.rank + 1);
        }
        else if (pendingRanks.count (deviceID) == 0)
        {
            // An older build's entry: after every ranked one of the file (the ranks of
            // this run follow the file's highest by now), before any device first
            // confirmed in this run, in the order the file lists them.
            pendingRanks[deviceID] = nextRank++;
        }
        return Remembered::taken;
    }
    if (! capsHeardOnly)
        return Remembered::taken;
    switch (admission.VadmitRemembered (deviceID, vnow()))
    {
        case VIdentityAdmission::Outcome::full:
            refusedKnownDevices.insert (deviceID);
            return Remembered::refused;
        case VIdentityAdmission::Outcome::held:
            return Remembered::counted;
        default:
            return Remembered::taken;
    }
}

bool VProxyAdmission::VtakeRefusedKnownDevice (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    return refusedKnownDevices.erase (deviceID) != 0;
}

//==============================================================================
void VProxyAdmission::VdeviceGone (uint64_t deviceID)
{
    const juce::ScopedLock sl (lock);
    admission.Vrelease (deviceID);
    answering.Vforget (deviceID);
    answeredTotal.Vrelease (deviceID);
    confirmed.erase (deviceID);
    anchors.Vforget (deviceID);
    pendingRanks.erase (deviceID);
    vplaceFreed();
}

void VProxyAdmission::Vclear()
{
    const juce::ScopedLock sl (lock);
    admission.Vclear();
    answering.Vclear();
    answeredTotal.Vclear();
    setAside.clear();
    confirmed.clear();
    anchors.Vclear();
    conflictLines.clear();
    pendingRanks.clear();
    setAsideRanks.clear();
    setAsideOrder.clear();
    gaveLivePlace.clear();
    nextRank = 1;
    firstRankOfRun = 0;
    totalRefused = false;
}
