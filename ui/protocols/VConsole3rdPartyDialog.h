#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsole3rdPartyScreen;
class VControlBaseComponent;
class VDSP3rdPartyParameterID;
class VScrollWindow;

/**
    The dialog around the raw-command binding form: the form in a scroll window,
    "Ok" and "Cancel". "Ok" copies the edited binding into the control
    (`VConsole3rdPartyScreen::VapplyToControl`) and ends with 0; "Cancel" ends with 1
    and changes nothing. A close by the window's button also answers 1, so that an
    opener never takes a discarded edit for "Ok".

    One instance (created on first use, deleted at shut-down before the test
    dialog); it owns the form and the scroll window. The control and parameter are
    borrowed. Message thread only.
*/
class VConsole3rdPartyDialog
    : public VDialogShell<>,
      public VDialogInstance<VConsole3rdPartyDialog, VDialogSlot::thirdPartyControlElement>
{
public:
    static constexpr int okResult = 0;
    static constexpr int cancelResult = 1;
    /** The dialog ID the control views open it with. */
    static constexpr int dialogID = 4;

    VConsole3rdPartyDialog();
    ~VConsole3rdPartyDialog() override;

    /** Loads the form with the control and parameter and what the control may do
        with the device: read its value from it, write its value to it. */
    void VsetControlObject (VControlBaseComponent* control, VDSP3rdPartyParameterID* parameter,
                            bool readAllowed, bool writeAllowed);

    /** Closing the window discards the edits, as "Cancel" does. */
    int VcloseButtonResult() override;

    VConsole3rdPartyScreen* VgetScreen() const noexcept    { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept       { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                  { return okButton; }
    juce::Button& VgetCancelButton() noexcept              { return cancelButton; }
    /** What the form holds (null once the control is destroyed). */
    VControlBaseComponent* VgetControl() const noexcept;
    VDSP3rdPartyParameterID* VgetParameter() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsole3rdPartyScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyDialog)
};
