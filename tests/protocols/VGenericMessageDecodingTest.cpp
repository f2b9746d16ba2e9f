/*
 * Feeds byte buffers to the generic message codec and checks the field values, wire lengths and
 * parameters that come out. Small protocols are built from XML; the codec interprets a buffer,
 * which matches or not, and keeps a value for each field it decoded. A process proxy then turns
 * those fields into key attributes of a parameter and a value in a juce::var. Interpreting has to
 * come before the proxy read, because a proxy names fields by index and takes what the last
 * decoding left in the codec. The final test runs the same two steps on a definition from the
 * embedded configuration.
 */
#include "VProtocolTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "fuzz/VFuzzTarget.h"

#include "core/VEmbeddedResources.h"
#include "core/VXmlReader.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericProcessProxy.h"
#include "protocols/VGenericProtocolDescription.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The attributes go in as they are, without escaping, so callers pass finished XML attribute text.
juce::String decodingFieldXml (const juce::String& attributes)
{
    return "<FIELD " + attributes + "/>";
}

/** A protocol whose message 7 holds the given fields and process proxies, with any
    further children (key parameters, string tables), and a parameter whose key
    attributes come from the protocol's key parameters. */
class DecodedProtocol
{
public:
    explicit DecodedProtocol (const juce::String& messageChildren, const juce::String& extras = {})
    {
        // The fields and proxies go inside the message, while the extras become its siblings: key
        // parameters and string tables belong to the whole definition, not to one message.
        if (auto element = VparseProtocolXml ("<DEFINITION><MSG ID=\"7\">" + messageChildren + "</MSG>" + extras + "</DEFINITION>"))
            description.VloadXML (*element);
        codec = std::make_unique<VGenericMessage> (description.VfindMessage (7));
    }

    bool decode (const VBytes& bytes) { return codec->VinterpretMessageBuffer (bytes.data(), (int) bytes.size()); }

    // Copies the value out, so the result stays the same when the codec decodes again. A field
    // without a value and a field with an empty value both come back as an empty vector; the wire
    // length is what can tell them apart.
    VBytes value (int index) const
    {
        int length = 0;
        const uint8_t* data = codec->VgetFieldValue (index, length);
        return data == nullptr ? VBytes() : VBytes (data, data + length);
    }

    /** A fresh parameter filled with the protocol's key attributes. */
    std::unique_ptr<VDSPGenericParameterID> parameter() const
    {
        auto p = std::make_unique<VDSPGenericParameterID>();
        description.VinitializeDSPKeyAttributes (p.get());
        return p;
    }

    // The index is the position in the message's list, not the proxy's ID attribute. The pointer
    // stays owned by the description.
    const VGenericProcessProxy* proxy (int index) const { return description.VfindMessage (7)->VgetProcessProxies()[index]; }

    // Declared before the codec on purpose: the codec is built from a message inside this
    // description, and since members are destroyed in reverse order, the codec goes first.
    VGenericProtocolDescription description;
    std::unique_ptr<VGenericMessage> codec;
};

/** The value representation of a 32-bit number. */
VBytes int32Bytes (int32_t n)
{
    // The copy keeps the byte order of the host, as decoded numbers do whatever their order on the
    // wire. On a little-endian machine -2 is FE FF FF FF here, although it arrives as FF FF FF FE.
    VBytes bytes (4);
    std::memcpy (bytes.data(), &n, 4);
    return bytes;
}

// Three fields in four bytes: a fixed 2 that is checked, a one-byte key and a 16-bit value. In 02
// 05 01 00 the key is 5 and the value is 0x0100, high byte first.
const juce::String keyValueMessage = decodingFieldXml (R"(FIELD_D_TYPE="10" DEFINED_V="2" VALIDATE="TRUE")")
                                   + decodingFieldXml (R"(FIELD_D_TYPE="10" IS_KEY="TRUE" PARAM_NUM="0")")
                                   + decodingFieldXml (R"(FIELD_D_TYPE="11" IS_VALUE="TRUE")");
// The three bytes enter the checksum because of CS_REQ. They add up to 0x61 + 0x62 + 0x63 = 0x126,
// the sum behind the checksum rows below.
const juce::String abc = decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="3" DEFINED_V="abc" CS_REQ="TRUE")");
} // namespace

using VGenericMessageDecodingTest = VTempDataFolder;

//==============================================================================
TEST_F (VGenericMessageDecodingTest, FieldsMatchAndDecodeToTheirValues)
{
    // One buffer against one field list. The values and wire lengths are compared only as far as a
    // row lists them, so an empty list checks nothing more than whether the buffer matched.
    struct Case
    {
        const char* what;
        juce::String fields;
        VBytes received;
        bool matches;
        std::vector<VBytes> values;   ///< per field, empty for none
        std::vector<int> wire = {};   ///< per field, when checked
    };

    // Stands for a field that ends up without a value, as when the buffer stops before it. A
    // buffer that ends between two fields still matches, even an empty one, whereas one that ends
    // inside a number or a fixed width does not.
    const VBytes none;
    // Some rows worked out: for "abc" the plain sum keeps the low byte of 0x126, which is 0x26,
    // and the mod 96 row expects 0x46, which is 0x20 more. In the base-96 row 0x2A and 0x48 stand
    // for 10 and 40 above 0x20, and 10 x 96 + 40 = 1000. Hex text "1aB" is 0x1AB, of which the
    // byte AB stays. A checksum that precedes its data counts its own byte as 0, so 5A 5A matches.
    const Case cases[] = {
        { "key and value", keyValueMessage, VhexBytes ("02 05 01 00"), true, { VhexBytes ("02"), VhexBytes ("05"), VhexBytes ("00 01") }, { 1, 1, 2 } },
        { "wrong hard-coded byte", keyValueMessage, VhexBytes ("03 05 01 00"), false, {} },
        { "ends after the first field", keyValueMessage, VhexBytes ("02"), true, { VhexBytes ("02"), none, none }, { 1, 0, 0 } },
        { "number cut short", keyValueMessage, VhexBytes ("02 05 01"), false, {} },
        { "empty buffer", keyValueMessage, {}, true, { none, none, none } },
        { "no fields", "", VhexBytes ("01 02"), true, {} },
        { "hard-coded, not validated", decodingFieldXml (R"(FIELD_D_TYPE="10" DEFINED_V="2")"), VhexBytes ("03"), true, { VhexBytes ("02") } },

        { "validated uint16", decodingFieldXml (R"(FIELD_D_TYPE="11" DEFINED_V="258" VALIDATE="TRUE")"), VhexBytes ("01 02"), true, { VhexBytes ("02 01") } },
        { "validated uint16 reversed", decodingFieldXml (R"(FIELD_D_TYPE="11" DEFINED_V="258" VALIDATE="TRUE")"), VhexBytes ("02 01"), false, {} },
        { "validated uint16 LE", decodingFieldXml (R"(FIELD_D_TYPE="11" DEFINED_V="258" VALIDATE="TRUE" BYTE_ORDER_LE="TRUE")"), VhexBytes ("02 01"), true, { VhexBytes ("02 01") } },
        { "int32 BE", decodingFieldXml (R"(FIELD_D_TYPE="16")"), VhexBytes ("FF FF FF FE"), true, { int32Bytes (-2) } },

        // Texts: up to the terminator, which READ_TERM consumes.
        { "ascii with READ_TERM", decodingFieldXml (R"(FIELD_D_TYPE="30" TERM_BYTE="0D" READ_TERM="TRUE")") + decodingFieldXml (R"(FIELD_D_TYPE="10")"),
          VhexBytes ("4F 4E 0D 41"), true, { VasciiBytes ("ON"), VhexBytes ("41") }, { 3, 1 } },
        { "ascii leaves the terminator", decodingFieldXml (R"(FIELD_D_TYPE="30" TERM_BYTE="0D")") + decodingFieldXml (R"(FIELD_D_TYPE="10")"),
          VhexBytes ("4F 4E 0D 41"), true, { VasciiBytes ("ON"), VhexBytes ("0D") }, { 2, 1 } },
        { "ascii to the end", decodingFieldXml (R"(FIELD_D_TYPE="30" TERM_BYTE="0D" READ_TERM="TRUE")"), VasciiBytes ("ON"), true, { VasciiBytes ("ON") }, { 2 } },
        { "ascii width 0 is empty", decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="0")") + decodingFieldXml (R"(FIELD_D_TYPE="10")"), VhexBytes ("41"), true, { none, VhexBytes ("41") } },
        { "ascii fixed", decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="3")") + decodingFieldXml (R"(FIELD_D_TYPE="10")"), VhexBytes ("41 00 42 43"), true,
          { VhexBytes ("41 00 42"), VhexBytes ("43") } },
        { "ascii fixed past the end", decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="3")"), VhexBytes ("41 42"), false, {} },
        { "quoted keeps its quotes", decodingFieldXml (R"(FIELD_D_TYPE="31")"), VasciiBytes ("'AB'"), true, { VasciiBytes ("'AB'") } },

        // Texts validated as the encoder writes them; numbers and booleans by their value.
        { "fixed ascii H padded", decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="4" DEFINED_V="ON" VALIDATE="TRUE")"), VhexBytes ("4F 4E 00 00"), true,
          { VhexBytes ("4F 4E 00 00") } },
        { "fixed ascii H other padding", decodingFieldXml (R"(FIELD_D_TYPE="30" WIDTH="4" DEFINED_V="ON" VALIDATE="TRUE")"), VhexBytes ("4F 4E 20 20"), false, {} },
        { "quoted H", decodingFieldXml (R"(FIELD_D_TYPE="31" DEFINED_V="AB" VALIDATE="TRUE" TERM_BYTE="0D" READ_TERM="TRUE")"), VasciiBytes ("'AB'\r"), true, {} },
        { "quoted H without quotes", decodingFieldXml (R"(FIELD_D_TYPE="31" DEFINED_V="AB" VALIDATE="TRUE")"), VasciiBytes ("AB"), false, {} },
        { "int text H by value", decodingFieldXml (R"(FIELD_D_TYPE="35" DEFINED_V="42" VALIDATE="TRUE")"), VasciiBytes (" +42"), true, { int32Bytes (42) } },
        { "int text H differs", decodingFieldXml (R"(FIELD_D_TYPE="35" DEFINED_V="42" VALIDATE="TRUE")"), VasciiBytes ("43"), false, {} },
        { "on/off H any case", decodingFieldXml (R"(FIELD_D_TYPE="22" DEFINED_V="on" VALIDATE="TRUE")"), VasciiBytes ("On"), true, { int32Bytes (1) } },
        { "on/off H differs", decodingFieldXml (R"(FIELD_D_TYPE="22" DEFINED_V="on" VALIDATE="TRUE")"), VasciiBytes ("OFF"), false, {} },
        { "binary H", decodingFieldXml (R"(FIELD_D_TYPE="0" WIDTH="3" DEFINED_V="AA BB" VALIDATE="TRUE")"), VhexBytes ("AA BB 00"), true, { VhexBytes ("AA BB 00") } },
        { "binary H differs", decodingFieldXml (R"(FIELD_D_TYPE="0" WIDTH="3" DEFINED_V="AA BB" VALIDATE="TRUE")"), VhexBytes ("AA BB 01"), false, {} },

        // Words and numbers as text.
        { "on/off on", decodingFieldXml (R"(FIELD_D_TYPE="22")"), VasciiBytes ("on"), true, { int32Bytes (1) } },
        { "on/off OFF", decodingFieldXml (R"(FIELD_D_TYPE="22")"), VasciiBytes ("OFF"), true, { int32Bytes (0) } },
        { "on/off X", decodingFieldXml (R"(FIELD_D_TYPE="22")"), VasciiBytes ("X"), true, { int32Bytes (0) } },
        { "yes/no fixed up to 0x00", decodingFieldXml (R"(FIELD_D_TYPE="21" WIDTH="4")"), VhexBytes ("59 65 53 00"), true, { int32Bytes (1) } },
        { "hex text", decodingFieldXml (R"(FIELD_D_TYPE="33")"), VasciiBytes ("x1aB"), true, { VhexBytes ("AB") } },
        { "int text", decodingFieldXml (R"(FIELD_D_TYPE="35")"), VasciiBytes ("  -12x5"), true, { int32Bytes (-12) } },

        // Printable-byte encodings.
        { "base-96 integer", decodingFieldXml (R"(FIELD_D_TYPE="40")"), VhexBytes ("12 20 2A 48"), true, { int32Bytes (1000) } },
        { "printable byte", decodingFieldXml (R"(FIELD_D_TYPE="41")"), VhexBytes ("21"), true, { VhexBytes ("01") } },
        { "device number", decodingFieldXml (R"(FIELD_D_TYPE="42")"), VhexBytes ("20"), true, { VhexBytes ("00") } },
        { "unknown type takes nothing", decodingFieldXml (R"(FIELD_D_TYPE="23")") + decodingFieldXml (R"(FIELD_D_TYPE="10")"), VhexBytes ("09"), true, { none, VhexBytes ("09") } },

        // Checksums over the included bytes, compared after the loop.
        { "sum expects 0x26", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("26"), true, {} },
        { "sum differs", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("27"), false, {} },
        { "sum mod 96 expects 0x46", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="1" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("46"), true, {} },
        { "sum mod 96 differs", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="1" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("26"), false, {} },
        { "CRC LE", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="2" WIDTH="2" BYTE_ORDER_LE="TRUE")"), VasciiBytes ("abc") + VhexBytes ("38 97"), true, {} },
        { "checksum first, own bytes as zeros",
          decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="3" WIDTH="1" CS_REQ="TRUE")") + decodingFieldXml (R"(FIELD_D_TYPE="10" CS_REQ="TRUE")"), VhexBytes ("5A 5A"), true, {} },
        { "checksum past the end", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="2" WIDTH="2")"), VasciiBytes ("abc") + VhexBytes ("97"), false, {} },
        { "checksum not reached", abc + decodingFieldXml (R"(FIELD_D_TYPE="10")") + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1")"), VasciiBytes ("abc"), true, {} },
        { "unknown checksum type", abc + decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="7" WIDTH="1")"), VasciiBytes ("abc") + VhexBytes ("99"), true, {} },
    };

    for (const auto& c : cases)
    {
        // A new protocol for each row, so that no value or wire length from the row before can
        // satisfy a check.
        DecodedProtocol protocol (c.fields);
        EXPECT_EQ (protocol.decode (c.received), c.matches) << c.what;
        // Rows that do not match list no values: what a failed decoding leaves in the fields is
        // not fixed by this test.
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ (protocol.value ((int) i), c.values[i]) << c.what << " field " << i;
        for (size_t i = 0; i < c.wire.size(); ++i)
            EXPECT_EQ (protocol.codec->VgetFieldWireLength ((int) i), c.wire[i]) << c.what << " field " << i;
    }
}

TEST_F (VGenericMessageDecodingTest, AQuotedTextOfWidthOneIsReadAsTheTwoQuotesItWrites)
{
    // A quoted text of width 1 went out as its two quotes and was read as one byte, so
    // the field after it read the closing quote. The protocol file loads it as width
    // 2: what is sent stays the same, and the reply is read where it was written.
    for (const char* type : { "31", "32" })
    {
        // The second field acts as a probe. If the quoted text took only one byte, this field
        // would meet the closing quote instead of 0x41 and the decoding would not match.
        DecodedProtocol protocol (decodingFieldXml ("FIELD_D_TYPE=\"" + juce::String (type) + "\" WIDTH=\"1\"")
                                  + decodingFieldXml (R"(FIELD_D_TYPE="10" DEFINED_V="65" VALIDATE="TRUE")"));
        VDSPGenericParameterID parameter;
        int32_t sequence = 0;
        // The message has to be loaded from a parameter before the buffer can be generated. This
        // message has no key or value field, so an empty parameter and a null second argument are
        // enough.
        ASSERT_TRUE (protocol.codec->VloadMessageParamID (&parameter, nullptr, {}, {}, sequence)) << type;
        int length = 0;
        const uint8_t* sent = protocol.codec->VgenerateMessageBuffer (length);
        ASSERT_NE (sent, nullptr) << type;
        const uint8_t quote = juce::String (type) == "31" ? '\'' : '"';
        // The quoted field holds no text, so its two quotes stand side by side, followed by the
        // fixed 65.
        EXPECT_EQ (VBytes (sent, sent + length), (VBytes { quote, quote, 0x41 })) << type;

        // The bytes go back in as a copy, because sent points to memory handed out by the same
        // codec that now decodes.
        EXPECT_TRUE (protocol.decode (VBytes (sent, sent + length))) << type;
        EXPECT_EQ (protocol.value (0), (VBytes { quote, quote })) << type;
        EXPECT_EQ (protocol.value (1), VhexBytes ("41")) << type;
        EXPECT_EQ (protocol.codec->VgetFieldWireLength (0), 2) << type;
    }
}

TEST_F (VGenericMessageDecodingTest, EachDecodingReplacesThePreviousValues)
{
    // One codec decodes twice, the second time from a shorter buffer. Anything kept from the first
    // pass would show up as a value for a field that the second buffer never reached.
    DecodedProtocol protocol (keyValueMessage);
    ASSERT_TRUE (protocol.decode (VhexBytes ("02 05 01 00")));
    ASSERT_TRUE (protocol.decode (VhexBytes ("02")));
    EXPECT_EQ (protocol.value (1), VBytes());
    // Only the first field's single byte counts after the second pass; the first pass had four
    // bytes of values.
    EXPECT_EQ (protocol.codec->VgetValueTotal(), 1);
    EXPECT_EQ (protocol.codec->VgetFieldWireLength (2), 0);
}

TEST_F (VGenericMessageDecodingTest, OversizedInputDoesNotMatchAndStaysInBounds)
{
    // An exact-size heap copy, so that a read past the end shows under the sanitizers.
    const std::vector<uint8_t> datagram (2000, 0x41);
    // No 0D occurs in the data, so the text runs over the remaining 1999 bytes, more than the
    // value area can take.
    DecodedProtocol unterminated (decodingFieldXml (R"(FIELD_D_TYPE="10")") + decodingFieldXml (R"(FIELD_D_TYPE="30" TERM_BYTE="0D" READ_TERM="TRUE")"));
    EXPECT_FALSE (unterminated.decode (datagram));
    // The total must stay within the buffer even though the decoding failed, so a value that does
    // not fit may not be counted first and refused later.
    EXPECT_LE (unterminated.codec->VgetValueTotal(), VGenericMessage::bufferSize);

    // Values that together pass the value area.
    DecodedProtocol twoHalves (decodingFieldXml (R"(FIELD_D_TYPE="0" WIDTH="600")") + decodingFieldXml (R"(FIELD_D_TYPE="0" WIDTH="600")"));
    // The 2000 bytes received would cover both fields, and one value of 600 fits alone. The
    // refusal therefore comes from the space the values share, not from the end of the input.
    EXPECT_FALSE (twoHalves.decode (datagram));

    // A checksum wider than any encoding.
    DecodedProtocol wideChecksum (decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="0" WIDTH="1500")"));
    // Here too the input is long enough for the 1500 bytes, so it is the width itself that is
    // refused.
    EXPECT_FALSE (wideChecksum.decode (datagram));

    // The end of the buffer, not the terminator, ends a text within the value area.
    DecodedProtocol fits (decodingFieldXml (R"(FIELD_D_TYPE="30" TERM_BYTE="0D")"));
    const std::vector<uint8_t> short_ (1000, 0x41);
    // The counterpart to the failures above: a missing terminator is no error as long as the text
    // fits, and the wire length is then the whole input.
    EXPECT_TRUE (fits.decode (short_));
    EXPECT_EQ (fits.codec->VgetFieldWireLength (0), 1000);
}

TEST_F (VGenericMessageDecodingTest, MissingDefinitionIsLogged)
{
    VLogCapture log;
    // A codec can be built without a message definition. Its calls then return false and log an
    // error, and construction itself adds nothing to the log.
    VGenericMessage orphan (nullptr);
    const uint8_t byte = 1;
    EXPECT_FALSE (orphan.VinterpretMessageBuffer (&byte, 1));
    VGenericProcessProxy proxy;
    VDSPGenericParameterID parameter;
    juce::var value (5);
    EXPECT_FALSE (orphan.VreadMessageProxyParam (&proxy, &parameter, value));

    DecodedProtocol protocol (keyValueMessage);
    // This codec does have its definition, yet a null proxy or a null parameter is refused with
    // the same logged text, so the log alone does not tell which of the three was null.
    EXPECT_FALSE (protocol.codec->VreadMessageProxyParam (nullptr, &parameter, value));
    EXPECT_FALSE (protocol.codec->VreadMessageProxyParam (&proxy, nullptr, value));
    // A refused read leaves the caller's value as it was.
    EXPECT_EQ (value, juce::var (5));
    // One error for each of the four refused calls, in call order. The texts are compared letter
    // for letter, so a change to the logged wording has to be made here as well.
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGenericMessage::VinterpretMessageBuffer: Null messsage description",
                                                  "VGenericMessage::VreadMessageProxyParam: Null messsage description",
                                                  "VGenericMessage::VreadMessageProxyParam: Null messsage description",
                                                  "VGenericMessage::VreadMessageProxyParam: Null messsage description" }));
}

//==============================================================================
TEST_F (VGenericMessageDecodingTest, ProcessProxiesGiveKeysAndValues)
{
    // Two 8-bit keys and one 16-bit key. The defaults are what a key still shows when a proxy
    // supplies nothing usable for it.
    const juce::String keys = R"(<KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Channel" DEFAULT="1"/>
                                 <KEY_PARAM_ID ID="1" PARAM_ID_D_TYPE="2" NAME="Input" DEFAULT="1"/>
                                 <KEY_PARAM_ID ID="2" PARAM_ID_D_TYPE="3" NAME="Zone" DEFAULT="300"/>)";
    const auto fields = decodingFieldXml (R"(FIELD_D_TYPE="10")") + decodingFieldXml (R"(FIELD_D_TYPE="10")") + decodingFieldXml (R"(FIELD_D_TYPE="10")")
                      + decodingFieldXml (R"(FIELD_D_TYPE="10")");
    // The position in KEY_FIELDS is the key's number and the entry is the index of the field that
    // feeds it. An entry of -1 takes no field, which leaves key 1 to the fixed value.
    DecodedProtocol protocol (fields
                                  // Key 0 from field 0, key 1 fixed at 7, key 2 (16-bit) offered a byte.
                                  + R"(<PROCESS_PROXY ID="0" KEY_FIELDS="0 -1 1" VALUE_FIELD="3" VALUE_BIT_MASK="F0" VALUE_BIT_SHIFT="4">
                                         <HARDCODE_PARAM_ID PARAM_KEY_NUM="1" FIELD_D_TYPE="10" HARDCODED_VALUE="07"/></PROCESS_PROXY>)"
                                  // Key 0 from field 2, a field index beyond the message, value field 1.
                                  + R"(<PROCESS_PROXY ID="1" KEY_FIELDS="2 9" VALUE_FIELD="1"/>)",
                              keys);
    // The four one-byte fields hold 5, 6, 9 and 0xA5. Both proxies read from this one decoding.
    ASSERT_TRUE (protocol.decode (VhexBytes ("05 06 09 A5")));

    // Each proxy fills its own parameter, so the keys written by the first cannot appear in the
    // checks of the second.
    auto first = protocol.parameter();
    juce::var firstValue;
    EXPECT_TRUE (protocol.codec->VreadMessageProxyParam (protocol.proxy (0), first.get(), firstValue));
    auto second = protocol.parameter();
    juce::var secondValue;
    EXPECT_TRUE (protocol.codec->VreadMessageProxyParam (protocol.proxy (1), second.get(), secondValue));

    const auto& a = first->VgetKeyAttributes();
    EXPECT_EQ (a.VgetValueText (0), "5");
    EXPECT_EQ (a.VgetValueText (1), "7");
    // The proxy offers this key the byte 06 from field 1, but the key is 16 bits wide and the
    // field 8, so the default of 300 stays.
    EXPECT_EQ (a.VgetValueText (2), "300");   // another attribute type keeps its value
    EXPECT_EQ (firstValue, juce::var (10));   // (0xA5 & 0xF0) >> 4

    const auto& b = second->VgetKeyAttributes();
    EXPECT_EQ (b.VgetValueText (0), "9");
    // KEY_FIELDS names field 9 for this key and the message has four fields. The entry is passed
    // over, the default stays, and the read as a whole still succeeds.
    EXPECT_EQ (b.VgetValueText (1), "1");
    EXPECT_EQ (secondValue, juce::var (6));
    // The two parameters hold 5, 7, 300 and 9, 1, 300, so one message updates two different
    // parameters.
    EXPECT_NE (first->VcomputeParameterKey(), second->VcomputeParameterKey());
}

TEST_F (VGenericMessageDecodingTest, DecodedValuesBecomeVars)
{
    // Maps the text "MIC" to 3. A text the table lacks gives 0, not the text itself.
    const char* const table = R"(<STRING_TO_INT_TABLE TABLE_ID="4"><ENTRY DSP_STR="MIC" DSP_INT="3"/></STRING_TO_INT_TABLE>)";
    struct Case
    {
        const char* what;
        juce::String field;
        VBytes received;
        juce::var expected;
    };
    // A marker that no row decodes to. It shows that a field without a value leaves the caller's
    // var alone, although the read still returns true.
    const juce::var unchanged ("before");
    // The same bytes FF FE are 65534 unsigned and -2 signed. VALUE_NUM_DEC multiplies by a power
    // of ten: 2.5 with one decimal becomes 25, and "1.5" with two becomes 150. The device number
    // 0x20 decodes to 0 and is reported as 1. In the ill-formed text the byte FF turns into the
    // replacement character, and the A before it is kept.
    const Case cases[] = {
        { "uint8", decodingFieldXml (R"(FIELD_D_TYPE="10")"), VhexBytes ("FF"), 255 },
        { "int8", decodingFieldXml (R"(FIELD_D_TYPE="14")"), VhexBytes ("FF"), -1 },
        { "uint16", decodingFieldXml (R"(FIELD_D_TYPE="11")"), VhexBytes ("FF FE"), 65534 },
        { "int16", decodingFieldXml (R"(FIELD_D_TYPE="15")"), VhexBytes ("FF FE"), -2 },
        { "uint64", decodingFieldXml (R"(FIELD_D_TYPE="13")"), VhexBytes ("00 00 00 01 00 00 00 00"), (juce::int64) 0x100000000LL },
        { "double scaled", decodingFieldXml (R"(FIELD_D_TYPE="18" VALUE_NUM_DEC="1")"), VhexBytes ("40 04 00 00 00 00 00 00"), 25.0 },
        { "float scaled", decodingFieldXml (R"(FIELD_D_TYPE="19" VALUE_NUM_DEC="1")"), VhexBytes ("40 20 00 00"), 25.0 },
        { "double text", decodingFieldXml (R"(FIELD_D_TYPE="34" VALUE_NUM_DEC="2")"), VasciiBytes ("1.5"), 150.0 },
        { "text", decodingFieldXml (R"(FIELD_D_TYPE="30")"), VasciiBytes ("Gain"), "Gain" },
        { "text in table", decodingFieldXml (R"(FIELD_D_TYPE="30" STRING_LOOKUP_TABLE="4")"), VasciiBytes ("MIC"), 3 },
        { "text not in table", decodingFieldXml (R"(FIELD_D_TYPE="30" STRING_LOOKUP_TABLE="4")"), VasciiBytes ("LINE"), 0 },
        { "ill-formed text kept", decodingFieldXml (R"(FIELD_D_TYPE="30")"), VhexBytes ("41 FF"), juce::String::fromUTF8 ("A\xEF\xBF\xBD") },
        { "device number", decodingFieldXml (R"(FIELD_D_TYPE="42")"), VhexBytes ("20"), 1 },
        { "on/off", decodingFieldXml (R"(FIELD_D_TYPE="22")"), VasciiBytes ("ON"), 1 },
        { "no decoded value", decodingFieldXml (R"(FIELD_D_TYPE="10")"), {}, unchanged },
        { "checksum has no value", decodingFieldXml (R"(FIELD_D_TYPE="100" CS_TYPE="7" WIDTH="1")"), VhexBytes ("01"), unchanged },
    };

    for (const auto& c : cases)
    {
        // The proxy has a value field and no key fields, so the parameter passed along only has to
        // be non-null.
        DecodedProtocol protocol (c.field + R"(<PROCESS_PROXY ID="0" VALUE_FIELD="0"/>)", table);
        ASSERT_TRUE (protocol.decode (c.received)) << c.what;
        juce::var value = unchanged;
        auto parameter = protocol.parameter();
        EXPECT_TRUE (protocol.codec->VreadMessageProxyParam (protocol.proxy (0), parameter.get(), value)) << c.what;
        // A juce::var compares by value across types, so this pins down the number or text and not
        // which numeric type the var holds.
        EXPECT_EQ (value, c.expected) << c.what << ": " << value.toString();
    }
}

// A device's double text may carry any number of digits, in its mantissa or its
// exponent: they are read in the C locale, never added up past an integer's range.
TEST_F (VGenericMessageDecodingTest, DoubleTextWithEndlessDigitsDecodesWithoutOverflow)
{
    // The 32 nines differ from 1e32 by far less than a double can resolve, so 1e32 is the expected
    // result. Both oversized exponents end as 0: neither infinity nor a wrapped exponent may reach
    // the parameter.
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "1e999999999999", 0.0 },                       // too large: refused, 0
        { "1e-999999999999", 0.0 },                      // too small: 0
        { "99999999999999999999999999999999", 1.0e32 },
        { "-2.5e3x", -2500.0 },                          // what follows the number is ignored
    };
    for (const auto& c : cases)
    {
        DecodedProtocol protocol (decodingFieldXml (R"(FIELD_D_TYPE="34")") + R"(<PROCESS_PROXY ID="0" VALUE_FIELD="0"/>)");
        ASSERT_TRUE (protocol.decode (VasciiBytes (c.text))) << c.text;
        juce::var value;
        auto parameter = protocol.parameter();
        ASSERT_TRUE (protocol.codec->VreadMessageProxyParam (protocol.proxy (0), parameter.get(), value)) << c.text;
        EXPECT_DOUBLE_EQ ((double) value, c.expected) << c.text;
    }
}

TEST_F (VGenericMessageDecodingTest, TypedBytesReachOnlyAKeyAttributeOfTheirType)
{
    // Five keys of different types, the numeric ones with a default of 9, so a row that stores
    // nothing can be recognised by the 9 that remains.
    const juce::String keys = R"(<KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="3" NAME="A" DEFAULT="9"/>
                                 <KEY_PARAM_ID ID="1" PARAM_ID_D_TYPE="8" NAME="B" DEFAULT="9"/>
                                 <KEY_PARAM_ID ID="2" PARAM_ID_D_TYPE="12" NAME="C" DEFAULT="x"/>
                                 <KEY_PARAM_ID ID="3" PARAM_ID_D_TYPE="10" NAME="D" DEFAULT="9"/>
                                 <KEY_PARAM_ID ID="4" PARAM_ID_D_TYPE="6" NAME="E" DEFAULT="9"/>)";
    struct Case
    {
        const char* what;
        int dataType;
        int key;
        VBytes bytes;
        bool stored;
        const char* text;
    };
    // The bytes are in the form a decoded value has, not in wire order: 01 02 is 0x0201 = 513 on a
    // little-endian host. A type must suit the key, so a uint8 is refused by the 16-bit key. The
    // integer text type also takes a single byte, and a device number is stored plus 1, so 00
    // becomes "1".
    const Case cases[] = {
        { "uint16", 11, 0, VhexBytes ("01 02"), true, "513" },
        { "uint8 into uint16", 10, 0, VhexBytes ("05"), false, "9" },
        { "int32 from one byte", 35, 1, VhexBytes ("05"), true, "5" },
        { "device number plus 1", 42, 1, VhexBytes ("00"), true, "1" },
        { "base-96 integer", 40, 1, int32Bytes (1000), true, "1000" },
        { "text", 30, 2, VasciiBytes ("AB"), true, "AB" },
        { "double", 18, 3, VhexBytes ("00 00 00 00 00 00 04 40"), true, "2.5" },
        { "int8", 14, 4, VhexBytes ("FE"), true, "-2" },
        { "key beyond the list", 10, 9, VhexBytes ("05"), false, nullptr },
        { "unknown type", 100, 0, VhexBytes ("05"), false, "9" },
    };

    // The message has no fields; the protocol serves only to hand out parameters with these five
    // keys. It is shared by the rows, while each row gets a fresh parameter with its defaults.
    DecodedProtocol protocol ("", keys);
    for (const auto& c : cases)
    {
        auto parameter = protocol.parameter();
        // Called without a codec or a decoded message: the data type, the key's index and the
        // bytes are passed in directly.
        EXPECT_EQ (VGenericMessage::VsetParameterKeyFromBytes (parameter.get(), c.dataType, c.key, c.bytes.data(), (int) c.bytes.size()), c.stored) << c.what;
        // A null text marks the row whose key index lies beyond the list, where there is no
        // attribute to read back.
        if (c.text != nullptr)
        {
            EXPECT_EQ (parameter->VgetKeyAttributes().VgetValueText (c.key), c.text) << c.what;
        }
    }
}

TEST_F (VGenericMessageDecodingTest, BuiltInBinaryRepliesDecodeToParameters)
{
    // Works on the configuration embedded in the program, so an edit to that definition's messages
    // can make this test fail. The tree must stay alive while binary is in use, because binary
    // points into it.
    const auto root = VUtility::VparseXml (VUtility::VgetEmbeddedResourceText ("PeloraGenericProtocolConf_xml"));
    ASSERT_NE (root, nullptr);
    const juce::XmlElement* binary = nullptr;
    for (const auto* definition : root->getChildByName ("LIBRARY")->getChildWithTagNameIterator ("DEFINITION"))
        if (definition->getIntAttribute ("ID") == 2000001)
            binary = definition;
    // Without this stop, a definition missing from the configuration would be dereferenced below
    // as a null pointer.
    ASSERT_NE (binary, nullptr);
    VGenericProtocolDescription protocol;
    protocol.VloadXML (*binary);

    // What one proxy should deliver: the texts of key attributes 0 and 1, and the value.
    struct Expected
    {
        const char* zone;
        const char* output;
        juce::var value;
    };
    struct Case
    {
        int messageID;
        VBytes received;
        std::vector<Expected> proxies;
    };
    // In the first reply 03 is the zone and 01 F4 is 0x01F4 = 500. In the second, zone 4 is
    // followed by the byte 02, whose bit 0 is 0 and bit 1 is 1; its two proxies report these under
    // outputs "1" and "2".
    const Case cases[] = {
        { 12, VhexBytes ("02 01 12 03 01 F4 00 03"), { { "3", "0", 500 } } },
        // Mute in bit 0, output state in bit 1.
        { 13, VhexBytes ("02 01 13 04 02 03"), { { "4", "1", 0 }, { "4", "2", 1 } } },
    };

    for (const auto& c : cases)
    {
        const auto* message = protocol.VfindMessage (c.messageID);
        ASSERT_NE (message, nullptr);
        VGenericMessage codec (message);
        ASSERT_TRUE (codec.VinterpretMessageBuffer (c.received.data(), (int) c.received.size())) << c.messageID;
        // Stops the test when the counts differ, because the loop below uses one index for both
        // lists. The expected entries must stand in the order of the message's proxies.
        ASSERT_EQ (message->VgetProcessProxies().size(), (int) c.proxies.size());
        for (int i = 0; i < (int) c.proxies.size(); ++i)
        {
            VDSPGenericParameterID parameter;
            // Has to come before the read: a proxy writes only into key attributes that exist and
            // have the matching type, and a bare parameter has none.
            protocol.VinitializeDSPKeyAttributes (&parameter);
            juce::var value;
            EXPECT_TRUE (codec.VreadMessageProxyParam (message->VgetProcessProxies()[i], &parameter, value));
            EXPECT_EQ (parameter.VgetKeyAttributes().VgetValueText (0), c.proxies[(size_t) i].zone) << c.messageID;
            EXPECT_EQ (parameter.VgetKeyAttributes().VgetValueText (1), c.proxies[(size_t) i].output) << c.messageID;
            EXPECT_EQ (value, c.proxies[(size_t) i].value) << c.messageID << " proxy " << i;
        }
    }

    // A reply to another message, or with a wrong checksum, is not taken.
    VGenericMessage level (protocol.VfindMessage (12));
    const VBytes status = VhexBytes ("02 01 13 04 02 03");
    // These are the bytes that message 13 accepted above; tried against message 12 they must fail,
    // which is how a reply is told apart from others.
    EXPECT_FALSE (level.VinterpretMessageBuffer (status.data(), (int) status.size()));
    // Equal to the reply accepted above except for the byte before the last, 01 instead of 00.
    const VBytes badSum = VhexBytes ("02 01 12 03 01 F4 01 03");
    EXPECT_FALSE (level.VinterpretMessageBuffer (badSum.data(), (int) badSum.size()));
}
