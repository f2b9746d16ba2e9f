/*
 * Stretches a wait's limit to the shared floor, then scales it by an environment factor that is
 * read once per process.
 */
#include "support/VWaitBound.h"

#include <algorithm>
#include <cstdlib>

namespace VWaitBound
{
double Vfactor()
{
    static const double factor = [] {
        const char* text = std::getenv ("PELORA_TEST_WAIT_FACTOR");
        if (text == nullptr)
            return 1.0;
        char* end = nullptr;
        const double value = std::strtod (text, &end);
        return end != text && value > 0.0 && value <= 1000.0 ? value : 1.0;
    }();
    return factor;
}

int VboundMs (int givenMs)
{
    const double bound = std::max (givenMs, VwaitFloorMs) * Vfactor();
    // Capped before the cast: 3000000 ms at factor 1000 gives 3e9, beyond an int.
    return (int) std::min (bound, 2.0e9);
}
} // namespace VWaitBound
