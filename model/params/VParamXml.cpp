#include "model/params/VParamXml.h"

#include "core/VNumberText.h"
#include "core/VVarConversion.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace VParamXml
{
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

double VparseDouble (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return 0.0;
    const auto utf8 = trimmed.toStdString();
    double value = 0.0;
    const auto* begin = utf8.data();
    if (*begin == '+')
        ++begin;
    const auto result = std::from_chars (begin, utf8.data() + utf8.size(), value);
    if (result.ec == std::errc())
        return value;
    if (result.ec == std::errc::result_out_of_range)
        return (utf8[0] == '-') ? -HUGE_VAL : HUGE_VAL;
    // "inf", "nan" and the like are handled by from_chars; anything else reads as 0.
    return 0.0;
}

int64_t VparseInt64 (const juce::String& text)
{
    return VUtility::VparseDecimalInteger (text);
}

int64_t VgetInt64Attribute (const juce::XmlElement& element, const char* name, int64_t fallback)
{
    if (! element.hasAttribute (name))
        return fallback;
    return VparseInt64 (element.getStringAttribute (name));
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
