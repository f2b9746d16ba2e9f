/*
 * Shows a prompt with a list of choices and ends with the index of the selected one. Callers work
 * with indices, while the box works with item IDs one higher; the shift is made on the way in and
 * undone in VgetSelectedIndex.
 */
#include "ui/dialogs/VConsoleSetupChoiceDialog.h"

#include "texts/VTextTables.h"

VConsoleSetupChoiceDialog::VConsoleSetupChoiceDialog (const juce::String& prompt)
{
    promptLabel.setText (prompt, juce::dontSendNotification);
    promptLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    promptLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (promptLabel);

    choiceBox.setJustificationType (juce::Justification::centred);
    choiceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffeeeeee));
    addAndMakeVisible (choiceBox);

    vaddButton (okButton, 79);

    setSize (contentWidth, contentHeight);
}

VConsoleSetupChoiceDialog::~VConsoleSetupChoiceDialog() = default;

void VConsoleSetupChoiceDialog::VclearChoices()
{
    choiceBox.clear (juce::dontSendNotification);
}

// JUCE reserves item ID 0 for "nothing selected", so index 0 is stored as ID 1. An index must not
// be added twice, as item IDs have to be unique.
void VConsoleSetupChoiceDialog::VaddChoice (int index, const juce::String& name)
{
    choiceBox.addItem (name, index + 1);
}

void VConsoleSetupChoiceDialog::VselectChoice (int index)
{
    // Selecting an unknown ID would clear the box; with this test the current selection stays.
    if (choiceBox.indexOfItemId (index + 1) >= 0)
        choiceBox.setSelectedId (index + 1, juce::dontSendNotification);
}

int VConsoleSetupChoiceDialog::VgetSelectedIndex() const
{
    return choiceBox.getSelectedId() - 1;
}

// Skipped indices leave gaps and are not renumbered: for 1 to 3 with 2 refused, the IDs are 2 and
// 4. If nothing is accepted the box stays empty and Ok gives -1.
void VConsoleSetupChoiceDialog::vfillChoices (int first, int last, const std::function<bool (int)>& isAllowed,
                                              const std::function<juce::String (int)>& nameOf)
{
    VclearChoices();
    for (int index = first; index <= last; ++index)
    {
        if (! isAllowed (index))
            continue;
        const auto name = nameOf (index);
        if (name.isNotEmpty())
            VaddChoice (index, name);
    }

    if (choiceBox.getNumItems() > 0)
        choiceBox.setSelectedItemIndex (0, juce::dontSendNotification);
}

void VConsoleSetupChoiceDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    promptLabel.setBounds (0, 20, w, 90);
    choiceBox.setBounds (50, 110, w - 100, 25);
    okButton.setBounds ((w - 70) / 2, h - 40, 70, 30);
}

void VConsoleSetupChoiceDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, VgetSelectedIndex());
}
