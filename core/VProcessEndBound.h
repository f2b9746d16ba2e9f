#pragma once

/**
    The last resort of an end the process must reach whatever it then waits for (a
    thread stuck on a lost peer, a message thread that never returns): a watchdog made
    once, before anything may arm it, that ends the process a set time after it was
    armed. Armed, it writes its line (when given) to the standard error and ends the
    process with status 0 by `_exit`, running no destructor and taking no lock: the
    stuck thread may hold it.

    The watchdog is one thread made by `Vprepare`, which blocks on a pipe until an arm
    writes to it and then sleeps until the bound's end: arming it starts no thread and
    takes no lock, so a signal handler may arm it. It is armed once, the first arm
    winning by an atomic exchange; a later arm (a second signal, another end) neither
    extends nor shortens the bound. A process that ends sooner takes the thread with it.
*/
namespace VProcessEndBound
{
/** Makes the watchdog's thread and pipe, once; a later call returns the first's
    result. False when they could not be made: an arm then ends nothing. Any thread,
    never a signal handler. */
bool Vprepare();

/** Arms the watchdog: `ms` from now the process ends, writing `line` (a text that
    lives as long as the process, or null) first. Only the first arm counts: true for
    it, false for every later one and while the watchdog is not made. Safe in a
    signal handler (an atomic exchange, the clock and a write). */
bool VendProcessAfter (int ms, const char* line = nullptr) noexcept;

/** The milliseconds left before the armed watchdog ends the process (0 once its end
    is due), or -1 while it is not armed. Any thread. */
int VgetRemainingMs() noexcept;
} // namespace VProcessEndBound
