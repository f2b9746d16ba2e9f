#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

/**
    Stopping many threads together: every thread is asked to end first, then all are
    waited for at once under one overall bound, so a stop costs about as long as the
    slowest thread takes and never the sum of their times, and a thread that does not
    end holds the others up no longer than the bound.

    A thread still running at the bound is never ended by force nor deleted (it may
    hold a lock or be inside a call that would then never return): the caller leaves
    it to the process's end, after taking from it whatever could call back into
    objects that go, and logs it.

    Safe from any thread except the threads being stopped.
*/
namespace VThreadStops
{
    /** Asks the thread to end: its exit flag (which also wakes a network thread asleep
        on its socket, see net/VThreadWake.h) and its wait event. Does not wait. */
    void VaskToEnd (juce::Thread& thread);

    /** What hears of each thread found ended, with the milliseconds since the wait
        began; it may delete the thread. */
    using EndedHandler = std::function<void (juce::Thread&, juce::int64)>;

    /** Waits until every thread has ended or `boundMs` has passed on `clock` since the
        call, whichever comes first; nothing is asked here. `onEnded` (when given) hears
        of each thread as it is found ended; `giveUp` (when given) ends the wait early,
        as the bound does. Returns the threads still running, in the order given. */
    std::vector<juce::Thread*> VwaitForAll (const std::vector<juce::Thread*>& threads, int boundMs,
                                            VNetworkClock& clock = VNetworkClock::VgetSystemClock(),
                                            const EndedHandler& onEnded = {},
                                            const std::function<bool()>& giveUp = {});

    /** Logs each thread as one that did not end within `boundMs` and is left running:
        `where` + ": **** Thread did not stop within " + bound + "ms, left running : "
        + the thread's name. */
    void VlogLeftRunning (const std::vector<juce::Thread*>& threads, const juce::String& where, int boundMs);

    /** `VaskToEnd` for every thread, then `VwaitForAll`, its times counted from
        before the first request. */
    std::vector<juce::Thread*> VstopAll (const std::vector<juce::Thread*>& threads, int boundMs,
                                         VNetworkClock& clock = VNetworkClock::VgetSystemClock(),
                                         const EndedHandler& onEnded = {},
                                         const std::function<bool()>& giveUp = {});
}
