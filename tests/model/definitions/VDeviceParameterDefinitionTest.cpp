/*
 * Checks how a device parameter definition moves between XML, plain text and typed values. A
 * definition is read from an element or built by makeDefinition, then written back, copied,
 * validated against its type number or appended to a VDeviceGenericParameterID list. Tables pair
 * type numbers with input and expected outcome. Validation and conversion are tested apart because
 * they differ: "300" is over the limit of 255 for type 2, yet it still converts to an entry.
 */
#include "model/definitions/VDeviceParameterDefinition.h"
#include "model/params/VDeviceGenericParameterID.h"

#include <gtest/gtest.h>

namespace
{
// The type is set before the default because an empty default is replaced by a text that depends
// on the type: with type 1 it becomes "00", with type 0 it stays empty.
VDeviceParameterDefinition makeDefinition (int type, const juce::String& defaultValue, int id = 1)
{
    VDeviceParameterDefinition definition;
    definition.VsetID (id);
    definition.VsetDataType (type);
    definition.VsetDefaultValue (defaultValue);
    return definition;
}
} // namespace

TEST (VDeviceParameterDefinitionTest, ReadsDefaultsWritesEscapedElementAndCopies)
{
    VDeviceParameterDefinition empty;
    auto bare = juce::parseXML ("<KEY_PARAM_ID/>");
    // Without an ID attribute the load returns -1, and the fields stay at type 0 and empty texts.
    EXPECT_EQ (empty.VloadXML (*bare), -1);
    EXPECT_EQ (empty.VgetDataType(), 0);
    EXPECT_TRUE (empty.VgetName().isEmpty());
    EXPECT_TRUE (empty.VgetDefaultValue().isEmpty());

    VDeviceParameterDefinition definition;
    auto element = juce::parseXML ("<KEY_PARAM_ID ID=\"2\" PARAM_ID_D_TYPE=\"12\" NAME=\"A&lt;B\" DEFAULT=\"x\"/>");
    EXPECT_EQ (definition.VloadXML (*element), 2);

    juce::MemoryOutputStream out;
    // The name is held unescaped as A<B and has to be escaped again on writing. The expected text
    // also fixes the leading newline, the attribute order and the explicit closing tag.
    EXPECT_TRUE (definition.VwriteXML (out, "KEY_PARAM_ID"));
    EXPECT_EQ (out.toString(), "\n<KEY_PARAM_ID ID=\"2\" PARAM_ID_D_TYPE=\"12\" NAME=\"A&lt;B\" DEFAULT=\"x\"></KEY_PARAM_ID>");

    VDeviceParameterDefinition copy;
    // Comparing the written forms checks the copied attributes in one step. A null target has to
    // be accepted without effect.
    definition.VcopyTo (&copy);
    definition.VcopyTo (nullptr);
    juce::MemoryOutputStream copied;
    EXPECT_TRUE (copy.VwriteXML (copied, "KEY_PARAM_ID"));
    EXPECT_EQ (copied.toString(), out.toString());
}

TEST (VDeviceParameterDefinitionTest, ValidatesValueTextsByType)
{
    const juce::String hexMessage ("Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"");
    struct Case { int type; const char* text; const char* message; }; // empty message: accepted
    // A null message stands for hexMessage. The rows separate character errors from range errors:
    // for type 2, "-1" is a number below 0, while "1-" is not a number. "99999999999" needs more
    // than 32 bits and must still be reported as too large, not wrapped into range.
    const Case cases[] = {
        { 1, "FF 0a", "" },
        { 1, "   ", "" },
        { 1, "FF-0A", nullptr },
        { 2, "255", "" },
        { 2, "-1", "Value cannot be less than 0." },
        { 2, "1-", "Value contain non-decimal characters." },
        { 2, "99999999999", "Value cannot be greater than 255." },
        { 3, "70000", "Value cannot be greater than 65536." },
        { 4, "4294967295", "" },
        { 4, "4294967296", "Value cannot be greater than 4294967296." },
        { 5, "-18446744073709551616", "" },
        { 6, "-129", "Value cannot be less than -128." },
        { 6, "128", "Value cannot be greater than 127." },
        { 7, "32768", "Value cannot be greater than 32768." },
        { 8, "5", "" },
        { 8, "-5", "" },
        { 8, "2147483648", "Value cannot be greater than 2147483648." },
        { 8, "-2147483649", "Value cannot be less than -2147483648." },
        { 9, "", "Value contain non-decimal characters." },
        { 10, "1.5", "" },
        { 13, "1.2.3", "Value contain non-double value characters." },
        { 11, "0", "" },
        { 11, "1", "" },
        { 11, "2", "Value should be either be \"0\" or \"1\"." },
        { 11, "", "Value cannot be empty string." },
        { 12, "x", "" },
        { 12, "", "Value cannot be empty string." },
        { 0, "1", "Unknown Data Type." },
        { 14, "1", "Unknown Data Type." },
    };
    for (const auto& c : cases)
    {
        VDeviceParameterDefinition definition;
        definition.VsetDataType (c.type);
        // The marker text shows that the message is written only when validation fails.
        juce::String message ("untouched");
        const auto expected = c.message == nullptr ? hexMessage : juce::String (c.message);
        const bool ok = definition.VvalidateValue (c.text, message);
        EXPECT_EQ (ok, expected.isEmpty()) << c.type << " " << c.text;
        EXPECT_EQ (message, ok ? juce::String ("untouched") : expected) << c.type << " " << c.text;
    }
}

TEST (VDeviceParameterDefinitionTest, EmptyDefaultTakesTheTypeDefaultText)
{
    // The last two rows differ from the others in kind: type 12 is text, where empty is a real
    // default, and type 0 has no default text to offer.
    const std::pair<int, const char*> cases[] = {
        { 1, "00" }, { 2, "0" }, { 9, "0" }, { 10, "0.0" }, { 11, "0" }, { 12, "" }, { 13, "0.0" }, { 0, "" }
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ (makeDefinition (type, {}).VgetDefaultValue(), juce::String (text)) << type;
    EXPECT_EQ (makeDefinition (10, "2.5").VgetDefaultValue(), "2.5");
}

TEST (VDeviceParameterDefinitionTest, AppendsKeyAttributesFromDefaults)
{
    VDeviceGenericParameterID list;
    // The empty binary default is set directly: VsetDefaultValue would give "00".
    VDeviceParameterDefinition emptyBinary;
    emptyBinary.VsetDataType (1);

    // Entries are numbered in the order of successful appends, and the reads below rely on it. Ten
    // calls with one refusal leave nine entries, 0 to 8.
    EXPECT_TRUE (makeDefinition (2, "300").VappendKeyAttribute (list));
    EXPECT_TRUE (emptyBinary.VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (1, "01  02").VappendKeyAttribute (list));
    EXPECT_FALSE (makeDefinition (0, "5").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (4, "4294967295").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (8, "9999999999").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (11, "1").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (11, "TRUE").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (7, "-1").VappendKeyAttribute (list));
    EXPECT_TRUE (makeDefinition (13, "abc").VappendKeyAttribute (list));
    ASSERT_EQ (list.VgetEntryCount(), 9);

    // "300" keeps only its low eight bits: 300 - 256 = 44.
    uint8_t u8 = 0;
    ASSERT_TRUE (list.VgetKeyAttributeUInt8 (0, u8));
    EXPECT_EQ (u8, 44);

    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_TRUE (list.VgetKeyAttributeBinary (1, data, size));
    ASSERT_EQ (size, 1);
    EXPECT_EQ (data[0], 0);
    // Two spaces enclose an empty piece, which is read as a zero byte, so "01  02" gives 1, 0, 2.
    ASSERT_TRUE (list.VgetKeyAttributeBinary (2, data, size));
    ASSERT_EQ (size, 3);
    EXPECT_EQ (data[0], 1);
    EXPECT_EQ (data[1], 0);
    EXPECT_EQ (data[2], 2);

    uint32_t u32 = 0;
    ASSERT_TRUE (list.VgetKeyAttributeUInt32 (3, u32)); // the type-0 entry added nothing
    EXPECT_EQ (u32, 4294967295u);
    // Unlike the 8-bit case, "9999999999" is clamped to the largest 32-bit value.
    int32_t i32 = 0;
    ASSERT_TRUE (list.VgetKeyAttributeInt32 (4, i32));
    EXPECT_EQ (i32, 2147483647);

    bool flag = false;
    ASSERT_TRUE (list.VgetKeyAttributeBoolean (5, flag));
    EXPECT_TRUE (flag);
    ASSERT_TRUE (list.VgetKeyAttributeBoolean (6, flag));
    EXPECT_TRUE (flag) << "\"TRUE\" is true, as every flag reads";
    int16_t i16 = 0;
    ASSERT_TRUE (list.VgetKeyAttributeInt16 (7, i16));
    EXPECT_EQ (i16, -1);
    // Starting from 1 proves that the 0 was written: text that is not a number converts to zero.
    float f = 1.0f;
    ASSERT_TRUE (list.VgetKeyAttributeFloat (8, f));
    EXPECT_EQ (f, 0.0f);
}

TEST (VDeviceParameterDefinitionTest, ABooleanDefaultIsTrueForTheFlagTextsAndOne)
{
    const std::pair<const char*, bool> cases[] = { { "1", true }, { "TRUE", true }, { "0", false }, { "FALSE", false },
                                                   { "", false }, { "2", false } };
    for (const auto& c : cases)
    {
        VDeviceGenericParameterID list;
        ASSERT_TRUE (makeDefinition (11, c.first).VappendKeyAttribute (list));
        // The flag starts at the opposite of the expected value, so a getter that left it alone
        // would fail the check.
        bool flag = ! c.second;
        ASSERT_TRUE (list.VgetKeyAttributeBoolean (0, flag));
        EXPECT_EQ (flag, c.second) << '"' << c.first << '"';
    }
}
