/*
 * Checks how two netlist kinds are built, hashed, stored and read back. Data words go into
 * per-core blocks, and descriptive entries go into sections after them; one kind also ends in a
 * text of parameter values. The order is to initialize with a device ID and core count, write,
 * finalize, then hash or save. Loading from a file or memory needs an initialized netlist and
 * makes the lookups by perm ID available. Separate big-endian readers check the bytes, so an error
 * in the writing code cannot hide itself.
 */
#include "compiler/data/VDSPBorelineNetlist.h"
#include "support/VTestFiles.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "core/VChecksum.h"
#include "core/VSystemSettings.h"
#include "fuzz/VFuzzTarget.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Reads the layout back on its own, independent of the writer's helpers.
    uint16_t be16 (const uint8_t* p, uint32_t at) { return (uint16_t) ((p[at] << 8) | p[at + 1]); }
    uint32_t be32 (const uint8_t* p, uint32_t at) { return ((uint32_t) be16 (p, at) << 16) | be16 (p, at + 2); }

    // The name is built from the unsigned 64-bit ID, and a file that cannot be read leaves the
    // block empty, which the size checks then show.
    juce::MemoryBlock readCache (uint64_t deviceID, const char* suffix)
    {
        juce::MemoryBlock data;
        VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + suffix).loadFileAsData (data);
        return data;
    }
}

class VDSPNetlistTest : public VTempDataFolder {};

TEST_F (VDSPNetlistTest, SecondLineCacheFileHasTheFixedLayout)
{
    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (18446744073709551000ull, 1));
    // The two words follow the 24-byte header at offsets 24 and 26, which moves the end of the
    // data to 28.
    for (uint16_t v : { 0x1234, 0x5678 })
        ASSERT_TRUE (netlist->VwriteBinaryDataArray (0, v));
    netlist->VsetHeaderNumOfModule (0, 2);
    netlist->VsetHeaderNumOfFIR (0, 0x01020304);
    netlist->VsetHeaderSamplingRate (0, 7);
    ASSERT_TRUE (netlist->VwriteModuleNumber (9));
    ASSERT_TRUE (netlist->VwriteChannelNumber (3));
    ASSERT_TRUE (netlist->VwriteAuxNumber (4));
    ASSERT_TRUE (netlist->VwriteParameterNumber (5));
    ASSERT_TRUE (netlist->VwriteModType (0x21));
    ASSERT_TRUE (netlist->VwriteDefaultValue (-2));
    ASSERT_TRUE (netlist->VwriteModuleName ("Mixer_Long_Name"));
    ASSERT_TRUE (netlist->VappendPermID (9));
    ASSERT_TRUE (netlist->VappendDynamicID (77));
    // Finalizing stores the end offset of the data in the core block, so it comes after the last
    // data word and before the file is written.
    netlist->VfinalizeNetlistHeader();
    ASSERT_TRUE (netlist->VwriteToCacheFile());

    // The device ID is written unsigned in the name.
    const auto file = readCache (18446744073709551000ull, "_Netlist.dat");
    ASSERT_EQ (file.getSize(), 65536u);
    const auto* b = (const uint8_t*) file.getData();
    EXPECT_EQ (be16 (b, 0), 2);
    EXPECT_EQ (be16 (b, 2), 0);
    EXPECT_EQ (be32 (b, 16), 0x01020304u);
    EXPECT_EQ (b[23], 7);
    EXPECT_EQ (be16 (b, 24), 0x1234);
    EXPECT_EQ (be16 (b, 26), 0x5678);
    EXPECT_EQ (b[28], 0xFF);
    // The end offset is 24 + 2 * 2 = 28, kept in the last four bytes of the 4096-byte core block.
    EXPECT_EQ (be16 (b, 4092), 28);
    EXPECT_EQ (be16 (b, 4094), 0);
    // The sections from here to 0xA000 run in parallel: entry 0 of each one describes the same
    // parameter. The number sections use two bytes per entry, the module type one and the default
    // value four.
    EXPECT_EQ (be16 (b, 0x1000), 9);
    EXPECT_EQ (be16 (b, 0x1002), 0xFFFF);
    EXPECT_EQ (be16 (b, 0x3000), 3);
    EXPECT_EQ (be16 (b, 0x5000), 4);
    EXPECT_EQ (be16 (b, 0x7000), 5);
    EXPECT_EQ (b[0x9000], 0x21);
    EXPECT_EQ (be32 (b, 0xA000), 0xFFFFFFFEu);
    // Only the first 8 of the 15 characters fit the field and no terminator follows them, so the
    // read is limited to 8 bytes.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b + 0xE000, 8), "Mixer_Lo");
    EXPECT_EQ (be16 (b, 0xF400), 9);
    EXPECT_EQ (be16 (b, 0xF800), 77);
    // These offsets lie in unused space or just past a written entry, so a value stored with the
    // wrong width or in the wrong section would show here.
    for (uint32_t untouched : { 0xF000u, 0xF3FFu, 0xF402u, 0xF802u, 0xFFFFu, 0x8000u })
        EXPECT_EQ (b[untouched], 0xFF) << untouched;

    // Read back through a fresh netlist: the hash covers the core block only and
    // the index maps perm ID to dynamic ID and module name.
    VDSPBorelineNetlist::Ptr loaded (new VDSPBorelineNetlist());
    ASSERT_TRUE (loaded->VinitializeNetlistHeader (18446744073709551000ull, 1));
    ASSERT_TRUE (loaded->VloadFromCacheFile());
    EXPECT_EQ (loaded->VgenerateHash(), VUtility::VgetMD5HexString (b, 4096));
    // The count comes from the header, which was set to 2, and not from the number of perm IDs, of
    // which only one was added.
    EXPECT_EQ (loaded->VgetModuleCount(), 2);
    uint16_t dynamicID = 0;
    EXPECT_TRUE (loaded->VgetDynamicID (9, dynamicID));
    EXPECT_EQ (dynamicID, 77);
    EXPECT_EQ (loaded->VgetModuleName (9), "Mixer_Lo");

    VDSPPeloraParameterID id;
    // One index gathers its fields from the parallel sections, while the device ID is the one
    // given at initialization.
    ASSERT_TRUE (loaded->VobtainParamIDFromIndex (0, id));
    EXPECT_EQ (id.VgetDevicePhysicalID(), 18446744073709551000ull);
    EXPECT_EQ (id.VgetModuleID(), 9);
    EXPECT_EQ (id.VgetModuleType(), 0x21);
    EXPECT_EQ (id.VgetChannelID(), 3);
    EXPECT_EQ (id.VgetAuxID(), 4);
    EXPECT_EQ (id.VgetParamID(), 5);
    EXPECT_EQ (id.VgetModuleDefinitionName(), "Mixer_Lo");
    EXPECT_FALSE (loaded->VobtainParamIDFromIndex (1, id)); // empty entry
    EXPECT_FALSE (loaded->VobtainParamIDFromIndex (4093, id));
    {
        VLogCapture log;
        // The message reports the module count from the header, 2, beside the refused index,
        // although the limit tested is 4094.
        EXPECT_FALSE (loaded->VobtainParamIDFromIndex (4094, id));
        EXPECT_TRUE (log.contains ("VDSPBorelineNetlist->VobtainParamIDFromIndex: Index out of range. Max number of module:2 index:4094"));
    }

    // A module name of ill-formed UTF-8 in the file (an overlong form, on which JUCE
    // wrote past its buffer) is read with the ill-formed part replaced.
    juce::MemoryBlock damaged (file);
    // F0 followed by 88 is an overlong start, since a four-byte form needs at least 90 there. With
    // "Mi" and "xe" around it the name fills all 8 bytes, so no terminator stops the reader.
    std::memcpy (static_cast<char*> (damaged.getData()) + 0xE000, "Mi\xF0\x88\x8D\xA0xe", 8);
    ASSERT_TRUE (VTestFiles::Vwrite (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("18446744073709551000_Netlist.dat"), damaged.getData(), damaged.getSize()));
    VDSPBorelineNetlist::Ptr reread (new VDSPBorelineNetlist());
    ASSERT_TRUE (reread->VinitializeNetlistHeader (18446744073709551000ull, 1));
    ASSERT_TRUE (reread->VloadFromCacheFile());
    const auto name = reread->VgetModuleName (9);
    // Only the intact ends and the presence of a replacement character are checked, so the number
    // of replacements is left open.
    EXPECT_TRUE (name.startsWith ("Mi") && name.endsWith ("xe")) << name;
    EXPECT_TRUE (name.containsChar ((juce::juce_wchar) 0xFFFD)) << name;
}

// Module names in a netlist a device sent end at a 0 or 0xFF byte, and bytes that
// are no UTF-8 never become text as they are.
TEST_F (VDSPNetlistTest, SecondLineModuleNamesFromADeviceAreCutAndRepaired)
{
    VDSPBorelineNetlist::Ptr built (new VDSPBorelineNetlist());
    ASSERT_TRUE (built->VinitializeNetlistHeader (42, 1));
    built->VsetHeaderNumOfModule (0, 3);
    // Names are looked up by perm ID, so each of the three name fields needs an ID in the same
    // position.
    for (uint16_t id : { 1, 2, 3 })
        ASSERT_TRUE (built->VappendPermID (id));
    uint32_t size = 0;
    const auto* data = built->VgetUsedNetlistBuffer (size);
    juce::MemoryBlock bytes (data, size);
    auto* names = static_cast<uint8_t*> (bytes.getData()) + VDSPBorelineNetlist::moduleNamePos;
    // The first name ends at 0xFF, so "CD" must not appear. In the second, C3 opens a two-byte
    // form but 28 cannot continue it, so only C3 is replaced and "(x" stays. The third fills its
    // field without a terminator.
    const uint8_t raw[3][8] = { { 'A', 'B', 0xFF, 'C', 'D', 0, 0, 0 },
                                { 0xC3, 0x28, 'x', 0, 0, 0, 0, 0 },
                                { 'E', 'Q', '1', '2', 'L', 'O', 'N', 'G' } };
    std::memcpy (names, raw, sizeof (raw));

    VDSPBorelineNetlist::Ptr loaded (new VDSPBorelineNetlist());
    ASSERT_TRUE (loaded->VinitializeNetlistHeader (42, 1));
    ASSERT_TRUE (loaded->VloadFromMemoryBuffer (bytes.getData(), size));
    EXPECT_EQ (loaded->VgetModuleName (1), "AB");
    EXPECT_EQ (loaded->VgetModuleName (2), juce::String::fromUTF8 ("\xef\xbf\xbd(x"));
    EXPECT_EQ (loaded->VgetModuleName (3), "EQ12LONG");
}

TEST_F (VDSPNetlistTest, CoreBlocksRefuseWritesPastTheirEnd)
{
    VLogCapture log;
    VDSPBorelineNetlist::Ptr second (new VDSPBorelineNetlist());
    // This kind accepts exactly one core, and a refused count leaves the netlist without a buffer.
    EXPECT_FALSE (second->VinitializeNetlistHeader (5, 2));
    EXPECT_TRUE (log.contains ("VDSPBorelineNetlist::VinitializeNetlistHeader: number of core must be 1"));
    uint32_t size = 0;
    EXPECT_EQ (second->VgetNetlistBuffer (size), nullptr);

    VDSPMarwenNetlist::Ptr first (new VDSPMarwenNetlist());
    EXPECT_FALSE (first->VinitializeNetlistHeader (5, 3));
    EXPECT_TRUE (log.contains ("VDSPMarwenNetlist::VinitializeNetlistHeader: exceed max number of core"));
    ASSERT_TRUE (first->VinitializeNetlistHeader (5, 2));
    EXPECT_NE (first->VgetNetlistBuffer (size), nullptr);
    // Two core blocks of 8192 bytes come first, then 0x6000 bytes of sections and 0x100000 bytes
    // for the parameter text.
    EXPECT_EQ (size, 2u * 8192 + 0x106000);

    // With two cores the valid numbers are 0 and 1, so 2 is the first to be refused. The header
    // setter's refusal is checked through the log alone.
    EXPECT_FALSE (first->VwriteBinaryDataArray (2, 1));
    EXPECT_TRUE (log.contains ("VDSPPeloraNetlist::VwriteBinaryDataArray: Invalid core number :2"));
    first->VsetHeaderNumOfEQ (2, 1);
    EXPECT_TRUE (log.contains ("VDSPPeloraNetlist::VsetHeaderNumOfEQ: Invalid core number :2"));

    int written = 0;
    while (first->VwriteBinaryDataArray (1, 0xABCD))
        ++written;
    // The room after the header is (8192 - 24) / 2 = 4084 words, and one less, 4083, is accepted.
    EXPECT_EQ (written, (8192 - 24) / 2 - 1);
    EXPECT_EQ (first->VgetNetlistPos (1), 8192);
    first->VfinalizeNetlistHeader();
    const auto* b = first->VgetNetlistBuffer (size);
    // Core 1 starts at 8192 and keeps its end word at offset 8188 within the block. It reads
    // 0x2000, which is 8192. Core 0 got no data, so its end word is just the header length, 24.
    EXPECT_EQ (be16 (b, 8192 + 8190 - 2), 0x2000); // end word of core 1
    EXPECT_EQ (be16 (b, 8188), 24);                  // core 0 untouched
    EXPECT_EQ (be16 (b, 8192 + 8186), 0xABCD);

    // Zero cores: sections only, writes accepted and dropped.
    VDSPMarwenNetlist::Ptr none (new VDSPMarwenNetlist());
    ASSERT_TRUE (none->VinitializeNetlistHeader (5, 0));
    none->VgetNetlistBuffer (size);
    EXPECT_EQ (size, 0x106000u);
    // A compile without cores can run the same write calls: the word has no block to go to, yet
    // the call reports success.
    EXPECT_TRUE (none->VwriteBinaryDataArray (0, 1));
}

TEST_F (VDSPNetlistTest, FirstLineParameterTextAndHash)
{
    VDSPMarwenNetlist::Ptr a (new VDSPMarwenNetlist());
    ASSERT_TRUE (a->VinitializeNetlistHeader (42, 1));
    // The sections count as used from the start, so the used size grows only with the parameter
    // text.
    EXPECT_EQ (a->VgetUsedSize(), 8192u + 0x6000);
    ASSERT_TRUE (a->VwriteBinaryDataArray (0, 0x0102));
    a->VsetHeaderNumOfModule (0, 1);
    a->VfinalizeNetlistHeader();

    ASSERT_TRUE (a->VwriteParameterSegment ("/DSP/Gain/7/9/255/0/1", -12));
    ASSERT_TRUE (a->VwriteStringSegment ("/CTL/Text/8/3/0/0/2", "abc"));
    uint32_t length = 0;
    const auto* text = a->VgetParameterText (length);
    // The path of 21 characters and ":-12" are followed by a semicolon, then 19 characters and
    // ":abc", a zero byte that ends the string value, and a final carriage return: 51 bytes.
    ASSERT_EQ (length, 21u + 4 + 1 + 19 + 4 + 1 + 1);
    EXPECT_EQ (a->VgetUsedSize(), 8192u + 0x6000 + length);
    // The first segment ended in a carriage return until the second one was added, which turned it
    // into the separator.
    EXPECT_EQ (text[25], ';');
    EXPECT_EQ (text[length - 2], 0);
    EXPECT_EQ (text[length - 1], '\r');
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) text, 25), "/DSP/Gain/7/9/255/0/1:-12");

    // There are 64 trigger channels, so 63 is the last valid number.
    ASSERT_TRUE (a->VsetActionTriggerChannel (63, 5, 0x0203));
    EXPECT_FALSE (a->VsetActionTriggerChannel (64, 5, 0x0203));

    VDSPMarwenNetlist::Ptr b (new VDSPMarwenNetlist());
    ASSERT_TRUE (b->VinitializeNetlistHeader (43, 1));
    ASSERT_TRUE (b->VwriteBinaryDataArray (0, 0x0102));
    b->VsetHeaderNumOfModule (0, 1);
    b->VfinalizeNetlistHeader();
    // The device IDs differ and only one netlist has parameter text and a trigger, so equal hashes
    // show that none of these count. The header does, as the sampling rate then shows.
    EXPECT_EQ (a->VgenerateHash(), b->VgenerateHash());
    b->VsetHeaderSamplingRate (0, 1);
    EXPECT_NE (a->VgenerateHash(), b->VgenerateHash());

    // The cache holds the used part only; a file shorter than the core area is refused.
    ASSERT_TRUE (a->VwriteToCacheFile());
    EXPECT_EQ (readCache (42, "_Netlist.dat").getSize(), (size_t) a->VgetUsedSize());

    VDSPMarwenNetlist::Ptr loaded (new VDSPMarwenNetlist());
    ASSERT_TRUE (loaded->VinitializeNetlistHeader (42, 1));
    ASSERT_TRUE (loaded->VloadFromCacheFile());
    EXPECT_EQ (loaded->VgenerateHash(), a->VgetHash());
    EXPECT_EQ (loaded->VgetModuleCount(), 1);

    const auto cache = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("42_Netlist.dat");
    ASSERT_TRUE (VTestFiles::Vwrite (cache, "x", 1));
    VLogCapture log;
    EXPECT_FALSE (loaded->VloadFromCacheFile());
    EXPECT_TRUE (log.contains ("Invalid netlist file42_Netlist.dat"));
    // A file of exactly one core block is the shortest one accepted, even with no sections or text
    // after it.
    juce::MemoryBlock exact (8192, true);
    ASSERT_TRUE (VTestFiles::Vwrite (cache, exact.getData(), exact.getSize()));
    EXPECT_TRUE (loaded->VloadFromCacheFile());
}

TEST_F (VDSPNetlistTest, CacheFailuresAreReported)
{
    VLogCapture log;
    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    // Without initialization both saving and loading are refused.
    EXPECT_FALSE (netlist->VwriteToCacheFile());
    EXPECT_FALSE (netlist->VloadFromCacheFile());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (77, 1));
    EXPECT_FALSE (netlist->VloadFromCacheFile());
    EXPECT_TRUE (log.contains ("VDSPPeloraNetlist->VloadFromCacheFile: File Not Found77_Netlist.dat"));

    // A folder in the cache file's place cannot be written over: failure, not success.
    ASSERT_TRUE (netlist->VgetCacheFile().createDirectory());
    EXPECT_FALSE (netlist->VwriteToCacheFile());
    EXPECT_FALSE (netlist->VloadFromCacheFile());

    // The first occurrence of a repeated perm ID wins.
    VDSPBorelineNetlist::Ptr repeated (new VDSPBorelineNetlist());
    ASSERT_TRUE (repeated->VinitializeNetlistHeader (78, 1));
    repeated->VsetHeaderNumOfModule (0, 2);
    // Both pairs share perm ID 4, so the lookup built on loading has to choose between 40 and 41.
    for (auto [perm, dyn] : { std::pair<uint16_t, uint16_t> { 4, 40 }, { 4, 41 } })
    {
        repeated->VappendPermID (perm);
        repeated->VappendDynamicID (dyn);
    }
    uint32_t size = 0;
    const auto* bytes = repeated->VgetNetlistBuffer (size);
    // Loading writes to the netlist's own buffer, so the source is a separate copy.
    juce::MemoryBlock copy (bytes, size);
    ASSERT_TRUE (repeated->VloadFromMemoryBuffer (copy.getData(), size));
    uint16_t dynamicID = 0;
    ASSERT_TRUE (repeated->VgetDynamicID (4, dynamicID));
    EXPECT_EQ (dynamicID, 40);
    // 100 bytes do not even cover the 4096-byte core block.
    EXPECT_FALSE (repeated->VloadFromMemoryBuffer (copy.getData(), 100));
}

// The parameter text runs on to the end of the buffer: the whole buffer reads 0xFF
// after the text, and the segment that does not fit is refused with the text kept.
TEST_F (VDSPNetlistTest, FirstLineParameterTextRunsToTheBufferEnd)
{
    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (44, 2));
    // The text starts after two core blocks and the sections, at 16384 + 24576 = 40960, and has
    // 1048576 bytes up to the end of the buffer.
    const uint32_t textStart = 2 * 8192 + 0x6000;
    uint32_t whole = 0;
    netlist->VgetNetlistBuffer (whole);
    ASSERT_EQ (whole, 2 * 8192 + 0x106000u);

    std::string expected;
    for (int value = 0;; ++value)
    {
        // Segments are added until one is refused. The expected text repeats the writer's rule:
        // the last carriage return becomes a semicolon, then the new segment follows with its own.
        if (! netlist->VwriteParameterSegment ("/DSP/Gain/7/9/255/0/1", value))
            break;
        if (! expected.empty())
            expected.back() = ';';
        expected += "/DSP/Gain/7/9/255/0/1:" + std::to_string (value) + "\r";
    }
    // By then a segment takes 28 bytes: 21 for the path, a colon, five digits and the end mark. A
    // refusal is right only when less than that is left, and 30 allows a little slack.
    EXPECT_GT (expected.size() + 30, (size_t) (whole - textStart));
    ASSERT_EQ (netlist->VgetUsedSize(), textStart + (uint32_t) expected.size());
    // This segment needs more than 60 bytes and cannot fit in the rest. The comparison below then
    // shows that neither refusal changed the text.
    EXPECT_FALSE (netlist->VwriteStringSegment ("/CTL/Text/8/3/0/0/2", juce::String::repeatedString ("x", 40)));

    const auto* bytes = netlist->VgetNetlistBuffer (whole);
    EXPECT_EQ (std::string ((const char*) bytes + textStart, expected.size()), expected);
    // Returns the offset of the first byte that is not 0xFF, or the end of the range if there is
    // none, so a result equal to the end means the range holds only filler.
    const auto firstNotFF = [bytes] (uint32_t from, uint32_t to)
    { return std::find_if (bytes + from, bytes + to, [] (uint8_t b) { return b != 0xFF; }) - bytes; };
    EXPECT_EQ (firstNotFF (textStart + (uint32_t) expected.size(), whole), (std::ptrdiff_t) whole);
    // The sections between the core blocks and the text are 0xFF from the start.
    EXPECT_EQ (firstNotFF (2 * 8192, textStart), (std::ptrdiff_t) textStart);
}
