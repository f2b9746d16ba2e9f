/*
 * Shows a control's value in an editable label and turns typed text back into a value. Values come
 * in through VobtainDataFromModel and VcontrolValueChanged; edits go out through labelTextChanged
 * to the model's VupdateNetworkDSPValue, after which the label is filled again from the model.
 * Labels are filled without notification, so the inward path does not start the outward one. In
 * the typed box, hexDisplay decides both how text and byte values are shown and how typed text is
 * read, so both directions have to treat it alike. The plain box passes text through without
 * conversion.
 */
#include "ui/views/controls/VGUIControlTextBoxComponent.h"

#include "control/panel/VControlTextBoxComponent.h"
#include "core/VAddressUtil.h"
#include "core/VAlertHelpers.h"
#include "core/VTextUtil.h"
#include "core/VUTF8.h"
#include "protocols/VDSPGenericParameterID.h"
#include "texts/VTextTables.h"

#include <cstdio>

namespace
{
// Pixels that resized() takes from the right edge for the format button, including the one-pixel
// gap beside it.
constexpr int formatButtonWidth = 40;

/** Colours and justification shared by both boxes' labels. */
void textBoxStyleLabel (juce::Label& label, juce::Colour text)
{
    // Zero alpha makes the background transparent, so the body drawn by paint() shows through the
    // label.
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::textColourId, text);
    if (label.getJustificationType() != juce::Justification::centred)
    {
        label.setJustificationType (juce::Justification::centred);
        label.repaint();
    }
}

// Called from editorShown because a JUCE label creates a new editor for each edit. It gives that
// editor the label's font size, text colour and transparent background.
void textBoxStyleEditor (juce::TextEditor& editor, int fontSize, juce::Colour text)
{
    editor.setFont (juce::Font ((float) fontSize));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::TextEditor::highlightColourId, text);
}

/** A number with up to 6 significant digits in its shortest form. */
juce::String textBoxNumberText (double value)
{
    // Trailing zeros are dropped and large numbers switch to an exponent: 45.60 gives "45.6" and
    // 1234567 gives "1.23457e+06". The buffer has ample room for either form.
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return juce::String (buffer);
}

/** The leading decimal integer after optional blanks and a sign; 0 when there is
    none; limited to the 32-bit range. */
int32_t textBoxLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at 2^32 on each digit keeps the next multiplication by ten far inside 64 bits,
        // however many digits follow. The cap lies outside the 32-bit range, so the final limit
        // still applies: "-99999999999" becomes -4294967296 here and then -2147483648.
        value = juce::jmin<juce::int64> (value * 10 + (*p - '0'), (juce::int64) 1 << 32);
        ++p;
    }
    if (negative)
        value = -value;
    return (int32_t) juce::jlimit<juce::int64> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value);
}

/** Every byte 7-bit, none a carriage return or line feed. */
bool textBoxPlainBytes (const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = (unsigned char) data[i];
        if (b > 0x7f || b == '\r' || b == '\n')
            return false;
    }
    return true;
}
} // namespace

VBaseObject* VcreateGUIControlCTLTextBoxComponentObject (void* context)
{
    return new VGUIControlCTLTextBoxComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIControlTextBoxComponentObject (void* context)
{
    return new VGUIControlTextBoxComponent (static_cast<VComponent*> (context));
}

//==============================================================================
VGUIControlCTLTextBoxComponent::VGUIControlCTLTextBoxComponent (VComponent* model) : VGUIControlComponent (model)
{
    // At the minimum width of 70 the format button takes 40 pixels and leaves 30 for the text.
    baseMinimumWidth = minimumWidth = 70;
    baseMinimumHeight = minimumHeight = 20;
}

// The members are destroyed after this body has run, so the label and the button still exist here
// and can be told to forget this view.
VGUIControlCTLTextBoxComponent::~VGUIControlCTLTextBoxComponent()
{
    valueLabel.removeListener (this);
    valueLabel.VremoveListener (this);
    formatButton.removeListener (this);
}

// Null when there is no model or it is of another type; each caller tests for that before using
// the result.
VControlCTLTextBoxComponent* VGUIControlCTLTextBoxComponent::vgetTextBoxModel() const
{
    return dynamic_cast<VControlCTLTextBoxComponent*> (VgetControlModel());
}

// The mode as the code below uses it: 0 shows bytes as hexadecimal and text as it is, with no
// button; 1 starts in hexadecimal and 2 in characters, both switchable; 3 stays in characters with
// the button hidden. Without a model the result is 0.
int VGUIControlCTLTextBoxComponent::vhexConversion() const
{
    auto* box = vgetTextBoxModel();
    return box != nullptr ? (int) box->VgetHexConversion() : 0;
}

void VGUIControlCTLTextBoxComponent::VobjectInitialize()
{
    hexDisplay = true;
    VGUIControlComponent::VobjectInitialize();
}

// Sets up the child components and picks the starting display from the conversion mode. A choice
// made with the format button is therefore lost when this runs, while VobtainDataFromModel keeps
// it.
void VGUIControlCTLTextBoxComponent::VrefreshFromDataModel()
{
    textBoxStyleLabel (valueLabel, VgetTextColour());
    // A single click does not edit, a double click does, and losing the focus keeps the typed text
    // instead of discarding it.
    valueLabel.setEditable (false, true, false);
    valueLabel.removeListener (this);
    valueLabel.addListener (this);
    valueLabel.VaddListener (this);
    addAndMakeVisible (valueLabel);
    const int conversion = vhexConversion();
    hexDisplay = ! (conversion == 2 || conversion == 3);
    formatButton.setButtonText (hexDisplay ? "Hex" : "ASCII");
    formatButton.removeListener (this);
    formatButton.addListener (this);
    addAndMakeVisible (formatButton);
    VGUIControlComponent::VrefreshFromDataModel();
}

void VGUIControlCTLTextBoxComponent::VobtainDataFromModel()
{
    VGUIControlComponent::VobtainDataFromModel();
    auto* box = vgetTextBoxModel();
    if (box == nullptr)
        return;
    textBoxStyleLabel (valueLabel, VgetTextColour());
    valueLabel.setFont (juce::Font ((float) box->VgetFontSize()));
    // A view that may not control anything still shows its value but opens no editor.
    valueLabel.setEditable (false, ! nonControllable, false);
    vshowValue();
    const int conversion = vhexConversion();
    // Only modes 1 and 2 can be switched, so the button is hidden in the others.
    formatButton.setVisible (conversion == 1 || conversion == 2);
    repaint();
}

// The text has to be fetched before the button is named, because VgetDisplayText may change
// hexDisplay and the button must name the display really used.
void VGUIControlCTLTextBoxComponent::vshowValue()
{
    // With a notification this would call labelTextChanged and send the value just received out
    // again.
    valueLabel.setText (VgetDisplayText(), juce::dontSendNotification);
    formatButton.setButtonText (hexDisplay ? "Hex" : "ASCII");
}

void VGUIControlCTLTextBoxComponent::VcontrolValueChanged (VControlBaseComponent* control)
{
    if (vgetTextBoxModel() == nullptr || control != VgetControlModel())
        return;
    vshowValue();
}

// Both the value type and the conversion mode pick the form. Numbers and addresses ignore the
// hexadecimal flag; text obeys it in modes 1 and 2, and bytes in every mode but 0 and 3.
juce::String VGUIControlCTLTextBoxComponent::VgetDisplayText()
{
    auto* box = vgetTextBoxModel();
    if (box == nullptr)
        return {};
    const int conversion = vhexConversion();
    const auto& value = box->VgetValueVar();
    switch (box->VgetTextValueType())
    {
        case VControlCTLTextBoxComponent::textValue:
            if ((conversion == 1 || conversion == 2) && hexDisplay)
                return VUtility::VgetSpacedHexTextFromString (value.toString());
            return value.toString();
        case VControlCTLTextBoxComponent::integerValue:
            return juce::String ((int) value);
        case VControlCTLTextBoxComponent::floatValue:
        case VControlCTLTextBoxComponent::percentValue:
            return textBoxNumberText ((double) value);
        case VControlCTLTextBoxComponent::byteValue:
        {
            // A value that holds no binary data gives a null block and so an empty label.
            auto* block = value.getBinaryData();
            if (block == nullptr)
                return {};
            // Mode 3 has no button to leave hexadecimal with, so the flag is forced back to
            // characters before it is tested.
            if (conversion == 3)
                hexDisplay = false;
            if (conversion != 0 && ! hexDisplay)
            {
                if (VUtility::VisPrintableText (*block))
                    return juce::String (juce::CharPointer_ASCII ((const char*) block->getData()), block->getSize());
                if (conversion == 3)
                    return VUtility::VgetPrintableText (*block);
                // Modes 1 and 2 fall back to hexadecimal when the bytes are not printable. The
                // flag itself is changed, so the next typed entry is read as hexadecimal pairs
                // too, and later printable values stay in hexadecimal until the button is clicked.
                hexDisplay = true;
            }
            return VUtility::VgetSpacedHexText (*block);
        }
        case VControlCTLTextBoxComponent::ipAddressValue:
            return value.toString();
        default:
            return {};
    }
}

// Digits pair up in order of appearance, whatever stands between them: "4A 6f 7" gives the bytes
// 4A and 6F and drops the 7, while "4 A" still gives 4A. Text without a hexadecimal digit gives an
// empty block.
juce::MemoryBlock VGUIControlCTLTextBoxComponent::VparseHexPairs (const juce::String& text)
{
    juce::MemoryBlock bytes;
    // Holds the first digit of a pair until its partner arrives; -1 means none is waiting, since 0
    // is a valid digit.
    int high = -1;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            continue;
        if (high < 0)
        {
            high = digit;
            continue;
        }
        const auto byte = (uint8_t) ((high << 4) | digit);
        bytes.append (&byte, 1);
        high = -1;
    }
    return bytes;
}

juce::String VGUIControlCTLTextBoxComponent::VtextFromBytes (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    size_t size = 0;
    // The size test comes first, so a block without a zero byte is not read past its end.
    while (size < bytes.getSize() && data[size] != 0)
        ++size;
    juce::String text;
    if (size > 0 && VUtility::VdecodeUTF8 (data, size, text))
        return text;
    // Each byte becomes the character with the same code. The bytes 41 E9 are not valid UTF-8, for
    // example, and give "A" followed by U+00E9.
    juce::String latin;
    // Codes up to FF need at most two bytes each in UTF-8, so this is enough for the whole text.
    latin.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        latin += juce::String::charToString ((juce::juce_wchar) data[i]);
    return latin;
}

void VGUIControlCTLTextBoxComponent::vwarn (const juce::String& message)
{
    VUtility::VshowWarningOkCancel (message);
}

// A limit of zero or less means no limit. The length counts characters, not bytes, so an accented
// letter counts as one even where it takes two bytes.
bool VGUIControlCTLTextBoxComponent::vcheckLength (const juce::String& text)
{
    auto* box = vgetTextBoxModel();
    const int limit = box != nullptr ? (int) box->VgetMaxAsciiLength() : 0;
    if (limit <= 0 || text.length() <= limit)
        return true;
    vwarn (VUtility::VgetMessageText (492) + juce::String (limit) + " Characters");
    return false;
}

// Runs after the user has changed the text. Each case either sends one converted value or warns
// and sends nothing; both ways end in vshowValue, which replaces the typed text with the model's
// value in its display form.
void VGUIControlCTLTextBoxComponent::labelTextChanged (juce::Label* label)
{
    auto* box = vgetTextBoxModel();
    if (box == nullptr || label != &valueLabel)
        return;
    const auto text = valueLabel.getText();
    const int conversion = vhexConversion();
    switch (box->VgetTextValueType())
    {
        case VControlCTLTextBoxComponent::textValue:
            // The mode has to be tested as well as the flag: in mode 0 hexDisplay is true but
            // unused, and the text is shown and typed as plain characters.
            if (conversion != 0 && hexDisplay)
                box->VupdateNetworkDSPValue (VtextFromBytes (VparseHexPairs (text)));
            else if (vcheckLength (text))
                box->VupdateNetworkDSPValue (text);
            break;
        case VControlCTLTextBoxComponent::integerValue:
            // Text after the number is ignored, so "12abc" sends 12, and text with no leading
            // number sends 0.
            box->VupdateNetworkDSPValue (textBoxLeadingInteger (text));
            break;
        case VControlCTLTextBoxComponent::floatValue:
            box->VupdateNetworkDSPValue (text.getDoubleValue());
            break;
        case VControlCTLTextBoxComponent::percentValue:
        {
            const double x = text.getDoubleValue();
            // The value is cut, not rounded, to one decimal: 45.67 becomes 456.7, then 456, then
            // 45.6. Both ends of the range are accepted, and the range is checked before the cast
            // to int.
            if (x >= 0.0 && x <= 100.0)
                box->VupdateNetworkDSPValue ((double) (int) (x * 10.0) / 10.0);
            else
                vwarn (VUtility::VgetMessageText (393));
            break;
        }
        case VControlCTLTextBoxComponent::byteValue:
            // The reverse of the text case: in mode 0 bytes are shown as hexadecimal, so they are
            // also read as hexadecimal pairs.
            if (conversion != 0 && ! hexDisplay)
            {
                if (vcheckLength (text))
                    box->VupdateNetworkDSPValue (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
            }
            else
            {
                box->VupdateNetworkDSPValue (VparseHexPairs (text));
            }
            break;
        case VControlCTLTextBoxComponent::ipAddressValue:
        {
            // Filled only to check the form of the address; the value sent is the typed text
            // itself.
            uint8_t address[4];
            if (VUtility::VparseIPAddress (text, address))
                box->VupdateNetworkDSPValue (text);
            else
                vwarn (VUtility::VgetMessageText (394));
            break;
        }
        default:
            break;
    }
    vshowValue();
}

// Tells whether the current value can be shown as characters; asked before leaving the hexadecimal
// display. An absent block passes, as there is nothing to show, and so do the types that have no
// hexadecimal form.
bool VGUIControlCTLTextBoxComponent::vallowsCharacterDisplay() const
{
    auto* box = vgetTextBoxModel();
    if (box == nullptr)
        return false;
    const auto& value = box->VgetValueVar();
    switch (box->VgetTextValueType())
    {
        case VControlCTLTextBoxComponent::textValue:
        {
            const auto text = value.toString();
            return textBoxPlainBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        case VControlCTLTextBoxComponent::byteValue:
        {
            auto* block = value.getBinaryData();
            // The same test as in VgetDisplayText, so a switch allowed here is not undone by the
            // fallback to hexadecimal when the label is filled.
            return block == nullptr || VUtility::VisPrintableText (*block);
        }
        default:
            return true;
    }
}

void VGUIControlCTLTextBoxComponent::buttonClicked (juce::Button* button)
{
    if (vgetTextBoxModel() == nullptr || button != &formatButton)
        return;
    // Only the way from hexadecimal to characters can be refused; the way back works for any
    // value. A refusal leaves the flag and the label as they were.
    if (hexDisplay && ! vallowsCharacterDisplay())
    {
        vwarn (VUtility::VgetMessageText (392));
        return;
    }
    hexDisplay = ! hexDisplay;
    vshowValue();
}

void VGUIControlCTLTextBoxComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    if (auto* box = vgetTextBoxModel())
        textBoxStyleEditor (editor, box->VgetFontSize(), VgetTextColour());
}

// The label covers the view and receives its clicks, so a press with Ctrl held is handed on to the
// view's own mouse handling. The event is converted first because its position is relative to the
// label.
void VGUIControlCTLTextBoxComponent::VclickableLabelMouseDown (const juce::MouseEvent& event)
{
    if (vgetTextBoxModel() != nullptr && event.mods.isCtrlDown())
        VGUISizableComponent::mouseDown (event.getEventRelativeTo (this));
}

void VGUIControlCTLTextBoxComponent::VclickableLabelMouseUp (const juce::MouseEvent& event)
{
    if (vgetTextBoxModel() == nullptr || nonControllable || ! event.mods.isCtrlDown())
        return;
    VclearDragInProgress();
    // In JUCE the modifiers of a release still include the button that was let go, so this is true
    // when the left button ends the click.
    if (event.mods.isLeftButtonDown())
        vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
}

void VGUIControlCTLTextBoxComponent::paint (juce::Graphics& g)
{
    // Read again at each paint, so a changed colour shows at the next repaint.
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
}

void VGUIControlCTLTextBoxComponent::resized()
{
    VGUIControlComponent::resized();
    const int w = getWidth(), h = getHeight();
    // Mode 0 never shows the button, so the label takes the whole width. Otherwise a view 70 wide
    // gives the label 0 to 30 and the button 30 to 69, with one pixel free at the right, top and
    // bottom.
    if (vhexConversion() == 0)
    {
        valueLabel.setBounds (0, 0, w, h);
        return;
    }
    valueLabel.setBounds (0, 0, w - formatButtonWidth, h);
    formatButton.setBounds (w - formatButtonWidth, 1, formatButtonWidth - 1, h - 2);
}

//==============================================================================
VGUIControlTextBoxComponent::VGUIControlTextBoxComponent (VComponent* model) : VGUIControlComponent (model)
{
    // Narrower than the typed box, as there is no format button to make room for.
    baseMinimumWidth = minimumWidth = 40;
    baseMinimumHeight = minimumHeight = 20;
}

VGUIControlTextBoxComponent::~VGUIControlTextBoxComponent()
{
    valueLabel.removeListener (this);
    valueLabel.VremoveListener (this);
}

VControlTextBoxComponent* VGUIControlTextBoxComponent::vgetTextBoxModel() const
{
    return dynamic_cast<VControlTextBoxComponent*> (VgetControlModel());
}

void VGUIControlTextBoxComponent::VrefreshFromDataModel()
{
    textBoxStyleLabel (valueLabel, VgetTextColour());
    valueLabel.setEditable (false, true, false);
    valueLabel.removeListener (this);
    valueLabel.addListener (this);
    valueLabel.VaddListener (this);
    addAndMakeVisible (valueLabel);
    VGUIControlComponent::VrefreshFromDataModel();
}

void VGUIControlTextBoxComponent::VobtainDataFromModel()
{
    VGUIControlComponent::VobtainDataFromModel();
    auto* box = vgetTextBoxModel();
    if (box == nullptr)
        return;
    textBoxStyleLabel (valueLabel, VgetTextColour());
    valueLabel.setFont (juce::Font ((float) box->VgetFontSize()));
    valueLabel.setEditable (false, ! nonControllable, false);
    // Filled silently, as in the typed box, so that showing a value does not send it.
    valueLabel.setText (box->VgetCurrentValueText(), juce::dontSendNotification);
    repaint();
}

void VGUIControlTextBoxComponent::VcontrolValueChanged (VControlBaseComponent* control)
{
    auto* box = vgetTextBoxModel();
    // Notifications about any other control are ignored.
    if (box == nullptr || control != box)
        return;
    valueLabel.setText (box->VgetCurrentValueText(), juce::dontSendNotification);
}

void VGUIControlTextBoxComponent::labelTextChanged (juce::Label* label)
{
    auto* box = vgetTextBoxModel();
    if (box == nullptr || label != &valueLabel)
        return;
    box->VupdateNetworkDSPValue (valueLabel.getText());
    // Shows the model's own text for the value, which replaces what was typed if the two differ.
    valueLabel.setText (box->VgetCurrentValueText(), juce::dontSendNotification);
}

void VGUIControlTextBoxComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    if (auto* box = vgetTextBoxModel())
        textBoxStyleEditor (editor, box->VgetFontSize(), VgetTextColour());
}

void VGUIControlTextBoxComponent::VclickableLabelMouseDown (const juce::MouseEvent& event)
{
    if (vgetTextBoxModel() != nullptr && ! nonControllable && event.mods.isCtrlDown())
        VGUISizableComponent::mouseDown (event.getEventRelativeTo (this));
}

void VGUIControlTextBoxComponent::VclickableLabelMouseUp (const juce::MouseEvent& event)
{
    if (vgetTextBoxModel() == nullptr || nonControllable || ! event.mods.isCtrlDown())
        return;
    VclearDragInProgress();
    if (event.mods.isLeftButtonDown())
        vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
}

// True only if the base view has a detail configuration and the control's first parameter ID is a
// generic-protocol one. With no parameter bound the cast gives null and the answer is false.
bool VGUIControlTextBoxComponent::vhasGenericDetailConfig() const
{
    auto* box = vgetTextBoxModel();
    return box != nullptr && vhasDetailConfig() && dynamic_cast<VDSPGenericParameterID*> (box->VgetFirstParameterID()) != nullptr;
}

// The row is added after the base class's rows, and the base class's result is returned whether or
// not it was added.
bool VGUIControlTextBoxComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool filled = VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    if (vhasGenericDetailConfig())
        vfillDetailConfigProperty (table);
    return filled;
}

bool VGUIControlTextBoxComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // Tests the same condition that added the row, so the number is handled here only while the
    // row is offered; otherwise it goes to the base class like any other property.
    if (propertyNumber == detailConfigProperty && vhasGenericDetailConfig())
        return vopenDetailConfig();
    return VGUIControlComponent::VupdateObjectProperty (propertyNumber, value);
}

void VGUIControlTextBoxComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
}

void VGUIControlTextBoxComponent::resized()
{
    VGUIControlComponent::resized();
    valueLabel.setBounds (getLocalBounds());
}
