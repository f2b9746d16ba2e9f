#pragma once

// Timers of a library event loop: a queue sorted by due time (equal due times fire in
// the order they were scheduled), and an unordered interval list that runs on every
// processing pass.
//
// Timers may be created, rescheduled, cancelled and freed from inside timer callbacks,
// their own included: during a pass such changes are parked and take effect when the
// pass ends, and a timer freed while it fires is freed after the pass. A periodic
// timer's next due time is one period after the pass that fired it. Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_list.h"
#include "dante/library/aud/aud_time.h"

#include <cstdint>

struct aud_event_loop;
struct aud_timer;
struct aud_interval;

using aud_timer_callback = void (*) (aud_timer* timer, void* context);
using aud_interval_callback = void (*) (aud_interval* entry, void* context);

/** Timer flag: the record stays after a one-shot timer fires (else it is freed). */
constexpr uint32_t AUD_TIMER_KEEP = 1;

/** Timer states. */
constexpr int AUD_TIMER_SCHEDULED   = 0;
constexpr int AUD_TIMER_CREATED     = 1;   // created during a pass, scheduled after it
constexpr int AUD_TIMER_FREE        = 2;   // freed after the current pass
constexpr int AUD_TIMER_FIRING      = 3;   // a periodic timer in its callback
constexpr int AUD_TIMER_RESCHEDULED = 4;   // rescheduled during a pass
constexpr int AUD_TIMER_IDLE        = 5;   // unscheduled; the record stays valid

struct aud_timer_queue;

struct aud_timer
{
    aud_timer_queue* queue;
    aud_timer_callback callback;
    void* context;
    uint32_t flags;
    aud_time due;
    aud_time period;   // zero for a one-shot timer
    int state;
    aud_list_node node;
};

struct aud_timer_queue
{
    aud_list timers;         // scheduled, by due time
    aud_list* pending;       // set only while a pass runs
    aud_list pending_list;
    aud_timer* running;      // the timer whose callback runs
    aud_event_loop* loop;
};

struct aud_interval_list;

struct aud_interval
{
    aud_interval_list* list;
    int state;
    aud_time due;
    aud_time period;
    aud_interval_callback callback;
    void* context;
    aud_list_node node;
};

struct aud_interval_list
{
    aud_list entries;
    bool running;
};

void aud_timer_queue_init (aud_timer_queue* queue, aud_event_loop* loop);
/** Frees every timer of the queue. */
void aud_timer_queue_destroy (aud_timer_queue* queue);

/** An idle timer that is kept after it fires. */
aud_error aud_timer_new (aud_timer_queue* queue, aud_timer_callback callback, void* context, aud_timer** timer);

/** Creates and schedules a one-shot timer at `at`, else at now + `delay`
    (INVALIDPARAMETER when both are null); it is freed after it fires. */
aud_error aud_timer_schedule (aud_timer_queue* queue, aud_timer_callback callback, const aud_time* at,
                              const aud_time* delay, void* context, aud_timer** timer);

/** Creates a periodic timer (period above zero) that fires first at `first`, else at
    now + period. */
aud_error aud_timer_schedule_periodic (aud_timer_queue* queue, aud_timer_callback callback, const aud_time* first,
                                       const aud_time* period, void* context, aud_timer** timer);

/** Reschedules an existing timer as one-shot or periodic. */
aud_error aud_timer_set_oneshot (aud_timer* timer, const aud_time* at, const aud_time* delay);
aud_error aud_timer_set_periodic (aud_timer* timer, const aud_time* first, const aud_time* period);

/** Makes the timer idle. */
aud_error aud_timer_cancel (aud_timer* timer);

/** Frees the timer (after the pass when it is firing). */
aud_error aud_timer_free (aud_timer* timer);

/** True for a kept timer that is scheduled, firing or rescheduled. */
bool aud_timer_is_scheduled (const aud_timer* timer);

/** The due time (and, when asked, the period); null for an idle timer. */
const aud_time* aud_timer_get_times (const aud_timer* timer, aud_time* period);

/** Runs every scheduled timer due at `now`; `count` receives how many ran. INVALIDSTATE
    when called from inside a timer callback. */
aud_error aud_timers_process (aud_timer_queue* queue, const aud_time* now, uint32_t* count);

// ----------------------------------------------------------------------------------
// Interval list

void aud_interval_list_init (aud_interval_list* list);
void aud_interval_list_destroy (aud_interval_list* list);

/** Adds an entry that runs on every processing pass, with a deadline at most one period
    away. */
aud_error aud_interval_add (aud_interval_list* list, const aud_time* period, aud_interval_callback callback,
                            void* context, aud_interval** entry);

/** Removes an entry (after the pass when the list is running). */
aud_error aud_interval_remove (aud_interval* entry);

/** Runs every active entry once; `count` receives how many ran. */
aud_error aud_interval_list_process (aud_interval_list* list, uint32_t* count);

/** Gives idle entries without a due time the due time now + period, and answers the
    earliest due time of the list (false when there is none). */
bool aud_interval_list_next_due (aud_interval_list* list, const aud_time* now, aud_time* due);
