#include "ui/setup/VDeviceCardConfigWarningDialog.h"

#include "texts/VTextTables.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VDeviceCardConfigWarningScreen.h"
#include "ui/widgets/VScrollWindow.h"

VDeviceCardConfigWarningDialog::VDeviceCardConfigWarningDialog()
    : screen (std::make_unique<VDeviceCardConfigWarningScreen>()),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    messageLabel.setText (VUtility::VgetMessageText (263), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::red);
    messageLabel.setFont (juce::Font (15.0f));

    vshowInScrollWindow (*scrollWindow, *screen);
    addAndMakeVisible (messageLabel);
    vaddButton (okButton, 79);
    setSize (dialogWidth, dialogHeight);
}

VDeviceCardConfigWarningDialog::~VDeviceCardConfigWarningDialog()
{
    vdropScrolledScreen (scrollWindow, screen);
}

void VDeviceCardConfigWarningDialog::VsetDevices (VCardConnectivityComponent* designDevice, VPhysicalDevice* physicalDevice)
{
    screen->VsetDevices (designDevice, physicalDevice);
}

void VDeviceCardConfigWarningDialog::VshowWarning (VCardConnectivityComponent* designDevice,
                                                   VPhysicalDevice* physicalDevice)
{
    auto* dialog = VgetInstance();
    dialog->VsetDevices (designDevice, physicalDevice);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (700), true, true, 0);
}

void VDeviceCardConfigWarningDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void VDeviceCardConfigWarningDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w, juce::jmax (0, h - 100));
    screen->setSize (w, screen->getHeight());
    messageLabel.setBounds (20, h - 100, juce::jmax (0, w - 40), 60);
    okButton.setBounds ((w - 70) / 2, h - 40, 70, 30);
}

void VDeviceCardConfigWarningDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        VendDialog (*this, 0);
}
