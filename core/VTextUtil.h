#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/** Conversions and checks of texts typed by users or read from files. */
namespace VUtility
{
    /** Every byte as two lower-case hex digits, separated by one blank; empty for no data. */
    juce::String VgetSpacedHexTextFromData (const uint8_t* data, int count);

    /** Non-empty, only "0123456789-", '-' only first. */
    bool VisDecimalIntegerText (const juce::String& text);
    /** Non-empty, only "0123456789.-", '-' only first, at most one '.'. */
    bool VisDecimalNumberText (const juce::String& text);
    /** Non-empty, only hex digits and blanks. */
    bool VisHexByteListText (const juce::String& text);
}
