#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsole3rdPartyControlConfigScreen;
class VControlBaseComponent;
class VScrollWindow;

/**
    "3rd Party Control Configuration": the name form of a control's published DSP
    parameter (`VConsole3rdPartyControlConfigScreen`) in a scroll window, with "Ok",
    which applies the name and closes with 1 only when that succeeds, and "Cancel",
    which closes with 0 and changes nothing. The screen's Return on a free name acts
    as "Ok". One instance; it owns its screen and scroll window. Message thread only.
*/
class VConsole3rdPartyControlConfigDialog : public VDialogShell<>,
                                            public VDialogInstance<VConsole3rdPartyControlConfigDialog,
                                                                   VDialogSlot::thirdPartyControlConfig>
{
public:
    static constexpr int okResult = 1;
    static constexpr int cancelResult = 0;
    /** The screen's codes: 0 acts as "Ok", 3 as "Cancel". */
    static constexpr int okCode = 0;
    static constexpr int cancelCode = 3;
    /** Opened to give a name, and to change one. */
    static constexpr int createDialogID = 2;
    static constexpr int changeDialogID = 3;
    static constexpr int dialogWidth = 600;
    static constexpr int dialogHeight = 380;

    VConsole3rdPartyControlConfigDialog();
    ~VConsole3rdPartyControlConfigDialog() override;

    /** Shows the control's name and values and launches the dialog (caption 477,
        resizable, Escape closes) under dialog ID 3 when the control's parameter
        already has a name, else 2. A caller that needs the result registers as a
        modal-dialog result listener first. Nothing happens without a control. */
    static void VopenForControl (VControlBaseComponent* control);

    VConsole3rdPartyControlConfigScreen& VgetScreen() noexcept  { return *screen; }
    VScrollWindow& VgetScrollWindow() noexcept                  { return *scrollWindow; }
    juce::Button& VgetOkButton() noexcept                       { return okButton; }
    juce::Button& VgetCancelButton() noexcept                   { return cancelButton; }

    void VdialogScreenCallback (int code) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void buttonClicked (juce::Button* button) override;

private:
    void vok();

    std::unique_ptr<VScrollWindow> scrollWindow;
    std::unique_ptr<VConsole3rdPartyControlConfigScreen> screen;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyControlConfigDialog)
};
