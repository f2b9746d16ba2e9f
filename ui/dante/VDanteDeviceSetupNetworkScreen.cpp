/*
 * Edits address, mask, gateway and DHCP choice of the Dante interfaces and shows their traffic
 * statistics. For each interface the editor texts, the same addresses as bytes in entered, and
 * dhcpChoice are loaded together by vfillInterface; vapply reads them back, checks them and sends
 * them. Sending goes one of two ways: a single record for two interfaces through commandWait when
 * secondLineHost finds a host, or separate calls for the interfaces that changed. VsetDevice
 * raises the device's Dante update flag and VreleaseDevice lowers it. While editing is set, device
 * messages repaint the screen but leave the fields alone.
 */
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"

#include "core/VAddressUtil.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour networkBackgroundColour { 0xffbfc6cd };
const juce::Colour networkPanelColour { 0xffdddddd };
const juce::Colour networkTitleColour { 0xff5d5d5d };
const juce::Colour networkLabelColour { 0xff323232 };
const juce::Colour networkOpenEditorColour { 0xffededed };
const juce::Colour networkLockedEditorColour { 0xffaaaaaa };
constexpr int networkColumnX = 195;
constexpr int networkMessageInvalidAddress = 53;
constexpr int networkMessageSecondLineFailed = 55;
constexpr int networkMessageAskPrefix = 108;
constexpr int networkMessageProceed = 36;
constexpr int networkMessageApplied = 231;

/** The second-line host whose Dante interfaces take one network record through its
    own proxy, or null. */
VPhysicalDevice* secondLineHost (VPhysicalDeviceFace* physical)
{
    // A device with a first-line proxy is refused even if it has a Dante proxy too. A null result
    // makes vapply try the per-interface calls instead, so this test alone decides between the two
    // ways of sending.
    if (physical == nullptr || ! physical->VhasDanteProxy() || physical->VhasFirstLineProxy())
        return nullptr;
    auto* device = dynamic_cast<VPhysicalDevice*> (physical);
    return device != nullptr && device->VhasCapability (VDeviceCapability::lineProtocol) ? device : nullptr;
}
} // namespace

VDanteDeviceSetupNetworkScreen::VDanteDeviceSetupNetworkScreen()
{
    // Listeners stay attached for the life of the screen. What the user can reach is governed by
    // enabling and disabling the controls in vlockInterface.
    for (auto& face : interfaces)
    {
        for (auto& editor : face.editors)
        {
            editor.setFont (juce::Font (15.0f));
            editor.addListener (this);
        }
        face.dhcp.addListener (this);
    }
    changeButton.setButtonText (VUtility::VgetCaptionText (228));
    applyButton.setButtonText (VUtility::VgetCaptionText (225));
    cancelButton.setButtonText (VUtility::VgetCaptionText (80));
    resetErrorsButton.setButtonText ("Reset error count");
    for (auto* button : { &changeButton, &applyButton, &cancelButton, &resetErrorsButton })
        button->addListener (this);
    for (int i = 0; i < maxInterfaces; ++i)
        vlockInterface (i, false);
    setSize (480, 10);
}

VDanteDeviceSetupNetworkScreen::~VDanteDeviceSetupNetworkScreen()
{
    VreleaseDevice();
    for (auto& face : interfaces)
    {
        for (auto& editor : face.editors)
            editor.removeListener (this);
        face.dhcp.removeListener (this);
    }
    for (auto* button : { &changeButton, &applyButton, &cancelButton, &resetErrorsButton })
        button->removeListener (this);
}

// interfaceNumber counts from 0 and is used as an index without a check, so the caller must keep
// it below maxInterfaces.
juce::TextEditor& VDanteDeviceSetupNetworkScreen::VgetEditor (int interfaceNumber, Field field)
{
    return interfaces[(size_t) interfaceNumber].editors[field];
}

// Hidden components leave the child list as well, so each show adds them again.
void VDanteDeviceSetupNetworkScreen::vshow (juce::Component& component, bool show)
{
    if (show)
    {
        addAndMakeVisible (component);
        return;
    }
    component.setVisible (false);
    removeChildComponent (&component);
}

//==============================================================================
uint32_t VDanteDeviceSetupNetworkScreen::vdeviceValue (int interfaceNumber, int field) const
{
    // Reads the device's own value, not what the user typed. The result is 0 without a device, and
    // a field other than address or mask is answered with the gateway.
    auto* device = VgetDevice();
    if (device == nullptr)
        return 0;
    switch (field)
    {
        case addressField: return device->VgetDanteDeviceIp (interfaceNumber);
        case maskField:    return device->VgetDanteDeviceSubnetMask (interfaceNumber);
        default:           return device->VgetDanteDeviceGateway (interfaceNumber);
    }
}

// Needs a device to be set; both callers test for one first. It overwrites the bytes, the texts
// and the DHCP choice in one go so that they agree, and sends no notifications, so filling is not
// mistaken for user input.
void VDanteDeviceSetupNetworkScreen::vfillInterface (int interfaceNumber)
{
    auto& face = interfaces[(size_t) interfaceNumber];
    for (int field = 0; field < numFields; ++field)
    {
        const auto value = vdeviceValue (interfaceNumber, field);
        VUtility::VsetIPAddressBytes (value, face.entered[field]);
        face.editors[field].setText (VUtility::VgetIPAddressString (value), juce::dontSendNotification);
    }
    face.dhcpChoice = VgetDevice()->VgetDanteDeviceDHCP (interfaceNumber);
    face.dhcp.setToggleState (face.dhcpChoice, juce::dontSendNotification);
}

// Does nothing while editing, otherwise a device message would wipe out half-typed addresses.
// Cancel therefore has to clear the flag before calling this.
void VDanteDeviceSetupNetworkScreen::vrefresh()
{
    if (editing || VgetDevice() == nullptr || interfaceCount == 0 || VisDeviceGoing())
        return;
    for (int i = 0; i < interfaceCount; ++i)
        vfillInterface (i);
}

void VDanteDeviceSetupNetworkScreen::vlockInterface (int interfaceNumber, bool enable)
{
    auto& face = interfaces[(size_t) interfaceNumber];
    face.dhcp.setEnabled (enable);
    // With DHCP chosen the addresses are not the user's to type, so the switch is open but the
    // three editors stay locked. The result depends on dhcpChoice, which must be up to date before
    // this is called.
    const bool open = enable && ! face.dhcpChoice;
    for (auto& editor : face.editors)
    {
        editor.setEnabled (open);
        editor.setColour (juce::TextEditor::backgroundColourId, open ? networkOpenEditorColour : networkLockedEditorColour);
    }
}

// Change on one side and Apply with Cancel on the other are never visible together; without a
// device none of them is.
void VDanteDeviceSetupNetworkScreen::vshowEditingButtons (bool editingButtons)
{
    const bool attached = VgetDevice() != nullptr;
    vshow (changeButton, attached && ! editingButtons);
    vshow (applyButton, attached && editingButtons);
    vshow (cancelButton, attached && editingButtons);
}

//==============================================================================
void VDanteDeviceSetupNetworkScreen::VsetDevice (VBaseDevice* device, bool standAlone)
{
    // Everything tied to the previous device is ended before the base class takes the new one: a
    // command still waiting, the change messages and the watch on the physical device.
    commandWait.Vabandon();
    vstopListening();
    vwatchPolledDevice (nullptr);
    VDanteDetailSetupScreen::VsetDevice (device, standAlone);

    const bool shown = device != nullptr;
    networkShown = statisticsShown = shown;
    auto* physical = shown ? device->VgetBoundPhysicalDevice() : nullptr;
    // The reported count is limited to the interfaces this screen has room for. With no physical
    // device it is 0, and all the fields are hidden although the panels still appear.
    interfaceCount = physical != nullptr ? juce::jlimit (0, maxInterfaces, (int) physical->VgetDanteNumberOfInterfaces()) : 0;
    editing = false;

    // Every interface's values come from this device, the hidden ones too: a
    // second-line host is sent both, and never another device's leftovers.
    for (int i = 0; i < maxInterfaces; ++i)
    {
        auto& face = interfaces[(size_t) i];
        if (shown)
            vfillInterface (i);
        const bool visible = i < interfaceCount;
        for (auto& editor : face.editors)
            vshow (editor, visible);
        vshow (face.dhcp, visible);
        vlockInterface (i, false);
    }

    vshowEditingButtons (false);
    vshow (resetErrorsButton, shown);
    if (! shown)
    {
        setSize (getWidth(), 10);
        return;
    }
    // The network panel is 205 high and covers 10 to 215, the statistics panel is 105 high and
    // covers 225 to 330, which gives the height of 340 with a margin of 10 below.
    networkTop = 10;
    statisticsTop = 225;
    setSize (getWidth(), 340);
    // Needed when the height was 340 already, because setSize then does not call resized.
    resized();

    vlistenToDevice (device);
    // Forwarded only to a device with a Dante proxy of its own.
    device->VsetDanteUpdateFlag (1);
    // The physical device is remembered separately so that VreleaseDevice can still lower the flag
    // on it once the device object itself is going.
    vwatchPolledDevice (physical != nullptr && physical->VisDanteCapable() ? physical : nullptr);
}

void VDanteDeviceSetupNetworkScreen::VreleaseDevice()
{
    commandWait.Vabandon();
    vstopListening();
    // Must run before the base class releases the device, since it needs VgetDevice, and before
    // the watch ends, since the other branch needs polledDevice.
    if (auto* device = VgetDevice(); device != nullptr && ! VisDeviceGoing())
        device->VsetDanteUpdateFlag (0);
    else if (polledDevice != nullptr)
        polledDevice->VsetDanteProxyFlag (0); // the device object is going; its physical device is whole
    vwatchPolledDevice (nullptr);
    editing = false;
    VDanteDetailSetupScreen::VreleaseDevice();
}

void VDanteDeviceSetupNetworkScreen::vwatchPolledDevice (VPhysicalDeviceFace* device)
{
    // The listener is taken off the old device before the pointer changes, so pollWatch is
    // registered with one device at most. Passing null just ends the watch.
    if (polledDevice != nullptr)
        polledDevice->VremoveDeviceStatusListener (&pollWatch);
    polledDevice = device;
    if (polledDevice != nullptr)
        polledDevice->VaddDeviceStatusListener (&pollWatch);
}

void VDanteDeviceSetupNetworkScreen::PollWatch::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    // Clears the pointer so that neither VreleaseDevice nor a later vwatchPolledDevice calls into
    // a deleted device. A notice about some other device is ignored.
    if (device != nullptr && device == owner.polledDevice)
    {
        device->VremoveDeviceStatusListener (this);
        owner.polledDevice = nullptr;
    }
}

void VDanteDeviceSetupNetworkScreen::VdanteDetailModifiedHandler()
{
    // vrefresh may return early during an edit, but the repaint still happens, so the statistics
    // and MAC addresses stay current while the user types.
    vrefresh();
    repaint();
}

void VDanteDeviceSetupNetworkScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    vrefresh();
    repaint();
}

//==============================================================================
void VDanteDeviceSetupNetworkScreen::vendEditing()
{
    // Only locks the fields and swaps the buttons; it does not reload the values. After Apply the
    // typed addresses stay visible until a device message triggers vrefresh.
    editing = false;
    for (int i = 0; i < maxInterfaces; ++i)
        vlockInterface (i, false);
    vshowEditingButtons (false);
}

void VDanteDeviceSetupNetworkScreen::buttonClicked (juce::Button* button)
{
    auto* device = VgetDevice();
    // While a command is under way every click is ignored, so no second record or new edit can
    // start before it has ended.
    if (device == nullptr || button == nullptr || VisDeviceGoing() || commandWait.VisBusy())
        return;

    for (int i = 0; i < interfaceCount; ++i)
    {
        auto& face = interfaces[(size_t) i];
        if (button != &face.dhcp)
            continue;
        // The switch is open only while editing.
        if (editing)
        {
            // The choice is stored first because vlockInterface reads it: switching DHCP on locks
            // the three editors at once, switching it off opens them.
            face.dhcpChoice = face.dhcp.getToggleState();
            vlockInterface (i, true);
        }
        else
        {
            // Outside editing a click is undone by putting the stored choice back, without a
            // notification that would bring control here again.
            face.dhcp.setToggleState (face.dhcpChoice, juce::dontSendNotification);
        }
    }

    if (button == &changeButton && ! editing)
    {
        editing = true;
        for (int i = 0; i < interfaceCount; ++i)
            vlockInterface (i, true);
        vshowEditingButtons (true);
    }
    else if (button == &cancelButton && editing)
    {
        // Cleared before vrefresh, which refuses to load anything while an edit is open.
        // vendEditing then locks fields that already hold the device's values.
        editing = false;
        vrefresh();
        vendEditing();
    }
    else if (button == &applyButton && editing)
    {
        vapply();
    }
    else if (button == &resetErrorsButton)
    {
        device->VsendDeviceIfstatClearError();
    }
    resized();
    repaint();
}

// Works in passes: ask, parse every visible field, check every subnet, then send. A failed check
// returns before anything has been sent and leaves the edit open for correction, as does a refused
// question.
void VDanteDeviceSetupNetworkScreen::vapply()
{
    auto* device = VgetDevice();
    auto* physical = device->VgetBoundPhysicalDevice();
    const auto question = VUtility::VgetMessageText (networkMessageAskPrefix)
                        + (physical != nullptr ? physical->VgetDanteDeviceName() : juce::String())
                        + VUtility::VgetMessageText (networkMessageProceed);
    if (! VshowOkCancelQuestionBox (question))
        return;

    // The device may have gone while the question was up.
    device = VgetDevice();
    if (device == nullptr)
        return;
    physical = device->VgetBoundPhysicalDevice();
    device->VsetDanteUpdateFlag (0);

    // Stops at the first text that is not an address and puts the device's own value in its place;
    // the other fields keep what was typed. Hidden interfaces are not parsed, so their bytes
    // remain as last loaded from the device.
    for (int i = 0; i < interfaceCount; ++i)
    {
        auto& face = interfaces[(size_t) i];
        for (int field = 0; field < numFields; ++field)
        {
            uint32_t value = 0;
            if (! VUtility::VparseIPAddress (face.editors[field].getText(), value))
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (networkMessageInvalidAddress));
                value = vdeviceValue (i, field);
                VUtility::VsetIPAddressBytes (value, face.entered[field]);
                face.editors[field].setText (VUtility::VgetIPAddressString (value), juce::dontSendNotification);
                return;
            }
            VUtility::VsetIPAddressBytes (value, face.entered[field]);
        }
        face.dhcpChoice = face.dhcp.getToggleState();
    }

    // A separate pass, so that a bad second interface is found before the first one is sent. The
    // DHCP choice goes into the check along with address, gateway and mask, and the text to show
    // comes back in error.
    for (int i = 0; i < interfaceCount; ++i)
    {
        auto& face = interfaces[(size_t) i];
        juce::String error;
        if (! VUtility::VcheckSameSubnet (face.entered[addressField], face.entered[gatewayField], face.entered[maskField],
                                          face.dhcpChoice, error))
        {
            VshowWarningOkCancelBox (error);
            return;
        }
    }

    // Reads the bytes in entered, not the editor texts, so it is valid only after the parsing pass
    // above.
    auto value = [this] (int i, int field) { return VUtility::VgetIPAddressValue (interfaces[(size_t) i].entered[field]); };
    if (auto* host = secondLineHost (physical))
    {
        // The host through which the record goes, looked up again at each use.
        const auto currentHost = [this]
        {
            auto* shown = VgetDevice();
            return shown != nullptr ? secondLineHost (shown->VgetBoundPhysicalDevice()) : nullptr;
        };
        VSetupCommandWait::Command command;
        command.description = "Dante network settings of \"" + host->VgetDeviceName() + "\"";
        // The eight values are copied into the step now. Once editing has ended, a device message
        // may refill the interfaces while the command waits, and the record must still hold what
        // the user confirmed. Interface 1 is included even when interfaceCount is 1.
        command.steps.push_back ([currentHost, a1 = value (0, addressField), m1 = value (0, maskField),
                                  g1 = value (0, gatewayField), d1 = interfaces[0].dhcpChoice, a2 = value (1, addressField),
                                  m2 = value (1, maskField), g2 = value (1, gatewayField),
                                  d2 = interfaces[1].dhcpChoice] (VCommandDone done)
        {
            auto* target = currentHost();
            return target != nullptr && target->VsetDanteNetworkConfig (a1, m1, g1, d1, a2, m2, g2, d2, std::move (done));
        });
        // Any ending but success is reported and nothing more happens. After success the host is
        // disconnected, because the connection was made under the settings that have just been
        // replaced.
        command.finished = [currentHost] (VSetupCommandWait::Ending ending)
        {
            if (ending != VSetupCommandWait::Ending::succeeded)
            {
                VSetupCommandWait::VtellEnding (ending, 0, networkMessageSecondLineFailed);
                return;
            }
            auto* target = currentHost();
            if (target == nullptr)
                return;
            VshowInformationMessageBox (VUtility::VgetMessageText (networkMessageApplied));
            // Found again under its new address.
            target->VcleanupAndDisconnectDevice();
        };
        commandWait.VsetNoteArea ({ 10, networkTop, juce::jmax (0, getWidth() - 20), 200 });
        // A false return means the command was not started, and the user gets the same failure
        // message as for a failed ending.
        if (! commandWait.Vstart (std::move (command)))
            VshowInformationMessageBox (VUtility::VgetMessageText (networkMessageSecondLineFailed));
    }
    else if (physical != nullptr && physical->VisDanteCapable())
    {
        // Remembers whether at least one interface was sent, so that applying without a change
        // ends quietly instead of announcing new settings.
        bool changed = false;
        for (int i = 0; i < interfaceCount; ++i)
        {
            const auto& face = interfaces[(size_t) i];
            // All four settings must match for an interface to be skipped. If interface 0 is
            // untouched and DHCP is switched on for interface 1, the only call made is
            // VconfigDeviceInterfaceDynamic (1).
            const bool same = value (i, addressField) == vdeviceValue (i, addressField)
                              && value (i, maskField) == vdeviceValue (i, maskField)
                              && value (i, gatewayField) == vdeviceValue (i, gatewayField)
                              && face.dhcpChoice == device->VgetDanteDeviceDHCP (i);
            if (same)
                continue;
            changed = true;
            if (face.dhcpChoice)
                device->VconfigDeviceInterfaceDynamic (i);
            else
                device->VconfigDeviceInterfaceStatic (i, value (i, addressField), value (i, maskField), 0,
                                                      value (i, gatewayField));
        }
        if (changed)
            VshowInformationMessageBox (VUtility::VgetMessageText (networkMessageApplied));
    }
    // Reached after either way of sending, and also when nothing differed or no way applied. It
    // does not depend on how the command started above turns out.
    vendEditing();
}

// Return checks and stores just the one field and sends nothing. Apply parses all the texts again,
// so pressing Return is never required.
void VDanteDeviceSetupNetworkScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (VgetDevice() == nullptr)
        return;
    for (int i = 0; i < interfaceCount; ++i)
    {
        auto& face = interfaces[(size_t) i];
        for (int field = 0; field < numFields; ++field)
        {
            if (&editor != &face.editors[field])
                continue;
            uint32_t value = 0;
            if (! VUtility::VparseIPAddress (editor.getText(), value))
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (networkMessageInvalidAddress));
                // The device may have been released while the warning was open, and the value to
                // put back comes from it.
                if (VgetDevice() == nullptr)
                    return;
                value = vdeviceValue (i, field);
                editor.setText (VUtility::VgetIPAddressString (value), juce::dontSendNotification);
            }
            VUtility::VsetIPAddressBytes (value, face.entered[field]);
            return;
        }
    }
}

//==============================================================================
juce::String VDanteDeviceSetupNetworkScreen::VformatUtilisation (int32_t kbps)
{
    // Whole megabits are cut off, not rounded: 999 gives "999Kbps", 1000 gives "1Mbps" and 1999
    // still gives "1Mbps".
    if (kbps < 1000)
        return juce::String (kbps) + "Kbps";
    return juce::String (kbps / 1000) + "Mbps";
}

juce::String VDanteDeviceSetupNetworkScreen::VgetStatisticsText (int interfaceNumber, bool transmit) const
{
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    // Takes the query as a member pointer, so one null test covers all four counters. Without a
    // physical device each reads as 0 and the line becomes "0Kbps" with an error count of 0.
    auto read = [physical, interfaceNumber] (int32_t (VPhysicalDeviceFace::*query) (int32_t) const)
    {
        return physical != nullptr ? (physical->*query) (interfaceNumber) : 0;
    };
    if (transmit)
        return VformatUtilisation (read (&VPhysicalDeviceFace::VgetDanteIfstatTxUtilitization)) + "  Error: "
             + juce::String (read (&VPhysicalDeviceFace::VgetDanteIfstatTxErrorCount));
    return VformatUtilisation (read (&VPhysicalDeviceFace::VgetDanteIfstatRxUtilitization)) + "  Error : "
         + juce::String (read (&VPhysicalDeviceFace::VgetDanteIfstatRxErrorCount));
}

void VDanteDeviceSetupNetworkScreen::resized()
{
    const int w = getWidth();
    // Two columns share the space right of the captions. At a width of 480 this is 215 / 2 = 107,
    // so the columns start at 195 and 302 and the editors are 102 wide. paint repeats the formula
    // and must stay in step with it.
    const int column = (w - 265) / 2;
    for (int i = 0; i < maxInterfaces; ++i)
    {
        auto& face = interfaces[(size_t) i];
        const int x = networkColumnX + i * column;
        for (int field = 0; field < numFields; ++field)
            face.editors[field].setBounds (x, networkTop + 65 + 25 * field, juce::jmax (0, column - 5), 20);
        face.dhcp.setBounds (x, networkTop + 140, juce::jmax (0, column - 5), 20);
    }
    const int centre = w / 2;
    // Lies across the places of Apply and Cancel: at a width of 480 it covers 165 to 315 while
    // Apply covers 110 to 190. This works because vshowEditingButtons never shows both sets.
    changeButton.setBounds (centre - 75, networkTop + 165, 150, 25);
    applyButton.setBounds (centre - 130, networkTop + 165, 80, 25);
    cancelButton.setBounds (centre + 50, networkTop + 165, 80, 25);
    resetErrorsButton.setBounds (centre - 75, statisticsTop + 70, 150, 20);
}

void VDanteDeviceSetupNetworkScreen::paint (juce::Graphics& g)
{
    g.fillAll (networkBackgroundColour);
    auto* device = VgetDevice();
    if (device == nullptr)
        return;

    const int w = getWidth();
    const int panelWidth = juce::jmax (0, w - 100);
    const int column = (w - 265) / 2;
    auto* physical = device->VgetBoundPhysicalDevice();
    // Ends by setting the label colour and font, which the text lambda relies on; call section
    // before drawing any text of its panel.
    auto section = [&] (const juce::String& title, int top, int height)
    {
        g.setColour (networkPanelColour);
        g.fillRoundedRectangle (50.0f, (float) top, (float) panelWidth, (float) height, 5.0f);
        g.setColour (networkTitleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (title, 55, top, panelWidth, 18, juce::Justification::centredLeft);
        g.setColour (networkLabelColour);
        g.setFont (14.0f);
    };
    auto text = [&] (const juce::String& value, int x, int y, int width)
    {
        g.drawText (value, x, y, juce::jmax (0, width), 20, juce::Justification::centredLeft);
    };

    if (networkShown)
    {
        section (VUtility::VgetCaptionText (187), networkTop, 205);
        const juce::String rows[] = { VUtility::VgetCaptionText (21), VUtility::VgetCaptionText (22),
                                      VUtility::VgetCaptionText (231), VUtility::VgetCaptionText (232),
                                      VUtility::VgetCaptionText (233) };
        // Row 0 at networkTop + 40 captions the MAC address drawn below. Rows 1 to 3 fall at 65,
        // 90 and 115, the offsets of the editors in resized, and row 4 at 140 is level with the
        // DHCP switch.
        for (int row = 0; row < 5; ++row)
            text (rows[row], 75, networkTop + 40 + 25 * row, 120);
        for (int i = 0; i < interfaceCount; ++i)
        {
            const int x = networkColumnX + i * column;
            // Interfaces are numbered from 1 for the user, while the device queries take the index
            // from 0.
            text (VUtility::VgetCaptionText (168) + juce::String (i + 1), x, networkTop + 20, column - 5);
            text (physical != nullptr ? VUtility::VgetMACAddressString (physical->VgetDanteDeviceMac (i)) : juce::String(),
                  x, networkTop + 40, column - 5);
        }
    }
    if (statisticsShown)
    {
        section ("Interface Statistic", statisticsTop, 105);
        text ("Tx Utilization :", 75, statisticsTop + 20, 120);
        text ("Rx Utilization :", 75, statisticsTop + 45, 120);
        for (int i = 0; i < interfaceCount; ++i)
        {
            const int x = networkColumnX + i * column;
            // Read from the device at each paint and stored nowhere, so the figures move only when
            // something causes a repaint.
            text (VgetStatisticsText (i, true), x, statisticsTop + 20, column - 5);
            text (VgetStatisticsText (i, false), x, statisticsTop + 45, column - 5);
        }
    }
}
