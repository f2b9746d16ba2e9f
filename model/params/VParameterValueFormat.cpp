/*
 * Converts between raw integers, control positions, displayed doubles and text. The range mappings
 * compute in 128 bits and saturate to 64, decimals go through one power-of-ten lookup, and
 * rounding guards its cast back to an integer.
 */
#include "model/params/VParameterValueFormat.h"

#include <cmath>
#include <limits>

namespace VParameterValueFormat
{
static int64_t saturate (__int128 value)
{
    if (value > (__int128)std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (value < (__int128)std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return (int64_t)value;
}

int64_t VmapToControl (int64_t rawValue, int64_t dspMin, int64_t dspMax, int64_t low, int64_t high)
{
    if (dspMax == dspMin)
        return low;
    // Multiplying before dividing keeps precision: raw 1 of 0..3 on 0..100 gives 33. Mapping 33
    // back gives 99 / 100, so 0; a round trip can lose a step. Values outside the range
    // extrapolate.
    return saturate ((__int128)low + ((__int128)rawValue - dspMin) * ((__int128)high - low) / ((__int128)dspMax - dspMin));
}

int64_t VmapToRaw (int64_t controlValue, int64_t dspMin, int64_t dspMax, int64_t low, int64_t high)
{
    if (high == low)
        return dspMin;
    return saturate ((__int128)dspMin + ((__int128)controlValue - low) * ((__int128)dspMax - dspMin) / ((__int128)high - low));
}

int64_t VgetScale (int decimals)
{
    switch (decimals)
    {
        case 1:
            return 10;
        case 2:
            return 100;
        case 3:
            return 1000;
        case 4:
            return 10000;
        default:
            return 1;
    }
}

int64_t VroundHalfUp (double value)
{
    const auto rounded = std::floor (value + 0.5);
    // NaN fails both comparisons below and would reach the cast, where the result is undefined.
    if (std::isnan (rounded))
        return 0;
    // The bound is 2^63, because the largest int64_t has no exact double.
    if (rounded >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (rounded <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return (int64_t)rounded;
}

int64_t VscaleAndRound (double displayed, int decimals)
{
    return VroundHalfUp (displayed * (double)VgetScale (decimals));
}

double VunscaleValue (int64_t rawValue, int decimals)
{
    return (double)rawValue / (double)VgetScale (decimals);
}

juce::String VgetDecimalText (int64_t rawValue, int decimals)
{
    if (decimals < 1 || decimals > 3)
        return juce::String ((juce::int64)rawValue);
    // Integer arithmetic gives exactly the digits of printf's "%.Nf" of v / 10^N.
    const auto scale = (uint64_t)VgetScale (decimals);
    // Unsigned negation also covers the smallest int64_t, whose magnitude has no signed form.
    const auto magnitude = rawValue < 0 ? (uint64_t)0 - (uint64_t)rawValue : (uint64_t)rawValue;
    auto fraction = juce::String ((juce::uint64) (magnitude % scale)).paddedLeft ('0', decimals);
    // The sign is written apart because -5 with two decimals has whole part 0 and must give
    // "-0.05".
    juce::String text (rawValue < 0 ? "-" : "");
    text << juce::String ((juce::uint64) (magnitude / scale)) << "." << fraction;
    return text;
}

int32_t VtoInt32 (int64_t value)
{
    return (int32_t)juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value);
}
} // namespace VParameterValueFormat

int VsnapToStep (int value, int maximum, int minimum, int step)
{
    // With minimum -10, step 4 and value 5, the remainder 15 % 4 = 3 comes off, giving 2.
    // Excluding the ends keeps a maximum that lies off the grid reachable.
    if (minimum < value && value < maximum && step >= 1 && step < std::numeric_limits<int>::max())
        return (int)((int64_t)value - (((int64_t)value - minimum) % step));
    return value;
}
