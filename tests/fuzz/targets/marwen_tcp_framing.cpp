// The first-line TCP reply framing: what a device sends arrives in segments, with
// pauses between them, and the reader cuts it into messages (0x1B up to the first
// 0x0D). No socket: the reader's reads return the input's segments in turn.
//
// Every message handed out starts with 0x1B, ends with its only 0x0D and is no longer
// than the size limit. A background read (which keeps a frame whose end has not come)
// hands out the messages of the whole stream in order, as a plain parse of the stream
// finds them: all of them while the stream stays up, a first part of them when a
// message or junk outgrew the limit and the stream was dropped.
//
// Time is the source's own: a read that brings bytes takes half a step, one that brings
// nothing a whole step. A read ends when the idle limit passes without bytes, when the
// input runs out (the stream ended), or at the whole-life limit however the bytes
// trickle; no read lasts past that limit by more than one step.
//
// Input: a mode byte (bit 0: background read; bits 1-3: the reply block's size, 16 <<
// n bytes; bits 4-6: the whole-life limit, 3 n steps, 0 for none), a size-limit byte
// (1024 + 32 n bytes, never below the receive buffer's resting size, as the default is
// not), then segments: a length byte and that many bytes; a length of 0 is a read that
// brings nothing (five of them in a row pass the idle limit).
#include "fuzz/VFuzzTarget.h"

#include "net/VMarwenFrameReader.h"

#include <cstring>
#include <vector>

namespace
{
constexpr int framingStepMs = 20;

/** The source's time: moved by its reads only. */
class StepClock : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override { return now; }
    void Vsleep (int milliseconds) override { now += juce::jmax (0, milliseconds); }
    juce::int64 now = 0;
};

class SegmentedSource : public VMarwenFrameReader::Source
{
public:
    SegmentedSource (std::vector<std::vector<uint8_t>> segmentsToSend, StepClock& clockToMove)
        : segments (std::move (segmentsToSend)), clock (clockToMove)
    {
    }

    bool VisExhausted() const { return next >= segments.size(); }

    bool VshouldStop() override { return false; }
    // The stream ends with the input.
    bool VisConnected() override { return ! VisExhausted(); }

    int VreceiveInto (void* buffer, int maximum, int) override
    {
        const int n = vtake (buffer, maximum);
        clock.now += n > 0 ? framingStepMs / 2 : framingStepMs;
        return n;
    }

private:
    int vtake (void* buffer, int maximum)
    {
        if (next >= segments.size() || maximum <= 0)
            return 0;
        auto& segment = segments[next];
        const int n = juce::jmin (maximum, (int) (segment.size() - offset));
        if (n > 0)
            std::memcpy (buffer, segment.data() + offset, (size_t) n);
        offset += (size_t) n;
        if (offset >= segment.size())
        {
            ++next;
            offset = 0;
        }
        return n;
    }

    std::vector<std::vector<uint8_t>> segments;
    size_t next = 0, offset = 0;
    StepClock& clock;
};

/** The messages of the whole stream: from each 0x1B to the first 0x0D after it. */
std::vector<std::vector<uint8_t>> plainFrames (const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    for (;;)
    {
        while (i < stream.size() && stream[i] != 0x1B)
            ++i;
        size_t end = i;
        while (end < stream.size() && stream[end] != 0x0D)
            ++end;
        if (end >= stream.size())
            return frames;
        frames.emplace_back (stream.begin() + (std::ptrdiff_t) i, stream.begin() + (std::ptrdiff_t) end + 1);
        i = end + 1;
    }
}
} // namespace

VFUZZ_TARGET (marwen_tcp_framing) (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool background = (data[0] & 1) != 0;
    const size_t blockSize = (size_t) 16 << ((data[0] >> 1) & 7);
    const int wholeLimitMs = 3 * framingStepMs * ((data[0] >> 4) & 7);
    const juce::int64 maximumMessageSize = 1024 + 32 * data[1];

    std::vector<std::vector<uint8_t>> segments;
    std::vector<uint8_t> stream;
    for (size_t at = 2; at < size;)
    {
        // The declared length is read before what remains is counted: as two
        // arguments of one call their order was the compiler's choice.
        const size_t declared = data[at++];
        const size_t length = juce::jmin (declared, size - at);
        segments.emplace_back (data + at, data + at + length);
        stream.insert (stream.end(), data + at, data + at + length);
        at += length;
    }

    StepClock clock;
    SegmentedSource source (segments, clock);
    VMarwenFrameReader reader;
    VMarwenFrameReader::Settings settings;
    settings.maximumMessageSize = maximumMessageSize;
    settings.idleLimitMs = 5 * framingStepMs;
    settings.stepWaitMs = framingStepMs;
    settings.wholeLimitMs = wholeLimitMs;
    settings.keepPartialFrame = background;
    juce::MemoryBlock block (blockSize);
    const juce::int64 limit = juce::jmax ((juce::int64) maximumMessageSize, (juce::int64) blockSize);
    bool dropped = false;
    std::vector<std::vector<uint8_t>> received;
    // Each call ends after five reads that bring nothing, at the whole-life limit or
    // when the input ends; the reads run out at last.
    for (int calls = 0; calls < 4096; ++calls)
    {
        int length = 0;
        const auto began = clock.now;
        const auto outcome = reader.Vread (source, clock, settings, block, length);
        VFUZZ_CHECK (wholeLimitMs == 0 || clock.now - began <= wholeLimitMs + framingStepMs);
        const int result = outcome == VMarwenFrameReader::Outcome::message ? length : -1;
        if (result > 0)
        {
            VFUZZ_CHECK (result == length && (size_t) length <= block.getSize() && length <= limit);
            const auto* bytes = static_cast<const uint8_t*> (block.getData());
            VFUZZ_CHECK (length >= 2 && bytes[0] == 0x1B && bytes[length - 1] == 0x0D);
            VFUZZ_CHECK (std::memchr (bytes, 0x0D, (size_t) length - 1) == nullptr);
            received.emplace_back (bytes, bytes + length);
        }
        else
        {
            VFUZZ_CHECK (length == 0);
            dropped = outcome == VMarwenFrameReader::Outcome::oversized;
            if (source.VisExhausted() || dropped)
                break;
        }
        VFUZZ_CHECK (reader.VgetCapacity() <= juce::jmax ((juce::int64) 1024, limit));
    }

    if (background)
    {
        const auto expected = plainFrames (stream);
        VFUZZ_CHECK (received.size() <= expected.size());
        for (size_t i = 0; i < received.size(); ++i)
            VFUZZ_CHECK (received[i] == expected[i]);
        if (! dropped)
            VFUZZ_CHECK (received.size() == expected.size());
    }
    return 0;
}
