#include "core/VNumberText.h"

#include <limits>

namespace
{
/** The reading over characters `*p` gives: raw bytes or the toolkit's decoded UTF-8
    characters. With raw bytes, `wide` is set and the reading left unfinished as soon
    as it comes to a byte beyond ASCII, which the decoding reads in its own way (it
    reads a stray continuation byte as a digit, for one). */
template <typename Pointer>
int64_t readDecimalInteger (Pointer p, VUtility::VDecimalOverflow overflow, bool* wide)
{
    auto stopsAtWide = [&p, wide]
    {
        if (wide != nullptr && (unsigned char) *p >= 0x80)
            *wide = true;
        return wide != nullptr && *wide;
    };

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (stopsAtWide())
        return 0;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr auto positiveLimit = (uint64_t) std::numeric_limits<int64_t>::max();
    const uint64_t limit = negative ? positiveLimit + 1u : positiveLimit;
    const bool saturating = (overflow == VUtility::VDecimalOverflow::saturate);
    bool saturated = false;

    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (uint64_t) (*p - '0');
        if (saturating && ! saturated && magnitude > (limit - digit) / 10u)
            saturated = true;
        if (! saturated)
            magnitude = magnitude * 10u + digit; // wraps modulo 2^64 when not saturating
    }
    if (stopsAtWide())
        return 0;
    if (saturated)
        magnitude = limit;

    return (int64_t) (negative ? (uint64_t) 0 - magnitude : magnitude);
}
} // namespace

namespace VUtility
{
int64_t VparseDecimalInteger (const juce::String& text, VDecimalOverflow overflow)
{
    // Numbers of a file are ASCII: their bytes are read as they are, without decoding
    // each character; a text that holds more is read by its characters.
    const auto* bytes = text.toRawUTF8();
    // Most numbers of a file are a few digits alone: up to 18 of them cannot overflow,
    // and nothing else in the text can change what they read as.
    uint64_t plain = 0;
    int digits = 0;
    for (; digits < 18 && bytes[digits] >= '0' && bytes[digits] <= '9'; ++digits)
        plain = plain * 10u + (uint64_t) (bytes[digits] - '0');
    if (digits > 0 && bytes[digits] == 0)
        return (int64_t) plain;

    bool wide = false;
    const auto value = readDecimalInteger (bytes, overflow, &wide);
    return wide ? readDecimalInteger (text.getCharPointer(), overflow, nullptr) : value;
}
} // namespace VUtility
