/*
 * Ties timers, intervals, a socket set and deferred calls into one loop object. Nothing here
 * waits: a driver asks for the next deadline, then has the timers processed and the deferred calls
 * run as separate steps. Deferred calls live in two arrays that swap roles on each pass, so a call
 * added during a pass waits for the next one. The busy flag blocks deletion and silences change
 * notifications. There is no locking, so calls on one loop must not overlap between threads.
 */
#include "dante/library/aud/aud_event_loop.h"

#include <cstdlib>
#include <cstring>

namespace
{
    constexpr uint32_t initialDeferredCapacity = 16;
    // A handle is the slot index plus 1, with this bit set for the second array: index 4 gives 5
    // in the first and 0x80000005 in the second. No slot therefore has handle 0.
    constexpr uint32_t secondArrayBit = 0x80000000u;
}

aud_error aud_event_loop_new (aud_event_loop** loop)
{
    if (loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_event_loop*> (std::calloc (1, sizeof (aud_event_loop)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    aud_timer_queue_init (&created->timers, created);
    aud_interval_list_init (&created->intervals);
    // If the socket set fails, the deferred calls are not initialised, but calloc left their
    // pointers null, which the destroy call below accepts.
    if (aud_socket_set_new (created, &created->sockets) != AUD_SUCCESS
        || aud_deferred_calls_init (&created->deferred) != AUD_SUCCESS)
    {
        if (created->sockets != nullptr)
            aud_socket_set_delete (created->sockets);
        aud_deferred_calls_destroy (&created->deferred, created);
        std::free (created);
        return AUD_ERR_NOMEMORY;
    }
    *loop = created;
    return AUD_SUCCESS;
}

aud_error aud_event_loop_delete (aud_event_loop* loop)
{
    if (loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (loop->busy)
        return AUD_ERR_INVALIDSTATE;
    // Comes first because it calls the callbacks still waiting, and they receive this loop while
    // its sockets, timers and intervals still exist.
    aud_deferred_calls_destroy (&loop->deferred, loop);
    aud_socket_set_delete (loop->sockets);
    aud_timer_queue_destroy (&loop->timers);
    aud_interval_list_destroy (&loop->intervals);
    std::free (loop);
    return AUD_SUCCESS;
}

// A plain flag, not a counter: a single false ends the busy state however often true was set.
void aud_event_loop_set_busy (aud_event_loop* loop, bool busy)
{
    if (loop != nullptr)
        loop->busy = busy;
}

aud_timer_queue* aud_event_loop_get_timer_queue (aud_event_loop* loop)
{
    return loop != nullptr ? &loop->timers : nullptr;
}

aud_interval_list* aud_event_loop_get_intervals (aud_event_loop* loop)
{
    return loop != nullptr ? &loop->intervals : nullptr;
}

aud_socket_set* aud_event_loop_get_socket_set (aud_event_loop* loop)
{
    return loop != nullptr ? loop->sockets : nullptr;
}

aud_error aud_event_loop_process_timers (aud_event_loop* loop, const aud_time* now, aud_loop_stats* stats)
{
    if (loop == nullptr || now == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t fired = 0, ran = 0;
    const aud_error timerResult = aud_timers_process (&loop->timers, now, &fired);
    // Intervals run even when the timers failed; if both fail, the timer error is returned.
    const aud_error intervalResult = aud_interval_list_process (&loop->intervals, &ran);
    if (stats != nullptr)
    {
        // Adds to the totals, so the caller must zero the structure before the first pass.
        stats->timers_fired += fired;
        stats->intervals_run += ran;
    }
    return timerResult != AUD_SUCCESS ? timerResult : intervalResult;
}

// The deadline is both input and output: the caller puts in the latest time it accepts, and it is
// only ever moved earlier. With 100 s passed in, a timer due at 40 s and an interval due at 25 s,
// it ends at 25 s. A waiting deferred call sets it to zero, a time already past.
aud_error aud_event_loop_next_deadline (aud_event_loop* loop, aud_time* deadline)
{
    if (loop == nullptr || deadline == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (aud_deferred_calls_waiting (loop))
    {
        *deadline = aud_time { 0, 0 };
        return AUD_SUCCESS;
    }
    for (aud_list_node* node = loop->timers.timers.head; node != nullptr; node = node->next)
    {
        const auto* timer = static_cast<const aud_timer*> (node->owner);
        if (timer->state != AUD_TIMER_SCHEDULED)
            continue;
        if (aud_time_compare (timer->due, *deadline) < 0)
            *deadline = timer->due;
        // Stopping at the first scheduled timer relies on the list being in order of due time.
        break;
    }
    aud_time now {};
    aud_time_now (&now);
    aud_time due {};
    if (aud_interval_list_next_due (&loop->intervals, &now, &due) && aud_time_compare (due, *deadline) < 0)
        *deadline = due;
    return AUD_SUCCESS;
}

aud_error aud_event_loop_run_deferred (aud_event_loop* loop, aud_loop_stats* stats)
{
    uint32_t ran = 0;
    const aud_error result = aud_deferred_calls_run (loop, &ran);
    if (stats != nullptr)
        stats->deferred_run += ran;
    return result;
}

// A notification that arrives while the loop is busy or inside the callback is dropped, not
// queued. The callback gets all the bits, not just those of interest: bits 6 with interest 2 pass
// the test and are delivered as 6.
void aud_event_loop_notify (aud_event_loop* loop, uint32_t bits)
{
    if (loop == nullptr || loop->change_callback == nullptr || loop->busy || loop->in_change_callback)
        return;
    if ((bits & loop->change_interest) == 0)
        return;
    loop->in_change_callback = true;
    loop->change_callback (loop, loop->change_context, bits);
    loop->in_change_callback = false;
}

aud_error aud_event_loop_set_change_callback (aud_event_loop* loop, aud_loop_change_callback callback,
                                              void* context, uint32_t interest)
{
    if (loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The callback may not replace itself while it runs. Outside it, a null callback turns
    // notifications off.
    if (loop->in_change_callback)
        return AUD_ERR_INVALIDSTATE;
    loop->change_callback = callback;
    loop->change_context = context;
    loop->change_interest = interest;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------

aud_error aud_deferred_calls_init (aud_deferred_calls* calls)
{
    if (calls == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Clearing first means that if the second allocation fails, aud_deferred_calls_destroy frees
    // the first array and skips the null one.
    std::memset (calls, 0, sizeof (*calls));
    for (int i = 0; i < 2; ++i)
    {
        calls->slots[i] = static_cast<aud_deferred_slot*> (std::calloc (initialDeferredCapacity, sizeof (aud_deferred_slot)));
        if (calls->slots[i] == nullptr)
            return AUD_ERR_NOMEMORY;
        calls->capacity[i] = initialDeferredCapacity;
    }
    return AUD_SUCCESS;
}

// Calls each waiting callback with 1 as first argument, where a normal run passes 0, so it can
// tell cancellation from execution and let go of its context. The arrays are freed in a second
// loop, so a callback that cancels another call still finds valid slots.
void aud_deferred_calls_destroy (aud_deferred_calls* calls, aud_event_loop* loop)
{
    if (calls == nullptr)
        return;
    for (int a = 0; a < 2; ++a)
    {
        for (uint32_t i = 0; calls->slots[a] != nullptr && i < calls->count[a]; ++i)
        {
            aud_deferred_slot slot = calls->slots[a][i];
            calls->slots[a][i] = {};
            if (slot.callback != nullptr)
                slot.callback (1, loop, (i + 1) | (a == 1 ? secondArrayBit : 0), slot.context);
        }
    }
    for (int a = 0; a < 2; ++a)
    {
        std::free (calls->slots[a]);
        calls->slots[a] = nullptr;
        calls->capacity[a] = 0;
        calls->count[a] = 0;
    }
}

aud_error aud_deferred_call_add (aud_event_loop* loop, aud_deferred_callback callback, void* context, uint32_t* handle)
{
    if (loop == nullptr || callback == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_deferred_calls& calls = loop->deferred;
    const int a = calls.adding;
    if (calls.slots[a] == nullptr)
        return AUD_ERR_NOTINITIALISED;
    if (calls.count[a] == calls.capacity[a])
    {
        const uint32_t grown = calls.capacity[a] * 2;
        // Kept in a separate pointer so that a failed realloc leaves the old array and its calls
        // in place. The 17th call grows 16 slots to 32.
        auto* slots = static_cast<aud_deferred_slot*> (std::realloc (calls.slots[a], grown * sizeof (aud_deferred_slot)));
        if (slots == nullptr)
            return AUD_ERR_NOMEMORY;
        std::memset (slots + calls.capacity[a], 0, (grown - calls.capacity[a]) * sizeof (aud_deferred_slot));
        calls.slots[a] = slots;
        calls.capacity[a] = grown;
    }
    const uint32_t index = calls.count[a]++;
    calls.slots[a][index] = { callback, context };
    if (handle != nullptr)
        *handle = (index + 1) | (a == 1 ? secondArrayBit : 0);
    return AUD_SUCCESS;
}

// Slots are reused on later passes, so the handle alone does not prove which call it means;
// callback and context must match too, or an old handle could cancel someone else's call.
aud_error aud_deferred_call_cancel (aud_event_loop* loop, uint32_t handle, aud_deferred_callback callback, void* context)
{
    if (loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handle == 0)
        return AUD_ERR_INVALIDPARAMETER;
    aud_deferred_calls& calls = loop->deferred;
    const int a = (handle & secondArrayBit) != 0 ? 1 : 0;
    if (calls.slots[a] == nullptr)
        return AUD_ERR_NOTINITIALISED;
    // 0x80000003 means index 2 of the second array. A bare 0x80000000 wraps to 0xFFFFFFFF and
    // fails the range check.
    const uint32_t index = (handle & ~secondArrayBit) - 1;
    if (index >= calls.count[a])
        return AUD_ERR_NOTFOUND;
    aud_deferred_slot& slot = calls.slots[a][index];
    if (slot.callback != callback || slot.context != context || callback == nullptr)
        return AUD_ERR_NOTFOUND;
    // The slot is emptied but not removed, because moving the later ones would break their
    // handles.
    slot = {};
    return AUD_SUCCESS;
}

aud_error aud_deferred_calls_run (aud_event_loop* loop, uint32_t* count)
{
    if (loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_deferred_calls& calls = loop->deferred;
    if (calls.slots[0] == nullptr || calls.slots[1] == nullptr)
        return AUD_ERR_NOTINITIALISED;

    // Calls added from here on go to the other array and run on the next pass.
    const int a = calls.adding;
    // A callback that adds itself again therefore runs once per pass and cannot keep this loop
    // going forever.
    calls.adding = 1 - a;
    uint32_t ran = 0;
    for (uint32_t i = 0; i < calls.count[a]; ++i)
    {
        aud_deferred_slot slot = calls.slots[a][i];
        // Cancelled slots are passed over, including those cancelled by an earlier callback in
        // this same pass.
        if (slot.callback == nullptr)
            continue;
        // Emptied before the call, so a callback that tries to cancel itself gets NOTFOUND.
        calls.slots[a][i] = {};
        slot.callback (0, loop, (i + 1) | (a == 1 ? secondArrayBit : 0), slot.context);
        ++ran;
    }
    calls.count[a] = 0;
    if (count != nullptr)
        *count = ran;
    return AUD_SUCCESS;
}

// Looks at the callbacks because the counts still include cancelled slots, which would otherwise
// make aud_event_loop_next_deadline report work when there is none.
bool aud_deferred_calls_waiting (const aud_event_loop* loop)
{
    if (loop == nullptr)
        return false;
    const aud_deferred_calls& calls = loop->deferred;
    for (int a = 0; a < 2; ++a)
        for (uint32_t i = 0; calls.slots[a] != nullptr && i < calls.count[a]; ++i)
            if (calls.slots[a][i].callback != nullptr)
                return true;
    return false;
}
