#pragma once

#include <functional>

/**
    Turns the signals with which a session's end, a service manager or a terminal asks
    a process to end (SIGTERM, SIGHUP, SIGINT) into a call on the message thread, so
    that the application can write what it holds and quit the ordinary way instead of
    dying with a change still waiting.

    The handler itself only notes the signal and writes one byte to a pipe; the
    message loop reads the pipe and makes the call. Message thread.
*/
namespace VQuitSignals
{
/** Installs the handlers; `onSignal` (the signal's number) is then called on the
    message thread for each signal received (signals arriving together make one call).
    False when the pipe or a handler could not be set (nothing is installed then). */
bool Vinstall (std::function<void (int signalNumber)> onSignal);

/** Puts the earlier handlers back and closes the pipe. */
void Vuninstall();

/** True between `Vinstall` and `Vuninstall`. */
bool VisInstalled();
} // namespace VQuitSignals
