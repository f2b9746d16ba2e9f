#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VTextEditor.h"

/**
    Asks the user for one line of text. Ok and Return end with 0 and the typed text;
    Cancel and Escape end with 1 and an empty text. A close by the window's button
    ends with 0 and the text given to `VsetPromptAndText`.
    One instance; message thread only.
*/
class VAsyncUserInputDialog : public VDialogShell<>,
                              public juce::TextEditor::Listener,
                              public VDialogInstance<VAsyncUserInputDialog, VDialogSlot::userInput>
{
public:
    VAsyncUserInputDialog();
    ~VAsyncUserInputDialog() override;

    /** Switches to the small form (350 x 150, rows 20 high) with fonts of `fontHeight`;
        it stays for every later use. */
    void VsetFontSize (int fontHeight);

    /** Shows `prompt` and `text` (plainly, never masked); the result starts as `text`. */
    void VsetPromptAndText (const juce::String& prompt, const juce::String& text);

    juce::String VgetText() const   { return resultText; }

    juce::Label& VgetPromptLabel() noexcept     { return promptLabel; }
    VTextEditor& VgetTextField() noexcept       { return textField; }
    juce::Button& VgetOkButton() noexcept       { return okButton; }
    juce::Button& VgetCancelButton() noexcept   { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    void vendWith (int result, const juce::String& text);

    juce::String resultText;
    int dialogWidth = 400, dialogHeight = 200, fontHeight = 18, rowHeight = 25;

    juce::Label promptLabel;
    VTextEditor textField;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAsyncUserInputDialog)
};
