#include "VExcelTestSupport.h"
#include "support/VTestFiles.h"
#include "support/VLogCapture.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"

#include "core/VEmbeddedResources.h"
#include "export/excel/VMSExcel3rdPartyDocWriter.h"
#include "export/excel/VMSExcelBOMDocWriter.h"

#include <gtest/gtest.h>

using namespace VExcelTestSupport;

class VMSExcelWorkbookTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        exports = configRoot().getChildFile ("Exports");
        ASSERT_TRUE (exports.createDirectory());
    }

    juce::File exports;
};

namespace
{
/** How many entries hold the text. */
int countOf (const juce::StringArray& strings, const juce::String& text)
{
    int n = 0;
    for (const auto& s : strings)
        n += s == text ? 1 : 0;
    return n;
}

const juce::String excelUmlaut = juce::String::fromUTF8 ("M\xc3\xbcller & S\xc3\xb6hne");
const juce::String excelStage = juce::String::fromUTF8 ("B\xc3\xbchne \"links\" <1>");

/** The equipment row of one record. */
void addEquipment (int n, const juce::String& manufacturer = "Marwen")
{
    VMSExcelBOMDocWriter::VaddEquipmentRow (juce::String (n), "Amp " + juce::String (n), manufacturer, "PA-4", "", "In " + juce::String (n), juce::String (n));
}

/** The interpreter that has openpyxl: Debian's, else the first python3 on the path. */
juce::String findPythonWithOpenpyxl()
{
    for (auto* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { candidate, "-c", "import openpyxl" }) && probe.waitForProcessToFinish (30000) && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}
} // namespace

TEST_F (VMSExcelWorkbookTest, BillOfMaterialWithoutRowsKeepsTheHeadingsAtTheirIndexes)
{
    const struct
    {
        const char* project;
        const char* company;
        const char* author;
        const char* shownProject;
        const char* shownCompany;
        const char* shownAuthor;
    } cases[] = {
        { "Hall", "Acme & Co", "Kim", "Hall", "Acme & Co", "Kim" },
        { "", "", "", " ", "  ", "   " },
        // Equal to a caption and to each other: the headings keep their own entries.
        { "Items", "Items", "Cable List", "Items", "Items", "Cable List" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument (c.project, c.company, c.author));
        const auto target = exports.getChildFile ("empty.xlsx");
        ASSERT_TRUE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (target.getFullPathName()));
        const auto folder = unpackWorkbook (target);

        EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:G7") << c.project;
        EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet2.xml"), "A1:E7") << c.project;
        const auto strings = sharedStrings (folder);
        const juce::StringArray expected { "Equipment List", "Items", "Device Name", "Manufacturer", "Model/Part",
                                           "Input Connections", "Related Cable Item", "Cable List", "Cable #", "Wire Type",
                                           "Cable ID", "Cable Length", "Description", "Project: ", "Company :",
                                           c.shownProject, c.shownCompany, "Author :", c.shownAuthor, "Device Options" };
        EXPECT_EQ (strings, expected) << c.project;
        EXPECT_TRUE (partText (folder, "xl/sharedStrings.xml").contains ("count=\"20\" uniqueCount=\"20\"")) << c.project;

        // The template's heading cells show their own texts.
        const auto equipment = sheetCells (folder, "xl/worksheets/sheet1.xml");
        const auto cables = sheetCells (folder, "xl/worksheets/sheet2.xml");
        EXPECT_EQ (shownText (equipment, strings, "B2"), c.shownProject);
        EXPECT_EQ (shownText (cables, strings, "B1"), c.shownCompany);
        EXPECT_EQ (shownText (equipment, strings, "B3"), c.shownAuthor);
        EXPECT_EQ (shownText (equipment, strings, "E7"), "Device Options");
        EXPECT_EQ (shownText (cables, strings, "A5"), "Cable List");
        EXPECT_EQ (shownText (cables, strings, "E7"), "Description");
    }
}

TEST_F (VMSExcelWorkbookTest, EquipmentAndCableRowsAreNumberedFromEightEachOnItsOwn)
{
    ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument ("Hall", excelUmlaut, "Kim"));
    for (int n = 1; n <= 10; ++n)
        addEquipment (n);
    VMSExcelBOMDocWriter::VaddCableRow (4, "CAT5", "12", "10 m", excelStage);
    VMSExcelBOMDocWriter::VaddCableRow (5, "CAT5", "13", "10 m", "");
    VMSExcelBOMDocWriter::VaddCableRow (6, "XLR", "14", "3 m", "");
    EXPECT_EQ (VMSExcelDocWriter::VgetAdditionCount(), 20 + 70 + 12);

    const auto target = exports.getChildFile ("bom.xlsx");
    ASSERT_TRUE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (target.getFullPathName()));
    EXPECT_TRUE (VfindLeftoverTempFiles (target).isEmpty());
    const auto folder = unpackWorkbook (target);
    const auto strings = sharedStrings (folder);

    const auto equipmentPart = partText (folder, "xl/worksheets/sheet1.xml");
    const int amp1 = strings.indexOf ("Amp 1");
    EXPECT_TRUE (equipmentPart.contains ("<row r=\"8\" spans=\"1:7\" x14ac:dyDescent=\"0.45\"><c r=\"A8\" t=\"s\"><v>"
                                         + juce::String (strings.indexOf ("1")) + "</v></c><c r=\"B8\" t=\"s\"><v>"
                                         + juce::String (amp1) + "</v></c>"))
        << equipmentPart;
    EXPECT_TRUE (equipmentPart.contains ("<row r=\"17\" spans=\"1:7\""));
    EXPECT_FALSE (equipmentPart.contains ("<row r=\"18\""));
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:G17");

    const auto cablePart = partText (folder, "xl/worksheets/sheet2.xml");
    EXPECT_TRUE (cablePart.contains ("<row r=\"8\" spans=\"1:5\" x14ac:dyDescent=\"0.45\"><c r=\"A8\"><v>4</v></c><c r=\"B8\" t=\"s\"><v>"))
        << cablePart;
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet2.xml"), "A1:E10");

    // Cells read back as the workbook shows them; repeated texts are stored once.
    const auto equipment = sheetCells (folder, "xl/worksheets/sheet1.xml");
    const auto cables = sheetCells (folder, "xl/worksheets/sheet2.xml");
    EXPECT_EQ (shownText (equipment, strings, "C17"), "Marwen");
    EXPECT_EQ (shownText (equipment, strings, "G17"), "10");
    EXPECT_EQ (equipment.at ("A8").type, "s") << "item numbers are text";
    EXPECT_TRUE (equipment.at ("A8").style.isEmpty());
    EXPECT_EQ (equipment.at ("A7").style, "2");
    EXPECT_EQ (shownText (equipment, strings, "B1"), excelUmlaut);
    EXPECT_EQ (cables.at ("A9").value, "5");
    EXPECT_TRUE (cables.at ("A9").type.isEmpty()) << "the cable number is a number";
    EXPECT_EQ (shownText (cables, strings, "E8"), excelStage);
    EXPECT_EQ (countOf (strings, "Marwen"), 1);
    EXPECT_EQ (countOf (strings, "CAT5"), 1);
    EXPECT_TRUE (partText (folder, "xl/sharedStrings.xml").contains (juce::String::fromUTF8 ("<t>M\xc3\xbcller &amp; S\xc3\xb6hne</t>")));
    EXPECT_TRUE (partText (folder, "xl/sharedStrings.xml").contains ("count=\"102\" uniqueCount=\"" + juce::String (strings.size()) + "\""));
}

TEST_F (VMSExcelWorkbookTest, SecondExportStartsAfresh)
{
    ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument ("First", "", ""));
    addEquipment (1, "Only in the first");
    VMSExcelBOMDocWriter::VaddCableRow (1, "CAT5", "1", "1 m", "");
    ASSERT_TRUE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (exports.getChildFile ("first.xlsx").getFullPathName()));

    ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument ("Second", "", ""));
    EXPECT_EQ (VMSExcelDocWriter::VgetAdditionCount(), 20);
    addEquipment (1);
    const auto target = exports.getChildFile ("first.xlsx"); // replaces the first export
    ASSERT_TRUE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (target.getFullPathName()));
    const auto folder = unpackWorkbook (target);
    EXPECT_FALSE (sharedStrings (folder).contains ("Only in the first"));
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:G8");
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet2.xml"), "A1:E7");
}

TEST_F (VMSExcelWorkbookTest, ThirdPartySharedStringsStartWithTheHeadingsInOrder)
{
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument ("P&Q", "", ""));
    const auto target = exports.getChildFile ("control.xlsx");
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (target.getFullPathName()));
    const auto folder = unpackWorkbook (target);

    EXPECT_TRUE (partText (folder, "xl/sharedStrings.xml")
                     .startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"22\" uniqueCount=\"22\">"
                                  "<si><t>Project: </t></si><si><t>Company :</t></si><si><t>P&amp;Q</t></si><si><t>N/A</t></si>"
                                  "<si><t>Author :</t></si><si><t>Unknown</t></si>"));
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:O7");
    const auto strings = sharedStrings (folder);
    const auto cells = sheetCells (folder, "xl/worksheets/sheet1.xml");
    EXPECT_EQ (shownText (cells, strings, "A7"), "Device Name");
    EXPECT_EQ (shownText (cells, strings, "O7"), "Support Increment");
    EXPECT_EQ (shownText (cells, strings, "B2"), "P&Q");
    EXPECT_EQ (shownText (cells, strings, "B1"), "N/A");
}

TEST_F (VMSExcelWorkbookTest, ControlRowsHoldFifteenTextCells)
{
    // A project named like the company substitute: index 3 still shows the company.
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument ("N/A", "", "Kim"));
    VMSExcel3rdPartyDocWriter::VaddControlRow ({ "Amp 1", "1", "Gain", "1", "1", " ", "Level", "Float", "Read and Write",
                                                 "10", "-80", "1000", "0", "Yes", "No" });
    VMSExcel3rdPartyDocWriter::VaddControlRow ({ " ", "2", " ", "2", "1", " ", "Mute", "Bool", "Read Only",
                                                 "1", "0", "1", "0", "Yes", "No" });
    const auto target = exports.getChildFile ("control.xlsx");
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (target.getFullPathName()));
    const auto folder = unpackWorkbook (target);

    const auto part = partText (folder, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE (part.contains ("<row r=\"8\" spans=\"1:15\" x14ac:dyDescent=\"0.45\"><c r=\"A8\" t=\"s\"><v>22</v></c>")) << part;
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:O9");
    const auto strings = sharedStrings (folder);
    const auto cells = sheetCells (folder, "xl/worksheets/sheet1.xml");
    EXPECT_EQ (shownText (cells, strings, "B2"), "N/A");
    EXPECT_EQ (shownText (cells, strings, "B1"), "N/A");
    EXPECT_EQ (cells.at ("B1").value, "3");
    EXPECT_EQ (shownText (cells, strings, "O9"), "No");
    EXPECT_EQ (cells.at ("L8").type, "s") << "every control cell is text";
    EXPECT_EQ (countOf (strings, " "), 1) << "the blank is stored once";
    EXPECT_EQ (cells.at ("A9").value, cells.at ("C9").value);
}

TEST_F (VMSExcelWorkbookTest, PartThatCannotBeWrittenStopsTheExportAndKeepsTheEarlierFile)
{
    const struct
    {
        const char* part;
        const char* line;
    } cases[] = {
        { "xl/sharedStrings.xml", "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create share string file" },
        { "xl/worksheets/sheet1.xml", "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create equipment file" },
        { "xl/worksheets/sheet2.xml", "VMSExcelBOMDocWriter::VgenerateBOMExcelFile: cannot create cable file" },
    };
    const auto target = exports.getChildFile ("earlier.xlsx");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "the earlier export"));
    for (const auto& c : cases)
    {
        ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument ("Hall", "", ""));
        addEquipment (1);
        // A folder that is not empty cannot be replaced by the part.
        const auto part = VMSExcelDocWriter::VgetTempFolder ("BOM_Excel_temp").getChildFile (c.part);
        ASSERT_TRUE (part.deleteFile());
        ASSERT_TRUE (part.getChildFile ("blocker").create());

        VLogCapture log;
        EXPECT_FALSE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (target.getFullPathName())) << c.part;
        EXPECT_TRUE (log.errors().contains (c.line)) << log.text();
        EXPECT_EQ (target.loadFileAsString(), "the earlier export");
        EXPECT_EQ (exports.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    VLogCapture log;
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument ("P", "", ""));
    ASSERT_TRUE (VMSExcelDocWriter::VgetTempFolder ("ThirdParty_Excel_temp").deleteRecursively());
    EXPECT_FALSE (VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (target.getFullPathName()));
    EXPECT_TRUE (log.errors().contains ("VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile: directory does not exists: ThirdParty_Excel_temp"))
        << log.text();
    EXPECT_EQ (target.loadFileAsString(), "the earlier export");
}

TEST_F (VMSExcelWorkbookTest, TemplatesNameTheirSheetsAndShareTheCellFormats)
{
    const struct
    {
        const char* resource;
        juce::StringArray sheets;
    } cases[] = {
        { "BOM_Excel_xlsx", { "Equipment List", "Cable List" } },
        { "ThirdParty_Excel_xlsx", { "Control Elements" } },
    };
    juce::String styles;
    for (const auto& c : cases)
    {
        const auto bytes = VUtility::VgetEmbeddedResourceData (c.resource);
        const auto file = exports.getChildFile (juce::String (c.resource) + ".xlsx");
        ASSERT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize())) << c.resource;
        const auto folder = unpackWorkbook (file);

        juce::StringArray names;
        if (auto workbook = parsePart (folder, "xl/workbook.xml"))
            if (auto* sheets = workbook->getChildByName ("sheets"))
                for (auto* sheet : sheets->getChildWithTagNameIterator ("sheet"))
                    names.add (sheet->getStringAttribute ("name"));
        EXPECT_EQ (names, c.sheets) << c.resource;

        // Formats 0 to 4: default, bold underlined 14, bold 11 on the grey fill, bold 14, bold 12.
        auto sheet = parsePart (folder, "xl/styles.xml");
        ASSERT_NE (sheet, nullptr);
        auto* cellXfs = sheet->getChildByName ("cellXfs");
        auto* fonts = sheet->getChildByName ("fonts");
        auto* fills = sheet->getChildByName ("fills");
        ASSERT_TRUE (cellXfs != nullptr && fonts != nullptr && fills != nullptr);
        ASSERT_EQ (cellXfs->getNumChildElements(), 5);
        const struct
        {
            bool bold, underlined;
            int size;
            bool grey;
        } formats[] = { { false, false, 11, false }, { true, true, 14, false }, { true, false, 11, true }, { true, false, 14, false }, { true, false, 12, false } };
        for (int i = 0; i < 5; ++i)
        {
            auto* xf = cellXfs->getChildElement (i);
            auto* font = fonts->getChildElement (xf->getIntAttribute ("fontId"));
            auto* fill = fills->getChildElement (xf->getIntAttribute ("fillId"));
            ASSERT_TRUE (font != nullptr && fill != nullptr) << i;
            EXPECT_EQ (font->getChildByName ("b") != nullptr, formats[i].bold) << i;
            EXPECT_EQ (font->getChildByName ("u") != nullptr, formats[i].underlined) << i;
            EXPECT_EQ (font->getChildByName ("sz")->getIntAttribute ("val"), formats[i].size) << i;
            auto* pattern = fill->getChildByName ("patternFill");
            EXPECT_EQ (pattern->getStringAttribute ("patternType") == "solid", formats[i].grey) << i;
        }
        if (styles.isEmpty())
            styles = partText (folder, "xl/styles.xml");
        else
            EXPECT_EQ (partText (folder, "xl/styles.xml"), styles);

        // Every worksheet declares the prefix of the rows' descent as ignorable.
        for (int n = 1; n <= c.sheets.size(); ++n)
        {
            auto worksheet = parsePart (folder, "xl/worksheets/sheet" + juce::String (n) + ".xml");
            ASSERT_NE (worksheet, nullptr);
            EXPECT_EQ (worksheet->getStringAttribute ("mc:Ignorable"), "x14ac");
            EXPECT_TRUE (worksheet->hasAttribute ("xmlns:x14ac"));
        }
    }
}

TEST_F (VMSExcelWorkbookTest, OutsideReadersOpenBothWorkbooks)
{
    const auto python = findPythonWithOpenpyxl();
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with openpyxl (Debian python3-openpyxl) is needed for this test";
    ASSERT_TRUE (juce::File ("/usr/bin/soffice").existsAsFile()) << "LibreOffice (Debian libreoffice-calc-nogui) is needed for this test";

    ASSERT_TRUE (VMSExcelBOMDocWriter::VprepareBOMTempDocument ("Hall & Foyer", excelUmlaut, ""));
    addEquipment (1, excelUmlaut);
    addEquipment (2);
    VMSExcelBOMDocWriter::VaddCableRow (7, "CAT5", "12", "10 m", excelStage);
    const auto bom = exports.getChildFile ("bom.xlsx");
    ASSERT_TRUE (VMSExcelBOMDocWriter::VgenerateBOMExcelFile (bom.getFullPathName()));

    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument ("P&Q", "", excelUmlaut));
    VMSExcel3rdPartyDocWriter::VaddControlRow ({ excelStage, "1", "Gain", "1", "1", " ", "Level", "Float", "Read and Write",
                                                 "10", "-80", "1000", "0", "Yes", "No" });
    const auto control = exports.getChildFile ("control.xlsx");
    ASSERT_TRUE (VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (control.getFullPathName()));

    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/excel/audit_xlsx.py");
    const auto scratch = configRoot().getChildFile ("audit");
    ASSERT_TRUE (scratch.createDirectory());
    ASSERT_TRUE (audit.start (juce::StringArray { python, script.getFullPathName(), scratch.getFullPathName(),
                                                  bom.getFullPathName(), control.getFullPathName() },
                              juce::ChildProcess::wantStdOut));
    const auto output = audit.readAllProcessOutput();
    ASSERT_TRUE (audit.waitForProcessToFinish (950000));
    ASSERT_EQ (audit.getExitCode(), 0u) << output;
    const auto report = juce::JSON::parse (output);
    ASSERT_TRUE (report.isObject()) << output;

    const auto cellsOf = [&] (const juce::File& book, const char* sheet)
    {
        std::map<juce::String, juce::var> cells;
        if (auto* list = report[book.getFullPathName().toRawUTF8()]["sheets"][sheet].getArray())
            for (const auto& cell : *list)
                cells[cell["r"].toString()] = cell;
        return cells;
    };
    for (const auto& book : { bom, control })
    {
        const auto problems = report[book.getFullPathName().toRawUTF8()]["problems"];
        ASSERT_TRUE (problems.isArray()) << output;
        EXPECT_EQ (problems.size(), 0) << juce::JSON::toString (problems);
    }

    auto equipment = cellsOf (bom, "Equipment List");
    auto cables = cellsOf (bom, "Cable List");
    auto elements = cellsOf (control, "Control Elements");
    EXPECT_EQ (equipment["B1"]["v"].toString(), excelUmlaut);
    EXPECT_EQ (equipment["B2"]["v"].toString(), "Hall & Foyer");
    EXPECT_EQ (equipment["C8"]["v"].toString(), excelUmlaut);
    EXPECT_EQ (equipment["A9"]["v"].toString(), "2");
    EXPECT_EQ (equipment["A9"]["t"].toString(), "str");
    EXPECT_TRUE ((bool) equipment["A7"]["bold"]);
    EXPECT_EQ (cables["A8"]["t"].toString(), "int");
    EXPECT_EQ ((int) cables["A8"]["v"], 7);
    EXPECT_EQ (cables["E8"]["v"].toString(), excelStage);
    EXPECT_EQ (cables["A5"]["v"].toString(), "Cable List");
    EXPECT_EQ (elements["B2"]["v"].toString(), "P&Q");
    EXPECT_EQ (elements["B1"]["v"].toString(), "N/A");
    EXPECT_EQ (elements["B3"]["v"].toString(), excelUmlaut);
    EXPECT_EQ (elements["A8"]["v"].toString(), excelStage);
    EXPECT_EQ (elements["O7"]["v"].toString(), "Support Increment");

    const auto csvOf = [&] (const juce::File& book, const char* sheet)
    { return report[book.getFullPathName().toRawUTF8()]["csv"][sheet].toString(); };
    const auto equipmentCsv = csvOf (bom, "Equipment List");
    EXPECT_TRUE (equipmentCsv.contains ("Company :," + excelUmlaut)) << equipmentCsv;
    EXPECT_TRUE (equipmentCsv.contains ("1,Amp 1," + excelUmlaut + ",PA-4,,In 1,1")) << equipmentCsv;
    const auto cableCsv = csvOf (bom, "Cable List");
    EXPECT_TRUE (cableCsv.contains ("7,CAT5,12,10 m,\"" + excelStage.replace ("\"", "\"\"") + "\"")) << cableCsv;
    const auto controlCsv = csvOf (control, "Control Elements");
    EXPECT_TRUE (controlCsv.contains ("Project: ,P&Q")) << controlCsv;
    EXPECT_TRUE (controlCsv.contains ("Read and Write,10,-80,1000,0,Yes,No")) << controlCsv;
}
