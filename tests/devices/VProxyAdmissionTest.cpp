// The gate of one family, without proxies: what it admits and refuses (with its
// repeated lines), the answers it takes per address, the remembered devices it takes
// back or refuses, and the confirmed marks, each going with the device. Which IDs
// "have a proxy" is a set the test keeps; times are handed in.
#include "devices/frame/VProxyAdmission.h"

#include "core/VAddressUtil.h"

#include "support/VLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace
{
constexpr uint32_t firstSender = 0x0A000001;   // 10.0.0.1
constexpr uint32_t secondSender = 0x0A000002;   // 10.0.0.2
constexpr uint32_t thirdSender = 0x0A000003;    // 10.0.0.3

/** A remembered entry as the list hands it to the gate. */
VKnownDeviceEntry knownEntry (uint64_t id, bool confirmed, std::optional<uint64_t> rank = std::nullopt)
{
    VKnownDeviceEntry entry;
    entry.id = id;
    entry.confirmed = confirmed;
    entry.rank = rank;
    return entry;
}

struct VProxyAdmissionTest : ::testing::Test
{
    /** The gate's judgement of one announcement, its lines written as the manager
        writes them; the device's proxy is the one `proxies` says it has. */
    VProxyAdmission::Judgement judge (VAnnouncement announcement, uint32_t deviceAt = 0)
    {
        if (announcement.now == 0)
            announcement.now = now;
        VProxyAdmission::ProxyView view;
        view.exists = proxies.count (announcement.deviceID) != 0;
        view.online = view.exists;
        view.at = deviceAt;
        auto judged = gate.Vjudge (announcement, view);
        VProxyAdmission::VwriteLines (judged.lines);
        return judged;
    }
    /** A record of a device with no proxy yet from `sender`: whether it may have one
        made from it, and whose place it took. */
    VProxyAdmission::Admitted judgeAdmission (uint64_t id, uint32_t sender)
    {
        VAnnouncement record;
        record.kind = VAnnouncement::Kind::record;
        record.deviceID = id;
        record.sender = sender;
        proxies.erase (id);
        const auto judged = judge (record);
        return { ! judged.verdict.skip, judged.displaced };
    }
    /** Whether a request for the device may go to `address`. */
    bool mayAsk (uint64_t id, uint32_t address)
    {
        VAnnouncement request;
        request.kind = VAnnouncement::Kind::request;
        request.deviceID = id;
        request.carried.ipAddress = VUtility::VgetIPAddressString (address);
        return ! judge (request).verdict.skip;
    }
    VProxyAdmission::Admitted admit (uint64_t id, uint32_t sender)
    {
        const auto admitted = judgeAdmission (id, sender);
        if (admitted.admitted)
            proxies.insert (id);
        if (admitted.displaced)
            gone (*admitted.displaced);
        return admitted;
    }
    /** What the manager does when a proxy goes. */
    void gone (uint64_t id)
    {
        proxies.erase (id);
        gate.VdeviceGone (id);
    }

    /** An answer the manager takes: a quiet holder it displaced goes. */
    bool answer (uint64_t id, uint32_t sender)
    {
        std::optional<uint64_t> displaced;
        const bool taken = gate.VtakeAnswer (id, sender, &displaced);
        if (taken)
            proxies.insert (id);
        if (displaced)
            gone (*displaced);
        lastDisplaced = displaced;
        return taken;
    }

    juce::CriticalSection lock;
    std::set<uint64_t> proxies, bound;
    std::optional<uint64_t> lastDisplaced;
    int64_t now = 1000000;
    VProxyAdmission gate { lock, "VTestManager", [this] (uint64_t id) { return proxies.count (id) != 0; },
                           [this] { return now; }, [this] (uint64_t id) { return bound.count (id) != 0; } };
};
} // namespace

// A family without rules takes every device; with them, a full set of places refuses
// newcomers with one line (then one a gap with the count) naming the busiest address,
// and a quiet holder's place goes to a newcomer, the holder named for removal.
TEST_F (VProxyAdmissionTest, PlacesAreCappedARefusalIsWrittenOnceAndAQuietHolderIsDisplaced)
{
    EXPECT_TRUE (admit (99, firstSender).admitted);
    EXPECT_EQ (gate.VgetHeardOnlyCount(), 0);
    gone (99);

    VIdentityAdmission::Rules rules;
    rules.places = 2;
    gate.VuseRules (rules);
    ASSERT_TRUE (gate.VcapsHeardOnly());
    EXPECT_EQ (gate.VgetHeardOnlyCap(), 2);

    VLogCapture log;
    EXPECT_TRUE (admit (1, firstSender).admitted);
    EXPECT_TRUE (admit (2, firstSender).admitted);
    for (uint64_t id = 3; id < 13; ++id)
        EXPECT_FALSE (admit (id, secondSender).admitted) << id;
    const juce::String full ("VTestManager::Vadmit: 2 devices known only from their announcements are held;"
                             " further ones get no proxy until one goes quiet (most held from 10.0.0.1: 2)");
    EXPECT_EQ (log.count (full), 1);
    EXPECT_EQ (gate.VgetHeardOnlyCountFrom (firstSender), 2);

    // 2 is heard again; 1 goes quiet and its place goes to the newcomer.
    now += VProxyAdmission::heardOnlyQuietMs - 1;
    gate.Vheard (2, firstSender, now);
    now += 1;
    const auto taken = admit (20, secondSender);
    EXPECT_TRUE (taken.admitted);
    ASSERT_TRUE (taken.displaced.has_value());
    EXPECT_EQ (*taken.displaced, 1u);
    EXPECT_TRUE (gate.VisHeardOnly (20));
    EXPECT_FALSE (gate.VisHeardOnly (1));
    EXPECT_EQ (gate.VgetHeardOnlyCountFrom (secondSender), 1);

    // An admitted device of which no proxy came is not counted; one with a proxy is.
    now += VProxyAdmission::heardOnlyQuietMs;
    gate.Vheard (20, secondSender, now);
    const auto admitted = judgeAdmission (21, secondSender);
    ASSERT_TRUE (admitted.admitted);
    if (admitted.displaced)
        gone (*admitted.displaced);
    gate.VnoProxyCame (21);
    EXPECT_FALSE (gate.VisHeardOnly (21));
    gate.VnoProxyCame (20);
    EXPECT_TRUE (gate.VisHeardOnly (20));
}

// An address holds at most `answeredPerAddress` answered devices: a further one there
// is neither asked nor taken (one line for the flood of refusals), unless it is
// confirmed; a device that goes frees its address's place, and its mark goes with it.
TEST_F (VProxyAdmissionTest, AnswersArePerAddressAndAConfirmedDeviceIsNeverRefused)
{
    constexpr int bound = VProxyAdmission::answeredPerAddress;
    VLogCapture log;
    for (uint64_t id = 1; id <= (uint64_t) bound; ++id)
    {
        proxies.insert (id);
        ASSERT_TRUE (mayAsk (id, firstSender));
        ASSERT_TRUE (gate.VtakeAnswer (id, firstSender));
    }
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound);

    const uint64_t extra = 1000;
    proxies.insert (extra);
    EXPECT_FALSE (mayAsk (extra, firstSender));
    EXPECT_TRUE (mayAsk (extra, secondSender));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (gate.VtakeAnswer (extra, firstSender));
    EXPECT_EQ (log.count ("VTestManager::VtakeAnswer: 64 devices answered from 10.0.0.1;"), 1);

    // Confirmed (its proxy marked): asked and taken wherever it answers.
    EXPECT_TRUE (gate.Vconfirm (extra));
    EXPECT_TRUE (gate.VisConfirmed (extra));
    EXPECT_TRUE (mayAsk (extra, firstSender));
    EXPECT_TRUE (gate.VtakeAnswer (extra, firstSender));
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound);

    // Without a proxy nothing is marked; an answer that made none is not kept.
    EXPECT_FALSE (gate.Vconfirm (2000));
    EXPECT_FALSE (gate.VisConfirmed (2000));
    gone (1);
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound - 1);
    ASSERT_TRUE (gate.VtakeAnswer (2000, firstSender));
    gate.VnoProxyCame (2000);
    EXPECT_EQ (gate.VgetAnsweredCountFrom (firstSender), bound - 1);

    gone (extra);
    EXPECT_FALSE (gate.VisConfirmed (extra));
}

// Remembered devices come back while places are free, never one taken from another:
// a refused one is noted once; a confirmed one, and one known already, always come.
TEST_F (VProxyAdmissionTest, RememberedDevicesComeBackUpToTheCapAndARefusalIsNotedOnce)
{
    using R = VProxyAdmission::Remembered;
    struct Case
    {
        uint64_t id;
        bool confirmed;
        R expected;
    };
    // Without rules every one is taken.
    EXPECT_EQ (gate.VtakeRemembered (1, knownEntry (1, false)), R::taken);

    VIdentityAdmission::Rules rules;
    rules.places = 2;
    gate.VuseRules (rules);
    proxies.insert (50);
    const Case cases[] = {
        { 10, false, R::counted }, { 11, false, R::counted }, { 12, false, R::refused },
        { 13, true, R::taken },    { 50, false, R::taken },   { 14, false, R::refused },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gate.VtakeRemembered (c.id, knownEntry (c.id, c.confirmed)), c.expected) << c.id;
    EXPECT_EQ (gate.VgetHeardOnlyCount(), 2);
    EXPECT_TRUE (gate.VtakeRefusedKnownDevice (12));
    EXPECT_FALSE (gate.VtakeRefusedKnownDevice (12));
    EXPECT_FALSE (gate.VtakeRefusedKnownDevice (13));
}

// Answered devices that no project binds are held under a total: past it an answer is
// refused (one line naming the address holding the most) until a holder goes quiet; a
// newcomer then takes the place of the quiet one of the address holding the most, which
// is set aside and comes back when it answers again. A bound device never counts, and
// a remembered confirmed one holds a place, quiet until heard, or stays in the file.
TEST_F (VProxyAdmissionTest, AnsweredDevicesAreHeldUnderATotalAndAQuietOneGivesItsPlace)
{
    VLogCapture log;
    VIdentityAdmission::Rules rules;
    gate.VuseRules (rules);
    gate.VsetAnsweredTotal (3);
    ASSERT_TRUE (answer (1, firstSender));
    ASSERT_TRUE (answer (2, firstSender));
    now += 10;
    ASSERT_TRUE (answer (3, secondSender));
    EXPECT_EQ (gate.VgetAnsweredCount(), 3);
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_FALSE (answer (4, secondSender));
    EXPECT_EQ (log.count ("VTestManager::VtakeAnswer: 3 answered devices are held; further ones stay known only from"
                          " their announcements until one goes quiet (most held from 10.0.0.1: 2)"), 1);
    EXPECT_EQ (proxies.count (4), 0u);

    // A device a project binds never counts.
    bound.insert (50);
    EXPECT_TRUE (answer (50, secondSender));
    EXPECT_EQ (gate.VgetAnsweredCount(), 3);

    // 3 is heard (a datagram moves no answered place); 1 and 2 go quiet: 4 takes the
    // place of the one of 10.0.0.1 heard longest ago, which is set aside.
    now += rules.quietMs;
    gate.Vheard (3, thirdSender, now);
    EXPECT_EQ (gate.VgetAnsweredHeldFrom (secondSender), 1);
    ASSERT_TRUE (answer (4, secondSender));
    EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (1));
    EXPECT_EQ (proxies.count (1), 0u);
    EXPECT_TRUE (gate.VtakeSetAside (1));
    EXPECT_FALSE (gate.VtakeSetAside (1));
    EXPECT_EQ (gate.VgetAnsweredCount(), 3);
    EXPECT_EQ (gate.VgetAnsweredHeldFrom (secondSender), 2);
    // At most one place changes hands a gap; then 2, quiet, gives its place to 1.
    EXPECT_FALSE (answer (1, firstSender));
    now += rules.changeGapMs;
    ASSERT_TRUE (answer (1, firstSender));
    EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (2));

    // Remembered confirmed devices come back, however many, holding no place until they
    // answer: a list a stranger grew never fills the total at a start.
    gate.Vclear();
    proxies.clear();
    gate.VsetAnsweredTotal (2);
    using R = VProxyAdmission::Remembered;
    for (uint64_t id = 10; id <= 12; ++id)
        EXPECT_EQ (gate.VtakeRemembered (id, knownEntry (id, true, 30 - id)), R::taken);
    EXPECT_EQ (gate.VgetAnsweredCount(), 0);
    EXPECT_FALSE (gate.VtakeRefusedKnownDevice (12));
    proxies.insert ({ 10, 11, 12 });
    EXPECT_TRUE (gate.Vconfirm (10) && gate.Vconfirm (11) && gate.Vconfirm (12));
    EXPECT_EQ (gate.VgetRank (10), std::optional<uint64_t> (20));
    ASSERT_TRUE (answer (10, firstSender));
    ASSERT_TRUE (answer (11, firstSender));
    EXPECT_EQ (gate.VgetAnsweredCount(), 2);
    // 12 ranks before both (18): it takes the place of the lowest-ranked, 10, at once.
    ASSERT_TRUE (answer (12, secondSender));
    EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (10));
}

// Units that keep answering fill the total and never go quiet: a device answering
// from an address holding none still gets in, in the place of the busiest address's
// one heard longest ago (set aside), after the family's own rules were set.
TEST_F (VProxyAdmissionTest, ADeviceFromANewAddressGetsInWhileTheTotalIsHeldByLiveDevices)
{
    VIdentityAdmission::Rules rules;
    gate.VuseRules (rules);
    gate.VsetAnsweredTotal (3);
    ASSERT_TRUE (answer (1, firstSender));
    ASSERT_TRUE (answer (2, firstSender));
    ASSERT_TRUE (answer (3, secondSender));
    EXPECT_FALSE (answer (4, secondSender));

    ASSERT_TRUE (answer (5, thirdSender));
    EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (1));
    EXPECT_EQ (proxies.count (1), 0u);
    EXPECT_TRUE (gate.VtakeSetAside (1));
    EXPECT_EQ (gate.VgetAnsweredCount(), 3);
    EXPECT_EQ (gate.VgetAnsweredHeldFrom (firstSender), 1);
}

// A confirmed device that gave its place while still heard, to a device from an address
// holding none or to one ranked above it, takes none back by its rank when it was first
// confirmed in this run: it waits for a quiet place, as a newcomer does, and keeps its
// rank there. Taken back by rank, the place would pass down the ranks to the newest
// holder, the new address's device. A unit of an earlier run comes back by its rank
// however it lost its place. A total of 3; 9 is remembered from an earlier run.
TEST_F (VProxyAdmissionTest, AHolderThatGaveItsPlaceWhileHeardWaitsForAQuietOneUnlessOfAnEarlierRun)
{
    VIdentityAdmission::Rules rules;
    gate.VuseRules (rules);
    const auto holds = [&] (uint64_t id, uint32_t sender)
    {
        now += 10;
        return answer (id, sender) && gate.Vconfirm (id, sender);
    };
    const auto remember = [&]
    {
        gate.VtakeRemembered (9, knownEntry (9, true, 1));
        proxies.insert (9);
        return gate.Vconfirm (9, 0, false);
    };
    struct Row
    {
        const char* story;
        std::function<void()> run;
    };
    const Row rows[] = {
        { "given to a device from an address holding none: it waits for a quiet place",
          [&]
          {
              ASSERT_TRUE (holds (1, firstSender) && holds (2, firstSender) && holds (3, secondSender));
              const auto rank = gate.VgetRank (1);
              ASSERT_TRUE (holds (4, thirdSender));
              ASSERT_EQ (lastDisplaced, std::optional<uint64_t> (1));
              EXPECT_FALSE (answer (1, firstSender));
              EXPECT_EQ (proxies.count (4), 1u);
              now += rules.quietMs;
              for (const uint64_t id : { 2, 4 })
                  gate.Vheard (id, 0, now);
              ASSERT_TRUE (answer (1, firstSender));
              EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (3)) << "the quiet one";
              ASSERT_TRUE (gate.Vconfirm (1, firstSender));
              EXPECT_EQ (gate.VgetRank (1), rank);
          } },
        { "given to a unit ranked above it: it takes no place of one ranked below it",
          [&]
          {
              ASSERT_TRUE (remember());
              ASSERT_TRUE (holds (1, firstSender) && holds (2, firstSender) && holds (3, secondSender));
              ASSERT_TRUE (answer (9, thirdSender));
              ASSERT_EQ (lastDisplaced, std::optional<uint64_t> (2));
              EXPECT_FALSE (answer (2, firstSender));
              EXPECT_EQ (proxies.count (3), 1u);
          } },
        { "a unit of an earlier run given to a device from an address holding none: it comes back at once",
          [&]
          {
              ASSERT_TRUE (remember());
              ASSERT_TRUE (holds (9, firstSender) && holds (1, firstSender) && holds (3, secondSender));
              ASSERT_TRUE (holds (4, thirdSender));
              ASSERT_EQ (lastDisplaced, std::optional<uint64_t> (9));
              EXPECT_TRUE (answer (9, firstSender));
              EXPECT_EQ (lastDisplaced, std::optional<uint64_t> (4)) << "the one ranked lowest";
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.story);
        gate.Vclear();
        proxies.clear();
        gate.VsetAnsweredTotal (3);
        // Past the gap of the place that last changed hands.
        now += rules.changeGapMs;
        row.run();
    }
}

// A confirmed device held at its address and answering there keeps it: what names
// another address or control port, or comes from another peer, is refused while its
// keep-alives were answered within two periods; one line for the flood of them.
TEST_F (VProxyAdmissionTest, AHeldDeviceKeepsItsAddressWhileItsKeepAlivesAreAnswered)
{
    using K = VAnnouncement::Kind;
    proxies.insert (7);
    ASSERT_TRUE (gate.Vconfirm (7));
    struct Case
    {
        const char* what;
        K kind;
        const char* named;
        int port;
        uint32_t sender;
        int64_t answeredAgo;
        bool kept;
    };
    const Case cases[] = {
        { "its own heartbeat", K::heartbeat, "10.0.0.1", 19150, secondSender, 0, false },
        { "a heartbeat from elsewhere", K::heartbeat, "10.0.0.2", 19150, secondSender, 0, true },
        { "its address with another port", K::heartbeat, "10.0.0.1", 19999, firstSender, 0, true },
        { "a record naming elsewhere", K::record, "10.0.0.2", 0, secondSender, 0, true },
        { "a request elsewhere", K::request, "10.0.0.2", 19150, 0, 0, true },
        { "a request at its address", K::request, "10.0.0.1", 19999, 0, 0, false },
        { "an answer from another peer", K::answer, "", 0, secondSender, 0, true },
        { "an answer from its address", K::answer, "", 0, firstSender, 0, false },
        { "answered two periods ago", K::heartbeat, "10.0.0.2", 19150, secondSender, 10000, true },
        { "unanswered for longer", K::heartbeat, "10.0.0.2", 19150, secondSender, 10001, false },
    };
    for (const auto& c : cases)
    {
        VAnnouncement heard;
        heard.kind = c.kind;
        heard.deviceID = 7;
        heard.sender = c.sender;
        heard.carried.ipAddress = c.named;
        heard.carried.controlPort = c.port;
        heard.heldAt = firstSender;
        heard.heldPort = 19150;
        heard.heldReadAt = 500000;
        heard.keepAliveAnsweredAt = heard.heldReadAt - c.answeredAgo;
        heard.keepAlivePeriodMs = 5000;
        EXPECT_EQ (gate.VkeepsHeldAddress (heard), c.kept) << c.what;
        // Nothing held, or the device not confirmed: nothing is kept.
        heard.heldAt = 0;
        EXPECT_FALSE (gate.VkeepsHeldAddress (heard)) << c.what;
        heard.heldAt = firstSender;
        heard.deviceID = 8;
        EXPECT_FALSE (gate.VkeepsHeldAddress (heard)) << c.what;
    }
}

// An older build's confirmed entries carry no rank: they rank after every ranked entry of
// the file and before every device first confirmed in this run, among themselves in the
// order the file lists them, whatever their IDs.
TEST_F (VProxyAdmissionTest, EntriesWithoutARankRankAfterTheRankedOnesAndBeforeThisRun)
{
    gate.VrankAfter (9);
    const std::pair<uint64_t, std::optional<uint64_t>> file[] = { { 50, 9 }, { 40, std::nullopt }, { 30, 2 }, { 20, std::nullopt } };
    for (const auto& [id, rank] : file)
        gate.VtakeRemembered (id, knownEntry (id, true, rank));
    // The list hands each entry to its family as well: its rank stays.
    gate.VtakeRemembered (40, knownEntry (40, true));
    proxies.insert ({ 10, 20, 30, 40, 50 });
    ASSERT_TRUE (gate.Vconfirm (10, firstSender));
    const std::pair<uint64_t, uint64_t> expected[] = { { 30, 2 }, { 50, 9 }, { 40, 10 }, { 20, 11 }, { 10, 12 } };
    for (const auto& [id, rank] : expected)
        EXPECT_EQ (gate.VgetRank (id), std::optional<uint64_t> (rank)) << id;
}

// Whose connections open first: a device confirmed in an earlier run (ranked in the
// file, or an older file's entry without a rank), answering at its anchor; never one
// first confirmed in this run, nor one elsewhere.
TEST_F (VProxyAdmissionTest, AUnitOfAnEarlierRunIsToldOnlyAtItsAnchor)
{
    using R = VProxyAdmission::Remembered;
    EXPECT_EQ (gate.VtakeRemembered (1, knownEntry (1, true, 7)), R::taken);
    EXPECT_EQ (gate.VtakeRemembered (2, knownEntry (2, true)), R::taken);
    gate.VrankAfter (7);
    proxies.insert ({ 1, 2, 3 });
    ASSERT_TRUE (gate.Vconfirm (3, thirdSender) && gate.Vconfirm (1, firstSender) && gate.Vconfirm (2, secondSender));

    struct Case { uint64_t id; uint32_t address; bool earlierUnit; };
    const Case cases[] = { { 1, firstSender, true },  { 1, secondSender, false }, { 2, secondSender, true },
                           { 3, thirdSender, false }, { 4, firstSender, false },   { 1, 0, false } };
    for (const auto& c : cases)
    {
        VAnnouncement answer;
        answer.kind = VAnnouncement::Kind::answer;
        answer.deviceID = c.id;
        answer.sender = c.address;
        EXPECT_EQ (judge (answer).verdict.unitAtAnchor, c.earlierUnit) << c.id << " at " << c.address;
    }
}

// Each ID in conflict writes a line of its own: one ID's conflict repeated at every
// heartbeat never holds back the first line of another's. Past a bound of IDs told
// apart, further IDs share one line, so that IDs from outside cannot grow the kinds.
TEST_F (VProxyAdmissionTest, EachConflictingIDHasALineOfItsOwnUpToABound)
{
    VLogCapture log;
    using K = VAnnouncement::Kind;
    const auto heard = [this] (uint64_t id, K kind, uint32_t address)
    {
        VAnnouncement a;
        a.kind = kind;
        a.deviceID = id;
        a.sender = address;
        if (kind != K::answer)
            a.carried.ipAddress = VUtility::VgetIPAddressString (address);
        a.now = now;
        return judge (a, firstSender).anchored;
    };
    // Confirmed at 10.0.0.1; 10.0.0.2 names it, the anchor asked answers, then the
    // other address answers too: a conflict.
    const auto conflict = [&] (uint64_t id)
    {
        proxies.insert (id);
        gate.Vconfirm (id, firstSender);
        EXPECT_EQ (heard (id, K::heartbeat, secondSender).askAt, firstSender) << id;
        heard (id, K::answer, firstSender);
        EXPECT_TRUE (heard (id, K::heartbeat, secondSender).contest) << id;
        EXPECT_TRUE (heard (id, K::answer, secondSender).conflict) << id;
        EXPECT_EQ (gate.VgetConflict (id), secondSender) << id;
    };
    const auto lines = [&] { return log.count ("VTestManager::VcheckAnchor: ID conflict: device "); };
    constexpr int kinds = 64;
    for (uint64_t id = 1; id <= kinds + 6; ++id)
        conflict (id);
    EXPECT_EQ (lines(), kinds + 1);
    EXPECT_EQ (log.count ("ID conflict: device 2 answers at its address 10.0.0.1 and at 10.0.0.2;"), 1);
    // The first ID's conflict again, in the same gap: counted, not written.
    heard (1, K::heartbeat, secondSender);
    EXPECT_EQ (lines(), kinds + 1);
}
