// A first-line message as received (UDP, TCP or a capture): its command found, its
// segments read by every kind that carries the command. Segments with text paths
// are written into a new message of the same kind, which must read back to the same
// segments.
#include "fuzz/VFuzzTarget.h"

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "net/VMarwenNumericMessage.h"
#include "devices/marwen/VMarwenStringMessage.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
struct Segment
{
    std::string path, value;
    bool operator== (const Segment& other) const { return path == other.path && value == other.value; }
};

std::unique_ptr<VMarwenMessage> makeMessage (int kind)
{
    switch (kind)
    {
        case VMarwenMessage::kindNumeric: return std::make_unique<VMarwenNumericMessage>();
        case VMarwenMessage::kindString:  return std::make_unique<VMarwenStringMessage>();
        default:                          return std::make_unique<VMarwenBinaryMessage>();
    }
}

/** Every segment up to the first that cannot be read. */
std::vector<Segment> readSegments (VMarwenMessage& message, const uint8_t* bytes, int size)
{
    std::vector<Segment> segments;
    if (! message.VinterpretMessageBuffer (bytes, size))
        return segments;

    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    while (message.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        VFUZZ_CHECK (pathLength > 0 && valueLength >= 0);
        VMarwenMessage::VdetermineTargetID (path, pathLength);
        segments.push_back ({ std::string (reinterpret_cast<const char*> (path), (size_t) pathLength),
                              std::string (reinterpret_cast<const char*> (value), (size_t) valueLength) });
        // Every segment takes at least one byte: a reader that does not move on loops.
        VFUZZ_CHECK ((int) segments.size() <= size);
    }
    return segments;
}

/** The path as the text a sender would give; empty when it is not plain UTF-8 text. */
juce::String pathText (const std::string& path)
{
    return VFuzzTargets::VtextOf (reinterpret_cast<const uint8_t*> (path.data()), path.size()).getNumBytesAsUTF8() == path.size()
               ? VFuzzTargets::VtextOf (reinterpret_cast<const uint8_t*> (path.data()), path.size())
               : juce::String();
}
} // namespace

VFUZZ_TARGET (marwen_message) (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const int command = VMarwenMessage::VextractMessageCommand (data, (int) size);
    for (const int kind : { VMarwenMessage::kindNumeric, VMarwenMessage::kindString, VMarwenMessage::kindBinary })
    {
        const auto commandKind = VMarwenMessage::VgetCommandKind (command);
        if (commandKind != kind && commandKind != VMarwenMessage::kindAny)
            continue;

        auto received = makeMessage (kind);
        const auto segments = readSegments (*received, data, (int) size);
        VFUZZ_CHECK (segments.empty() || received->VgetCommand() == command);

        auto rebuilt = makeMessage (kind);
        VFUZZ_CHECK (rebuilt->VinitializeMessage (command) || command == VMarwenMessage::commandNone);
        if (command == VMarwenMessage::commandNone)
            continue;

        bool allText = true;
        for (const auto& segment : segments)
        {
            const auto path = pathText (segment.path);
            allText = allText && path.isNotEmpty();
            if (! allText)
                break;
            const int count = rebuilt->VaddSegment (command, path, segment.value.data(), (int) segment.value.size());
            VFUZZ_CHECK (count == rebuilt->VgetSegmentCount());
        }
        if (! allText || rebuilt->VgetSegmentCount() != (int) segments.size())
            continue;

        int length = 0;
        const auto* bytes = rebuilt->VgetMessageBuffer (length);
        auto reread = makeMessage (kind);
        VFUZZ_CHECK (readSegments (*reread, bytes, length) == segments);
    }
    return 0;
}
