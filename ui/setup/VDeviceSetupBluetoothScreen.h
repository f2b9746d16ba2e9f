#pragma once

#include "ui/setup/VDeviceSetupScreen.h"

/**
    The Bluetooth tab of the device setup dialogs, for the first-line wall-panel I/O
    device with a Bluetooth receiver: the radio, pairing-button and LED switches
    (sent at once), the name, connection mode, bridging mode and PIN (edited with
    "Modify Config" / "Apply" / "Cancel"), and the actions that clear the pairing
    history and disconnect the host.

    The settings are read with remote command 41 when the tab is attached to the
    online device; each data notification reloads them, also while editing, as they
    show what the device holds. Every request goes through the physical device's
    Bluetooth operations, which store the value in the identity and then send it; the
    tab reads the settings only as a copy taken under the identity lock. The PIN is
    shown in clear (installers read it out to pair) but never logged.

    Only a `VMarwenQDPIOPhysicalDevice` is served: the widgets become children at the
    first attach to one, so a tab bound to any other device stays empty. Message
    thread only.
*/
class VDeviceSetupBluetoothScreen : public VDeviceSetupScreen,
                                    public juce::TextEditor::Listener,
                                    public juce::ComboBox::Listener
{
public:
    static constexpr int screenHeight = 310;
    static constexpr int maxNameLength = 32;
    static const juce::Colour switchOnColour;
    static const juce::Colour switchOffColour;

    enum Widget { radioSwitch, nameField, pairingSwitch, connectionList, ledSwitch, bridgingList, pinSwitch, pinField,
                  clearPairingButton, disconnectButton, modifyButton, applyButton, cancelButton, numWidgets };

    VDeviceSetupBluetoothScreen();
    ~VDeviceSetupBluetoothScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Takes the switches, name, modes and PIN from the device's identity. */
    void VloadBluetoothSettings();
    /** Enables and colours the edited group, shows "Apply"/"Cancel" or "Modify Config". */
    void VsetBluetoothEditing();
    /** A name of 1 to 32 characters stays; else a warning ("Bluetooth " + message 490
        or 491) and the name field returns to the stored name. */
    bool VvalidateBluetoothName();

    bool VisEditing() const noexcept                { return editing; }
    juce::Component& VgetWidget (Widget widget);

    /** A read answer (remote command 41) arrived. */
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override {}

private:
    class VMarwenQDPIOPhysicalDevice* vwallPanel() const;
    bool vonline() const;
    void vshowSwitch (juce::TextButton& button, const juce::String& prefix, bool on);
    void vapply (VMarwenQDPIOPhysicalDevice& device);

    juce::TextButton radio;
    juce::TextEditor name;
    juce::TextButton pairing;
    juce::ComboBox connection;
    juce::TextButton led;
    juce::ComboBox bridging;
    juce::TextButton pinSwitchButton;
    juce::TextEditor pin;
    juce::TextButton clearPairing, disconnect, modify, apply, cancel;

    bool radioOn = false, pairingOn = false, ledOn = false, pinOn = false;
    juce::String storedName;
    bool editing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupBluetoothScreen)
};
