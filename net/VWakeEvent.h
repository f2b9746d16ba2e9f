#pragma once

#include <atomic>

/**
    An event descriptor that wakes a thread asleep in `poll`: `Vwake` makes it readable,
    `Vdrain` takes every wake given so far back. The waiting thread puts `VgetHandle`
    beside its sockets in one wait.

    Opened by the constructor and closed by the destructor; an owner that starts and
    stops its thread more than once may `Vclose` it at a stop and `Vopen` it again at
    the next start (a descriptor still open is drained then, so that no old wake ends
    the new thread's first wait). `Vwake` and `Vdrain` are safe from any thread and do
    nothing while closed; `Vopen` and `Vclose` belong to the owner, with no thread of
    its own waiting. When the system gives no descriptor `VgetHandle` is -1 and the
    owner's waits must look at their flags in steps.
*/
class VWakeEvent
{
public:
    VWakeEvent() noexcept;
    ~VWakeEvent();

    void Vwake() const noexcept;
    void Vdrain() const noexcept;
    /** Readable while a wake is pending; -1 when closed or when the system gave none. */
    int VgetHandle() const noexcept     { return handle.load(); }

    void Vopen() noexcept;
    void Vclose() noexcept;

    VWakeEvent (const VWakeEvent&) = delete;
    VWakeEvent& operator= (const VWakeEvent&) = delete;

private:
    std::atomic<int> handle { -1 };
};
