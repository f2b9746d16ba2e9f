/*
 * Lets the user view and edit a device's address and clock settings and run its connection tests,
 * in up to three sections. VsetPhysicalDevice() decides which sections the device gets and stacks
 * them; paint() and resized() lay out by the flags and tops it stores. Values go from the proxy
 * into pending members and on to the fields, and back through the validate methods into a command.
 * Loading a section does nothing while that section is edited or a command runs, so the editing
 * flag has to be reset before a reload. Both sections share one command wait and one pending DNS
 * address.
 */
#include "ui/setup/VDeviceSetupNetworkScreen.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "core/VTimeUtil.h"
#include "core/VTimeZoneTable.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "texts/VTextTables.h"
#include "ui/setup/VNetworkInterfaceSelectionDialog.h"

#include <array>
#include <cmath>

namespace
{
const juce::Colour networkTabEditableColour (juce::Colours::white);
const juce::Colour networkTabReadOnlyColour (0xffd8d8d8);
// Rows are 20 high at a pitch of 25, which leaves 5 pixels between them. Six rows are the most a
// section can use: the time section with both a clock row and a DNS row fills them up to offset
// 145.
constexpr int networkTabRowOffsets[] = { 20, 45, 70, 95, 120, 145 };
// The rows' labels start here; their fields follow the widest label.
constexpr int networkTabLabelX = 75;
constexpr int networkTabMinimumLabelWidth = 120;
constexpr int networkTabRightMargin = 70;
// Every caption a row label of the network and time sections shows.
constexpr int networkTabLabelCaptions[] = { 22, 231, 232, 233, 686, 350, 687, 688, 689, 690 };

juce::String networkTabCaption (int number) { return VUtility::VgetCaptionText (number); }
juce::String networkTabMessage (int number) { return VUtility::VgetMessageText (number); }

// Hidden widgets leave the component tree instead of just turning invisible. Repeated calls with
// the same state do no harm, since JUCE ignores the removal of a component that is no child.
void networkTabShow (juce::Component& parent, juce::Component& child, bool shown)
{
    if (shown)
    {
        parent.addAndMakeVisible (child);
    }
    else
    {
        parent.removeChildComponent (&child);
        child.setVisible (false);
    }
}
} // namespace

VDeviceSetupNetworkScreen::VDeviceSetupNetworkScreen()
{
    ipEditor.addListener (this);
    maskEditor.addListener (this);
    gatewayEditor.addListener (this);
    networkDNSEditor.addListener (this);
    timeDNSEditor.addListener (this);
    customZoneEditor.addListener (this);

    changeNetwork.setButtonText (networkTabCaption (228));
    applyNetwork.setButtonText (networkTabCaption (225));
    cancelNetwork.setButtonText (networkTabCaption (80));
    changeTime.setButtonText (networkTabCaption (691));
    applyTime.setButtonText (networkTabCaption (225));
    cancelTime.setButtonText (networkTabCaption (80));
    tcpTest.setButtonText (networkTabCaption (226));
    udpTest.setButtonText (networkTabCaption (227));
    vupdateStatisticCaption();

    // The casts give the braced list one element type; with toggle and text buttons mixed, the
    // loop could not deduce it.
    for (juce::Button* button : { (juce::Button*) &dhcpToggle, (juce::Button*) &networkTimeToggle, (juce::Button*) &changeNetwork,
                                  (juce::Button*) &applyNetwork, (juce::Button*) &cancelNetwork, (juce::Button*) &changeTime,
                                  (juce::Button*) &applyTime, (juce::Button*) &cancelTime, (juce::Button*) &tcpTest,
                                  (juce::Button*) &udpTest, (juce::Button*) &statistic })
        button->addListener (this);
    // Display only: the state follows from the selected zone, and VsetTimeEditing() leaves this
    // toggle out.
    daylightToggle.setEnabled (false);

    for (int i = 0; i < VTimeZoneTable::numEntries; ++i)
    {
        // The item id is the table index plus one, because JUCE reserves id 0 for "nothing
        // selected". Entries without a display name are skipped but still use up their id, so id 5
        // means entry 4 whatever was left out before it.
        const auto& entry = VTimeZoneTable::VgetEntry (i);
        if (juce::String (entry.displayName).isNotEmpty())
            zoneList.addItem (entry.displayName, i + 1);
    }
    zoneList.addListener (this);

    // The captions are those of the language the screen is made in: the label column
    // is as wide as the widest of them, so that none is cut.
    const auto font = VgetLabelFont();
    // Rounds up and adds 8 pixels of air: a widest caption of 150.3 pixels gives 151 + 8 = 159.
    // The width is not measured again later.
    for (const int caption : networkTabLabelCaptions)
        labelWidth = juce::jmax (labelWidth, (int) std::ceil (font.getStringWidthFloat (networkTabCaption (caption))) + 8);
}

VDeviceSetupNetworkScreen::~VDeviceSetupNetworkScreen()
{
    stopTimer();
    // The interface dialog may still be open when the tab goes; its result must not reach a
    // deleted screen.
    VremoveModalDialogResultListener (this);
    // Named with its class because virtual calls no longer reach derived classes in a destructor;
    // the qualified call shows which version runs.
    VDeviceSetupNetworkScreen::VclearPhysicalDevice();
}

// The array is indexed by the enum value, so its order has to match Widget; a new widget needs its
// entry at the same position. Values out of range are clamped to the first or last widget. The
// casts also take away the const of this method.
juce::Component& VDeviceSetupNetworkScreen::VgetWidget (Widget which) const
{
    juce::Component* const widgets[numWidgets] = {
        (juce::Component*) &ipEditor, (juce::Component*) &maskEditor, (juce::Component*) &gatewayEditor,
        (juce::Component*) &dhcpToggle, (juce::Component*) &networkDNSEditor, (juce::Component*) &changeNetwork,
        (juce::Component*) &applyNetwork, (juce::Component*) &cancelNetwork, (juce::Component*) &timeDNSEditor,
        (juce::Component*) &networkTimeToggle, (juce::Component*) &zoneList, (juce::Component*) &customZoneEditor,
        (juce::Component*) &daylightToggle, (juce::Component*) &changeTime, (juce::Component*) &applyTime,
        (juce::Component*) &cancelTime, (juce::Component*) &tcpTest, (juce::Component*) &udpTest,
        (juce::Component*) &statistic
    };
    return *widgets[juce::jlimit (0, (int) numWidgets - 1, (int) which)];
}

// Both product lines' devices speak the line protocol this tab drives.
VPhysicalDevice* VDeviceSetupNetworkScreen::vlineDevice() const { return VgetPhysicalDeviceWith (VDeviceCapability::lineProtocol); }
VDeviceProxy* VDeviceSetupNetworkScreen::vlineProxy() const     { return VgetDeviceProxyWith (VDeviceCapability::lineProtocol); }

// Reads the pending bytes, not the field. Text being typed counts here once Return or Apply has
// parsed it.
uint32_t VDeviceSetupNetworkScreen::VgetPendingAddress() const { return VUtility::VgetIPAddressValue (address); }
uint32_t VDeviceSetupNetworkScreen::VgetPendingDNS() const     { return VUtility::VgetIPAddressValue (dns); }

//==============================================================================
void VDeviceSetupNetworkScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    // A command still running for the previous device ends in the log only.
    commandWait.Vabandon();
    // Goes before the lookups below, which find the device through the base class.
    VDeviceSetupScreen::VsetPhysicalDevice (device);

    auto* line = vlineDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    auto* lineProxy = vlineProxy();

    // Decides where the DNS server is edited: in the network section for a first-line device, in
    // the time section for the others.
    firstLine = device != nullptr && device->VhasCapability (VDeviceCapability::firstLineProtocol);
    if (dspProxy != nullptr)
        dspProxy->removeActionListener (this);
    // Stays null for a proxy without this capability. The pointer switches the clock row, its
    // polling and the row count in paint() and resized(). The listener is taken off the old proxy
    // before the pointer is replaced, as the old one could not be found afterwards.
    dspProxy = proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineDSP) ? proxy : nullptr;
    if (dspProxy != nullptr)
        dspProxy->addActionListener (this);

    // Reset ahead of the loads below, which return early while their section is being edited. An
    // edit begun for the previous device is dropped.
    networkEditing = timeEditing = false;
    showNetwork = line != nullptr;
    showTest = lineProxy != nullptr && lineProxy->VcanTestNetwork();
    showTime = lineProxy != nullptr && lineProxy->VcanCheckClock();
    networkSetup = lineProxy != nullptr && lineProxy->VcanSetNetwork();

    // The proxy's state counts where there is one; the device's own state is asked just without a
    // proxy.
    const bool online = proxy != nullptr ? proxy->VisProxyOnline() : (device != nullptr && device->VisDeviceOnline());

    // The sections are stacked from here, each shown one moving the next down by its step. With
    // the time section hidden, the tests begin at 10 + networkSectionStep. A hidden section keeps
    // top 0.
    int top = 10;
    networkTop = timeTop = testTop = 0;

    for (auto* field : { (juce::Component*) &ipEditor, (juce::Component*) &maskEditor, (juce::Component*) &gatewayEditor,
                         (juce::Component*) &dhcpToggle })
        networkTabShow (*this, *field, showNetwork);
    networkTabShow (*this, networkDNSEditor, showNetwork && firstLine);
    if (showNetwork)
    {
        networkTop = top;
        top += networkSectionStep;
        VloadNetworkSettings();
        VsetNetworkEditing (false);
        changeNetwork.setEnabled (online && networkSetup);
        // The tooltip explains a button that is off because the proxy cannot set the network; a
        // device that is merely offline gets no explanation.
        changeNetwork.setTooltip (networkSetup ? juce::String() : VUtility::VgetTooltipText (177));
    }
    vshowNetworkButtons (false);

    // Counterpart of networkDNSEditor: of the two DNS fields at most one is shown, and both write
    // the same pending bytes.
    networkTabShow (*this, timeDNSEditor, showTime && ! firstLine);
    for (auto* field : { (juce::Component*) &networkTimeToggle, (juce::Component*) &zoneList,
                         (juce::Component*) &customZoneEditor, (juce::Component*) &daylightToggle })
        networkTabShow (*this, *field, showTime);
    if (showTime)
    {
        timeTop = top;
        top += timeSectionStep;
        VloadTimeSettings();
        VsetTimeEditing (false);
        changeTime.setEnabled (online);
    }
    vshowTimeButtons (false);

    for (auto* button : { &tcpTest, &udpTest, &statistic })
    {
        networkTabShow (*this, *button, showTest);
        button->setEnabled (online);
    }
    if (showTest)
    {
        testTop = top;
        top += testSectionStep;
    }
    statisticRunning = false;
    vupdateStatisticCaption();

    if (device != nullptr)
        startTimer (timerIntervalMs);
    setSize (getWidth(), top);
    // Called explicitly because setSize() lays out again just when the size changes, while another
    // device may need other rows at the same height.
    resized();
    repaint();
}

void VDeviceSetupNetworkScreen::VclearPhysicalDevice()
{
    commandWait.Vabandon();
    auto* line = vlineDevice();
    // Done while the device can still be found, before the base class lets go of it below.
    if (statisticRunning && line != nullptr)
        line->VclearNetworkTestResults();
    statisticRunning = false;
    vupdateStatisticCaption();
    if (dspProxy != nullptr)
        dspProxy->removeActionListener (this);
    dspProxy = nullptr;
    stopTimer();
    VDeviceSetupScreen::VclearPhysicalDevice();
}

//==============================================================================
void VDeviceSetupNetworkScreen::VloadNetworkSettings()
{
    auto* line = vlineDevice();
    // While a command runs the fields keep what was sent; its ending shows the device's.
    if (networkEditing || commandWait.VisBusy() || line == nullptr)
        return;

    auto* proxy = line->VgetDeviceProxy();
    // The pending bytes are filled first and the texts made from them, so field and pending value
    // agree after a load. Without a proxy the bytes become 0.
    VUtility::VsetIPAddressBytes (proxy != nullptr ? proxy->VgetDeviceIP() : 0, address);
    VUtility::VsetIPAddressBytes (proxy != nullptr ? proxy->VgetDeviceSubnetMask() : 0, mask);
    VUtility::VsetIPAddressBytes (proxy != nullptr ? proxy->VgetDeviceGateway() : 0, gateway);
    dhcp = proxy != nullptr && proxy->VgetDeviceDHCP();

    // Without a proxy there is no device value to show: the fields stay empty.
    ipEditor.setText (proxy != nullptr ? VUtility::VgetIPAddressString (address) : juce::String(), true);
    maskEditor.setText (proxy != nullptr ? VUtility::VgetIPAddressString (mask) : juce::String(), true);
    gatewayEditor.setText (proxy != nullptr ? VUtility::VgetIPAddressString (gateway) : juce::String(), true);
    // With a notification the click handler would run and open the fields for editing.
    dhcpToggle.setToggleState (dhcp, juce::dontSendNotification);

    // For other devices the DNS address belongs to the time section; loading it here would
    // overwrite an address being edited there.
    if (firstLine)
        if (auto* lineProxy = vlineProxy())
        {
            VUtility::VsetIPAddressBytes (lineProxy->VgetDeviceDNSIP(), dns);
            networkDNSEditor.setText (VUtility::VgetIPAddressString (dns), true);
        }
}

void VDeviceSetupNetworkScreen::VloadTimeSettings()
{
    if (timeEditing || commandWait.VisBusy() || vlineDevice() == nullptr)
        return;

    auto* lineProxy = vlineProxy();
    if (! firstLine)
    {
        VUtility::VsetIPAddressBytes (lineProxy != nullptr ? lineProxy->VgetDeviceDNSIP() : 0, dns);
        timeDNSEditor.setText (lineProxy != nullptr ? VUtility::VgetIPAddressString (dns) : juce::String(), true);
    }
    networkTime = lineProxy != nullptr && lineProxy->VgetDeviceNTP();
    const juce::String deviceRule = lineProxy != nullptr ? lineProxy->VgetDeviceTimeZone() : juce::String();

    timeZoneIndex = 0;
    // Index 0 stands for the custom zone, so the search begins at 1. Where several entries share a
    // rule the first one is selected. An empty rule matches nothing and leaves the custom zone.
    for (int i = 1; i < VTimeZoneTable::numEntries && deviceRule.isNotEmpty(); ++i)
        if (deviceRule == VTimeZoneTable::VgetEntry (i).rule)
        {
            timeZoneIndex = i;
            break;
        }

    // A rule the table does not know stays the device's own, as a custom zone: an
    // apply that only changes the network-time switch must not erase it.
    const auto& entry = VTimeZoneTable::VgetEntry (timeZoneIndex);
    timeZoneRule = timeZoneIndex == 0 ? deviceRule : juce::String (entry.rule);
    // The flag is known from the table alone, so a custom zone shows daylight saving as off.
    daylightSaving = timeZoneIndex != 0 && juce::String (entry.daylightFlag) == "true";

    networkTimeToggle.setToggleState (networkTime, juce::dontSendNotification);
    zoneList.setSelectedId (timeZoneIndex + 1, juce::dontSendNotification);
    customZoneEditor.setText (timeZoneRule, true);
    daylightToggle.setToggleState (daylightSaving, juce::dontSendNotification);
}

// Parses the trimmed text into `pending`. On failure it warns and puts the device's value into
// both the pending bytes and the field, whatever the failed parse left there, so the typed text is
// lost. Callers that go on to send must stop at false.
bool VDeviceSetupNetworkScreen::vparseField (juce::TextEditor& field, uint8_t* pending, uint32_t deviceValue)
{
    if (VUtility::VparseIPAddress (field.getText().trim(), pending))
        return true;

    VshowWarningOkCancelBox (networkTabMessage (53));
    VUtility::VsetIPAddressBytes (deviceValue, pending);
    field.setText (VUtility::VgetIPAddressString (pending), true);
    return false;
}

// Takes the fields over in order and stops at the first bad one, so a single warning appears per
// attempt; fields before it have already reached their pending bytes. The addresses are parsed
// with DHCP on as well, although they are locked then.
bool VDeviceSetupNetworkScreen::VvalidateNetworkSettings()
{
    auto* line = vlineDevice();
    if (line == nullptr)
        return false;
    auto* proxy = line->VgetDeviceProxy();
    // Gives the fallback value for a field, 0 when the device has no proxy to ask.
    const auto value = [proxy] (uint32_t (VDeviceProxy::*getter)() const) { return proxy != nullptr ? (proxy->*getter)() : 0u; };

    if (! vparseField (ipEditor, address, value (&VDeviceProxy::VgetDeviceIP))
        || ! vparseField (maskEditor, mask, value (&VDeviceProxy::VgetDeviceSubnetMask))
        || ! vparseField (gatewayEditor, gateway, value (&VDeviceProxy::VgetDeviceGateway)))
        return false;

    dhcp = dhcpToggle.getToggleState();
    if (firstLine)
    {
        auto* lineProxy = vlineProxy();
        if (! vparseField (networkDNSEditor, dns, lineProxy != nullptr ? lineProxy->VgetDeviceDNSIP() : 0))
            return false;
    }
    return true;
}

// The DNS address is the one value that can fail here. A custom rule is taken as typed, an empty
// one included.
bool VDeviceSetupNetworkScreen::VvalidateTimeSettings()
{
    if (! firstLine)
    {
        auto* lineProxy = vlineProxy();
        if (! vparseField (timeDNSEditor, dns, lineProxy != nullptr ? lineProxy->VgetDeviceDNSIP() : 0))
            return false;
    }
    networkTime = networkTimeToggle.getToggleState();
    // With nothing selected the id is 0, and the clamp turns the resulting -1 into 0, the custom
    // zone. Id 5 gives entry 4.
    timeZoneIndex = juce::jmax (0, zoneList.getSelectedId() - 1);
    if (timeZoneIndex == 0)
    {
        timeZoneRule = customZoneEditor.getText();
        daylightSaving = false;
    }
    else
    {
        const auto& entry = VTimeZoneTable::VgetEntry (timeZoneIndex);
        timeZoneRule = timeZoneIndex < VTimeZoneTable::numEntries ? juce::String (entry.rule) : juce::String();
        daylightSaving = juce::String (entry.daylightFlag) == "true";
    }
    return true;
}

void VDeviceSetupNetworkScreen::vsetFieldColour (juce::TextEditor& field, bool enabled)
{
    field.setEnabled (enabled);
    field.setReadOnly (! enabled);
    field.setColour (juce::TextEditor::backgroundColourId, enabled ? networkTabEditableColour : networkTabReadOnlyColour);
}

// Opens or locks the section's fields. DHCP locks the three addresses but leaves the DNS server
// editable. The toggle itself is read, not the pending `dhcp`, so a load has to set the toggle
// before calling this.
void VDeviceSetupNetworkScreen::VsetNetworkEditing (bool editing)
{
    const bool addresses = editing && ! dhcpToggle.getToggleState();
    vsetFieldColour (ipEditor, addresses);
    vsetFieldColour (maskEditor, addresses);
    vsetFieldColour (gatewayEditor, addresses);
    dhcpToggle.setEnabled (editing);
    vsetFieldColour (networkDNSEditor, editing);
}

void VDeviceSetupNetworkScreen::VsetTimeEditing (bool editing)
{
    vsetFieldColour (timeDNSEditor, editing);
    networkTimeToggle.setEnabled (editing);
    zoneList.setEnabled (editing);
    zoneList.setColour (juce::ComboBox::backgroundColourId, editing ? networkTabEditableColour : networkTabReadOnlyColour);
    // The rule can be typed for the custom zone alone; for a table zone the field just shows the
    // entry's rule. comboBoxChanged() calls this method again when the zone changes.
    vsetFieldColour (customZoneEditor, editing && timeZoneIndex == 0);
}

//==============================================================================
void VDeviceSetupNetworkScreen::vshowNetworkButtons (bool editing)
{
    networkTabShow (*this, changeNetwork, showNetwork && ! editing);
    networkTabShow (*this, applyNetwork, showNetwork && editing);
    networkTabShow (*this, cancelNetwork, showNetwork && editing);
}

void VDeviceSetupNetworkScreen::vshowTimeButtons (bool editing)
{
    networkTabShow (*this, changeTime, showTime && ! editing);
    networkTabShow (*this, applyTime, showTime && editing);
    networkTabShow (*this, cancelTime, showTime && editing);
}

void VDeviceSetupNetworkScreen::vsetTestButtonsEnabled (bool enabled)
{
    tcpTest.setEnabled (enabled);
    udpTest.setEnabled (enabled);
    statistic.setEnabled (enabled);
}

// Closes the section without touching the texts. After a started command the fields therefore go
// on showing what was sent; where the device's values are wanted, the caller loads them itself.
void VDeviceSetupNetworkScreen::vendNetworkEditing()
{
    networkEditing = false;
    VsetNetworkEditing (false);
    vshowNetworkButtons (false);
    vsetTestButtonsEnabled (true);
    resized();
    repaint();
}

void VDeviceSetupNetworkScreen::vendTimeEditing()
{
    timeEditing = false;
    VsetTimeEditing (false);
    vshowTimeButtons (false);
    vsetTestButtonsEnabled (true);
    resized();
    repaint();
}

// Checks the fields, then sends them as one command. A field that does not parse ends the editing,
// while addresses that fail the subnet check leave it open for correction.
void VDeviceSetupNetworkScreen::vapplyNetwork()
{
    auto* line = vlineDevice();
    if (line != nullptr && VvalidateNetworkSettings())
    {
        juce::String error;
        if (! VUtility::VcheckSameSubnet (address, gateway, mask, dhcp, error))
        {
            VshowWarningOkCancelBox (error);
            return; // the section stays in editing mode
        }
        // Copied for the lambdas below, so that what is sent and what is later compared stay the
        // values checked here, even if the pending members change meanwhile.
        const auto sentAddress = VUtility::VgetIPAddressValue (address), sentMask = VUtility::VgetIPAddressValue (mask),
                   sentGateway = VUtility::VgetIPAddressValue (gateway), sentDNS = VUtility::VgetIPAddressValue (dns);
        const bool sentDHCP = dhcp;
        auto* proxy = line->VgetDeviceProxy();
        // Taken before the command starts, as the mark that tells old reports from new ones. If
        // the count is 7 here, the unit has to reach at least 8 before its settings are compared.
        const uint32_t reportsBefore = proxy != nullptr ? proxy->VgetOnlineReportCount() : 0;

        VSetupCommandWait::Command command;
        command.description = "network settings " + VUtility::VgetIPAddressString (address) + " of \""
                              + line->VgetDeviceName() + "\"";
        command.steps.push_back ([this, sentAddress, sentMask, sentGateway, sentDHCP, sentDNS] (VCommandDone done)
        {
            // Looked up again when the step runs, since the screen may show another device or none
            // by then; without one the step returns false.
            auto* device = vlineDevice();
            return device != nullptr
                   && device->VsetDeviceNetworkConfig (sentAddress, sentMask, sentGateway, sentDHCP, sentDNS, std::move (done));
        });
        // Sent by broadcast (a first-line unit its TCP request did not reach): it counts
        // once the unit is heard with the new settings, its DNS server included.
        SentNetwork sent;
        sent.address = sentAddress;
        sent.mask = sentMask;
        sent.gateway = sentGateway;
        sent.dns = sentDNS;
        sent.dhcp = sentDHCP;
        sent.reportsBefore = reportsBefore;
        // Mutable because visHeardWith() notes in its copy of `sent` at which report it last asked
        // for the DNS server, and that note has to last from one call to the next.
        command.heard = [this, sent]() mutable
        {
            // Nothing below happens until the unit reports the sent values. With DHCP the address
            // is then passed on as 0, because the one in the field need not be the one the unit is
            // given.
            if (! visHeardWith (sent))
                return false;
            // Heard with it, the unit took the change: where it belongs follows.
            if (auto* device = vlineDevice())
                if (auto* heardProxy = device->VgetDeviceProxy())
                    VBorelinePhysicalDevice::VtakeNewAddress (heardProxy->VgetFamily(), heardProxy->VgetDeviceID(),
                                                              sent.dhcp ? 0 : sent.address);
            return true;
        };
        command.finished = [this] (VSetupCommandWait::Ending ending) { vnetworkEnded (ending); };
        // Covers the same rectangle as the section's frame: 50 pixels in on both sides, so 500
        // wide on a tab of 600.
        commandWait.VsetNoteArea ({ 50, networkTop, juce::jmax (0, getWidth() - 100), networkFrameHeight });
        const bool started = commandWait.Vstart (std::move (command));
        if (! started)
            VshowInformationMessageBox (networkTabMessage (55));
        vendNetworkEditing();
        // Has to follow vendNetworkEditing(), because the load returns early while networkEditing
        // is set. After a successful start the fields keep the sent values and vnetworkEnded()
        // takes over.
        if (! started)
            VloadNetworkSettings();
        return;
    }
    vendNetworkEditing();
}

// True once the unit has reported since the command was sent and its values match. With DHCP the
// three addresses are not compared, as the unit gets them from elsewhere. The DNS server is
// compared last and may need a question to the unit first.
bool VDeviceSetupNetworkScreen::visHeardWith (SentNetwork& sent)
{
    auto* line = vlineDevice();
    auto* proxy = line != nullptr ? line->VgetDeviceProxy() : nullptr;
    if (proxy == nullptr)
        return false;
    const auto reports = proxy->VgetOnlineReportCount();
    // An unchanged count means the proxy still holds what was known before the change, which
    // proves nothing even if it happens to match.
    if (reports == sent.reportsBefore || proxy->VgetDeviceDHCP() != sent.dhcp)
        return false;
    if (! sent.dhcp
        && (proxy->VgetDeviceIP() != sent.address || proxy->VgetDeviceSubnetMask() != sent.mask
            || proxy->VgetDeviceGateway() != sent.gateway))
        return false;
    if (proxy->VgetDeviceDNSIP() == sent.dns)
        return true;

    // No heartbeat carries the DNS server: only the unit's own information answer
    // can show that it took the new one.
    if (sent.askedAtReport != reports && ! sent.asking->exchange (true))
    {
        // At most one question goes out per report, and none while an earlier one is unanswered.
        // After asking at report 8, further calls at 8 do nothing; report 9 may ask again once the
        // answer is in.
        sent.askedAtReport = reports;
        // The callback copies the pointer to the flag instead of referring to `sent`, which may be
        // gone when the answer comes. If the request does not start, the flag is cleared by hand
        // below, or no later report could ask again.
        if (! proxy->VstartRemoteCommand (VMarwenDeviceProxy::deviceInfoRefreshCommand, {},
                                          [asking = sent.asking] (VCommandOutcome) { *asking = false; }))
            *sent.asking = false;
    }
    // Not confirmed yet even when a question just went out: its answer shows up in
    // VgetDeviceDNSIP() on a later call.
    return false;
}

// Tells the outcome, then brings the fields up to date. After a failure the network fields return
// to the device's values; after a success they keep the sent ones until the next change message.
// The time section is loaded either way, since its updates were held back while the command ran.
void VDeviceSetupNetworkScreen::vnetworkEnded (VSetupCommandWait::Ending ending)
{
    VSetupCommandWait::VtellEnding (ending, 54, 55);
    if (ending != VSetupCommandWait::Ending::succeeded)
        VloadNetworkSettings();
    VloadTimeSettings();
}

// Mirrors vnetworkEnded(): here the network section is the one that missed updates during the
// command and is loaded whatever the outcome.
void VDeviceSetupNetworkScreen::vtimeEnded (VSetupCommandWait::Ending ending)
{
    VSetupCommandWait::VtellEnding (ending, 486, 55);
    if (ending != VSetupCommandWait::Ending::succeeded)
        VloadTimeSettings();
    VloadNetworkSettings();
}

void VDeviceSetupNetworkScreen::vapplyTime()
{
    auto* line = vlineDevice();
    if (line != nullptr && VvalidateTimeSettings())
    {
        // One busy state and one message for both commands: 27 goes only once the
        // unit acknowledged 26.
        VSetupCommandWait::Command command;
        command.description = "time settings of \"" + line->VgetDeviceName() + "\"";
        // A first-line device gets its DNS server with the network settings, so its time command
        // has a single step.
        if (! firstLine)
        {
            std::array<uint8_t, 4> sentDNS {};
            // The lambda needs bytes of its own; through `this` it would read the member as it
            // stands when the step runs.
            std::copy (std::begin (dns), std::end (dns), sentDNS.begin());
            command.steps.push_back ([this, sentDNS] (VCommandDone done)
            {
                // The setter is called on the concrete class. A device of another class, like no
                // device at all, gives null here and makes the step return false.
                auto* device = dynamic_cast<VBorelinePhysicalDevice*> (vlineDevice());
                return device != nullptr && device->VsetDeviceDNS (sentDNS.data(), std::move (done));
            });
        }
        // Through the device, as every setup command goes: the device list keeps that
        // the user acted on it.
        command.steps.push_back ([this, ntp = networkTime, rule = timeZoneRule] (VCommandDone done)
        {
            auto* device = dynamic_cast<VBorelinePhysicalDevice*> (vlineDevice());
            return device != nullptr && device->VsetDeviceTimeZone (ntp, rule, std::move (done));
        });
        command.finished = [this] (VSetupCommandWait::Ending ending) { vtimeEnded (ending); };
        commandWait.VsetNoteArea ({ 50, timeTop, juce::jmax (0, getWidth() - 100), timeFrameHeight });
        const bool started = commandWait.Vstart (std::move (command));
        if (! started)
            VshowInformationMessageBox (networkTabMessage (55));
        vendTimeEditing();
        if (! started)
            VloadTimeSettings();
        return;
    }
    vendTimeEditing();
}

void VDeviceSetupNetworkScreen::vupdateStatisticCaption()
{
    statistic.setButtonText (networkTabCaption (statisticRunning ? 771 : 770) + networkTabCaption (772));
}

// Sets the running flag just when there is a device to test. The caption is left to the callers,
// which refresh it afterwards.
void VDeviceSetupNetworkScreen::vstartStatistic (const juce::String& interfaceText)
{
    if (auto* line = vlineDevice())
    {
        statisticRunning = true;
        line->VperformUDPTestOnInterface (interfaceText);
    }
}

void VDeviceSetupNetworkScreen::vtoggleStatistic()
{
    auto* line = vlineDevice();
    if (line == nullptr)
        return;

    if (statisticRunning)
    {
        statisticRunning = false;
        line->VclearNetworkTestResults();
    }
    else
    {
        VSystemSettings::get().VinitializeDefaults();
        // Kept in a member because the dialog answers later with a position in this very list. No
        // address means no test, a single one is used without asking, and several open the dialog.
        interfaces = VSystemSettings::get().VgetLocalInterfaceAddresses();
        if (interfaces.isEmpty())
            return;
        if (interfaces.size() == 1)
        {
            vstartStatistic (interfaces[0]);
        }
        else
        {
            auto* dialog = VNetworkInterfaceSelectionDialog::VgetInstance();
            if (auto* screen = dialog->VgetScreen())
                screen->VsetInterfaces (interfaces, networkTabMessage (366));
            // Registered before the launch so that the result finds its listener; the callback
            // takes it off again. Until then statisticRunning stays false, so the caption
            // refreshed below does not change yet.
            VaddModalDialogResultListener (this);
            VlaunchModalDialog (dialog, networkTabCaption (206), false, false, statisticInterfaceDialogID);
        }
    }
    vupdateStatisticCaption();
    repaint();
}

void VDeviceSetupNetworkScreen::VmodalDialogResultCallback (int dialogID, int result)
{
    VremoveModalDialogResultListener (this);
    if (dialogID != statisticInterfaceDialogID)
        return;

    // Results count from 1: with three addresses, 1 to 3 select interfaces[0] to interfaces[2],
    // while 0 or 4 ends in the message below and starts nothing.
    if (result >= 1 && result <= interfaces.size())
    {
        vstartStatistic (interfaces[result - 1]);
        vupdateStatisticCaption();
        repaint();
    }
    else
    {
        VshowOkCancelQuestionBox (networkTabMessage (365));
    }
}

void VDeviceSetupNetworkScreen::buttonClicked (juce::Button* button)
{
    // One command at a time: the cover takes the clicks while one runs.
    if (commandWait.VisBusy())
        return;
    if (button == &dhcpToggle)
    {
        dhcp = dhcpToggle.getToggleState();
        // The toggle can be clicked just while the section is edited, so this does not begin an
        // edit; it locks or opens the address fields to suit the new DHCP state.
        VsetNetworkEditing (true);
    }
    else if (button == &changeNetwork)
    {
        networkEditing = true;
        VsetNetworkEditing (true);
        // Comes after the fields are enabled, because a disabled component does not take the
        // keyboard focus.
        ipEditor.grabKeyboardFocus();
        vshowNetworkButtons (true);
        vsetTestButtonsEnabled (false);
        resized();
        repaint();
    }
    else if (button == &applyNetwork)
    {
        vapplyNetwork();
    }
    else if (button == &cancelNetwork)
    {
        // Reset before the load, which would otherwise return early and leave the cancelled text
        // in the fields.
        networkEditing = false;
        VloadNetworkSettings();
        vendNetworkEditing();
    }
    else if (button == &changeTime)
    {
        timeEditing = true;
        VsetTimeEditing (true);
        if (! firstLine)
            timeDNSEditor.grabKeyboardFocus();
        vshowTimeButtons (true);
        vsetTestButtonsEnabled (false);
        resized();
        repaint();
    }
    else if (button == &applyTime)
    {
        vapplyTime();
    }
    else if (button == &cancelTime)
    {
        timeEditing = false;
        VloadTimeSettings();
        vendTimeEditing();
    }
    else if (button == &tcpTest || button == &udpTest)
    {
        // These tests go straight to the proxy and not through commandWait, so the tab does not
        // turn busy. Their state is read from the proxy when the section is painted.
        if (vlineDevice() != nullptr)
            if (auto* lineProxy = vlineProxy())
                lineProxy->VprocessRemoteCommand (0, button == &tcpTest ? 9 : 10);
        repaint();
    }
    else if (button == &statistic)
    {
        vtoggleStatistic();
    }
}

// Return checks the one field and stores it in the pending bytes; nothing is sent until Apply. The
// result can be ignored because vparseField() has already warned and restored the device's value.
// The custom zone field is not handled here.
void VDeviceSetupNetworkScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* line = vlineDevice();
    if (line == nullptr || commandWait.VisBusy())
        return;
    auto* proxy = line->VgetDeviceProxy();
    auto* lineProxy = vlineProxy();

    if (&editor == &ipEditor)
        vparseField (editor, address, proxy != nullptr ? proxy->VgetDeviceIP() : 0);
    else if (&editor == &maskEditor)
        vparseField (editor, mask, proxy != nullptr ? proxy->VgetDeviceSubnetMask() : 0);
    else if (&editor == &gatewayEditor)
        vparseField (editor, gateway, proxy != nullptr ? proxy->VgetDeviceGateway() : 0);
    else if (&editor == &networkDNSEditor || &editor == &timeDNSEditor)
        vparseField (editor, dns, lineProxy != nullptr ? lineProxy->VgetDeviceDNSIP() : 0);
}

void VDeviceSetupNetworkScreen::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &zoneList)
        return;

    timeZoneIndex = juce::jmax (0, zoneList.getSelectedId() - 1);
    if (timeZoneIndex == 0)
    {
        // The field still holds the rule of the zone selected before, which thus becomes the
        // starting text for the custom rule.
        timeZoneRule = customZoneEditor.getText();
        daylightSaving = false;
    }
    else
    {
        const auto& entry = VTimeZoneTable::VgetEntry (timeZoneIndex);
        timeZoneRule = timeZoneIndex < VTimeZoneTable::numEntries ? juce::String (entry.rule) : juce::String();
        daylightSaving = juce::String (entry.daylightFlag) == "true";
        customZoneEditor.setText (timeZoneRule, true);
    }
    daylightToggle.setToggleState (daylightSaving, juce::dontSendNotification);
    // Passes the current state on, so the custom field is locked or opened for the new zone
    // without beginning or ending an edit.
    VsetTimeEditing (timeEditing);
}

// May come in the middle of an edit: each load checks for itself whether its section is being
// edited or a command runs, so typed text is not overwritten.
void VDeviceSetupNetworkScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    VloadNetworkSettings();
    VloadTimeSettings();
}

void VDeviceSetupNetworkScreen::actionListenerCallback (const juce::String& message)
{
    if (message == "o")
        repaint();
}

// Asks for the clock at each tick without waiting for it; the row reads the answer from the proxy
// when it is painted. Without a first-line DSP proxy the tick does nothing.
void VDeviceSetupNetworkScreen::timerCallback()
{
    if (dspProxy != nullptr)
        dspProxy->VprocessRemoteCommand (0, clockCommand);
}

//==============================================================================
juce::String VDeviceSetupNetworkScreen::vgetDeviceClockText() const
{
    // Command 40 leaves the device's clock text on its first-line proxy.
    auto* device = VgetPhysicalDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    if (proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineProtocol))
        return proxy->VgetDeviceClockText();
    return {};
}

// Empty without a clock row. A clock outside the tolerance sets `red` and gets a hint in brackets
// behind it. `nowSource`, when set, replaces the computer's time as the reference for the
// comparison.
juce::String VDeviceSetupNetworkScreen::VgetClockRowText (bool& red) const
{
    red = false;
    if (dspProxy == nullptr)
        return {};
    const auto clock = vgetDeviceClockText();
    bool after = false;
    const auto now = nowSource != nullptr ? nowSource() : juce::Time::getCurrentTime();
    if (VUtility::VisTimeWithinTolerance (clock, after, now))
        return clock;
    red = true;
    return clock + " (" + VUtility::VgetTooltipText (31) + ")";
}

// Returns a message number, not a text, which paint() looks up. 59 stands in when there is no line
// device or proxy to ask.
int VDeviceSetupNetworkScreen::VgetTestResultMessage (bool udp) const
{
    auto* lineProxy = vlineDevice() != nullptr ? vlineProxy() : nullptr;
    if (lineProxy == nullptr)
        return 59;
    return udp ? lineProxy->VgetUDPTestStateText() : lineProxy->VgetTCPTestStateText();
}

// Scales to a full height of 98 pixels and rounds down: 30 of 120 gives 2940 / 120 = 24. The
// product is formed in 64 bits because 98 times a count above about 21.9 million no longer fits an
// int. A total of 0 gives no bar.
int VDeviceSetupNetworkScreen::VgetHistogramBarHeight (int count, int total)
{
    return total > 0 ? (int) ((int64_t) count * 98 / total) : 0;
}

// The division drops the fraction before the text is made, so 2 of 3 reads "66.0%". Empty slots
// get no text at all.
juce::String VDeviceSetupNetworkScreen::VgetHistogramPercentText (int count, int total)
{
    if (count <= 0 || total <= 0)
        return {};
    const int percent = (int) ((int64_t) count * 100 / total);
    return juce::String::formatted ("%.1f", (double) percent) + "%";
}

void VDeviceSetupNetworkScreen::vpaintSection (juce::Graphics& g, int top, int height, int titleCaption) const
{
    g.setColour (juce::Colours::darkgrey);
    g.drawRoundedRectangle (50.0f, (float) top, (float) (getWidth() - 100), (float) height, 5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawText (networkTabCaption (titleCaption), 55, top + 2, getWidth() - 110, 16, juce::Justification::centredLeft);
}

juce::Font VDeviceSetupNetworkScreen::VgetLabelFont()
{
    return juce::Font (14.0f);
}

// Shared by paint() and resized() so that labels and fields meet at the same edge. A measured
// width of 159 gives 75 + 159 = 234; widths below the minimum of 120 give 195.
int VDeviceSetupNetworkScreen::VgetFieldX() const noexcept
{
    return networkTabLabelX + juce::jmax (networkTabMinimumLabelWidth, labelWidth);
}

void VDeviceSetupNetworkScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int fieldX = VgetFieldX();
    g.setFont (VgetLabelFont());
    const auto label = [&g, fieldX] (int caption, int top, int row)
    {
        g.setColour (juce::Colours::black);
        g.drawText (networkTabCaption (caption), networkTabLabelX, top + networkTabRowOffsets[row], fieldX - networkTabLabelX, 20,
                    juce::Justification::centredLeft);
    };

    if (showNetwork)
    {
        vpaintSection (g, networkTop, networkFrameHeight, 229);
        label (22, networkTop, 0);
        label (231, networkTop, 1);
        label (232, networkTop, 2);
        label (233, networkTop, 3);
        if (firstLine)
            label (686, networkTop, 4);
    }
    if (showTime)
    {
        vpaintSection (g, timeTop, timeFrameHeight, 685);
        // Counts the rows exactly as resized() does, so a row added or made conditional here has
        // to change there too, or labels and fields drift apart.
        int row = 0;
        if (dspProxy != nullptr)
        {
            label (350, timeTop, row);
            bool red = false;
            const auto text = VgetClockRowText (red);
            g.setColour (red ? juce::Colours::red : juce::Colours::black);
            g.drawText (text, fieldX, timeTop + networkTabRowOffsets[row], juce::jmax (0, w - fieldX - networkTabRightMargin), 20,
                        juce::Justification::centredLeft);
            ++row;
        }
        if (! firstLine)
            label (686, timeTop, row++);
        label (687, timeTop, row++);
        label (688, timeTop, row++);
        label (689, timeTop, row++);
        label (690, timeTop, row);
    }
    if (showTest)
    {
        vpaintSection (g, testTop, testFrameHeight, 230);
        g.setColour (juce::Colours::black);
        // The result texts stand at 20 and 45 below the section's top, level with the two test
        // buttons that resized() places there.
        g.drawText (networkTabMessage (VgetTestResultMessage (false)), 195, testTop + 20, juce::jmax (0, w - 265), 20,
                    juce::Justification::centredLeft);
        g.drawText (networkTabMessage (VgetTestResultMessage (true)), 195, testTop + 45, juce::jmax (0, w - 265), 20,
                    juce::Justification::centredLeft);
        if (statisticRunning)
            vpaintStatistic (g, testTop);
    }
}

void VDeviceSetupNetworkScreen::vpaintStatistic (juce::Graphics& g, int top) const
{
    auto* lineProxy = vlineDevice() != nullptr ? vlineProxy() : nullptr;
    int32_t sent = 0, lost = 0;
    int32_t buckets[VBorelineDeviceProxy::numHistogramSlots] {};
    // Without a proxy the counters stay 0, and just the empty box with its labels is drawn.
    if (lineProxy != nullptr)
        lineProxy->VgetUDPTestCounters (sent, lost, buckets);

    const int w = getWidth();
    const int boxWidth = juce::jmax (0, w - 265);
    g.setColour (juce::Colours::black);
    g.drawText (networkTabCaption (767) + juce::String (sent) + "      " + networkTabCaption (768) + " : " + juce::String (lost),
                195, top + 70, boxWidth, 20, juce::Justification::centredLeft);
    g.setColour (juce::Colours::white);
    g.fillRect (195, top + 95, boxWidth, 115);
    g.setColour (juce::Colours::black);
    g.drawRect (195, top + 95, boxWidth, 115, 1);
    g.drawText (networkTabCaption (769), 75, top + 210, 120, 20, juce::Justification::centredRight);

    static const char* const columnLabels[] = { "1", "2", "3", "5", "10", "20", "30", "50", "100", "500", "1000", "2000" };
    // Rounds down; the pixels left over stay empty at the right end of the box.
    const int column = boxWidth / VBorelineDeviceProxy::numHistogramSlots;
    for (int i = 0; i < VBorelineDeviceProxy::numHistogramSlots; ++i)
    {
        const int x = 196 + i * column;
        // The last slot holds the lost packets and takes the caption of the lost count above in
        // place of a number. The twelve labels therefore serve up to thirteen slots.
        const bool failed = i == VBorelineDeviceProxy::numHistogramSlots - 1;
        g.setColour (failed ? juce::Colours::red : juce::Colours::black);
        g.drawText (failed ? networkTabCaption (768) : juce::String (columnLabels[i]), x - 1, top + 210, column, 20,
                    juce::Justification::centred);

        // With nothing sent yet the box and labels stand alone: bars and
        // percentages both divide by the sent count.
        if (sent <= 0)
            continue;
        const int n = buckets[i];
        const int height = VgetHistogramBarHeight (n, sent);
        // The first ten columns, labelled "1" to "500", are blue; "1000", "2000" and the lost
        // packets stand out in red.
        g.setColour (i < 10 ? juce::Colours::lightblue : juce::Colours::red);
        // Bars grow upwards from top + 209, just inside the lower edge of the box at top + 95 +
        // 115 = top + 210. The width leaves a gap of 2 pixels between columns and is kept from
        // going negative on a very narrow tab.
        g.fillRect (x, top + 209 - height, juce::jmax (0, column - 2), height);
        if (n > 0)
        {
            g.setColour (juce::Colours::black);
            // Fits above even the tallest bar: 209 - 98 - 15 = 96, one pixel below the upper edge
            // of the box at 95. A taller full bar would push the text out of it.
            g.drawText (VgetHistogramPercentText (n, sent), x - 10, top + 209 - height - 15, column + 20, 14,
                        juce::Justification::centred);
        }
    }
}

void VDeviceSetupNetworkScreen::resized()
{
    const int w = getWidth();
    const int fieldX = VgetFieldX();
    // On a tab of 600 with fields from 195 this leaves 600 - 195 - 70 = 335 pixels; a tab too
    // narrow for them gives 0 rather than a negative width.
    const int fieldWidth = juce::jmax (0, w - fieldX - networkTabRightMargin);
    const auto row = [fieldX, fieldWidth] (juce::Component& c, int top, int index)
    { c.setBounds (fieldX, top + networkTabRowOffsets[index], fieldWidth, 20); };
    // On a tab of 600 the change button spans 225 to 375, apply 170 to 250 and cancel 350 to 430.
    // They overlap, which works because the change button is hidden whenever the other two are
    // shown.
    const auto buttons = [w] (juce::Component& change, juce::Component& apply, juce::Component& cancel, int y)
    {
        change.setBounds ((w - 150) / 2, y, 150, 25);
        apply.setBounds (w / 2 - 130, y, 80, 25);
        cancel.setBounds (w / 2 + 50, y, 80, 25);
    };

    if (showNetwork)
    {
        row (ipEditor, networkTop, 0);
        row (maskEditor, networkTop, 1);
        row (gatewayEditor, networkTop, 2);
        row (dhcpToggle, networkTop, 3);
        row (networkDNSEditor, networkTop, 4);
        buttons (changeNetwork, applyNetwork, cancelNetwork, networkTop + 145);
    }
    if (showTime)
    {
        // The clock row is painted text without a component, so the fields start one row lower
        // when it is there.
        int index = dspProxy != nullptr ? 1 : 0;
        if (! firstLine)
            row (timeDNSEditor, timeTop, index++);
        row (networkTimeToggle, timeTop, index++);
        row (zoneList, timeTop, index++);
        row (customZoneEditor, timeTop, index++);
        row (daylightToggle, timeTop, index);
        // Below the sixth possible row, which ends at 145 + 20 = 165. The buttons keep this place
        // when fewer rows are shown.
        buttons (changeTime, applyTime, cancelTime, timeTop + 170);
    }
    if (showTest)
    {
        tcpTest.setBounds (75, testTop + 20, 100, 20);
        udpTest.setBounds (75, testTop + 45, 100, 20);
        statistic.setBounds (75, testTop + 70, 100, 20);
    }
}
