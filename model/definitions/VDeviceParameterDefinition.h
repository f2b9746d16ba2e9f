#pragma once

#include <juce_core/juce_core.h>

class VDeviceGenericParameterID;

/**
    One parameter that a user-defined protocol declares to pick a value inside its
    messages: a key parameter (`KEY_PARAM_ID`, a channel number for instance) or a device
    parameter (`DEVICE_PARAM_ID`, a unit address for instance).

    It holds a number, a key-attribute type code (1 to 13, as in
    `VDeviceGenericParameterID::TypeCode`), a name and a default value text. Its position
    in the protocol's list is the index of the key attribute it produces.

    A plain value owned by its protocol description; message thread.
*/
class VDeviceParameterDefinition
{
public:
    VDeviceParameterDefinition() = default;

    //==============================================================================
    /** Reads `ID` (-1), `PARAM_ID_D_TYPE` (0), `NAME` and `DEFAULT` (empty); returns the number. */
    int VloadXML (const juce::XmlElement& element);
    /** "\n<" tag, the four attributes, "></" tag ">"; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream, const juce::String& tag) const;
    /** Copies all four fields into the other; nothing for null. */
    void VcopyTo (VDeviceParameterDefinition* other) const;

    //==============================================================================
    /** True when the text suits the type; otherwise false with the editor's message. */
    bool VvalidateValue (const juce::String& value, juce::String& message) const;
    /** "00" for binary, "0" for integers and booleans, "0.0" for floating point, else empty. */
    juce::String VgetTypeDefaultValueText() const;
    /** The default becomes the text, or the type's default text when the text is empty. */
    void VsetDefaultValue (const juce::String& text);

    /** Appends one entry of the definition's type holding its default value to the list
        (no validation: a text that does not suit converts as far as it reads). Returns
        false and appends nothing for an unknown type. */
    bool VappendKeyAttribute (VDeviceGenericParameterID& list) const;

    /** The bytes of a binary default: one byte per token between blanks, tabs, CR and
        LF (an empty token gives 0); one zero byte for an empty text. */
    static juce::MemoryBlock VparseBinaryValue (const juce::String& text);

    //==============================================================================
    int VgetID() const noexcept { return id; }
    void VsetID (int newID) noexcept { id = newID; }
    int VgetDataType() const noexcept { return dataType; }
    void VsetDataType (int newType) noexcept { dataType = newType; }
    const juce::String& VgetName() const noexcept { return name; }
    void VsetName (const juce::String& newName) { name = newName; }
    const juce::String& VgetDefaultValue() const noexcept { return defaultValue; }

private:
    int id = -1;
    int dataType = 0;
    juce::String name;
    juce::String defaultValue;

    JUCE_LEAK_DETECTOR (VDeviceParameterDefinition)
};
