// The combo-box input boxes on real JUCE combo boxes: choices made with the arrow
// keys and through the popup's own selection call, programmatic values, the
// mixed-values entry, and the asynchronous change reports delivered by running the
// message loop.
#include "VInputBoxTestSupport.h"

#include "control/panel/VControlMeterComponent.h"
#include "core/VColourNames.h"
#include "model/object/VObjectPropertyTable.h"
#include "ui/widgets/VBaseComboBox.h"
#include "ui/widgets/VColorComboBox.h"

#include <gtest/gtest.h>

using namespace VInputBoxTest;

namespace
{
// Base of the tests below. Texts and IDs pair up by position, so "Mid" goes with 20, and in a box
// the mark sits in front of them: "Low" is index 1 and "High" index 3.
class ComboBoxInputTest : public VTempDataFolder
{
protected:
    Recorder recorder;
    const juce::StringArray texts { "Low", "Mid", "High" };
    const juce::Array<int> ids { 10, 20, 30 };
};
} // namespace

TEST_F (ComboBoxInputTest, TheMarkLeadsTheListDisabledAndCanNeverBeChosen)
{
    VNumberComboBox box;
    box.VaddListener (&recorder);
    box.VsetItemList (texts, ids);
    // Runs out any change report the new list posted, so that the counts below come from the key
    // presses alone.
    deliver();
    auto& combo = box.VgetComboBox();
    ASSERT_EQ (combo.getNumItems(), 4);
    EXPECT_EQ (combo.getItemText (0), "<-->");
    EXPECT_EQ (combo.getItemId (0), (int) 0x80000001);
    EXPECT_FALSE (combo.isItemEnabled ((int) 0x80000001));
    EXPECT_EQ (combo.getText(), "<-->");
    EXPECT_EQ (box.VgetSelectedIndex(), 0);

    // Down moves from the mark at index 0 to "Low" at index 1, whose ID is 10. The count is read
    // with no deliver() in between, so the helper has to have the report delivered by the time it
    // returns.
    pressDown (combo);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ ((int) recorder.values[0], 10);

    pressUp (combo); // the entry above is the disabled mark: the key changes nothing
    EXPECT_EQ (combo.getSelectedItemIndex(), 1);
    EXPECT_EQ (recorder.count(), 1u);

    // Even a selection of the mark that reached the box would commit nothing.
    combo.setSelectedItemIndex (0);
    deliver();
    EXPECT_EQ (recorder.count(), 1u);
    // The combo now stands on the mark while the box still holds 10: what is shown and what is
    // stored may differ.
    EXPECT_EQ (box.VgetValue(), 10);
}

TEST_F (ComboBoxInputTest, UserChoicesCommitTheChosenValueOfEachKind)
{
    VStringComboBox stringBox;
    VNumberComboBox numberBox;
    VBooleanComboBox booleanBox;
    VColorComboBox colourBox;
    // One recorder listens to all four boxes. The property IDs tell their reports apart, and the
    // order 1, 2, 3, 4 shows that each choice was reported before the next was made.
    stringBox.VsetPropertyID (1);
    numberBox.VsetPropertyID (2);
    booleanBox.VsetPropertyID (3);
    colourBox.VsetPropertyID (4);
    for (VPropertyInputBox* box : std::initializer_list<VPropertyInputBox*> { &stringBox, &numberBox, &booleanBox, &colourBox })
        box->VaddListener (&recorder);
    stringBox.VsetItemList (texts, ids);
    numberBox.VsetItemList (texts, ids);
    deliver();
    // Unlike the other three, the boolean box starts on a real entry instead of the mark. "True"
    // lies above "False", so Up commits true and Down goes back to false.
    EXPECT_EQ (booleanBox.VgetComboBox().getText(), "False");

    chooseFromPopup (stringBox.VgetComboBox(), 20);
    chooseFromPopup (numberBox.VgetComboBox(), 30);
    pressUp (booleanBox.VgetComboBox());
    chooseFromPopup (colourBox.VgetComboBox(), 3);

    ASSERT_EQ (recorder.count(), 4u);
    EXPECT_EQ (recorder.ids, (std::vector<int> { 1, 2, 3, 4 }));
    // juce::var converts between types silently, so comparing values alone would let a number box
    // report the string "30". The type is checked first for that reason.
    EXPECT_TRUE (recorder.values[0].isString());
    EXPECT_EQ (recorder.values[0].toString(), "Mid");
    EXPECT_TRUE (recorder.values[1].isInt());
    EXPECT_EQ ((int) recorder.values[1], 30);
    EXPECT_TRUE (recorder.values[2].isBool());
    EXPECT_TRUE ((bool) recorder.values[2]);
    // Colour IDs count from 1, so the entry chosen with ID 3 is the name at index 2.
    EXPECT_EQ (recorder.values[3].toString(), VUtility::VgetColourNames()[2]);

    recorder.clear();
    pressDown (booleanBox.VgetComboBox());
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_FALSE ((bool) recorder.values[0]);
}

TEST_F (ComboBoxInputTest, ProgrammaticValuesNotifyNobodyOnceTheMessageLoopHasRun)
{
    VStringComboBox stringBox;
    VNumberComboBox numberBox;
    VBooleanComboBox booleanBox;
    VColorComboBox colourBox;
    // The listeners are attached before the lists are set, so a report caused by filling a box
    // would be counted too.
    for (VPropertyInputBox* box : std::initializer_list<VPropertyInputBox*> { &stringBox, &numberBox, &booleanBox, &colourBox })
        box->VaddListener (&recorder);
    stringBox.VsetItemList (texts, ids);
    numberBox.VsetItemList (texts, ids);

    stringBox.VsetText ("High");
    numberBox.VsetValue (20);
    booleanBox.VsetValue (true);
    colourBox.VsetValue ("Red");
    // The reports are asynchronous. Without running the loop, the zero count at the end could
    // merely mean that nothing had arrived yet.
    deliver();
    EXPECT_EQ (stringBox.VgetComboBox().getText(), "High");
    EXPECT_EQ (numberBox.VgetComboBox().getText(), "Mid");
    EXPECT_EQ (booleanBox.VgetComboBox().getText(), "True");
    EXPECT_EQ (colourBox.VgetComboBox().getText(), "Red");

    // Two values in a row with no delivery between them: the later one wins, and neither is
    // reported.
    stringBox.VsetText ("Low");
    stringBox.VsetText ("Mid");
    numberBox.VsetValue (30);
    booleanBox.VsetValue (false);
    colourBox.VshowMixedValues();
    deliver();
    EXPECT_EQ (stringBox.VgetComboBox().getText(), "Mid");
    EXPECT_EQ (colourBox.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (recorder.count(), 0u);
}

TEST_F (ComboBoxInputTest, AnEqualItemListKeepsTheSelectionAndADifferentOneShowsTheMark)
{
    VNumberComboBox box;
    box.VsetItemList (texts, ids);
    box.VsetValue (30);
    deliver();
    ASSERT_EQ (box.VgetComboBox().getText(), "High");

    // New arrays with equal contents, so the list has to be compared by content and not by
    // identity for the selection to survive.
    box.VsetItemList (juce::StringArray { "Low", "Mid", "High" }, juce::Array<int> { 10, 20, 30 });
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "High");
    EXPECT_EQ (box.VgetSelectedIndex(), 3);

    // Only the last ID differs, 31 for 30. The text "High" is still offered, yet the selection
    // falls back to the mark, so the IDs count in the comparison as well as the texts.
    box.VsetItemList (texts, juce::Array<int> { 10, 20, 31 });
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (box.VgetSelectedIndex(), 0);
    box.VsetValue (30); // the stored value, but the mark is shown: selected again if offered
    EXPECT_EQ (box.VgetComboBox().getText(), "<-->"); // 30 is no longer offered
    box.VsetValue (31);
    EXPECT_EQ (box.VgetComboBox().getText(), "High");
}

// While several objects are selected, the stored value may equal the user's choice although other
// objects hold something else. Dropping such a choice as unchanged would leave those objects as
// they were.
TEST_F (ComboBoxInputTest, WithMixedValuesChoosingTheLastCommittedValueStillNotifies)
{
    VStringComboBox stringBox;
    VNumberComboBox numberBox;
    VBooleanComboBox booleanBox;
    for (VPropertyInputBox* box : std::initializer_list<VPropertyInputBox*> { &stringBox, &numberBox, &booleanBox })
        box->VaddListener (&recorder);
    stringBox.VsetItemList (texts, ids);
    numberBox.VsetItemList (texts, ids);
    stringBox.VsetText ("Mid");
    numberBox.VsetValue (20);
    deliver();

    for (VPropertyInputBox* box : std::initializer_list<VPropertyInputBox*> { &stringBox, &numberBox, &booleanBox })
    {
        box->VsetMultipleValues (true, false);
        box->VshowMixedValues();
    }
    // These are the values the boxes already had. While multiple values are on, setting them from
    // code must neither replace the mark nor notify.
    stringBox.VsetText ("Mid");
    numberBox.VsetValue (20);
    booleanBox.VsetValue (false);
    deliver();
    EXPECT_EQ (stringBox.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (numberBox.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (booleanBox.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (recorder.count(), 0u);

    chooseFromPopup (stringBox.VgetComboBox(), 20);
    chooseFromPopup (numberBox.VgetComboBox(), 20);
    // ID 2 is "False" in the boolean box, the same value that was set from code just above.
    chooseFromPopup (booleanBox.VgetComboBox(), 2);
    ASSERT_EQ (recorder.count(), 3u);
    EXPECT_EQ (recorder.values[0].toString(), "Mid");
    EXPECT_EQ ((int) recorder.values[1], 20);
    EXPECT_FALSE ((bool) recorder.values[2]);

    // One object again: each change of choice commits once.
    recorder.clear();
    numberBox.VsetMultipleValues (false, true);
    // Selects "Mid" again in place of the mark, which gives the keys a known start: Down commits
    // 30 and Up commits 20.
    numberBox.VsetValue (20);
    deliver();
    pressDown (numberBox.VgetComboBox());
    pressUp (numberBox.VgetComboBox());
    ASSERT_EQ (recorder.count(), 2u);
    EXPECT_EQ ((int) recorder.values[0], 30);
    EXPECT_EQ ((int) recorder.values[1], 20);
}

TEST_F (ComboBoxInputTest, AStringTextNotOfferedShowsTheMark)
{
    VStringComboBox box;
    box.VaddListener (&recorder);
    box.VsetItemList (texts, ids);
    box.VsetText ("Mid");
    deliver();
    ASSERT_EQ (box.VgetComboBox().getText(), "Mid");

    box.VsetText ("mid"); // case matters for texts
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (box.VgetSelectedIndex(), 0);
    // The box keeps the text it was given even though no entry matches it; only the display falls
    // back to the mark.
    EXPECT_EQ (box.VgetValue(), "mid");

    box.VsetText ("Unknown");
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "<-->");
    EXPECT_EQ (recorder.count(), 0u);
}

TEST_F (ComboBoxInputTest, ColourNamesMatchIgnoringCaseAndEveryEntryHasItsSwatch)
{
    VColorComboBox box;
    auto& combo = box.VgetComboBox();
    const auto& names = VUtility::VgetColourNames();
    ASSERT_EQ (names.size(), 140);
    // The 140 names plus the mark at index 0. A name at index i is therefore found at index i + 1,
    // and its ID is i + 1 too.
    ASSERT_EQ (combo.getNumItems(), 141);
    EXPECT_EQ (combo.getText(), "<-->");
    for (int i = 0; i < names.size(); ++i)
    {
        ASSERT_EQ (combo.getItemText (i + 1), names[i]);
        ASSERT_EQ (combo.getItemId (i + 1), i + 1);
    }

    box.VaddListener (&recorder);
    box.VsetValue ("darkblue");
    deliver();
    EXPECT_EQ (combo.getText(), "DarkBlue");
    // This differs from the string box, which shows the mark for a text it doesn't offer.
    box.VsetValue ("NoSuchColour"); // nothing matches: the selection stays
    deliver();
    EXPECT_EQ (combo.getText(), "DarkBlue");
    EXPECT_EQ (recorder.count(), 0u);

    // The popup shows each name with a 350 x 150 swatch of JUCE's colour of that name.
    int checked = 0;
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // The mark is no colour and has no swatch to check.
        if (item.itemID == (int) 0x80000001)
            continue;
        auto* thumb = dynamic_cast<VColourThumb*> (item.image.get());
        ASSERT_NE (thumb, nullptr) << item.text;
        EXPECT_EQ (thumb->getDrawableBounds(), juce::Rectangle<float> (0, 0, 350, 150));
        EXPECT_EQ (thumb->getFill().colour, juce::Colours::findColourForName (item.text, juce::Colours::black)) << item.text;
        ++checked;
    }
    // Guards against a menu walk that finds too few entries and so passes without having checked
    // them.
    EXPECT_EQ (checked, 140);
}

// A shown row can't be used as a position in the source arrays once entries are left out. "Three"
// is at index 2; taking off one for the mark gives source position 1, which holds 101 and not 103.
TEST_F (ComboBoxInputTest, EntriesLeftOutOfTheListCannotShiftTheValuesOfLaterEntries)
{
    const juce::StringArray gappedTexts { "Zero", "", "Two", "Three", "Four" };
    const juce::Array<int> gappedIds { 100, 101, 0, 103, 104 };
    // Shown: "Zero" (100), "Three" (103), "Four" (104); "" and ID 0 are left out.
    struct Expected { const char* text; int id; };
    const Expected shown[] = { { "Zero", 100 }, { "Three", 103 }, { "Four", 104 } };

    VStringComboBox stringBox;
    VNumberComboBox numberBox;
    // No property IDs are set here, so each box has its own recorder and back() is that box's
    // latest report.
    Recorder strings, numbers;
    stringBox.VaddListener (&strings);
    numberBox.VaddListener (&numbers);
    stringBox.VsetItemList (gappedTexts, gappedIds);
    numberBox.VsetItemList (gappedTexts, gappedIds);
    deliver();
    ASSERT_EQ (stringBox.VgetComboBox().getNumItems(), 4);

    // Each Down moves one shown row, from the mark through the three entries, and must commit
    // exactly once.
    for (const auto& e : shown)
    {
        pressDown (stringBox.VgetComboBox());
        pressDown (numberBox.VgetComboBox());
        EXPECT_EQ (stringBox.VgetComboBox().getText(), e.text);
        EXPECT_EQ (strings.values.back().toString(), e.text);
        EXPECT_EQ ((int) numbers.values.back(), e.id);
    }
    EXPECT_EQ (strings.count(), 3u);
    EXPECT_EQ (numbers.count(), 3u);

    // Values given by the owner find their own entries.
    stringBox.VsetText ("Four");
    // The reverse lookup, from ID to row: 103 is fourth in the source arrays but third in the
    // combo, counting the mark.
    numberBox.VsetValue (103);
    deliver();
    EXPECT_EQ (stringBox.VgetComboBox().getText(), "Four");
    EXPECT_EQ (numberBox.VgetComboBox().getText(), "Three");
}

TEST_F (ComboBoxInputTest, EnabledStateSetsTheBackground)
{
    VBooleanComboBox box;
    auto& combo = box.VgetComboBox();
    box.VsetEnabled (false);
    EXPECT_FALSE (combo.isEnabled());
    // A juce::ComboBox has a single background colour ID for both states, so disabling it doesn't
    // change this colour by itself.
    EXPECT_EQ (colourOf (combo, juce::ComboBox::backgroundColourId), juce::Colour (0xff9a9a9a));
    box.VsetEnabled (true);
    EXPECT_TRUE (combo.isEnabled());
    EXPECT_EQ (colourOf (combo, juce::ComboBox::backgroundColourId), juce::Colour (0xffededed));
    EXPECT_EQ (box.VgetComponent(), &combo);
}

TEST_F (ComboBoxInputTest, AnObjectWithoutAColourOfItsOwnShowsDefaultNotTheMixedMark)
{
    // Shown after a selection of several objects with different colours, a new meter
    // or LED (no colour of its own) must not keep the mark or the colour before.
    VColorComboBox box;
    box.VsetMultipleValues (true, false);
    box.VshowMixedValues();
    deliver();
    ASSERT_EQ (box.VgetComboBox().getText(), "<-->");
    // Multiple values must be off before the value is set, since a value set while they are on
    // leaves the mark showing.
    box.VsetMultipleValues (false, true);
    box.VsetValue ({});
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "DEFAULT");

    // An empty value has to select "DEFAULT" actively. If it were treated like an unknown name,
    // "Red" would stay selected.
    box.VsetValue ("Red");
    box.VsetValue ({});
    deliver();
    EXPECT_EQ (box.VgetComboBox().getText(), "DEFAULT");
    EXPECT_EQ (recorder.count(), 0u);

    // What a new meter hands the panel for its two LED colour rows is on the list.
    VControlMeterComponent meter;
    meter.VobjectInitialize();
    VObjectPropertyTable table;
    table.VclearAll();
    meter.VfillObjectProperties (table, true, true);
    for (const int kind : { 76, 77 })
    {
        SCOPED_TRACE (kind);
        ASSERT_TRUE (table.VgetEntry (kind).VisPresent());
        // A new box for each row, because an unmatched colour leaves the selection alone: in a
        // reused box the second row could pass on the first row's selection. A new one starts on
        // the mark, so a name that isn't offered shows up.
        VColorComboBox shown;
        shown.VsetValue (table.VgetEntry (kind).VgetValue().toString());
        deliver();
        EXPECT_NE (shown.VgetComboBox().getText(), "<-->");
    }
}
