// Compiled alone: the X11 headers define macros (None, Bool, Status) that clash with
// other sources of the folder.
#include "app/VWindowEventWake.h"

#include <X11/Xlib.h>
#include <cstdint>

namespace VWindowEventWake
{
namespace
{
// Errors on this connection (a window gone meanwhile) go to the process's X error
// handler, which the window system layer installs at start-up and which only logs.
::Display* wakeConnection()
{
    // Kept for the whole run (one connection); closed by the process's end.
    static ::Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void VwakeWindow (void* nativeWindowHandle)
{
    auto* display = wakeConnection();
    if (display == nullptr || nativeWindowHandle == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (std::uintptr_t) nativeWindowHandle;
    static const Atom wakeAtom = XInternAtom (display, "PELORA_WAKE_EVENTS", False);
    event.xclient.message_type = wakeAtom;
    event.xclient.format = 32;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace VWindowEventWake
