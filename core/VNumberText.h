#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

namespace VUtility
{
    /** What a decimal reading does with a value beyond 64 bits. */
    enum class VDecimalOverflow
    {
        wrap,    ///< keeps the low 64 bits, as unsigned arithmetic does
        saturate ///< stops at the signed 64-bit limits
    };

    /** Reads a decimal integer as the C library's atoll does: leading blanks (space, tab,
        LF, VT, FF, CR), an optional sign, then digits; whatever follows is ignored and a
        text without digits reads as 0. The result is a two's-complement bit pattern, so
        with `wrap` both "-1" and "18446744073709551615" give all ones and callers that
        want fewer bits keep the low ones. */
    int64_t VparseDecimalInteger (const juce::String& text,
                                  VDecimalOverflow overflow = VDecimalOverflow::wrap);
}
