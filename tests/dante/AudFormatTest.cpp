/*
 * Checks aud_snprintf and aud_vasprintf against exact strings and lengths. Most expectations go
 * through the local format helper, which measures first and writes second, so they also check that
 * both passes agree on the length. The bounded cases call aud_snprintf directly, because there the
 * point is what a buffer too small for the text ends up holding.
 */
#include "dante/library/aud/aud_format.h"
#include "dante/library/aud/aud_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
    /** Formats through a format held in a variable, so that the conversions the
        compiler does not know still reach the formatter. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    template <typename... Args>
    std::string format (const char* fmt, Args... args)
    {
        // A null buffer of size 0 only measures. The result leaves out the terminator, so the
        // string gets one extra byte for the second pass and the resize drops it again.
        const int needed = aud_snprintf (nullptr, 0, fmt, args...);
        std::string text ((size_t) needed + 1, '\0');
        EXPECT_EQ (aud_snprintf (text.data(), text.size(), fmt, args...), needed) << fmt;
        text.resize ((size_t) needed);
        return text;
    }
#pragma GCC diagnostic pop
}

TEST (AudFormatTest, ConversionsAndUnknownCharacters)
{
    const char* percentQ = "%q";
    const char* widthQ = "%5q";
    const char* trailing = "100%";
    // An unknown conversion loses only its percent sign: "%5q" comes out as "5q", and a lone
    // percent at the end disappears.
    EXPECT_EQ (format (percentQ), "q");
    EXPECT_EQ (format (widthQ), "5q");
    EXPECT_EQ (format (trailing), "100");
    EXPECT_EQ (format ("%%d"), "%d");
    EXPECT_EQ (format ("a\\nb"), "a\\nb");

    EXPECT_EQ (format ("%d|%5d|%-4d|%04x|%X", -12, 42, 7, 255, 0xABCu), "-12|   42|7   |00ff|ABC");
    EXPECT_EQ (format ("%u %o %i", 4000000000u, 8u, -1), "4000000000 10 -1");
    EXPECT_EQ (format ("%lld %llu", (long long) -9000000000LL, 18000000000ULL), "-9000000000 18000000000");
    const char* sixtyFourBit = "%I64d";
    EXPECT_EQ (format (sixtyFourBit, (long long) 1 << 40), "1099511627776");
    // Length modifiers narrow the value: 70000 - 65536 = 4464 for %hd, and 300 - 256 = 44 for
    // %hhu.
    EXPECT_EQ (format ("%ld %zu %hd %hhu", 1L << 40, (size_t) 5, 70000, 300), "1099511627776 5 4464 44");
    EXPECT_EQ (format ("%.3s|%-6s|%c", "abcdef", "ab", 'z'), "abc|ab    |z");
    EXPECT_EQ (format ("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy");
    EXPECT_EQ (format ("%.2f %e %g", 3.14159, 1000.0, 0.5), "3.14 1.000000e+03 0.5");
    EXPECT_EQ (format ("%s", (const char*) nullptr), "(null)");

    const aud_wchar wide[] = { u'e', u't', u'h', u'0', 0 };
    const char* wideFormat = "[%S] [%ls]";
    EXPECT_EQ (format (wideFormat, wide, wide), "[eth0] [eth0]");

    int produced = 0;
    const char* countFormat = "abc%n!";
    // The helper formats twice, so produced is stored twice, with the count of characters ahead of
    // %n each time.
    EXPECT_EQ (format (countFormat, &produced), "abc!");
    EXPECT_EQ (produced, 3);
}

TEST (AudFormatTest, BoundedOutputAndMeasuring)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ (aud_snprintf (buffer, 0, "%s", "hello world"), 11);
    EXPECT_STREQ (buffer, "xxxxxxx");   // size 0 writes nothing
    // A null buffer means measuring even when the size is not 0.
    EXPECT_EQ (aud_snprintf (nullptr, 100, "%d", 12345), 5);

    EXPECT_EQ (aud_snprintf (buffer, sizeof (buffer), "%s", "hello world"), 11);
    EXPECT_STREQ (buffer, "hello w");
    EXPECT_EQ (aud_snprintf (buffer, 1, "%d", 5), 1);
    EXPECT_STREQ (buffer, "");
    // The full text is 2 + 5 + 2 = 9 characters; the 8-byte buffer keeps the first 7 and the
    // terminator.
    EXPECT_EQ (aud_snprintf (buffer, sizeof (buffer), "ab%5dcd", 1), 9);
    EXPECT_STREQ (buffer, "ab    1");
}

TEST (AudFormatTest, LongConversionsAreWholeAndNeverOverrun)
{
    const std::string long3000 (3000, 'k');
    EXPECT_EQ (format ("<%s>", long3000.c_str()), "<" + long3000 + ">");

    // Each of these once went through a fixed 2052-byte scratch area.
    const std::string padded = format ("%5000d", 7);
    ASSERT_EQ (padded.size(), 5000u);
    EXPECT_EQ (padded, std::string (4999, ' ') + "7");
    EXPECT_EQ (format ("%.3000d", 1).size(), 3000u);
    EXPECT_EQ (format ("%-2100c|", 'a').size(), 2101u);
    EXPECT_EQ (format ("%3000.1f", 2.5).size(), 3000u);
    EXPECT_EQ (format ("%*s", 2500, "x").size(), 2500u);

    char small[16];
    // The digit would be character 5000, so the 15 that fit are all padding.
    EXPECT_EQ (aud_snprintf (small, sizeof (small), "%5000d", 7), 5000);
    EXPECT_EQ (std::string (small), std::string (15, ' '));
}

TEST (AudFormatTest, AllocatingFormatter)
{
    // aud_vasprintf takes a va_list, which only a function with C-style variable arguments can
    // supply.
    auto allocate = [] (char** out, const char* fmt, ...)
    {
        va_list args;
        va_start (args, fmt);
        const int n = aud_vasprintf (out, fmt, args);
        va_end (args);
        return n;
    };
    char* text = nullptr;
    EXPECT_EQ (allocate (&text, "%s-%d", "id", 42), 5);
    ASSERT_NE (text, nullptr);
    EXPECT_STREQ (text, "id-42");
    // The text is allocated by the formatter and owned by the caller, who releases it with free.
    std::free (text);
    EXPECT_EQ (allocate (nullptr, "x"), -1);
}
