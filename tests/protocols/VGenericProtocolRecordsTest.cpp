/*
 * Checks how the records of generic protocols load from XML, write themselves back and convert
 * values: lookup tables, proxies, out messages, fields and whole messages. Much of it follows one
 * path: parse a snippet, hand the element to VloadXML, query the record, then compare VwrittenText
 * with the exact expected text. That text pins attribute order, defaults, dropped entries and
 * escaping at once, so a change to a writer shows up here as a text difference. Other tests drive
 * the setters directly, because changing a type, role or key binding also changes the width or
 * value stored beside it. Log messages count as results too, so a capture has to exist before the
 * load it watches.
 */
#include "VProtocolTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VRegressionInputs.h"
#include "support/VSanitizerReports.h"
#include "support/VTestEnvironment.h"

#include "protocols/VGenericMessageDefinition.h"
#include "protocols/VGenericOutMessage.h"
#include "protocols/VGenericStringToValueTable.h"
#include "protocols/VGenericValueTable.h"

namespace
{
using Field = VGenericMessageField;

// Copies the block into a vector so that EXPECT_EQ can compare the contents and print the bytes on
// a mismatch. An empty block gives an empty vector.
std::vector<uint8_t> recordBytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace

using VGenericProtocolRecordsTest = VTempDataFolder;

//==============================================================================
TEST_F (VGenericProtocolRecordsTest, ValueTableReadsWritesAndLooksUp)
{
    // Created before the load, since the duplicate message counted below is logged while VloadXML
    // runs.
    VLogCapture log;
    VGenericValueTable table;
    // The snippet mixes good and odd entries: DSP 1 appears twice, DSP 3 has no DS text, one
    // element name is in lower case, and OTHER is not an entry at all.
    auto element = VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="3" NUM_DECIMAL="7">
        <ENTRY DSP="1" UI="10" DS="0.3"/><ENTRY DSP="1" UI="20" DS="x"/>
        <ENTRY DSP="3" UI="30"/><entry DSP="4" UI="40" DS="0.35"/><OTHER DSP="9" UI="9"/></VALUE_TABLE>)");
    EXPECT_TRUE (table.VloadXML (*element));

    EXPECT_EQ (table.VgetTableID(), 3);
    // The file asks for 7 decimals and the table comes back with 4, which is also what it writes
    // out below.
    EXPECT_EQ (table.VgetNumDecimals(), 4);
    EXPECT_EQ (log.count ("VGenericValueTable::VloadXML: Duplicate table entry:1"), 1);

    int value = -99;
    EXPECT_TRUE (table.VgetUIValue (1, value));
    EXPECT_EQ (value, 10);
    // The two directions are filled separately. The second DSP 1 entry loses for DSP to UI, where
    // 10 stays, but its UI 20 still leads back to DSP 1.
    EXPECT_TRUE (table.VgetDSPValue (20, value));
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (table.VgetDSPValue (10, value));
    EXPECT_EQ (value, 1);
    // A failed lookup leaves the output alone: value still holds the 1 from the lookup before. It
    // also shows that the OTHER element with DSP 9 was not read as an entry.
    EXPECT_FALSE (table.VgetUIValue (9, value));
    EXPECT_EQ (value, 1);

    juce::String text;
    // An entry without DS takes its UI number as display text, and that text is then written out
    // as if it had been in the file.
    EXPECT_TRUE (table.VgetDisplayText (30, text));
    EXPECT_EQ (text, "30");

    // 0.35 is in the 4-decimal map under its own key.
    EXPECT_TRUE (table.VgetUIValueForDisplayValue (0.35, value));
    EXPECT_EQ (value, 40);

    // The duplicate is gone from the output, the lower-case entry is written in capitals, and DSP
    // 1 keeps the text of its first entry.
    EXPECT_EQ (VwrittenText (table),
               "\n<VALUE_TABLE TABLE_ID=\"3\" NUM_DECIMAL=\"4\">"
               "\n<ENTRY DSP=\"1\" UI=\"10\" DS=\"0.3\"></ENTRY>"
               "\n<ENTRY DSP=\"3\" UI=\"30\" DS=\"30\"></ENTRY>"
               "\n<ENTRY DSP=\"4\" UI=\"40\" DS=\"0.35\"></ENTRY>"
               "\n</VALUE_TABLE>");
}

TEST_F (VGenericProtocolRecordsTest, DisplayNumbersTruncateIntoTheFirstEntryOfTheirKey)
{
    VGenericValueTable table;
    // With one decimal, 0.35 is cut to 0.3 and not rounded to 0.4, so it falls on the key that DS
    // 0.3 already holds. The first entry keeps the key, which is why looking up 0.35 gives UI 5
    // and not 6.
    auto element = VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="1" NUM_DECIMAL="1">
        <ENTRY DSP="0" UI="5" DS="0.3"/><ENTRY DSP="1" UI="6" DS="0.35"/><ENTRY DSP="2" UI="7" DS="-1.5"/></VALUE_TABLE>)");
    table.VloadXML (*element);

    int value = 0;
    EXPECT_TRUE (table.VgetUIValueForDisplayValue (0.35, value));
    EXPECT_EQ (value, 5);
    // Negative display numbers have keys of their own; -1.5 fits one decimal exactly and finds UI
    // 7.
    EXPECT_TRUE (table.VgetUIValueForDisplayValue (-1.5, value));
    EXPECT_EQ (value, 7);
    EXPECT_FALSE (table.VgetUIValueForDisplayValue (2.0, value));

    VGenericValueTable negative;
    negative.VloadXML (*VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="1" NUM_DECIMAL="-1"><ENTRY DSP="0" UI="5" DS="1"/></VALUE_TABLE>)"));
    // A negative decimal count turns the lookup by display number off: even 1.0, which is the text
    // of an entry, is not found. The count is left out when the table is written.
    EXPECT_FALSE (negative.VgetUIValueForDisplayValue (1.0, value));
    EXPECT_EQ (VwrittenText (negative), "\n<VALUE_TABLE TABLE_ID=\"1\">\n<ENTRY DSP=\"0\" UI=\"5\" DS=\"1\"></ENTRY>\n</VALUE_TABLE>");
}

TEST_F (VGenericProtocolRecordsTest, StringTableSkipsDuplicatesAndEscapesTexts)
{
    VLogCapture log;
    VGenericStringToValueTable table;
    // Texts and numbers must both be unique here. Of the five entries, C is refused because number
    // 1 is taken, the second A+B because its text is taken, and the last because its text is
    // empty.
    table.VloadXML (*VparseProtocolXml (R"(<STRING_TO_INT_TABLE TABLE_ID="7">
        <ENTRY DSP_STR="A+B" DSP_INT="1"/><ENTRY DSP_STR="a&lt;b" DSP_INT="2"/>
        <ENTRY DSP_STR="C" DSP_INT="1"/><ENTRY DSP_STR="A+B" DSP_INT="5"/><ENTRY DSP_STR="" DSP_INT="9"/></STRING_TO_INT_TABLE>)"));

    EXPECT_EQ (table.VgetNumEntries(), 2);
    EXPECT_EQ (log.count ("VGenericStringToValueTable::VloadXML: Duplicate table entry:C : 1"), 1);
    EXPECT_EQ (log.count ("VGenericStringToValueTable::VloadXML: Duplicate table entry:A+B : 5"), 1);
    EXPECT_EQ (table.VgetStringForValue (2), "a<b");
    // An unknown number also gives an empty string, so this line alone would not show that the
    // empty entry was dropped; the count of 2 above does.
    EXPECT_TRUE (table.VgetStringForValue (9).isEmpty());
    int value = 0;
    EXPECT_TRUE (table.VgetValueForString ("A+B", value));
    EXPECT_EQ (value, 1);

    // The text is held unescaped as a<b, so the writer has to escape it again or the output would
    // not parse.
    EXPECT_EQ (VwrittenText (table),
               "\n<STRING_TO_INT_TABLE TABLE_ID=\"7\">"
               "\n<ENTRY DSP_STR=\"A+B\" DSP_INT=\"1\"></ENTRY>"
               "\n<ENTRY DSP_STR=\"a&lt;b\" DSP_INT=\"2\"></ENTRY>"
               "\n</STRING_TO_INT_TABLE>");
}

//==============================================================================
TEST_F (VGenericProtocolRecordsTest, ProxiesAndOutMessagesRoundTrip)
{
    // The element to load and the exact text it must write back, which differ wherever loading
    // normalises something.
    struct Case { const char* xml; const char* written; };
    // In the first case the double space in KEY_FIELDS collapses, and VALUE_WIDTH 7 gives way to
    // 2, the number of bytes in "0A 30". In the second the missing ID becomes 255, the missing
    // VALUE_FIELD becomes -1, and a lower-case "true" does not bring CREATE_PROXY_IF_NEEDED into
    // the output.
    const Case cases[] = {
        // Mask read as hex, written as "0x" and two digits; key fields keep -1.
        { R"(<PROCESS_PROXY ID="9" KEY_FIELDS="5 7  8 -1" VALUE_FIELD="2" VALUE_BIT_MASK="F0" VALUE_BIT_SHIFT="4" CREATE_PROXY_IF_NEEDED="TRUE">
               <HARDCODE_PARAM_ID PARAM_KEY_NUM="3" FIELD_D_TYPE="0" HARDCODED_VALUE="0A 30" VALUE_WIDTH="7"/></PROCESS_PROXY>)",
          "\n<PROCESS_PROXY ID=\"9\" KEY_FIELDS=\"5 7 8 -1\" VALUE_FIELD=\"2\" VALUE_BIT_MASK=\"0xf0 \" VALUE_BIT_SHIFT=\"4\" CREATE_PROXY_IF_NEEDED=\"TRUE\">"
          "\n<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"3\" FIELD_D_TYPE=\"0\" HARDCODED_VALUE=\"0a 30 \" VALUE_WIDTH=\"2\"></HARDCODE_PARAM_ID>"
          "\n</PROCESS_PROXY>" },
        // Text values take their own byte count; entries without key number or bytes are dropped.
        { R"(<PROCESS_PROXY CREATE_PROXY_IF_NEEDED="true">
               <HARDCODE_PARAM_ID PARAM_KEY_NUM="0" FIELD_D_TYPE="30" HARDCODED_VALUE="Track" VALUE_WIDTH="9"/>
               <HARDCODE_PARAM_ID FIELD_D_TYPE="0" HARDCODED_VALUE="01"/>
               <HARDCODE_PARAM_ID PARAM_KEY_NUM="1" FIELD_D_TYPE="0" HARDCODED_VALUE=""/></PROCESS_PROXY>)",
          "\n<PROCESS_PROXY ID=\"255\" KEY_FIELDS=\"\" VALUE_FIELD=\"-1\">"
          "\n<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"0\" FIELD_D_TYPE=\"30\" HARDCODED_VALUE=\"Track\" VALUE_WIDTH=\"5\"></HARDCODE_PARAM_ID>"
          "\n</PROCESS_PROXY>" },
    };
    for (const auto& c : cases)
    {
        // A new proxy for each case, so that no key fields or fixed values carry over from the one
        // before.
        VGenericProcessProxy proxy;
        EXPECT_TRUE (proxy.VloadXML (*VparseProtocolXml (c.xml)));
        EXPECT_EQ (VwrittenText (proxy), juce::String (c.written));
    }

    // A field proxy keeps the first VALUE_WIDTH bytes of a text.
    VGenericFieldProxy fieldProxy;
    // Unlike the process proxy above, which wrote all five bytes of "Track", the width cuts here:
    // 3 leaves "Tra". A width beyond the text does not pad it, so 9 becomes 3 for the three bytes
    // of a<b.
    fieldProxy.VloadXML (*VparseProtocolXml (R"(<FIELD_PROXY>
        <HARDCODE_PARAM_ID PARAM_KEY_NUM="2" FIELD_D_TYPE="31" HARDCODED_VALUE="Track" VALUE_WIDTH="3"/>
        <HARDCODE_PARAM_ID PARAM_KEY_NUM="4" FIELD_D_TYPE="30" HARDCODED_VALUE="a&lt;b" VALUE_WIDTH="9"/></FIELD_PROXY>)"));
    EXPECT_EQ (VwrittenText (fieldProxy),
               "\n<FIELD_PROXY>"
               "\n<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"2\" FIELD_D_TYPE=\"31\" HARDCODED_VALUE=\"Tra\" VALUE_WIDTH=\"3\"></HARDCODE_PARAM_ID>"
               "\n<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"4\" FIELD_D_TYPE=\"30\" HARDCODED_VALUE=\"a&lt;b\" VALUE_WIDTH=\"3\"></HARDCODE_PARAM_ID>"
               "\n</FIELD_PROXY>");

    VGenericOutMessage out;
    out.VloadXML (*VparseProtocolXml (R"(<OUT_MESSAGE MESSAGE_ID="6" PERIODIC_TIME="1000"/>)"));
    // A missing offset or gap reads as -1, and the writer leaves out both attributes in that
    // state, so loading and saving adds nothing to the file.
    EXPECT_EQ (out.VgetStartOffset(), -1);
    EXPECT_EQ (out.VgetSendGap(), -1);
    EXPECT_EQ (VwrittenText (out), "\n<OUT_MESSAGE MESSAGE_ID=\"6\" PERIODIC_TIME=\"1000\"></OUT_MESSAGE>");
}

TEST_F (VGenericProtocolRecordsTest, ProcessProxyKeyBindingsKeepFixedValuesInStep)
{
    VGenericProcessProxy proxy;
    // New key slots start at -1, bound to no field. Only a slot in that state can hold a fixed
    // value, as the steps below show.
    proxy.VresizeKeyList (3);
    ASSERT_EQ (proxy.VgetKeyFields(), (juce::Array<int> { -1, -1, -1 }));

    juce::String text;
    int count = 0, type = 0;
    // Type 0 takes the text as hex bytes, so "01 02" counts as 2 bytes and reads back in the same
    // spacing.
    EXPECT_TRUE (proxy.VsetKeyValue (1, "01 02", 0));
    EXPECT_TRUE (proxy.VgetKeyValueText (1, text, count, type));
    EXPECT_EQ (text, "01 02");
    EXPECT_EQ (count, 2);
    EXPECT_EQ (type, 0);

    EXPECT_TRUE (proxy.VsetKeyValue (2, "abc", 30));
    EXPECT_TRUE (proxy.VgetKeyValueText (2, text, count, type));
    EXPECT_EQ (text, "abc");
    // text bytes that are not UTF-8 become U+FFFD, never a text holding them
    EXPECT_EQ (VGenericHardcodedValueList::VconvertValueToText (30, "ab\xE2", 3).toStdString(), "ab\xEF\xBF\xBD");
    // The result tells whether the key number exists, not whether the text is good hex: slot 0
    // accepts "zz" and gets an entry, while slot 3 is refused with a valid text because the list
    // has slots 0 to 2 only.
    EXPECT_TRUE (proxy.VsetKeyValue (0, "zz", 0));
    EXPECT_FALSE (proxy.VsetKeyValue (3, "01", 0));

    // Binding key 1 to field 5 removes its fixed value, which leaves the entries of keys 0 and 2.
    // Without that the key would have two sources.
    EXPECT_TRUE (proxy.VsetKeyField (1, 5));
    EXPECT_FALSE (proxy.VgetKeyValueText (1, text, count, type));
    EXPECT_EQ (proxy.VgetHardcodedValues().VgetNumEntries(), 2);

    // Shrinking the list drops the fixed value of the lost key 2 as well, while key 0 keeps its
    // value and key 1 its field.
    proxy.VresizeKeyList (2);
    EXPECT_EQ (proxy.VgetKeyFields(), (juce::Array<int> { -1, 5 }));
    ASSERT_EQ (proxy.VgetHardcodedValues().VgetNumEntries(), 1);
    EXPECT_EQ (proxy.VgetHardcodedValues().VgetEntries()[0].keyNumber, 0);

    VGenericProcessProxy copy;
    // The target starts with more slots than the source, so a copy that only overwrote the first
    // two would leave five behind and write a different text.
    copy.VresizeKeyList (7);
    proxy.VcopyTo (&copy);
    EXPECT_EQ (VwrittenText (copy), VwrittenText (proxy));

    proxy.VsetValueBitMask (0xF0);
    // A shift of 36 acts as one of 4. The mask comes first: 0xAB & 0xF0 is 0xA0, and moved right
    // by 4 that is 0x0A.
    proxy.VsetValueBitShift (36);
    EXPECT_EQ (proxy.VapplyBitMask (0xAB), 0x0A);
}

//==============================================================================
TEST_F (VGenericProtocolRecordsTest, FieldsReadAndWriteTheirAttributes)
{
    struct Case { const char* xml; const char* written; };
    // ID 300 comes back as 44, which is 300 - 256, and TERM_BYTE 0x10D as 0d: only the low byte of
    // either survives. A variable-width text without a terminator still writes TERM_BYTE "00 ".
    // Key number 255 is left out like a missing one. In the last case the hard-coded value gets
    // its width of 1 from its single byte, and the empty second FIELD_PROXY adds nothing.
    const Case cases[] = {
        { R"(<FIELD ID="2"/>)", "\n<FIELD ID=\"2\" FIELD_D_TYPE=\"1000\"></FIELD>" },
        { R"(<FIELD ID="300" WIDTH="1" FIELD_D_TYPE="10"/>)", "\n<FIELD ID=\"44\" WIDTH=\"1\" FIELD_D_TYPE=\"10\"></FIELD>" },
        // Terminators belong to variable-width text only.
        { R"(<FIELD ID="1" WIDTH="4" FIELD_D_TYPE="30" WRITE_TERM="TRUE" READ_TERM="TRUE" TERM_BYTE="0d"/>)",
          "\n<FIELD ID=\"1\" WIDTH=\"4\" FIELD_D_TYPE=\"30\"></FIELD>" },
        { R"(<FIELD ID="1" FIELD_D_TYPE="30"/>)", "\n<FIELD ID=\"1\" TERM_BYTE=\"00 \" FIELD_D_TYPE=\"30\"></FIELD>" },
        { R"(<FIELD ID="1" FIELD_D_TYPE="35" WRITE_TERM="TRUE" TERM_BYTE="0x10D" STR_FORMAT="%d&lt;"/>)",
          "\n<FIELD ID=\"1\" WRITE_TERM=\"TRUE\" TERM_BYTE=\"0d \" STR_FORMAT=\"%d&lt;\" FIELD_D_TYPE=\"35\"></FIELD>" },
        // CS_TYPE only for checksum fields; PARAM_NUM only for keys.
        { R"(<FIELD ID="3" WIDTH="1" FIELD_D_TYPE="10" CS_TYPE="2" CS_REQ="TRUE"/>)",
          "\n<FIELD ID=\"3\" WIDTH=\"1\" FIELD_D_TYPE=\"10\" CS_REQ=\"TRUE\"></FIELD>" },
        { R"(<FIELD ID="3" IS_VALUE="TRUE" PARAM_NUM="3" WIDTH="2" FIELD_D_TYPE="11" BYTE_ORDER_LE="TRUE" VALUE_NUM_DEC="2" VALIDATE="TRUE"/>)",
          "\n<FIELD ID=\"3\" IS_VALUE=\"TRUE\" WIDTH=\"2\" BYTE_ORDER_LE=\"TRUE\" FIELD_D_TYPE=\"11\" VALUE_NUM_DEC=\"2\" VALIDATE=\"TRUE\"></FIELD>" },
        { R"(<FIELD ID="3" IS_KEY="TRUE" IS_DEVICE_KEY="true" PARAM_NUM="2" WIDTH="1" FIELD_D_TYPE="100" CS_TYPE="2" STRING_LOOKUP_TABLE="4"/>)",
          "\n<FIELD ID=\"3\" IS_KEY=\"TRUE\" PARAM_NUM=\"2\" WIDTH=\"1\" FIELD_D_TYPE=\"100\" CS_TYPE=\"2\" STRING_LOOKUP_TABLE=\"4\"></FIELD>" },
        { R"(<FIELD ID="3" IS_KEY="TRUE" PARAM_NUM="255" WIDTH="1" FIELD_D_TYPE="10"/>)",
          "\n<FIELD ID=\"3\" IS_KEY=\"TRUE\" WIDTH=\"1\" FIELD_D_TYPE=\"10\"></FIELD>" },
        // A hard-coded value that gives no bytes is dropped with its text.
        { R"(<FIELD ID="0" WIDTH="1" FIELD_D_TYPE="0" DEFINED_V="  "/>)", "\n<FIELD ID=\"0\" WIDTH=\"1\" FIELD_D_TYPE=\"0\"></FIELD>" },
        { R"(<FIELD ID="0" WIDTH="1" FIELD_D_TYPE="40" DEFINED_V="5"/>)", "\n<FIELD ID=\"0\" WIDTH=\"1\" FIELD_D_TYPE=\"40\"></FIELD>" },
        { R"(<FIELD ID="0" FIELD_D_TYPE="31" DEFINED_V="a&quot;b"/>)", "\n<FIELD ID=\"0\" TERM_BYTE=\"00 \" FIELD_D_TYPE=\"31\" DEFINED_V=\"a&quot;b\"></FIELD>" },
        { R"(<FIELD ID="4" IS_PROXY="TRUE" WIDTH="2" FIELD_D_TYPE="11"><FIELD_PROXY><HARDCODE_PARAM_ID PARAM_KEY_NUM="1" FIELD_D_TYPE="10" HARDCODED_VALUE="00"/></FIELD_PROXY><FIELD_PROXY/></FIELD>)",
          "\n<FIELD ID=\"4\" IS_PROXY=\"TRUE\" WIDTH=\"2\" FIELD_D_TYPE=\"11\">\n<FIELD_PROXY>"
          "\n<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"1\" FIELD_D_TYPE=\"10\" HARDCODED_VALUE=\"00 \" VALUE_WIDTH=\"1\"></HARDCODE_PARAM_ID>"
          "\n</FIELD_PROXY></FIELD>" },
    };
    for (const auto& c : cases)
    {
        Field field;
        // The load reports success for these fields even where attributes are dropped or adjusted,
        // so the result cannot tell a caller that something changed; the written text can.
        EXPECT_TRUE (field.VloadXML (*VparseProtocolXml (c.xml)));
        EXPECT_EQ (VwrittenText (field), juce::String (c.written)) << c.xml;
    }
}

TEST_F (VGenericProtocolRecordsTest, FieldValuesAreCheckedAndConvertedByDataType)
{
    // An empty message marks a text that must be accepted; bytes matter only for those cases and
    // stay empty for the rest.
    struct Case { int type; const char* text; const char* message; std::vector<uint8_t> bytes; };
    // Numbers are stored low byte first: -2 in eight bytes is FE followed by seven FF, and 1.5 is
    // the float 0x3FC00000, giving 00 00 C0 3F. The word pairs of types 20 and 21 ignore case and
    // store 1 or 0 in four bytes. "-1" and "1-" fail for different reasons: a leading minus is a
    // number out of range, a trailing one is not a number.
    const Case cases[] = {
        { 16, "100", "", { 100, 0, 0, 0 } },
        { 16, "2147483648", "Value cannot be greater than 2147483648.", {} },
        { 16, "-2147483649", "Value cannot be less than -2147483648.", {} },
        { 11, "65536", "Value cannot be greater than 65536.", {} },
        { 11, "65535", "", { 0xFF, 0xFF } },
        { 10, "-1", "Value cannot be less than 0.", {} },
        { 10, "1-", "Value contain non-decimal characters.", {} },
        { 12, "4294967295", "", { 0xFF, 0xFF, 0xFF, 0xFF } },
        { 17, "-2", "", { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } },
        { 19, "1.5", "", { 0x00, 0x00, 0xC0, 0x3F } },
        { 18, "1e5", "Value contain non-double value characters.", {} },
        { 20, "true", "", { 1, 0, 0, 0 } },
        { 20, "yes", "Value can only be \"True\" or \"False\".", {} },
        { 21, "No", "", { 0, 0, 0, 0 } },
        { 22, "of", "Value can only be \"On\" or \"Off\".", {} },
        { 0, "0a ff", "", { 0x0A, 0xFF } },
        { 0, "0x0A", "Value contains non hex data. Proper format should be space separated Hex value \"FF FF FF\"", {} },
        { 30, "", "Value cannot be empty string.", {} },
        { 32, "ab", "", { 'a', 'b' } },
        { 35, "-7", "", { 0xF9, 0xFF, 0xFF, 0xFF } },
        { 40, "1", "Unknown data type.", {} },
    };
    for (const auto& c : cases)
    {
        Field field;
        // Only the type is given, without a width, so the number of bytes checked below follows
        // from the type or from the text itself.
        field.VloadXML (*VparseProtocolXml ("<FIELD FIELD_D_TYPE=\"" + juce::String (c.type) + "\"/>"));
        juce::String message;
        const bool ok = field.VvalidateValue (c.text, message);
        EXPECT_EQ (ok, juce::String (c.message).isEmpty()) << c.type << " " << c.text;
        // A refused text has no bytes to compare, so the case ends once its message is checked.
        if (! ok)
        {
            EXPECT_EQ (message, juce::String (c.message)) << c.type << " " << c.text;
            continue;
        }
        // Validating and storing are separate steps: the value is set only after the check has
        // passed, in the order a caller should keep.
        field.VsetValueFromText (c.text);
        EXPECT_EQ (recordBytesOf (field.VgetValueBytes()), c.bytes) << c.type << " " << c.text;
        EXPECT_TRUE (field.VhasValue());
        // The text is kept as it was entered, not rebuilt from the bytes: "0a ff" stays in lower
        // case and "No" does not become "0".
        EXPECT_EQ (field.VgetDefinedValue(), juce::String (c.text));
    }

    // Attribute types and field types are two different numberings. As a field type 11 is the
    // two-byte number tested above, while attribute type 11 converts to field type 0. Attribute
    // type 14 ends at 1000, the type of a field that names none.
    EXPECT_EQ (Field::VconvertAttributeTypeToFieldDataType (11), 0);
    EXPECT_EQ (Field::VconvertAttributeTypeToFieldDataType (12), 30);
    EXPECT_EQ (Field::VconvertAttributeTypeToFieldDataType (13), 19);
    EXPECT_EQ (Field::VconvertAttributeTypeToFieldDataType (14), 1000);
}

TEST_F (VGenericProtocolRecordsTest, DataTypeChangesAndRolesRederiveTheValue)
{
    Field field;
    field.VsetFieldDataType (Field::V_FIELD_UINT16);
    field.VsetValueFromText ("300");
    // 300 does not fit one byte, so the value falls back to 0. It is not cut to its low byte,
    // which would be 44, and text, bytes and width all change together.
    field.VsetFieldDataType (Field::V_FIELD_UINT8);
    EXPECT_EQ (recordBytesOf (field.VgetValueBytes()), std::vector<uint8_t> { 0 });
    EXPECT_EQ (field.VgetDefinedValue(), "0");
    EXPECT_EQ (field.VgetWidth(), 1);

    Field empty;
    // Choosing a number type gives an empty field a value of 0 at once, so VhasValue is true
    // although no text was ever set.
    empty.VsetFieldDataType (Field::V_FIELD_UINT8);
    EXPECT_TRUE (empty.VhasValue());
    EXPECT_EQ (recordBytesOf (empty.VgetValueBytes()), std::vector<uint8_t> { 0 });

    Field text;
    text.VsetFieldDataType (Field::V_FIELD_ASCII);
    // An empty text clears the value instead of storing zero characters, so a text field can be
    // without a value where a number field is not. A width of -1 means that the width is not
    // fixed.
    text.VsetValueFromText ("");
    EXPECT_FALSE (text.VhasValue());
    EXPECT_TRUE (text.VgetDefinedValue().isEmpty());
    text.VsetFieldDataType (Field::V_FIELD_BOOL_YES_NO);
    EXPECT_FALSE (text.VisFixedWidth());
    EXPECT_EQ (text.VgetWidth(), -1);

    Field checksum;
    checksum.VsetChecksumType (2);
    checksum.VsetValidate (true);
    // The checksum type is set first because choosing the checksum data type takes the width from
    // it, here 2 bytes. The same step clears the validate flag set just before.
    checksum.VsetFieldDataType (Field::V_FIELD_CHECKSUM);
    EXPECT_EQ (checksum.VgetWidth(), 2);
    EXPECT_FALSE (checksum.VisValidate());
    // A checksum cannot serve as a key: the change of role resets the type to unknown and drops
    // the value, so a caller has to choose a type again afterwards.
    checksum.VsetAsKeyField();
    EXPECT_TRUE (checksum.VisKey());
    EXPECT_EQ (checksum.VgetFieldDataType(), Field::V_FIELD_UNKNOW_TYPE);
    EXPECT_FALSE (checksum.VhasValue());

    Field hardcoded;
    hardcoded.VsetFieldDataType (Field::V_FIELD_CHECKSUM);
    // Here the change of role picks a usable type by itself: a checksum turned into a hard-coded
    // field becomes binary.
    hardcoded.VsetAsHardcodedField();
    EXPECT_EQ (hardcoded.VgetFieldDataType(), Field::V_FIELD_BINARY);

    Field terminated;
    terminated.VsetTerminator (0x0D, false, true);
    EXPECT_TRUE (terminated.VisWriteTerminator());
    // The flags are read, then write. Asking for both keeps only the read terminator, and the
    // write flag from the first call is cleared as well.
    terminated.VsetTerminator (0x0A, true, true);
    EXPECT_TRUE (terminated.VisReadTerminator());
    EXPECT_FALSE (terminated.VisWriteTerminator());
}

TEST_F (VGenericProtocolRecordsTest, AQuotedTextIsNeverNarrowerThanItsTwoQuotes)
{
    // A file that holds a quoted text of width 1 loads it as width 2, says so in the
    // log and writes it back so; other widths and types load as they stand.
    struct Case { const char* xml; int width; bool logged; };
    // The IDs differ because the log message names the field. A missing WIDTH reads as -1 and is
    // not raised, since a text of variable width is not held to the minimum.
    const Case cases[] = {
        { R"(<FIELD ID="4" WIDTH="1" FIELD_D_TYPE="31"/>)", 2, true },
        { R"(<FIELD ID="5" WIDTH="1" FIELD_D_TYPE="32" DEFINED_V="x"/>)", 2, true },
        { R"(<FIELD ID="6" WIDTH="2" FIELD_D_TYPE="31"/>)", 2, false },
        { R"(<FIELD ID="7" FIELD_D_TYPE="32"/>)", -1, false },
        { R"(<FIELD ID="8" WIDTH="1" FIELD_D_TYPE="30"/>)", 1, false },
        { R"(<FIELD ID="9" WIDTH="1" FIELD_D_TYPE="0"/>)", 1, false },
    };
    for (const auto& c : cases)
    {
        // A capture for each case, opened before the load, so that a message from an earlier field
        // cannot satisfy the check.
        VLogCapture log (2);
        Field field;
        ASSERT_TRUE (field.VloadXML (*VparseProtocolXml (c.xml)));
        EXPECT_EQ (field.VgetWidth(), c.width) << c.xml;
        EXPECT_EQ (log.contains ("VGenericMessageField::VloadXML: Field " + juce::String ((int) field.VgetID())
                                 + " is a quoted text of width 1; its width is raised to 2"), c.logged) << c.xml;
        const auto written = VwrittenText (field);
        // For the field of variable width both checks expect no match, because no WIDTH is written
        // at all.
        EXPECT_EQ (written.contains ("WIDTH=\"1\""), c.width == 1) << written;
        EXPECT_EQ (written.contains ("WIDTH=\"2\""), c.width == 2) << written;
    }

    // The editor refuses a narrower width for a quoted text with a message, and a
    // quoted type chosen in the editor starts two bytes wide.
    struct Entry { int type; int width; bool accepted; };
    const Entry entries[] = {
        { Field::V_FIELD_QUOTED_ASCII, 1, false }, { Field::V_FIELD_DOUBLE_QUOTED_ASCII, 1, false },
        { Field::V_FIELD_QUOTED_ASCII, 2, true },  { Field::V_FIELD_QUOTED_ASCII, -1, true },
        { Field::V_FIELD_ASCII, 1, true },         { Field::V_FIELD_UINT8, 1, true },
    };
    for (const auto& e : entries)
    {
        Field field;
        // The type goes first because the width is judged against it: 1 is fine for plain text and
        // refused for quoted text.
        field.VsetFieldDataType (e.type);
        juce::String message;
        EXPECT_EQ (field.VvalidateWidth (e.width, message), e.accepted) << e.type << " " << e.width;
        EXPECT_EQ (message, e.accepted ? juce::String()
                                       : juce::String ("A quoted text field needs a width of at least 2: its two quotes take two bytes."));
    }
    Field chosen;
    chosen.VsetFieldDataType (Field::V_FIELD_ASCII);
    EXPECT_EQ (chosen.VgetWidth(), 1);
    chosen.VsetFieldDataType (Field::V_FIELD_DOUBLE_QUOTED_ASCII);
    EXPECT_EQ (chosen.VgetWidth(), 2);
    // The setter keeps the minimum by itself, so a caller that skips VvalidateWidth still cannot
    // make the field narrower than 2.
    chosen.VsetWidth (1);
    EXPECT_EQ (chosen.VgetWidth(), 2);
}

//==============================================================================
TEST_F (VGenericProtocolRecordsTest, MessagesNumberTheirProxiesByElementPositionAndCopyDeeply)
{
    VGenericMessageDefinition message;
    // Three fields come first and take positions 0 to 2, so the proxies must be numbered 3, 4 and
    // 5. The ID="0" written in the first proxy is ignored, and the lower-case process_proxy counts
    // like the others.
    const auto xml = R"(<MSG ID="8" NAME="N&amp;1" DESC="d" IN_OUT="1">
        <FIELD ID="0" WIDTH="1" FIELD_D_TYPE="10" DEFINED_V="7"/><FIELD ID="1" IS_PROXY="TRUE" WIDTH="1" FIELD_D_TYPE="10"/>
        <FIELD ID="2" IS_VALUE="TRUE" WIDTH="1" FIELD_D_TYPE="10"/>
        <PROCESS_PROXY ID="0" KEY_FIELDS="0" VALUE_FIELD="2"/><PROCESS_PROXY KEY_FIELDS="1" VALUE_FIELD="2"/><process_proxy/></MSG>)";
    EXPECT_EQ (message.VloadXML (*VparseProtocolXml (xml)), 8);
    ASSERT_EQ (message.VgetProcessProxies().size(), 3);
    EXPECT_EQ (message.VgetProcessProxies()[0]->VgetID(), 3);
    EXPECT_EQ (message.VgetProcessProxies()[1]->VgetID(), 4);
    EXPECT_EQ (message.VgetProcessProxies()[2]->VgetID(), 5);
    ASSERT_EQ (message.VgetProxyFields().size(), 1);

    // Stray text between the children is no element: the proxies keep the numbers
    // the saved message reads back with.
    VGenericMessageDefinition withText;
    // The field is element 0, so the proxies are 1 and 2. Counting the text nodes as well would
    // move both numbers.
    withText.VloadXML (*VparseProtocolXml (R"(<MSG ID="8">x<FIELD ID="0"/> " <PROCESS_PROXY/>y<PROCESS_PROXY/></MSG>)"));
    ASSERT_EQ (withText.VgetProcessProxies().size(), 2);
    EXPECT_EQ (withText.VgetProcessProxies()[0]->VgetID(), 1);
    EXPECT_EQ (withText.VgetProcessProxies()[1]->VgetID(), 2);
    // The list of proxy fields points at the same objects as the list of fields, so an edit
    // through one is seen through the other.
    EXPECT_EQ (message.VgetProxyFields()[0], message.VgetFields()[1]);

    const auto written = VwrittenText (message);
    EXPECT_TRUE (written.startsWith ("\n<MSG ID=\"8\" NAME=\"N&amp;1\" DESC=\"d\" IN_OUT=\"1\">\n<FIELD ID=\"0\""));
    EXPECT_TRUE (written.endsWith ("</PROCESS_PROXY>\n</MSG>"));

    VGenericMessageDefinition other;
    // The target begins with five fields, so the copy has to remove the surplus as well as fill in
    // three.
    for (int i = 0; i < 5; ++i)
        other.VaddField();
    message.VcopyTo (&other);
    EXPECT_EQ (other.VgetFields().size(), 3);
    EXPECT_EQ (other.VgetProcessProxies().size(), 3);
    // The copied proxy list must point into the fields of the copy. A pointer taken over from the
    // source would fail this comparison.
    EXPECT_EQ (other.VgetProxyFields()[0], other.VgetFields()[1]);
    EXPECT_EQ (VwrittenText (other), written);

    // Writers stop at the first refused write.
    for (int allowed : { 0, 3, 10 })
    {
        // A limit of 0 refuses the start of the message, while 3 and 10 let the writer get further
        // first. The result has to be false wherever the refusal comes.
        VFailingStream failing (allowed);
        EXPECT_FALSE (message.VwriteXML (failing)) << allowed;
    }
}

TEST_F (VGenericProtocolRecordsTest, FieldWithoutValueBytesCopiesWithoutMemcpyOfNull)
{
    // A selector byte, then the FIELD element.
    const auto input = VRegressionInputs::Vread ("generic_field", "field_copy_null_memcpy.bin");
    // One byte alone would be a selector without an element, so the size is checked before the
    // first byte is skipped.
    ASSERT_GT (input.getSize(), 1u);
    // The length is passed along because the file contents carry no terminating zero; it is one
    // less than the file to allow for the selector.
    auto element = VparseProtocolXml (juce::String::fromUTF8 (static_cast<const char*> (input.getData()) + 1, (int) input.getSize() - 1));
    ASSERT_NE (element, nullptr);

    // Taken before the copy, so that reports from earlier tests in the same process do not count
    // against this one.
    const auto reportsBefore = VSanitizerReports::VgetUndefinedBehaviourCount();
    Field field;
    field.VloadXML (*element);
    // The case is only reached with an empty value: its data pointer may be null, and memcpy from
    // null is undefined even for a length of zero.
    ASSERT_TRUE (field.VgetValueBytes().isEmpty());

    // Two targets: one that never had bytes, and one holding the two bytes of 7, which the copy
    // has to clear and not leave in place.
    Field fresh, holdingBytes;
    holdingBytes.VsetFieldDataType (Field::V_FIELD_UINT16);
    holdingBytes.VsetValueFromText ("7");
    ASSERT_FALSE (holdingBytes.VgetValueBytes().isEmpty());
    for (auto* copy : { &fresh, &holdingBytes })
    {
        field.VcopyTo (copy);
        EXPECT_TRUE (copy->VgetValueBytes().isEmpty());
        EXPECT_EQ (VwrittenText (*copy), VwrittenText (field));
    }
    EXPECT_EQ (VSanitizerReports::VgetUndefinedBehaviourCount(), reportsBefore);
}
