/*
 * Lets the live editors inside a table ask before they keep an edit. Text and combo-box cells
 * remember the last accepted value beside what their editor shows; an edit goes to the owner with
 * the cell's row and column, and the answer either moves the remembered value forward or puts it
 * back into the editor. A button cell has nothing to undo and just forwards its click. Each cell
 * listens to its own editor from construction to destruction.
 */
#include "ui/widgets/VBaseTableComponent.h"

#include "ui/widgets/VBaseTableScreen.h"

void VBaseTableComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (gridColour));
    // Drawing just the bottom and right edges keeps neighbouring cells from doubling a line; a
    // cell of 100 by 20 gets them at y 19 and x 99.
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void VBaseTableComponent::resized()
{
    // The inset keeps the editor, which is drawn over its parent, off the grid lines.
    if (auto* cell = VgetCellComponent())
        cell->setBounds (getLocalBounds().reduced (inset));
}

//==============================================================================
VTextEditorTableComponent::VTextEditorTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen)
    : VBaseTableComponent (cellRow, cellColumn, ownerScreen)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor.addListener (this);
    addAndMakeVisible (editor);
}

VTextEditorTableComponent::~VTextEditorTableComponent()
{
    editor.removeListener (this);
}

void VTextEditorTableComponent::VsetText (const juce::String& text)
{
    // Stored first, as this is the text that Escape and a refused edit bring back.
    acceptedText = text;
    editor.setText (text, true);
}

void VTextEditorTableComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    editor.setText (acceptedText, true);
}

void VTextEditorTableComponent::vcommit()
{
    auto text = editor.getText();
    if (owner == nullptr)
    {
        acceptedText = text;
        return;
    }

    // The owner's call may delete this cell, so no member may be touched after it until `self` has
    // been checked; `text` and `accepted` are locals and survive.
    juce::Component::SafePointer<VTextEditorTableComponent> self (this); // the screen may rebuild its table
    const bool accepted = owner->VcellTextChanged (row, column, text);
    if (self == nullptr)
        return;
    if (accepted)
        acceptedText = text;
    else
        editor.setText (acceptedText, true);
}

//==============================================================================
VButtonTableComponent::VButtonTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen,
                                              const juce::String& caption, int cellButtonID)
    : VBaseTableComponent (cellRow, cellColumn, ownerScreen), button (caption), buttonID (cellButtonID)
{
    button.addListener (this);
    addAndMakeVisible (button);
}

VButtonTableComponent::~VButtonTableComponent()
{
    button.removeListener (this);
}

void VButtonTableComponent::buttonClicked (juce::Button*)
{
    if (owner != nullptr)
        owner->VcellButtonClicked (row, column, buttonID);
}

//==============================================================================
VComboBoxTableComponent::VComboBoxTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen)
    : VBaseTableComponent (cellRow, cellColumn, ownerScreen), comboBox (juce::String())
{
    comboBox.addListener (this);
    addAndMakeVisible (comboBox);
}

VComboBoxTableComponent::~VComboBoxTableComponent()
{
    comboBox.removeListener (this);
}

void VComboBoxTableComponent::VsetItems (const juce::String* texts, const int* ids, int count)
{
    // Clearing is silent and leaves acceptedID alone, so a null array ends with an empty list and
    // the old accepted ID.
    comboBox.clear (juce::dontSendNotification);
    if (texts == nullptr || ids == nullptr)
        return;
    // A JUCE combo box reserves ID 0 for "nothing selected", so an item with that ID could not be
    // told from no choice.
    for (int i = 0; i < count; ++i)
        if (texts[i].isNotEmpty() && ids[i] != 0)
            comboBox.addItem (texts[i], ids[i]);
}

void VComboBoxTableComponent::VsetSelectedID (int id)
{
    acceptedID = id;
    comboBox.setSelectedId (id, juce::dontSendNotification);
}

void VComboBoxTableComponent::comboBoxChanged (juce::ComboBox*)
{
    const int chosen = comboBox.getSelectedId();
    bool accepted = false;
    if (chosen != neverSelectedID)
    {
        // Choosing the accepted item again needs no question, which also ends the round trip of a
        // refusal: with 3 accepted and 5 refused, the box goes back to 3, and the asynchronous
        // notification of that change stops here.
        if (owner == nullptr || chosen == acceptedID)
        {
            accepted = true;
        }
        else
        {
            juce::Component::SafePointer<VComboBoxTableComponent> self (this); // the screen may rebuild its table
            accepted = owner->VcellComboChanged (row, column, chosen);
            if (self == nullptr)
                return;
        }
    }

    if (accepted)
        acceptedID = comboBox.getSelectedId(); // the screen may have shown a corrected value
    else
        comboBox.setSelectedId (acceptedID, juce::sendNotificationAsync);
}
