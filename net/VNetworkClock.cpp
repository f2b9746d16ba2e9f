#include "net/VNetworkClock.h"

#include <cerrno>
#include <climits>
#include <poll.h>

namespace
{
/** One `poll` of at most `timeoutMs` (-1: none), again after an interruption. */
int pollOnce (pollfd* descriptors, int count, int timeoutMs)
{
    for (;;)
    {
        const int result = ::poll (descriptors, (nfds_t) juce::jmax (0, count), timeoutMs);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

class VSystemNetworkClock final : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override
    {
        return (juce::int64) juce::Time::getMillisecondCounterHiRes();
    }

    void Vsleep (int milliseconds) override
    {
        if (milliseconds > 0)
            juce::Thread::sleep (milliseconds);
    }

    int VpollUntil (pollfd* descriptors, int count, juce::int64 deadline) override
    {
        // The count is the high-resolution counter cut down to whole milliseconds, so
        // a wait of the difference ends at or after the deadline: an interrupted one
        // waits for the rest, and none ends early only to wait again at once.
        for (;;)
        {
            int timeoutMs = -1;
            if (deadline != never)
                timeoutMs = (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, deadline - VgetMilliseconds());
            const int result = pollOnce (descriptors, count, timeoutMs);
            if (result != 0 || deadline == never || VgetMilliseconds() >= deadline)
                return result;
        }
    }
};
} // namespace

VNetworkClock& VNetworkClock::VgetSystemClock()
{
    static VSystemNetworkClock clock;
    return clock;
}

int VNetworkClock::VpollUntil (pollfd* descriptors, int count, juce::int64 deadline)
{
    // A clock moved by hand wakes no one: its time is looked at between short waits.
    constexpr int sliceMs = 5;
    for (;;)
    {
        if (deadline != never && VgetMilliseconds() >= deadline)
            return pollOnce (descriptors, count, 0);   // a descriptor ready by now still counts
        if (const int result = pollOnce (descriptors, count, sliceMs); result != 0)
            return result;
    }
}

std::shared_ptr<VNetworkClock> VNetworkClock::VgetSharedSystemClock()
{
    return std::shared_ptr<VNetworkClock> (&VgetSystemClock(), [] (VNetworkClock*) {});
}

bool VUtility::VsleepUnlessExitAsked (VNetworkClock& clock, int milliseconds)
{
    auto* thread = juce::Thread::getCurrentThread();
    const auto exitAsked = [thread] { return thread != nullptr && thread->threadShouldExit(); };
    if (exitAsked())
        return false;

    auto& system = VNetworkClock::VgetSystemClock();
    if (&clock != &system)
    {
        clock.Vsleep (milliseconds);
        return ! exitAsked();
    }
    if (thread == nullptr)
    {
        system.Vsleep (milliseconds);
        return true;
    }

    // A JUCE thread's exit request does not wake its waits by itself: this listener
    // makes it, so the pause is one wait, not a wake-up every few tens of milliseconds
    // on every worker that pauses. It is in place before the flag is looked at, so a
    // request between the look and the wait still ends the wait (the event keeps it).
    struct ExitWake : juce::Thread::Listener
    {
        explicit ExitWake (juce::Thread& t) : thread (t)   { thread.addListener (this); }
        ~ExitWake() override                                { thread.removeListener (this); }
        void exitSignalSent() override                      { thread.notify(); }
        juce::Thread& thread;
    } wake (*thread);

    const auto end = system.VgetMilliseconds() + milliseconds;
    for (auto left = (juce::int64) milliseconds; left > 0; left = end - system.VgetMilliseconds())
    {
        if (exitAsked())
            return false;
        thread->wait ((int) juce::jmin (left, (juce::int64) INT_MAX));
    }
    return ! exitAsked();
}
