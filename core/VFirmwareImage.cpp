/*
 * Reads the hex trailer of a firmware image and writes two names into the image's hex lines. The
 * trailer supplies the block count and block size that the layout check and the name replacement
 * take. A replacement makes two passes: each line is decoded into a work buffer, the names are
 * copied there, then each line is encoded back with fresh check characters.
 */
#include "core/VFirmwareImage.h"

#include "core/VLog.h"

#include <vector>

namespace
{
int hexValue (uint8_t c)
{
    return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);
}

bool readHex (const uint8_t* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i)
    {
        const int digit = hexValue (text[i]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1A2F" gives 1, 0x1A, 0x1A2 and then
        // 0x1A2F.
        value = (value << 4) | digit;
    }
    return true;
}

const char* const upperHex = "0123456789ABCDEF";
} // namespace

namespace VUtility
{
bool VgetFirmwareFileVersion (const void* image, size_t size, uint16_t& blockCount, uint16_t& blockSize,
                              uint8_t& firstCommand, uint8_t& secondCommand)
{
    blockCount = blockSize = 0;
    firstCommand = secondCommand = 0;
    // The test for fewer than 14 must come before the subtraction, which would otherwise wrap to a
    // huge size_t.
    if (image == nullptr || size < 14 || size - 14 > maxFirmwareImageSize)
        return false;

    const auto* trailer = static_cast<const uint8_t*> (image) + size - 14;
    // The outputs are set only once all four fields parse, so a bad trailer leaves them zero.
    int count = 0, bsize = 0, c1 = 0, c2 = 0;
    if (! readHex (trailer, 4, count) || ! readHex (trailer + 4, 4, bsize)
        || ! readHex (trailer + 8, 2, c1) || ! readHex (trailer + 10, 2, c2))
        return false;

    blockCount = (uint16_t) count;
    blockSize = (uint16_t) bsize;
    firstCommand = (uint8_t) c1;
    secondCommand = (uint8_t) c2;
    return true;
}

bool VgetFirmwareFileVersion (const juce::MemoryBlock& fileData, int values[4])
{
    uint16_t count = 0, size = 0;
    uint8_t c1 = 0, c2 = 0;
    const bool ok = VgetFirmwareFileVersion (fileData.getData(), fileData.getSize(), count, size, c1, c2);
    values[0] = count;
    values[1] = size;
    values[2] = c1;
    values[3] = c2;
    return ok;
}

bool VisFirmwareLayoutValid (size_t imageSize, int blockCount, int blockSize)
{
    // A block size below 2 would give a negative line length, which turns huge when cast to
    // size_t.
    if (blockCount <= 0 || blockSize < 2)
        return false;
    const auto lineBytes = (size_t) (blockSize - 2) / 2;
    return (size_t) blockCount * (size_t) blockSize <= imageSize
        && (size_t) blockCount * lineBytes <= firmwareWorkBufferSize;
}

bool VreplaceFirmwareModelName (void* image, size_t imageSize, int blockCount, int blockSize,
                                const juce::String& firstName, const juce::String& secondName)
{
    if (image == nullptr || ! VisFirmwareLayoutValid (imageSize, blockCount, blockSize))
    {
        VlogMessage (1, "VUtility::VreplaceFirmwareModelName: Invalid image layout!");
        return false;
    }

    auto* text = static_cast<uint8_t*> (image);
    const int bytesPerLine = (blockSize - 2) / 2;
    std::vector<uint8_t> work (firmwareWorkBufferSize, 0);

    // Decode: pair j's first character is the low nibble of byte j, its second
    // character the high nibble of byte B-1-j.
    for (int line = 0; line < blockCount; ++line)
    {
        // This pass writes to the work buffer alone, so a bad character on the last line still
        // leaves the image untouched.
        const auto* chars = text + (size_t) line * (size_t) blockSize;
        auto* data = work.data() + (size_t) line * (size_t) bytesPerLine;
        for (int j = 0; j < bytesPerLine; ++j)
        {
            const int low = hexValue (chars[2 * j]);
            const int high = hexValue (chars[2 * j + 1]);
            if (low < 0 || high < 0)
            {
                VlogMessage (1, "VUtility::VreplaceFirmwareModelName: Invalid character in image!");
                return false;
            }
            // Each byte is filled by two separate writes, so the masks keep the nibble already
            // there. With four bytes a line, "12345678" decodes to 81 63 45 27.
            data[j] = (uint8_t) ((data[j] & 0xF0) | low);
            auto& mirrored = data[bytesPerLine - 1 - j];
            mirrored = (uint8_t) ((mirrored & 0x0F) | (high << 4));
        }
    }

    auto copyName = [&] (const juce::String& name, size_t offset)
    {
        const auto* utf8 = name.toRawUTF8();
        const auto length = std::min (name.getNumBytesAsUTF8(), work.size() - offset);
        std::memcpy (work.data() + offset, utf8, length);
    };
    copyName (firstName, 0x4000);
    // Copied last, so where a first name runs past 48 bytes, the second one overwrites it.
    copyName (secondName, 0x4030);

    for (int line = 0; line < blockCount; ++line)
    {
        auto* chars = text + (size_t) line * (size_t) blockSize;
        const auto* data = work.data() + (size_t) line * (size_t) bytesPerLine;
        unsigned sum = 0;
        for (int j = 0; j < bytesPerLine; ++j)
        {
            chars[2 * j] = (uint8_t) upperHex[data[j] & 15];
            chars[2 * j + 1] = (uint8_t) upperHex[data[bytesPerLine - 1 - j] >> 4];
            // The sum runs over the character codes, not the decoded bytes, and its low eight bits
            // become the check: "12345678" adds up to 0x1A4, stored as "A4".
            sum += chars[2 * j] + chars[2 * j + 1];
        }
        chars[blockSize - 2] = (uint8_t) upperHex[(sum >> 4) & 15];
        chars[blockSize - 1] = (uint8_t) upperHex[sum & 15];
    }
    return true;
}
} // namespace VUtility
