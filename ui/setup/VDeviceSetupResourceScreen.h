#pragma once

#include "ui/setup/VDeviceSetupScreen.h"

/**
    The resource tab of the device setup dialogs. For a first-line DSP device it
    shows the temperature, the DSP error count and, per DSP core, the data, program
    and external memory in use, read from the device (remote command 32) once each
    time the tab is attached to the online device and shown when the device reports
    them. Every other device gets one red line saying there is nothing to show.

    The figures come from the physical device's locked reads, never from the
    identity directly: a proxy worker replaces them while the tab paints. Message
    thread only.
*/
class VDeviceSetupResourceScreen : public VDeviceSetupScreen,
                                   public juce::TextEditor::Listener,
                                   public juce::ComboBox::Listener
{
public:
    static constexpr int screenHeight = 310;
    static constexpr int resourceCommand = 32;

    /** The value labels, in the order they are built. */
    enum Value { temperature, dspErrors, dataCore1, dataCore2, programCore1, programCore2, externalCore1, externalCore2,
                 numValues };

    VDeviceSetupResourceScreen();
    ~VDeviceSetupResourceScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Puts the device's figures into the labels (the temperature followed by "C");
        the labels keep their text for any device without a first-line DSP proxy. */
    void VrefreshResourceValues();

    /** The device's figures arrived (the proxy's information message). */
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device) override;

    bool VisFirstLineDSP() const noexcept                { return firstLineDSP; }
    juce::Label& VgetValueLabel (Value value)            { return labels[value]; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}

private:
    void vshowLabels (bool shown);
    int vsecondColumn() const noexcept                   { return (getWidth() - 245) / 2 + 245; }

    juce::Label labels[numValues];
    bool firstLineDSP = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupResourceScreen)
};
