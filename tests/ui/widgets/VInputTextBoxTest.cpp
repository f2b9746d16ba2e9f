// The text-field input boxes driven as the user drives them: keys typed into the real
// editor, Return, Escape and focus loss, with the message loop run so that the
// editor's posted reports reach the box.
#include "VInputBoxTestSupport.h"

#include "ui/widgets/VBaseInputTextBox.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VNumberInputTextBox.h"

#include <gtest/gtest.h>

using namespace VInputBoxTest;

namespace
{
// The recorder belongs to the fixture, so it outlives the boxes that each test creates as locals
// and adds it to.
class InputTextBoxTest : public VTempDataFolder
{
protected:
    Recorder recorder;
};

// Shows a value as that of a single object. The parameter takes its type from the box's own
// VgetValue, so a plain 12 becomes an int or a 64-bit number to suit the box. The messages are
// delivered before returning, so that reports caused by setting the value are not still waiting
// when a test starts to type.
template <typename Box>
void showSingleValue (Box& box, decltype (box.VgetValue()) value)
{
    box.VsetMultipleValues (false, true);
    box.VsetValue (value);
    deliver();
}
} // namespace

//==============================================================================
TEST_F (InputTextBoxTest, NumberRuleRefusesBadCharactersMisplacedSignsAndValuesBeyondTheRange)
{
    struct Case { const char* text; bool int32; bool int64; };
    // The rule judges texts that are still being typed, so the empty text and a lone "-" have to
    // pass: refusing them would make it impossible to clear the box or begin a negative number. A
    // sign is good only at the front, and only once. The ends of each range are themselves valid.
    const Case cases[] = {
        { "", true, true },
        { "-", true, true },
        { "+17", true, true },
        { "0007", true, true },
        { "12a", false, false },
        { "1 2", false, false },
        { "0x10", false, false },
        { "12-", false, false },
        { "1+2", false, false },
        { "--1", false, false },
        { "2147483647", true, true },
        { "2147483648", false, true },
        { "-2147483648", true, true },
        { "-2147483649", false, true },
        { "4294967297", false, true },
        { "1152921504606846975", false, true },
        { "-1152921504606846975", false, true },
        { "1152921504606846976", false, false },
        { "-1152921504606846976", false, false },
        { "9223372036854775808", false, false },
        { "18446744073709551617", false, false }, // reads 1 when wrapped at 64 bits
        { "-18446744073709551617", false, false },
        { "99999999999999999999999999", false, false },
    };

    VInt32InputTextBox int32Box;
    VInt64InputTextBox int64Box;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (int32Box.VisValidText (c.text), c.int32);
        EXPECT_EQ (int64Box.VisValidText (c.text), c.int64);
    }
    // The 64-bit box stops at 2 to the power 60 less one, on both sides of zero. So
    // 1152921504606846976 is refused although it would fit in 64 bits.
    EXPECT_EQ (int64Box.VgetMaximum(), 1152921504606846975LL);
    EXPECT_EQ (int64Box.VgetMinimum(), -1152921504606846975LL);
}

TEST_F (InputTextBoxTest, TypingIntoANumberBoxUndoesEveryKeyThatWouldMakeTheTextInvalid)
{
    // Where the keys go in the "12" shown first: after it, before it, or over all of it, so that
    // the first key replaces it.
    enum Where { atEnd, atStart, overAll };
    struct Case { bool int64; Where where; const char* typed; const char* expected; };
    // Each key is judged alone, so a refused one is dropped and the good ones around it stay.
    // "3-4" typed after "12" gives "123", the "-" is undone, and the 4 makes "1234". For
    // "2147483648" the first nine digits are accepted and only the final 8 would pass the maximum,
    // which leaves "214748364".
    const Case cases[] = {
        { false, atEnd, "a", "12" },
        { false, atEnd, "-", "12" },
        { false, atStart, "-", "-12" },
        { false, atStart, "+", "+12" },
        { false, atEnd, "3-4", "1234" },
        { false, overAll, "2147483647", "2147483647" },
        { false, overAll, "2147483648", "214748364" },
        { false, overAll, "-2147483648", "-2147483648" },
        { false, overAll, "4294967297", "429496729" },
        { true, overAll, "1152921504606846975", "1152921504606846975" },
        { true, overAll, "1152921504606846976", "115292150460684697" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.int64 ? "int64 " : "int32 ") + c.typed);
        VInt32InputTextBox int32Box;
        VInt64InputTextBox int64Box;
        VNumberInputTextBox& box = c.int64 ? static_cast<VNumberInputTextBox&> (int64Box) : int32Box;
        if (c.int64)
            showSingleValue (int64Box, 12);
        else
            showSingleValue (int32Box, 12);
        auto& editor = box.VgetEditor();
        ASSERT_EQ (editor.getText(), "12");

        if (c.where == atEnd)
            pressEnd (editor);
        else if (c.where == atStart)
            pressHome (editor);
        else
            selectAll (editor);
        type (editor, c.typed);
        EXPECT_EQ (editor.getText(), c.expected);
        // The last valid text must keep step with the editor, also after a key has been undone.
        EXPECT_EQ (box.VgetLastValidText(), c.expected);
    }
}

TEST_F (InputTextBoxTest, PastedNumbersBeyondTheRangeOrBeyond64BitsAreRefusedAndNeverCommitted)
{
    // A paste is one change, so it is undone as a whole: the box returns to "7" and does not keep
    // the leading digits as it does with typing. The last of these numbers fits in 64 bits and is
    // refused only by the box's own maximum.
    const char* refused[] = { "1152921504606846976", "18446744073709551617", "9223372036854775807" };
    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        VInt64InputTextBox box;
        box.VaddListener (&recorder);
        showSingleValue (box, 7);
        selectAll (box.VgetEditor());
        paste (box.VgetEditor(), text);
        EXPECT_EQ (box.VgetEditor().getText(), "7");
        // Return now finds the "7" that was put back, which is the value already held, so there is
        // nothing to send.
        pressReturn (box.VgetEditor());
        EXPECT_EQ (recorder.count(), 0u);
    }

    VInt32InputTextBox int32Box;
    int32Box.VaddListener (&recorder);
    showSingleValue (int32Box, 7);
    selectAll (int32Box.VgetEditor());
    paste (int32Box.VgetEditor(), "4294967297"); // 1 when read with 32 bits
    EXPECT_EQ (int32Box.VgetEditor().getText(), "7");
    pressReturn (int32Box.VgetEditor());
    EXPECT_EQ (recorder.count(), 0u);
    EXPECT_EQ (int32Box.VgetValue(), 7);
}

TEST_F (InputTextBoxTest, ReturnAndFocusLossCommitChangedValuesWithTheirOwnType)
{
    VInt32InputTextBox int32Box;
    VInt64InputTextBox int64Box;
    VStringInputTextBox stringBox;
    // Different IDs let the one recorder show which box sent each value.
    int32Box.VsetPropertyID (11);
    int64Box.VsetPropertyID (12);
    stringBox.VsetPropertyID (13);
    for (VPropertyInputBox* box : { (VPropertyInputBox*) &int32Box, (VPropertyInputBox*) &int64Box, (VPropertyInputBox*) &stringBox })
        box->VaddListener (&recorder);
    showSingleValue (int32Box, 12);
    showSingleValue (int64Box, 12);
    showSingleValue (stringBox, "abc");

    selectAll (int32Box.VgetEditor());
    type (int32Box.VgetEditor(), "-40");
    pressReturn (int32Box.VgetEditor());

    selectAll (int64Box.VgetEditor());
    // A number far beyond 32 bits, so a commit that passed through an int would be noticed.
    type (int64Box.VgetEditor(), "1152921504606846975");
    // This box commits by losing the focus, the other two by Return; both ways must send the
    // value.
    loseFocus (int64Box.VgetEditor());

    pressEnd (stringBox.VgetEditor());
    type (stringBox.VgetEditor(), "d");
    pressReturn (stringBox.VgetEditor());

    ASSERT_EQ (recorder.count(), 3u);
    // The IDs stand in the order of the commits above, each at the same index as its value.
    EXPECT_EQ (recorder.ids, (std::vector<int> { 11, 12, 13 }));
    // A var remembers the type it was made from: one holding an int answers false to isInt64, and
    // the other way round. The checks therefore prove that each box sends its own type and not
    // merely an equal number.
    EXPECT_TRUE (recorder.values[0].isInt());
    EXPECT_EQ ((int) recorder.values[0], -40);
    EXPECT_TRUE (recorder.values[1].isInt64());
    EXPECT_EQ ((juce::int64) recorder.values[1], 1152921504606846975LL);
    EXPECT_TRUE (recorder.values[2].isString());
    EXPECT_EQ (recorder.values[2].toString(), "abcd");
    EXPECT_EQ (int32Box.VgetValue(), -40);
    EXPECT_EQ (int64Box.VgetValue(), 1152921504606846975LL);
    EXPECT_EQ (stringBox.VgetValue(), "abcd");

    // The same texts again, and untouched texts: nothing changed, nobody hears of it.
    recorder.clear();
    pressReturn (int32Box.VgetEditor());
    // A focus loss straight after Return is the usual course when a user moves on, and it must not
    // send the value a second time.
    loseFocus (int32Box.VgetEditor());
    pressReturn (int64Box.VgetEditor());
    loseFocus (stringBox.VgetEditor());
    EXPECT_EQ (recorder.count(), 0u);
}

TEST_F (InputTextBoxTest, MixedValuesShowTheMarkWhichTypingReplacesAndEveryCommitNotifies)
{
    // The typed key has to replace the mark in both cases. With the mark selected the editor does
    // this itself; with the caret after it the text becomes "<-->5" first, and the box has to cut
    // it down to "5".
    for (bool markSelected : { true, false })
    {
        SCOPED_TRACE (markSelected ? "mark selected" : "typed after the mark");
        Recorder heard;
        VInt32InputTextBox box;
        box.VaddListener (&heard);

        // 5 committed for one object, then two objects that differ.
        showSingleValue (box, 5);
        box.VsetMultipleValues (true, false);
        // The value given here is the same 5 that is typed later. Comparing the typed number with
        // an earlier value would hide the commit, although the other objects may hold something
        // else.
        box.VsetValue (5);
        deliver();
        auto& editor = box.VgetEditor();
        EXPECT_EQ (editor.getText(), "<-->");

        if (markSelected)
            selectAll (editor);
        else
            pressEnd (editor);
        type (editor, "5");
        EXPECT_EQ (editor.getText(), "5");

        pressReturn (editor);
        // The second Return sends the same 5 again: while several values are shown, an unchanged
        // text still counts as a commit.
        pressReturn (editor);
        ASSERT_EQ (heard.count(), 2u);
        EXPECT_EQ ((int) heard.values[0], 5);
        EXPECT_EQ ((int) heard.values[1], 5);
    }

    // The mark itself is never committed.
    VStringInputTextBox stringBox;
    stringBox.VaddListener (&recorder);
    stringBox.VsetMultipleValues (true, false);
    stringBox.VsetValue ("x");
    deliver();
    EXPECT_EQ (stringBox.VgetEditor().getText(), "<-->");
    // For a string box the mark is a possible value like any other, and VgetValue returns it. The
    // commit itself therefore has to hold it back, on Return and on focus loss alike.
    EXPECT_EQ (stringBox.VgetValue(), "<-->");
    pressReturn (stringBox.VgetEditor());
    loseFocus (stringBox.VgetEditor());
    EXPECT_EQ (recorder.count(), 0u);
}

TEST_F (InputTextBoxTest, EscapeRestoresTheTextLastShownForTheValue)
{
    VInt32InputTextBox box;
    box.VaddListener (&recorder);
    showSingleValue (box, 12);
    auto& editor = box.VgetEditor();

    pressEnd (editor);
    type (editor, "34");
    EXPECT_EQ (editor.getText(), "1234");
    pressEscape (editor);
    EXPECT_EQ (editor.getText(), "12");
    // The focus loss shows that the dropped "1234" is gone for good and not merely hidden from the
    // editor.
    loseFocus (editor);
    EXPECT_EQ (recorder.count(), 0u);

    // A value set by the program becomes the new text to return to, so the Escape below gives "-8"
    // and not the "12" from before.
    box.VsetValue (-8);
    deliver();
    selectAll (editor);
    type (editor, "99");
    pressEscape (editor);
    EXPECT_EQ (editor.getText(), "-8");
    // The last valid text has to go back along with the editor, or the discarded "99" would remain
    // in it.
    EXPECT_EQ (box.VgetLastValidText(), "-8");
}

TEST_F (InputTextBoxTest, EscapeAfterACommitKeepsTheCommittedValue)
{
    // The owner does not show a committed value again (it is already the box's
    // value), so Escape must not bring back the text from before the commit, which
    // the next focus loss would then commit over the user's value.
    VInt32InputTextBox box;
    box.VaddListener (&recorder);
    showSingleValue (box, 12);
    auto& editor = box.VgetEditor();

    selectAll (editor);
    type (editor, "13");
    pressReturn (editor);
    box.VsetValue (13); // what the owner does after applying the value
    deliver();

    // Wherever in the text the "7" lands, Escape has to give the committed "13" and not the "12"
    // shown before it.
    type (editor, "7");
    pressEscape (editor);
    EXPECT_EQ (editor.getText(), "13");
    loseFocus (editor);
    // The one value heard is the 13 sent by Return; neither the program's VsetValue nor the last
    // focus loss adds another.
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ ((int) recorder.values[0], 13);
    EXPECT_EQ (box.VgetValue(), 13);
}

TEST_F (InputTextBoxTest, TypingNextToAMarkThatEscapeBroughtBackNeverCommitsTheMark)
{
    VStringInputTextBox box;
    box.VaddListener (&recorder);
    box.VsetMultipleValues (true, false);
    box.VsetValue ("first");
    deliver();
    auto& editor = box.VgetEditor();

    selectAll (editor);
    type (editor, "7");
    pressEscape (editor);
    EXPECT_EQ (editor.getText(), "<-->");

    pressEnd (editor);
    // The editor holds "<-->7" for a moment and the mark has to be cut off. The result equals the
    // last valid text, so a box that took this for "no change" could leave the mark standing and
    // then commit it with the 7.
    type (editor, "7"); // "7" is still the last valid text
    EXPECT_EQ (editor.getText(), "7");
    pressReturn (editor);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ (recorder.values[0].toString(), "7");
}

TEST_F (InputTextBoxTest, DateTimeBoxesNeverNotifyAndMultilineBoxesCommitOnlyOnFocusLoss)
{
    VDateSelectorBox dateBox;
    VTimeSelectorBox timeBox;
    for (VStringInputTextBox* box : { (VStringInputTextBox*) &dateBox, (VStringInputTextBox*) &timeBox })
    {
        box->VaddListener (&recorder);
        showSingleValue (*box, "2024-01-01");
        selectAll (box->VgetEditor());
        type (box->VgetEditor(), "12:00");
        pressReturn (box->VgetEditor());
        loseFocus (box->VgetEditor());
        // The typed text stays in the editor, so the silence checked below does not come from the
        // keys having been refused.
        EXPECT_EQ (box->VgetEditor().getText(), "12:00");
    }
    EXPECT_EQ (recorder.count(), 0u);

    VMultilineInputTextBox notes;
    notes.VaddListener (&recorder);
    showSingleValue (notes, "a");
    auto& editor = notes.VgetEditor();
    pressEnd (editor);
    // Return puts a line break into this editor and cannot also end the entry. "a", Return and "b"
    // give "a\nb", which is sent once, when the focus goes.
    pressReturn (editor);
    type (editor, "b");
    EXPECT_EQ (editor.getText(), "a\nb");
    EXPECT_EQ (recorder.count(), 0u);
    loseFocus (editor);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ (recorder.values[0].toString(), "a\nb");
}

TEST_F (InputTextBoxTest, ProgrammaticValuesNotifyNobody)
{
    VInt32InputTextBox int32Box;
    VStringInputTextBox stringBox;
    int32Box.VaddListener (&recorder);
    stringBox.VaddListener (&recorder);
    // noValue stands between ordinary numbers so that both the step to it and the step away from
    // it are covered.
    for (int v : { 1, 2, VInt32InputTextBox::noValue, -5 })
        int32Box.VsetValue (v);
    stringBox.VsetValue ("x");
    stringBox.VsetMultipleValues (true, false);
    stringBox.VsetValue ("y");
    int32Box.VsetMultipleValues (true, false);
    int32Box.VsetValue (3);
    deliver();
    EXPECT_EQ (recorder.count(), 0u);
    // With several values the number box answers noValue and not the 3 it was just given, whereas
    // the string box answers with the mark.
    EXPECT_EQ (int32Box.VgetValue(), VInt32InputTextBox::noValue);

    // "no value" shown again after mixed values: the next value always shows.
    int32Box.VsetMultipleValues (false, true);
    // The same 3 was handed over a moment ago while several values were shown. It must not be
    // skipped as already known, or the editor would stay without it.
    int32Box.VsetValue (3);
    deliver();
    EXPECT_EQ (int32Box.VgetEditor().getText(), "3");
    EXPECT_EQ (recorder.count(), 0u);
}

TEST_F (InputTextBoxTest, EnabledStateFontAndBoundsReachTheEditor)
{
    VStringInputTextBox box;
    auto& editor = box.VgetEditor();
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xffededed));
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), gUIFontHeight12);
    // The editor is itself the box's component, so bounds and visibility set on the box can be
    // read from the editor unchanged.
    EXPECT_EQ (box.VgetComponent(), &editor);

    box.VsetEnabled (false);
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xff9a9a9a));
    box.VsetEnabled (true);
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0xffededed));

    box.VsetBounds (5, 6, 70, 20);
    // Position and size change independently: (5, 6, 70, 20) becomes (8, 9, 70, 20) here and (8,
    // 9, 90, 22) with the next call.
    box.VsetPosition (8, 9);
    box.VsetSize (90, 22);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (8, 9, 90, 22));
    EXPECT_EQ (box.VgetBounds(), juce::Rectangle<int> (8, 9, 90, 22));
    box.VsetVisible (true);
    EXPECT_TRUE (editor.isVisible());
    box.VsetVisible (false);
    EXPECT_FALSE (editor.isVisible());
}

// A value longer than its box (a module's type, a device's model and part) is read
// from its first character, in a read-only box as in one the user may edit, on one
// line or several, also where the box showed another long value before.
TEST_F (InputTextBoxTest, ALongValueShowsItsStartNotItsEnd)
{
    const juce::String longText = "Parametric Equaliser with Eight Bands and a Shelving Filter at Either End";
    struct Case { bool multiline; bool enabled; };
    for (const auto& c : { Case { false, false }, Case { false, true }, Case { true, false }, Case { true, true } })
    {
        SCOPED_TRACE (juce::String (c.multiline ? "several lines, " : "one line, ") + (c.enabled ? "editable" : "read-only"));
        std::unique_ptr<VStringInputTextBox> box (c.multiline ? new VMultilineInputTextBox() : new VStringInputTextBox());
        // At 80 pixels the text cannot fit on one line, so a view that followed the caret to the
        // end would have its start scrolled away.
        box->VsetBounds (0, 0, 80, c.multiline ? 36 : 20);
        box->VsetEnabled (c.enabled);
        auto& editor = box->VgetEditor();
        // The second value is shown after End was pressed in the first round, so a caret or scroll
        // position left over from the first value would be noticed. Its different beginning proves
        // that the text was really replaced.
        for (const auto& value : { longText, "MDSP-1616 / " + longText })
        {
            showSingleValue (*box, value);
            ASSERT_EQ (editor.getText(), value);
            EXPECT_EQ (editor.getCaretPosition(), 0);
            // The character at the box's top-left corner is the first one.
            EXPECT_EQ (editor.getTextIndexAt (1, 1), 0);
            pressEnd (editor); // the user may still read on to the end
        }
    }
}

TEST_F (InputTextBoxTest, ListenersHearNewestFirstAndMayRemoveThemselvesDuringTheCall)
{
    // Notes each call as name, ID and value, and can then remove itself or another listener while
    // the box is still going through its list. The note is made first, so a listener that removes
    // itself still appears for that call.
    struct SelfRemoving : public VPropertyInputBoxListener
    {
        SelfRemoving (VPropertyInputBox& b, juce::StringArray& j, juce::String n) : box (b), journal (j), name (n) {}
        void VpropertyInputBoxValueChanged (int id, const juce::var& v) override
        {
            journal.add (name + " " + juce::String (id) + " " + v.toString());
            if (removeSelf)
                box.VremoveListener (this);
            if (removeOther != nullptr)
                box.VremoveListener (removeOther);
        }
        // Both are references, so the box and the journal must outlive the listener; the test
        // declares them before its three listeners.
        VPropertyInputBox& box;
        juce::StringArray& journal;
        juce::String name;
        bool removeSelf = false;
        // Null means that no other listener is removed.
        VPropertyInputBoxListener* removeOther = nullptr;
    };

    VStringInputTextBox box;
    box.VsetPropertyID (4);
    juce::StringArray journal;
    SelfRemoving a (box, journal, "A"), b (box, journal, "B"), c (box, journal, "C");
    box.VaddListener (&a);
    box.VaddListener (&b);
    box.VaddListener (&a); // duplicate: ignored
    box.VaddListener (nullptr);
    // The list is now a, b, c and is called from the back. Had the second adding of a counted, A
    // would have come between C and B.
    box.VaddListener (&c);
    c.removeSelf = true;
    b.removeOther = &a; // a has not been called yet: it is skipped

    // C is called first and takes itself out, then B runs and removes A before its turn. The call
    // must survive a list that shrinks under it, without skipping B or reaching A.
    box.VnotifyListeners ("v");
    EXPECT_EQ (journal, juce::StringArray ({ "C 4 v", "B 4 v" }));
    journal.clear();
    box.VnotifyListeners ("w");
    // Only B is left. It asks for A to be removed once more, which changes nothing.
    EXPECT_EQ (journal, juce::StringArray ({ "B 4 w" }));
}

//==============================================================================
TEST_F (InputTextBoxTest, TextEditorSelectsAllFiftyMillisecondsAfterGainingFocusAndClearsOnLoss)
{
    VTextEditor editor;
    editor.setText ("hello", false);
    // The caret stands inside the word with nothing selected, so a selection seen later can only
    // come from gaining the focus.
    editor.setCaretPosition (2);

    editor.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
    // Waits for the selection itself, for up to a second, so that a slow machine does not fail the
    // test as a fixed pause might.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! editor.getHighlightedRegion().isEmpty(); }, 1000));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 5));

    editor.focusLost (juce::Component::focusChangedByMouseClick);
    // The selection is dropped within focusLost: no messages are run between the two lines.
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());

    // Turned off, or with nothing to select: no selection.
    editor.VsetSelectAllOnFocus (false);
    editor.focusGained (juce::Component::focusChangedByMouseClick);
    // More than twice the delay of fifty milliseconds, so a selection still on its way would have
    // arrived by now.
    VTestEnvironment::VrunMessageLoop (120);
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());

    VTextEditor empty;
    empty.focusGained (juce::Component::focusChangedByMouseClick);
    VTestEnvironment::VrunMessageLoop (120);
    EXPECT_TRUE (empty.getHighlightedRegion().isEmpty());
}
