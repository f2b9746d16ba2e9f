/*
 * Formats a number by a printf format from a user, but only after scanning the format itself.
 * findOnlyConversion walks the text and returns the letter of its single conversion, or 0 to
 * refuse it. The public functions pass the number to formatInto only after that check, with the
 * argument type the letter needs.
 */
#include "core/VUserNumberFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
/** Reads a run of digits; false when its value passes the limit. */
bool readBoundedNumber (const char*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so `value` never exceeds 10249 and cannot overflow, however
        // long the run is.
        if (value > VUtility::maxFormatWidth)
            return false;
        ++p;
    }
    return true;
}

/** The conversion character of the only conversion, or 0 when the format is refused. */
char findOnlyConversion (const char* format, VUtility::VNumberFormatKind kind)
{
    const char* const allowed = kind == VUtility::VNumberFormatKind::integer ? "diuxXo" : "fFeEgG";
    char conversion = 0;

    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%')
            continue;
        // Skips both signs, so in "%d%%" the second one does not count as another conversion.
        if (p[1] == '%')
        {
            ++p;
            continue;
        }
        if (conversion != 0)
            return 0;

        ++p;
        while (*p != 0 && std::strchr ("-+ #0", *p) != nullptr)
            ++p;
        if (! readBoundedNumber (p))
            return 0;
        if (*p == '.')
        {
            ++p;
            if (! readBoundedNumber (p))
                return 0;
        }
        // The zero test comes first because strchr also finds the terminator, and a format ending
        // in "%5" would pass.
        if (*p == 0 || std::strchr (allowed, *p) == nullptr)
            return 0;
        conversion = *p;
    }
    return conversion;
}

template <typename Number>
bool formatInto (const char* format, Number value, juce::String& text)
{
    // The length is asked first, so no width or literal text is ever cut.
    const int length = std::snprintf (nullptr, 0, format, value);
    if (length < 0)
        return false;
    // One byte more than the length, for the terminating zero that snprintf writes.
    std::string buffer ((size_t) length + 1, '\0');
    if (std::snprintf (buffer.data(), buffer.size(), format, value) != length)
        return false;
    text = juce::String::fromUTF8 (buffer.data(), length);
    return true;
}
} // namespace

namespace VUtility
{
bool VisSafeNumberFormat (const juce::String& format, VNumberFormatKind kind)
{
    return findOnlyConversion (format.toRawUTF8(), kind) != 0;
}

bool VformatIntegerByUserFormat (const juce::String& format, int value, juce::String& text)
{
    const char* raw = format.toRawUTF8();
    const char conversion = findOnlyConversion (raw, VNumberFormatKind::integer);
    if (conversion == 0)
        return false;
    if (conversion == 'd' || conversion == 'i')
        return formatInto (raw, value, text);
    // These letters take an unsigned argument: -1 by "%x" gives "ffffffff".
    return formatInto (raw, (unsigned int) value, text);
}

bool VformatDoubleByUserFormat (const juce::String& format, double value, juce::String& text)
{
    const char* raw = format.toRawUTF8();
    if (findOnlyConversion (raw, VNumberFormatKind::floatingPoint) == 0)
        return false;
    return formatInto (raw, value, text);
}
} // namespace VUtility
