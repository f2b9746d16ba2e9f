/*
 * Turns a protocol parameter between three forms: XML attributes, an editable default text and a
 * typed entry in a key-attribute list. The type code steers everything: it selects the check for a
 * typed value, the fallback text for an empty default and the conversion when the entry is
 * appended. Checking and converting are separate steps, so a caller that wants only suitable
 * values has to validate before it stores or appends.
 */
#include "model/definitions/VDeviceParameterDefinition.h"

#include "core/VTextUtil.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "model/params/VParamXml.h"
#include "model/definitions/VProtocolValueText.h"

using Type = VDeviceGenericParameterID::TypeCode;

// Neither the type code nor the default text is checked here. A missing type gives 0, which
// validation and VappendKeyAttribute both treat as unknown.
int VDeviceParameterDefinition::VloadXML (const juce::XmlElement& element)
{
    id = (int) VProtocolValueText::VparseInt32 (element.getStringAttribute ("ID", "-1"));
    dataType = (int) VProtocolValueText::VparseInt32 (element.getStringAttribute ("PARAM_ID_D_TYPE", "0"));
    name = element.getStringAttribute ("NAME");
    defaultValue = element.getStringAttribute ("DEFAULT");
    return id;
}

// The && chain stops at the first failed write, so text written before it stays in the stream.
// Number and type are plain digits and go out as they are, while name and default are free text
// and need escaping to be read back unchanged.
bool VDeviceParameterDefinition::VwriteXML (juce::OutputStream& stream, const juce::String& tag) const
{
    return VUtility::VwriteToStream (stream, "\n<" + tag)
        && VXmlAttribute::Vwrite (stream, "ID", juce::String (id))
        && VXmlAttribute::Vwrite (stream, "PARAM_ID_D_TYPE", juce::String (dataType))
        && VXmlAttribute::VwriteEscaped (stream, "NAME", name)
        && VXmlAttribute::VwriteEscaped (stream, "DEFAULT", defaultValue)
        && VUtility::VwriteToStream (stream, "></" + tag + ">");
}

void VDeviceParameterDefinition::VcopyTo (VDeviceParameterDefinition* other) const
{
    if (other == nullptr)
        return;
    other->id = id;
    other->dataType = dataType;
    other->name = name;
    other->defaultValue = defaultValue;
}

// Checks the given text against the current type and leaves the stored default alone. An unknown
// type refuses every text.
bool VDeviceParameterDefinition::VvalidateValue (const juce::String& value, juce::String& message) const
{
    using namespace VProtocolValueText;

    switch (dataType)
    {
        case Type::typeBinary:
            if (VUtility::VisHexByteListText (value))
                return true;
            message = "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"";
            return false;

        case Type::typeUInt8:  return VcheckIntegerRange (value, 0, 255, "0", "255", message);
        case Type::typeUInt16: return VcheckIntegerRange (value, 0, 65535, "0", "65536", message);
        // This limit lies above the signed 32-bit maximum of 2147483647, hence the 64-bit literal.
        case Type::typeUInt32: return VcheckIntegerRange (value, 0, 4294967295LL, "0", "4294967296", message);
        case Type::typeInt8:   return VcheckIntegerRange (value, -128, 127, "-128", "127", message);
        case Type::typeInt16:  return VcheckIntegerRange (value, -32768, 32767, "-32768", "32768", message);
        case Type::typeInt32:
            return VcheckIntegerRange (value, -2147483648LL, 2147483647LL, "-2147483648", "2147483648", message);

        case Type::typeUInt64:
        // Both 64-bit types pass no limits; the text only has to be a decimal integer.
        case Type::typeInt64:
            if (VUtility::VisDecimalIntegerText (value))
                return true;
            message = nonDecimalMessage;
            return false;

        case Type::typeDouble:
        case Type::typeFloat:
            if (VUtility::VisDecimalNumberText (value))
                return true;
            message = nonDoubleMessage;
            return false;

        case Type::typeBoolean:
            // Stricter than VappendKeyAttribute: "TRUE" is refused here but converts to true
            // there.
            if (value == "0" || value == "1")
                return true;
            message = value.isEmpty() ? juce::String (emptyStringMessage)
                                      : juce::String ("Value should be either be \"0\" or \"1\".");
            return false;

        case Type::typeString:
            // Any text that is not empty suits a string, blanks included.
            if (value.isNotEmpty())
                return true;
            message = emptyStringMessage;
            return false;

        default:
            message = "Unknown Data Type.";
            return false;
    }
}

juce::String VDeviceParameterDefinition::VgetTypeDefaultValueText() const
{
    switch (dataType)
    {
        case Type::typeBinary:
            return "00";
        case Type::typeUInt8:
        case Type::typeUInt16:
        case Type::typeUInt32:
        case Type::typeUInt64:
        case Type::typeInt8:
        case Type::typeInt16:
        case Type::typeInt32:
        case Type::typeInt64:
        case Type::typeBoolean:
            return "0";
        case Type::typeDouble:
        case Type::typeFloat:
            return "0.0";
        // Strings and unknown types have no fallback, so an empty default stays empty for them,
        // and validation would refuse it.
        default:
            return {};
    }
}

// The fallback follows the type held at this moment, so set the type first. VsetDataType does not
// touch the default: an empty text set for an 8-bit integer becomes "0" and remains "0" after a
// change to double.
void VDeviceParameterDefinition::VsetDefaultValue (const juce::String& text)
{
    defaultValue = text.isNotEmpty() ? text : VgetTypeDefaultValueText();
}

juce::MemoryBlock VDeviceParameterDefinition::VparseBinaryValue (const juce::String& text)
{
    // "0A FF" gives the bytes 0A and FF; with two blanks between them the empty token adds a zero
    // byte: 0A 00 FF.
    auto bytes = VProtocolValueText::VparseHexTokens (text);
    // Ensures that a binary entry holds at least one byte, matching the "00" fallback text.
    if (bytes.getSize() == 0)
    {
        const uint8_t zero = 0;
        bytes.append (&zero, 1);
    }
    return bytes;
}

// A parameter's place in the protocol's list is the index of its entry, so a caller that carries
// on after false shifts the entries that follow down by one.
bool VDeviceParameterDefinition::VappendKeyAttribute (VDeviceGenericParameterID& list) const
{
    using namespace VProtocolValueText;
    const auto& text = defaultValue;

    switch (dataType)
    {
        case Type::typeBinary:
        {
            const auto bytes = VparseBinaryValue (text);
            list.VaddKeyAttributeBinary (bytes.getData(), (int) bytes.getSize());
            return true;
        }
        // The narrow types keep only the low bits of the parsed number: "300" as an unsigned byte
        // becomes 300 - 256 = 44.
        case Type::typeUInt8:  list.VaddKeyAttributeUInt8 ((uint8_t) VparseInt32 (text)); return true;
        // Going through the unsigned type first keeps the bit pattern: "200" becomes 200 - 256 =
        // -56. The 16-bit case works the same way, so "40000" gives -25536.
        case Type::typeInt8:   list.VaddKeyAttributeInt8 ((int8_t) (uint8_t) VparseInt32 (text)); return true;
        case Type::typeUInt16: list.VaddKeyAttributeUInt16 ((uint16_t) VparseInt32 (text)); return true;
        case Type::typeInt16:  list.VaddKeyAttributeInt16 ((int16_t) (uint16_t) VparseInt32 (text)); return true;
        // An unsigned 32-bit default above the signed limit keeps its own bits.
        case Type::typeUInt32: list.VaddKeyAttributeUInt32 (VparseUInt32 (text)); return true;
        case Type::typeInt32:  list.VaddKeyAttributeInt32 (VparseInt32 (text)); return true;
        // Parsed as signed and then reinterpreted, so "-1" becomes the largest unsigned 64-bit
        // value.
        case Type::typeUInt64: list.VaddKeyAttributeUInt64 ((uint64_t) VparseInt64 (text)); return true;
        case Type::typeInt64:  list.VaddKeyAttributeInt64 (VparseInt64 (text)); return true;
        case Type::typeDouble: list.VaddKeyAttributeDouble (VparseDouble (text)); return true;
        // Parsed in double precision and rounded to float only here.
        case Type::typeFloat:  list.VaddKeyAttributeFloat ((float) VparseDouble (text)); return true;
        // A default written as a flag ("TRUE") is true, as every flag of the files reads.
        case Type::typeBoolean: list.VaddKeyAttributeBoolean (VUtility::VparseFlag (text) || VparseInt32 (text) == 1); return true;
        case Type::typeString: list.VaddKeyAttributeString (text); return true;
        default:
            return false;
    }
}
