// The base object's fields, attribute form and clone protocol, and the object
// property table's merging over a selection.
#include "model/object/VBaseObject.h"
#include "model/object/VObjectPropertyTable.h"

#include "model/object/VFailingOutputStream.h"

#include <gtest/gtest.h>

namespace
{
// Returns the text that VsaveXML writes. A failed save is reported through EXPECT_TRUE but does
// not stop the test, so the caller then compares whatever was written.
juce::String save (VBaseObject& object)
{
    VFailingOutputStream out;
    EXPECT_TRUE (object.VsaveXML (out, 1, nullptr, nullptr));
    return out.VgetText();
}
} // namespace

TEST (VBaseObjectTest, SavesDefIDFirstAndReadsItBack)
{
    VBaseObject untyped;
    untyped.VobjectInitialize();
    // The text starts with a space and ends with ">" because it continues an element whose name is
    // already written. An object without a type saves 9999999, the same number that is read back
    // when the attribute is missing.
    EXPECT_EQ (save (untyped), " DEF_ID=\"9999999\">");

    VBaseObject typed;
    typed.VsetObjectTypeID (70001);
    EXPECT_EQ (save (typed), " DEF_ID=\"70001\">");

    // A missing attribute and an unreadable one differ: no DEF_ID gives 9999999, while the text
    // "x" is converted as a number and gives 0.
    struct Case { const char* element; int32_t expected; };
    const Case cases[] = {
        { "<COMPONENT/>", 9999999 }, { "<COMPONENT DEF_ID=\"70001\"/>", 70001 },
        { "<COMPONENT DEF_ID=\"-4\"/>", -4 }, { "<COMPONENT DEF_ID=\"x\"/>", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VBaseObject::VgetObjectTypeIDFromXML (*juce::parseXML (c.element)), c.expected) << c.element;

    // A stream failure has to come back as false from VsaveXML, both with a limit of 0 and with a
    // limit of 1, where the stream gives out later.
    VFailingOutputStream refusing (0);
    EXPECT_FALSE (typed.VsaveXML (refusing, 1, nullptr, nullptr));
    VFailingOutputStream refusingEnd (1);
    EXPECT_FALSE (typed.VsaveXML (refusingEnd, 1, nullptr, nullptr));
}

TEST (VBaseObjectTest, InitialiseCloneAndFieldLimits)
{
    VBaseObject parent, source, target;
    source.VsetObjectTypeID (66000);
    source.VobjectInitialize();
    // 65537 is 0x10001, so cutting it to 16 bits leaves 1.
    source.VsetObjectID (65537);                // only the low 16 bits fit
    EXPECT_EQ (source.VgetObjectID(), 1);
    source.VsetDisplayOrder (4);
    source.VsetGUIObjectTypeID (501000);
    source.VsetHeldByUndo (true);

    // The target gets its own type and parent before the clone, so the checks below can tell
    // copied fields from kept ones. The GUI type, object ID and display order are copied; the
    // type, the parent and the undo mark are not.
    target.VsetObjectTypeID (70000);
    target.VsetParent (&parent);
    source.VobjectClone (&target, true);
    EXPECT_EQ (target.VgetGUIObjectTypeID(), 501000);
    EXPECT_EQ (target.VgetObjectID(), 1);
    EXPECT_EQ (target.VgetDisplayOrder(), 4);
    EXPECT_EQ (target.VgetObjectTypeID(), 70000);
    EXPECT_EQ (target.VgetParent(), &parent);
    EXPECT_FALSE (target.VisHeldByUndo());

    target.VobjectInitialize();                 // resets what initialisation owns, keeps the rest
    EXPECT_EQ (target.VgetDisplayOrder(), -1);
    EXPECT_EQ (target.VgetGUIObjectTypeID(), 9999999);
    EXPECT_EQ (target.VgetObjectID(), 1);
    EXPECT_EQ (target.VgetObjectTypeID(), 70000);

    VObjectPropertyTable table;
    // The base object fills row 0 with its object ID, here 1, as a read-only value.
    EXPECT_TRUE (source.VfillObjectProperties (table, true, true));
    EXPECT_TRUE (table.VgetEntry (0).VisPresent());
    EXPECT_TRUE (table.VgetEntry (0).VisReadOnly());
    EXPECT_EQ ((int) table.VgetEntry (0).VgetValue(), 1);
    // The base object accepts no change to these properties, not even to row 0, which it fills
    // itself.
    for (int number : { 0, 1, 20, 42, 211 })
        EXPECT_FALSE (source.VupdateObjectProperty (number, "x"));
}

//==============================================================================
TEST (VObjectPropertyTableTest, ValuesMergeOverASelection)
{
    VObjectPropertyTable table;

    table.VsetPropertyValue (3, false, 10);
    // x is a reference that is read again after the next VsetPropertyValue, so it has to go on
    // naming the live entry for row 3.
    const auto& x = table.VgetEntry (3);
    EXPECT_TRUE (x.VisPresent() && x.VisEqual());
    EXPECT_FALSE (x.VisMultiple() || x.VisReadOnly());
    EXPECT_FALSE (table.VhasSeveralObjects());

    // A second value for the same row counts as a second object. The row keeps the first value,
    // 10, and only notes that the values differ.
    table.VsetPropertyValue (3, false, 20);
    EXPECT_TRUE (x.VisPresent() && x.VisMultiple());
    EXPECT_FALSE (x.VisEqual());
    EXPECT_EQ ((int) x.VgetValue(), 10);
    EXPECT_TRUE (table.VhasSeveralObjects());

    struct Case { juce::var first, second; bool equal; };
    const Case cases[] = {
        { "Amp", "amp", false },       // texts compare case-sensitively
        { "Amp", "Amp", true },
        { 10, 10.0, true },            // numbers by value
        { 5, "5", true },              // a number and its text
    };
    for (const auto& c : cases)
    {
        // Without this the values of the previous case would still be in row 1 and would be merged
        // as further objects.
        table.VclearAll();
        table.VsetPropertyValue (1, false, c.first);
        // Only the second object is read-only, which is enough to mark the whole row.
        table.VsetPropertyValue (1, true, c.second);
        EXPECT_EQ (table.VgetEntry (1).VisEqual(), c.equal) << c.first.toString() << " / " << c.second.toString();
        EXPECT_TRUE (table.VgetEntry (1).VisReadOnly());   // one read-only object marks the row
    }

    // A third object that matches the first does not hide the difference.
    table.VclearAll();
    // The difference has to be remembered once found: comparing just the latest value with the
    // first, 10 with 10, would call the row equal again.
    for (int v : { 10, 20, 10 })
        table.VsetPropertyValue (4, false, v);
    EXPECT_FALSE (table.VgetEntry (4).VisEqual());

    table.VclearAll();
    EXPECT_FALSE (table.VhasSeveralObjects());
    EXPECT_FALSE (table.VgetEntry (1).VisPresent() || table.VgetEntry (1).VisReadOnly());
}

TEST (VObjectPropertyTableTest, ChoiceListsKeepTheCommonTextsInTheFirstOrder)
{
    // Texts found in both lists stay, in the order of the first list and with its values. For A,
    // B, C merged with C, A that leaves A and C with 1 and 3, and the second list's 7 and 8 are
    // dropped.
    struct Case { juce::StringArray first; juce::StringArray second; juce::StringArray expected; juce::Array<int32_t> values; };
    const Case cases[] = {
        { { "A", "B", "C" }, { "C", "A" }, { "A", "C" }, { 1, 3 } },
        { { "a" }, { "A" }, {}, {} },
        { { "A", "B", "C" }, { "A", "B", "C" }, { "A", "B", "C" }, { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        VObjectPropertyTable table;
        table.VmergeChoices (10, c.first, { 1, 2, 3 });
        table.VmergeChoices (10, c.second, { 7, 8, 9 });
        // True even for "a" and "A", which have nothing in common: a list merged down to nothing
        // is still a choice list.
        EXPECT_TRUE (table.VgetEntry (10).VhasChoices());
        EXPECT_EQ (table.VgetEntry (10).VgetChoiceTexts(), c.expected);
        EXPECT_EQ (table.VgetEntry (10).VgetChoiceValues(), c.values);
    }

    // A stored value list shorter than its texts gives 0 for the missing values.
    VObjectPropertyTable table;
    // B has no value of its own here, since 5 belongs to A. Once the second merge removes A, the
    // only value left is the 0 that stands in for B.
    table.VmergeChoices (11, { "A", "B" }, { 5 });
    table.VmergeChoices (11, { "B" }, {});
    EXPECT_EQ (table.VgetEntry (11).VgetChoiceValues(), (juce::Array<int32_t> { 0 }));
}

TEST (VObjectPropertyTableTest, ClearedRowsDisappearWhateverFilledThem)
{
    VObjectPropertyTable table;
    // Row 7 is filled in the three possible ways, value, choices and range, because clearing has
    // to undo each of them.
    table.VsetPropertyValue (7, false, "red");
    table.VmergeChoices (7, { "red" }, { 1 });
    table.VgetEntry (7).VsetRange (0, 10, 1);
    table.VclearEntry (7);
    const auto& entry = table.VgetEntry (7);
    EXPECT_FALSE (entry.VisPresent() || entry.VhasChoices() || entry.VhasRange());
    EXPECT_TRUE (entry.VgetChoiceTexts().isEmpty());
    // The number is the row's identity and not part of its content, so it survives clearing.
    EXPECT_EQ (entry.VgetNumber(), 7);
    // A cleared range has its low end far above its high end, so it cannot be mistaken for a real
    // range such as 0 to 0.
    EXPECT_EQ (entry.VgetRangeLow(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ (entry.VgetRangeHigh(), std::numeric_limits<int32_t>::min() + 1);

    // Each entry's number equals its index in the table, including row 7 after it was cleared.
    for (int n = 0; n < VObjectPropertyTable::numProperties; ++n)
        EXPECT_EQ (table.VgetEntry (n).VgetNumber(), n);
}
