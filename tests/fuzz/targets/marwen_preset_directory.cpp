#include "fuzz/VFuzzTarget.h"

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenReplyReader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// A preset directory as a first-line device sends it: the bytes are read as the
// directory itself, and again as the stuffed value of a "Download" reply, which is
// how they arrive. A filled entry has a size, an empty one has none, and no text is
// longer than its 32-byte field.

namespace
{
void check (const VMarwenReplyReader::PresetDirectory& directory)
{
    for (int i = 0; i < VMarwenReplyReader::numPresets; ++i)
    {
        const bool filled = directory.state[i] == 0;
        if ((! filled && directory.state[i] != 0xFF) || filled != (directory.size[i] != 0)
            || directory.name[i].length() > 32 || directory.hash[i].length() > 32
            || (! filled && (directory.name[i].isNotEmpty() || directory.hash[i].isNotEmpty())))
            std::abort();
    }
}
} // namespace

VFUZZ_TARGET (marwen_preset_directory) (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::vector<uint8_t> value (data, data + size);
    VMarwenReplyReader::PresetDirectory direct;
    VMarwenReplyReader::VreadPresetDirectory (value.data(), (int) value.size(), direct);
    check (direct);

    VMarwenBinaryMessage reply;
    reply.VinitializeMessage (VMarwenMessage::commandOk);
    reply.VaddSegment (VMarwenMessage::commandOk, "/Dev/PresetInfo", value.data(), (int) value.size());
    int length = 0;
    const auto* bytes = reply.VgetMessageBuffer (length);
    const std::vector<uint8_t> received (bytes, bytes + length);

    VMarwenBinaryMessage parsed;
    const uint8_t* block = nullptr;
    int blockLength = 0;
    if (! parsed.VinterpretMessageBuffer (received.data(), (int) received.size())
        || (size > 0 && ! VMarwenReplyReader::VreadBlock (parsed, "/Dev/PresetInfo", block, blockLength)))
        std::abort();
    // What arrives is what was sent: the stuffing is undone exactly.
    if (size > 0 && (blockLength != (int) size || std::memcmp (block, data, size) != 0))
        std::abort();

    VMarwenReplyReader::PresetDirectory carried;
    VMarwenReplyReader::VreadPresetDirectory (block, blockLength, carried);
    check (carried);
    for (int i = 0; i < VMarwenReplyReader::numPresets; ++i)
        if (carried.state[i] != direct.state[i] || carried.size[i] != direct.size[i] || carried.name[i] != direct.name[i])
            std::abort();
    return 0;
}
