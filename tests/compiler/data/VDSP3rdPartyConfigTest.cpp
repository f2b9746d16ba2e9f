/*
 * Checks the byte layout, capacity, hash and cache file of two kinds of control table. Records are
 * added one after another to a fixed-size buffer that starts with a big-endian count and reads
 * 0xFF where nothing was written. The tests read the bytes back through the buffer pointer or from
 * the cache file, whose name comes from the device ID, so an ID must be set before the table is
 * written out.
 */
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit in a signed int.
    uint32_t be32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }

    juce::MemoryBlock readCache (uint64_t id)
    {
        juce::MemoryBlock data;
        VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (id) + "_3rdParty.dat").loadFileAsData (data);
        return data;
    }
}

class VDSP3rdPartyConfigTest : public VTempDataFolder {};

TEST_F (VDSP3rdPartyConfigTest, EmptyTablesHaveKnownBytesAndHashes)
{
    VDSPMarwen3rdPartyControlConfig first;
    VDSPBoreline3rdPartyControlConfig second;
    EXPECT_EQ (first.VgenerateHash(), "91db2f63a5f5f4072f3df3442b37bc24");
    EXPECT_EQ (second.VgenerateHash(), "1d7390a6cb416e660e951b97adcc4702");

    {
        VLogCapture log;
        EXPECT_FALSE (first.VwriteToCacheFile());
        EXPECT_TRUE (log.contains ("VDSPPelora3rdPartyControlConfig->VwriteToCacheFile: Cannot read, device ID 0"));
    }
    // The ID is given as high and low 32-bit halves: 0xFFFFFFFF and 1 make 0xFFFFFFFF00000001,
    // which the file name shows as an unsigned decimal.
    first.VsetDeviceID (0xFFFFFFFFu, 1);
    ASSERT_TRUE (first.VwriteToCacheFile());
    const auto file = readCache (0xFFFFFFFF00000001ull);
    ASSERT_EQ (file.getSize(), 131072u);
    const auto* b = (const uint8_t*) file.getData();
    // The count takes two bytes in this table and is 0 while it is empty; the rest is filler.
    EXPECT_EQ (b[0], 0);
    EXPECT_EQ (b[1], 0);
    for (size_t i = 2; i < file.getSize(); ++i)
        ASSERT_EQ (b[i], 0xFF) << i;

    second.VsetDeviceID (0, 5);
    ASSERT_TRUE (second.VwriteToCacheFile());
    EXPECT_EQ (readCache (5).getSize(), 8192u);

    // A folder where the file should go: failure, not success.
    ASSERT_TRUE (second.VgetCacheFile().deleteFile());
    // The earlier write left a real file, so it has to be deleted before a folder can take its
    // name.
    ASSERT_TRUE (second.VgetCacheFile().createDirectory());
    EXPECT_FALSE (second.VwriteToCacheFile());
}

TEST_F (VDSP3rdPartyConfigTest, RecordsAndCapacity)
{
    VDSPMarwen3rdPartyControlConfig first;
    const juce::String longName ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"); // 40 characters
    const juce::String longPath = juce::String::repeatedString ("/x", 40);
    // The name and path are longer than their fields: 40 characters are cut to 33 and 80 to 64,
    // with no terminator stored.
    ASSERT_TRUE (first.VwriteMarwenNextConfigValue (longName, 0x17, 2, 1, 10, -100, 200, longPath));
    ASSERT_TRUE (first.VwriteMarwenNextConfigValue ("Level", 1, 0, 0, 1, 0, 1, "/DSP/Gain/7/9/255/0/1"));
    uint32_t size = 0;
    const auto* b = first.VgetConfigBuffer (size);
    EXPECT_EQ (first.VgetConfigCount(), 2);
    const auto* r0 = b + 2;
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) r0, 33), longName.substring (0, 33));
    EXPECT_EQ (r0[33], 0x17);
    EXPECT_EQ (r0[34], 2);
    EXPECT_EQ (r0[35], 1);
    EXPECT_EQ (be32 (r0 + 36), 10u);
    EXPECT_EQ ((int32_t) be32 (r0 + 40), -100);
    EXPECT_EQ (be32 (r0 + 44), 200u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) r0 + 48, 64), longPath.substring (0, 64));
    EXPECT_EQ (r0[112], 0xFF);
    EXPECT_EQ (r0[127], 0xFF);
    // Records are 128 bytes apart after the two-byte count, so the second one starts at 130.
    const auto* r1 = b + 2 + 128;
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) r1, 5), "Level");
    for (int i = 5; i < 33; ++i)
        EXPECT_EQ (r1[i], 0);

    // Two records exist already, so the loop starts at 2 and fills the table to 1000, stored as
    // 0x03 0xE8.
    for (int i = 2; i < 1000; ++i)
        ASSERT_TRUE (first.VwriteMarwenNextConfigValue ("n", 0, 0, 0, 1, 0, 0, "/DSP/a/1/1/1/1/1"));
    EXPECT_EQ (b[0], 0x03);
    EXPECT_EQ (b[1], 0xE8);
    {
        VLogCapture log;
        EXPECT_FALSE (first.VwriteMarwenNextConfigValue ("n", 0, 0, 0, 1, 0, 0, "/DSP/a/1/1/1/1/1"));
        ASSERT_EQ (log.errors().size(), 1);
        EXPECT_TRUE (log.errors()[0].endsWith ("1000"));
    }
    // Offset 128002 is the first byte after record 1000; filler there shows that the refused
    // record left no trace.
    EXPECT_EQ (b[2 + 128 * 1000], 0xFF);

    VDSPBoreline3rdPartyControlConfig second;
    ASSERT_TRUE (second.VwriteBorelineNextConfigValue ("Mute", 1, 3, 2, 100, -5, 5, 0x1234, 2, 3, 4));
    const auto* s = second.VgetConfigBuffer (size);
    EXPECT_EQ (size, 8192u);
    // This table has a one-byte count, and its records hold four 32-bit numbers at offset 48 where
    // the other table keeps a path.
    EXPECT_EQ (be32 (s + 1 + 48), 0x1234u);
    EXPECT_EQ (be32 (s + 1 + 52), 2u);
    EXPECT_EQ (be32 (s + 1 + 56), 3u);
    EXPECT_EQ (be32 (s + 1 + 60), 4u);
    EXPECT_EQ (s[1 + 64], 0xFF);
    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE (second.VwriteBorelineNextConfigValue ("m", 0, 0, 0, 1, 0, 0, 1, 1, 1, 1));
    EXPECT_EQ (s[0], 100);
    EXPECT_FALSE (second.VwriteBorelineNextConfigValue ("m", 0, 0, 0, 1, 0, 0, 1, 1, 1, 1));

    // Initializing clears the device ID along with the records, and the hash is again that of an
    // empty table.
    second.VsetDeviceID (0, 9);
    second.VinitializeConfig();
    EXPECT_EQ (second.VgetConfigCount(), 0);
    EXPECT_EQ (second.VgetDeviceID(), 0u);
    EXPECT_EQ (second.VgenerateHash(), "1d7390a6cb416e660e951b97adcc4702");
}
