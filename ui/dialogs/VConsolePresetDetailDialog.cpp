#include "ui/dialogs/VConsolePresetDetailDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePresetDetailScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsolePresetDetailDialog::VConsolePresetDetailDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsolePresetDetailScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    setSize (dialogWidth, dialogHeight);
}

VConsolePresetDetailDialog::~VConsolePresetDetailDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsolePresetDetailDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsolePresetDetailDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    screen->setSize (w - 4 < 700 ? narrowScreenWidth : w - 24, screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsolePresetDetailDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, okResult);
}
