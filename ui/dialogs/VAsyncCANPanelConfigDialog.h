#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

class VCANControllerContainer;
class VControlPanelCANContainer;

/**
    Asks for a CAN wall panel page's name, panel type and bus ID (0 to 15), either
    for a new page of a CAN controller or for one of its pages. A bus ID another
    page uses is refused (the previous choice comes back); a name another child of
    the controller has is replaced by a unique one or reverted, as the user answers.
    The opener reads the choices with `VgetConfigResult`. Ok ends with 0, Cancel
    with 1; neither changes the results.

    The controller and page are not owned and must outlive the dialog's use.
    One instance; message thread only.
*/
class VAsyncCANPanelConfigDialog : public VDialogShell<>,
                                   public juce::TextEditor::Listener,
                                   public juce::ComboBox::Listener,
                                   public VDialogInstance<VAsyncCANPanelConfigDialog, VDialogSlot::canPanelConfig>
{
public:
    static constexpr int typeCount = 3;
    /** The panel types: shown name and the embedded panel resource, by type ID - 1. */
    static const char* const typeNames[typeCount];
    static const char* const typeResources[typeCount];

    VAsyncCANPanelConfigDialog();
    ~VAsyncCANPanelConfigDialog() override;

    /** Prepares one use: configures `page` of `controller`, or, with a null page,
        adds one named `proposedName` with the first type and the lowest free bus ID. */
    void VsetConfigTarget (VCANControllerContainer* controller, VControlPanelCANContainer* page,
                           const juce::String& proposedName);

    void VgetConfigResult (juce::String& name, juce::String& resourceName, uint8_t& busID) const;

    juce::TextEditor& VgetNameField() noexcept     { return nameField; }
    juce::ComboBox& VgetTypeChoice() noexcept      { return typeChoice; }
    juce::ComboBox& VgetBusChoice() noexcept       { return busChoice; }
    juce::Button& VgetOkButton() noexcept          { return okButton; }
    juce::Button& VgetCancelButton() noexcept      { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    void vconfirmName();

    juce::ComboBox typeChoice, busChoice;
    juce::TextEditor nameField;
    juce::TextButton okButton, cancelButton;
    VCANControllerContainer* controller = nullptr;
    VControlPanelCANContainer* page = nullptr;
    juce::String pageName, resourceName;
    uint8_t busID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VAsyncCANPanelConfigDialog)
};
