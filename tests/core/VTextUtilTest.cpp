/*
 * These tests check the text helpers one group at a time, mostly as tables of input and expected
 * result. They cover name checks, hex and printable forms, quoting, splitting, JavaScript
 * escaping, conversion between values and text, and two small number helpers for grids and
 * subnets. No state is shared between the tests, so they need no fixture and can run in any order.
 * Many rows hold an edge case that callers depend on, such as where reading stops or which
 * argument is left alone.
 */
#include "support/VTestEnvironment.h"

#include "core/VAddressUtil.h"
#include "core/VTextUtil.h"
#include "core/VVarConversion.h"

#include <gtest/gtest.h>

#include <limits>

TEST (VTextUtilTest, NameCharacterChecks)
{
    struct Case { const char* text; bool plainOk; const char* plainFound; bool strictOk; const char* strictFound; };
    // The two checks report differently. For a b="c" d the plain one names each kind once, the
    // equals sign, the quote and then the blank, though a blank comes first in the text. The
    // strict one lists each occurrence in text order, and it also refuses the underscore and dot
    // that the plain one accepts.
    const Case cases[] = {
        { "", true, "", true, "" },
        { "Amp-1", true, "", true, "" },
        { "a b=\"c\" d", false, "=\" ", false, " =\"\" " },
        { "x_y.z", true, "", false, "_." },
        { "==", false, "=", false, "==" },
    };
    for (auto& c : cases)
    {
        juce::String found, invalid;
        EXPECT_EQ (VUtility::VfindInvalidNameCharacters (c.text, found), c.plainOk) << c.text;
        EXPECT_EQ (found, c.plainFound) << c.text;
        EXPECT_EQ (VUtility::VcheckNameCharacters (c.text, invalid), c.strictOk) << c.text;
        EXPECT_EQ (invalid, c.strictFound) << c.text;
    }
}

TEST (VTextUtilTest, HexAndPrintableTexts)
{
    const uint8_t bytes[] = { 0x00, 0x0a, 0x41, 0xff, 0x0d };
    juce::MemoryBlock block (bytes, sizeof (bytes));
    EXPECT_EQ (VUtility::VgetSpacedHexText (block), "00 0a 41 ff 0d");
    EXPECT_EQ (VUtility::VgetSpacedHexText ({}), "");
    // Unlike the spaced form above, this one puts a blank after the last byte too, so pieces can
    // be joined one after another.
    EXPECT_EQ (VUtility::VgetHexBytes (3, bytes), "00 0a 41 ");
    EXPECT_EQ (VUtility::VgetHexBytes (0, bytes), "");
    EXPECT_EQ (VUtility::VappendHexBytes ("rx: ", bytes + 2, 1), "rx: 41 ");
    // The bytes are those of the UTF-8 form, so the accented letter gives two of them, c3 a9.
    EXPECT_EQ (VUtility::VgetSpacedHexTextFromString (juce::String::fromUTF8 ("A\xc3\xa9")), "41 c3 a9");
    EXPECT_EQ (VUtility::VgetPrintableText (block), "..A.."); // a zero byte cannot live in a text
    EXPECT_FALSE (VUtility::VisPrintableText (block));
    // A tab counts as printable. The length of 3 leaves out the terminating zero, which would not.
    EXPECT_TRUE (VUtility::VisPrintableText (juce::MemoryBlock ("ab\t", 3)));

    const uint8_t field[] = { 'N', 'a', 'm', 0xff, 'x' };
    // A byte of 0xff ends the text before the given length is used up, so the "x" after it is not
    // read.
    EXPECT_EQ (VUtility::VgetStringFromBuffer (5, field), "Nam");
    EXPECT_EQ (VUtility::VgetStringFromBuffer (2, field), "Na");
    // 0xE2 0x82 opens a three-byte character whose last byte is cut off. The pair becomes one
    // replacement character, EF BF BD in UTF-8.
    const uint8_t cut[] = { 'N', 0xE2, 0x82 };
    EXPECT_EQ (VUtility::VgetStringFromBuffer (3, cut).toStdString(), "N\xEF\xBF\xBD");
}

TEST (VTextUtilTest, QuotingSplittingAndMacText)
{
    EXPECT_EQ (VUtility::VunquoteString ("\"a \\\"b\\\"\""), "a \"b\"");
    EXPECT_EQ (VUtility::VunquoteString ("\"open"), "\"open");
    // A lone quote is both the first and the last character, but it is not a pair and must stay.
    EXPECT_EQ (VUtility::VunquoteString ("\""), "\"");

    juce::String device = "keep", channel = "keep";
    // The split is at the first @, so a device name may contain further ones. Note the order of
    // arguments: device before channel, the reverse of the text.
    VUtility::VsplitChannelAndDevice ("ch1@dev@x", device, channel);
    EXPECT_EQ (channel, "ch1");
    EXPECT_EQ (device, "dev@x");
    // Without an @ the whole text is the device, and the channel left from the call before is
    // cleared.
    VUtility::VsplitChannelAndDevice ("dev", device, channel);
    EXPECT_EQ (device, "dev");
    EXPECT_EQ (channel, "");
    // Here the text starts with @: the channel is cleared and the device argument keeps what was
    // passed in.
    device = "passed";
    channel = "x";
    VUtility::VsplitChannelAndDevice ("@dev", device, channel);
    EXPECT_EQ (device, "passed");
    EXPECT_EQ (channel, "");

    // The check is about the shape, pairs joined by dashes, and not about hex digits, so a true
    // result does not mean the text holds a number.
    EXPECT_TRUE (VUtility::VisMACAddressText ("zz-zz-zz-zz-zz-zz"));
    EXPECT_FALSE (VUtility::VisMACAddressText ("00:11:22:33:44:55"));
    EXPECT_FALSE (VUtility::VisMACAddressText ("00-11-22-33-44-5"));
}

TEST (VTextUtilTest, JavaScriptStringsCannotEndTheStringOrTheScript)
{
    struct Case { juce::String text; const char* escaped; };
    // Angle brackets and ampersands are escaped so that a closing script tag cannot appear in the
    // page source, where the HTML parser would see it before JavaScript does. 0x2028 and 0x2029
    // are line separators that older JavaScript does not allow inside a string. In the last row
    // the literal is split before "e", which is a hex digit and would otherwise be taken into
    // \x9f.
    const Case cases[] = {
        { "Main Hall", "Main Hall" },
        { "say \"hi\"; alert(1)//", "say \\\"hi\\\"; alert(1)//" },
        { "it's \\ here", "it\\'s \\\\ here" },
        { "</script><script>x()</script>", "\\u003C/script\\u003E\\u003Cscript\\u003Ex()\\u003C/script\\u003E" },
        { "<!-- & -->", "\\u003C!-- \\u0026 --\\u003E" },
        { "a\nb\rc\td", "a\\nb\\rc\\td" },
        { juce::String ("bell") + juce::String::charToString (7) + "del" + juce::String::charToString (0x7f), "bell\\u0007del\\u007F" },
        { juce::String::charToString (0x2028) + juce::String::charToString (0x2029), "\\u2028\\u2029" },
        { juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"), nullptr },    // other text passes unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ (VUtility::VescapeJavaScriptString (c.text), c.escaped != nullptr ? juce::String (c.escaped) : c.text) << c.text;
}

TEST (VTextUtilTest, GridSnappingTruncatesTowardZero)
{
    // The grid is 10 wide. Rounding down would turn -19 into -20; dropping the remainder gives
    // -10. A width of 5 shrinks to 0.
    int x = 19, y = -19, w = 5, h = 101;
    VUtility::VsnapRectangleToGrid (x, y, w, h);
    EXPECT_EQ (juce::Array<int> ({ x, y, w, h }), juce::Array<int> ({ 10, -10, 0, 100 }));
}

TEST (VTextUtilTest, VarConversionsByDataType)
{
    using VUtility::VBooleanForm;
    // The first argument picks the type: 0 whole number, 1 boolean, 2 double, 3 text, 4 binary.
    EXPECT_EQ (VUtility::VconvertVarToString (0, -42), "-42");
    EXPECT_EQ (VUtility::VconvertVarToString (1, true), "TRUE");
    EXPECT_EQ (VUtility::VconvertVarToString (1, false, VBooleanForm::digit), "0");
    EXPECT_EQ (VUtility::VconvertVarToString (2, 0.1), "0.1");
    // The digit form also shortens doubles, here to six decimals, so it does not suit values that
    // must be read back exactly.
    EXPECT_EQ (VUtility::VconvertVarToString (2, 1.0 / 3.0, VBooleanForm::digit), "0.333333");
    EXPECT_EQ (VUtility::VconvertVarToString (3, "t x"), "t x");
    const uint8_t bytes[] = { 0xAB, 0x01 };
    EXPECT_EQ (VUtility::VconvertVarToString (4, juce::var (juce::MemoryBlock (bytes, 2))), "ab01");
    EXPECT_EQ (VUtility::VconvertVarToString (4, juce::var()), "");

    // a double written in the file form reads back exactly
    const double awkward = 0.1 + 0.2;
    EXPECT_EQ ((double) VUtility::VconvertStringToVar (2, VUtility::VconvertVarToString (2, awkward)), awkward);

    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    // With no digits at all the result is 0.
    EXPECT_EQ ((int) VUtility::VconvertStringToVar (0, "  -17xyz"), -17);
    EXPECT_EQ ((int) VUtility::VconvertStringToVar (0, "abc"), 0);
    EXPECT_EQ ((juce::int64) VUtility::VconvertStringToVar (0, "5000000000"), 5000000000LL);
    EXPECT_TRUE ((bool) VUtility::VconvertStringToVar (1, "TRUE"));
    EXPECT_TRUE ((bool) VUtility::VconvertStringToVar (1, "1"));
    EXPECT_FALSE ((bool) VUtility::VconvertStringToVar (1, "yes"));
    const auto binary = VUtility::VconvertStringToVar (4, "ab01");
    // getBinaryData gives null when the value is not binary, hence the check before it is used.
    // The block belongs to "binary", which must outlive the pointer.
    auto* block = binary.getBinaryData();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (*block, juce::MemoryBlock (bytes, 2));

    juce::var unchanged (7);
    // 9 is not a known type, so the target keeps its old value instead of being cleared.
    VUtility::VconvertStringToVar (unchanged, 9, "8");
    EXPECT_EQ ((int) unchanged, 7);
}

TEST (VTextUtilTest, WholeNumbersReadFromTheirBytesAsFromTheirCharacters)
{
    // A text that opens with a digit or a sign is read from its bytes; the same text
    // after a blank is read by its characters. Both readings agree, value and kind.
    struct Case { const char* text; juce::int64 expected; };
    // The 20-digit row stops after 19 digits, because ten times that value would pass the 64-bit
    // limit of about 9.22e18. The row of nines stops after 18, because a nineteenth nine would
    // already pass it.
    const Case cases[] = {
        { "0", 0 }, { "-0", 0 }, { "+42", 42 }, { "42abc", 42 }, { "-", 0 }, { "+-3", 0 },
        { "7\xc3\xa9" "8", 7 }, { "2147483647", 2147483647LL }, { "-2147483648", -2147483648LL },
        { "2147483648", 2147483648LL }, { "-5000000000", -5000000000LL },
        // A run of digits stops once one more could overflow, as it always has.
        { "12345678901234567890", 1234567890123456789LL }, { "-99999999999999999999", -999999999999999999LL },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text);
        const auto fromBytes = VUtility::VconvertStringToVar (0, text);
        // The added blank is what sends the same text down the other reading path.
        const auto fromCharacters = VUtility::VconvertStringToVar (0, " " + text);
        EXPECT_EQ ((juce::int64) fromBytes, c.expected);
        EXPECT_EQ ((juce::int64) fromCharacters, c.expected);
        EXPECT_EQ (fromBytes.isInt(), fromCharacters.isInt());
        // The result is a 32-bit int whenever the number fits: 2147483647 is one, 2147483648 is
        // not.
        EXPECT_EQ (fromBytes.isInt(), c.expected >= std::numeric_limits<int>::min() && c.expected <= std::numeric_limits<int>::max());
    }
}

TEST (VTextUtilTest, SameSubnetCheck)
{
    const uint8_t ip[] = { 192, 168, 1, 20 }, gw[] = { 192, 168, 1, 1 }, other[] = { 192, 168, 2, 1 };
    const uint8_t mask[] = { 255, 255, 255, 0 }, zero[] = { 0, 0, 0, 0 };
    juce::String error;
    EXPECT_TRUE (VUtility::VcheckSameSubnet (ip, gw, mask, false, error));
    EXPECT_TRUE (error.isEmpty());
    // Under the mask the first three bytes count, and the third differs: 1 against 2.
    EXPECT_FALSE (VUtility::VcheckSameSubnet (ip, other, mask, false, error));
    EXPECT_EQ (error, "IP and gateway need to be on the same network segment. Please fix the issue and try again.");
    EXPECT_FALSE (VUtility::VcheckSameSubnet (ip, gw, zero, false, error));
    EXPECT_EQ (error, "IP or gateway or subnet mask address cannot be 0.0.0.0. Please fix the issue and try again.");
    // With the flag set even zero addresses pass, so neither of the checks above is applied.
    EXPECT_TRUE (VUtility::VcheckSameSubnet (zero, other, zero, true, error));
}
