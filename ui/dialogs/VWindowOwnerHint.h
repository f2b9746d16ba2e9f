#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps a box or dialog above the window it blocks.

    A modal window is on the desktop beside the window it blocks; a click on the
    blocked window lets the window manager raise that one over it, and the box is out
    of sight while the window behind answers nothing (JUCE's own raise of the modal
    window at such a click loses to the window manager). The window system's
    transient-for hint (WM_TRANSIENT_FOR) names a window's owner, and window managers
    keep a window above its owner. JUCE does not set it, so every alert, question and
    text box of the prompt service and every dialog window sets it here before it is
    shown, naming the window it blocks: the topmost modal window, else the main
    window (the first window on the desktop that is neither a box nor a dialog).

    Uses a display connection of its own, opened on first use, and makes the hint
    reach the server before the call returns, so the window manager has it when the
    window is mapped. Message thread only; does nothing without a display.
*/
namespace VWindowOwnerHint
{
/** The window that `box` blocks once it is shown, or null when there is none. */
juce::Component* VfindBlockedWindow (const juce::Component& box);

/** Names the blocked window as the owner of `box`'s native window (which must exist:
    the box is on the desktop). Returns the owner named, or null. */
juce::Component* VsetOwnerOf (juce::Component& box);

/** Names `mainWindow` as the owner of every box and dialog on the desktop that names
    none, then stacks the modal windows in their order above it. A dialog shown before
    the main window was on the desktop (the first start's region dialog, and a box over
    it) found no window to name, and the main window, mapped after it, covered it: the
    user saw a window whose menus answered nothing. The main window calls this once it
    is shown. */
void VadoptUnownedWindows (juce::Component& mainWindow);

/** Stacks the modal windows in their modal order, the topmost modal window above
    every other, on a click on a window they block. JUCE's own raise there
    (`ModalComponentManager::bringModalComponentsToFront`) restacks each lower modal
    window with the window above it in reverse, so a click on a dialog beside its box
    put the dialog over the box even with no window manager; a modal window calls this
    from `inputAttemptWhenModal` after JUCE's. */
void VrestackModalWindows();

/** The window that the native window of `window` names as its owner (the X11 window
    ID; 0 when none or no display). For tests. */
unsigned long VgetOwnerWindowID (const juce::Component& window);

/** The native window ID of the component's top-level window; 0 when none. */
unsigned long VgetNativeWindowID (const juce::Component& window);
} // namespace VWindowOwnerHint
