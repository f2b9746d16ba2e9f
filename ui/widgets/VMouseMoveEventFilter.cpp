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

bool VMouseMoveEventFilter::VisEventPending() const
{
    const juce::ScopedLock sl (lock);
    return pending;
}

void VMouseMoveEventFilter::timerCallback()
{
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
