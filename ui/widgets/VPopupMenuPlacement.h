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
} // namespace VPopupMenuPlacement
