#pragma once

#include <juce_core/juce_core.h>

/**
    Values of the parameter data types (`VT`) as texts and back: 0 integer,
    1 boolean, 2 floating point, 3 text, 4 binary data as hexadecimal digits.
*/
namespace VUtility
{
    /** The one reading of a flag, in every file: exactly "TRUE" or "1" is true,
        anything else (including "true", " TRUE" and "") is false. Flags are written
        "TRUE"/"FALSE", or "1"/"0" where a format asks for digits. */
    bool VparseFlag (const juce::String& text);

    /** The attribute's text, or null when the element has none of that name, found in
        one walk of the attribute list (hasAttribute and then getStringAttribute walk it
        twice, and most look-ups of a load are for attributes that are there). */
    const juce::String* VfindAttribute (const juce::XmlElement& element, juce::StringRef name);

    /** True when the element's tag is the name in any case, as the element's own
        hasTagName answers; a tag of ASCII alone is compared without the toolkit's
        case folding of every character. `name` is ASCII. */
    bool VhasTagName (const juce::XmlElement& element, const char* name);

    /** A flag attribute read by `VparseFlag`; `absent` when the element lacks it. */
    bool VreadFlagAttribute (const juce::XmlElement& element, juce::StringRef name, bool absent = false);

    /** How a boolean is written: "TRUE"/"FALSE" in files, "1"/"0" in the control
        netlist. */
    enum class VBooleanForm { trueFalse, digit };

    /** The value as text by its type: integer in decimal, boolean by `form`, floating
        point ("%.6g" in the digit form that the netlist writer uses, else the shortest
        text that reads back exactly), the text, or the bytes as lower-case hex digits
        (empty without data). An unknown type gives the value's own text. */
    juce::String VconvertVarToString (int dataType, const juce::var& value, VBooleanForm form = VBooleanForm::trueFalse);

    /** Sets the value from the text by type: 0 integer (leading blanks and a sign
        allowed, 0 when not a number), 1 by `VparseFlag`, 2 floating point,
        3 the text, 4 bytes from pairs of hex digits; any other type leaves the value
        unchanged. */
    void VconvertStringToVar (juce::var& value, int dataType, const juce::String& text);
    /** The same, starting from a void value. */
    juce::var VconvertStringToVar (int dataType, const juce::String& text);

    /** Bytes from pairs of hex digits; blanks between pairs are skipped and the
        reading stops at the first character that is not a hex digit. */
    juce::MemoryBlock VgetBytesFromHexText (const juce::String& text);
}
