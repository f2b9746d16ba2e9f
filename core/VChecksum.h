#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    Checksums and hash codes: the reflected CRC-32 register, the CRC-16/ARC register,
    MD5 digests and the 32- and 64-bit hash codes of a digest's hexadecimal text (the
    JUCE String hash codes, h = h x 31 + c and h = h x 101 + c). Safe from any thread.
*/
namespace VUtility
{
    /** Builds the 256-entry table of the polynomial 0xEDB88320 (once; later calls do nothing). */
    void VinitCRC32Table();

    /** Register from 0xFFFFFFFF, no final inversion; 0xFFFFFFFF for no data. Builds
        the table itself when needed. */
    uint32_t VcalculateCRC32 (const void* data, int length);

    /** CRC-16/ARC: reflected polynomial 0xA001 (0x8005), no final XOR. The register
        starts at `start` (0 for a whole message); passing the previous result goes on
        over the next piece of the same message. Returns `start` for no data. */
    uint16_t VcalculateCRC16ARC (const void* data, int length, uint16_t start = 0);

    /** The 32 lower-case hex digits of the MD5 digest of the bytes. */
    juce::String VgetMD5HexString (const void* data, size_t size);
    juce::String VgetMD5HexString (const juce::MemoryBlock& block);
    /** The MD5 hex digest of a file's content; empty when it cannot be read. */
    juce::String VgetFileMD5HexString (const juce::File& file);

    int32_t VgetMD5HashCode (const juce::MemoryBlock& block);
    int32_t VgetDataMD5HashCode (const void* data, size_t size);
    int64_t VgetMD5HashCode64 (const juce::MemoryBlock& block);
    int64_t VgetDataMD5HashCode64 (const void* data, size_t size);

    /** h = h x 31 + code point, 32-bit wrap-around (JUCE String::hashCode). */
    int32_t VgetStringHash32 (const juce::String& text);
    /** h = h x 101 + code point, 64-bit wrap-around (JUCE String::hashCode64). */
    int64_t VgetStringHash64 (const juce::String& text);
}
