#include "core/VUTF8.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
/** The length of the well-formed sequence at `p` (1 to 4), or 0 when it is not
    well-formed; then `bad` is the length of its ill-formed part (at least 1): the
    lead byte and the continuation bytes that still fitted before the fault. */
size_t measureSequence (const uint8_t* p, size_t available, size_t& bad)
{
    const uint8_t lead = p[0];
    bad = 1;
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // shorter forms are overlong
        else if (lead == 0xED)
            high = 0x9F; // U+D800 to U+DFFF are surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return 0; // continuation byte, C0, C1 or F5 to FF

    for (size_t i = 1; i < length; ++i)
    {
        if (i >= available)
            return 0; // cut short by the end of the data
        const uint8_t lo = i == 1 ? low : 0x80;
        const uint8_t hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi)
            return 0;
        bad = i + 1;
    }
    return length;
}
} // namespace

namespace VUtility
{
int64_t VfindInvalidUTF8 (const void* data, size_t size)
{
    if (data == nullptr)
        return -1;
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t position = 0;
    while (position < size)
    {
        // Runs of ASCII, most of any XML file, are stepped over eight bytes at a time.
        while (size - position >= 8)
        {
            uint64_t word;
            std::memcpy (&word, bytes + position, sizeof (word));
            if ((word & 0x8080808080808080ull) != 0)
                break;
            position += 8;
        }
        if (position >= size)
            break;
        size_t bad = 0;
        const auto length = measureSequence (bytes + position, size - position, bad);
        if (length == 0)
            return (int64_t) position;
        position += length;
    }
    return -1;
}

bool VisValidUTF8 (const void* data, size_t size)
{
    return VfindInvalidUTF8 (data, size) < 0;
}

bool VdecodeUTF8 (const void* data, size_t size, juce::String& text)
{
    text.clear();
    if (data == nullptr || size == 0)
        return true;
    if (size > (size_t) std::numeric_limits<int>::max() || ! VisValidUTF8 (data, size))
        return false;
    text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    return true;
}

juce::String VstringFromUTF8 (const void* data, size_t size)
{
    juce::String text;
    if (VdecodeUTF8 (data, size, text) || size > (size_t) std::numeric_limits<int>::max() / 4)
        return text;

    static constexpr char replacement[] = "\xEF\xBF\xBD"; // U+FFFD
    const auto* bytes = static_cast<const uint8_t*> (data);
    std::string repaired;
    repaired.reserve (size + 8);
    size_t position = 0;
    while (position < size)
    {
        size_t bad = 0;
        const auto length = measureSequence (bytes + position, size - position, bad);
        if (length == 0)
        {
            repaired += replacement;
            position += bad;
        }
        else
        {
            repaired.append (reinterpret_cast<const char*> (bytes + position), length);
            position += length;
        }
    }
    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}
} // namespace VUtility
