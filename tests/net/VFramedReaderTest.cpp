#include "fuzz/VFuzzTarget.h"
#include "net/VFramedReader.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "protocols/VGenericProtocolDescription.h"

#include <gtest/gtest.h>
#include <deque>

namespace
{
/** A byte source that plays a script of reads: bytes, or nothing for an empty step. */
struct ScriptedSource : VFramedByteSource
{
    explicit ScriptedSource (std::vector<std::string> script) : steps (script.begin(), script.end()) {}

    int VreceiveStep (uint8_t* buffer, int maximum) override
    {
        ++calls;
        if (steps.empty())
            return 0;
        auto& step = steps.front();
        const int taken = juce::jmin (maximum, (int) step.size());
        std::copy (step.begin(), step.begin() + taken, buffer);
        step.erase (0, (size_t) taken);
        if (step.empty())
            steps.pop_front();
        return taken;
    }
    bool VshouldGiveUp() override { return false; }

    std::deque<std::string> steps;
    int calls = 0;
};

juce::MemoryBlock bytesOf (const std::string& hexText)
{
    const auto bytes = VSimulatedProtocolDevice::Vhex (hexText);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}
} // namespace

TEST (VFramedReaderTest, FullBufferWithoutAMessageGivesUpAtOnce)
{
    // 1024 bytes without a stop can never become a message: the reader must not
    // wait out a long limit (or spin) on a buffer that cannot take more bytes.
    using Description = VGenericProtocolDescription;
    for (const int frameType : { (int) Description::V_STOP_BYTE_ONLY, (int) Description::V_START_STOP_BYTE })
    {
        ScriptedSource source ({ std::string (1024, 'A'), "\x02Z\x03" });
        VStreamFrameReader reader (10);
        uint8_t output[VFrameBuffer::capacity];
        EXPECT_EQ (reader.VreadNextMessage (source, frameType, bytesOf ("41"), bytesOf ("0D"), output, 10000), -1) << frameType;
        EXPECT_EQ (source.calls, 1) << frameType;
        EXPECT_EQ (reader.VgetPendingCount(), 0) << frameType;
    }
}

TEST (VFramedReaderTest, EmptySequencesNeverMatch)
{
    VStreamFrameReader reader (10);
    uint8_t output[VFrameBuffer::capacity];
    ScriptedSource source ({ "AB\r" });
    EXPECT_EQ (reader.VreadStopFramingMessage (source, {}, output, 30), -1);
    ScriptedSource again ({ "AB\r" });
    EXPECT_EQ (reader.VreadStartStopFramingMessage (again, {}, bytesOf ("0D"), output, 30), -1);

    VDatagramFrameReader datagrams;
    ScriptedSource datagram ({ "AB\r" });
    EXPECT_EQ (datagrams.VreadStopFramingMessage (datagram, {}, output), -1);
    EXPECT_EQ (datagrams.VgetHeldCount(), 0);
}

TEST (VFramedReaderTest, SequenceSplitAcrossReadsIsFoundWithinTheWaitLimit)
{
    // The stop 0D 0A arrives in two reads, the second after one empty step.
    VStreamFrameReader reader (10);
    uint8_t output[VFrameBuffer::capacity];
    ScriptedSource source ({ "A\r", "", "\nB" });
    source.steps[1] = std::string();   // an empty step
    EXPECT_EQ (reader.VreadStopFramingMessage (source, bytesOf ("0D 0A"), output, 20), 2);
    EXPECT_EQ (std::string ((const char*) output, 2), "A\r");
    EXPECT_EQ (reader.VgetPendingCount(), 2);   // "\nB" begins the next message
}
