#pragma once

#include "model/params/VDeviceGenericParameterID.h"
#include "ui/widgets/VTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class VDeviceParameterDefinition;

/**
    Asks for the IP address at which a device driven through a Lua driver or a
    user-defined protocol is reached, and for the values of the device's own
    parameters (its typed key attributes: a unit number, an ID byte, a name).

    It edits its own IP text, which the caller reads back after "Ok"
    (`VgetDeviceIPText`), and a working copy of the caller's key-attribute list, which
    `VapplyKeyAttributes` writes back. One row per device parameter definition: the
    name, the type's name and a value field. Fields commit on Return or focus loss,
    Escape shows the held values again. A value is stored only into a working entry
    of exactly the definition's type; a field whose entry is missing or of another
    type shows an empty text.

    The owner list is borrowed (the caller keeps it alive while the dialog is open);
    the definitions' names and types are copied at binding. Message thread only.
*/
class VConsoleDeviceIPMappingScreen : public juce::Component,
                                      public juce::TextEditor::Listener
{
public:
    static constexpr int ipSectionTop = 10;
    static constexpr int parameterSectionTop = 75;
    static constexpr int rowPitch = 25;
    /** Height without parameters. */
    static constexpr int heightWithoutParameters = 65;

    VConsoleDeviceIPMappingScreen();
    ~VConsoleDeviceIPMappingScreen() override;

    /** Binds the screen: the IP text, the caller's list (a working copy is taken; none
        leaves the working list as it was) and the definitions (none: no rows). Builds
        the rows, shows the values and sets the height: 65 without definitions, else
        75 + 25 per definition + 30. */
    void VsetMappingData (const juce::String& ipText, VDeviceGenericParameterID* ownerList,
                          const juce::OwnedArray<VDeviceParameterDefinition>* definitions);
    /** Forgets the definitions and the owner list; the rows stay until the next binding. */
    void VclearMappingData();
    /** Copies the working list into the owner list, when there is one. */
    void VapplyKeyAttributes();

    /** The IP text the user accepted last (what callers read after "Ok"). */
    const juce::String& VgetDeviceIPText() const noexcept   { return ipText; }

    /** One row per definition (reused, made or deleted), then the layout. */
    void VbuildParameterRows();
    /** Every field shows the held value. */
    void VloadFieldTexts();
    /** Takes the field's text into the IP text or the working list (see the class
        comment), then shows every held value again. */
    void VacceptFieldText (juce::TextEditor& field);

    //==============================================================================
    const VDeviceGenericParameterID& VgetWorkingList() const noexcept { return working; }
    VDeviceGenericParameterID* VgetOwnerList() const noexcept       { return ownerList; }
    int VgetParameterCount() const noexcept                         { return parameterCount; }
    bool VhasParameters() const noexcept                            { return hasParameters; }
    VTextEditor& VgetIPField() noexcept                             { return ipField; }
    int VgetNumRows() const noexcept                                { return valueFields.size(); }
    juce::Label* VgetRowNameLabel (int row) const noexcept          { return nameLabels[row]; }
    juce::Label* VgetRowTypeLabel (int row) const noexcept          { return typeLabels[row]; }
    VTextEditor* VgetRowValueField (int row) const noexcept         { return valueFields[row]; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

private:
    /** The row whose value field this is; -1 for another editor. */
    int vrowOf (const juce::TextEditor& field) const;

    struct ParameterDefinition
    {
        juce::String name;
        int type = 0;
    };

    /** Copied at binding, emptied by `VclearMappingData`. */
    std::vector<ParameterDefinition> definitions;
    int parameterCount = 0;
    VDeviceGenericParameterID* ownerList = nullptr;
    VDeviceGenericParameterID working;
    juce::String ipText;
    bool hasParameters = false;

    juce::Label deviceIPLabel;
    VTextEditor ipField;
    juce::OwnedArray<juce::Label> nameLabels, typeLabels;
    juce::OwnedArray<VTextEditor> valueFields;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDeviceIPMappingScreen)
};
