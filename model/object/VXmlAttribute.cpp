#include "model/object/VXmlAttribute.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"

#include <cstring>
#include <string>

bool VXmlAttribute::Vwrite (juce::OutputStream& stream, juce::StringRef name, const juce::String& value)
{
    // One write of the whole attribute, as before, but assembled in place: joining
    // juce::Strings made four of them for every attribute of a project file. The
    // bytes go as stored, as VwriteToStream writes them.
    const auto* nameBytes = name.text.getAddress();
    const auto* valueBytes = value.toRawUTF8();
    const auto nameLength = std::strlen (nameBytes), valueLength = std::strlen (valueBytes);
    const auto total = nameLength + valueLength + 4;
    char local[512];
    std::string large;
    char* text = local;
    if (total > sizeof (local))
    {
        large.resize (total);
        text = large.data();
    }
    auto* at = text;
    *at++ = ' ';
    std::memcpy (at, nameBytes, nameLength);
    at += nameLength;
    *at++ = '=';
    *at++ = '"';
    std::memcpy (at, valueBytes, valueLength);
    at += valueLength;
    *at = '"';
    return stream.write (text, total);
}

bool VXmlAttribute::VwriteEscaped (juce::OutputStream& stream, juce::StringRef name, const juce::String& text)
{
    return Vwrite (stream, name, VUtility::VescapeXMLString (text));
}

bool VXmlAttribute::VwriteInt (juce::OutputStream& stream, juce::StringRef name, int64_t value)
{
    return Vwrite (stream, name, juce::String (value));
}

bool VXmlAttribute::VwriteUInt (juce::OutputStream& stream, juce::StringRef name, uint64_t value)
{
    return Vwrite (stream, name, juce::String (value));
}

bool VXmlAttribute::VwriteTrueFalse (juce::OutputStream& stream, juce::StringRef name, bool flag)
{
    return Vwrite (stream, name, flag ? "TRUE" : "FALSE");
}

bool VXmlAttribute::VwriteOneZero (juce::OutputStream& stream, juce::StringRef name, bool flag)
{
    return Vwrite (stream, name, flag ? "1" : "0");
}

bool VXmlAttribute::VreadFlag (const juce::XmlElement& element, juce::StringRef name)
{
    return VUtility::VreadFlagAttribute (element, name);
}

uint64_t VXmlAttribute::VparseUInt64 (const juce::String& text)
{
    return (uint64_t) VUtility::VparseDecimalInteger (text);
}

uint64_t VXmlAttribute::VreadUInt64 (const juce::XmlElement& element, juce::StringRef name)
{
    return VparseUInt64 (element.getStringAttribute (name));
}

int32_t VXmlAttribute::VreadCoordinate (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue)
{
    return juce::jlimit (-maxCoordinate, maxCoordinate, VreadInt (element, name, defaultValue));
}

int32_t VXmlAttribute::VreadInt (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue)
{
    // One walk of the attribute list for a present value: only an empty text needs a
    // second, to tell an empty attribute from a missing one.
    const auto& text = element.getStringAttribute (name);
    if (text.isEmpty() && ! element.hasAttribute (name))
        return defaultValue;
    return (int32_t) (uint32_t) VparseUInt64 (text);
}
