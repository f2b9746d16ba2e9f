#include "model/object/VXmlAttribute.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{
/** One write of ` NAME="value"`, assembled in place: joining juce::Strings made four
    of them for every attribute of a project file. */
bool writeAttributeBytes (juce::OutputStream& stream, juce::StringRef name, const char* valueBytes, size_t valueLength)
{
    const auto* nameBytes = name.text.getAddress();
    const auto nameLength = std::strlen (nameBytes);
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
    VUtility::VcopyFewBytes (at, nameBytes, nameLength);
    at += nameLength;
    *at++ = '=';
    *at++ = '"';
    VUtility::VcopyFewBytes (at, valueBytes, valueLength);
    at += valueLength;
    *at = '"';
    return stream.write (text, total);
}

/** Decimal digits straight into the attribute: the text juce::String makes of the
    number, without making one per attribute. */
template <typename Number>
bool writeNumberAttribute (juce::OutputStream& stream, juce::StringRef name, Number value)
{
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    return writeAttributeBytes (stream, name, digits, (size_t) (end - digits));
}

/** True when the text holds a character the escaping replaces. Ill-formed bytes in
    a stored text never hide one: these are single bytes below 0x80. */
bool attributeNeedsEscaping (const char* bytes)
{
    for (; *bytes != 0; ++bytes)
    {
        const auto c = *bytes;
        if (c == '&' || c == '"' || c == '\'' || c == '<' || c == '>')
            return true;
    }
    return false;
}
} // namespace

bool VXmlAttribute::Vwrite (juce::OutputStream& stream, juce::StringRef name, const juce::String& value)
{
    // The bytes go as stored, as VwriteToStream writes them.
    const auto* valueBytes = value.toRawUTF8();
    return writeAttributeBytes (stream, name, valueBytes, std::strlen (valueBytes));
}

bool VXmlAttribute::VwriteBytes (juce::OutputStream& stream, juce::StringRef name, const char* bytes, size_t length)
{
    return writeAttributeBytes (stream, name, bytes, length);
}

bool VXmlAttribute::VwriteEscaped (juce::OutputStream& stream, juce::StringRef name, const juce::String& text)
{
    // Most texts hold nothing to escape: they go as they are, without the copies the
    // replacements make.
    if (! attributeNeedsEscaping (text.toRawUTF8()))
        return Vwrite (stream, name, text);
    return Vwrite (stream, name, VUtility::VescapeXMLString (text));
}

bool VXmlAttribute::VwriteInt (juce::OutputStream& stream, juce::StringRef name, int64_t value)
{
    return writeNumberAttribute (stream, name, value);
}

bool VXmlAttribute::VwriteUInt (juce::OutputStream& stream, juce::StringRef name, uint64_t value)
{
    return writeNumberAttribute (stream, name, value);
}

bool VXmlAttribute::VwriteTrueFalse (juce::OutputStream& stream, juce::StringRef name, bool flag)
{
    return flag ? writeAttributeBytes (stream, name, "TRUE", 4) : writeAttributeBytes (stream, name, "FALSE", 5);
}

bool VXmlAttribute::VwriteOneZero (juce::OutputStream& stream, juce::StringRef name, bool flag)
{
    return writeAttributeBytes (stream, name, flag ? "1" : "0", 1);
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
    const auto* text = VUtility::VfindAttribute (element, name);
    return text != nullptr ? VparseUInt64 (*text) : 0;
}

int32_t VXmlAttribute::VreadCoordinate (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue)
{
    return juce::jlimit (-maxCoordinate, maxCoordinate, VreadInt (element, name, defaultValue));
}

juce::String VXmlAttribute::VreadOwnText (const juce::XmlElement& element, juce::StringRef name, const juce::String& shared)
{
    const auto* text = VUtility::VfindAttribute (element, name);
    if (text == nullptr || text->isEmpty())
        return {};
    if (*text == shared)
        return shared;
    return juce::String (text->getCharPointer(), text->getCharPointer().findTerminatingNull());
}

int32_t VXmlAttribute::VreadInt (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue)
{
    const auto* text = VUtility::VfindAttribute (element, name);
    return text != nullptr ? (int32_t) (uint32_t) VparseUInt64 (*text) : defaultValue;
}
