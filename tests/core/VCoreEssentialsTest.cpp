#include "support/VMissingTexts.h"

#include <string>

#include <gtest/gtest-spi.h>

#include "support/VTempFileCheck.h"
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VTestEnvironment.h"

#include "core/VAddressUtil.h"
#include "core/VChecksum.h"
#include "core/VDataFolderCheck.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VLogRunSlot.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

TEST (VChecksumTest, Crc32RegisterOfCheckString)
{
    const char* text = "123456789";
    EXPECT_EQ (VUtility::VcalculateCRC32 (text, 9), 0x340BC6D9u);
    EXPECT_EQ (VUtility::VcalculateCRC32 (text, 0), 0xFFFFFFFFu);
}

TEST (VChecksumTest, Crc16ArcOfCheckStringsAndInPieces)
{
    const char* text = "123456789";
    EXPECT_EQ (VUtility::VcalculateCRC16ARC (text, 9), 0xBB3D);
    EXPECT_EQ (VUtility::VcalculateCRC16ARC ("abc", 3), 0x9738);
    EXPECT_EQ (VUtility::VcalculateCRC16ARC (text, 0), 0);
    EXPECT_EQ (VUtility::VcalculateCRC16ARC (nullptr, 4, 0x1234), 0x1234);
    // A message fed in pieces gives the register of the whole.
    EXPECT_EQ (VUtility::VcalculateCRC16ARC (text + 4, 5, VUtility::VcalculateCRC16ARC (text, 4)), 0xBB3D);
}

TEST (VChecksumTest, Md5HashCodesOfEmptyData)
{
    EXPECT_EQ (VUtility::VgetDataMD5HashCode (nullptr, 0), -1070354251);
    EXPECT_EQ (VUtility::VgetDataMD5HashCode64 (nullptr, 0), 7785927294949486783LL);
    EXPECT_EQ (VUtility::VgetMD5HexString (nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST (VAddressUtilTest, IPv4TextsTable)
{
    struct Case { const char* text; bool ok; uint32_t value; };
    const Case cases[] = {
        { "192.168.1.20", true, 0xC0A80114u },
        { "1.2.3.256", false, 0 },
        { "1.2.3", false, 0 },
        { "1.2.3.4.5", false, 0 },
        { "1..3.4", false, 0 },
        { "a.b.c.d", false, 0 },
        { "0.0.0.0", true, 0 },
    };
    for (auto& c : cases)
    {
        uint32_t value = 99;
        EXPECT_EQ (VUtility::VparseIPAddress (c.text, value), c.ok) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
    EXPECT_EQ (VUtility::VgetIPAddressString (0xC0A80114u), "192.168.1.20");
}

TEST (VAddressUtilTest, MacTexts)
{
    uint8_t mac[6];
    ASSERT_TRUE (VUtility::VparseMACAddress ("00:1a:2b:3c:4d:5e", mac));
    EXPECT_EQ (VUtility::VgetMACAddressString (mac), "00-1A-2B-3C-4D-5E");
    EXPECT_FALSE (VUtility::VparseMACAddress ("00:1a:2b:3c:4d", mac));
    EXPECT_EQ (VUtility::VgetMACAddressString (mac), "00-00-00-00-00-00");
}

TEST (VXmlEnvelopeTest, EscapeReplacesAmpersandFirst)
{
    EXPECT_EQ (VUtility::VescapeXMLString ("a&\"'<>"), "a&amp;&quot;&apos;&lt;&gt;");
}

// The escaping is one pass that gives, byte for byte, what the five replacements one
// after the other (the ampersand first) give; a name of a million ampersands, which
// the replacements took minutes over, is escaped within the test's ordinary time.
TEST (VXmlEnvelopeTest, EscapingIsOnePassGivingWhatTheReplacementsGive)
{
    const auto chain = [] (const juce::String& text)
    {
        return text.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("'", "&apos;").replace ("<", "&lt;").replace (">", "&gt;");
    };
    const juce::String cases[] = {
        "&", "\"", "'", "<", ">", "&amp;", "&&amp;;", "plain", "",
        "a < b && c > \"d\" 'e'",
        juce::CharPointer_UTF8 ("Saal \xc3\xa4 & B\xc3\xbchne <\xe2\x82\xac> \xf0\x9f\x8e\xb5 \"\xe6\x97\xa5\""),
        "&lt;already&gt; &quot;escaped&quot;",
    };
    for (const auto& text : cases)
    {
        const auto escaped = VUtility::VescapeXMLString (text);
        const auto expected = chain (text);
        EXPECT_EQ (std::string (escaped.toRawUTF8()), std::string (expected.toRawUTF8())) << text;
    }

    const auto name = juce::String::repeatedString ("&", 1000000);
    const auto escaped = VUtility::VescapeXMLString (name);
    EXPECT_EQ (escaped.getNumBytesAsUTF8(), (size_t) 5000000);
    EXPECT_TRUE (escaped.startsWith ("&amp;&amp;"));
    EXPECT_TRUE (escaped.endsWith ("&amp;"));
}

class VXmlEnvelopeFileTest : public VTempDataFolder {};

TEST_F (VXmlEnvelopeFileTest, HeaderRoundTripAndForeignApplication)
{
    auto file = configRoot().getChildFile ("x.xml");
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (file, [] (juce::OutputStream& out)
                                                  { return VUtility::VwriteXMLHeader (out, 5) && VUtility::VwriteXMLFooter (out); }));
    EXPECT_TRUE (VfindLeftoverTempFiles (file).isEmpty());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>"));
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 5);

    VTestFiles::VwriteText (file, "<PELORA><PELORA_HEADER XML_TYPE=\"5\" XML_CONSOLE_APP=\"Other\"/></PELORA>");
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 99);
    VTestFiles::VwriteText (file, "not xml");
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 0);
    EXPECT_EQ (VUtility::VreadXMLFileHeader (configRoot()), 0);
}

TEST_F (VXmlEnvelopeFileTest, FailedWriteKeepsTheOldFile)
{
    auto file = configRoot().getChildFile ("keep.xml");
    VTestFiles::VwriteText (file, "old");
    EXPECT_FALSE (VUtility::VwriteFileThroughTemp (file, [] (juce::OutputStream& out)
                                                   { VUtility::VwriteToStream (out, "partial"); return false; }));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_TRUE (VfindLeftoverTempFiles (file).isEmpty());
}

// A failed write says which step failed and why, and where: each row fails a
// different step. Root may write anywhere, so none of them leans on permissions: a
// folder that is a plain file fails the temporary file's creation, a file-size limit
// (as a full disk would) fails the write of the bytes, a folder in the target's place
// fails the rename. Nothing stays behind in the folder, no empty target either.
TEST_F (VXmlEnvelopeFileTest, AFailedWriteSaysWhyAndWhere)
{
    struct Row
    {
        const char* name;
        int error;
    };
    const Row rows[] = { { "folder.pjxml", ENOTDIR }, { "limited.pjxml", EFBIG }, { "taken.pjxml", EISDIR } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        VLogCapture log (1);
        const auto folder = configRoot().getChildFile (juce::String ("in-") + row.name);
        ASSERT_TRUE (folder.createDirectory());
        auto target = folder.getChildFile (row.name);
        if (row.error == ENOTDIR)
        {
            ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("plain"), "x"));
            target = folder.getChildFile ("plain").getChildFile (row.name);
        }
        if (row.error == EISDIR)
            ASSERT_TRUE (target.getChildFile ("inside").createDirectory());

        const std::string bytes (8192, 'b');
        rlimit before {};
        ::getrlimit (RLIMIT_FSIZE, &before);
        auto* const oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (row.error == EFBIG)
        {
            rlimit limited = before;
            limited.rlim_cur = 4096;
            ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
        }
        const bool written = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
                                                              { return out.write (bytes.data(), bytes.size()); });
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, oldHandler);

        EXPECT_FALSE (written);
        const auto& failure = VUtility::VgetLastWriteFailure();
        EXPECT_EQ (failure.error, row.error);
        EXPECT_EQ (failure.folder, target.getParentDirectory());
        EXPECT_EQ (failure.VgetReason(), juce::String (std::strerror (row.error)));
        EXPECT_TRUE (log.text().contains (target.getParentDirectory().getFullPathName())) << log.text();
        EXPECT_TRUE (log.text().contains (std::strerror (row.error))) << log.text();
        if (row.error != ENOTDIR)
        {
            const auto left = folder.findChildFiles (juce::File::findFiles, true);
            EXPECT_TRUE (left.isEmpty()) << left[0].getFullPathName();
        }
    }
}

// The data folder that cannot be written is told once per run, at the first failed
// write there; failures elsewhere are their caller's to tell.
TEST_F (VXmlEnvelopeFileTest, AnUnwritableDataFolderIsToldOnceAtTheFirstFailedWrite)
{
    VLogCapture log (1);
    const auto dataFolder = VSystemSettings::get().VgetApplicationDataFolder();
    ASSERT_TRUE (dataFolder.isDirectory());
    std::vector<std::pair<juce::File, int>> told;
    VDataFolderCheck::VsetReporter ([&] (const juce::File& folder, int error) { told.emplace_back (folder, error); });
    const auto write = [] (const juce::File& target)
    {
        return VUtility::VwriteFileThroughTemp (target, [] (juce::OutputStream& out) { return out.write ("x", 1); });
    };

    // A project saved elsewhere fails on its own.
    ASSERT_TRUE (VTestFiles::VwriteText (configRoot().getChildFile ("plain"), "x"));
    EXPECT_FALSE (write (configRoot().getChildFile ("plain").getChildFile ("Hall.pjxml")));
    EXPECT_TRUE (told.empty());

    EXPECT_EQ (VDataFolderCheck::VprobeWritable (dataFolder), 0);
    ASSERT_TRUE (VTestFiles::VwriteText (dataFolder.getChildFile ("FirmwareCache"), "x"));
    EXPECT_FALSE (write (dataFolder.getChildFile ("FirmwareCache").getChildFile ("a.xml")));
    EXPECT_FALSE (write (dataFolder.getChildFile ("FirmwareCache").getChildFile ("b.xml")));
    ASSERT_EQ (told.size(), 1u) << "told once per run";
    EXPECT_EQ (told[0].first, dataFolder);
    EXPECT_EQ (told[0].second, ENOTDIR);
    EXPECT_TRUE (log.text().contains (dataFolder.getFullPathName() + " cannot be written: " + juce::String (std::strerror (ENOTDIR)))) << log.text();
    EXPECT_TRUE (dataFolder.findChildFiles (juce::File::findFiles, false, ".write-check*").isEmpty());
    VDataFolderCheck::VsetReporter ({});
}

class VLogTest : public VTempDataFolder {};

TEST_F (VLogTest, LineFormatAndLevels)
{
    const juce::Time t (2026, 0, 2, 3, 4, 5, 6);
    EXPECT_EQ (VUtility::VformatLogLine (t, 1, "abc"), "2026-01-02 03:04:05.006 *ERROR  * abc\r\n");

    auto folder = configRoot().getChildFile ("Marwen (Razoz)");
    folder.createDirectory();
    VTestFiles::VwriteText (VUtility::VgetLogFile(), "previous run");
    VSystemSettings::get().VsetLogToFile (true);
    VUtility::VlogMessage (1, "first");
    VUtility::VlogMessage (2, "too detailed at level 1");
    VUtility::VlogMessage (1, "second");
    auto text = VUtility::VgetLogFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("previous run"));
    EXPECT_TRUE (text.contains ("*ERROR  * first\r\n"));
    EXPECT_FALSE (text.contains ("too detailed"));
    EXPECT_TRUE (text.endsWith ("*ERROR  * second\r\n"));
}

TEST_F (VLogTest, ALogThatCannotMoveAsideStillKeepsItsLimit)
{
    // A folder holding the name of the moved-aside file makes the move fail; the log
    // then grew past its limit with every line.
    VLogCapture log (1);
    VUtility::VresetLogForTests();
    const juce::int64 limit = 2000;
    VUtility::VsetLogFileLimit (limit);
    const auto previous = VUtility::VgetPreviousLogFile();
    previous.deleteRecursively();
    ASSERT_TRUE (previous.createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (previous.getChildFile ("kept"), "x"));

    for (int i = 0; i < 60; ++i)
        VUtility::VlogMessageString (1, "line " + juce::String (i).paddedLeft ('0', 2) + " " + juce::String::repeatedString ("x", 60));

    const auto current = VUtility::VgetLogFile();
    EXPECT_LE (current.getSize(), limit);
    EXPECT_TRUE (current.loadFileAsString().contains ("line 59 "));
    EXPECT_TRUE (previous.isDirectory()) << "what holds the name is left alone";
    previous.deleteRecursively();
}

TEST_F (VLogTest, ALongRunKeepsAtMostTwoFilesUnderTheLimitAndTheNewestLines)
{
    VLogCapture log (1);
    VTestFiles::VwriteText (VUtility::VgetPreviousLogFile(), "an earlier run's rotation");
    VUtility::VresetLogForTests();
    const juce::int64 limit = 2000;
    VUtility::VsetLogFileLimit (limit);

    // Forty lines of about 100 bytes: the file moves aside twice (after lines 19 and 38).
    for (int i = 0; i < 40; ++i)
        VUtility::VlogMessageString (1, "line " + juce::String (i).paddedLeft ('0', 2) + " " + juce::String::repeatedString ("x", 60));

    const auto current = VUtility::VgetLogFile();
    const auto previous = VUtility::VgetPreviousLogFile();
    EXPECT_LE (current.getSize(), limit);
    EXPECT_LE (previous.getSize(), limit);
    const auto currentText = current.loadFileAsString();
    const auto previousText = previous.loadFileAsString();
    EXPECT_FALSE (previousText.contains ("an earlier run")) << "a run starts without the last run's files";
    EXPECT_TRUE (currentText.contains ("line 39 ")) << currentText;
    // No line is cut or lost between the two files.
    const auto lines = juce::StringArray::fromLines (previousText + currentText);
    int first = -1, count = 0;
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        ASSERT_TRUE (line.endsWith (juce::String::repeatedString ("x", 60))) << line;
        const int number = line.fromFirstOccurrenceOf ("line ", false, false).getIntValue();
        if (first < 0)
            first = number;
        EXPECT_EQ (number, first + count);
        ++count;
    }
    EXPECT_EQ (first + count, 40);
    EXPECT_GT (count, 19);

    // A line longer than the limit still gets written, into a file of its own.
    VUtility::VlogMessageString (1, juce::String::repeatedString ("y", 3000));
    EXPECT_TRUE (VUtility::VgetLogFile().loadFileAsString().contains (juce::String::repeatedString ("y", 3000)));
    EXPECT_TRUE (VUtility::VgetPreviousLogFile().loadFileAsString().contains ("line 39 "));
}

TEST_F (VLogTest, ASecondInstanceKeepsTheFirstInstancesLines)
{
    // Another instance's run lock is an open file of its own: an flock on it from a
    // second object here is what a second process holds.
    VLogCapture log (1);
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto firstFile = folder.getChildFile ("MarwenSystem.log");

    // The first instance: its run has begun and logged.
    VLogRunSlot firstInstance;
    ASSERT_EQ (firstInstance.Vacquire (folder), 1);
    ASSERT_TRUE (VTestFiles::VwriteText (firstFile, "first instance line"));

    // This process starts as the second instance and logs beside it, rotation too.
    VUtility::VresetLogForTests();
    VUtility::VsetLogFileLimit (2000);
    for (int i = 0; i < 40; ++i)
        VUtility::VlogMessageString (1, "second " + juce::String (i).paddedLeft ('0', 2) + " " + juce::String::repeatedString ("x", 60));

    EXPECT_EQ (firstFile.loadFileAsString(), "first instance line") << "the first instance's lines are kept";
    EXPECT_EQ (VUtility::VgetLogFile(), folder.getChildFile ("MarwenSystem-2.log"));
    EXPECT_TRUE (VUtility::VgetLogFile().loadFileAsString().contains ("second 39 "));
    EXPECT_EQ (VUtility::VgetPreviousLogFile(), folder.getChildFile ("MarwenSystem-2.log.1"));
    EXPECT_TRUE (VUtility::VgetPreviousLogFile().existsAsFile()) << "the second file moves aside as the first does";
    EXPECT_FALSE (folder.getChildFile ("MarwenSystem.log.1").exists());

    // The second instance's next run (the first still running) empties only its own file.
    VUtility::VresetLogForTests();
    VUtility::VlogMessage (1, "second, next run");
    EXPECT_EQ (firstFile.loadFileAsString(), "first instance line");
    const auto again = folder.getChildFile ("MarwenSystem-2.log").loadFileAsString();
    EXPECT_FALSE (again.contains ("second 39 "));
    EXPECT_TRUE (again.contains ("second, next run"));
    EXPECT_FALSE (folder.getChildFile ("MarwenSystem-2.log.1").exists());

    // Once the first instance has ended, a new run takes the first file again.
    firstInstance.Vrelease();
    VUtility::VresetLogForTests();
    VUtility::VlogMessage (1, "after the first ended");
    EXPECT_EQ (VUtility::VgetLogFile(), firstFile);
    EXPECT_FALSE (firstFile.loadFileAsString().contains ("first instance line"));
}

TEST_F (VLogTest, RunSlotsAreTakenInOrderAndFreedWithTheirOwner)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    VLogRunSlot a, b, c;
    EXPECT_EQ (a.Vacquire (folder), 1);
    EXPECT_EQ (b.Vacquire (folder), 2);
    EXPECT_EQ (VLogRunSlot::VlogFileName (b.VgetSlot()), "MarwenSystem-2.log");
    a.Vrelease();
    EXPECT_EQ (c.Vacquire (folder), 1) << "a slot whose instance ended is free again";

    // Past the cap, an instance logs nothing rather than into another's file.
    std::vector<std::unique_ptr<VLogRunSlot>> many;
    for (int i = 0; i < VLogRunSlot::maxInstances - 2; ++i)
    {
        many.push_back (std::make_unique<VLogRunSlot>());
        EXPECT_EQ (many.back()->Vacquire (folder), i + 3);
    }
    EXPECT_EQ (a.Vacquire (folder), 0);
}

TEST (VTextTablesTest, FallbackAndUnknown)
{
    const VMissingTexts::Allowance beyondTheTables;
    EXPECT_EQ (VUtility::VgetCaptionText (85), "Please Select");
    EXPECT_EQ (VUtility::VgetCaptionText (1000), "*** Unknown ***");
    EXPECT_EQ (VUtility::VgetMessageText (VUtility::numMessages), "*** Unknown Message ***");
    EXPECT_EQ (VUtility::VgetTooltipText (238), "*** Unknown Message ***");
    VUtility::VsetCaptionLanguage (3);
    EXPECT_EQ (VUtility::VgetCaptionText (85), "Please Select");
    EXPECT_EQ (VUtility::VgetCaptionTextDirect (85, 3), "");
    VUtility::VsetCaptionLanguage (0);

    // texts that hold a double quote or line breaks survive the generated tables
    EXPECT_EQ (VUtility::VgetMessageText (12) + "Amp" + VUtility::VgetMessageText (15),
               "Device \"Amp\" is NOT mapped to a physical device Yet. please map device to a physical device.");
    EXPECT_TRUE (VUtility::VgetMessageText (441).endsWith (".\n\n"));
    EXPECT_EQ (VUtility::VgetCaptionText (89), "Delete");
}

// The runner fails the test that looks up a number without text, in every table,
// whether the number lies beyond its table or its row is empty; a number with text
// in English only passes in any language.
TEST (VTextTablesTest, ALookUpOfANumberWithoutTextFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE (VUtility::VgetCaptionText (1000), "caption 1000 was looked up but has no text");
    EXPECT_NONFATAL_FAILURE (VUtility::VgetCaptionText (13), "caption 13 was looked up but has no text");
    EXPECT_NONFATAL_FAILURE (VUtility::VgetMessageText (-1), "message -1 was looked up but has no text");
    EXPECT_NONFATAL_FAILURE (VUtility::VgetTooltipText (238), "tooltip 238 was looked up but has no text");

    VUtility::VsetTextLanguage (4);
    EXPECT_EQ (VUtility::VgetCaptionText (248), "Import Device Design from File ...");
    VUtility::VsetTextLanguage (0);
}

TEST (VEmbeddedResourcesTest, ATestResourceShadowsABuiltInOneOnlyWhileItLives)
{
    const juce::String builtIn = "PeloraGenericProtocolConf_xml";
    const auto original = VUtility::VgetEmbeddedResourceText (builtIn);
    ASSERT_TRUE (original.isNotEmpty());
    {
        VUtility::VScopedTestResource added ("T_Template_xml", "<A/>");
        VUtility::VScopedTestResource shadow (builtIn, "<B/>");
        EXPECT_EQ (VUtility::VgetEmbeddedResourceText ("T_Template_xml"), "<A/>");
        EXPECT_EQ (VUtility::VgetEmbeddedResourceText (builtIn), "<B/>");
        EXPECT_FALSE (VUtility::VgetEmbeddedResourceNames().contains ("T_Template_xml"));
    }
    EXPECT_EQ (VUtility::VgetEmbeddedResourceText ("T_Template_xml"), "");
    EXPECT_EQ (VUtility::VgetEmbeddedResourceText (builtIn), original);
}
