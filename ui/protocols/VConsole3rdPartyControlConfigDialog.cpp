/*
 * Wraps the name form in a scroll window with two buttons and turns its outcome into a dialog
 * result. The Ok button and the screen's Return key both end in vok, which closes the dialog only
 * after the screen has applied the name. Cancel ends the dialog without touching the control.
 */
#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"

#include "control/panel/VControlBaseComponent.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyControlConfigScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsole3rdPartyControlConfigDialog::VConsole3rdPartyControlConfigDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsole3rdPartyControlConfigScreen>())
{
    screen->VaddListener (this);
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setWantsKeyboardFocus (true);
    // Comes last because a size change calls resized at once, which uses the scroll window, the
    // screen and the buttons.
    setSize (dialogWidth, dialogHeight);
}

VConsole3rdPartyControlConfigDialog::~VConsole3rdPartyControlConfigDialog()
{
    screen->VremoveListener (this);
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsole3rdPartyControlConfigDialog::VopenForControl (VControlBaseComponent* control)
{
    if (control == nullptr)
        return;
    auto* dialog = VgetInstance();
    // The screen is filled before the launch, so the dialog never appears with the values of an
    // earlier control.
    dialog->VgetScreen().VsetControlObject (control);
    const bool named = control->VgetParameter3rdPartyName().isNotEmpty();
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (477), true, true, named ? changeDialogID : createDialogID);
}

void VConsole3rdPartyControlConfigDialog::vok()
{
    // On false the dialog stays open so that the user can correct the name. An unchanged name also
    // counts as false.
    if (screen->VapplyName())
        VendDialog (*this, okResult);
}

void VConsole3rdPartyControlConfigDialog::VdialogScreenCallback (int code)
{
    if (code == okCode)
        vok();
    else if (code == cancelCode)
        VendDialog (*this, cancelResult);
}

void VConsole3rdPartyControlConfigDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        vok();
    else if (button == &cancelButton)
        VendDialog (*this, cancelResult);
}

void VConsole3rdPartyControlConfigDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsole3rdPartyControlConfigDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int innerWidth = w - 4;
    scrollWindow->setBounds (0, 0, innerWidth, h - 54);
    // At width 600 the inner width is 596, so the screen keeps its fixed width; from 604 on it
    // follows the dialog, 580 wide at first.
    screen->setSize (innerWidth < dialogWidth ? VConsole3rdPartyControlConfigScreen::screenWidth : w - 24,
                     screen->getHeight());
    vplaceOkCancel (okButton, cancelButton, innerWidth / 2, h - 39);
}

void VConsole3rdPartyControlConfigDialog::focusGained (FocusChangeType)
{
    if (screen->isShowing())
        screen->grabKeyboardFocus();
}
