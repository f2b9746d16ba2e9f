#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    Number and byte readings of the value texts that users type into protocol
    definitions, shared by parameter definitions and message fields. All readings are
    tolerant: they take what the text starts with and never fail.
*/
namespace VProtocolValueText
{
    /** Optional blanks, sign and decimal digits, rest ignored; saturates at the 64-bit
        limits; 0 without digits. */
    int64_t VparseInt64 (const juce::String& text);
    /** As `VparseInt64`, saturated at the signed 32-bit limits. */
    int32_t VparseInt32 (const juce::String& text);
    /** Read as 64 bits, low 32 bits kept, so that every unsigned 32-bit text reads back
        as its own bit pattern. */
    uint32_t VparseUInt32 (const juce::String& text);
    /** A double in the C locale; 0 for unreadable text. */
    double VparseDouble (const juce::String& text);

    /** One byte per token between blanks, tabs, CR and LF (an empty token gives 0):
        its hex digits in order, other characters skipped, low 8 bits kept. A text
        of blanks only gives an empty block. */
    juce::MemoryBlock VparseHexTokens (const juce::String& text);

    /** Checks a decimal integer text against a range. The messages name `minText` and
        `maxText` as given. */
    bool VcheckIntegerRange (const juce::String& text, int64_t minimum, int64_t maximum,
                             const char* minText, const char* maxText, juce::String& message);

    extern const char* const nonDecimalMessage;
    extern const char* const nonDoubleMessage;
    extern const char* const emptyStringMessage;
}
