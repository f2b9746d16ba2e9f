#pragma once

// The event loop of a library environment: its socket set, its timer queue and
// interval list, and its deferred calls. The caller drives it with `select`: it copies
// the socket sets, waits until the next deadline, dispatches the ready sockets, runs
// the due timers and then the deferred calls. Everything runs on that one thread.
//
// A change callback, when installed, hears of changes the caller must act on: bit 2 a
// socket list changed, bit 4 the earliest timer changed.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/aud/aud_timer.h"

#include <cstdint>

constexpr uint32_t AUD_LOOP_CHANGE_SOCKETS = 2;
constexpr uint32_t AUD_LOOP_CHANGE_TIMERS  = 4;

/** Counts of one processing pass. */
struct aud_loop_stats
{
    uint32_t sockets_handled;
    uint32_t list_handled[AUD_SOCKET_LIST_COUNT];
    uint32_t timers_fired;
    uint32_t intervals_run;
    uint32_t deferred_run;
};

/** A deferred call: (0, loop, handle, context) when run, (1, ...) when the loop is
    deleted before it ran. */
using aud_deferred_callback = void (*) (int cancelled, aud_event_loop* loop, uint32_t handle, void* context);

struct aud_deferred_slot
{
    aud_deferred_callback callback;
    void* context;
};

/** Two arrays used in turn: calls added while one array runs go to the other and run
    on the next pass. A handle is the slot index plus 1, bit 31 set for the second
    array. */
struct aud_deferred_calls
{
    aud_deferred_slot* slots[2];
    uint32_t capacity[2];
    uint32_t count[2];
    int adding;   // the array new calls go to
};

using aud_loop_change_callback = void (*) (aud_event_loop* loop, void* context, uint32_t bits);

struct aud_event_loop
{
    aud_timer_queue timers;
    aud_interval_list intervals;
    aud_socket_set* sockets;
    aud_deferred_calls deferred;
    bool busy;
    aud_loop_change_callback change_callback;
    void* change_context;
    uint32_t change_interest;
    bool in_change_callback;
};

aud_error aud_event_loop_new (aud_event_loop** loop);

/** INVALIDSTATE while the loop is marked busy; outstanding deferred calls run as
    cancelled. */
aud_error aud_event_loop_delete (aud_event_loop* loop);

/** Marks the loop busy (its owner processes it) or not. */
void aud_event_loop_set_busy (aud_event_loop* loop, bool busy);

aud_timer_queue* aud_event_loop_get_timer_queue (aud_event_loop* loop);
aud_interval_list* aud_event_loop_get_intervals (aud_event_loop* loop);
aud_socket_set* aud_event_loop_get_socket_set (aud_event_loop* loop);

/** Runs the due timers and the interval list. */
aud_error aud_event_loop_process_timers (aud_event_loop* loop, const aud_time* now, aud_loop_stats* stats);

/** Lowers `*deadline` to the earliest timer or interval due time; zero when deferred
    calls wait to run. */
aud_error aud_event_loop_next_deadline (aud_event_loop* loop, aud_time* deadline);

/** Runs the waiting deferred calls (calls they add run on the next pass). */
aud_error aud_event_loop_run_deferred (aud_event_loop* loop, aud_loop_stats* stats);

/** Tells the change callback of the bits it is interested in (not while the loop is
    busy). */
void aud_event_loop_notify (aud_event_loop* loop, uint32_t bits);

aud_error aud_event_loop_set_change_callback (aud_event_loop* loop, aud_loop_change_callback callback,
                                              void* context, uint32_t interest);

// ----------------------------------------------------------------------------------
// Deferred calls

aud_error aud_deferred_calls_init (aud_deferred_calls* calls);
/** Runs outstanding calls as cancelled and frees the arrays. */
void aud_deferred_calls_destroy (aud_deferred_calls* calls, aud_event_loop* loop);

/** Queues a call on the loop's next pass; `handle` receives its handle. NOTINITIALISED
    when the calls were never set up. */
aud_error aud_deferred_call_add (aud_event_loop* loop, aud_deferred_callback callback, void* context, uint32_t* handle);

/** Cancels a waiting call; handle, callback and context must all match (NOTFOUND);
    INVALIDPARAMETER for handle 0. */
aud_error aud_deferred_call_cancel (aud_event_loop* loop, uint32_t handle, aud_deferred_callback callback, void* context);

/** Runs the waiting calls; `count` receives how many ran. */
aud_error aud_deferred_calls_run (aud_event_loop* loop, uint32_t* count);

/** True when calls wait to run. */
bool aud_deferred_calls_waiting (const aud_event_loop* loop);
