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
    scrollWindow->setViewedComponent (screen.get(), false);
    addAndMakeVisible (*scrollWindow);

    okButton.setButtonText (VUtility::VgetCaptionText (79));
    cancelButton.setButtonText (VUtility::VgetCaptionText (80));
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    setWantsKeyboardFocus (true);
    setSize (dialogWidth, dialogHeight);
}

VConsole3rdPartyControlConfigDialog::~VConsole3rdPartyControlConfigDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    screen->VremoveListener (this);
    scrollWindow->setViewedComponent (nullptr, false);
    screen.reset();
    scrollWindow.reset();
}

void VConsole3rdPartyControlConfigDialog::VopenForControl (VControlBaseComponent* control)
{
    if (control == nullptr)
        return;
    auto* dialog = VgetInstance();
    dialog->VgetScreen().VsetControlObject (control);
    const bool named = control->VgetParameter3rdPartyName().isNotEmpty();
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (477), true, true, named ? changeDialogID : createDialogID);
}

void VConsole3rdPartyControlConfigDialog::vok()
{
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
    screen->setSize (innerWidth < dialogWidth ? VConsole3rdPartyControlConfigScreen::screenWidth : w - 24,
                     screen->getHeight());
    okButton.setBounds (innerWidth / 2 - 110, h - 39, 70, 30);
    cancelButton.setBounds (innerWidth / 2 + 40, h - 39, 70, 30);
}

void VConsole3rdPartyControlConfigDialog::focusGained (FocusChangeType)
{
    if (screen->isShowing())
        screen->grabKeyboardFocus();
}
