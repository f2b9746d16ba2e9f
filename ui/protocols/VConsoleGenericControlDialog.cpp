#include "ui/protocols/VConsoleGenericControlDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/protocols/VConsoleGenericControlScreen.h"
#include "ui/widgets/VScrollWindow.h"

VConsoleGenericControlDialog::VConsoleGenericControlDialog()
    : screen (std::make_unique<VConsoleGenericControlScreen>()),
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

    setSize (845, 610);
}

VConsoleGenericControlDialog::~VConsoleGenericControlDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    scrollWindow->setViewedComponent (nullptr, false);
    screen.reset();
    scrollWindow.reset();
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
    screen->setSize (width < 849 ? 825 : width - 24, screen->getHeight());

    const int w = width - 4;
    okButton.setBounds (w / 2 - 110, height - 39, 70, 30);
    cancelButton.setBounds (w / 2 + 40, height - 39, 70, 30);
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
