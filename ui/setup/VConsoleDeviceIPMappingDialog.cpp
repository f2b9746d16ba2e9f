/*
 * Hosts the mapping screen and sizes itself to the number of parameter rows. Edits stay in the
 * screen while the dialog is open; the OK button copies the key attributes to the caller's list
 * before the dialog ends, while the cancel button and closing the window answer cancelResult
 * without copying. VsetMappingData binds the screen and has to come before the user edits
 * anything.
 */
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleDeviceIPMappingDialog::VConsoleDeviceIPMappingDialog()
    : screen (std::make_unique<VConsoleDeviceIPMappingScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (okButton, 79);
    vaddButton (cancelButton, 80);

    setWantsKeyboardFocus (true);
    setSize (dialogWidth, VgetDialogHeight (0));
}

VConsoleDeviceIPMappingDialog::~VConsoleDeviceIPMappingDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleDeviceIPMappingDialog::VsetMappingData (const juce::String& ipText, VDeviceGenericParameterID* ownerList,
                                                     const juce::OwnedArray<VDeviceParameterDefinition>* definitions)
{
    screen->VsetMappingData (ipText, ownerList, definitions);
    // Needs the count the screen has just taken over, so it follows the binding.
    setSize (dialogWidth, VgetDialogHeight (screen->VgetParameterCount()));
}

juce::String VConsoleDeviceIPMappingDialog::VgetMappingName() const
{
    // The screen takes over an address when its field commits, not on OK, so after a cancel this
    // can differ from the text passed in.
    return screen->VgetDeviceIPText();
}

int VConsoleDeviceIPMappingDialog::VgetDialogHeight (int definitionCount) noexcept
{
    // Three definitions give 255, which leaves 201 for the scroll window above the 54-pixel button
    // strip, enough for the screen's 180.
    return definitionCount > 0 ? 25 * definitionCount + 180 : 130;
}

int VConsoleDeviceIPMappingDialog::VcloseButtonResult()
{
    return cancelResult;
}

void VConsoleDeviceIPMappingDialog::paint (juce::Graphics& g)
{
    g.fillAll (VConsolePreferenceLook::panelBackground);
}

void VConsoleDeviceIPMappingDialog::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int w = width - 4;
    scrollWindow->setBounds (0, 0, w, juce::jmax (0, height - 54));
    screen->setSize (w < dialogWidth ? 620 : width - 24, screen->getHeight());
    vplaceOkCancel (okButton, cancelButton, w / 2, height - 39);
}

void VConsoleDeviceIPMappingDialog::focusGained (FocusChangeType)
{
    if (screen->isShowing())
        screen->grabKeyboardFocus();
}

void VConsoleDeviceIPMappingDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Copies committed values only, and does so before the dialog ends, so the list is up to
        // date when the result arrives.
        screen->VapplyKeyAttributes();
        VendDialog (*this, okResult);
    }
    else if (button == &cancelButton)
    {
        VendDialog (*this, cancelResult);
    }
}
