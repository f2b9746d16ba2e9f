#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VTextEditor.h"

class VProjectPresetContainer;

/**
    Creates one project preset: the user picks a free number (shown counted from 1),
    types a unique name and sets the mute flag. "Ok" (or Return in the name field)
    adds the preset to the list and ends the dialog with its 0-based number; a bad
    number, an empty name or a name already used (exact comparison) keeps the dialog
    open with a warning. "Cancel", a refused add, a dialog without a list and a close
    by the window's button or Escape end it with -1, so that an opener never takes a
    close for "preset 0 created". The dialog copies no values: the opener fills the
    new preset.

    The mute toggle keeps its state between uses; `VsetTarget` resets the rest.
    One instance; the list is not owned. Message thread only.
*/
class VConsoleNewPresetDialog : public VDialogShell<>,
                                public juce::TextEditor::Listener,
                                public VDialogInstance<VConsoleNewPresetDialog, VDialogSlot::newPreset>
{
public:
    static constexpr int cancelResult = -1;
    static constexpr int dialogWidth = 480;
    static constexpr int dialogHeight = 260;

    VConsoleNewPresetDialog();
    ~VConsoleNewPresetDialog() override;

    /** Prepares one use: the list the preset goes into, the highest number offered
        (70 or 200; at most the list's 200) and the opener's description. The box
        offers every free number from 1 to the highest count (free: no preset there,
        or one with an empty name), selects the first and proposes "Preset " and its
        number as the name. A null list only clears the list. */
    void VsetTarget (VProjectPresetContainer* presets, unsigned int highestCount, const juce::String& description);

    /** "Ok": checks the choice and adds the preset; see the class comment. */
    void VconfirmNewPreset();

    /** True when the list holds no preset at `number` or one with an empty name. */
    bool VisPresetNumberFree (int number) const;

    /** A window close adds nothing and answers as Cancel. */
    int VcloseButtonResult() override;

    VProjectPresetContainer* VgetPresets() const noexcept   { return presets; }
    unsigned int VgetHighestCount() const noexcept          { return highestCount; }
    juce::Label& VgetDescriptionLabel() noexcept            { return descriptionLabel; }
    juce::ComboBox& VgetNumberBox() noexcept                { return numberBox; }
    VTextEditor& VgetNameField() noexcept                   { return nameField; }
    juce::ToggleButton& VgetMuteToggle() noexcept           { return muteToggle; }
    juce::Button& VgetOkButton() noexcept                   { return okButton; }
    juce::Button& VgetCancelButton() noexcept               { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

private:
    /** The highest count, at most the list's 200. */
    unsigned int vofferedCount() const noexcept;

    VProjectPresetContainer* presets = nullptr;
    unsigned int highestCount = 0;

    juce::Label descriptionLabel, numberLabel, nameLabel;
    juce::ComboBox numberBox;
    VTextEditor nameField;
    juce::ToggleButton muteToggle;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleNewPresetDialog)
};
