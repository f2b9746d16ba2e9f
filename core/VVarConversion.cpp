#include "core/VVarConversion.h"

#include "core/VAttributeLookupScope.h"

#include <charconv>
#include <cstdio>

namespace VUtility
{
static juce::String shortestDouble (double value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

bool VparseFlag (const juce::String& text)
{
    return text == "TRUE" || text == "1";
}

const juce::String* VfindAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    bool served = false;
    const auto* scoped = VAttributeLookupScope::Vfind (element, name, served);
    if (served)
        return scoped;

    // The toolkit answers a missing attribute with a reference to one shared empty
    // text, and a present one with a reference to its own value: the address tells
    // them apart. Should the first probe not show that shared text, every look-up asks
    // hasAttribute instead.
    static const juce::String* const missing = []
    {
        const juce::XmlElement first ("A"), second ("B");
        const auto* a = &first.getStringAttribute ("X");
        const auto* b = &second.getStringAttribute ("Y");
        return a == b && a->isEmpty() ? a : nullptr;
    }();
    const auto& text = element.getStringAttribute (name);
    if (missing != nullptr)
        return &text != missing ? &text : nullptr;
    return ! text.isEmpty() || element.hasAttribute (name) ? &text : nullptr;
}

bool VhasTagName (const juce::XmlElement& element, const char* name)
{
    const auto* tag = element.getTagName().toRawUTF8();
    auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
    for (size_t i = 0;; ++i)
    {
        if ((unsigned char) tag[i] >= 0x80)
            return element.hasTagName (name);
        // Up to here both are ASCII and agree, character for character: an ASCII
        // character that differs decides, whatever follows.
        if (upper (tag[i]) != upper (name[i]))
            return false;
        if (tag[i] == 0)
            return true;
    }
}

bool VreadFlagAttribute (const juce::XmlElement& element, juce::StringRef name, bool absent)
{
    const auto* text = VfindAttribute (element, name);
    return text != nullptr ? VparseFlag (*text) : absent;
}

juce::String VconvertVarToString (int dataType, const juce::var& value, VBooleanForm form)
{
    switch (dataType)
    {
        case 0:
            return juce::String ((juce::int64) value);
        case 1:
        {
            const bool on = value.isString() ? VparseFlag (value.toString()) : (bool) value;
            if (form == VBooleanForm::digit)
                return on ? "1" : "0";
            return on ? "TRUE" : "FALSE";
        }
        case 2:
        {
            const double d = (double) value;
            if (form == VBooleanForm::digit)
            {
                char buffer[64];
                std::snprintf (buffer, sizeof (buffer), "%.6g", d);
                return buffer;
            }
            return shortestDouble (d);
        }
        case 3:
            return value.toString();
        case 4:
        {
            if (auto* block = value.getBinaryData())
                return juce::String::toHexString (block->getData(), (int) block->getSize(), 0);
            return {};
        }
        default:
            return value.toString();
    }
}

juce::MemoryBlock VgetBytesFromHexText (const juce::String& text)
{
    juce::MemoryBlock block;
    int high = -1;
    for (auto c : text)
    {
        if (c == ' ' && high < 0)
            continue;
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        if (digit < 0)
            break;
        if (high < 0)
        {
            high = digit;
        }
        else
        {
            const auto byte = (uint8_t) ((high << 4) | digit);
            block.append (&byte, 1);
            high = -1;
        }
    }
    return block;
}

/** The digits after an optional sign, read from the bytes; the same stop as below. */
static juce::int64 parseAsciiInteger (const char* p)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    juce::int64 v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (v > (std::numeric_limits<juce::int64>::max() - 9) / 10)
            break;
        v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

/** Like C's atoll: leading blanks, an optional sign, then digits; 0 when none. */
static juce::int64 parseInteger (const juce::String& text)
{
    // A preset holds hundreds of thousands of these, written as plain digits: a text
    // that opens with a digit or a sign has no blanks to trim, and its digits are its
    // first bytes, so it is read from them. Any other text is trimmed and read by its
    // characters.
    const auto* raw = text.toRawUTF8();
    if ((*raw >= '0' && *raw <= '9') || *raw == '-' || *raw == '+')
        return parseAsciiInteger (raw);

    auto t = text.trimStart();
    bool negative = false;
    int i = 0;
    if (t[0] == '-' || t[0] == '+')
    {
        negative = t[0] == '-';
        ++i;
    }
    juce::int64 v = 0;
    for (; i < t.length() && t[i] >= '0' && t[i] <= '9'; ++i)
    {
        if (v > (std::numeric_limits<juce::int64>::max() - 9) / 10)
            break; // saturate instead of overflowing on absurdly long digit runs
        v = v * 10 + (t[i] - '0');
    }
    return negative ? -v : v;
}

void VconvertStringToVar (juce::var& value, int dataType, const juce::String& text)
{
    switch (dataType)
    {
        case 0:
        {
            const auto v = parseInteger (text);
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                value = (int) v;
            else
                value = v;
            break;
        }
        case 1: value = VparseFlag (text); break;
        case 2: value = text.trim().getDoubleValue(); break;
        case 3: value = text; break;
        case 4: value = VgetBytesFromHexText (text.trim()); break;
        default: break;
    }
}

juce::var VconvertStringToVar (int dataType, const juce::String& text)
{
    juce::var value;
    VconvertStringToVar (value, dataType, text);
    return value;
}
} // namespace VUtility
