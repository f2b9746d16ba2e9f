/*
 * Drives the event loop by hand: no test waits on a socket or a clock, but each passes in a ready
 * list or a time and calls the pass itself. The sections cover socket handlers, timers, deferred
 * calls and intervals, then the separate seen-message cache and slot tables. Probe structures
 * travel as the context pointer and record what ran, and their std::function members let a
 * callback change the loop while it is being run. Much of what is pinned concerns that case: when
 * a change made during a pass takes effect.
 */
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_seen_cache.h"
#include "dante/library/aud/aud_slot_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    /** A loop deleted at the end of the test. */
    struct Loop
    {
        // Deleting a loop runs its waiting deferred calls as cancelled, so a record such a call
        // points to has to be declared before the Loop and thereby outlive it. A busy loop refuses
        // deletion, so a test that marks it busy must undo that before the end.
        aud_event_loop* loop = nullptr;
        Loop()  { EXPECT_EQ (aud_event_loop_new (&loop), AUD_SUCCESS); }
        ~Loop() { aud_event_loop_delete (loop); }
        aud_timer_queue* timers() { return aud_event_loop_get_timer_queue (loop); }
    };

    /** A socket handler whose behaviour the test writes as a function. */
    struct Handler
    {
        std::function<void (aud_socket)> action;
        // Counted for each run of the callback, whether or not an action is set.
        int calls = 0;
    };

    void handlerCallback (int, aud_socket socket, unsigned, void* context)
    {
        // The context is the address given at installation, so the Handler has to live as long as
        // its callback can run.
        auto* handler = static_cast<Handler*> (context);
        ++handler->calls;
        if (handler->action)
            handler->action (socket);
    }

    aud_fd_list readySet (std::initializer_list<int> sockets)
    {
        aud_fd_list set {};
        for (int s : sockets)
            aud_fd_list_add (&set, s);
        return set;
    }

    /** A timer whose behaviour the test writes as a function; it records the order. */
    struct TimerProbe
    {
        // The constructor below suppresses the implicit default one, which tests that need no name
        // or order still use.
        TimerProbe() = default;
        TimerProbe (std::vector<std::string>* o, std::string n) : order (o), name (std::move (n)) {}

        std::vector<std::string>* order = nullptr;
        std::string name;
        std::function<void (aud_timer*)> action;
    };

    void timerCallback (aud_timer* timer, void* context)
    {
        auto* probe = static_cast<TimerProbe*> (context);
        // The name is recorded before the action runs, so the order stays right even if the action
        // starts something else. The timer is not touched after the action, which may have freed
        // it.
        if (probe->order != nullptr)
            probe->order->push_back (probe->name);
        if (probe->action)
            probe->action (timer);
    }

    aud_time at (int seconds, int microseconds = 0)
    {
        // Times are plain numbers the test chooses. Timers compare them with the time passed to
        // aud_timers_process, so nothing here depends on the real clock.
        return aud_time { seconds, microseconds };
    }
}

//==============================================================================
TEST (AudSocketSetTest, InstallReplaceAndRemoveByMode)
{
    Loop l;
    Handler a, b;
    // The three modes in turn: MUST_EXIST finds no entry to replace, MUST_NOT_EXIST refuses to
    // overwrite one, and SET installs or replaces without asking.
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, handlerCallback, &a, AUD_HANDLER_MUST_EXIST), AUD_ERR_NOTFOUND);
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, handlerCallback, &a, AUD_HANDLER_MUST_NOT_EXIST), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, handlerCallback, &b, AUD_HANDLER_MUST_NOT_EXIST), AUD_ERR_ALREADY);
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, handlerCallback, &b, AUD_HANDLER_SET), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_handler (l.loop, 7, 0, handlerCallback, &a, AUD_HANDLER_SET), AUD_SUCCESS);
    EXPECT_EQ (l.loop->sockets->handlers[0].count, 2u);   // one entry per socket

    aud_fd_list watched {};
    int nfds = 0;
    EXPECT_EQ (aud_socket_set_get_fdset (l.loop, 0, &watched, &nfds), AUD_SUCCESS);
    EXPECT_TRUE (aud_fd_list_contains (&watched, 5));
    EXPECT_TRUE (aud_fd_list_contains (&watched, 7));
    // One more than the highest socket, as select expects: 7 + 1.
    EXPECT_EQ (nfds, 8);

    aud_fd_list ready = readySet ({ 5 });
    aud_loop_stats stats {};
    EXPECT_EQ (aud_socket_set_dispatch (l.loop, 0, &ready, &stats), AUD_SUCCESS);
    EXPECT_EQ (a.calls, 0);
    EXPECT_EQ (b.calls, 1);   // the replacement ran
    // Dispatch takes a socket out of the caller's list once it is handled, so a list has to be
    // filled again before it is reused.
    EXPECT_FALSE (aud_fd_list_contains (&ready, 5));
    EXPECT_EQ (stats.sockets_handled, 1u);
    EXPECT_EQ (stats.list_handled[0], 1u);

    // A null callback means removal. With MUST_EXIST there has to be an entry; with SET a missing
    // one still counts as success.
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, nullptr, nullptr, AUD_HANDLER_MUST_EXIST), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5, 0, nullptr, nullptr, AUD_HANDLER_SET), AUD_SUCCESS);   // nothing to remove
    aud_fd_list_clear (&watched);
    aud_socket_set_get_fdset (l.loop, 0, &watched, nullptr);
    EXPECT_FALSE (aud_fd_list_contains (&watched, 5));
    EXPECT_TRUE (aud_fd_list_contains (&watched, 7));

    // No negative descriptor is taken: the lists refuse it, so its handler would never run.
    for (const aud_socket negative : { -1, -2, -1000 })
        EXPECT_EQ (aud_socket_set_handler (l.loop, negative, 0, handlerCallback, &a, 0), AUD_ERR_INVALIDPARAMETER) << negative;
    EXPECT_EQ (aud_socket_set_find (l.loop->sockets, -2, 0), nullptr);
    // The third argument picks the list, and 3 lies outside the lists there are. A null loop is
    // refused in the same way.
    EXPECT_EQ (aud_socket_set_handler (l.loop, 3, 3, handlerCallback, &a, 0), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_socket_set_handler (nullptr, 3, 0, handlerCallback, &a, 0), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudSocketSetTest, ChangesDuringDispatchWaitForCleanup)
{
    Loop l;
    Handler self, added, other;
    // Removes its own entry and installs another while the dispatch is still going through the
    // entries, so neither change may alter the table at once.
    self.action = [&] (aud_socket s)
    {
        EXPECT_EQ (aud_socket_set_handler (l.loop, s, 0, nullptr, nullptr, AUD_HANDLER_MUST_EXIST), AUD_SUCCESS);
        EXPECT_EQ (aud_socket_set_handler (l.loop, 9, 0, handlerCallback, &added, AUD_HANDLER_MUST_NOT_EXIST), AUD_SUCCESS);
    };
    aud_socket_set_handler (l.loop, 4, 0, handlerCallback, &self, 0);
    aud_socket_set_handler (l.loop, 6, 0, handlerCallback, &other, 0);

    // Socket 9 is marked ready before it has a handler, so only its pending state keeps the new
    // handler from running in this pass.
    aud_fd_list ready = readySet ({ 4, 6, 9 });
    aud_socket_set_dispatch (l.loop, 0, &ready, nullptr);
    EXPECT_EQ (self.calls, 1);
    EXPECT_EQ (other.calls, 1);
    EXPECT_EQ (added.calls, 0);   // added during the pass: not yet active

    // Same pass, before cleanup: the removed handler is not run again.
    aud_fd_list again = readySet ({ 4, 9 });
    aud_socket_set_dispatch (l.loop, 0, &again, nullptr);
    EXPECT_EQ (self.calls, 1);
    // The entry stays in the table in the removed state until cleanup, so finding an entry does
    // not mean that it is active.
    ASSERT_NE (aud_socket_set_find (l.loop->sockets, 4, 0), nullptr);
    EXPECT_EQ (aud_socket_set_find (l.loop->sockets, 4, 0)->state, AUD_HANDLER_REMOVED);

    // Cleanup ends the pass: removed entries go and added ones become active, as the next dispatch
    // shows.
    EXPECT_EQ (aud_socket_set_cleanup (l.loop), AUD_SUCCESS);
    EXPECT_EQ (aud_socket_set_find (l.loop->sockets, 4, 0), nullptr);
    aud_fd_list next = readySet ({ 4, 9 });
    aud_socket_set_dispatch (l.loop, 0, &next, nullptr);
    EXPECT_EQ (self.calls, 1);
    EXPECT_EQ (added.calls, 1);

    // A handler removed and installed again in the same pass is revived.
    Handler revived;
    other.action = [&] (aud_socket s)
    {
        aud_socket_set_handler (l.loop, s, 0, nullptr, nullptr, AUD_HANDLER_SET);
        // An entry marked as removed counts as missing for both strict modes: it cannot be removed
        // a second time, and MUST_NOT_EXIST accepts a new handler for it.
        EXPECT_EQ (aud_socket_set_handler (l.loop, s, 0, nullptr, nullptr, AUD_HANDLER_MUST_EXIST), AUD_ERR_NOTFOUND);
        EXPECT_EQ (aud_socket_set_handler (l.loop, s, 0, handlerCallback, &revived, AUD_HANDLER_MUST_NOT_EXIST), AUD_SUCCESS);
    };
    aud_fd_list six = readySet ({ 6 });
    aud_socket_set_dispatch (l.loop, 0, &six, nullptr);
    aud_socket_set_cleanup (l.loop);
    six = readySet ({ 6 });
    aud_socket_set_dispatch (l.loop, 0, &six, nullptr);
    EXPECT_EQ (revived.calls, 1);
    // Sockets 6 and 9 remain; reviving 6 reused its entry instead of adding a second one.
    EXPECT_EQ (l.loop->sockets->handlers[0].count, 2u);

    EXPECT_EQ (aud_socket_set_clear (l.loop->sockets), AUD_SUCCESS);
    EXPECT_EQ (l.loop->sockets->handlers[0].count, 0u);
}

// A list watches 1,024 sockets whatever their numbers, far past the system's
// FD_SETSIZE; the one beyond a full list keeps its handler but is not watched.
TEST (AudSocketSetTest, AListWatchesItsCapacityOfSocketsWhateverTheirNumbers)
{
    Loop l;
    Handler h, high;
    // Sockets 2000 to 3023 fill the list.
    const int first = 2000;
    for (int s = first; s < first + (int) AUD_SOCKET_SET_CAPACITY; ++s)
        ASSERT_EQ (aud_socket_set_handler (l.loop, s, 0, handlerCallback, &h, 0), AUD_SUCCESS);

    testing::internal::CaptureStderr();
    // 1500 is lower than the sockets already watched and still gets no place, so arrival decides
    // and not the number. The call succeeds all the same; the message is the only notice.
    EXPECT_EQ (aud_socket_set_handler (l.loop, 1500, 0, handlerCallback, &h, 0), AUD_SUCCESS);   // the 1025th
    EXPECT_EQ (aud_socket_set_handler (l.loop, 5000, 1, handlerCallback, &high, 0), AUD_SUCCESS);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("socket list full (1024 sockets), socket 1500 is not watched"), std::string::npos) << err;
    EXPECT_EQ (err.find ("5000"), std::string::npos) << "a write list of its own has room: " << err;

    EXPECT_NE (aud_socket_set_find (l.loop->sockets, 1500, 0), nullptr);   // kept as an entry
    EXPECT_EQ (l.loop->sockets->watched[0].count, AUD_SOCKET_SET_CAPACITY);
    EXPECT_FALSE (aud_fd_list_contains (&l.loop->sockets->watched[0], 1500));
    EXPECT_EQ (l.loop->sockets->watched[1].count, 1u);

    // Copied out whole, the highest descriptor counted.
    aud_fd_list readList {};
    int nfds = 0;
    EXPECT_EQ (aud_socket_set_get_fdset (l.loop, 0, &readList, &nfds), AUD_SUCCESS);
    EXPECT_EQ (readList.count, AUD_SOCKET_SET_CAPACITY);
    EXPECT_TRUE (aud_fd_list_contains (&readList, first + 1023));
    // The highest watched socket is 3023, so the count is 3024.
    EXPECT_EQ (nfds, first + 1024);
    aud_fd_list writeList {};
    EXPECT_EQ (aud_socket_set_get_fdset (l.loop, 1, &writeList, &nfds), AUD_SUCCESS);
    EXPECT_EQ (writeList.count, 1u);
    EXPECT_EQ (nfds, 5001);

    // A caller's list that already holds other sockets takes no more than it can hold.
    aud_fd_list shared = readySet ({ 7 });
    // One socket already there and 1,024 to copy make 1,025, one more than fits. Socket 3023, the
    // last to be copied, is left out, and the caller's own 7 stays.
    EXPECT_EQ (aud_socket_set_get_fdset (l.loop, 0, &shared, nullptr), AUD_SUCCESS);
    EXPECT_EQ (shared.count, AUD_FD_LIST_CAPACITY);
    EXPECT_TRUE (aud_fd_list_contains (&shared, 7));
    EXPECT_FALSE (aud_fd_list_contains (&shared, first + 1023));

    // The high socket's handler runs when it is ready.
    aud_fd_list ready = readySet ({ 5000 });
    EXPECT_EQ (aud_socket_set_dispatch (l.loop, 1, &ready, nullptr), AUD_SUCCESS);
    EXPECT_EQ (high.calls, 1);
    EXPECT_EQ (ready.count, 0u);

    // Once a place comes free, the handler left out takes it, before any newcomer.
    EXPECT_EQ (aud_socket_set_handler (l.loop, first, 0, nullptr, nullptr, 0), AUD_SUCCESS);
    EXPECT_TRUE (aud_fd_list_contains (&l.loop->sockets->watched[0], 1500));
    EXPECT_EQ (l.loop->sockets->watched[0].count, AUD_SOCKET_SET_CAPACITY);
    aud_fd_list nowReady = readySet ({ 1500 });
    // The same Handler serves more than a thousand sockets, so the change in its count is checked
    // and not the count itself.
    const int before = h.calls;
    EXPECT_EQ (aud_socket_set_dispatch (l.loop, 0, &nowReady, nullptr), AUD_SUCCESS);
    EXPECT_EQ (h.calls, before + 1) << "the handler that waited for room runs";

    // A place freed during a dispatch is taken at its cleanup.
    testing::internal::CaptureStderr();
    EXPECT_EQ (aud_socket_set_handler (l.loop, 1501, 0, handlerCallback, &h, 0), AUD_SUCCESS);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE (aud_fd_list_contains (&l.loop->sockets->watched[0], 1501));
    Handler leaving;
    leaving.action = [&] (aud_socket s) { aud_socket_set_handler (l.loop, s, 0, nullptr, nullptr, 0); };
    // This replaces the handler of a socket that is already watched, so it needs no new place and
    // 1501 goes on waiting.
    EXPECT_EQ (aud_socket_set_handler (l.loop, first + 1, 0, handlerCallback, &leaving, 0), AUD_SUCCESS);
    aud_fd_list leavingReady = readySet ({ first + 1 });
    EXPECT_EQ (aud_socket_set_dispatch (l.loop, 0, &leavingReady, nullptr), AUD_SUCCESS);
    // The leaving handler is only marked so far. Its place passes to 1501 in the cleanup below.
    EXPECT_FALSE (aud_fd_list_contains (&l.loop->sockets->watched[0], 1501));
    EXPECT_EQ (aud_socket_set_cleanup (l.loop), AUD_SUCCESS);
    EXPECT_TRUE (aud_fd_list_contains (&l.loop->sockets->watched[0], 1501));
    EXPECT_FALSE (aud_fd_list_contains (&l.loop->sockets->watched[0], first + 1));
}

TEST (AudSocketSetTest, ChangeNotificationsAndTheirGuard)
{
    Loop l;
    // nested holds the result of the change attempted inside the callback.
    struct Seen { std::vector<uint32_t> bits; aud_event_loop* loop; aud_error nested = AUD_SUCCESS; } seen { {}, l.loop };
    auto onChange = [] (aud_event_loop* loop, void* context, uint32_t bits)
    {
        auto* s = static_cast<Seen*> (context);
        s->bits.push_back (bits);
        Handler h;
        s->nested = aud_socket_set_handler (loop, 30, 0, handlerCallback, &h, 0);
    };
    // The last argument selects which kinds of change are reported.
    aud_event_loop_set_change_callback (l.loop, onChange, &seen, AUD_LOOP_CHANGE_SOCKETS);

    Handler h;
    aud_socket_set_handler (l.loop, 3, 0, handlerCallback, &h, 0);
    ASSERT_EQ (seen.bits.size(), 1u);
    EXPECT_EQ (seen.bits[0], AUD_LOOP_CHANGE_SOCKETS);
    EXPECT_EQ (seen.nested, AUD_ERR_INVALIDSTATE);   // no changes from inside the callback
    // Just the outer installation was counted; the one refused inside the callback left no trace.
    EXPECT_EQ (l.loop->sockets->changed, 1u);

    aud_timer* timer = nullptr;
    TimerProbe probe;
    const aud_time when = at (5);
    aud_timer_schedule (l.timers(), timerCallback, &when, nullptr, &probe, &timer);
    EXPECT_EQ (seen.bits.size(), 1u);   // timers are not of interest here

    // While the loop is busy, changes are accepted without a notification and deletion is refused.
    // The flag is cleared at the end so that the destructor of Loop can delete it.
    aud_event_loop_set_busy (l.loop, true);
    aud_socket_set_handler (l.loop, 4, 0, handlerCallback, &h, 0);
    EXPECT_EQ (seen.bits.size(), 1u);   // a busy loop is not disturbed
    EXPECT_EQ (aud_event_loop_delete (l.loop), AUD_ERR_INVALIDSTATE);
    aud_event_loop_set_busy (l.loop, false);
}

//==============================================================================
TEST (AudTimerTest, DueOrderAndEqualDeadlinesInSchedulingOrder)
{
    Loop l;
    std::vector<std::string> order;
    TimerProbe a { &order, "a" }, b { &order, "b" }, c { &order, "c" }, d { &order, "d" };
    const aud_time t10 = at (10), t5 = at (5), t20 = at (20);
    aud_timer_schedule (l.timers(), timerCallback, &t10, nullptr, &a, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t5, nullptr, &b, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t10, nullptr, &c, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t20, nullptr, &d, nullptr);

    // The caller passes in its own limit and the loop lowers it to the earliest timer, here from
    // 100 to 5.
    aud_time deadline = at (100);
    aud_event_loop_next_deadline (l.loop, &deadline);
    EXPECT_EQ (deadline.seconds, 5);

    uint32_t count = 0;
    // A timer due exactly at the time of the pass fires: b at 5, then a and c at 10 in the order
    // they were scheduled. d at 20 remains as the one timer left.
    const aud_time now = at (10);
    EXPECT_EQ (aud_timers_process (l.timers(), &now, &count), AUD_SUCCESS);
    EXPECT_EQ (count, 3u);
    EXPECT_EQ (order, (std::vector<std::string> { "b", "a", "c" }));
    EXPECT_EQ (l.timers()->timers.count, 1u);   // fired one-shot timers were freed

    // A one-shot timer without a due time and a period of zero are both refused.
    EXPECT_EQ (aud_timer_schedule (l.timers(), timerCallback, nullptr, nullptr, &a, nullptr), AUD_ERR_INVALIDPARAMETER);
    const aud_time zero = at (0);
    EXPECT_EQ (aud_timer_schedule_periodic (l.timers(), timerCallback, nullptr, &zero, &a, nullptr), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudTimerTest, PeriodicTimerFiresOnePeriodAfterThePass)
{
    Loop l;
    std::vector<std::string> order;
    TimerProbe p { &order, "p" };
    aud_timer* timer = nullptr;
    const aud_time first = at (10), period = at (1);
    // A timer from aud_timer_new belongs to the test and starts idle; it needs a call that sets a
    // time before it can fire.
    ASSERT_EQ (aud_timer_new (l.timers(), timerCallback, &p, &timer), AUD_SUCCESS);
    EXPECT_FALSE (aud_timer_is_scheduled (timer));
    EXPECT_EQ (aud_timer_get_times (timer, nullptr), nullptr);
    ASSERT_EQ (aud_timer_set_periodic (timer, &first, &period), AUD_SUCCESS);
    EXPECT_TRUE (aud_timer_is_scheduled (timer));

    uint32_t count = 0;
    // Due at 10 but processed at 12.5. It fires once, without making up for 11 and 12, and the
    // next time is counted from the pass: 12.5 + 1 = 13.5.
    aud_time now = at (12, 500000);   // the callback ran late
    aud_timers_process (l.timers(), &now, &count);
    EXPECT_EQ (count, 1u);
    aud_time periodOut {};
    const aud_time* due = aud_timer_get_times (timer, &periodOut);
    ASSERT_NE (due, nullptr);
    EXPECT_EQ (due->seconds, 13);
    EXPECT_EQ (due->microseconds, 500000);
    EXPECT_EQ (periodOut.seconds, 1);

    // One microsecond before the due time nothing fires; at the due time it does.
    now = at (13, 499999);
    aud_timers_process (l.timers(), &now, &count);
    EXPECT_EQ (count, 0u);
    now = at (13, 500000);
    aud_timers_process (l.timers(), &now, &count);
    EXPECT_EQ (count, 1u);

    // Cancelling stops the timer but keeps it allocated, so it still has to be freed.
    EXPECT_EQ (aud_timer_cancel (timer), AUD_SUCCESS);
    EXPECT_FALSE (aud_timer_is_scheduled (timer));
    now = at (100);
    aud_timers_process (l.timers(), &now, &count);
    EXPECT_EQ (count, 0u);
    aud_timer_free (timer);
}

TEST (AudTimerTest, TimersChangedFromInsideCallbacks)
{
    Loop l;
    std::vector<std::string> order;
    aud_timer* keeper = nullptr;
    aud_timer* victim = nullptr;
    aud_timer* selfFree = nullptr;
    TimerProbe victimProbe { &order, "victim" }, lateProbe { &order, "late" }, keeperProbe { &order, "keeper" };
    TimerProbe selfFreeProbe { &order, "selfFree" }, spawner { &order, "spawner" };

    const aud_time period = at (1);
    const aud_time t1 = at (1), t2 = at (2), t3 = at (3);
    // selfFree and keeper are both due at 1 and keep their scheduling order, then come spawner at
    // 2 and victim at 3. The pass at 3 finds all four due, so what the callbacks do decides which
    // of them fire.
    aud_timer_schedule_periodic (l.timers(), timerCallback, &t1, &period, &selfFreeProbe, &selfFree);
    aud_timer_schedule (l.timers(), timerCallback, &t2, nullptr, &spawner, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t3, nullptr, &victimProbe, &victim);
    aud_timer_new (l.timers(), timerCallback, &keeperProbe, &keeper);
    aud_timer_set_oneshot (keeper, &t1, nullptr);

    aud_error nested = AUD_SUCCESS;
    selfFreeProbe.action = [&] (aud_timer* t)
    {
        aud_timer_free (t);   // freed after the pass, not while its pass runs
        // A pass started from inside a pass is refused, so a callback cannot run other timers.
        nested = aud_timers_process (l.timers(), &t3, nullptr);
    };
    keeperProbe.action = [&] (aud_timer* t)
    {
        aud_timer_set_oneshot (t, &t2, nullptr);   // rescheduled during the pass: waits for the next
    };
    spawner.action = [&] (aud_timer*)
    {
        // victim is already due in this pass, but being cancelled and freed by an earlier callback
        // it must not fire.
        aud_timer_cancel (victim);
        aud_timer_free (victim);
        aud_timer_schedule (l.timers(), timerCallback, &t1, nullptr, &lateProbe, nullptr);   // already due, still waits
    };

    uint32_t count = 0;
    EXPECT_EQ (aud_timers_process (l.timers(), &t3, &count), AUD_SUCCESS);
    EXPECT_EQ (nested, AUD_ERR_INVALIDSTATE);
    // Three ran. victim was cancelled, while late and the new time of keeper wait although both
    // are already due.
    EXPECT_EQ (order, (std::vector<std::string> { "selfFree", "keeper", "spawner" }));
    EXPECT_EQ (count, 3u);
    EXPECT_TRUE (aud_timer_is_scheduled (keeper));

    order.clear();
    // Without this, keeper would reschedule itself again and the queue would not become empty.
    keeperProbe.action = nullptr;
    EXPECT_EQ (aud_timers_process (l.timers(), &t3, &count), AUD_SUCCESS);
    // late is due at 1 and keeper at 2, so the second pass follows due time and not the order of
    // scheduling.
    EXPECT_EQ (order, (std::vector<std::string> { "late", "keeper" }));
    EXPECT_EQ (l.timers()->timers.count, 0u);
    EXPECT_FALSE (aud_timer_is_scheduled (keeper));
    EXPECT_EQ (aud_timer_get_times (keeper, nullptr), nullptr);   // kept and idle after firing
    aud_timer_free (keeper);
}

TEST (AudTimerTest, EarliestTimerChangeIsNotified)
{
    Loop l;
    std::vector<uint32_t> bits;
    aud_event_loop_set_change_callback (l.loop, [] (aud_event_loop*, void* c, uint32_t b) { static_cast<std::vector<uint32_t>*> (c)->push_back (b); },
                                        &bits, AUD_LOOP_CHANGE_TIMERS);
    TimerProbe p;
    // The timer at 10 is the first and the one at 5 becomes the earliest, so both notify. The one
    // at 20 changes nothing about when the loop must wake, which leaves two notifications for
    // three timers.
    const aud_time t10 = at (10), t20 = at (20), t5 = at (5);
    aud_timer_schedule (l.timers(), timerCallback, &t10, nullptr, &p, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t20, nullptr, &p, nullptr);
    aud_timer_schedule (l.timers(), timerCallback, &t5, nullptr, &p, nullptr);
    EXPECT_EQ (bits, (std::vector<uint32_t> { AUD_LOOP_CHANGE_TIMERS, AUD_LOOP_CHANGE_TIMERS }));
}

//==============================================================================
namespace
{
    struct DeferredRecord
    {
        // The tests initialise this structure by position, as in { {}, {}, "outer" }, so the order
        // of ran, action and name matters.
        std::vector<std::string> ran;
        std::function<void (aud_event_loop*, uint32_t)> action;
        std::string name;
        int cancelled = 0;
    };

    void deferredCallback (int cancelled, aud_event_loop* loop, uint32_t handle, void* context)
    {
        auto* record = static_cast<DeferredRecord*> (context);
        // A cancelled call is counted and nothing more. Its action is not run, because the loop
        // may be in the middle of its deletion.
        if (cancelled != 0)
        {
            ++record->cancelled;
            return;
        }
        record->ran.push_back (record->name);
        if (record->action)
            record->action (loop, handle);
    }
}

TEST (AudDeferredTest, CallsAddedByACallRunOnTheNextPass)
{
    Loop l;
    DeferredRecord outer { {}, {}, "outer" }, inner { {}, {}, "inner" };
    uint32_t innerHandle = 0;
    outer.action = [&] (aud_event_loop* loop, uint32_t)
    {
        EXPECT_EQ (aud_deferred_call_add (loop, deferredCallback, &inner, &innerHandle), AUD_SUCCESS);
    };
    uint32_t handle = 0;
    ASSERT_EQ (aud_deferred_call_add (l.loop, deferredCallback, &outer, &handle), AUD_SUCCESS);
    // Handles start at 1, which leaves 0 free to mean no call.
    EXPECT_EQ (handle, 1u);

    aud_time deadline = at (60);
    aud_event_loop_next_deadline (l.loop, &deadline);
    EXPECT_EQ (deadline.seconds, 0);   // a waiting call makes the deadline now
    EXPECT_EQ (deadline.microseconds, 0);

    // A pass runs the calls that were waiting when it began. inner, added meanwhile, goes into the
    // other array, and its handle has the top bit set above position 1: 0x80000001. So a call that
    // adds another cannot keep a pass going without end.
    aud_loop_stats stats {};
    EXPECT_EQ (aud_event_loop_run_deferred (l.loop, &stats), AUD_SUCCESS);
    EXPECT_EQ (outer.ran.size(), 1u);
    EXPECT_EQ (inner.ran.size(), 0u);
    EXPECT_EQ (stats.deferred_run, 1u);
    EXPECT_EQ (innerHandle, 0x80000001u);   // the second array

    EXPECT_EQ (aud_event_loop_run_deferred (l.loop, &stats), AUD_SUCCESS);
    EXPECT_EQ (inner.ran.size(), 1u);
    EXPECT_EQ (outer.ran.size(), 1u);
    EXPECT_FALSE (aud_deferred_calls_waiting (l.loop));
}

TEST (AudDeferredTest, CancelGrowthAndDeletion)
{
    // The records stand outside the block because deleting the loop at its end still writes to
    // them.
    DeferredRecord kept { {}, {}, "kept" }, other { {}, {}, "other" };
    uint32_t handles[40] = {};
    {
        Loop l;
        for (uint32_t i = 0; i < 40; ++i)
            ASSERT_EQ (aud_deferred_call_add (l.loop, deferredCallback, &kept, &handles[i]), AUD_SUCCESS);
        EXPECT_EQ (handles[39], 40u);
        // To cancel, the handle, the callback and the context must all belong to one waiting call.
        // 0 is invalid, the wrong context or the unused handle 77 is not found, and neither is a
        // call already cancelled.
        EXPECT_EQ (aud_deferred_call_cancel (l.loop, 0, deferredCallback, &kept), AUD_ERR_INVALIDPARAMETER);
        EXPECT_EQ (aud_deferred_call_cancel (l.loop, handles[3], deferredCallback, &other), AUD_ERR_NOTFOUND);
        EXPECT_EQ (aud_deferred_call_cancel (l.loop, 77, deferredCallback, &kept), AUD_ERR_NOTFOUND);
        EXPECT_EQ (aud_deferred_call_cancel (l.loop, handles[3], deferredCallback, &kept), AUD_SUCCESS);
        EXPECT_EQ (aud_deferred_call_cancel (l.loop, handles[3], deferredCallback, &kept), AUD_ERR_NOTFOUND);

        uint32_t ran = 0;
        aud_deferred_calls_run (l.loop, &ran);
        // 40 were added and one was cancelled; the pass counts the 39 that ran.
        EXPECT_EQ (ran, 39u);

        aud_deferred_call_add (l.loop, deferredCallback, &other, nullptr);
        aud_deferred_call_add (l.loop, deferredCallback, &other, nullptr);
    }
    EXPECT_EQ (other.cancelled, 2);   // a deleted loop runs what waits as cancelled
    EXPECT_TRUE (other.ran.empty());

    // A loop that is zeroed but was not made by aud_event_loop_new has nowhere to keep calls, and
    // the add reports that.
    aud_event_loop never {};
    EXPECT_EQ (aud_deferred_call_add (&never, deferredCallback, &kept, nullptr), AUD_ERR_NOTINITIALISED);
}

TEST (AudIntervalTest, EntriesRunOnEveryPassAndBoundTheDeadline)
{
    Loop l;
    int runs = 0;
    aud_interval* entry = nullptr;
    const aud_time period = at (2);
    auto callback = [] (aud_interval* e, void* context)
    {
        // Ends itself on the second run, which shows that an entry may be removed while it is
        // running.
        int* n = static_cast<int*> (context);
        if (++*n == 2)
            aud_interval_remove (e);   // removed during its own run
    };
    ASSERT_EQ (aud_interval_add (aud_event_loop_get_intervals (l.loop), &period, callback, &runs, &entry), AUD_SUCCESS);

    aud_time now {};
    // The real clock is read here because the deadline is set from the current time. Sixty seconds
    // are offered and the period of 2 must lower them; the check allows 3 in case a second passes
    // in between.
    aud_time_now (&now);
    aud_time deadline = now;
    deadline.seconds += 60;
    aud_event_loop_next_deadline (l.loop, &deadline);
    EXPECT_LE (deadline.seconds, now.seconds + 3);

    aud_loop_stats stats {};
    // now stays the same for all three passes, yet the entry runs in each until it is removed. The
    // period limits how long the loop may sleep, not how often the entry runs. The statistics add
    // up over the passes.
    aud_event_loop_process_timers (l.loop, &now, &stats);
    aud_event_loop_process_timers (l.loop, &now, &stats);
    aud_event_loop_process_timers (l.loop, &now, &stats);
    EXPECT_EQ (runs, 2);
    EXPECT_EQ (stats.intervals_run, 2u);
}

//==============================================================================
TEST (AudSeenCacheTest, DuplicatesWithinTheWindow)
{
    aud_seen_cache* cache = nullptr;
    // Room for two messages, remembered for 5 seconds.
    ASSERT_EQ (aud_seen_cache_new (2, 5, &cache), AUD_SUCCESS);
    // The two sources share their eight bytes and differ in the number after them, which is enough
    // to make them distinct.
    const aud_seen_source a { { 1, 2, 3, 4, 5, 6, 7, 8 }, 1 };
    const aud_seen_source b { { 1, 2, 3, 4, 5, 6, 7, 8 }, 2 };
    aud_sockaddr sender0 {}, sender1 {};
    aud_sockaddr_from_string (&sender0, AF_INET, "127.0.0.10", 8800);
    aud_sockaddr_from_string (&sender1, AF_INET, "127.0.0.11", 8800);
    const aud_time t0 = at (100), t1 = at (101), late = at (105);

    // 1 means the message is new and 0 that it was seen before.
    EXPECT_EQ (aud_seen_cache_check (cache, 7, &a, 0, &sender0, &t0), 1);
    EXPECT_EQ (aud_seen_cache_check (cache, 7, &a, 1, &sender1, &t1), 0);   // the same message on the second network
    // One bit for each network it arrived on: 1 for network 0 and 2 for network 1, together 3.
    EXPECT_EQ (cache->entries[0].networks, 3u);
    EXPECT_TRUE (aud_sockaddr_same (&cache->entries[0].senders[1], &sender1));
    EXPECT_EQ (aud_seen_cache_check (cache, 7, &b, 0, &sender0, &t1), 1);   // another process
    EXPECT_EQ (aud_seen_cache_check (cache, 7, nullptr, 0, &sender0, &t1), 0);   // no source: the key alone
    // 105 - 100 = 5 already lies outside the window. The second sighting at 101 did not extend it,
    // or the age would be 4 and the message still a duplicate.
    EXPECT_EQ (aud_seen_cache_check (cache, 7, &a, 0, &sender0, &late), 1);   // the window has passed
    // The first message and the one from b filled both places, and the newest went into place 0
    // over the oldest.
    EXPECT_EQ (cache->next, 1u);   // the ring went round once
    aud_seen_cache_delete (cache);
    EXPECT_EQ (aud_seen_cache_new (0, 5, &cache), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudSlotTableTest, SlotsAndPairs)
{
    aud_slot_table table {};
    uint32_t slot = 99;
    // A zeroed table has no slots and answers NOTFOUND, whereas one whose slots are all taken
    // answers NOBUFS.
    EXPECT_EQ (aud_slot_table_acquire (&table, &slot), AUD_ERR_NOTFOUND);
    ASSERT_EQ (aud_slot_table_init (&table, 2), AUD_SUCCESS);
    EXPECT_EQ (aud_slot_table_acquire (&table, &slot), AUD_SUCCESS);
    EXPECT_EQ (slot, 0u);
    EXPECT_EQ (aud_slot_table_acquire (&table, &slot), AUD_SUCCESS);
    EXPECT_EQ (aud_slot_table_acquire (&table, &slot), AUD_ERR_NOBUFS);
    // The freed slot 0 is handed out again below, so a slot number kept after its release may soon
    // refer to another user.
    EXPECT_EQ (aud_slot_table_release (&table, 0), AUD_SUCCESS);
    EXPECT_EQ (aud_slot_table_release (&table, 0), AUD_ERR_NOTFOUND);
    EXPECT_EQ (aud_slot_table_acquire (&table, &slot), AUD_SUCCESS);
    EXPECT_EQ (slot, 0u);
    aud_slot_table_destroy (&table);

    aud_pair_array* pairs = nullptr;
    EXPECT_EQ (aud_pair_array_new (0, &pairs), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (aud_pair_array_new (1, &pairs), AUD_SUCCESS);
    EXPECT_EQ (aud_pair_array_add (pairs, 4, 40), AUD_SUCCESS);
    EXPECT_EQ (aud_pair_array_add (pairs, 5, 50), AUD_ERR_NOBUFS);
    EXPECT_EQ (aud_pair_array_find (pairs, 4)->second, 40u);
    // An array that still holds a pair is not deleted, so its owner has to remove the pairs first.
    EXPECT_EQ (aud_pair_array_delete (pairs), AUD_ERR_INVALIDSTATE);   // refused while in use
    EXPECT_EQ (aud_pair_array_remove (pairs, 4), AUD_SUCCESS);
    EXPECT_EQ (aud_pair_array_remove (pairs, 4), AUD_ERR_NOTFOUND);
    EXPECT_EQ (aud_pair_array_delete (pairs), AUD_SUCCESS);
}
