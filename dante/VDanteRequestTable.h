#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VDanteProcessDevice;

/** Kinds of outstanding requests, shared by the routing and ConMon processors. */
namespace VDanteRequestKind
{
    enum
    {
        conMonRequest = 1,
        conMonKeepAlive = 2,
        routingRequest = 3,
        ping = 4,
        channelSubscribe = 5,
        capability = 6,
        routingUpdate = 7,
        channelOperation = 8
    };
}

/**
    The table of outstanding requests of a Dante processor (routing or ConMon): at
    most 100 slots, each with the library's request id, the process device, a
    count-down in time-out sweeps and the request kind (`VDanteRequestKind`, 0 free).

    Reservations are spaced at least 50 ms apart (the wait is taken holding the table
    lock, so the spacing holds across all callers); with a full table a reservation
    waits up to ten times 1000 ms, without the lock, for a result to free a slot. Both
    waits read the table's `VNetworkClock`, so tests hand in a clock they move.

    "In use" is one past the highest slot that may be busy: new slots are taken there
    while it is below 100, afterwards the lowest free slot is taken. Request ids are
    the library's request handles, so they are pointer-sized; 0 marks a slot whose
    request has not been sent (yet).

    Safe from any thread; nothing is called back while the lock is held except the
    hook of `Vclear`. Lock order: the table lock before a process device's lock.
*/
class VDanteRequestTable
{
public:
    static constexpr int maxRequests = 100;
    static constexpr int requestSpacingMs = 50;
    static constexpr int fullTableWaitMs = 1000;
    static constexpr int fullTableAttempts = 10;

    struct VExpired
    {
        uintptr_t requestId;
        VDanteProcessDevice* device;
        int kind;
    };

    VDanteRequestTable() = default;

    /** The clock of the spacing and full-table waits (the system clock by default). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);

    /** Reserves a slot: its index 0..99, or -1 when none came free within ten waits.
        A wait ends early (-1) when the calling thread is asked to exit; on a thread that
        does not wait for a full table (`VsetFullTableWaitOnThisThread`) a full table
        answers -1 at once. */
    int Vreserve (VDanteProcessDevice* device, int kind, int countDown);

    /** Whether reservations made on the calling thread wait for a full table to free a
        slot (they do unless told). The Dante processing thread does not: only results
        that it processes itself can free a slot, so its wait would only stall it. */
    static void VsetFullTableWaitOnThisThread (bool wait);

    /** Frees a reserved slot whose request was never sent (its id is still 0). */
    void VreleaseUnsent (int slot);

    /** Writes the library's request id into a reserved slot. */
    void VsetRequestId (int slot, uintptr_t requestId);

    /** Frees the slot of a request id (0 is never found). Answers false when no slot
        holds it; else true with the slot's device, after running `whileLocked` on that
        device under the table lock. */
    bool Vclear (uintptr_t requestId, VDanteProcessDevice** device,
                 const std::function<void (VDanteProcessDevice*)>& whileLocked = {});

    /** Frees every slot of the device. */
    void VclearDevice (VDanteProcessDevice* device);

    /** Keeps the device's slots (they still time out) but forgets their request ids:
        the library has let those requests go (their device's connection closed), and
        may hand the same handles out again. */
    void VforgetRequestIds (VDanteProcessDevice* device);

    /** One time-out sweep: counts every busy slot down and frees and answers, in slot
        order, those that fell below 0. */
    std::vector<VExpired> Vsweep();

    /** The number of busy slots. */
    int VgetNumberOfBusySlots() const;
    /** One past the highest slot that may be busy. */
    int VgetInUseCount() const;

private:
    struct Slot
    {
        uintptr_t requestId = 0;
        VDanteProcessDevice* device = nullptr;
        int countDown = -1;
        int kind = 0;
    };

    mutable juce::CriticalSection lock;
    juce::int64 lastRequestTime = 0;
    int inUse = 0;
    std::array<Slot, maxRequests> table {};
    std::shared_ptr<VNetworkClock> clock;

    VNetworkClock& vclock() const;
    int vtakeFreeSlot (VDanteProcessDevice* device, int kind, int countDown);

    JUCE_DECLARE_NON_COPYABLE (VDanteRequestTable)
};
