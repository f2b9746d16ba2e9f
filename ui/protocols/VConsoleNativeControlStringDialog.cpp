/*
 * Wraps a separately laid out screen in a scroll window, keeps a 54-pixel strip below it for the
 * button, and ends the dialog with okResult when that button is clicked.
 */
#include "ui/protocols/VConsoleNativeControlStringDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/protocols/VConsoleNativeControlStringScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleNativeControlStringDialog::VConsoleNativeControlStringDialog()
    : screen (std::make_unique<VConsoleNativeControlStringScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    setSize (600, 340);
}

VConsoleNativeControlStringDialog::~VConsoleNativeControlStringDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleNativeControlStringDialog::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
}

void VConsoleNativeControlStringDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    scrollWindow->setBounds (0, 0, width, juce::jmax (0, height - 54));
    // Below 604 pixels the screen keeps a width of 580, and from there it grows with the dialog;
    // both branches meet, since 604 - 24 is 580.
    screen->setSize (width < 604 ? 580 : width - 24, screen->getHeight());
    okButton.setBounds ((width - 74) / 2, height - 39, 70, 30);
}

void VConsoleNativeControlStringDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, okResult);
}
