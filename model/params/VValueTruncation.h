#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace VParameterValueFormat
{
/** A double truncated toward zero into the 32-bit range (NaN gives 0). */
inline int32_t VtruncateToInt32 (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return (int32_t) value;
}
} // namespace VParameterValueFormat
