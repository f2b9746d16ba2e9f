// The network tab of the device setup dialogs: sections by device kind and
// definition, network and time editing with their remote commands, the network
// statistic with the interface question, and the clock row. Proxies record the
// remote commands they are asked to run; one case goes over the wire to the
// simulated first-line device.
#include "devices/VMarwenServiceRig.h"
#include "devices/VProxyTestSupport.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "core/VTimeZoneTable.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VDeviceSetupNetworkScreen.h"

#include <set>

namespace
{
/** A proxy that records the remote commands it is asked to start and refuses the
    numbers in `refused` at once (as a proxy that cannot reach its device does); a
    command whose outcome is waited for is acknowledged, or failed for the numbers in
    `failing`. */
template <class Base>
struct NetTabRecordingProxy : Base
{
    using Base::Base;
    using Base::VprocessRemoteCommand;

    // Records first and decides afterwards, so a refused command still appears in numbers().
    // Nothing is passed on to Base, so no command leaves the process.
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments) override
    {
        juce::ignoreUnused (mode);
        commands.push_back ({ command, arguments });
        return refused.count (command) == 0;
    }

    bool VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done) override
    {
        // Refused commands are recorded here too: the DNS test expects 26 in the list whether it
        // is refused at once or by the unit.
        commands.push_back ({ command, arguments });
        // On a refusal done is not called. The false return is the only sign, and the tab has to
        // report the failure itself.
        if (refused.count (command) != 0)
            return false;
        // The outcome is told inside this call, before true is returned. The tests still see
        // VisBusy() after the click, so the tab ends its wait from the message loop and not
        // directly from this callback.
        done (failing.count (command) != 0 ? VCommandOutcome::failed : VCommandOutcome::acknowledged);
        return true;
    }

    // Drops the arguments but keeps order and repeats, so two clock reads give { 40, 40 } and a
    // DNS change followed by a zone gives { 26, 27 }.
    juce::Array<int> numbers() const
    {
        juce::Array<int> result;
        for (auto& c : commands)
            result.add (c.first);
        return result;
    }

    /** Counters of the running statistic as the proxy would count them. */
    void setCounters (int sent, int slot, int count)
    {
        // The this-> is needed because Base is a template parameter: the compiler does not look up
        // its members by plain name. The slot is not checked, so it must lie within the histogram.
        this->udpSent = sent;
        this->histogram[slot] = count;
    }

    // Tests clear this after showing the device, so that commands started by the showing do not
    // mix with those of the step under test.
    std::vector<std::pair<int, VRemoteArguments>> commands;
    // Both hold command numbers and start empty, which means success. A number in both sets is
    // refused, because refused is looked at first.
    std::set<int> refused, failing;
};

using SecondLineProxy = NetTabRecordingProxy<VBorelineDeviceProxy>;
using FirstLineDSPProxy = NetTabRecordingProxy<VMarwenDSPDeviceProxy>;

// With empty attributes the definition has none of SET_NET, CHECK_CLOCK and NET_TEST, the options
// the tab reads. The text must be well formed, since the parsed element is passed on unchecked.
std::shared_ptr<const VMarwenDeviceDefinition> netTabDefinition (const juce::String& attributes)
{
    auto element = juce::parseXML ("<DEFINITION ID=\"701008\" NAME=\"X\" " + attributes + "/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    return definition;
}

// One buffer serves all three addresses in turn, so each setter must be done with it before the
// next parse overwrites it. Pass valid dotted addresses: the outcome of the parse is not looked
// at.
void netTabSetAddresses (VDeviceID& identity, const char* ip, const char* mask, const char* gateway, bool dhcp)
{
    uint8_t bytes[4];
    VUtility::VparseIPAddress (ip, bytes);
    identity.VsetIPAddress (bytes);
    VUtility::VparseIPAddress (mask, bytes);
    identity.VsetSubnetMask (bytes);
    VUtility::VparseIPAddress (gateway, bytes);
    identity.VsetGateway (bytes);
    identity.VsetDHCP (dhcp);
}

/** A network tab whose clock row reads a given text. */
struct ClockedNetworkScreen : VDeviceSetupNetworkScreen
{
    // Stands in for what the proxy would report. An empty text plays a device whose clock has not
    // been read.
    juce::String clock;
    juce::String vgetDeviceClockText() const override { return clock; }
};

// The cast is to a reference, so a widget of another type throws std::bad_cast and fails the test
// on the spot instead of yielding a null pointer.
juce::TextEditor& editorOf (VDeviceSetupNetworkScreen& s, VDeviceSetupNetworkScreen::Widget w)
{
    return dynamic_cast<juce::TextEditor&> (s.VgetWidget (w));
}
juce::Button& buttonOf (VDeviceSetupNetworkScreen& s, VDeviceSetupNetworkScreen::Widget w)
{
    return dynamic_cast<juce::Button&> (s.VgetWidget (w));
}
juce::ComboBox& zoneListOf (VDeviceSetupNetworkScreen& s)
{
    return dynamic_cast<juce::ComboBox&> (s.VgetWidget (VDeviceSetupNetworkScreen::timeZoneList));
}
// Calls the tab's handler directly, which works for a disabled or hidden button as well, so tests
// check isEnabled() separately. It does not flip a toggle button either: set the toggle state
// first, then press.
void press (VDeviceSetupNetworkScreen& s, VDeviceSetupNetworkScreen::Widget w)
{
    s.buttonClicked (&buttonOf (s, w));
}

/** Runs the message loop until the command the tab started has told its outcome. */
bool settled (VDeviceSetupNetworkScreen& s)
{
    // The tab learns the outcome through the message loop, so without running it the busy state
    // would not end. False means the limit passed first.
    return VTestEnvironment::VrunMessageLoopUntil ([&] { return ! s.VisBusy(); }, 20000);
}
} // namespace

using NetTab = VDeviceSetupNetworkScreen;

// Runs the tab on recording proxies, so a test sees which remote commands were asked for, in which
// order and with which arguments, without any network. secondLine() and firstLineDSP() make a
// proxy with known addresses and a physical device on it; device() returns the newest. A test then
// shows it, clears the recorded commands, queues prompt answers and presses widgets. Commands with
// an awaited outcome need settled() before expectAlerts().
class DeviceSetupNetworkTab : public VProxyTest
{
protected:
    void TearDown() override
    {
        // The setup dialog can outlive a test body that failed half way and may still show a
        // device, so the dialogs go before the devices, and the devices before the proxies they
        // were built on.
        VdeleteAllDialogs();
        devices.clear();
        for (auto* proxy : proxies)
            VBaseProxy::VreleaseProxy (proxy);
        VProxyTest::TearDown();
    }

    // Brings a new proxy into the state the tab needs: initialised, with a definition, and online.
    // It also lists the proxy for release in TearDown. The concrete type is returned so that tests
    // can reach the recording members.
    template <class Proxy>
    Proxy* keepProxy (Proxy* proxy, const juce::String& flags)
    {
        proxy->VobjectInitialize();
        proxy->VsetDeviceDefinitionCache (netTabDefinition (flags));
        proxy->VsetProxyOnlineFlag (true);
        proxies.push_back (proxy);
        return proxy;
    }

    /** A second-line device (as a line physical device or a plain one). */
    SecondLineProxy* secondLine (const juce::String& flags, bool lineDevice = true)
    {
        auto identity = std::make_unique<VBorelineDeviceID>();
        netTabSetAddresses (*identity, "192.168.1.20", "255.255.255.0", "192.168.1.1", false);
        uint8_t dns[4] = { 8, 8, 4, 4 };
        identity->VsetDNSServer (dns);
        // Such rules count hours west of Greenwich as positive, so +09:00:00 is what the list
        // shows as UTC-09:00. The second part is the daylight time, one hour nearer to UTC.
        identity->VsetTimeZone ("AKST+09:00:00AKDT+08:00:00");
        auto* proxy = keepProxy (new SecondLineProxy (identity.release()), flags);
        // The kind of physical device decides whether the network section appears; the proxy and
        // its identity are the same in both cases.
        if (lineDevice)
            devices.push_back (std::make_unique<VBorelinePhysicalDevice> (proxy));
        else
            devices.push_back (std::make_unique<VPhysicalDevice> (proxy));
        return proxy;
    }

    FirstLineDSPProxy* firstLineDSP (const juce::String& flags)
    {
        auto identity = firstLineIdentity (0x0011223344ull, "Lab 1");
        netTabSetAddresses (*identity, "10.0.0.5", "255.0.0.0", "10.0.0.1", false);
        uint8_t dns[4] = { 1, 1, 1, 1 };
        identity->VsetDNSServer (dns);
        auto* proxy = keepProxy (new FirstLineDSPProxy (identity.release()), flags);
        devices.push_back (std::make_unique<VMarwenDSPPhysicalDevice> (proxy));
        return proxy;
    }

    VPhysicalDevice* device() const { return devices.back().get(); }

    /** Answers the next alerts (Ok) and checks the texts they showed. */
    void expectAlerts (std::initializer_list<int> messages)
    {
        // Compares only; the answers must have been queued before the click that raised the
        // alerts. Number and order have to match, so an empty list states that no alert was shown.
        juce::StringArray expected, shown;
        for (int m : messages)
            expected.add (VUtility::VgetMessageText (m));
        for (auto& p : prompts.service.prompts)
            if (p.kind == "alert")
                shown.add (p.text);
        EXPECT_EQ (shown, expected);
        // Empties the record so the next call sees only later alerts. Prompts of other kinds are
        // dropped with it.
        prompts.service.prompts.clear();
    }

    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    std::vector<VDeviceProxy*> proxies;
    std::vector<std::unique_ptr<VPhysicalDevice>> devices;
};

//==============================================================================
TEST_F (DeviceSetupNetworkTab, SectionsAndHeightFollowDeviceKindAndDefinition)
{
    struct Case { bool lineDevice; const char* flags; int height; bool network, time, test; };
    // The heights add up from a border of 10 plus 190 for the network, 215 for the time and 250
    // for the test section. All three give 10 + 190 + 215 + 250 = 665, and time with test gives 10
    // + 215 + 250 = 475. A change to one section's height changes four of the rows.
    const Case cases[] = {
        { false, "", 10, false, false, false },
        { true, "", 200, true, false, false },
        { false, "CHECK_CLOCK=\"TRUE\"", 225, false, true, false },
        { false, "NET_TEST=\"TRUE\"", 260, false, false, true },
        { true, "CHECK_CLOCK=\"TRUE\"", 415, true, true, false },
        { true, "NET_TEST=\"TRUE\"", 450, true, false, true },
        { false, "CHECK_CLOCK=\"TRUE\" NET_TEST=\"TRUE\"", 475, false, true, true },
        { true, "CHECK_CLOCK=\"TRUE\" NET_TEST=\"TRUE\"", 665, true, true, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height));
        secondLine (c.flags, c.lineDevice);
        // A new screen for each case, so nothing is left from the sections of the one before.
        NetTab screen;
        screen.setSize (600, 10);
        screen.VsetPhysicalDevice (device());
        EXPECT_EQ (screen.getHeight(), c.height);
        EXPECT_EQ (screen.VisNetworkSectionShown(), c.network);
        EXPECT_EQ (screen.VisTimeSectionShown(), c.time);
        EXPECT_EQ (screen.VisTestSectionShown(), c.test);
        // Looks at the parent and not at visibility: the widgets of the test section are children
        // of the screen only while that section is shown.
        EXPECT_EQ (screen.VgetWidget (NetTab::tcpTestButton).getParentComponent() == &screen, c.test);
        // A second-line device edits its DNS in the time section.
        EXPECT_FALSE (screen.VgetWidget (NetTab::networkDNSField).isVisible());
        EXPECT_EQ (screen.VgetWidget (NetTab::timeDNSField).isVisible(), c.time);
        // The timer runs for each case, even the one with no section at all, and has to stop on
        // detaching so that it does not tick without a device.
        EXPECT_TRUE (screen.isTimerRunning());
        screen.VclearPhysicalDevice();
        EXPECT_FALSE (screen.isTimerRunning());
    }
}

// At the dialog's default size every row label is whole (the time section's "Network
// Time Enable :" and "Custom Time Zone :" were cut to their first 120 pixels) and
// every field starts after the labels and ends inside the tab.
TEST_F (DeviceSetupNetworkTab, RowLabelsAreWholeAtTheDialogsDefaultSize)
{
    // Both device kinds are checked because they place the DNS field in different sections and so
    // lay out different rows.
    for (const bool first : { false, true })
    {
        SCOPED_TRACE (first ? "first line" : "second line");
        if (first)
            firstLineDSP ("CHECK_CLOCK=\"TRUE\" SET_NET=\"TRUE\"");
        else
            secondLine ("CHECK_CLOCK=\"TRUE\" SET_NET=\"TRUE\"");
        auto* dialog = VDeviceSetupDialog::VgetInstance();
        // The widths below hold only for this default width, so a changed default stops the test
        // here instead of giving puzzling label failures.
        ASSERT_EQ (dialog->getWidth(), 600);
        dialog->VshowForDevice (device());
        dialog->setCurrentTabIndex (1);
        // Index 1 must be the network tab in both calls. If the order of the tabs changes, the
        // cast gives null and the next line ends the test.
        auto* screen = dynamic_cast<NetTab*> (dialog->VgetSetupScreen (1));
        ASSERT_NE (screen, nullptr);
        ASSERT_TRUE (screen->VisTimeSectionShown());

        const auto font = NetTab::VgetLabelFont();
        // The room for a label is the field's left edge less 75. Each caption's full drawn width
        // must fit in it, or its end would be cut.
        const int labelWidth = screen->VgetFieldX() - 75;
        for (const int caption : { 22, 231, 232, 233, 686, 350, 687, 688, 689, 690 })
            EXPECT_LE (font.getStringWidthFloat (VUtility::VgetCaptionText (caption)), (float) labelWidth)
                << VUtility::VgetCaptionText (caption);
        for (const auto widget : { NetTab::ipField, NetTab::maskField, NetTab::gatewayField, NetTab::dhcpSwitch,
                                   NetTab::networkTimeSwitch, NetTab::timeZoneList, NetTab::customZoneField,
                                   NetTab::daylightMark })
        {
            const auto bounds = screen->VgetWidget (widget).getBounds();
            EXPECT_GE (bounds.getX(), screen->VgetFieldX()) << (int) widget;
            // Keeps the other side of the bargain: moving the fields right to make room for longer
            // labels must not squeeze them to 150 pixels or less.
            EXPECT_GT (bounds.getWidth(), 150) << (int) widget;
            EXPECT_LE (bounds.getRight(), screen->getWidth()) << (int) widget;
        }
        // The dialog instance is used again in the next pass and lives on after the loop, so it
        // must let go of the device before the fixture frees it.
        dialog->VreleaseShownDevice();
    }
}

TEST_F (DeviceSetupNetworkTab, ChangeButtonNeedsNetworkSetupAndOnline)
{
    auto* proxy = secondLine ("");
    NetTab screen;
    screen.VsetPhysicalDevice (device());
    EXPECT_FALSE (buttonOf (screen, NetTab::changeNetworkButton).isEnabled());
    EXPECT_EQ (buttonOf (screen, NetTab::changeNetworkButton).getTooltip(), VUtility::VgetTooltipText (177));
    // The current address is shown even when changing it is not allowed.
    EXPECT_EQ (editorOf (screen, NetTab::ipField).getText(), "192.168.1.20");

    // Only the definition is exchanged, on the same proxy. The tab reads it when the device is
    // shown, so the button changes only after the next call.
    proxy->VsetDeviceDefinitionCache (netTabDefinition ("SET_NET=\"TRUE\""));
    screen.VsetPhysicalDevice (device());
    EXPECT_TRUE (buttonOf (screen, NetTab::changeNetworkButton).isEnabled());
    EXPECT_TRUE (buttonOf (screen, NetTab::changeNetworkButton).getTooltip().isEmpty());

    proxy->VsetProxyOnlineFlag (false);
    screen.VsetPhysicalDevice (device());
    EXPECT_FALSE (buttonOf (screen, NetTab::changeNetworkButton).isEnabled());
}

TEST_F (DeviceSetupNetworkTab, NetworkApplyChecksAddressesBeforeSending)
{
    auto* proxy = firstLineDSP ("SET_NET=\"TRUE\"");
    NetTab screen;
    screen.setSize (600, 10);
    screen.VsetPhysicalDevice (device());
    proxy->commands.clear();
    EXPECT_EQ (editorOf (screen, NetTab::networkDNSField).getText(), "1.1.1.1");

    // Opens the editing and fills the three addresses but leaves the DNS field alone. Use it only
    // when no editing is under way, since it presses the Change button first.
    const auto edit = [&] (const char* ip, const char* mask, const char* gateway)
    {
        press (screen, NetTab::changeNetworkButton);
        editorOf (screen, NetTab::ipField).setText (ip);
        editorOf (screen, NetTab::maskField).setText (mask);
        editorOf (screen, NetTab::gatewayField).setText (gateway);
    };

    // A gateway on another subnet: message 352, editing stays with Apply shown.
    edit ("10.0.0.9", "255.255.255.0", "10.0.1.1");
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::networkApplyButton);
    expectAlerts ({ 352 });
    EXPECT_TRUE (screen.VisNetworkEditing());
    EXPECT_TRUE (buttonOf (screen, NetTab::networkApplyButton).isShowing() || buttonOf (screen, NetTab::networkApplyButton).isVisible());
    EXPECT_FALSE (buttonOf (screen, NetTab::tcpTestButton).isEnabled() && screen.VisTestSectionShown());

    // Any 0.0.0.0: message 351.
    editorOf (screen, NetTab::gatewayField).setText ("0.0.0.0");
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::networkApplyButton);
    expectAlerts ({ 351 });
    EXPECT_TRUE (screen.VisNetworkEditing());

    // An address that does not parse: message 53, the device's value back, editing ends.
    editorOf (screen, NetTab::ipField).setText ("300.1.1.1");
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::networkApplyButton);
    expectAlerts ({ 53 });
    EXPECT_EQ (editorOf (screen, NetTab::ipField).getText(), "10.0.0.5");
    EXPECT_FALSE (screen.VisNetworkEditing());
    // Covers all three refusals above: none of them may have reached the proxy.
    EXPECT_TRUE (proxy->commands.empty());

    // A valid set goes out as command 5 with the entered values and the DNS.
    edit ("10.0.0.9", "255.255.255.0", "10.0.0.254");
    editorOf (screen, NetTab::networkDNSField).setText ("9.9.9.9");
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::networkApplyButton);
    EXPECT_TRUE (screen.VisBusy()) << "the tab waits for the unit's answer";
    // No alert may appear before the unit has answered. The queued answer is used only once
    // settled() has let the outcome through.
    expectAlerts ({});
    ASSERT_TRUE (settled (screen));
    expectAlerts ({ 54 });
    ASSERT_EQ (proxy->numbers(), juce::Array<int> ({ 5 }));
    // The first argument is a var holding a reference-counted object. The recorded command keeps
    // it alive, so the pointer is good until commands is cleared. If the argument were anything
    // else, the cast would give null.
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (proxy->commands[0].second[0].getObject());
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (VUtility::VgetIPAddressString (config->ipAddress), "10.0.0.9");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->subnetMask), "255.255.255.0");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->gateway), "10.0.0.254");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->dnsServer), "9.9.9.9");
    EXPECT_EQ (config->dhcp, 0);
    EXPECT_FALSE (screen.VisNetworkEditing());
    EXPECT_TRUE (buttonOf (screen, NetTab::changeNetworkButton).isVisible());
}

TEST_F (DeviceSetupNetworkTab, DhcpMakesAddressesReadOnlyAndSendsTheOldValues)
{
    auto* proxy = firstLineDSP ("SET_NET=\"TRUE\"");
    NetTab screen;
    screen.VsetPhysicalDevice (device());
    proxy->commands.clear();

    press (screen, NetTab::changeNetworkButton);
    EXPECT_FALSE (editorOf (screen, NetTab::ipField).isReadOnly());
    // The state is changed silently and the handler called by the press, so the handler runs once
    // and already finds the new state.
    buttonOf (screen, NetTab::dhcpSwitch).setToggleState (true, juce::dontSendNotification);
    press (screen, NetTab::dhcpSwitch);
    for (auto w : { NetTab::ipField, NetTab::maskField, NetTab::gatewayField })
        EXPECT_TRUE (editorOf (screen, w).isReadOnly());
    // Under DHCP the DNS server can still be entered by hand, unlike the three addresses.
    EXPECT_FALSE (editorOf (screen, NetTab::networkDNSField).isReadOnly());

    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::networkApplyButton);
    ASSERT_TRUE (settled (screen));
    expectAlerts ({ 54 });
    ASSERT_EQ (proxy->numbers(), juce::Array<int> ({ 5 }));
    auto* config = dynamic_cast<VPeloraNetworkConfig*> (proxy->commands[0].second[0].getObject());
    ASSERT_NE (config, nullptr);
    // The unit still gets a complete set: the addresses it already had, together with the DHCP
    // flag at 1.
    EXPECT_EQ (VUtility::VgetIPAddressString (config->ipAddress), "10.0.0.5");
    EXPECT_EQ (VUtility::VgetIPAddressString (config->gateway), "10.0.0.1");
    EXPECT_EQ (config->dhcp, 1);
}

TEST_F (DeviceSetupNetworkTab, TimeZoneListShowsTableZonesAndKeepsAnUnknownRule)
{
    auto* proxy = secondLine ("CHECK_CLOCK=\"TRUE\"");
    NetTab screen;
    screen.VsetPhysicalDevice (device());
    // The zone comes from matching the rule against the table. The daylight mark below is on
    // because that rule has a second part for daylight time.
    EXPECT_EQ (zoneListOf (screen).getText(), "(UTC-09:00) Alaska");
    EXPECT_TRUE (buttonOf (screen, NetTab::daylightMark).getToggleState());
    EXPECT_EQ (editorOf (screen, NetTab::timeDNSField).getText(), "8.8.4.4");

    // While editing, a table zone fills the custom field read-only; "Custom
    // TimeZone" makes it editable and keeps the text.
    press (screen, NetTab::changeTimeButton);
    // List ids are the table index plus one, since a ComboBox uses 0 for nothing selected. Id 1,
    // at index 0, is the custom entry, so the index found has to be greater than 0.
    const int utc = VTimeZoneTable::VfindByRule ("GMT+00:00:00") ;
    ASSERT_GT (utc, 0);
    // The notification is synchronous, so the tab has filled the custom field by the time the next
    // line reads it.
    zoneListOf (screen).setSelectedId (utc + 1, juce::sendNotificationSync);
    EXPECT_EQ (editorOf (screen, NetTab::customZoneField).getText(), "GMT+00:00:00");
    EXPECT_TRUE (editorOf (screen, NetTab::customZoneField).isReadOnly());
    zoneListOf (screen).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (editorOf (screen, NetTab::customZoneField).isReadOnly());
    EXPECT_EQ (editorOf (screen, NetTab::customZoneField).getText(), "GMT+00:00:00");
    press (screen, NetTab::timeCancelButton);

    // A rule the table does not know shows as the custom zone with that rule, and an
    // apply that changes only the network-time switch sends it back unchanged.
    static_cast<VBorelineDeviceID*> (proxy->VgetIdentity())->VsetTimeZone ("LAB-03:30:00");
    screen.VsetPhysicalDevice (device());
    EXPECT_EQ (zoneListOf (screen).getSelectedId(), 1);
    EXPECT_EQ (zoneListOf (screen).getText(), "Custom TimeZone");
    EXPECT_EQ (editorOf (screen, NetTab::customZoneField).getText(), "LAB-03:30:00");
    proxy->commands.clear();
    press (screen, NetTab::changeTimeButton);
    buttonOf (screen, NetTab::networkTimeSwitch).setToggleState (true, juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::timeApplyButton);
    ASSERT_TRUE (settled (screen));
    expectAlerts ({ 486 });
    // The DNS server goes first and the zone second. The tab depends on this order, because a
    // failed 26 must keep 27 from being sent.
    ASSERT_EQ (proxy->numbers(), juce::Array<int> ({ 26, 27 }));
    EXPECT_EQ ((juce::int64) proxy->commands[0].second[0], (juce::int64) 0x08080404);
    EXPECT_TRUE ((bool) proxy->commands[1].second[0]);
    // Command 27 carries the network-time switch first and the rule second. Sending the rule
    // unchanged matters because the table has no entry from which to restore it.
    EXPECT_EQ (proxy->commands[1].second[1].toString(), "LAB-03:30:00");
}

// A DNS server refused at once (no busy spell) or refused by the unit (one busy
// spell) stops the zone: message 55 and the device's values again.
TEST_F (DeviceSetupNetworkTab, RefusedDnsStopsTheZoneAndReloadsTheDeviceValues)
{
    // The two passes differ in the set that gets 26. In refused, the start returns false; in
    // failing, the command starts and then reports a failure.
    for (bool byTheUnit : { false, true })
    {
        SCOPED_TRACE (byTheUnit ? "refused by the unit" : "refused at once");
        // Each pass needs a new proxy, because the sets and the recorded commands belong to the
        // proxy.
        auto* proxy = secondLine ("CHECK_CLOCK=\"TRUE\"");
        NetTab screen;
        screen.VsetPhysicalDevice (device());
        proxy->commands.clear();
        (byTheUnit ? proxy->failing : proxy->refused) = { 26 };

        press (screen, NetTab::changeTimeButton);
        editorOf (screen, NetTab::timeDNSField).setText ("4.4.4.4");
        // The custom entry is chosen first, as the field for the rule is read-only while a table
        // zone is selected.
        zoneListOf (screen).setSelectedId (1, juce::sendNotificationSync);
        editorOf (screen, NetTab::customZoneField).setText ("NEW+01:00:00");
        prompts.service.VqueueAlertAnswer (0);
        press (screen, NetTab::timeApplyButton);
        // A command refused at once leaves nothing to wait for, so the tab is busy only in the
        // pass where the unit refuses.
        EXPECT_EQ (screen.VisBusy(), byTheUnit);
        ASSERT_TRUE (settled (screen));
        expectAlerts ({ 55 });
        // The missing 27 is the point: the new zone must not be sent once the DNS server was
        // turned down.
        EXPECT_EQ (proxy->numbers(), juce::Array<int> ({ 26 }));
        EXPECT_FALSE (screen.VisTimeEditing());
        EXPECT_EQ (editorOf (screen, NetTab::timeDNSField).getText(), "8.8.4.4");
        EXPECT_EQ (zoneListOf (screen).getText(), "(UTC-09:00) Alaska");
        // The rule held for the next apply has to be reset along with the fields, or a later apply
        // could send the discarded "NEW+01:00:00".
        EXPECT_EQ (screen.VgetPendingTimeZoneRule(), "AKST+09:00:00AKDT+08:00:00");
    }
}

TEST_F (DeviceSetupNetworkTab, FirstLineTimeApplySendsOnlyTheZone)
{
    auto* proxy = firstLineDSP ("CHECK_CLOCK=\"TRUE\"");
    NetTab screen;
    screen.VsetPhysicalDevice (device());
    // A first-line device edits its DNS in the network section, so applying the time section has
    // no DNS to send and command 26 stays out of the list.
    EXPECT_FALSE (screen.VgetWidget (NetTab::timeDNSField).isVisible());
    proxy->commands.clear();
    press (screen, NetTab::changeTimeButton);
    prompts.service.VqueueAlertAnswer (0);
    // Nothing was changed in the fields, yet the apply still sends the zone.
    press (screen, NetTab::timeApplyButton);
    ASSERT_TRUE (settled (screen));
    expectAlerts ({ 486 });
    EXPECT_EQ (proxy->numbers(), juce::Array<int> ({ 27 }));
}

TEST_F (DeviceSetupNetworkTab, StatisticChoosesAnInterfaceAndStopsOnDetach)
{
    auto* proxy = secondLine ("NET_TEST=\"TRUE\"");
    NetTab screen;
    screen.setSize (600, 10);
    screen.VsetPhysicalDevice (device());
    proxy->commands.clear();
    const auto stopCaption = VUtility::VgetCaptionText (771) + VUtility::VgetCaptionText (772);

    // One interface: command 11 with its text.
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "127.0.0.1" });
    press (screen, NetTab::statisticButton);
    ASSERT_EQ (proxy->numbers(), juce::Array<int> ({ 11 }));
    EXPECT_EQ (proxy->commands[0].second[0].toString(), "127.0.0.1");
    EXPECT_EQ (buttonOf (screen, NetTab::statisticButton).getButtonText(), stopCaption);
    // The same button stops the running statistic, which is why its caption changed.
    press (screen, NetTab::statisticButton);
    EXPECT_EQ (proxy->numbers(), juce::Array<int> ({ 11, 12 }));

    // Two: the question opens; its close button gives message 365 and no statistic.
    proxy->commands.clear();
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "127.0.0.1", "127.0.0.3" });
    // The press returns with the question still open. The statistic may start only once the dialog
    // has given its result.
    press (screen, NetTab::statisticButton);
    ASSERT_EQ (launcher.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (launcher.launcher.VgetOpenDialogs()[0]->dialogID, 1);
    prompts.service.VqueueAlertAnswer (0);
    ASSERT_TRUE (launcher.launcher.VpressCloseButton());
    expectAlerts ({ 365 });
    EXPECT_FALSE (screen.VisStatisticRunning());
    EXPECT_TRUE (proxy->commands.empty());
    // The tab must be off the listener list once the dialog is closed, so that no result reaches
    // it afterwards.
    EXPECT_FALSE (VisModalDialogResultListener (&screen));

    // Choosing the second starts it there; detaching sends command 12 to that device.
    press (screen, NetTab::statisticButton);
    // The dialog's result counts from 1, so 2 picks the second address, 127.0.0.3.
    ASSERT_TRUE (launcher.launcher.VcloseDialog (2));
    ASSERT_EQ (proxy->numbers(), juce::Array<int> ({ 11 }));
    EXPECT_EQ (proxy->commands[0].second[0].toString(), "127.0.0.3");
    EXPECT_TRUE (screen.VisStatisticRunning());

    // Painting while nothing was counted, then with one answer of four sent.
    juce::Image image (juce::Image::ARGB, 600, screen.getHeight(), true);
    {
        // Drawing into an image runs paint() without a window. In this first pass nothing was
        // sent, so the columns must cope with a count of zero to divide by.
        juce::Graphics g (image);
        screen.paint (g);
    }
    // Four sent and one answer in slot 1 make that column 25%, so this pass also draws a bar and
    // its text.
    proxy->setCounters (4, 1, 1);
    {
        juce::Graphics g (image);
        screen.paint (g);
    }

    // The stop command must go out before the tab lets go of the proxy, since nobody else would
    // end the statistic on that device.
    screen.VclearPhysicalDevice();
    EXPECT_EQ (proxy->numbers(), juce::Array<int> ({ 11, 12 }));
}

TEST_F (DeviceSetupNetworkTab, HistogramColumnsDivideBySentAndStayEmptyWithoutIt)
{
    EXPECT_EQ (NetTab::VgetHistogramPercentText (1, 4), "25.0%");
    // One third is shown as 33.0% and not 33.3%: the percentage is cut to a whole number and the
    // decimal is always zero.
    EXPECT_EQ (NetTab::VgetHistogramPercentText (1, 3), "33.0%");
    EXPECT_EQ (NetTab::VgetHistogramBarHeight (1, 4), 24);
    EXPECT_EQ (NetTab::VgetHistogramBarHeight (5, 0), 0);
    // With nothing sent there is no percentage, so the text is empty whatever the count. A count
    // of zero gives an empty text as well, even when something was sent.
    EXPECT_EQ (NetTab::VgetHistogramPercentText (5, 0), "");
    EXPECT_EQ (NetTab::VgetHistogramPercentText (0, 4), "");
}

TEST_F (DeviceSetupNetworkTab, ClockIsReadEverySecondAndMarkedWhenOff)
{
    auto* proxy = firstLineDSP ("CHECK_CLOCK=\"TRUE\"");
    ClockedNetworkScreen screen;
    screen.VsetPhysicalDevice (device());
    EXPECT_EQ (screen.getTimerInterval(), 1000);
    proxy->commands.clear();
    // Calls the tick directly instead of waiting for two seconds. Each tick sends one command 40,
    // even if the previous answer has not come.
    screen.timerCallback();
    screen.timerCallback();
    EXPECT_EQ (proxy->numbers(), juce::Array<int> ({ 40, 40 }));

    // Months count from 0 in juce::Time, so 11 is December: the fixed moment is 14 December 2026,
    // 08:00. With a fixed now the differences below do not depend on the running time of the test.
    const auto now = juce::Time (2026, 11, 14, 8, 0, 0);
    screen.VsetNowSource ([now] { return now; });
    const auto suffix = " (" + VUtility::VgetTooltipText (31) + ")";
    // Starts as true so that the first check proves the call writes false and does not merely
    // leave the variable alone.
    bool red = true;

    // The device reads 07:59:55, five seconds behind, which still counts as synchronized.
    screen.clock = (now - juce::RelativeTime::seconds (5)).formatted ("%Y-%m-%d %H:%M:%S");
    EXPECT_EQ (screen.VgetClockRowText (red), screen.clock);
    EXPECT_FALSE (red);

    // The device reads 07:59:20. Forty seconds is too far off, so the limit lies somewhere between
    // 5 and 40 seconds.
    screen.clock = (now - juce::RelativeTime::seconds (40)).formatted ("%Y-%m-%d %H:%M:%S");
    EXPECT_EQ (screen.VgetClockRowText (red), screen.clock + suffix);
    EXPECT_TRUE (red);
    EXPECT_EQ (suffix, " (Clock not synchronized)");

    // With no clock text the mark stands alone and is red, so an unread clock does not pass for a
    // correct one.
    screen.clock = {};
    EXPECT_EQ (screen.VgetClockRowText (red), suffix);
    EXPECT_TRUE (red);

    // A second-line device has no clock row and no clock reads.
    auto* second = secondLine ("CHECK_CLOCK=\"TRUE\"");
    // Shown without detaching the first-line device before, so the clock row must also go away on
    // a direct change of device.
    screen.VsetPhysicalDevice (device());
    second->commands.clear();
    screen.timerCallback();
    EXPECT_TRUE (second->commands.empty());
    EXPECT_EQ (screen.VgetClockRowText (red), "");
}

TEST_F (DeviceSetupNetworkTab, ReturnInAFieldParsesOrPutsTheDeviceValueBack)
{
    secondLine ("CHECK_CLOCK=\"TRUE\"");
    NetTab screen;
    screen.VsetPhysicalDevice (device());
    editorOf (screen, NetTab::ipField).setText ("192.168.1.77");
    // Return parses only this field and keeps the result as the pending address; nothing is
    // applied or sent yet.
    screen.textEditorReturnKeyPressed (editorOf (screen, NetTab::ipField));
    EXPECT_EQ (VUtility::VgetIPAddressString (screen.VgetPendingAddress()), "192.168.1.77");

    editorOf (screen, NetTab::timeDNSField).setText ("1.2.3");
    prompts.service.VqueueAlertAnswer (0);
    screen.textEditorReturnKeyPressed (editorOf (screen, NetTab::timeDNSField));
    expectAlerts ({ 53 });
    EXPECT_EQ (editorOf (screen, NetTab::timeDNSField).getText(), "8.8.4.4");
    EXPECT_EQ (VUtility::VgetIPAddressString (screen.VgetPendingDNS()), "8.8.4.4");
}

//==============================================================================
/** The time section of a first-line device over the wire: the simulated device
    receives the zone the tab shows, also one the table does not know. */
class DeviceSetupNetworkTabWire : public VNetworkTest
{
protected:
    // The physical device goes before its proxy and the proxy before the rig whose service it
    // uses. The proxy is null when a test failed early or released its own proxies, hence the
    // check.
    void TearDown() override
    {
        devices.reset();
        if (proxy != nullptr)
            VBaseProxy::VreleaseProxy (proxy);
        rig.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VProxyProcessorPool::VdeleteInstance();
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VMarwenServiceTesting::Rig> rig;
    VMarwenDSPDeviceProxy* proxy = nullptr;
    std::unique_ptr<VPhysicalDevice> devices;
};

TEST_F (DeviceSetupNetworkTabWire, UnknownZoneGoesBackToTheDeviceUnchanged)
{
    VScriptedPromptService::Guard prompts;
    rig = std::make_unique<VMarwenServiceTesting::Rig>();
    ASSERT_TRUE (rig->listening);
    auto identity = std::make_unique<VMarwenDeviceID>();
    identity->VcopyFrom (rig->target(), false);
    // Set after the copy from the rig's target, which could otherwise overwrite it.
    identity->VsetTimeZone ("LAB-03:30:00");
    proxy = new VMarwenDSPDeviceProxy (identity.release());
    proxy->VobjectInitialize();
    proxy->VsetService (rig->service.get());
    proxy->VsetDeviceDefinitionCache (netTabDefinition ("CHECK_CLOCK=\"TRUE\""));
    proxy->VsetProxyOnlineFlag (true);
    devices = std::make_unique<VMarwenDSPPhysicalDevice> (proxy);

    NetTab screen;
    screen.VsetPhysicalDevice (devices.get());
    press (screen, NetTab::changeTimeButton);
    buttonOf (screen, NetTab::networkTimeSwitch).setToggleState (true, juce::dontSendNotification);
    prompts.service.VqueueAlertAnswer (0);
    press (screen, NetTab::timeApplyButton);

    // Looks for a text anywhere in the raw bytes of the received messages, so it shows that the
    // text arrived but not in which message or order.
    const auto holding = [this] (const std::string& text)
    {
        for (auto& message : rig->device.VgetReceived())
            if (message.bytes.find (text) != std::string::npos)
                return true;
        return false;
    };
    // Has to come before the searches: until the outcome is known, the messages may still be on
    // their way.
    EXPECT_TRUE (settled (screen));
    EXPECT_TRUE (holding ("/Sys/NTPEnable"));
    EXPECT_TRUE (holding ("LAB-03:30:00"));
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (486));
    // Detaches the tab while the device still exists; TearDown frees the device only after the
    // test body.
    screen.VclearPhysicalDevice();
}

TEST_F (DeviceSetupNetworkTabWire, ClockRowShowsWhatTheDeviceReported)
{
    VScriptedPromptService::Guard prompts;
    rig = std::make_unique<VMarwenServiceTesting::Rig>();
    ASSERT_TRUE (rig->listening);
    auto identity = std::make_unique<VMarwenDeviceID>();
    identity->VcopyFrom (rig->target(), false);
    proxy = new VMarwenDSPDeviceProxy (identity.release());
    proxy->VobjectInitialize();
    proxy->VsetService (rig->service.get());
    proxy->VsetDeviceDefinitionCache (netTabDefinition ("CHECK_CLOCK=\"TRUE\""));
    proxy->VsetProxyOnlineFlag (true);
    devices = std::make_unique<VMarwenDSPPhysicalDevice> (proxy);

    const auto now = juce::Time (2026, 11, 14, 8, 0, 0);
    // Three seconds behind the fixed now gives 07:59:57, close enough that the row must show the
    // bare text without a mark.
    const auto clock = (now - juce::RelativeTime::seconds (3)).formatted ("%Y-%m-%d %H:%M:%S");
    rig->device.VsetValue ("/Sys/Clock", clock.toStdString());

    NetTab screen;
    screen.VsetNowSource ([now] { return now; });
    screen.VsetPhysicalDevice (devices.get());
    // One tick asks for the clock and returns without the answer. The row is therefore read again
    // and again below until the reported text appears.
    screen.timerCallback();
    bool red = true;
    EXPECT_TRUE (VwaitUntil ([&] { return screen.VgetClockRowText (red) == clock; }, 3000));
    EXPECT_FALSE (red);
    screen.VclearPhysicalDevice();
}

// A network change given to a proxy that cannot reach its unit at all (a control
// device proxy, which sends with a second-line identity, holding a first-line one;
// a touch controller proxy whose service was stopped) is refused when it is given:
// the tab shows message 55 and the unit receives nothing. A change the proxy takes
// keeps message 54 and reaches the unit.
TEST_F (DeviceSetupNetworkTabWire, ANetworkChangeNoProxyCanSendShowsTheFailureAndTheUnitGetsNothing)
{
    VScriptedPromptService::Guard prompts;
    rig = std::make_unique<VMarwenServiceTesting::Rig>();
    ASSERT_TRUE (rig->listening);
    // A service that ran and was stopped (as at a shut-down or a restart of the services).
    VMarwenService stopped;
    // Started and stopped again, so the second case has a service object that is present but no
    // longer able to reach the unit.
    stopped.VstartClients();
    stopped.VstopClients();
    // A running second-line service aimed at the unit: the control proxy could use it
    // if it held a second-line identity.
    VBorelineService::Options secondOptions;
    // Both ports are those of the simulated device, and the override is the address it reports. A
    // change sent through this service by mistake would thus arrive and be counted, which gives
    // the check for nothing received its meaning.
    secondOptions.devicePort = rig->device.VgetPort();
    secondOptions.destinationPort = rig->device.VgetUdpPort();
    secondOptions.broadcastOverride = "127.0.0.2";
    secondOptions.useInterfaces = false;
    VBorelineService second (secondOptions);
    ASSERT_TRUE (second.VstartClients());

    struct Case
    {
        const char* name;
        bool controlProxy;
        VMarwenService* service;
        int message;
    };
    // The message number also selects the later checks: 55 means refused at once with nothing
    // sent, 54 means taken and received. The service is not used in the row for the control device
    // proxy.
    const Case cases[] = {
        { "control device proxy with a first-line identity", true, rig->service.get(), 55 },
        { "touch controller proxy whose service was stopped", false, &stopped, 55 },
        { "touch controller proxy with the running service", false, rig->service.get(), 54 },
    };
    // Leaves out the KeepAlive messages, which a running service sends by itself and which would
    // change the count without any network change.
    const auto sentToUnit = [this]
    {
        std::vector<std::string> sent;
        for (auto& message : rig->device.VgetReceived())
            if (VSimulatedMarwenDevice::VgetWord (message.bytes) != "KeepAlive")
                sent.push_back (message.bytes);
        return sent;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        // Held as the base type because the two branches make different proxies, while the steps
        // after them are the same. This test releases the proxy itself at the end of each pass.
        VDeviceProxy* made = nullptr;
        std::unique_ptr<VPhysicalDevice> physical;
        if (c.controlProxy)
        {
            auto* control = new VMarwenControlDeviceProxy (identity.release());
            control->VsetBorelineService (&second);
            made = control;
            physical = std::make_unique<VMarwenControlPhysicalDevice> (made);
        }
        else
        {
            auto* touch = new VQuenbyDeviceProxy (identity.release());
            touch->VsetService (c.service);
            made = touch;
            physical = std::make_unique<VQuenbyPhysicalDevice> (made);
        }
        made->VobjectInitialize();
        made->VsetDeviceDefinitionCache (netTabDefinition ("SET_NET=\"TRUE\""));
        made->VsetProxyOnlineFlag (true);

        NetTab screen;
        screen.VsetPhysicalDevice (physical.get());
        ASSERT_TRUE (buttonOf (screen, NetTab::changeNetworkButton).isEnabled());
        // Counted after the device is shown and before the change, so the difference belongs to
        // the change.
        const auto before = sentToUnit().size();
        // The prompt record is shared by the three cases. Cleared here, the last prompt checked
        // below can only come from this case.
        prompts.service.prompts.clear();
        press (screen, NetTab::changeNetworkButton);
        editorOf (screen, NetTab::ipField).setText ("127.0.0.9");
        editorOf (screen, NetTab::maskField).setText ("255.0.0.0");
        editorOf (screen, NetTab::gatewayField).setText ("127.0.0.254");
        editorOf (screen, NetTab::networkDNSField).setText ("127.0.0.254");
        prompts.service.VqueueAlertAnswer (0);
        press (screen, NetTab::networkApplyButton);
        // Refused at once: no wait. Taken: the outcome the unit gave.
        EXPECT_EQ (screen.VisBusy(), c.message == 54);
        ASSERT_TRUE (settled (screen));
        ASSERT_FALSE (prompts.service.prompts.empty());
        EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (c.message));
        if (c.message == 55) // the device's own values shown again
            EXPECT_EQ (editorOf (screen, NetTab::ipField).getText(), "127.0.0.2");

        if (c.message == 54)
            EXPECT_TRUE (VwaitUntil ([&] { return sentToUnit().size() > before; }));
        // Whatever a worker took on has ended once the pool is gone.
        VProxyProcessorPool::VdeleteInstance();
        // Read only after the pool has ended, so a message sent late by a worker would still be
        // noticed in the cases that expect none.
        const auto sent = sentToUnit();
        if (c.message == 55)
            EXPECT_EQ (sent.size(), before);
        else
            ASSERT_GT (sent.size(), before) << "the unit received nothing";
        // The block starts with the address as four bytes, 7f 00 00 09 for 127.0.0.9. The explicit
        // length 4 is needed because the literal holds zero bytes, at which a plain string would
        // end.
        if (sent.size() > before)
            EXPECT_EQ (rig->device.VgetBlock ("/Sys/NetworkConfig").substr (0, 4), std::string ("\x7f\x00\x00\x09", 4));
        // The order matters: the tab lets go of the device, the device goes, and only then is the
        // proxy under it released.
        screen.VclearPhysicalDevice();
        physical.reset();
        VBaseProxy::VreleaseProxy (made);
    }
}
