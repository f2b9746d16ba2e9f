// The places of identities known only from datagrams: the cap, the quiet time and
// the gap between changes, the order by sender address, the exempt identities and
// the bounds of its own records. Times are handed in; nothing waits.
#include "devices/frame/VIdentityAdmission.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace
{
constexpr uint32_t addressA = 0x0A000001;   // 10.0.0.1
constexpr uint32_t addressB = 0x0A000002;
constexpr uint32_t addressC = 0x0A000003;

VIdentityAdmission::Rules smallRules (int places, int perAddress = 0)
{
    VIdentityAdmission::Rules rules;
    rules.places = places;
    rules.perAddress = perAddress;
    return rules;
}
} // namespace

// One sender fills every place with identities it keeps announcing, then goes on
// inventing new ones; a real unit from another address asks too. The real unit gets
// the first place that goes quiet, although the flood asked before it, and the place
// comes from the flooding address.
TEST (VIdentityAdmissionTest, ANewcomerFromAnAddressHoldingNoneGetsTheFirstQuietPlaceBeforeTheFlood)
{
    VIdentityAdmission admission;
    admission.VsetRules (smallRules (256));
    int64_t now = 1000000;

    for (uint64_t id = 1; id <= 256; ++id)
        EXPECT_EQ (admission.Vadmit (id, addressA, now).outcome, VIdentityAdmission::Outcome::held);
    uint64_t fake = 1000;
    // Full, every holder heard: newcomers of both addresses are refused.
    EXPECT_EQ (admission.Vadmit (fake++, addressA, now).outcome, VIdentityAdmission::Outcome::full);
    EXPECT_EQ (admission.Vadmit (0xBEEF, addressB, now).outcome, VIdentityAdmission::Outcome::full);

    // Holders 2 to 256 are still heard; holder 1 has gone quiet.
    now += admission.VgetRules().quietMs;
    for (uint64_t id = 2; id <= 256; ++id)
        admission.Vheard (id, addressA, now);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (admission.Vadmit (fake++, addressA, now).outcome, VIdentityAdmission::Outcome::full)
            << "the quiet place is kept for the newcomer of the address that holds none";
    EXPECT_TRUE (admission.VisHeld (1));

    const auto real = admission.Vadmit (0xBEEF, addressB, now + 1);
    EXPECT_EQ (real.outcome, VIdentityAdmission::Outcome::held);
    ASSERT_TRUE (real.displaced.has_value());
    EXPECT_EQ (*real.displaced, 1u);
    EXPECT_EQ (admission.VgetHeldCount(), 256);
    EXPECT_EQ (admission.VgetHeldBy (addressA), 255);
    EXPECT_EQ (admission.VgetHeldBy (addressB), 1);
    uint32_t busiest = 0;
    int most = 0;
    ASSERT_TRUE (admission.VgetBusiestAddress (busiest, most));
    EXPECT_EQ (busiest, addressA);
    EXPECT_EQ (most, 255);
}

// Answered devices that keep answering are never quiet: with the rule on, a newcomer
// from an address holding none takes the place of the busiest address's holder heard
// longest ago, once a gap; senders that hold places still wait. With the rule off (the
// heard-only places) the newcomer is refused as before.
TEST (VIdentityAdmissionTest, ANewAddressTakesThePlaceOfTheBusiestsOldestLiveHolderWhenTheRuleIsOn)
{
    struct Case
    {
        const char* what;
        bool ruleOn;
        uint64_t id;
        uint32_t address;
        VIdentityAdmission::Outcome outcome;
        std::optional<uint64_t> displaced;
    };
    using O = VIdentityAdmission::Outcome;
    constexpr uint32_t addressD = 0x0A000004;
    const Case cases[] = {
        { "new address C, rule on", true, 100, addressC, O::held, 13 },
        { "A holds places, rule on", true, 101, addressA, O::full, std::nullopt },
        { "B holds a place, rule on", true, 102, addressB, O::full, std::nullopt },
        { "new address C, rule off", false, 100, addressC, O::full, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VIdentityAdmission admission;
        auto rules = smallRules (5);
        rules.newAddressDisplaces = c.ruleOn;
        admission.VsetRules (rules);
        int64_t now = 0;
        // A holds four, B one; all are heard again lately, A's 13 longest ago of A's
        // and B's before any of A's (the place still comes from the busiest address).
        for (uint64_t id = 10; id <= 13; ++id)
            admission.Vadmit (id, addressA, now++);
        admission.Vadmit (20, addressB, now++);
        now += rules.quietMs - 1;
        for (uint64_t id = 10; id <= 13; ++id)
            admission.Vheard (id, addressA, now - (int64_t) id);
        admission.Vheard (20, addressB, now - 50);
        ASSERT_EQ (admission.VgetHeldCount(), 5);

        const auto decision = admission.Vadmit (c.id, c.address, now);
        EXPECT_EQ (decision.outcome, c.outcome);
        EXPECT_EQ (decision.displaced, c.displaced);
        EXPECT_EQ (admission.VgetHeldCount(), 5);
        if (! decision.displaced)
            continue;
        EXPECT_FALSE (admission.VisHeld (13));
        EXPECT_EQ (admission.VgetHeldBy (addressA), 3);

        // Within the gap a further new address waits; a gap later it takes A's next.
        EXPECT_EQ (admission.Vadmit (200, addressD, now + rules.changeGapMs - 1).outcome, O::full);
        const auto next = admission.Vadmit (200, addressD, now + rules.changeGapMs);
        EXPECT_EQ (next.outcome, O::held);
        EXPECT_EQ (next.displaced, std::optional<uint64_t> (12));
    }
}

// A place changes hands at most once a gap, and the one that goes is the quiet
// holder heard longest ago of the address holding the most, not the quietest of all.
TEST (VIdentityAdmissionTest, OnePlaceAGapAndItComesFromTheAddressHoldingTheMost)
{
    VIdentityAdmission admission;
    admission.VsetRules (smallRules (4));
    int64_t now = 0;
    admission.Vadmit (10, addressC, now);   // heard first of all, its address holds one
    now += 10;
    admission.Vadmit (20, addressA, now);
    admission.Vadmit (21, addressA, now + 1);
    admission.Vadmit (22, addressA, now + 2);

    now += admission.VgetRules().quietMs + 100;   // every holder is quiet now
    const auto first = admission.Vadmit (30, addressB, now);
    ASSERT_TRUE (first.displaced.has_value());
    EXPECT_EQ (*first.displaced, 20u);
    EXPECT_EQ (admission.Vadmit (31, addressB, now + 1).outcome, VIdentityAdmission::Outcome::full)
        << "a second change within the gap";
    EXPECT_EQ (admission.VgetHeldCount(), 4);

    // A gap later: address A still holds the most (2, against C's 1 and B's 1).
    const auto second = admission.Vadmit (32, addressC, now + admission.VgetRules().changeGapMs);
    ASSERT_TRUE (second.displaced.has_value());
    EXPECT_EQ (*second.displaced, 21u);
}

// The serial bridges' bound of places per sender: a sender at its bound is refused
// while places are free, and a newcomer of its own takes only a quiet place of its own.
TEST (VIdentityAdmissionTest, AnAddressAtItsOwnBoundTakesOnlyItsOwnQuietPlaces)
{
    VIdentityAdmission admission;
    admission.VsetRules (smallRules (256, 8));
    int64_t now = 0;
    for (uint64_t id = 1; id <= 8; ++id)
        EXPECT_TRUE (admission.Vadmit (id, addressA, now).VisAdmitted());
    EXPECT_EQ (admission.Vadmit (9, addressA, now).outcome, VIdentityAdmission::Outcome::addressFull);
    EXPECT_EQ (admission.Vadmit (100, addressB, now).outcome, VIdentityAdmission::Outcome::held);

    now += admission.VgetRules().quietMs;
    for (uint64_t id = 2; id <= 8; ++id)
        admission.Vheard (id, addressA, now);
    admission.Vheard (100, addressB, now - admission.VgetRules().quietMs);   // B's is quiet, and not A's to take
    const auto own = admission.Vadmit (9, addressA, now);
    EXPECT_EQ (own.outcome, VIdentityAdmission::Outcome::held);
    ASSERT_TRUE (own.displaced.has_value());
    EXPECT_EQ (*own.displaced, 1u);
    EXPECT_EQ (admission.VgetHeldBy (addressA), 8);
    EXPECT_TRUE (admission.VisHeld (100));
    // Senders that are not known (remembered devices) have no bound of their own.
    for (uint64_t id = 200; id < 220; ++id)
        EXPECT_EQ (admission.VadmitRemembered (id, now), VIdentityAdmission::Outcome::held);
}

// A holder heard again from another sender moves there only while that sender has
// room under its bound; heard from an unknown sender (0) it stays where it was.
TEST (VIdentityAdmissionTest, AHolderHeardFromAnotherSenderMovesOnlyToOneWithRoom)
{
    struct Case
    {
        const char* what;
        int perAddress;
        uint32_t firstFrom;     // where identity 2 was admitted (identity 1 holds a place of A)
        uint32_t heardFrom;     // where identity 2 is heard again
        bool throughAdmit;      // heard again as an announcement, not as a plain hearing
        int heldByA;
        int heldByFirst;
    };
    const Case cases[] = {
        { "from the unknown sender to a full one", 1, 0, addressA, false, 1, 1 },
        { "the same through an announcement", 1, 0, addressA, true, 1, 1 },
        { "from another sender to a full one", 1, addressB, addressA, false, 1, 1 },
        { "to a sender with room", 2, addressB, addressA, false, 2, 0 },
        { "without a bound", 0, addressB, addressA, true, 2, 0 },
        { "to the unknown sender: stays", 1, addressB, 0, false, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VIdentityAdmission admission;
        admission.VsetRules (smallRules (8, c.perAddress));
        ASSERT_TRUE (admission.Vadmit (1, addressA, 0).VisAdmitted());
        ASSERT_TRUE (admission.Vadmit (2, c.firstFrom, 0).VisAdmitted());
        ASSERT_EQ (admission.VgetHeldBy (addressA), 1);

        if (c.throughAdmit)
            EXPECT_EQ (admission.Vadmit (2, c.heardFrom, 10).outcome, VIdentityAdmission::Outcome::held);
        else
            admission.Vheard (2, c.heardFrom, 10);
        EXPECT_TRUE (admission.VisHeld (2));
        EXPECT_EQ (admission.VgetHeldBy (addressA), c.heldByA);
        EXPECT_EQ (admission.VgetHeldBy (c.firstFrom), c.heldByFirst);
        EXPECT_EQ (admission.VgetHeldCount(), 2);
    }
}

// Exempt identities (bound to a project device) never count: one asking is admitted
// without a place even when all are held, and a holder found exempt leaves the count
// instead of its place going to a newcomer.
TEST (VIdentityAdmissionTest, ExemptIdentitiesNeverCountAndNeverLoseTheirPlace)
{
    std::set<uint64_t> bound;
    VIdentityAdmission admission ([&bound] (uint64_t id) { return bound.count (id) != 0; });
    admission.VsetRules (smallRules (3));
    int64_t now = 0;
    for (uint64_t id = 1; id <= 3; ++id)
        admission.Vadmit (id, addressA, now + (int64_t) id);

    bound.insert (50);
    EXPECT_EQ (admission.Vadmit (50, addressB, now).outcome, VIdentityAdmission::Outcome::exempt);
    EXPECT_EQ (admission.VgetHeldCount(), 3);

    // Holder 1, the quiet one heard longest ago, is bound now: it is not displaced, it
    // leaves the count, and the newcomer takes the place it frees.
    bound.insert (1);
    now += admission.VgetRules().quietMs + 10;
    const auto decision = admission.Vadmit (60, addressB, now);
    EXPECT_EQ (decision.outcome, VIdentityAdmission::Outcome::held);
    EXPECT_FALSE (decision.displaced.has_value());
    EXPECT_FALSE (admission.VisHeld (1));
    EXPECT_TRUE (admission.VisHeld (2));
    EXPECT_EQ (admission.VgetHeldCount(), 3);

    // One bound while it is heard leaves the count when heard.
    bound.insert (2);
    admission.Vheard (2, addressA, now);
    EXPECT_EQ (admission.VgetHeldCount(), 2);
}

// Remembered identities take free places only, as heard long ago: the first to make
// room once newcomers come. A confirmed identity leaves its place for good.
TEST (VIdentityAdmissionTest, RememberedIdentitiesFillFreePlacesOnlyAndGoFirst)
{
    VIdentityAdmission admission;
    admission.VsetRules (smallRules (3));
    const int64_t now = 500000;
    int held = 0;
    for (uint64_t id = 1; id <= 5; ++id)
        held += admission.VadmitRemembered (id, now) == VIdentityAdmission::Outcome::held ? 1 : 0;
    EXPECT_EQ (held, 3);

    const auto newcomer = admission.Vadmit (9, addressB, now);
    ASSERT_TRUE (newcomer.displaced.has_value());
    EXPECT_LE (*newcomer.displaced, 3u);

    admission.Vrelease (9);
    EXPECT_FALSE (admission.VisHeld (9));
    EXPECT_EQ (admission.VgetHeldCount(), 2);
    EXPECT_EQ (admission.Vadmit (10, addressC, now).outcome, VIdentityAdmission::Outcome::held);
}

// Its own records stay bounded under a flood from thousands of addresses, and a
// refused newcomer costs no walk of the holders: the count of records is what shows it.
TEST (VIdentityAdmissionTest, WaitingNewcomersAndAddressRecordsAreBounded)
{
    VIdentityAdmission admission;
    auto rules = smallRules (256);
    rules.waitingAddresses = 64;
    admission.VsetRules (rules);
    int64_t now = 0;
    for (uint32_t n = 0; n < 20000; ++n)
    {
        admission.Vadmit (100000 + n, 0x0B000000 + n, now);
        now += 1;
    }
    EXPECT_EQ (admission.VgetHeldCount(), 256);
    EXPECT_LE (admission.VgetWaitingCount(), 64);
    EXPECT_LE (admission.VgetAddressRecordCount(), 256 + 64);
}
