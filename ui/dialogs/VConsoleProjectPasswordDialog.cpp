#include "ui/dialogs/VConsoleProjectPasswordDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleProjectPasswordScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleProjectPasswordDialog::VConsoleProjectPasswordDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleProjectPasswordScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    setSize (550, 150);
}

VConsoleProjectPasswordDialog::~VConsoleProjectPasswordDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleProjectPasswordDialog::VsetProject (VProjectContainer* project)
{
    screen->VsetProjectContainer (project);
}

void VConsoleProjectPasswordDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
}

void VConsoleProjectPasswordDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    screen->setSize (w - 4 < 500 ? 480 : w - 24, screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleProjectPasswordDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, 0);
}
