// The project-wide table of third-party control configurations over the project of
// `V3rdPartyControlTest`: its rows, renaming and deleting from the table, the
// workbook export, and the model behind it.
#include "ui/protocols/V3rdPartyControlTestSupport.h"
#include "support/VTestFiles.h"

#include "core/VSystemSettings.h"
#include "export/excel/VExcelTestSupport.h"
#include "support/VLogCapture.h"
#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"
#include "ui/protocols/VConsole3rdPartyControlConfigScreen.h"
#include "ui/protocols/VConsole3rdPartyControlManagerDialog.h"
#include "ui/protocols/VConsole3rdPartyControlManagerScreen.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VInputBoxTestSupport.h"

using Column = VConsole3rdPartyControlManagerScreen::ColumnID;

// Opens the manager on the fixture's project and checks it from two sides: through the calls the
// table makes on its screen (cell texts, renames, button clicks) and through what they leave in
// the modules' configurations. The helpers use the screen's own cell callbacks, so name checks and
// prompts run as they do in use. Prompts are answered from a queue, so an answer has to be queued
// before the action that asks.
class V3rdPartyControlManagerTest : public V3rdPartyControlTest
{
protected:
    /** Opens the manager for the project as the menu command does. */
    VConsole3rdPartyControlManagerScreen& open()
    {
        // The dialog is one shared instance, so its screen is fetched from that instance once the
        // project is set. Configurations a test wants listed are made before this call.
        VConsole3rdPartyControlManagerDialog::VopenForProject (project.get());
        return VConsole3rdPartyControlManagerDialog::VgetInstance()->VgetScreen();
    }

    /** Alpha: two gain channels of "Main" and a send of "Mix"; Beta: the module-wide
        mute and the meter of its "Main". */
    void configureAll()
    {
        // The right channel goes in before the left and the mute before the meter, so a table that
        // merely kept the order of entry would fail the sorting test: channel 1 is configured
        // ahead of channel 0.
        configure (*alpha, *alphaMain, key (3, 1, 0, gainParameter), "AlphaRight");
        configure (*alpha, *alphaMain, key (3, 0, 0, gainParameter), "AlphaLeft");
        configure (*alpha, *alphaMix, key (3, 0, 1, sendParameter), "AlphaSend");
        configure (*beta, *betaMain, key (3, noChannel, 0, muteParameter), "BetaMute");
        configure (*beta, *betaMain, key (1, 0, 0, meterParameter), "BetaMeter");
    }

    /** The row's cells from "Device" to "Parameter", joined by "|". */
    static juce::String rowText (const VConsole3rdPartyControlManagerScreen& screen, int row)
    {
        juce::StringArray cells;
        // Steps through the column IDs as numbers, so the columns from "Device" to "Parameter"
        // must stay consecutive. A blank cell still contributes its separator: "|2||2|N/A|Gain"
        // has an empty device and an empty module.
        for (int column = Column::deviceColumn; column <= Column::parameterColumn; ++column)
            cells.add (screen.VgetCellText (row, column));
        return cells.joinIntoString ("|");
    }

    static juce::StringArray tableText (const VConsole3rdPartyControlManagerScreen& screen)
    {
        juce::StringArray rows;
        // Each row becomes seven fields, the six of rowText() and the name, so one comparison of
        // string arrays covers order, numbering, blanks and names together.
        for (int row = 0; row < screen.VgetRows().size(); ++row)
            rows.add (rowText (screen, row) + "|" + screen.VgetCellText (row, Column::nameColumn));
        return rows;
    }

    /** Commits a text in the row's name cell as the cell does; true when kept. */
    static bool rename (VConsole3rdPartyControlManagerScreen& screen, int row, const juce::String& text)
    {
        auto edited = text;
        // The return value is the screen's verdict: false means the text was refused and the
        // stored name stays. A refusal also raises an alert, for which the caller must have queued
        // an answer.
        return screen.VcellTextChanged (row, Column::nameColumn, edited);
    }
};

TEST_F (V3rdPartyControlManagerTest, AProjectWithoutConfigurationsShowsTheHintAndNoExport)
{
    auto& screen = open();
    // The fake launcher keeps the launch options of the dialogs still open; the last entry is the
    // manager just opened.
    auto* launch = launcher.launcher.VgetOpenDialogs().back();
    EXPECT_EQ (launch->title, "Device 3rd Party Control Manager");
    EXPECT_EQ (launch->dialogID, VConsole3rdPartyControlManagerDialog::dialogID);
    EXPECT_TRUE (launch->resizable);
    EXPECT_FALSE (launch->escapeKeyCloses);

    EXPECT_EQ (screen.getNumRows(), 0);
    EXPECT_EQ (screen.VgetHintText(), message (184));
    EXPECT_FALSE (screen.VgetExportButton().isEnabled());

    // "Ok" closes with 1.
    VInputBoxTest::click (VConsole3rdPartyControlManagerDialog::VgetInstance()->VgetOkButton());
    // Results are recorded as pairs of dialog ID and return value, so this also shows that exactly
    // one dialog has closed so far.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 8, 1 } }));

    // Without a project the command opens nothing.
    VConsole3rdPartyControlManagerDialog::VopenForProject (nullptr);
    // The count is still the one launch from open() above, so the call with a null project added
    // none.
    EXPECT_EQ (launcher.launcher.launches.size(), 1u);
}

TEST_F (V3rdPartyControlManagerTest, RowsListEveryDeviceSortedWithRepeatsLeftBlank)
{
    configureAll();
    auto& screen = open();

    // The hint differs from the one for an empty project (183 here, 184 there), and the export
    // button follows the same condition.
    EXPECT_EQ (screen.VgetHintText(), message (183));
    EXPECT_TRUE (screen.VgetExportButton().isEnabled());
    // Sorted by device, module, channel, aux, parameter; the numbers run on over the
    // devices in the order the entries were met; an input channel above 254 and a
    // module without the aux byte show "N/A".
    EXPECT_EQ (tableText (screen), juce::StringArray ({ "Alpha|1|Main|1|N/A|Gain|AlphaLeft",
                                                        "|2||2|N/A|Gain|AlphaRight",
                                                        "|3|Mix|1|2|Send|AlphaSend",
                                                        "Beta|4|Main|1|N/A|Meter|BetaMeter",
                                                        "|5||N/A|N/A|Mute|BetaMute" }));

    // Covers the columns that rowText() leaves out. The last two entries lie outside the table:
    // row 5 is one past the five rows and 17 is no column ID, and both must give an empty text.
    const struct
    {
        int row;
        Column column;
        const char* text;
    } cells[] = {
        { 0, Column::dataTypeColumn, "Number" },      { 2, Column::dataTypeColumn, "String" },
        { 4, Column::dataTypeColumn, "Boolean" },     { 3, Column::capabilityColumn, "Read Only" },
        { 4, Column::capabilityColumn, "Read and Write" }, { 4, Column::controlMaxColumn, "On" },
        { 4, Column::controlMinColumn, "Off" },       { 0, Column::rawMaxColumn, "120" },
        { 0, Column::rawMinColumn, "-800" },          { 4, Column::toggleColumn, "Yes" },
        { 0, Column::toggleColumn, "No" },            { 0, Column::incrementColumn, "Yes" },
        { 4, Column::incrementColumn, "No" },         { 0, Column::deleteColumn, "" },
        { 5, Column::deviceColumn, "" },              { 0, (Column) 17, "" },
    };
    for (const auto& c : cells)
        EXPECT_EQ (screen.VgetCellText (c.row, c.column), c.text) << c.row << "/" << (int) c.column;

    // A device renamed since is listed under its new name.
    beta->VsetName ("Gamma");
    // The project is handed over again before looking, so this checks a fresh listing and makes no
    // demand on a table that is already open.
    screen.VsetProjectContainer (project.get());
    EXPECT_EQ (rowText (screen, 3), "Gamma|4|Main|1|N/A|Meter");

    // Columns 10 to 16 start hidden; the others show.
    auto& header = screen.VgetTable().getHeader();
    // The expected visibility is computed from the ID: those below the capability column, 10, are
    // shown, and 10 up to the increment column, 16, are hidden.
    for (int id = Column::deviceColumn; id <= Column::incrementColumn; ++id)
        EXPECT_EQ (header.isColumnVisible (id), id < Column::capabilityColumn) << id;
}

TEST_F (V3rdPartyControlManagerTest, CellsAreNameEditorsAndDeleteButtonsOfTheirRow)
{
    configureAll();
    auto& screen = open();

    // JUCE's table normally owns the component returned here. The test calls the model directly,
    // so it has to take ownership itself.
    std::unique_ptr<juce::Component> name (screen.refreshComponentForCell (1, Column::nameColumn, false, nullptr));
    auto* nameCell = dynamic_cast<VTextEditorTableComponent*> (name.get());
    ASSERT_NE (nameCell, nullptr);
    EXPECT_EQ (nameCell->VgetAcceptedText(), "AlphaRight");

    // A delete cell is kept for its own row and replaced for another one.
    auto* button = screen.refreshComponentForCell (1, Column::deleteColumn, false, nullptr);
    ASSERT_NE (dynamic_cast<VButtonTableComponent*> (button), nullptr);
    // Passing the existing component follows the JUCE contract: the model either returns it or
    // deletes it and returns another. The raw pointer is therefore not wrapped in a unique_ptr.
    EXPECT_EQ (screen.refreshComponentForCell (1, Column::deleteColumn, false, button), button);
    // This call hands the cell of row 1 over for row 3, which ends its life; only the new
    // component is owned from here on, and the old pointer must not be used again.
    std::unique_ptr<juce::Component> other (screen.refreshComponentForCell (3, Column::deleteColumn, false, button));
    auto* otherButton = dynamic_cast<VButtonTableComponent*> (other.get());
    ASSERT_NE (otherButton, nullptr);
    EXPECT_EQ (otherButton->VgetRow(), 3) << "a cell standing for row 1 must not delete row 3's configuration";

    // The capture has to exist before the invalid calls, since their only trace besides a null
    // result is the log message.
    VLogCapture log;
    // A plain text column needs no component of its own, so null is the regular answer here; in
    // the next line null stands for a row that does not exist.
    EXPECT_EQ (screen.refreshComponentForCell (1, Column::parameterColumn, false, nullptr), nullptr);
    EXPECT_EQ (screen.refreshComponentForCell (9, Column::nameColumn, false, nullptr), nullptr);
    // The image only provides a valid graphics context for calling paintCell() outside a real
    // repaint; its pixels are not looked at.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    screen.paintCell (g, 9, Column::deviceColumn, 100, 20, false);
    screen.paintCell (g, 0, 17, 100, 20, false);
    EXPECT_TRUE (log.contains ("VConsole3rdPartyControlManagerScreen::refreshComponentForCell: Invalid row number"));
    EXPECT_TRUE (log.contains ("VConsole3rdPartyControlManagerScreen::paintCell: Invalid row number"));
    EXPECT_TRUE (log.contains ("VConsole3rdPartyControlManagerScreen::paintCell: Invalid Column ID"));
}

TEST_F (V3rdPartyControlManagerTest, RenamingChecksTheNameAndTheDevice)
{
    configureAll();
    auto& screen = open();
    // Row 0 of the sorted table shows this key, so the renames by row below can be checked in the
    // module itself.
    const auto leftKey = key (3, 0, 0, gainParameter);

    // The cases run in order on the same row and build on each other: "AlphaLeft" stays stored
    // through the refusals until "BetaMute" is accepted. The length limit is tried from both
    // sides, the longer run of n's refused and the one of 32 kept.
    const struct
    {
        const char* text;
        const char* warning; // null: accepted
        const char* stored;
    } cases[] = {
        { "AlphaLeft", nullptr, "AlphaLeft" },                                       // the present name
        { "", "Component name cannot be empty. Please Retry.", "AlphaLeft" },
        { "a=b", "Name not valid. Cannot contain invalid char : =", "AlphaLeft" },
        { "a \"b\"", "Name not valid. Cannot contain invalid char : \" ", "AlphaLeft" },
        { "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "3rd party control string name can only be max 32 characters long. "
                                               "Please re-enter a shorter name.", "AlphaLeft" },
        { "AlphaSend", "Name already used. Please select a different name.", "AlphaLeft" }, // same device
        { "alphasend", "Name already used. Please select a different name.", "AlphaLeft" }, // letter case aside
        { "BetaMute", nullptr, "BetaMute" },                                          // another device's
        { "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", nullptr, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn" },
    };
    for (const auto& c : cases)
    {
        // Clearing the record makes alertTexts() hold this case's alerts alone, so an accepted
        // name can be required to raise none.
        prompts.service.prompts.clear();
        if (c.warning != nullptr)
            prompts.service.VqueueAlertAnswer (0);
        EXPECT_EQ (rename (screen, 0, c.text), c.warning == nullptr) << c.text;
        EXPECT_EQ (alertTexts(), c.warning != nullptr ? juce::StringArray (c.warning) : juce::StringArray()) << c.text;
        EXPECT_EQ (nameOf (*alphaMain, leftKey), c.stored) << c.text;
    }
    // A rename keeps the rows: the entry changed in place.
    EXPECT_EQ (screen.VgetCellText (0, Column::nameColumn), "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn");
    EXPECT_EQ (screen.VgetRows().size(), 5);

    // Through the cell: a refused text goes back to the name before it.
    std::unique_ptr<juce::Component> component (screen.refreshComponentForCell (2, Column::nameColumn, false, nullptr));
    // Row 2 is "AlphaSend", the name the editor must fall back to.
    auto* cell = dynamic_cast<VTextEditorTableComponent*> (component.get());
    ASSERT_NE (cell, nullptr);
    // With false as second argument JUCE sends no change message, so the text is committed by the
    // Return key below and not by setting it.
    cell->VgetEditor().setText ("bad name", false);
    prompts.service.VqueueAlertAnswer (0);
    VInputBoxTest::pressReturn (cell->VgetEditor());
    EXPECT_EQ (cell->VgetEditor().getText(), "AlphaSend");
}

TEST_F (V3rdPartyControlManagerTest, DeletingAsksThenRemovesTheRowAndFreesTheName)
{
    configureAll();
    auto& screen = open();
    // This control belongs to the configuration of row 0, "AlphaLeft". It is not deleted here and
    // later takes the name that deleting row 1 sets free.
    auto* control = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);

    // "No" keeps everything.
    prompts.service.VqueueAlertAnswer (1);
    // Answer 1 is "No" and 0 is "Yes", so the method returns false and row 1 stays.
    EXPECT_FALSE (screen.VcellButtonClicked (1, Column::deleteColumn, 0));
    ASSERT_EQ (alertTexts().size(), 1);
    EXPECT_EQ (alertTexts()[0], "Removing 3rd Party Control Config \"AlphaRight\".\n\n\nDo you want to proceed?");
    EXPECT_EQ (screen.VgetRows().size(), 5);

    // Only the "Delete" column with its value deletes.
    EXPECT_FALSE (screen.VcellButtonClicked (1, Column::nameColumn, 0));
    // A wrong column, a wrong button value and a row past the end are turned down before the
    // question is asked. No answer is queued for them, and the alert count stays at 1.
    EXPECT_FALSE (screen.VcellButtonClicked (1, Column::deleteColumn, 1));
    EXPECT_FALSE (screen.VcellButtonClicked (9, Column::deleteColumn, 0));
    EXPECT_EQ (alertTexts().size(), 1);

    // "Yes": the configuration is gone and the table shows the others at once.
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (screen.VcellButtonClicked (1, Column::deleteColumn, 0));
    EXPECT_FALSE (alphaMain->VhasThirdPartyConfig (key (3, 1, 0, gainParameter)));
    EXPECT_EQ (screen.getNumRows(), 4);
    // The numbers are given anew after a deletion: "AlphaSend" moves from 3 to 2. Its device stays
    // blank because "AlphaLeft" of the same device is still above it.
    EXPECT_EQ (tableText (screen)[1], "|2|Mix|1|2|Send|AlphaSend");
    EXPECT_TRUE (screen.VgetExportButton().isEnabled());

    // Its name is free on the device: another configuration there takes it.
    auto& configScreen = VConsole3rdPartyControlConfigDialog::VgetInstance()->VgetScreen();
    VConsole3rdPartyControlConfigDialog::VopenForControl (control);
    configScreen.VgetNameEditor().setText ("AlphaRight", false);
    VInputBoxTest::pressReturn (configScreen.VgetNameEditor());
    EXPECT_EQ (nameOf (*alphaMain, key (3, 0, 0, gainParameter)), "AlphaRight");
    // The two alerts are the "No" and the "Yes" question, so taking the freed name raised no
    // "already used" warning.
    EXPECT_EQ (alertTexts().size(), 2);
}

TEST_F (V3rdPartyControlManagerTest, ARenameInTheTableReachesTheControlAndTheProjectFile)
{
    configureAll();
    auto* control = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);
    auto& screen = open();
    // Renames through the table while the control is already bound, so the new name has to travel
    // by way of the shared configuration.
    ASSERT_TRUE (rename (screen, 0, "FrontLeft"));

    VConsole3rdPartyControlConfigDialog::VopenForControl (control);
    EXPECT_EQ (VConsole3rdPartyControlConfigDialog::VgetInstance()->VgetScreen().VgetNameEditor().getText(), "FrontLeft");

    juce::MemoryOutputStream saved;
    ASSERT_TRUE (project->VsaveXML (saved, 0, nullptr, nullptr));
    EXPECT_TRUE (saved.toString().contains ("N=\"FrontLeft\"")) << "the project file holds the new name";
    // The old name must be gone as well, which shows that the entry was renamed and not added a
    // second time.
    EXPECT_FALSE (saved.toString().contains ("N=\"AlphaLeft\""));
}

TEST_F (V3rdPartyControlManagerTest, ExportWritesOneRowOfFifteenTextsPerConfiguration)
{
    configureAll();
    project->VsetCompanyName ("Acme");
    project->VsetAuthor ("Kim");
    auto& screen = open();
    const auto target = configRoot().getChildFile ("Out").getChildFile ("controls.xlsx");
    // The folder is made first so that the export can create its file there; the failing case is
    // tested separately.
    ASSERT_TRUE (target.getParentDirectory().createDirectory());

    // The export asks twice, first for the file and then to confirm the result, so both answers
    // are queued before the click.
    prompts.service.VqueueFileAnswer (target);
    prompts.service.VqueueAlertAnswer (0);
    VInputBoxTest::click (screen.VgetExportButton());

    ASSERT_EQ (alertTexts().size(), 1);
    EXPECT_EQ (alertTexts()[0], "Successfully saved 3rd Party Control Configuration to file:\n\n" + target.getFullPathName());
    EXPECT_EQ (prompts.service.prompts[0].title, message (189));
    // The chosen file's folder is remembered in the system settings, not the file itself.
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, target.getParentDirectory());

    using namespace VExcelTestSupport;
    const auto folder = unpackWorkbook (target);
    const auto strings = sharedStrings (folder);
    const auto cells = sheetCells (folder, "xl/worksheets/sheet1.xml");
    EXPECT_EQ (shownText (cells, strings, "B2"), "Hall");
    EXPECT_EQ (shownText (cells, strings, "B1"), "Acme");
    // The export differs from the table in three ways: a repeated device or module is a single
    // space instead of blank, a missing aux is "0", and a missing input channel is its one-based
    // number, "256", instead of "N/A". An empty string here means that the text is not compared.
    const juce::StringArray expected[] = {
        { "Alpha", "1", "Main", "1", "0", "Gain", "AlphaLeft", "Number", "Read and Write", "", "", "120", "-800", "No", "Yes" },
        { " ", "2", " ", "2", "0", "Gain", "AlphaRight", "Number", "Read and Write", "", "", "120", "-800", "No", "Yes" },
        { " ", "3", "Mix", "1", "2", "Send", "AlphaSend", "String", "Read and Write", "", "", "", "", "No", "No" },
        { "Beta", "4", "Main", "1", "0", "Meter", "BetaMeter", "Number", "Read Only", "", "", "", "", "No", "No" },
        { " ", "5", " ", "256", "0", "Mute", "BetaMute", "Boolean", "Read and Write", "On", "Off", "1", "0", "Yes", "No" },
    };
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 15; ++column)
        {
            // Builds the cell reference from letter and row number. The data begins in row 8, so
            // row 0, column 0 is "A8" and row 4, column 14 is "O12".
            const auto ref = juce::String::charToString ((juce::juce_wchar) ('A' + column)) + juce::String (8 + row);
            // Asserted, because at() below throws for a cell that is absent.
            ASSERT_NE (cells.count (ref), 0u) << ref;
            // Type "s" is a shared string in the workbook format: numbers such as "-800" are
            // written as texts too.
            EXPECT_EQ (cells.at (ref).type, "s") << ref;
            if (expected[row][column].isNotEmpty())
                EXPECT_EQ (shownText (cells, strings, ref), expected[row][column]) << ref;
        }
    EXPECT_EQ (cells.count ("A13"), 0u) << "one row per configuration";
    // Fifteen columns end at O and five rows from row 8 end at 12, so the declared range must
    // match the cells just read.
    EXPECT_EQ (dimensionOf (folder, "xl/worksheets/sheet1.xml"), "A1:O12");
}

TEST_F (V3rdPartyControlManagerTest, ExportReportsAFailedWriteAndACancelShowsNothing)
{
    configureAll();
    auto& screen = open();

    // Cancelled chooser: nothing written, nothing shown.
    prompts.service.VqueueFileAnswer (juce::File());
    // An empty file is what the chooser gives on cancel. No alert answer is queued, since the
    // export has to return without a message.
    screen.VexportToExcel();
    EXPECT_TRUE (alertTexts().isEmpty());

    // A target where no file can be made.
    const auto blocker = configRoot().getChildFile ("blocker");
    // "blocker" is a plain file, so a path beneath it cannot be created on any platform, without
    // relying on access rights.
    ASSERT_TRUE (VTestFiles::VwriteText (blocker, "a file, not a folder"));
    prompts.service.VqueueFileAnswer (blocker.getChildFile ("controls.xlsx"));
    prompts.service.VqueueAlertAnswer (0);
    screen.VexportToExcel();
    EXPECT_EQ (alertTexts(), juce::StringArray (message (191)));
}
