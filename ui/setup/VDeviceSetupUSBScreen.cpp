/*
 * Shows the USB settings of a wall panel and passes the user's changes on to it. Attaching a
 * device asks it for its settings when it is online and fills the widgets from the identity; a
 * later status notification fills them again. The port button sends its change at once, while the
 * name and the connection type are held back by the `editing` flag until "Apply" sends them
 * together and asks for a read-back. The device is looked up again at each use, so with no wall
 * panel attached the buttons send nothing.
 */
#include "ui/setup/VDeviceSetupUSBScreen.h"

#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour usbTabEditableColour (juce::Colours::white);
const juce::Colour usbTabReadOnlyColour (0xffd8d8d8);
} // namespace

VDeviceSetupUSBScreen::VDeviceSetupUSBScreen()
{
    name.addListener (this);
    name.setFont (juce::Font (14.0f));
    // The item ID is the device's connection index plus 1, because a JUCE combo box uses ID 0 for
    // "nothing selected". "Line In/Out" has ID 3 and stands for index 2, so the order of these
    // items must match the device's numbering.
    connection.addItem ("Speakerphone: Disable Computer AEC", 1);
    connection.addItem ("Speakerphone: Enabled Computer AEC", 2);
    connection.addItem ("Line In/Out", 3);
    connection.addListener (this);
    // The on and off states get the same colours, so only the caption tells whether the port is
    // enabled.
    port.setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    port.setColour (juce::TextButton::buttonOnColourId, juce::Colours::grey);
    port.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    port.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    modify.setButtonText (VUtility::VgetCaptionText (615));
    apply.setButtonText (VUtility::VgetCaptionText (225));
    cancel.setButtonText (VUtility::VgetCaptionText (80));
    for (auto* button : { &port, &modify, &apply, &cancel })
        button->addListener (this);
    vupdatePortText();
}

VDeviceSetupUSBScreen::~VDeviceSetupUSBScreen()
{
    // Runs while the widgets still exist; a virtual call in a destructor reaches this class's
    // version at the latest.
    VclearPhysicalDevice();
}

juce::Component& VDeviceSetupUSBScreen::VgetWidget (Widget widget)
{
    switch (widget)
    {
        case nameField:      return name;
        case connectionList: return connection;
        case portButton:     return port;
        case modifyButton:   return modify;
        case applyButton:    return apply;
        // Falls out to the common return, which also serves a value outside the enum, so a
        // reference is returned in each case.
        case cancelButton:   break;
    }
    return cancel;
}

VPhysicalDevice* VDeviceSetupUSBScreen::vwallPanel() const
{
    // The wall panel with I/O is the kind with a USB audio port.
    return VgetPhysicalDeviceWith (VDeviceCapability::wallPanelIO);
}

bool VDeviceSetupUSBScreen::vonline() const
{
    auto* device = vwallPanel();
    return device != nullptr && device->VisDeviceOnline();
}

void VDeviceSetupUSBScreen::vupdatePortText()
{
    port.setButtonText ("USB port " + VUtility::VgetCaptionText (portEnabled ? 940 : 941));
}

//==============================================================================
void VDeviceSetupUSBScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // The base class has to take the device first, since vwallPanel() asks the base for it.
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    auto* wallPanel = vwallPanel();
    // Remembered so that VphysicalDeviceStatusValueChanged() reloads only for a device this tab
    // can show.
    serving = wallPanel != nullptr;
    if (wallPanel == nullptr)
        return;

    editing = false;
    // The casts give the braced list one common pointer type, which the range-based loop needs.
    for (juce::Component* widget : { (juce::Component*) &name, (juce::Component*) &port, (juce::Component*) &connection,
                                     (juce::Component*) &modify })
        addAndMakeVisible (widget);
    // Added hidden; VsetUSBEditing() decides when the pair shows.
    addChildComponent (apply);
    addChildComponent (cancel);
    // The answer arrives later as a status notification. Until then the load below shows what the
    // identity already holds.
    if (vonline())
        wallPanel->VreadDeviceUSBInfo();
    VloadUSBSettings();
    VsetUSBEditing();
    // Someone who does not hold the device's password may look but not change.
    const bool access = wallPanel->VisLocalPasswordAccepted();
    port.setEnabled (access);
    modify.setEnabled (access);
    // JUCE calls resized() from setSize() only when the size really changes, so the explicit call
    // covers a tab that already has this height.
    setSize (getWidth(), screenHeight);
    resized();
    repaint();
}

void VDeviceSetupUSBScreen::VclearPhysicalDevice()
{
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VDeviceSetupUSBScreen::VloadUSBSettings()
{
    auto* wallPanel = vwallPanel();
    if (wallPanel == nullptr)
        return;
    int32_t index = 0;
    bool enabled = false;
    juce::String reportedName;
    // Index 2 selects item ID 3; index 3 or a negative one lies outside the three items and
    // selects nothing. When the read fails, the name and port flag keep their last values and the
    // first connection type is shown.
    if (wallPanel->VgetUSBSettings (enabled, reportedName, index))
    {
        portEnabled = enabled;
        usbName = reportedName;
    }
    else
    {
        index = 0;
    }
    name.setText (usbName, juce::dontSendNotification);
    vupdatePortText();
    // A type the list does not know selects nothing, so "Apply" then leaves it alone.
    if (index >= 0 && index < connection.getNumItems())
        connection.setSelectedId (index + 1, juce::dontSendNotification);
    else
        connection.setSelectedId (0, juce::dontSendNotification);
}

void VDeviceSetupUSBScreen::VsetUSBEditing()
{
    name.setEnabled (editing);
    name.setReadOnly (! editing);
    name.setColour (juce::TextEditor::backgroundColourId, editing ? usbTabEditableColour : usbTabReadOnlyColour);
    connection.setEnabled (editing);
    connection.setColour (juce::ComboBox::backgroundColourId, editing ? usbTabEditableColour : usbTabReadOnlyColour);
    apply.setVisible (editing);
    cancel.setVisible (editing);
    modify.setVisible (! editing);
}

// Runs on Return, Escape and loss of focus, and those callbacks ignore the result, so it only
// informs the user. A name of 32 characters passes, one of 33 brings message 491.
bool VDeviceSetupUSBScreen::VcheckUSBName()
{
    const auto text = name.getText();
    if (text.isEmpty())
    {
        VshowWarningOkCancelBox ("USB " + VUtility::VgetMessageText (490));
        return false;
    }
    if (text.length() > maxNameLength)
    {
        VshowWarningOkCancelBox ("USB " + VUtility::VgetMessageText (491));
        return false;
    }
    return true;
}

void VDeviceSetupUSBScreen::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device)
{
    VDeviceSetupScreen::VphysicalDeviceStatusValueChanged (device);
    // Both sides are compared as VPhysicalDeviceFace pointers, the type the notification carries.
    // The reload does not look at `editing`.
    if (serving && device != nullptr && device == static_cast<VPhysicalDeviceFace*> (VgetPhysicalDevice()))
        VloadUSBSettings();
    repaint();
}

//==============================================================================
void VDeviceSetupUSBScreen::buttonClicked (juce::Button* button)
{
    auto* wallPanel = vwallPanel();
    if (button == &port)
    {
        // The flag flips only when the request can go out, so the caption does not change for an
        // offline device. A shown "disabled" port becomes true and sends 1.
        if (wallPanel != nullptr && vonline())
        {
            portEnabled = ! portEnabled;
            vupdatePortText();
            wallPanel->VsetUSBEnable (portEnabled ? 1 : 0);
        }
    }
    else if (button == &modify)
    {
        if (wallPanel != nullptr && vonline())
        {
            editing = true;
            VsetUSBEditing();
        }
    }
    else if (button == &apply)
    {
        // Editing ends even when the device has gone offline; nothing is sent then.
        editing = false;
        VsetUSBEditing();
        if (wallPanel != nullptr && vonline())
        {
            // The name goes as typed: the device answers a name it cannot take with
            // the one it keeps, which the read-back then shows.
            usbName = name.getText();
            wallPanel->VsetUSBName (usbName);
            // ID 0 means the device reported a type the list does not know, and its value is left
            // as it is. ID 3 sends index 2.
            if (connection.getSelectedId() > 0)
                wallPanel->VsetUSBID (connection.getSelectedId() - 1);
            // Comes after the name and the type have been set, and the read follows it so that the
            // answer shows what the device kept.
            wallPanel->VapplyUSBConfig();
            wallPanel->VreadDeviceUSBInfo();
        }
    }
    else if (button == &cancel)
    {
        editing = false;
        if (vonline())
            VloadUSBSettings();
        VsetUSBEditing();
    }
    repaint();
}

// Escape only checks the name here, as Return does; leaving the edit is up to the "Cancel" button.
void VDeviceSetupUSBScreen::textEditorReturnKeyPressed (juce::TextEditor&) { VcheckUSBName(); }
void VDeviceSetupUSBScreen::textEditorEscapeKeyPressed (juce::TextEditor&) { VcheckUSBName(); }
void VDeviceSetupUSBScreen::textEditorFocusLost (juce::TextEditor&)        { VcheckUSBName(); }

//==============================================================================
void VDeviceSetupUSBScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setFont (14.0f);
    g.setColour (juce::Colours::darkgrey);
    g.drawRoundedRectangle (50.0f, 10.0f, (float) (w - 100), 155.0f, 5.0f, 1.0f);
    // The inner frame ends at 27 + 90 = 117 and holds the rows that wait for "Apply". The port row
    // at 130 lies below it.
    g.drawRoundedRectangle (65.0f, 27.0f, (float) (w - 170), 90.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawText ("USB Configuration", 55, 10, 400, 15, juce::Justification::centredLeft);
    g.drawText ("USB Device Name", 75, 30, 120, 20, juce::Justification::centredLeft);
    g.drawText ("Connection Type", 75, 55, 120, 20, juce::Justification::centredLeft);
    g.drawText ("USB Port Enable", 75, 130, 120, 20, juce::Justification::centredLeft);
}

void VDeviceSetupUSBScreen::resized()
{
    name.setBounds (195, 30, 265, 18);
    connection.setBounds (195, 55, 265, 18);
    port.setBounds (195, 130, 265, 18);
    // "Modify" (x 225 to 325) overlaps both "Cancel" (155 to 255) and "Apply" (295 to 395). This
    // works because VsetUSBEditing() shows either "Modify" or the other two.
    cancel.setBounds (155, 85, 100, 20);
    modify.setBounds (225, 85, 100, 20);
    apply.setBounds (295, 85, 100, 20);
}
