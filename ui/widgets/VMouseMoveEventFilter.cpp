#include "ui/widgets/VMouseMoveEventFilter.h"

namespace
{
VMouseMoveEventFilter* filterInstance = nullptr;
} // namespace

VMouseMoveEventFilter* VMouseMoveEventFilter::VgetInstance()
{
    if (filterInstance == nullptr)
        filterInstance = new VMouseMoveEventFilter();
    return filterInstance;
}

VMouseMoveEventFilter::VMouseMoveEventFilter() = default;

VMouseMoveEventFilter::~VMouseMoveEventFilter()
{
    stopTimer();
    if (filterInstance == this)
        filterInstance = nullptr;
}

void VMouseMoveEventFilter::VpostMouseEvent (int kind, int a, int b, int c, int d)
{
    const juce::ScopedLock sl (lock);
    event = { kind, a, b, c, d };
    if (! pending)
    {
        // Only the first post of a burst starts the wait, so a steady stream is
        // still delivered every 40 ms.
        pending = true;
        firstPostMs = vnow();
        startTimer (deliveryDelayMs);
    }
}

void VMouseMoveEventFilter::VcancelPendingEvent()
{
    const juce::ScopedLock sl (lock);
    event = {};
    pending = false;
    stopTimer();
}

void VMouseMoveEventFilter::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (newClock);
}

juce::int64 VMouseMoveEventFilter::vnow() const
{
    return (clock != nullptr ? *clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds();
}

bool VMouseMoveEventFilter::VisEventPending() const
{
    const juce::ScopedLock sl (lock);
    return pending;
}

void VMouseMoveEventFilter::timerCallback()
{
    // JUCE's timer thread may fire a timer started while it was idle early (it counts
    // the time it had already waited against the new timer), which would split a burst
    // into several deliveries; the wait is made up to its full length first.
    int remainingMs = 0;
    {
        const juce::ScopedLock sl (lock);
        if (pending)
            remainingMs = (int) juce::jlimit ((juce::int64) 0, (juce::int64) deliveryDelayMs,
                                              deliveryDelayMs - (vnow() - firstPostMs));
    }
    if (remainingMs > 0)
    {
        startTimer (remainingMs);
        return;
    }

    VdeliverPendingEvent();
}

void VMouseMoveEventFilter::VdeliverPendingEvent()
{
    stopTimer();

    Event toDeliver;
    bool wasPending = false;
    {
        const juce::ScopedLock sl (lock);
        toDeliver = event;
        wasPending = pending;
        pending = false;
    }

    if (wasPending)
        listeners.VcallNewestFirst ([&toDeliver] (VMouseFilterEventListener& l)
                                    { l.VmouseFilterEventHandler (toDeliver.kind, toDeliver.a, toDeliver.b, toDeliver.c, toDeliver.d); });
}
