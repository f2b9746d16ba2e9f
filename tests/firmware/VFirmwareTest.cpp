/*
 * Checks how a boot ID is read from a firmware file and how one is patched into a recovery image.
 * The file tests build the bytes in memory behind a check value, save them below the test's data
 * folder and read them back by path, with 0 standing for an unusable file. The image tests stay in
 * memory and look at the two bytes at 0x42000 and at the smallest size that is accepted.
 */
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include "core/VChecksum.h"
#include "firmware/VFirmwareFileVersion.h"
#include "firmware/VMarwenRecoveryFirmware.h"

#include <gtest/gtest.h>

namespace
{
/** A firmware file body (boot ID and image) with its check value in front. */
juce::MemoryBlock firmwareFile (std::vector<uint8_t> body, bool bigEndian = true)
{
    // The check value is the complement of the CRC over the body alone; its own four bytes are not
    // part of the sum.
    const uint32_t crc = ~VUtility::VcalculateCRC32 (body.data(), (int)body.size());
    std::vector<uint8_t> bytes;
    // In the little-endian case 24 - shift turns 24, 16, 8, 0 into 0, 8, 16, 24, so the lowest
    // byte comes first.
    for (int shift : {24, 16, 8, 0})
        bytes.push_back ((uint8_t)(crc >> (bigEndian ? shift : 24 - shift)));
    bytes.insert (bytes.end(), body.begin(), body.end());
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

class VFirmwareFileVersionTest : public VTempDataFolder
{
protected:
    juce::String save (const juce::MemoryBlock& data, const char* name = "image.vfw")
    {
        const auto file = configRoot().getChildFile (name);
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a method returning a
        // path cannot do.
        EXPECT_TRUE (VTestFiles::Vwrite (file, data.getData(), data.getSize()));
        return file.getFullPathName();
    }
};
} // namespace

TEST_F (VFirmwareFileVersionTest, ValidHeaderGivesTheBootID)
{
    const auto file = firmwareFile ({0x61, 0x21});
    ASSERT_EQ (file.getSize(), 6u);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save (file)), 0x6121);

    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save (firmwareFile ({0x12, 0x34, 1, 2, 3, 4, 5}))), 0x1234);

    // Any changed byte, in the check value or after it, makes the file unusable.
    for (size_t i = 0; i < file.getSize(); ++i)
    {
        // A fresh copy each round, so exactly one bit differs from the good file.
        auto changed = file;
        changed[i] = (char)(changed[i] ^ 0x01);
        EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save (changed)), 0) << "byte " << i;
    }
}

TEST_F (VFirmwareFileVersionTest, UnusableFilesGiveZero)
{
    const auto folder = configRoot().getChildFile ("folder.vfw");
    ASSERT_TRUE (folder.createDirectory());
    // The check value matches here, so only the length is wrong: 4 + 1 = 5 bytes, half a boot ID.
    const auto shortFile = firmwareFile ({0x61});
    ASSERT_EQ (shortFile.getSize(), 5u);

    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save (firmwareFile ({0x61, 0x21}, false))), 0);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save (shortFile)), 0);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (save ({}, "empty.vfw")), 0);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (""), 0);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (folder.getFullPathName()), 0);
    EXPECT_EQ (VUtility::VreadFirmwareFileVersion (configRoot().getChildFile ("missing.vfw").getFullPathName()), 0);
}

TEST (VMarwenRecoveryFirmwareTest, BootIDLandsLowByteFirstAtItsOffset)
{
    struct Case
    {
        size_t size;
        bool accepted;
    };
    // The two bytes at 0x42000 need a size of at least 0x42002; at 0x42001 only the first would
    // fit.
    const Case cases[] = {{0x42002, true}, {0x50000, true}, {0x42001, false}, {0, false}};

    for (const auto& c : cases)
    {
        // A new object per case, so the case of size 0 sees no image left by an earlier one.
        VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (3));
        juce::MemoryBlock image (c.size, true);
        if (c.size > 0)
            firmware->VsetImageBlock (0, image);

        EXPECT_EQ (firmware->VreplaceDorinFirmwareInfo (0x6121), c.accepted) << c.size;
        const auto& block = firmware->VgetImageBlock (0);
        ASSERT_EQ (block.getSize(), c.size);
        if (c.accepted)
        {
            EXPECT_EQ ((uint8_t)block[0x42000], 0x21);
            EXPECT_EQ ((uint8_t)block[0x42001], 0x61);
            // The expected image gets the same two bytes; a refused one stays all zero, so the
            // comparison also shows that refusing wrote nothing.
            image[0x42000] = 0x21;
            image[0x42001] = 0x61;
        }
        if (c.size > 0)
        {
            EXPECT_EQ (block, image) << "nothing else of the image changes";
        }
    }
}

TEST (VMarwenRecoveryFirmwareTest, LoaderFormWritesTheSameBootID)
{
    VMarwenRecoveryFirmware firmware (9);
    EXPECT_EQ (firmware.VgetRecoveryKind(), 9);
    // No image block has been set yet, so there is nothing to patch.
    EXPECT_FALSE (firmware.VreplaceDorinFirmwareInfo (0, 0, 0x6124, 0));

    firmware.VsetImageBlock (0, juce::MemoryBlock (0x42002, true));
    firmware.VsetImageBlock (7, juce::MemoryBlock (10, true));
    // The boot ID is the third argument; 1, 2 and 3 must not show up in its two bytes.
    EXPECT_TRUE (firmware.VreplaceDorinFirmwareInfo (1, 2, 0x6124, 3));
    EXPECT_EQ ((uint8_t)firmware.VgetImageBlock (0)[0x42000], 0x24);
    EXPECT_EQ ((uint8_t)firmware.VgetImageBlock (0)[0x42001], 0x61);
    EXPECT_EQ (firmware.VgetImageSize (7), 0u);
}
