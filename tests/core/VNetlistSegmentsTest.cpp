/*
 * Exercises the text format that carries target and value pairs in a byte buffer: segments joined
 * by semicolons, with one carriage return at the end. The writers append at a running length that
 * the caller keeps, and the reader walks the same bytes through a position it advances.
 */
#include "core/VNetlistSegments.h"

#include <gtest/gtest.h>

TEST (VNetlistSegmentsTest, DataSegmentsJoinWithSemicolons)
{
    uint8_t buffer[32];
    size_t used = 0;
    auto add = [&] (const char* t, const char* v)
    {
        return VUtility::VaddNextDataSegmentToBuffer (buffer, sizeof (buffer), used, (const uint8_t*) t, (int) strlen (t),
                                                      (const uint8_t*) v, (int) strlen (v));
    };
    ASSERT_TRUE (add ("/A1", "10"));
    ASSERT_TRUE (add ("/B", "x"));
    EXPECT_EQ (std::string ((const char*) buffer, used), "/A1:10;/B:x\r");
    // Needs 17 + 1 + 10 + 1 = 29 bytes on top of 12, over the 32 available; a refused append must
    // leave the length unchanged.
    EXPECT_FALSE (add ("/LONG_TARGET_NAME", "0123456789"));
    EXPECT_EQ (used, 12u);
    EXPECT_TRUE (add ("/C", std::string (16, 'v').c_str())); // exactly fills the 32 bytes
    EXPECT_EQ (used, 32u);
    EXPECT_FALSE (VUtility::VaddNextDataSegmentToBuffer (nullptr, 10, used, (const uint8_t*) "/a", 2, (const uint8_t*) "1", 1));
}

TEST (VNetlistSegmentsTest, IllFormedTextBytesAreReplacedWhenRead)
{
    // A device's segment whose target ends in a cut sequence and whose value holds a
    // non-shortest form: the texts get U+FFFD, never the raw bytes.
    const char bytes[] = "/T\xE2\x82:v\xC0\xAF;/B:1\r";
    size_t position = 0;
    juce::String target, value;
    ASSERT_TRUE (VUtility::VgetNextSegmentFromBuffer (bytes, sizeof (bytes) - 1, position, target, value));
    EXPECT_EQ (target.toStdString(), "/T\xEF\xBF\xBD");
    EXPECT_EQ (value.toStdString(), "v\xEF\xBF\xBD\xEF\xBF\xBD");
    ASSERT_TRUE (VUtility::VgetNextSegmentFromBuffer (bytes, sizeof (bytes) - 1, position, target, value));
    EXPECT_EQ (target + "=" + value, "/B=1");
}

TEST (VNetlistSegmentsTest, StringSegmentsAndReadingBack)
{
    uint8_t section[64];
    size_t length = 0;
    ASSERT_TRUE (VUtility::VaddNextStringSegmentToBuffer (section, sizeof (section), length, "/CTL1", "a;b"));
    ASSERT_TRUE (VUtility::VaddNextStringSegmentToBuffer (section, sizeof (section), length, "/D_B2", ""));
    // A string value ends in a NUL, so the semicolon inside "a;b" is not taken for a separator.
    // The explicit 19 keeps std::string from stopping at the first NUL.
    EXPECT_EQ (std::string ((const char*) section, length), std::string ("/CTL1:a;b\0;/D_B2:\0\r", 19));
    EXPECT_FALSE (VUtility::VaddNextStringSegmentToBuffer (section, 25, length, "/CTL3", "zz"));
    EXPECT_EQ (length, 19u);

    size_t used = length;
    VUtility::VaddNextDataSegmentToBuffer (section, sizeof (section), used, (const uint8_t*) "/P5", 3, (const uint8_t*) "-3", 2);

    size_t position = 0;
    juce::String target, value;
    juce::StringArray seen;
    while (VUtility::VgetNextSegmentFromBuffer (section, used, position, target, value))
        seen.add (target + "=" + value);
    EXPECT_EQ (seen, juce::StringArray ({ "/CTL1=a;b", "/D_B2=", "/P5=-3" }));
    // The loop also ends on a malformed segment, so this proves that it stopped at the end of the
    // data.
    EXPECT_EQ (position, used);

    const char malformed[] = "/A1;/B:2\r";
    position = 0;
    // A target without a colon fails the read and leaves the position in place, rather than
    // skipping on to /B.
    EXPECT_FALSE (VUtility::VgetNextSegmentFromBuffer (malformed, sizeof (malformed) - 1, position, target, value));
    EXPECT_EQ (position, 0u);
    const char noSlash[] = "A:1\r";
    EXPECT_FALSE (VUtility::VgetNextSegmentFromBuffer (noSlash, sizeof (noSlash) - 1, position, target, value));
}
