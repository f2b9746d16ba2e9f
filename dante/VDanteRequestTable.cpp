/*
 * Keeps a fixed table of requests in flight, so that a result can be matched to its device and an
 * unanswered request can expire. A sender calls Vreserve, then records the id with VsetRequestId
 * or gives the slot back with VreleaseUnsent; later Vclear ends the request on a result, or Vsweep
 * when its countdown runs out. Kind 0 marks a free slot, so a request needs another kind. Slots
 * and inUse change under one lock.
 */
#include "dante/VDanteRequestTable.h"

namespace
{
    bool& danteRequestTableWaits()
    {
        // Each thread has its own flag, initially true, so switching the wait off affects the
        // calling thread alone.
        thread_local bool waits = true;
        return waits;
    }
}

void VDanteRequestTable::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    const juce::ScopedLock guard (lock);
    clock = std::move (newClock);
}

VNetworkClock& VDanteRequestTable::vclock() const
{
    return clock != nullptr ? *clock : VNetworkClock::VgetSystemClock();
}

// Call with the lock held. Slots are appended until inUse reaches maxRequests, and only then are
// gaps searched: with inUse 3 and slot 1 free, a longer table hands out slot 3. Returns -1 when no
// slot is found.
int VDanteRequestTable::vtakeFreeSlot (VDanteProcessDevice* device, int kind, int countDown)
{
    int slot = -1;
    if (inUse < maxRequests)
    {
        slot = inUse++;
    }
    else
    {
        for (int i = 0; i < maxRequests; ++i)
        {
            if (table[(size_t) i].requestId == 0 && table[(size_t) i].kind == 0)
            {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0)
        return -1;

    auto& entry = table[(size_t) slot];
    entry.requestId = 0;
    entry.device = device;
    entry.countDown = countDown;
    entry.kind = kind;
    return slot;
}

int VDanteRequestTable::Vreserve (VDanteProcessDevice* device, int kind, int countDown)
{
    for (int attempt = 0; attempt < fullTableAttempts; ++attempt)
    {
        {
            const juce::ScopedLock guard (lock);
            const int slot = vtakeFreeSlot (device, kind, countDown);
            if (slot >= 0)
            {
                // Spread requests out: a burst of changes must not flood the devices.
                auto& time = vclock();
                const juce::int64 now = time.VgetMilliseconds();
                // Were the spacing 10 and the last request at 100, a call at 104 would sleep 6 and
                // record 110, while one at 115 would go straight on and record 115. The lock is
                // held during the sleep, so parallel callers line up and each gets its own gap.
                if (lastRequestTime + requestSpacingMs > now)
                {
                    time.Vsleep ((int) (lastRequestTime + requestSpacingMs - now));
                    lastRequestTime += requestSpacingMs;
                }
                else
                {
                    lastRequestTime = now;
                }
                return slot;
            }
        }
        // The wait for a free slot is taken without the lock, so results can free one.
        if (! danteRequestTableWaits() || ! VUtility::VsleepUnlessExitAsked (vclock(), fullTableWaitMs))
            return -1;
    }
    return -1;
}

void VDanteRequestTable::VsetFullTableWaitOnThisThread (bool wait)
{
    danteRequestTableWaits() = wait;
}

void VDanteRequestTable::VreleaseUnsent (int slot)
{
    if (slot < 0 || slot >= maxRequests)
        return;
    const juce::ScopedLock guard (lock);
    auto& entry = table[(size_t) slot];
    // A slot that already has an id is left alone: its request went out, and a result or the sweep
    // frees it.
    if (entry.kind == 0 || entry.requestId != 0)
        return;
    entry = Slot {};
    if (slot == inUse - 1)
        --inUse;
}

void VDanteRequestTable::VsetRequestId (int slot, uintptr_t requestId)
{
    if (slot < 0 || slot >= maxRequests)
        return;
    const juce::ScopedLock guard (lock);
    // The slot may have been freed since it was reserved. An id written into a free slot would
    // hide it from the search in vtakeFreeSlot.
    if (table[(size_t) slot].kind != 0)
        table[(size_t) slot].requestId = requestId;
}

bool VDanteRequestTable::Vclear (uintptr_t requestId, VDanteProcessDevice** device,
                                 const std::function<void (VDanteProcessDevice*)>& whileLocked)
{
    if (device != nullptr)
        *device = nullptr;
    // Id 0 marks a reserved slot whose request was never sent: no result answers it.
    if (requestId == 0)
        return false;

    const juce::ScopedLock guard (lock);
    for (int i = 0; i < inUse && i < maxRequests; ++i)
    {
        auto& entry = table[(size_t) i];
        if (entry.requestId != requestId)
            continue;

        auto* owner = entry.device;
        entry = Slot {};
        // inUse drops by one at most: when slots 1 and then 2 of three are cleared it becomes 2,
        // though slot 1 is free as well.
        if (i == inUse - 1)
            --inUse;
        // Runs with the lock held, so a VclearDevice on another thread waits until the callback is
        // done with the device.
        if (whileLocked && owner != nullptr)
            whileLocked (owner);
        if (device != nullptr)
            *device = owner;
        return true;
    }
    return false;
}

void VDanteRequestTable::VclearDevice (VDanteProcessDevice* device)
{
    // Null would otherwise match slots reserved without a device.
    if (device == nullptr)
        return;
    const juce::ScopedLock guard (lock);
    int newInUse = 0;
    for (int i = 0; i < inUse && i < maxRequests; ++i)
    {
        auto& entry = table[(size_t) i];
        if (entry.kind != 0 && entry.device == device)
            entry = Slot {};
        else if (entry.kind != 0)
            newInUse = i + 1;
    }
    inUse = newInUse;
}

// The slots stay busy with id 0 and keep their countdown, while late results for the old ids no
// longer match.
void VDanteRequestTable::VforgetRequestIds (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    const juce::ScopedLock guard (lock);
    for (int i = 0; i < inUse && i < maxRequests; ++i)
    {
        auto& entry = table[(size_t) i];
        if (entry.kind != 0 && entry.device == device)
            entry.requestId = 0;
    }
}

std::vector<VDanteRequestTable::VExpired> VDanteRequestTable::Vsweep()
{
    std::vector<VExpired> expired;
    const juce::ScopedLock guard (lock);
    int newInUse = 0;
    for (int i = 0; i < inUse && i < maxRequests; ++i)
    {
        auto& entry = table[(size_t) i];
        if (entry.kind == 0 || entry.countDown < 0)
            continue;

        // A countDown of 2 goes to 1, then 0, and expires on the third sweep. The entry is copied
        // out before the reset; its id is 0 if none was recorded.
        if (--entry.countDown < 0)
        {
            expired.push_back ({ entry.requestId, entry.device, entry.kind });
            entry = Slot {};
        }
        else
        {
            newInUse = i + 1;
        }
    }
    inUse = newInUse;
    return expired;
}

// Counts by kind over the whole table, so gaps below inUse are not included.
int VDanteRequestTable::VgetNumberOfBusySlots() const
{
    const juce::ScopedLock guard (lock);
    int used = 0;
    for (const auto& entry : table)
        used += entry.kind != 0 ? 1 : 0;
    return used;
}

int VDanteRequestTable::VgetInUseCount() const
{
    const juce::ScopedLock guard (lock);
    return inUse;
}
