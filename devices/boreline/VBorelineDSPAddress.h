#pragma once

#include <cstdint>

class VDSPPeloraParameterID;

/**
    The 14-byte DSP address of a second-line parameter: module definition name (8
    bytes, zero-padded UTF-8), module type, module ID (bits 0-14; bit 15 the write
    flag), channel, aux and parameter ID. Readers ignore the write flag.
*/
namespace VBorelineDSPAddress
{
    constexpr int addressSize = 14;
    constexpr int valueSize = 4;
    /** An address followed by its 32-bit big-endian value. */
    constexpr int entrySize = addressSize + valueSize;
    /** Entries a multi-read or multi-write frame holds at most. */
    constexpr int maximumEntries = 70;

    /** Sets the parameter ID's fields from the 14 bytes at `address`. */
    void VreadAddress (const uint8_t* address, VDSPPeloraParameterID& parameterID);
    /** Writes the parameter ID's address into the 14 bytes at `address`. */
    void VwriteAddress (uint8_t* address, const VDSPPeloraParameterID& parameterID, bool writeFlag);
}
