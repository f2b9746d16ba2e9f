#pragma once

#include "ui/dante/VDanteDetailSetupScreen.h"

#include <array>

/**
    The "Dante Config" screen: the device's sample rate and encoding chosen from the
    lists the device reports, its clock state, the preferred-master switch and the
    unicast latency chosen from six fixed values. Every change is sent at once.

    The choice boxes are filled when the screen is attached (item k of a list has the
    ID k + 1; a device without a list shows one item, ID 99999, that sends nothing).
    A detail refresh updates the preferred-master switch and the latency buttons
    only. A latency button sends only when it is switched on; the one the radio
    group switches off sends nothing.

    Lists from the device are cut to `maxListEntries`. Message thread only.
*/
class VDanteDeviceSetupConfigScreen : public VDanteDetailSetupScreen,
                                      public juce::ComboBox::Listener
{
public:
    static constexpr int numLatencies = 6;
    static constexpr int noListItemID = 99999;
    static constexpr int maxListEntries = 256;
    static constexpr uint64_t rawEncoding = 0x1300;
    /** The latencies of the six buttons, in microseconds. */
    static constexpr uint64_t latencies[numLatencies] = { 150, 250, 500, 1000, 2000, 5000 };

    VDanteDeviceSetupConfigScreen();
    ~VDanteDeviceSetupConfigScreen() override;

    void VsetDevice (VBaseDevice* device, bool standAlone) override;
    void VreleaseDevice() override;

    void VdanteDetailModifiedHandler() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** "RAW 32" for the raw encoding, else "PCM" and the value. */
    static juce::String VgetEncodingText (uint64_t encoding);

    /** "SYNC" when any of the device's interfaces reports clock state 6, else the
        device's clock sync state name. */
    juce::String VgetClockStateText() const;
    /** Green for "SYNC" or a clock sync state of 3, else yellow. */
    juce::Colour VgetClockStateColour() const;

    juce::ComboBox& VgetSampleRateBox() noexcept            { return sampleRateBox; }
    juce::ComboBox& VgetEncodingBox() noexcept              { return encodingBox; }
    juce::ToggleButton& VgetPreferredMasterButton() noexcept { return preferredMaster; }
    juce::ToggleButton& VgetLatencyButton (int n)           { return latencyButtons[(size_t) n]; }
    int VgetInterfaceCount() const noexcept                 { return interfaceCount; }

private:
    void vfillBox (juce::ComboBox& box, juce::Array<uint64_t>& list, const juce::Array<uint64_t>& reported,
                   uint64_t current, bool encodings);
    void vrefreshSwitches();
    void vshowControls (bool show);

    juce::Array<uint64_t> sampleRates, encodings;
    juce::ComboBox sampleRateBox, encodingBox;
    juce::ToggleButton preferredMaster;
    std::array<juce::ToggleButton, numLatencies> latencyButtons;
    bool configurationShown = false, clockShown = false, latencyShown = false;
    int configurationTop = 10, clockTop = 100, latencyTop = 215;
    int interfaceCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupConfigScreen)
};
