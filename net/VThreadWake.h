#pragma once

#include "net/VWakeEvent.h"

#include <juce_core/juce_core.h>

/**
    What wakes a network thread that sleeps on its socket: an event descriptor that its
    owner signals (a stop, an inactivation, a stream replaced under it) and that the
    thread's own exit request signals too, since every stop of a JUCE thread
    (`stopThread`, `signalThreadShouldExit`) sends one.

    The sleeping thread puts `VgetHandle` beside its socket in one wait, and takes a
    signal back with `Vconsume` before it looks at its flags again: whoever signals has
    set its flag first, so no request is lost between the look and the wait.

    Owned by the thread object it serves, which must be stopped before this goes. Safe
    from any thread. When the system gives no descriptor (`VgetHandle` is -1) the
    owner's waits must look at their flags in short steps instead.
*/
class VThreadWake : private juce::Thread::Listener
{
public:
    explicit VThreadWake (juce::Thread& thread);
    ~VThreadWake() override;

    /** Wakes the thread's next or current wait. */
    void Vsignal() noexcept             { event.Vwake(); }
    /** Takes every signal given so far back (the waiting thread, before its flags). */
    void Vconsume() noexcept            { event.Vdrain(); }
    /** Readable while a signal is pending; -1 when the system gave none. */
    int VgetHandle() const noexcept     { return event.VgetHandle(); }

    VThreadWake (const VThreadWake&) = delete;
    VThreadWake& operator= (const VThreadWake&) = delete;

private:
    void exitSignalSent() override      { Vsignal(); }

    juce::Thread& thread;
    VWakeEvent event;
};
