#pragma once

#include <atomic>

/**
    An event descriptor that wakes a thread asleep in `poll`: `Vwake` makes it readable,
    `Vdrain` takes every wake given so far back. The waiting thread puts `VgetHandle`
    beside its sockets in one wait.

    The descriptor is the object's for its whole life: the constructor opens it and
    the destructor alone closes it, so a wake or a drain from any thread, racing
    whatever the owner does, only ever touches the descriptor this object opened,
    never one that reused its number. An owner that starts and stops its thread more
    than once marks a stop with `Vclose` (the wakes given until then are taken back and
    later ones do nothing) and the next start with `Vopen` (wakes given in between are
    taken back too, so that no old wake ends the new thread's first wait). `Vwake` and
    `Vdrain` are safe from any thread; `Vopen` and `Vclose` belong to the owner, with
    no thread of its own waiting. When the system gives no descriptor `VgetHandle` is
    -1 (until a `Vopen` gets one) and the owner's waits must look at their flags in
    steps.
*/
class VWakeEvent
{
public:
    VWakeEvent() noexcept;
    ~VWakeEvent();

    void Vwake() const noexcept;
    void Vdrain() const noexcept;
    /** Readable while a wake is pending; -1 when the system gave none. */
    int VgetHandle() const noexcept     { return handle.load(); }

    void Vopen() noexcept;
    void Vclose() noexcept;

    VWakeEvent (const VWakeEvent&) = delete;
    VWakeEvent& operator= (const VWakeEvent&) = delete;

private:
    /** Set once (by the first open the system answers) and closed only by the destructor. */
    std::atomic<int> handle { -1 };
    std::atomic<bool> open { false };
};
