#pragma once

#include "control/panel/VControlBaseComponent.h"

/**
    The controls that show or edit a parameter as text. Their views interpret the
    settings while the user types; the models only keep, load, save and clone them.

    - `VControlCTLTextEditorComponent`: a text editor for a control-logic parameter,
      whose view may offer loading the text from a file.
    - `VControlCTLTextBoxComponent`: a one-line box for a control-logic parameter; the
      value kind says how the typed text becomes a value, optionally entered as
      hexadecimal bytes and limited in length.
    - `VControlTextBoxComponent`: a read or read-write box for any bound parameter,
      with a web-page form that shares the LED's elements.

    Own nothing beyond the base's; message thread only. Failed writes report false;
    nothing is shown to the user from here.
*/
class VControlCTLTextEditorComponent : public VControlBaseComponent
{
public:
    VControlCTLTextEditorComponent() = default;

    /** `loadFile` on, then the base initialisation. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The base attributes, then `LOAD_FILE`: true only when written "TRUE" (or "1"),
        so an element without it reads as off although a new editor starts on. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then `LOAD_FILE="TRUE"` when set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    bool VgetLoadFile() const noexcept              { return loadFile; }
    void VsetLoadFile (bool flag) noexcept          { loadFile = flag; }

private:
    bool loadFile = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlCTLTextEditorComponent)
};

//==============================================================================
class VControlCTLTextBoxComponent : public VControlBaseComponent
{
public:
    /** How typed text becomes a value (`TEXT_VT`). */
    enum TextValueType
    {
        textValue = 0,
        integerValue = 1,
        floatValue = 2,
        percentValue = 3,
        byteValue = 4,
        ipAddressValue = 5
    };

    /** `MAX_ASCII` when the box takes any length. */
    static constexpr int32_t noLengthLimit = -1;

    VControlCTLTextBoxComponent() = default;

    /** Text kind, no hexadecimal entry, no limit; the base initialisation; proxies not
        ready; 100 x 30. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then `TEXT_VT`, `HEX_CONV` (when not 0) and `MAX_ASCII`
        (when not -1: a limit of 0 is written, and the view treats it as none). */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    int32_t VgetTextValueType() const noexcept      { return textValueType; }
    void VsetTextValueType (int32_t type) noexcept  { textValueType = type; }
    bool VhasHexConversion() const noexcept         { return hexConversion != 0; }
    /** `HEX_CONV` as read: 0 none, 1 switchable starting in hexadecimal, 2 switchable
        starting in characters, 3 characters only. */
    int32_t VgetHexConversion() const noexcept      { return hexConversion; }
    void VsetHexConversionMode (int32_t mode) noexcept { hexConversion = mode; }
    void VsetHexConversion (bool flag) noexcept     { hexConversion = flag ? 1 : 0; }
    int32_t VgetMaxAsciiLength() const noexcept     { return maxAsciiLength; }
    void VsetMaxAsciiLength (int32_t length) noexcept { maxAsciiLength = length; }

private:
    int32_t textValueType = textValue;
    int32_t hexConversion = 0;
    int32_t maxAsciiLength = noLengthLimit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlCTLTextBoxComponent)
};

//==============================================================================
class VControlTextBoxComponent : public VControlBaseComponent
{
public:
    VControlTextBoxComponent() = default;

    /** The base initialisation, proxies not ready, 100 x 30. */
    void VobjectInitialize() override;
    /** The base clone; another class is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;

    /** The entry (its `objType:"TextBox"` line and the common block) and the LED-like
        HTML block, whose value field is read-only for a display-only control. Contexts
        as the base's, the third an `int32_t*` object index, taken and increased by
        one. False (logged) for a missing stream or context, false when the common
        block fails. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlTextBoxComponent)
};
