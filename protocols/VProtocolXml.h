#pragma once

#include <juce_core/juce_core.h>

/**
    The XML conventions of protocol descriptions: element names match without regard
    to case, attribute names exactly, a flag is set only by "TRUE", integers are
    decimal; writers put out one piece at a time and stop at the first failure.
*/
namespace VProtocolXml
{
    /** The attribute as a decimal integer (atoi-like, saturating); `fallback` when absent. */
    int VgetInt (const juce::XmlElement& element, const char* name, int fallback);
    /** Set only by exactly "TRUE". */
    bool VgetFlag (const juce::XmlElement& element, const char* name);
    /** Whether the element's tag is the name, ignoring case. */
    bool VhasTag (const juce::XmlElement& element, const char* name);

    /** " NAME=\"value\"" with the value as given. */
    bool VwriteAttribute (juce::OutputStream& stream, const char* name, const juce::String& value);
    bool VwriteInt (juce::OutputStream& stream, const char* name, int value);
    /** " NAME=\"TRUE\"" when set; nothing (and true) otherwise. */
    bool VwriteFlag (juce::OutputStream& stream, const char* name, bool flag);
    /** The value XML-escaped. */
    bool VwriteText (juce::OutputStream& stream, const char* name, const juce::String& value);

    /** Each byte as two lower-case hex digits followed by a blank ("0d 0a "). */
    juce::String VgetHexByteListText (const juce::MemoryBlock& bytes);
}
