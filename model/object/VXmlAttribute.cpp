#include "model/object/VXmlAttribute.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"

bool VXmlAttribute::Vwrite (juce::OutputStream& stream, juce::StringRef name, const juce::String& value)
{
    return VUtility::VwriteToStream (stream, " " + juce::String (name) + "=\"" + value + "\"");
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

int32_t VXmlAttribute::VreadInt (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;
    return (int32_t) (uint32_t) VparseUInt64 (element.getStringAttribute (name));
}
