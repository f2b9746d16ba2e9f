#include "VExcelTestSupport.h"
#include "support/VTestFiles.h"
#include "support/VLogCapture.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"

#include "core/VAppDataFolder.h"
#include "core/VChecksum.h"
#include "core/VXmlReader.h"
#include "export/excel/VMSExcelDocWriter.h"

#include <gtest/gtest.h>

class VMSExcelDocWriterTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VMSExcelDocWriter::VresetSharedStrings();
    }

    void TearDown() override
    {
        VMSExcelDocWriter::VresetSharedStrings();
        VTempDataFolder::TearDown();
    }

    static juce::String sharedStringsPart()
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (VMSExcelDocWriter::VwriteSharedStrings (out));
        return out.toUTF8();
    }
};

namespace
{
/** Writes the text into the file, creating its folders. */
bool writeExcelTestFile (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory() && VTestFiles::VwriteText (file, text);
}

/** A worksheet with the three places the cutter looks for. */
const juce::String excelSheetFixture = "<?xml version=\"1.0\"?>\n<worksheet><sheetPr/><dimension ref=\"A1:G7\"/>"
                                       "<sheetViews><sheetView/></sheetViews><sheetData><row r=\"7\"/></sheetData>"
                                       "<pageMargins/></worksheet>";
} // namespace

TEST_F (VMSExcelDocWriterTest, EqualTextsShareAnEntryAndEveryAdditionCounts)
{
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString ("A&B"), 0);
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString (""), 1);
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString ("A&B"), 0);
    EXPECT_EQ (VMSExcelDocWriter::VgetAdditionCount(), 3);
    EXPECT_EQ (VMSExcelDocWriter::VgetUniqueCount(), 2);

    EXPECT_EQ (sharedStringsPart(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"2\">"
               "<si><t>A&amp;B</t></si><si><t></t></si></sst>");
}

TEST_F (VMSExcelDocWriterTest, TextsWithEqualHashesKeepTheirOwnEntries)
{
    const auto accented = juce::String::fromUTF8 ("A\xc3\x80"); // "AÀ"
    ASSERT_EQ (VUtility::VgetStringHash64 (accented), VUtility::VgetStringHash64 ("B["));

    const int first = VMSExcelDocWriter::VaddSharedString (accented);
    const int second = VMSExcelDocWriter::VaddSharedString ("B[");
    EXPECT_NE (first, second);
    EXPECT_EQ (VMSExcelDocWriter::VgetSharedString (first), accented);
    EXPECT_EQ (VMSExcelDocWriter::VgetSharedString (second), "B[");
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString ("B["), second);

    // Written as UTF-8, and read back by the checked reader in order.
    const auto part = sharedStringsPart();
    EXPECT_TRUE (part.contains (juce::String::fromUTF8 ("<si><t>A\xc3\x80</t></si><si><t>B[</t></si>")));
    auto sst = VUtility::VparseXml (part);
    ASSERT_NE (sst, nullptr);
    ASSERT_EQ (sst->getNumChildElements(), 2);
    EXPECT_EQ (sst->getChildElement (0)->getAllSubText(), accented);
}

TEST_F (VMSExcelDocWriterTest, AppendedTextsAlwaysTakeTheNextIndexAndLaterEqualTextsFindTheFirst)
{
    EXPECT_EQ (VMSExcelDocWriter::VappendSharedString ("Items"), 0);
    EXPECT_EQ (VMSExcelDocWriter::VappendSharedString ("Items"), 1);
    EXPECT_EQ (VMSExcelDocWriter::VappendSharedString ("<x>"), 2);
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString ("Items"), 0);
    EXPECT_EQ (VMSExcelDocWriter::VgetAdditionCount(), 4);
    EXPECT_EQ (VMSExcelDocWriter::VgetUniqueCount(), 3);
    EXPECT_TRUE (sharedStringsPart().endsWith ("<si><t>Items</t></si><si><t>Items</t></si><si><t>&lt;x&gt;</t></si></sst>"));

    VMSExcelDocWriter::VresetSharedStrings();
    EXPECT_EQ (VMSExcelDocWriter::VgetAdditionCount(), 0);
    EXPECT_EQ (VMSExcelDocWriter::VaddSharedString ("Items"), 0);
}

TEST_F (VMSExcelDocWriterTest, SheetIsCutAroundDimensionViewsAndSheetData)
{
    VExcelSheet sheet;
    ASSERT_EQ (VMSExcelDocWriter::VcutSheet (excelSheetFixture, "G", sheet), VMSExcelDocWriter::VSheetCut::cut);
    EXPECT_EQ (sheet.head, "<?xml version=\"1.0\"?>\n<worksheet><sheetPr/>");
    EXPECT_EQ (sheet.middle, "<sheetViews><sheetView/></sheetViews><sheetData><row r=\"7\"/>");
    EXPECT_EQ (sheet.tail, "</sheetData><pageMargins/></worksheet>");

    sheet.rows.add ("<row r=\"8\"/>");
    sheet.rows.add ("<row r=\"9\"/>");
    sheet.rowCount = 2;
    juce::MemoryOutputStream out;
    ASSERT_TRUE (VMSExcelDocWriter::VwriteSheet (out, sheet, "G"));
    EXPECT_EQ (out.toUTF8(), "<?xml version=\"1.0\"?>\n<worksheet><sheetPr/><dimension ref=\"A1:G9\"/>"
                             "<sheetViews><sheetView/></sheetViews><sheetData><row r=\"7\"/><row r=\"8\"/><row r=\"9\"/>"
                             "</sheetData><pageMargins/></worksheet>");
}

TEST_F (VMSExcelDocWriterTest, SheetWithoutItsPlacesIsRefused)
{
    using Cut = VMSExcelDocWriter::VSheetCut;
    const struct
    {
        const char* what;
        juce::String text;
        const char* column;
        Cut expected;
    } cases[] = {
        { "another last column", excelSheetFixture, "E", Cut::noDimension },
        { "no dimension", excelSheetFixture.replace ("<dimension ref=\"A1:G7\"/>", ""), "G", Cut::noDimension },
        { "no end of the sheet data", excelSheetFixture.replace ("</sheetData>", "<sheetData/>"), "G", Cut::noSheetData },
        { "no views", excelSheetFixture.replace ("sheetViews", "views"), "G", Cut::noSheetData },
        { "views before the dimension",
          "<worksheet><sheetViews/><dimension ref=\"A1:G7\"/><sheetData></sheetData></worksheet>", "G", Cut::noSheetData },
        { "sheet data ends before the views",
          "<worksheet><dimension ref=\"A1:G7\"/><sheetData></sheetData><sheetViews/></worksheet>", "G", Cut::noSheetData },
        { "empty", "", "G", Cut::noDimension },
    };
    for (const auto& c : cases)
    {
        VExcelSheet sheet;
        sheet.head = "stale";
        EXPECT_EQ (VMSExcelDocWriter::VcutSheet (c.text, c.column, sheet), c.expected) << c.what;
        EXPECT_TRUE (sheet.head.isEmpty() && sheet.middle.isEmpty() && sheet.tail.isEmpty()) << c.what;
    }
}

TEST_F (VMSExcelDocWriterTest, UnknownTemplateIsLoggedAndRefused)
{
    VLogCapture log;
    VMSExcelDocWriter::VaddSharedString ("left over");
    EXPECT_FALSE (VMSExcelDocWriter::VprepareTempDocument ("No_Such_xlsx", "Unknown_temp"));
    EXPECT_TRUE (log.errors().contains ("VMSExcelDocWriter::VprepareTempDocument: Error unzip resource: No_Such_xlsx")) << log.text();
    EXPECT_EQ (VMSExcelDocWriter::VgetUniqueCount(), 0);
}

TEST_F (VMSExcelDocWriterTest, PrepareReplacesTheTemporaryFolderWithTheTemplate)
{
    const auto folder = VMSExcelDocWriter::VgetTempFolder ("BOM_Excel_temp");
    ASSERT_TRUE (folder.getChildFile ("stale/old.xml").create());
    ASSERT_TRUE (VMSExcelDocWriter::VprepareTempDocument ("BOM_Excel_xlsx", "BOM_Excel_temp"));
    EXPECT_EQ (folder, VAppDataFolder::VgetDataFolder().getChildFile ("BOM_Excel_temp"));
    EXPECT_FALSE (folder.getChildFile ("stale").exists());
    EXPECT_TRUE (folder.getChildFile ("[Content_Types].xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("xl/worksheets/sheet2.xml").existsAsFile());
}

TEST_F (VMSExcelDocWriterTest, ArchiveHoldsTheFilesUnderSlashNamesDeflatedWithTheContentTypesFirst)
{
    const auto folder = configRoot().getChildFile ("parts");
    ASSERT_TRUE (writeExcelTestFile (folder.getChildFile ("xl/worksheets/sheet1.xml"), juce::String::repeatedString ("<row/>", 500)));
    ASSERT_TRUE (writeExcelTestFile (folder.getChildFile ("[Content_Types].xml"), "<Types/>"));
    ASSERT_TRUE (writeExcelTestFile (folder.getChildFile ("_rels/.rels"), "<Relationships/>"));
    ASSERT_TRUE (folder.getChildFile ("docProps/empty").createDirectory());

    const auto target = configRoot().getChildFile ("book.xlsx");
    ASSERT_TRUE (VMSExcelDocWriter::VzipDirectory (target.getFullPathName(), folder));
    EXPECT_EQ (VUtility::VgetZipEntryNames (target),
               juce::StringArray ({ "[Content_Types].xml", "_rels/.rels", "xl/worksheets/sheet1.xml" }));
    EXPECT_TRUE (VfindLeftoverTempFiles (target).isEmpty());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 30u);
    EXPECT_EQ (bytes[8], 8) << "the first entry is deflated";
    EXPECT_LT (bytes.getSize(), 1000u) << "the repeated rows are compressed";

    juce::MemoryBlock sheet;
    ASSERT_TRUE (VUtility::VunzipNamedEntryToMemory (bytes.getData(), bytes.getSize(), "xl/worksheets/sheet1.xml", sheet));
    EXPECT_EQ (sheet.toString(), juce::String::repeatedString ("<row/>", 500));

    VLogCapture log;
    EXPECT_FALSE (VMSExcelDocWriter::VzipDirectory ("book.xlsx", folder));
    EXPECT_TRUE (log.hasErrorLine());
}

TEST_F (VMSExcelDocWriterTest, MissingTemporaryFolderLeavesTheEarlierWorkbookAsItWas)
{
    const auto target = configRoot().getChildFile ("Export/earlier.xlsx");
    ASSERT_TRUE (writeExcelTestFile (target, "the earlier export"));

    VLogCapture log;
    EXPECT_FALSE (VMSExcelDocWriter::VgenerateExcelFile (target.getFullPathName(), "Missing_temp"));
    EXPECT_TRUE (log.errors().contains ("VMSExcelDocWriter::VgenerateExcelFile: directory does not exists: Missing_temp")) << log.text();
    EXPECT_EQ (target.loadFileAsString(), "the earlier export");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (VMSExcelDocWriterTest, FailedArchiveLeavesTheEarlierWorkbookAndNothingBesideIt)
{
    // A part that cannot be read stops the archive half-way.
    const auto folder = VMSExcelDocWriter::VgetTempFolder ("Broken_temp");
    ASSERT_TRUE (writeExcelTestFile (folder.getChildFile ("[Content_Types].xml"), "<Types/>"));
    ASSERT_TRUE (folder.getChildFile ("xl").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("xl/gone.xml").createSymbolicLink (folder.getChildFile ("xl/missing.xml"), true));

    const auto target = configRoot().getChildFile ("Export/earlier.xlsx");
    ASSERT_TRUE (writeExcelTestFile (target, "the earlier export"));
    EXPECT_FALSE (VMSExcelDocWriter::VgenerateExcelFile (target.getFullPathName(), "Broken_temp"));
    EXPECT_EQ (target.loadFileAsString(), "the earlier export");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
