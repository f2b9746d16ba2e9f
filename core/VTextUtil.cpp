#include "core/VTextUtil.h"

namespace VUtility
{
juce::String VgetSpacedHexTextFromData (const uint8_t* data, int count)
{
    if (data == nullptr || count <= 0)
        return {};
    juce::String text;
    text.preallocateBytes ((size_t) count * 3);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << " ";
        text << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2);
    }
    return text;
}

static bool onlyMinusFirst (const juce::String& text)
{
    return text.lastIndexOfChar ('-') <= 0;
}

bool VisDecimalIntegerText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789-") && onlyMinusFirst (text);
}

bool VisDecimalNumberText (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-") || ! onlyMinusFirst (text))
        return false;
    return text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

bool VisHexByteListText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789AaBbCcDdEeFf ");
}
} // namespace VUtility
