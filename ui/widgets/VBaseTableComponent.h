#pragma once

#include "ui/widgets/VTextEditor.h"

class VBaseTableScreen;

/**
    A cell of a table whose cells are live editors: it carries its row and column,
    places its editor component 2 pixels inside its bounds, draws a 1-pixel grey
    line along its bottom and right edges, and asks its owning table screen whether an
    edit is accepted. A refused edit is undone in the cell; a cell without owner
    accepts every edit. The owner is not owned and must outlive the cell. Message
    thread only.
*/
class VBaseTableComponent : public juce::Component
{
public:
    static constexpr juce::uint32 gridColour = 0xff808080;
    static constexpr int inset = 2;

    VBaseTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen)
        : owner (ownerScreen), row (cellRow), column (cellColumn) {}

    /** The cell's editor component. */
    virtual juce::Component* VgetCellComponent() = 0;

    int VgetRow() const noexcept                    { return row; }
    int VgetColumn() const noexcept                 { return column; }
    VBaseTableScreen* VgetOwner() const noexcept    { return owner; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    VBaseTableScreen* owner;
    int row;
    int column;
};

//==============================================================================
/**
    A text cell: Return or focus loss asks the owner (`VcellTextChanged`), which may
    change the text; an accepted text is kept, a refused one is replaced by the text
    accepted before. Escape puts the accepted text back; typing alone does nothing.
*/
class VTextEditorTableComponent : public VBaseTableComponent,
                                  public juce::TextEditor::Listener
{
public:
    VTextEditorTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen);
    ~VTextEditorTableComponent() override;

    juce::Component* VgetCellComponent() override   { return &editor; }

    /** Makes the text the accepted one and shows it. */
    void VsetText (const juce::String& text);
    const juce::String& VgetAcceptedText() const    { return acceptedText; }
    VTextEditor& VgetEditor() noexcept              { return editor; }

    void textEditorReturnKeyPressed (juce::TextEditor&) override     { vcommit(); }
    void textEditorFocusLost (juce::TextEditor&) override            { vcommit(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    void vcommit();

    VTextEditor editor;
    juce::String acceptedText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTextEditorTableComponent)
};

/** A button cell: a click reports the cell's button ID to the owner (`VcellButtonClicked`). */
class VButtonTableComponent : public VBaseTableComponent,
                              public juce::Button::Listener
{
public:
    VButtonTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen,
                           const juce::String& caption, int cellButtonID);
    ~VButtonTableComponent() override;

    juce::Component* VgetCellComponent() override   { return &button; }

    void VsetButtonColour (juce::Colour colour)     { button.setColour (juce::TextButton::buttonColourId, colour); }
    int VgetButtonID() const noexcept               { return buttonID; }
    juce::TextButton& VgetButton() noexcept         { return button; }

    void buttonClicked (juce::Button*) override;

private:
    juce::TextButton button;
    int buttonID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VButtonTableComponent)
};

/**
    A combo-box cell: a chosen item is kept when the owner accepts it
    (`VcellComboChanged`, not asked again for the item already accepted); a refused
    item, and always the item with ID 9999, is replaced by the accepted one.
*/
class VComboBoxTableComponent : public VBaseTableComponent,
                                public juce::ComboBox::Listener
{
public:
    /** The item ID that can never stay selected. */
    static constexpr int neverSelectedID = 9999;

    VComboBoxTableComponent (int cellRow, int cellColumn, VBaseTableScreen* ownerScreen);
    ~VComboBoxTableComponent() override;

    juce::Component* VgetCellComponent() override   { return &comboBox; }

    /** Replaces the items, leaving out those with an empty text or ID 0. */
    void VsetItems (const juce::String* texts, const int* ids, int count);
    /** Makes the ID the accepted one and selects it without notification. */
    void VsetSelectedID (int id);
    int VgetAcceptedID() const noexcept             { return acceptedID; }
    juce::ComboBox& VgetComboBox() noexcept         { return comboBox; }

    void comboBoxChanged (juce::ComboBox*) override;

private:
    juce::ComboBox comboBox;
    int acceptedID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VComboBoxTableComponent)
};
