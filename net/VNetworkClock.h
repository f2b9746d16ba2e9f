#pragma once

#include <juce_core/juce_core.h>

/**
    The time source of the network layer: a millisecond counter and a pause.

    Periodic messages, busy pauses and similar waits read this clock instead of the
    system clock, so tests can hand in a clock they move by hand and need not sleep
    for the real seconds. Both operations may be called from any thread.
*/
class VNetworkClock
{
public:
    virtual ~VNetworkClock() = default;

    /** A monotonic millisecond count. */
    virtual juce::int64 VgetMilliseconds() = 0;

    /** Pauses the calling thread for the given milliseconds (not interruptible). */
    virtual void Vsleep (int milliseconds) = 0;

    /** The clock of the running system. */
    static VNetworkClock& VgetSystemClock();
};
