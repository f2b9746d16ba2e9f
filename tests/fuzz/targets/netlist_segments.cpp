// A first-line netlist text as a device returns it: its segments read one by one
// (as bytes and as text). The segments are appended to a new buffer by the writers
// of their kind, which must read back to the same segments.
#include "fuzz/VFuzzTarget.h"

#include "core/VNetlistSegments.h"

#include <string>
#include <vector>

namespace
{
struct NetlistSegment
{
    std::string target, value;
    bool operator== (const NetlistSegment& other) const { return target == other.target && value == other.value; }
};

std::vector<NetlistSegment> readSegments (const uint8_t* data, size_t size)
{
    std::vector<NetlistSegment> segments;
    const uint8_t* position = data;
    const uint8_t *target = nullptr, *value = nullptr;
    int targetLength = 0, valueLength = 0;
    while (VUtility::VgetNextSegmentFromBuffer (data, data + size, position, target, targetLength, value, valueLength))
    {
        VFUZZ_CHECK (position > target && position <= data + size);
        segments.push_back ({ std::string (reinterpret_cast<const char*> (target), (size_t) targetLength),
                              std::string (reinterpret_cast<const char*> (value), (size_t) valueLength) });
    }
    return segments;
}

juce::String textOf (const std::string& bytes)
{
    return VFuzzTargets::VtextOf (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
}
} // namespace

VFUZZ_TARGET (netlist_segments) (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto segments = readSegments (data, size);

    size_t position = 0;
    juce::String target, value;
    size_t count = 0;
    while (VUtility::VgetNextSegmentFromBuffer (data, size, position, target, value))
        ++count;
    VFUZZ_CHECK (count == segments.size());

    std::vector<uint8_t> buffer (size * 2 + 16);
    size_t used = 0;
    for (const auto& segment : segments)
    {
        const auto* targetBytes = reinterpret_cast<const uint8_t*> (segment.target.data());
        if (VUtility::VisStringSegmentTarget (targetBytes, (int) segment.target.size()))
        {
            const auto targetText = textOf (segment.target);
            const auto valueText = textOf (segment.value);
            if (targetText.getNumBytesAsUTF8() != segment.target.size() || valueText.getNumBytesAsUTF8() != segment.value.size())
                return 0; // not text: a writer of text cannot carry it
            VFUZZ_CHECK (VUtility::VaddNextStringSegmentToBuffer (buffer.data(), buffer.size(), used, targetText, valueText));
        }
        else
        {
            VFUZZ_CHECK (VUtility::VaddNextDataSegmentToBuffer (buffer.data(), buffer.size(), used, targetBytes, (int) segment.target.size(),
                                                                reinterpret_cast<const uint8_t*> (segment.value.data()), (int) segment.value.size()));
        }
    }

    VFUZZ_CHECK (readSegments (buffer.data(), used) == segments);
    return 0;
}
