#pragma once

#include <chrono>

/**
    The bound of every wall-clock wait of the test support for an event that comes
    (a datagram, a window's change, a peer's request). The bound only ends a wait for
    an event that never comes; on a busy machine, or with the test's threads sharing
    one core, events come late, so no wait gives up before `VwaitFloorMs`, whatever
    its caller asked. `PELORA_TEST_WAIT_FACTOR` (default 1) scales every bound alike,
    for a run on a slower machine.

    A wait that paces a retry (send again, then look for the answer a short while)
    is no wait for an event and keeps its own time: it does not use this bound.
*/
namespace VWaitBound
{
constexpr int VwaitFloorMs = 30000;

/** PELORA_TEST_WAIT_FACTOR, or 1 when it is unset or not a number above 0. */
double Vfactor();

/** max (givenMs, the floor) times the factor. */
int VboundMs (int givenMs);

inline std::chrono::milliseconds Vbound (std::chrono::milliseconds given)
{
    return std::chrono::milliseconds (VboundMs ((int) given.count()));
}
} // namespace VWaitBound
