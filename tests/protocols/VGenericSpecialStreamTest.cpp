// The compact value stream of protocols with special handling: each stream of bytes
// below is what a device might send, and the test checks the values reported and the
// key attributes they were reported with.
#include "VProtocolTestSupport.h"
#include "support/VTestEnvironment.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericSpecialStream.h"

#include <atomic>

namespace
{
/** Key attribute 0 binary (4 bytes), attributes 1 to 4 one byte each. */
std::unique_ptr<VDSPGenericParameterID> specialStreamIdentifier()
{
    // The order of the calls fixes the attribute numbers that the key opcodes address. All start
    // at zero, so a later value can only come from the stream.
    auto identifier = std::make_unique<VDSPGenericParameterID>();
    const uint8_t zeros[4] {};
    identifier->VaddKeyAttributeBinary (zeros, 4);
    for (int i = 0; i < 4; ++i)
        identifier->VaddKeyAttributeUInt8 (0);
    return identifier;
}

// Holds the key next to the value, because the identifier goes on changing after the report and
// would only show its last state.
struct Reported
{
    juce::var value;
    int64_t key;
};

// Runs the decoder and collects its reports in order. The identifier is the caller's and keeps
// what the stream wrote into it. A null stop pointer means that nothing can interrupt the run.
std::vector<Reported> decodeSpecialStream (const VBytes& bytes, VDSPGenericParameterID& identifier, bool& isStream,
                                           const std::atomic<bool>* stop = nullptr)
{
    std::vector<Reported> reported;
    isStream = VGenericSpecialStream::Vdecode (bytes.data(), (int) bytes.size(), identifier,
                                               [&] (VDSPGenericParameterID& id, const juce::var& value)
                                               { reported.push_back ({ value, id.VgetParameterKey() }); },
                                               stop);
    return reported;
}
} // namespace

using VGenericSpecialStreamTest = VTempDataFolder;

TEST_F (VGenericSpecialStreamTest, ValuesAreReportedWhereTheStreamSaysSo)
{
    struct Case
    {
        const char* what;
        const char* bytes;
        bool isStream;
        std::vector<juce::var> values;
    };
    const juce::var none;
    // A digit is its byte minus 32, and opcodes from 10 hex upwards take one digit more than their
    // low part. So 11 21 20 reads the digits 1 and 0, giving 1 * 96 + 0 = 96, and 1F reports it.
    // Nine digits of 95 make 96^9 - 1; since 96^9 is a multiple of 2^32, 32 bits keep -1. In
    // "opcode 8 skips one byte" the first 1F is the skipped byte and reports nothing.
    const Case cases[] = {
        { "two base-96 digits", "01 00 00 11 21 20 1F", true, { 96 } },
        { "report before any value", "01 00 00 1F", true, { none } },
        { "every report takes the current value", "01 00 00 10 25 1F 1F 10 26 1F", true, { 5, 5, 6 } },
        { "opcode 2 ends the stream", "01 00 00 10 25 1F 02 1F", true, { 5 } },
        { "operands past the end end it", "01 00 00 10 25 1F 12 21 1F", true, { 5 } },
        { "a key opcode cut short ends it", "01 00 00 1F 05 AA BB", true, { none } },
        { "opcode 8 skips one byte", "01 00 00 08 1F 10 25 1F", true, { 5 } },
        { "unknown opcodes are skipped", "01 00 00 40 0D FF 10 25 1F", true, { 5 } },
        { "nine digits wrap in 32 bits", "01 00 00 18 7F 7F 7F 7F 7F 7F 7F 7F 7F 1F", true, { -1 } },
        { "a byte below 32 is a negative digit", "01 00 00 10 1F 1F", true, { -1 } },
        { "reading starts at byte 3", "01 1F 1F", true, {} },
        { "not a stream", "02 00 00 1F", false, {} },
        { "empty", "", false, {} },
    };
    for (const auto& c : cases)
    {
        auto identifier = specialStreamIdentifier();
        // Starts as the opposite of the expected answer, so the check fails if the decoder never
        // sets it.
        bool isStream = ! c.isStream;
        const auto reported = decodeSpecialStream (VhexBytes (c.bytes), *identifier, isStream);
        EXPECT_EQ (isStream, c.isStream) << c.what;
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ (reported.size(), c.values.size()) << c.what;
        for (size_t i = 0; i < reported.size(); ++i)
        {
            // Checked apart from the number, because a void value converts to 0 and would
            // otherwise pass for a reported zero.
            EXPECT_EQ (reported[i].value.isVoid(), c.values[i].isVoid()) << c.what;
            if (! c.values[i].isVoid())
                EXPECT_EQ ((int) reported[i].value, (int) c.values[i]) << c.what;
        }
    }
}

TEST_F (VGenericSpecialStreamTest, KeyOpcodesSetTheirAttributesAndTheReportCarriesTheNewKey)
{
    auto identifier = specialStreamIdentifier();
    bool isStream = false;
    // Opcode 03 fills the four binary bytes of attribute 0. 0B and 0C set attributes 1 and 2,
    // while 09 and 0A set 3 and 4, each from one byte minus 32.
    const auto reported = decodeSpecialStream (VhexBytes ("01 00 00  03 AA BB CC DD  09 25  0A 26  0B 27  0C 28  10 21  1F"),
                                               *identifier, isStream);
    ASSERT_EQ (reported.size(), 1u);

    auto expected = std::make_unique<VDSPGenericParameterID>();
    const uint8_t binary[4] = { 0xAA, 0xBB, 0xCC, 0xDD };
    expected->VaddKeyAttributeBinary (binary, 4);
    // Listed by attribute and not by stream order: 0B 27 gives 7, 0C 28 gives 8, 09 25 gives 5 and
    // 0A 26 gives 6.
    for (uint8_t value : { 7, 8, 5, 6 })
        expected->VaddKeyAttributeUInt8 (value);
    EXPECT_EQ (reported[0].key, expected->VcomputeParameterKey());
    EXPECT_EQ ((int) reported[0].value, 1);

    // An attribute of another kind is left alone.
    VDSPGenericParameterID other;
    other.VaddKeyAttributeUInt8 (9);
    other.VaddKeyAttributeUInt16 (9);
    // Opcode 03 meets an 8-bit number where it wants binary, and 0B a 16-bit number where it wants
    // 8 bits, so both must keep their 9.
    decodeSpecialStream (VhexBytes ("01 00 00  03 AA BB CC DD  0B 27  1F"), other, isStream);
    uint8_t byte = 0;
    uint16_t word = 0;
    EXPECT_TRUE (other.VgetKeyAttributeUInt8 (0, byte));
    EXPECT_EQ (byte, 9);
    EXPECT_TRUE (other.VgetKeyAttributeUInt16 (1, word));
    EXPECT_EQ (word, 9);
}

TEST_F (VGenericSpecialStreamTest, AStopRequestEndsTheStreamBeforeTheNextStep)
{
    auto identifier = specialStreamIdentifier();
    // Set before the decoder starts, so not even the first opcode runs. The stream is still
    // recognised, so a caller cannot take a false result for a stop.
    std::atomic<bool> stop { true };
    bool isStream = false;
    EXPECT_TRUE (decodeSpecialStream (VhexBytes ("01 00 00 10 25 1F"), *identifier, isStream, &stop).empty());
    EXPECT_TRUE (isStream);
}
