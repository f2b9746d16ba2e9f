#pragma once

#include "net/VWakeEvent.h"

#include <atomic>

/**
    A signal that tells waiting threads to give up, once and for good: set it, and every
    wait that watches it (`VgetHandle`, readable from then on) ends at once, as does
    every later one. Safe from any thread.
*/
class VAbortSignal
{
public:
    VAbortSignal() = default;

    void Vsignal() noexcept;
    bool VisSignalled() const noexcept   { return signalled.load(); }
    /** An event descriptor that is readable once signalled; -1 when the system gave
        none (the flag is then all there is). */
    int VgetHandle() const noexcept      { return event.VgetHandle(); }

    VAbortSignal (const VAbortSignal&) = delete;
    VAbortSignal& operator= (const VAbortSignal&) = delete;

private:
    std::atomic<bool> signalled { false };
    VWakeEvent event;
};
