/*
 * Reads numbers and bytes out of typed value texts and checks integers against a range. The
 * integer readings all go through one saturating 64-bit parse and differ only in how they narrow
 * its result. The readings never report an error, so a caller that must reject bad text uses the
 * range check, which writes its reason into a message.
 */
#include "model/definitions/VProtocolValueText.h"

#include "core/VNumberText.h"
#include "core/VTextUtil.h"
#include "model/params/VParamXml.h"

#include <limits>

namespace VProtocolValueText
{
const char* const nonDecimalMessage = "Value contain non-decimal characters.";
const char* const nonDoubleMessage = "Value contain non-double value characters.";
const char* const emptyStringMessage = "Value cannot be empty string.";

int64_t VparseInt64 (const juce::String& text)
{
    return VUtility::VparseDecimalInteger (text, VUtility::VDecimalOverflow::saturate);
}

int32_t VparseInt32 (const juce::String& text)
{
    // Narrowing by comparison keeps the sign and size plausible: "3000000000" gives 2147483647,
    // where a plain cast would give a negative number.
    const auto value = VparseInt64 (text);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t) value;
}

uint32_t VparseUInt32 (const juce::String& text)
{
    // Both "4294967295" and "-1" give 0xFFFFFFFF.
    return (uint32_t) (uint64_t) VparseInt64 (text);
}

double VparseDouble (const juce::String& text)
{
    return VParamXml::VparseDouble (text);
}

juce::MemoryBlock VparseHexTokens (const juce::String& text)
{
    juce::MemoryBlock bytes;
    // Without this exit, a text of blanks would give a zero byte for each blank and one more at
    // the end.
    if (text.trim().isEmpty())
        return bytes;

    unsigned int current = 0;
    auto flush = [&bytes, &current]
    {
        const auto byte = (uint8_t) (current & 0xFFu);
        bytes.append (&byte, 1);
        current = 0;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            // Each separator ends a token, even an empty one: "A  B" with two blanks gives 0A 00
            // 0B.
            flush();
            continue;
        }
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        // Older digits move up and are cut off by the mask in `flush`, so "1FF" gives FF.
        if (digit >= 0)
            current = (current << 4) | (unsigned int) digit;
    }
    // The last token has no separator after it.
    flush();
    return bytes;
}

bool VcheckIntegerRange (const juce::String& text, int64_t minimum, int64_t maximum,
                         const char* minText, const char* maxText, juce::String& message)
{
    // Must come before parsing, which would ignore trailing characters and accept them. `message`
    // is written only on refusal.
    if (! VUtility::VisDecimalIntegerText (text))
    {
        message = nonDecimalMessage;
        return false;
    }
    const auto value = VparseInt64 (text);
    if (value < minimum)
    {
        message = juce::String ("Value cannot be less than ") + minText + ".";
        return false;
    }
    if (value > maximum)
    {
        message = juce::String ("Value cannot be greater than ") + maxText + ".";
        return false;
    }
    return true;
}
} // namespace VProtocolValueText
