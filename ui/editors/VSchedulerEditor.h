#pragma once

#include "ui/editors/VListEditorFrame.h"

class VProjectContainer;
class VProjectScheduleComponent;
class VProjectScheduleContainer;

/**
    The table of the project's schedule entries: one row per entry, the name, start,
    recurring type and end edited in place, a Delete button per row. Every accepted
    edit goes straight into the entry. Rows are sorted by name or by start time;
    equal keys keep container order. The entries belong to the container; the table
    only points at them and reloads after every change of the list. Message thread only.
*/
class VSchedulerTable : public VListTableFrame
{
public:
    static constexpr int screenWidth = 1050;
    static constexpr int notAvailableID = 9999;

    enum Column
    {
        itemsColumn = 1, nameColumn, presetIDColumn, presetNameColumn,
        yearColumn, monthColumn, dayColumn, hourColumn, minuteColumn,
        typeColumn,
        endYearColumn, endMonthColumn, endDayColumn, endHourColumn, endMinuteColumn,
        deleteColumn
    };

    VSchedulerTable();
    ~VSchedulerTable() override;

    void VsetScheduleContainer (VProjectContainer* project, VProjectScheduleContainer* container);
    /** Shows the entry's values in the row's date, time and type cells; re-sorts when
        the rows are ordered by start time, else repaints the row. */
    void VrefreshRowControls (int row, VProjectScheduleComponent* entry);

    const juce::Array<VProjectScheduleComponent*>& VgetRows() const noexcept { return rows; }
    juce::TextButton& VgetSortByDateButton() noexcept   { return sortByOtherButton; }

    /** The text painted in a cell (columns 1, 3 and 4); empty elsewhere. */
    juce::String VgetCellText (int row, int column) const;

    //==============================================================================
    bool VcellTextChanged (int row, int column, juce::String& text) override;
    bool VcellComboChanged (int row, int column, int itemID) override;
    bool VcellButtonClicked (int row, int column, int buttonID) override;

    int getNumRows() override                           { return rows.size(); }
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

    /** The combo item ID of a column for an entry (9999 for the end of a one-time entry). */
    static int VgetComboID (const VProjectScheduleComponent& entry, int column);

private:
    void vloadRows() override;
    bool vhasList() const override                      { return scheduleContainer != nullptr; }

    VProjectScheduleContainer* scheduleContainer = nullptr;
    VProjectContainer* project = nullptr;
    juce::Array<VProjectScheduleComponent*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchedulerTable)
};

//==============================================================================
/**
    The editor of the project's scheduler (object type 220015): its whole surface is
    the schedule table. Presets dropped from the palette become new entries. The
    schedule takes no part in undo. Message thread only.
*/
class VSchedulerEditor : public VListEditorFrame<VSchedulerTable>
{
public:
    static constexpr int objectTypeID = 220015;

    explicit VSchedulerEditor (VBaseContainer* container);

    void itemDropped (const SourceDetails& details) override;
    /** Refuses an object only first-line devices take. */
    bool VdropOrPasteComponentToContainer (VComponent* object) override;

private:
    VProjectScheduleContainer* scheduleContainer() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchedulerEditor)
};

/** The creator of the object factory: `context` is the schedule container (or null). */
VBaseObject* VcreateSchedulerEditorObject (void* context);
