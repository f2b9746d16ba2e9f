#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    A recovery image of the first product line: its recovery kind and up to four
    image blocks, the first of which is the loaded recovery file. Reference counted;
    the blocks die with the object.

    Built and filled on the message thread, then read (and patched by
    `VreplaceDorinFirmwareInfo`) on the proxy's processor thread while no other
    thread uses it; not locked.
*/
class VMarwenRecoveryFirmware : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VMarwenRecoveryFirmware>;

    static constexpr int numImageBlocks = 4;
    /** Where wall-panel images keep their boot ID (two bytes, low byte first). */
    static constexpr size_t bootIDOffset = 0x42000;

    explicit VMarwenRecoveryFirmware (int recoveryKind);

    int VgetRecoveryKind() const noexcept { return recoveryKind; }

    /** Block 0..3; an empty block for any other index. */
    const juce::MemoryBlock& VgetImageBlock (int index) const noexcept;
    const void* VgetImageData (int index) const noexcept { return VgetImageBlock (index).getData(); }
    size_t VgetImageSize (int index) const noexcept { return VgetImageBlock (index).getSize(); }

    /** Replaces block 0..3 (others are ignored). */
    void VsetImageBlock (int index, juce::MemoryBlock block);

    /** Writes the boot ID into the first block at 0x42000, low byte first. False,
        with an error log line and nothing changed, when the block is missing or
        shorter than 0x42002 bytes. The file on disk is not touched. */
    bool VreplaceDorinFirmwareInfo (uint16_t bootID);

    /** The same operation in the form the wall-panel USB loader calls it; the three
        other arguments carry nothing the operation needs. */
    bool VreplaceDorinFirmwareInfo (int, int, uint16_t bootID, int);

private:
    int recoveryKind = 0;
    juce::MemoryBlock imageBlocks[numImageBlocks];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenRecoveryFirmware)
};
