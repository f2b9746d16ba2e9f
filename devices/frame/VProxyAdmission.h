#pragma once

#include "core/VRepeatedLogLine.h"
#include "devices/frame/VAddressAnchors.h"
#include "devices/frame/VAnnouncement.h"
#include "devices/frame/VAnsweringAddresses.h"
#include "devices/frame/VIdentityAdmission.h"
#include "devices/frame/VKnownDeviceEntry.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/**
    Who of one family may have a proxy, and who may be asked: the gate a proxy
    manager asks before it makes a proxy from an announcement alone, before it asks
    a device over TCP and when an answer comes.

    Devices known only from datagrams (a family that takes them under rules,
    `VuseRules`) hold places of a `VIdentityAdmission`, up to a cap: anyone on the
    network can announce devices that do not exist. Who takes a place past the cap
    (a quiet holder's, the fairer sender first) is the rule `VIdentityAdmission`
    states; a newcomer refused a place gets no proxy. A device a project device is
    bound to never counts and never goes. A device that answers an exchange only a
    real device answers (`Vconfirm`) leaves the count for good and is marked
    confirmed while it has a proxy; at the next start the unconfirmed ones come back
    only up to the cap, in the order the remembered list hands them back
    (`VtakeRemembered`), and the refused ones are noted (`VtakeRefusedKnownDevice`).

    An answer counts only from an address that holds fewer than `answeredPerAddress`
    devices that answered from it over TCP (the connection's peer, which a datagram
    cannot forge): a further identity there is not asked (a request's judgement) and its answer
    is not taken (`VtakeAnswer`), so it stays known only from its announcements; a
    confirmed device is never refused. A device leaves its address's count when its
    proxy goes (`VdeviceGone`), or when it answers from another address that has room.

    Answered devices that no project binds hold places of a second
    `VIdentityAdmission`, a total per family (`defaultAnsweredTotal`,
    `VsetAnsweredTotal`), ranked by when each was first confirmed (`VgetRank`): one
    confirmed in an earlier run (its rank kept in the known-device file, `VtakeRemembered`)
    before any of this run, those of this run in the order confirmed. A place is held
    only by a device that answered in this run, at the address its answer came from
    over a connection (a datagram moves none); a remembered device holds none until it
    answers. Once every place is held, a ranked device that answers takes at once the
    place of the lowest-ranked holder ranked below it (of the address holding the most
    where several qualify; address 0 never counts as that), never one ranked above
    it. A newcomer (never confirmed) gets in through a quiet holder's place: one not
    heard for the family's quiet time gives it up, taken from the address holding the
    most, one a gap at most; with no quiet holder, a newcomer from an address that
    holds none takes the place of the holder heard longest ago of the address holding
    the most, when that one holds more than one; otherwise an answer is not taken. A
    device that gives its place is set aside (`VtakeSetAside`: its entry in the
    known-device file stays) with its rank and confirmed mark (the last
    `defaultAnsweredTotal` set aside are kept so) and comes back when it answers again:
    by its rank, unless it was first confirmed in this run and gave its place while
    still heard (to a newcomer from an address holding none, or to a device ranked
    above it); such a one comes back only through a free or quiet place, so that a
    live holder's loss never passes down the ranks to the newcomer the rules let in.
    While the total is full and refuses answers, `VgetTotalState` says so.

    A confirmed device has an anchor, whose rule `VAddressAnchors` states whole: the
    gate hands it what is heard of the ID (in each judgement, which writes the conflict's
    repeated line naming the ID and both addresses, an unanswered request's among
    them; a keep-alive answered over the held connection,
    `VheardAnswering`) and acts on its verdict. Besides, a confirmed device whose
    control connection is held at its address, its keepalives answered there (the
    announcement's `heldAt`, `keepAliveAnsweredAt`), keeps that address against another
    control port there, and against a third address while it is held away from its
    anchor (`VkeepsHeldAddress`, the rule alone), until the connection has ended or
    its keepalives go unanswered for two periods.

    An announcement is judged whole in one call (`Vjudge`), under `lock` taken once,
    from the announcement and what the manager holds of its proxy, in this order: the
    remembered devices' wait, an unanswered request, an opening, the rank, the anchor,
    the held address, then the kind's own step. The caller carries the judgement out
    after releasing `lock`: a displaced holder's removal, the address the device left,
    the proxy's anchor, and the judgement's log lines (`VwriteLines`).

    Every refusal a flood repeats is written once, then at most once a gap with its
    count, its text made only when it is written.

    Locks: every call holds the manager's lock (`lock`, recursive) for its own work
    and writes its lines after releasing it; `HasProxy` is called under it and must
    not call back. It never calls a proxy, a client or a connection: what a decision
    means for a proxy (the quiet holder's removal, the proxy's mark) its caller does
    after the call. Addresses are IPv4 with the first octet high, 0 for unknown.
*/
class VProxyAdmission
{
public:
    /** Whether the manager holds a proxy of the ID (called under `lock`). */
    using HasProxy = std::function<bool (uint64_t id)>;
    /** The manager's clock, in milliseconds (the calls that are not handed a time). */
    using Clock = std::function<int64_t()>;
    /** The family's clock when none is handed in: the monotonic one of the network
        (`VNetworkClock`), never the wall clock, which the user or a time service may
        step back or forth by hours while anchors and conflicts are judged. A day
        ahead of it, so that no time read is near 0, which stands for "never". */
    static int64_t VmonotonicNow();

    /** Answered devices no project binds held per family at most (the application's). */
    static constexpr int defaultAnsweredTotal = 2048;
    /** Devices kept as answered from one address at most. */
    static constexpr int answeredPerAddress = 64;
    static constexpr int defaultHeardOnlyCap = 256;
    /** A device not heard for this long may give its place to a newcomer (the lines'
        time; a family sets its own with `VuseRules`)... */
    static constexpr int64_t heardOnlyQuietMs = 15000;
    /** ...one place at most each this long. */
    static constexpr int64_t heardOnlyReplaceGapMs = 1000;

    /** `className` begins the lines; `exempt`: the IDs that never count. */
    VProxyAdmission (juce::CriticalSection& lock, juce::String className, HasProxy hasProxy, Clock clock,
                     VIdentityAdmission::Exempt exempt = {});

    //==============================================================================
    // One announcement's judgement

    /** What the manager holds of the announcement's ID, read under `lock`. */
    struct ProxyView
    {
        bool exists = false;
        bool online = false;
        /** The address the proxy holds (0: none, or no proxy). */
        uint32_t at = 0;
        /** A heartbeat finds no proxy its family counts: one made from it alone may be
            admitted to a place. */
        bool beatMakesProxy = false;
    };
    /** A log line the judgement let through, written once `lock` is released. */
    struct Line
    {
        VRepeatedLogLine* kind = nullptr;
        juce::String text;
        juce::int64 repeats = 0;
    };
    using Lines = std::vector<Line>;
    struct Judgement
    {
        VAnnouncementVerdict verdict;
        /** What it did to the anchor: the address that keeps nothing of the device
            (`dropAt`), and whether the proxy shows another anchor or conflict. */
        VAddressAnchors::Verdict anchored;
        /** A holder whose place the device took: its proxy goes; `setAside`: a place
            of the answered total, the holder's entry in the known-device file kept. */
        std::optional<uint64_t> displaced;
        bool setAside = false;
        /** A heartbeat the gate let through: the manager books it and asks by its own
            policy, from whether the device is known only from datagrams and whether it
            may be asked where the beat names it. */
        bool beat = false;
        bool heardOnly = false;
        bool mayAsk = false;
        Lines lines;
    };
    /** The whole decision of one announcement (its `now` set; 0: the gate's clock).
        Changes nothing the manager holds, and calls no proxy. */
    Judgement Vjudge (const VAnnouncement& announcement, const ProxyView& proxy);
    /** A proxy's own exchange with its device at `address`: a request about to go
        (`Kind::request`; `skip`: it does not go) or its answer (`Kind::answer`; `skip`:
        not taken), judged by the anchor, the bound per address and the total as an
        announcement's is; the device's remembered wait and held address do not enter. */
    Judgement VjudgeExchange (VAnnouncement::Kind kind, uint64_t deviceID, uint32_t address);
    /** Writes lines a call let through (outside `lock`). */
    static void VwriteLines (const Lines& lines);

    //==============================================================================
    // The family's rules

    /** The family takes devices known only from datagrams under these rules (without
        them every device is taken). */
    void VuseRules (const VIdentityAdmission::Rules& rules);
    bool VcapsHeardOnly() const;
    VIdentityAdmission::Rules VgetRules() const;
    void VsetHeardOnlyCap (int cap);
    int VgetHeardOnlyCap() const;

    //==============================================================================
    // Devices known only from their announcements

    /** The device was heard from `sender` (its place, or its wait for one, is renewed;
        an answered device's place in the total too, its address kept). */
    void Vheard (uint64_t deviceID, uint32_t sender, int64_t now);

    struct Admitted
    {
        bool admitted = false;
        /** A quiet holder whose place this one took: its proxy goes. */
        std::optional<uint64_t> displaced;
    };
    /** Whatever the device asked for (an announcement, an answer, its remembered
        entry) made no proxy: it holds no place, no answer and no place of the total.
        The frame calls it where it knows no proxy came; nothing when one exists. */
    void VnoProxyCame (uint64_t deviceID);

    /** Devices known only from their announcements, in all and from one sender. */
    int VgetHeardOnlyCount() const;
    int VgetHeardOnlyCountFrom (uint32_t address) const;
    bool VisHeardOnly (uint64_t deviceID) const;

    //==============================================================================
    // Answers per address and the confirmed marks

    /** The device answered over TCP from `address`: true when it is kept as answered
        from there; false (a repeated line) when the address holds
        `answeredPerAddress` others, or the family's total is held by devices still
        heard, and its answer is to be dropped. A holder whose place in the total it
        took is named in `displaced` (its proxy goes, set aside). */
    bool VtakeAnswer (uint64_t deviceID, uint32_t address, std::optional<uint64_t>* displaced = nullptr);
    int VgetAnsweredCountFrom (uint32_t address) const;

    /** The total of answered devices no project binds (tests set a small one). */
    void VsetAnsweredTotal (int total);
    int VgetAnsweredTotal() const;
    /** Answered devices holding a place of the total, in all and from one address. */
    int VgetAnsweredCount() const;
    int VgetAnsweredHeldFrom (uint32_t address) const;
    /** True (once) when the ID's proxy went to make room in the total: its entry in
        the known-device file stays. */
    bool VtakeSetAside (uint64_t deviceID);
    /** The device's rank in the total, when it has one: confirmed (now or in an earlier
        run), or set aside with its mark. */
    std::optional<uint64_t> VgetRank (uint64_t deviceID) const;
    /** The ranks of this run follow `highest` (the highest rank the known-device file holds). */
    void VrankAfter (uint64_t highest);
    /** Whether the total refuses answers now: it is full and refused one since a place
        last came free, within `refusalShownMs`; with the total and the address holding
        the most places. */
    struct TotalState
    {
        bool refusing = false;
        int total = 0;
        uint32_t busiest = 0;
        int most = 0;
    };
    TotalState VgetTotalState() const;
    static constexpr int64_t refusalShownMs = 2 * heardOnlyQuietMs;

    /** The held address's rule alone, as a judgement weighs it after the anchor's:
        true (a repeated line naming the ID and both addresses) when the announcement
        names another address or control port, or comes from another address, while
        the confirmed device's control connection is held and its keepalives are
        answered; it is then to be ignored. */
    bool VkeepsHeldAddress (const VAnnouncement& announcement);
    /** Two keepalive periods without an answer end a held connection's hold. */
    static bool VisHoldAnswered (const VAnnouncement& announcement) noexcept;

    /** The device answered an exchange only a real device answers: it no longer
        holds a place; marked confirmed when it has a proxy (true: the caller marks the
        proxy). A device without an anchor is anchored at `address` (0: not here):
        answered there now, or (`answeredNow` false) remembered there. */
    bool Vconfirm (uint64_t deviceID, uint32_t address = 0, bool answeredNow = true, const juce::String& serial = {});
    bool VisConfirmed (uint64_t deviceID) const;

    //==============================================================================
    // Anchors

    /** The family's offline time in ticks of the network timer before the setting
        `OFFLINE_TORANCE` (a device's countdown base), and whether a remembered anchor
        is asked before another address. */
    void VuseAnchorRules (int countdownBase, bool asksAnchorFirst);
    /** The device's connection at `address` answered its keep-alive (0: something else
        of it was heard over its connection): the anchor's verdict of it. */
    VAddressAnchors::Verdict VheardAnswering (uint64_t deviceID, uint32_t address);
    /** Whether an answer from `address` carrying `serial` may write the entry's serial
        number and name (see `VAddressAnchors::VmayRewriteEntry`). */
    bool VmayRewriteEntry (uint64_t deviceID, uint32_t address, const juce::String& serial) const;
    /** The user's choice of the ID's address (0: none, the next answer anchors it);
        true when anything changed. */
    bool VuseAddress (uint64_t deviceID, uint32_t address);
    uint32_t VgetAnchor (uint64_t deviceID) const;
    /** The other address of the ID's conflict, 0 when none. */
    uint32_t VgetConflict (uint64_t deviceID) const;
    /** The figure of the long absence (tests lower it). */
    void VsetLongAbsence (int64_t ms);
    static constexpr int64_t defaultLongAbsenceMs = 3600000;

    //==============================================================================
    // Devices remembered from an earlier run

    enum class Remembered
    {
        refused,    ///< a place was not free: noted for `VtakeRefusedKnownDevice`
        taken,      ///< comes back (confirmed, bound, known already, or not capped)
        counted     ///< comes back holding a place
    };
    /** A device remembered in the known-device file (`entry`: its mark and its rank
        there, as the list read them; an entry without a rank ranks after every ranked
        one and before any confirmed in this run, in the order they come) may come
        back: one a project binds, one already known and a confirmed one always,
        holding no place of the total until it answers; the others, of a family that
        caps them, only while a place is free, never one taken from another. */
    Remembered VtakeRemembered (uint64_t deviceID, const VKnownDeviceEntry& entry);
    /** True (once) when a remembered device of the ID was refused. */
    bool VtakeRefusedKnownDevice (uint64_t deviceID);
    /** While the remembered devices are being read, no announcement is taken (their
        IDs and marks reach the gate first); the read's end opens it again. */
    void VawaitRemembered (bool awaiting) noexcept      { awaitingRemembered = awaiting; }
    bool VawaitsRemembered() const noexcept             { return awaitingRemembered.load(); }

    //==============================================================================
    /** The ID's proxy went: its place, its answer and its mark go with it. The
        manager calls it under `lock`. */
    void VdeviceGone (uint64_t deviceID);
    void Vclear();

private:
    // The judgement's steps, under `lock`; each adds the lines it lets through.
    void vheard (uint64_t deviceID, uint32_t sender, int64_t now);
    /** A device heard from `sender` asks for a proxy made from its announcement alone:
        admitted when it may have one (it is counted from now on, or never counts);
        refused when no place is free for it (a repeated line, naming the address
        holding the most). */
    Admitted vadmit (uint64_t deviceID, uint32_t sender, int64_t now, Lines& lines);
    /** Whether the device may be asked over TCP at `address` (the peer its answer
        would come from): false while the address holds `answeredPerAddress` others. */
    bool vmayAsk (uint64_t deviceID, uint32_t address) const;
    bool vtakeAnswer (uint64_t deviceID, uint32_t address, int64_t now, std::optional<uint64_t>* displaced, Lines& lines);
    /** Whether the device was confirmed in an earlier run (its rank is older than every
        rank given in this run) and `address` is its anchor. */
    bool visEarlierUnitAt (uint64_t deviceID, uint32_t address) const;
    /** A confirmed device's held address: true (a repeated line naming the ID and both
        addresses) when the announcement names another address or control port, or
        comes from another address, while the device's control connection is held and
        its keepalives are answered; it is then to be ignored. */
    bool vkeepsHeldAddress (const VAnnouncement& announcement, Lines& lines);
    /** Where the announcement leaves the ID's anchor, its device being at `deviceAt`
        now: see `VAddressAnchors`. A refusal of a conflict is a repeated line naming
        the ID and both addresses; an anchor moved after the long absence a line. A
        confirmed device without an anchor is anchored where it answers. */
    VAddressAnchors::Verdict vcheckAnchor (const VAnnouncement& announcement, uint32_t deviceAt, Lines& lines);

    /** The line of a full set of places: the step's name, the places, what further
        ones meet (`held`), and the address holding the most. */
    juce::String vfullText (const char* step, const VIdentityAdmission& places, const char* held) const;
    /** The lines' words for the address holding the most places. */
    static juce::String VholdersText (uint32_t address, int count);
    int64_t vnow() const    { return clock ? clock() : VmonotonicNow(); }
    bool visConfirmed (uint64_t deviceID) const   { return confirmed.count (deviceID) != 0; }
    std::optional<uint64_t> vrankOf (uint64_t deviceID) const;
    /** The displaced holder keeps its rank among those set aside (the oldest forgotten
        past the total) and loses its place, answer and proxy's mark; `live`: it was
        still heard (see `gaveLivePlace`). */
    void vsetAside (uint64_t deviceID, bool live);
    /** Whether a rank was given in this run (every lower one is an earlier run's). */
    bool visRankOfThisRun (uint64_t rank) const noexcept   { return firstRankOfRun != 0 && rank >= firstRankOfRun; }
    /** A place of the total came free: a refusal shown so far is over. */
    void vplaceFreed();

    juce::CriticalSection& lock;
    const juce::String className;
    const HasProxy hasProxy;
    const Clock clock;
    VIdentityAdmission admission;
    bool capsHeardOnly = false;
    std::set<uint64_t> refusedKnownDevices;
    VAnsweringAddresses answering;
    /** Confirmed devices with a proxy, and their ranks. */
    std::unordered_map<uint64_t, uint64_t> confirmed;
    /** Ranks of remembered devices whose proxy is not marked yet. */
    std::unordered_map<uint64_t, uint64_t> pendingRanks;
    /** Ranks of devices set aside (with the order they were set aside in, oldest first). */
    std::unordered_map<uint64_t, std::pair<uint64_t, uint64_t>> setAsideRanks;
    std::map<uint64_t, uint64_t> setAsideOrder;
    uint64_t setAsideSequence = 0;
    /** Of those set aside with a rank of this run, the ones that gave their place while
        still heard: each comes back through a free or quiet place, never by its rank. */
    std::unordered_set<uint64_t> gaveLivePlace;
    uint64_t nextRank = 1;
    /** The first rank given in this run (0: none yet): every lower one is an earlier run's. */
    uint64_t firstRankOfRun = 0;
    VIdentityAdmission answeredTotal;
    std::unordered_set<uint64_t> setAside;
    int64_t lastTotalRefusal = 0;
    bool totalRefused = false;
    std::atomic<bool> awaitingRemembered { false };
    VAddressAnchors anchors;
    int anchorCountdownBase = 0;
    // The refusals' lines, each written once and then at most once a gap with its count.
    VRepeatedLogLine heardOnlyFullLine { 1 };
    VRepeatedLogLine addressFullLine { 1 };
    VRepeatedLogLine answeredFullLine { 1 };
    VRepeatedLogLine totalFullLine { 1 };
    VRepeatedLogLine heldAddressLine { 1 };
    VRepeatedLogLine conflictLine { 1 };
    /** Each conflicting ID's own line, up to `conflictLinesKept` IDs; past them, the
        shared one above. */
    std::map<uint64_t, VRepeatedLogLine> conflictLines;
    static constexpr size_t conflictLinesKept = 64;
    VRepeatedLogLine anchorMovedLine { 2 };

    JUCE_DECLARE_NON_COPYABLE (VProxyAdmission)
};
