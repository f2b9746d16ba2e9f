/*
 * Wraps the device selection screen in a scroll window and decides what becomes of the caller's
 * lists when the dialog ends. VsetDeviceList() passes the lists by reference to the screen, whose
 * boxes write into them as they are clicked. Ok, Cancel and window close each make the screen drop
 * those references before the result is delivered; Ok alone also saves the skip-Dante choice.
 */
#include "ui/dialogs/VConsoleGoOnlineDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleGoOnlineScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleGoOnlineDialog::VConsoleGoOnlineDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleGoOnlineScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    vaddButton (cancelButton, 80);

    setSize (900, 490);
}

VConsoleGoOnlineDialog::~VConsoleGoOnlineDialog()
{
    // The screen goes before its scroll window; it forgets the caller's lists unread.
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleGoOnlineDialog::VsetDeviceList (juce::StringArray& projectDeviceNames, juce::Array<bool>& mappedFlags,
                                             juce::StringArray& physicalDeviceNames, juce::Array<bool>& onlineFlags,
                                             juce::Array<bool>& selectedFlags, juce::Array<bool>& loadFlags,
                                             juce::uint8& skipDante, juce::Array<bool>& backupTargetFlags,
                                             const juce::String& backupText, bool backupPossible,
                                             juce::Array<int>& statusCodes)
{
    // Being static, the method finds the dialog through the registry; without an instance it does
    // nothing and the lists stay untouched.
    if (auto* dialog = VgetExistingInstance())
        dialog->VgetScreen().VsetDeviceList (projectDeviceNames, mappedFlags, physicalDeviceNames, onlineFlags,
                                             selectedFlags, loadFlags, skipDante, backupTargetFlags,
                                             backupText, backupPossible, statusCodes);
}

// Besides giving the result it drops the lists and the rows, so it must not be called as a mere
// query.
int VConsoleGoOnlineDialog::VcloseButtonResult()
{
    screen->VforgetDeviceList();
    return cancelResult;
}

void VConsoleGoOnlineDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsoleGoOnlineDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 900 wide Ok sits at x 343 and Cancel at 483, with a gap of 70 between them.
    okButton.setBounds ((w - 214) / 2, h - 44, 70, 30);
    cancelButton.setBounds ((w + 66) / 2, h - 44, 70, 30);
    scrollWindow->setBounds (0, 0, w - 4, h - 54);
}

void VConsoleGoOnlineDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Must precede VendDialog(): the release still reads the caller's skip byte, which may be
        // gone once the caller has its answer.
        screen->VreleaseDeviceList();
        VendDialog (*this, okResult);
    }
    else if (button == &cancelButton)
    {
        // The caller may free its lists once it has the answer: let go of them now,
        // unread, so that teardown neither reads nor saves through them.
        screen->VforgetDeviceList();
        VendDialog (*this, cancelResult);
    }
}
