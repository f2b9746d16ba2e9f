// Firmware files: the first byte picks the reader, the rest is the file.
//   0: a USB image: its trailer read, its layout checked, its model names replaced
//      in a copy of its lines (unchanged on refusal; nothing written past the lines,
//      and a second replacement with the same names changing nothing, on success);
//   1: a firmware file on disk: its check value and boot ID;
//   2: a recovery image: its boot ID replaced (only those two bytes change).
#include "fuzz/VFuzzTarget.h"

#include "core/VFirmwareImage.h"
#include "firmware/VFirmwareFileVersion.h"
#include "firmware/VMarwenRecoveryFirmware.h"

#include <cstring>

namespace
{
void usbImage (const uint8_t* image, size_t size)
{
    uint16_t blockCount = 0, blockSize = 0;
    uint8_t first = 0, second = 0;
    if (! VUtility::VgetFirmwareFileVersion (image, size, blockCount, blockSize, first, second))
        return;

    int values[4] = {};
    VFUZZ_CHECK (VUtility::VgetFirmwareFileVersion (juce::MemoryBlock (image, size), values));
    VFUZZ_CHECK (values[0] == blockCount && values[1] == blockSize && values[2] == first && values[3] == second);

    // The lines lie before the 14 trailer characters; they are all that may change.
    const size_t linesSize = size - 14;
    VUtility::VisFirmwareLayoutValid (linesSize, blockCount, blockSize);

    juce::MemoryBlock copy (image, size);
    if (! VUtility::VreplaceFirmwareModelName (copy.getData(), linesSize, blockCount, blockSize, "AB-1000", "CD-2000"))
    {
        VFUZZ_CHECK (std::memcmp (copy.getData(), image, size) == 0);
        return;
    }
    VFUZZ_CHECK (std::memcmp (static_cast<const uint8_t*> (copy.getData()) + linesSize, image + linesSize, 14) == 0);

    const juce::MemoryBlock once (copy);
    VFUZZ_CHECK (VUtility::VreplaceFirmwareModelName (copy.getData(), linesSize, blockCount, blockSize, "AB-1000", "CD-2000"));
    VFUZZ_CHECK (copy == once);
}

void recoveryImage (const uint8_t* image, size_t size)
{
    VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (1));
    firmware->VsetImageBlock (0, juce::MemoryBlock (image, size));
    const bool replaced = firmware->VreplaceDorinFirmwareInfo (0x1234);

    const auto* patched = static_cast<const uint8_t*> (firmware->VgetImageData (0));
    VFUZZ_CHECK (firmware->VgetImageSize (0) == size);
    for (size_t i = 0; i < size; ++i)
    {
        const bool bootID = replaced && (i == VMarwenRecoveryFirmware::bootIDOffset || i == VMarwenRecoveryFirmware::bootIDOffset + 1);
        if (! bootID)
            VFUZZ_CHECK (patched[i] == image[i]);
    }
    VFUZZ_CHECK (! replaced || (patched[VMarwenRecoveryFirmware::bootIDOffset] == 0x34 && patched[VMarwenRecoveryFirmware::bootIDOffset + 1] == 0x12));
}
} // namespace

VFUZZ_TARGET (firmware_image) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    switch (data[0] % 3)
    {
        case 0: usbImage (data + 1, size - 1); break;
        case 1: VUtility::VreadFirmwareFileVersion (VFuzzTargets::VwriteScratchFile ("image.bin", data + 1, size - 1).getFullPathName()); break;
        default: recoveryImage (data + 1, size - 1); break;
    }
    return 0;
}
