// The base-64 text in which a project stores a panel picture (`BG_IMAGE_DATA`):
// "<byte count>.<characters>". What the checked decoder accepts it must decode as
// JUCE's own reader does, and a block it decoded must come back through JUCE's
// writer; what it refuses it refuses before allocating anything.
#include "fuzz/VFuzzTarget.h"

#include "core/VPictureFile.h"

#include <cstring>

namespace
{
/** JUCE's block comparison hands memcmp the null data of empty blocks. */
bool samePictureBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

VFUZZ_TARGET (picture_data) (const uint8_t* data, size_t size)
{
    const auto text = VFuzzTargets::VtextOf (data, size);
    const juce::MemoryBlock kept ("kept", 4);
    auto block = kept;
    juce::String reason;
    if (! VUtility::VdecodeBase64Block (text, block, &reason))
    {
        VFUZZ_CHECK (samePictureBytes (block, kept));
        VFUZZ_CHECK (reason.isNotEmpty());
        return 0;
    }
    // Accepted text declares no more bytes than it carries, so JUCE's reader (which
    // trusts the count) may be asked for the same.
    VFUZZ_CHECK (block.getSize() <= text.getNumBytesAsUTF8());
    juce::MemoryBlock theirs;
    VFUZZ_CHECK (theirs.fromBase64Encoding (text));
    VFUZZ_CHECK (samePictureBytes (theirs, block));

    juce::MemoryBlock again;
    VFUZZ_CHECK (VUtility::VdecodeBase64Block (block.toBase64Encoding(), again));
    VFUZZ_CHECK (samePictureBytes (again, block));
    return 0;
}
