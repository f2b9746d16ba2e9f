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
    application's call (what must not be lost is written there, and the threads that
    would outlive the process's objects are stopped), and ends the process with
    status 0 at once, without running any destructor: tearing a window or a
    component down would speak to the display again, which is gone.

    `Vinstall` is called once the first window exists (the toolkit puts its own
    handlers in place when it opens the display); `Vuninstall` puts the earlier handler
    back, as the quit does before it tears the window down (a quit with the display
    keeps its order). The handler runs on the thread that found the loss, the message
    thread (nothing else speaks to the display); the call makes no window system call.
    A loss another thread reports meanwhile waits for the process's end.
*/
namespace VDisplayLoss
{
/** The log line the loss writes (level 1). */
inline constexpr const char* lostLine = "VDisplayLoss: the connection to the display was lost; the application writes "
                                        "what it holds and ends";

/** Puts the handler in place of the current one; `onLoss` is the application's call. */
void Vinstall (std::function<void()> onLoss);

/** Puts the earlier handler back; the call is forgotten. */
void Vuninstall();

/** True between `Vinstall` and `Vuninstall`. */
bool VisInstalled();
} // namespace VDisplayLoss
