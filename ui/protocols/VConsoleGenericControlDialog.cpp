/*
 * Wraps the binding form in a scroll window with two buttons and passes loading and queries
 * straight to the form, which holds all the editing state. Nothing reaches the control until the
 * first button makes the form apply its copy; the other button and the window's close button share
 * one result and leave the control as it was.
 */
#include "ui/protocols/VConsoleGenericControlDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/protocols/VConsoleGenericControlScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleGenericControlDialog::VConsoleGenericControlDialog()
    : screen (std::make_unique<VConsoleGenericControlScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setSize (845, 610);
}

VConsoleGenericControlDialog::~VConsoleGenericControlDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleGenericControlDialog::VsetControlObject (VControlBaseComponent* newControl, VDSPGenericParameterID* newParameter)
{
    screen->VsetControlObject (newControl, newParameter);
}

VControlBaseComponent* VConsoleGenericControlDialog::VgetControl() const noexcept
{
    return screen->VgetControl();
}

VDSPGenericParameterID* VConsoleGenericControlDialog::VgetParameter() const noexcept
{
    return screen->VgetTargetParameter();
}

int VConsoleGenericControlDialog::VcloseButtonResult()
{
    return cancelResult;
}

void VConsoleGenericControlDialog::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
}

void VConsoleGenericControlDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    scrollWindow->setBounds (0, 0, width, juce::jmax (0, height - 54));
    // Only the width follows the dialog; the height belongs to the form, which sets it from its
    // key rows. Widths below 849 give 825, so at the initial 845 the form is 825 wide, and at 1000
    // it is 976.
    screen->setSize (width < 849 ? 825 : width - 24, screen->getHeight());

    const int w = width - 4;
    vplaceOkCancel (okButton, cancelButton, w / 2, height - 39);
}

void VConsoleGenericControlDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        screen->VapplyToControl();
        VendDialog (*this, okResult);
    }
    else if (button == &cancelButton)
    {
        VendDialog (*this, cancelResult);
    }
}
