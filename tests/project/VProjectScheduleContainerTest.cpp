// The scheduler table's list operations: sorted views, renaming and removal.
#include "project/VProjectScheduleContainer.h"

#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Fixture that owns one schedule container and fills it through add. Both the container and its
// schedules come from the object factory by type ID, so a test starts with objects made by
// VcreateObject and not by a direct constructor call.
class VProjectScheduleListTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectScheduleContainer::objectTypeID, nullptr, nullptr));
        // The cast yields a second pointer to the same object, so for a moment two unique_ptrs
        // hold it. If the cast gives null, the assertion leaves SetUp while object still owns the
        // instance and deletes it. On success the release below must follow, or the instance would
        // be deleted twice.
        scheduler.reset (dynamic_cast<VProjectScheduleContainer*> (object.get()));
        ASSERT_NE (scheduler, nullptr);
        object.release();
    }

    VProjectScheduleComponent* add (const juce::String& name, int64_t start = 0)
    {
        auto* schedule = dynamic_cast<VProjectScheduleComponent*> (
            VBaseObject::VcreateObject (VProjectScheduleComponent::objectTypeID, scheduler.get(), nullptr));
        EXPECT_NE (schedule, nullptr);
        schedule->VsetName (name);
        schedule->VsetStartDateTime (start);
        scheduler->VaddChild (schedule);
        return schedule;
    }

    // Joins the names in list order, so one string comparison checks order, count and repeated
    // entries together.
    static juce::String names (const juce::Array<VProjectScheduleComponent*>& list)
    {
        juce::StringArray result;
        for (auto* schedule : list)
            result.add (schedule->VgetName());
        return result.joinIntoString (",");
    }

    std::unique_ptr<VProjectScheduleContainer> scheduler;
};
} // namespace

TEST_F (VProjectScheduleListTest, RenamingKeepsNamesUniqueAndSaysWhyItRefuses)
{
    auto* morning = add ("Morning");
    auto* evening = add ("Evening");
    // Never added to the container, so renaming it is refused with the same message as a null
    // pointer.
    VProjectScheduleComponent stranger;

    // The rows run in order on the same two schedules, and each states both names afterwards, so a
    // refused rename that still changed something would show. Giving "Morning" its own name is
    // accepted: a schedule does not clash with itself.
    const struct
    {
        VProjectScheduleComponent* schedule;
        juce::String newName;
        bool accepted;
        int message; // 0: none
        juce::String morningAfter, eveningAfter;
    } cases[] = {
        { morning, "Evening", false, 279, "Morning", "Evening" },
        { morning, "EVENING", false, 279, "Morning", "Evening" }, // names are unique without regard to case
        { morning, "Morning", true, 0, "Morning", "Evening" },
        { morning, "", false, 274, "Morning", "Evening" },
        { &stranger, "Noon", false, 273, "Morning", "Evening" },
        { nullptr, "Noon", false, 273, "Morning", "Evening" },
        { evening, "Night", true, 0, "Morning", "Night" },
    };
    for (const auto& c : cases)
    {
        // Fresh for each row, so an accepted rename must leave it empty and text from an earlier
        // refusal cannot pass.
        juce::String message;
        EXPECT_EQ (scheduler->VrenameScheduleComponent (c.schedule, c.newName, message), c.accepted) << c.newName;
        EXPECT_EQ (message, c.message == 0 ? juce::String() : VUtility::VgetMessageText (c.message)) << c.newName;
        EXPECT_EQ (morning->VgetName(), c.morningAfter);
        EXPECT_EQ (evening->VgetName(), c.eveningAfter);
    }
    // The old name is free again and the new one taken.
    EXPECT_EQ (scheduler->VgetUniqueChildName ("Evening"), "Evening");
    EXPECT_NE (scheduler->VgetUniqueChildName ("Night"), "Night");
}

TEST_F (VProjectScheduleListTest, RemovalTakesOnlyItsOwnSchedules)
{
    auto* first = add ("First");
    add ("Second");
    VProjectScheduleComponent stranger;
    juce::String message;
    EXPECT_FALSE (scheduler->VremoveScheduleComponent (&stranger, message));
    EXPECT_EQ (message, "Error deleting schedule object. Object NOT found.");
    EXPECT_EQ (scheduler->VgetChildCount(), 2);

    message.clear();
    // Cleared because adding children comes before this point; the flag checked below can then
    // only come from the removal.
    scheduler->VsetModified (false);
    EXPECT_TRUE (scheduler->VremoveScheduleComponent (first, message));
    EXPECT_EQ (message, "");
    EXPECT_EQ (scheduler->VgetChildCount(), 1);
    EXPECT_TRUE (scheduler->VisModified());
    EXPECT_EQ (scheduler->VgetUniqueChildName ("First"), "First") << "the removed schedule's name is free again";
}

TEST_F (VProjectScheduleListTest, SortedViewsAreStableAndMergeIntoTheGivenList)
{
    add ("bravo", 300);
    add ("Alpha", 100);
    add ("charlie", 200);
    add ("Zulu", 100);

    juce::Array<VProjectScheduleComponent*> byName;
    scheduler->VgetSortedScheduleComponents (byName, true);
    // 'Z' is 90 and 'b' is 98, so "Zulu" comes before "bravo". An order that ignores case would
    // put it last.
    EXPECT_EQ (names (byName), "Alpha,Zulu,bravo,charlie") << "code points: upper case first";

    juce::Array<VProjectScheduleComponent*> byStart;
    scheduler->VgetSortedScheduleComponents (byStart, false);
    EXPECT_EQ (names (byStart), "Alpha,Zulu,charlie,bravo")
        << "equal start times keep child order";

    // A second pass into the same list places each schedule after its equal.
    scheduler->VgetSortedScheduleComponents (byStart, false);
    // The list is not cleared first: four entries become eight. The second "Alpha" (100) goes
    // behind the "Zulu" already there, which also starts at 100, giving Alpha, Zulu, Alpha, Zulu.
    EXPECT_EQ (names (byStart), "Alpha,Zulu,Alpha,Zulu,charlie,charlie,bravo,bravo");
}
