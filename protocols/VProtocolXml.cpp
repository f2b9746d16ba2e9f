/*
 * Reads and writes attributes of protocol descriptions by passing the work on to VXmlAttribute and
 * VProtocolValueText.
 */
#include "protocols/VProtocolXml.h"

#include "model/object/VXmlAttribute.h"
#include "model/definitions/VProtocolValueText.h"

namespace VProtocolXml
{
int VgetInt (const juce::XmlElement& element, const char* name, int fallback)
{
    // A present but empty attribute still goes to the parser: the fallback covers absence alone.
    if (! element.hasAttribute (name))
        return fallback;
    return VProtocolValueText::VparseInt32 (element.getStringAttribute (name));
}

bool VgetFlag (const juce::XmlElement& element, const char* name)
{
    return VXmlAttribute::VreadFlag (element, name);
}

bool VhasTag (const juce::XmlElement& element, const char* name)
{
    return element.getTagName().equalsIgnoreCase (name);
}

bool VwriteAttribute (juce::OutputStream& stream, const char* name, const juce::String& value)
{
    return VXmlAttribute::Vwrite (stream, name, value);
}

bool VwriteInt (juce::OutputStream& stream, const char* name, int value)
{
    return VXmlAttribute::VwriteInt (stream, name, value);
}

bool VwriteFlag (juce::OutputStream& stream, const char* name, bool flag)
{
    // A cleared flag counts as written, so a caller that stops at the first false goes on.
    return ! flag || VXmlAttribute::Vwrite (stream, name, "TRUE");
}

bool VwriteText (juce::OutputStream& stream, const char* name, const juce::String& value)
{
    return VXmlAttribute::VwriteEscaped (stream, name, value);
}

juce::String VgetHexByteListText (const juce::MemoryBlock& bytes)
{
    juce::String text;
    // The cast through uint8_t prevents sign extension: byte 0xFF gives "ff ", not "ffffffff ".
    for (size_t i = 0; i < bytes.getSize(); ++i)
        text << juce::String::toHexString ((int) (uint8_t) bytes[i]).paddedLeft ('0', 2) << " ";
    return text;
}
} // namespace VProtocolXml
