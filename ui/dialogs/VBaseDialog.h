#pragma once

#include "ui/dialogs/VDialogButtonListener.h"
#include "ui/dialogs/VDialogScreenListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

/**
    The base of every console dialog. A concrete dialog derives from this class,
    then from the JUCE component that is its visible content, then from the JUCE
    listeners its controls need. Its content is shown by `VlaunchModalDialog`; the
    dialog's buttons end it with `VendDialog`, which closes the window that holds the
    content with the result (the launcher then tells the result listeners) or, when
    the content is not inside such a window, tells the button listeners.

    Each dialog class has one instance, kept by the dialog registry. Message thread only.
*/
class VBaseDialog : public VDialogScreenListener
{
public:
    VBaseDialog() = default;
    ~VBaseDialog() override = default;

    /** A hosted screen's event; the base ignores it. */
    void VdialogScreenCallback (int code) override;

    /** The result delivered when the window is closed by its close button or by
        Escape rather than by `VendDialog`. A dialog may reset its result fields here.
        The base answers 0, the same value as Ok. */
    virtual int VcloseButtonResult();

    void VaddButtonListener (VDialogButtonListener* listener);
    void VremoveButtonListener (VDialogButtonListener* listener);

    /** Calls every button listener with the dialog ID and `result`, newest first;
        a listener may remove itself. */
    void VnotifyButtonListeners (int result);

    int VgetDialogID() const noexcept           { return dialogID; }
    void VsetDialogID (int newDialogID) noexcept { dialogID = newDialogID; }

protected:
    /** Ends the dialog whose content is `content` with `result`. */
    void VendDialog (juce::Component& content, int result);

private:
    std::vector<VDialogButtonListener*> buttonListeners;
    int dialogID = -1;

    JUCE_DECLARE_NON_COPYABLE (VBaseDialog)
};
