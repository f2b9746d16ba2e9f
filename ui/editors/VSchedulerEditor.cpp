#include "ui/editors/VSchedulerEditor.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VDragableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VControlDefinition.h"
#include "project/VProjectContainer.h"
#include "project/VProjectScheduleContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <memory>

namespace
{
const juce::Colour scheduleGrey (0xff808080);
const juce::Colour scheduleLightGrey (0xffd3d3d3);
const juce::Colour scheduleSelectedRow (0xffadd8e6);
const juce::Colour scheduleOddRow (0xffeeeeee);
const juce::Colour scheduleBackground (0xffeaeaea);

constexpr int scheduleMessageEmptyName = 90;
constexpr int scheduleMessageInvalidCharacter = 154;
constexpr int scheduleMessageHelp = 276;
constexpr int scheduleMessageRemoving = 277;
constexpr int scheduleMessageProceed = 36;
constexpr int scheduleMessageNotFound = 278;
constexpr int scheduleDeleteCaption = 89;
constexpr int firstYear = 2015;
constexpr int lastYear = 2064;

struct ScheduleColumn
{
    int id;
    int caption;          // 0: the fixed text below
    const char* text;
    int width;
    int minimumWidth;
    int maximumWidth;
};

const ScheduleColumn scheduleColumns[] = {
    { VSchedulerTable::itemsColumn, 506, "", 40, 20, -1 },
    { VSchedulerTable::nameColumn, 708, "", 100, 50, -1 },
    { VSchedulerTable::presetIDColumn, 707, "", 40, 20, -1 },
    { VSchedulerTable::presetNameColumn, 304, "", 100, 40, -1 },
    { VSchedulerTable::yearColumn, 0, "Year", 60, 40, -1 },
    { VSchedulerTable::monthColumn, 0, "Month", 60, 40, -1 },
    { VSchedulerTable::dayColumn, 0, "Day", 60, 40, -1 },
    { VSchedulerTable::hourColumn, 0, "Hr", 60, 40, -1 },
    { VSchedulerTable::minuteColumn, 0, "Min", 60, 40, -1 },
    { VSchedulerTable::typeColumn, 154, "", 100, 40, -1 },
    { VSchedulerTable::endYearColumn, 0, "End Year", 60, 40, -1 },
    { VSchedulerTable::endMonthColumn, 0, "End Month", 60, 40, -1 },
    { VSchedulerTable::endDayColumn, 0, "End Day", 60, 40, -1 },
    { VSchedulerTable::endHourColumn, 0, "End Hr", 60, 40, -1 },
    { VSchedulerTable::endMinuteColumn, 0, "End Min", 60, 40, -1 },
    { VSchedulerTable::deleteColumn, scheduleDeleteCaption, "", 40, 40, 40 },
};

bool isStartColumn (int column) { return column >= VSchedulerTable::yearColumn && column <= VSchedulerTable::minuteColumn; }
bool isEndColumn (int column)   { return column >= VSchedulerTable::endYearColumn && column <= VSchedulerTable::endMinuteColumn; }
bool isComboColumn (int column) { return column >= VSchedulerTable::yearColumn && column <= VSchedulerTable::endMinuteColumn; }

/** The calendar field a date or time column edits: 0 year .. 4 minute. */
int calendarField (int column)
{
    return isStartColumn (column) ? column - VSchedulerTable::yearColumn : column - VSchedulerTable::endYearColumn;
}

void fillComboItems (VComboBoxTableComponent& cell, int column)
{
    juce::StringArray texts;
    juce::Array<int> ids;
    if (column == VSchedulerTable::typeColumn)
    {
        const char* names[] = { "One Time", "Daily", "Weekly", "Monthly", "Yearly" };
        for (int type = 0; type < 5; ++type)
        {
            texts.add (names[type]);
            ids.add (type + 1);
        }
    }
    else
    {
        switch (calendarField (column))
        {
            case 0:
                for (int year = firstYear; year <= lastYear; ++year) { texts.add (juce::String (year)); ids.add (year); }
                break;
            case 1:
                for (int month = 0; month < 12; ++month)
                {
                    texts.add (juce::Time::getMonthName (month, true));
                    ids.add (month + 1);
                }
                break;
            case 2:
                for (int day = 1; day <= 31; ++day) { texts.add (juce::String (day)); ids.add (day); }
                break;
            case 3:
                for (int hour = 0; hour < 24; ++hour) { texts.add (juce::String (hour).paddedLeft ('0', 2)); ids.add (hour + 1); }
                break;
            default:
                for (int minute = 0; minute < 60; ++minute) { texts.add (juce::String (minute).paddedLeft ('0', 2)); ids.add (minute + 1); }
                break;
        }
        texts.add ("N/A");
        ids.add (VSchedulerTable::notAvailableID);
    }
    cell.VsetItems (texts.begin(), ids.begin(), texts.size());
}

void paintGridLines (juce::Graphics& g, int width, int height)
{
    g.setColour (scheduleGrey);
    g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f);
    g.drawLine ((float) width - 0.5f, 0.0f, (float) width - 0.5f, (float) height);
}
} // namespace

//==============================================================================
VSchedulerTable::VSchedulerTable()
{
    informationLabel.setText (VUtility::VgetMessageText (scheduleMessageHelp), juce::dontSendNotification);
    informationLabel.setJustificationType (juce::Justification::centredLeft);
    informationLabel.setColour (juce::Label::backgroundColourId, scheduleBackground);
    informationLabel.setBounds (0, 0, screenWidth, 60);
    addAndMakeVisible (informationLabel);

    sortByNameButton.setButtonText (VUtility::VgetCaptionText (709));
    sortByDateButton.setButtonText (VUtility::VgetCaptionText (710));
    sortByNameButton.setBounds (0, 60, 100, 20);
    sortByDateButton.setBounds (100, 60, 100, 20);
    sortByNameButton.addListener (this);
    sortByDateButton.addListener (this);
    addAndMakeVisible (sortByNameButton);
    addAndMakeVisible (sortByDateButton);
    vcolourSortButtons();

    table.setModel (this);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, scheduleGrey);
    table.setRowHeight (rowHeight);
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                    | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = table.getHeader();
    for (const auto& column : scheduleColumns)
        header.addColumn (column.caption != 0 ? VUtility::VgetCaptionText (column.caption) : juce::String (column.text),
                          column.id, column.width, column.minimumWidth, column.maximumWidth, flags);
    addAndMakeVisible (table);
    vapplyBounds();
}

VSchedulerTable::~VSchedulerTable()
{
    sortByNameButton.removeListener (this);
    sortByDateButton.removeListener (this);
    table.setModel (nullptr);
}

void VSchedulerTable::vapplyBounds()
{
    const int n = rows.size();
    setBounds (0, 0, screenWidth, rowHeight * n + headerSpace);
    table.setBounds (0, 80, screenWidth, rowHeight * n + 30);
}

void VSchedulerTable::vcolourSortButtons()
{
    sortByNameButton.setColour (juce::TextButton::buttonColourId, sortByName ? scheduleGrey : scheduleLightGrey);
    sortByDateButton.setColour (juce::TextButton::buttonColourId, sortByName ? scheduleLightGrey : scheduleGrey);
}

bool VSchedulerTable::vrowIsValid (int row) const noexcept
{
    return scheduleContainer != nullptr && juce::isPositiveAndBelow (row, rows.size());
}

void VSchedulerTable::VsetScheduleContainer (VProjectContainer* newProject, VProjectScheduleContainer* container)
{
    project = newProject;
    scheduleContainer = container;
    rows.clearQuick();
    if (scheduleContainer != nullptr)
        scheduleContainer->VgetSortedScheduleComponents (rows, sortByName);
    vapplyBounds();
    table.updateContent();
}

void VSchedulerTable::VreloadList()
{
    rows.clearQuick();
    if (scheduleContainer != nullptr)
        scheduleContainer->VgetSortedScheduleComponents (rows, sortByName);
    vapplyBounds();
    table.updateContent();
    repaint();
    const int height = rowHeight * rows.size() + headerSpace;
    for (auto* listener : juce::Array<VEditorListResizedListener*> (listResizedListeners))
        listener->VlistResized (screenWidth, height);
}

void VSchedulerTable::VaddListResizedListener (VEditorListResizedListener* listener)
{
    if (listener != nullptr)
        listResizedListeners.addIfNotAlreadyThere (listener);
}

void VSchedulerTable::VremoveListResizedListener (VEditorListResizedListener* listener)
{
    listResizedListeners.removeAllInstancesOf (listener);
}

int VSchedulerTable::VgetComboID (const VProjectScheduleComponent& entry, int column)
{
    if (column == typeColumn)
        return entry.VgetType() + 1;
    if (isEndColumn (column) && entry.VgetType() == 0)
        return notAvailableID;
    const juce::Time time (isStartColumn (column) ? entry.VgetStartDateTime() : entry.VgetEndDate());
    switch (calendarField (column))
    {
        case 0:  return time.getYear();
        case 1:  return time.getMonth() + 1;
        case 2:  return time.getDayOfMonth();
        case 3:  return time.getHours() + 1;
        default: return time.getMinutes() + 1;
    }
}

void VSchedulerTable::VrefreshRowControls (int row, VProjectScheduleComponent* entry)
{
    if (entry == nullptr)
        return;
    const bool recurring = entry->VgetType() != 0;
    for (int column = yearColumn; column <= endMinuteColumn; ++column)
    {
        if (auto* cell = dynamic_cast<VComboBoxTableComponent*> (table.getCellComponent (column, row)))
        {
            cell->VsetSelectedID (VgetComboID (*entry, column));
            if (isEndColumn (column))
                cell->setEnabled (recurring);
        }
    }
    if (! sortByName)
        VreloadList();
    else
        table.repaintRow (row);
}

juce::String VSchedulerTable::VgetCellText (int row, int column) const
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};
    auto* entry = rows.getUnchecked (row);
    switch (column)
    {
        case itemsColumn:    return juce::String (row + 1);
        case presetIDColumn: return juce::String ((int) entry->VgetPresetID() + 1);
        case presetNameColumn:
        {
            auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
            return presets != nullptr ? presets->VgetPresetName (entry->VgetPresetID()) : juce::String();
        }
        default:             return {};
    }
}

//==============================================================================
void VSchedulerTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (scheduleSelectedRow);
    else if (row % 2 == 1)
        g.fillAll (scheduleOddRow);
}

void VSchedulerTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    paintGridLines (g, width, height);
    if (project == nullptr || project->VgetPresetContainer() == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
    {
        VUtility::VlogMessage (1, "VSchedulerTable::paintCell: Invalid row number");
        return;
    }
    if (column != itemsColumn && column != presetIDColumn && column != presetNameColumn)
    {
        if (! isComboColumn (column) && column != nameColumn && column != deleteColumn)
            VUtility::VlogMessage (1, "VSchedulerTable::paintCell: Invalid Column ID");
        return;
    }
    g.setColour (juce::Colours::black);
    g.drawText (VgetCellText (row, column), 2, 0, width - 4, height,
                column == itemsColumn ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

juce::Component* VSchedulerTable::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
    {
        VUtility::VlogMessage (1, "VSchedulerTable::refreshComponentForCell: Invalid row number");
        delete existing;
        return nullptr;
    }
    auto* entry = rows.getUnchecked (row);

    if (column == nameColumn)
    {
        auto* cell = dynamic_cast<VTextEditorTableComponent*> (existing);
        if (cell == nullptr || cell->VgetRow() != row)
        {
            delete existing;
            cell = new VTextEditorTableComponent (row, column, this);
        }
        cell->VsetText (entry->VgetName());
        return cell;
    }
    if (isComboColumn (column))
    {
        auto* cell = dynamic_cast<VComboBoxTableComponent*> (existing);
        if (cell == nullptr || cell->VgetColumn() != column || cell->VgetRow() != row)
        {
            delete existing;
            cell = new VComboBoxTableComponent (row, column, this);
            fillComboItems (*cell, column);
        }
        cell->VsetSelectedID (VgetComboID (*entry, column));
        if (isEndColumn (column))
            cell->setEnabled (entry->VgetType() != 0);
        return cell;
    }
    if (column == deleteColumn)
    {
        // A cell reports its own row: one recycled for another row is made anew.
        if (auto* cell = dynamic_cast<VButtonTableComponent*> (existing); cell != nullptr && cell->VgetRow() == row)
            return cell;
        delete existing;
        return new VButtonTableComponent (row, column, this, VUtility::VgetCaptionText (scheduleDeleteCaption), 0);
    }
    delete existing;
    return nullptr;
}

void VSchedulerTable::buttonClicked (juce::Button* button)
{
    if (button == &sortByNameButton)
        vsetSortByName (true);
    else if (button == &sortByDateButton)
        vsetSortByName (false);
}

void VSchedulerTable::vsetSortByName (bool byName)
{
    sortByName = byName;
    vcolourSortButtons();
    VreloadList();
}

//==============================================================================
bool VSchedulerTable::VcellTextChanged (int row, int column, juce::String& text)
{
    if (column != nameColumn || ! vrowIsValid (row))
        return false;
    auto* entry = rows.getUnchecked (row);
    if (text.isEmpty())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (scheduleMessageEmptyName));
        return false;
    }
    if (text == entry->VgetName())
        return true;
    juce::String found;
    if (! VUtility::VfindInvalidNameCharacters (text, found))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (scheduleMessageInvalidCharacter) + found);
        return false;
    }
    juce::String message;
    if (! scheduleContainer->VrenameScheduleComponent (entry, text, message))
    {
        VshowWarningOkCancelBox (message);
        return false;
    }
    if (sortByName)
        VreloadList();
    return true;
}

bool VSchedulerTable::VcellComboChanged (int row, int column, int itemID)
{
    if (! vrowIsValid (row) || itemID == notAvailableID)
        return false;
    auto* entry = rows.getUnchecked (row);

    if (column == typeColumn)
    {
        if (itemID < 1 || itemID > 5)
            return false;
        entry->VsetType (itemID - 1);
        entry->VsetModified (true);
    }
    else if (isComboColumn (column))
    {
        const bool start = isStartColumn (column);
        const juce::Time old (start ? entry->VgetStartDateTime() : entry->VgetEndDate());
        int fields[] = { old.getYear(), old.getMonth(), old.getDayOfMonth(), old.getHours(), old.getMinutes() };
        const int field = calendarField (column);
        fields[field] = field == 0 || field == 2 ? itemID : itemID - 1;
        // Local calendar fields; an impossible day rolls over into the next month.
        const juce::Time changed (fields[0], fields[1], fields[2], fields[3], fields[4], 0, 0, true);
        if (start)
            entry->VsetStartDateTime (changed.toMilliseconds());
        else
            entry->VsetEndDate (changed.toMilliseconds());
    }
    else
    {
        return false;
    }
    VrefreshRowControls (row, entry);
    return true;
}

bool VSchedulerTable::VcellButtonClicked (int row, int column, int buttonID)
{
    if (column != deleteColumn || ! vrowIsValid (row))
        return false;
    if (buttonID != 0)
        return true;
    auto* entry = rows.getUnchecked (row);
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (scheduleMessageRemoving) + juce::String (row + 1) + "\n\n"
                                 + VUtility::VgetMessageText (scheduleMessageProceed)))
        return false;
    for (int i = 0; i < scheduleContainer->VgetChildCount(); ++i)
    {
        if (scheduleContainer->VgetChild (i) == entry)
        {
            scheduleContainer->VremoveChild (entry);
            VreloadList();
            return true;
        }
    }
    VshowWarningOkCancelBox (VUtility::VgetMessageText (scheduleMessageNotFound));
    return false;
}

//==============================================================================
VBaseObject* VcreateSchedulerEditorObject (void* context)
{
    return new VSchedulerEditor (static_cast<VProjectScheduleContainer*> (context));
}

VSchedulerEditor::VSchedulerEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer)
{
    if (auto* schedules = scheduleContainer(); schedules != nullptr && project != nullptr)
    {
        addAndMakeVisible (table);
        table.VaddListResizedListener (this);
        table.VsetScheduleContainer (project, schedules);
    }
    VsetBackgroundColour (scheduleBackground);
    VsetGridVisible (false);
    minimumHeight = defaultMinimumHeight;
    VfitContainerToList();
}

VSchedulerEditor::~VSchedulerEditor()
{
    table.VremoveListResizedListener (this);
}

VProjectScheduleContainer* VSchedulerEditor::scheduleContainer() const
{
    return dynamic_cast<VProjectScheduleContainer*> (container);
}

bool VSchedulerEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    return data != nullptr && data->VgetKind() == VDragAndDropData::projectPresetKind;
}

void VSchedulerEditor::itemDropped (const SourceDetails& details)
{
    auto* schedules = scheduleContainer();
    if (! vcanChangeModel() || schedules == nullptr || project == nullptr)
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr || data->VgetKind() != VDragAndDropData::projectPresetKind || data->VgetID() == 0)
        return;

    // The drag carries the preset itself; only a preset of this project is taken.
    auto* presets = project->VgetPresetContainer();
    VProjectPreset* preset = nullptr;
    for (int i = 0; presets != nullptr && i < presets->VgetChildCount() && preset == nullptr; ++i)
        if (reinterpret_cast<intptr_t> (presets->VgetChild (i)) == data->VgetID())
            preset = dynamic_cast<VProjectPreset*> (presets->VgetChild (i));
    if (preset == nullptr)
        return;

    vtellSelectionChanged();
    VresetSelectionLists();
    VautoSelectNewComponentRequestHandler (true);

    std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (VProjectScheduleComponent::objectTypeID, schedules, nullptr));
    if (auto* entry = dynamic_cast<VProjectScheduleComponent*> (created.get()))
    {
        entry->VsetObjectID (0);
        entry->VsetDisplayOrder (-1);
        entry->VsetPresetID (preset->VgetPresetNumber());
        entry->VsetName ("Schedule_1");
        created.release();
        if (! VdropOrPasteComponentToContainer (entry))
            delete entry;
    }

    VautoSelectNewComponentRequestHandler (false);
    VupdatePropertyPanel (editable);
    if (isShowing())
        grabKeyboardFocus();
}

bool VSchedulerEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VSchedulerEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }
    if (scheduleContainer() != nullptr)
        if (auto* dragable = dynamic_cast<VDragableComponent*> (object); dragable != nullptr && dragable->VisMarwenOnly())
            return false;
    container->VaddChild (object);
    VfitContainerToList();
    table.VreloadList();
    return true;
}

void VSchedulerEditor::VsetVisibleHeight (int height)
{
    VsetMinimumHeight (height);
    VfitContainerToList();
}

void VSchedulerEditor::VfitContainerToList()
{
    auto* schedules = scheduleContainer();
    if (schedules == nullptr)
        return;
    const int height = VSchedulerTable::rowHeight * table.VgetRows().size() + VSchedulerTable::headerSpace;
    schedules->VsetContainerSize (VSchedulerTable::screenWidth, juce::jmax (height, minimumHeight));
    table.setBounds (0, 0, VSchedulerTable::screenWidth, height);
}

void VSchedulerEditor::VlistResized (int width, int height)
{
    if (container != nullptr)
        container->VsetContainerSize (width, juce::jmax (height, minimumHeight));
    table.setBounds (0, 0, width, height);
}
