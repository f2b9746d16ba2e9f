#pragma once

/**
    Wakes the window system's event handling of the application's own connection.

    The display connection may read events (an expose, the end of a shared-memory
    paint) into its queue while it waits for a reply; the message loop watches the
    connection's socket, so queued events wait until the next event arrives (the
    pointer moving over the window), and a window shown meanwhile stays blank. A
    harmless client message sent to the window makes the socket readable: the
    message loop then handles every queued event.

    Sent over a connection of its own, opened on first use. Message thread only; does
    nothing without a display.
*/
namespace VWindowEventWake
{
/** Sends the wake-up message to the native window (an X11 window handle). */
void VwakeWindow (void* nativeWindowHandle);
} // namespace VWindowEventWake
