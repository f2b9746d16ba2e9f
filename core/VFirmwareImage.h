#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    USB firmware images: hexadecimal text in lines of `block size` characters. The
    image ends with a trailer of hex text: 14 characters before the end, four give
    the block count, four the block size, two the first and two the second command
    byte; the last two characters are not read. Every length is checked before a
    byte is read or written.
*/
namespace VUtility
{
    /** The largest image (without its trailer) that the devices accept. */
    inline constexpr size_t maxFirmwareImageSize = 0x201000;
    /** The size of the decoded work buffer of a model-name replacement. */
    inline constexpr size_t firmwareWorkBufferSize = 0x20100E;

    /** Reads the trailer. False when the image is missing, shorter than 14
        characters, larger than the limit plus 14, or the trailer is not hex text. */
    bool VgetFirmwareFileVersion (const void* image, size_t size, uint16_t& blockCount, uint16_t& blockSize,
                                  uint8_t& firstCommand, uint8_t& secondCommand);

    /** The same trailer of file data as its four numbers (block count, block size
        and the two command bytes). */
    bool VgetFirmwareFileVersion (const juce::MemoryBlock& fileData, int values[4]);

    /** True when the lines the trailer describes lie within the image and each line
        holds its check characters. */
    bool VisFirmwareLayoutValid (size_t imageSize, int blockCount, int blockSize);

    /** Writes the two model names into the image (first at data offset 0x4000, the
        second at 0x4030, no terminating zero) and recomputes every line's check
        characters. `imageSize` is the size of the lines, without the trailer, which is
        never written. False, with the image unchanged, when the layout does not fit
        that size or the work buffer or a line holds a character that is not hex. */
    bool VreplaceFirmwareModelName (void* image, size_t imageSize, int blockCount, int blockSize,
                                    const juce::String& firstName, const juce::String& secondName);
}
