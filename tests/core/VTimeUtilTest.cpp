/*
 * Checks version comparison and time texts against tables of expected results, passing in a fixed
 * time so the tolerance cases do not depend on the clock.
 */
#include "core/VTimeUtil.h"

#include <gtest/gtest.h>

TEST (VTimeUtilTest, VersionComparison)
{
    struct Case { const char* reference; const char* version; bool newerOrSame; };
    // Parts compare as numbers, so 1.2.10 is newer than 1.2.3; an empty text on either side gives
    // false.
    const Case cases[] = {
        { "1.2.3", "1.2.3", true },
        { "1.2.3", "1.2.10", true },
        { "1.10", "1.9", false },
        { "2", "1.99.99", false },
        { "1.2", "1.2.0", true },
        { "", "1.0", false },
        { "1.0", "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (VUtility::VisNewerOrSameVersion (c.reference, c.version), c.newerOrSame) << c.reference << " " << c.version;
}

TEST (VTimeUtilTest, TimeTextsAndTolerance)
{
    // juce::Time counts months from 0, so 2 is March.
    const juce::Time now (2026, 2, 14, 10, 0, 0, 0, true);
    EXPECT_EQ (VUtility::VgetTimestampString (now), "2026-03-14 10:00:00");

    struct Case { const char* text; bool within; bool after; };
    // The limit is inclusive: 30 seconds either way is within, 31 is not, and only then does a
    // later time set the flag.
    const Case cases[] = {
        { "2026-03-14 10:00:30", true, false },
        { "2026-03-14 09:59:30", true, false },
        { "2026-03-14 10:00:31", false, true },
        { "2026-03-14 09:59:29", false, false },
        { "14.03.2026 10:00", false, false },
        { "2026-03-14 10:00:00x", false, false },
    };
    for (auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool after = ! c.after;
        EXPECT_EQ (VUtility::VisTimeWithinTolerance (c.text, after, now), c.within) << c.text;
        EXPECT_EQ (after, c.after) << c.text;
    }
    EXPECT_EQ (VUtility::VgetCurrentTimeString().length(), 19);
    EXPECT_GE (VUtility::VgetRandomNumber(), 0);
}
