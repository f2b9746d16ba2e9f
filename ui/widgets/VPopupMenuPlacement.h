#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Where a context menu opens: at the point the user pressed, whatever scrolls,
    zooms or transforms the view that was pressed. The menu's top-left corner goes
    to that point; it opens above the point only when it would not fit below.

    Every context menu of the editors and their views is shown through `VshowAt`;
    tests install a shower that records the options instead of opening a menu.
    Message thread only.
*/
namespace VPopupMenuPlacement
{
/** The one-pixel screen area at a point of a component, in the component's own
    coordinates (its transforms and the scrolling of every viewport above it count). */
juce::Rectangle<int> VtargetAreaAt (const juce::Component& component, juce::Point<float> localPoint);

/** Menu options that open the menu at the event's point. */
juce::PopupMenu::Options VoptionsAt (const juce::MouseEvent& event);

/** Menu options that open the menu at the mouse pointer, where no event is at hand. */
juce::PopupMenu::Options VoptionsAtPointer();

using Shower = std::function<void (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                   std::function<void (int)> done)>;

/** Shows the menu at the event's point and calls `done` with the chosen item ID (0
    when dismissed), through the installed shower. */
void VshowAt (const juce::PopupMenu& menu, const juce::MouseEvent& event, std::function<void (int)> done);

/** Installs a shower (empty: back to the real menu); returns the one it replaces. */
Shower Vinstall (Shower shower);

/** The window a menu opens inside: the parent the options name, else the window of
    their target component, else the window under their target area; null when
    none shows or it is a temporary window (the menu then gets a window of its own).

    A menu in a window of its own is lost to the first click that reaches a window
    without the focus: the toolkit asks the window manager to activate the window at
    every press, the window manager answers with a configure notice of the unchanged
    window, and the toolkit takes any configure notice of a window with a native
    title bar for a drag of that title bar, which closes every menu of its own window
    over it. A menu inside the window is part of it, and stays open. The
    look-and-feels give every menu, combo box list and menu bar menu this parent. */
juce::Component* VwindowToOpenIn (const juce::PopupMenu::Options& options);
} // namespace VPopupMenuPlacement
