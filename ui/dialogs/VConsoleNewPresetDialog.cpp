/*
 * Fills and checks the form that adds one preset to a project's list. VsetTarget has to run before
 * each use, because it supplies the list, the count and the free numbers. The combo box counts
 * from 1 in its texts and item IDs, while the list and the dialog result count from 0, so one is
 * subtracted on the way. Ok and Return both go through VconfirmNewPreset, which checks against the
 * list as it is at that moment and ends the dialog only once the add has been tried.
 */
#include "ui/dialogs/VConsoleNewPresetDialog.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "model/containers/VProjectPresetContainer.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
void setUpNewPresetLabel (juce::Label& label, const juce::String& text, float height, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
}
} // namespace

VConsoleNewPresetDialog::VConsoleNewPresetDialog()
{
    setUpNewPresetLabel (descriptionLabel, {}, gUIFontHeight18, juce::Justification::centred);
    setUpNewPresetLabel (numberLabel, VUtility::VgetCaptionText (301), gUIFontHeight15, juce::Justification::centredLeft);
    setUpNewPresetLabel (nameLabel, VUtility::VgetCaptionText (302), gUIFontHeight15, juce::Justification::centredLeft);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (numberLabel);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (numberBox);

    nameField.setFont (juce::Font (gUIFontHeight15));
    nameField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    nameField.addListener (this);
    addAndMakeVisible (nameField);

    muteToggle.setButtonText (VUtility::VgetCaptionText (300));
    muteToggle.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (muteToggle);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (dialogWidth, dialogHeight);
}

VConsoleNewPresetDialog::~VConsoleNewPresetDialog()
{
    nameField.removeListener (this);
}

unsigned int VConsoleNewPresetDialog::vofferedCount() const noexcept
{
    // The list holds 200 numbers; a larger count offers nothing more.
    return juce::jmin (highestCount, (unsigned int) VProjectPresetContainer::presetCount);
}

bool VConsoleNewPresetDialog::VisPresetNumberFree (int number) const
{
    if (presets == nullptr)
        return false;
    auto* preset = presets->VgetProjectPreset (number);
    return preset == nullptr || preset->VgetPresetName().isEmpty();
}

void VConsoleNewPresetDialog::VsetTarget (VProjectPresetContainer* newPresets, unsigned int newHighestCount,
                                          const juce::String& description)
{
    // The pointer is replaced even when it is null, so a later Ok cannot add to the list of an
    // earlier use.
    presets = newPresets;
    highestCount = newHighestCount;
    if (presets == nullptr)
        return;

    descriptionLabel.setText (description, juce::dontSendNotification);
    nameField.setText ({}, true);
    numberBox.clear (juce::dontSendNotification);

    // The item ID is the shown number, not the item's index, because taken numbers are skipped and
    // JUCE reserves ID 0 for "nothing selected". With 1 and 3 taken, the first item is "2" with ID
    // 2, which stands for number 1 in the list.
    for (unsigned int n = 1; n <= vofferedCount(); ++n)
        if (VisPresetNumberFree ((int) n - 1))
            numberBox.addItem (juce::String (n), (int) n);

    // Only the change notice is asynchronous: the selected ID can already be read for the name
    // proposed below.
    numberBox.setSelectedItemIndex (0, juce::sendNotificationAsync);
    nameField.setText ("Preset " + juce::String (numberBox.getSelectedId()), true);
}

void VConsoleNewPresetDialog::VconfirmNewPreset()
{
    if (presets == nullptr)
    {
        VendDialog (*this, cancelResult);
        return;
    }

    // With nothing selected the ID is 0, and 0 - 1 becomes 65535 as a uint16_t. That is above any
    // offered count (at most 200), so the range check below also catches an empty box.
    const auto number = (uint16_t) (numberBox.getSelectedId() - 1);
    const auto name = nameField.getText();
    const bool mute = muteToggle.getToggleState();

    if (number >= vofferedCount() || ! VisPresetNumberFree (number))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (86));
        return;
    }
    if (name.isEmpty())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (87));
        return;
    }
    for (auto* preset : presets->VgetPresets())
    {
        // Presets numbered 200 or higher do not block a name. Entries with an empty name cannot
        // match either, as an empty input was turned away above.
        if (preset->VgetPresetNumber() < VProjectPresetContainer::presetCount && preset->VgetPresetName() == name)
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (88));
            nameField.setText ({}, true);
            return;
        }
    }

    if (presets->VaddProjectPresetData (number, name, mute))
    {
        VendDialog (*this, number);
        return;
    }
    // Unlike the failed checks above, a refused add closes the dialog after its warning.
    VshowWarningOkCancelBox (VUtility::VgetMessageText (89));
    VendDialog (*this, cancelResult);
}

int VConsoleNewPresetDialog::VcloseButtonResult()
{
    return cancelResult;
}

void VConsoleNewPresetDialog::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}

void VConsoleNewPresetDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The column is at most 400 wide and centred: at the dialog's 480 it starts at x = 40. In a
    // window narrower than 440 it shrinks and keeps a margin of 20 on both sides.
    const int w = juce::jmin (width - 40, 400);
    const int x = (width - w) / 2;
    descriptionLabel.setBounds (x, 20, w, 25);
    numberLabel.setBounds (x, 50, w, 20);
    numberBox.setBounds (x, 75, w, 20);
    nameLabel.setBounds (x, 100, w, 20);
    nameField.setBounds (x, 125, w, 20);
    muteToggle.setBounds (x, 165, w, 20);
    vplaceOkCancel (okButton, cancelButton, width / 2, height - 40);
}

void VConsoleNewPresetDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VconfirmNewPreset();
    else if (button == &cancelButton)
        VendDialog (*this, cancelResult);
}

void VConsoleNewPresetDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
        VconfirmNewPreset();
}
