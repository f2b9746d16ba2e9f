/*
 * Checks how the trailer of a firmware image is read and how model names are replaced inside its
 * encoded data. The helpers encode and decode the line format on their own, so a test can build an
 * image, let VreplaceFirmwareModelName change it in place, and compare the decoded bytes. A line
 * of blockSize characters holds its data pairs first and two check characters last.
 */
#include "core/VFirmwareImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
/** Encodes data lines the way the device's images hold them (independent of the
    code under test): pair j = low nibble of byte j, high nibble of byte B-1-j. */
std::string encodeImage (const std::vector<uint8_t>& data, int blockCount, int blockSize, bool validChecks)
{
    // Two characters are the check and a byte takes two digits: a block size of 130 gives (130 -
    // 2) / 2 = 64 bytes.
    const int b = (blockSize - 2) / 2;
    const char* hex = "0123456789ABCDEF";
    std::string image;
    for (int line = 0; line < blockCount; ++line)
    {
        std::string chars;
        unsigned sum = 0;
        for (int j = 0; j < b; ++j)
        {
            const uint8_t lo = data[(size_t) (line * b + j)];
            const uint8_t hi = data[(size_t) (line * b + b - 1 - j)];
            chars += hex[lo & 15];
            chars += hex[hi >> 4];
        }
        // The sum runs over the character codes, not the data, and keeps its low 8 bits: 0x1234
        // would end the line with "34".
        for (char c : chars)
            sum += (uint8_t) c;
        chars += validChecks ? hex[(sum >> 4) & 15] : 'Z';
        chars += validChecks ? hex[sum & 15] : 'Z';
        image += chars;
    }
    return image;
}

// Reverses encodeImage for one line and ignores its check characters. The two nibbles of a byte
// come from different pairs, so `out` must start as zeros and is filled by OR.
std::vector<uint8_t> decodeLine (const std::string& image, int line, int blockSize)
{
    const int b = (blockSize - 2) / 2;
    std::vector<uint8_t> out ((size_t) b, 0);
    auto v = [] (char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (int j = 0; j < b; ++j)
    {
        out[(size_t) j] |= (uint8_t) v (image[(size_t) (line * blockSize + 2 * j)]);
        out[(size_t) (b - 1 - j)] |= (uint8_t) (v (image[(size_t) (line * blockSize + 2 * j + 1)]) << 4);
    }
    return out;
}
} // namespace

TEST (VFirmwareImageTest, TrailerFields)
{
    // The last 14 characters are the trailer: 4 + 4 + 2 + 2 hex digits, in either case, and two
    // characters that need not be digits.
    const std::string image = std::string (100, '0') + "0201" + "0010" + "A5" + "5a" + "??";
    uint16_t count = 0, size = 0;
    uint8_t c1 = 0, c2 = 0;
    ASSERT_TRUE (VUtility::VgetFirmwareFileVersion (image.data(), image.size(), count, size, c1, c2));
    EXPECT_EQ (count, 0x0201);
    EXPECT_EQ (size, 0x0010);
    EXPECT_EQ (c1, 0xA5);
    EXPECT_EQ (c2, 0x5A);

    int values[4];
    EXPECT_TRUE (VUtility::VgetFirmwareFileVersion (juce::MemoryBlock (image.data(), image.size()), values));
    EXPECT_EQ (values[0], 0x201);

    struct Bad { std::string text; };
    // The first text is shorter than a trailer, the second has a 'G' in its first field, the third
    // is empty.
    for (auto& bad : { std::string ("0201001"), std::string (40, '0') + "02G1001000" + "00??", std::string() })
        EXPECT_FALSE (VUtility::VgetFirmwareFileVersion (bad.data(), bad.size(), count, size, c1, c2)) << bad;
    EXPECT_FALSE (VUtility::VgetFirmwareFileVersion (nullptr, 100, count, size, c1, c2));
    // One character more than maxFirmwareImageSize plus the 14 of the trailer; valid digits
    // throughout leave the size as the reason for refusal.
    std::vector<char> huge (VUtility::maxFirmwareImageSize + 15, '0');
    EXPECT_FALSE (VUtility::VgetFirmwareFileVersion (huge.data(), huge.size(), count, size, c1, c2));
}

TEST (VFirmwareImageTest, ModelNamesLandAtTheirOffsets)
{
    // 0x4040 data bytes in lines of 64 bytes (block size 130)
    const int blockSize = 130, bytesPerLine = 64, blockCount = 0x4040 / bytesPerLine + 1;
    std::vector<uint8_t> data ((size_t) (blockCount * bytesPerLine));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t) (i * 7);
    // Starting with 'Z' checks lets the final comparison show that the check of each line was
    // rewritten, not just of the lines the names touch.
    auto image = encodeImage (data, blockCount, blockSize, false);

    ASSERT_TRUE (VUtility::VreplaceFirmwareModelName (image.data(), image.size(), blockCount, blockSize, "MODEL-A", "B2"));

    std::vector<uint8_t> decoded;
    for (int line = 0; line < blockCount; ++line)
    {
        auto l = decodeLine (image, line, blockSize);
        decoded.insert (decoded.end(), l.begin(), l.end());
    }
    EXPECT_EQ (std::string (decoded.begin() + 0x4000, decoded.begin() + 0x4007), "MODEL-A");
    EXPECT_EQ (std::string (decoded.begin() + 0x4030, decoded.begin() + 0x4032), "B2");
    EXPECT_EQ (decoded[0x4007], data[0x4007]); // no terminating zero
    EXPECT_EQ (decoded[5], data[5]);

    // every line's check characters are the sum of its encoded characters
    EXPECT_EQ (image, encodeImage (decoded, blockCount, blockSize, true));
}

TEST (VFirmwareImageTest, LayoutBeyondTheImageIsRefused)
{
    // Ten lines of 40 characters. Eleven lines do not fit, a block size of 1 has no room for data,
    // and 0xFFFF * 0xFFFF is larger than a 32-bit int.
    std::string image (40 * 10, '0');
    const auto before = image;
    EXPECT_FALSE (VUtility::VreplaceFirmwareModelName (image.data(), image.size(), 11, 40, "A", "B"));
    EXPECT_FALSE (VUtility::VreplaceFirmwareModelName (image.data(), image.size(), 10, 1, "A", "B"));
    EXPECT_FALSE (VUtility::VreplaceFirmwareModelName (image.data(), image.size(), 0xFFFF, 0xFFFF, "A", "B"));
    image[5] = 'x';
    const auto withBadChar = image;
    // The call works on the caller's own buffer, so a refusal must leave each character as it was.
    EXPECT_FALSE (VUtility::VreplaceFirmwareModelName (image.data(), image.size(), 10, 40, "A", "B"));
    EXPECT_EQ (image, withBadChar);
    EXPECT_FALSE (VUtility::VisFirmwareLayoutValid (100, 0x1000, 0x1000));
}
