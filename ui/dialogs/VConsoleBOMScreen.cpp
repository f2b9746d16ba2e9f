/*
 * Shows a project's bill of material as a table and exports it to an Excel workbook. The rows are
 * filled from a project or handed over ready-made, and each change ends in vrowsChanged, which
 * brings the table and the export button up to date. Neighbouring rows with the same itemNumber
 * form one item, whose device details appear only on its first row. Painting takes its texts from
 * VgetCellText, while the export walks the rows itself and groups them by the same rule.
 */
#include "ui/dialogs/VConsoleBOMScreen.h"

#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "export/excel/VMSExcelBOMDocWriter.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour bomGrey (0xff808080);
const juce::Colour bomSelectedRow (0xffadd8e6);
const juce::Colour bomOddRow (0xffeeeeee);

// Describes one table column: the ID by which VgetCellText knows it, the number of its heading's
// caption text and its starting width in pixels.
struct BOMColumn
{
    int id;
    int caption;
    int width;
};

// The order here is only the starting order, since the user can drag the headers; the code
// therefore goes by column ID and not by position. The widths add up to 1150 pixels.
const BOMColumn bomColumns[] = {
    { VConsoleBOMScreen::itemsColumn, 506, 40 },
    { VConsoleBOMScreen::deviceNameColumn, 131, 180 },
    { VConsoleBOMScreen::manufacturerColumn, 111, 120 },
    { VConsoleBOMScreen::modelColumn, 152, 150 },
    { VConsoleBOMScreen::optionsColumn, 831, 150 },
    { VConsoleBOMScreen::inputConnectionColumn, 555, 120 },
    { VConsoleBOMScreen::cableNumberColumn, 556, 50 },
    { VConsoleBOMScreen::wireTypeColumn, 557, 80 },
    { VConsoleBOMScreen::cableIDColumn, 147, 80 },
    { VConsoleBOMScreen::lengthColumn, 558, 80 },
    { VConsoleBOMScreen::descriptionColumn, 559, 100 },
};

// The narrowest a user can drag a column; the items column already starts at this width. The -1
// passed beside it in addColumn sets no upper limit.
constexpr int bomMinimumColumnWidth = 40;
constexpr int bomExportCaption = 565;
constexpr int bomMessageChooseFile = 186;
constexpr int bomMessageSaved = 187;
constexpr int bomMessageSaveFailed = 188;

/** One blank where a text is empty: the workbook keeps a cell for it. */
juce::String bomBlankIfEmpty (const juce::String& text)
{
    return text.isEmpty() ? juce::String (" ") : text;
}
} // namespace

VConsoleBOMScreen::VConsoleBOMScreen()
{
    exportButton.setButtonText (VUtility::VgetCaptionText (bomExportCaption));
    exportButton.addListener (this);
    exportButton.setEnabled (false);
    addAndMakeVisible (exportButton);

    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, bomGrey);
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    for (const auto& column : bomColumns)
        table.getHeader().addColumn (VUtility::VgetCaptionText (column.caption), column.id, column.width,
                                     bomMinimumColumnWidth, -1, flags);
    addAndMakeVisible (table);

    setSize (screenWidth, screenHeight);
}

VConsoleBOMScreen::~VConsoleBOMScreen()
{
    exportButton.removeListener (this);
    // The table holds a plain pointer to this object as its model and is destroyed after this body
    // has run, so the pointer is cleared first.
    table.setModel (nullptr);
}

//==============================================================================
void VConsoleBOMScreen::VsetProject (VProjectContainer* newProject)
{
    // Kept but not owned: VexportToExcel later reads the name, company and author from it, so the
    // project must stay alive until VclearBOM or another VsetProject replaces the pointer.
    project = newProject;
    rows.clear();
    if (project != nullptr)
        project->VfillProjectBOMList (rows);
    vrowsChanged();
}

void VConsoleBOMScreen::VsetRows (juce::OwnedArray<VBOMData>& newRows)
{
    // Clearing before the swap deletes the old rows here and hands the caller back an empty array.
    // The project pointer is not touched, and without a project the export does nothing.
    rows.clear();
    rows.swapWith (newRows);
    vrowsChanged();
}

void VConsoleBOMScreen::VclearBOM()
{
    project = nullptr;
    rows.clear();
    vrowsChanged();
}

void VConsoleBOMScreen::vrowsChanged()
{
    exportButton.setEnabled (! rows.isEmpty());
    table.updateContent();
    // A new list may have the same number of rows but other texts, so the visible cells are
    // redrawn too.
    table.repaint();
}

const VBOMData* VConsoleBOMScreen::vpreviousRow (int row) const
{
    return row > 0 ? rows[row - 1] : nullptr;
}

// Compares a row with its direct neighbour only, so the rows of one item must be adjacent. For
// item numbers 1, 1, 2 just the second row is a continuation.
bool VConsoleBOMScreen::vcontinuesItem (int row) const
{
    auto* current = rows[row];
    auto* previous = vpreviousRow (row);
    return current != nullptr && previous != nullptr && previous->itemNumber == current->itemNumber;
}

juce::String VConsoleBOMScreen::VgetCellText (int row, int columnID) const
{
    // OwnedArray gives null for an index out of range, so the check below covers a bad row number
    // as well as an empty entry.
    auto* data = rows[row];
    if (data == nullptr)
        return {};
    const bool firstOfItem = ! vcontinuesItem (row);
    // A cable number of 0 or less means that the row has no cable, and its cable columns stay
    // blank.
    const bool hasCable = data->cableNumber > 0;

    switch (columnID)
    {
        case itemsColumn:           return firstOfItem ? juce::String (data->itemNumber) : juce::String();
        case deviceNameColumn:      return firstOfItem ? data->deviceName : juce::String();
        case manufacturerColumn:    return firstOfItem ? data->manufacturer : juce::String();
        case modelColumn:           return firstOfItem ? data->model : juce::String();
        case optionsColumn:         return firstOfItem ? data->options : juce::String();
        case inputConnectionColumn: return data->inputConnection;
        case cableNumberColumn:
        {
            auto* previous = vpreviousRow (row);
            // Only the number of the row above counts, not its item: cable numbers 5, 5, 6 show as
            // 5, blank, 6. The other cable columns are still filled in on the repeated row.
            const bool repeated = previous != nullptr && previous->cableNumber == data->cableNumber;
            return hasCable && ! repeated ? juce::String (data->cableNumber) : juce::String();
        }
        case wireTypeColumn:        return hasCable ? data->wireType : juce::String();
        case cableIDColumn:         return hasCable ? data->cableID : juce::String();
        case lengthColumn:          return hasCable ? data->length : juce::String();
        case descriptionColumn:     return hasCable ? data->description : juce::String();
        default:                    return {};
    }
}

//==============================================================================
void VConsoleBOMScreen::VexportToExcel()
{
    if (project == nullptr)
        return;
    // The writer's functions are static and work in sequence: prepare, add the rows, then
    // generate. If preparing fails, the export ends without a message.
    if (! VMSExcelBOMDocWriter::VprepareBOMTempDocument (project->VgetName(), project->VgetCompanyName(),
                                                         project->VgetAuthor()))
        return;

    const juce::String blank (" ");
    const VBOMData* previous = nullptr;
    for (auto* data : rows)
    {
        if (data == nullptr)
        {
            // An empty entry breaks the group, so the next row prints its device details in full
            // even when the item number is the same; vcontinuesItem treats it likewise.
            previous = nullptr;
            continue;
        }
        const bool continuation = previous != nullptr && previous->itemNumber == data->itemNumber;
        const bool hasCable = data->cableNumber > 0;
        // Each entry gives one equipment row and, with a cable, a cable row after it. Cable number
        // 7 appears as "Cable 7" in the first and as 7 in the second, and is written even if the
        // row above has the same number.
        VMSExcelBOMDocWriter::VaddEquipmentRow (continuation ? blank : juce::String (data->itemNumber),
                                                continuation ? blank : bomBlankIfEmpty (data->deviceName),
                                                continuation ? blank : bomBlankIfEmpty (data->manufacturer),
                                                continuation ? blank : bomBlankIfEmpty (data->model),
                                                continuation ? blank : bomBlankIfEmpty (data->options),
                                                data->inputConnection,
                                                hasCable ? "Cable " + juce::String (data->cableNumber) : blank);
        if (hasCable)
            VMSExcelBOMDocWriter::VaddCableRow (data->cableNumber, bomBlankIfEmpty (data->wireType),
                                                bomBlankIfEmpty (data->cableID), bomBlankIfEmpty (data->length),
                                                bomBlankIfEmpty (data->description));
        previous = data;
    }

    auto& settings = VSystemSettings::get();
    juce::File chosen;
    // Cancelling here ends the export without a message; the rows have been handed to the writer,
    // but no file has been generated.
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (bomMessageChooseFile), settings.lastUsedFolder,
                                             "*.xlsx", true, chosen))
        return;

    const auto path = chosen.getFullPathName();
    // The folder is remembered before the workbook is written, so the next file prompt starts
    // there even if saving fails.
    if (path.isNotEmpty())
        settings.lastUsedFolder = chosen.getParentDirectory();
    // An empty path never reaches the writer, as the first test fails, and is reported as a failed
    // save.
    if (path.isNotEmpty() && VMSExcelBOMDocWriter::VgenerateBOMExcelFile (path))
        VshowInformationMessageBox (VUtility::VgetMessageText (bomMessageSaved) + path);
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (bomMessageSaveFailed));
}

//==============================================================================
int VConsoleBOMScreen::getNumRows()
{
    return rows.size();
}

void VConsoleBOMScreen::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (bomSelectedRow);
    else if ((row % 2) != 0)
        g.fillAll (bomOddRow);
}

void VConsoleBOMScreen::paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool)
{
    if (rows[row] == nullptr)
    {
        VUtility::VlogMessage (1, "VConsoleBOMScreen::paintCell: Invalid row number");
        return;
    }
    // The test relies on the column IDs running without gaps from itemsColumn up to numColumns,
    // which is itself accepted as an ID.
    if (columnID < itemsColumn || columnID > numColumns)
    {
        VUtility::VlogMessage (1, "VConsoleBOMScreen::paintCell: Invalid Column ID");
        return;
    }

    g.setColour (bomGrey);
    // Only the bottom and right edges are drawn, so adjoining cells share one grid line.
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
    g.drawLine ((float) width, 0.0f, (float) width, (float) height);
    g.setColour (juce::Colours::black);
    const bool number = columnID == itemsColumn || columnID == cableNumberColumn;
    g.drawText (VgetCellText (row, columnID), 2, 0, width - 4, height,
                number ? juce::Justification::centred : juce::Justification::topLeft, true);
}

//==============================================================================
void VConsoleBOMScreen::paint (juce::Graphics&)
{
}

void VConsoleBOMScreen::resized()
{
    exportButton.setBounds (getWidth() - 110, 10, 100, 30);
    // The button ends at y = 40 and the table starts at 50; taking 60 off the height leaves a
    // margin of 10 at the bottom.
    table.setBounds (10, 50, getWidth() - 20, getHeight() - 60);
}

void VConsoleBOMScreen::buttonClicked (juce::Button* button)
{
    if (button == &exportButton)
        VexportToExcel();
}
