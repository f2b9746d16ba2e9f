/*
 * Checks the gate that decides whether a user's printf format may be applied to a number, then the
 * formatting behind it. A format passes with exactly one conversion that fits the integer or
 * floating-point kind, and literal text may surround it.
 */
#include "core/VUserNumberFormat.h"

#include <gtest/gtest.h>

TEST (VUserNumberFormatTest, OnlyOneConversionOfTheNumbersKindIsUsed)
{
    using Kind = VUtility::VNumberFormatKind;
    struct Case { const char* format; Kind kind; bool safe; };
    // Width is accepted up to 1024. Length modifiers are refused, as is '*', which would take a
    // further argument; "%%d" is a literal percent sign and a letter, so it converts nothing.
    const Case cases[] = {
        { "%d", Kind::integer, true },
        { "% 08.3i", Kind::integer, true },
        { "%#o", Kind::integer, true },
        { "[%X]%%", Kind::integer, true },
        { "%1024d", Kind::integer, true },
        { "%1025d", Kind::integer, false },
        { "%.99999999999d", Kind::integer, false },
        { "%%d", Kind::integer, false },
        { "", Kind::integer, false },
        { "%hd", Kind::integer, false },
        { "%lld", Kind::integer, false },
        { "%.*d", Kind::integer, false },
        { "%p", Kind::integer, false },
        { "%c", Kind::integer, false },
        { "%d %n", Kind::integer, false },
        { "%e", Kind::integer, false },
        { "%-+ #0G", Kind::floatingPoint, true },
        { "%a", Kind::floatingPoint, false },
        { "%d", Kind::floatingPoint, false },
        { "%.2f%s", Kind::floatingPoint, false },
        { "%5", Kind::floatingPoint, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VUtility::VisSafeNumberFormat (c.format, c.kind), c.safe) << c.format;
}

TEST (VUserNumberFormatTest, FormattedTextIsNeverCutAndARefusalLeavesTheTextAlone)
{
    // Unlike a failed UTF-8 decode, a refused format must leave the earlier text in place.
    juce::String text = "kept";
    EXPECT_FALSE (VUtility::VformatIntegerByUserFormat ("%s", 1, text));
    EXPECT_EQ (text, "kept");
    EXPECT_FALSE (VUtility::VformatDoubleByUserFormat ("%n", 1.0, text));
    EXPECT_EQ (text, "kept");

    EXPECT_TRUE (VUtility::VformatIntegerByUserFormat ("%o", 8, text));
    EXPECT_EQ (text, "10");
    // The same 32 bits read as unsigned: 2^32 - 1.
    EXPECT_TRUE (VUtility::VformatIntegerByUserFormat ("%u", -1, text));
    EXPECT_EQ (text, "4294967295");

    // The widest accepted conversion with long literal text around it.
    const auto literal = juce::String::repeatedString ("a", 3000);
    EXPECT_TRUE (VUtility::VformatDoubleByUserFormat (literal + "%1024.1024f" + literal, -1.0e300, text));
    EXPECT_TRUE (text.startsWith (literal + "-1"));
    EXPECT_TRUE (text.endsWith ("0" + literal));
    // Sign, 301 integer digits, point and 1024 decimals make 1327 characters, more than the width
    // of 1024, so no padding is added between the literal and the minus sign.
    EXPECT_EQ (text.length(), 3000 + 1 + 301 + 1 + 1024 + 3000);
}
