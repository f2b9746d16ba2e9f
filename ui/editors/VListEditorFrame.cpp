/*
 * Lays out and runs the part that list tables share, while the derived table supplies the rows. A
 * sort click switches the order and calls VreloadList, which has the rows loaded, fits the bounds
 * to their number, updates the table and then tells the listeners the new height. The cell helpers
 * reuse or replace the components the table offers, and the two check functions judge a new name
 * or a button click before the derived table acts on it.
 */
#include "ui/editors/VListEditorFrame.h"

#include "core/VTextUtil.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/widgets/VBaseTableComponent.h"

namespace
{
const juce::Colour listFrameGrey (0xff808080);
const juce::Colour listFrameLightGrey (0xffd3d3d3);
const juce::Colour listFrameSelectedRow (0xffadd8e6);
const juce::Colour listFrameOddRow (0xffeeeeee);
const juce::Colour listFrameBackground (0xffeaeaea);

constexpr int listFrameMessageEmptyName = 90;
constexpr int listFrameMessageInvalidCharacter = 154;
constexpr int listFrameDeleteCaption = 89;
constexpr int listFrameSortByNameCaption = 709;
} // namespace

VListTableFrame::VListTableFrame (const Shape& tableShape, const Column* columns, std::size_t count)
    : shape (tableShape)
{
    informationLabel.setText (VUtility::VgetMessageText (shape.helpMessage), juce::dontSendNotification);
    informationLabel.setJustificationType (juce::Justification::centredLeft);
    informationLabel.setColour (juce::Label::backgroundColourId, listFrameBackground);
    informationLabel.setBounds (0, 0, shape.width, shape.labelHeight);
    addAndMakeVisible (informationLabel);

    sortByNameButton.setButtonText (VUtility::VgetCaptionText (listFrameSortByNameCaption));
    sortByOtherButton.setButtonText (VUtility::VgetCaptionText (shape.otherSortCaption));
    sortByNameButton.setBounds (0, 60, 100, 20);
    sortByOtherButton.setBounds (100, 60, 100, 20);
    sortByNameButton.addListener (this);
    sortByOtherButton.addListener (this);
    addAndMakeVisible (sortByNameButton);
    addAndMakeVisible (sortByOtherButton);
    vcolourSortButtons();

    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, listFrameGrey);
    table.setRowHeight (rowHeight);
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = table.getHeader();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& column = columns[i];
        header.addColumn (column.caption != 0 ? VUtility::VgetCaptionText (column.caption) : juce::String (column.text),
                          column.id, column.width, column.minimumWidth, column.maximumWidth, flags);
    }
    addAndMakeVisible (table);
    // The derived table is not constructed yet, so getNumRows cannot reach an override there; the
    // real size comes with the first vrefill or VreloadList.
    vapplyBounds();
}

VListTableFrame::~VListTableFrame()
{
    sortByNameButton.removeListener (this);
    sortByOtherButton.removeListener (this);
    // The table is a member and outlives this body, so it must let go of its model, this object,
    // before that is gone.
    table.setModel (nullptr);
}

juce::Colour VListTableFrame::VgetBackgroundColour()
{
    return listFrameBackground;
}

void VListTableFrame::vapplyBounds()
{
    const int n = getNumRows();
    // The table starts at 80, below label and buttons, and gets 30 more than its rows need;
    // together that is headerSpace. Ten rows give a frame of 330 and a table of 250 that ends
    // exactly at the frame's bottom.
    setBounds (0, 0, shape.width, rowHeight * n + headerSpace);
    table.setBounds (0, 80, shape.width, rowHeight * n + 30);
}

void VListTableFrame::vcolourSortButtons()
{
    // The button of the order in force is the darker one.
    sortByNameButton.setColour (juce::TextButton::buttonColourId, sortByName ? listFrameGrey : listFrameLightGrey);
    sortByOtherButton.setColour (juce::TextButton::buttonColourId, sortByName ? listFrameLightGrey : listFrameGrey);
}

bool VListTableFrame::vrowIsValid (int row)
{
    return vhasList() && juce::isPositiveAndBelow (row, getNumRows());
}

void VListTableFrame::vrefill()
{
    // The rows come first, since the bounds and the table's update both depend on the new row
    // count.
    vloadRows();
    vapplyBounds();
    table.updateContent();
}

void VListTableFrame::VreloadList()
{
    vrefill();
    repaint();
    const int height = rowHeight * getNumRows() + headerSpace;
    // Runs over a copy of the list, so a listener may remove itself while it is being told.
    for (auto* listener : juce::Array<VEditorListResizedListener*> (listResizedListeners))
        listener->VlistResized (shape.width, height);
}

void VListTableFrame::VaddListResizedListener (VEditorListResizedListener* listener)
{
    if (listener != nullptr)
        listResizedListeners.addIfNotAlreadyThere (listener);
}

void VListTableFrame::VremoveListResizedListener (VEditorListResizedListener* listener)
{
    listResizedListeners.removeAllInstancesOf (listener);
}

void VListTableFrame::buttonClicked (juce::Button* button)
{
    if (button != &sortByNameButton && button != &sortByOtherButton)
        return;
    // Set before the two calls below, which both depend on it. A click on the order already in
    // force still reloads the list.
    sortByName = button == &sortByNameButton;
    vcolourSortButtons();
    VreloadList();
}

void VListTableFrame::vlogError (const char* method, const char* text) const
{
    VUtility::VlogMessageString (1, juce::String (shape.logName) + "::" + method + ": " + text);
}

//==============================================================================
void VListTableFrame::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    // Even rows that are not selected get no fill here and show what lies behind them.
    if (selected)
        g.fillAll (listFrameSelectedRow);
    else if (row % 2 == 1)
        g.fillAll (listFrameOddRow);
}

void VListTableFrame::vpaintGridLines (juce::Graphics& g, int width, int height)
{
    g.setColour (listFrameGrey);
    // Half a pixel inward puts a line of thickness 1 exactly on the last pixel row: at height 22
    // it is centred on 21.5 and covers 21 to 22.
    g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f);
    g.drawLine ((float) width - 0.5f, 0.0f, (float) width - 0.5f, (float) height);
}

void VListTableFrame::vpaintCellText (juce::Graphics& g, int, int column, int width, int height, const juce::String& text)
{
    g.setColour (juce::Colours::black);
    g.drawText (text, 2, 0, width - 4, height,
                column == itemsColumnID ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

juce::Component* VListTableFrame::vnameCell (int row, int column, juce::Component* existing, const juce::String& name)
{
    auto* cell = dynamic_cast<VTextEditorTableComponent*> (existing);
    // The table hands over ownership of the component it offers, so one that is not returned has
    // to be deleted; a null one may be deleted too.
    if (cell == nullptr || cell->VgetRow() != row)
    {
        delete existing;
        cell = new VTextEditorTableComponent (row, column, this);
    }
    // Set on a reused cell as well, because after a sort or a rename the same row number can show
    // another name.
    cell->VsetText (name);
    return cell;
}

juce::Component* VListTableFrame::vdeleteCell (int row, int column, juce::Component* existing)
{
    // A cell reports its own row: one recycled for another row is made anew.
    if (auto* cell = dynamic_cast<VButtonTableComponent*> (existing); cell != nullptr && cell->VgetRow() == row)
        return cell;
    // Reached for a null component, one of another type, or a button made for another row.
    delete existing;
    return new VButtonTableComponent (row, column, this, VUtility::VgetCaptionText (listFrameDeleteCaption), 0);
}

juce::Component* VListTableFrame::vnoCellForRow (juce::Component* existing)
{
    vlogError ("refreshComponentForCell", "Invalid row number");
    // The table keeps whatever is returned as the cell's component, so after the delete only null
    // may go back.
    delete existing;
    return nullptr;
}

//==============================================================================
VListTableFrame::NameCheck VListTableFrame::vcheckNewName (const juce::String& text, const juce::String& current) const
{
    // Tested before the comparison, so an empty text is refused even when the current name is
    // empty.
    if (text.isEmpty())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (listFrameMessageEmptyName));
        return NameCheck::refused;
    }
    // Comes before the character test: leaving a name as it was raises no warning, even if that
    // name would fail the test.
    if (text == current)
        return NameCheck::unchanged;
    juce::String found;
    // False means the name holds characters that are not allowed; they are returned in found and
    // appended to the warning.
    if (! VUtility::VfindInvalidNameCharacters (text, found))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (listFrameMessageInvalidCharacter) + found);
        return NameCheck::refused;
    }
    return NameCheck::changed;
}

VListTableFrame::DeleteClick VListTableFrame::vdeleteClick (int row, int column, int buttonID)
{
    // The row is checked against the present list, since a click may carry a row number that no
    // longer exists after the list shrank.
    if (column != shape.deleteColumn || ! vrowIsValid (row))
        return DeleteClick::refused;
    // Only button ID 0 asks for the removal; the caller carries it out.
    return buttonID != 0 ? DeleteClick::otherButton : DeleteClick::deleteRow;
}
