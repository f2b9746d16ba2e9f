#pragma once

#include "net/VNetworkClock.h"
#include "ui/widgets/VListenerArray.h"

#include <juce_events/juce_events.h>

/** Receives the coalesced mouse-move events. */
class VMouseFilterEventListener
{
public:
    virtual ~VMouseFilterEventListener() = default;
    virtual void VmouseFilterEventHandler (int kind, int a, int b, int c, int d) = 0;
};

/**
    Coalesces mouse-move events that arrive faster than the model and the devices
    can follow (lasso rectangles, thumb drags): senders post each new event, and the
    filter delivers only the newest one, 40 ms after the first post of a burst, to
    its listeners (the most recently added first), which then do the expensive work.

    The filter does not interpret the kind; the posting code owns its meaning and
    the meaning of the four values.

    One instance for the whole run (`VgetInstance`), deleted by JUCE at shut-down.
    Posting and cancelling may happen on any thread (a lock guards the pending
    event); delivery happens on the message thread, outside the lock. Listeners are
    added and removed on the message thread.
*/
class VMouseMoveEventFilter : private juce::Timer,
                              private juce::DeletedAtShutdown
{
public:
    static constexpr int deliveryDelayMs = 40;

    /** The single filter, created on the first call. */
    static VMouseMoveEventFilter* VgetInstance();

    /** Replaces any pending event; the first post of a burst starts the 40 ms wait. */
    void VpostMouseEvent (int kind, int a, int b, int c, int d);

    /** Drops the pending event, if any, and stops the wait. */
    void VcancelPendingEvent();

    void VaddListener (VMouseFilterEventListener* listener)     { listeners.Vadd (listener); }
    void VremoveListener (VMouseFilterEventListener* listener)  { listeners.Vremove (listener); }

    /** True while an event waits for delivery. */
    bool VisEventPending() const;
    /** True while the delivery wait runs. */
    bool VisWaiting() const                                     { return isTimerRunning(); }

    /** Delivers the pending event now, as the end of the wait does. */
    void VdeliverPendingEvent();

    /** The clock the 40 ms wait is measured on (null: the system's). The timer only
        looks at it, so a test that moves its own clock decides when the wait ends. */
    void VsetClock (std::shared_ptr<VNetworkClock> newClock);

private:
    VMouseMoveEventFilter();
    ~VMouseMoveEventFilter() override;

    void timerCallback() override;

    struct Event
    {
        int kind = 0, a = 0, b = 0, c = 0, d = 0;
    };

    juce::CriticalSection lock;
    bool pending = false;
    Event event;
    juce::int64 firstPostMs = 0;    // when the pending burst began, on `clock`
    std::shared_ptr<VNetworkClock> clock;

    juce::int64 vnow() const;
    VListenerArray<VMouseFilterEventListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (VMouseMoveEventFilter)
};
