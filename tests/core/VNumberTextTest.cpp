#include "core/VNumberText.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
constexpr int64_t maxInt64 = std::numeric_limits<int64_t>::max();
constexpr int64_t minInt64 = std::numeric_limits<int64_t>::min();
}

TEST (VNumberTextTest, DecimalIntegerReadings)
{
    using VUtility::VDecimalOverflow;
    struct Case { const char* text; int64_t wrapped; int64_t saturated; };
    const Case cases[] = {
        { "", 0, 0 },
        { "abc", 0, 0 },
        { "42", 42, 42 },
        { " \t\r\n\v\f-17xyz", -17, -17 },
        { "+8", 8, 8 },
        { "- 5", 0, 0 },
        { "--3", 0, 0 },
        { "12 34", 12, 12 },
        { "0x1F", 0, 0 },
        { "4294967295", 4294967295LL, 4294967295LL },
        { "-1", -1, -1 },
        { "9223372036854775807", maxInt64, maxInt64 },
        { "9223372036854775808", minInt64, maxInt64 },
        { "-9223372036854775808", minInt64, minInt64 },
        { "-9223372036854775809", maxInt64, minInt64 },
        { "18446744073709551615", -1, maxInt64 },
        { "18446744073709551616", 0, maxInt64 },
        { "99999999999999999999999", 200376420520689663LL, maxInt64 },
        { "-99999999999999999999999", -200376420520689663LL, minInt64 },
        { "\xc2\xa0" "5", 0, 0 }, // a no-break space is not a blank
        // Stray continuation bytes, which the toolkit's decoding reads as the digits of
        // their low bits: a text beyond ASCII reads by its characters wherever the
        // wide byte stands.
        { "\xb4\xb2", 42, 42 },
        { "1\xb2", 12, 12 },
        { "-\xb5", -5, -5 },
        { " \xb7x", 7, 7 },
        { "12\xc3\xa9", 12, 12 },
        // Digits alone, about as many as 64 bits hold without a check.
        { "0", 0, 0 },
        { "007", 7, 7 },
        { "123456789012345678", 123456789012345678LL, 123456789012345678LL },
        { "1234567890123456789", 1234567890123456789LL, 1234567890123456789LL },
        { "12345678901234567890", -6101065172474983726LL, maxInt64 },
    };
    for (auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (VUtility::VparseDecimalInteger (text), c.wrapped) << c.text;
        EXPECT_EQ (VUtility::VparseDecimalInteger (text, VDecimalOverflow::saturate), c.saturated) << c.text;
    }
}
