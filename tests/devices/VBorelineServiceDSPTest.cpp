// The second-line service's DSP requests against a simulated processor on loopback.
#include "net/VNetTestSupport.h"

#include "VBorelineDSPRig.h"
#include "devices/boreline/VBorelineService.h"

#include <gtest/gtest.h>

using namespace VBorelineDSPRigs;

namespace
{
using VBorelineServiceDSPTest = VNetworkTest;
} // namespace

// The simulated device keeps a value per DSP address, so the write is checked by looking that
// value up, and the read by planting a different one, 77. Had -1234 stayed there, a read that
// merely returned the last written value would pass as well.
TEST_F (VBorelineServiceDSPTest, WritesAndReadsReachTheDeviceAndEveryReadValueTheListeners)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    auto eq12 = rigParameter ("EQ12", 3, 10, 1, 0, 4);

    ASSERT_TRUE (r.service().VsendDSPWriteCommand (&r.target, &eq12, -1234));
    EXPECT_EQ (r.device.VgetDSPValue (rigAddress ("EQ12", 3, 10, 1, 0, 4)), -1234);
    const auto write = r.device.VgetRequests().back();
    // A parameter takes 14 bytes from offset 19: eight for the name, then 3, a 16-bit 10, 1, 0 and
    // 4. The 10 therefore sits at 28 and its top bit is the write flag: 0x000A becomes 0x800A.
    EXPECT_EQ (rigNumber (write, 28, 2), 0x800Au) << "a single write carries the write flag";
    EXPECT_TRUE (r.values.get().isEmpty()) << "a write's answer is not read";

    // The read fills the parameter from the answer and tells the listeners.
    r.device.VsetDSPValue (rigAddress ("EQ12", 3, 10, 1, 0, 4), 77);
    auto asked = rigParameter ("EQ12", 3, 10, 1, 0, 4);
    int32_t value = 0;
    ASSERT_TRUE (r.service().VsendDSPReadCommand (&r.target, &asked, value));
    EXPECT_EQ (value, 77);
    EXPECT_EQ (r.values.get().joinIntoString ("|"), "EQ12/10/4 = 77");
    EXPECT_EQ (r.values.devices.getFirst(), (juce::int64) dspDeviceID);
    const auto read = r.device.VgetRequests().back();
    // 19 bytes of header, 14 of parameter and one closing byte; a write adds four for the value
    // and takes 38.
    EXPECT_EQ (read.size(), 34u);
    EXPECT_EQ (rigNumber (read, 28, 2), 0x000Au) << "a read carries no write flag";
    EXPECT_EQ (r.device.VgetLog(), (std::vector<std::string> { "dsp write", "dsp read" }));
}

TEST_F (VBorelineServiceDSPTest, FailedOrMissingExchangesLogAndCallNoListener)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    auto eq12 = rigParameter ("EQ12", 3, 10, 1, 0, 4);
    int32_t value = 5;

    EXPECT_FALSE (r.service().VsendDSPReadCommand (nullptr, &eq12, value));
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendDSPReadCommand: Error sending DSP read command. Send Aborted!"), 1);
    EXPECT_FALSE (r.service().VsendDSPWriteCommand (nullptr, &eq12, 1));
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendDSPWriteCommand: Error sending DSP write command. Send Aborted!"), 1);
    std::vector<VDSPParameterID*> list { &eq12 };
    EXPECT_FALSE (r.service().VsendDSPReadCommand (nullptr, list));
    EXPECT_TRUE (r.device.VgetRequests().empty());

    // An answer too short to hold a value is no value.
    r.device.VgetTCP().VsetResponder ([] (const Bytes& request)
    {
        // The answer repeats the 14 parameter bytes and ends where the value would start, at 34
        // bytes. Padded to 38, the size of an answer with a value, it no longer shows the gap by
        // the number of bytes received.
        VBorelineTestFrames::Header h;
        h.payloadType = 0;
        auto frame = VBorelineTestFrames::standard (h, Bytes (request.begin() + 19, request.begin() + 33));
        frame.resize (38, 0); // the length the PC waits for, zeros behind the frame
        return frame;
    });
    auto shortAnswer = r.service().VsendDSPReadCommand (&r.target, &eq12, value);
    EXPECT_FALSE (shortAnswer);
    EXPECT_EQ (value, 5);
    EXPECT_TRUE (r.values.get().isEmpty());
    // The single read and the list read without a device log the same text, and the short answer
    // adds the third.
    EXPECT_EQ (VcountInLog ("VBorelineService->VsendDSPReadCommand: Error sending DSP read command. Send Aborted!"), 3);
}

TEST_F (VBorelineServiceDSPTest, AListIsReadInMultiReadsOfSeventyAndOtherEntriesAreSkipped)
{
    DSPRig r;
    ASSERT_TRUE (r.listening);
    std::vector<VDSPPeloraParameterID> parameters;
    for (int i = 0; i < 75; ++i)
    {
        parameters.push_back (rigParameter ("GAIN", 1, (uint16_t) (100 + i), 0, 0, 2));
        r.device.VsetDSPValue (rigAddress ("GAIN", 1, (uint16_t) (100 + i), 0, 0, 2), i * 3);
    }
    VDSPPeloraParameterID firstLine = rigParameter ("GAIN", 1, 7, 0, 0, 2);
    // This entry goes to the front, where taking it would show: the second request would hold 6
    // entries instead of 5, and the first value reported would be GAIN/7.
    firstLine.VsetDSPType (1);
    std::vector<VDSPParameterID*> list;
    list.push_back (&firstLine);
    // Addresses are taken once the vector is full, because push_back may move its elements and
    // leave earlier pointers dangling.
    for (auto& p : parameters)
        list.push_back (&p);

    ASSERT_TRUE (r.service().VsendDSPReadCommand (&r.target, list));
    EXPECT_EQ (r.device.VgetLog(), (std::vector<std::string> { "dsp multi 70", "dsp multi 5" }));
    const auto values = r.values.get();
    ASSERT_EQ (values.size(), 75);
    EXPECT_EQ (values[0], "GAIN/100/2 = 0");
    EXPECT_EQ (values[74], "GAIN/174/2 = 222");
    // A header of 19, a two-byte count, 14 bytes per parameter and the closing byte: 1002 in all.
    EXPECT_EQ (r.device.VgetRequests()[0].size(), 20u + 2 + 14 * 70);

    // A device that answers fewer entries than asked hands on only those it sent.
    r.values.values.clear();
    r.device.VgetTCP().VsetResponder ([] (const Bytes& request)
    {
        VBorelineTestFrames::Header h;
        h.payloadType = 2;
        VBorelineTestFrames::Payload p;
        // The count claims 70 entries but a single one follows: the request's first address, which
        // starts at 21 behind the request's own count, and the value 9. With its four-byte value
        // an answer entry takes 18 bytes, hence 18 * 70 below.
        p.u16 (70).raw (Bytes (request.begin() + 21, request.begin() + 35)).u32 (9);
        auto frame = VBorelineTestFrames::standard (h, p);
        frame.resize (20 + 2 + 18 * 70, 0); // the length the PC waits for, zeros behind the frame
        return frame;
    });
    std::vector<VDSPParameterID*> few (list.begin() + 1, list.begin() + 71);
    ASSERT_TRUE (r.service().VsendDSPReadCommand (&r.target, few));
    EXPECT_EQ (r.values.get().joinIntoString ("|"), "GAIN/100/2 = 9");
}

TEST_F (VBorelineServiceDSPTest, RequestTextsAreTheWholeFrameInHex)
{
    DSPRig r;
    auto eq12 = rigParameter ("EQ12", 3, 10, 1, 0, 4);
    juce::String text = "stale";
    r.service().VobtainDSPReadCommandString (&r.target, &eq12, text);
    const auto groups = juce::StringArray::fromTokens (text.trimEnd(), " ", "");
    EXPECT_EQ (groups.size(), 34);
    // 0x0020 is 32, the 34 bytes of the frame less two. Finding it at the start also shows that
    // the old text was replaced, not appended to.
    EXPECT_TRUE (text.startsWith ("04 00 20 "));
    EXPECT_TRUE (text.endsWith ("05 "));
    EXPECT_TRUE (text.contains ("45 51 31 32 00 00 00 00 03 00 0a 01 00 04 ")) << text;
    EXPECT_TRUE (text.contains ("00 11 22 33 44 a7 ")) << "the device's MAC is the destination";

    r.service().VobtainDSPWriteCommandString (&r.target, &eq12, 258, text);
    EXPECT_EQ (juce::StringArray::fromTokens (text.trimEnd(), " ", "").size(), 38);
    // 258 is 0x0102 and goes out as four bytes, highest first, between the parameter and the
    // closing 05.
    EXPECT_TRUE (text.contains ("80 0a 01 00 04 00 00 01 02 05 ")) << text;

    // The text still holds the write frame here, so a missing device has to clear it.
    r.service().VobtainDSPReadCommandString (nullptr, &eq12, text);
    EXPECT_TRUE (text.isEmpty());
    EXPECT_TRUE (r.device.VgetRequests().empty()) << "texts are built, never sent";
}
