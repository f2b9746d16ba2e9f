#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    The attribute form shared by every model object, device identity and parameter
    identifier: a blank, the upper-case name, "=", and the value in double quotes,
    written in one stream write. Readers never fail: a missing or malformed value
    gives the documented default.
*/
class VXmlAttribute
{
public:
    //==============================================================================
    // Writing (false when the stream refuses the write)

    /** Writes the value as it stands: for numbers, addresses and fixed texts. */
    static bool Vwrite (juce::OutputStream& stream, juce::StringRef name, const juce::String& value);

    /** Writes `length` bytes as they stand: for a value assembled in a buffer. */
    static bool VwriteBytes (juce::OutputStream& stream, juce::StringRef name, const char* bytes, size_t length);

    /** Writes a text that came from a user, a device or a file, XML-escaped. */
    static bool VwriteEscaped (juce::OutputStream& stream, juce::StringRef name, const juce::String& text);

    static bool VwriteInt (juce::OutputStream& stream, juce::StringRef name, int64_t value);
    static bool VwriteUInt (juce::OutputStream& stream, juce::StringRef name, uint64_t value);

    /** "TRUE" or "FALSE". */
    static bool VwriteTrueFalse (juce::OutputStream& stream, juce::StringRef name, bool flag);

    /** "1" or "0". */
    static bool VwriteOneZero (juce::OutputStream& stream, juce::StringRef name, bool flag);

    //==============================================================================
    // Reading

    /** The attribute read as a flag (`VUtility::VparseFlag`: "TRUE" or "1"); false
        when absent. */
    static bool VreadFlag (const juce::XmlElement& element, juce::StringRef name);

    /** Decimal text as an unsigned 64-bit value: leading white space and a sign are
        accepted, the digits up to the first other character are read with
        wrap-around; no digits give 0. */
    static uint64_t VparseUInt64 (const juce::String& text);

    /** The attribute as a 32-bit integer with wrap-around (no overflow on huge
        texts); the default when the attribute is absent, 0 when it holds no digits. */
    static int32_t VreadInt (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue = 0);

    /** The attribute's text (empty when absent) in storage of its own, or `shared`
        when the text equals it: an object that keeps the text then holds no part of
        the parsed document, whose freed memory would otherwise stay pinned by it. */
    static juce::String VreadOwnText (const juce::XmlElement& element, juce::StringRef name,
                                      const juce::String& shared = {});

    /** Largest distance a position or size read from a file may have from 0: far
        beyond any drawing, yet small enough that views may add and subtract a few of
        them without overflowing. */
    static constexpr int32_t maxCoordinate = 1 << 24;

    /** A position or size attribute (`VreadInt`) held within +/- `maxCoordinate`. */
    static int32_t VreadCoordinate (const juce::XmlElement& element, juce::StringRef name, int32_t defaultValue = 0);

    /** The attribute as an unsigned 64-bit value (0 when absent). */
    static uint64_t VreadUInt64 (const juce::XmlElement& element, juce::StringRef name);
};
