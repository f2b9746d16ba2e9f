/*
 * Exercises two preset stores through their public calls and then checks the bytes they leave in
 * the cache file. The tests follow one path: initialise with a device ID, enable a preset, append
 * values, generate the hash, write the cache, then load it into a second store. VDSPBorelinePreset
 * writes fixed blocks found by position, while VDSPMarwenPreset writes variable-length records
 * that carry their own ID and size. Expected offsets are spelled out as plain numbers, so a change
 * of layout in a store shows up here. Both stores use the same file name for a device, so the
 * tests take different device IDs.
 */
#include "compiler/data/VDSPBorelinePreset.h"
#include "support/VTestFiles.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "core/VChecksum.h"
#include "core/VSystemSettings.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
    // The ID goes into the name in decimal, so device 900 gives "900_Preset.dat".
    juce::File cacheFile (uint64_t id) { return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (id) + "_Preset.dat"); }

    // Header fields read by offset, independent of the store.
    juce::String textAt (const uint8_t* p, int length)
    {
        // A field filled to its full length has no terminating zero, so the scan also stops at the
        // length and stays inside the field.
        int n = 0;
        while (n < length && p[n] != 0)
            ++n;
        return juce::String::fromUTF8 ((const char*) p, n);
    }
}

class VDSPPresetTest : public VTempDataFolder {};

TEST_F (VDSPPresetTest, SecondLineCacheHoldsSeventyFixedBlocks)
{
    // Preset IDs run from 0 to 69, so 70 is the first one refused.
    VDSPBorelinePreset::Ptr store (new VDSPBorelinePreset());
    store->VinitializePresets (900);
    EXPECT_EQ (store->VgetPresetCount(), 70);
    {
        VLogCapture log;
        EXPECT_FALSE (store->VenablePreset (70, "x", true));
        EXPECT_TRUE (log.contains ("VDSPPeloraPreset->VenablePreset: Invalid preset ID:70"));
    }
    ASSERT_TRUE (store->VenablePreset (3, "Evening", true));
    // Each write call takes the next value index, and a disabled value uses one up too: -5 lands
    // at index 0, the disabled value at 1 and 0x01020304 at 2.
    ASSERT_TRUE (store->VwriteNextPresetValue (3, -5));
    ASSERT_TRUE (store->VwriteNextDisabledPresetValue (3));
    ASSERT_TRUE (store->VwriteNextPresetValue (3, 0x01020304));
    // The hash is generated before the cache is written, because the test expects to find it
    // inside the block in the file.
    const auto hash = store->VgenerateHash (3);
    ASSERT_EQ (hash.length(), 32);
    ASSERT_TRUE (store->VwriteToCacheFile());

    juce::MemoryBlock file;
    ASSERT_TRUE (cacheFile (900).loadFileAsData (file));
    // Each block is 0x5200 (20992) bytes whether the preset is used or not, so the file size does
    // not depend on the content.
    ASSERT_EQ (file.getSize(), 70u * 0x5200);
    const auto* b = (const uint8_t*) file.getData();
    // Blocks are found by position alone: preset 3 starts at 3 * 0x5200 = 0xF600.
    const auto* p3 = b + 0xF600;
    EXPECT_EQ (p3[0], 0x00);
    // The name takes bytes 1 to 32, and the hash follows as 32 hex characters in bytes 33 to 64.
    EXPECT_EQ (textAt (p3 + 1, 32), "Evening");
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) p3 + 33, 32), hash);
    EXPECT_EQ (p3[65], 0xFF);
    // From byte 512 there is one flag per value index, 0x00 for a value in use and 0xFF for a
    // disabled one. The three flags match the three writes above.
    EXPECT_EQ (p3[512], 0x00);
    EXPECT_EQ (p3[513], 0xFF);
    EXPECT_EQ (p3[514], 0x00);
    // Values start at byte 4608, four bytes each with the high byte first. Thus -5 is FF FF FF FB,
    // with FB at offset 3, and index 2 occupies offsets 8 to 11 as 01 02 03 04.
    EXPECT_EQ (p3[4608 + 3], 0xFB);
    EXPECT_EQ (p3[4608 + 8], 0x01);
    EXPECT_EQ (p3[4608 + 11], 0x04);

    // The hash is the MD5 of the block with bytes 33..64 taken as 0xFF.
    juce::MemoryBlock copy (p3, 0x5200);
    // The hash cannot cover its own bytes, so anyone checking it must first put the field back to
    // 0xFF, as is done here on a copy.
    std::memset ((uint8_t*) copy.getData() + 33, 0xFF, 32);
    EXPECT_EQ (VUtility::VgetMD5HexString (copy), hash);

    for (size_t i = 0; i < file.getSize(); ++i)
    {
        // Block 3 ends at 0xF600 + 0x5200 = 0x14800. Everything on either side belongs to presets
        // that were not enabled and has to read as untouched filling.
        if (i < 0xF600 || i >= 0xF600 + 0x5200)
        {
            ASSERT_EQ (b[i], 0xFF) << i;
        }
    }

    VDSPBorelinePreset::Ptr loaded (new VDSPBorelinePreset());
    loaded->VinitializePresets (900);
    ASSERT_TRUE (loaded->VloadFromCacheFile());
    // Hashing all 70 blocks must not make an empty preset look present, which the loop below
    // checks, and must give preset 3 the hash it had before saving.
    loaded->VgenerateAllHashes();
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (loaded->VhasPreset (i), i == 3) << i;
    EXPECT_EQ (loaded->VgetHash (3), hash);
    EXPECT_EQ (loaded->VgetPresetName (3), "Evening");
    int32_t value = 0;
    EXPECT_TRUE (loaded->VgetPresetDataValue (3, 0, value));
    EXPECT_EQ (value, -5);
    // A disabled value reports false but keeps its place, so the value written after it is still
    // read at index 2.
    EXPECT_FALSE (loaded->VgetPresetDataValue (3, 1, value)); // disabled value
    EXPECT_TRUE (loaded->VgetPresetDataValue (3, 2, value));
    EXPECT_EQ (value, 0x01020304);
}

TEST_F (VDSPPresetTest, SecondLineValueLimit)
{
    VDSPBorelinePreset::Ptr store (new VDSPBorelinePreset());
    store->VinitializePresets (1);
    // VenablePreset has to come first, since a value has no block to go into until then.
    EXPECT_FALSE (store->VwriteNextPresetValue (0, 1)); // no block yet
    ASSERT_TRUE (store->VenablePreset (0, "", false));
    // The 4093 disabled values take indices 0 to 4092, which leaves 4093 as the last free index.
    // They count against the limit just as enabled ones do.
    for (int i = 0; i < 4093; ++i)
        ASSERT_TRUE (store->VwriteNextDisabledPresetValue (0));
    EXPECT_TRUE (store->VwriteNextPresetValue (0, 7)); // the 4094th
    EXPECT_FALSE (store->VwriteNextPresetValue (0, 8));
    EXPECT_FALSE (store->VwriteNextDisabledPresetValue (0));
    int32_t value = 0;
    EXPECT_TRUE (store->VgetPresetDataValue (0, 4093, value));
    EXPECT_EQ (value, 7);
    VLogCapture log;
    // The highest readable index is 4093, so 4094 is refused by the range check and named in the
    // log.
    EXPECT_FALSE (store->VgetPresetDataValue (0, 4094, value));
    EXPECT_TRUE (log.contains ("VDSPBorelinePreset->VgetPresetDataValue: Invalid data index:4094"));
}

TEST_F (VDSPPresetTest, FirstLinePresetBlockHashAndWalk)
{
    VDSPMarwenPreset::Ptr store (new VDSPMarwenPreset());
    store->VinitializePresets (77);
    // The name has 40 characters and the field holds 32, so the last eight are cut off.
    ASSERT_TRUE (store->VenablePreset (5, "0123456789012345678901234567890123456789", true));
    EXPECT_EQ (store->VgetPresetName (5), "01234567890123456789012345678901");
    EXPECT_EQ (store->VgenerateHash (5), ""); // no values yet
    EXPECT_FALSE (store->VhasPreset (5));

    ASSERT_TRUE (store->VwriteNextPresetValue (5, "/DSP/Gain/7/9/255/0/1", -3));
    // The store accepts this target although it cannot be decoded. Writing does not check it; the
    // walk further down is where it comes to light.
    ASSERT_TRUE (store->VwriteNextPresetValue (5, "/DSP/Bad/x", 4));
    ASSERT_TRUE (store->VwriteNextPresetValue (5, "/DSP/Mute/8/2/1/0/3", 1));
    EXPECT_TRUE (store->VhasPreset (5));
    // The values are kept as text, "target:value" joined by ';' and closed by a carriage return.
    // Here that is 24 + 1 + 12 + 1 + 21 + 1 = 60 bytes, and 140 with the 80-byte header.
    const uint32_t length = store->VgetPresetDataSize (5);
    EXPECT_EQ (store->VgetFilledPresetSize (5), length + 80);
    const auto hash = store->VgenerateHash (5);

    uint32_t size = 0;
    const auto* block = store->VgetFilledPresetBuffer (5, size);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (size, length + 80);
    // The header holds the preset ID in bytes 0 and 1 and the length of the values in bytes 2 to
    // 5, both with the high byte first. The length leaves out the header itself.
    EXPECT_EQ ((block[0] << 8) | block[1], 5);
    EXPECT_EQ ((uint32_t) ((block[2] << 24) | (block[3] << 16) | (block[4] << 8) | block[5]), length);
    EXPECT_EQ (block[6], 0xFF);
    // The name takes bytes 7 to 38, so the hash starts at 39 and ends at 70, and filling runs up
    // to the values at 80.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block + 39, 32), hash);
    for (int i = 71; i < 80; ++i)
        EXPECT_EQ (block[i], 0xFF);
    juce::MemoryBlock copy (block, size);
    std::memset ((uint8_t*) copy.getData() + 39, 0xFF, 32);
    EXPECT_EQ (VUtility::VgetMD5HexString (copy), hash);

    // The walk returns each decodable segment once; the undecodable one is logged
    // and passed over rather than handed back half filled.
    VLogCapture log;
    VDSPPeloraParameterID id;
    id.VsetDSPType (1);
    // The position is the walk's whole state. It starts at 0 and each call moves it on, so the
    // same variable must be passed to the next call.
    uint32_t position = 0;
    int32_t value = 0;
    ASSERT_TRUE (store->VobtainParamIDAndDateFromBuffer (5, position, id, value));
    EXPECT_EQ (value, -3);
    EXPECT_EQ (id.VgetModuleID(), 7);
    // The target text holds no 77: the device ID comes from VinitializePresets.
    EXPECT_EQ (id.VgetDevicePhysicalID(), 77u);
    // This call meets the undecodable segment first and goes on to the next one, so the caller
    // sees module 8 straight after module 7.
    ASSERT_TRUE (store->VobtainParamIDAndDateFromBuffer (5, position, id, value));
    EXPECT_EQ (value, 1);
    EXPECT_EQ (id.VgetModuleID(), 8);
    EXPECT_EQ (id.VgetParamID(), 3);
    EXPECT_FALSE (store->VobtainParamIDAndDateFromBuffer (5, position, id, value));
    EXPECT_TRUE (log.contains ("VDSPMarwenPreset->VobtainParamIDAndDateFromBuffer: Cannot decode target : /DSP/Bad/x"));
    // 0x100000 is 1048576, the first position past the largest value area, which is a logged error
    // and not a normal end of the walk.
    position = 0x100000;
    EXPECT_FALSE (store->VobtainParamIDAndDateFromBuffer (5, position, id, value));
    EXPECT_TRUE (log.contains ("BufferIndex out of range. Max size of buffer:1048576 pointer:1048576"));

    // Initialising empties content but keeps the block.
    store->VinitializePresets (77);
    EXPECT_FALSE (store->VhasPreset (5));
    EXPECT_EQ (store->VgetHash (5), "");
    uint32_t entire = 0;
    const auto* cleared = store->VgetEntirePresetBuffer (5, entire);
    // The whole block is the 80-byte header plus 0x100000 bytes of values.
    ASSERT_EQ (entire, 0x100050u);
    for (uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ (cleared[i], 0xFF);
}

TEST_F (VDSPPresetTest, FirstLineCacheSkipsBadRecordsAndKeepsGoodOnes)
{
    VDSPMarwenPreset::Ptr store (new VDSPMarwenPreset());
    store->VinitializePresets (12);
    ASSERT_TRUE (store->VenablePreset (1, "One", true));
    ASSERT_TRUE (store->VwriteNextPresetValue (1, "/DSP/Gain/7/9/255/0/1", 10));
    ASSERT_TRUE (store->VenablePreset (2, "Empty", true)); // no values: not cached
    const auto hash = store->VgenerateHash (1);
    ASSERT_TRUE (store->VwriteToCacheFile());

    juce::MemoryBlock file;
    ASSERT_TRUE (cacheFile (12).loadFileAsData (file));
    // With preset 2 left out, the file is exactly as long as the one record of preset 1.
    ASSERT_EQ (file.getSize(), (size_t) store->VgetFilledPresetSize (1));

    // A record for preset 250 is passed over by its header alone.
    juce::MemoryBlock bogus (80, false);
    std::memset (bogus.getData(), 0xFF, 80);
    auto* h = (uint8_t*) bogus.getData();
    // ID 250 is out of range and the size is 0, so the next record begins right after these 80
    // bytes. If the loader stopped here, preset 1 would be lost.
    h[0] = 0; h[1] = 250; h[2] = h[3] = h[4] = 0; h[5] = 0;
    juce::MemoryBlock withBogus (bogus);
    withBogus.append (file.getData(), file.getSize());
    // These six bytes name preset 3 and 16 bytes of values, but a full header needs 80 bytes. The
    // load must still succeed with what came before.
    withBogus.append ("\x00\x03\x00\x00\x00\x10", 6); // truncated record for preset 3
    ASSERT_TRUE (VTestFiles::Vwrite (cacheFile (12), withBogus.getData(), withBogus.getSize()));

    VLogCapture log;
    VDSPMarwenPreset::Ptr loaded (new VDSPMarwenPreset());
    loaded->VinitializePresets (12);
    EXPECT_TRUE (loaded->VloadFromCacheFile());
    EXPECT_TRUE (loaded->VhasPreset (1));
    EXPECT_FALSE (loaded->VhasPreset (2));
    EXPECT_FALSE (loaded->VhasPreset (3));
    EXPECT_EQ (loaded->VgetHash (1), hash);
    EXPECT_EQ (loaded->VgetPresetName (1), "One");

    // Failures are reported: no device ID, no file, a folder in the file's place.
    VDSPMarwenPreset::Ptr other (new VDSPMarwenPreset());
    // VinitializePresets has not been called on this store, so it has no device ID to name a file
    // with.
    EXPECT_FALSE (other->VwriteToCacheFile());
    other->VinitializePresets (13);
    EXPECT_FALSE (other->VloadFromCacheFile());
    EXPECT_TRUE (log.contains ("VDSPMarwenPreset->VloadFromCacheFile: File Not Found13_Preset.dat"));
    // A folder of the same name makes the file impossible to write or read, without depending on
    // access rights.
    ASSERT_TRUE (cacheFile (13).createDirectory());
    EXPECT_FALSE (other->VwriteToCacheFile());
    VDSPBorelinePreset::Ptr second (new VDSPBorelinePreset());
    second->VinitializePresets (13);
    EXPECT_FALSE (second->VwriteToCacheFile());
    EXPECT_FALSE (second->VloadFromCacheFile());
}

TEST_F (VDSPPresetTest, FirstLineCacheHoldsOnlyWhatItsBytesCarry)
{
    // Every preset with a one-byte value, then a header that claims a whole block of
    // values the file does not hold: memory follows the file, not the headers.
    juce::MemoryBlock file;
    for (int id = 0; id < VDSPPeloraPreset::maxPresets; ++id)
    {
        uint8_t header[80];
        std::memset (header, 0xFF, sizeof (header));
        header[0] = (uint8_t) (id >> 8);
        header[1] = (uint8_t) id;
        // The size field reads 1, matching the single "x" appended after the header.
        header[2] = header[3] = header[4] = 0;
        header[5] = 1;
        const auto name = "P" + juce::String (id);
        std::memset (header + 7, 0, 32);
        std::memcpy (header + 7, name.toRawUTF8(), (size_t) name.getNumBytesAsUTF8());
        file.append (header, sizeof (header));
        file.append ("x", 1);
    }
    // This second record for preset 9 promises 1048576 bytes and is followed by 10. It must not
    // replace the complete record read earlier, so name "P9" and size 81 are expected below.
    uint8_t claim[80];
    std::memset (claim, 0xFF, sizeof (claim));
    claim[0] = 0; claim[1] = 9;
    claim[2] = 0; claim[3] = 0x10; claim[4] = 0; claim[5] = 0; // 0x100000 bytes of values
    file.append (claim, sizeof (claim));
    file.append ("0123456789", 10);
    ASSERT_TRUE (cacheFile (21).getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::Vwrite (cacheFile (21), file.getData(), file.getSize()));

    VLogCapture log;
    VDSPMarwenPreset::Ptr store (new VDSPMarwenPreset());
    store->VinitializePresets (21);
    EXPECT_TRUE (store->VloadFromCacheFile());
    EXPECT_TRUE (log.contains ("VDSPMarwenPreset->VloadFromCacheFile: Cannot read in full data segment of size :1048576"));
    // 81 is the 80-byte header plus the one value byte of each record.
    EXPECT_LE (store->VgetHeldBytes(), (size_t) VDSPPeloraPreset::maxPresets * 81);
    EXPECT_TRUE (store->VhasPreset (9));
    EXPECT_EQ (store->VgetPresetName (9), "P9");
    EXPECT_EQ (store->VgetPresetName (199), "P199");
    EXPECT_EQ (store->VgetFilledPresetSize (9), 81u);

    // A loaded preset written to again takes its whole block, keeping what it held.
    ASSERT_TRUE (store->VwriteNextPresetValue (9, "/DSP/Gain/7/9/255/0/1", 5));
    EXPECT_GT (store->VgetPresetDataSize (9), 1u);
    uint32_t entire = 0;
    const auto* block = store->VgetEntirePresetBuffer (9, entire);
    ASSERT_EQ (entire, 0x100050u);
    EXPECT_EQ (textAt (block + 7, 32), "P9");
    // A new segment overwrites the last value byte with ';', where the closing carriage return
    // normally stands. Here that byte is the "x" read from the file.
    EXPECT_EQ (std::string ((const char*) block + 80, 3), ";/D") << "the value goes on after what was read";
    EXPECT_EQ (block[entire - 1], 0xFF);

    // Written back and read again, every preset keeps its hash.
    store->VgenerateAllHashes();
    ASSERT_TRUE (store->VwriteToCacheFile());
    VDSPMarwenPreset::Ptr again (new VDSPMarwenPreset());
    again->VinitializePresets (21);
    ASSERT_TRUE (again->VloadFromCacheFile());
    for (int id : { 0, 9, 199 })
        EXPECT_EQ (again->VgetHash (id), store->VgetHash (id)) << id;
}

// A block holds what was written to it: enabling every preset takes a header's worth
// each, not a whole block each, and values grow it up to the whole block, where a
// segment that does not fit is refused with everything before it kept.
TEST_F (VDSPPresetTest, FirstLineBlocksGrowWithTheirValuesUpToTheWholeBlock)
{
    VDSPMarwenPreset::Ptr store (new VDSPMarwenPreset());
    store->VinitializePresets (31);
    for (int id = 0; id < VDSPPeloraPreset::maxPresets; ++id)
        ASSERT_TRUE (store->VenablePreset (id, "P" + juce::String (id), true));
    // The bound of 4096 bytes per preset leaves room for some slack, yet is far below a whole
    // block of 0x100050 bytes.
    EXPECT_LE (store->VgetHeldBytes(), (size_t) VDSPPeloraPreset::maxPresets * 4096);

    const juce::String target ("/DSP/Gain/7/9/255/0/1");
    std::string expected;
    int written = 0;
    // The loop has no count of its own and ends when the store refuses a segment. That segment is
    // not added to the expected text.
    for (;; ++written)
    {
        const auto value = -written;
        if (! store->VwriteNextPresetValue (7, target, value))
            break;
        // This mirrors the store: the closing carriage return of the previous segment turns into
        // ';', so the text goes from "...:0\r" to "...:0;...:-1\r".
        if (! expected.empty())
            expected.back() = ';';
        expected += target.toStdString() + ":" + std::to_string (value) + "\r";
    }
    // Each segment is counted with its two separators against the block's values.
    EXPECT_LE (expected.size(), (size_t) VDSPMarwenPreset::maxValueSize);
    // Shows that the refusal came when the block was really full. The 9 allows for two separators
    // and a value of up to seven characters on top of the target.
    EXPECT_GT (expected.size() + target.length() + 9, (size_t) VDSPMarwenPreset::maxValueSize);
    EXPECT_EQ (store->VgetPresetDataSize (7), (uint32_t) expected.size());

    uint32_t size = 0;
    const auto* filled = store->VgetFilledPresetBuffer (7, size);
    ASSERT_NE (filled, nullptr);
    ASSERT_EQ (size, (uint32_t) expected.size() + 80);
    EXPECT_EQ (textAt (filled + 7, 32), "P7");
    EXPECT_EQ (std::string ((const char*) filled + 80, expected.size()), expected);

    uint32_t entire = 0;
    const auto* block = store->VgetEntirePresetBuffer (7, entire);
    ASSERT_EQ (entire, 0x100050u);
    // find_if returns the end when it finds nothing, so a distance equal to the block size means
    // no stray byte; otherwise the failure shows its offset.
    const auto* notFF = std::find_if (block + size, block + entire, [] (uint8_t b) { return b != 0xFF; });
    EXPECT_EQ (notFF - block, (std::ptrdiff_t) entire) << "the rest of the block reads 0xFF";

    // The hash covers the header and the values, as for a block made whole at once.
    const auto hash = store->VgenerateHash (7);
    juce::MemoryBlock copy (block, size);
    std::memset ((uint8_t*) copy.getData() + 39, 0xFF, 32);
    EXPECT_EQ (VUtility::VgetMD5HexString (copy), hash);
}
