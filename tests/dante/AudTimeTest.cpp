/*
 * Checks time arithmetic, the date text and the replaceable clock. The clock source and the TZ
 * variable are shared by the whole process, so a test that changes one has to restore it before it
 * ends.
 */
#include "dante/library/aud/aud_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
    // Returns the time that the context points to, so that object must live for as long as this
    // source is installed.
    aud_error fixedClock (aud_time* now, void* context)
    {
        *now = *static_cast<aud_time*> (context);
        return AUD_SUCCESS;
    }

    /** Runs the test in UTC so the date texts do not depend on the machine's zone. */
    struct TimeUtcZone
    {
        std::string saved;
        bool had = false;
        TimeUtcZone()
        {
            if (const char* tz = std::getenv ("TZ"))
            {
                // Copied, because the setenv below may invalidate the pointer that getenv
                // returned.
                saved = tz;
                had = true;
            }
            setenv ("TZ", "UTC", 1);
            // Makes the C library read TZ again.
            tzset();
        }
        ~TimeUtcZone()
        {
            // Tells a TZ that was set but empty from one that was not set at all.
            if (had)
                setenv ("TZ", saved.c_str(), 1);
            else
                unsetenv ("TZ");
            tzset();
        }
    };
}

TEST (AudTimeTest, AdditionCarriesMicroseconds)
{
    struct Case { aud_time a, b, sum; };
    // In the third case the microseconds alone exceed a second: 1 s + 2500000 us = 3 s 500000 us,
    // so the carry must be able to exceed 1.
    const Case cases[] = {
        { { 0, 999999 }, { 0, 2 }, { 1, 1 } },
        { { 5, 500000 }, { 1, 500000 }, { 7, 0 } },
        { { 1, 0 }, { 0, 2500000 }, { 3, 500000 } },
        { { 10, 0 }, { 0, 0 }, { 10, 0 } },
    };
    for (const auto& c : cases)
    {
        aud_time t = c.a;
        aud_time_add (&t, &c.b);
        EXPECT_EQ (t.seconds, c.sum.seconds);
        EXPECT_EQ (t.microseconds, c.sum.microseconds);
    }
    // 100 - 200 borrows a second: 2.000100 - 1.000200 = 0.999900.
    const aud_time d = aud_time_sub ({ 2, 100 }, { 1, 200 });
    EXPECT_EQ (d.seconds, 0);
    EXPECT_EQ (d.microseconds, 999900);
    EXPECT_EQ (aud_time_compare ({ 1, 5 }, { 1, 6 }), -1);
    EXPECT_EQ (aud_time_compare ({ 2, 0 }, { 1, 999999 }), 1);
}

TEST (AudTimeTest, DateTextPadsTheDayWithABlank)
{
    TimeUtcZone utc;
    char text[AUD_CTIME_SIZE];
    const aud_time t { 741476948, 0 };   // 1993-06-30 21:49:08 UTC
    EXPECT_STREQ (aud_time_ctime (&t, text), "Wed Jun 30 21:49:08 1993\n");
    const aud_time early { 1704157384, 0 };   // 2024-01-02 01:03:04 UTC
    EXPECT_STREQ (aud_time_ctime (&early, text), "Tue Jan  2 01:03:04 2024\n");
}

TEST (AudTimeTest, InstalledClockReplacesTheSystemClock)
{
    aud_time fixed { 1234, 5678 };
    aud_time_set_source (fixedClock, &fixed);
    aud_time now {};
    EXPECT_EQ (aud_time_now (&now), AUD_SUCCESS);
    EXPECT_EQ (now.seconds, 1234);
    EXPECT_EQ (now.microseconds, 5678);
    // Removing the source brings the system clock back, which the checks below rely on.
    aud_time_set_source (nullptr, nullptr);

    EXPECT_EQ (aud_time_now (nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_time_now (&now), AUD_SUCCESS);
    // The two clocks are read one after the other, so the second may change in between.
    EXPECT_NEAR ((double) now.seconds, (double) std::time (nullptr), 2.0);
    EXPECT_LT (now.microseconds, 1000000);
}
