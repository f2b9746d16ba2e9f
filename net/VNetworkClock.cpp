#include "net/VNetworkClock.h"

namespace
{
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
};
} // namespace

VNetworkClock& VNetworkClock::VgetSystemClock()
{
    static VSystemNetworkClock clock;
    return clock;
}

std::shared_ptr<VNetworkClock> VNetworkClock::VgetSharedSystemClock()
{
    return std::shared_ptr<VNetworkClock> (&VgetSystemClock(), [] (VNetworkClock*) {});
}

bool VUtility::VsleepUnlessExitAsked (VNetworkClock& clock, int milliseconds)
{
    constexpr int sliceMs = 50;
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

    const auto end = system.VgetMilliseconds() + milliseconds;
    for (auto left = (juce::int64) milliseconds; left > 0; left = end - system.VgetMilliseconds())
    {
        if (exitAsked())
            return false;
        const int slice = (int) juce::jmin ((juce::int64) sliceMs, left);
        if (thread != nullptr)
            thread->wait (slice);
        else
            system.Vsleep (slice);
    }
    return ! exitAsked();
}
