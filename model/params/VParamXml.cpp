/*
 * Converts numbers to and from text for XML attributes without depending on the locale. Writing
 * uses the shortest digits that read back exactly, while reading tolerates surrounding blanks,
 * trailing text and absent attributes. The integer and flag readers pass their work to shared
 * utilities and add only the choice of a default.
 */
#include "model/params/VParamXml.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace VParamXml
{
// Kept generic so that a float is shortened as a float: 0.1f gives "0.1", whereas widening it to
// double first would give 0.10000000149011612.
template <typename Number>
static juce::String shortestText (Number value)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    if (result.ec != std::errc())
        return "0";
    // `to_chars` writes no terminating zero, so the length must come from the returned pointer.
    return juce::String (buffer, (size_t)(result.ptr - buffer));
}

juce::String VgetShortestDoubleText (double value)
{
    return shortestText (value);
}
juce::String VgetShortestFloatText (float value)
{
    return shortestText (value);
}

/** Whether a number text that does not fit a double is too small rather than too
    large: the decimal exponent of its first significant digit is negative. */
static bool isBelowRange (const char* p, const char* end)
{
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    // Counts the power of ten of the first nonzero digit: "0.001" steps to -1, -2 and then -3,
    // while "123" climbs from 0 to 2. A written exponent is added afterwards, so "1e-400" gives
    // -400.
    long long exponent = 0;
    bool significant = false, point = false;
    for (; p < end && ((*p >= '0' && *p <= '9') || *p == '.'); ++p)
    {
        if (*p == '.')
            point = true;
        else if (significant)
            exponent += point ? 0 : 1;
        else if (*p != '0')
        {
            significant = true;
            exponent = point ? exponent - 1 : 0;
        }
        else if (point)
            --exponent;
    }
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        long long written = 0;
        // The cap stops a very long exponent from overflowing; its sign still decides the result.
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            written = std::min (written * 10 + (*p - '0'), 1000000000LL);
        exponent += negative ? -written : written;
    }
    return exponent < 0;
}

bool VtryParseDouble (const juce::String& text, double& value)
{
    value = 0.0;
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const auto utf8 = trimmed.toStdString();
    const auto* begin = utf8.data();
    // `from_chars` accepts a minus sign but no plus, so a leading plus is stepped over here.
    if (*begin == '+')
        ++begin;
    const auto* end = utf8.data() + utf8.size();
    double parsed = 0.0;
    // Parsing stops at the first character that does not fit and the rest is ignored, so "12 dB"
    // reads as 12.
    const auto result = std::from_chars (begin, end, parsed);
    if (result.ec == std::errc())
    {
        value = parsed;
        return true;
    }
    // Too small for a double is 0; too large is refused, never turned into an
    // infinity that would be written back as "inf".
    return result.ec == std::errc::result_out_of_range && isBelowRange (begin, end);
}

double VparseDouble (const juce::String& text)
{
    // The result can be dropped because a refused text leaves 0 in `value`.
    double value = 0.0;
    VtryParseDouble (text, value);
    return value;
}

int64_t VparseInt64 (const juce::String& text)
{
    return VUtility::VparseDecimalInteger (text);
}

int64_t VgetInt64Attribute (const juce::XmlElement& element, const char* name, int64_t fallback)
{
    const auto* text = VUtility::VfindAttribute (element, name);
    // The fallback is for absence only: an attribute that is present but has no digits reads as 0.
    return text != nullptr ? VparseInt64 (*text) : fallback;
}

bool VgetFlagAttribute (const juce::XmlElement& element, const char* name)
{
    return VUtility::VreadFlagAttribute (element, name);
}

bool VgetFlagAttributeDefaultOn (const juce::XmlElement& element, const char* name)
{
    return VUtility::VreadFlagAttribute (element, name, true);
}
} // namespace VParamXml
