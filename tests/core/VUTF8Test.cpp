/*
 * Checks strict and repairing UTF-8 handling on raw bytes. The first test pins the offset at which
 * a fault is reported and that the yes/no check agrees with it. The second contrasts a decode that
 * refuses ill-formed input with one that puts U+FFFD in its place, then feeds the repaired text
 * back to the validity check.
 */
#include "core/VUTF8.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
std::string utf8BytesOf (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

TEST (VUTF8Test, FirstInvalidByteOfEachKindOfFault)
{
    struct Case { std::string bytes; int64_t firstInvalid; };
    // The offset is where the faulty sequence starts, not the byte that breaks it: "ok" followed
    // by two bytes of a three-byte character gives 2. In the mixed case below, 19 ASCII bytes, a
    // two-byte character and 12 more letters put the lone lead byte at 33.
    const Case cases[] = {
        { "", -1 },
        { "plain ASCII", -1 },
        { std::string ("nul\0inside", 10), -1 },
        { "\xC3\xA9t\xC3\xA9", -1 },                // two-byte
        { "\xE2\x82\xAC", -1 },                     // three-byte
        { "\xF0\x9F\x8E\xB5", -1 },                 // four-byte
        { "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", -1 },     // U+FFFF, U+10FFFF
        { "\xED\x9F\xBF\xEE\x80\x80", -1 },         // either side of the surrogates
        { "1\xC1\x84", 1 },                         // overlong 'D'
        { "A\xC0\xAF", 1 },                         // overlong '/'
        { "\xE0\x80\xAF", 0 },                      // three-byte overlong
        { "\xF0\x80\x80\xAF", 0 },                  // four-byte overlong
        { "ab\xED\xA0\x80", 2 },                    // surrogate U+D800
        { "\xED\xBF\xBF", 0 },                      // surrogate U+DFFF
        { "\xF4\x90\x80\x80", 0 },                  // above U+10FFFF
        { "\xF5\x80\x80\x80", 0 },
        { "x\x80", 1 },                             // stray continuation byte
        { "\xFF\xFF", 0 },
        { "ok\xE2\x82", 2 },                        // cut short by the end
        { "\xC3", 0 },
        { "\xF0\x9F\x8E", 0 },
        { "\xE2(\xAC", 0 },                         // continuation missing in the middle
        // after runs of ASCII longer than a word, at and off word boundaries
        { "0123456789abcdef\x80", 16 },
        { "0123456789abcdefghi\xC3\xA9jklmnopqrstu\xC3", 33 },
        { "0123456\xE2\x82\xAC" "0123456789\xE2\x82", 20 },
        { "01234567\xF0\x9F\x8E\xB5" "01234567", -1 },
    };
    for (const auto& c : cases)
    {
        // The message shows hex because many of these bytes are not printable text.
        EXPECT_EQ (VUtility::VfindInvalidUTF8 (c.bytes.data(), c.bytes.size()), c.firstInvalid) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (VUtility::VisValidUTF8 (c.bytes.data(), c.bytes.size()), c.firstInvalid < 0);
    }
    EXPECT_TRUE (VUtility::VisValidUTF8 (nullptr, 0));
}

TEST (VUTF8Test, DecodeRefusesAndLossyDecodeReplacesEachIllFormedPart)
{
    // The old content makes the refusal below meaningful: a failed decode must leave the text
    // empty, not unchanged.
    juce::String text = "stale";
    EXPECT_TRUE (VUtility::VdecodeUTF8 ("Zone \xC3\xA9", 7, text));
    EXPECT_EQ (utf8BytesOf (text), "Zone \xC3\xA9");
    EXPECT_FALSE (VUtility::VdecodeUTF8 ("Zone\xC1\x84", 6, text));
    EXPECT_TRUE (text.isEmpty());

    struct Case { std::string bytes; std::string expected; };
    // A cut but so far correct sequence becomes one U+FFFD, while bytes that cannot begin or
    // continue a character get one each. ED cannot be followed by A0, so the surrogate yields
    // three.
    const Case cases[] = {
        { "valid \xE2\x82\xAC", "valid \xE2\x82\xAC" },
        { "A\xC0\xAF" "B", "A\xEF\xBF\xBD\xEF\xBF\xBD" "B" },    // two bad bytes, two replacements
        { "a\xE2\x82", "a\xEF\xBF\xBD" },                      // a cut sequence is one replacement
        { "x\xF0\x9F\x8Ey", "x\xEF\xBF\xBDy" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xFF", "\xEF\xBF\xBD" },
    };
    for (const auto& c : cases)
    {
        const auto repaired = VUtility::VstringFromUTF8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (utf8BytesOf (repaired), c.expected) << c.bytes;
        // The pointer belongs to the repaired string, which must outlive its use; strlen suits
        // these cases because none contains a zero byte.
        const auto* raw = repaired.toRawUTF8();
        EXPECT_TRUE (VUtility::VisValidUTF8 (raw, std::strlen (raw)));
    }
    EXPECT_TRUE (VUtility::VstringFromUTF8 (nullptr, 0).isEmpty());
}
