/*
 * Builds, lays out and takes down the window around the raw-command test screen. The constructor
 * places the screen in the scroll window, resized() ties the screen's width to the dialog's, and
 * the destructor releases both together.
 */
#include "ui/protocols/VConsole3rdPartyTestDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/protocols/VConsole3rdPartyTestScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsole3rdPartyTestDialog::VConsole3rdPartyTestDialog()
    : screen (std::make_unique<VConsole3rdPartyTestScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    // Comes last because setting the size calls resized(), which needs the scroll window and the
    // screen.
    setSize (700, 430);
}

VConsole3rdPartyTestDialog::~VConsole3rdPartyTestDialog()
{
    vdropScrolledScreen (scrollWindow, screen); // stops a running test
}

void VConsole3rdPartyTestDialog::VendTestsOf (const VDSP3rdPartyParameterID* parameter)
{
    if (auto* dialog = VgetExistingInstance())
        dialog->screen->VendTestOf (parameter);
}

void VConsole3rdPartyTestDialog::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
}

void VConsole3rdPartyTestDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    scrollWindow->setBounds (0, 0, juce::jmax (0, width - 4), juce::jmax (0, height - 54));
    // Only the width is set; the screen chooses its own height when a test starts. At 703 the
    // screen gets 680, and at 704 it gets 704 - 24 = 680 too, so the switch makes no jump.
    screen->setSize (width - 4 < 700 ? 680 : width - 24, screen->getHeight());
    okButton.setBounds ((width - 74) / 2, height - 39, 70, 30);
}

void VConsole3rdPartyTestDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, okResult);
}
