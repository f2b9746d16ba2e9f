/*
 * Keeps the button listeners and the way of ending that the dialogs share. VendDialog first asks
 * the launcher to close the window around the content, and calls the button listeners itself only
 * when the launcher returns false.
 */
#include "ui/dialogs/VBaseDialog.h"

#include "ui/dialogs/VModalDialogLauncher.h"

#include <algorithm>

void VBaseDialog::VdialogScreenCallback (int)
{
}

int VBaseDialog::VcloseButtonResult()
{
    return 0;
}

void VBaseDialog::VaddButtonListener (VDialogButtonListener* listener)
{
    if (listener != nullptr && std::find (buttonListeners.begin(), buttonListeners.end(), listener) == buttonListeners.end())
        buttonListeners.push_back (listener);
}

void VBaseDialog::VremoveButtonListener (VDialogButtonListener* listener)
{
    auto it = std::find (buttonListeners.begin(), buttonListeners.end(), listener);
    if (it != buttonListeners.end())
        buttonListeners.erase (it);
}

void VBaseDialog::VnotifyButtonListeners (int result)
{
    // A callback may change buttonListeners, which would invalidate iterators into it, so the loop
    // walks a copy. The lookup in the live list skips a listener that an earlier callback removed.
    const auto snapshot = buttonListeners;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (std::find (buttonListeners.begin(), buttonListeners.end(), *it) != buttonListeners.end())
            (*it)->VdialogButtonCallback (dialogID, result);
}

void VBaseDialog::VendDialog (juce::Component& content, int result)
{
    if (! VModalDialogLauncher::get().VendDialog (content, result))
        VnotifyButtonListeners (result);
}
