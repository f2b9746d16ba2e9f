/*
 * Wraps the form in a scroll window above two buttons and passes the control, the parameter and
 * both permissions straight to it. Edits stay inside the form until the ok button has it copy
 * them. Both buttons and the window's own close button end with a result code.
 */
#include "ui/protocols/VConsole3rdPartyDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/protocols/VConsole3rdPartyScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsole3rdPartyDialog::VConsole3rdPartyDialog()
    : screen (std::make_unique<VConsole3rdPartyScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (845, 610);
}

VConsole3rdPartyDialog::~VConsole3rdPartyDialog()
{
    // The screen ends the tests of its working copy as it goes.
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsole3rdPartyDialog::VsetControlObject (VControlBaseComponent* control, VDSP3rdPartyParameterID* parameter,
                                                bool readAllowed, bool writeAllowed)
{
    screen->VsetControlObject (control, parameter, readAllowed, writeAllowed);
}

VControlBaseComponent* VConsole3rdPartyDialog::VgetControl() const noexcept
{
    return screen->VgetControl();
}

VDSP3rdPartyParameterID* VConsole3rdPartyDialog::VgetParameter() const noexcept
{
    return screen->VgetTargetParameter();
}

int VConsole3rdPartyDialog::VcloseButtonResult()
{
    return cancelResult;
}

void VConsole3rdPartyDialog::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
}

void VConsole3rdPartyDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int inner = width - 4;
    scrollWindow->setBounds (0, 0, juce::jmax (0, inner), juce::jmax (0, height - 54));
    // The form keeps its own height and follows only the width: at the initial 845, inner is 841,
    // so the form stays at 825; from inner 845 on it is 20 narrower than inner.
    screen->setSize (inner < 845 ? 825 : width - 24, screen->getHeight());
    vplaceOkCancel (okButton, cancelButton, inner / 2, height - 39);
}

void VConsole3rdPartyDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // The copy comes first, so that an opener told okResult finds the control already updated.
        screen->VapplyToControl();
        VendDialog (*this, okResult);
    }
    else if (button == &cancelButton)
    {
        VendDialog (*this, cancelResult);
    }
}
