// The live table cells and the table screen base: text, button and combo-box cells
// asking a screen whether an edit is accepted, driven through their real JUCE
// editors with the message loop run for the posted reports.
#include "VInputBoxTestSupport.h"

#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VBaseTableScreen.h"

#include <gtest/gtest.h>
#include <memory>

using namespace VInputBoxTest;

namespace
{
/** A screen that accepts or refuses by a switch and records what it was asked. */
class ScriptedScreen : public VBaseTableScreen
{
public:
    // The text comes in by reference, so the screen can hand a corrected version back to the cell.
    // The journal entry is written before that and holds what the cell sent.
    bool VcellTextChanged (int row, int column, juce::String& text) override
    {
        journal.add ("text " + juce::String (row) + "," + juce::String (column) + " " + text);
        // A refused edit never rewrites the text; the cell is expected to go back to its own
        // accepted text.
        if (accept && rewrite.isNotEmpty())
            text = rewrite;
        return accept;
    }
    bool VcellComboChanged (int row, int column, int itemID) override
    {
        journal.add ("combo " + juce::String (row) + "," + juce::String (column) + " " + juce::String (itemID));
        return accept;
    }
    // Does not look at the accept switch: a click has no value that could be restored.
    bool VcellButtonClicked (int row, int column, int buttonID) override
    {
        journal.add ("button " + juce::String (row) + "," + juce::String (column) + " " + juce::String (buttonID));
        return true;
    }

    bool accept = true;
    juce::String rewrite;
    juce::StringArray journal;
};

class TableCellTest : public VTempDataFolder
{
protected:
    // A fixture member, so that it outlives the cells, which hold it as their owner and are locals
    // of the tests.
    ScriptedScreen screen;
};

void fillCombo (VComboBoxTableComponent& cell)
{
    // Shown: One (1), Two (2), Five (5), Never (9999).
    const juce::String texts[] = { "One", "Two", "", "Four", "Five", "Never" };
    // Runs parallel to the texts: the empty text with ID 3 and "Four" with ID 0 are dropped, which
    // leaves four of six. A JUCE combo box uses ID 0 for no selection, so an item cannot carry it.
    const int ids[] = { 1, 2, 3, 0, 5, 9999 };
    cell.VsetItems (texts, ids, 6);
}
} // namespace

TEST_F (TableCellTest, TheBaseScreenHasNoRowsAndRefusesEveryEdit)
{
    VBaseTableScreen base;
    juce::String text ("x");
    EXPECT_EQ (base.getNumRows(), 0);
    EXPECT_FALSE (base.VcellTextChanged (0, 0, text));
    EXPECT_FALSE (base.VcellComboChanged (0, 0, 1));
    EXPECT_FALSE (base.VcellButtonClicked (0, 0, 1));
    // A refusal must also leave the passed text untouched.
    EXPECT_EQ (text, "x");

    // A cell owned by the base screen therefore keeps its text.
    VTextEditorTableComponent cell (0, 0, &base);
    cell.VsetText ("kept");
    // Selecting everything first makes the typed text replace "kept" instead of being inserted
    // into it.
    selectAll (cell.VgetEditor());
    type (cell.VgetEditor(), "new");
    pressReturn (cell.VgetEditor());
    EXPECT_EQ (cell.VgetEditor().getText(), "kept");
}

TEST_F (TableCellTest, TextCellKeepsAcceptedEditsAndRestoresRefusedOnes)
{
    VTextEditorTableComponent cell (3, 2, &screen);
    auto& editor = cell.VgetEditor();
    EXPECT_EQ (colourOf (editor, juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
    cell.VsetText ("10:00");
    // Lets anything posted by VsetText arrive now, so the empty journal checked after typing also
    // proves that setting text from code asks nothing.
    deliver();

    selectAll (editor);
    type (editor, "11:30");
    EXPECT_TRUE (screen.journal.isEmpty()); // typing alone asks nothing
    pressReturn (editor);
    EXPECT_EQ (screen.journal, juce::StringArray ({ "text 3,2 11:30" }));
    EXPECT_EQ (cell.VgetAcceptedText(), "11:30");

    screen.accept = false;
    selectAll (editor);
    type (editor, "bad");
    // Losing the focus ends an edit just as Return does. The screen refuses "bad", so both the
    // editor and the accepted text stay at 11:30.
    loseFocus (editor);
    EXPECT_EQ (editor.getText(), "11:30");
    EXPECT_EQ (cell.VgetAcceptedText(), "11:30");

    // The screen may change the text it accepts.
    screen.accept = true;
    screen.rewrite = "12:00";
    selectAll (editor);
    type (editor, "12");
    pressReturn (editor);
    // The user typed "12", but the accepted text is what the screen put in its place.
    EXPECT_EQ (cell.VgetAcceptedText(), "12:00");

    // Escape puts the accepted text back without asking.
    screen.journal.clear();
    // Typed without selecting first, so it only adds to the text. Escape must go back to 12:00,
    // the version the screen rewrote, not to the "12" that was typed.
    type (editor, "zz");
    pressEscape (editor);
    EXPECT_EQ (editor.getText(), "12:00");
    EXPECT_TRUE (screen.journal.isEmpty());
}

TEST_F (TableCellTest, CellsWithoutOwnerAcceptEveryEdit)
{
    // A null owner means there is nobody to refuse, so the typed text becomes the accepted one.
    VTextEditorTableComponent textCell (0, 0, nullptr);
    selectAll (textCell.VgetEditor());
    type (textCell.VgetEditor(), "free");
    loseFocus (textCell.VgetEditor());
    EXPECT_EQ (textCell.VgetAcceptedText(), "free");

    VComboBoxTableComponent comboCell (0, 0, nullptr);
    fillCombo (comboCell);
    chooseFromPopup (comboCell.VgetComboBox(), 5);
    EXPECT_EQ (comboCell.VgetAcceptedID(), 5);
    EXPECT_EQ (comboCell.VgetComboBox().getSelectedId(), 5);

    VButtonTableComponent buttonCell (0, 0, nullptr, "Go", 7);
    click (buttonCell.VgetButton()); // nobody to tell: nothing happens
}

TEST_F (TableCellTest, ComboCellKeepsAcceptedChoicesAndNeverKeepsItem9999)
{
    VComboBoxTableComponent cell (5, 1, &screen);
    fillCombo (cell);
    auto& combo = cell.VgetComboBox();
    // Asserted because the choices below need these items to be present.
    ASSERT_EQ (combo.getNumItems(), 4); // the empty text and ID 0 are left out
    // Setting the selection from code makes ID 1 the accepted one without asking the screen, as
    // the empty journal shows once the posted messages have run.
    cell.VsetSelectedID (1);
    deliver();
    EXPECT_TRUE (screen.journal.isEmpty());

    chooseFromPopup (combo, 5);
    EXPECT_EQ (cell.VgetAcceptedID(), 5);
    EXPECT_EQ (screen.journal, juce::StringArray ({ "combo 5,1 5" }));

    screen.journal.clear();
    chooseFromPopup (combo, 9999);
    // The cell puts 5 back itself. That step changes the combo box as well, so it must not be
    // taken for a new choice by the user.
    EXPECT_EQ (combo.getSelectedId(), 5);
    EXPECT_EQ (cell.VgetAcceptedID(), 5);
    EXPECT_TRUE (screen.journal.isEmpty()); // the screen is not asked about 9999, nor about 5 again

    screen.accept = false;
    chooseFromPopup (combo, 2);
    // Here the screen is asked about 2 and refuses, so the box returns to 5, the last choice it
    // accepted.
    EXPECT_EQ (combo.getSelectedId(), 5);
    EXPECT_EQ (screen.journal, juce::StringArray ({ "combo 5,1 2" }));

    VComboBoxTableComponent ownerless (0, 0, nullptr);
    fillCombo (ownerless);
    ownerless.VsetSelectedID (2);
    // Item 9999 is turned down even though an ownerless cell accepts other choices, so this rule
    // does not depend on the screen's answer.
    chooseFromPopup (ownerless.VgetComboBox(), 9999);
    EXPECT_EQ (ownerless.VgetComboBox().getSelectedId(), 2);
}

TEST_F (TableCellTest, ButtonCellReportsItsCellAndButtonID)
{
    VButtonTableComponent cell (4, 6, &screen, "Edit", 21);
    EXPECT_EQ (cell.VgetButton().getButtonText(), "Edit");
    cell.VsetButtonColour (juce::Colours::orange);
    EXPECT_EQ (colourOf (cell.VgetButton(), juce::TextButton::buttonColourId), juce::Colours::orange);
    click (cell.VgetButton());
    // The entry holds row 4, column 6 and button ID 21 as given to the constructor; the label
    // plays no part in the report.
    EXPECT_EQ (screen.journal, juce::StringArray ({ "button 4,6 21" }));
}

TEST_F (TableCellTest, EveryCellInsetsItsEditorAndDrawsItsGridLines)
{
    // Held through the base type so that one loop puts all three kinds of cell through the same
    // layout and paint checks.
    std::vector<std::unique_ptr<VBaseTableComponent>> cells;
    cells.push_back (std::make_unique<VTextEditorTableComponent> (0, 0, &screen));
    cells.push_back (std::make_unique<VButtonTableComponent> (0, 0, &screen, "B", 1));
    cells.push_back (std::make_unique<VComboBoxTableComponent> (0, 0, &screen));
    for (auto& cell : cells)
    {
        cell->setBounds (0, 0, 100, 20);
        auto* editor = cell->VgetCellComponent();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getParentComponent(), cell.get());
        EXPECT_TRUE (editor->isVisible());
        // An inset of 2 on each side turns 100 by 20 into 96 by 16 at 2,2 and keeps the editor off
        // the grid lines.
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (2, 2, 96, 16));

        auto image = cell->createComponentSnapshot (cell->getLocalBounds(), false);
        const juce::Colour line (0xff808080);
        // The cell draws its bottom edge, y = 19, and its right edge, x = 99. The points 0,19 and
        // 99,0 show that both lines run the full length.
        EXPECT_EQ (image.getPixelAt (50, 19), line);
        EXPECT_EQ (image.getPixelAt (99, 10), line);
        EXPECT_EQ (image.getPixelAt (0, 19), line);
        EXPECT_EQ (image.getPixelAt (99, 0), line);
        // One pixel above the bottom edge is already free, so the line is one pixel thick. The top
        // left corner has none, since a cell draws only its bottom and right edges.
        EXPECT_NE (image.getPixelAt (50, 18), line);
        EXPECT_NE (image.getPixelAt (0, 0), line);
    }
}
