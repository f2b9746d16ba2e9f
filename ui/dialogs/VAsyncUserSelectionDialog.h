#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

/**
    Asks the user to pick one entry of a list. `VgetSelectedIndex` gives the chosen
    entry's position among the entries shown (empty texts are not shown), or -1 for
    none. Ok ends with 0; Cancel and a close by the window's button end with 1 and
    index -1, so that no opener goes on with the first entry nobody chose.
    One instance; message thread only.
*/
class VAsyncUserSelectionDialog : public VDialogShell<>,
                                  public VDialogInstance<VAsyncUserSelectionDialog, VDialogSlot::userSelection>
{
public:
    VAsyncUserSelectionDialog();
    ~VAsyncUserSelectionDialog() override;

    /** Shows `prompt` and the non-empty `choices` (item ID: position in `choices` + 1)
        and selects the first one shown. */
    void VsetChoices (const juce::String& prompt, const juce::StringArray& choices);

    int VgetSelectedIndex() const noexcept   { return selectedIndex; }

    int VcloseButtonResult() override;

    juce::Label& VgetPromptLabel() noexcept      { return promptLabel; }
    juce::ComboBox& VgetChoiceBox() noexcept     { return choiceBox; }
    juce::Button& VgetOkButton() noexcept        { return okButton; }
    juce::Button& VgetCancelButton() noexcept    { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    int selectedIndex = -1;
    int rowHeight = 25;

    juce::Label promptLabel;
    juce::ComboBox choiceBox;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAsyncUserSelectionDialog)
};
