/*
 * Checks the text files and the log line that show a netlist in readable form. A netlist is filled
 * in memory, dumped through VwriteCompileDumps or VwriteDebugFile, and read back from the
 * temporary data folder as lines to compare with the buffer or with fixed text. VwriteCompileDumps
 * writes its files only while logDspDebug is on, so the tests that expect its output set that
 * first.
 */
#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPNetlistDebugDump.h"
#include "core/VSystemSettings.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The explicit length keeps zero bytes in the text, which the raw name columns contain.
    std::string readDump (const char* name)
    {
        juce::MemoryBlock data;
        VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name).loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    // Lines of a dump split at CR LF; a lone LF would stay inside a line and show.
    std::vector<std::string> crlfLines (const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // Blank lines become empty entries, but a CR LF at the very end adds none, so the line
        // counts below need no extra one.
        for (size_t at; (at = text.find ("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back (text.substr (start, at - start));
        if (start < text.size())
            lines.push_back (text.substr (start));
        return lines;
    }

    // Builds the shared sample: one data word per core, one perm ID and two parameter segments.
    // The data comes before the finalize and hash calls so that both see the finished core blocks.
    // EXPECT is used inside because ASSERT needs a function that returns void.
    VDSPMarwenNetlist::Ptr twoCoreNetlist()
    {
        VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
        EXPECT_TRUE (netlist->VinitializeNetlistHeader (42, 2));
        netlist->VwriteBinaryDataArray (0, 0xABCD);
        netlist->VwriteBinaryDataArray (1, 0x0102);
        EXPECT_TRUE (netlist->VappendPermID (0x1234));
        netlist->VwriteParameterSegment ("/A/gain", -3);
        netlist->VwriteStringSegment ("/CTL/x", "hello");
        netlist->VfinalizeNetlistHeader();
        netlist->VgenerateHash();
        return netlist;
    }
}

class VDSPNetlistDebugDumpTest : public VTempDataFolder {};

TEST_F (VDSPNetlistDebugDumpTest, FirstLineCoreDumpsAndParameterDebugFile)
{
    VSystemSettings::get().logDspDebug = true;
    auto netlist = twoCoreNetlist();
    VDSPNetlistDebugDump::VwriteCompileDumps (*netlist, 2);

    uint32_t size = 0;
    const uint8_t* buffer = netlist->VgetNetlistBuffer (size);
    for (int core = 0; core < 2; ++core)
    {
        const auto text = readDump (core == 0 ? "DSP_debug_0.txt" : "DSP_debug_1.txt");
        const auto lines = crlfLines (text);
        // Each line shows four bytes, so a core block of 8192 bytes gives 2048 lines.
        ASSERT_EQ (lines.size(), 2048u) << core;
        const uint8_t* block = buffer + core * 8192;
        char expected[24];
        // These lines are the start of the header, the first data word after it (24 / 4 = 6) and
        // the end of the block.
        for (int i : { 0, 6, 2047 })
        {
            std::snprintf (expected, sizeof (expected), "0x%02x%02x%02x%02x,", block[i * 4], block[i * 4 + 1],
                           block[i * 4 + 2], block[i * 4 + 3]);
            EXPECT_EQ (lines[(size_t) i], expected) << core << " line " << i;
        }
    }
    // the first word written after the 24-byte header is line 6
    EXPECT_EQ (crlfLines (readDump ("DSP_debug_0.txt"))[6].substr (0, 6), "0xabcd");
    EXPECT_EQ (crlfLines (readDump ("DSP_debug_1.txt"))[6].substr (0, 6), "0x0102");

    const auto param = readDump ("DSP_paramDebug.txt");
    // The perm ID 0x1234 appears high byte first, followed by filler. Row offsets are decimal, so
    // the second row is 000016 and not 000010.
    const std::string head = "\r\n\r\n******** Perm ID Section *********** \r\n"
                             "000000: 12 34 ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff \r\n"
                             "000016: ff ff ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff \r\n";
    EXPECT_EQ (param.substr (0, head.size()), head);
    const auto lines = crlfLines (param);
    // 2 blank + header + 256 + 2 blank + header + 256 + trigger header + 64 × 17 + parameter header + 2
    ASSERT_EQ (lines.size(), 2u + 1 + 256 + 2 + 1 + 256 + 1 + 64 * 17 + 1 + 2);
    // The first section takes 2 + 1 + 256 = 259 lines and the next has 3 lines before its data, so
    // its first row has index 262. Another 256 rows lead to the trigger header at 518.
    EXPECT_EQ (lines[262], "000000: ff ff ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff ");
    EXPECT_EQ (lines[518], "******** Action Trigger section *********** ");
    EXPECT_EQ (lines[519], "     * Channel : 0");
    // Each trigger channel has a title and 16 rows, which makes the 17 lines per channel in the
    // total above. These rows carry no offset.
    EXPECT_EQ (lines[520], "        ff ff ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff");
    EXPECT_EQ (lines[lines.size() - 3], "******** Parameter section *********** ");
    // The dump prints a spaced colon between path and value, while the stored text has a bare one.
    EXPECT_EQ (lines[lines.size() - 2], "/A/gain : -3");
    EXPECT_EQ (lines[lines.size() - 1], "/CTL/x : hello");
}

TEST_F (VDSPNetlistDebugDumpTest, SecondCompileReplacesAndSettingOffWritesNothing)
{
    auto netlist = twoCoreNetlist();
    // The setting has not been turned on in this test yet, so the call must leave the folder
    // without dumps.
    VDSPNetlistDebugDump::VwriteCompileDumps (*netlist, 2);
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    for (const char* name : { "DSP_debug_0.txt", "DSP_debug_1.txt", "DSP_paramDebug.txt" })
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    VSystemSettings::get().logDspDebug = true;
    VDSPNetlistDebugDump::VwriteCompileDumps (*netlist, 2);
    const auto first0 = readDump ("DSP_debug_0.txt");
    const auto firstParam = readDump ("DSP_paramDebug.txt");
    VDSPNetlistDebugDump::VwriteCompileDumps (*netlist, 2);
    // Equal content after a second run shows that the file was replaced; appending would have
    // doubled it.
    EXPECT_EQ (readDump ("DSP_debug_0.txt"), first0);
    EXPECT_EQ (readDump ("DSP_paramDebug.txt"), firstParam);

    // a netlist with no cores writes no per-core file
    folder.getChildFile ("DSP_debug_0.txt").deleteFile();
    VDSPMarwenNetlist::Ptr empty (new VDSPMarwenNetlist());
    ASSERT_TRUE (empty->VinitializeNetlistHeader (7, 0));
    VDSPNetlistDebugDump::VwriteCompileDumps (*empty, 0);
    EXPECT_FALSE (folder.getChildFile ("DSP_debug_0.txt").exists());
}

TEST_F (VDSPNetlistDebugDumpTest, ParameterSegmentWithoutValuePrintsNullData)
{
    VSystemSettings::get().logDspDebug = true;
    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (42, 1));
    // "/A:" then "/B:5": loaded raw so the empty value is exactly as a device would hold it
    uint32_t size = 0;
    netlist->VgetNetlistBuffer (size);
    // Copies the one core block and the 0x6000 bytes of sections, 32768 in all, so that the text
    // appended next lands where the parameter text begins.
    juce::MemoryBlock raw (netlist->VgetNetlistBuffer (size), 8192 + 0x6000);
    const char text[] = "/A:;/B:5\r";
    // The length leaves out the terminating zero of the literal, so the carriage return stays the
    // last byte.
    raw.append (text, sizeof (text) - 1);
    ASSERT_TRUE (netlist->VloadFromMemoryBuffer (raw.getData(), (uint32_t) raw.getSize()));
    // The index is built from the full length, core block and sections included: 32768 + 9 = 32777
    // bytes.
    netlist->VbuildParameterIndex ((uint32_t) raw.getSize());
    netlist->VwriteDebugFile();
    const auto lines = crlfLines (readDump ("DSP_paramDebug.txt"));
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[lines.size() - 2], "/A : Null Data");
    EXPECT_EQ (lines[lines.size() - 1], "/B : 5");
}

TEST_F (VDSPNetlistDebugDumpTest, SecondLineSectionsAndRawNameColumns)
{
    VDSPBorelineNetlist::Ptr netlist (new VDSPBorelineNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (9, 1));
    ASSERT_TRUE (netlist->VwriteModuleNumber (0x0102));
    ASSERT_TRUE (netlist->VwriteDefaultValue (-2));
    // 70000 is 0x00011170, so the dump must show 00 01 11 70; -2 shows as ff ff ff fe.
    ASSERT_TRUE (netlist->VwriteDefaultValue (70000));
    ASSERT_TRUE (netlist->VwriteModuleName (juce::String ("AB")));
    netlist->VwriteDebugFile();

    const auto text = readDump ("DSP_paramDebug.txt");
    const auto lines = crlfLines (text);
    EXPECT_EQ (lines[0], "******** Module Number Section *********** ");
    EXPECT_EQ (lines[1], "000000: 01 02 ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff ");
    // sections of 8192 ×4, 4096, 16384, 4096, 1024 ×3 bytes, 16 a line, each with 2 blank lines
    // and a header except the first, which has only its header
    const size_t expectedLines = 1 + 512 + 3 * (3 + 512) + (3 + 256) + (3 + 1024) + (3 + 256) + 3 * (3 + 64);
    EXPECT_EQ (lines.size(), expectedLines);

    const auto defaults = std::find (lines.begin(), lines.end(), "******** Default Value Section *********** ");
    ASSERT_NE (defaults, lines.end());
    // The columns on the right read the same 16 bytes as four signed big-endian numbers, which is
    // why the two unwritten entries show as -1.
    EXPECT_EQ (*(defaults + 1), "000000: ff ff ff fe  00 01 11 70    ff ff ff ff  ff ff ff ff      (        -2,      70000,         -1,         -1)");

    const auto names = std::find (lines.begin(), lines.end(), "******** Module Name Section *********** ");
    ASSERT_NE (names, lines.end());
    const std::string nameLine = *(names + 1);
    // The length 14 covers five spaces, the bracket, "AB" and six zero bytes. Without it the
    // string would end at the first zero. Names are printed as raw 8-byte fields, so the unused
    // second one shows its 0xFF bytes.
    const std::string expectedColumns = std::string ("     (AB\0\0\0\0\0\0", 14) + " \xff\xff\xff\xff\xff\xff\xff\xff)";
    EXPECT_EQ (nameLine, "000000: 41 42 00 00  00 00 00 00    ff ff ff ff  ff ff ff ff " + expectedColumns);
}

TEST_F (VDSPNetlistDebugDumpTest, LogParameterWritesOneLineInFieldOrder)
{
    VLogCapture log;
    VDSPPeloraParameterID id;
    id.VsetDSPType (2);
    // This ID is 2^64 - 616, so printing it as a signed number would give -616.
    id.VsetDeviceID (18446744073709551000ull);
    id.VsetModuleID (12);
    id.VsetModuleDefinitionName ("Mixer");
    id.VsetModuleType (3);
    id.VsetChannelID (4);
    id.VsetAuxID (5);
    id.VsetParamID (6);
    id.VlogParameter();
    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 1);
    // The processor type is not set above, so the expected text takes whatever value the object
    // reports.
    EXPECT_EQ (lines[0], "Boreline DSP Parameter: Protocol Type: 2 Marwen processor type: " + juce::String (id.VgetProcessorType())
                             + " Protocol Target String:  Physical Device: 18446744073709551000 mod ID:12 ->Mixer"
                               " ModType:3 Ch:4 Aux:5 Param:6");
    // The line is logged at error level although it only lists the fields.
    EXPECT_TRUE (log.text().contains ("ERROR"));
}
