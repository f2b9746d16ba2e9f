#include "ui/setup/VDeviceSetupBluetoothScreen.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour bluetoothTabEditableColour (juce::Colours::white);
const juce::Colour bluetoothTabReadOnlyColour (0xffd8d8d8);

const char* const bluetoothConnectionModes[] = { "Manual - Always require pairing button press",
                                                 "Reconnect - Allow reconnection from host device" };
const char* const bluetoothBridgingModes[] = { "HFP", "A2DP + AVRCP", "HFP + A2DP + AVRCP" };

juce::String bluetoothOnOff (bool on) { return VUtility::VgetCaptionText (on ? 940 : 941); }

/** Selects the entry for this device value, or nothing when the list has none. */
void bluetoothSelectValue (juce::ComboBox& list, int32_t value)
{
    const int itemId = value >= 0 && value < list.getNumItems() ? value + 1 : 0;
    list.setSelectedId (itemId, juce::dontSendNotification);
}
} // namespace

const juce::Colour VDeviceSetupBluetoothScreen::switchOnColour (juce::Colours::blue);
const juce::Colour VDeviceSetupBluetoothScreen::switchOffColour (juce::Colours::grey);

VDeviceSetupBluetoothScreen::VDeviceSetupBluetoothScreen()
{
    // Entries with an empty text are left out; IDs stay those of the device values.
    int id = 1;
    for (auto* text : bluetoothConnectionModes)
        if (juce::String (text).isNotEmpty())
            connection.addItem (text, id++);
    id = 1;
    for (auto* text : bluetoothBridgingModes)
        if (juce::String (text).isNotEmpty())
            bridging.addItem (text, id++);

    for (auto* field : { &name, &pin })
    {
        field->setFont (juce::Font (14.0f));
        field->addListener (this);
    }
    connection.addListener (this);
    bridging.addListener (this);

    vshowSwitch (radio, "Radio ", false);
    vshowSwitch (pairing, "Pairing Button ", false);
    vshowSwitch (led, "Bluetooth LED ", false);
    vshowSwitch (pinSwitchButton, "PIN Code ", false);
    clearPairing.setButtonText (VUtility::VgetCaptionText (963));
    disconnect.setButtonText (VUtility::VgetCaptionText (964));
    modify.setButtonText (VUtility::VgetCaptionText (615));
    apply.setButtonText (VUtility::VgetCaptionText (225));
    cancel.setButtonText (VUtility::VgetCaptionText (80));
    for (auto* button : { &radio, &pairing, &led, &pinSwitchButton, &clearPairing, &disconnect, &modify, &apply, &cancel })
        button->addListener (this);
}

VDeviceSetupBluetoothScreen::~VDeviceSetupBluetoothScreen()
{
    VclearPhysicalDevice();
}

juce::Component& VDeviceSetupBluetoothScreen::VgetWidget (Widget widget)
{
    switch (widget)
    {
        case radioSwitch:        return radio;
        case nameField:          return name;
        case pairingSwitch:      return pairing;
        case connectionList:     return connection;
        case ledSwitch:          return led;
        case bridgingList:       return bridging;
        case pinSwitch:          return pinSwitchButton;
        case pinField:           return pin;
        case clearPairingButton: return clearPairing;
        case disconnectButton:   return disconnect;
        case modifyButton:       return modify;
        case applyButton:        return apply;
        case cancelButton:
        case numWidgets:         break;
    }
    return cancel;
}

VMarwenQDPIOPhysicalDevice* VDeviceSetupBluetoothScreen::vwallPanel() const
{
    return dynamic_cast<VMarwenQDPIOPhysicalDevice*> (VgetPhysicalDevice());
}

bool VDeviceSetupBluetoothScreen::vonline() const
{
    auto* device = vwallPanel();
    return device != nullptr && device->VisDeviceOnline();
}

void VDeviceSetupBluetoothScreen::vshowSwitch (juce::TextButton& button, const juce::String& prefix, bool on)
{
    button.setButtonText (prefix + bluetoothOnOff (on));
    const auto colour = on ? switchOnColour : switchOffColour;
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

//==============================================================================
void VDeviceSetupBluetoothScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    auto* wallPanel = vwallPanel();
    if (wallPanel == nullptr)
        return;

    editing = false;
    // Someone who does not hold the device's password may look but not change.
    const bool access = wallPanel->VisLocalPasswordAccepted();
    for (juce::Component* widget : { (juce::Component*) &radio, (juce::Component*) &name, (juce::Component*) &pairing,
                                     (juce::Component*) &connection, (juce::Component*) &led, (juce::Component*) &bridging,
                                     (juce::Component*) &pinSwitchButton, (juce::Component*) &pin, (juce::Component*) &clearPairing,
                                     (juce::Component*) &disconnect, (juce::Component*) &modify, (juce::Component*) &apply,
                                     (juce::Component*) &cancel })
        addAndMakeVisible (widget);
    if (vonline())
        wallPanel->VreadDeviceBluetoothInfo();
    VloadBluetoothSettings();
    VsetBluetoothEditing();
    for (auto* button : { &radio, &pairing, &led, &clearPairing, &disconnect, &modify })
        button->setEnabled (access);
    setBounds (0, 0, getWidth(), screenHeight);
    resized();
    repaint();
}

void VDeviceSetupBluetoothScreen::VclearPhysicalDevice()
{
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VDeviceSetupBluetoothScreen::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device)
{
    VDeviceSetupScreen::VphysicalDeviceStatusValueChanged (device);
    if (device != nullptr && vwallPanel() != nullptr && device == static_cast<VPhysicalDeviceFace*> (VgetPhysicalDevice()))
        VloadBluetoothSettings();
    repaint();
}

void VDeviceSetupBluetoothScreen::VloadBluetoothSettings()
{
    auto* wallPanel = vwallPanel();
    if (wallPanel == nullptr)
        return;
    auto* proxy = wallPanel->VgetWallPanelProxy();
    // Without a proxy of the right kind the lists choose nothing rather than a
    // setting the device never reported.
    int32_t connectionMode = -1, bridgingMode = -1;
    juce::String pinCode = pin.getText();
    if (proxy != nullptr)
    {
        const auto info = proxy->VgetBluetoothSettings();
        radioOn = info.enabled;
        storedName = info.broadcastName;
        pairingOn = info.pairing;
        ledOn = info.led;
        connectionMode = info.connectionMode;
        bridgingMode = info.supportedProfile;
        pinOn = info.pinInUse;
        pinCode = info.pinCode;
    }
    vshowSwitch (radio, "Radio ", radioOn);
    vshowSwitch (pairing, "Pairing Button ", pairingOn);
    vshowSwitch (led, "Bluetooth LED ", ledOn);
    vshowSwitch (pinSwitchButton, "PIN Code ", pinOn);
    name.setText (storedName, juce::sendNotification);
    pin.setText (pinCode, juce::sendNotification);
    bluetoothSelectValue (connection, connectionMode);
    bluetoothSelectValue (bridging, bridgingMode);
}

void VDeviceSetupBluetoothScreen::VsetBluetoothEditing()
{
    for (auto* field : { &name, &pin })
    {
        field->setEnabled (editing);
        field->setReadOnly (! editing);
        field->setColour (juce::TextEditor::backgroundColourId, editing ? bluetoothTabEditableColour : bluetoothTabReadOnlyColour);
    }
    for (auto* list : { &connection, &bridging })
    {
        list->setEnabled (editing);
        list->setColour (juce::ComboBox::backgroundColourId, editing ? bluetoothTabEditableColour : bluetoothTabReadOnlyColour);
    }
    pinSwitchButton.setEnabled (editing);
    apply.setVisible (editing);
    cancel.setVisible (editing);
    modify.setVisible (! editing);
}

bool VDeviceSetupBluetoothScreen::VvalidateBluetoothName()
{
    const auto text = name.getText();
    int message = 0;
    if (text.isEmpty())
        message = 490;
    else if (text.length() > maxNameLength)
        message = 491;
    if (message == 0)
        return true;
    VshowWarningOkCancelBox ("Bluetooth " + VUtility::VgetMessageText (message));
    name.setText (storedName, juce::sendNotification);
    return false;
}

//==============================================================================
void VDeviceSetupBluetoothScreen::vapply (VMarwenQDPIOPhysicalDevice& device)
{
    // A name the field would have refused on leaving it goes back to the stored one
    // rather than to the device; a device that reported no name gets none sent.
    VvalidateBluetoothName();
    const auto typed = name.getText();
    if (typed.isNotEmpty() && typed.length() <= maxNameLength)
    {
        storedName = typed;
        device.VsetBluetoothBroadcastName (storedName);
    }
    if (connection.getSelectedItemIndex() >= 0)
        device.VsetBluetoothConnectionMode (connection.getSelectedId() - 1);
    if (bridging.getSelectedItemIndex() >= 0)
        device.VsetBluetoothProfile (bridging.getSelectedId() - 1);
    device.VsetBluetoothPinCode (pin.getText());
    device.VsetBluetoothPinMode (pinOn ? 1 : 0);
    device.VapplyBluetoothConfig();
}

void VDeviceSetupBluetoothScreen::buttonClicked (juce::Button* button)
{
    auto* device = vwallPanel();
    const bool usable = device != nullptr && vonline();
    const bool access = usable && device->VisLocalPasswordAccepted();

    if (button == &apply)
    {
        editing = false;
        VsetBluetoothEditing();
        if (usable)
            vapply (*device);
    }
    else if (button == &cancel)
    {
        editing = false;
        if (usable)
            VloadBluetoothSettings();
        VsetBluetoothEditing();
    }
    else if (! access)
    {
        // Offline, another kind of device, or without the device's password: nothing changes.
    }
    else if (button == &radio)
    {
        radioOn = ! radioOn;
        // The click shows the state alone; the next load puts the "Radio " prefix back.
        vshowSwitch (radio, {}, radioOn);
        device->VsetBluetoothEnable (radioOn ? 1 : 0);
    }
    else if (button == &pairing)
    {
        pairingOn = ! pairingOn;
        vshowSwitch (pairing, "Pairing Button ", pairingOn);
        device->VsetBluetoothPairing (pairingOn ? 1 : 0);
    }
    else if (button == &led)
    {
        ledOn = ! ledOn;
        vshowSwitch (led, "LED ", ledOn);
        device->VsetBluetoothLED (ledOn ? 1 : 0);
    }
    else if (button == &pinSwitchButton)
    {
        // The PIN switch goes out with "Apply".
        if (editing)
        {
            pinOn = ! pinOn;
            vshowSwitch (pinSwitchButton, "PIN Code ", pinOn);
        }
    }
    else if (button == &clearPairing)
    {
        device->VclearBluetoothPairing();
    }
    else if (button == &disconnect)
    {
        device->VdisconnectBluetooth();
    }
    else if (button == &modify)
    {
        editing = true;
        VsetBluetoothEditing();
    }
    repaint();
}

void VDeviceSetupBluetoothScreen::textEditorReturnKeyPressed (juce::TextEditor&) { VvalidateBluetoothName(); }
void VDeviceSetupBluetoothScreen::textEditorEscapeKeyPressed (juce::TextEditor&) { VvalidateBluetoothName(); }
void VDeviceSetupBluetoothScreen::textEditorFocusLost (juce::TextEditor&)        { VvalidateBluetoothName(); }

//==============================================================================
void VDeviceSetupBluetoothScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setFont (14.0f);
    g.setColour (juce::Colours::darkgrey);
    g.drawRoundedRectangle (50.0f, 10.0f, (float) (w - 100), 280.0f, 5.0f, 1.0f);
    g.drawRoundedRectangle (70.0f, 50.0f, (float) (w - 170), 140.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawText (VUtility::VgetCaptionText (962), 55, 10, 400, 15, juce::Justification::centredLeft);
    g.drawText (VUtility::VgetCaptionText (966), 75, 55, 120, 20, juce::Justification::centredLeft);
    g.drawText (VUtility::VgetCaptionText (968), 75, 80, 120, 20, juce::Justification::centredLeft);
    g.drawText (VUtility::VgetCaptionText (970), 75, 105, 120, 20, juce::Justification::centredLeft);
}

void VDeviceSetupBluetoothScreen::resized()
{
    radio.setBounds (195, 30, 100, 18);
    name.setBounds (195, 55, 265, 18);
    connection.setBounds (195, 80, 265, 18);
    bridging.setBounds (195, 105, 265, 18);
    pinSwitchButton.setBounds (195, 130, 100, 18);
    pin.setBounds (305, 130, 155, 18);
    cancel.setBounds (155, 160, 100, 20);
    modify.setBounds (225, 160, 100, 20);
    apply.setBounds (295, 160, 100, 20);
    pairing.setBounds (195, 205, 265, 18);
    led.setBounds (195, 230, 265, 18);
    clearPairing.setBounds (195, 255, 130, 18);
    disconnect.setBounds (330, 255, 130, 18);
}
