#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsoleGenericControlScreen;
class VControlBaseComponent;
class VDSPGenericParameterID;
class VScrollWindow;

/**
    The dialog around the generic control binding form: the form in a scroll window,
    "Ok" and "Cancel". "Ok" copies the edited binding into the control
    (`VConsoleGenericControlScreen::VapplyToControl`) and ends with 0; "Cancel" ends
    with 1 and changes nothing. A close by the window's button or Escape also answers
    1, so that an opener never takes a discarded edit for "Ok".

    One instance (created on first use, deleted at shut-down); it owns the form and
    the scroll window. The control and parameter are borrowed. Message thread only.
*/
class VConsoleGenericControlDialog
    : public VDialogShell<>,
      public VDialogInstance<VConsoleGenericControlDialog, VDialogSlot::genericControl>
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;
    /** The dialog ID the control views open it with. */
    static constexpr int dialogID = 5;

    VConsoleGenericControlDialog();
    ~VConsoleGenericControlDialog() override;

    /** Loads the form with the control and parameter (the form keeps them). */
    void VsetControlObject (VControlBaseComponent* control, VDSPGenericParameterID* parameter);

    /** Closing the window discards the edits, as "Cancel" does. */
    int VcloseButtonResult() override;

    VConsoleGenericControlScreen* VgetScreen() const noexcept  { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept           { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                      { return okButton; }
    juce::Button& VgetCancelButton() noexcept                  { return cancelButton; }
    /** What the form holds (null once the control is destroyed). */
    VControlBaseComponent* VgetControl() const noexcept;
    VDSPGenericParameterID* VgetParameter() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleGenericControlScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleGenericControlDialog)
};
