// A setup command's own outcome reaches the tab that started it. Every family's
// setup commands go through the tabs' own code to simulated units on loopback that
// answer, that take a network change and then answer only at their new address,
// whose port was closed after they were found, or that accept and never answer.
// The tab is busy while its command runs; the bound of the wait runs on a clock of
// the test's own.
#include "devices/VMarwenServiceRig.h"
#include "devices/VBorelineServiceRig.h"
#include "devices/VProxyTestSupport.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedBorelineTCPDevice.h"
#include "ui/setup/VIP232AdapterAnnouncement.h"

#include "core/VLog.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/ip232/VIP232Service.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupGeneralScreen.h"
#include "ui/setup/VDeviceSetupNetworkScreen.h"
#include "ui/setup/VIP232DeviceSetupScreens.h"

// A named room: the suite's files are compiled together.
namespace SetupCommandResultTesting
{
enum class Family { firstLine, touchController, secondLine, adapter };
enum class Command { network, name, password, reset, timeZone, configuration };
enum class Unit { answers, movesAway, closed, silent };

const char* nameOf (Family f)
{
    switch (f)
    {
        case Family::firstLine:       return "first line";
        case Family::touchController: return "touch-screen controller";
        case Family::secondLine:      return "second line";
        case Family::adapter:         break;
    }
    return "serial adapter";
}

const char* nameOf (Command c)
{
    switch (c)
    {
        case Command::network:       return "network";
        case Command::name:          return "name";
        case Command::password:      return "password";
        case Command::reset:         return "reset";
        case Command::timeZone:      return "time zone";
        case Command::configuration: break;
    }
    return "configuration";
}

const char* nameOf (Unit u)
{
    switch (u)
    {
        case Unit::answers:   return "answers";
        case Unit::movesAway: return "answers, then only at its new address";
        case Unit::closed:    return "port closed";
        case Unit::silent:    break;
    }
    return "accepts, never answers";
}

bool changesNetwork (Command c) { return c == Command::network || c == Command::configuration; }

/** The message the tab ends with (0: none, a restart the unit took). */
int expectedMessage (Family family, Command command, Unit unit)
{
    const bool answered = unit == Unit::answers || unit == Unit::movesAway;
    const bool broadcastFallback = family == Family::firstLine || family == Family::touchController;
    switch (command)
    {
        case Command::network:
            if (answered)
                return 54;
            if (unit == Unit::silent)
                return 498;
            // Its TCP request refused, the first line's change goes by broadcast.
            return broadcastFallback ? 496 : 55;
        case Command::name:          return answered ? 49 : unit == Unit::closed ? 50 : 498;
        case Command::password:      return answered ? 43 : unit == Unit::closed ? 44 : 498;
        case Command::timeZone:      return answered ? 486 : unit == Unit::closed ? 55 : 498;
        // Both lines send the restart by datagram when TCP does not reach the unit.
        case Command::reset:         return answered ? 0 : unit == Unit::closed ? 496 : 498;
        // An adapter never answers: only its announcement tells.
        case Command::configuration: return answered ? 54 : 496;
    }
    return -1;
}

std::shared_ptr<const VMarwenDeviceDefinition> resultTabDefinition()
{
    auto element = juce::parseXML ("<DEFINITION ID=\"701008\" NAME=\"X\" SET_PASS=\"TRUE\" REMOTE_RST=\"TRUE\" "
                                   "SET_NET=\"TRUE\" CHECK_CLOCK=\"TRUE\"/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    return definition;
}

/** A simulated unit of one family, the service that reaches it, its proxy and its
    physical device. */
struct SimulatedUnit
{
    virtual ~SimulatedUnit() = default;
    virtual VPhysicalDevice& device() = 0;
    /** The unit's port goes (after it was found). */
    virtual void close() = 0;
    /** The unit accepts the command's request and never answers it. */
    virtual void silence (Command) = 0;
    /** The unit answers a network change, and nothing more at its old address. */
    virtual void moveAwayAfterChange() = 0;
    /** The command's request reached the unit. */
    virtual bool asked (Command) const = 0;
    /** The unit holds what the command set (the bytes the tab sent). */
    virtual bool received (Command) const = 0;
    /** Called while the tab waits: what the unit does on its own (an adapter announces). */
    virtual void whileWaiting (Unit) {}
    /** Ends what a worker still waits for, before the services go. */
    virtual void release() = 0;
};

/** A first-line unit (a DSP processor or a touch-screen controller) on the first line's service. */
struct FirstLineUnit : SimulatedUnit
{
    explicit FirstLineUnit (bool touchController)
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig.target(), false);
        identity->VsetDeviceName ("Lab 1");
        identity->VsetDevicePassword ("OLD");
        identity->VsetLocalPassword ("OLD");
        const uint8_t dns[4] = { 127, 0, 0, 53 };
        identity->VsetDNSServer (dns);
        if (touchController)
            proxy = new VQuenbyDeviceProxy (identity.release());
        else
            proxy = new VMarwenDSPDeviceProxy (identity.release());
        proxy->VobjectInitialize();
        proxy->VsetService (rig.service.get());
        proxy->VsetDeviceDefinitionCache (resultTabDefinition());
        proxy->VsetProxyOnlineFlag (true);
        if (touchController)
            physical = std::make_unique<VQuenbyPhysicalDevice> (proxy);
        else
            physical = std::make_unique<VMarwenDSPPhysicalDevice> (proxy);
    }

    ~FirstLineUnit() override
    {
        physical.reset();
        VBaseProxy::VreleaseProxy (proxy);
    }

    VPhysicalDevice& device() override { return *physical; }
    void close() override { rig.device.VstopListening(); }
    static std::string wordOf (Command c)
    {
        return c == Command::network ? "Upload" : c == Command::reset ? "Reset" : "SetStr";
    }
    void silence (Command c) override
    {
        rig.device.VsetResponse (wordOf (c), { VSimulatedMarwenDevice::Action::silent, {}, 0, 0 });
    }
    void moveAwayAfterChange() override
    {
        // The unit took its settings: its old address no longer answers the refresh.
        rig.device.VsetResponse ("DevInfo", { VSimulatedMarwenDevice::Action::drop, {}, 0, 0 });
    }
    bool asked (Command c) const override { return rig.device.VcountReceived (wordOf (c)) > 0; }
    bool received (Command c) const override
    {
        switch (c)
        {
            case Command::network:  return rig.device.VgetBlock ("/Sys/NetworkConfig").substr (0, 4) == std::string ("\x7f\x00\x00\x09", 4);
            case Command::name:     return rig.device.VgetValue ("/Dev/Name") == "Lab 2";
            case Command::password: return rig.device.VgetValue ("/Dev/Password") == "NEWPW";
            case Command::reset:    return rig.device.VcountReceived ("Reset") == 1;
            default:                return false;
        }
    }
    void release() override
    {
        rig.device.VstopListening();
        rig.device.VresetAll();
    }

    VMarwenServiceTesting::Rig rig;
    VDeviceProxy* proxy = nullptr;
    std::unique_ptr<VPhysicalDevice> physical;
};

/** A second-line unit on TCP, answering every request plainly, on the second line's service. */
struct SecondLineUnit : SimulatedUnit
{
    static constexpr uint64_t unitID = 0x0050C2A1B2C4ull;

    static std::unique_ptr<VSimulatedBorelineTCPDevice> listening()
    {
        auto unit = std::make_unique<VSimulatedBorelineTCPDevice> ("127.0.0.1", 10 * 60 * 1000);
        // The zone is read back after it was set: DNS server, zone and switch, all empty.
        unit->VsetReadData (0x004F, VSimulatedBorelineTCPDevice::Bytes (1024, 0), 1024, true);
        unit->Vlisten();
        return unit;
    }

    SecondLineUnit()
    {
        auto identity = std::make_unique<VBorelineDeviceID>();
        uint8_t mac[6];
        VUtility::VsetMACAddressBytes (unitID, mac);
        identity->VsetMAC (mac);
        identity->VsetID (unitID);
        identity->VsetDeviceName ("Lab 1");
        identity->VsetModelName ("BDP-1208M");
        const uint8_t address[4] = { 127, 0, 0, 1 }, mask[4] = { 255, 0, 0, 0 }, gateway[4] = { 127, 0, 0, 254 };
        identity->VsetIPAddress (address);
        identity->VsetSubnetMask (mask);
        identity->VsetGateway (gateway);
        identity->VsetDevicePassword ("OLD");
        identity->VsetLocalPassword ("OLD");
        auto* line = new VBorelineDeviceProxy (identity.release());
        proxy = line;
        line->VobjectInitialize();
        line->VsetBorelineService (rig.service.get());
        line->VsetDeviceDefinitionCache (resultTabDefinition());
        line->VsetProxyOnlineFlag (true);
        physical = std::make_unique<VBorelinePhysicalDevice> (proxy);
    }

    ~SecondLineUnit() override
    {
        physical.reset();
        VBaseProxy::VreleaseProxy (proxy);
    }

    static std::vector<uint16_t> codesOf (Command c)
    {
        switch (c)
        {
            case Command::network:  return { 0x000C };
            case Command::name:     return { 0x000B };
            case Command::password: return { 0x0003 };
            case Command::timeZone: return { 0x004C, 0x004D };
            case Command::reset:    return { 0x0001 };
            default:                return {};
        }
    }
    bool holds (uint16_t code) const
    {
        const auto commands = tcp->VgetCommands();
        return std::find (commands.begin(), commands.end(), code) != commands.end();
    }

    VPhysicalDevice& device() override { return *physical; }
    void close() override { tcp.reset(); }
    void silence (Command) override { tcp->VsetSilent (true); }
    void moveAwayAfterChange() override
    {
        // Answers the change; at its old address it refuses whatever comes after.
        tcp->VqueueResults ({ 0, 3, 3, 3, 3, 3, 3, 3 });
    }
    bool asked (Command c) const override { return tcp != nullptr && holds (codesOf (c).front()); }
    bool received (Command c) const override
    {
        if (tcp == nullptr)
            return false;
        // In their order: the zone goes only after the DNS server was taken.
        const auto wanted = codesOf (c);
        const auto commands = tcp->VgetCommands();
        auto at = commands.begin();
        for (auto code : wanted)
        {
            at = std::find (at, commands.end(), code);
            if (at == commands.end())
                return false;
        }
        return true;
    }
    void release() override { tcp.reset(); }

    std::unique_ptr<VSimulatedBorelineTCPDevice> tcp = listening();
    VBorelineServiceRigs::BorelineServiceRig rig { 0, tcp->VgetPort() };
    VDeviceProxy* proxy = nullptr;
    std::unique_ptr<VPhysicalDevice> physical;
};

/** A serial-over-IP adapter played by a loopback socket, found by the adapter service. */
struct AdapterUnit : SimulatedUnit
{
    AdapterUnit()
    {
        manager = VPhysicalDeviceManager::VgetInstance();
        manager->VregisterWithProxyManagers();
        service = std::make_unique<VIP232Service> (VIP232AdapterTesting::loopbackServiceOptions (adapterSide.VgetPort(),
                                                                                                  std::make_shared<VManualClock>()));
        service->VaddDeviceServiceListener (VIP232DeviceProxyManager::VgetInstance());
        service->VstartClients();
        service->VstartService();
        announce ({});
        VTestEnvironment::VrunMessageLoopUntil ([this]
        {
            adapter = dynamic_cast<VIP232PhysicalDevice*> (manager->VgetPhysicalDevice (VIP232AdapterTesting::adapterID));
            return adapter != nullptr && adapter->VgetDeviceProxy()->VisProxyOnline();
        }, 20000);
    }

    ~AdapterUnit() override
    {
        service->VremoveDeviceServiceListener (VIP232DeviceProxyManager::VfindInstance());
        service->VstopService();
        service->VstopClients();
    }

    void announce (const VIP232AdapterTesting::AdapterSettings& settings)
    {
        adapterSide.VsendTo (service->VgetUDPServerPort(), VIP232AdapterTesting::adapterAnnouncement (settings));
    }

    VPhysicalDevice& device() override { return *adapter; }
    void close() override { quiet = true; }
    void silence (Command) override { quiet = true; }
    void moveAwayAfterChange() override {}
    bool asked (Command) const override { return write.size() == 40; }
    bool received (Command) const override { return write.size() == 40 && write.substr (18, 4) == std::string ("\x0a\x00\x00\x07", 4); }
    void whileWaiting (Unit) override
    {
        // The write comes, then the adapter (unless it went) announces what it took.
        write = adapterSide.Vreceive (20000);
        if (quiet)
            return;
        VIP232AdapterTesting::AdapterSettings taken;
        const uint8_t address[4] = { 10, 0, 0, 7 }, gateway[4] = { 10, 0, 0, 1 };
        std::copy (address, address + 4, taken.ip);
        std::copy (gateway, gateway + 4, taken.gateway);
        announce (taken);
    }
    void release() override {}

    VLoopbackUdpSink adapterSide;
    std::unique_ptr<VIP232Service> service;
    VPhysicalDeviceManager* manager = nullptr;
    VIP232PhysicalDevice* adapter = nullptr;
    std::string write;
    bool quiet = false;
};

/** A tab of the kind a command is given on, with its wait. */
struct Tab
{
    std::unique_ptr<juce::Component> component;
    VSetupCommandWait* wait = nullptr;
    VDeviceSetupGeneralScreen* general = nullptr;
    VDeviceSetupNetworkScreen* network = nullptr;
    VIP232DeviceSetupNetworkScreen* adapter = nullptr;
};

Tab tabFor (Command command, VPhysicalDevice& device)
{
    Tab tab;
    if (command == Command::configuration)
    {
        auto screen = std::make_unique<VIP232DeviceSetupNetworkScreen>();
        tab.adapter = screen.get();
        tab.wait = &screen->VgetCommandWait();
        tab.component = std::move (screen);
        tab.component->setSize (560, 400);
        tab.adapter->VsetPhysicalDevice (&device);
    }
    else if (command == Command::network || command == Command::timeZone)
    {
        auto screen = std::make_unique<VDeviceSetupNetworkScreen>();
        tab.network = screen.get();
        tab.wait = &screen->VgetCommandWait();
        tab.component = std::move (screen);
        tab.component->setSize (560, 10);
        tab.network->VsetPhysicalDevice (&device);
    }
    else
    {
        auto screen = std::make_unique<VDeviceSetupGeneralScreen>();
        tab.general = screen.get();
        tab.wait = &screen->VgetCommandWait();
        tab.component = std::move (screen);
        tab.component->setSize (560, 10);
        tab.general->VsetPhysicalDevice (&device);
    }
    return tab;
}

void setText (juce::Component& widget, const juce::String& text)
{
    dynamic_cast<juce::TextEditor&> (widget).setText (text);
}

void pressWidget (VDeviceSetupNetworkScreen& screen, VDeviceSetupNetworkScreen::Widget widget)
{
    screen.buttonClicked (&dynamic_cast<juce::Button&> (screen.VgetWidget (widget)));
}

class SetupCommandResult : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        VSystemSettings::get().VsetLogToFile (true);
    }

    std::unique_ptr<SimulatedUnit> makeUnit (Family family)
    {
        switch (family)
        {
            case Family::firstLine:       return std::make_unique<FirstLineUnit> (false);
            case Family::touchController: return std::make_unique<FirstLineUnit> (true);
            case Family::secondLine:      return std::make_unique<SecondLineUnit>();
            case Family::adapter:         break;
        }
        return std::make_unique<AdapterUnit>();
    }

    /** Gives the command through the tab's own buttons and fields, answering the
        questions on the way; the ending's message is answered too when one comes. */
    void give (Command command, Tab& tab, bool endsWithMessage)
    {
        using N = VDeviceSetupNetworkScreen;
        auto& answers = prompts.service;
        switch (command)
        {
            case Command::network:
                pressWidget (*tab.network, N::changeNetworkButton);
                setText (tab.network->VgetWidget (N::ipField), "127.0.0.9");
                setText (tab.network->VgetWidget (N::maskField), "255.0.0.0");
                setText (tab.network->VgetWidget (N::gatewayField), "127.0.0.254");
                setText (tab.network->VgetWidget (N::networkDNSField), "127.0.0.254");
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                pressWidget (*tab.network, N::networkApplyButton);
                break;
            case Command::timeZone:
                pressWidget (*tab.network, N::changeTimeButton);
                setText (tab.network->VgetWidget (N::timeDNSField), "127.0.0.53");
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                pressWidget (*tab.network, N::timeApplyButton);
                break;
            case Command::name:
                tab.general->buttonClicked (&tab.general->VgetModifyButton());
                tab.general->VgetNameField().setText ("Lab 2");
                answers.VqueueAlertAnswer (0); // Yes
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                tab.general->buttonClicked (&tab.general->VgetModifyButton());
                break;
            case Command::password:
                answers.VqueueTextAnswer (true, "old");
                answers.VqueueTextAnswer (true, "newpw");
                answers.VqueueTextAnswer (true, "NewPw");
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                tab.general->buttonClicked (&tab.general->VgetChangePasswordButton());
                break;
            case Command::reset:
                answers.VqueueAlertAnswer (0); // Ok to the question
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                tab.general->buttonClicked (&tab.general->VgetRebootButton());
                break;
            case Command::configuration:
                tab.adapter->VstartEditing();
                tab.adapter->VgetField (VIP232DeviceSetupNetworkScreen::ipField).setText ("10.0.0.7");
                tab.adapter->VgetField (VIP232DeviceSetupNetworkScreen::gatewayField).setText ("10.0.0.1");
                tab.adapter->VgetField (VIP232DeviceSetupNetworkScreen::maskField).setText ("255.255.255.0");
                if (endsWithMessage)
                    answers.VqueueAlertAnswer (0);
                tab.adapter->VapplyNetworkSettings();
                break;
        }
    }

    juce::StringArray alerts() { return prompts.service.VtakeAlertTexts(); }

    /** The password the computer keeps for the unit. */
    static juce::String keptPassword (VPhysicalDevice& device)
    {
        auto* proxy = device.VgetDeviceProxy();
        auto* line = proxy != nullptr ? proxy->VasLineProxy() : nullptr;
        return line != nullptr ? line->VgetLocalPassword() : juce::String();
    }

    static bool settled (VSetupCommandWait& wait, int timeoutMs = 60000)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([&] { return ! wait.VisBusy() || wait.VisWaitingToHear(); }, timeoutMs);
    }

    void run (Family family, Command command, Unit unit)
    {
        SCOPED_TRACE (juce::String (nameOf (family)) + ", " + nameOf (command) + ", unit " + nameOf (unit));
        auto simulated = makeUnit (family);
        ASSERT_NE (&simulated->device(), nullptr);
        if (unit == Unit::closed)
            simulated->close();
        else if (unit == Unit::silent)
            simulated->silence (command);
        else if (unit == Unit::movesAway)
            simulated->moveAwayAfterChange();

        auto tab = tabFor (command, simulated->device());
        tab.wait->VsetClock (clock);
        const int message = expectedMessage (family, command, unit);
        prompts.service.prompts.clear();
        give (command, tab, message != 0);

        // Busy while its command runs: the tab is covered and has said nothing yet.
        ASSERT_TRUE (tab.wait->VisBusy());
        EXPECT_TRUE (tab.wait->VgetCover().isVisible());
        EXPECT_EQ (tab.wait->VgetCover().getParentComponent(), tab.component.get());
        const auto asked = alerts();

        simulated->whileWaiting (unit);
        if (unit == Unit::silent && family != Family::adapter)
        {
            // The unit holds the request and says nothing: the bound ends the wait.
            ASSERT_TRUE (VwaitUntil ([&] { return simulated->asked (command); }));
            VTestEnvironment::VrunMessageLoop (20);
            EXPECT_TRUE (tab.wait->VisBusy());
            clock->Vadvance (VSetupCommandWait::boundMs);
        }
        const bool answers = unit == Unit::answers || unit == Unit::movesAway;
        ASSERT_TRUE (answers || settled (*tab.wait));
        if (! answers && tab.wait->VisWaitingToHear())
        {
            // Sent without an answer: the unit was not heard with it within the bound.
            clock->Vadvance (VSetupCommandWait::boundMs);
        }
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! tab.wait->VisBusy(); }, 60000));
        EXPECT_FALSE (tab.wait->VgetCover().isVisible());

        const auto told = alerts();
        if (message == 0)
            EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("|");
        else
            EXPECT_EQ (told, juce::StringArray (VUtility::VgetMessageText (message)));
        for (int success : { 49, 54, 486, 43 })
            if (unit == Unit::closed || unit == Unit::silent)
                EXPECT_FALSE (told.contains (VUtility::VgetMessageText (success)));
        if (unit == Unit::answers)
            EXPECT_TRUE (simulated->received (command)) << "the unit did not get what was sent";
        if (command == Command::password)
            EXPECT_EQ (keptPassword (simulated->device()), unit == Unit::answers ? "NEWPW" : "OLD");
        if (command == Command::name && unit != Unit::answers)
            EXPECT_EQ (tab.general->VgetNameField().getText(), "Lab 1") << "the field shows the device's name again";
        if (command == Command::timeZone && unit == Unit::silent)
            EXPECT_FALSE (dynamic_cast<SecondLineUnit&> (*simulated).holds (0x004D)) << "the zone went before the DNS server was taken";

        if (unit == Unit::silent && family != Family::adapter)
        {
            // The late outcome touches no dialog: only the log hears of it.
            prompts.service.prompts.clear();
            simulated->release();
            EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([]
            {
                return VUtility::VgetLogFile().loadFileAsString().contains ("after its setup tab had stopped waiting");
            }, 60000));
            EXPECT_TRUE (alerts().isEmpty());
            if (command == Command::password)
                EXPECT_EQ (keptPassword (simulated->device()), "OLD");
        }
        // Each run on fresh managers: the adapter's comes back as a newcomer.
        tab.component.reset();
        simulated->release();
        VProxyProcessorPool::VdeleteInstance();
        simulated.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VIP232DeviceProxyManager::VdeleteInstance();
        VUtility::VgetLogFile().deleteFile();
    }

    VScriptedPromptService::Guard prompts;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
};

//==============================================================================
TEST_F (SetupCommandResult, EachFamilysSetupCommandReportsWhatTheUnitDid)
{
    struct Row
    {
        Family family;
        Command command;
    };
    const Row rows[] = {
        { Family::firstLine, Command::network },       { Family::firstLine, Command::name },
        { Family::firstLine, Command::password },      { Family::firstLine, Command::reset },
        { Family::touchController, Command::network }, { Family::touchController, Command::name },
        { Family::secondLine, Command::network },      { Family::secondLine, Command::name },
        { Family::secondLine, Command::password },     { Family::secondLine, Command::timeZone },
        { Family::secondLine, Command::reset },        { Family::adapter, Command::configuration },
    };
    for (const auto& row : rows)
        for (auto unit : { Unit::answers, Unit::movesAway, Unit::closed, Unit::silent })
            if (unit != Unit::movesAway || changesNetwork (row.command))
                run (row.family, row.command, unit);
}

/** Plays the device manager's part for the one proxy of the test: the unit's
    information answer updates what the proxy holds. */
struct InformationTaker : VMarwenDeviceServiceListener
{
    explicit InformationTaker (VDeviceProxy& p) : proxy (p) {}
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement&) override { return {}; }
    void VDeviceInfoReceived (juce::int64, VMarwenDeviceID& identity, bool, bool) override { proxy.VupdateDeviceID (identity); }
    void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void VDeviceStatusReceived (juce::int64, int32_t) override {}
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
    void VDeviceUdpTestResponseReceived (juce::int64) override {}
    void VDeviceUpdateReceived (juce::int64) override {}
    VDeviceProxy& proxy;
};

// A first-line unit that refuses the TCP request of a network change takes it by
// broadcast: nothing answers it, so it counts only once the unit is heard with all it
// was sent, the DNS server (which no heartbeat carries) read from the unit's
// information answer.
TEST_F (SetupCommandResult, ABroadcastNetworkChangeCountsOnlyWhenHeardWithAllItSent)
{
    struct Row
    {
        const char* name;
        bool dhcp;          ///< the change turns DHCP on
        bool newDNS;        ///< the change gives a new DNS server
        bool dnsTaken;      ///< the unit's information answer shows the new DNS server
        int message;
    };
    const Row rows[] = {
        { "static, DNS only, the unit kept its old one", false, true, false, 496 },
        { "static, DNS only, the unit shows the new one", false, true, true, 54 },
        { "DHCP off to on, heard with the flag", true, false, false, 54 },
        { "DHCP on and a new DNS server the unit kept not", true, true, false, 496 },
        { "DHCP on and a new DNS server the unit shows", true, true, true, 54 },
    };
    const juce::String oldDNS = "127.0.0.53", newDNS = "127.0.0.99";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto unit = std::make_unique<FirstLineUnit> (false);
        InformationTaker taker (*unit->proxy);
        unit->rig.service->VaddDeviceServiceListener (&taker);
        auto identity = unit->rig.device.VgetIdentity();
        identity.ip = "127.0.0.2";
        identity.dns = (row.dnsTaken ? newDNS : oldDNS).toStdString();
        unit->rig.device.VsetIdentity (identity);
        unit->rig.device.VsetResponse ("Upload", { VSimulatedMarwenDevice::Action::reply,
                                                   VSimulatedMarwenDevice::Vframe ("Error", "/Int/Error:3"), 0, 0 });

        // A unit with static settings to start from.
        unit->proxy->VupdateNetworkSettings ("127.0.0.2", "127.0.0.254", "255.0.0.0", false);
        auto tab = tabFor (Command::network, unit->device());
        tab.wait->VsetClock (clock);
        using N = VDeviceSetupNetworkScreen;
        pressWidget (*tab.network, N::changeNetworkButton);
        setText (tab.network->VgetWidget (N::ipField), "127.0.0.2");
        setText (tab.network->VgetWidget (N::maskField), "255.0.0.0");
        setText (tab.network->VgetWidget (N::gatewayField), "127.0.0.254");
        if (row.dhcp)
        {
            auto& toggle = dynamic_cast<juce::Button&> (tab.network->VgetWidget (N::dhcpSwitch));
            toggle.setToggleState (true, juce::dontSendNotification);
            tab.network->buttonClicked (&toggle);
        }
        setText (tab.network->VgetWidget (N::networkDNSField), row.newDNS ? newDNS : oldDNS);
        prompts.service.prompts.clear();
        prompts.service.VqueueAlertAnswer (0);
        pressWidget (*tab.network, N::networkApplyButton);
        ASSERT_TRUE (settled (*tab.wait));
        ASSERT_TRUE (tab.wait->VisWaitingToHear()) << "the change did not go by broadcast";
        const int asked = unit->rig.device.VcountReceived ("DevInfo");

        // A heartbeat with what it carries: the address, mask and gateway it had, and the flag.
        const auto heartbeat = [&]
        {
            unit->proxy->VupdateNetworkSettings ("127.0.0.2", "127.0.0.254", "255.0.0.0", row.dhcp);
            unit->proxy->VsetDeviceOnlineStatus (true);
            tab.wait->Vcheck();
        };
        heartbeat();
        if (row.message == 496)
        {
            // Heard, the unit is asked what it holds, and asked again at a later
            // heartbeat while its answer does not show the new DNS server.
            ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&]
            {
                heartbeat();
                return unit->rig.device.VcountReceived ("DevInfo") > asked + 1;
            }, 60000));
            EXPECT_TRUE (tab.wait->VisWaitingToHear());
            clock->Vadvance (VSetupCommandWait::boundMs);
        }
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! tab.wait->VisBusy(); }, 60000));
        EXPECT_EQ (alerts(), juce::StringArray (VUtility::VgetMessageText (row.message)));

        tab.component.reset();
        unit->rig.service->VremoveDeviceServiceListener (&taker);
        unit->release();
        VProxyProcessorPool::VdeleteInstance();
        unit.reset();
        VPhysicalDeviceManager::VdeleteInstance();
        VUtility::VgetLogFile().deleteFile();
    }
}

/** A first-line unit on the rig's service found as the application finds one: the
    first line's manager hears its heartbeat on a clock of the test's own, asks it, is
    answered and confirms it at its address, and its device is made. */
struct FoundFirstLineUnit
{
    using Device = VSimulatedMarwenDevice;

    FoundFirstLineUnit()
    {
        auto identity = rig.device.VgetIdentity();
        identity.model = "MTC-10";
        identity.name = "Lab 1";
        identity.dns = "127.0.0.53";
        rig.device.VsetIdentity (identity);
        rig.device.VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
        me = rig.device.VgetIdentity();
        VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers();
        manager->VsetClock ([this] { return now.load(); });
        manager->VsetService (rig.service.get());
        rig.service->VremoveDeviceServiceListener (&rig.recorder);
        rig.service->VaddDeviceServiceListener (manager);
    }

    ~FoundFirstLineUnit()
    {
        rig.service->VremoveDeviceServiceListener (manager);
        manager->VleaveProxyService (rig.service.get());
        rig.device.VstopListening();
        rig.device.VresetAll();
    }

    static uint64_t id() { return (uint64_t) VMarwenServiceTesting::deviceID; }
    VDeviceProxy* proxy() const { return manager->VfindDeviceProxy (id()); }
    VPhysicalDevice* device() const { return VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (id()); }
    juce::String address() const
    {
        auto* p = proxy();
        return p != nullptr ? p->VgetDeviceIPText() : juce::String();
    }
    uint32_t anchor() const { return manager->VgetAdmission().VgetAnchor (id()); }

    /** A heartbeat of `who` a second later on the manager's clock, its requests ended
        with the message loop running. */
    bool beat (const Device::Identity& who)
    {
        now += 1000;
        rig.udp (Device::VheartBeatFrame (who));
        return VTestEnvironment::VrunMessageLoopUntil ([this]
        {
            const auto counts = rig.service->VgetDeviceInfoRequestCounts();
            return counts.inFlight == 0 && counts.waiting == 0;
        }, 60000);
    }
    /** Heartbeats of `who` until `done` (a few at most). */
    bool beatUntil (const Device::Identity& who, const std::function<bool()>& done)
    {
        for (int n = 0; n < 5 && ! done(); ++n)
            if (! beat (who))
                return false;
        return done();
    }

    /** Found: confirmed at its address, its device made. */
    bool find()
    {
        return beatUntil (me, [this] { return proxy() != nullptr && proxy()->VisConfirmed(); })
               && VTestEnvironment::VrunMessageLoopUntil ([this] { return device() != nullptr; }, 60000);
    }

    VMarwenServiceTesting::Rig rig;
    VMarwenDeviceProxyManager* const manager = VMarwenDeviceProxyManager::VgetInstance();
    std::atomic<int64_t> now { 1000000 };
    Device::Identity me;
};

// The address the user gives a unit becomes where the device belongs only once the
// unit took it: it acknowledged the change, or, the change sent by broadcast, it was
// heard at its new address with all it was sent. A change the unit refuses, sent by
// broadcast and never heard, leaves the device's anchor where the unit still answers,
// and its heartbeats from there are the device's, no conflict.
TEST_F (SetupCommandResult, AUsersNetworkChangeMovesTheDevicesAnchorOnlyOnceTheUnitTookIt)
{
    using Device = VSimulatedMarwenDevice;
    enum class Way { acknowledges, refusesUnheard, refusesThenHeardThere };
    struct Row
    {
        const char* name;
        Way way;
        int message;
        const char* anchor;
    };
    const Row rows[] = {
        { "the unit acknowledges it", Way::acknowledges, 54, "127.0.0.9" },
        { "the unit refuses it and is never heard with it", Way::refusesUnheard, 496, "127.0.0.2" },
        { "the unit refuses it, takes it by broadcast and is heard at 127.0.0.9", Way::refusesThenHeardThere, 54, "127.0.0.9" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto unit = std::make_unique<FoundFirstLineUnit>();
        ASSERT_TRUE (unit->find());
        ASSERT_EQ (unit->anchor(), VUtility::VgetIPAddressValue ("127.0.0.2"));
        if (row.way != Way::acknowledges)
            unit->rig.device.VsetResponse ("Upload", { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:3"), 0, 0 });

        // Static settings to start from (the simulated answer names no DHCP flag).
        unit->proxy()->VupdateNetworkSettings ("127.0.0.2", "127.0.0.254", "255.0.0.0", false);

        auto tab = tabFor (Command::network, *unit->device());
        tab.wait->VsetClock (clock);
        prompts.service.prompts.clear();
        give (Command::network, tab, true);

        ASSERT_TRUE (settled (*tab.wait));
        std::unique_ptr<Device> moved;
        if (row.way == Way::refusesUnheard)
        {
            ASSERT_TRUE (tab.wait->VisWaitingToHear()) << "the change did not go by broadcast";
            clock->Vadvance (VSetupCommandWait::boundMs);
        }
        else if (row.way == Way::refusesThenHeardThere)
        {
            ASSERT_TRUE (tab.wait->VisWaitingToHear()) << "the change did not go by broadcast";
            // The unit restarts at its new address with what it was sent; its old one is silent.
            unit->rig.device.VsetResponse ("DevInfo", { Device::Action::drop, {}, 0, 0 });
            unit->rig.device.VsetResponse ("KeepAlive", { Device::Action::silent, {}, 0, 0 });
            unit->rig.device.VresetAll();
            moved = std::make_unique<Device> ("127.0.0.9");
            auto there = unit->me;
            there.ip = "127.0.0.9";
            there.controlPort = there.updatePort = 0;
            moved->VsetIdentity (there);
            moved->VsetResponse ("KeepAlive", { Device::Action::builtin, {}, 0, 0 });
            ASSERT_TRUE (moved->Vlisten (unit->rig.device.VgetPort()) && moved->VlistenUpdates());
            there = moved->VgetIdentity();
            const auto answer = VMarwenServiceTesting::texts ({
                { "/Int/SrcMac", there.mac }, { "/Int/DestMac", VMarwenServiceTesting::pcMacText }, { "/Sys/Mac", there.mac },
                { "/Sys/Ip", "127.0.0.9" }, { "/Sys/Gateway", "127.0.0.254" }, { "/Sys/Subnet", "255.0.0.0" },
                { "/Sys/Dhcp", "0" }, { "/Sys/DNSIp", "127.0.0.254" }, { "/Sys/CtrlPort", std::to_string (there.controlPort) },
                { "/Sys/UpdatePort", std::to_string (there.updatePort) }, { "/Dev/Model", there.model },
                { "/Dev/Name", there.name }, { "/Sys/Version", there.version }, { "/Dev/SerialNumber", there.serial } });
            moved->VsetResponse ("DevInfo", { Device::Action::reply, Device::Vframe ("Ok", answer), 0, 0 });
            ASSERT_TRUE (unit->beatUntil (there, [&] { return unit->address() == "127.0.0.9"; }));
        }
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! tab.wait->VisBusy(); }, 60000));
        EXPECT_EQ (alerts(), juce::StringArray (VUtility::VgetMessageText (row.message)));
        EXPECT_EQ (unit->anchor(), VUtility::VgetIPAddressValue (row.anchor));
        EXPECT_EQ (unit->proxy()->VgetAnchorAddress(), VUtility::VgetIPAddressValue (row.anchor));

        if (row.way == Way::refusesUnheard)
        {
            // The unit beats on where it was: it is the device there.
            for (int n = 0; n < 3; ++n)
                ASSERT_TRUE (unit->beat (unit->me));
            EXPECT_EQ (unit->address(), "127.0.0.2");
            EXPECT_EQ (unit->proxy()->VgetConflictAddress(), 0u);
            EXPECT_TRUE (unit->proxy()->VisConfirmed());
        }

        tab.component.reset();
        if (moved != nullptr)
        {
            moved->VstopListening();
            moved->VresetAll();
        }
        unit->rig.device.VstopListening();
        unit->rig.device.VresetAll();
        VProxyProcessorPool::VdeleteInstance();
        moved.reset();
        unit.reset();
        // Each row starts from nothing remembered: the list this row wrote goes too.
        const auto list = VPhysicalDeviceManager::VgetInstance()->VgetDeviceListFile();
        VPhysicalDeviceManager::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
        list.deleteFile();
        VUtility::VgetLogFile().deleteFile();
    }
}

// A time change alone is the user acting on the device: the device list keeps it, as
// it keeps every other setup command.
TEST_F (SetupCommandResult, ATimeChangeAloneMarksTheDeviceAsActedOn)
{
    auto* manager = VPhysicalDeviceManager::VgetInstance();
    auto unit = std::make_unique<SecondLineUnit>();
    auto tab = tabFor (Command::timeZone, unit->device());
    ASSERT_FALSE (manager->VgetRememberedDevices().VisUserActed (SecondLineUnit::unitID));
    prompts.service.prompts.clear();
    give (Command::timeZone, tab, true);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! tab.wait->VisBusy(); }, 60000));
    EXPECT_EQ (alerts(), juce::StringArray (VUtility::VgetMessageText (486)));
    EXPECT_TRUE (unit->received (Command::timeZone));
    EXPECT_TRUE (manager->VgetRememberedDevices().VisUserActed (SecondLineUnit::unitID));

    tab.component.reset();
    unit->release();
    VProxyProcessorPool::VdeleteInstance();
    unit.reset();
    VPhysicalDeviceManager::VdeleteInstance();
}
} // namespace SetupCommandResultTesting
