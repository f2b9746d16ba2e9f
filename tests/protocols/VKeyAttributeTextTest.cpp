// Typed key-attribute texts: the type names and the two reading rules of the screens.
#include "model/params/VDeviceGenericParameterID.h"
#include "protocols/VKeyAttributeText.h"

#include <gtest/gtest.h>

namespace
{
using Rule = VKeyAttributeText::Rule;
using Types = VDeviceGenericParameterID;

/** A list of one entry of the type with a recognisable value. */
VDeviceGenericParameterID keyTextListOf (int type)
{
    // Starts empty, so the one call chosen below makes the list's only entry, at index 0; the
    // tests address it by that index.
    VDeviceGenericParameterID list;
    // This byte reads back as "aa", which is how the cases below recognise a binary entry that an
    // empty text left untouched.
    const uint8_t bytes[] = { 0xAA };
    switch (type)
    {
        case Types::typeBinary:  list.VaddKeyAttributeBinary (bytes, 1); break;
        case Types::typeUInt8:   list.VaddKeyAttributeUInt8 (9); break;
        case Types::typeUInt16:  list.VaddKeyAttributeUInt16 (9); break;
        case Types::typeUInt32:  list.VaddKeyAttributeUInt32 (9); break;
        case Types::typeUInt64:  list.VaddKeyAttributeUInt64 (9); break;
        case Types::typeInt8:    list.VaddKeyAttributeInt8 (9); break;
        case Types::typeInt16:   list.VaddKeyAttributeInt16 (9); break;
        case Types::typeInt32:   list.VaddKeyAttributeInt32 (9); break;
        case Types::typeInt64:   list.VaddKeyAttributeInt64 (9); break;
        case Types::typeDouble:  list.VaddKeyAttributeDouble (9); break;
        // False, so that the case storing "7" has to change the entry before it can show "1".
        case Types::typeBoolean: list.VaddKeyAttributeBoolean (false); break;
        case Types::typeString:  list.VaddKeyAttributeString ("was"); break;
        case Types::typeFloat:   list.VaddKeyAttributeFloat (9); break;
        // An unlisted type code returns the list without an entry.
        default: break;
    }
    return list;
}
} // namespace

TEST (KeyAttributeText, TypeNamesAreFixedAndUnknownCodesShowUnknown)
{
    // The codes 0, 14 and -1 lie just outside the named ones, and one of them is negative, so a
    // lookup has to check both ends before it picks a name.
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (0), "Unknown");
    // The names are compared character for character, so a change to a displayed text has to be
    // made here as well.
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (1), "Binary Data (Hex)");
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (3), "Unsigend 16 bit Integer");
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (11), "Boolean (0/1)");
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (13), "Float 32 bit");
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (14), "Unknown");
    EXPECT_EQ (VKeyAttributeText::VgetTypeName (-1), "Unknown");
}

// Each case stores a text and formats the entry again under the same rule, so an expected value is
// the result of both steps together.
TEST (KeyAttributeText, EachRuleReadsTextsItsOwnWay)
{
    struct Case { int type; const char* text; Rule rule; const char* shown; };
    // Worked numbers: 300 is 256 + 44, so one byte keeps 44; 70000 - 65536 leaves 4464; 200 as a
    // signed byte is 200 - 256 = -56. 4294967296 is 2 to the power 32, whose low byte is 0, but
    // clamping makes it 2147483647 first, whose low byte is 255. The 64-bit types clamp at the
    // signed 64-bit limits instead. For bytes, two blanks in a row or a blank at the end make an
    // empty piece, which clampToRange turns into 00 and lowBits drops.
    const Case cases[] = {
        // Binary: the editor reads tokens, the mapping screen every piece.
        { Types::typeBinary, "0x1A 2b", Rule::lowBits, "1a 2b" },
        { Types::typeBinary, "0a 1b  ff", Rule::lowBits, "0a 1b ff" },
        { Types::typeBinary, "0a 1b  ff", Rule::clampToRange, "0a 1b 00 ff" },
        { Types::typeBinary, "0a ", Rule::clampToRange, "0a 00" },
        { Types::typeBinary, "1FF", Rule::clampToRange, "ff" },
        { Types::typeBinary, "", Rule::clampToRange, "aa" },
        { Types::typeBinary, "", Rule::lowBits, "aa" },
        { Types::typeBinary, " \t", Rule::lowBits, "aa" },
        { Types::typeBinary, "zz", Rule::lowBits, "00" },
        // Integers: cut to width; the mapping screen first stops at the 32-bit limits.
        { Types::typeUInt8, "300", Rule::lowBits, "44" },
        { Types::typeUInt8, "300", Rule::clampToRange, "44" },
        { Types::typeUInt8, "-1", Rule::clampToRange, "255" },
        { Types::typeUInt8, "4294967296", Rule::lowBits, "0" },
        { Types::typeUInt8, "4294967296", Rule::clampToRange, "255" },
        { Types::typeUInt8, "", Rule::lowBits, "0" },
        { Types::typeUInt8, " +7x", Rule::clampToRange, "7" },
        { Types::typeInt8, "-1", Rule::clampToRange, "-1" },
        { Types::typeInt8, "200", Rule::lowBits, "-56" },
        { Types::typeUInt16, "70000", Rule::lowBits, "4464" },
        { Types::typeUInt32, "4294967295", Rule::lowBits, "4294967295" },
        { Types::typeUInt32, "4294967295", Rule::clampToRange, "2147483647" },
        { Types::typeInt32, "2147483648", Rule::lowBits, "-2147483648" },
        { Types::typeInt32, "-99999999999", Rule::clampToRange, "-2147483648" },
        { Types::typeUInt64, "18446744073709551615", Rule::lowBits, "18446744073709551615" },
        { Types::typeUInt64, "-1", Rule::lowBits, "18446744073709551615" },
        { Types::typeUInt64, "18446744073709551615", Rule::clampToRange, "9223372036854775807" },
        { Types::typeInt64, "99999999999999999999", Rule::lowBits, "9223372036854775807" },
        { Types::typeInt64, "-99999999999999999999", Rule::clampToRange, "-9223372036854775808" },
        // Booleans, floating point and text.
        { Types::typeBoolean, "7", Rule::clampToRange, "1" },
        { Types::typeBoolean, "7", Rule::lowBits, "1" },
        { Types::typeBoolean, "x", Rule::lowBits, "0" },
        { Types::typeDouble, "12.5x", Rule::lowBits, "12.5" },
        { Types::typeFloat, "0.1", Rule::clampToRange, "0.1" },
        { Types::typeFloat, "1e300", Rule::lowBits, "3.4028235e+38" },
        { Types::typeFloat, "-1e300", Rule::clampToRange, "-3.4028235e+38" },
        { Types::typeString, "a b", Rule::clampToRange, "a b" },
    };
    for (const auto& c : cases)
    {
        // A fresh list per case keeps the seed visible: empty text leaves a binary entry at "aa",
        // while it turns the integer seed 9 into 0.
        auto list = keyTextListOf (c.type);
        VKeyAttributeText::VstoreValue (list, 0, c.type, c.text, c.rule);
        // The message repeats type, text and rule because the table rows carry no name of their
        // own.
        EXPECT_EQ (VKeyAttributeText::VformatValue (list, 0, c.type, c.rule), c.shown)
            << "type " << c.type << " text \"" << c.text << "\" rule " << (int) c.rule;
        // Storing replaces the entry in place; a second entry would mean the value had been
        // appended.
        EXPECT_EQ (list.VgetEntryCount(), 1);
    }
}

TEST (KeyAttributeText, AMissingOrMistypedEntryIsNeitherWrittenNorShown)
{
    // The only entry is a text at index 0, which gives both ways to miss: a wrong type at a valid
    // index, and the right type one past the end.
    auto list = keyTextListOf (Types::typeString);
    EXPECT_FALSE (VKeyAttributeText::VstoreValue (list, 0, Types::typeUInt8, "5", Rule::lowBits));
    // The type is right here, so only the index can cause the refusal.
    EXPECT_FALSE (VKeyAttributeText::VstoreValue (list, 1, Types::typeString, "5", Rule::clampToRange));
    juce::String kept;
    ASSERT_TRUE (list.VgetKeyAttributeString (0, kept));
    // The return values alone would not show a partial write, so the old text is read back too.
    EXPECT_EQ (kept, "was");
    // The refused store at index 1 must not have grown the list.
    EXPECT_EQ (list.VgetEntryCount(), 1);

    // The editor shows 0 for a number it cannot read, nothing for bytes or text; the
    // mapping screen shows nothing at all.
    struct Case { int type; int index; Rule rule; const char* shown; };
    // Index 0 with a foreign type and index 1 with no entry are treated alike. Type code 0 shows
    // nothing even under lowBits, as the 0 stands in only for numeric and Boolean types.
    const Case cases[] = {
        { Types::typeUInt8, 0, Rule::lowBits, "0" },
        { Types::typeDouble, 1, Rule::lowBits, "0" },
        { Types::typeBoolean, 1, Rule::lowBits, "0" },
        { Types::typeBinary, 1, Rule::lowBits, "" },
        { Types::typeString, 1, Rule::lowBits, "" },
        { 0, 0, Rule::lowBits, "" },
        { Types::typeUInt8, 0, Rule::clampToRange, "" },
        { Types::typeString, 1, Rule::clampToRange, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VKeyAttributeText::VformatValue (list, c.index, c.type, c.rule), c.shown) << c.type << " at " << c.index;
}
