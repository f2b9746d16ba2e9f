/*
 * Supplies the process-wide system clock: one shared object, created on first use, that reads
 * JUCE's current time.
 */
#include "control/logic/VCTLClock.h"

#include <juce_core/juce_core.h>

namespace
{
class VCTLSystemClock : public VCTLClock
{
public:
    int64_t VgetWallClockMilliseconds() override { return juce::Time::currentTimeMillis(); }
};
} // namespace

std::shared_ptr<VCTLClock> VCTLClock::VgetSystemClock()
{
    static const auto clock = std::make_shared<VCTLSystemClock>();
    return clock;
}
