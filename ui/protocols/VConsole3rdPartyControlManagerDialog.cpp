#include "ui/protocols/VConsole3rdPartyControlManagerDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyControlManagerScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsole3rdPartyControlManagerDialog::VConsole3rdPartyControlManagerDialog()
    : scrollWindow (std::make_unique<VScrollWindow>()),
      screen (std::make_unique<VConsole3rdPartyControlManagerScreen>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);

    setSize (dialogWidth, dialogHeight);
}

VConsole3rdPartyControlManagerDialog::~VConsole3rdPartyControlManagerDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsole3rdPartyControlManagerDialog::VopenForProject (VProjectContainer* project)
{
    if (project == nullptr)
        return;
    auto* dialog = VgetInstance();
    dialog->VgetScreen().VsetProjectContainer (project);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (545), true, false, dialogID);
}

void VConsole3rdPartyControlManagerDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VConsole3rdPartyControlManagerDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int innerWidth = w - 4;
    scrollWindow->setBounds (0, 0, innerWidth, h - 54);
    screen->setSize (innerWidth < dialogWidth ? VConsole3rdPartyControlManagerScreen::screenWidth : w - 24,
                     screen->getHeight());
    okButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsole3rdPartyControlManagerDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, okResult);
}
