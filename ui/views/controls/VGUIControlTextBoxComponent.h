#pragma once

#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VClickableLabel.h"

class VControlCTLTextBoxComponent;
class VControlTextBoxComponent;

/**
    The view of a typed text box: one line of text, edited by double-clicking it,
    converted by the control's value type (text, integer, floating point, percentage,
    bytes, IP address), checked and passed on. Text and byte values can be shown as
    characters or as hexadecimal byte pairs, switched by the format button at the
    right edge ("Hex" or "ASCII", naming the current display).

    Typed hexadecimal pairs for a text value are read as UTF-8 when they form valid
    UTF-8, else one character per byte, so that the pairs the hexadecimal display
    shows come back as the same text. Switching to character display takes a text
    whose UTF-8 bytes are all 7-bit with no carriage return or line feed; a byte value
    typed in character display takes the text's UTF-8 bytes.

    A refused entry shows a warning and puts the label back to the control's value.
    The hexadecimal display flag belongs to the view and is not stored. Message
    thread only.
*/
class VGUIControlCTLTextBoxComponent : public VGUIControlComponent,
                                       public juce::Label::Listener,
                                       public juce::Button::Listener,
                                       public VClickableLabelListener
{
public:
    explicit VGUIControlCTLTextBoxComponent (VComponent* model);
    ~VGUIControlCTLTextBoxComponent() override;

    void VobjectInitialize() override;
    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;
    void VcontrolValueChanged (VControlBaseComponent* control) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void buttonClicked (juce::Button* button) override;
    void VclickableLabelMouseDown (const juce::MouseEvent& event) override;
    void VclickableLabelMouseUp (const juce::MouseEvent& event) override;

    /** The value as the label shows it (may set the hexadecimal flag for bytes that
        cannot be shown as characters). */
    juce::String VgetDisplayText();

    bool VisHexDisplay() const noexcept             { return hexDisplay; }
    VClickableLabel& VgetValueLabel() noexcept      { return valueLabel; }
    juce::TextButton& VgetFormatButton() noexcept   { return formatButton; }

    /** The bytes of the hexadecimal digit pairs in the text, other characters skipped
        (a last lone digit is dropped). */
    static juce::MemoryBlock VparseHexPairs (const juce::String& text);
    /** Bytes as text: UTF-8 when valid, else one character per byte; up to the first
        zero byte. */
    static juce::String VtextFromBytes (const juce::MemoryBlock& bytes);

private:
    VControlCTLTextBoxComponent* vgetTextBoxModel() const;
    int vhexConversion() const;
    void vshowValue();
    void vwarn (const juce::String& message);
    /** False (with the warning) when the text is longer than MAX_ASCII. */
    bool vcheckLength (const juce::String& text);
    bool vallowsCharacterDisplay() const;

    bool hexDisplay = true;
    VClickableLabel valueLabel;
    juce::TextButton formatButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlCTLTextBoxComponent)
};

//==============================================================================
/**
    The view of a plain text box: the edited text is passed on as text. A control
    bound to a generic-protocol parameter offers "Detail Config", the generic control
    editor. Message thread only.
*/
class VGUIControlTextBoxComponent : public VGUIControlComponent,
                                    public juce::Label::Listener,
                                    public VClickableLabelListener
{
public:
    explicit VGUIControlTextBoxComponent (VComponent* model);
    ~VGUIControlTextBoxComponent() override;

    void VrefreshFromDataModel() override;
    void VobtainDataFromModel() override;
    void VcontrolValueChanged (VControlBaseComponent* control) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void VclickableLabelMouseDown (const juce::MouseEvent& event) override;
    void VclickableLabelMouseUp (const juce::MouseEvent& event) override;

    VClickableLabel& VgetValueLabel() noexcept      { return valueLabel; }

private:
    VControlTextBoxComponent* vgetTextBoxModel() const;
    bool vhasGenericDetailConfig() const;

    VClickableLabel valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlTextBoxComponent)
};

/** The creators of types 501318 and 501317 (context: the model). */
VBaseObject* VcreateGUIControlCTLTextBoxComponentObject (void* context);
VBaseObject* VcreateGUIControlTextBoxComponentObject (void* context);
