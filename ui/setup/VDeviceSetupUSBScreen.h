#pragma once

#include "ui/setup/VDeviceSetupScreen.h"

/**
    The "USB Config" tab of the device setup dialogs, for the first-line wall-panel
    I/O device with a USB audio port: the port's USB device name, its connection
    type and whether the port is enabled.

    The settings are read with remote command 42 when the tab is attached to the
    online device and after each "Apply"; the port button sends its change at once,
    the name and type wait for "Apply". Every request goes through the physical
    device's USB operations, which store the value in the identity and then send
    it; the tab reads the settings only as a copy taken under the identity lock.
    A read answer that arrives while the user is typing replaces the typed name,
    as it shows what the device holds. Message thread only.
*/
class VDeviceSetupUSBScreen : public VDeviceSetupScreen,
                              public juce::TextEditor::Listener,
                              public juce::ComboBox::Listener
{
public:
    static constexpr int screenHeight = 185;
    static constexpr int maxNameLength = 32;

    enum Widget { nameField, connectionList, portButton, modifyButton, applyButton, cancelButton };

    VDeviceSetupUSBScreen();
    ~VDeviceSetupUSBScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Takes name, port flag and connection type from the device's identity. */
    void VloadUSBSettings();
    void VsetUSBEditing();
    /** 1 to 32 characters; else a warning ("USB " + message 490 or 491), text unchanged. */
    bool VcheckUSBName();

    bool VisEditing() const noexcept                     { return editing; }
    bool VisPortEnabled() const noexcept                 { return portEnabled; }
    juce::Component& VgetWidget (Widget widget);

    /** A read answer (remote command 42) arrived. */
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
    VPhysicalDevice* vwallPanel() const;
    bool vonline() const;
    void vupdatePortText();

    juce::TextEditor name;
    juce::ComboBox connection;
    juce::TextButton port, modify, apply, cancel;
    juce::String usbName;
    bool portEnabled = false;
    bool editing = false;
    bool serving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupUSBScreen)
};
