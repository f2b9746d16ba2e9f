#pragma once

#include "ui/dante/VDanteDetailSetupScreen.h"

/**
    The "Dante" screen: the device's Dante name with a rename, its identity
    (manufacturer, product, versions), an identify request and a soft reset.

    Renaming and soft reset are offered only for a stand-alone Dante device (the
    soft reset also needs capability bit 0x02); the Dante interface of a host device
    shows its name as fixed. A new name must differ from the current one and consist
    of letters, digits and hyphens, and the user confirms it before it is sent.

    Viewing: the name editor is locked and "Modify" shown; editing: the editor is
    open, the button reads "Apply" and "Cancel" is shown. Outside editing the editor
    follows the name the device reports. Message thread only.
*/
class VDanteDeviceSetupGeneralScreen : public VDanteDetailSetupScreen,
                                       public juce::TextEditor::Listener
{
public:
    static constexpr uint32_t softResetCapability = 0x02;

    VDanteDeviceSetupGeneralScreen();
    ~VDanteDeviceSetupGeneralScreen() override;

    void VsetDevice (VBaseDevice* device, bool standAlone) override;
    void VreleaseDevice() override;

    void VdanteDetailModifiedHandler() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** The characters of a name that may not be in a Dante name, in order, repeated
        ones repeated. */
    static juce::String VgetInvalidNameCharacters (const juce::String& name);

    bool VisEditing() const noexcept                        { return editing; }
    bool VisNameChangeable() const noexcept                 { return nameChangeable; }
    bool VisSoftResetAvailable() const noexcept             { return softResetAvailable; }
    /** The red note beside the name, or the reset section's text: empty when none. */
    juce::String VgetFixedNameText() const;
    juce::String VgetResetSectionText() const;

    juce::TextEditor& VgetNameEditor() noexcept             { return nameEditor; }
    juce::TextButton& VgetModifyButton() noexcept           { return modifyButton; }
    juce::TextButton& VgetCancelButton() noexcept           { return cancelButton; }
    juce::TextButton& VgetIdentifyButton() noexcept         { return identifyButton; }
    juce::TextButton& VgetSoftResetButton() noexcept        { return softResetButton; }

private:
    juce::String vgetCurrentName() const;
    void vstartEditing();
    /** True when a rename was sent. */
    bool vapplyNewName();
    void vendEditing();
    void vlockEditor();
    void vfollowDeviceName();
    void vshow (juce::Component& component, bool show);

    juce::TextEditor nameEditor;
    juce::TextButton identifyButton, modifyButton, cancelButton, softResetButton;
    bool nameShown = false, identityShown = false, resetShown = false;
    bool nameChangeable = false, softResetAvailable = false, editing = false;
    int nameTop = 10, identityTop = 75, resetTop = 315;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupGeneralScreen)
};
