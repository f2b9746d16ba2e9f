#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <memory>

class VConsole3rdPartyTestScreen;
class VDSP3rdPartyParameterID;
class VScrollWindow;

/**
    The dialog around the raw-command test screen: the screen in a scroll window and
    one "Ok" button, which ends the dialog with 0 while the test and the screen's
    repainting go on. The raw-command editor starts a test on the screen and then
    opens this dialog (dialog ID 0: nobody hears of its result).

    One instance (created on first use, deleted at shut-down, after the editor's
    dialog); it owns the screen and the scroll window, and through the screen the
    running test. Message thread only.
*/
class VConsole3rdPartyTestDialog
    : public VDialogShell<>,
      public VDialogInstance<VConsole3rdPartyTestDialog, VDialogSlot::thirdPartyTest>
{
public:
    static constexpr int okResult = 0;
    /** The dialog ID it is opened with: no result listener is told. */
    static constexpr int dialogID = 0;

    VConsole3rdPartyTestDialog();
    ~VConsole3rdPartyTestDialog() override;

    /** Ends a test of `parameter` in the existing dialog, if any (creates none):
        the owner of a parameter calls it before the parameter changes or goes. */
    static void VendTestsOf (const VDSP3rdPartyParameterID* parameter);

    VConsole3rdPartyTestScreen* VgetScreen() const noexcept     { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept            { return scrollWindow.get(); }
    juce::Button& VgetOkButton() noexcept                       { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsole3rdPartyTestScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyTestDialog)
};
