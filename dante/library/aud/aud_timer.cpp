/*
 * Fires callbacks at their due times from a sorted queue, and keeps a second, unsorted list whose
 * entries run on each pass whatever their deadline. Both work in two steps: walk the list and run
 * callbacks while changes are only marked in the state field, then settle the marks once the walk
 * is over. For the queue, a non-null `pending` pointer means a pass is running; for the interval
 * list it is the `running` flag. Creating, rescheduling, cancelling and freeing test these to
 * choose between acting at once and leaving a mark. Records come from calloc and are released with
 * free.
 */
#include "dante/library/aud/aud_timer.h"

#include "dante/library/aud/aud_event_loop.h"

#include <cstdlib>

namespace
{
    aud_timer* timerOf (aud_list_node* node)
    {
        return static_cast<aud_timer*> (node->owner);
    }

    bool isZero (const aud_time& t)
    {
        // A zero period is the mark of a one-shot timer, and a zero due time the mark of an
        // interval entry without a deadline.
        return t.seconds == 0 && t.microseconds == 0;
    }

    bool isPositive (const aud_time& t)
    {
        // Expects a normalised time: -1 s with 999999 us is negative although its microseconds are
        // above zero.
        return t.seconds > 0 || (t.seconds == 0 && t.microseconds > 0);
    }

    /** Inserts after the last timer due no later than this one. */
    void insertOrdered (aud_timer_queue* queue, aud_timer* timer)
    {
        // Searching from the tail and stopping at an equal due time keeps scheduling order. With
        // 10, 20, 20 queued, a new 20 goes last and a new 15 goes right after the 10.
        aud_list_node* after = queue->timers.tail;
        while (after != nullptr && aud_time_compare (timerOf (after)->due, timer->due) > 0)
            after = after->prev;
        aud_list_insert_after (&queue->timers, after, &timer->node);
        // The loop is told only when the timer became the earliest one, since only that changes
        // how long it may wait. Reinsertions at the end of a pass happen with `pending` still set
        // and stay silent.
        if (after == nullptr && queue->pending == nullptr && queue->loop != nullptr)
            aud_event_loop_notify (queue->loop, AUD_LOOP_CHANGE_TIMERS);
    }

    /** Schedules a timer at `due` now, or parks it until the running pass ends. */
    void arm (aud_timer* timer, const aud_time& due, const aud_time& period, bool created)
    {
        aud_timer_queue* queue = timer->queue;
        timer->due = due;
        timer->period = period;
        if (queue->pending != nullptr)
        {
            // During a pass a timer still on the queue stays where it is (the walk may
            // be standing on it) and is moved when the pass ends.
            timer->state = created ? AUD_TIMER_CREATED : AUD_TIMER_RESCHEDULED;
            // A new or idle timer is not on the queue, so it waits on the pending list; one that
            // is on the queue needs only the mark set above.
            if (timer->node.list != &queue->timers)
                aud_list_push_back (queue->pending, &timer->node);
            return;
        }
        // Unlinking first lets an already scheduled timer move to its new place, as the queue is
        // sorted only at insertion.
        aud_list_remove (&timer->node);
        timer->state = AUD_TIMER_SCHEDULED;
        insertOrdered (queue, timer);
    }

    // An absolute time wins over a delay, and is taken as it is: one in the past makes the timer
    // due on the next pass. The clock is read only for a delay, and its error is handed on.
    aud_error dueFrom (const aud_time* at, const aud_time* delay, aud_time* due)
    {
        if (at != nullptr)
        {
            *due = *at;
            return AUD_SUCCESS;
        }
        if (delay == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        if (const aud_error e = aud_time_now (due))
            return e;
        aud_time_add (due, delay);
        return AUD_SUCCESS;
    }

    aud_timer* allocate (aud_timer_queue* queue, aud_timer_callback callback, void* context, uint32_t flags)
    {
        auto* timer = static_cast<aud_timer*> (std::calloc (1, sizeof (aud_timer)));
        if (timer == nullptr)
            return nullptr;
        timer->queue = queue;
        timer->callback = callback;
        timer->context = context;
        timer->flags = flags;
        timer->state = AUD_TIMER_IDLE;
        // The node carries a pointer back to its timer, which timerOf needs to get from a list
        // node to the record.
        aud_list_node_init (&timer->node, timer);
        return timer;
    }
}

void aud_timer_queue_init (aud_timer_queue* queue, aud_event_loop* loop)
{
    aud_list_init (&queue->timers);
    aud_list_init (&queue->pending_list);
    // Null here means that no pass is running, so changes to timers act at once.
    queue->pending = nullptr;
    queue->running = nullptr;
    queue->loop = loop;
}

// Frees what is linked in the queue. An idle timer is not linked once no pass is running, so it
// stays with whoever holds it. Must not be called from a timer callback, because the pass still
// reads the timer after the callback returns.
void aud_timer_queue_destroy (aud_timer_queue* queue)
{
    while (queue->timers.head != nullptr)
    {
        aud_timer* timer = timerOf (queue->timers.head);
        aud_list_remove (&timer->node);
        std::free (timer);
    }
}

// The new timer is not linked anywhere and has no due time until aud_timer_set_oneshot or
// aud_timer_set_periodic arms it.
aud_error aud_timer_new (aud_timer_queue* queue, aud_timer_callback callback, void* context, aud_timer** timer)
{
    if (queue == nullptr || callback == nullptr || timer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *timer = allocate (queue, callback, context, AUD_TIMER_KEEP);
    return *timer != nullptr ? AUD_SUCCESS : AUD_ERR_NOMEMORY;
}

aud_error aud_timer_schedule (aud_timer_queue* queue, aud_timer_callback callback, const aud_time* at,
                              const aud_time* delay, void* context, aud_timer** timer)
{
    if (queue == nullptr || callback == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The due time is worked out before allocating, so a failing clock leaves nothing to free.
    aud_time due {};
    if (const aud_error e = dueFrom (at, delay, &due))
        return e;
    aud_timer* created = allocate (queue, callback, context, 0);
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    arm (created, due, aud_time { 0, 0 }, true);
    // The caller's pointer is good only until the timer has fired and been freed, unless its
    // callback reschedules it.
    if (timer != nullptr)
        *timer = created;
    return AUD_SUCCESS;
}

aud_error aud_timer_schedule_periodic (aud_timer_queue* queue, aud_timer_callback callback, const aud_time* first,
                                       const aud_time* period, void* context, aud_timer** timer)
{
    // A zero period would read as one-shot, and a negative one would move each due time backwards.
    if (queue == nullptr || callback == nullptr || period == nullptr || ! isPositive (*period))
        return AUD_ERR_INVALIDPARAMETER;
    aud_time due {};
    // The period doubles as the delay: with no first time, a 2 s period armed at 100 s fires first
    // at 102 s.
    if (const aud_error e = dueFrom (first, period, &due))
        return e;
    aud_timer* created = allocate (queue, callback, context, 0);
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    arm (created, due, *period, true);
    if (timer != nullptr)
        *timer = created;
    return AUD_SUCCESS;
}

aud_error aud_timer_set_oneshot (aud_timer* timer, const aud_time* at, const aud_time* delay)
{
    if (timer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time due {};
    if (const aud_error e = dueFrom (at, delay, &due))
        return e;
    // Also works from the timer's own callback: it overwrites the FREE or IDLE mark set before the
    // call, so even a timer without AUD_TIMER_KEEP survives for another round.
    arm (timer, due, aud_time { 0, 0 }, false);
    return AUD_SUCCESS;
}

aud_error aud_timer_set_periodic (aud_timer* timer, const aud_time* first, const aud_time* period)
{
    if (timer == nullptr || period == nullptr || ! isPositive (*period))
        return AUD_ERR_INVALIDPARAMETER;
    aud_time due {};
    if (const aud_error e = dueFrom (first, period, &due))
        return e;
    arm (timer, due, *period, false);
    return AUD_SUCCESS;
}

aud_error aud_timer_cancel (aud_timer* timer)
{
    if (timer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (timer->state == AUD_TIMER_FREE)
        return AUD_SUCCESS;   // already on its way out
    timer->state = AUD_TIMER_IDLE;
    // During a pass the record stays linked, because the walk may be standing on it; the loops
    // after the walk unlink an IDLE timer without freeing it.
    if (timer->queue->pending == nullptr)
        aud_list_remove (&timer->node);
    return AUD_SUCCESS;
}

aud_error aud_timer_free (aud_timer* timer)
{
    if (timer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_timer_queue* queue = timer->queue;
    // The pass still reads a timer after its callback, so a timer that frees itself is only
    // marked, as is a periodic one that fired earlier in this pass. Other timers can go at once,
    // since the walk reads its next link only after the callback returns.
    if (queue->pending != nullptr && (timer->state == AUD_TIMER_FIRING || queue->running == timer))
    {
        timer->state = AUD_TIMER_FREE;
        return AUD_SUCCESS;
    }
    aud_list_remove (&timer->node);
    std::free (timer);
    return AUD_SUCCESS;
}

bool aud_timer_is_scheduled (const aud_timer* timer)
{
    if (timer == nullptr || (timer->flags & AUD_TIMER_KEEP) == 0)
        return false;
    // CREATED needs no test: that state is given only to timers made without AUD_TIMER_KEEP, which
    // were turned away above.
    return timer->state == AUD_TIMER_SCHEDULED || timer->state == AUD_TIMER_FIRING || timer->state == AUD_TIMER_RESCHEDULED;
}

const aud_time* aud_timer_get_times (const aud_timer* timer, aud_time* period)
{
    if (timer == nullptr || timer->state == AUD_TIMER_IDLE)
        return nullptr;
    if (period != nullptr)
        *period = timer->period;
    // Points into the timer itself, so the value follows later rescheduling and ends with the
    // record.
    return &timer->due;
}

aud_error aud_timers_process (aud_timer_queue* queue, const aud_time* now, uint32_t* count)
{
    if (queue == nullptr || now == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A nested pass would reset the pending list that the outer one is still filling.
    if (queue->pending != nullptr)
        return AUD_ERR_INVALIDSTATE;

    aud_list_init (&queue->pending_list);
    queue->pending = &queue->pending_list;
    uint32_t fired = 0;

    for (aud_list_node* node = queue->timers.head; node != nullptr;)
    {
        aud_timer* timer = timerOf (node);
        // Timers changed by an earlier callback of this pass are skipped even when due. This must
        // come before the comparison, because a rescheduled timer holds its new due time while
        // still in its old place.
        if (timer->state != AUD_TIMER_SCHEDULED)
        {
            node = node->next;
            continue;
        }
        if (aud_time_compare (timer->due, *now) > 0)
            break;

        queue->running = timer;
        if (isZero (timer->period))
        {
            // Set before the callback so that the callback can replace it, for example by
            // rescheduling its own timer.
            timer->state = (timer->flags & AUD_TIMER_KEEP) != 0 ? AUD_TIMER_IDLE : AUD_TIMER_FREE;
            timer->callback (timer, timer->context);
        }
        else
        {
            timer->state = AUD_TIMER_FIRING;
            timer->callback (timer, timer->context);
            // Still FIRING means the callback did not cancel, reschedule or free the timer.
            // Counting from the pass time drops missed periods: due at 10 s with a 1 s period and
            // processed at 13 s, it is next due at 14 s.
            if (timer->state == AUD_TIMER_FIRING)
            {
                timer->due = *now;
                aud_time_add (&timer->due, &timer->period);
            }
        }
        queue->running = nullptr;
        ++fired;
        // Whatever the callback did, the timer is still on the queue: changes made
        // during the pass only mark it.
        node = timer->node.next;
    }

    // Post-pass: take every marked timer off the queue.
    for (aud_list_node* node = queue->timers.head; node != nullptr;)
    {
        // Read before the timer is unlinked and perhaps freed.
        aud_list_node* next = node->next;
        aud_timer* timer = timerOf (node);
        // Marked timers all leave before the first is put back, because insertOrdered relies on
        // the remaining due times being in order.
        if (timer->state != AUD_TIMER_SCHEDULED)
        {
            aud_list_remove (node);
            if (timer->state == AUD_TIMER_FREE)
                std::free (timer);
            else if (timer->state != AUD_TIMER_IDLE)
                aud_list_push_back (queue->pending, node);
        }
        node = next;
    }

    aud_error result = AUD_SUCCESS;
    while (queue->pending_list.head != nullptr)
    {
        aud_timer* timer = timerOf (queue->pending_list.head);
        aud_list_remove (&timer->node);
        if (timer->state == AUD_TIMER_FREE)
        {
            std::free (timer);
            continue;
        }
        if (timer->state == AUD_TIMER_IDLE)
            continue;
        // A parked timer is expected to be CREATED, RESCHEDULED or FIRING; a SCHEDULED one is
        // reported through the result but queued all the same.
        if (timer->state == AUD_TIMER_SCHEDULED)
            result = AUD_ERR_INVALIDSTATE;
        timer->state = AUD_TIMER_SCHEDULED;
        insertOrdered (queue, timer);
    }
    // Cleared only after the reinsertions; from here on changes go straight to the queue again.
    queue->pending = nullptr;

    if (count != nullptr)
        *count = fired;
    return result;
}

// ----------------------------------------------------------------------------------

void aud_interval_list_init (aud_interval_list* list)
{
    aud_list_init (&list->entries);
    list->running = false;
}

void aud_interval_list_destroy (aud_interval_list* list)
{
    while (list->entries.head != nullptr)
    {
        auto* entry = static_cast<aud_interval*> (list->entries.head->owner);
        aud_list_remove (&entry->node);
        std::free (entry);
    }
}

aud_error aud_interval_add (aud_interval_list* list, const aud_time* period, aud_interval_callback callback,
                            void* context, aud_interval** entry)
{
    if (list == nullptr || callback == nullptr || period == nullptr || ! isPositive (*period))
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_interval*> (std::calloc (1, sizeof (aud_interval)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    created->list = list;
    created->period = *period;
    created->callback = callback;
    created->context = context;
    // An entry added while the list runs waits for the next pass.
    created->state = list->running ? AUD_TIMER_CREATED : AUD_TIMER_SCHEDULED;
    aud_list_node_init (&created->node, created);
    aud_list_push_back (&list->entries, &created->node);
    if (entry != nullptr)
        *entry = created;
    return AUD_SUCCESS;
}

aud_error aud_interval_remove (aud_interval* entry)
{
    if (entry == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The running pass still needs the node's next link, so the entry is only marked and the loop
    // after the pass frees it. A marked entry not yet reached does not run.
    if (entry->list->running)
    {
        entry->state = AUD_TIMER_FREE;
        return AUD_SUCCESS;
    }
    aud_list_remove (&entry->node);
    std::free (entry);
    return AUD_SUCCESS;
}

aud_error aud_interval_list_process (aud_interval_list* list, uint32_t* count)
{
    if (list == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (list->running)
        return AUD_ERR_INVALIDSTATE;
    list->running = true;
    uint32_t ran = 0;
    for (aud_list_node* node = list->entries.head; node != nullptr; node = node->next)
    {
        auto* entry = static_cast<aud_interval*> (node->owner);
        // Passes over entries removed during this pass and those added by a callback, which sit at
        // the tail and would otherwise be reached by this same walk.
        if (entry->state != AUD_TIMER_SCHEDULED)
            continue;
        entry->state = AUD_TIMER_FIRING;
        // Clearing the deadline before the callback makes aud_interval_list_next_due start a fresh
        // period after this run.
        entry->due = aud_time { 0, 0 };
        entry->callback (entry, entry->context);
        ++ran;
    }
    list->running = false;

    for (aud_list_node* node = list->entries.head; node != nullptr;)
    {
        aud_list_node* next = node->next;
        auto* entry = static_cast<aud_interval*> (node->owner);
        if (entry->state == AUD_TIMER_FREE)
        {
            aud_list_remove (node);
            std::free (entry);
        }
        else
        {
            // Makes entries that ran, and those added meanwhile, ready for the next pass.
            entry->state = AUD_TIMER_SCHEDULED;
        }
        node = next;
    }
    if (count != nullptr)
        *count = ran;
    return AUD_SUCCESS;
}

bool aud_interval_list_next_due (aud_interval_list* list, const aud_time* now, aud_time* due)
{
    if (list == nullptr || now == nullptr || due == nullptr)
        return false;
    bool found = false;
    for (aud_list_node* node = list->entries.head; node != nullptr; node = node->next)
    {
        auto* entry = static_cast<aud_interval*> (node->owner);
        // A deadline is set once and kept until the entry runs, so asking again does not push it
        // back. With periods of 5 s and 2 s asked at 100 s, the deadlines are 105 s and 102 s and
        // the answer is 102 s; asked again at 101 s, it is still 102 s.
        if (entry->state == AUD_TIMER_SCHEDULED && isZero (entry->due) && isPositive (entry->period))
        {
            entry->due = *now;
            aud_time_add (&entry->due, &entry->period);
        }
        // `found` guards the comparison, as *due holds nothing of ours before the first match.
        if (isPositive (entry->due) && (! found || aud_time_compare (entry->due, *due) < 0))
        {
            *due = entry->due;
            found = true;
        }
    }
    return found;
}
