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
