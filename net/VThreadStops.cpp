#include "net/VThreadStops.h"

#include "core/VLog.h"

void VThreadStops::VaskToEnd (juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    thread.notify();
}

namespace
{
std::vector<juce::Thread*> waitForAllFrom (juce::int64 start, const std::vector<juce::Thread*>& threads, int boundMs,
                                           VNetworkClock& clock, const VThreadStops::EndedHandler& onEnded,
                                           const std::function<bool()>& giveUp)
{
    // A short look at every thread still running, then a short pause: the pause is not
    // on the clock, whose time a test may move by hand.
    constexpr int lookPauseMs = 1;
    std::vector<juce::Thread*> running;
    for (auto* thread : threads)
        if (thread != nullptr)
            running.push_back (thread);

    for (;;)
    {
        // The bound is read before the look: a thread that ended by the bound counts as ended.
        const bool boundPassed = clock.VgetMilliseconds() - start >= (juce::int64) boundMs;
        for (auto it = running.begin(); it != running.end();)
        {
            if ((*it)->isThreadRunning())
            {
                ++it;
                continue;
            }
            auto* ended = *it;
            it = running.erase (it);
            if (onEnded)
                onEnded (*ended, clock.VgetMilliseconds() - start);
        }
        if (running.empty() || boundPassed || (giveUp && giveUp()))
            return running;
        juce::Thread::sleep (lookPauseMs);
    }
}
} // namespace

std::vector<juce::Thread*> VThreadStops::VwaitForAll (const std::vector<juce::Thread*>& threads, int boundMs,
                                                      VNetworkClock& clock, const EndedHandler& onEnded,
                                                      const std::function<bool()>& giveUp)
{
    return waitForAllFrom (clock.VgetMilliseconds(), threads, boundMs, clock, onEnded, giveUp);
}

std::vector<juce::Thread*> VThreadStops::VstopAll (const std::vector<juce::Thread*>& threads, int boundMs,
                                                   VNetworkClock& clock, const EndedHandler& onEnded,
                                                   const std::function<bool()>& giveUp)
{
    // Times run from before the first request to end, as a thread may take its time
    // from then on.
    const auto start = clock.VgetMilliseconds();
    for (auto* thread : threads)
        if (thread != nullptr)
            VaskToEnd (*thread);
    return waitForAllFrom (start, threads, boundMs, clock, onEnded, giveUp);
}

void VThreadStops::VlogLeftRunning (const std::vector<juce::Thread*>& threads, const juce::String& where, int boundMs)
{
    for (auto* thread : threads)
        if (thread != nullptr)
            VUtility::VlogMessageString (1, where + ": **** Thread did not stop within " + juce::String (boundMs)
                                                + "ms, left running : " + thread->getThreadName());
}
