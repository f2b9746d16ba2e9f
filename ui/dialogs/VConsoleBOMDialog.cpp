#include "ui/dialogs/VConsoleBOMDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleBOMScreen.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VScrollWindow.h"

namespace
{
constexpr int bomDialogTitleCaption = 554;
constexpr int bomDialogOkCaption = 79;
} // namespace

VConsoleBOMDialog::VConsoleBOMDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsoleBOMScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, bomDialogOkCaption);

    setSize (dialogWidth, dialogHeight);
}

VConsoleBOMDialog::~VConsoleBOMDialog()
{
    // The rows go first, while the screen that holds them still exists.
    screen->VclearBOM();
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleBOMDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    dialog->VgetScreen().VsetProject (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (bomDialogTitleCaption), true, false, dialogID);
}

void VConsoleBOMDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsoleBOMDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    screen->setSize (w - 4 < dialogWidth ? VConsoleBOMScreen::screenWidth : w - 24, screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleBOMDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, okResult);
}
