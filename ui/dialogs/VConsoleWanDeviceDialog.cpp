/*
 * Shows the remote device screen as a dialog: the screen reports a code, and the dialog translates
 * it into its own result and ends.
 */
#include "ui/dialogs/VConsoleWanDeviceDialog.h"

#include "ui/dialogs/VConsoleWanDeviceScreen.h"

VConsoleWanDeviceDialog::VConsoleWanDeviceDialog()
    : screen (std::make_unique<VConsoleWanDeviceScreen>())
{
    screen->VaddScreenListener (this);
    addAndMakeVisible (*screen);
    setSize (dialogWidth, dialogHeight);
}

VConsoleWanDeviceDialog::~VConsoleWanDeviceDialog()
{
    // The reset destroys the screen, so the listener has to go first.
    screen->VremoveScreenListener (this);
    screen.reset();
}

void VConsoleWanDeviceDialog::VresetScreen()
{
    if (auto* dialog = VgetExistingInstance())
        dialog->VgetScreen().VresetScreen();
}

void VConsoleWanDeviceDialog::VdialogScreenCallback (int code)
{
    if (code == VConsoleWanDeviceScreen::connectedCode)
        VendDialog (*this, 0);
    else if (code == VConsoleWanDeviceScreen::cancelledCode)
        VendDialog (*this, -1);
}

void VConsoleWanDeviceDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
}

void VConsoleWanDeviceDialog::resized()
{
    // A 600 by 280 dialog gives the screen 596 by 276.
    screen->setSize (getWidth() - 4, getHeight() - 4);
}
