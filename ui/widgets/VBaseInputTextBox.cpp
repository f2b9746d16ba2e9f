#include "ui/widgets/VBaseInputTextBox.h"

#include "ui/widgets/VLookAndFeel.h"

VBaseInputTextBox::VBaseInputTextBox()
{
    editor.addListener (this);
    lastValidText = {};
    editor.setText ({}, true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (enabledColour));
    editor.setFont (juce::Font (gUIFontHeight12));
}

VBaseInputTextBox::~VBaseInputTextBox()
{
    editor.removeListener (this);
}

void VBaseInputTextBox::VsetEnabled (bool enabled)
{
    editor.setEnabled (enabled);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (enabled ? enabledColour : disabledColour));
}

void VBaseInputTextBox::VshowMixedValues()
{
    shownValueText = mixedValuesText;
    lastValidText = mixedValuesText;
    showFromStart (mixedValuesText);
}

void VBaseInputTextBox::showFromStart (const juce::String& text)
{
    // The editor keeps its caret at the end of a new text and scrolls there, which
    // hides the start of a long value behind the box's left edge (or, in a box of
    // several lines, below its top): a value shown is read from its first character.
    editor.setText (text, true);
    editor.setCaretPosition (0);
}

void VBaseInputTextBox::VsetText (const juce::String& text)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        return;
    }
    if (text == lastValidText && shownValueText != mixedValuesText)
        return;

    lastValidText = text;
    shownValueText = text;
    showFromStart (text);
}

//==============================================================================
// The edit filter. Each replacement of the editor's text reports a change again;
// that report finds the text equal to the last valid one and stops.
void VBaseInputTextBox::textEditorTextChanged (juce::TextEditor&)
{
    const auto typed = editor.getText();
    if (typed == mixedValuesText)
        return;

    const auto cleaned = typed.replace (mixedValuesText, {});
    if (cleaned == lastValidText)
    {
        // The user typed next to a mark that Escape brought back: the mark still goes,
        // or it would be committed as part of the value.
        if (cleaned != typed)
            editor.setText (cleaned, true);
        return;
    }

    if (! VisValidText (cleaned))
    {
        editor.setText (lastValidText, true);
        return;
    }

    lastValidText = cleaned;
    if (cleaned != typed)
        editor.setText (cleaned, true);
}

void VBaseInputTextBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    VcommitText (editor);
}

void VBaseInputTextBox::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    editor.setText (shownValueText, true);
}

void VBaseInputTextBox::textEditorFocusLost (juce::TextEditor&)
{
    VcommitText (editor);
}

//==============================================================================
void VStringInputTextBox::VsetValue (const juce::String& newValue)
{
    if (VhasMixedValues())
    {
        VshowMixedValues();
        value = mixedValuesText;
        return;
    }
    if (newValue == value && value != mixedValuesText)
        return;

    value = newValue;
    VsetText (newValue);
}

void VStringInputTextBox::VcommitText (juce::TextEditor& source)
{
    const auto text = source.getText();
    if (text == mixedValuesText)
        return;

    if (text != value || VhasMixedValues())
    {
        value = text;
        vtextCommitted (text);
        VnotifyListeners (text);
    }
}

//==============================================================================
VMultilineInputTextBox::VMultilineInputTextBox()
{
    auto& e = VgetEditor();
    e.setMultiLine (true);
    e.setReturnKeyStartsNewLine (true);
}
