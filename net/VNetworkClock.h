#pragma once

#include <juce_core/juce_core.h>

#include <memory>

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
    /** The same clock for holders that keep a shared pointer (it is never freed). */
    static std::shared_ptr<VNetworkClock> VgetSharedSystemClock();
};

namespace VUtility
{
/** Pauses the calling thread on the clock and ends early when the calling juce::Thread
    is asked to exit; false when it was asked (before, during or at the end of the
    pause), true when the whole pause ran. Threads that are no juce::Thread simply
    pause.

    On the system clock the pause runs in short slices on the thread's own event, so
    a shut-down asking the thread to exit (or a notify) ends it within a slice. A
    clock handed in by a test moves its own time: it gets the pause in one piece,
    with the exit request checked before and after. */
bool VsleepUnlessExitAsked (VNetworkClock& clock, int milliseconds);
} // namespace VUtility
