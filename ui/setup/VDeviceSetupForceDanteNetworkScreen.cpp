/*
 * Shows the Dante address, mask, gateway and DHCP switch of the bound device and lets the user
 * change them. Binding a device loads its values into `pending` and the widgets; "Change" sets
 * `editing`, which keeps later device notifications from overwriting what is being typed. "Apply"
 * asks, parses the fields back into `pending` and hands one command to `commandWait`, whose ending
 * is then reported; "Cancel" reloads the device's values. The device is looked up again when the
 * command runs and when it ends, since the binding can change in between.
 */
#include "ui/setup/VDeviceSetupForceDanteNetworkScreen.h"

#include "core/VAddressUtil.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour danteTabEditableColour (juce::Colours::white);
const juce::Colour danteTabReadOnlyColour (0xffd8d8d8);
} // namespace

// Wires the widgets up but adds none of them to the screen; that happens when a device is bound,
// so until the first one only the red notice of paint() appears.
VDeviceSetupForceDanteNetworkScreen::VDeviceSetupForceDanteNetworkScreen()
{
    for (auto& field : fields)
    {
        field.setFont (juce::Font (14.0f));
        field.addListener (this);
    }
    change.setButtonText (VUtility::VgetCaptionText (228));
    apply.setButtonText (VUtility::VgetCaptionText (225));
    cancel.setButtonText (VUtility::VgetCaptionText (80));
    // The casts give the braced list one element type, since a ToggleButton pointer and TextButton
    // pointers would not deduce to a common one.
    for (juce::Button* button : { (juce::Button*) &dhcp, (juce::Button*) &change, (juce::Button*) &apply, (juce::Button*) &cancel })
        button->addListener (this);
}

VDeviceSetupForceDanteNetworkScreen::~VDeviceSetupForceDanteNetworkScreen()
{
    VclearPhysicalDevice();
}

juce::Component& VDeviceSetupForceDanteNetworkScreen::VgetWidget (Widget widget)
{
    switch (widget)
    {
        case ipField:      return fields[0];
        case maskField:    return fields[1];
        case gatewayField: return fields[2];
        case dhcpSwitch:   return dhcp;
        case changeButton: return change;
        case applyButton:  return apply;
        case cancelButton: break;
    }
    return cancel;
}

// Reads a value straight from the device for Dante interface 0: field 0 is the address, 1 the mask
// and 2 the gateway, the same order as `fields` and `pending`. Without a device the value is 0.
uint32_t VDeviceSetupForceDanteNetworkScreen::vdeviceValue (int field) const
{
    auto* device = VgetPhysicalDevice();
    if (device == nullptr)
        return 0;
    return field == 0 ? device->VgetDanteDeviceIp (0)
         : field == 1 ? device->VgetDanteDeviceSubnetMask (0)
                      : device->VgetDanteDeviceGateway (0);
}

//==============================================================================
void VDeviceSetupForceDanteNetworkScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // Drops a wait that belongs to the device shown before, so that its ending is not reported
    // against the new one.
    commandWait.Vabandon();
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    attached = device != nullptr;
    if (! attached)
        return;
    const bool online = device->VisDeviceOnline();
    VloadDanteNetworkSettings();
    for (auto& field : fields)
        addAndMakeVisible (field);
    addAndMakeVisible (dhcp);
    VsetDanteNetworkEditing (false);
    top = 80;
    vshowButtons (false);
    change.setEnabled (online);
    // setSize calls resized() only when the size differs, so the explicit call below places the
    // widgets for a rebinding at the same size too.
    setSize (getWidth(), screenHeight);
    resized();
    repaint();
}

void VDeviceSetupForceDanteNetworkScreen::VclearPhysicalDevice()
{
    commandWait.Vabandon();
    // Cleared so that the next device's values load; VloadDanteNetworkSettings returns at once
    // while this is set.
    editing = false;
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VDeviceSetupForceDanteNetworkScreen::VloadDanteNetworkSettings()
{
    auto* device = VgetPhysicalDevice();
    if (editing || device == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
    {
        pending[i] = vdeviceValue (i);
        fields[i].setText (VUtility::VgetIPAddressString (pending[i]), juce::dontSendNotification);
    }
    pendingDHCP = device->VgetDanteDeviceDHCP (0);
    dhcp.setToggleState (pendingDHCP, juce::dontSendNotification);
}

bool VDeviceSetupForceDanteNetworkScreen::VvalidateDanteNetworkSettings()
{
    // Works in field order and stops at the first bad one. With a good address and a bad mask,
    // pending[0] takes the typed address, pending[1] and its field go back to the device's mask,
    // and the gateway is not looked at.
    for (int i = 0; i < 3; ++i)
    {
        uint32_t value = 0;
        if (! VUtility::VparseIPAddress (fields[i].getText(), value))
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
            pending[i] = vdeviceValue (i);
            fields[i].setText (VUtility::VgetIPAddressString (pending[i]), juce::dontSendNotification);
            return false;
        }
        pending[i] = value;
    }
    pendingDHCP = dhcp.getToggleState();
    return true;
}

void VDeviceSetupForceDanteNetworkScreen::VsetDanteNetworkEditing (bool editingOn)
{
    dhcp.setEnabled (editingOn);
    // With DHCP ticked the three addresses stay locked even while editing, and only the switch can
    // be used.
    const bool addresses = editingOn && ! dhcp.getToggleState();
    for (auto& field : fields)
    {
        field.setEnabled (addresses);
        field.setReadOnly (! addresses);
        field.setColour (juce::TextEditor::backgroundColourId, addresses ? danteTabEditableColour : danteTabReadOnlyColour);
    }
}

void VDeviceSetupForceDanteNetworkScreen::vshowButtons (bool editingButtons)
{
    if (editingButtons)
    {
        removeChildComponent (&change);
        addAndMakeVisible (apply);
        addAndMakeVisible (cancel);
    }
    else
    {
        if (attached)
            addAndMakeVisible (change);
        removeChildComponent (&apply);
        removeChildComponent (&cancel);
    }
}

void VDeviceSetupForceDanteNetworkScreen::VdanteDetailModifiedHandler()
{
    VloadDanteNetworkSettings();
    repaint();
}

void VDeviceSetupForceDanteNetworkScreen::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    VDeviceSetupScreen::changeListenerCallback (source);
    VloadDanteNetworkSettings();
    repaint();
}

//==============================================================================
void VDeviceSetupForceDanteNetworkScreen::vapply()
{
    auto* device = VgetPhysicalDevice();
    const auto question = VUtility::VgetMessageText (108) + (device != nullptr ? device->VgetDanteDeviceName() : juce::String())
                        + VUtility::VgetMessageText (36);
    if (VshowOkCancelQuestionBox (question) && VvalidateDanteNetworkSettings())
    {
        VSetupCommandWait::Command command;
        command.description = "Dante network settings of \"" + (device != nullptr ? device->VgetDeviceName() : juce::String()) + "\"";
        // The values are copied into the step, so later changes to `pending` cannot alter a
        // command under way. The step gives false when no device is bound any more.
        command.steps.push_back ([this, address = pending[0], mask = pending[1], gateway = pending[2],
                                  dynamic = pendingDHCP] (VCommandDone done)
        {
            auto* target = VgetPhysicalDevice();
            return target != nullptr
                   && target->VsetDanteNetworkConfig (address, mask, gateway, dynamic, 0, 0, 0, true, std::move (done));
        });
        command.finished = [this] (VSetupCommandWait::Ending ending)
        {
            if (ending != VSetupCommandWait::Ending::succeeded)
            {
                VSetupCommandWait::VtellEnding (ending, 0, 55);
                VloadDanteNetworkSettings();
                return;
            }
            auto* target = VgetPhysicalDevice();
            if (target == nullptr)
                return;
            // A first-line device's command carries only its own network block: say
            // plainly that the Dante values were not applied rather than report success.
            auto* proxy = target->VgetDeviceProxy();
            const bool firstLine = proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineProtocol);
            VshowInformationMessageBox (VUtility::VgetMessageText (firstLine ? danteValuesNotAppliedMessage : 231));
            // Comes last, after the proxy has been asked for its capability.
            target->VcleanupAndDisconnectDevice();
        };
        // The same rectangle as the frame in paint(), so the note lies over the settings group.
        commandWait.VsetNoteArea ({ 50, top, juce::jmax (0, getWidth() - 100), 180 });
        if (! commandWait.Vstart (std::move (command)))
            VshowInformationMessageBox (VUtility::VgetMessageText (55));
    }
    // Reached also when the question was refused or a field did not parse, so the tab returns to
    // its "Change" state in any case.
    editing = false;
    VsetDanteNetworkEditing (false);
    vshowButtons (false);
}

void VDeviceSetupForceDanteNetworkScreen::buttonClicked (juce::Button* button)
{
    if (commandWait.VisBusy())
        return;
    if (button == &dhcp)
    {
        pendingDHCP = dhcp.getToggleState();
        VsetDanteNetworkEditing (true);
    }
    else if (button == &change)
    {
        editing = true;
        VsetDanteNetworkEditing (true);
        if (fields[0].isShowing())
            fields[0].grabKeyboardFocus();
        vshowButtons (true);
    }
    else if (button == &apply)
    {
        vapply();
    }
    else if (button == &cancel)
    {
        // Must precede the load, which does nothing while `editing` is set and would leave the
        // typed text standing.
        editing = false;
        VloadDanteNetworkSettings();
        VsetDanteNetworkEditing (false);
        vshowButtons (false);
    }
    resized();
    repaint();
}

void VDeviceSetupForceDanteNetworkScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return checks just the field it was pressed in and stores its value; nothing is sent until
    // "Apply".
    for (int i = 0; i < 3; ++i)
    {
        if (&editor != &fields[i])
            continue;
        uint32_t value = 0;
        if (VUtility::VparseIPAddress (editor.getText(), value))
        {
            pending[i] = value;
        }
        else
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
            pending[i] = vdeviceValue (i);
            editor.setText (VUtility::VgetIPAddressString (pending[i]), juce::dontSendNotification);
        }
    }
}

//==============================================================================
void VDeviceSetupForceDanteNetworkScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setFont (14.0f);
    // The reason for this dialog is shown whether or not a device is attached.
    g.setColour (juce::Colours::red);
    g.drawFittedText (VUtility::VgetCaptionText (654), 50, 20, juce::jmax (0, w - 100), 50, juce::Justification::centred, 10);
    if (! attached)
        return;

    g.setColour (juce::Colours::darkgrey);
    g.drawRoundedRectangle (50.0f, (float) top, (float) (w - 100), 180.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawText (VUtility::VgetCaptionText (187), 55, top + 2, juce::jmax (0, w - 110), 16, juce::Justification::centredLeft);
    // The same column as in resized(), so the heading stands centred over the fields. At a width
    // of 665 it is (665 - 265) / 2 - 5 = 195.
    const int columnWidth = (w - 265) / 2 - 5;
    g.drawText (VUtility::VgetCaptionText (168) + "1", 195, top + 20, juce::jmax (0, columnWidth), 20, juce::Justification::centred);
    const int captions[] = { 22, 231, 232, 233 };
    for (int row = 0; row < 4; ++row)
        g.drawText (VUtility::VgetCaptionText (captions[row]), 75, top + 45 + 25 * row, 120, 20, juce::Justification::centredLeft);
}

void VDeviceSetupForceDanteNetworkScreen::resized()
{
    const int w = getWidth();
    // With `top` at 80 the fields stand at 125, 150 and 175, the switch at 200 and the buttons
    // from 225 to 250, inside the frame that ends at 260 and leaves 10 of the 270 high screen.
    // Widths below 275 would make the column negative, hence the clamp.
    const int columnWidth = juce::jmax (0, (w - 265) / 2 - 5);
    for (int row = 0; row < 3; ++row)
        fields[row].setBounds (195, top + 45 + 25 * row, columnWidth, 20);
    dhcp.setBounds (195, top + 45 + 75, columnWidth, 20);
    change.setBounds ((w - 150) / 2, top + 145, 150, 25);
    apply.setBounds (w / 2 - 130, top + 145, 80, 25);
    cancel.setBounds (w / 2 + 50, top + 145, 80, 25);
}
