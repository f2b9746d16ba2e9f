/*
 * Turns a count of failures in a row into the next try's due time.
 */
#include "net/VBackOff.h"

int64_t VBackOff::Steps::VwaitAfter (int failures) const noexcept
{
    const auto longest = std::max ((int64_t) 0, longestMs);
    auto wait = std::max ((int64_t) 0, firstMs);
    // With the default steps, four failures reach 80000 here, cut to 60000 below.
    for (int step = 1; step < failures && wait < longest; ++step)
        wait *= 2;
    return std::min (wait, longest);
}

void VBackOff::Vfail (int64_t now, const Steps& steps) noexcept
{
    failures = std::min (failures + 1, maximumFailures);
    dueAt = now + steps.VwaitAfter (failures);
}
