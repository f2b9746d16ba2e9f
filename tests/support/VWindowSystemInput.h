#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Pointer and key events made by the X server itself (its XTEST extension), on its
    own connection: they reach the application's windows exactly as a user's do, and
    the live pointer moves with them, which components that poll it (popup menus)
    need. Each call returns once the server has taken the events; the application
    reads them when its message loop runs.
*/
namespace VWindowSystemInput
{
    /** Whether the display is there and has the extension. */
    bool Vavailable();

    void VmovePointer (juce::Point<int> screen);

    /** Presses (or releases) a pointer button: 1 left, 3 right. */
    void Vbutton (int button, bool down);

    /** Presses and releases a button `count` times at the pointer's place, the events
        taken by the server together, so that they are stamped as close together as
        a user's fastest clicks, however busy the machine is. */
    void VclickTimes (int button, int count);

    /** Presses (or releases) the control key, held over pointer events between. */
    void VholdControl (bool down);

    /** Presses and releases a key with the modifiers it names (shift added for a
        character typed with it); false when the keyboard has no key for it. */
    bool Vkey (const juce::KeyPress& key);

    /** What a window manager sends a window it was asked to activate when the window
        stays where it is (one did at every press that reached a window of the
        application): a synthetic configure notice of the window's own place and
        size. Sent on the same connection as the pointer events, so it reaches the
        window after the events made before it. */
    void VanswerActivation (void* nativeWindow);

    /** The icon the server holds for a window, as a window manager reads it (the first
        picture of its _NET_WM_ICON); invalid when the window has none. */
    juce::Image VwindowIcon (void* nativeWindow);

    /** Whether the window system stacks `upper`'s top window (its frame when a window
        manager framed it) above `lower`'s; false when either is not on the screen. */
    bool VisStackedAbove (void* upperNativeWindow, void* lowerNativeWindow);
}
