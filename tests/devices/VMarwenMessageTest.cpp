/*
 * Pins the Marwen message format byte by byte: messages are built and compared with literal bytes,
 * and received bytes are read back into segments, target indexes and identity fields. A frame is
 * the byte 0x1B, a command word, a space, path:value segments joined by ';' and a closing carriage
 * return. The tests give a message its command with VinitializeMessage, or received bytes with
 * VinterpretMessageBuffer, before they add or read segments. Refusals are checked as closely as
 * successes, through return values, unchanged bytes and counted log lines. The local helpers copy
 * buffers into strings, so that bytes holding zeros can be compared.
 */
#include "../net/VNetTestSupport.h"

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenBinaryMessageStream.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "net/VMarwenNumericMessage.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "model/identity/VMarwenDeviceID.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace
{
// The length comes back through the reference argument and bounds the copy, so zeros inside string
// and binary values survive. A null buffer becomes an empty string.
std::string bytesOf (const VMarwenMessage& message)
{
    int length = 0;
    const auto* data = message.VgetMessageBuffer (length);
    return data != nullptr ? std::string (reinterpret_cast<const char*> (data), (size_t) length) : std::string();
}

std::string encode (const std::string& raw)
{
    juce::MemoryBlock out;
    const int length = VMarwenBinaryMessage::vencodeBuffer (reinterpret_cast<const uint8_t*> (raw.data()), (int) raw.size(), out);
    // The returned length decides how much of the block is the encoding; the block's own size is
    // not relied on.
    return std::string (static_cast<const char*> (out.getData()), (size_t) length);
}

// A null value and an empty one both end up as an empty string in value, so hasValue keeps the
// difference.
struct Segment
{
    std::string path;
    std::string value;
    bool hasValue;
};

/** Every segment of a received message, until the first refusal. */
std::vector<Segment> segmentsOf (VMarwenMessage& message, const std::string& bytes, bool& parsed)
{
    std::vector<Segment> result;
    // A refused frame and an accepted frame without segments both give an empty list. Callers have
    // to look at parsed to tell them apart.
    parsed = message.VinterpretMessageBuffer (bytes.data(), (int) bytes.size());
    if (! parsed)
        return result;
    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0;
    int valueLength = 0;
    // False stands for the end of the message and for a refused segment alike, so the list simply
    // stops there. Path and value are copied before the next call, and the result does not depend
    // on how long the message keeps the pointers valid.
    while (message.VinterpretNextSegment (path, pathLength, value, valueLength))
        result.push_back ({ std::string (reinterpret_cast<const char*> (path), (size_t) pathLength),
                            value != nullptr ? std::string (reinterpret_cast<const char*> (value), (size_t) valueLength) : std::string(),
                            value != nullptr });
    return result;
}

using VMarwenMessageTest = VNetworkTest;
} // namespace

TEST_F (VMarwenMessageTest, EachKindAcceptsOnlyItsCommands)
{
    VMarwenNumericMessage numeric;
    VMarwenStringMessage text;
    VMarwenBinaryMessage binary;
    VMarwenMessage* kinds[] = { &numeric, &text, &binary };

    // One row per command, with the expected answer of each kind in the order of the kinds array.
    // commandNone and numCommands bracket the real commands and must be refused by all three
    // kinds; commandOk is the one row that all three accept.
    struct Case { int command; bool numeric, string, binary; };
    const Case cases[] = {
        { VMarwenMessage::commandNone, false, false, false },
        { VMarwenMessage::commandOk, true, true, true },
        { VMarwenMessage::commandError, true, false, false },
        { VMarwenMessage::commandDevInfo, false, true, false },
        { VMarwenMessage::commandUpload, false, false, true },
        { VMarwenMessage::commandSetEthernet, false, true, false },
        { VMarwenMessage::numCommands, false, false, false },
    };
    for (auto& c : cases)
    {
        const bool expected[] = { c.numeric, c.string, c.binary };
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (kinds[k]->VinitializeMessage (c.command), expected[k]) << "command " << c.command << " kind " << k;
    }
    // The numeric message refuses five of the seven commands, yet the line is expected once: the
    // log must not gain a line for each repeated refusal.
    EXPECT_EQ (VcountInLog ("VMarwenNumericMessage::VvalidateMessageCommandType: Invalid Command!"), 1);
}

TEST_F (VMarwenMessageTest, BuildsTheWireBytes)
{
    VMarwenNumericMessage keepAlive;
    ASSERT_TRUE (keepAlive.VinitializeMessage (VMarwenMessage::commandKeepAlive));
    // With no segments the space after the command word is still written. CommandOfReceivedBytes
    // shows why it matters: without that separator the command is not recognised.
    EXPECT_EQ (bytesOf (keepAlive), "\x1bKeepAlive \r");
    // VaddSegment returns the number of segments after the call, or 0 when it refuses. A target
    // can be given by its table index, here 6 for /Sys/Status, or by its path as below. The ';' is
    // put before the second segment, not after the first.
    EXPECT_EQ (keepAlive.VaddSegment (VMarwenMessage::commandKeepAlive, 6, (juce::int64) -5), 1);
    EXPECT_EQ (bytesOf (keepAlive), "\x1bKeepAlive /Sys/Status:-5\r");
    EXPECT_EQ (keepAlive.VaddSegment (VMarwenMessage::commandKeepAlive, "/Sys/UpdatePort", (juce::int64) 19151), 2);
    EXPECT_EQ (bytesOf (keepAlive), "\x1bKeepAlive /Sys/Status:-5;/Sys/UpdatePort:19151\r");

    VMarwenStringMessage setName;
    ASSERT_TRUE (setName.VinitializeMessage (VMarwenMessage::commandSetStr));
    setName.VaddSegment (VMarwenMessage::commandSetStr, "/Dev/Name", juce::String ("Hall"));
    setName.VaddSegment (VMarwenMessage::commandSetStr, "/Dev/Model", juce::String ("X"));
    // Each text value is closed by a zero, and the ';' follows that zero. The s suffix keeps the
    // embedded zeros in the expected string; as a plain literal it would end after "Hall".
    EXPECT_EQ (bytesOf (setName), "\x1bSetStr /Dev/Name:Hall\0;/Dev/Model:X\0\r"s);

    VMarwenBinaryMessage upload;
    ASSERT_TRUE (upload.VinitializeMessage (VMarwenMessage::commandUpload));
    const uint8_t raw[] = { 0x01, 0x02, 0x00, 0x03 };
    EXPECT_EQ (upload.VaddSegment (VMarwenMessage::commandUpload, "/Dev/Netlist", raw, 4), 1);
    // The binary value is stuffed before it goes into the frame. The four raw bytes become five,
    // none of them a carriage return, so the closing byte stays unmistakable.
    EXPECT_EQ (bytesOf (upload), "\x1bUpload /Dev/Netlist:" + encode (std::string ("\x01\x02\x00\x03", 4)) + "\r");

    // A kind's own refusal leaves the message as it was.
    EXPECT_EQ (keepAlive.VaddSegment (VMarwenMessage::commandDevInfo, 6, (juce::int64) 1), 0);
    EXPECT_EQ (bytesOf (keepAlive), "\x1bKeepAlive /Sys/Status:-5;/Sys/UpdatePort:19151\r");
}

// The stuffing replaces zeros by code bytes, each giving the distance to the next zero or group
// end, and then XORs everything with 0x0D. Since no zero is left before the XOR, no 0x0D can
// appear after it. For 01 02 00 03 the groups are 03 01 02 and 02 03, which XOR to 0E 0C 0F 0F 0E.
TEST_F (VMarwenMessageTest, ByteStuffingTable)
{
    std::string nonZero254;
    std::string stuffed254 = "\xF2";
    // The values run from 1 to 250 and start over, so the run holds no zero and fills one group
    // exactly. Its code byte is 0xFF, written as 0xF2.
    for (int i = 0; i < 254; ++i)
    {
        nonZero254 += (char) (i % 250 + 1);
        stuffed254 += (char) ((i % 250 + 1) ^ 0x0D);
    }
    // A group that is exactly full is followed by an empty final group, whose code byte 1 is
    // written as 0x0C. The 254 raw bytes therefore take 256.
    stuffed254 += '\x0C';

    struct Case { std::string raw; std::string encoded; };
    const Case cases[] = {
        { std::string (1, '\0'), "\x0C\x0C" },
        { "\x41", "\x0F\x4C" },
        { nonZero254, stuffed254 },
        { std::string ("\x01\x02\x00\x03", 4), "\x0E\x0C\x0F\x0F\x0E" },
        { std::string (600, '\x0D'), "" },
    };
    for (auto& c : cases)
    {
        const auto encoded = encode (c.raw);
        // An empty expectation means that only the general rules and the round trip are checked.
        // The run of 600 bytes 0x0D uses this: every data byte turns into 0x00, and the absence of
        // 0x0D is the point.
        if (! c.encoded.empty())
        {
            EXPECT_EQ (encoded, c.encoded);
        }
        EXPECT_EQ (encoded.find ('\r'), std::string::npos);
        // The upper limit is one code byte per full group of 254 plus one more. The 600-byte run
        // reaches it: 600 + 2 + 1 = 603.
        EXPECT_LE ((int) encoded.size(), (int) (c.raw.size() + c.raw.size() / 254 + 1));

        juce::MemoryBlock decoded;
        ASSERT_TRUE (VMarwenBinaryMessage::vdecodeBuffer (reinterpret_cast<const uint8_t*> (encoded.data()), (int) encoded.size(), decoded));
        EXPECT_EQ (std::string (static_cast<const char*> (decoded.getData()), decoded.getSize()), c.raw);

        // And through a whole message, both ways.
        VMarwenBinaryMessage out;
        out.VinitializeMessage (VMarwenMessage::commandDownload);
        out.VaddSegment (VMarwenMessage::commandDownload, "/Dev/Preset/1", c.raw.data(), (int) c.raw.size());
        VMarwenBinaryMessage in;
        bool parsed = false;
        // The value read from a binary message is already unstuffed, so it is compared with the
        // raw bytes and not with the encoding.
        const auto segments = segmentsOf (in, bytesOf (out), parsed);
        ASSERT_TRUE (parsed);
        ASSERT_EQ (segments.size(), 1u);
        EXPECT_EQ (segments[0].path, "/Dev/Preset/1");
        EXPECT_EQ (segments[0].value, c.raw);
    }
}

TEST_F (VMarwenMessageTest, GroupedStuffingMatchesTheByteAtATimeForm)
{
    // Values whose zeros fall at every distance from the 254-byte group edges, from
    // none to mostly zeros, against the peer's plain byte-at-a-time encoder.
    juce::Random random (1234);
    for (int round = 0; round < 300; ++round)
    {
        // The first 20 rounds step through fixed lengths 1, 128, 255, 382, 509 and so on. Every
        // second one is a multiple of 254 plus one, just past a group edge. Later rounds draw
        // lengths from 1 to 3000; the fixed seed makes a failing round repeatable.
        const int length = round < 20 ? 1 + round * 127 : 1 + random.nextInt (3000);
        // One byte in zeroOneIn becomes zero on average. Every third round draws 1 or 2, giving
        // nothing but zeros or about half zeros; the others go up to 600, where whole groups often
        // pass without one.
        const int zeroOneIn = 1 + random.nextInt (round % 3 == 0 ? 2 : 600);
        std::string raw ((size_t) length, '\0');
        for (auto& byte : raw)
            byte = random.nextInt (zeroOneIn) == 0 ? '\0' : (char) (1 + random.nextInt (255));
        const auto encoded = encode (raw);
        ASSERT_EQ (encoded, VSimulatedMarwenDevice::Vencode (raw)) << "length " << length;

        juce::MemoryBlock decoded;
        ASSERT_TRUE (VMarwenBinaryMessage::vdecodeBuffer (reinterpret_cast<const uint8_t*> (encoded.data()), (int) encoded.size(), decoded));
        ASSERT_EQ (std::string (static_cast<const char*> (decoded.getData()), decoded.getSize()), raw);
    }
}

TEST_F (VMarwenMessageTest, ValueStuffedInChunksGivesTheWholeMessageBytes)
{
    // The chunks of a message stuffed as it is written, joined, against the message
    // built whole: values whose zeros, runs of 254 and final groups fall on and beside
    // the chunks' edges, from the smallest chunk (one group beside the head) up.
    const std::string path = "/root/tmp/Firmware.zip[0 1048576 1048577]";
    juce::Random random (77);
    const auto randomBytes = [&random] (int length, int zeroOneIn)
    {
        std::string raw ((size_t) length, '\0');
        for (auto& byte : raw)
            byte = random.nextInt (zeroOneIn) == 0 ? '\0' : (char) (1 + random.nextInt (255));
        return raw;
    };
    std::vector<std::string> values = { "", std::string (1, '\0'), "\x41", std::string (3000, '\0'),
                                        std::string (3000, '\x0D'), randomBytes (70000, 256), randomBytes (5000, 3) };
    // These lengths lie at or beside one, two and three full groups (254, 508, 762). Each run is
    // tried alone, with a zero after it and with a zero before it, because the zero decides
    // whether another group follows and where the groups begin.
    for (const int length : { 253, 254, 255, 508, 509, 762 })
    {
        values.push_back (std::string ((size_t) length, '\x07'));
        values.push_back (std::string ((size_t) length, '\x07') + '\0');
        values.push_back (std::string (1, '\0') + std::string ((size_t) length, '\x07'));
    }
    // Zeros at each distance from where a chunk of the smallest size ends.
    for (int shift = 0; shift < 6; ++shift)
    {
        auto raw = std::string (2000, '\x33');
        // A step of 251 leaves 250 non-zero bytes between two zeros, so the groups close before
        // they are full. The shift moves the first zero from position 250 to 255 and all later
        // ones with it.
        for (size_t at = (size_t) (250 + shift); at < raw.size(); at += 251)
            raw[at] = '\0';
        values.push_back (raw);
    }

    for (const auto& value : values)
    {
        VMarwenBinaryMessage message;
        message.VinitializeMessage (VMarwenMessage::commandUploadFile);
        message.VaddSegment (VMarwenMessage::commandUploadFile, path, value.data(), (int) value.size());
        const auto whole = bytesOf (message);

        for (const int chunkSize : { 1, 300, 509, 4096, VMarwenBinaryMessageStream::defaultChunkSize })
        {
            SCOPED_TRACE (juce::String (value.size()) + " bytes in chunks of " + juce::String (chunkSize));
            VMarwenBinaryMessageStream stream (VMarwenMessage::commandUploadFile, chunkSize);
            stream.VsetSegment (path, value.data(), (int) value.size());
            ASSERT_TRUE (stream.VisValid());
            // Each attempt of a write starts again and must give the same bytes.
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                stream.Vrewind();
                std::string joined;
                const uint8_t* chunk = nullptr;
                int length = 0;
                int chunks = 0;
                // The counter keeps a stream that never finishes from hanging the test; the joined
                // bytes would then fail the comparison below. Each chunk is appended before the
                // next is asked for, so its pointer need not outlive that call.
                while (stream.VnextChunk (chunk, length) && ++chunks < 100000)
                {
                    ASSERT_GT (length, 0);
                    // The chunk size is a wish with a floor, since the head and a group must fit
                    // together. The path has 41 characters, so the limit is 41 + 13 + 256 = 310
                    // for the sizes 1 and 300, and the size itself from 509 on.
                    ASSERT_LE (length, juce::jmax (chunkSize, (int) path.size() + 13 + 256));
                    joined.append (reinterpret_cast<const char*> (chunk), (size_t) length);
                }
                // Comparing inside ASSERT_TRUE makes a mismatch report the attempt instead of
                // printing values of up to 70000 bytes.
                ASSERT_TRUE (joined == whole) << "attempt " << attempt;
            }
            // Checked after two passes: the total is the length of one message, so rewinding must
            // not let it add up.
            EXPECT_EQ (stream.VgetTotalLength(), (int) whole.size());
        }
    }

    // A command of another kind gives nothing.
    VMarwenBinaryMessageStream wrongKind (VMarwenMessage::commandSet);
    wrongKind.VsetSegment (path, "abc", 3);
    const uint8_t* chunk = nullptr;
    int length = 0;
    EXPECT_FALSE (wrongKind.VisValid());
    EXPECT_FALSE (wrongKind.VnextChunk (chunk, length));
}

TEST_F (VMarwenMessageTest, MalformedBinaryValuesAreRefused)
{
    // A code byte claiming six data bytes with two left; a code byte 0x0D (zero block).
    const std::string cases[] = { "\x0B\x4C\x4C", std::string ("\x0D\x41", 2) };
    for (auto& encoded : cases)
    {
        juce::MemoryBlock decoded;
        EXPECT_FALSE (VMarwenBinaryMessage::vdecodeBuffer (reinterpret_cast<const uint8_t*> (encoded.data()), (int) encoded.size(), decoded));

        VMarwenBinaryMessage in;
        bool parsed = false;
        // The frame itself is accepted and only the value is refused, so parsed is true while the
        // list is empty. The second value holds a 0x0D in its middle, so an inner carriage return
        // must not make the frame invalid.
        EXPECT_TRUE (segmentsOf (in, "\x1bUpload /Dev/Netlist:" + encoded + "\r", parsed).empty());
        EXPECT_TRUE (parsed);
    }
    // Each of the two values is decoded twice, once directly and once through a message, which
    // makes four lines.
    EXPECT_EQ (VcountInLog ("VMarwenBinaryMessage::vdecodeBuffer: Got unexpected encoded message! message chopped"), 4);
    // Two malformed values in a row: one line, the second only counted.
    EXPECT_EQ (VcountInLog ("VMarwenMessage::VinterpretNextSegment: Found target, but cannot find data"), 1);
}

TEST_F (VMarwenMessageTest, CommandOfReceivedBytes)
{
    struct Case { std::string bytes; int command; };
    // Where the word begins with a hexadecimal digit, as in DownloadFile, the literal is split
    // after \x1b. Otherwise the compiler would read the D as part of the escape.
    const Case cases[] = {
        { "\x1bOk \r", VMarwenMessage::commandOk },
        { "\x1bKeepAlive /Sys/Status:0\r", VMarwenMessage::commandKeepAlive },
        { "\x1b" "DownloadFile /CPU/File/Download[0 5 5]:x\r", VMarwenMessage::commandDownloadFile },
        { "XKeepAlive \r", VMarwenMessage::commandNone },        // bad start byte
        { "\x1bKeepAlive \n", VMarwenMessage::commandNone },     // bad end byte
        { "\x1bKeepalive \r", VMarwenMessage::commandNone },     // case matters
        { "\x1bKeepAliveX \r", VMarwenMessage::commandNone },
        { "\x1b* \r", VMarwenMessage::commandNone },
        { "\x1bOk\r", VMarwenMessage::commandNone },             // no separator
        { "\x1b\r", VMarwenMessage::commandNone },
        { "", VMarwenMessage::commandNone },
    };
    for (auto& c : cases)
        EXPECT_EQ (VMarwenMessage::VextractMessageCommand (c.bytes.data(), (int) c.bytes.size()), c.command) << c.bytes;
}

TEST_F (VMarwenMessageTest, ParsesSegmentsAndRefusesMalformedOnes)
{
    struct Case
    {
        std::string bytes;
        bool parsed;
        std::vector<std::string> paths;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        { "\x1bUpdate /Sys/Ip:10.0.0.2;/Sys/Dhcp:1\r", true, { "/Sys/Ip", "/Sys/Dhcp" }, { "10.0.0.2", "1" } },
        { "\x1bUpdate <77>/Sys/Ip:1\r", true, { "/Sys/Ip" }, { "1" } },       // message ID skipped
        { "\x1bUpdate <77/Sys/Ip:1\r", false, {}, {} },                       // no '>' before '/'
        { "\x1bUpdate /Sys/Ip;/Sys/Dhcp:1\r", true, {}, {} },                 // no ':' ends the reading
        { "\x1bUpdate /Sys/Ip:;/Sys/Dhcp:1\r", true, { "/Sys/Ip", "/Sys/Dhcp" }, { "", "1" } },
        { "\x1b" "Error /Int/Error:10\r", true, { "/Int/Error" }, { "10" } },
        { "\x1bKeepAlive \r", true, {}, {} },
        { "\x1bUpdate junk\r", true, {}, {} },
    };
    for (auto& c : cases)
    {
        VMarwenNumericMessage message;
        bool parsed = false;
        const auto segments = segmentsOf (message, c.bytes, parsed);
        EXPECT_EQ (parsed, c.parsed) << c.bytes;
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // paths and values by the received count.
        ASSERT_EQ (segments.size(), c.paths.size()) << c.bytes;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            EXPECT_EQ (segments[i].path, c.paths[i]);
            EXPECT_EQ (segments[i].value, c.values[i]);
        }
    }
    // Only the row with an unclosed '<' may log this; the other rows that yield no segments must
    // not.
    EXPECT_EQ (VcountInLog ("cannot find message ID termination char"), 1);

    VMarwenStringMessage text;
    bool parsed = false;
    // A text value runs to its zero, so the ';' inside "A;B" belongs to the value. In the numeric
    // messages above, the ';' itself ends the value.
    const auto strings = segmentsOf (text, "\x1b" "DevInfo /Dev/Name:A;B\0;/Dev/Model:M\0\r"s, parsed);
    ASSERT_EQ (strings.size(), 2u);
    EXPECT_EQ (strings[0].value, "A;B");
    EXPECT_EQ (strings[1].value, "M");
}

TEST_F (VMarwenMessageTest, TargetTable)
{
    // The unknown index is one past the last table entry, which lets it serve as the loop limit in
    // the next test. The fixed positions matter because callers pass indexes such as 6 and 7
    // directly to VaddSegment.
    const auto unknown = VMarwenMessage::VgetUnknownTargetIndex();
    EXPECT_EQ (VMarwenMessage::VgetTargetString (2), "/Int/Error");
    EXPECT_EQ (VMarwenMessage::VgetTargetString (6), "/Sys/Status");
    EXPECT_EQ (VMarwenMessage::VgetTargetString (unknown - 1), "/CPU/Log/Prepare");

    struct Case { std::string path; bool known; };
    const Case cases[] = {
        { "/Sys/Ip", true }, { "/Dev/Preset/200", true }, { "/CPU/Logic/ControlOut/128", true },
        { "/CPU/TOVIL-AMP/Ch4Impedance", true }, { "/sys/ip", false }, { "/Dev/Preset/201", false },
        { "/CPU/File/Upload[0 5 5]", false },
    };
    for (auto& c : cases)
    {
        // The key starts at 1, so a key of 0 after a refusal shows that the call wrote it.
        juce::uint64 key = 1;
        const int index = VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (c.path.data()), (int) c.path.size(), key);
        EXPECT_EQ (index != unknown, c.known) << c.path;
        if (c.known)
        {
            EXPECT_EQ (VMarwenMessage::VgetTargetString (index), juce::String (c.path));
        }
        // The key is filled in for unknown paths too, so a caller still gets one for a path
        // outside the table, such as a file path with its range.
        EXPECT_EQ (key, (juce::uint64) juce::String (c.path).hashCode64()) << c.path;
    }
    // A well-formed path that is missing from the table is an ordinary answer and logs nothing.
    // Only a path that cannot be read, like the two below, logs a line and sets the key to 0.
    EXPECT_EQ (VcountInLog ("VMarwenMessage::VdetermineTargetID: Invalid Target Parsing"), 0);

    const std::string tooLong = "/" + std::string (200, 'a');
    juce::uint64 key = 1;
    EXPECT_EQ (VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (tooLong.data()), 201, key), unknown);
    EXPECT_EQ (key, 0u);
    EXPECT_EQ (VcountInLog ("VMarwenMessage::VdetermineTargetID: Invalid Target Parsing"), 1);

    // A path that is not UTF-8 (a cut sequence at its end) is refused before it
    // becomes a text.
    const std::string cut = "/Sys/Ip\xE2\x82";
    key = 1;
    EXPECT_EQ (VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (cut.data()), (int) cut.size(), key), unknown);
    EXPECT_EQ (key, 0u);
    EXPECT_EQ (VcountInLog ("VMarwenMessage::VdetermineTargetID: Target is not valid UTF-8"), 1);
}

TEST_F (VMarwenMessageTest, PathsAndValuesBeyondPlainAsciiReadAsTheirCharacters)
{
    // Plain ASCII is read straight from its bytes; a zero or a byte beyond ASCII takes
    // the decoding way. Both must give the key, index and text the characters give.
    using namespace std::string_literals;
    const auto unknown = VMarwenMessage::VgetUnknownTargetIndex();
    struct PathCase { std::string bytes; juce::String text; bool known; };
    // A matching key is not enough for a match. JUCE's 64-bit text hash multiplies by 101 per
    // character, so "Ip" gives 73 * 101 + 112 = 7485 and "J\x0B" gives 74 * 101 + 11 = 7485. The
    // lookup has to compare the path itself as well, or the last row would be taken for /Sys/Ip.
    const PathCase paths[] = {
        { "/Sys/Ip", "/Sys/Ip", true },
        { "/Dev/N\xC3\xA4me", juce::String::fromUTF8 ("/Dev/N\xC3\xA4me"), false },
        { "/Sys/Ip\0/x"s, "/Sys/Ip", false },   // a text ends at its zero; the path does not
        { "\x7F/Sys/Ip", juce::String::fromUTF8 ("\x7F/Sys/Ip"), false },
        { "/Sys/J\x0B", "/Sys/J\x0B", false },   // the key of "/Sys/Ip", other bytes
    };
    for (const auto& c : paths)
    {
        juce::uint64 key = 1;
        const int index = VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (c.bytes.data()),
                                                              (int) c.bytes.size(), key);
        EXPECT_EQ (key, VMarwenMessage::VgetTargetKey (c.text)) << c.bytes;
        EXPECT_EQ (index != unknown, c.known) << c.bytes;
    }
    // Every table path must lead back to its own index, which also rules out the same path
    // standing in the table twice.
    for (int index = 0; index < unknown; ++index)
    {
        const auto path = VMarwenMessage::VgetTargetString (index).toStdString();
        EXPECT_EQ (VMarwenMessage::VdetermineTargetID (reinterpret_cast<const uint8_t*> (path.data()), (int) path.size()), index)
            << path;
    }

    // Values are read one byte per character (Latin-1 above 0x7F), up to a zero.
    struct ValueCase { std::string bytes; juce::String text; };
    const ValueCase values[] = {
        { "192.168.1.20", "192.168.1.20" },
        { "ab\0cd"s, "ab" },
        { "Caf\xE9", juce::String::fromUTF8 ("Caf\xC3\xA9") },
        { "\xC3\xA9", juce::String::fromUTF8 ("\xC3\x83\xC2\xA9") },   // not taken as UTF-8
        { "x\xFF\0\xFF"s, juce::String::fromUTF8 ("x\xC3\xBF") },
        { "", "" },
    };
    for (const auto& c : values)
        EXPECT_EQ (VMarwenReplyReader::VgetValueText (reinterpret_cast<const uint8_t*> (c.bytes.data()), (int) c.bytes.size()),
                   c.text) << c.bytes;
}

TEST_F (VMarwenMessageTest, ResetAndFailedWritesKeepTheMessageWellFormed)
{
    VMarwenNumericMessage message;
    ASSERT_TRUE (message.VinitializeMessage (VMarwenMessage::commandGet));
    // A segment added without a value still gets its ':', since a path without one ends the
    // reading on the receiving side.
    message.VaddSegment (VMarwenMessage::commandGet, 7);
    EXPECT_EQ (bytesOf (message), "\x1bGet /Sys/Ip:\r");

    EXPECT_FALSE (message.VresetMessage (VMarwenMessage::commandSet));
    EXPECT_EQ (bytesOf (message), "\x1bGet /Sys/Ip:\r");
    EXPECT_EQ (VcountInLog ("reset a message to a different command is invalid"), 1);

    // Resetting to the same command may be repeated freely: the message must come out empty each
    // time, with nothing left over from earlier rounds.
    for (int i = 0; i < 3700; ++i)
        ASSERT_TRUE (message.VresetMessage (VMarwenMessage::commandGet));
    EXPECT_EQ (bytesOf (message), "\x1bGet \r");
    EXPECT_EQ (message.VgetSegmentCount(), 0);

    for (int i = 0; i < 300; ++i)
        message.VaddSegment (VMarwenMessage::commandGet, 7);
    const auto many = bytesOf (message);
    EXPECT_EQ (message.VgetSegmentCount(), 300);
    // 300 segments need 299 separators. Together with the search for ";;" this shows that none is
    // missing, doubled or left at the end.
    EXPECT_EQ (std::count (many.begin(), many.end(), ';'), 299);
    EXPECT_EQ (many.find (";;"), std::string::npos);

    // A binary message refuses text values and a second segment, and stays readable.
    VMarwenBinaryMessage binary;
    binary.VinitializeMessage (VMarwenMessage::commandUpload);
    EXPECT_EQ (binary.VaddSegment (VMarwenMessage::commandUpload, "/Dev/Netlist", juce::String ("x")), 0);
    EXPECT_EQ (bytesOf (binary), "\x1bUpload \r");
    EXPECT_EQ (binary.VaddSegment (VMarwenMessage::commandUpload, "/Dev/Netlist", "\x41", 1), 1);
    // The refused second segment must leave no trace, not even a ';'. The value in the bytes below
    // is 0x41 in its stuffed form, 0F 4C.
    EXPECT_EQ (binary.VaddSegment (VMarwenMessage::commandUpload, "/Dev/Schematic", "\x41", 1), 0);
    EXPECT_EQ (bytesOf (binary), "\x1bUpload /Dev/Netlist:\x0F\x4C\r");
}

//==============================================================================
// Each value of a device-information reply lands in its own identity field: a field
// given another's setter, or read as the wrong kind of value, shows here.
TEST_F (VMarwenMessageTest, DeviceInformationReplyFillsEachIdentityField)
{
    // The MAC addresses differ only in their last byte (55, 56, 58), so an address landing in the
    // wrong field is noticed. The device name is UTF-8 and must come out as such, unlike the
    // one-byte-per-character text of VgetValueText.
    const std::vector<std::pair<std::string, std::string>> values = {
        { "/Int/SrcMac", "00-11-22-33-44-55" }, { "/Int/DestMac", "0A-0B-0C-0D-0E-0F" },
        { "/Sys/Mac", "00-11-22-33-44-56" }, { "/Sys/Ip", "10.0.0.5" }, { "/Sys/Gateway", "10.0.0.1" },
        { "/Sys/Subnet", "255.255.0.0" }, { "/Sys/DNSIp", "10.0.0.53" }, { "/Sys/Dhcp", "1" },
        { "/Sys/NTPEnable", "1" }, { "/Dev/DezudRecovery", "1" }, { "/Dev/3rdPartyCtl", "1" },
        { "/Sys/CtrlPort", "19150" }, { "/Sys/UpdatePort", "19151" }, { "/Sys/Dante2/Mac", "00-11-22-33-44-58" },
        { "/Sys/Version", "V2.1" }, { "/Sys/TimeZone", "Europe/Berlin" }, { "/Dev/Model", "Box" },
        { "/Dev/Name", "Hall \xc3\xa4" }, { "/Dev/Password", "pw" }, { "/Dev/SerialNumber", "SN7" },
        { "/Dev/MainBoardVersion", "3.4" }, { "/Dev/Option/Installed", "1" }, { "/Dev/CardID/Dante", "21" },
        { "/Dev/SamplingRate", "96000" }, { "/Dev/CardID/3", "12" }, { "/Dev/CardVersion/24", "1.2" },
    };
    std::string segments;
    for (const auto& [path, value] : values)
        segments += (segments.empty() ? "" : ";") + VSimulatedMarwenDevice::Vtext (path, value);
    const std::string frame = VSimulatedMarwenDevice::Vframe ("Ok", segments);
    VMarwenStringMessage message;
    ASSERT_TRUE (message.VinterpretMessageBuffer (frame.data(), (int) frame.size()));

    VMarwenDeviceID identity;
    juce::int64 deviceID = 0;
    EXPECT_TRUE (VMarwenReplyReader::VreadDeviceInfo (message, "0A-0B-0C-0D-0E-0F", identity, deviceID));

    const auto address = [] (const uint8_t* bytes) { return juce::String::formatted ("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]); };
    // The number is the MAC read as hexadecimal. Its last byte 56 comes from /Sys/Mac; 55 would
    // mean that /Int/SrcMac had been taken instead.
    EXPECT_EQ (deviceID, (juce::int64) 0x001122334456) << "the device's own MAC names it";
    EXPECT_EQ (address (identity.VgetIPAddress()), "10.0.0.5");
    EXPECT_EQ (address (identity.VgetGateway()), "10.0.0.1");
    EXPECT_EQ (address (identity.VgetSubnetMask()), "255.255.0.0");
    EXPECT_EQ (address (identity.VgetDNSServer()), "10.0.0.53");
    EXPECT_TRUE (identity.VgetDHCP() && identity.VgetNTP() && identity.VhasNetworkRecovery() && identity.VhasThirdPartyControl());
    EXPECT_EQ (identity.VgetControlPort(), 19150u);
    EXPECT_EQ (identity.VgetUpdatePort(), 19151u);
    // Paths count from 1 and the getters from 0: /Sys/Dante2 is interface 1, /Dev/CardID/3 is card
    // 2 and /Dev/CardVersion/24 is card 23.
    EXPECT_EQ (identity.VgetDanteInterface (1).mac[5], 0x58);
    EXPECT_EQ (identity.VgetDanteInterface (0).mac[5], 0x00) << "the first Dante interface was not named";
    EXPECT_EQ (identity.VgetTimeZone(), "Europe/Berlin");
    EXPECT_EQ (identity.VgetModelName(), "Box");
    EXPECT_EQ (identity.VgetDeviceName(), juce::String::fromUTF8 ("Hall \xc3\xa4")) << "names are UTF-8";
    EXPECT_EQ (identity.VgetDevicePassword(), "pw");
    EXPECT_EQ (identity.VgetSerialNumber(), "SN7");
    EXPECT_EQ (identity.VgetMainVersion(), "3.4");
    EXPECT_TRUE (identity.VisOptionInstalled());
    EXPECT_EQ (identity.VgetDanteCardID(), 21);
    EXPECT_EQ (identity.VgetSamplingRate(), 96000);
    EXPECT_EQ (identity.VgetCardID (2), 12);
    EXPECT_EQ (identity.VgetCardVersion (23), "1.2");

    // An address that does not parse leaves the field as it was; the others still land.
    const std::string badAddress = VSimulatedMarwenDevice::Vframe ("Ok", VSimulatedMarwenDevice::Vtext ("/Int/DestMac", "0A-0B-0C-0D-0E-0F") + ";"
                                                                            + VSimulatedMarwenDevice::Vtext ("/Sys/Gateway", "10.0.x") + ";"
                                                                            + VSimulatedMarwenDevice::Vtext ("/Dev/Model", "Other"));
    VMarwenStringMessage second;
    ASSERT_TRUE (second.VinterpretMessageBuffer (badAddress.data(), (int) badAddress.size()));
    // The identity filled above is used again on purpose, so the old gateway can be seen to
    // survive. False means only that no device was named: the model still changes from "Box" to
    // "Other", so a caller must not assume an untouched identity.
    EXPECT_FALSE (VMarwenReplyReader::VreadDeviceInfo (second, "0A-0B-0C-0D-0E-0F", identity, deviceID)) << "a reply without a source names no device";
    EXPECT_EQ (address (identity.VgetGateway()), "10.0.0.1");
    EXPECT_EQ (identity.VgetModelName(), "Other");
}
