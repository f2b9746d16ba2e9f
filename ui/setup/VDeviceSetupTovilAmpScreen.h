#pragma once

#include "ui/setup/VDeviceSetupScreen.h"

#include "model/identity/VMarwenDeviceID.h"

/**
    The "Amp Config" tab of the device setup dialogs, for the first-line wall-panel
    I/O device with the four-channel amplifier: the amplifier's power and fault
    status, the channel names and loudspeakers per output (edited with "Modify" /
    "Apply" / "Cancel"), loudspeaker detection, test tones and the mute switches.

    The tab asks for the amplifier values (remote command 44) at attach and then once
    a second while it shows, the device is online and nothing is being edited; the
    answers come back as data notifications. Every change goes through the physical
    device's amplifier operations, which store the value in the identity and then
    send it; the tab reads the values only as a copy taken under the identity lock.
    While editing, a reload keeps the typed names and the chosen loudspeakers.

    Only a `VMarwenQDPIOPhysicalDevice` is served; any other device leaves the tab
    inert. Message thread only.
*/
class VDeviceSetupTovilAmpScreen : public VDeviceSetupScreen,
                                   public juce::TextEditor::Listener,
                                   public juce::ComboBox::Listener,
                                   public juce::Slider::Listener,
                                   public juce::Timer
{
public:
    static constexpr int screenHeight = 530;
    static constexpr int pollIntervalMs = 1000;
    static constexpr int maxNameLength = 32;
    static constexpr int numChannels = 4;

    enum Widget { powerButton, modifyButton, applyButton, cancelButton, detectButton, masterMuteButton, toneList, volumeSlider };

    /** What the "Amp Status" row shows: its text and the colour of its disc. */
    struct AmpStatus
    {
        juce::String text;
        juce::Colour disc;
    };

    /** The amplifier status of a device: "Off" when offline, else the first fault set
        in the status word (red), the temperature warning (yellow) or "Active" (green). */
    static AmpStatus VgetAmpStatus (bool online, uint32_t statusWord);

    VDeviceSetupTovilAmpScreen();
    ~VDeviceSetupTovilAmpScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Takes the amplifier values from the identity; names and loudspeakers only while not editing. */
    void VloadAmpSettings();
    /** Enables, shows and captions the widgets for access, editing and detection. */
    void VupdateAmpControls();
    /** A channel name of 1 to 32 characters stays; else a warning ("Channel N " +
        message 490 or 491) and the field returns to the last-read name. */
    bool VvalidateChannelName (int channel);

    bool VisEditing() const noexcept                    { return editing; }
    uint32_t VgetStatusWord() const noexcept            { return statusWord; }
    AmpStatus VgetAmpStatus() const;
    juce::Component& VgetWidget (Widget widget);
    /** Channel 1 to 4 (others give channel 1's). */
    juce::TextEditor& VgetNameField (int channel);
    juce::ComboBox& VgetSpeakerList (int channel);
    juce::TextButton& VgetTestButton (int channel);
    juce::TextButton& VgetMuteButton (int channel);

    /** The device's data changed (a command-44 answer or a new status word). */
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* list) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

protected:
    /** Whether the tab is on screen; the poll stops once it is not. */
    virtual bool visTabShowing() const                  { return isShowing(); }

private:
    class VMarwenQDPIOPhysicalDevice* vwallPanel() const;
    bool vonline() const;
    bool vhasAccess() const;
    uint32_t vreadStatusWord() const;
    int vchannelOfField (const juce::TextEditor& editor) const;
    bool vanyChannelTest() const;
    void vapply (VMarwenQDPIOPhysicalDevice& device);

    juce::TextButton power, modify, apply, cancel, detect, masterMute;
    juce::TextEditor names[numChannels];
    juce::ComboBox speakers[numChannels];
    juce::TextButton tests[numChannels], mutes[numChannels];
    juce::ComboBox tone;
    juce::Slider volume;

    VMarwenDeviceID::AmplifierInfo amp;
    uint32_t statusWord = 0;
    bool editing = false;
    int statusTop = 10, configTop = 150, speakerTop = 295;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupTovilAmpScreen)
};
