/*
 * Checks how VGenericMessage turns a protocol's field definitions and one parameter change into
 * the bytes of a message. Most tests are tables of XML fields and expected bytes: encode() loads
 * the XML, prepares the values, generates the buffer and returns an Outcome to compare.
 * Preparation has to come before generation, and the sequence counter is passed by reference
 * through it. Two tests drive the codec directly, to look at single field values and wire lengths
 * or to pass null pointers. The size and null tests also compare the exact log lines of a refusal.
 */
#include "VProtocolTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "fuzz/VFuzzTarget.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericProtocolDescription.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = VBytes;

/** What the codec made of one message: the preparation's result, the bytes (none when
    it refused) and the sequence counter afterwards. */
struct Outcome
{
    bool loaded = false;
    // Kept apart from bytes because a message without fields is a success with a non-null buffer
    // of length 0, while a refusal gives a null pointer. Both leave bytes empty.
    bool hasBuffer = false;
    Bytes bytes;
    int32_t sequence = 0;
};

/** The inputs of one encoding: the message's fields (message ID 7), any further
    children of the protocol (tables, key and device parameters) and the values. */
struct Input
{
    // Not explicit, so the tables can write an input as a braced list. The rows rely on this
    // parameter order: fields, value, decimals, extras. Proxies and the sequence number have no
    // parameter and are assigned afterwards.
    Input (juce::String fieldElements, juce::var parameterValue = {}, int valueDecimals = 0, juce::String extras = {})
        : fields (std::move (fieldElements)), value (std::move (parameterValue)), decimals (valueDecimals), protocolExtras (std::move (extras))
    {
    }

    juce::String fields;
    juce::var value;
    // Number of decimal places in the integer value: 25 with one decimal stands for 2.5, and 25
    // with none stays 25.
    int decimals = 0;
    juce::String protocolExtras;
    juce::Array<juce::var> proxies;
    int32_t sequence = 0;
};

/** A protocol loaded from XML, its message 7 and a parameter whose key and device
    attributes come from the protocol's parameter definitions, as the system makes them. */
class EncodedProtocol
{
public:
    // The XML has to be loaded before the parameter is initialised, because its key and device
    // attributes come from the definitions in that XML. The extras go beside the MSG element, not
    // inside it, as tables and parameter definitions belong to the whole protocol.
    explicit EncodedProtocol (const Input& input)
    {
        if (auto element = VparseProtocolXml ("<DEFINITION><MSG ID=\"7\">" + input.fields + "</MSG>" + input.protocolExtras + "</DEFINITION>"))
            description.VloadXML (*element);
        description.VinitializeDSPKeyAttributes (&parameter);
        // Only receives the setter's report; the result is not used here.
        bool changed = false;
        parameter.VsetDSPDecimal (input.decimals, changed);
    }

    const VGenericMessageDefinition* message() const { return description.VfindMessage (7); }

    VGenericProtocolDescription description;
    VDSPGenericParameterID parameter;
};

// Runs one full encoding with a new protocol and codec, so no state passes from one table row to
// the next. The checks inside apply to every input given to it, on top of what the calling test
// compares.
Outcome encode (const Input& input)
{
    // Declared before the codec, and so destroyed after it, because the codec is given a pointer
    // obtained from this protocol's description.
    EncodedProtocol protocol (input);
    VGenericMessage codec (protocol.message());

    Outcome outcome;
    // The codec changes the counter through a reference, so it works on the copy in the outcome
    // and the caller's input keeps its start value.
    outcome.sequence = input.sequence;
    // A refused preparation does not end the function. Generation still runs, which lets the tests
    // see that it refuses as well instead of sending a message with missing values.
    outcome.loaded = codec.VloadMessageParamID (&protocol.parameter, &input.proxies, input.value, juce::var(), outcome.sequence);

    // Starts at an impossible length, so a 0 found after a refusal must have been written by the
    // codec.
    int length = -1;
    const uint8_t* data = codec.VgenerateMessageBuffer (length);
    outcome.hasBuffer = data != nullptr;
    if (data != nullptr)
        outcome.bytes.assign (data, data + length);
    // A null buffer has to come with length 0, so that a caller looking only at the length sends
    // nothing.
    EXPECT_TRUE (data != nullptr || length == 0);

    // The last encoding stays readable.
    int again = -1;
    // Compares the pointers, not the contents: the getter has to return the same buffer as the
    // generation, or null again after a refusal.
    EXPECT_EQ (codec.VgetMessageBuffer (again), data);
    EXPECT_EQ (again, length);
    return outcome;
}

// Builds one FIELD element. The attributes are inserted as raw XML without escaping, so a quote,
// ampersand or less-than sign inside a value would have to be escaped by the caller.
juce::String field (const juce::String& attributes)
{
    return "<FIELD " + attributes + "/>";
}

// Maps the number 3 to the text MIC. Its ID 4 is the one named by STRING_LOOKUP_TABLE in the rows
// that use it; a value it does not list is written as number text instead, so 25 with one decimal
// gives 2.5.
const char* const stringTable = R"(<STRING_TO_INT_TABLE TABLE_ID="4"><ENTRY DSP_STR="MIC" DSP_INT="3"/></STRING_TO_INT_TABLE>)";
} // namespace

using VGenericMessageTest = VTempDataFolder;

//==============================================================================
TEST_F (VGenericMessageTest, FieldsEncodeToTheirWireForm)
{
    struct Case
    {
        const char* what;
        Input input;
        // For quoted texts WIDTH counts both quotes: width 6 leaves four characters, so ABCDEFG
        // becomes 'ABCD'. Width 1 has no room for them, yet both quotes are still written.
        Bytes expected;
    };

    const juce::var none;
    // The expected bytes follow from these sums. A one-byte field keeps the low byte, so 0x0102
    // gives 02. The value 1.0e300 is limited to the largest 32-bit integer, and 41 DF FF FF FF C0
    // 00 00 is 2147483647 as a double. Base-96 writes 12 and then three digits, each plus 0x20:
    // 1000 is 10 * 96 + 40, hence 20 2A 48, and -1 wraps to three digits of 95, hence 7F 7F 7F. A
    // device number n becomes 0x1F + n, a byte n becomes 0x20 + n. An unknown type adds no bytes,
    // but the next field is still written.
    const Case cases[] = {
        { "no fields", { "", 5 }, {} },

        // Numbers: most significant byte first unless BYTE_ORDER_LE; 1-byte numbers have no order.
        { "uint16 value", { field (R"(FIELD_D_TYPE="11" IS_VALUE="TRUE")"), 0x0102 }, VhexBytes ("01 02") },
        { "uint16 value LE", { field (R"(FIELD_D_TYPE="11" IS_VALUE="TRUE" BYTE_ORDER_LE="TRUE")"), 0x0102 }, VhexBytes ("02 01") },
        { "uint8 LE", { field (R"(FIELD_D_TYPE="10" IS_VALUE="TRUE" BYTE_ORDER_LE="TRUE")"), 0x0102 }, VhexBytes ("02") },
        { "uint16 hard-coded", { field (R"(FIELD_D_TYPE="11" DEFINED_V="258")"), none }, VhexBytes ("01 02") },
        { "hard-coded number before value", { field (R"(FIELD_D_TYPE="11" IS_VALUE="TRUE" DEFINED_V="1")"), 9 }, VhexBytes ("00 01") },
        { "uint16 without values", { field (R"(FIELD_D_TYPE="11")"), none }, VhexBytes ("00 00") },
        { "int32 negative", { field (R"(FIELD_D_TYPE="16" IS_VALUE="TRUE")"), -2 }, VhexBytes ("FF FF FF FE") },
        { "uint64 sign-extended", { field (R"(FIELD_D_TYPE="13" IS_VALUE="TRUE")"), -2 }, VhexBytes ("FF FF FF FF FF FF FF FE") },
        { "double scaled", { field (R"(FIELD_D_TYPE="18" IS_VALUE="TRUE")"), 25, 1 }, VhexBytes ("40 04 00 00 00 00 00 00") },
        { "double scaled LE", { field (R"(FIELD_D_TYPE="18" IS_VALUE="TRUE" BYTE_ORDER_LE="TRUE")"), 25, 1 }, VhexBytes ("00 00 00 00 00 00 04 40") },
        { "float scaled", { field (R"(FIELD_D_TYPE="19" IS_VALUE="TRUE")"), 25, 1 }, VhexBytes ("40 20 00 00") },
        { "double from a double value", { field (R"(FIELD_D_TYPE="18" IS_VALUE="TRUE")"), 1.0e300 }, VhexBytes ("41 DF FF FF FF C0 00 00") },

        // Booleans as words; false without a value.
        { "yes/no without value", { field (R"(FIELD_D_TYPE="21")"), none }, VasciiBytes ("NO") },
        { "true/false value", { field (R"(FIELD_D_TYPE="20" IS_VALUE="TRUE")"), 7 }, VasciiBytes ("TRUE") },
        { "on/off hard-coded", { field (R"(FIELD_D_TYPE="22" DEFINED_V="on")"), none }, VasciiBytes ("ON") },

        // Binary data: exactly WIDTH bytes; nothing without a positive width.
        { "binary padded", { field (R"(FIELD_D_TYPE="0" WIDTH="4" DEFINED_V="AA BB")"), none }, VhexBytes ("AA BB 00 00") },
        { "binary cut", { field (R"(FIELD_D_TYPE="0" WIDTH="1" DEFINED_V="AA BB")"), none }, VhexBytes ("AA") },
        { "binary without value", { field (R"(FIELD_D_TYPE="0" WIDTH="2")"), none }, VhexBytes ("00 00") },
        { "binary without width", { field (R"(FIELD_D_TYPE="0" DEFINED_V="AA BB")"), none }, {} },
        { "binary zero width", { field (R"(FIELD_D_TYPE="0" WIDTH="0" DEFINED_V="AA")"), none }, {} },

        // Texts: fixed width cut or padded with 0x00 inside the quotes; variable with terminator.
        { "quoted cut", { field (R"(FIELD_D_TYPE="31" WIDTH="6" DEFINED_V="ABCDEFG")"), none }, VasciiBytes ("'ABCD'") },
        { "quoted padded", { field (R"(FIELD_D_TYPE="31" WIDTH="6" DEFINED_V="AB")"), none }, VhexBytes ("27 41 42 00 00 27") },
        { "quoted width 1", { field (R"(FIELD_D_TYPE="31" WIDTH="1" DEFINED_V="AB")"), none }, VhexBytes ("27 27") },
        { "double quoted variable", { field (R"(FIELD_D_TYPE="32" DEFINED_V="AB" WRITE_TERM="TRUE" TERM_BYTE="0A")"), none }, VasciiBytes ("\"AB\"\n") },
        { "ascii fixed", { field (R"(FIELD_D_TYPE="30" WIDTH="4" DEFINED_V="ON")"), none }, VhexBytes ("4F 4E 00 00") },
        { "ascii terminated", { field (R"(FIELD_D_TYPE="30" DEFINED_V="ON" WRITE_TERM="TRUE" TERM_BYTE="0D")"), none }, VhexBytes ("4F 4E 0D") },
        { "ascii unterminated", { field (R"(FIELD_D_TYPE="30" DEFINED_V="ON" TERM_BYTE="0D")"), none }, VhexBytes ("4F 4E") },
        { "ascii text value", { field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE")"), "Gain" }, VasciiBytes ("Gain") },
        { "ascii void value", { field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE" WRITE_TERM="TRUE" TERM_BYTE="0D")"), none }, VhexBytes ("0D") },
        { "table text", { field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE" STRING_LOOKUP_TABLE="4")"), 3, 0, stringTable }, VasciiBytes ("MIC") },
        { "table without the value", { field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE" STRING_LOOKUP_TABLE="4")"), 25, 1, stringTable }, VasciiBytes ("2.5") },

        // Numbers as text; the text is neither cut nor padded to WIDTH.
        { "hex byte", { field (R"(FIELD_D_TYPE="33" IS_VALUE="TRUE" WRITE_TERM="TRUE" TERM_BYTE="0D")"), 0xAB }, VasciiBytes ("ab\r") },
        { "hex byte fixed", { field (R"(FIELD_D_TYPE="33" WIDTH="4" IS_VALUE="TRUE" WRITE_TERM="TRUE" TERM_BYTE="0D")"), 5 }, VasciiBytes ("05") },
        { "int text", { field (R"(FIELD_D_TYPE="35" IS_VALUE="TRUE")"), -42 }, VasciiBytes ("-42") },
        { "double text", { field (R"(FIELD_D_TYPE="34" IS_VALUE="TRUE")"), 25, 1 }, VasciiBytes ("2.5") },

        // Printable-byte encodings.
        { "base-96 integer", { field (R"(FIELD_D_TYPE="40" IS_VALUE="TRUE")"), 1000 }, VhexBytes ("12 20 2A 48") },
        { "base-96 negative wraps", { field (R"(FIELD_D_TYPE="40" IS_VALUE="TRUE")"), -1 }, VhexBytes ("12 7F 7F 7F") },
        { "device number 1", { field (R"(FIELD_D_TYPE="42" IS_VALUE="TRUE")"), 1 }, VhexBytes ("20") },
        { "byte 1", { field (R"(FIELD_D_TYPE="41" IS_VALUE="TRUE")"), 1 }, VhexBytes ("21") },
        { "printable without value", { field (R"(FIELD_D_TYPE="41")") + field (R"(FIELD_D_TYPE="42")"), none }, VhexBytes ("20 20") },

        { "unknown type", { field (R"(FIELD_D_TYPE="23" IS_VALUE="TRUE" DEFINED_V="1")") + field (R"(FIELD_D_TYPE="10" DEFINED_V="9")"), 1 }, VhexBytes ("09") },
    };

    for (const auto& c : cases)
    {
        const auto outcome = encode (c.input);
        EXPECT_TRUE (outcome.loaded) << c.what;
        // Needed beside the byte comparison, since rows that expect no bytes would also match a
        // refused message.
        EXPECT_TRUE (outcome.hasBuffer) << c.what;
        EXPECT_EQ (outcome.bytes, c.expected) << c.what;
    }
}

TEST_F (VGenericMessageTest, UserNumberFormatsAreUsedOnlyWhenSafe)
{
    struct Case
    {
        const char* type;
        const char* format;
        int value;
        int decimals;
        const char* expected;
    };
    // A format is used when it holds exactly one conversion that fits the field's number, with a
    // modest width; %% may stand beside it. Otherwise the plain number text is sent. The rejected
    // forms would misuse printf's arguments: %s reads the integer as a pointer, %n writes through
    // one, %*d and %d%d take a second argument, and %ld and %Lf expect another type. The format
    // without a conversion would lose the value, and %99999d would produce a huge text.
    const Case cases[] = {
        { "35", "%05d", 42, 0, "00042" },
        { "35", "V%+d%%", 42, 0, "V+42%" },
        { "35", "%x", -1, 0, "ffffffff" },
        { "35", "%-4d|", 42, 0, "42  |" },
        { "35", "%n", 42, 0, "42" },
        { "35", "%s", 42, 0, "42" },
        { "35", "%d%d", 42, 0, "42" },
        { "35", "%ld", 42, 0, "42" },
        { "35", "%*d", 42, 0, "42" },
        { "35", "%f", 42, 0, "42" },
        { "35", "%", 42, 0, "42" },
        { "35", "%99999d", 42, 0, "42" },
        { "35", "no conversion", 42, 0, "42" },
        { "34", "%.2f", 25, 1, "2.50" },
        { "34", "%d", 25, 1, "2.5" },
        { "34", "%Lf", 25, 1, "2.5" },
    };

    for (const auto& c : cases)
    {
        // WIDTH makes the field fixed-width, without which the format would be ignored. It does
        // not limit the text: 00042 has five characters although the width is 2.
        const auto attributes = juce::String ("FIELD_D_TYPE=\"") + c.type + "\" WIDTH=\"2\" IS_VALUE=\"TRUE\" STR_FORMAT=\""
                              + c.format + "\"";
        const auto outcome = encode ({ field (attributes), c.value, c.decimals });
        EXPECT_EQ (outcome.bytes, VasciiBytes (c.expected)) << c.type << " " << c.format;
    }

    // A format applies to fixed-width fields only.
    const auto variable = encode ({ field (R"(FIELD_D_TYPE="35" IS_VALUE="TRUE" STR_FORMAT="%05d")"), 42 });
    // The same format with a WIDTH gives 00042, as in the first row of the table.
    EXPECT_EQ (variable.bytes, VasciiBytes ("42"));
}

TEST_F (VGenericMessageTest, ChecksumFieldHoldsTheIncludedBytesWhereverItStands)
{
    // Writes F0 01 20, but only F0 and 20 carry CS_REQ. Their sum is 0x110 and their XOR is D0; a
    // checksum that wrongly took in the middle byte would give 0x111 or D1.
    const auto included = field (R"(FIELD_D_TYPE="10" DEFINED_V="240" CS_REQ="TRUE")")
                        + field (R"(FIELD_D_TYPE="10" DEFINED_V="1")")
                        + field (R"(FIELD_D_TYPE="10" DEFINED_V="32" CS_REQ="TRUE")");
    // The characters add up to 97 + 98 + 99 = 294. Kept to one byte that is 38, which mod 96 stays
    // 38, and plus 0x20 gives the 46 expected below; without the cut to a byte the result would be
    // 26.
    const auto abc = field (R"(FIELD_D_TYPE="30" DEFINED_V="abc" CS_REQ="TRUE")");

    struct Case
    {
        const char* what;
        juce::String fields;
        Bytes expected;
    };
    // A sum stands at the end of its field: width 6 gives four zero bytes and then 01 10, and
    // width 1 keeps only 10. The XOR goes into the first byte and the rest stays zero. The CRC is
    // also placed at the end when the field is wider than two bytes, and it is the type here that
    // follows BYTE_ORDER_LE. A terminator counts with its field, so 41 + 0D gives 4E. With two
    // checksum fields the earlier one keeps its zeros.
    const Case cases[] = {
        { "sum before the fields", field (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="2")") + included, VhexBytes ("01 10 F0 01 20") },
        { "sum ignores LE, zero above 32 bits", included + field (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="6" BYTE_ORDER_LE="TRUE")"),
          VhexBytes ("F0 01 20 00 00 00 00 01 10") },
        { "XOR in the first byte", field (R"(FIELD_D_TYPE="100" CS_TYPE="3" WIDTH="2")") + included, VhexBytes ("D0 00 F0 01 20") },
        { "sum mod 96 plus 0x20", abc + field (R"(FIELD_D_TYPE="100" CS_TYPE="1" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("46") },
        { "CRC-16/ARC", abc + field (R"(FIELD_D_TYPE="100" CS_TYPE="2" WIDTH="2")"), VasciiBytes ("abc") + VhexBytes ("97 38") },
        { "CRC-16/ARC LE", abc + field (R"(FIELD_D_TYPE="100" CS_TYPE="2" WIDTH="2" BYTE_ORDER_LE="TRUE")"), VasciiBytes ("abc") + VhexBytes ("38 97") },
        { "CRC-16/ARC wide", abc + field (R"(FIELD_D_TYPE="100" CS_TYPE="2" WIDTH="3")"), VasciiBytes ("abc") + VhexBytes ("00 97 38") },
        { "terminator included", field (R"(FIELD_D_TYPE="30" DEFINED_V="A" CS_REQ="TRUE" WRITE_TERM="TRUE" TERM_BYTE="0D")")
                                     + field (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1")"), VhexBytes ("41 0D 4E") },
        { "only the last is filled", field (R"(FIELD_D_TYPE="100" CS_TYPE="3" WIDTH="1")") + included + field (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1")"),
          VhexBytes ("00 F0 01 20 10") },
        { "unknown type stays zero", included + field (R"(FIELD_D_TYPE="100" CS_TYPE="7" WIDTH="2")"), VhexBytes ("F0 01 20 00 00") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (encode ({ c.fields, juce::var() }).bytes, c.expected) << c.what;
}

TEST_F (VGenericMessageTest, KeyDeviceProxyAndSequenceRolesFillTheirFields)
{
    // The IDs are what PARAM_NUM refers to. There is no key 9, which the row for a missing
    // attribute uses to get zeros. Key 1 and key 2 differ in sign so that both ways of widening
    // are seen: 7 is filled up with 00, -2 with FF.
    const juce::String parameters = R"(<KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="3" NAME="Zone" DEFAULT="300"/>
        <KEY_PARAM_ID ID="1" PARAM_ID_D_TYPE="2" NAME="Input" DEFAULT="7"/>
        <KEY_PARAM_ID ID="2" PARAM_ID_D_TYPE="6" NAME="Trim" DEFAULT="-2"/>
        <KEY_PARAM_ID ID="3" PARAM_ID_D_TYPE="2" NAME="Channel" DEFAULT="3"/>
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="12" NAME="Unit" DEFAULT="AMP"/>
        <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="1" NAME="Bytes" DEFAULT="01 02 03"/>)";

    struct Case
    {
        const char* what;
        juce::String fields;
        Bytes expected;
    };
    // In the last row every proxy field uses up one proxy, even when another role supplies its
    // bytes. The fields give 11, the value 5, key 1 with 7, sequence number 40 (0x28) and then the
    // fifth proxy, 15. The sixth field finds no proxy left and is zero. The device number row
    // turns key 3 into 0x1F + 3 = 22.
    const Case cases[] = {
        { "key attribute", field (R"(FIELD_D_TYPE="11" IS_KEY="TRUE" PARAM_NUM="0")"), VhexBytes ("01 2C") },
        { "device attributes", field (R"(FIELD_D_TYPE="30" IS_DEVICE_KEY="TRUE" PARAM_NUM="0")")
                                   + field (R"(FIELD_D_TYPE="0" WIDTH="4" IS_DEVICE_KEY="TRUE" PARAM_NUM="1")"), VasciiBytes ("AMP") + VhexBytes ("01 02 03 00") },
        { "device number from a key", field (R"(FIELD_D_TYPE="42" IS_KEY="TRUE" PARAM_NUM="3")"), VhexBytes ("22") },
        { "missing attribute", field (R"(FIELD_D_TYPE="11" IS_KEY="TRUE" PARAM_NUM="9")"), VhexBytes ("00 00") },
        { "key without number takes the value", field (R"(FIELD_D_TYPE="10" IS_KEY="TRUE" IS_VALUE="TRUE")"), VhexBytes ("05") },
        // Shorter attributes widen by their own sign instead of reading the next one's bytes.
        { "unsigned attribute widened", field (R"(FIELD_D_TYPE="12" IS_KEY="TRUE" PARAM_NUM="1")"), VhexBytes ("00 00 00 07") },
        { "signed attribute widened", field (R"(FIELD_D_TYPE="15" IS_KEY="TRUE" PARAM_NUM="2")"), VhexBytes ("FF FE") },
        { "proxies in order, roles replace them",
          field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE")") + field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE" IS_VALUE="TRUE")")
              + field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE" IS_KEY="TRUE" PARAM_NUM="1")")
              + field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE" IS_SEQUENCE_NUMBER="TRUE")") + field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE")")
              + field (R"(FIELD_D_TYPE="10" IS_PROXY="TRUE")"),
          VhexBytes ("0B 05 07 28 0F 00") },
    };

    for (const auto& c : cases)
    {
        Input input { c.fields, 5, 0, parameters };
        // All rows get the same proxies, value and counter, and these differ from one another and
        // from the key defaults, so an expected byte shows which source filled the field.
        input.proxies = { 11, 12, 13, 14, 15 };
        input.sequence = 40;
        EXPECT_EQ (encode (input).bytes, c.expected) << c.what;
    }
}

TEST_F (VGenericMessageTest, SequenceFieldsTakeConsecutiveNumbersAndTheCounterWraps)
{
    // One binary and one text field, to show that both take their number from the same counter.
    const auto twoFields = field (R"(FIELD_D_TYPE="16" IS_SEQUENCE_NUMBER="TRUE")") + field (R"(FIELD_D_TYPE="35" IS_SEQUENCE_NUMBER="TRUE")");

    Input input { twoFields, juce::var() };
    input.sequence = 41;
    auto outcome = encode (input);
    EXPECT_EQ (outcome.bytes, VhexBytes ("00 00 00 29") + VasciiBytes ("42"));
    // Each sequence field takes the current number and then advances the counter: 41 is sent as
    // 0x29, 42 as text, and 43 is left for the next message.
    EXPECT_EQ (outcome.sequence, 43);

    input.sequence = INT_MAX;
    outcome = encode (input);
    // The first field still gets the largest integer and the second the smallest. Signed overflow
    // is undefined in C++, so this wrap must not rest on a plain signed increment.
    EXPECT_EQ (outcome.bytes, VhexBytes ("7F FF FF FF") + VasciiBytes ("-2147483648"));
    EXPECT_EQ (outcome.sequence, INT_MIN + 1);

    // A message without a sequence field leaves the counter alone.
    input.fields = field (R"(FIELD_D_TYPE="10" IS_VALUE="TRUE")");
    input.sequence = 7;
    EXPECT_EQ (encode (input).sequence, 7);
}

TEST_F (VGenericMessageTest, WireLengthsAndValuesFollowTheLastEncoding)
{
    // Three kinds of field: a number taken from the value, a hard-coded text with a terminator,
    // and a text taken from the value. Only the first and the last have stored values.
    EncodedProtocol protocol (Input (field (R"(FIELD_D_TYPE="11" IS_VALUE="TRUE")") + field (R"(FIELD_D_TYPE="30" DEFINED_V="ON" WRITE_TERM="TRUE" TERM_BYTE="0D")")
                                + field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE")")));
    VGenericMessage codec (protocol.message());
    ASSERT_EQ (codec.VgetNumFields(), 3);

    int32_t sequence = 0;
    ASSERT_TRUE (codec.VloadMessageParamID (&protocol.parameter, nullptr, 300, juce::var(), sequence));
    int length = 0;
    const uint8_t* value = codec.VgetFieldValue (0, length);
    ASSERT_NE (value, nullptr);
    // The stored value 300 (0x012C) is low byte first here, while the wire form of this field is
    // 01 2C. Byte order is applied when the message is generated, not when it is prepared.
    EXPECT_EQ (Bytes (value, value + length), VhexBytes ("2C 01"));
    // A hard-coded field keeps its text in the definition, so the preparation stores no value for
    // it.
    EXPECT_EQ (codec.VgetFieldValue (1, length), nullptr);
    EXPECT_EQ (length, 0);
    // Field 2 holds the text of the value.
    value = codec.VgetFieldValue (2, length);
    // The length is passed on because the stored text is not assumed to end with a zero byte.
    // Comparing with JUCE's own text for 300.0 avoids fixing the number of decimals here.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) value, length), juce::String (300.0));
    // Uses the length just returned for field 2, so this check has to come before the generation
    // overwrites it with the message length.
    EXPECT_EQ (codec.VgetValueTotal(), 2 + length);

    ASSERT_NE (codec.VgenerateMessageBuffer (length), nullptr);
    EXPECT_EQ (codec.VgetFieldWireLength (0), 2);
    // The wire length includes the terminator: 4F, 4E and 0D.
    EXPECT_EQ (codec.VgetFieldWireLength (1), 3);
    EXPECT_EQ (length, 5 + codec.VgetFieldWireLength (2));

    // A second preparation replaces the first.
    ASSERT_TRUE (codec.VloadMessageParamID (&protocol.parameter, nullptr, juce::var(), juce::var(), sequence));
    // With no value given, nothing of the earlier 300 may remain. The number field then still
    // sends its two zero bytes, while the text field shrinks to nothing.
    EXPECT_EQ (codec.VgetValueTotal(), 0);
    const uint8_t* data = codec.VgenerateMessageBuffer (length);
    EXPECT_EQ (Bytes (data, data + length), VhexBytes ("00 00 4F 4E 0D"));
    EXPECT_EQ (codec.VgetFieldWireLength (2), 0);
}

TEST_F (VGenericMessageTest, OversizedValuesOrMessagesAreRefusedWithALogLine)
{
    VLogCapture log;

    // Exactly 1024 bytes fit.
    auto outcome = encode ({ field (R"(FIELD_D_TYPE="0" WIDTH="1000")") + field (R"(FIELD_D_TYPE="0" WIDTH="24")"), juce::var() });
    // The limit applies to the sum of the fields, 1000 + 24, and 1024 itself is still allowed.
    EXPECT_TRUE (outcome.hasBuffer);
    EXPECT_EQ (outcome.bytes.size(), 1024u);
    EXPECT_FALSE (log.hasErrorLine());

    outcome = encode ({ field (R"(FIELD_D_TYPE="0" WIDTH="1000")") + field (R"(FIELD_D_TYPE="0" WIDTH="25")"), juce::var() });
    // These fields have no values to store, so the preparation succeeds and the refusal comes only
    // from the generation.
    EXPECT_TRUE (outcome.loaded);
    EXPECT_FALSE (outcome.hasBuffer);
    EXPECT_TRUE (outcome.bytes.empty());
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGenericMessage::VgenerateMessageBuffer: The bytes of message 7 exceed 1024 bytes. Message refused." }));

    // A width near the integer limit is refused the same way.
    log.clear();
    // The one-byte field in front matters: 1 + 2147483647 does not fit an int, so a limit check on
    // a plain int sum could overflow and let the message through.
    outcome = encode ({ field (R"(FIELD_D_TYPE="10")") + field (R"(FIELD_D_TYPE="30" WIDTH="2147483647")"), juce::var() });
    EXPECT_FALSE (outcome.hasBuffer);
    EXPECT_EQ (log.count ("message 7 exceed 1024 bytes"), 1);

    // Values: 1024 bytes of text fit the value area, one more does not, and the
    // encoding then refuses too instead of sending the message without them.
    log.clear();
    // 1020 characters leave room for exactly one four-byte number, giving 1024. The eight-byte
    // number of the second case brings the total to 1028.
    const auto text = juce::String::repeatedString ("x", 1020);
    outcome = encode ({ field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE")") + field (R"(FIELD_D_TYPE="12" IS_VALUE="TRUE")"), text });
    EXPECT_TRUE (outcome.loaded);
    EXPECT_EQ (outcome.bytes.size(), 1024u);
    EXPECT_FALSE (log.hasErrorLine());

    log.clear();
    outcome = encode ({ field (R"(FIELD_D_TYPE="30" IS_VALUE="TRUE")") + field (R"(FIELD_D_TYPE="13" IS_VALUE="TRUE")"), text });
    EXPECT_FALSE (outcome.loaded);
    EXPECT_FALSE (outcome.hasBuffer);
    // Both steps log. The second line speaks of the values and not of the message bytes, because
    // the generation refuses on account of the failed preparation.
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGenericMessage::VloadMessageParamID: Values of message 7 exceed 1024 bytes. Message refused.",
                                                  "VGenericMessage::VgenerateMessageBuffer: Values of message 7 exceed 1024 bytes. Message refused." }));
}

TEST_F (VGenericMessageTest, MissingDefinitionOrParameterIsLoggedAndRefused)
{
    VLogCapture log;
    int32_t sequence = 3;

    // A codec without a definition can be created and asked for its field count; preparing and
    // generating are what it refuses.
    VGenericMessage orphan (nullptr);
    EXPECT_EQ (orphan.VgetNumFields(), 0);
    VDSPGenericParameterID parameter;
    EXPECT_FALSE (orphan.VloadMessageParamID (&parameter, nullptr, 1, juce::var(), sequence));
    int length = -1;
    EXPECT_EQ (orphan.VgenerateMessageBuffer (length), nullptr);
    EXPECT_EQ (length, 0);

    // Uses a sequence field so that a counter advanced by the refused preparation would show.
    EncodedProtocol protocol (Input (field (R"(FIELD_D_TYPE="10" IS_SEQUENCE_NUMBER="TRUE")")));
    VGenericMessage codec (protocol.message());
    EXPECT_FALSE (codec.VloadMessageParamID (nullptr, nullptr, 1, juce::var(), sequence));
    // A refusal must not use up a sequence number.
    EXPECT_EQ (sequence, 3);
    EXPECT_EQ (codec.VgetMessageBuffer (length), nullptr);
    EXPECT_EQ (length, 0);

    // Exactly three lines are expected, in call order, so neither the field count nor the buffer
    // getter may log an error. A missing parameter is reported with the same text as a missing
    // definition. The spelling is part of the comparison, so the message has to be changed here
    // and in the codec together.
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGenericMessage::VloadMessageParamID: Null messsage description",
                                                  "VGenericMessage::VgenerateMessageBuffer: Null messsage description",
                                                  "VGenericMessage::VloadMessageParamID: Null messsage description" }));
}
