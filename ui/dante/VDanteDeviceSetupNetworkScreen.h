#pragma once

#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "ui/dante/VDanteDetailSetupScreen.h"
#include "ui/setup/VSetupCommandWait.h"

#include <array>

/**
    The "Dante Network Setup" screen: per Dante interface (primary, secondary) its
    MAC address, address, mask, gateway and DHCP switch, a change of that addressing,
    and the interfaces' live statistics with a reset of their error counts.

    Viewing: the fields are locked and follow the device. Editing (between "Change
    Network Configuration" and "Apply" or "Cancel"): the shown interfaces' fields are
    open as their DHCP switch allows and device reports leave them alone. "Apply"
    asks, checks every shown field and the subnets, then sends: a second-line host
    both interfaces in one network record through its own proxy, any other device
    an interface control for each changed interface. A refused question, a bad
    address or a failed subnet check keep the screen editing. The second-line
    host's record is a command whose outcome the screen waits for (busy meanwhile,
    `VSetupCommandWait`) and tells.

    While attached the screen has the device's Dante proxy poll the interface
    statistics once a second; "Apply" and the release stop that. The screen watches
    the physical device it made poll, so that the polling also stops when the device
    object goes while attached (through the physical device, still whole), and is
    forgotten when the physical device goes. Message thread only.
*/
class VDanteDeviceSetupNetworkScreen : public VDanteDetailSetupScreen,
                                       public juce::TextEditor::Listener
{
public:
    static constexpr int maxInterfaces = 2;
    enum Field { addressField, maskField, gatewayField, numFields };

    VDanteDeviceSetupNetworkScreen();
    ~VDanteDeviceSetupNetworkScreen() override;

    void VsetDevice (VBaseDevice* device, bool standAlone) override;
    void VreleaseDevice() override;

    void VdanteDetailModifiedHandler() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Utilisation in kbit/s as "<u>Kbps" below 1000, else "<u / 1000>Mbps". */
    static juce::String VformatUtilisation (int32_t kbps);
    /** The transmit or receive statistics row of an interface as painted. */
    juce::String VgetStatisticsText (int interfaceNumber, bool transmit) const;

    bool VisEditing() const noexcept                            { return editing; }
    /** True while the host's network record waits for its outcome. */
    bool VisBusy() const noexcept                               { return commandWait.VisBusy(); }
    VSetupCommandWait& VgetCommandWait() noexcept               { return commandWait; }
    int VgetInterfaceCount() const noexcept                     { return interfaceCount; }
    juce::TextEditor& VgetEditor (int interfaceNumber, Field field);
    juce::ToggleButton& VgetDHCPButton (int interfaceNumber)    { return interfaces[(size_t) interfaceNumber].dhcp; }
    juce::TextButton& VgetChangeButton() noexcept               { return changeButton; }
    juce::TextButton& VgetApplyButton() noexcept                { return applyButton; }
    juce::TextButton& VgetCancelButton() noexcept               { return cancelButton; }
    juce::TextButton& VgetResetErrorsButton() noexcept          { return resetErrorsButton; }

private:
    struct Interface
    {
        juce::TextEditor editors[numFields];
        juce::ToggleButton dhcp;
        uint8_t entered[numFields][4] {};
        bool dhcpChoice = false;
    };

    uint32_t vdeviceValue (int interfaceNumber, int field) const;
    void vrefresh();
    void vfillInterface (int interfaceNumber);
    void vlockInterface (int interfaceNumber, bool enable);
    void vshowEditingButtons (bool editingButtons);
    void vendEditing();
    void vapply();
    void vshow (juce::Component& component, bool show);
    void vwatchPolledDevice (VPhysicalDeviceFace* device);

    /** Forgets the polled physical device when it is destroyed. */
    struct PollWatch : VPhysicalDeviceStatusListener
    {
        explicit PollWatch (VDanteDeviceSetupNetworkScreen& s) : owner (s) {}
        void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;
        VDanteDeviceSetupNetworkScreen& owner;
    };

    std::array<Interface, maxInterfaces> interfaces;
    juce::TextButton changeButton, applyButton, cancelButton, resetErrorsButton;
    bool networkShown = false, statisticsShown = false;
    int networkTop = 10, statisticsTop = 225;
    int interfaceCount = 0;
    bool editing = false;
    VPhysicalDeviceFace* polledDevice = nullptr;   // not owned
    PollWatch pollWatch { *this };
    VSetupCommandWait commandWait { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupNetworkScreen)
};
