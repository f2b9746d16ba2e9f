#pragma once

#include "ui/editors/VBaseEditor.h"
#include "ui/widgets/VBaseTableScreen.h"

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
class VSchedulerTable : public VBaseTableScreen,
                        public juce::Button::Listener
{
public:
    static constexpr int screenWidth = 1050;
    static constexpr int rowHeight = 22;
    static constexpr int headerSpace = 110;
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
    void VreloadList();
    void VaddListResizedListener (VEditorListResizedListener* listener);
    void VremoveListResizedListener (VEditorListResizedListener* listener);
    /** Shows the entry's values in the row's date, time and type cells; re-sorts when
        the rows are ordered by start time, else repaints the row. */
    void VrefreshRowControls (int row, VProjectScheduleComponent* entry);

    const juce::Array<VProjectScheduleComponent*>& VgetRows() const noexcept { return rows; }
    bool VisSortByName() const noexcept                 { return sortByName; }
    juce::TableListBox& VgetTable() noexcept            { return table; }
    juce::TextButton& VgetSortByNameButton() noexcept   { return sortByNameButton; }
    juce::TextButton& VgetSortByDateButton() noexcept   { return sortByDateButton; }
    juce::Label& VgetInformationLabel() noexcept        { return informationLabel; }

    /** The text painted in a cell (columns 1, 3 and 4); empty elsewhere. */
    juce::String VgetCellText (int row, int column) const;

    //==============================================================================
    bool VcellTextChanged (int row, int column, juce::String& text) override;
    bool VcellComboChanged (int row, int column, int itemID) override;
    bool VcellButtonClicked (int row, int column, int buttonID) override;

    int getNumRows() override                           { return rows.size(); }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;

    /** The combo item ID of a column for an entry (9999 for the end of a one-time entry). */
    static int VgetComboID (const VProjectScheduleComponent& entry, int column);

private:
    void vapplyBounds();
    void vcolourSortButtons();
    void vsetSortByName (bool byName);
    bool vrowIsValid (int row) const noexcept;

    VProjectScheduleContainer* scheduleContainer = nullptr;
    VProjectContainer* project = nullptr;
    juce::Array<VProjectScheduleComponent*> rows;
    juce::Label informationLabel;
    juce::TableListBox table;
    juce::TextButton sortByDateButton;
    juce::TextButton sortByNameButton;
    juce::Array<VEditorListResizedListener*> listResizedListeners;
    bool sortByName = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchedulerTable)
};

//==============================================================================
/**
    The editor of the project's scheduler (object type 220015): its whole surface is
    the schedule table. Presets dropped from the palette become new entries. The
    schedule takes no part in undo. Message thread only.
*/
class VSchedulerEditor : public VBaseEditor,
                         public VEditorListResizedListener
{
public:
    static constexpr int objectTypeID = 220015;
    static constexpr int defaultMinimumHeight = 400;

    explicit VSchedulerEditor (VBaseContainer* container);
    ~VSchedulerEditor() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails&) override {}
    void itemDropped (const SourceDetails& details) override;

    bool VdropOrPasteComponentToContainer (VComponent* object) override;
    void VfitContainerToList();
    void VlistResized (int width, int height) override;
    /** The least height given to the container from now on; the container is
        fitted to the list at once. */
    void VsetVisibleHeight (int height);

    VSchedulerTable& VgetTable() noexcept               { return table; }

private:
    VProjectScheduleContainer* scheduleContainer() const;

    VSchedulerTable table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSchedulerEditor)
};

/** The creator of the object factory: `context` is the schedule container (or null). */
VBaseObject* VcreateSchedulerEditorObject (void* context);
