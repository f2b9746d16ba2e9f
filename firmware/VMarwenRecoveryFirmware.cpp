#include "firmware/VMarwenRecoveryFirmware.h"

#include "core/VLog.h"

VMarwenRecoveryFirmware::VMarwenRecoveryFirmware (int kind)
    : recoveryKind (kind)
{
}

const juce::MemoryBlock& VMarwenRecoveryFirmware::VgetImageBlock (int index) const noexcept
{
    static const juce::MemoryBlock empty;
    return juce::isPositiveAndBelow (index, numImageBlocks) ? imageBlocks[index] : empty;
}

void VMarwenRecoveryFirmware::VsetImageBlock (int index, juce::MemoryBlock block)
{
    if (juce::isPositiveAndBelow (index, numImageBlocks))
        imageBlocks[index] = std::move (block);
}

bool VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo (uint16_t bootID)
{
    auto& image = imageBlocks[0];
    if (image.getSize() < bootIDOffset + 2)
    {
        VUtility::VlogMessage (1, "VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo: Invalid data buffer : BootID segment not exists");
        return false;
    }
    image[bootIDOffset] = (char)(bootID & 0xFF);
    image[bootIDOffset + 1] = (char)(bootID >> 8);
    return true;
}

bool VMarwenRecoveryFirmware::VreplaceDorinFirmwareInfo (int, int, uint16_t bootID, int)
{
    return VreplaceDorinFirmwareInfo (bootID);
}
