#pragma once

#include "ui/widgets/VPropertyInputBox.h"
#include "ui/widgets/VTextEditor.h"

/**
    The text-field input boxes: one `VTextEditor` that edits a text, checked as the
    user types and committed on Return or focus loss.

    Every change of the editor's text runs the edit filter: a change that would make
    the text invalid (`VisValidText`) is undone, and the mixed-values mark disappears
    as soon as the user types next to it or over it. Escape puts back the text the box
    last showed for its value. Background 0xffededed when enabled, 0xff9a9a9a when
    disabled; font `gUIFontHeight12`.

    The editor's text-change, Return, Escape and focus-loss reports are posted
    messages, so they reach the box when the message loop runs, in the order they
    happened. Message thread only.
*/
class VBaseInputTextBox : public VPropertyInputBox,
                          public juce::TextEditor::Listener
{
public:
    VBaseInputTextBox();
    ~VBaseInputTextBox() override;

    void VsetEnabled (bool enabled) override;
    juce::Component* VgetComponent() override           { return &editor; }
    /** Shows "<-->" and makes it the text Escape restores. */
    void VshowMixedValues() override;

    virtual bool VisValidText (const juce::String& text) = 0;
    virtual void VcommitText (juce::TextEditor& source) = 0;

    /** Shows the text as the box's value, from its start. Under the
        show-mixed-values condition shows "<-->" instead; a text equal to the last
        valid one changes nothing unless the mark is shown. */
    void VsetText (const juce::String& text);

    VTextEditor& VgetEditor() noexcept                  { return editor; }
    /** The text Escape restores. */
    const juce::String& VgetShownValueText() const      { return shownValueText; }
    /** The last text that passed the edit filter. */
    const juce::String& VgetLastValidText() const       { return lastValidText; }

    //==============================================================================
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

protected:
    /** A commit took the text: Escape restores it from now on, as it would a text
        shown by `VsetText`, so that an Escape after a commit cannot bring back (and
        the next focus loss commit) the value from before it. */
    void vtextCommitted (const juce::String& text)      { shownValueText = text; }

private:
    /** Puts the text into the editor with its first character in view. */
    void showFromStart (const juce::String& text);

    VTextEditor editor;
    juce::String shownValueText;
    juce::String lastValidText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseInputTextBox)
};

//==============================================================================
/** A box that edits a free text and commits it as a string. */
class VStringInputTextBox : public VBaseInputTextBox
{
public:
    VStringInputTextBox() = default;

    /** Under the show-mixed-values condition shows "<-->" (and the value becomes
        "<-->"); otherwise shows a value that differs from the stored one. */
    void VsetValue (const juce::String& newValue);
    const juce::String& VgetValue() const noexcept      { return value; }

    bool VisValidText (const juce::String&) override    { return true; }
    /** Sends the editor's text when it differs from the value or the values are mixed;
        the mark alone is never sent. */
    void VcommitText (juce::TextEditor& source) override;

protected:
    juce::String value;
};

/** A string box of several lines: Return starts a new line, so only focus loss commits. */
class VMultilineInputTextBox : public VStringInputTextBox
{
public:
    VMultilineInputTextBox();
};

/** A string box that shows a date; its edits are never committed. */
class VDateSelectorBox : public VStringInputTextBox
{
public:
    void VcommitText (juce::TextEditor&) override {}
};

/** A string box that shows a time of day; its edits are never committed. */
class VTimeSelectorBox : public VStringInputTextBox
{
public:
    void VcommitText (juce::TextEditor&) override {}
};
