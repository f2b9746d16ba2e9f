// The whole application on a link with no gateway, as on an installer's isolated audio
// network: the PC's only link is a veth pair with no default route, and the simulated
// units sit in a namespace of their own at its far end (10.99.8.2). The services run
// with the application's own ports and the interface list the start fills; nothing is
// pointed at loopback. Every family's broadcasts must reach the units, with the PC's
// address given before the start or only afterwards.
//
// Runs only inside scripts/test-netns.sh (PELORA_NETNS_PEER set), which scripts/test.sh
// runs under a virtual display; skipped elsewhere (failed under CI).
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/VBorelineTestFrames.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/physical/VPhysicalDevice.h"
#include "net/VSocketUtil.h"
#include "net/VUDPClient.h"
#include "net/VUDPIP232Server.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "texts/VTextTables.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

extern char** environ;

using namespace VConsoleTesting;

namespace
{
constexpr const char* ngPCAddress = "10.99.8.1";
constexpr const char* ngUnitAddress = "10.99.8.2";
constexpr uint64_t ngSecondLineUnitID = 0x0050C2A10008ull;
constexpr uint64_t ngAdapterID = 0x00204A010203ull;
constexpr uint64_t ngFirstLineUnitID = 0x00AD000000A1ull;
constexpr uint64_t ngPCID = 0x001122334455ull;   // the rig's adapter

std::string ngEnv (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

/** Runs a program (ip) to its end; its exit status, -1 when it could not run. */
int ngRun (std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

int ngIp (const std::string& command)
{
    std::vector<std::string> args { "ip" };
    juce::StringArray words;
    words.addTokens (juce::String (command), " ", "");
    for (const auto& w : words)
        args.push_back (w.toStdString());
    return ngRun (args);
}

/** While it lives, this thread is in the far namespace: sockets made meanwhile belong
    to the units' side of the link for good. */
class NgInFarNamespace
{
public:
    NgInFarNamespace()
    {
        home = ::open ("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int far = ::open (ngEnv ("PELORA_NETNS_PEER").c_str(), O_RDONLY | O_CLOEXEC);
        entered = home >= 0 && far >= 0 && ::setns (far, CLONE_NEWNET) == 0;
        if (far >= 0)
            ::close (far);
    }
    ~NgInFarNamespace()
    {
        if (entered)
            ::setns (home, CLONE_NEWNET);
        if (home >= 0)
            ::close (home);
    }
    bool entered = false;

private:
    int home = -1;
};

/** A unit's UDP port at the far end of the link: bound to every address (so that it
    hears broadcasts), sending to the PC's address. */
class NgLinkUnit
{
public:
    explicit NgLinkUnit (int port)
    {
        NgInFarNamespace far;
        if (! far.entered)
            return;
        fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons ((uint16_t) port);
        local.sin_addr.s_addr = htonl (INADDR_ANY);
        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&local), sizeof (local)) != 0)
        {
            ::close (fd);
            fd = -1;
        }
    }
    ~NgLinkUnit()
    {
        if (fd >= 0)
            ::close (fd);
    }
    bool isOpen() const { return fd >= 0; }

    bool send (int port, const void* data, size_t size) const
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET, ngPCAddress, &to.sin_addr);
        return ::sendto (fd, data, size, 0, reinterpret_cast<sockaddr*> (&to), sizeof (to)) == (ssize_t) size;
    }
    bool send (int port, const std::string& bytes) const { return send (port, bytes.data(), bytes.size()); }
    bool send (int port, const VBorelineTestFrames::Bytes& bytes) const { return send (port, bytes.data(), bytes.size()); }

    /** Takes what has arrived into `received` (each datagram once, with its sender). */
    void poll()
    {
        char buffer[4096];
        for (;;)
        {
            sockaddr_in from {};
            socklen_t length = sizeof (from);
            const auto got = ::recvfrom (fd, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&from), &length);
            if (got < 0)
                return;
            received.push_back ({ std::string (buffer, (size_t) got), ntohl (from.sin_addr.s_addr) });
        }
    }

    struct Datagram
    {
        std::string bytes;
        uint32_t sender;
    };
    std::vector<Datagram> received;

private:
    int fd = -1;
};

/** A unit's TCP request port at the far end of the link: it takes every connection and
    keeps what the PC sends, answering nothing. */
class NgLinkListener
{
public:
    explicit NgLinkListener (int port)
    {
        NgInFarNamespace far;
        if (! far.entered)
            return;
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int reuse = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons ((uint16_t) port);
        local.sin_addr.s_addr = htonl (INADDR_ANY);
        if (fd >= 0 && (::bind (fd, reinterpret_cast<sockaddr*> (&local), sizeof (local)) != 0 || ::listen (fd, 4) != 0))
        {
            ::close (fd);
            fd = -1;
        }
    }
    ~NgLinkListener()
    {
        for (const int c : connections)
            ::close (c);
        if (fd >= 0)
            ::close (fd);
    }
    bool isOpen() const { return fd >= 0; }

    /** Takes new connections and the bytes that have arrived on each. */
    void poll()
    {
        if (fd < 0)
            return;
        for (int c; connections.size() < 4 && (c = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            connections.push_back (c);
        char buffer[4096];
        for (const int c : connections)
            for (ssize_t got; (got = ::recv (c, buffer, sizeof (buffer), 0)) > 0;)
                received.append (buffer, (size_t) got);
    }

    std::string received;   ///< every connection's bytes, in the order read

private:
    int fd = -1;
    std::vector<int> connections;
};

/** The CPU command of a second-line frame from the PC (0 for anything else). */
uint16_t ngPCCommand (const std::string& frame)
{
    if (frame.size() < 21 || (uint8_t) frame[0] != 0x04)
        return 0;
    uint64_t source = 0;
    for (int i = 0; i < 6; ++i)
        source = (source << 8) | (uint8_t) frame[5 + (size_t) i];
    if (source != ngPCID)
        return 0;
    return (uint16_t) (((uint8_t) frame[19] << 8) | (uint8_t) frame[20]);
}

std::string ngAnnouncement()
{
    // MAC, version, then the adapter's settings: 10.99.8.3 port 4001 and so on.
    return VSimulatedProtocolDevice::Vhex ("00 20 4A 01 02 03 12  0A 63 08 03 A1 0F 0A 63 08 03 88 13 0A 63 08 01 01 00 C2 01 03"
                                           " 34 12 02 FF FF FF 00");
}

VSimulatedMarwenDevice::Identity ngFirstLineUnit()
{
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-AD-00-00-00-A1";
    identity.model = "MWC-8";   // a wall controller, whose network can be set
    identity.name = "Link unit";
    identity.ip = ngUnitAddress;
    identity.subnet = "255.255.255.0";
    identity.gateway = "0.0.0.0";
    identity.controlPort = 19150;   // nothing listens there: known only from its heartbeats
    return identity;
}
} // namespace

class ConsoleNoGateway : public ConsoleRig
{
protected:
    void SetUp() override
    {
        const auto skip = ngEnv ("PELORA_NETNS_SKIP");
        if (! skip.empty())
            VSKIP_UNLESS_CI (skip);
        if (ngEnv ("PELORA_NETNS_PEER").empty())
            VSKIP_UNLESS_CI ("runs inside scripts/test-netns.sh, which builds the link with no gateway");
        interfaceName = ngEnv ("PELORA_NETNS_INTERFACE");
        ConsoleRig::SetUp();
        ngIp ("addr flush dev " + interfaceName);
        ngIp ("route del default");
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        console.reset();
        ngIp ("route del default");
        ngIp ("addr flush dev " + interfaceName);
        ConsoleRig::TearDown();
    }

    void addPCAddress() { ASSERT_EQ (ngIp (std::string ("addr add ") + ngPCAddress + "/24 dev " + interfaceName), 0); }

    /** Through step 2 with the services on the application's own ports. */
    Console& startOnTheLink()
    {
        makeNotFirstRun();
        VSystemSettings::get().displayStartup = false;
        console = std::make_unique<Console> (options().withFamily (&secondLineOnLink).withFamily (&firstLineOnLink)
                                                      .withFamily (&serialBridgeOnLink));
        VSystemSettings::get().skipDante = true;
        tick();
        tick();
        return *console;
    }

    /** Runs the message loop, taking in what the units heard, until the condition
        holds or the time is up. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            for (auto* unit : { &secondLineUnit, &adapter, &firstLineUnit })
                unit->poll();
            secondLineRequests.poll();
            if (condition())
                return true;
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    static bool heard (const NgLinkUnit& unit, const std::function<bool (const std::string&)>& match)
    {
        for (const auto& d : unit.received)
            if (match (d.bytes))
                return true;
        return false;
    }

    static bool heardCommand (const NgLinkUnit& unit, uint16_t command)
    {
        return heard (unit, [command] (const std::string& bytes) { return ngPCCommand (bytes) == command; });
    }

    VNVDeviceGUIComponent* tileOf (uint64_t id) const
    {
        auto* display = console != nullptr ? console->VgetNetworkViewDisplay() : nullptr;
        return display != nullptr ? display->VfindTile (id) : nullptr;
    }

    /** Every family, one road after the other, each waited for at the unit. */
    void everyFamilyReachesItsUnit();

    std::string interfaceName;
    // The application's own ports and interfaces: nothing points at loopback.
    VBorelineService secondLineService { VBorelineService::Options() };
    VMarwenService firstLineService { VMarwenService::Options() };
    VIP232Service serialService { VIP232Service::Options() };
    VBorelineFamily secondLineOnLink { &secondLineService };
    VMarwenFamily firstLineOnLink { &firstLineService };
    VIP232Family serialBridgeOnLink { &serialService };
    NgLinkUnit secondLineUnit { 10002 };
    NgLinkListener secondLineRequests { VBorelineService::Options().devicePort };
    NgLinkUnit adapter { 1500 };
    NgLinkUnit firstLineUnit { 19153 };
};

void ConsoleNoGateway::everyFamilyReachesItsUnit()
{
    ASSERT_TRUE (secondLineUnit.isOpen() && adapter.isOpen() && firstLineUnit.isOpen() && secondLineRequests.isOpen())
        << "the units' ports in the far namespace";
    const auto marwen = ngFirstLineUnit();

    // The second line: the PC's own heartbeat (the application keeps it off after the
    // start; switched on, it goes by the generic broadcast); a unit's heartbeat gets the
    // request for its information, whose answer makes its tile.
    secondLineService.VsetAnnounceEnabled (true);
    EXPECT_TRUE (pumpUntil ([&] { return heardCommand (secondLineUnit, 0x8000); })) << "the PC's heartbeat";
    // A unit answers only what it heard: no request, no record, no tile.
    const bool asked = pumpUntil ([&]
    {
        secondLineUnit.send (10002, VBorelineTestFrames::unitHeartbeatFrame (ngSecondLineUnitID));
        return heardCommand (secondLineUnit, 0x000E);
    });
    EXPECT_TRUE (asked) << "the device-information request";
    if (asked)
        ASSERT_TRUE (secondLineUnit.send (10002, VBorelineTestFrames::unitInfoFrame (ngSecondLineUnitID, "BDP-1208", "Link DSP",
                                                                                   { 10, 99, 8, 2 })));
    EXPECT_TRUE (pumpUntil ([&] { return tileOf (ngSecondLineUnitID) != nullptr; }, asked ? 30000 : 0))
        << "the second-line unit's tile";
    // The processor is then checked at its own address over TCP, through the family's
    // service: the online check's first request, the netlist's information.
    EXPECT_TRUE (pumpUntil ([&] { return ngPCCommand (secondLineRequests.received) == 0x0011; }, asked ? 30000 : 0))
        << "the online check's request over TCP";
    // A unit asking for the PC's information, and for a UDP test.
    VBorelineTestFrames::Header h;
    h.source = ngSecondLineUnitID;
    h.linkType = 2;
    EXPECT_TRUE (pumpUntil ([&]
    {
        secondLineUnit.send (10002, VBorelineTestFrames::standard (h, VBorelineTestFrames::Payload().cpu (0x000E)));
        return heardCommand (secondLineUnit, 0x800E);
    })) << "the PC's own device information";
    EXPECT_TRUE (pumpUntil ([&]
    {
        secondLineUnit.send (10002, VBorelineTestFrames::standard (h, VBorelineTestFrames::Payload().cpu (0x0037)));
        return heardCommand (secondLineUnit, 0x8037);
    })) << "the UDP test's answer";

    // The serial bridge: its discovery, then the adapter's announcement makes its tile.
    const bool discovered = pumpUntil ([&]
    {
        return heard (adapter, [] (const std::string& b) { return b == "0123456789012345678901234567890123456789"; });
    });
    EXPECT_TRUE (discovered) << "the serial bridge's discovery";
    if (discovered)
        ASSERT_TRUE (adapter.send (1500, ngAnnouncement()));
    EXPECT_TRUE (pumpUntil ([&] { return tileOf (ngAdapterID) != nullptr; }, discovered ? 30000 : 0))
        << "the serial adapter's tile";

    // The first line: a unit known only from its heartbeats takes new settings by the
    // broadcast that names it, and its UDP test is answered to the whole link.
    EXPECT_TRUE (pumpUntil ([&]
    {
        firstLineUnit.send (19153, VSimulatedMarwenDevice::VheartBeatFrame (marwen));
        return tileOf (ngFirstLineUnitID) != nullptr;
    })) << "the first-line unit's tile";
    if (auto* tile = tileOf (ngFirstLineUnitID); tile != nullptr && tile->VgetPhysicalDevice() != nullptr)
    {
        EXPECT_TRUE (tile->VgetPhysicalDevice()->VsetDeviceNetworkConfig (0x0A630814, 0xFFFFFF00, 0, false, 0));
        EXPECT_TRUE (pumpUntil ([&]
        {
            return heard (firstLineUnit, [&] (const std::string& b)
            {
                return VSimulatedMarwenDevice::VgetWord (b) == "SetEthernet" && b.find ("00-AD-00-00-00-A1") != std::string::npos
                       && b.find ("/Sys/Ip:10.99.8.20") != std::string::npos;
            });
        })) << "the first line's SetEthernet";
    }
    const auto udpTest = VSimulatedMarwenDevice::Vframe ("Run", VSimulatedMarwenDevice::Vtext ("/Int/SrcMac", marwen.mac) + ";"
                                                                    + VSimulatedMarwenDevice::Vtext ("/Int/DestMac", "00-11-22-33-44-55") + ";"
                                                                    + VSimulatedMarwenDevice::Vtext ("/Int/UdpTest", "1"));
    EXPECT_TRUE (pumpUntil ([&]
    {
        firstLineUnit.send (19153, udpTest);
        return heard (firstLineUnit, [] (const std::string& b) { return b.find ("/Int/UdpTestResp") != std::string::npos; });
    })) << "the first line's UDP test answer";
}

TEST_F (ConsoleNoGateway, EveryFamilyFindsItsUnitWithThePCsAddressSetBeforeTheStart)
{
    addPCAddress();
    auto& started = startOnTheLink();
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->VgetInterfaceText().endsWith ("  [10.99.8.1]")) << display->VgetInterfaceText();
    everyFamilyReachesItsUnit();
}

// A cable plugged in or a static address set once the application runs: the list is
// read again on the network tick, the header shows it, and every road uses it.
TEST_F (ConsoleNoGateway, EveryFamilyFindsItsUnitWithThePCsAddressSetAfterTheStart)
{
    auto& started = startOnTheLink();
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->VgetInterfaceText().endsWith ("No interface detected.")) << display->VgetInterfaceText();
    EXPECT_TRUE (VSystemSettings::get().VgetLocalInterfaceAddresses().isEmpty());

    addPCAddress();
    EXPECT_TRUE (pumpUntil ([&] { return display->VgetInterfaceText().endsWith ("  [10.99.8.1]"); }, 10000))
        << display->VgetInterfaceText();
    EXPECT_EQ (VSystemSettings::get().VgetLocalInterfaceAddresses(), juce::StringArray (ngPCAddress));
    everyFamilyReachesItsUnit();
}

// How many copies of one broadcast a unit on the link hears per call, with the default
// route through the link and without one: the same, and never more than with it.
TEST_F (ConsoleNoGateway, TheUnitHearsEachBroadcastAsOftenWithOrWithoutAGateway)
{
    addPCAddress();
    ASSERT_TRUE (secondLineUnit.isOpen() && adapter.isOpen());
    VSystemSettings::get().VfillLocalInterfaceAddresses();
    ASSERT_EQ (VSystemSettings::get().VgetLocalInterfaceAddresses(), juce::StringArray (ngPCAddress));

    VUDPClient client;
    client.VstartClient();
    bool bound = false;
    VUDPIP232Server server (bound, 0);
    ASSERT_TRUE (bound);
    VBorelineService::Options listOptions;
    VBorelineService withList (listOptions);
    auto emptyOptions = listOptions;
    emptyOptions.localInterfaces = [] { return juce::StringArray(); };
    VBorelineService withEmptyList (emptyOptions);
    for (auto* service : { &withList, &withEmptyList })
        ASSERT_TRUE (service->VstartClients());

    const char marker[] = "marker";
    struct Road
    {
        const char* name;
        NgLinkUnit* unit;
        int port;
        std::function<bool()> send;
        int copies;     // per call, as with the default route through the link
    };
    const std::string probe = "probe";
    const Road roads[] = {
        { "client's generic connection", &adapter, 1500,
          [&] { return client.VsendMessage (VSocketUtil::limitedBroadcastAddress, 1500, probe.data(), (unsigned) probe.size()); }, 1 },
        { "a UDP server's own socket", &adapter, 1500,
          [&] { return server.VsendMessage (VSocketUtil::limitedBroadcastAddress, 1500, probe.data(), (unsigned) probe.size()); }, 1 },
        { "second line to all interfaces, one listed", &secondLineUnit, 10002, [&] { return withList.VsendDeviceInfoRequest(); }, 2 },
        { "second line to all interfaces, none listed", &secondLineUnit, 10002, [&] { return withEmptyList.VsendDeviceInfoRequest(); }, 2 },
        { "second line's generic broadcast", &secondLineUnit, 10002, [&] { return withList.VsendDeviceUDPTestResponse (nullptr); }, 1 },
    };
    for (const bool gateway : { true, false })
    {
        if (gateway)
            ASSERT_EQ (ngIp (std::string ("route add default via ") + ngUnitAddress + " dev " + interfaceName), 0);
        else
            ASSERT_EQ (ngIp ("route del default"), 0);
        for (const auto& road : roads)
        {
            auto& unit = *road.unit;
            unit.poll();
            unit.received.clear();
            ASSERT_TRUE (road.send()) << road.name;
            // The marker goes out after the call, by the same link: what came before it
            // is all the call sent.
            juce::DatagramSocket markerSocket (false);
            ASSERT_TRUE (markerSocket.write (ngUnitAddress, road.port, marker, (int) sizeof (marker)) > 0);
            const auto isMarker = [&] (const NgLinkUnit::Datagram& d) { return d.bytes == std::string (marker, sizeof (marker)); };
            ASSERT_TRUE (pumpUntil ([&] { return std::any_of (unit.received.begin(), unit.received.end(), isMarker); }, 5000))
                << road.name;
            int copies = 0;
            for (const auto& d : unit.received)
            {
                if (isMarker (d))
                    break;
                ++copies;
                EXPECT_EQ (d.sender, VUtility::VgetIPAddressValue (juce::String (ngPCAddress))) << road.name;
            }
            EXPECT_EQ (copies, road.copies) << road.name << (gateway ? " with" : " without") << " a default route";
            std::cout << "[ copies   ] " << road.name << (gateway ? ", default route: " : ", no default route: ") << copies
                      << std::endl;
        }
    }
    for (auto* service : { &withList, &withEmptyList })
        service->VstopClients();
    client.VstopClient();
}
