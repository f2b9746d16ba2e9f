// The bill-of-material dialog over the project of `VExportDialogsTest`: its table,
// the workbook it writes and how outside readers see that workbook.
#include "ui/dialogs/VExportDialogsTestSupport.h"
#include "support/VTestFiles.h"

#include "export/excel/VExcelTestSupport.h"
#include "support/VLogCapture.h"
#include "ui/dialogs/VConsoleBOMDialog.h"
#include "ui/dialogs/VConsoleBOMScreen.h"
#include "ui/widgets/VInputBoxTestSupport.h"
#include "ui/widgets/VScrollWindow.h"

using BOMColumn = VConsoleBOMScreen::ColumnID;

// Each test opens the dialog through its static entry point, drives the screen that comes back,
// and reads results either from the table's cell texts or from the workbook unpacked from disk.
// The project, the scripted launcher and prompts, the result catcher and the folder helpers are
// inherited from the base fixture.
class VConsoleBOMDialogTest : public VExportDialogsTest
{
protected:
    /** Opens the dialog for the project as the menu command does. */
    VConsoleBOMScreen& open()
    {
        // The instance is fetched only after the command has run, so the command itself sets the
        // dialog up. A later open refills the same screen, and tests go on using the reference
        // they got from the first one.
        VConsoleBOMDialog::VopenForProject (project.get());
        return VConsoleBOMDialog::VgetInstance()->VgetScreen();
    }

    /** The row's eleven cells as the table shows them, joined by "|". */
    static juce::String rowText (const VConsoleBOMScreen& screen, int row)
    {
        // An empty cell is still added as an empty text, so a row joins to ten bars whatever it
        // holds. A row whose first five cells are blank therefore starts with "|||||". The loop
        // needs the column ids to be consecutive from the first to the last.
        juce::StringArray cells;
        for (int column = BOMColumn::itemsColumn; column <= BOMColumn::descriptionColumn; ++column)
            cells.add (screen.VgetCellText (row, column));
        return cells.joinIntoString ("|");
    }

    // One text per row, so a single comparison covers the whole table and a failure prints all of
    // it.
    static juce::StringArray tableText (const VConsoleBOMScreen& screen)
    {
        juce::StringArray rows;
        for (int row = 0; row < screen.VgetRows().size(); ++row)
            rows.add (rowText (screen, row));
        return rows;
    }

    /** Exports through the button into `target`, answering the information box. */
    void exportTo (VConsoleBOMScreen& screen, const juce::File& target)
    {
        // Both answers are queued before the click, because the click sets off the chooser and
        // then the box that use them up. A test that expects no box should not come through here,
        // or its alert answer would stay queued for a later prompt.
        prompts.service.VqueueFileAnswer (target);
        prompts.service.VqueueAlertAnswer (0);
        VInputBoxTest::click (screen.VgetExportButton());
    }

    // Makes a row on the heap that the caller must own; the tests put it straight into an
    // OwnedArray. Options, cable length and description keep their defaults, so those cells show
    // empty unless a test sets them.
    static VBOMData* row (int item, const juce::String& device, const juce::String& input, int cable,
                          const juce::String& wire = {})
    {
        auto* data = new VBOMData();
        data->itemNumber = item;
        data->deviceName = device;
        data->manufacturer = "Acme";
        data->model = "PA-3";
        data->inputConnection = input;
        data->cableNumber = cable;
        data->wireType = wire;
        // The cable ID depends on the wire type and not on the cable number: cable 8 with wire
        // "CAT5" also shows ID 7, and a row without a wire type has no ID at all.
        data->cableID = wire.isEmpty() ? juce::String() : "7";
        return data;
    }
};

namespace
{
/** The first row of the table whose device name cell shows `name`. */
int bomFirstRowOf (const VConsoleBOMScreen& screen, const juce::String& name)
{
    // The search goes by the shown text, not by the row data. Since a device's name is blank on
    // its second and later rows, a match is the row where its block starts. The result is -1 when
    // no row matches, so callers check it before using it as an offset.
    for (int row = 0; row < screen.VgetRows().size(); ++row)
        if (screen.VgetCellText (row, BOMColumn::deviceNameColumn) == name)
            return row;
    return -1;
}

// Builds a sheet reference from a column letter and a row counted from 1: 'B' and 9 give "B9". One
// letter is enough for the seven columns used here.
juce::String bomCellRef (char column, int row)
{
    return juce::String::charToString ((juce::juce_wchar) column) + juce::String (row);
}
} // namespace

TEST_F (VConsoleBOMDialogTest, TheCommandShowsOneRowPerInputWithTheDeviceOnItsFirstRowOnly)
{
    auto& screen = open();
    // This stops the test when nothing was launched, because back() on an empty list is undefined.
    ASSERT_EQ (launcher.launcher.VgetOpenDialogs().size(), 1u);
    auto* launch = launcher.launcher.VgetOpenDialogs().back();
    EXPECT_EQ (launch->title, "Project Bill Of Material");
    // The same ID comes back as the first half of the result pair when the dialog ends, as in { 9,
    // 1 } after Ok.
    EXPECT_EQ (launch->dialogID, 9);
    EXPECT_TRUE (launch->resizable);
    EXPECT_FALSE (launch->escapeKeyCloses);
    // The launched content is the registry's own instance, so what the tests do to that instance
    // happens in the open dialog.
    EXPECT_EQ (launch->content, VConsoleBOMDialog::VgetInstance());

    EXPECT_TRUE (screen.VgetExportButton().isEnabled());
    // The count the list box asks for must agree with the rows held, or the table would ask for
    // rows that do not exist or leave some out.
    EXPECT_EQ (screen.getNumRows(), screen.VgetRows().size());
    const int first = bomFirstRowOf (screen, "Amp A");
    // Without this stop a missing device would pass row -1 on to the cell lookup below.
    ASSERT_GE (first, 0);
    // The table text is cut from Amp A's first line to the end, with that line kept. The earlier
    // devices' rows are left out of the comparison, while any row after Mixer would make it fail.
    // Amp A's three inputs give three lines, and only the first carries item 3, the name, the
    // maker and the model.
    EXPECT_EQ (tableText (screen).joinIntoString ("\n").fromFirstOccurrenceOf (rowText (screen, first), true, false),
               juce::StringArray ({ "3|Amp A|Acme|PA-3||Input 1(Audio)|1|CAT5|101|10 m|",
                                    "|||||Input 2(Audio)|2|CAT5|102|11 m|",
                                    "|||||Input 3(Audio)|3|CAT5|103|12 m|",
                                    "4|Amp B|Acme|PA-3||Input 1(Audio)|4|CAT5|104|13 m|Stage & left",
                                    "|||||Input 2(Audio)|5|CAT5|105|14 m|",
                                    "|||||Input 3(Audio)|6|CAT5|106|15 m|",
                                    "5|Mixer|Acme|MX-6||None|||||" })
                   .joinIntoString ("\n"));
    EXPECT_EQ (screen.VgetCellText (0, BOMColumn::deviceNameColumn), "Alpha");
    EXPECT_EQ (screen.VgetCellText (0, BOMColumn::itemsColumn), "1");

    // The eleven columns with their headings, all movable and resizable, none sortable.
    auto& header = screen.VgetTable().getHeader();
    // The argument makes the header count visible columns only, so a hidden column would fail here
    // too.
    ASSERT_EQ (header.getNumColumns (true), 11);
    // Headings and widths are parallel to the column ids, which start at 1, hence the index id -
    // 1: column 7 is "Cable #" with width 50.
    const char* headings[] = { "Items", "Device Name", "Manufacturer", "Model/Part", "Device Options", "Input Connections",
                               "Cable #", "Wire Type", "Cable ID", "Cable Length", "Description" };
    // The widths add up to 1150, more than the 860 pixels the table gets in the default layout, so
    // they also show that the columns are not squeezed to fit.
    const int widths[] = { 40, 180, 120, 150, 150, 120, 50, 80, 80, 80, 100 };
    for (int id = 1; id <= 11; ++id)
    {
        EXPECT_EQ (header.getColumnName (id), headings[id - 1]) << id;
        EXPECT_EQ (header.getColumnWidth (id), widths[id - 1]) << id;
    }

    // A renamed device shows under its new name the next time the dialog opens.
    ampB->VsetName ("Amp West");
    // The second open must replace the old rows and not add to them; that is why the old name has
    // to be gone as well.
    open();
    EXPECT_GE (bomFirstRowOf (screen, "Amp West"), 0);
    EXPECT_EQ (bomFirstRowOf (screen, "Amp B"), -1);
}

TEST_F (VConsoleBOMDialogTest, CellsFollowTheirSuppressionRules)
{
    // The project's own rows are replaced below by hand-made ones, which reach combinations of
    // item, input and cable that the project does not have.
    auto& screen = open();
    juce::OwnedArray<VBOMData> rows;
    rows.add (row (1, "Desk", "Input 1", 7, "XLR"));
    rows.add (row (1, "Desk", "Input 2", 7, "XLR"));      // the same cable again
    rows.add (row (1, "Desk", "Input 3", 0, "XLR"));      // no cable
    rows.add (row (2, "Rack", "Input 1", -1, "XLR"));     // no cable either
    rows.add (row (2, "Rack", "", 8, "CAT5"));            // an empty input connection
    rows.add (row (3, "Rack", "Input 1", 8, "CAT5"));     // same cable, another item
    rows[0]->options = "2 x AIN8";
    // The screen takes the row objects out of the array. The array has to end up empty because an
    // OwnedArray deletes what it still holds, and the same rows would otherwise be deleted twice.
    screen.VsetRows (rows);
    EXPECT_TRUE (rows.isEmpty()) << "taken over";

    // A row with the item number of the row above hides its device cells. A cable number equal to
    // the one above is hidden too, even under another item: the last row is item 3 but repeats
    // cable 8, so its number is blank while wire type and ID stay. Cables 0 and -1 blank the
    // number, the wire type and the ID together.
    EXPECT_EQ (tableText (screen), juce::StringArray ({ "1|Desk|Acme|PA-3|2 x AIN8|Input 1|7|XLR|7||",
                                                        "|||||Input 2||XLR|7||",
                                                        "|||||Input 3|||||",
                                                        "2|Rack|Acme|PA-3||Input 1|||||",
                                                        "||||||8|CAT5|7||",
                                                        "3|Rack|Acme|PA-3||Input 1||CAT5|7||" }));
    // Column 12 is one past the last column and row 6 is one past the last of the six rows. Both
    // must give an empty text and not read beyond the data.
    EXPECT_EQ (screen.VgetCellText (0, 12), "");
    EXPECT_EQ (screen.VgetCellText (6, BOMColumn::itemsColumn), "");

    // Cells outside the rows or columns log and draw nothing.
    VLogCapture log;
    // Painting needs a Graphics to draw into, so a small off-screen image the size of one cell
    // serves. Its pixels are not compared; only the log is.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    screen.paintCell (g, 6, BOMColumn::itemsColumn, 100, 20, false);
    screen.paintCell (g, 0, 12, 100, 20, false);
    // A valid cell painted last shows that normal painting logs nothing: the log holds just the
    // two errors from the calls before.
    screen.paintCell (g, 0, BOMColumn::deviceNameColumn, 100, 20, false);
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VConsoleBOMScreen::paintCell: Invalid row number",
                                                  "VConsoleBOMScreen::paintCell: Invalid Column ID" }));
}

TEST_F (VConsoleBOMDialogTest, ABareNameIsWrittenAsAWorkbookFile)
{
    auto& screen = open();
    const auto folder = freshFolder ("Bare");
    // The chooser's answer has no extension. The export must add it, leave no file under the bare
    // name, and report the name it really wrote.
    exportTo (screen, folder.getChildFile ("bom"));
    const auto written = folder.getChildFile ("bom.xlsx");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("bom").exists());
    EXPECT_EQ (alertTexts(), juce::StringArray (message (187) + written.getFullPathName()));
}

TEST_F (VConsoleBOMDialogTest, ExportWritesAnEquipmentRowPerRowAndACableRowPerCable)
{
    // The ampersand is deliberate test data: XML needs it escaped, and it must read back as the
    // plain character in B1.
    project->VsetCompanyName ("Acme & Sons");
    project->VsetAuthor ("Kim");
    auto& screen = open();
    const auto target = freshFolder ("Out").getChildFile ("bom.xlsx");
    exportTo (screen, target);

    ASSERT_EQ (alertTexts(), juce::StringArray (message (187) + target.getFullPathName()));
    // The wording is pinned once here, so the other checks can compare through the text number
    // alone.
    EXPECT_EQ (message (187), "Successfully saved BOM to file:\n\n");
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    const auto& request = prompts.service.fileRequests[0];
    EXPECT_EQ (request.title, "Please select the file to save the BOM");
    EXPECT_EQ (request.patterns, "*.xlsx");
    EXPECT_TRUE (request.forSaving);
    EXPECT_EQ (request.startLocation, configRoot());
    // A successful save moves the last used folder to the target's folder, whereas the chooser
    // itself had started at the configuration root.
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, target.getParentDirectory());

    using namespace VExcelTestSupport;
    // Text cells in the workbook hold an index into the shared strings, so the string table is
    // read along with the sheets and shownText needs both.
    const auto folder = unpackWorkbook (target);
    const auto strings = sharedStrings (folder);
    const auto equipment = sheetCells (folder, "xl/worksheets/sheet1.xml");
    const auto cables = sheetCells (folder, "xl/worksheets/sheet2.xml");
    EXPECT_EQ (shownText (equipment, strings, "B1"), "Acme & Sons");
    EXPECT_EQ (shownText (equipment, strings, "B2"), "Hall");
    EXPECT_EQ (shownText (equipment, strings, "B3"), "Kim");

    // One equipment row per table row, from row 8; Amp A's rows follow the two DSP devices'.
    const int rowCount = screen.VgetRows().size();
    // Sheet rows count from 1 and the data begins at row 8, so table row i, counted from 0, is
    // sheet row 8 + i.
    const int ampA = 8 + bomFirstRowOf (screen, "Amp A");
    // Seven rows stand above the data, so the last used row is 7 plus the row count; ten table
    // rows would give "A1:G17".
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:G" + juce::String (7 + rowCount));
    // Unlike the table, the sheet writes a single blank where a cell has nothing to show, and puts
    // "Cable " before the number. Mixer has no cable, so its last cell is a blank too.
    const juce::StringArray expected[] = {
        { "3", "Amp A", "Acme", "PA-3", " ", "Input 1(Audio)", "Cable 1" },
        { " ", " ", " ", " ", " ", "Input 2(Audio)", "Cable 2" },
        { " ", " ", " ", " ", " ", "Input 3(Audio)", "Cable 3" },
        { "4", "Amp B", "Acme", "PA-3", " ", "Input 1(Audio)", "Cable 4" },
        { " ", " ", " ", " ", " ", "Input 2(Audio)", "Cable 5" },
        { " ", " ", " ", " ", " ", "Input 3(Audio)", "Cable 6" },
        { "5", "Mixer", "Acme", "MX-6", " ", "None", " " },
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
        {
            const auto ref = bomCellRef ((char) ('A' + c), ampA + r);
            // Blanks and item numbers must also be shared strings, so the type is checked for
            // every one of the 49 cells.
            EXPECT_EQ (equipment.at (ref).type, "s") << ref;
            EXPECT_EQ (shownText (equipment, strings, ref), expected[r][c]) << ref;
        }
    // Amp A, Amp B and Mixer take seven rows from ampA on, so ampA + 7 is the row after Mixer. It
    // has to equal the first row after all the data.
    EXPECT_EQ (ampA + 7, 8 + rowCount) << "Mixer's row is the last";

    // Six cable rows, numbered as numbers; Mixer adds none.
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet2.xml"), "A1:E13");
    for (int n = 1; n <= 6; ++n)
    {
        const int r = 7 + n;
        // A cell without a type attribute is a number in the spreadsheet format, so an empty type
        // is what tells a real number from text.
        EXPECT_TRUE (cables.at (bomCellRef ('A', r)).type.isEmpty()) << r;
        EXPECT_EQ (cables.at (bomCellRef ('A', r)).value, juce::String (n)) << r;
        EXPECT_EQ (shownText (cables, strings, bomCellRef ('B', r)), "CAT5") << r;
        // The cable data runs with n: cable 4 stands in row 11 with ID 104 and length 13 m. It is
        // also the one with a description; the others get a blank there.
        EXPECT_EQ (shownText (cables, strings, bomCellRef ('C', r)), juce::String (100 + n)) << r;
        EXPECT_EQ (shownText (cables, strings, bomCellRef ('D', r)), juce::String (9 + n) + " m") << r;
        EXPECT_EQ (shownText (cables, strings, bomCellRef ('E', r)), n == 4 ? "Stage & left" : " ") << r;
    }
}

TEST_F (VConsoleBOMDialogTest, RowsOfOneCableEachGiveACableRowAndAnEmptyInputStaysEmpty)
{
    auto& screen = open();
    juce::OwnedArray<VBOMData> rows;
    // Two inputs share cable 7, the third row has no cable, wire type or input text, and the
    // fourth has no device name and a negative cable number.
    rows.add (row (1, "Desk", "Input 1", 7, "XLR"));
    rows.add (row (1, "Desk", "Input 2", 7, "XLR"));
    rows.add (row (2, "Rack", "", 0));
    rows.add (row (3, "", "Input 1", -1));
    screen.VsetRows (rows);
    const auto target = freshFolder ("Out").getChildFile ("rows.xlsx");
    exportTo (screen, target);
    ASSERT_EQ (alertTexts(), juce::StringArray (message (187) + target.getFullPathName()));

    using namespace VExcelTestSupport;
    const auto folder = unpackWorkbook (target);
    const auto strings = sharedStrings (folder);
    const auto equipment = sheetCells (folder, "xl/worksheets/sheet1.xml");
    const auto cables = sheetCells (folder, "xl/worksheets/sheet2.xml");
    // Two cable rows after row 7 end at row 9. The rows with cables 0 and -1 add none, but the
    // repeated cable 7 is not merged into one.
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet2.xml"), "A1:E9");
    EXPECT_EQ (cables.at ("A8").value, "7");
    EXPECT_EQ (cables.at ("A9").value, "7");
    // The table blanks a repeated cable number; the equipment sheet writes it again.
    EXPECT_EQ (shownText (equipment, strings, "G9"), "Cable 7");
    EXPECT_EQ (shownText (equipment, strings, "F10"), "") << "the empty input connection is an empty text";
    // The cell exists and is typed as text although its text is empty, which separates it from a
    // cell that was never written.
    EXPECT_EQ (equipment.at ("F10").type, "s");
    EXPECT_EQ (shownText (equipment, strings, "G10"), " ");
    EXPECT_EQ (shownText (equipment, strings, "B11"), " ") << "an empty device name is one blank";
    EXPECT_EQ (shownText (equipment, strings, "A11"), "3");
}

TEST_F (VConsoleBOMDialogTest, TheWorkbookPassesTheAuditAndOutsideReadersSeeItsCells)
{
    const auto python = VfindPythonWith ("openpyxl");
    // A missing tool fails the test instead of skipping it, so the audit cannot silently drop out.
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with openpyxl (Debian python3-openpyxl) is needed for this test";
    ASSERT_TRUE (juce::File ("/usr/bin/soffice").existsAsFile()) << "LibreOffice (Debian libreoffice-calc-nogui) is needed for this test";

    project->VsetCompanyName ("Acme & Sons");
    auto& screen = open();
    const auto target = freshFolder ("Out").getChildFile ("bom.xlsx");
    exportTo (screen, target);
    ASSERT_EQ (alertTexts().size(), 1);

    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/excel/audit_xlsx.py");
    const auto scratch = freshFolder ("audit");
    // Only standard output is captured, since it is parsed as JSON below and error text mixed into
    // it would break the parsing.
    ASSERT_TRUE (audit.start (juce::StringArray { python, script.getFullPathName(), scratch.getFullPathName(),
                                                  target.getFullPathName() },
                              juce::ChildProcess::wantStdOut));
    // The output is read to its end before waiting for the exit. The other way round, a child with
    // a long report could block on a full pipe and never finish.
    const auto output = audit.readAllProcessOutput();
    ASSERT_TRUE (audit.waitForProcessToFinish (950000));
    ASSERT_EQ (audit.getExitCode(), 0u) << output;
    // The report is keyed by the workbook's full path, exactly as it was passed to the script.
    const auto report = juce::JSON::parse (output)[target.getFullPathName().toRawUTF8()];
    ASSERT_TRUE (report.isObject()) << output;
    EXPECT_EQ (report["problems"].size(), 0) << juce::JSON::toString (report["problems"]);

    const auto cellsOf = [&] (const char* sheet)
    {
        // The cells are keyed by their reference. Looking up a missing key in the map adds a void
        // value, and the check that A14 is absent relies on that.
        std::map<juce::String, juce::var> cells;
        // A sheet missing from the report gives no array and so an empty map; the checks below
        // then fail on void values and nothing dereferences a null pointer.
        if (auto* list = report["sheets"][sheet].getArray())
            for (const auto& cell : *list)
                cells[cell["r"].toString()] = cell;
        return cells;
    };
    auto equipment = cellsOf ("Equipment List");
    auto cables = cellsOf ("Cable List");
    const int last = 7 + screen.VgetRows().size();
    EXPECT_EQ (equipment["B1"]["v"].toString(), "Acme & Sons");
    EXPECT_EQ (equipment["B" + juce::String (last)]["v"].toString(), "Mixer");
    EXPECT_EQ (equipment["G" + juce::String (last - 1)]["v"].toString(), "Cable 6");
    EXPECT_EQ (equipment["A" + juce::String (last)]["t"].toString(), "str") << "item numbers are text";
    for (int n = 1; n <= 6; ++n)
    {
        // The reader has to see the cable numbers as integers, while the item numbers on the other
        // sheet are text.
        EXPECT_EQ (cables["A" + juce::String (7 + n)]["t"].toString(), "int") << n;
        EXPECT_EQ ((int) cables["A" + juce::String (7 + n)]["v"], n);
    }
    EXPECT_TRUE (cables["A14"].isVoid()) << "no cable row for the mixer";

    const auto equipmentCsv = report["csv"]["Equipment List"].toString();
    // In the CSV a blank cell is one space between commas, so the blanks are part of the searched
    // text.
    EXPECT_TRUE (equipmentCsv.contains ("4,Amp B,Acme,PA-3, ,Input 1(Audio),Cable 4")) << equipmentCsv;
    EXPECT_TRUE (equipmentCsv.contains (" , , , , ,Input 3(Audio),Cable 6")) << equipmentCsv;
    EXPECT_TRUE (equipmentCsv.contains ("5,Mixer,Acme,MX-6, ,None, ")) << equipmentCsv;
    const auto cableCsv = report["csv"]["Cable List"].toString();
    EXPECT_TRUE (cableCsv.contains ("4,CAT5,104,13 m,Stage & left")) << cableCsv;
    EXPECT_TRUE (cableCsv.contains ("6,CAT5,106,15 m, ")) << cableCsv;
}

TEST_F (VConsoleBOMDialogTest, NoRowsNoExportACancelWritesNothingAndAFailedWriteSaysSo)
{
    auto& screen = open();
    const auto out = freshFolder ("Out");

    // A cancelled chooser: nothing written, nothing shown.
    prompts.service.VqueueFileAnswer (juce::File());
    // The button is clicked directly, since no information box follows a cancelled chooser and
    // exportTo would queue an answer for one.
    VInputBoxTest::click (screen.VgetExportButton());
    EXPECT_TRUE (alertTexts().isEmpty());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A folder where no file can be made (a file stands in its place).
    const auto blocker = out.getChildFile ("blocker");
    // With a regular file in the place of the parent folder the target cannot be created by any
    // user, whereas a read-only folder would not stop root.
    ASSERT_TRUE (VTestFiles::VwriteText (blocker, "a file, not a folder"));
    exportTo (screen, blocker.getChildFile ("bom.xlsx"));
    EXPECT_EQ (alertTexts(), juce::StringArray ("Error saving BOM to excel file. Please retry."));

    // A project without devices: no rows, no export.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    // The unique_ptr stays the owner; this is only a typed view of the object, null if the factory
    // made another type.
    auto* empty = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (empty, nullptr);
    VConsoleBOMDialog::VopenForProject (empty);
    EXPECT_EQ (screen.getNumRows(), 0);
    EXPECT_FALSE (screen.VgetExportButton().isEnabled());
    VInputBoxTest::click (screen.VgetExportButton());
    // The two requests are the cancelled one and the failed write.
    EXPECT_EQ (prompts.service.fileRequests.size(), 2u) << "a disabled button asks nothing";
    // The dialog's instance outlives the local project, so the screen is cleared while that
    // project still exists.
    VConsoleBOMDialog::VgetInstance()->VgetScreen().VclearBOM();

    // Without a project the command opens nothing.
    const auto launches = launcher.launcher.launches.size();
    VConsoleBOMDialog::VopenForProject (nullptr);
    // The count is compared with the one taken just before, because the earlier opens have already
    // been recorded.
    EXPECT_EQ (launcher.launcher.launches.size(), launches);
}

TEST_F (VConsoleBOMDialogTest, OkClosesWithOneAndTheLayoutFollowsTheWindow)
{
    auto& screen = open();
    auto* dialog = VConsoleBOMDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 900);
    EXPECT_EQ (dialog->getHeight(), 580);
    EXPECT_EQ (screen.getBounds(), juce::Rectangle<int> (0, 0, 880, 530));
    // The button keeps 10 pixels from the right edge: 880 - 10 - 100 gives x 770. The table below
    // it ends at the same edge.
    EXPECT_EQ (screen.VgetExportButton().getBounds(), juce::Rectangle<int> (770, 10, 100, 30));
    EXPECT_EQ (screen.VgetTable().getBounds(), juce::Rectangle<int> (10, 50, 860, 470));
    // The button is centred over the 896 pixels of the scroll window: (896 - 70) / 2 is 413.
    EXPECT_EQ (dialog->VgetOkButton().getBounds(), juce::Rectangle<int> (413, 541, 70, 30));
    EXPECT_EQ (dialog->VgetScrollWindow().getBounds(), juce::Rectangle<int> (0, 0, 896, 526));

    dialog->setSize (1000, 700);
    // After a resize the screen's width is the window's less 24, here 976, and the export button
    // moves to 976 - 110 = 866. The height stays 530 however tall the window is.
    EXPECT_EQ (screen.getWidth(), 976);
    EXPECT_EQ (screen.getHeight(), 530);
    EXPECT_EQ (screen.VgetExportButton().getX(), 866);

    VInputBoxTest::click (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 9, 1 } }));

    // Shut-down empties the rows before the screen goes.
    VdeleteAllDialogs();
    // This query does not create an instance, as VgetInstance would. The dialog pointer and the
    // screen reference above are dangling from here on.
    EXPECT_EQ (VConsoleBOMDialog::VgetExistingInstance(), nullptr);
}
