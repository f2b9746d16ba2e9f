// The serial-over-IP service on loopback: the discovery rhythm, announcements from a
// simulated adapter (its bytes written here by hand), the configuration write and
// what the service does when its port is taken. The loop is moved pass by pass.
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "core/VRepeatedLogLine.h"
#include "core/VSystemSettings.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/ip232/VIP232Service.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/identity/VIP232DeviceID.h"
#include "net/VNetTestSupport.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace
{
const std::string ip232Discovery = "0123456789012345678901234567890123456789";

/** An adapter's announcement: MAC, version 1.2, then the settings of 192.168.1.50. */
std::string ip232Announcement (const char* mac = "00 11 22 33 44 55")
{
    return VSimulatedProtocolDevice::Vhex (std::string (mac) + " 12  C0 A8 01 14 A1 0F C0 A8 01 32 88 13 C0 A8 01 01 01 00 C2 01 03"
                                           " 34 12 02 FF FF FF 00");
}

class RecordingAdapterListener : public VIP232DeviceServiceListener
{
public:
    struct Heard
    {
        juce::int64 deviceID;
        juce::String address;
        juce::String version;
        bool online;
    };

    void VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online, uint32_t) override
    {
        const juce::ScopedLock sl (lock);
        heard.push_back ({ deviceID, identity.VgetIPAddressText(), identity.VgetVersion(), online });
    }

    std::vector<Heard> get() const
    {
        const juce::ScopedLock sl (lock);
        return heard;
    }

private:
    juce::CriticalSection lock;
    std::vector<Heard> heard;
};
} // namespace

class VIP232ServiceTest : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        if (service != nullptr)
        {
            service->VstopService();
            service->VstopClients();
        }
        service.reset();
        VIP232DeviceProxyManager::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    /** A service on a free server port (or the one given) that sends to the sink. */
    VIP232Service& start (int serverPort = 0, int clientLocalPort = 0)
    {
        VIP232Service::Options options;
        options.serverPort = serverPort;
        options.clientLocalPort = clientLocalPort;
        options.destinationPort = sink.VgetPort();
        options.destination = "127.0.0.1";
        options.clock = clock;
        service = std::make_unique<VIP232Service> (options);
        service->VaddDeviceServiceListener (&listener);
        service->VstartClients();
        service->VstartService();
        return *service;
    }

    VLoopbackUdpSink sink;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    RecordingAdapterListener listener;
    std::unique_ptr<VIP232Service> service;
};

//==============================================================================
TEST_F (VIP232ServiceTest, DiscoveryGoesOutAtOnceAndThenEveryTenSeconds)
{
    auto& ip232 = start();
    std::vector<int> sentOnPass;
    for (int pass = 1; pass <= 41; ++pass)
    {
        ip232.VrunPass();
        for (auto datagram = sink.Vreceive (0); ! datagram.empty(); datagram = sink.Vreceive (0))
        {
            EXPECT_EQ (datagram, ip232Discovery);
            sentOnPass.push_back (pass);
        }
    }
    // 500 ms a pass: at 0, 10000 and 20000 ms.
    EXPECT_EQ (sentOnPass, (std::vector<int> { 1, 21, 41 }));
}

// A new link on the PC: the next pass sends the discovery, and the rhythm counts on
// from there.
TEST_F (VIP232ServiceTest, ANewInterfaceBringsTheNextDiscoveryToTheNextPass)
{
    auto& ip232 = start();
    std::vector<int> sentOnPass;
    for (int pass = 1; pass <= 26; ++pass)
    {
        if (pass == 6)
            ip232.VdiscoverAtNextPass();
        ip232.VrunPass();
        for (auto datagram = sink.Vreceive (0); ! datagram.empty(); datagram = sink.Vreceive (0))
            sentOnPass.push_back (pass);
    }
    EXPECT_EQ (sentOnPass, (std::vector<int> { 1, 6, 26 }));
}

TEST_F (VIP232ServiceTest, AnAnnouncementReportsTheAdapterToTheListenersAndItsProxyManager)
{
    auto& ip232 = start();
    auto* manager = VIP232DeviceProxyManager::VgetInstance();
    ip232.VaddDeviceServiceListener (manager);
    ASSERT_GT (ip232.VgetUDPServerPort(), 0);

    // The manager tells its own listeners on the message thread: keep it running.
    ASSERT_TRUE (sink.VsendTo (ip232.VgetUDPServerPort(), ip232Announcement()));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listener.get().size() == 1; }, 5000));
    const auto heard = listener.get()[0];
    EXPECT_EQ (heard.deviceID, (juce::int64) 0x001122334455);
    EXPECT_EQ (heard.address, "192.168.1.50");
    EXPECT_EQ (heard.version, "1.2");
    EXPECT_TRUE (heard.online);

    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return manager->VfindDeviceProxy (0x001122334455) != nullptr; }, 5000));
    ip232.VremoveDeviceServiceListener (manager);

    // Only exactly 35 bytes are an announcement: the computer's own 40-byte probe
    // loops back to this port, and a longer datagram is none either.
    const auto other = ip232Announcement ("00 11 22 33 44 66");
    juce::MemoryBlock shortOne (other.data(), 34), longOne (other.data(), 35), probe (ip232Discovery.data(), 40),
        exact (other.data(), 35);
    longOne.append ("extra", 5);
    uint8_t result = 0;
    ip232.VudpMessageHandler (shortOne, 34, result, 0);
    ip232.VudpMessageHandler (longOne, (int) longOne.getSize(), result, 0);
    ip232.VudpMessageHandler (probe, 40, result, 0);
    ip232.VudpMessageHandler (exact, 35, result, 0);
    ASSERT_EQ (listener.get().size(), 2u);
    EXPECT_EQ (listener.get()[1].deviceID, (juce::int64) 0x001122334466);
}

// Anyone can announce adapters. A flood of 3,000 announcements from one host, each
// a new MAC, leaves at most the per-sender bound of adapters, "Devices.xml" is written
// a few times rather than once per adapter, and a real adapter announced after it,
// from another address, is still found and remembered.
TEST_F (VIP232ServiceTest, AFloodOfAnnouncementsLeavesTheCapAndARealAdapterIsStillFound)
{
    VLogCapture log;
    auto& ip232 = start();
    auto* proxies = VIP232DeviceProxyManager::VgetInstance();
    ip232.VaddDeviceServiceListener (proxies);
    auto* devices = VPhysicalDeviceManager::VgetInstance();
    auto writeClock = std::make_shared<VManualClock>();
    devices->VsetClock (writeClock);
    devices->VregisterWithProxyManagers();
    // The manager's time stands still while the flood goes in, however long a loaded
    // machine takes over it, so that its refusals make exactly one line until moved.
    std::atomic<int64_t> managerNow { juce::Time::currentTimeMillis() };
    proxies->VsetClock ([&managerNow] { return managerNow.load(); });
    struct ClockBack
    {
        VIP232DeviceProxyManager* manager;
        ~ClockBack() { manager->VsetClock ({}); }
    } clockBack { proxies };
    const int port = ip232.VgetUDPServerPort();
    ASSERT_GT (port, 0);

    VLoopbackUdpSink flooder ("127.0.0.9"), adapter ("127.0.0.10");
    for (int i = 0; i < 3000; ++i)
    {
        char mac[24];
        std::snprintf (mac, sizeof (mac), "02 00 00 %02X %02X %02X", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        ASSERT_TRUE (flooder.VsendTo (port, ip232Announcement (mac)));
    }
    // A real adapter answers every discovery: it announces itself until it is found
    // (a datagram of it may be lost while the flood fills the socket).
    const uint64_t realAdapter = 0x001122334455;
    bool found = false;
    for (int attempt = 0; attempt < 100 && ! found; ++attempt)
    {
        ASSERT_TRUE (adapter.VsendTo (port, ip232Announcement ("00 11 22 33 44 55")));
        found = VTestEnvironment::VrunMessageLoopFor ([&] { return proxies->VfindDeviceProxy (realAdapter) != nullptr; }, 100);
    }
    ASSERT_TRUE (found);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return devices->VgetPhysicalDevice (realAdapter) != nullptr; }, 5000));

    EXPECT_LE (proxies->VgetProxyCount(), VIP232DeviceProxyManager::maximumAdaptersPerSender + 1);
    EXPECT_EQ (proxies->VgetAdmission().VgetHeardOnlyCountFrom (0x7F000009), VIP232DeviceProxyManager::maximumAdaptersPerSender);
    EXPECT_EQ (log.count ("8 devices known only from their announcements are held from 127.0.0.9; further ones from that"
                          " sender get no proxy until one of them goes quiet"), 1);
    EXPECT_LE (devices->VgetDeviceListWriteCount(), 1) << "no second write within the second";

    // Refused again 10 s later: one line more, with the count of refusals since.
    const juce::String perSender = "8 devices known only from their announcements are held from 127.0.0.9; further ones"
                                   " from that sender get no proxy until one of them goes quiet";
    managerNow += VRepeatedLogLine::repeatGapMs;
    bool logged = false;
    for (int attempt = 0; attempt < 100 && ! logged; ++attempt)
    {
        ASSERT_TRUE (flooder.VsendTo (port, ip232Announcement ("02 00 00 FF FF FF")));
        logged = VTestEnvironment::VrunMessageLoopFor ([&] { return log.count (perSender + " (repeated ") == 1; }, 100);
    }
    EXPECT_TRUE (logged);
    EXPECT_EQ (log.count (perSender), 2);

    // A second later the last change is in the file, written at most once more.
    writeClock->Vadvance (VPhysicalDeviceManager::deviceListWriteGapMs);
    const auto realEntry = "ID=\"" + juce::String ((juce::int64) realAdapter) + "\"";
    const auto file = devices->VgetDeviceListFile();
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return file.loadFileAsString().contains (realEntry); }, 5000))
        << file.loadFileAsString();
    VTestEnvironment::VrunMessageLoop (600);
    EXPECT_LE (devices->VgetDeviceListWriteCount(), 2);
    EXPECT_LE (file.getSize(), 20000);

    ip232.VremoveDeviceServiceListener (proxies);
    devices->VunregisterFromProxyManagers();
    VPhysicalDeviceManager::VdeleteInstance();
}

// 64 senders hold every place with four adapters each. An adapter announced from a
// new address gets nothing while all are heard; once one adapter has missed three
// discovery rounds and a margin, the newcomer takes its place (while the service lived,
// a place once given was never given again).
TEST_F (VIP232ServiceTest, AQuietAdaptersPlaceGoesToANewcomerFromANewAddress)
{
    auto& ip232 = start();
    auto* manager = VIP232DeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&now] { return now; });
    ip232.VaddDeviceServiceListener (manager);

    const auto announce = [&] (uint32_t sender, uint32_t number)
    {
        char mac[24];
        std::snprintf (mac, sizeof (mac), "02 00 00 %02X %02X %02X", (number >> 16) & 0xFF, (number >> 8) & 0xFF,
                       number & 0xFF);
        const auto bytes = ip232Announcement (mac);
        juce::MemoryBlock block (bytes.data(), bytes.size());
        uint8_t result = 0;
        ip232.VudpMessageHandler (block, (int) block.getSize(), result, sender);
    };
    const auto idOf = [] (uint32_t number) { return (uint64_t) 0x020000000000ull | number; };
    constexpr uint32_t firstSender = 0x0A010000, newSender = 0x0A020001, newcomer = 0xABCDEF;

    for (uint32_t s = 0; s < 64; ++s)
        for (uint32_t k = 0; k < 4; ++k)
            announce (firstSender + s, s * 4 + k);
    EXPECT_EQ (manager->VgetProxyCount(), 256);
    announce (newSender, newcomer);
    EXPECT_EQ (manager->VfindDeviceProxy (idOf (newcomer)), nullptr);

    now += VIP232DeviceProxyManager::quietMs - 1;
    for (uint32_t n = 1; n < 256; ++n)
        announce (firstSender + n / 4, n);
    announce (newSender, newcomer);
    EXPECT_EQ (manager->VfindDeviceProxy (idOf (newcomer)), nullptr) << "adapter 0 is not quiet yet";

    now += 1;
    announce (newSender, newcomer);
    EXPECT_NE (manager->VfindDeviceProxy (idOf (newcomer)), nullptr);
    EXPECT_EQ (manager->VfindDeviceProxy (idOf (0)), nullptr);
    EXPECT_EQ (manager->VgetProxyCount(), 256);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (newSender), 1);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (firstSender), 3);
    ip232.VremoveDeviceServiceListener (manager);
}

TEST_F (VIP232ServiceTest, AUnicastAnswerReachesTheServerWhenClientAndServerShareThePort)
{
    // Server and client on one free port; a port taken before the server bound it is
    // given up for another.
    const int port = VLoopbackPorts::VopenOnFreePort ([&] (int candidate) {
        return start (candidate, candidate).VgetUDPServerPort() == candidate;
    });
    ASSERT_GT (port, 0);
    auto& ip232 = *service;

    ip232.VrunPass();
    std::string datagram;
    int sourcePort = 0;
    ASSERT_TRUE (sink.VreceiveFrom (datagram, sourcePort, 2000));
    EXPECT_EQ (datagram, ip232Discovery);
    EXPECT_EQ (sourcePort, port) << "sent from the adapters' port";

    // The adapter answers the sender directly.
    ASSERT_TRUE (sink.VsendTo (sourcePort, ip232Announcement()));
    EXPECT_TRUE (VwaitUntil ([&] { return listener.get().size() == 1; }));
}

TEST_F (VIP232ServiceTest, AConfigurationCarriesTheAddressAndTheCodeThenAsksForAnnouncements)
{
    ASSERT_TRUE (VSystemSettings::get().VsetIP232AccessCode ("Q7w#2z"));
    auto& ip232 = start();
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    const uint8_t mac[6] = { 0x00, 0x20, 0x4A, 0x01, 0x02, 0x03 }, address[4] = { 192, 168, 1, 50 };
    adapter->VsetMAC (mac);
    adapter->VsetIPAddress (address);

    ASSERT_TRUE (ip232.VsendIP232Config (adapter.get()));
    const auto configuration = sink.Vreceive (2000);
    ASSERT_EQ (configuration.size(), 40u);
    EXPECT_EQ (configuration.substr (0, 6), VSimulatedProtocolDevice::Vhex ("00 20 4A 01 02 03"));
    EXPECT_EQ (configuration.substr (6, 6), "Q7w#2z");
    EXPECT_EQ (configuration.substr (18, 4), VSimulatedProtocolDevice::Vhex ("C0 A8 01 32"));
    EXPECT_EQ (sink.Vreceive (2000), ip232Discovery);
    EXPECT_EQ (clock->VgetSleptMs(), 100) << "the discovery 100 ms after the configuration";
}

TEST_F (VIP232ServiceTest, FailuresAreLoggedAndTCPIsNotSpoken)
{
    VLogCapture log;
    auto& ip232 = start();
    EXPECT_FALSE (ip232.VsendIP232Config (nullptr));
    EXPECT_EQ (log.count ("VIP232Service->VsendIP232Config: Error sending UDP message to remote"), 1);

    juce::MemoryBlock message ("hello", 5), reply;
    int replyLength = 0;
    bool flag = false;
    ip232.VtcpMessageHandler (1, message, 5, reply, replyLength, flag);
    EXPECT_EQ (log.count ("VIP232Service->VtcpMessageHandler: Do not expect TCP message received"), 1);
    EXPECT_EQ (replyLength, 0);
    EXPECT_TRUE (listener.get().empty());

    // A listener that fails is logged; the next announcement is handled.
    struct Thrower : VIP232DeviceServiceListener
    {
        void VDeviceInfoReceived (juce::int64, VIP232DeviceID&, bool, uint32_t) override
        {
            if (calls++ == 0)
                throw std::runtime_error ("listener failed");
        }
        int calls = 0;
    } thrower;
    ip232.VaddDeviceServiceListener (&thrower);
    juce::MemoryBlock announcement (ip232Announcement().data(), 35);
    uint8_t result = 0;
    ip232.VudpMessageHandler (announcement, 35, result, 0);
    ip232.VudpMessageHandler (announcement, 35, result, 0);
    ip232.VremoveDeviceServiceListener (&thrower);
    EXPECT_EQ (thrower.calls, 2);
    EXPECT_EQ (listener.get().size(), 1u);
    EXPECT_EQ (log.count ("VIP232Service->VudpMessageHandler: Exception detected! Skipping..."), 1);

    ip232.VstopClients();
    EXPECT_FALSE (ip232.vsendDiscoveryMessage());
    EXPECT_EQ (log.count ("VIP232Service->vsendDiscoveryMessage: UDP Client not available. Send Aborted!"), 1);
}

TEST_F (VIP232ServiceTest, ATakenPortLeavesNoServerButDiscoveryStillGoesOut)
{
    VLoopbackUdpSink holder;
    auto& ip232 = start (holder.VgetPort(), holder.VgetPort());
    EXPECT_EQ (ip232.VgetUDPServerPort(), 0);
    ip232.VrunPass();
    EXPECT_EQ (sink.Vreceive (2000), ip232Discovery);
}

TEST_F (VIP232ServiceTest, TheProxiesSendTheirConfigurationThroughTheServiceOnlyWhileItRuns)
{
    auto& ip232 = start();
    auto* manager = VIP232DeviceProxyManager::VgetInstance();
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    adapter->VsetID (0x00204A010203ull);
    manager->VDeviceInfoReceived ((juce::int64) adapter->VgetID(), *adapter, true);
    auto* proxy = manager->VfindDeviceProxy (adapter->VgetID());
    ASSERT_NE (proxy, nullptr);

    ASSERT_TRUE (proxy->VprocessRemoteCommand (1, 22, juce::var (adapter.get())));
    EXPECT_EQ (sink.Vreceive (2000).size(), 40u);
    EXPECT_EQ (sink.Vreceive (2000), ip232Discovery);

    ip232.VstopService();
    EXPECT_FALSE (proxy->VprocessRemoteCommand (1, 22, juce::var (adapter.get())));
    EXPECT_EQ (sink.Vreceive (0), "");
}
