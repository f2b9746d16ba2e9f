#pragma once

// Time values of the Dante library: seconds and microseconds since 1970-01-01 UTC, the
// microseconds kept within 0..999999. The current time comes from the system clock, or
// from a clock a test installs.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

struct aud_time
{
    int32_t seconds;
    int32_t microseconds;
};

/** Size of the buffer `aud_time_ctime` fills. */
constexpr size_t AUD_CTIME_SIZE = 26;

/** A replacement clock: fills the time and answers SUCCESS. */
using aud_time_source = aud_error (*) (aud_time* now, void* context);

/** The current time (from the installed clock, else the system clock); INVALIDPARAMETER
    for a null out. */
aud_error aud_time_now (aud_time* now);

/** Installs a clock for every later `aud_time_now` (tests); null restores the system
    clock. Install before the library runs, not while another thread reads the time. */
void aud_time_set_source (aud_time_source source, void* context);

/** Adds an interval, carrying whole seconds out of the microseconds. */
void aud_time_add (aud_time* time, const aud_time* interval);

/** a - b, normalised. */
aud_time aud_time_sub (const aud_time& a, const aud_time& b);

/** -1, 0 or 1 as a is earlier than, equal to or later than b. */
int aud_time_compare (const aud_time& a, const aud_time& b);

/** The 24-character date text of a time (null for now) in the local time zone, with its
    newline, in the form "Wed Jun 30 21:49:08 1993", the day of the month padded with a
    blank; `buffer` holds AUD_CTIME_SIZE bytes. Returns buffer. */
const char* aud_time_ctime (const aud_time* time, char* buffer);

/** Sleeps; always SUCCESS. */
aud_error aud_sleep_ms (uint32_t milliseconds);
