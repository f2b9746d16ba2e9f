#include "net/VBackOff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Busy
{
    bool busy = false;
};
using BusyTable = VBackOff::Table<Busy>;

bool mayGive (const BusyTable::Record& record)
{
    return ! record.extra.busy;
}

VBackOff::Key strangerKey (int n)
{
    return { 0, "10.1." + juce::String (n / 250) + "." + juce::String (1 + n % 250), 19150 };
}

constexpr uint32_t senderA = 0x0a630002, senderB = 0x0a630003, senderC = 0x0a630004;
const VBackOff::Steps steps { 10000, 60000 };
} // namespace

// Past the bound a key from outside takes a record only as the admission allows: one
// fallen due gives its place; a sender holding at least two records fewer than the
// sender holding the most takes one of that sender's (the one due first), one holding
// a single record fewer does not; a confirmed device's key always gets one; a record
// its owner still needs gives its place to none. Each row fills a table of four
// records, all backing off, and then asks for one more key.
TEST (VBackOffTest, PastTheBoundAKeyFromOutsideTakesARecordOnlyAsTheAdmissionAllows)
{
    struct Row
    {
        const char* name;
        std::vector<uint32_t> holders;   ///< the sender of each of the four records
        int dueAfterMs;                  ///< when the first record falls due; the others later
        bool busy;                       ///< every record is still needed
        uint64_t deviceID;               ///< the newcomer's (0: a stranger)
        uint32_t sender;
        bool admitted;
        int givenUp;                     ///< the record that gives its place (-1: none)
    };
    const Row rows[] = {
        { "a record fallen due gives its place", { senderA, senderA, senderB, senderB }, 0, false, 0, senderB, true, 0 },
        { "a sender holding nothing takes from one holding two", { senderA, senderA, senderB, senderC }, 5000, false, 0, senderC + 1, true, 0 },
        { "one holding a single record fewer does not", { senderA, senderA, senderB, senderC }, 5000, false, 0, senderB, false, -1 },
        { "the sender holding the most gives the one due first", { senderB, senderA, senderA, senderA }, 5000, false, 0, senderC, true, 1 },
        { "among lone senders a stranger waits", { senderA, senderB, senderC, senderC + 1 }, 5000, false, 0, senderC + 2, false, -1 },
        { "a confirmed device's key takes a stranger's record", { senderA, senderB, senderC, senderC + 1 }, 5000, false, 7, senderC + 2, true, 3 },
        { "a record still needed gives its place to none", { senderA, senderA, senderA, senderA }, 0, true, 0, senderB, false, -1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        BusyTable table (4);
        const int64_t start = 1000;
        for (int n = 0; n < 4; ++n)
        {
            auto* record = table.Vadmit (strangerKey (n), row.holders[(size_t) n], start, mayGive);
            ASSERT_NE (record, nullptr);
            record->extra.busy = row.busy;
            // Each falls due a second after the one before it.
            table.Vfail (strangerKey (n), start - 10000 + row.dueAfterMs + 1000 * n, steps);
        }
        const int64_t now = start;
        const VBackOff::Key newcomer { row.deviceID, "192.168.1.20", 19150 };
        EXPECT_EQ (table.VwouldAdmit (newcomer, row.sender, now, mayGive), row.admitted);
        const auto* record = table.Vadmit (newcomer, row.sender, now, mayGive);
        EXPECT_EQ (record != nullptr, row.admitted);
        EXPECT_EQ (table.VgetCount(), 4);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ (table.Vfind (strangerKey (n)) == nullptr, n == row.givenUp) << n;
    }
}

// Records its owner still needs may not go: past the bound the table holds more
// while they are needed, and is back within its bound at the next use once they are
// not.
TEST (VBackOffTest, TheTableIsBackWithinItsBoundOnceABurstOfRecordsStillNeededIsOver)
{
    BusyTable table (4);
    for (int n = 0; n < 8; ++n)
        table.Vuse (strangerKey (n), mayGive).extra.busy = true;
    EXPECT_EQ (table.VgetCount(), 8);

    table.VforEach ([&] (const VBackOff::Key& key, const BusyTable::Record&) { table.Vfind (key)->extra.busy = false; });
    table.Vuse (strangerKey (100), mayGive);
    EXPECT_LE (table.VgetCount(), 4);
    EXPECT_NE (table.Vfind (strangerKey (100)), nullptr);
}

// Keys the owner makes itself: past the bound the record used longest ago goes, a
// record found again (by `Vuse` or `Vadmit`) counting as used last; records forgotten
// from the first, middle or last place of that order leave it whole, and a sender's
// count follows its records down to none.
TEST (VBackOffTest, PastTheBoundTheRecordUsedLongestAgoGivesItsPlace)
{
    BusyTable table (3);
    const auto has = [&] (int n) { return table.Vfind (strangerKey (n)) != nullptr; };
    for (int n = 0; n < 3; ++n)
        ASSERT_NE (table.Vadmit (strangerKey (n), senderA, 0, mayGive), nullptr);
    EXPECT_EQ (table.VgetHeldBy (senderA), 3);
    table.Vadmit (strangerKey (0), senderB, 0, mayGive);   // found: used last, still senderA's
    table.Vuse (strangerKey (1));
    table.Vuse (strangerKey (3));                           // 2 goes
    EXPECT_TRUE (has (0) && has (1) && has (3) && ! has (2));
    EXPECT_EQ (table.VgetHeldBy (senderA), 2);
    table.Vuse (strangerKey (4));                           // 0 goes
    EXPECT_TRUE (has (1) && has (3) && has (4) && ! has (0));

    table.Vforget (strangerKey (3));                        // the middle one
    table.Vuse (strangerKey (5));
    table.Vforget (strangerKey (5));                        // the last one
    table.Vuse (strangerKey (6));
    table.Vforget (strangerKey (1));                        // the first one
    table.Vuse (strangerKey (7));
    table.Vuse (strangerKey (8));                           // 4 goes
    EXPECT_TRUE (has (6) && has (7) && has (8) && ! has (4));
    EXPECT_EQ (table.VgetHeldBy (senderA), 0);

    // Emptied, the table starts again from nothing.
    table.VforgetDevice (0);
    EXPECT_EQ (table.VgetCount(), 0);
    EXPECT_EQ (table.VgetNextDueAfter (5), 5);
    for (int n = 10; n < 13; ++n)
        table.Vadmit (strangerKey (n), senderC, 0, mayGive);
    table.Vfail (strangerKey (10), 0, steps);
    EXPECT_EQ (table.VgetNextDueAfter (0), 10000);
    EXPECT_EQ (table.VgetHeldBy (senderC), 3);
    table.Vuse (strangerKey (13));                          // 10 goes, used longest ago
    EXPECT_FALSE (has (10));
    EXPECT_EQ (table.VgetHeldBy (senderC), 2);
}
