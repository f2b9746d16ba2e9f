#pragma once

#include <juce_core/juce_core.h>

/**
    The reading rules shared by every definition loader.

    Element tags compare without regard to case, attribute names and values exactly.
    A flag is true only for the exact value "TRUE". Numbers read like the C library's
    atoi (leading blanks and a sign allowed, reading stops at the first other
    character, 0 when there are no digits). Boot IDs are read as hexadecimal digits
    with every other character skipped. Lists split at blanks, tabs, carriage returns
    and line feeds.
*/
namespace VDefinitionXml
{
    /** True when the element's tag is `tag`, compared without regard to case. */
    bool VhasTag (const juce::XmlElement& element, juce::StringRef tag);

    /** The decimal value of a text read like atoi; the low 32 bits of larger values. */
    int VparseDecimal (const juce::String& text);

    /** The hexadecimal digits of a text with other characters skipped; low 16 bits. */
    juce::uint16 VparseHexBootID (const juce::String& text);

    /** The attribute read like atoi, or `defaultValue` when the attribute is absent. */
    int VreadInt (const juce::XmlElement& element, juce::StringRef name, int defaultValue = 0);

    /** The low 16 bits of the attribute's decimal value; `defaultValue` when absent. */
    juce::uint16 VreadUInt16 (const juce::XmlElement& element, juce::StringRef name, juce::uint16 defaultValue = 0);

    /** True exactly when the attribute's value is "TRUE". */
    bool VreadFlag (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute's text, or `defaultValue` when absent. */
    juce::String VreadText (const juce::XmlElement& element, juce::StringRef name, const juce::String& defaultValue = {});

    /** Splits at blanks, tabs, carriage returns and line feeds. Consecutive separators
        give empty tokens, so every token keeps its position. With `keepQuoted` a
        double-quoted part stays one token and loses its quotes. */
    juce::StringArray VsplitTokens (const juce::String& text, bool keepQuoted);

    /** Every token of the text read as a decimal integer (empty tokens left out). */
    juce::Array<int> VsplitIntegers (const juce::String& text);

    /** ` NAME="value"` with the value escaped, ready for a stream. */
    juce::String VformatAttribute (const juce::String& name, const juce::String& value);
}
