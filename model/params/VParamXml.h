#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    Small pieces shared by the XML forms of parameter identifiers, their attribute
    lists and module references: number texts that survive a round trip, and
    tolerant readers that never fail.
*/
namespace VParamXml
{
/** The shortest decimal text that reads back as exactly the same double (C locale). */
juce::String VgetShortestDoubleText (double value);
/** The shortest decimal text that reads back as exactly the same float (C locale). */
juce::String VgetShortestFloatText (float value);

/** Reads a floating-point number in the C locale ("inf" and "nan" as such). A number
    too small for a double ("1e-400") reads as 0 and is accepted; one too large
    ("1e400") is refused like an empty or unreadable text: false with 0. */
bool VtryParseDouble (const juce::String& text, double& value);

/** The number as `VtryParseDouble` reads it; 0 when it is refused. */
double VparseDouble (const juce::String& text);

/** Reads an optional sign and decimal digits after leading blanks, ignoring what
    follows, into 64 bits with wrap-around, so that the unsigned decimal text of any
    64-bit pattern reads back as the same bits. 0 when there are no digits. */
int64_t VparseInt64 (const juce::String& text);

/** The attribute as `VparseInt64` reads it; `fallback` when it is absent. */
int64_t VgetInt64Attribute (const juce::XmlElement& element, const char* name, int64_t fallback = 0);

/** A flag attribute: "TRUE" or "1" is set, anything else (or absence) is not. */
bool VgetFlagAttribute (const juce::XmlElement& element, const char* name);

/** A flag attribute that is on when absent; when present, read as every flag is. */
bool VgetFlagAttributeDefaultOn (const juce::XmlElement& element, const char* name);
} // namespace VParamXml
