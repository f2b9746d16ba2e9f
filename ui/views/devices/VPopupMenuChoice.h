#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Shows a popup menu and waits for the user's choice (the item ID, 0 when the menu
    was dismissed). The device blocks that must have the answer before they go on
    (the DSP block's touch-panel list) ask through here: by default the menu is shown
    in a modal loop, and tests install a chooser that answers at once, so no test
    opens a real menu. The menu counts as an open box for the system's quit
    (`VPromptSilence`): during the quit, or chosen after it began, it answers 0.
    Message thread only.
*/
namespace VPopupMenuChoice
{
using Chooser = std::function<int (const juce::PopupMenu& menu)>;

/** The chosen item ID of the menu, through the installed chooser. */
int Vchoose (const juce::PopupMenu& menu);

/** Installs a chooser (empty: back to the modal menu); returns the one it replaces. */
Chooser Vinstall (Chooser chooser);
} // namespace VPopupMenuChoice
