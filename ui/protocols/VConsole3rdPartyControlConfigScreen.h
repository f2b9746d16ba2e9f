#pragma once

#include "model/object/VComponentDestroyedListener.h"
#include "ui/widgets/VTextEditor.h"

#include <array>
#include <vector>

class VControlBaseComponent;
class VDialogScreenListener;

/**
    The form in which the installer gives, changes or clears the name under which a
    control's single DSP parameter is published to third-party controllers (a
    configuration in the module's third-party list, kept unique per device).

    The name field refuses, as it is typed, an equals sign, a double quote, a blank
    and more than 32 characters (a warning, then the name the parameter has now);
    Escape puts that name back; Return on a changed name asks the device whether it
    is free and, when it is, tells the listeners code 0 (which the dialog takes as
    "Ok"). Eight read-only rows show what a third-party controller sees of the
    parameter. `VapplyName` makes the change on the model.

    The control is not owned; the screen forgets it when it is destroyed. Message
    thread only.
*/
class VConsole3rdPartyControlConfigScreen : public juce::Component,
                                            public juce::TextEditor::Listener,
                                            private VComponentDestroyedListener
{
public:
    static constexpr int screenWidth = 580;
    static constexpr int screenHeight = 330;
    static constexpr int nameSectionTop = 10;
    static constexpr int informationSectionTop = 75;
    static constexpr int maxNameLength = 32;
    /** Configurations a device may hold for a parameter of DSP type 0, and of any other type. */
    static constexpr int smallDeviceLimit = 100;
    static constexpr int largeDeviceLimit = 1000;
    /** The code the listeners are told when a free name is confirmed with Return. */
    static constexpr int confirmCode = 0;

    /** The read-only rows, top to bottom. */
    enum InformationRow
    {
        dataTypeRow,
        capabilityRow,
        controlMaxRow,
        controlMinRow,
        rawMaxRow,
        rawMinRow,
        toggleRow,
        incrementRow,
        numInformationRows
    };

    VConsole3rdPartyControlConfigScreen();
    ~VConsole3rdPartyControlConfigScreen() override;

    /** Shows the control's present name and values (null clears every field), then
        takes the height of both sections at the present width. */
    void VsetControlObject (VControlBaseComponent* control);

    /** Adds, renames or removes the configuration as the name field says; true when
        the dialog may close. Every refusal shows its warning and puts the present
        name back in the field. */
    bool VapplyName();

    void VaddListener (VDialogScreenListener* listener);
    void VremoveListener (VDialogScreenListener* listener);

    VControlBaseComponent* VgetControl() const noexcept         { return control; }
    const juce::String& VgetCurrentName() const noexcept        { return currentName; }
    const juce::String& VgetEditedName() const noexcept         { return editedName; }
    VTextEditor& VgetNameEditor() noexcept                      { return nameEditor; }
    juce::String VgetInformationText (InformationRow row) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    void VcomponentDestroyed (VComponent* component) override;
    void vfillInformation();
    void vrestoreName();
    void vwarn (int messageNumber, const juce::String& suffix = {});
    void vsetControl (VControlBaseComponent* newControl);
    bool vhasDSPModule() const;

    VControlBaseComponent* control = nullptr;
    juce::String currentName;
    juce::String editedName;
    std::array<int, 2> sectionTops { nameSectionTop, informationSectionTop };
    VTextEditor nameEditor;
    std::array<juce::TextEditor, numInformationRows> informationEditors;
    std::array<juce::Label, numInformationRows + 1> labels;
    std::vector<VDialogScreenListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyControlConfigScreen)
};
