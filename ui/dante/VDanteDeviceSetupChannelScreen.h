#pragma once

#include "dante/ui/VDanteDeviceSetupScreen.h"
#include "model/devices/dante/VDanteConnectionListener.h"
#include "ui/widgets/VBaseInputTextBox.h"

#include <array>

#include <memory>

/**
    The "Dante Channel Setup" screen: the device's receive channels with editable
    names, its transmit channels with their names, editable labels and a mute button
    each, and two buttons that mute or unmute every transmit channel in use.

    A committed box is sent at once through the device object (receive name boxes
    have property IDs 1001 + n, transmit label boxes 2001 + n); a mute button sends
    the opposite of the channel's current state. The captions and texts follow the
    device's channel reports, never the click itself. The channel counts are read
    when the screen is attached; a count change shows after the next attach.

    Up to 128 channels each way. Message thread only.
*/
class VDanteDeviceSetupChannelScreen : public VDanteDeviceSetupScreen,
                                       public VDanteConnectionListener,
                                       public VPropertyInputBoxListener
{
public:
    static constexpr int maxChannels = 128;
    static constexpr int firstReceiveNameID = 1001;
    static constexpr int firstTransmitLabelID = 2001;

    VDanteDeviceSetupChannelScreen();
    ~VDanteDeviceSetupChannelScreen() override;

    /** A device being destroyed is past its listener list: it is only forgotten. */
    void VcomponentDestroyed (VComponent* component) override;
    void VsetDevice (VBaseDevice* device, bool standAlone) override;
    void VreleaseDevice() override;

    void VpropertyInputBoxValueChanged (int propertyID, const juce::var& value) override;
    void VdanteConnectionInputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) override;
    void VdanteConnectionOutputModifiedHandler (int32_t eventCode, VBaseDevice* device, int32_t channel) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    int VgetReceiveCount() const noexcept                           { return receiveCount; }
    int VgetTransmitCount() const noexcept                          { return transmitCount; }
    VStringInputTextBox& VgetReceiveNameBox (int n)                 { return *receiveNameBoxes[(size_t) n]; }
    VStringInputTextBox& VgetTransmitLabelBox (int n)               { return *transmitLabelBoxes[(size_t) n]; }
    juce::Label& VgetTransmitNameLabel (int n)                      { return *transmitNameLabels[(size_t) n]; }
    juce::TextButton& VgetMuteButton (int n)                        { return *muteButtons[(size_t) n]; }
    juce::TextButton& VgetMuteAllButton() noexcept                  { return muteAllButton; }
    juce::TextButton& VgetUnmuteAllButton() noexcept                { return unmuteAllButton; }

private:
    void vshowReceiveRows (int count);
    void vshowTransmitRows (int count);
    void vsetMuteCaption (int channel);
    void vmuteAll (bool muted);

    std::array<std::unique_ptr<VStringInputTextBox>, maxChannels> receiveNameBoxes;
    std::array<std::unique_ptr<VStringInputTextBox>, maxChannels> transmitLabelBoxes;
    std::array<std::unique_ptr<juce::Label>, maxChannels> transmitNameLabels;
    std::array<std::unique_ptr<juce::TextButton>, maxChannels> muteButtons;
    juce::TextButton muteAllButton, unmuteAllButton;
    int receiveCount = 0;
    int transmitCount = 0;
    void vleaveListenedDevice();

    // The device whose connection listener the screen is, kept as found when attached.
    VBaseDevice* listenedDevice = nullptr;
    VComponent* listenedComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupChannelScreen)
};
