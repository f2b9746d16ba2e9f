#pragma once

#include "model/object/VComponentDestroyedListener.h"
#include "protocols/VDSPGenericParameterID.h"
#include "ui/widgets/VTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>
#include <vector>

class VControlBaseComponent;

/**
    The form that binds a panel control to a parameter of a user-defined generic
    protocol: the device's IP text, the raw value range and decimals, the protocol,
    its four messages (write, write reply, read, read reply) and one row per key
    parameter of the protocol for the value that picks this parameter out.

    Every input edits a working copy of the control's parameter; only
    `VapplyToControl` copies it back. Lists commit on selection, text fields on Return
    or focus loss (typing alone changes nothing), Escape shows the stored values
    again. A refused text shows a warning (message 53, 145 or 146) and the stored
    value comes back into the field.

    The protocol list is filled once, when the form is built, from the generic
    protocol library; every load rebuilds the message lists and the key rows. The
    control and its parameter are borrowed: the form follows the control's
    destruction and then forgets both. Message thread only.
*/
class VConsoleGenericControlScreen : public juce::Component,
                                     public juce::TextEditor::Listener,
                                     public juce::ComboBox::Listener,
                                     private VComponentDestroyedListener
{
public:
    /** The y of the four sections. */
    static constexpr int deviceSectionTop = 10;
    static constexpr int formatSectionTop = 75;
    static constexpr int protocolSectionTop = 165;
    static constexpr int parameterSectionTop = 330;
    static constexpr int rowPitch = 25;
    /** The form's height with no key rows. */
    static constexpr int baseHeight = parameterSectionTop + 30;
    /** Item ID of "None" in the protocol list; stands for protocol 0. */
    static constexpr int noProtocolItemID = 1;
    /** Item ID of "None" or "Unknown" in a message list; stands for message 0. */
    static constexpr int noMessageItemID = -1;

    /** The four message lists, in the form's order. */
    enum MessageList
    {
        writeMessage = 0,
        writeReplyMessage,
        readMessage,
        readReplyMessage,
        numMessageLists
    };

    VConsoleGenericControlScreen();
    ~VConsoleGenericControlScreen() override;

    //==============================================================================
    /** Loads the form: remembers the control and the parameter (either may be null),
        copies the parameter into the working copy, rebuilds the message lists and
        key rows for its protocol, shows its values and sets the height to
        360 + 25 per key row. */
    void VsetControlObject (VControlBaseComponent* control, VDSPGenericParameterID* parameter);

    /** "Ok": the parameter becomes a copy of the working copy (its key and hash
        recomputed, the protocol's value table taken for its messages, the control's
        key set rebuilt); then a generic control (type 3 bound to a generic parameter)
        fills its own range and step where they are unset, and is marked modified
        when any was filled. Nothing without a parameter or a control. */
    void VapplyToControl();

    /** One row per key definition (reused, made or deleted), then layout. */
    void VrebuildParameterRows();
    /** The lists show the working copy's values (no notification). */
    void VrefreshSelections();
    /** The text fields show the working copy's values. */
    void VrefreshValueEditors();

    //==============================================================================
    const VDSPGenericParameterID& VgetWorkingCopy() const noexcept     { return *working; }
    VControlBaseComponent* VgetControl() const noexcept                 { return control; }
    VDSPGenericParameterID* VgetTargetParameter() const noexcept        { return target; }

    VTextEditor& VgetIPEditor() noexcept                                { return ipEditor; }
    VTextEditor& VgetMaxEditor() noexcept                               { return maxEditor; }
    VTextEditor& VgetMinEditor() noexcept                               { return minEditor; }
    juce::ComboBox& VgetDecimalList() noexcept                          { return decimalList; }
    juce::ComboBox& VgetProtocolList() noexcept                         { return protocolList; }
    juce::ComboBox& VgetMessageList (MessageList which) noexcept        { return messageLists[(size_t) which]; }

    int VgetNumParameterRows() const noexcept                           { return valueEditors.size(); }
    juce::Label* VgetRowNameLabel (int row) const noexcept              { return nameLabels[row]; }
    juce::Label* VgetRowTypeLabel (int row) const noexcept              { return typeLabels[row]; }
    VTextEditor* VgetRowValueEditor (int row) const noexcept            { return valueEditors[row]; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    /** What a key row needs of its definition, copied so that a reload of the library
        never leaves the form pointing into a retired protocol. */
    struct KeyDefinition
    {
        juce::String name;
        int type = 0;
    };

    void VcomponentDestroyed (VComponent* component) override;
    /** Stops following the control. */
    void vreleaseControl();

    /** Takes the key definitions and message lists of a protocol: true when the
        generic protocol library holds it. Otherwise forgets the key definitions and
        leaves each message list with one item, `emptyCaption`. */
    bool vloadProtocol (int protocolID, int emptyCaption);
    /** Each message list holds only the one item with that caption (ID -1). */
    void vresetMessageLists (int caption);
    void vsetHeightForRows();

    void vprotocolChosen();
    void vcommitText (juce::TextEditor& editor);
    /** The key row whose value editor this is; -1 for another editor. */
    int vrowOf (const juce::TextEditor& editor) const;
    void vcommitRange (bool maximum, const juce::String& text);
    /** The working copy's key and hash follow its IP text and key attributes. */
    void vrekeyWorkingCopy();

    VControlBaseComponent* control = nullptr;
    VDSPGenericParameterID* target = nullptr;
    /** Replaced by a fresh one when a load brings no parameter, so that nothing of
        the previous control shows. */
    std::unique_ptr<VDSPGenericParameterID> working;

    juce::Label deviceIPLabel, maxLabel, minLabel, decimalLabel, protocolLabel;
    std::array<juce::Label, numMessageLists> messageLabels;
    VTextEditor ipEditor, maxEditor, minEditor;
    juce::ComboBox decimalList, protocolList;
    std::array<juce::ComboBox, numMessageLists> messageLists;

    std::vector<KeyDefinition> keyDefinitions;
    juce::OwnedArray<juce::Label> nameLabels, typeLabels;
    juce::OwnedArray<VTextEditor> valueEditors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleGenericControlScreen)
};
