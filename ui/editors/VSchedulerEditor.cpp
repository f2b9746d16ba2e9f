/*
 * Edits a project's schedule as a table in which each row is one entry with a name, a preset, a
 * start, a repeat type and an end. Each date is held as a single time value; the table splits it
 * over five combo boxes and rebuilds it when one of them changes. Filling, selecting and reading a
 * box share one coding of combo IDs, so those three places must agree. After a combo edit the
 * row's boxes are set again from the entry. A preset dropped on the editor adds a new entry.
 */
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
constexpr int scheduleMessageHelp = 276;
constexpr int scheduleMessageRemoving = 277;
constexpr int scheduleMessageProceed = 36;
constexpr int scheduleMessageNotFound = 278;
constexpr int scheduleDeleteCaption = 89;
constexpr int scheduleSortByDateCaption = 710;
constexpr int firstYear = 2015;
constexpr int lastYear = 2064;

// These range tests rely on the order of the column enum: the fields of each date must run year,
// month, day, hour, minute without gaps, with the type column between the two dates.
bool isStartColumn (int column) { return column >= VSchedulerTable::yearColumn && column <= VSchedulerTable::minuteColumn; }
bool isEndColumn (int column)   { return column >= VSchedulerTable::endYearColumn && column <= VSchedulerTable::endMinuteColumn; }
bool isComboColumn (int column) { return column >= VSchedulerTable::yearColumn && column <= VSchedulerTable::endMinuteColumn; }

/** The calendar field a date or time column edits: 0 year .. 4 minute. */
int calendarField (int column)
{
    // The type column has no calendar field, so callers deal with it before asking.
    return isStartColumn (column) ? column - VSchedulerTable::yearColumn : column - VSchedulerTable::endYearColumn;
}

// JUCE reserves combo ID 0 for no selection, so zero-based values are stored one higher: hour 0 is
// shown as "00" and gets ID 1. Years and days are their own IDs. VgetComboID and VcellComboChanged
// depend on the same coding.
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
        // Each date and time list ends with N/A, which the end boxes of a one-time entry select;
        // the type list has none.
        texts.add ("N/A");
        ids.add (VSchedulerTable::notAvailableID);
    }
    cell.VsetItems (texts.begin(), ids.begin(), texts.size());
}

} // namespace

//==============================================================================
VSchedulerTable::VSchedulerTable()
    : VListTableFrame ({ "VSchedulerTable", screenWidth, scheduleMessageHelp, 60, scheduleSortByDateCaption,
                         deleteColumn },
                       {
                           { itemsColumn, 506, "", 40, 20, -1 },
                           { nameColumn, 708, "", 100, 50, -1 },
                           { presetIDColumn, 707, "", 40, 20, -1 },
                           { presetNameColumn, 304, "", 100, 40, -1 },
                           { yearColumn, 0, "Year", 60, 40, -1 },
                           { monthColumn, 0, "Month", 60, 40, -1 },
                           { dayColumn, 0, "Day", 60, 40, -1 },
                           { hourColumn, 0, "Hr", 60, 40, -1 },
                           { minuteColumn, 0, "Min", 60, 40, -1 },
                           { typeColumn, 154, "", 100, 40, -1 },
                           { endYearColumn, 0, "End Year", 60, 40, -1 },
                           { endMonthColumn, 0, "End Month", 60, 40, -1 },
                           { endDayColumn, 0, "End Day", 60, 40, -1 },
                           { endHourColumn, 0, "End Hr", 60, 40, -1 },
                           { endMinuteColumn, 0, "End Min", 60, 40, -1 },
                           { deleteColumn, scheduleDeleteCaption, "", 40, 40, 40 },
                       })
{
}

VSchedulerTable::~VSchedulerTable() = default;

void VSchedulerTable::vloadRows()
{
    rows.clearQuick();
    if (scheduleContainer != nullptr)
        scheduleContainer->VgetSortedScheduleComponents (rows, sortByName);
}

void VSchedulerTable::VsetScheduleContainer (VProjectContainer* newProject, VProjectScheduleContainer* container)
{
    project = newProject;
    scheduleContainer = container;
    vrefill();
}

// Gives the combo ID for the entry's current value, in the coding of fillComboItems. A start of 3
// March 2024, 14:05 local time gives 2024, 3, 3, 15 and 6 for the five start columns.
int VSchedulerTable::VgetComboID (const VProjectScheduleComponent& entry, int column)
{
    if (column == typeColumn)
        return entry.VgetType() + 1;
    // A one-time entry, type 0, has no end to show, so its stored end date is not read.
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

// Brings the row's boxes back in line with the entry after an edit. The whole row is set, not just
// the edited box, because a day that rolls over changes the month too, and a new type can switch
// the end boxes between N/A and a date.
void VSchedulerTable::VrefreshRowControls (int row, VProjectScheduleComponent* entry)
{
    if (entry == nullptr)
        return;
    const bool recurring = entry->VgetType() != 0;
    for (int column = yearColumn; column <= endMinuteColumn; ++column)
    {
        // The table has no component for a cell that is not on screen; the cast then gives null
        // and the cell is skipped.
        if (auto* cell = dynamic_cast<VComboBoxTableComponent*> (table.getCellComponent (column, row)))
        {
            cell->VsetSelectedID (VgetComboID (*entry, column));
            if (isEndColumn (column))
                cell->setEnabled (recurring);
        }
    }
    // An edited start can move the row in date order, so the list is reloaded. By name the order
    // stands, and repainting the row is enough.
    if (! sortByName)
        VreloadList();
    else
        table.repaintRow (row);
}

// Gives text for the three painted columns only. Preset IDs are zero-based in the entry and shown
// one higher, so ID 0 reads 1.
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
void VSchedulerTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    vpaintGridLines (g, width, height);
    if (project == nullptr || project->VgetPresetContainer() == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
    {
        vlogError ("paintCell", "Invalid row number");
        return;
    }
    if (column != itemsColumn && column != presetIDColumn && column != presetNameColumn)
    {
        if (! isComboColumn (column) && column != nameColumn && column != deleteColumn)
            vlogError ("paintCell", "Invalid Column ID");
        return;
    }
    vpaintCellText (g, row, column, width, height, VgetCellText (row, column));
}

juce::Component* VSchedulerTable::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return vnoCellForRow (existing);
    auto* entry = rows.getUnchecked (row);

    if (column == nameColumn)
        return vnameCell (row, column, existing, entry->VgetName());
    if (isComboColumn (column))
    {
        auto* cell = dynamic_cast<VComboBoxTableComponent*> (existing);
        // JUCE may offer a component made for another cell. A box is kept only if both row and
        // column match, since it was built for that row and its item list depends on the column.
        // Otherwise it is deleted and replaced.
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
        return vdeleteCell (row, column, existing);
    delete existing;
    return nullptr;
}

//==============================================================================
bool VSchedulerTable::VcellTextChanged (int row, int column, juce::String& text)
{
    if (column != nameColumn || ! vrowIsValid (row))
        return false;
    auto* entry = rows.getUnchecked (row);
    const auto check = vcheckNewName (text, entry->VgetName());
    if (check != NameCheck::changed)
        return check == NameCheck::unchanged;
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

// Writes one box's choice into the entry. N/A is refused because it stands for no value, and so is
// a type ID outside 1 to 5. On success the row's boxes are refreshed last, since that may reload
// the list.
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
        // The box supplies one field; the other four are taken from the stored date so that they
        // survive the edit. Seconds and milliseconds become 0.
        const juce::Time old (start ? entry->VgetStartDateTime() : entry->VgetEndDate());
        int fields[] = { old.getYear(), old.getMonth(), old.getDayOfMonth(), old.getHours(), old.getMinutes() };
        const int field = calendarField (column);
        // Year and day IDs are the value itself, the others are one higher: hour ID 15 becomes 14.
        // With a stored 31 March, month ID 4 becomes field value 3, which is April, and 31 April
        // turns into 1 May.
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
    const auto click = vdeleteClick (row, column, buttonID);
    if (click != DeleteClick::deleteRow)
        return click == DeleteClick::otherButton;
    auto* entry = rows.getUnchecked (row);
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (scheduleMessageRemoving) + juce::String (row + 1) + "\n\n"
                                 + VUtility::VgetMessageText (scheduleMessageProceed)))
        return false;
    // The list may have changed while the question was open, so the entry is searched for by
    // address among the container's children. The pointer is only compared until a match shows
    // that it is still a child.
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
    : VListEditorFrame (shownContainer, "VSchedulerEditor", VDragAndDropData::projectPresetKind)
{
    vshowList (scheduleContainer(), &VSchedulerTable::VsetScheduleContainer);
}

VProjectScheduleContainer* VSchedulerEditor::scheduleContainer() const
{
    return dynamic_cast<VProjectScheduleContainer*> (container);
}

// Adds one schedule entry for a dropped preset. The checks that can refuse the drop run before
// vbeginDrop, so a drop that has begun also reaches vendDrop.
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
    // The ID is used as an address to compare, not as a pointer to follow. Only a match among this
    // project's presets yields the object, and the loop stops there. With no preset container the
    // result stays null and the drop ends.
    VProjectPreset* preset = nullptr;
    for (int i = 0; presets != nullptr && i < presets->VgetChildCount() && preset == nullptr; ++i)
        if (reinterpret_cast<intptr_t> (presets->VgetChild (i)) == data->VgetID())
            preset = dynamic_cast<VProjectPreset*> (presets->VgetChild (i));
    if (preset == nullptr)
        return;

    vbeginDrop();

    std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (VProjectScheduleComponent::objectTypeID, schedules, nullptr));
    if (auto* entry = dynamic_cast<VProjectScheduleComponent*> (created.get()))
    {
        entry->VsetObjectID (0);
        entry->VsetDisplayOrder (-1);
        entry->VsetPresetID (preset->VgetPresetNumber());
        entry->VsetName ("Schedule_1");
        // Released before the hand-over, because an accepted entry belongs to the container; a
        // refused one is deleted here.
        created.release();
        if (! VdropOrPasteComponentToContainer (entry))
            delete entry;
    }

    vendDrop();
}

// Refuses objects marked Marwen-only while a schedule list is shown and leaves the rest to the
// frame. After a false result itemDropped still owns its entry and deletes it.
bool VSchedulerEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (object != nullptr && container != nullptr && scheduleContainer() != nullptr)
        if (auto* dragable = dynamic_cast<VDragableComponent*> (object); dragable != nullptr && dragable->VisMarwenOnly())
            return false;
    return VListEditorFrame::VdropOrPasteComponentToContainer (object);
}
