/*
 * Shows a prompt with a drop-down list and records which entry was taken. VsetChoices fills the
 * list and preselects its first entry; buttonClicked and VcloseButtonResult then settle
 * selectedIndex. The dialog does not listen to the box, so a changed selection counts only when Ok
 * reads it.
 */
#include "ui/dialogs/VAsyncUserSelectionDialog.h"

#include "texts/VTextTables.h"

VAsyncUserSelectionDialog::VAsyncUserSelectionDialog()
{
    promptLabel.setJustificationType (juce::Justification::centredLeft);
    promptLabel.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    promptLabel.setFont (juce::Font (18.0f));
    addAndMakeVisible (promptLabel);

    choiceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffeeeeee));
    addAndMakeVisible (choiceBox);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (400, 200);
}

VAsyncUserSelectionDialog::~VAsyncUserSelectionDialog() = default;

void VAsyncUserSelectionDialog::VsetChoices (const juce::String& prompt, const juce::StringArray& choices)
{
    promptLabel.setText (prompt, juce::dontSendNotification);
    choiceBox.clear (juce::dontSendNotification);
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].isNotEmpty())
            choiceBox.addItem (choices[i], i + 1);

    if (choices.isEmpty())
    {
        selectedIndex = -1;
        return;
    }
    selectedIndex = 0;
    choiceBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

int VAsyncUserSelectionDialog::VcloseButtonResult()
{
    selectedIndex = -1;
    return 1;
}

void VAsyncUserSelectionDialog::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

void VAsyncUserSelectionDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = juce::jmin (w - 60, 400);
    // At height 200 with rows of 25, t is (200 - 75 - 40) / 2 = 42, and the box starts at 42 + 37
    // = 79.
    const int t = (h - 3 * rowHeight - 40) / 2;
    promptLabel.setBounds ((w - f) / 2, t, f, rowHeight);
    choiceBox.setBounds ((w - f) / 2, t + rowHeight * 3 / 2, f, rowHeight);
    vplaceOkCancel (okButton, cancelButton, w / 2, h - 40);
}

void VAsyncUserSelectionDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // This is the position in the box, not the item ID less one: for the choices "A", "", "C",
        // picking "C" gives 1 although its ID is 3.
        selectedIndex = choiceBox.getSelectedItemIndex();
        VendDialog (*this, 0);
        return;
    }
    selectedIndex = -1;
    VendDialog (*this, 1);
}
