/*
 * Turns XML attribute text into numbers, strings and lists, and formats attributes back into text.
 * The 16-bit reader and the integer list both parse through `VparseDecimal`, so they share its
 * wrap-around. No function keeps state between calls.
 */
#include "model/definitions/VDefinitionXml.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"

namespace VDefinitionXml
{
bool VhasTag (const juce::XmlElement& element, juce::StringRef tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

int VparseDecimal (const juce::String& text)
{
    // Keeps the low 32 bits, so a parsed 4294967295 becomes -1.
    return (int) (juce::uint32) VUtility::VparseDecimalInteger (text);
}

juce::uint16 VparseHexBootID (const juce::String& text)
{
    juce::uint32 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        // Characters that are not hex digits are skipped: "0x1F" gives 0x001F, as does "1F".
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    // Only the last four digits count: "12345" gives 0x2345. Text without digits gives 0.
    return (juce::uint16) (value & 0xffffu);
}

int VreadInt (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    return VXmlAttribute::VreadInt (element, name, defaultValue);
}

juce::uint16 VreadUInt16 (const juce::XmlElement& element, juce::StringRef name, juce::uint16 defaultValue)
{
    const auto* text = VUtility::VfindAttribute (element, name);
    // The default covers a missing attribute only; larger values wrap, so 65537 reads as 1.
    return text != nullptr ? (juce::uint16) (VparseDecimal (*text) & 0xffff) : defaultValue;
}

bool VreadFlag (const juce::XmlElement& element, juce::StringRef name)
{
    return VXmlAttribute::VreadFlag (element, name);
}

juce::String VreadText (const juce::XmlElement& element, juce::StringRef name, const juce::String& defaultValue)
{
    const auto* text = VUtility::VfindAttribute (element, name);
    return text != nullptr ? *text : defaultValue;
}

juce::StringArray VsplitTokens (const juce::String& text, bool keepQuoted)
{
    juce::StringArray tokens;
    // Adjacent separators produce empty tokens, which stay in the result.
    tokens.addTokens (text, " \t\r\n", keepQuoted ? "\"" : "");
    if (keepQuoted)
        for (auto& token : tokens)
            if (token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"'))
                token = token.substring (1, token.length() - 1);
    return tokens;
}

juce::Array<int> VsplitIntegers (const juce::String& text)
{
    juce::Array<int> values;
    // Skipping empty tokens keeps "1  2" at two values.
    for (auto& token : VsplitTokens (text, false))
        if (token.isNotEmpty())
            values.add (VparseDecimal (token));
    return values;
}

juce::String VformatAttribute (const juce::String& name, const juce::String& value)
{
    // The leading space lets results be appended directly after a tag name; only the value is
    // escaped.
    return " " + name + "=\"" + VUtility::VescapeXMLString (value) + "\"";
}
} // namespace VDefinitionXml
