#pragma once

#include <functional>

/**
    Turns the signals with which a session's end, a service manager or a terminal asks
    a process to end (SIGTERM, SIGHUP, SIGINT) into a call on the message thread, so
    that the application can write what it holds and quit the ordinary way instead of
    dying with a change still waiting.

    The handler itself only notes the signal, writes one byte to a pipe and, with a
    bound, arms the process's end (`VProcessEndBound`, made at install); the message
    loop reads the pipe and makes the call. The bound runs from the first signal
    itself, whatever the message thread is doing then (a long task, a call that never
    returns); a later signal leaves it as it is. Message thread.
*/
namespace VQuitSignals
{
/** The application's bound: from the first signal, the most the process lives on. */
inline constexpr int endBoundMs = 5000;

/** The line on the standard error when the bound ends the process. */
inline constexpr const char* endCutLine = "VQuitSignals: the system's quit did not end within 5 s of its signal; "
                                          "the process ends without it\n";

/** Installs the handlers; `onSignal` (the signal's number) is then called on the
    message thread for each signal received (signals arriving together make one call).
    With `boundMs` above 0 the first signal also arms the process's end `boundMs`
    later (with `endCutLine`); 0 arms nothing (a test that signals its own process).
    False when the pipe, the bound's watchdog or a handler could not be made (nothing
    is installed then). */
bool Vinstall (std::function<void (int signalNumber)> onSignal, int boundMs);

/** Puts the earlier handlers back and closes the pipe. */
void Vuninstall();

/** True between `Vinstall` and `Vuninstall`. */
bool VisInstalled();
} // namespace VQuitSignals
