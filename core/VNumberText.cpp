#include "core/VNumberText.h"

#include <limits>

namespace VUtility
{
int64_t VparseDecimalInteger (const juce::String& text, VDecimalOverflow overflow)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr auto positiveLimit = (uint64_t) std::numeric_limits<int64_t>::max();
    const uint64_t limit = negative ? positiveLimit + 1u : positiveLimit;
    const bool saturating = (overflow == VDecimalOverflow::saturate);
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
    if (saturated)
        magnitude = limit;

    return (int64_t) (negative ? (uint64_t) 0 - magnitude : magnitude);
}
} // namespace VUtility
