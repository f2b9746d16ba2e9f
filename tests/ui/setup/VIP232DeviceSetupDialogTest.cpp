// The serial-over-IP adapter's setup dialog against the serial-over-IP service on
// loopback: a loopback socket plays the adapter (announcements written here byte by
// byte) and receives the configuration writes and probes the tabs cause.
#include "devices/VProxyTestSupport.h"
#include "net/VNetTestSupport.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/ip232/VIP232Service.h"
#include "model/identity/VIP232DeviceID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/setup/VDeviceSetupChoice.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"
#include "ui/setup/VIP232DeviceSetupScreens.h"
#include "ui/setup/VIP232AdapterAnnouncement.h"

using namespace VIP232AdapterTesting;

namespace
{
// A count past the end is cut short, but an offset past the end throws std::out_of_range, so tests
// assert the datagram's size before taking slices from it.
std::string bytesAt (const std::string& datagram, size_t offset, size_t count)
{
    return datagram.substr (offset, count);
}

// Lets an expected value be written as spaced hex pairs. Ports and baud rates go low byte first,
// so port 5000 (0x1388) is written "88 13".
std::string hexBytes (const char* text)
{
    return VSimulatedProtocolDevice::Vhex (text);
}
} // namespace

// Closes the loop between a played adapter and the real dialog. An announcement goes from
// adapterSide to the service, which tells the proxy manager, and the physical device then appears
// in the manager and on the open tab. In the other direction, whatever a tab sends through the
// service arrives back at adapterSide, where a test reads it byte by byte.
class IP232SetupDialog : public VProxyTest
{
protected:
    // The physical device manager is registered with the proxy managers, and the proxy manager
    // with the service, before the service starts, so the first announcement already finds its
    // listeners. The service is configured with port 0, so the system picks a free port, and every
    // send has to ask VgetUDPServerPort() for the real one.
    void SetUp() override
    {
        VProxyTest::SetUp();
        manager = VPhysicalDeviceManager::VgetInstance();
        manager->VregisterWithProxyManagers();

        service = std::make_unique<VIP232Service> (loopbackServiceOptions (adapterSide.VgetPort(), clock));
        service->VaddDeviceServiceListener (VIP232DeviceProxyManager::VgetInstance());
        service->VstartClients();
        service->VstartService();
        ASSERT_GT (service->VgetUDPServerPort(), 0);
    }

    // Takes things down from the user's side inwards: the dialogs go while the devices they show
    // still exist, then the listener is removed so that a stopping service reports to nobody, and
    // the service is gone before the base class clears up the rest.
    void TearDown() override
    {
        VdeleteAllDialogs();
        service->VremoveDeviceServiceListener (VIP232DeviceProxyManager::VfindInstance());
        service->VstopService();
        service->VstopClients();
        service.reset();
        VProxyTest::TearDown();
    }

    /** The adapter announces itself; its physical device once the manager has it. */
    VIP232PhysicalDevice* announce (const AdapterSettings& settings = {})
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. Callers assert on the returned pointer instead.
        EXPECT_TRUE (adapterSide.VsendTo (service->VgetUDPServerPort(), adapterAnnouncement (settings)));
        VIP232PhysicalDevice* device = nullptr;
        VTestEnvironment::VrunMessageLoopUntil ([&]
        {
            // Looked up afresh on each pass, because the device only comes into being while the
            // message loop runs. The dynamic_cast gives null both for no device and for a device
            // of another kind, and the proxy is asked only when there is a device.
            device = dynamic_cast<VIP232PhysicalDevice*> (manager->VgetPhysicalDevice (settings.mac));
            return device != nullptr && device->VgetDeviceProxy()->VisProxyOnline();
        }, 5000);
        return device;
    }

    /** The adapter announces new settings; waits until the serial tab shows them. */
    void announceAgain (const AdapterSettings& settings, std::function<bool()> shown)
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
        // recorded. The condition is the caller's, since only the caller knows which value tells
        // the new announcement from the last one.
        ASSERT_TRUE (adapterSide.VsendTo (service->VgetUDPServerPort(), adapterAnnouncement (settings)));
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil (shown, 5000));
    }

    /** Opens the dialog for the adapter the way a device tile does, on a tab. */
    VIP232DeviceSetupDialog* open (VIP232PhysicalDevice& adapter, int tab)
    {
        // The dialog is one shared instance, so it may still stand on the tab used last. The tab
        // is chosen before the device is opened, so that the device arrives on the wanted screen.
        auto* dialog = VIP232DeviceSetupDialog::VgetInstance();
        dialog->setCurrentTabIndex (tab);
        VopenDeviceSetupDialog (adapter);
        return dialog;
    }

    /** The adapter announces what it took; true once the tab that wrote it told the outcome. */
    bool takenAndTold (const AdapterSettings& taken, const VIP232DeviceSetupTabScreen& tab)
    {
        // Nothing is waited for when the send fails. The result says only that the tab is no
        // longer busy, not which outcome it told, so callers compare promptTexts() afterwards.
        return adapterSide.VsendTo (service->VgetUDPServerPort(), adapterAnnouncement (taken))
               && VTestEnvironment::VrunMessageLoopUntil ([&] { return ! tab.VisBusy(); }, 20000);
    }

    /** The next datagram the adapter side receives ("" when none comes in time). */
    std::string received (int timeoutMs = 2000) { return adapterSide.Vreceive (timeoutMs); }

    // Holds everything prompted since the list was last cleared. Tests clear
    // prompts.service.prompts between steps, so that an exact comparison also proves there was no
    // second prompt.
    juce::StringArray promptTexts() const
    {
        juce::StringArray texts;
        for (auto& prompt : prompts.service.prompts)
            texts.add (prompt.text);
        return texts;
    }

    /** The device list with every change written (the manager writes them together). */
    juce::String deviceList() const
    {
        manager->VflushDeviceList();
        return manager->VgetDeviceListFile().loadFileAsString();
    }

    // Plays the adapter in both directions: announcements leave from it, and its port is the
    // destination given to the service, so writes and probes arrive here.
    VLoopbackUdpSink adapterSide;
    // Shared with the service through its options, which lets a test read how long the service has
    // paused from VgetSleptMs().
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<VIP232Service> service;
    VPhysicalDeviceManager* manager = nullptr;
    // Stands in for the user. An answer is the index of a button and has to be queued before the
    // step that leads to the prompt; in the rename question 0 is yes and 1 is no.
    VScriptedPromptService::Guard prompts;
    // Records each launched dialog with its content, title and open state, so tests can check the
    // launch and the closing.
    VScriptedDialogLauncher::Guard launcher;
};

//==============================================================================
TEST_F (IP232SetupDialog, AnAnnouncementMakesAnAdapterThatTheDialogShowsOnEveryTab)
{
    AdapterSettings settings;
    // 31 is 3 + 4 + 24, which sets all three parts of the format byte. The default of 3 would
    // leave the stop and parity parts at zero, and the lists would show only their first values.
    settings.param = 31;
    auto* adapter = announce (settings);
    ASSERT_NE (adapter, nullptr);
    // The list stores the MAC as a decimal number: 0x00204A010203 is written as 138680533507.
    EXPECT_TRUE (deviceList().contains ("<DEVICE_IP232 ID=\"" + juce::String ((juce::int64) adapterID) + "\""));
    EXPECT_TRUE (deviceList().contains ("BAUDRATE=\"115200\" IP232_PARAM=\"31\""));

    // Neither a short datagram nor the computer's own probe is an adapter.
    ASSERT_TRUE (adapterSide.VsendTo (service->VgetUDPServerPort(), adapterAnnouncement ({}).substr (0, 34)));
    // The probe is 40 digits, so it is longer than an announcement and cannot be turned away for
    // being too short, unlike the 34-byte datagram before it.
    ASSERT_TRUE (adapterSide.VsendTo (service->VgetUDPServerPort(), adapterProbe));
    // There is no event to wait for when nothing should happen, so the loop simply runs long
    // enough for both datagrams to be handled before the devices are counted.
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (manager->VgetDeviceCount(), 1);

    auto* dialog = open (*adapter, VIP232DeviceSetupDialog::generalTab);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches.back().content, dialog);
    EXPECT_EQ (launcher.launcher.launches.back().title, "Device Setup");
    EXPECT_EQ (dialog->VgetTabCaptions(), juce::StringArray ({ "General", "Network", "Serial Interface" }));
    EXPECT_EQ (dialog->getWidth(), 600);
    EXPECT_EQ (dialog->getHeight(), 500);

    auto* general = dialog->VgetGeneralScreen();
    EXPECT_EQ (general->VgetPhysicalDevice(), adapter);
    EXPECT_EQ (general->VgetNameField().getText(), "ETH-232");
    // The version byte 0x12 is shown one hex digit at a time, as "1.2".
    EXPECT_EQ (general->VgetIdentityTexts().joinIntoString ("|"), "00-20-4A-01-02-03|ETH-232|1.2");
    EXPECT_TRUE (general->VgetModifyButton().isEnabled());

    dialog->setCurrentTabIndex (VIP232DeviceSetupDialog::networkTab);
    // Only the tab in front holds the adapter; leaving a tab takes the device away from its
    // screen. The tests on switching tabs and on closing build on the same rule.
    EXPECT_EQ (general->VgetPhysicalDevice(), nullptr);
    auto* network = dialog->VgetNetworkScreen();
    using N = VIP232DeviceSetupNetworkScreen;
    EXPECT_EQ (network->VgetField (N::ipField).getText(), "192.168.1.50");
    EXPECT_EQ (network->VgetField (N::portField).getText(), "5000");
    EXPECT_EQ (network->VgetField (N::maskField).getText(), "255.255.255.0");
    EXPECT_EQ (network->VgetField (N::gatewayField).getText(), "192.168.1.1");
    EXPECT_TRUE (network->VgetField (N::ipField).isReadOnly());

    dialog->setCurrentTabIndex (VIP232DeviceSetupDialog::serialTab);
    auto* serial = dialog->VgetSerialScreen();
    using S = VIP232DeviceSetupSerialScreen;
    EXPECT_EQ (serial->VgetList (S::modeList).getText(), VUtility::VgetCaptionText (614));
    EXPECT_EQ (serial->VgetModeDescription(), VUtility::VgetMessageText (206));
    EXPECT_TRUE (serial->VisTargetSectionShown());
    // The target section is filled because the default announcement is in mode 1. Mode 3 hides
    // this section, as the serial apply test shows.
    EXPECT_EQ (serial->VgetField (S::targetIPField).getText(), "192.168.1.20");
    EXPECT_EQ (serial->VgetField (S::targetPortField).getText(), "4001");
    EXPECT_EQ (serial->VgetList (S::baudList).getText(), "115200");
    EXPECT_EQ (serial->VgetList (S::dataList).getText(), "8 bits");
    EXPECT_EQ (serial->VgetList (S::stopList).getText(), "2 stop bits");
    EXPECT_EQ (serial->VgetList (S::parityList).getText(), "Even");
    EXPECT_FALSE (serial->VgetList (S::baudList).isEnabled());

    // Nothing was written to the adapter by looking.
    EXPECT_EQ (received (50), "");
}

TEST_F (IP232SetupDialog, TheSerialFormatByteShowsThroughItsMasksAndComesBackFromTheLists)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* serial = open (*adapter, VIP232DeviceSetupDialog::serialTab)->VgetSerialScreen();
    using S = VIP232DeviceSetupSerialScreen;

    // Each new announcement reaches the shown tab by itself.
    struct Case
    {
        // An int rather than a uint8_t, so that a failure message prints the number and not a
        // character.
        int param;
        const char *data, *stop, *parity;
    };
    // The low two bits hold the data bits less five, 0x04 the second stop bit, and 0x38 the
    // parity. So 0x0E splits into 2 + 4 + 8, which is 7 bits, 2 stop bits and odd, while 0x39
    // splits into 1 + 0 + 0x38, which is 6 bits, 1 stop bit and "Clear".
    const Case cases[] = {
        { 31, "8 bits", "2 stop bits", "Even" },
        { 0x00, "5 bits", "1 stop bit", "None" },
        { 0x0E, "7 bits", "2 stop bits", "Odd" },
        { 0x39, "6 bits", "1 stop bit", "Clear" },
        { 0x10, "5 bits", "1 stop bit", "" }, // a parity the list does not offer
    };
    for (const auto& c : cases)
    {
        AdapterSettings settings;
        settings.param = (uint8_t) c.param;
        // This wait covers the device's own value; the tab's lists are waited for separately. The
        // result of that second wait is not checked, because the comparisons after it name the
        // list that differs.
        announceAgain (settings, [&] { return adapter->VgetSerialParameters() == c.param; });
        // Wait for all three lists: a byte that differs only in its stop or parity bits
        // shows the same data bits before the tab has taken it.
        VTestEnvironment::VrunMessageLoopUntil ([&]
        {
            return serial->VgetList (S::dataList).getText() == c.data && serial->VgetList (S::stopList).getText() == c.stop
                   && serial->VgetList (S::parityList).getText() == c.parity;
        }, 2000);
        EXPECT_EQ (serial->VgetList (S::dataList).getText(), c.data) << c.param;
        EXPECT_EQ (serial->VgetList (S::stopList).getText(), c.stop) << c.param;
        EXPECT_EQ (serial->VgetList (S::parityList).getText(), c.parity) << c.param;

        // Unchanged lists give the byte back; a list without choice keeps its bits.
        serial->VstartEditing();
        // For 0x10 the parity list has no choice, so the 16 must come from the adapter's current
        // byte: 0 + 0 + 16 gives 16 again. Taking an empty list as zero would silently change the
        // parity on the next apply.
        EXPECT_EQ (serial->VgetChosenSerialParameters(), c.param);
        serial->VcancelEditing();
    }

    // 8 data bits, 2 stop bits and even parity are 3 + 4 + 24.
    serial->VstartEditing();
    // A JUCE combo box uses ID 0 for "nothing selected", so every item's ID is its value plus one;
    // without that, a value of 0 such as 5 data bits could not be chosen. The synchronous
    // notification makes the screen react before the call returns.
    serial->VgetList (S::dataList).setSelectedId (3 + 1, juce::sendNotificationSync);
    serial->VgetList (S::stopList).setSelectedId (4 + 1, juce::sendNotificationSync);
    serial->VgetList (S::parityList).setSelectedId (24 + 1, juce::sendNotificationSync);
    EXPECT_EQ (serial->VgetChosenSerialParameters(), 31);
    serial->VcancelEditing();
}

TEST_F (IP232SetupDialog, SerialApplySendsOneWriteThenTheProbe)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* serial = open (*adapter, VIP232DeviceSetupDialog::serialTab)->VgetSerialScreen();
    using S = VIP232DeviceSetupSerialScreen;
    const auto mac = hexBytes ("00 20 4A 01 02 03");
    // Read from the settings rather than spelled out, so the test compares the write with whatever
    // code is configured. It has to be six characters long to match the slice below.
    const std::string accessCode = VSystemSettings::get().VgetIP232AccessCode().toStdString();

    // Mode 3: the target section goes at once, and the write carries no target.
    serial->VgetModifyButton().triggerClick();
    // triggerClick() only posts the click, so the loop has to run before the screen can be in
    // editing mode.
    VTestEnvironment::VrunMessageLoop (20);
    ASSERT_TRUE (serial->VisEditing());
    serial->VgetList (S::modeList).setSelectedId (3 + 1, juce::sendNotificationSync);
    EXPECT_FALSE (serial->VisTargetSectionShown());
    EXPECT_EQ (serial->VgetModeDescription(), VUtility::VgetMessageText (205));
    // The baud list uses the rate itself as the item's value, so 9600 has the ID 9601.
    serial->VgetList (S::baudList).setSelectedId (9600 + 1, juce::sendNotificationSync);

    // Only the difference counts, because the clock may already have collected pauses from the
    // setup.
    const int sleptBefore = clock->VgetSleptMs();
    // Queued now although the prompt comes only after the adapter's announcement, further down in
    // takenAndTold().
    prompts.service.VqueueAlertAnswer (0);
    // True means that the settings passed the checks and were sent. Whether the adapter took them
    // is still open, which is why the tab stays busy.
    EXPECT_TRUE (serial->VapplySerialSettings());
    EXPECT_FALSE (serial->VisEditing());
    // An adapter never answers a write: the tab waits for its announcement.
    EXPECT_TRUE (serial->VisBusy());
    EXPECT_TRUE (promptTexts().isEmpty());

    const auto write = received();
    // A write is the announcement without its version byte and with the six-byte access code after
    // the MAC: 35 - 1 + 6 = 40. From offset 12 on, the fields follow in the announcement's order.
    ASSERT_EQ (write.size(), 40u);
    EXPECT_EQ (bytesAt (write, 0, 6), mac);
    EXPECT_EQ (bytesAt (write, 6, 6), accessCode);
    EXPECT_EQ (bytesAt (write, 12, 6), std::string (6, '\0'));
    EXPECT_EQ (bytesAt (write, 18, 11), hexBytes ("C0 A8 01 32 88 13 C0 A8 01 01 03")) << "own address, port, gateway, mode";
    // The rate takes three bytes, low byte first: 80 25 00 is 0x002580, or 9600.
    EXPECT_EQ (bytesAt (write, 29, 4), hexBytes ("80 25 00 03")) << "9600 baud, the format byte unchanged";
    EXPECT_EQ (bytesAt (write, 33, 7), hexBytes ("34 12 02 FF FF FF 00"));
    EXPECT_EQ (received(), adapterProbe);
    // Read after the probe has arrived, so the pause between the two datagrams is already counted.
    EXPECT_EQ (clock->VgetSleptMs() - sleptBefore, 100) << "the probe follows 100 ms after the write";
    EXPECT_EQ (received (50), "") << "one write, one probe";
    AdapterSettings mode3;
    mode3.mode = 3;
    mode3.baud = 9600;
    // The target is cleared to match the zeros in the write, so the announcement repeats just what
    // was sent.
    std::fill (mode3.target, mode3.target + 4, 0);
    mode3.targetPort = 0;
    ASSERT_TRUE (takenAndTold (mode3, *serial));
    EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (54) }));
    prompts.service.prompts.clear();

    // Mode 1 with a target.
    serial->VstartEditing();
    serial->VgetList (S::modeList).setSelectedId (1 + 1, juce::sendNotificationSync);
    EXPECT_TRUE (serial->VisTargetSectionShown());
    // The adapter last announced an empty target, so both fields must be typed in again for mode
    // 1.
    serial->VgetField (S::targetIPField).setText ("192.168.1.20");
    serial->VgetField (S::targetPortField).setText ("4001");
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (serial->VapplySerialSettings());
    const auto second = received();
    ASSERT_EQ (second.size(), 40u);
    EXPECT_EQ (bytesAt (second, 12, 6), hexBytes ("C0 A8 01 14 A1 0F"));
    EXPECT_EQ ((uint8_t) second[28], 1);
    EXPECT_EQ (received(), adapterProbe);
    AdapterSettings mode1;
    // The other defaults already match the second write: mode 1 and the target just typed. Only
    // the rate differs, because the adapter kept 9600 from the first write.
    mode1.baud = 9600;
    ASSERT_TRUE (takenAndTold (mode1, *serial));
    EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (54) }));
}

TEST_F (IP232SetupDialog, AnInvalidTargetIsRefusedAndPutBackAndNothingIsSent)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* serial = open (*adapter, VIP232DeviceSetupDialog::serialTab)->VgetSerialScreen();
    using S = VIP232DeviceSetupSerialScreen;

    struct Case
    {
        S::Field field;
        const char* typed;
        const char* putBack;
    };
    // Covers an address with a part missing, a part above 255, and ports that are zero, too large
    // or empty. A port has two bytes in the write, so 70000 would otherwise wrap to 4464.
    const Case cases[] = {
        { S::targetIPField, "192.168.1", "192.168.1.20" },
        { S::targetIPField, "192.168.1.300", "192.168.1.20" },
        { S::targetPortField, "0", "4001" },
        { S::targetPortField, "70000", "4001" },
        { S::targetPortField, "", "4001" },
    };
    for (const auto& c : cases)
    {
        prompts.service.prompts.clear();
        serial->VstartEditing();
        serial->VgetField (c.field).setText (c.typed);
        prompts.service.VqueueAlertAnswer (0);
        // The refusal is told within the call itself, unlike a successful apply, so the prompt can
        // be compared without running the message loop.
        EXPECT_FALSE (serial->VapplySerialSettings()) << c.typed;
        EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (53) })) << c.typed;
        EXPECT_EQ (serial->VgetField (c.field).getText(), c.putBack) << c.typed;
        EXPECT_FALSE (serial->VisEditing()) << c.typed;
    }
    // One look after the loop is enough for all five cases, since a datagram sent by an earlier
    // case would still be waiting in the socket.
    EXPECT_EQ (received (50), "");

    // Return checks one field alone: a good target address, then a bad port.
    prompts.service.prompts.clear();
    serial->VstartEditing();
    serial->VgetField (S::targetIPField).setText ("10.0.0.9");
    serial->VgetField (S::targetPortField).setText ("99999");
    // Checking a single field differs from applying: a bad value is put back in that field alone,
    // the other field keeps what was typed, and editing goes on. Only cancelling brings back the
    // adapter's values everywhere.
    EXPECT_TRUE (serial->VcheckField (S::targetIPField));
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (serial->VcheckField (S::targetPortField));
    EXPECT_EQ (serial->VgetField (S::targetPortField).getText(), "4001");
    EXPECT_EQ (serial->VgetField (S::targetIPField).getText(), "10.0.0.9");
    EXPECT_TRUE (serial->VisEditing());
    serial->VcancelEditing();
    EXPECT_EQ (serial->VgetField (S::targetIPField).getText(), "192.168.1.20");
}

TEST_F (IP232SetupDialog, NetworkApplyWritesTheNewAddressPortAndMask)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* network = open (*adapter, VIP232DeviceSetupDialog::networkTab)->VgetNetworkScreen();
    using N = VIP232DeviceSetupNetworkScreen;

    network->VgetChangeButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    ASSERT_TRUE (network->VisEditing());
    EXPECT_FALSE (network->VgetField (N::ipField).isReadOnly());
    network->VgetField (N::ipField).setText ("10.0.0.7");
    network->VgetField (N::portField).setText ("5000");
    network->VgetField (N::maskField).setText ("255.255.255.0");
    network->VgetField (N::gatewayField).setText ("10.0.0.1");
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (network->VapplyNetworkSettings());
    EXPECT_FALSE (network->VisEditing());

    const auto write = received();
    ASSERT_EQ (write.size(), 40u);
    // The mirror of the serial write: here the target comes from the last announcement, since the
    // network tab has no fields for it.
    EXPECT_EQ (bytesAt (write, 12, 6), hexBytes ("C0 A8 01 14 A1 0F")) << "the serial side is left as it was";
    EXPECT_EQ (bytesAt (write, 18, 4), hexBytes ("0A 00 00 07"));
    EXPECT_EQ (bytesAt (write, 22, 2), hexBytes ("88 13"));
    EXPECT_EQ (bytesAt (write, 24, 4), hexBytes ("0A 00 00 01"));
    EXPECT_EQ (bytesAt (write, 36, 4), hexBytes ("FF FF FF 00"));
    EXPECT_EQ (received(), adapterProbe);
    EXPECT_EQ (network->VgetPrivateSettings()->VgetBroadcastText(), "10.0.0.255");

    // Told once the adapter announces itself at its new address.
    AdapterSettings moved;
    // The MAC stays at its default, so this announcement belongs to the same adapter although its
    // address has changed. The new address stands inside the datagram, which still leaves from the
    // loopback socket.
    const uint8_t address[4] = { 10, 0, 0, 7 }, gateway[4] = { 10, 0, 0, 1 };
    std::copy (address, address + 4, moved.ip);
    std::copy (gateway, gateway + 4, moved.gateway);
    ASSERT_TRUE (takenAndTold (moved, *network));
    EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (54) }));
    EXPECT_EQ (network->VgetField (N::ipField).getText(), "10.0.0.7");
}

TEST_F (IP232SetupDialog, AnInvalidNetworkFieldIsRefusedAndPutBackAndNothingIsSent)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* network = open (*adapter, VIP232DeviceSetupDialog::networkTab)->VgetNetworkScreen();
    using N = VIP232DeviceSetupNetworkScreen;

    // Checked in order: a bad field after a good one is the one put back.
    struct Case
    {
        N::Field field;
        const char* typed;
        const char* putBack;
    };
    const Case cases[] = {
        { N::portField, "0", "5000" },
        { N::portField, "70000", "5000" },
        { N::ipField, "10.0.0", "192.168.1.50" },
        { N::maskField, "255.255.255", "255.255.255.0" },
        { N::gatewayField, "gateway", "192.168.1.1" },
    };
    for (const auto& c : cases)
    {
        prompts.service.prompts.clear();
        network->VstartEditing();
        network->VgetField (N::ipField).setText ("10.0.0.7");
        // In the address case this replaces the good address typed just before; in the others the
        // good address stays beside the bad field.
        network->VgetField (c.field).setText (c.typed);
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (network->VapplyNetworkSettings()) << c.typed;
        EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (53) })) << c.typed;
        EXPECT_EQ (network->VgetField (c.field).getText(), c.putBack) << c.typed;
        EXPECT_FALSE (network->VisEditing()) << c.typed;
    }
    EXPECT_EQ (received (50), "");

    // Return in the port field checks the port alone.
    prompts.service.prompts.clear();
    network->VstartEditing();
    network->VgetField (N::ipField).setText ("not an address");
    network->VgetField (N::portField).setText ("70000");
    prompts.service.VqueueAlertAnswer (0);
    // Calls the listener directly, so the test needs no keyboard focus. The address is bad too, so
    // a single prompt shows that it was not checked.
    network->textEditorReturnKeyPressed (network->VgetField (N::portField));
    EXPECT_EQ (promptTexts().size(), 1);
    EXPECT_EQ (network->VgetField (N::portField).getText(), "5000");
    EXPECT_EQ (network->VgetField (N::ipField).getText(), "not an address");
    network->VcancelEditing();
    EXPECT_EQ (network->VgetField (N::ipField).getText(), "192.168.1.50");
}

TEST_F (IP232SetupDialog, SwitchingTabsWhileEditingSendsNothingAndShowsTheAdapterAgain)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    auto* dialog = open (*adapter, VIP232DeviceSetupDialog::serialTab);
    auto* serial = dialog->VgetSerialScreen();
    using S = VIP232DeviceSetupSerialScreen;

    serial->VstartEditing();
    serial->VgetList (S::baudList).setSelectedId (600 + 1, juce::sendNotificationSync);
    // Mode 3 hides the target section, so finding it shown after the return proves that the screen
    // was filled afresh from the adapter and not merely left as it was.
    serial->VgetList (S::modeList).setSelectedId (3 + 1, juce::sendNotificationSync);
    dialog->setCurrentTabIndex (VIP232DeviceSetupDialog::networkTab);
    EXPECT_FALSE (serial->VisEditing());
    EXPECT_EQ (serial->VgetPhysicalDevice(), nullptr);
    EXPECT_EQ (dialog->VgetNetworkScreen()->VgetField (VIP232DeviceSetupNetworkScreen::ipField).getText(), "192.168.1.50");

    dialog->setCurrentTabIndex (VIP232DeviceSetupDialog::serialTab);
    EXPECT_EQ (serial->VgetList (S::baudList).getText(), "115200");
    EXPECT_TRUE (serial->VisTargetSectionShown());
    EXPECT_EQ (received (50), "");
    EXPECT_TRUE (prompts.service.prompts.empty());

    // "Done" lets go of the adapter.
    dialog->VgetDoneButton().triggerClick();
    // The click on "Done" is posted, so the dialog has let go of the adapter only after the loop
    // has run.
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (serial->VgetPhysicalDevice(), nullptr);
    EXPECT_EQ (dialog->VgetShownDevice(), nullptr);
    EXPECT_FALSE (launcher.launcher.launches.back().open);
}

TEST_F (IP232SetupDialog, ARenameIsCheckedAskedAndKeptThroughTheNextAnnouncement)
{
    auto* adapter = announce();
    ASSERT_NE (adapter, nullptr);
    AdapterSettings other;
    // A second adapter that keeps the default name "ETH-232". It makes that name taken, which the
    // last refusal below needs.
    other.mac = 0x00204A0A0B0Cull;
    ASSERT_NE (announce (other), nullptr);
    adapter->VgetDeviceProxy()->VstoreDeviceName ("Projector");
    VTestEnvironment::VrunMessageLoop (20);

    auto* general = open (*adapter, VIP232DeviceSetupDialog::generalTab)->VgetGeneralScreen();
    ASSERT_EQ (general->VgetNameField().getText(), "Projector");

    // Refusals: a warning each, no question, the name back.
    struct Refusal
    {
        const char* typed;
        int message;
    };
    // In turn: the name is unchanged, it is only blanks, and it belongs to the other adapter. Each
    // case has its own message.
    for (const auto& r : { Refusal { "Projector", 101 }, Refusal { "   ", 51 }, Refusal { "ETH-232", 52 } })
    {
        prompts.service.prompts.clear();
        general->VgetModifyButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        ASSERT_TRUE (general->VisEditing());
        general->VgetNameField().setText (r.typed);
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (general->VapplyDeviceName()) << r.typed;
        EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (r.message) })) << r.typed;
        EXPECT_EQ (general->VgetNameField().getText(), "Projector") << r.typed;
        EXPECT_FALSE (general->VisEditing()) << r.typed;
    }

    // No: the old name stays.
    prompts.service.prompts.clear();
    general->VgetModifyButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    general->VgetNameField().setText ("Lectern");
    prompts.service.VqueueAlertAnswer (1);
    EXPECT_FALSE (general->VapplyDeviceName());
    // The question is put together from two texts with the quoted new name between them.
    EXPECT_EQ (promptTexts(), juce::StringArray ({ VUtility::VgetMessageText (103) + "\"Lectern\""
                                                   + VUtility::VgetMessageText (36) }));
    EXPECT_EQ (general->VgetNameField().getText(), "Projector");
    EXPECT_EQ (adapter->VgetDeviceProxy()->VgetDeviceName(), "Projector");

    // Yes: the new name stays, through the next announcement and in the device list.
    general->VgetModifyButton().triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
    general->VgetNameField().setText ("Lectern");
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (general->VapplyDeviceName());
    EXPECT_EQ (general->VgetNameField().getText(), "Lectern");
    // Polled, because the list may be written some time after the apply; each pass flushes and
    // reads the file again.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return deviceList().contains ("NAME=\"Lectern\""); }, 2000));

    AdapterSettings changed;
    // An announcement carries no name, so the name has to survive from what is stored. The changed
    // rate serves as a marker: once it shows in the device and in the list, the announcement has
    // been handled and the name checks mean something.
    changed.baud = 9600;
    announceAgain (changed, [&] { return adapter->VgetBaudRate() == 9600u; });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return deviceList().contains ("BAUDRATE=\"9600\""); }, 2000));
    EXPECT_EQ (adapter->VgetDeviceProxy()->VgetDeviceName(), "Lectern");
    EXPECT_EQ (adapter->VgetDeviceName(), "Lectern");
    EXPECT_EQ (general->VgetNameField().getText(), "Lectern");
    EXPECT_TRUE (deviceList().contains ("NAME=\"Lectern\""));
    EXPECT_FALSE (deviceList().contains ("NAME=\"Projector\""));
}

TEST_F (IP232SetupDialog, ADeviceOfAnotherKindShowsNothingAndTheDialogPaintsMidGrey)
{
    auto* proxy = new VMarwenDSPDeviceProxy (firstLineIdentity (0x0011223344ull, "Hall").release());
    proxy->VobjectInitialize();
    {
        // Lives in an inner block so that it is destroyed before the proxy it was built on is
        // released.
        VMarwenDSPPhysicalDevice notAnAdapter (proxy);
        auto* dialog = VIP232DeviceSetupDialog::VgetInstance();
        for (int tab = 0; tab < VIP232DeviceSetupDialog::numTabs; ++tab)
        {
            // Each tab is brought to the front and given the device in turn, because a screen
            // behind another tab holds no device.
            dialog->setCurrentTabIndex (tab);
            dialog->VsetPhysicalDevice (&notAnAdapter);
        }
        EXPECT_FALSE (dialog->VgetGeneralScreen()->VisSectionShown());
        EXPECT_FALSE (dialog->VgetGeneralScreen()->VgetModifyButton().isVisible());
        EXPECT_FALSE (dialog->VgetNetworkScreen()->VisSectionShown());
        EXPECT_FALSE (dialog->VgetNetworkScreen()->VgetChangeButton().isVisible());
        EXPECT_FALSE (dialog->VgetSerialScreen()->VisSectionShown());
        EXPECT_FALSE (dialog->VgetSerialScreen()->VgetModifyButton().isVisible());
        // Without an adapter there is nothing to edit, so the call must leave the screen as it is.
        dialog->VgetSerialScreen()->VstartEditing();
        EXPECT_FALSE (dialog->VgetSerialScreen()->VisEditing());

        // Starts out fully transparent and has the dialog's own size, so an opaque grey pixel can
        // only come from the painting.
        juce::Image image (juce::Image::ARGB, 600, 500, true);
        juce::Graphics g (image);
        dialog->paintEntireComponent (g, false);
        EXPECT_EQ (image.getPixelAt (595, 12), juce::Colour (0xff808080)) << "beside the tabs";
        // The shared dialog outlives this block, so it must let go of the device before the device
        // is destroyed.
        dialog->VsetPhysicalDevice (nullptr);
    }
    VBaseProxy::VreleaseProxy (proxy);
}
