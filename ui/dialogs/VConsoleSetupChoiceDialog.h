#pragma once

#include "ui/dialogs/VDialogShell.h"

/**
    A small first-run question: a prompt, a choice box and an Ok button. The opener
    fills the choices (item ID = the choice's index + 1); Ok ends the dialog with the
    selected index, -1 when nothing is selected. The region and language setup
    dialogs are the two kinds. Message thread only.
*/
class VConsoleSetupChoiceDialog : public VDialogShell<>
{
public:
    explicit VConsoleSetupChoiceDialog (const juce::String& prompt);
    ~VConsoleSetupChoiceDialog() override;

    /** Empties the choice box. */
    void VclearChoices();
    /** Adds a choice for `index` (item ID index + 1) shown as `name`. */
    void VaddChoice (int index, const juce::String& name);
    /** Selects the choice with that index (nothing when there is none). */
    void VselectChoice (int index);
    /** The selected choice's index (item ID - 1), -1 when nothing is selected. */
    int VgetSelectedIndex() const;

    int VgetNumChoices() const                  { return choiceBox.getNumItems(); }
    juce::String VgetChoiceName (int itemIndex) const { return choiceBox.getItemText (itemIndex); }
    juce::String VgetPrompt() const             { return promptLabel.getText(); }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The Ok button (tests click it). */
    juce::Button& VgetOkButton() noexcept       { return okButton; }

protected:
    /** Refills the box with every index in [first, last] that `isAllowed` accepts and
        that has a non-empty name, then selects the first item. */
    void vfillChoices (int first, int last, const std::function<bool (int)>& isAllowed,
                       const std::function<juce::String (int)>& nameOf);

private:
    static constexpr int contentWidth = 500;
    static constexpr int contentHeight = 230;

    juce::Label promptLabel;
    juce::ComboBox choiceBox;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleSetupChoiceDialog)
};
