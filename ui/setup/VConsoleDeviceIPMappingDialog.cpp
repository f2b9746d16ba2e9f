#include "ui/setup/VConsoleDeviceIPMappingDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleDeviceIPMappingDialog::VConsoleDeviceIPMappingDialog()
    : screen (std::make_unique<VConsoleDeviceIPMappingScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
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
    setSize (dialogWidth, VgetDialogHeight (0));
}

VConsoleDeviceIPMappingDialog::~VConsoleDeviceIPMappingDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    scrollWindow->setViewedComponent (nullptr, false);
    screen.reset();
    scrollWindow.reset();
}

void VConsoleDeviceIPMappingDialog::VsetMappingData (const juce::String& ipText, VDeviceGenericParameterID* ownerList,
                                                     const juce::OwnedArray<VDeviceParameterDefinition>* definitions)
{
    screen->VsetMappingData (ipText, ownerList, definitions);
    setSize (dialogWidth, VgetDialogHeight (screen->VgetParameterCount()));
}

juce::String VConsoleDeviceIPMappingDialog::VgetMappingName() const
{
    return screen->VgetDeviceIPText();
}

int VConsoleDeviceIPMappingDialog::VgetDialogHeight (int definitionCount) noexcept
{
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
    okButton.setBounds (w / 2 - 110, height - 39, 70, 30);
    cancelButton.setBounds (w / 2 + 40, height - 39, 70, 30);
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
        screen->VapplyKeyAttributes();
        VendDialog (*this, okResult);
    }
    else if (button == &cancelButton)
    {
        VendDialog (*this, cancelResult);
    }
}
