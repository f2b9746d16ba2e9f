/*
 * Asks for one line of text and keeps the answer in resultText. VsetPromptAndText fills that
 * string and the field before use; after that the field is only a draft. The buttons, Return and
 * Escape all end through vendWith, which stores the final text and then ends the dialog.
 */
#include "ui/dialogs/VAsyncUserInputDialog.h"

#include "texts/VTextTables.h"

namespace
{
void vdropKeyboardFocus()
{
    // Ends any editing in progress so that the field's text is final.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}
} // namespace

VAsyncUserInputDialog::VAsyncUserInputDialog()
{
    promptLabel.setJustificationType (juce::Justification::centredLeft);
    promptLabel.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    promptLabel.setFont (juce::Font ((float) fontHeight));
    addAndMakeVisible (promptLabel);

    textField.setMultiLine (false);
    textField.setFont (juce::Font ((float) fontHeight));
    textField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffeeeeee));
    textField.addListener (this);
    addAndMakeVisible (textField);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (dialogWidth, dialogHeight);
}

VAsyncUserInputDialog::~VAsyncUserInputDialog()
{
    textField.removeListener (this);
}

void VAsyncUserInputDialog::VsetFontSize (int newFontHeight)
{
    dialogWidth = 350;
    dialogHeight = 150;
    rowHeight = 20;
    fontHeight = newFontHeight;
    promptLabel.setFont (juce::Font ((float) fontHeight));
    textField.setFont (juce::Font ((float) fontHeight));
    setSize (dialogWidth, dialogHeight);
    // JUCE skips resized when setSize brings no change of size, so the layout is redone here in
    // any case to apply rowHeight.
    resized();
}

void VAsyncUserInputDialog::VsetPromptAndText (const juce::String& prompt, const juce::String& text)
{
    resultText = text;
    promptLabel.setText (prompt, juce::dontSendNotification);
    textField.setText (text, true);
    // The instance is reused, so a password character set through VgetTextField would otherwise
    // carry over to the next prompt.
    textField.setPasswordCharacter (0);
}

void VAsyncUserInputDialog::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

void VAsyncUserInputDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = juce::jmin (w - 60, 400);
    // Centres the rows above the button strip: at height 150 with rows of 20, t is (150 - 60 - 40)
    // / 2 = 25 and the field starts at 25 + 30 = 55.
    const int t = (h - 3 * rowHeight - 40) / 2;
    promptLabel.setBounds ((w - f) / 2, t, f, rowHeight);
    textField.setBounds ((w - f) / 2, t + rowHeight * 3 / 2, f, rowHeight);
    vplaceOkCancel (okButton, cancelButton, w / 2, h - 40);
}

void VAsyncUserInputDialog::mouseDown (const juce::MouseEvent&)
{
    vdropKeyboardFocus();
}

void VAsyncUserInputDialog::vendWith (int result, const juce::String& text)
{
    // Stored first, since a listener told by VendDialog may call VgetText at once.
    resultText = text;
    VendDialog (*this, result);
}

void VAsyncUserInputDialog::buttonClicked (juce::Button* button)
{
    vdropKeyboardFocus();
    if (button == &okButton)
        vendWith (0, textField.getText());
    else
        vendWith (1, {});
}

void VAsyncUserInputDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor != &textField)
        return;
    vdropKeyboardFocus();
    vendWith (0, textField.getText());
}

void VAsyncUserInputDialog::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &textField)
        vendWith (1, {});
}
