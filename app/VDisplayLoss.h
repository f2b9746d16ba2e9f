#pragma once

#include <functional>

/**
    Ends the application in order when its connection to the display is lost (the X
    server ended under it: a remote display dropped, a display manager restarted).

    The window system's library reports the loss once, from inside the call that found
    it, and ends the process with status 1 as soon as the handler returns; the
    toolkit's own handler only asks the message loop to stop, so the process used to
    end in the middle of whatever it was doing, its static objects destroyed under its
    running threads. This handler takes over instead: it writes a log line, makes the
    application's two calls, and ends the process with status 0 at once, without
    running any destructor: tearing a window or a component down would speak to the
    display again, which is gone. The first call writes what must not be lost and is
    waited for whatever it takes. The second stops the threads that would outlive the
    process's objects; it runs on the thread that found the loss, which another thread
    may be waiting for (to run a call of its own there): that stop could then wait for
    ever, so the process ends `stopBoundMs` after it began however far it got, with
    the same status and a line on the standard error (through the process's one
    watchdog, `VProcessEndBound`: when the system's quit armed it first, its bound and
    line stand).

    `Vinstall` is called once the first window exists (the toolkit puts its own
    handlers in place when it opens the display); `Vuninstall` puts the earlier handler
    back, as the quit does before it tears the window down (a quit with the display
    keeps its order). The handler runs on the thread that found the loss, the message
    thread (nothing else speaks to the display); the calls make no window system call.
    A loss another thread reports meanwhile waits for the process's end.
*/
namespace VDisplayLoss
{
/** The log line the loss writes (level 1). */
inline constexpr const char* lostLine = "VDisplayLoss: the connection to the display was lost; the application writes "
                                        "what it holds and ends";

/** From the start of the stop, the most the process lives on. */
inline constexpr int stopBoundMs = 3000;

/** The line on the standard error when the stop did not end within its bound. */
inline constexpr const char* stopCutLine = "VDisplayLoss: the stop after the display's loss did not end in time; "
                                           "the process ends without it\n";

/** Puts the handler in place of the current one: `writeWhatWouldBeLost` and then, within
    its bound, `stopThreads` are the application's calls. */
void Vinstall (std::function<void()> writeWhatWouldBeLost, std::function<void()> stopThreads);

/** Puts the earlier handler back; the calls are forgotten. */
void Vuninstall();

/** True between `Vinstall` and `Vuninstall`. */
bool VisInstalled();
} // namespace VDisplayLoss
