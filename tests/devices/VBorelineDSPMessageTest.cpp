// The second-line DSP frames against the tests' own encoder: addresses, the write
// flag, the multi counts and what a received answer reads back.
#include "VBorelineTestFrames.h"

#include "devices/boreline/VBorelineDSPMessage.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <gtest/gtest.h>

using namespace VBorelineTestFrames;

namespace
{
const uint8_t dspTestMac[6] = { 0x00, 0x50, 0xC2, 0xA1, 0xB2, 0xC3 };

// Builds a parameter ID from plain values. The key is computed last, once the name and the numeric
// fields have been set.
VDSPPeloraParameterID dspParameter (const juce::String& name, uint8_t type, uint16_t moduleID, uint8_t channel, uint8_t aux,
                                    uint8_t parameter)
{
    VDSPPeloraParameterID id;
    id.VsetModuleDefinitionName (name);
    id.VsetModuleType (type);
    id.VsetModuleID (moduleID);
    id.VsetChannelID (channel);
    id.VsetAuxID (aux);
    id.VsetParamID (parameter);
    id.VcomputeParameterKey();
    return id;
}

// Finishes a message as it would go out and returns a copy of its bytes. Length and checksum are
// updated after the device IDs and link type are set, so that they describe the completed frame. A
// null buffer gives an empty result, which the size checks in the tests then report.
Bytes dspFrame (VBorelineMessage& message)
{
    message.VloadMessageDeviceIDs (dspTestMac);
    message.VsetLinkType (VBorelineMessage::linkTCP);
    message.VupdateMessageLengthAndCRC();
    uint32_t size = 0;
    const auto* bytes = message.VgetFrameBuffer (size);
    return bytes != nullptr ? Bytes (bytes, bytes + size) : Bytes();
}

// Takes the half-open range from `from` up to but not including `to`. Nothing is bounds-checked,
// so the caller must keep from <= to <= b.size().
Bytes slice (const Bytes& b, size_t from, size_t to)
{
    return Bytes (b.begin() + (long) from, b.begin() + (long) to);
}

// The expected encoding of the parameter EQ12 used below: eight name bytes padded with zeros, type
// 3, module ID 10 as two bytes with the high one first, channel 1, aux 0 and parameter 4, 14 bytes
// in all.
const Bytes eq12Address { 0x45, 0x51, 0x31, 0x32, 0, 0, 0, 0, 0x03, 0x00, 0x0A, 0x01, 0x00, 0x04 };
} // namespace

TEST (VBorelineDSPMessageTest, ReadAndWriteRequestsCarryTheAddressWithTheWriteFlagOnlyOnAWrite)
{
    const auto eq12 = dspParameter ("EQ12", 3, 10, 1, 0, 4);

    VBorelineDSPReadMessage read;
    ASSERT_TRUE (read.VinitializeMessage());
    read.VloadAddress (&eq12);
    const auto readFrame = dspFrame (read);
    // The payload starts at offset 19 and one end byte follows it: 19 + 14 + 1 = 34. The length
    // field holds two less than the frame size, hence 32.
    ASSERT_EQ (readFrame.size(), 34u);
    EXPECT_EQ (readFrame[17], 0);                                   // payload type 0
    EXPECT_EQ (slice (readFrame, 1, 3), (Bytes { 0x00, 0x20 }));    // L = 32
    EXPECT_EQ (slice (readFrame, 19, 33), eq12Address) << hex (readFrame);
    EXPECT_EQ (readFrame[3], checksum (readFrame, 32));

    VBorelineDSPWriteMessage write;
    ASSERT_TRUE (write.VinitializeMessage());
    write.VloadWrite (&eq12, -2);
    const auto writeFrame = dspFrame (write);
    ASSERT_EQ (writeFrame.size(), 38u);
    // The module ID sits at offset 19 + 9 = 28. The write flag is its top bit, so 10 goes out as
    // 0x800A, where the read request above has 0x000A.
    EXPECT_EQ (slice (writeFrame, 28, 30), (Bytes { 0x80, 0x0A }));
    // The value follows the address at 19 + 14 = 33, high byte first and in two's complement for
    // negative numbers.
    EXPECT_EQ (slice (writeFrame, 33, 37), (Bytes { 0xFF, 0xFF, 0xFF, 0xFE }));
    EXPECT_EQ (writeFrame.back(), 0x05);

    // A module definition name of ten characters goes as its first eight bytes, and
    // a missing parameter leaves the address zero.
    VBorelineDSPReadMessage longName;
    longName.VinitializeMessage();
    const auto named = dspParameter ("LONGNAME10", 1, 2, 0, 0, 0);
    longName.VloadAddress (&named);
    // The ninth byte is the module type 1, which shows that the cut name does not run over into
    // the next field.
    EXPECT_EQ (slice (dspFrame (longName), 19, 28), (Bytes { 'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', 1 }));
    VBorelineDSPWriteMessage none;
    none.VinitializeMessage();
    none.VloadWrite (nullptr, 7);
    // All 18 payload bytes stay zero: without a parameter neither the value 7 nor the write flag
    // is written.
    EXPECT_EQ (slice (dspFrame (none), 19, 37), Bytes (18, 0));
}

TEST (VBorelineDSPMessageTest, AnAnswerReadsBackTheAddressWithoutTheWriteFlag)
{
    Header h;
    h.payloadType = 0;
    h.linkType = 1;
    auto address = eq12Address;
    address[9] = 0x80; // module ID 0x800A: the write flag set
    // The four value bytes all differ, so a swapped byte order would show in the value read back.
    auto frame = standard (h, Payload().raw (address).u32 (0x01020304));

    VBorelineDSPWriteMessage answer;
    ASSERT_TRUE (answer.VinitializeMessage (frame.data(), (uint32_t) frame.size()));
    VDSPPeloraParameterID read;
    int32_t value = 0;
    answer.VreadWrite (read, value);
    EXPECT_EQ (read.VgetModuleDefinitionName(), "EQ12");
    // The flag is masked off on reading: 0x800A comes back as 10.
    EXPECT_EQ (read.VgetModuleID(), 10);
    EXPECT_EQ (read.VgetModuleType(), 3);
    EXPECT_EQ (read.VgetChannelID(), 1);
    EXPECT_EQ (read.VgetParamID(), 4);
    EXPECT_EQ (value, 0x01020304);

    // A frame shorter than address and value is refused, and then reads nothing.
    auto shortFrame = standard (h, Payload().raw (eq12Address));
    VBorelineDSPWriteMessage refused;
    EXPECT_FALSE (refused.VinitializeMessage (shortFrame.data(), (uint32_t) shortFrame.size()));
    // Preset contents make it visible that reading from a refused message leaves both output
    // arguments as they were.
    VDSPPeloraParameterID untouched = dspParameter ("KEEP", 9, 99, 9, 9, 9);
    value = 5;
    refused.VreadWrite (untouched, value);
    EXPECT_EQ (untouched.VgetModuleID(), 99);
    EXPECT_EQ (value, 5);
}

TEST (VBorelineDSPMessageTest, MultiCountsStopAtSeventyAndTheFrameFollowsTheCount)
{
    const auto gain = dspParameter ("GAIN", 1, 3, 0, 0, 1);

    VBorelineDSPMultiReadMessage read;
    ASSERT_TRUE (read.VinitializeMessage());
    read.VsetCount (75);
    EXPECT_EQ (read.VgetCount(), 70);
    for (int i = 0; i <= 70; ++i)
        read.VloadEntry (i, gain); // entry 70 lies past the seventy and changes nothing
    auto readFrame = dspFrame (read);
    // Header and end byte take 20, the count 2 and the addresses 14 each: 20 + 2 + 980 = 1002
    // bytes.
    ASSERT_EQ (readFrame.size(), 20u + 2 + 14 * 70);
    EXPECT_EQ (readFrame[17], 2);
    EXPECT_EQ (slice (readFrame, 19, 21), (Bytes { 0, 70 }));
    // All entries hold the same parameter, so the last one, index 69, must equal the first, which
    // starts at 21 after the two count bytes.
    EXPECT_EQ (slice (readFrame, 21 + 14 * 69, 21 + 14 * 70), slice (readFrame, 21, 35));
    EXPECT_EQ (readFrame[21 + 14 * 70], 0x05);
    EXPECT_EQ (readFrame[9 + 21], 0x00); // multi-read addresses carry no write flag

    VBorelineDSPMultiWriteMessage write;
    ASSERT_TRUE (write.VinitializeMessage());
    write.VsetCount (3);
    for (int i = 0; i < 3; ++i)
        write.VloadEntry (i, gain, i * 100);
    const auto writeFrame = dspFrame (write);
    // A write entry is 18 bytes, address plus value: 20 + 2 + 3 * 18 = 76, and the length field
    // again holds two less.
    EXPECT_EQ (writeFrame.size(), 76u);
    EXPECT_EQ (slice (writeFrame, 1, 3), (Bytes { 0, 74 }));
    // The value of entry 2 starts at 21 + 36 + 14 = 71 and must be 2 * 100 = 200.
    EXPECT_EQ (slice (writeFrame, 21 + 18 * 2 + 14, 21 + 18 * 3), (Bytes { 0, 0, 0, 200 }));
}

TEST (VBorelineDSPMessageTest, AReceivedMultiWriteReadsNoEntryBeyondItsBufferOrSeventy)
{
    Header h;
    h.payloadType = 2;
    struct Case { const char* name; uint16_t declared; int carried; int readable; };
    // The readable count is the smallest of the declared count, the entries carried and seventy:
    // 100 declared with 2 carried gives 2, and 0 declared with 4 carried gives 0.
    const Case cases[] = {
        { "as declared", 3, 3, 3 },
        { "declares more than it carries", 100, 2, 2 },
        { "declares more than seventy", 0xFFFF, 70, 70 },
        { "declares none", 0, 4, 0 },
    };
    for (const auto& c : cases)
    {
        Payload p;
        p.u16 (c.declared);
        for (int i = 0; i < c.carried; ++i)
            p.raw (eq12Address).u32 ((uint32_t) i);
        auto frame = standard (h, p);
        VBorelineDSPMultiWriteMessage message;
        ASSERT_TRUE (message.VinitializeMessage (frame.data(), (uint32_t) frame.size())) << c.name;
        EXPECT_EQ (message.VgetCount(), c.readable) << c.name;
        VDSPPeloraParameterID entry;
        int32_t value = -1;
        // Indexes start at zero, so the readable count itself is the first index that must be
        // refused.
        EXPECT_FALSE (message.VreadEntry (c.readable, entry, value)) << c.name;
        // With nothing readable there is no last entry, and the index below would be -1.
        if (c.readable > 0)
        {
            EXPECT_TRUE (message.VreadEntry (c.readable - 1, entry, value)) << c.name;
            // Each entry was packed with its own index as value, so this proves that the right
            // entry was read and not merely some entry.
            EXPECT_EQ (value, c.readable - 1) << c.name;
            EXPECT_EQ (entry.VgetModuleID(), 10) << c.name;
        }
    }
}
