/*
 * Shows a project's third-party control configurations as a table and turns edits in its cells
 * into changes on the project. The project fills a list of entry pointers; painting, cell
 * components and export look entries up there by row index, so that list must be current before
 * the table is refreshed. A rename keeps the list, while a deletion makes it stale and forces a
 * new collection. The cells report back through the text and button callbacks, which check the
 * input, ask the project and show a warning when it refuses.
 */
#include "ui/protocols/VConsole3rdPartyControlManagerScreen.h"

#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VTextUtil.h"
#include "export/excel/VMSExcel3rdPartyDocWriter.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/protocols/V3rdPartyControlTexts.h"
#include "ui/widgets/VBaseTableComponent.h"

#include <memory>

namespace
{
const juce::Colour managerGrey (0xff808080);
const juce::Colour managerSelectedRow (0xffadd8e6);
const juce::Colour managerOddRow (0xffeeeeee);
const juce::Colour managerDeletePink (0xffffc0cb);

constexpr int managerNotAvailableCaption = 551;

// One header column. Widths are in pixels, and a maximum of -1 leaves the column without an upper
// limit.
struct ManagerColumn
{
    int id;
    int caption;
    int width;
    int minimumWidth;
    int maximumWidth;
};

// The order here is the left-to-right order at first; the user may drag columns, so code must go
// by ID and not by position. The nine columns visible at first take 890 pixels, which fits the
// table's 900 at the default screen width. The delete column has equal minimum and maximum widths,
// so it cannot be resized.
const ManagerColumn managerColumns[] = {
    { VConsole3rdPartyControlManagerScreen::deviceColumn, 546, 180, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::itemsColumn, 506, 40, 20, -1 },
    { VConsole3rdPartyControlManagerScreen::moduleColumn, 547, 180, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::inputChannelColumn, 548, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::channelColumn, 549, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::parameterColumn, 550, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::nameColumn, 493, 210, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::deleteColumn, 89, 40, 40, 40 },
    { VConsole3rdPartyControlManagerScreen::dataTypeColumn, 494, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::capabilityColumn, 159, 100, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::controlMaxColumn, 474, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::controlMinColumn, 475, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::rawMaxColumn, 495, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::rawMinColumn, 496, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::toggleColumn, 497, 60, 40, -1 },
    { VConsole3rdPartyControlManagerScreen::incrementColumn, 498, 60, 40, -1 },
};

// These numbers go to VgetMessageText, while the numbers in the column table go to
// VgetCaptionText; the two sets are not interchangeable.
constexpr int managerMessageEmptyName = 90;
constexpr int managerMessageSetFailed = 152;
constexpr int managerMessageRemoveFailed = 153;
constexpr int managerMessageInvalidCharacter = 154;
constexpr int managerMessageNameInUse = 155;
constexpr int managerMessageHint = 183;
constexpr int managerMessageNoRows = 184;
constexpr int managerMessageRemoving = 185;
constexpr int managerMessageProceed = 36;
constexpr int managerMessageChooseFile = 189;
constexpr int managerMessageSaved = 190;
constexpr int managerMessageSaveFailed = 191;
constexpr int managerMessageNameTooLong = 280;

// The suffix is put directly behind the message text, as with the characters found in a refused
// name.
void managerWarn (int messageNumber, const juce::String& suffix = {})
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (messageNumber) + suffix);
}
} // namespace

VConsole3rdPartyControlManagerScreen::VConsole3rdPartyControlManagerScreen()
{
    exportButton.setButtonText (VUtility::VgetCaptionText (565));
    exportButton.addListener (this);
    exportButton.setEnabled (false);
    addAndMakeVisible (exportButton);

    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, managerGrey);

    // The sortable flag is left out: blanking a repeated device or module compares neighbouring
    // rows, so it depends on the order in which the project delivers them.
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = table.getHeader();
    for (const auto& column : managerColumns)
        header.addColumn (VUtility::VgetCaptionText (column.caption), column.id, column.width, column.minimumWidth,
                          column.maximumWidth, flags);
    // Added columns start out visible, so IDs 10 to 16 are hidden afterwards. The loop needs the
    // column IDs to stay consecutive, with the optional ones at the end.
    for (int id = firstHiddenColumn; id <= numColumns; ++id)
        header.setColumnVisible (id, false);

    addAndMakeVisible (table);
    // Comes last because setting the size calls resized(), which places the button and the table.
    setSize (screenWidth, screenHeight);
}

VConsole3rdPartyControlManagerScreen::~VConsole3rdPartyControlManagerScreen()
{
    exportButton.removeListener (this);
    project = nullptr;
    // Drops the pointers without deleting the entries, which belong to the modules' lists.
    rows.clear();
    // The table is a member and is destroyed after this body, so it is first detached from the
    // model, which is this object.
    table.setModel (nullptr);
}

//==============================================================================
void VConsole3rdPartyControlManagerScreen::VsetProjectContainer (VProjectContainer* newProject)
{
    project = newProject;
    vcollectRows();
    // Must follow the collection, since it reads the new row count.
    exportButton.setEnabled (! rows.isEmpty());
    // updateContent makes the table ask for the row count and cell components again. The table's
    // repaint covers rows whose text changed while the count did not, and the last repaint renews
    // the hint, which the screen draws itself.
    table.updateContent();
    table.repaint();
    repaint();
}

void VConsole3rdPartyControlManagerScreen::vcollectRows()
{
    // The entries belong to the modules' lists: never keep one across a change of
    // those lists, collect them again.
    rows.clearQuick();
    // Without a project the list simply stays empty, and the hint changes to the message for no
    // rows.
    if (project != nullptr)
        project->VcollectDSPModuleEntries (rows);
}

bool VConsole3rdPartyControlManagerScreen::vrepeatsDevice (int row) const
{
    // The range tests come first because both elements are dereferenced. Row 0 has no predecessor
    // and so never counts as a repeat.
    return row > 0 && row < rows.size() && rows[row - 1]->VgetDetails().deviceName == rows[row]->VgetDetails().deviceName;
}

bool VConsole3rdPartyControlManagerScreen::vrepeatsModule (int row) const
{
    // A module repeats only within the same device: if row 4 is the first of another device, its
    // module name is shown even when row 3 has the same one.
    return vrepeatsDevice (row) && rows[row - 1]->VgetDetails().moduleName == rows[row]->VgetDetails().moduleName;
}

juce::String VConsole3rdPartyControlManagerScreen::VgetCellText (int row, int columnID) const
{
    // juce::Array returns a null pointer for an index out of range, so the null test also covers a
    // bad row number.
    auto* entry = rows[row];
    if (entry == nullptr)
        return {};
    const auto& details = entry->VgetDetails();
    const auto notAvailable = [] { return VUtility::VgetCaptionText (managerNotAvailableCaption); };

    switch (columnID)
    {
        case deviceColumn:      return vrepeatsDevice (row) ? juce::String() : details.deviceName;
        case itemsColumn:       return juce::String (details.number);
        case moduleColumn:      return vrepeatsModule (row) ? juce::String() : details.moduleName;
        case inputChannelColumn:
            // Channels count from 0 and are shown from 1: channel 0 gives "1", 254 gives "255",
            // and 255 gives the not-available caption.
            return details.channel > highestInputChannel ? notAvailable() : juce::String (details.channel + 1);
        // A negative aux stands for no channel here; 0 is shown as "1".
        case channelColumn:     return details.aux < 0 ? notAvailable() : juce::String (details.aux + 1);
        case parameterColumn:   return details.parameterName;
        case nameColumn:        return entry->VgetName();
        case dataTypeColumn:    return V3rdPartyControlTexts::VdataTypeText (details.thirdPartyType);
        case capabilityColumn:  return V3rdPartyControlTexts::VcapabilityText (details.moduleType1);
        case controlMaxColumn:  return details.maximumText;
        case controlMinColumn:  return details.minimumText;
        case rawMaxColumn:      return juce::String (details.maximum);
        case rawMinColumn:      return juce::String (details.minimum);
        case toggleColumn:      return V3rdPartyControlTexts::VyesNoText (details.toggle);
        case incrementColumn:   return V3rdPartyControlTexts::VyesNoText (details.increment);
        default:                return {};
    }
}

VConsole3rdPartyControlManagerScreen::VExportRow VConsole3rdPartyControlManagerScreen::VgetExportRow (int row) const
{
    VExportRow cells;
    auto* entry = rows[row];
    if (entry == nullptr)
        return cells;
    const auto& details = entry->VgetDetails();
    const juce::String blank (" ");
    // The order fixes the workbook columns and does not follow the table's: the delete column has
    // no cell, and hidden or dragged columns make no difference. Channels are not replaced by the
    // not-available caption, so channel 255 becomes "256" and aux -1 becomes "0".
    cells = { vrepeatsDevice (row) ? blank : details.deviceName,
              juce::String (details.number),
              vrepeatsModule (row) ? blank : details.moduleName,
              juce::String (details.channel + 1),
              juce::String (details.aux + 1),
              details.parameterName.isEmpty() ? blank : details.parameterName,
              entry->VgetName(),
              V3rdPartyControlTexts::VdataTypeText (details.thirdPartyType),
              V3rdPartyControlTexts::VcapabilityText (details.moduleType1),
              details.maximumText,
              details.minimumText,
              juce::String (details.maximum),
              juce::String (details.minimum),
              V3rdPartyControlTexts::VyesNoText (details.toggle),
              V3rdPartyControlTexts::VyesNoText (details.increment) };
    return cells;
}

juce::String VConsole3rdPartyControlManagerScreen::VgetHintText() const
{
    return VUtility::VgetMessageText (rows.isEmpty() ? managerMessageNoRows : managerMessageHint);
}

//==============================================================================
bool VConsole3rdPartyControlManagerScreen::VcellTextChanged (int row, int column, juce::String& text)
{
    auto* entry = rows[row];
    // A commit that arrives while an earlier one is still showing its warning ends here, without a
    // second warning.
    if (column != nameColumn || entry == nullptr || committingName)
        return false;
    // An unchanged name is accepted before the checks, so leaving the cell without an edit neither
    // warns nor asks whether the entry's own name is free.
    if (text == entry->VgetName())
        return true;

    // Resets the flag on each way out below, including the early returns after a warning.
    const juce::ScopedValueSetter<bool> committing (committingName, true);
    juce::String found;
    if (text.isEmpty())
    {
        managerWarn (managerMessageEmptyName);
        return false;
    }
    // A false result means the text is refused; the characters put in found then complete the
    // warning.
    if (! VUtility::VfindInvalidNameCharacters (text, found))
    {
        managerWarn (managerMessageInvalidCharacter, found);
        return false;
    }
    // Counts characters, not bytes: 32 are accepted, 33 are refused.
    if (text.length() > maxNameLength)
    {
        managerWarn (managerMessageNameTooLong);
        return false;
    }

    const auto& details = entry->VgetDetails();
    // The question is put for the entry's own device. Without a project the name is refused with
    // the same warning.
    if (project == nullptr || ! project->VisThirdPartyControlNameFree ((int32_t) details.deviceValue, text))
    {
        managerWarn (managerMessageNameInUse);
        return false;
    }

    // The device renames the entry in place, so the rows stay valid.
    VDSP3rdPartyControlConfigEntry renamed (entry->VgetAddress(), text);
    // Filled by the call at most; the user sees message 152 whatever it holds.
    juce::String refusal;
    // Renaming goes through the add call, with an entry that has the old address and the new name.
    // That entry is a local object, so its pointer is good only during the call.
    if (! project->VaddThirdPartyControlConfig (&renamed, (int32_t) details.deviceValue,
                                                (int32_t) details.moduleComponentID, refusal))
    {
        managerWarn (managerMessageSetFailed);
        return false;
    }
    return true;
}

bool VConsole3rdPartyControlManagerScreen::VcellButtonClicked (int row, int column, int buttonID)
{
    auto* entry = rows[row];
    if (column != deleteColumn || buttonID != deleteButtonValue || entry == nullptr)
        return false;

    // Reads as the removal message, the name in quotes, a blank line and then the question whether
    // to proceed.
    const auto question = VUtility::VgetMessageText (managerMessageRemoving) + "\"" + entry->VgetName() + "\".\n\n"
                        + VUtility::VgetMessageText (managerMessageProceed);
    if (! VshowYesNoQuestionBox (question))
        return false;

    // The question may have let other work run: find the entry again by what it was.
    if (project == nullptr || rows[row] != entry)
        return false;
    const auto& details = entry->VgetDetails();
    // The key and both IDs are copied by value before the removal, because details refers into the
    // entry that the removal destroys.
    const auto key = entry->VgetConfigKey();
    const auto deviceValue = (int32_t) details.deviceValue;
    const auto moduleID = (int32_t) details.moduleComponentID;
    if (! project->VremoveThirdPartyControlConfig ((int64_t) key, deviceValue, moduleID))
    {
        managerWarn (managerMessageRemoveFailed);
        return false;
    }

    // The entry is gone: its row and every pointer collected with it are stale.
    vcollectRows();
    // The table must learn the smaller row count before it is drawn again; the screen's own
    // repaint renews the hint, which changes when the last row goes.
    table.updateContent();
    table.repaint();
    repaint();
    return true;
}

//==============================================================================
void VConsole3rdPartyControlManagerScreen::VexportToExcel()
{
    // Without a project the document is prepared with three empty texts.
    const juce::String projectName = project != nullptr ? project->VgetName() : juce::String();
    const juce::String company = project != nullptr ? project->VgetCompanyName() : juce::String();
    const juce::String author = project != nullptr ? project->VgetAuthor() : juce::String();
    // The document is prepared and filled before the user is asked for a path. A failure here ends
    // the export without a message.
    if (! VMSExcel3rdPartyDocWriter::Vprepare3rdPartyTempDocument (projectName, company, author))
        return;
    for (int row = 0; row < rows.size(); ++row)
        VMSExcel3rdPartyDocWriter::VaddControlRow (VgetExportRow (row));

    auto& settings = VSystemSettings::get();
    juce::File chosen;
    // Cancelling leaves quietly, with the remembered folder unchanged.
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (managerMessageChooseFile), settings.lastUsedFolder,
                                             "*.xlsx", true, chosen))
        return;

    const auto path = chosen.getFullPathName();
    // The folder is remembered before the workbook is written, so it is kept even when writing
    // fails.
    if (path.isNotEmpty())
        settings.lastUsedFolder = chosen.getParentDirectory();
    // An empty path skips the writing and ends in the failure message.
    if (path.isNotEmpty() && VMSExcel3rdPartyDocWriter::Vgenerate3rdPartyExcelFile (path))
        VshowInformationMessageBox (VUtility::VgetMessageText (managerMessageSaved) + path);
    else
        VshowInformationMessageBox (VUtility::VgetMessageText (managerMessageSaveFailed));
}

//==============================================================================
int VConsole3rdPartyControlManagerScreen::getNumRows()
{
    return rows.size();
}

void VConsole3rdPartyControlManagerScreen::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    // Selection wins over the striping. Even rows, counted from 0, are not filled and keep the
    // table's background.
    if (selected)
        g.fillAll (managerSelectedRow);
    else if ((row % 2) != 0)
        g.fillAll (managerOddRow);
}

void VConsole3rdPartyControlManagerScreen::paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool)
{
    if (rows[row] == nullptr)
    {
        VUtility::VlogMessage (1, "VConsole3rdPartyControlManagerScreen::paintCell: Invalid row number");
        return;
    }
    if (columnID < deviceColumn || columnID > numColumns)
    {
        VUtility::VlogMessage (1, "VConsole3rdPartyControlManagerScreen::paintCell: Invalid Column ID");
        return;
    }

    g.setColour (managerGrey);
    // The bottom and right edges of the cells together form the grid. They are drawn before the
    // return below, so the name and delete columns get them too.
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
    g.drawLine ((float) width, 0.0f, (float) width, (float) height);
    if (columnID == nameColumn || columnID == deleteColumn)
        return; // their cell components show them
    g.setColour (juce::Colours::black);
    // Leaves 2 pixels free on both sides, so a 60-pixel column has 56 for its text; longer text
    // ends in an ellipsis.
    g.drawText (VgetCellText (row, columnID), 2, 0, width - 4, height,
                columnID == itemsColumn ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

juce::Component* VConsole3rdPartyControlManagerScreen::refreshComponentForCell (int row, int columnID, bool,
                                                                                 juce::Component* existing)
{
    // Whatever is not handed back is deleted here (the table gives up its component).
    std::unique_ptr<juce::Component> previous (existing);
    if (row < 0 || row >= rows.size())
    {
        VUtility::VlogMessage (1, "VConsole3rdPartyControlManagerScreen::refreshComponentForCell: Invalid row number");
        return nullptr;
    }

    if (columnID == nameColumn)
    {
        // The editor is built anew at each refresh, so it carries the right row and the entry's
        // present name even after a deletion has moved the entries up.
        auto cell = std::make_unique<VTextEditorTableComponent> (row, columnID, this);
        cell->VsetText (rows[row]->VgetName());
        return cell.release();
    }
    if (columnID == deleteColumn)
    {
        // A reused cell must stand for this row: the table hands a row's component
        // to another row when it scrolls or shrinks.
        if (auto* reused = dynamic_cast<VButtonTableComponent*> (previous.get()); reused != nullptr && reused->VgetRow() == row)
            return previous.release();
        // The button value comes back in VcellButtonClicked, which ignores clicks with a different
        // one.
        auto cell = std::make_unique<VButtonTableComponent> (row, columnID, this, VUtility::VgetCaptionText (89),
                                                             deleteButtonValue);
        cell->VsetButtonColour (managerDeletePink);
        return cell.release();
    }
    // The other columns have no component; paintCell draws their text.
    return nullptr;
}

//==============================================================================
void VConsole3rdPartyControlManagerScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);
    // At the default width of 920 the hint runs from x 10 to 700, clear of the button that starts
    // at 810, and it ends at y 90, where the table begins.
    g.drawFittedText (VgetHintText(), 10, 10, getWidth() - 230, 80, juce::Justification::topLeft, 3);
}

void VConsole3rdPartyControlManagerScreen::resized()
{
    exportButton.setBounds (getWidth() - 110, 50, 100, 30);
    // Keeps a 10-pixel margin at the left, right and bottom: at 920 by 530 the table is 900 by
    // 430.
    table.setBounds (10, 90, getWidth() - 20, getHeight() - 100);
}

void VConsole3rdPartyControlManagerScreen::buttonClicked (juce::Button* button)
{
    if (button == &exportButton)
        VexportToExcel();
}
