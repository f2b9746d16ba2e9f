// The scheduler editor: presets dropped from the palette become schedule entries,
// edited in place in the table (name, local date and time, recurring type) and
// deleted from it; the project then saves and compiles what the table shows.
#include "model/containers/VProjectPresetContainer.h"
#include "project/VProjectContainer.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/editors/VSchedulerEditor.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
/** Fixes the local zone (with summer time) for the duration of a test. */
struct FixedZone
{
    // The zone is one hour ahead of UTC in winter and two from the last Sunday in March to the
    // last Sunday in October. The table shows local calendar fields while entries hold
    // milliseconds, so without a fixed zone the expected values would depend on the machine.
    FixedZone()
    {
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // no longer be valid once the variable changes.
        if (const char* tz = std::getenv ("TZ"))
            saved = tz;
        setenv ("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // The C library reads TZ again here. Without the call, local time conversions could go on
        // using the zone read earlier.
        tzset();
    }
    ~FixedZone()
    {
        // An empty string stands for "there was none", so the variable is then removed rather than
        // set to nothing.
        if (saved.isNotEmpty())
            setenv ("TZ", saved.toRawUTF8(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }
    juce::String saved;
};

// The month counts from 0 and the day from 1, as in juce::Time: localMs (2024, 3, 10, 8, 5) is 10
// April 2024, 08:05 local summer time, which is 06:05 UTC. Seconds and milliseconds are 0, which
// the tests use to see that an edit drops them.
int64_t localMs (int year, int month0, int day, int hour, int minute)
{
    return juce::Time (year, month0, day, hour, minute, 0, 0, true).toMilliseconds();
}

// Searches depth first, the element itself before its children, and returns the first match or
// null. The result points into the tree of the root, so it lasts no longer than that document.
const juce::XmlElement* findElement (const juce::XmlElement& root, const juce::String& name)
{
    if (root.hasTagName (name))
        return &root;
    for (auto* child : root.getChildIterator())
        if (auto* found = findElement (*child, name))
            return found;
    return nullptr;
}

class SchedulerEditorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The scripted prompts go in before the project and the editor exist, so that a question
        // asked from here on meets a queued answer and not a real dialog.
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        // Ownership moves in two steps: the cast result goes to the project pointer, and the first
        // owner lets go after the check. If the cast fails, the project is null and the first
        // owner still deletes the object.
        object.release();
        project->VsetName ("Demo");
        scheduler = project->VgetScheduler();
        ASSERT_NE (scheduler, nullptr);
        // Preset number 3 is the one the drop tests drag; its number and its name "Evening" come
        // back in the table, the saved file and the compiled schedule.
        ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (3, "Evening", false));

        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VSchedulerEditor::objectTypeID, nullptr, scheduler));
        editor.reset (dynamic_cast<VSchedulerEditor*> (made.get()));
        ASSERT_NE (editor, nullptr);
        made.release();
        // Both switches must be on for the editor to take a drop. The drop test turns each off in
        // turn.
        editor->VsetEditable (true);
        editor->VsetSuperUserMode (true);
    }

    void TearDown() override
    {
        // The editor works on the scheduler inside the project, so it has to go before the project
        // does. The prompt script is removed after both.
        editor.reset();
        project.reset();
        prompts.reset();
        VTempDataFolder::TearDown();
    }

    VScriptedPromptService& promptService() { return prompts->service; }
    VSchedulerTable& table() { return editor->VgetTable(); }

    // The drag carries the address of the preset, not its number, so the details are good only
    // while the project keeps that preset. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    juce::DragAndDropTarget::SourceDetails presetDrag (int number)
    {
        auto* preset = project->VgetPresetContainer()->VgetProjectPreset (number);
        EXPECT_NE (preset, nullptr);
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::projectPresetKind, reinterpret_cast<intptr_t> (preset)),
                 nullptr, { 10, 10 } };
    }

    /** An entry added straight to the scheduler, the table reloaded. */
    VProjectScheduleComponent* add (const juce::String& name, int64_t start, int type = 0)
    {
        auto* entry = dynamic_cast<VProjectScheduleComponent*> (
            VBaseObject::VcreateObject (VProjectScheduleComponent::objectTypeID, scheduler, nullptr));
        EXPECT_NE (entry, nullptr);
        entry->VsetName (name);
        entry->VsetStartDateTime (start);
        entry->VsetType (type);
        scheduler->VaddChild (entry);
        // The entry went into the scheduler without passing through the editor, so the rows are
        // read again before a test looks at a cell.
        table().VreloadList();
        return entry;
    }

    // Takes row then column, while JUCE's getCellComponent wants the column first. The result is
    // null when the cell has no component or one of another kind, such as a name cell.
    VComboBoxTableComponent* combo (int row, int column)
    {
        return dynamic_cast<VComboBoxTableComponent*> (table().VgetTable().getCellComponent (column, row));
    }

    /** Chooses an item in a combo cell as the user would. */
    void choose (int row, int column, int itemID)
    {
        auto* cell = combo (row, column);
        ASSERT_NE (cell, nullptr) << "row " << row << " column " << column;
        // The synchronous notification runs the cell's change handler before this line returns, so
        // a test may check the entry straight afterwards. Item IDs differ by column: years, months
        // and days are the calendar number, while hours, minutes and types are the value plus one,
        // since JUCE keeps ID 0 for "nothing selected". Item 15 in the hour column is therefore 14
        // o'clock.
        cell->VgetComboBox().setSelectedId (itemID, juce::sendNotificationSync);
    }

    /** Types a name into the row's name cell and presses Return; the cell's text after. */
    juce::String rename (int row, const juce::String& text)
    {
        auto* cell = dynamic_cast<VTextEditorTableComponent*> (table().VgetTable().getCellComponent (VSchedulerTable::nameColumn, row));
        EXPECT_NE (cell, nullptr);
        if (cell == nullptr)
            return {};
        // The text is set without a change message, so the Return key call below is what submits
        // it. A refused name shows up in the result as the earlier accepted text.
        cell->VgetEditor().setText (text, false);
        cell->textEditorReturnKeyPressed (cell->VgetEditor());
        return cell->VgetAcceptedText();
    }

    // Joins the names in row order, so that one comparison checks which entries are shown and how
    // they are sorted.
    juce::String rowNames()
    {
        juce::StringArray names;
        for (auto* entry : table().VgetRows())
            names.add (entry->VgetName());
        return names.joinIntoString (",");
    }

    // Declared first, so the zone is set before the other members are built and is restored after
    // they are destroyed.
    FixedZone zone;
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
    // Points into the project, and is not owned here; it is of no use once TearDown has reset the
    // project.
    VProjectScheduleContainer* scheduler = nullptr;
    std::unique_ptr<VSchedulerEditor> editor;
};
} // namespace

TEST_F (SchedulerEditorTest, AnEmptySchedulerShowsTheHeaderAndNoRows)
{
    EXPECT_EQ (table().getNumRows(), 0);
    // The argument true counts the visible columns and leaves hidden ones out.
    EXPECT_EQ (table().VgetTable().getHeader().getNumColumns (true), 16);
    EXPECT_EQ (table().VgetTable().getHeader().getColumnName (VSchedulerTable::endMinuteColumn), "End Min");
    // The table is 22 pixels per row plus 110, so 110 with no rows. The container does not shrink
    // with it: its height stays at the 400 minimum until the rows need more.
    EXPECT_EQ (table().getHeight(), 110);
    EXPECT_EQ (table().getWidth(), 1050);
    EXPECT_EQ (scheduler->VgetContainerHeight(), 400);
    EXPECT_EQ (scheduler->VgetContainerWidth(), 1050);
    EXPECT_EQ (table().VgetInformationLabel().getText(), VUtility::VgetMessageText (276));
    EXPECT_TRUE (table().VisSortByName());
    // The darker grey marks the sort order in force and the lighter one the other; sorting by name
    // is the starting state.
    EXPECT_EQ (table().VgetSortByNameButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (table().VgetSortByDateButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));

    // Twenty entries outgrow the minimum height.
    for (int i = 0; i < 20; ++i)
        add ("E" + juce::String (i), 0);
    // 22 * 20 + 110 is 550, more than the 400 minimum, so the table and its container now have the
    // same height.
    EXPECT_EQ (table().getHeight(), 22 * 20 + 110);
    EXPECT_EQ (scheduler->VgetContainerHeight(), 22 * 20 + 110);
}

TEST_F (SchedulerEditorTest, TheVisibleHeightIsTheLeastHeightOfTheScheduleFittedAtOnce)
{
    for (int i = 0; i < 3; ++i)
        add ("E" + juce::String (i), 0);
    struct Case { int visible, height; };
    // The container gets the larger of the visible height and the table height, here 22 * 3 + 110
    // = 176. So 900 stays 900, 100 is raised to 176, and 176 is the case where both agree. The
    // visible height also takes the place of the 400 minimum, or the second case would give 400.
    // The table's own bounds stay the same in the three cases.
    for (const auto c : { Case { 900, 900 }, Case { 100, 22 * 3 + 110 }, Case { 176, 176 } })
    {
        editor->VsetVisibleHeight (c.visible);
        EXPECT_EQ (scheduler->VgetContainerWidth(), 1050) << c.visible;
        EXPECT_EQ (scheduler->VgetContainerHeight(), c.height) << c.visible;
        EXPECT_EQ (table().getBounds(), juce::Rectangle<int> (0, 0, 1050, 22 * 3 + 110)) << c.visible;
    }
}

TEST_F (SchedulerEditorTest, OnlyAnEditableSuperUserEditorTakesPresetDrops)
{
    const auto drag = presetDrag (3);
    const juce::DragAndDropTarget::SourceDetails otherKind { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 1),
                                                             nullptr, { 0, 0 } };
    EXPECT_TRUE (editor->isInterestedInDragSource (drag));
    EXPECT_FALSE (editor->isInterestedInDragSource (otherKind));

    editor->VsetEditable (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (drag));
    // The drop is made although the editor has just declined the drag, which shows that
    // itemDropped checks the switches itself and does not rely on having been asked first.
    editor->itemDropped (drag);
    EXPECT_EQ (scheduler->VgetChildCount(), 0);

    editor->VsetEditable (true);
    editor->VsetSuperUserMode (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (drag));
    editor->itemDropped (drag);
    EXPECT_EQ (scheduler->VgetChildCount(), 0);

    // A drag whose payload is no preset of this project adds nothing.
    editor->VsetSuperUserMode (true);
    // A live preset object of the right type that was never added to the project. The kind and the
    // address look right, so what tells it apart is that the project's container does not hold it.
    VProjectPreset stranger;
    editor->itemDropped ({ VDragAndDropData::VmakeDescription (VDragAndDropData::projectPresetKind, reinterpret_cast<intptr_t> (&stranger)),
                           nullptr, { 0, 0 } });
    EXPECT_EQ (scheduler->VgetChildCount(), 0);

    editor->itemDropped (drag);
    ASSERT_EQ (table().getNumRows(), 1);
    auto* entry = table().VgetRows()[0];
    EXPECT_EQ (entry->VgetName(), "Schedule_1");
    EXPECT_EQ (entry->VgetPresetID(), 3);
    EXPECT_EQ (entry->VgetType(), 0);
    EXPECT_EQ (table().VgetCellText (0, VSchedulerTable::itemsColumn), "1");
    // The preset column counts from one for the reader: the entry holds ID 3 and the cell shows 4.
    // The saved and compiled files use the 3.
    EXPECT_EQ (table().VgetCellText (0, VSchedulerTable::presetIDColumn), "4");
    EXPECT_EQ (table().VgetCellText (0, VSchedulerTable::presetNameColumn), "Evening");
    EXPECT_EQ (table().getHeight(), 132);
}

TEST_F (SchedulerEditorTest, DateAndTimeCombosEditLocalCalendarFields)
{
    // The extra 17000 ms make the start 08:05:17, so that the test can tell an untouched start
    // from one rebuilt out of the calendar fields.
    auto* entry = add ("Morning", localMs (2024, 3, 10, 8, 5) + 17000);
    ASSERT_NE (combo (0, VSchedulerTable::yearColumn), nullptr);
    // The IDs for 10 April 2024, 08:05 are 2024 for the year, 4 for April, 9 for hour 8 and 6 for
    // minute 5. The entry is of type 0, one time, so its end cells are disabled and show "N/A".
    EXPECT_EQ (combo (0, VSchedulerTable::yearColumn)->VgetAcceptedID(), 2024);
    EXPECT_EQ (combo (0, VSchedulerTable::monthColumn)->VgetAcceptedID(), 4);
    EXPECT_EQ (combo (0, VSchedulerTable::hourColumn)->VgetAcceptedID(), 9);
    EXPECT_EQ (combo (0, VSchedulerTable::minuteColumn)->VgetAcceptedID(), 6);
    EXPECT_EQ (combo (0, VSchedulerTable::endYearColumn)->VgetAcceptedID(), VSchedulerTable::notAvailableID);
    EXPECT_FALSE (combo (0, VSchedulerTable::endYearColumn)->isEnabled());

    // "N/A" changes nothing, in a start and in an end column.
    const auto before = entry->VgetStartDateTime();
    for (int column : { (int) VSchedulerTable::yearColumn, (int) VSchedulerTable::dayColumn, (int) VSchedulerTable::minuteColumn })
    {
        choose (0, column, VSchedulerTable::notAvailableID);
        // The start still holds its 17 seconds here, so even writing back the same fields would be
        // noticed. The combo also leaves "N/A" and shows a real value again.
        EXPECT_EQ (entry->VgetStartDateTime(), before);
        EXPECT_NE (combo (0, column)->VgetComboBox().getSelectedId(), VSchedulerTable::notAvailableID);
    }

    // An edit keeps the other fields and drops the seconds.
    choose (0, VSchedulerTable::hourColumn, 15);
    // Item 15 is hour 14. The expected time has no seconds, so the 17 from the start are gone
    // after this first real edit.
    EXPECT_EQ (entry->VgetStartDateTime(), localMs (2024, 3, 10, 14, 5));

    // April has 30 days: the 31st rolls over to May 1st, and the combos say so.
    choose (0, VSchedulerTable::dayColumn, 31);
    EXPECT_EQ (entry->VgetStartDateTime(), localMs (2024, 4, 1, 14, 5));
    EXPECT_EQ (combo (0, VSchedulerTable::monthColumn)->VgetAcceptedID(), 5);
    EXPECT_EQ (combo (0, VSchedulerTable::dayColumn)->VgetAcceptedID(), 1);
    // The accepted ID and the item the box displays are checked separately, because the user chose
    // 31 in this very cell and it has to show 1 afterwards.
    EXPECT_EQ (combo (0, VSchedulerTable::dayColumn)->VgetComboBox().getSelectedId(), 1);
}

TEST_F (SchedulerEditorTest, RecurringTypeDecidesTheEndCells)
{
    const auto start = localMs (2024, 0, 15, 6, 30);
    auto* entry = add ("Wake", start);

    choose (0, VSchedulerTable::typeColumn, 2); // Daily
    EXPECT_EQ (entry->VgetType(), 1);
    // Turning an entry into a recurring one gives it an end one day after its start, 86400000 ms.
    // No clock change falls between 15 and 16 January, so the end is 06:30 on the 16th, shown as
    // day 16 and minute item 31.
    EXPECT_EQ (entry->VgetEndDate(), start + 86400000);
    for (int column = VSchedulerTable::endYearColumn; column <= VSchedulerTable::endMinuteColumn; ++column)
        EXPECT_TRUE (combo (0, column)->isEnabled()) << column;
    EXPECT_EQ (combo (0, VSchedulerTable::endDayColumn)->VgetAcceptedID(), 16);
    EXPECT_EQ (combo (0, VSchedulerTable::endMinuteColumn)->VgetAcceptedID(), 31);

    choose (0, VSchedulerTable::endHourColumn, 21);
    EXPECT_EQ (entry->VgetEndDate(), localMs (2024, 0, 16, 20, 30));

    choose (0, VSchedulerTable::typeColumn, 1); // back to One Time
    EXPECT_EQ (entry->VgetType(), 0);
    EXPECT_EQ (entry->VgetEndDate(), localMs (2024, 0, 16, 20, 30)) << "the end is kept";
    for (int column = VSchedulerTable::endYearColumn; column <= VSchedulerTable::endMinuteColumn; ++column)
    {
        // The cells are disabled and show "N/A" although the entry still holds its end; what they
        // show follows the type, not the stored date.
        EXPECT_FALSE (combo (0, column)->isEnabled()) << column;
        EXPECT_EQ (combo (0, column)->VgetComboBox().getSelectedId(), VSchedulerTable::notAvailableID) << column;
    }
}

TEST_F (SchedulerEditorTest, SortingByNameOrDateKeepsContainerOrderForTies)
{
    // Bravo and Charlie share a start on 3 June and Bravo is added first. That tie is what the
    // last check by date is about.
    add ("Bravo", localMs (2024, 5, 3, 9, 0));
    add ("Alpha", localMs (2024, 5, 2, 9, 0));
    auto* charlie = add ("Charlie", localMs (2024, 5, 3, 9, 0));
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Charlie");

    // By name: a date change leaves the order alone.
    choose (2, VSchedulerTable::dayColumn, 1);
    EXPECT_EQ (charlie->VgetStartDateTime(), localMs (2024, 5, 1, 9, 0));
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Charlie");

    // The click handler is called directly, so the rows are sorted again before the next line.
    // Charlie now starts on 1 June, Alpha on the 2nd and Bravo on the 3rd.
    table().buttonClicked (&table().VgetSortByDateButton());
    EXPECT_FALSE (table().VisSortByName());
    EXPECT_EQ (table().VgetSortByDateButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (table().VgetSortByNameButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (rowNames(), "Charlie,Alpha,Bravo");

    // By date: a start change re-sorts at once; equal starts keep container order.
    choose (0, VSchedulerTable::dayColumn, 3);
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Charlie");
}

TEST_F (SchedulerEditorTest, RenamingChecksTheNameAndDeletingAsksFirst)
{
    auto* entry = add ("Morning", localMs (2024, 0, 1, 7, 0));
    add ("Night", localMs (2024, 0, 1, 22, 0));

    EXPECT_EQ (rename (0, "Morning"), "Morning");
    EXPECT_TRUE (promptService().prompts.empty()) << "the present name is accepted silently";

    // Three kinds of refusal, each with its own warning: an empty name, a name with a space in it,
    // and a name another entry already has.
    const struct
    {
        const char* typed;
        juce::String warning;
    } refused[] = {
        { "", VUtility::VgetMessageText (90) },
        { "a b", VUtility::VgetMessageText (154) + " " },
        { "Night", VUtility::VgetMessageText (279) },
    };
    for (const auto& c : refused)
    {
        // Clearing the record lets the check below count the prompts of this case alone. The
        // answer must be queued before the rename, because the warning is answered while rename
        // runs.
        promptService().prompts.clear();
        promptService().VqueueAlertAnswer (0);
        EXPECT_EQ (rename (0, c.typed), "Morning") << c.typed;
        ASSERT_EQ (promptService().prompts.size(), 1u) << c.typed;
        EXPECT_EQ (promptService().prompts[0].text, c.warning) << c.typed;
        EXPECT_EQ (entry->VgetName(), "Morning");
    }

    // No answer is queued, since a good name asks nothing. The record is not cleared again, so the
    // check for a single prompt after the first deletion also covers this rename.
    promptService().prompts.clear();
    EXPECT_EQ (rename (0, "Zebra"), "Zebra");
    EXPECT_EQ (rowNames(), "Night,Zebra") << "renaming re-sorts by name";

    // Deleting row 2 asks; No keeps the entry, Yes removes it.
    const auto question = VUtility::VgetMessageText (277) + "2" + "\n\n" + VUtility::VgetMessageText (36);
    // Answer 1 is No and 0 is Yes. The return value of the cell click tells whether the entry was
    // removed.
    promptService().VqueueAlertAnswer (1);
    EXPECT_FALSE (table().VcellButtonClicked (1, VSchedulerTable::deleteColumn, 0));
    ASSERT_EQ (promptService().prompts.size(), 1u);
    EXPECT_EQ (promptService().prompts[0].text, question);
    EXPECT_EQ (scheduler->VgetChildCount(), 2);

    promptService().VqueueAlertAnswer (0);
    EXPECT_TRUE (table().VcellButtonClicked (1, VSchedulerTable::deleteColumn, 0));
    EXPECT_EQ (rowNames(), "Night");
    EXPECT_EQ (table().getHeight(), 132);
}

TEST_F (SchedulerEditorTest, ADroppedAndEditedEntryIsSavedAndCompiled)
{
    editor->itemDropped (presetDrag (3));
    ASSERT_EQ (table().getNumRows(), 1);
    // Every start field is chosen, so the result does not depend on the start a dropped entry
    // begins with. The day goes to 1 before the month changes, and as each month has a 1st, the
    // month edit cannot roll the date over.
    choose (0, VSchedulerTable::yearColumn, 2024);
    choose (0, VSchedulerTable::dayColumn, 1);
    choose (0, VSchedulerTable::monthColumn, 5);
    choose (0, VSchedulerTable::hourColumn, 9);
    choose (0, VSchedulerTable::minuteColumn, 6);
    choose (0, VSchedulerTable::typeColumn, 1);

    const auto file = configRoot().getChildFile ("demo.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto* schedulerElement = findElement (*xml, "SCHEDULER");
    ASSERT_NE (schedulerElement, nullptr);
    ASSERT_EQ (schedulerElement->getNumChildElements(), 1);
    auto* entry = schedulerElement->getChildElement (0);
    EXPECT_TRUE (entry->hasTagName ("SCHEDULE_OBJECT"));
    EXPECT_EQ (entry->getStringAttribute ("NAME"), "Schedule_1");
    EXPECT_EQ (entry->getStringAttribute ("PRESET_ID"), "3");
    // The start is saved as UTC milliseconds in decimal: 1 May 2024, 08:05 summer time is 06:05
    // UTC, or 1714543500000.
    EXPECT_EQ (entry->getStringAttribute ("DATETIME"), juce::String (localMs (2024, 4, 1, 8, 5)));
    EXPECT_EQ (entry->getStringAttribute ("TYPE"), "0");

    juce::String digest, message;
    int level = 0;
    ASSERT_TRUE (scheduler->VcompileScheduler (digest, level, message));
    const auto compiled = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("systemScheduler.conf").loadFileAsString();
    // The compiled schedule holds local calendar fields, not milliseconds. Here the month counts
    // from one, the end date equals the start date, and the weekday 3 is the Wednesday that 1 May
    // 2024 was. The line breaks at both ends check that the entry stands on lines of its own.
    EXPECT_TRUE (compiled.contains ("\n<SCHEDULE TYPE=\"OneTime\" PRESET=\"3\" START_DATE=\"2024-05-01\" END_DATE=\"2024-05-01\" "
                                    "TIME=\"08:05\" MONTH=\"5\" DAY=\"1\" DAY_OF_WEEK=\"3\"></SCHEDULE>\n"))
        << compiled;

    promptService().VqueueAlertAnswer (0);
    ASSERT_TRUE (table().VcellButtonClicked (0, VSchedulerTable::deleteColumn, 0));
    ASSERT_TRUE (project->VsaveProjectXML (file));
    xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Assigning the newly parsed document destroyed the old tree, and the earlier element pointers
    // with it, so the scheduler element must be looked up again. It is still written when it has
    // no entries.
    schedulerElement = findElement (*xml, "SCHEDULER");
    ASSERT_NE (schedulerElement, nullptr);
    EXPECT_EQ (schedulerElement->getNumChildElements(), 0);
}
