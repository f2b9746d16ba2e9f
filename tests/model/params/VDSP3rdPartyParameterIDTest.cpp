/*
 * Checks how VDSP3rdPartyParameterID turns command texts into framed bytes, puts values and
 * checksums into them, reads replies, and keeps its state through editing, copying and XML. Most
 * tests build an object with identifier() or by loading an element, change it through its setters,
 * and compare the resulting blocks as hex. Field positions count from 1 and include the start
 * byte; -1 stands for a field that is not set. The setters depend on each other: a value position
 * is checked against the bytes of its command, so the text and the value format are set before the
 * position. The last tests feed positions and lengths at the limits of 32 bits and files whose
 * fields do not fit.
 */
#include "model/params/VDSP3rdPartyParameterID.h"
#include "core/VAddressUtil.h"
#include "core/VChecksum.h"
#include "model/params/VParamTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VRegressionInputs.h"
#include "support/VSanitizerReports.h"
#include "support/VTestEnvironment.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
// The member order matters, because the tests fill this by position: {1, 0, 0, 1, 0, 1, 3, 2} is
// hex text, no start byte, a CR at the end, and checksum kind 1 in two bytes from position 3.
struct Framing
{
    int stringFormat = 1;
    int startType = 0;
    int startRaw = 0;
    int endType = 0;
    int endRaw = 0;
    int checkSum = 0;
    int checkSumStart = -1;
    int checkSumLength = -1;
};

/** An identifier with the framing applied (through the editing setters). */
std::unique_ptr<VDSP3rdPartyParameterID> identifier (const Framing& f)
{
    auto id = std::make_unique<VDSP3rdPartyParameterID>();
    // The setters demand this output, but nothing here reads it.
    bool changed;
    id->VsetStringFormat (f.stringFormat, changed);
    id->VsetStartType (f.startType, changed);
    id->VsetStartRaw ((uint8_t)f.startRaw, changed);
    id->VsetEndType (f.endType, changed);
    id->VsetEndRaw ((uint8_t)f.endRaw, changed);
    id->VsetCheckSum (f.checkSum, changed);
    id->VsetCheckSumStart (f.checkSumStart, changed);
    id->VsetCheckSumLength (f.checkSumLength, changed);
    return id;
}

// The block starts as the single byte EE, so a refused text can be told from one that converted to
// nothing: the first leaves EE, the second an empty block.
juce::MemoryBlock converted (VDSP3rdPartyParameterID& id, const juce::String& text, bool& ok)
{
    juce::MemoryBlock block = VbytesOf ({0xEE});
    ok = id.VconvertRawStringToBuffer (text, block, nullptr, false);
    return block;
}

juce::String thirdPartyWritten (VDSP3rdPartyParameterID& id)
{
    VLimitedOutputStream stream;
    EXPECT_TRUE (id.VwriteXML (stream));
    return stream.text();
}

std::unique_ptr<VDSP3rdPartyParameterID> thirdPartyLoaded (const juce::String& text)
{
    auto id = std::make_unique<VDSP3rdPartyParameterID>();
    auto xml = VparseElement (text);
    EXPECT_NE (xml, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so a text that does not parse
    // is reported above and the load is skipped by hand. The caller then gets an unloaded
    // identifier, not null.
    if (xml != nullptr)
    {
        EXPECT_TRUE (id->VloadXML (*xml));
    }
    return id;
}
} // namespace

//==============================================================================
TEST (VRawCommandCodecTest, TextsBecomeFramedBytes)
{
    struct Case
    {
        Framing framing;
        juce::String text;
        bool ok;
        std::initializer_list<int> bytes; // the block afterwards (0xEE: old bytes kept)
    };
    // The longest text that is accepted; one more character is refused.
    const juce::String exactly1024 = juce::String::repeatedString ("A", 1024);
    // The same text means different things by format: "100" is 0x100 in hex and too large for a
    // byte, but 0x64 in decimal. Formats 1 and 3 split at spaces, 2 and 4 at commas, and empty
    // pieces are skipped. In format 3 "1,2" is one piece, read up to the comma. An empty text
    // stays empty, without start or end bytes.
    const Case cases[] = {
        {{1, 1, 2, 3}, "41", true, {0x02, 0x41, 0x0D, 0x0F}},
        {{1}, "01 02  FF", true, {0x01, 0x02, 0xFF}},
        {{1}, " 0x1F  ", true, {0x1F}},
        {{1}, "100", false, {0xEE}},
        {{3}, "100", true, {0x64}},
        {{3}, "1,2", true, {0x01}},
        {{3}, "256", false, {0xEE}},
        {{3}, "-1", false, {0xEE}},
        {{2}, "0a,,ff,", true, {0x0A, 0xFF}},
        {{4}, "7, 8", true, {0x07, 0x08}},
        {{0, 0, 0, 1}, "AB", true, {'A', 'B', 0x0D}},
        {{0, 0, 0, 2}, "A", true, {'A', 0x0F}},
        {{0, 0, 0, 4, 0x7E}, "A", true, {'A', 0x7E}},
        {{5}, "01", false, {0xEE}},
        {{1, 1, 2, 3}, "", true, {}},
        {{0}, exactly1024 + "A", false, {0xEE}},
    };
    for (const auto& c : cases)
    {
        auto id = identifier (c.framing);
        bool ok = false;
        const auto block = converted (*id, c.text, ok);
        EXPECT_EQ (ok, c.ok) << c.text;
        EXPECT_EQ (VhexOf (block), VhexOf (VbytesOf (c.bytes))) << c.text;
    }

    auto id = identifier ({0});
    bool ok = false;
    EXPECT_EQ (converted (*id, exactly1024, ok).getSize(), 1024u);
    EXPECT_TRUE (ok);
}

TEST (VRawCommandCodecTest, TokensRecordEachConvertedByte)
{
    auto id = identifier ({1, 1, 2, 1});
    juce::MemoryBlock block;
    // The stale entry must be gone afterwards: the list is replaced, not added to. The start and
    // end bytes of this framing get no token.
    juce::StringArray tokens{"stale"};
    ASSERT_TRUE (id->VconvertRawStringToBuffer ("0a  ff", block, &tokens, true));
    EXPECT_EQ (tokens, juce::StringArray ({"0a", "ff"}));

    bool changed;
    id->VsetWriteRaw ("01 02", changed);
    EXPECT_EQ (id->VgetWriteTokens(), juce::StringArray ({"01", "02"}));
}

// The sum runs over the bytes outside the checksum field and leaves out the terminator: with the
// CR added, the first case would not give 82 FF.
TEST (VRawCommandCodecTest, CommandChecksumsSumSignedBytesLeastSignificantFirst)
{
    // Kind 1: the signed sum of 02 80 00 00 is -126 = 0xFFFFFF82.
    auto id = identifier ({1, 0, 0, 1, 0, 1, 3, 2});
    bool ok = false;
    EXPECT_EQ (VhexOf (converted (*id, "02 80 00 00", ok)), "028082FF0D");
    EXPECT_TRUE (ok);

    // Kind 2 leaves the start byte out of the sum.
    auto withStart = identifier ({1, 1, 0x7F, 1, 0, 2, 3, 1});
    // The sum is 01 alone; with the start byte 7F it would be 80.
    EXPECT_EQ (VhexOf (converted (*withStart, "01 00", ok)), "7F01010D");
    EXPECT_TRUE (ok);

    // Kind 3: a printable character from the 8-bit sum.
    auto printable = identifier ({1, 0, 0, 1, 0, 3});
    EXPECT_EQ (VhexOf (converted (*printable, "41 00", ok)), "41610D");
    EXPECT_EQ (VhexOf (converted (*printable, "96 96 00", ok)), "96964C0D"); // (300 mod 256) mod 96 + 32 = 76

    // A field that does not fit fails and keeps the old bytes.
    auto misplaced = identifier ({1, 0, 0, 1, 0, 1, 4, 2});
    EXPECT_EQ (VhexOf (converted (*misplaced, "02 80 00 00", ok)), "EE");
    EXPECT_FALSE (ok);
}

// Replies follow other rules than commands, so a command's own checksum does not pass here. 02 +
// 80 unsigned is 0x0082 and is expected as 00 82, while the command form 82 FF is refused. Kind 3
// takes the whole sum mod 96 without cutting it to 8 bits first, which gives 2C where a command
// has 4C. With kind 0 any reply in the table passes.
TEST (VRawCommandCodecTest, ReplyChecksumsSumUnsignedBytesMostSignificantFirst)
{
    struct Case
    {
        Framing framing;
        std::initializer_list<int> reply;
        bool passes;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 1, 3, 2}, {0x02, 0x80, 0x00, 0x82, 0x0D}, true},
        {{1, 0, 0, 1, 0, 1, 3, 2}, {0x02, 0x80, 0x82, 0xFF, 0x0D}, false},
        {{1, 0, 0, 1, 0, 1, 3, 2}, {0x02, 0x80, 0x00}, false}, // the field does not fit
        {{1, 0, 0, 1, 0, 3}, {0x96, 0x96, 0x2C, 0x0D}, true},  // 300 mod 96 + 32 = 44
        {{1, 0, 0, 1, 0, 3}, {0x96, 0x96, 0x4C, 0x0D}, false},
        {{1, 0, 0, 1, 0, 0}, {0x01}, true},
    };
    for (const auto& c : cases)
    {
        auto id = identifier (c.framing);
        EXPECT_EQ (id->VverifyChecksum (VbytesOf (c.reply)), c.passes) << VhexOf (VbytesOf (c.reply));
    }
}

// Formats 2, 3 and 4 are big-endian numbers of four, two and one bytes; the two-byte one is
// unsigned, the others signed. Format 5 counts each byte from 0x20 in base 96, so 21 21 is 1 * 96
// + 1 = 97. Format 1 is decimal text and stops at the first character that is no digit. A wrong
// length for a byte format is refused.
TEST (VRawCommandCodecTest, ValueFieldDecoding)
{
    VDSP3rdPartyParameterID id;
    struct Case
    {
        int format;
        std::initializer_list<int> bytes;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {2, {0xFF, 0xFF, 0xFF, 0xFE}, true, -2},
        {3, {0xFF, 0xFE}, true, 65534},
        {4, {0xFE}, true, -2},
        {5, {0x21, 0x21}, true, 97},
        {1, {'-', '4', '2', 'x'}, true, -42},
        {2, {0xFF, 0xFE}, false, 0},
        {3, {0xFF}, false, 0},
        {4, {0xFF, 0xFE}, false, 0},
        {0, {0x01}, false, 0},
        {6, {0x01}, false, 0},
    };
    for (const auto& c : cases)
    {
        const auto block = VbytesOf (c.bytes);
        int32_t value = 0;
        EXPECT_EQ (id.VdecodeValue (c.format, (const uint8_t*)block.getData(), (int)block.getSize(), value), c.ok) << c.format;
        EXPECT_EQ (value, c.value) << c.format;
    }
}

TEST (VRawCommandCodecTest, ValueFieldEncodingRefusesValuesThatDoNotFit)
{
    struct Case
    {
        int format;
        int decimals;
        int length;
        int32_t value;
        const char* result;
    };
    // A null result means the value is refused. Decimal text is padded with zeros to the field
    // length, with the sign in front, and the decimal point takes up one character. Two base-96
    // digits end at 96 * 96 - 1 = 9215, so 9216 is refused. One byte takes 200 as well as -2.
    const Case cases[] = {
        {1, 2, 5, 1234, "31322E3334"}, // "12.34"
        {1, 2, 5, 5, "30302E3035"},    // "00.05"
        {1, 0, 3, 7, "303037"},        // "007"
        {1, 0, 3, -5, "2D3035"},       // "-05"
        {1, 0, 3, 12345, nullptr},     // would be cut to "123": refused
        {1, 2, 4, 1234, nullptr},      // "12.34" needs five characters
        {2, 0, 4, -2, "FFFFFFFE"},
        {3, 0, 2, 65534, "FFFE"},
        {3, 0, 2, 70000, nullptr},
        {4, 0, 1, 200, "C8"},
        {4, 0, 1, -2, "FE"},
        {4, 0, 1, 256, nullptr},
        {5, 0, 2, 97, "2121"},
        {5, 0, 2, 96 * 96, nullptr},
        {5, 0, 2, -1, nullptr},
        {2, 0, 2, 1, nullptr}, // wrong length for the format
        {0, 0, 1, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        VDSP3rdPartyParameterID id;
        bool changed;
        // The number of decimals is read from the identifier and not passed along, so it has to be
        // set before encoding.
        id.VsetDSPDecimal (c.decimals, changed);
        // The field is exactly as long as the length handed over, so that a write past its end
        // leaves the block.
        juce::MemoryBlock field ((size_t)c.length, true);
        const bool ok = id.VencodeValue (c.format, (uint8_t*)field.getData(), c.length, c.value);
        EXPECT_EQ (ok, c.result != nullptr) << c.format << " " << c.value;
        if (ok && c.result != nullptr)
        {
            EXPECT_EQ (VhexOf (field), c.result) << c.format << " " << c.value;
        }
    }
}

TEST (VRawCommandCodecTest, CommandsAreSizedExactly)
{
    auto id = identifier ({1, 0, 0, 1, 0, 1, 4, 1});
    bool changed;
    // The text comes first because the value position is checked against the command's bytes. The
    // value takes positions 2 and 3, the checksum position 4.
    id->VsetWriteRaw ("57 30 30 00", changed);
    id->VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    id->VsetWriteValueStart (2, changed);
    id->VsetWriteValueLength (2, changed);
    id->VsetReadEnable (true, changed);
    id->VsetReadRaw ("52 00 00 00", changed);

    // A reused, larger block: none of its old bytes may be sent.
    juce::MemoryBlock command (64, true);
    command.fillWith (0xAA);
    ASSERT_TRUE (id->VbuildWriteCommand (command, 42));
    // W, "42", checksum of 57 34 32 00 = 0xBD, CR.
    EXPECT_EQ (VhexOf (command), "573432BD0D");

    command.setSize (64);
    ASSERT_TRUE (id->VbuildReadCommand (command));
    // The checksum of the read command is over 52 00 00, so the byte repeats the 52.
    EXPECT_EQ (VhexOf (command), "520000520D");

    command.setSize (64);
    ASSERT_TRUE (id->VbuildWriteCommandWithoutValue (command));
    // Without a value, the "00" of the command text stays in the field and counts in the sum: 57 +
    // 30 + 30 = B7.
    EXPECT_EQ (VhexOf (command), "573030B70D");

    EXPECT_FALSE (id->VbuildWriteCommand (command, 123)); // three digits in a two-digit field
}

// The expected reply "V=00.00" plus CR is a pattern: bytes outside the value field must match,
// those inside are read as the value. The result is in units of the last decimal, so with two
// decimals 12.34 gives 1234 and 5 gives 500.
TEST (VRawCommandCodecTest, RepliesAreMatchedAndTheirValueTakenOut)
{
    auto id = identifier ({0, 0, 0, 1});
    bool changed;
    id->VsetReadEnable (true, changed);
    id->VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    id->VsetDSPDecimal (2, changed);
    id->VsetReadResultRaw ("V=00.00", changed);
    id->VsetReadResultValueStart (3, changed);
    id->VsetReadResultValueLength (5, changed);

    struct Case
    {
        const char* reply;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"V=12.34\r", true, 1234},
        {"V=0.29\r", true, 29},   // exact decimal reading: not 28
        {"V=5\r", true, 500},     // shorter than expected: up to the terminator
        {"V=12.34\rX", false, 0}, // longer than expected
        {"W=12.34\r", false, 0},
        {"V=\r", false, 0}, // no digits where the value should be
        {"", false, 0},
    };
    for (const auto& c : cases)
    {
        // strlen leaves out the closing zero, which would otherwise make each reply one byte too
        // long.
        juce::MemoryBlock reply (c.reply, strlen (c.reply));
        int32_t value = 0;
        EXPECT_EQ (id->VinterpretReadResult (reply, value), c.ok) << c.reply;
        if (c.ok)
        {
            EXPECT_EQ (value, c.value) << c.reply;
        }
    }

    // Byte formats need the whole field.
    id->VsetValueFormat (VDSP3rdPartyParameterID::valueTwoBytes, changed);
    id->VsetReadResultValueStart (3, changed);
    int32_t value = 0;
    EXPECT_TRUE (id->VinterpretReadResult (VbytesOf ({'V', '=', 0xFF, 0xFE, '.', '0', '0', 0x0D}), value));
    EXPECT_EQ (value, 65534);
    EXPECT_FALSE (id->VinterpretReadResult (VbytesOf ({'V', '=', 0xFF}), value));

    id->VsetValueFormat (VDSP3rdPartyParameterID::valueNone, changed);
    // The 9 shows that a refused reply also clears the output, not just returns false.
    value = 9;
    EXPECT_FALSE (id->VinterpretReadResult (VbytesOf ({'V', '=', '0', '0', '.', '0', '0', 0x0D}), value));
    EXPECT_EQ (value, 0);
}

TEST (VRawCommandCodecTest, ReadResultInfoGivesTheExpectedLength)
{
    // End type 3 appends 0D 0F. The terminator reported is the last of them, the byte at which a
    // reply is complete.
    auto id = identifier ({0, 0, 0, 3});
    juce::MemoryBlock block;
    int length = -1;
    bool hasTerminator = false;
    uint8_t terminator = 0;
    ASSERT_TRUE (id->VgetReadResultInfo (block, length, hasTerminator, terminator));
    EXPECT_EQ (length, 0);
    EXPECT_TRUE (hasTerminator);
    EXPECT_EQ (terminator, 0x0F);

    bool changed;
    id->VsetReadResultRaw ("OK", changed);
    ASSERT_TRUE (id->VgetReadResultInfo (block, length, hasTerminator, terminator));
    // Two characters and two end bytes. The block may be larger than the reply, so the length has
    // to be taken from this output and not from the block's size.
    EXPECT_EQ (length, 4);
    EXPECT_GE (block.getSize(), 4u);
}

//==============================================================================
TEST (VDSP3rdPartyParameterIDTest, FreshIdentifiersDoNotMatchThroughEmptyCaches)
{
    // Two identifiers whose keys were never computed hold the same placeholder, and comparing
    // those would make "41" and "42" equal. VisSameParameter therefore computes the key first,
    // which the cached value shows afterwards.
    VDSP3rdPartyParameterID a, b;
    bool changed;
    a.VsetWriteRaw ("41", changed);
    b.VsetWriteRaw ("42", changed);
    EXPECT_EQ (a.VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);
    EXPECT_FALSE (a.VisSameParameter (&b));
    EXPECT_EQ (a.VgetCachedParameterKey(), VUtility::VgetMD5HashCode64 (a.VgetWriteBytes()));

    VDSP3rdPartyParameterID c;
    c.VsetWriteRaw ("41", changed);
    EXPECT_TRUE (a.VisSameParameter (&c));
}

// The key is taken from the read bytes when there are some. With none, VcomputeParameterKey hashes
// the write bytes, here 01 02, while the parameter hash stays that of an empty block.
TEST (VDSP3rdPartyParameterIDTest, KeyFollowsReadBytesAndIsRefreshedByReadText)
{
    VDSP3rdPartyParameterID id;
    bool changed;
    id.VsetStringFormat (1, changed);
    id.VsetWriteRaw ("01 02", changed);
    // Changing the write text leaves the key to the owner.
    EXPECT_EQ (id.VgetParameterKey(), VUtility::VgetMD5HashCode64 (juce::MemoryBlock()));
    EXPECT_EQ (id.VcomputeParameterKey(), VUtility::VgetMD5HashCode64 (VbytesOf ({1, 2})));
    EXPECT_EQ (id.VgetParameterHash(), VUtility::VgetMD5HashCode (juce::MemoryBlock()));

    // Setting the read text refreshes the cached key at once, without a call to
    // VcomputeParameterKey, and the read bytes take over although the write bytes are still there.
    id.VsetReadRaw ("03", changed);
    EXPECT_EQ (id.VgetCachedParameterKey(), VUtility::VgetMD5HashCode64 (VbytesOf ({3})));
    EXPECT_EQ (id.VgetParameterHash(), VUtility::VgetMD5HashCode (VbytesOf ({3})));
}

TEST (VDSP3rdPartyParameterIDTest, DeviceIDsOfDifferentAddressesNeverCollide)
{
    struct Case
    {
        const char* ip;
        int port;
    };
    // The first three differ in one part of the address or in the port alone, and the last has
    // neither address nor port but must still be recognised as third-party. Address and port have
    // to come back out of the ID unchanged.
    const Case cases[] = {{"192.168.1.10", 5000}, {"192.99.1.10", 5000}, {"192.168.1.10", 5001}, {"10.0.0.1", 65535}, {"", 0}};
    juce::Array<uint64_t> seen;
    for (const auto& c : cases)
    {
        VDSP3rdPartyParameterID id;
        id.VsetIPAddress (c.ip);
        id.VsetPort (c.port);
        id.VcomputeParameterKey();
        const auto deviceID = id.VgetDevicePhysicalID();
        EXPECT_FALSE (seen.contains (deviceID)) << c.ip;
        seen.add (deviceID);
        EXPECT_TRUE (VDSP3rdPartyParameterID::VisThirdPartyDeviceID (deviceID)) << c.ip;
        EXPECT_EQ (VDSP3rdPartyParameterID::VgetDeviceIDAddress (deviceID), VUtility::VgetIPAddressValue (juce::String (c.ip)));
        EXPECT_EQ (VDSP3rdPartyParameterID::VgetDeviceIDPort (deviceID), c.port);
    }
    // Generic device keys (0x0F000000 over the address) and MAC-based IDs are not third-party.
    EXPECT_FALSE (VDSP3rdPartyParameterID::VisThirdPartyDeviceID (0x0F000000C0A8010Aull));
    EXPECT_FALSE (VDSP3rdPartyParameterID::VisThirdPartyDeviceID (0x0000FFFFFFFFFFFFull));
}

// An attribute left out does not load as the value of a new object: TCP keep is on in a new one
// and off when absent, the value format is 0 there and 1 here. The writer must therefore write
// TCP_KEEP whenever it is on. Periodic reading goes the other way and is written only as FALSE.
TEST (VDSP3rdPartyParameterIDTest, XmlDefaultsDifferFromANewIdentifier)
{
    VDSP3rdPartyParameterID fresh;
    EXPECT_TRUE (fresh.VgetTCPKeep());
    EXPECT_EQ (fresh.VgetValueFormat(), 0);
    EXPECT_EQ (thirdPartyWritten (fresh), "\n<THIRD_PARTY_CONTROL IP=\"\" PORT=\"0\" TRANSPORT=\"0\" TCP_KEEP=\"TRUE\" WRITE_ENABLE=\"TRUE\" "
                                "STRING_FORMAT=\"0\" VALUE_FORMAT=\"0\">\n</THIRD_PARTY_CONTROL>");

    auto id = thirdPartyLoaded ("<THIRD_PARTY_CONTROL IP=\"10.0.0.2\" READ_RAW=\"R\" READ_RESULT_RAW=\"X\" PERIODIC_READ=\"false\"/>");
    EXPECT_FALSE (id->VgetTCPKeep());
    EXPECT_EQ (id->VgetValueFormat(), 1);
    EXPECT_FALSE (id->VgetWriteEnable());
    EXPECT_FALSE (id->VgetPeriodicRead()); // present, only "TRUE" or "1" keeps it on
    // Without READ_ENABLE the read texts of the element are not taken over, and they are not
    // written back either.
    EXPECT_EQ (id->VgetReadRaw(), "");
    EXPECT_EQ (id->VgetReadBytes().getSize(), 0u);
    EXPECT_EQ (thirdPartyWritten (*id), "\n<THIRD_PARTY_CONTROL IP=\"10.0.0.2\" PORT=\"0\" TRANSPORT=\"0\" PERIODIC_READ=\"FALSE\" STRING_FORMAT=\"0\" "
                              "VALUE_FORMAT=\"1\">\n</THIRD_PARTY_CONTROL>");
}

// The comparison is on the whole text, so it also fixes the order of the attributes and the
// escaping. An attribute added to the writer for these settings has to be added here too.
TEST (VDSP3rdPartyParameterIDTest, XmlRoundTripKeepsEveryField)
{
    const juce::String text =
        "\n<THIRD_PARTY_CONTROL IP=\"192.168.0.7\" PORT=\"4001\" TRANSPORT=\"1\" TCP_KEEP=\"TRUE\" PERIODIC_READ=\"FALSE\" "
        "CHECK_SUM=\"1\" CHECK_SUM_START=\"3\" CHECK_SUM_LENGTH=\"1\" WRITE_ENABLE=\"TRUE\" READ_ENABLE=\"TRUE\" "
        "STRING_FORMAT=\"0\" VALUE_FORMAT=\"4\" DSP_MAX=\"100\" DSP_MIN=\"-5\" DSP_DECIMAL=\"1\" DSP_UNIT=\"&lt;dB&gt;\" "
        "START_TYPE=\"1\" START_RAW=\"2\" END_TYPE=\"4\" END_RAW=\"126\" WRITE_RAW=\"W&amp;?\" WRITE_VALUE_START=\"3\" "
        "WRITE_VALUE_LENGTH=\"1\" READ_RAW=\"R?\" READ_RESULT_RAW=\"R&quot;??\" READ_RESULT_VALUE_START=\"3\" "
        "READ_RESULT_VALUE_LENGTH=\"1\" DESC_NAME=\"Level\">\n</THIRD_PARTY_CONTROL>";
    auto id = thirdPartyLoaded (text);
    EXPECT_EQ (id->VgetWriteRaw(), "W&?");
    EXPECT_EQ (id->VgetDSPUnit(), "<dB>");
    EXPECT_EQ (VhexOf (id->VgetReadBytes()), "0252547E"); // start, R, checksum over "?", end
    EXPECT_EQ (thirdPartyWritten (*id), text);

    VDSP3rdPartyParameterID copy;
    copy.VcopyFrom (id.get());
    EXPECT_EQ (thirdPartyWritten (copy), text);
    // Nothing computed a key on the copy before this, so the cached key itself must be carried
    // over by VcopyFrom.
    EXPECT_EQ (copy.VgetCachedParameterKey(), id->VgetCachedParameterKey());
    EXPECT_TRUE (copy.VisSameParameter (id.get()));
    EXPECT_TRUE (copy.VisSameDevice (id.get()));
}

TEST (VDSP3rdPartyParameterIDTest, EditingSettersRefuseAndAdjust)
{
    VDSP3rdPartyParameterID id;
    // Starts as true so that the checks for false further down mean that a setter wrote it.
    bool changed = true;
    id.VsetWriteRaw ("ABCD", changed);
    EXPECT_TRUE (changed);
    id.VsetValueFormat (VDSP3rdPartyParameterID::valueTwoBytes, changed);
    // Choosing a byte format fixes the length of both value fields, for the command and the reply.
    EXPECT_EQ (id.VgetWriteValueLength(), 2);
    EXPECT_EQ (id.VgetReadResultValueLength(), 2);
    EXPECT_TRUE (id.VsetWriteValueStart (3, changed));
    EXPECT_FALSE (id.VsetWriteValueStart (4, changed)); // 4 + 2 - 1 > 4
    EXPECT_FALSE (changed);
    EXPECT_EQ (id.VgetWriteValueStart(), 3);

    // Two bytes cannot hold a field at positions 3 and 4. It is switched off as a whole, start and
    // length, and not moved or shortened.
    id.VsetWriteRaw ("AB", changed); // the field no longer fits
    EXPECT_EQ (id.VgetWriteValueStart(), -1);
    EXPECT_EQ (id.VgetWriteValueLength(), -1);

    id.VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    EXPECT_EQ (id.VgetWriteValueLength(), 4);

    // Kind 3 is a single printable character, so the length follows the kind.
    id.VsetCheckSum (3, changed);
    EXPECT_EQ (id.VgetCheckSumLength(), 1);

    EXPECT_FALSE (id.VsetDSPDecimal (5, changed));
    EXPECT_TRUE (id.VsetDSPDecimal (4, changed));
    EXPECT_FALSE (id.VsetDSPMin (2, changed)); // above DSP max 1
    EXPECT_TRUE (id.VsetDSPMax (10, changed));
    EXPECT_FALSE (id.VsetDSPMax (-1, changed));
    // The minimum may equal the maximum. Setting it again is accepted but changes nothing: the
    // return value says whether the value is allowed, the output whether it was different.
    EXPECT_TRUE (id.VsetDSPMin (10, changed));
    EXPECT_TRUE (id.VsetDSPMin (10, changed));
    EXPECT_FALSE (changed);
}

TEST (VDSP3rdPartyParameterIDTest, ATextThatDoesNotConvertIsRefusedAndTheBytesStayWithTheirText)
{
    // Each edit is refused whole: the stored text, its bytes and the format stay, so
    // what is painted, tested and saved always belongs together.
    enum Which { write, read, reply, format };
    const struct
    {
        Which which;
        int stringFormat;
        juce::String text;
        int newFormat;
    } cases[] = {
        { write, 1, "1 100", 0 },                                      // 0x100 is no byte
        { read, 3, "7 256", 0 },                                       // nor is 256
        { reply, 2, "ff,1ff", 0 },
        { format, 0, {}, 1 },                                          // "ABC" read as hex is 0xabc
        { write, 1, juce::String::repeatedString ("a", 1025), 0 },     // too long
    };
    for (const auto& c : cases)
    {
        VDSP3rdPartyParameterID id;
        bool changed = true;
        id.VsetStringFormat (c.stringFormat, changed);
        id.VsetReadEnable (true, changed);
        // The text has to suit the format it is set under. All three texts get the same one, so
        // one set of bytes serves to check all of them afterwards.
        const juce::String before = c.stringFormat == 0 ? "ABC" : c.stringFormat == 2 ? "1,2" : "1 2";
        ASSERT_TRUE (id.VsetWriteRaw (before, changed));
        ASSERT_TRUE (id.VsetReadRaw (before, changed));
        ASSERT_TRUE (id.VsetReadResultRaw (before, changed));
        const auto bytesBefore = VhexOf (id.VgetWriteBytes());
        const auto key = id.VgetParameterKey();

        // Both start as true: a refused edit has to report false in each, not leave them
        // untouched.
        changed = true;
        bool accepted = true;
        switch (c.which)
        {
            case write:  accepted = id.VsetWriteRaw (c.text, changed); break;
            case read:   accepted = id.VsetReadRaw (c.text, changed); break;
            case reply:  accepted = id.VsetReadResultRaw (c.text, changed); break;
            case format: break;
        }
        if (c.newFormat != 0)
            accepted = id.VsetStringFormat (c.newFormat, changed);
        EXPECT_FALSE (accepted) << c.which;
        EXPECT_FALSE (changed) << c.which;
        EXPECT_EQ (id.VgetStringFormat(), c.stringFormat) << c.which;
        // The getters return references, so these pointers reach the identifier's own texts and
        // stay valid as long as it lives.
        for (auto* text : { &id.VgetWriteRaw(), &id.VgetReadRaw(), &id.VgetReadResultRaw() })
            EXPECT_EQ (*text, before) << c.which;
        for (auto* bytes : { &id.VgetWriteBytes(), &id.VgetReadBytes(), &id.VgetReplyBytes() })
            EXPECT_EQ (VhexOf (*bytes), bytesBefore) << c.which;
        EXPECT_EQ (id.VgetParameterKey(), key) << c.which;
    }
}

TEST (VDSP3rdPartyParameterIDTest, ANewFramingReachesEveryBlockEvenWhenOneCannotTakeIt)
{
    // A checksum at position 3 fits the four-byte read command but not the one-byte
    // write command; the read command must still take the new start byte.
    auto id = identifier ({1, 0, 0, 0, 0, 0, -1, -1});
    bool changed;
    id->VsetReadEnable (true, changed);
    ASSERT_TRUE (id->VsetWriteRaw ("01", changed));
    ASSERT_TRUE (id->VsetReadRaw ("01 02 03 04", changed));
    // With position 3 as the field, the sum is 01 + 02 + 04 = 07, which replaces the 03.
    id->VsetCheckSum (1, changed);
    id->VsetCheckSumLength (1, changed);
    id->VsetCheckSumStart (3, changed);
    EXPECT_EQ (VhexOf (id->VgetReadBytes()), "01020704");

    id->VsetStartRaw (0x7F, changed);
    id->VsetStartType (1, changed);
    // The false stands for the write block alone: start byte and 01 make two bytes, too few for
    // position 3. The read block is made anew from its text, so the 03 returns, the field now
    // covers the 02, and 7F + 01 + 03 + 04 = 87.
    EXPECT_FALSE (id->VregenerateDataBuffer());
    EXPECT_EQ (VhexOf (id->VgetReadBytes()), "7F01870304") << "start byte and the checksum over it";
    EXPECT_EQ (VhexOf (id->VgetWriteBytes()), "01") << "a block that cannot take it keeps its bytes";
}

TEST (VDSP3rdPartyParameterIDTest, TestBlocksAreHandedOverWholeWhileAThreadWritesThem)
{
    VDSP3rdPartyParameterID id;
    std::atomic<bool> done { false };
    // Every block the writer hands over is one byte value repeated as often as its
    // value says; a reader that sees anything else saw a block half replaced.
    std::thread writer ([&]
    {
        for (int round = 0; round < 3000; ++round)
        {
            // Sizes run from 1 to 200 and so fit in the byte that fills the block.
            const auto size = (size_t) (round % 200 + 1);
            juce::MemoryBlock block (size);
            block.fillWith ((uint8_t) size);
            id.VsetTestCommand (block);
            id.VsetTestReply (block);
            id.VsetTestStatus (round % 4);
        }
        // Set after the last block, so the reader keeps checking for as long as blocks are being
        // written.
        done = true;
    });
    int inconsistent = 0;
    while (! done.load())
    {
        // The list holds copies, so each block is examined as it was handed over. Before the first
        // write it is empty and the inner loop does not run.
        for (const auto& block : { id.VgetTestCommand(), id.VgetTestReply() })
            for (size_t i = 0; i < block.getSize(); ++i)
                if ((size_t) (uint8_t) block[i] != block.getSize())
                    ++inconsistent;
        EXPECT_LT (id.VgetTestStatus(), 4);
    }
    // The thread has to be joined before it goes out of scope, or the program is terminated. The
    // loop above therefore uses EXPECT, which does not leave the test early.
    writer.join();
    EXPECT_EQ (inconsistent, 0);
    id.VclearTestMessages();
    EXPECT_EQ (id.VgetTestCommand().getSize(), 0u);
    EXPECT_EQ (id.VgetTestReply().getSize(), 0u);
}

TEST (VDSP3rdPartyParameterIDTest, RangesOfferedToTheEditor)
{
    auto id = identifier ({0, 1, 2, 1, 0, 1, 2, 1});
    bool changed;
    int minStart, maxStart, minLength, maxLength;
    // Without any command bytes there is no range to offer; the outputs are not looked at then.
    EXPECT_FALSE (id->VgetCheckSumRange (minStart, maxStart, minLength, maxLength));
    id->VsetWriteRaw ("ABCDEF", changed); // 02 A..F 0D: eight bytes
    id->VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    id->VsetWriteValueStart (3, changed);
    id->VsetWriteValueLength (2, changed);

    // Start byte and CR are not available, which leaves positions 2 to 7. A field of two can start
    // at 6 at the latest (6 + 2 - 1 = 7), and from position 3 it can be at most 5 long.
    ASSERT_TRUE (id->VgetWriteValueRange (minStart, maxStart, minLength, maxLength));
    EXPECT_EQ (minStart, 2);
    EXPECT_EQ (maxStart, 6);
    EXPECT_EQ (minLength, 1);
    EXPECT_EQ (maxLength, 5);

    ASSERT_TRUE (id->VgetCheckSumRange (minStart, maxStart, minLength, maxLength));
    EXPECT_EQ (minStart, 2);
    // The checksum is one byte long and can stand on the last position before the CR. Its length
    // ends at 2, although more positions are free.
    EXPECT_EQ (maxStart, 7);
    EXPECT_EQ (maxLength, 2);

    id->VsetValueFormat (VDSP3rdPartyParameterID::valuePrintableBase96, changed);
    // For this format one length alone is offered, 3, as minimum and maximum.
    ASSERT_TRUE (id->VgetWriteValueRange (minStart, maxStart, minLength, maxLength));
    EXPECT_EQ (minLength, 3);
    EXPECT_EQ (maxLength, 3);
    EXPECT_FALSE (id->VgetReadResultValueRange (minStart, maxStart, minLength, maxLength)); // no reply bytes
}

// Adds nothing to VTempDataFolder but its own suite name: googletest does not allow TEST and
// TEST_F in one suite, so the tests that need the folder cannot join the one above.
class VDSP3rdPartyParameterIDLoadTest : public VTempDataFolder
{
};

// Loading is more lenient than editing: VsetWriteRaw refuses a text that does not convert, while
// VloadXML keeps it, so that it is still there to be shown, and leaves the bytes empty. Building
// then succeeds with an empty command, so a true result does not mean there is something to send.
TEST_F (VDSP3rdPartyParameterIDLoadTest, BadCommandTextIsAcceptedWithoutBytes)
{
    auto id = thirdPartyLoaded ("<THIRD_PARTY_CONTROL WRITE_ENABLE=\"TRUE\" STRING_FORMAT=\"1\" WRITE_RAW=\"100\"/>");
    EXPECT_EQ (id->VgetWriteRaw(), "100");
    EXPECT_EQ (id->VgetWriteBytes().getSize(), 0u);
    juce::MemoryBlock command;
    EXPECT_TRUE (id->VbuildWriteCommandWithoutValue (command));
    EXPECT_EQ (command.getSize(), 0u);
}

TEST (VRawCommandCodecTest, ChecksumAndValuePositionsAtTheTopOfTheRangeNeverWrap)
{
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    auto id = identifier ({1, 0, 0, 0, 0, 1, 2, 2});
    bool changed;
    id->VsetWriteRaw ("41 42 43 44", changed);
    ASSERT_EQ (VhexOf (id->VgetWriteBytes()), "41850044"); // 0x41 + 0x44 at positions 2 and 3

    // top + 2 - 1 wraps below the block size in 32 bits.
    id->VsetCheckSumStart (top, changed);
    // The checksum functions work on a block passed in, so a refusal must leave this one as it
    // was.
    juce::MemoryBlock command = VbytesOf ({1, 2, 3, 4});
    EXPECT_FALSE (id->VinsertChecksum (command));
    EXPECT_EQ (VhexOf (command), "01020304");
    EXPECT_FALSE (id->VverifyChecksum (command));
    EXPECT_FALSE (id->VbuildWriteCommandWithoutValue (command));
    int minStart, maxStart, minLength, maxLength;
    // The range is worked out from the block and not from the stored start, so it stays usable
    // while that start is far outside.
    ASSERT_TRUE (id->VgetCheckSumRange (minStart, maxStart, minLength, maxLength));
    EXPECT_LT (maxStart, 4);

    // The checksum is switched off first, so that its impossible position does not stand in the
    // way of the value field checks.
    id->VsetCheckSum (0, changed);
    id->VsetValueFormat (VDSP3rdPartyParameterID::valueTwoBytes, changed);
    EXPECT_FALSE (id->VsetWriteValueStart (top, changed));
    ASSERT_TRUE (id->VsetWriteValueStart (3, changed));
    // From position 3 this length ends beyond the 32-bit range as well. The refused edits leave
    // start 3 and length 2, the last place in four bytes.
    EXPECT_FALSE (id->VsetWriteValueLength (top, changed));
    ASSERT_TRUE (id->VgetWriteValueRange (minStart, maxStart, minLength, maxLength));
    EXPECT_EQ (maxStart, 3);
}

TEST_F (VDSP3rdPartyParameterIDLoadTest, FieldsOutsideTheirCommandsAreDisabledAndNeverReachTheBuffers)
{
    // Each file: a THIRD_PARTY_CONTROL element, a 0 byte, then a device reply (maybe empty).
    // No field of these files fits its command: each loads disabled, with its log line.
    struct Expected
    {
        const char* file;
        const char* logged;
    };
    // Matched to the files by index, so the order must be that of the sorted names. A negative
    // length needs a check of its own: 1466 - 2000 - 1 = -535 lies below any block size, so a test
    // of the end position alone would let it through. Where no log text is given, none is checked.
    const Expected expected[] = {
        {"3p_checksum_start_overflow.bin", "CHECK_SUM_START at 2147483647 length 2"},
        {"3p_match_length_overflow.bin", "READ_RESULT_VALUE_START at 1 length 2147483647"},
        {"3p_null_offset.bin", "WRITE_VALUE_START at 1466 length -2000"},
        {"3p_overlong_utf8_truncated_write.bin", nullptr},
        {"3p_reply_value_overflow.bin", "READ_RESULT_VALUE_START at 2147483647 length 4"},
        {"3p_write_value_overflow.bin", "WRITE_VALUE_START at 2147483647 length 4"},
    };
    const auto files = VRegressionInputs::VgetFiles ("third_party_element", "3p_*.bin");
    // Asserted, because the loop below indexes the expected entries by file number.
    ASSERT_EQ (files.size(), (int)std::size (expected));

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& e = expected[i];
        ASSERT_EQ (files[i].getFileName(), e.file);
        SCOPED_TRACE (e.file);
        // Made anew for each file and before the load, so that a line found in it belongs to this
        // file.
        VLogCapture log;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (files[i].loadFileAsData (bytes));
        const auto* data = static_cast<const char*> (bytes.getData());
        // Bounded by the size, as a file without a 0 byte has nothing to stop the search. The
        // length is then the whole file, and jmin below keeps the reply's start at the end of the
        // data, with size 0.
        const auto elementLength = strnlen (data, bytes.getSize());
        const juce::MemoryBlock deviceReply (data + juce::jmin (elementLength + 1, bytes.getSize()),
                                             bytes.getSize() - juce::jmin (elementLength + 1, bytes.getSize()));
        auto xml = VparseElement (juce::String::fromUTF8 (data, (int)elementLength));
        ASSERT_NE (xml, nullptr);

        // Taken before the load and compared after the last call, so undefined behaviour reported
        // in between is charged to this file.
        const auto reportsBefore = VSanitizerReports::VgetUndefinedBehaviourCount();
        VDSP3rdPartyParameterID id;
        EXPECT_TRUE (id.VloadXML (*xml));
        EXPECT_EQ (id.VgetWriteValueStart(), -1);
        EXPECT_EQ (id.VgetReadResultValueStart(), -1);
        EXPECT_EQ (id.VgetCheckSumStart(), -1);
        if (e.logged != nullptr)
        {
            EXPECT_TRUE (log.contains (e.logged)) << log.text();
        }

        // Commands, replies and ranges: none may touch memory outside its block, and a
        // command that builds is exactly its bytes.
        juce::MemoryBlock command;
        // A refused build passes. The build call is an argument, so it has filled the command
        // before the body compares it.
        const auto buildsExactly = [&command] (bool built, const juce::MemoryBlock& bytes)
        { return ! built || VhexOf (command) == VhexOf (bytes); };
        EXPECT_TRUE (buildsExactly (id.VbuildWriteCommand (command, 1234), id.VgetWriteBytes()));
        EXPECT_TRUE (buildsExactly (id.VbuildWriteCommandWithoutValue (command), id.VgetWriteBytes()));
        EXPECT_TRUE (buildsExactly (id.VbuildReadCommand (command), id.VgetReadBytes()));

        // The reply from the file, the expected reply itself, one that is short, and the expected
        // one with two bytes too many.
        juce::Array<juce::MemoryBlock> replies { deviceReply, id.VgetReplyBytes(), VbytesOf ({'A'}) };
        auto longer = id.VgetReplyBytes();
        longer.append ("XY", 2);
        replies.add (longer);
        for (const auto& reply : replies)
        {
            int32_t value = 0;
            // These two results are not checked, since some replies may match. They are called for
            // the memory they read. The value must be refused for each reply, because the reply's
            // value field is disabled.
            id.VmatchReadResult (reply);
            id.VverifyChecksum (reply);
            EXPECT_FALSE (id.VinterpretReadResult (reply, value)) << VhexOf (reply);
        }

        int minStart, maxStart, minLength, maxLength;
        id.VgetWriteValueRange (minStart, maxStart, minLength, maxLength);
        id.VgetReadResultValueRange (minStart, maxStart, minLength, maxLength);
        id.VgetCheckSumRange (minStart, maxStart, minLength, maxLength);
        EXPECT_EQ (VSanitizerReports::VgetUndefinedBehaviourCount(), reportsBefore);

        // A disabled field is saved disabled. (Saving a text that was not clean UTF-8
        // belongs to the stream writer, so that file stops here.)
        if (e.logged != nullptr)
        {
            const auto text = thirdPartyWritten (id);
            // Writing, loading and writing again must give the same text, so a field switched off
            // on loading does not return.
            auto again = thirdPartyLoaded (text);
            EXPECT_EQ (thirdPartyWritten (*again), text);
        }
    }
}
