/*
 * Computes a table-driven CRC-32, a bitwise CRC-16 and MD5 digests, and folds a digest to an
 * integer by hashing its hex text. The pointer and block overloads meet in one digest function, so
 * equal bytes give equal codes whichever is called. The CRC-32 table is shared by all threads and
 * filled once under call_once.
 */
#include "core/VChecksum.h"

#include <juce_cryptography/juce_cryptography.h>
#include <mutex>

namespace
{
uint32_t crcTable[256];
std::once_flag crcTableOnce;
} // namespace

namespace VUtility
{
void VinitCRC32Table()
{
    std::call_once (crcTableOnce, []
                    {
        // Entry 0x80 shifts down to 1 in seven steps, and the eighth gives the polynomial itself,
        // 0xEDB88320.
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            crcTable[i] = c;
        } });
}

uint32_t VcalculateCRC32 (const void* data, int length)
{
    VinitCRC32Table();
    uint32_t reg = 0xFFFFFFFFu;
    if (data == nullptr || length <= 0)
        return reg;
    auto* bytes = static_cast<const uint8_t*> (data);
    for (int i = 0; i < length; ++i)
        reg = (reg >> 8) ^ crcTable[(bytes[i] ^ reg) & 0xFF];
    return reg;
}

uint16_t VcalculateCRC16ARC (const void* data, int length, uint16_t start)
{
    uint16_t reg = start;
    if (data == nullptr || length <= 0)
        return reg;
    auto* bytes = static_cast<const uint8_t*> (data);
    for (int i = 0; i < length; ++i)
    {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? (uint16_t) ((reg >> 1) ^ 0xA001u) : (uint16_t) (reg >> 1);
    }
    return reg;
}

juce::String VgetMD5HexString (const void* data, size_t size)
{
    // Null data is hashed as zero bytes at a valid address, whatever size was passed.
    static const char empty = 0;
    return juce::MD5 (data != nullptr ? data : &empty, data != nullptr ? size : 0).toHexString();
}

juce::String VgetMD5HexString (const juce::MemoryBlock& block)
{
    return VgetMD5HexString (block.getData(), block.getSize());
}

juce::String VgetFileMD5HexString (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return {};
    // An empty file still has a 32-digit digest, so an empty result means the file could not be
    // read.
    return VgetMD5HexString (data);
}

int32_t VgetStringHash32 (const juce::String& text)
{
    return (int32_t) text.hashCode();
}

int64_t VgetStringHash64 (const juce::String& text)
{
    return (int64_t) text.hashCode64();
}

int32_t VgetMD5HashCode (const juce::MemoryBlock& block)
{
    // The hash covers the digest's text, so the case of its hex digits is part of the result.
    return VgetStringHash32 (VgetMD5HexString (block));
}

int32_t VgetDataMD5HashCode (const void* data, size_t size)
{
    return VgetStringHash32 (VgetMD5HexString (data, size));
}

int64_t VgetMD5HashCode64 (const juce::MemoryBlock& block)
{
    return VgetStringHash64 (VgetMD5HexString (block));
}

int64_t VgetDataMD5HashCode64 (const void* data, size_t size)
{
    return VgetStringHash64 (VgetMD5HexString (data, size));
}
} // namespace VUtility
