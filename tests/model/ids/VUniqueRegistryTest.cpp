#include "model/ids/VUnique16BitID.h"
#include "model/ids/VUnique32BitID.h"
#include "model/ids/VUnique64BitID.h"
#include "model/ids/VUniqueName.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
int a, b, c, d;

// The three numeric registries share one design; each is driven through this
// small adapter so that every reuse rule is checked for every width.
struct Registry16
{
    static constexpr int many = 60000;
    VUnique16BitID r;
    uint64_t next (void* o = &a)    { return r.VgetNextID (o); }
    void release (uint64_t id)      { r.VremoveID ((uint16_t) id); }
};
struct Registry32
{
    static constexpr int many = 300000;
    VUnique32BitID r;
    uint64_t next (void* o = &a)    { return r.VallocateHandle (o); }
    void release (uint64_t id)      { r.VreleaseHandle ((uint32_t) id); }
};
struct Registry64
{
    static constexpr int many = 300000;
    VUnique64BitID r;
    uint64_t next (void* = nullptr) { return r.VgetNextID(); }
    void release (uint64_t id)      { r.VremoveID (id); }
};

template <typename T>
class VUniqueNumericIDTest : public ::testing::Test {};
using Widths = ::testing::Types<Registry16, Registry32, Registry64>;
TYPED_TEST_SUITE (VUniqueNumericIDTest, Widths);
} // namespace

TYPED_TEST (VUniqueNumericIDTest, CountsFromOneAndReusesReleasedFirst)
{
    TypeParam reg;
    EXPECT_EQ (reg.next(), 1u);
    EXPECT_EQ (reg.next(), 2u);
    EXPECT_EQ (reg.next(), 3u);
    reg.release (2);
    EXPECT_EQ (reg.next(), 2u);
    EXPECT_EQ (reg.next(), 4u);
}

TYPED_TEST (VUniqueNumericIDTest, DoubleReleaseIsStoredOnce)
{
    TypeParam reg;
    reg.next(); reg.next(); reg.next();
    reg.release (2);
    reg.release (2);
    EXPECT_EQ (reg.next(), 2u);
    EXPECT_EQ (reg.next(), 4u);
}

TYPED_TEST (VUniqueNumericIDTest, ZeroIsNeverHandedOut)
{
    TypeParam reg;
    reg.release (0);
    EXPECT_EQ (reg.next(), 1u);
    EXPECT_EQ (reg.next(), 2u);
}

TYPED_TEST (VUniqueNumericIDTest, ReleasingAnUnusedNumberHandsItOutAndRaisesTheMark)
{
    TypeParam reg;
    reg.next(); reg.next(); reg.next();
    reg.release (100);
    EXPECT_EQ (reg.next(), 100u);
    EXPECT_EQ (reg.next(), 101u);
}

// Thousands of children removed at once (the network view emptied) give their IDs back
// highest first, some twice; making as many again takes them back lowest first, each
// at the cost of a logarithm, not of the IDs still waiting (hundreds of thousands finish
// within the suite's ordinary time).
TYPED_TEST (VUniqueNumericIDTest, AMassReleaseIsHandedOutAgainLowestFirst)
{
    TypeParam reg;
    const int many = TypeParam::many;
    for (int n = 1; n <= many; ++n)
        ASSERT_EQ (reg.next(), (uint64_t) n);
    for (int n = many; n >= 1; --n)
        reg.release ((uint64_t) n);
    for (int n = 1; n <= many; n += 1000)
        reg.release ((uint64_t) n);
    for (int n = 1; n <= many; ++n)
        ASSERT_EQ (reg.next(), (uint64_t) n);
    EXPECT_EQ (reg.next(), (uint64_t) many + 1);
}

TEST (VUnique16BitIDTest, AnIDAtTheTopDoesNotUseUpTheRange)
{
    VUnique16BitID reg;
    EXPECT_TRUE (reg.VaddID (0xFFFE, &a));
    EXPECT_EQ (reg.VgetNextID (&b), 1u);    // nothing above 0xFFFE: the lowest free ID
    EXPECT_EQ (reg.VgetNextID (&b), 2u);
    reg.VremoveID (1);
    EXPECT_EQ (reg.VgetNextID (&c), 1u);    // a released ID still comes first
    EXPECT_EQ (reg.VgetNextID (&c), 3u);

    // Only a range with every ID held answers 0.
    VUnique16BitID full;
    for (int id = 1; id < 0xFFFF; ++id)
        ASSERT_EQ (full.VgetNextID (&a), (uint16_t) id);
    EXPECT_EQ (full.VgetNextID (&b), 0u);
    full.VremoveID (7);
    EXPECT_EQ (full.VgetNextID (&b), 7u);
    EXPECT_EQ (full.VgetNextID (&b), 0u);
}

// A file of hundreds of thousands of children asked a full container for an ID for
// each: every call walked the whole space before it answered 0, and once the count
// had reached the top every ID handed out walked up from 1. The work of handing out
// stays within a pass over the space in all, in the same order as before.
TEST (VUnique16BitIDTest, HandingOutNeverWalksTheSpaceForEachID)
{
    struct Row
    {
        const char* what;
        uint16_t registeredFirst;   // 0: none
        int released;               // IDs given back once the space is full
    };
    const Row rows[] = {
        { "counting up from 1", 0, 0 },
        { "from the lowest once an ID at the top is held", 0xFFFE, 0 },
        { "from the lowest, with IDs given back", 0xFFFE, 100 },
    };
    constexpr size_t space = 0xFFFE;
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        VUnique16BitID reg;
        if (row.registeredFirst != 0)
            ASSERT_TRUE (reg.VaddID (row.registeredFirst, &a));
        const uint16_t last = row.registeredFirst != 0 ? (uint16_t) (row.registeredFirst - 1) : (uint16_t) space;
        for (uint32_t id = 1; id <= last; ++id)
            ASSERT_EQ (reg.VgetNextID (&b), (uint16_t) id);
        for (int n = 0; n < 100000; ++n)
            ASSERT_EQ (reg.VgetNextID (&c), 0u);
        for (int n = 0; n < row.released; ++n)
            reg.VremoveID ((uint16_t) (1 + 600 * n));
        for (int n = 0; n < row.released; ++n)
            ASSERT_EQ (reg.VgetNextID (&d), (uint16_t) (1 + 600 * n)) << "released IDs come back lowest first";
        EXPECT_EQ (reg.VgetNextID (&d), 0u);
        EXPECT_LE (reg.VgetExaminedCount(), 2 * space) << "one pass over the space in all";
    }
}

class VUnique16BitIDLogTest : public VTempDataFolder {};

TEST_F (VUnique16BitIDLogTest, AddIDRaisesTheMarkAndRejectsAnotherHolder)
{
    VLogCapture log;
    VUnique16BitID reg;
    EXPECT_TRUE (reg.VaddID (40, &a));
    EXPECT_EQ (reg.VgetNextID (&b), 41u);

    EXPECT_TRUE (reg.VaddID (40, &a));      // the same holder again: nothing happens
    EXPECT_EQ (log.count ("Duplicate"), 0);

    EXPECT_FALSE (reg.VaddID (40, &c));
    EXPECT_EQ (reg.VgetObject (40), &a);
    EXPECT_EQ (log.count ("VUnique16BitID::VaddID: Duplicate ID already exists ID=\"40\""), 1);

    // A released ID registered again by its new holder leaves the free set.
    reg.VremoveID (41);
    EXPECT_TRUE (reg.VaddID (41, &d));
    EXPECT_EQ (reg.VgetNextID (&b), 42u);
}

TEST (VUnique32BitIDTest, HandlesMapToTheirObjects)
{
    VUnique32BitID reg;
    const auto h1 = reg.VallocateHandle (&a);
    const auto h2 = reg.VallocateHandle (&b);
    EXPECT_EQ (reg.VgetObject (h1), &a);
    EXPECT_EQ (reg.VgetObject (h2), &b);
    reg.VreleaseHandle (h1);
    EXPECT_EQ (reg.VgetObject (h1), nullptr);
    reg.Vclear();
    EXPECT_EQ (reg.VallocateHandle (&c), 1u);
}

//==============================================================================
TEST (VUniqueNameTest, NextName)
{
    struct Case { const char* name; const char* next; };
    const Case cases[] = {
        { "Gain",       "Gain-1" },
        { "Gain-1",     "Gain-2" },
        { "Gain_9",     "Gain_10" },
        { "Gain 3",     "Gain 4" },
        { "Gain-0",     "Gain-1" },
        { "Mixer12",    "Mixer12-1" },
        { "Mixer_12",   "Mixer_13" },
        { "Gain7",      "Gain7-1" },
        { "Gain0",      "Gain0-1" },
        { "Gain-007",   "Gain-007-1" },
        { "Gain_099",   "Gain_099-1" },
        { "12",         "12-1" },
        { "-5",         "-6" },
        { "A-123456789012345678901", "A-123456789012345678901-1" },
    };

    for (const auto& tc : cases)
    {
        VUniqueName names;
        EXPECT_EQ (names.VgetNextName (tc.name), tc.name) << "a free name stays as it is";
        names.VaddName (tc.name);
        EXPECT_EQ (names.VgetNextName (tc.name), tc.next) << tc.name;
    }
}

TEST (VUniqueNameTest, CaseDoesNotMakeANewName)
{
    VUniqueName names;
    EXPECT_TRUE (names.VaddName ("Gain"));
    EXPECT_TRUE (names.VhasName ("GAIN"));
    EXPECT_EQ (names.VgetNextName ("GAIN"), "GAIN-1");
    EXPECT_EQ (VUniqueName::VgetNameKey ("Gain"), VUniqueName::VgetNameKey ("gAIN"));

    EXPECT_TRUE (names.VremoveName ("gain"));
    EXPECT_FALSE (names.VhasName ("Gain"));
    EXPECT_FALSE (names.VremoveName ("gain"));
}

TEST (VUniqueNameTest, KeyIsTheHundredAndOneHashOfTheLowerCasedText)
{
    // h = h x 101 + c: "ab" -> 97 x 101 + 98
    EXPECT_EQ (VUniqueName::VgetNameKey ("AB"), 97 * 101 + 98);
}

TEST (VUniqueNameTest, RepeatingNextNameFindsAFreeName)
{
    VUniqueName names;
    for (auto n : { "Gain", "Gain-1", "Gain-2" })
        names.VaddName (n);
    juce::String candidate = "Gain";
    while (names.VhasName (candidate))
        candidate = names.VgetNextName (candidate);
    EXPECT_EQ (candidate, "Gain-3");
}

class VUniqueNameLogTest : public VTempDataFolder {};

TEST_F (VUniqueNameLogTest, DuplicateIsLoggedAndIgnored)
{
    VLogCapture log;
    VUniqueName names;
    names.VaddName ("Gain");
    EXPECT_FALSE (names.VaddName ("gain"));
    EXPECT_EQ (names.VgetNameCount(), 1);
    EXPECT_EQ (log.count ("VUniqueName::VaddName: Duplicate name already exists Name=\"gain\""), 1);
}

TEST (VUnique64BitIDTest, FirstIDIsKeptAcrossClear)
{
    const uint64_t first = (uint64_t) 1 << 48;
    VUnique64BitID ids;
    ids.VsetFirstID (first);
    EXPECT_EQ (ids.VgetNextID(), first);
    EXPECT_EQ (ids.VgetNextID(), first + 1);
    ids.Vclear();
    EXPECT_EQ (ids.VgetNextID(), first);
}
