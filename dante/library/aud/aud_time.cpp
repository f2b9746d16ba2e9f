/*
 * Reads, adjusts, compares and prints times held as seconds and microseconds, and sleeps. Reading
 * the time goes through one process-wide pair of atomics, a function and its context, and falls
 * back to the realtime clock when no function is set. Sums and differences share one carry step,
 * and comparing relies on its result, so a time built by hand must already have its microseconds
 * within 0..999999.
 */
#include "dante/library/aud/aud_time.h"

#include "dante/library/aud/aud_format.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace
{
    std::atomic<aud_time_source> sourceFunction { nullptr };
    std::atomic<void*> sourceContext { nullptr };

    void normalise (aud_time& t)
    {
        while (t.microseconds >= 1000000)
        {
            t.microseconds -= 1000000;
            ++t.seconds;
        }
        // A negative remainder borrows whole seconds: 5 s and -200000 us become 4 s and 800000 us.
        while (t.microseconds < 0)
        {
            t.microseconds += 1000000;
            --t.seconds;
        }
    }
}

aud_error aud_time_now (aud_time* now)
{
    if (now == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (const aud_time_source source = sourceFunction.load())
        return source (now, sourceContext.load());

    timespec ts {};
    clock_gettime (CLOCK_REALTIME, &ts);
    now->seconds = (int32_t) ts.tv_sec;
    now->microseconds = (int32_t) (ts.tv_nsec / 1000);
    return AUD_SUCCESS;
}

void aud_time_set_source (aud_time_source function, void* context)
{
    // The context goes in first, so a reader that sees the new function where there was none also
    // finds its context.
    sourceContext.store (context);
    sourceFunction.store (function);
}

void aud_time_add (aud_time* time, const aud_time* interval)
{
    if (time == nullptr || interval == nullptr)
        return;
    // Splitting the interval first keeps the carry loop short: 2500000 us adds 2 s and 500000 us.
    time->seconds += interval->seconds + interval->microseconds / 1000000;
    time->microseconds += interval->microseconds % 1000000;
    normalise (*time);
}

aud_time aud_time_sub (const aud_time& a, const aud_time& b)
{
    aud_time result { a.seconds - b.seconds, a.microseconds - b.microseconds };
    normalise (result);
    return result;
}

int aud_time_compare (const aud_time& a, const aud_time& b)
{
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds ? -1 : 1;
    if (a.microseconds != b.microseconds)
        return a.microseconds < b.microseconds ? -1 : 1;
    return 0;
}

const char* aud_time_ctime (const aud_time* time, char* buffer)
{
    static const char* const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (buffer == nullptr)
        return nullptr;

    aud_time now {};
    if (time == nullptr)
    {
        aud_time_now (&now);
        time = &now;
    }
    const time_t seconds = (time_t) time->seconds;
    tm local {};
    if (localtime_r (&seconds, &local) == nullptr)
    {
        buffer[0] = 0;
        return buffer;
    }
    // tm_year counts from 1900 and tm_mon from 0; the remainders keep both indexes inside their
    // tables.
    aud_snprintf (buffer, AUD_CTIME_SIZE, "%s %s %2d %02d:%02d:%02d %d\n",
                  days[(unsigned) local.tm_wday % 7], months[(unsigned) local.tm_mon % 12], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return buffer;
}

aud_error aud_sleep_ms (uint32_t milliseconds)
{
    timespec request { (time_t) (milliseconds / 1000), (long) (milliseconds % 1000) * 1000000L };
    // An interrupted nanosleep writes the time left into request, so the next turn sleeps only the
    // remainder; another failure ends the loop.
    while (nanosleep (&request, &request) != 0 && errno == EINTR)
    {
    }
    return AUD_SUCCESS;
}
