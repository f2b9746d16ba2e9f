/*
 * Gives the 16-bit number in an image file's header, but only after the whole file has passed its
 * CRC check; any failed test ends in 0.
 */
#include "firmware/VFirmwareFileVersion.h"

#include "core/VChecksum.h"

#include <limits>

namespace VUtility
{
uint16_t VreadFirmwareFileVersion (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return 0;

    const juce::File file (path);
    if (! file.existsAsFile())
        return 0;

    const auto expectedSize = file.getSize();
    // The upper limit keeps the length within the int that the CRC call takes.
    if (expectedSize < 6 || expectedSize > std::numeric_limits<int>::max())
        return 0;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || (juce::int64)data.getSize() != expectedSize)
        return 0;

    auto* bytes = static_cast<const uint8_t*> (data.getData());
    const uint32_t stored = juce::ByteOrder::bigEndianInt (bytes);
    const uint32_t crc = ~VcalculateCRC32 (bytes + 4, (int)data.getSize() - 4);
    if (stored != crc)
        return 0;

    // Bytes 0x61 and 0x22 give 0x6122.
    return (uint16_t)((bytes[4] << 8) | bytes[5]);
}
} // namespace VUtility
