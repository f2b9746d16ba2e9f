#pragma once

#include "firmware/VPeloraFirmware.h"

/**
    A recovery image of the first product line, read from a "*.vfw" file: a
    big-endian CRC-32 of bytes 4 to the end, the boot ID's high and low byte, then
    the body. A multi-block body (the first-line DSP processor's network recovery)
    is L1, block 1, a 32 MiB block 2, L2, block 3, L3, block 4 with big-endian
    lengths; any other body is block 1 whole.

    The network recoveries put what they send into the inherited image: the
    first-line processor a zip of a new image built from blocks 3 and 4 (written as
    "recovery.vfw" and "recovery.zip" in the data folder), the wall panel block 1 as
    it is. Reference counted; the blocks die with the object.

    Built and filled on the message thread, then read (and patched by
    `VreplaceDorinFirmwareInfo`) on the proxy's processor thread while no other
    thread uses it; not locked.
*/
class VMarwenRecoveryFirmware : public VPeloraFirmware
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VMarwenRecoveryFirmware>;
    VMarwenRecoveryFirmware* VasFirstLineRecovery() noexcept override { return this; }

    static constexpr int numImageBlocks = 4;
    /** Where wall-panel images keep their boot ID (two bytes, low byte first). */
    static constexpr size_t bootIDOffset = 0x42000;
    /** The fixed size of block 2 of a multi-block file. */
    static constexpr size_t secondBlockSize = 0x2000000;
    /** The recovery kind of a first-line DSP processor's network recovery. */
    static constexpr int networkRecoveryKind = 3;
    /** The load type that reads a multi-block body (with the network recovery kind). */
    static constexpr int multiBlockLoadType = 4;

    explicit VMarwenRecoveryFirmware (int recoveryKind);

    int VgetRecoveryKind() const noexcept { return recoveryKind; }

    /** Reads the recovery file: the multi-block body for load type 4 with recovery
        kind 3, else the whole body as block 1. Every length is checked against the
        bytes the file holds before anything is allocated; a block the file does not
        hold whole stays empty. False for a missing file, one under 6 bytes, or a body
        the file does not hold (for the multi-block form: up to and with L2). */
    bool VloadRecoveryFile (int loadType, const juce::String& file);

    uint8_t VgetBootIDHighByte() const noexcept { return bootIDHigh; }
    uint8_t VgetBootIDLowByte() const noexcept { return bootIDLow; }

    /** Builds the first-line network recovery image from blocks 3 and 4, writes it as
        "recovery.vfw", zips that into "recovery.zip" (both in the data folder,
        replaced on every run) and reads the zip into the image. False, with an error
        log line when block 3 or 4 is empty. */
    bool VprepareMarwenNetworkRecoveryBuffer();

    /** Moves block 1 into the image; false, with an error log line, when it is empty. */
    bool VprepareDezudNetworkRecoveryBuffer();

    /** Block 0..3 (blocks 1 to 4); an empty block for any other index. */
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
    uint8_t bootIDHigh = 0;
    uint8_t bootIDLow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenRecoveryFirmware)
};
