// Firmware files picked by the user: the first byte picks the reader, the rest is
// the file.
//   0: a zipped first-line CPU image, loaded and type-checked;
//   1: a first-line package, validated and loaded for the boot ID the second byte
//      picks (the loaded CPU image always passes its own check value and length);
//   2: a plain image, loaded and its trailer checked (never read outside it);
//   3: a recovery file, loaded both ways and prepared for the wall-panel recovery
//      (the blocks never exceed the file).
#include "fuzz/VFuzzTarget.h"

#include "core/VChecksum.h"
#include "firmware/VMarwenFirmware.h"
#include "firmware/VMarwenRecoveryFirmware.h"

namespace
{
const uint16_t bootIDs[] = {0x5020, 0x5021, 0x6120, 0x6121, 0x6122, 0x6123, 0x6124, 0x6125};

void checkCPUImage (const VMarwenFirmware& firmware)
{
    const auto& cpu = firmware.VgetCPUImage();
    VFUZZ_CHECK (cpu.getSize() > 8);
    const auto* bytes = static_cast<const uint8_t*> (cpu.getData());
    VFUZZ_CHECK (juce::ByteOrder::bigEndianInt (bytes) == ~VUtility::VcalculateCRC32 (bytes + 4, (int) cpu.getSize() - 4));
    VFUZZ_CHECK ((uint64_t) juce::ByteOrder::bigEndianInt (bytes + 4) + 8 == cpu.getSize());
}

void cpuImage (const uint8_t* data, size_t size)
{
    VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
    juce::String error;
    const auto path = VFuzzTargets::VwriteScratchFile ("cpu.zip", data, size).getFullPathName();
    if (! firmware->VloadFirmwareFile (4, path, error))
        return;
    checkCPUImage (*firmware);
    firmware->VcheckFirmwareType (0x5020, 0, error);
}

void package (const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const auto bootID = bootIDs[data[0] % (sizeof (bootIDs) / sizeof (bootIDs[0]))];
    const auto path = VFuzzTargets::VwriteScratchFile ("package.zip", data + 1, size - 1).getFullPathName();

    VMarwenFirmware firmware;
    juce::String error;
    firmware.VvalidateFirmwareFile (bootID, path, error);
    if (firmware.VloadFirmwarePackage (bootID, 4, 2, path))
        checkCPUImage (firmware);
    VFUZZ_CHECK (firmware.VgetComponentSelection() == 2);
}

void plainImage (const uint8_t* data, size_t size)
{
    VPeloraFirmware::Ptr firmware (new VPeloraFirmware());
    juce::String error;
    const auto path = VFuzzTargets::VwriteScratchFile ("image.img", data, size).getFullPathName();
    const bool loaded = firmware->VloadFirmwareFile (1, path, error);
    VFUZZ_CHECK (loaded == (size > 0));
    VFUZZ_CHECK ((size_t) firmware->VgetImageSize() == (loaded ? size : 0));
    if (firmware->VcheckFirmwareType (0x6120, 0, error))
        VFUZZ_CHECK (size >= 6);
}

void recovery (const uint8_t* data, size_t size)
{
    const auto path = VFuzzTargets::VwriteScratchFile ("recovery.vfw", data, size).getFullPathName();
    for (int loadType : {4, 5})
    {
        VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (3));
        if (! firmware->VloadRecoveryFile (loadType, path))
        {
            for (int block = 0; block < VMarwenRecoveryFirmware::numImageBlocks; ++block)
                VFUZZ_CHECK (firmware->VgetImageSize (block) == 0);
            continue;
        }
        size_t total = 6;
        for (int block = 0; block < VMarwenRecoveryFirmware::numImageBlocks; ++block)
            total += firmware->VgetImageSize (block);
        VFUZZ_CHECK (total <= size);
        const auto first = firmware->VgetImageSize (0);
        VFUZZ_CHECK (firmware->VprepareDezudNetworkRecoveryBuffer() == (first > 0));
        VFUZZ_CHECK (firmware->VgetImage().getSize() == first);
    }
}
} // namespace

VFUZZ_TARGET (firmware_files) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    switch (data[0] % 4)
    {
        case 0: cpuImage (data + 1, size - 1); break;
        case 1: package (data + 1, size - 1); break;
        case 2: plainImage (data + 1, size - 1); break;
        default: recovery (data + 1, size - 1); break;
    }
    return 0;
}
