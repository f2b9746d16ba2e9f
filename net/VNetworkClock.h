#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>

struct pollfd;

/**
    The time source of the network layer: a millisecond counter and a pause.

    Periodic messages, busy pauses and similar waits read this clock instead of the
    system clock, so tests can hand in a clock they move by hand and need not sleep
    for the real seconds. A thread with nothing to do sleeps through `VpollUntil`: on
    its descriptors (its socket, its stop signal) until a time on this clock. Every
    operation may be called from any thread.
*/
class VNetworkClock
{
public:
    virtual ~VNetworkClock() = default;

    /** A monotonic millisecond count. */
    virtual juce::int64 VgetMilliseconds() = 0;

    /** Pauses the calling thread for the given milliseconds (not interruptible). */
    virtual void Vsleep (int milliseconds) = 0;

    /** No deadline: a wait that only its descriptors end. */
    static constexpr juce::int64 never = std::numeric_limits<juce::int64>::max();

    /** Waits until one of the descriptors is ready as `poll` says (its `revents` are
        set) or this clock reaches `deadline` (`never`: no time ends the wait). The
        descriptors ready (> 0), 0 once the deadline has come, -1 on an error of the
        wait. A descriptor of -1 is left out, as `poll` leaves it.

        The system clock sleeps in one wait until then. This default, for clocks
        that a test moves by hand, looks at the clock again every few milliseconds. */
    virtual int VpollUntil (pollfd* descriptors, int count, juce::int64 deadline);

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

    On the system clock the pause is one wait on the thread's own event, which the
    exit request (or a notify) signals, so a shut-down ends it at once. A
    clock handed in by a test moves its own time: it gets the pause in one piece,
    with the exit request checked before and after. */
bool VsleepUnlessExitAsked (VNetworkClock& clock, int milliseconds);
} // namespace VUtility
