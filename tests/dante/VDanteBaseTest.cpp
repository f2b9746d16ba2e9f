// The Dante layer's base object with its processing thread, against simulated local
// Dante services (ConMon server and manager on loopback ports), a simulated device's
// routing service on 127.0.0.2 and the in-memory DNS-SD stand-in. The processing
// thread's clock is moved by hand; every wait is bounded.
#include "dante/VDanteBase.h"
#include "peers/VLoopbackPeers.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_browse.h"
#include "dante/library/db/db_network.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "VDanteRecordingProcessorListener.h"
#include "app/VDanteDeviceBridge.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/ip232/VIP232DeviceProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/identity/VDanteDeviceID.h"
#include "net/VNetTestSupport.h"
#include "peers/VSimulatedConMonManager.h"
#include "peers/VSimulatedConMonServer.h"
#include "peers/VSimulatedDanteDevice.h"
#include "support/VChildProcess.h"
#include "support/VLogCapture.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dante/VDanteDeviceSetupNetworkScreen.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    using DbtBytes = std::vector<uint8_t>;

    // Low byte first: the bytes 00 04 at `at` give 0x0400. There is no bounds check, so the buffer
    // must hold at least `at` + 2 bytes.
    uint16_t dbtLe16 (const DbtBytes& b, size_t at) { return (uint16_t) (b[at] | (b[at + 1] << 8)); }
    // High byte first, the order the message bodies here use, while the ConMon header fields read
    // back through dbtLe16 are low byte first. The buffer must already be large enough: this
    // overwrites bytes and does not append.
    void dbtBe16 (DbtBytes& b, size_t at, uint16_t v) { b[at] = (uint8_t) (v >> 8); b[at + 1] = (uint8_t) v; }
    void dbtBe32 (DbtBytes& b, size_t at, uint32_t v) { dbtBe16 (b, at, (uint16_t) (v >> 16)); dbtBe16 (b, at + 2, (uint16_t) v); }
    // Built from an initializer list and not from a character pointer, so zero bytes stay in the
    // string: 4 becomes the two bytes 00 04, where a C string would end at once.
    std::string dbtBe16s (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }
    std::string dbtBe32s (uint32_t v) { return dbtBe16s ((uint16_t) (v >> 16)) + dbtBe16s ((uint16_t) v); }

    /** INTERFACE_STATUS with one record: flags 1 (link up), MAC 00:1D:C1:00:00:2A. */
    DbtBytes dbtInterfaceStatus()
    {
        // 12 bytes of header, then one record of 28 bytes starting at offset 12. Everything not
        // written below stays zero.
        DbtBytes body (12 + 28, 0);
        dbtBe16 (body, 0, 0x072A);
        dbtBe16 (body, 2, 0x11);
        dbtBe16 (body, 8, 1);
        dbtBe32 (body, 12, 1000);
        dbtBe16 (body, 16, 1);
        // bringUp sends this record, and the announcement test later looks the device up by the
        // same six bytes as 0x001DC100002A. A change here has to be made there as well.
        const uint8_t mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x2A };
        std::memcpy (body.data() + 18, mac, 6);
        dbtBe32 (body, 24, 0x7F000002);
        dbtBe32 (body, 28, 0xFF000000);
        return body;
    }

    /** A routing capabilities answer without channels. */
    std::string dbtCapabilities()
    {
        // Twelve 16-bit values and one 32-bit value, 28 bytes in all. The simulated device sends
        // the body as it stands, so adding or dropping a term shifts every value behind it.
        return dbtBe16s (0) + dbtBe16s (0) + dbtBe16s (0) + dbtBe16s (0) + dbtBe16s (4) + dbtBe16s (4) + dbtBe16s (4)
               + dbtBe16s (4) + dbtBe16s (0) + dbtBe16s (0) + dbtBe16s (1) + dbtBe16s (0) + dbtBe32s (0);
    }

    std::string dbtTxt (const std::vector<std::string>& entries)
    {
        std::string bytes;
        // Every entry is preceded by one length byte, as DNS TXT data requires: "arcp_vers=2.8.1"
        // has 15 characters and becomes 0x0F plus the text. The cast binds before the plus, so
        // this joins a character to a string and is no arithmetic. One byte limits an entry to 255
        // characters.
        for (const std::string& e : entries)
            bytes += (char) e.size() + e;
        return bytes;
    }

    std::string dbtAddressRecord (const char* dotted)
    {
        // The four bytes are copied as aud_inet_aton left them in memory, without any swapping;
        // the record data is raw bytes and not a number.
        uint32_t value = 0;
        aud_inet_aton (dotted, &value);
        return std::string (reinterpret_cast<const char*> (&value), 4);
    }

    uint16_t dbtClosedPort()
    {
        // Found free outside the ephemeral range: no socket the system numbers itself
        // takes it meanwhile, which would answer in place of the refusal.
        return (uint16_t) VLoopbackPorts::VfindFreePort();
    }

    // The advert, the service and the host entry all carry this index, and the advert and the
    // service share the type below. They describe one device on one interface and have to be
    // changed together.
    constexpr uint32_t dbtInterface = 2;
    const char* const dbtArc = "_netaudio-arc._udp.";

    /** Records what the layer tells the application, from any thread. */
    class DbtApplication : public VDanteNetworkListener, public VDanteSystemErrorListener
    {
    public:
        // Hands out a copy made under the lock, so a test can compare or index the list while the
        // processing thread goes on recording.
        std::vector<juce::String> calls() const
        {
            std::lock_guard<std::mutex> guard (lock);
            return recorded;
        }

        int count (const juce::String& call) const
        {
            // Takes no lock of its own, because calls() takes it: std::mutex is not recursive, and
            // locking here too would deadlock.
            int n = 0;
            for (const auto& c : calls())
                n += c == call ? 1 : 0;
            return n;
        }

        void VdanteSystemErrorHandler (int32_t code, const juce::String& text) override { add ("error " + juce::String (code) + " " + text); }
        // Tests compare these lines as whole strings. "found StageA 1" means the device was
        // reported present, "found StageA 0" that it was reported gone; changing the format breaks
        // those comparisons.
        void VdanteDeviceFoundHandler (VDanteProcessDevice* d, bool found) override { add ("found " + d->name + " " + juce::String ((int) found)); }
        // Handlers with an empty body leave no trace in the record. Tests that compare the whole
        // list of calls therefore say nothing about them.
        void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice*, const juce::String&, uint64_t, const juce::String&, uint64_t, const juce::String&) override {}
        void VdeviceInterfaceUpdateHandler (VDanteProcessDevice*, uint64_t id, int count, int i, const uint8_t* mac, uint32_t) override
        {
            // The ID is written in hex without leading zeros, the MAC as six bytes without gaps:
            // ID 0x001DC1000001 reads "1dc1000001", while a MAC beginning with 00 keeps its zeros.
            // `mac` must point to at least six bytes.
            add ("interface " + juce::String (i) + " of " + juce::String (count) + " id " + juce::String::toHexString ((juce::int64) id)
                 + " mac " + juce::String::toHexString (mac, 6, 0));
        }
        void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice*, uint64_t, int, uint8_t, uint32_t) override {}
        // The index alone is enough here: the tests use these lines to see whether a call with a
        // given index was passed on at all.
        void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice*, int i, uint32_t, uint32_t, uint32_t, uint8_t) override { add ("detail " + juce::String (i)); }
        void VdeviceVersionsUpdateHandler (VDanteProcessDevice*, const juce::String&, const juce::String&, const juce::String&, uint32_t) override {}
        void VdeviceSampleRateUpdateHandler (VDanteProcessDevice*, int64_t, const juce::Array<int64_t>&) override {}
        void VdeviceEncodingUpdateHandler (VDanteProcessDevice*, int64_t, const juce::Array<int64_t>&) override {}
        void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice*, int32_t, uint8_t, int32_t, int32_t, uint16_t) override {}
        void VdeviceClockingStateUpdateHandler (VDanteProcessDevice*, int i, int32_t) override { add ("clocking " + juce::String (i)); }
        void VdeviceIfstatUpdateHandler (VDanteProcessDevice*, int i, int32_t, int32_t, int32_t, int32_t, uint16_t) override { add ("ifstat " + juce::String (i)); }
        void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice*, int64_t, bool, int64_t, bool, int64_t, bool) override {}
        void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice*, int, int) override {}
        void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice*, int i, const juce::String& name, const juce::String&) override { add ("txName " + juce::String (i) + " " + name); }
        void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice*, int i, int32_t, uint8_t, uint8_t) override { add ("txInfo " + juce::String (i)); }
        void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice*, int i, const juce::String&) override { add ("rxName " + juce::String (i)); }
        void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice*, int i, const juce::String&) override { add ("rxConn " + juce::String (i)); }
        void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice*, int i, int32_t, uint8_t) override { add ("rxInfo " + juce::String (i)); }

    private:
        // Mutable so that the const readers can lock it. Handlers may run on the processing thread
        // while the test thread reads.
        mutable std::mutex lock;
        std::vector<juce::String> recorded;

        // The only place that writes to the list; a new handler should record through it, so that
        // the lock is held.
        void add (const juce::String& call)
        {
            std::lock_guard<std::mutex> guard (lock);
            recorded.push_back (call);
        }
    };
}

/** The base object over simulated local services and the DNS-SD stand-in; the
    processing thread's clock is moved by the test. */
class VDanteBaseTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        dnssd = dt_dns_loopback_new();
        dt_dns_service_set (dt_dns_loopback_service (dnssd));

        base = &VDanteBase::VgetInstance();
        VDanteBase::VEnvironmentFactory factory;
        // The SAP browser listens on a free port and joins no group.
        factory.prepareBrowse = [] (db_browse* browse) { db_browse_set_sap_endpoint (browse, 0, nullptr); };
        // The factory, the clocks and the ports are all set before a test calls
        // VstartDanteProcessing. The processing thread does not exist yet, so nothing reads them
        // while they change.
        base->VsetEnvironmentFactory (factory);
        base->VaddDanteNetworkListener (&application);
        base->VaddDanteSystemErrorListener (&application);
        // Only this clock is kept by the fixture. The route and ConMon processors get manual
        // clocks of their own which nobody moves, so advancing `clock` changes the processing
        // thread's time and not theirs.
        VDanteBrowseProcessor::VgetInstance().VsetClock (clock);
        VDanteRouteProcessor::VgetInstance().VsetClock (std::make_shared<VManualClock>());
        VDanteConmonProcessor::VgetInstance().VsetClock (std::make_shared<VManualClock>());
        // The simulated server and manager are fixture members and have their ports by now, which
        // lets the layer connect to them over loopback.
        VDanteConmonProcessor::VgetInstance().VsetConmonServerPort (server.Vport());
        VDanteConmonProcessor::VgetInstance().VsetConmonManagerPort (manager.Vport());
    }

    void TearDown() override
    {
        VDanteBase::VdeleteInstance();
        dt_dns_service_set (nullptr);
        dt_dns_loopback_delete (dnssd);
        VTempDataFolder::TearDown();
    }

    VDanteBrowseProcessor& thread() { return VDanteBrowseProcessor::VgetInstance(); }

    /** Waits until `done`, serving the simulated device meanwhile, at most ~5 s. */
    bool until (const std::function<bool()>& done, bool serveDevice = false)
    {
        // Real time, not the manual clock: this limit has to pass even when a test leaves its
        // clock standing.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! done())
        {
            // Asks once more after the deadline, so that a condition met during the last pause
            // still counts as met.
            if (std::chrono::steady_clock::now() > end)
                return done();
            // The simulated device is served from the test thread. A wait that depends on one of
            // its answers must pass `serveDevice`, otherwise the request stays unread in its
            // socket and the wait runs out. Serving takes the place of the sleep as the pause
            // between two checks.
            if (serveDevice)
                stage.Vserve (5);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    /** Runs `work` on the processing thread and waits for it. */
    void onThread (const std::function<void()>& work)
    {
        // Shared because a promise cannot be copied, while a std::function needs a copyable
        // lambda. It also keeps the promise alive if the wait below gives up before the work has
        // run.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        thread().VrunOnProcessingThread ([work, done] { work(); done->set_value(); });
        // A failed ASSERT leaves this helper and not the test that called it. If the wait times
        // out, the work may still run later, with whatever references it captured.
        ASSERT_EQ (finished.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }

    /** Moves the clock on by a second and waits for the sweep that follows. */
    bool sweepOnce()
    {
        // Read before the clock moves. Read afterwards, the count could already include the new
        // sweep, and the wait would look for one that never comes.
        const int before = thread().VgetSweepCount();
        clock->Vadvance (1000);
        return until ([&] { return thread().VgetSweepCount() > before; });
    }

    /** The datagrams of that local opcode the ConMon server received. */
    std::vector<DbtBytes> atServer (uint16_t opcode) const
    {
        std::vector<DbtBytes> chosen;
        // The opcode sits in bytes 6 and 7, low byte first; datagrams shorter than 10 bytes are
        // passed over before those bytes are read.
        for (const auto& d : server.Vreceived())
            if (d.size() >= 10 && dbtLe16 (d, 6) == opcode)
                chosen.push_back (d);
        return chosen;
    }

    /** The message types of the control messages the server relayed, in order. */
    std::vector<uint8_t> relayedTypes() const
    {
        std::vector<uint8_t> types;
        // The message body starts at byte 76 of the datagram and holds its type in bytes 2 and 3,
        // high byte first, so the type's low byte is at 76 + 3 = 79. The interface status built
        // above has the same layout. The size check keeps shorter datagrams from being read past
        // their end.
        for (const auto& d : atServer (0x400))
            if (d.size() > 79)
                types.push_back (d[79]);
        return types;
    }

    size_t countAtDevice (uint16_t opcode) const
    {
        // Counts requests the device has read, answered or not. Requests still waiting in its
        // socket are missing until it is served again.
        size_t n = 0;
        for (const auto& request : stage.VgetRequests())
            n += request.opcode == opcode ? 1 : 0;
        return n;
    }

    /** The routing service and host of "StageA" as the DNS-SD stand-in answers them. */
    void publishStage()
    {
        // Resolving takes two steps: the service entry gives the host name and the port, the host
        // entry turns that name into 127.0.0.2. `host_target` and `host.host` must therefore be
        // spelled alike, including the final dot.
        dt_dns_loopback_resolve service;
        service.name = "StageA";
        service.type = dbtArc;
        service.interface_index = dbtInterface;
        service.host_target = "stagea.local.";
        service.port = stage.VgetPort();
        service.txt = dbtTxt ({ "arcp_vers=2.8.1", "router_vers=4.1.0" });
        dt_dns_loopback_add_service (dnssd, service);
        dt_dns_loopback_query host;
        host.host = "stagea.local.";
        host.interface_index = dbtInterface;
        host.rdata = dbtAddressRecord ("127.0.0.2");
        dt_dns_loopback_add_host (dnssd, host);

        // Prepared before anything is sent, so the first request with either opcode already finds
        // its answer.
        VSimulatedDanteDevice::Answer capabilities;
        capabilities.body = dbtCapabilities();
        stage.VsetAnswer (0x1000, capabilities);
        VSimulatedDanteDevice::Answer name;
        // Length 7 for six letters: the terminating zero is part of the answer.
        name.body = std::string ("StageA", 7);
        stage.VsetAnswer (0x1002, name);
    }

    /** Starts Dante and waits until the ConMon connection registered its channels. */
    void start()
    {
        // Published before the layer starts, so that the entries are in place whenever the device
        // is resolved.
        publishStage();
        ASSERT_TRUE (base->VstartDanteProcessing());
        // Exactly one 0x310 datagram is the starting point that later steps count from: the next
        // one is the keepalive subscription of the device. If an assertion fails here, only
        // start() returns, so callers notice through their own checks.
        ASSERT_TRUE (until ([this] { return atServer (0x310).size() == 1; })) << "the ConMon connection is set up";
    }

    /** The browse reports "StageA"; the device goes the whole road to its first
        answered ping. */
    void bringUp (VLogCapture& log)
    {
        start();
        // Pushed from the processing thread, because that thread runs the browse the advert goes
        // into.
        onThread ([this] {
            dt_dns_loopback_browse advert;
            advert.name = "StageA";
            advert.type = dbtArc;
            advert.interface_index = dbtInterface;
            EXPECT_EQ (dt_dns_loopback_push_browse (dnssd, advert), 1);
        });
        // The text is matched letter for letter, with its two spaces. The tests that call this
        // helper open their log capture with 4.
        ASSERT_TRUE (until ([&] { return log.contains ("******* node added  detected for device:StageA"); }));

        // The keepalive subscription and the manufacturer query leave in quiet turns.
        ASSERT_TRUE (until ([&] { return atServer (0x310).size() == 2 && ! relayedTypes().empty(); }));
        // Index 0 is the registration from start(), index 1 the subscription for this device.
        const auto subscribe = atServer (0x310)[1];
        EXPECT_EQ (dbtLe16 (subscribe, 10), 6) << "the keepalive channel";
        EXPECT_EQ (relayedTypes(), (std::vector<uint8_t> { 0xC1 }));

        // Interface 0 reports: the routing device opens 100 ms later, not before.
        const uint8_t senderId[8] = { 0x00, 0x1D, 0xC1, 0xFF, 0xFE, 0x00, 0x00, 0x2A };
        // The sender ID is the interface's MAC with FF FE put in the middle: 00 1D C1, FF FE, 00
        // 00 2A.
        ASSERT_TRUE (server.VsendNamedChannelMessage (2, 1, "StageA", senderId, 1, dbtInterfaceStatus()));
        ASSERT_TRUE (until ([this] { return ! thread().VgetDelayedQueue().empty(); })) << "the open is queued";
        // The entry can be read safely after the wait above: the clock stands still, so it cannot
        // fall due between the two calls.
        EXPECT_EQ (thread().VgetDelayedQueue()[0].action, (int32_t) VDanteBrowseProcessor::openRoutingDevice);
        // One millisecond short of due. The real sleep that follows gives the running loop time
        // for several turns, in which it would take the entry if it fired too early.
        clock->Vadvance (99);
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
        EXPECT_EQ (thread().VgetDelayedQueue().size(), 1u) << "not due before 100 ms";
        clock->Vadvance (1);
        // Resolved over DNS-SD, the device gets its capability query 100 ms later.
        ASSERT_TRUE (until ([this] {
            // One copy of the queue serves both the size check and the access. Asking twice could
            // find the queue emptied in between by the processing thread.
            const auto delayed = thread().VgetDelayedQueue();
            return delayed.size() == 1 && delayed[0].action == VDanteBrowseProcessor::capabilityQuery;
        })) << log.text();
        clock->Vadvance (100);
        // From here the device itself has to answer, first the capability query and then the ping,
        // so the wait serves it. The "found" call comes with the answered ping.
        ASSERT_TRUE (until ([this] { return application.count ("found StageA 1") == 1; }, true)) << log.text();
        EXPECT_EQ (countAtDevice (0x1000), 1u);
        EXPECT_EQ (countAtDevice (0x0000), 1u) << "the first ping";
        EXPECT_TRUE (log.contains ("VDanteBase::VdanteDevicePingResultHandler: Ping result okay for Device: StageA"));
    }

    VSimulatedConMonServer server;
    VSimulatedConMonManager manager;
    VSimulatedDanteDevice stage;
    dt_dns_loopback* dnssd = nullptr;
    VDanteBase* base = nullptr;
    DbtApplication application;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock> (100000);
};

TEST_F (VDanteBaseTest, ABrowsedDeviceGoesOnlineAndIsForgottenAfterElevenUnansweredPings)
{
    VLogCapture log (4);
    // Checked first, because without its socket the device could answer nothing, and the failure
    // would show up only as a timeout much later.
    ASSERT_TRUE (stage.VisOpen());
    bringUp (log);
    EXPECT_TRUE (log.contains ("VDanteBase->VstartDanteProcessing: Starting Dante Network Protocol ..."));
    EXPECT_TRUE (thread().isThreadRunning());
    EXPECT_EQ (thread().getThreadName(), "Dante Processing Thread");
    EXPECT_TRUE (log.contains ("**** Creating Process Device name:StageA ID:"
                               + juce::String (VDanteProcessDeviceList::firstTemporaryID)));

    // The background read ends with the sample-rate, encoding and clocking queries.
    ASSERT_TRUE (until ([this] { return relayedTypes().size() >= 4; }, true)) << log.text();
    // Four messages are the 0xC1 query from bringUp and the three expected here. Comparing only
    // the end of the list leaves room for other messages in front, and the wait above ensures
    // there are enough entries for `end() - 3`.
    const auto types = relayedTypes();
    EXPECT_EQ (std::vector<uint8_t> (types.end() - 3, types.end()), (std::vector<uint8_t> { 0x81, 0x83, 0x21 }));

    // Silenced: every ping goes unanswered; the device is forgotten after the eleventh.
    VDanteProcessDevice* device = nullptr;
    // Lookup and ping run on the processing thread, which owns the device list while the loop
    // runs. This ping is the first of the eleven.
    onThread ([&] {
        device = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("StageA");
        VDanteRouteProcessor::VgetInstance().VpingDevice (device, false);
    });
    // The sweeps wait without serving the device, so the pings collect unread in its socket and
    // time out one after another. The limit of 40 only keeps a device that is never forgotten from
    // looping forever.
    for (int sweep = 0; sweep < 40 && application.count ("found StageA 0") == 0; ++sweep)
        ASSERT_TRUE (sweepOnce());
    EXPECT_EQ (application.count ("found StageA 0"), 1);
    EXPECT_EQ (log.count ("VDanteBase::VdanteDeviceRequestTimeOutHandler: ping fail after retry!!!!"), 1);
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetNumberOfDevices(), 0);
    EXPECT_TRUE (VDanteRouteProcessor::VgetInstance().VgetBackgroundList().empty());
    // The device is gone by now, so `device` is only compared as an address here and in the loop
    // below; it must not be dereferenced.
    for (const auto* queued : thread().VgetPingQueue())
        EXPECT_NE (queued, device);
    for (const auto& queued : thread().VgetDelayedQueue())
        EXPECT_NE (queued.device, device);
    EXPECT_EQ (VDanteRouteProcessor::VgetInstance().VgetNumberOfOutstandingRequests(), 0);

    // The answer is set to silent before the device reads the waiting pings. This last serving is
    // meant to count them, not to send late replies to a device already forgotten.
    VSimulatedDanteDevice::Answer silent;
    silent.action = VSimulatedDanteDevice::Action::silent;
    stage.VsetAnswer (0x0000, silent);
    stage.Vserve (100);
    EXPECT_EQ (countAtDevice (0x0000), 1u + 11u) << "the answered ping, then eleven unanswered";
}

// Stops and deletes the layer by hand while the device is online with its routing device open,
// then looks for leftovers. The log lines checked for are what the layer writes when something
// still holds on to the routing devices or the environment.
TEST_F (VDanteBaseTest, TearingDownWithAnOpenRoutingDeviceFreesEverything)
{
    VLogCapture log (4);
    bringUp (log);
    ASSERT_TRUE (base->VstopDanteProcessing());
    EXPECT_FALSE (thread().isThreadRunning());
    VDanteBase::VdeleteInstance();
    EXPECT_FALSE (log.contains ("Cannot delete the routing devices")) << log.text();
    EXPECT_FALSE (log.contains ("Dante environment still had clients")) << log.text();
    // Asked through VhasInstance, since VgetInstance returns a reference and so cannot say that
    // there is no instance.
    EXPECT_FALSE (VDanteBrowseProcessor::VhasInstance());
    EXPECT_FALSE (VDanteProcessDeviceList::VhasInstance());
    EXPECT_EQ (dt_dns_loopback_live (dnssd), 0) << "no DNS-SD operation is left";
}

// The device is entered directly with VprocessDeviceNodeFound and not through the browse. It gets
// its keepalive subscription, the second 0x310 datagram, without ever being pinged or opened.
TEST_F (VDanteBaseTest, ForgettingARegisteredDeviceLeavesNoRequestPointingAtIt)
{
    VLogCapture log;
    start();
    onThread ([this] { base->VprocessDeviceNodeFound ("StageA"); });
    ASSERT_TRUE (until ([this] { return atServer (0x310).size() == 2; }));
    bool registered = false;
    // The field is read on the processing thread, which is also the one that sets it, so the test
    // thread does not race with it. The subscription must be complete before the removal,
    // otherwise there would be nothing to unsubscribe.
    ASSERT_TRUE (until ([&] {
        onThread ([&] { registered = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("StageA")->keepAliveRegistered != 0; });
        return registered;
    }));

    // Asked on this thread, the forgetting runs on the processing thread; the
    // unsubscription's answer arrives after the device is gone and finds no slot.
    base->vcheckForRemoveDevice ("StageA");
    // The 0x311 datagram is the unsubscription. Its answer then meets a request slot already
    // released, which the log line awaited next shows.
    ASSERT_TRUE (until ([this] { return atServer (0x311).size() == 1; }));
    ASSERT_TRUE (until ([&] { return log.contains ("VdanteConmonKeepAliveResultHandler: Unknown request ID. Not handled!"); }));
    EXPECT_EQ (application.count ("found StageA 0"), 1);
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetNumberOfDevices(), 0);
    // Starts at -1, so that a lambda that never ran cannot pass for "no requests".
    int outstanding = -1;
    onThread ([&] { outstanding = VDanteConmonProcessor::VgetInstance().VgetNumberOfOutstandingRequests(); });
    EXPECT_EQ (outstanding, 0);

    // An unknown name only writes its line.
    log.clear();
    // The wait for the log line also shows that the work was carried out. Checked without it, the
    // missing "found Nobody 0" would prove nothing.
    base->vcheckForRemoveDevice ("Nobody");
    ASSERT_TRUE (until ([&] { return log.contains ("VDanteBase->vcheckForRemoveDevice: Cannot obtain process device object"); }));
    EXPECT_EQ (application.count ("found Nobody 0"), 0);
}

TEST_F (VDanteBaseTest, AddressingSendsTheInterfaceControlThenTheResetFromTheProcessingThread)
{
    VLogCapture log (4);
    bringUp (log);
    ASSERT_TRUE (until ([this] { return relayedTypes().size() >= 4; }, true)) << "the queries after the channel read";

    // Asked on this thread, both leave from the processing thread, each followed by its reset.
    base->VconfigDeviceInterfaceStatic ("StageA", 0, 0xC0A80105, 0xFFFFFF00, 0x08080808, 0xC0A80101);
    base->VconfigDeviceInterfaceDynamic ("StageA", 1);
    // Keeps just the two message types of interest, so that queries sent in between do not disturb
    // the comparison of the order.
    const auto addressing = [this] {
        std::vector<uint8_t> chosen;
        for (const auto type : relayedTypes())
            if (type == 0x13 || type == 0x90)
                chosen.push_back (type);
        return chosen;
    };
    ASSERT_TRUE (until ([&] { return addressing().size() >= 4; }, true)) << log.text();
    // The alternation matters: two controls followed by two resets would mean that the second
    // request had slipped between the first control and its reset.
    EXPECT_EQ (addressing(), (std::vector<uint8_t> { 0x13, 0x90, 0x13, 0x90 }));
}

TEST_F (VDanteBaseTest, APollingProxyAsksForStatisticsOncePerTickOnlyWhileOnline)
{
    VLogCapture log (4);
    bringUp (log);
    ASSERT_TRUE (until ([this] { return relayedTypes().size() >= 4; }, true));
    // The bridge links the layer to the proxy manager. The proxy is found by its device name,
    // which is why the identity carries "StageA" before the proxy is made from it.
    VDanteDeviceBridge bridge (*VDanteDeviceProxyManager::VgetInstance());
    bridge.Vattach();
    auto* identity = new VDanteDeviceID();
    identity->VsetDeviceName ("StageA");
    auto* proxy = new VDanteDeviceProxy (identity);
    proxy->VobjectInitialize();
    // Set before the first tick, since the test is about a proxy that polls. The ticks are called
    // by hand, so the number of queries expected is exact: two ticks, two messages of type 0x41.
    proxy->VsetProxyFlag (1);
    const auto sent = [this] (uint8_t type) {
        const auto types = relayedTypes();
        return (int) std::count (types.begin(), types.end(), type);
    };

    proxy->VsetProxyOnlineFlag (true);
    proxy->VnetworkTimerCallback();
    proxy->VnetworkTimerCallback();
    ASSERT_TRUE (until ([&] { return sent (0x41) == 2; }, true)) << log.text();

    // Offline, a tick asks for nothing: a request sent after it arrives alone.
    proxy->VsetProxyOnlineFlag (false);
    // That nothing was sent is shown by order and not by waiting: the identify request leaves
    // after the tick, so once 0x63 has arrived, a 0x41 from the tick would have arrived before it.
    proxy->VnetworkTimerCallback();
    proxy->VsendDeviceIdentify();
    ASSERT_TRUE (until ([&] { return sent (0x63) == 1; }, true));
    EXPECT_EQ (sent (0x41), 2);

    // The bridge is detached before the proxy and the manager it works on go away. The manager is
    // a singleton and would otherwise carry its state into the next test.
    bridge.Vdetach();
    VBaseProxy::VreleaseProxy (proxy);
    VDanteDeviceProxyManager::VdeleteInstance();
}

TEST_F (VDanteBaseTest, AReportedDeviceIsAnnouncedFromTheProcessingThreadAndWrittenToTheDeviceList)
{
    struct Announcements : VProxyListener
    {
        void VproxyAddedHandler (VDeviceProxy*) override { ++count; }
        // Atomic because the announcement comes from the processing thread while the test thread
        // reads the count.
        std::atomic<int> count { 0 };
    } announcements;
    VLogCapture log (4);
    auto* devices = VPhysicalDeviceManager::VgetInstance();
    // Registered before the bridge is attached and the device appears, so that the physical device
    // manager learns of the proxy from the start.
    devices->VregisterWithProxyManagers();
    auto* manager = VDanteDeviceProxyManager::VgetInstance();
    manager->VaddProxyListener (&announcements);
    VDanteDeviceBridge bridge (*manager);
    bridge.Vattach();

    // Found, with its MAC-derived ID from its interface report: not yet complete.
    bringUp (log);
    constexpr uint64_t stageMac = 0x001DC100002Aull;
    // The proxy is looked up by the MAC from the interface status in bringUp, read as one number:
    // 00 1D C1 00 00 2A gives 0x001DC100002A.
    ASSERT_TRUE (until ([&] { return manager->VgetDanteDeviceProxyByID (stageMac) != nullptr; })) << log.text();
    auto* proxy = manager->VgetDanteDeviceProxyByID (stageMac);
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), proxy);
    EXPECT_TRUE (proxy->VisProxyOnline());

    // Its manufacturer record, then its channel counts: announced, on the processing
    // thread under the message-manager lock, and written to the device list.
    const uint8_t senderId[8] = { 0x00, 0x1D, 0xC1, 0xFF, 0xFE, 0x00, 0x00, 0x2A };
    ASSERT_TRUE (server.VsendNamedChannelMessage (2, 1, "StageA", senderId, 1,
                                                  VSimulatedConMonServer::VmanfVersionsBody (0x072A, "Vendor", "Box", 0x01020003)));
    ASSERT_TRUE (until ([&] { return proxy->VisDeviceInfoKnown(); })) << log.text();
    // The product data is known but the channel counts are missing. An announcement at this point
    // would show an incomplete device.
    EXPECT_EQ (announcements.count.load(), 0);
    // Handed over without waiting, unlike onThread. The announcement needs the message-manager
    // lock, which the processing thread gets only while this thread runs its message loop;
    // blocking here for the result would keep both waiting for each other.
    thread().VrunOnProcessingThread ([this] {
        base->VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("StageA"), 2, 2);
    });
    // Running the message loop lets the processing thread take its lock and also delivers the work
    // that creates the physical device. Waiting with until() would not do that.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return devices->VgetPhysicalDevice (stageMac) != nullptr; }, 5000));
    EXPECT_EQ (announcements.count.load(), 1);
    // Without the flush the file might not be written yet when it is read below.
    devices->VflushDeviceList();   // changes are written together
    const auto list = devices->VgetDeviceListFile().loadFileAsString();
    EXPECT_TRUE (list.contains ("<DEVICE_DANTE")) << list;
    EXPECT_TRUE (list.contains ("NAME=\"StageA\"")) << list;
    EXPECT_TRUE (list.contains ("DANTE_PRODUCT_TYPE=\"Box\"")) << list;

    // The layer stops before the bridge and the managers go.
    base->VstopDanteProcessing();
    // The order runs from user to used: bridge, listener, physical devices, then the proxy
    // managers. `announcements` is a local variable and has to be removed from the manager before
    // it goes out of scope.
    bridge.Vdetach();
    manager->VremoveProxyListener (&announcements);
    VPhysicalDeviceManager::VdeleteInstance();
    VDanteDeviceProxyManager::VdeleteInstance();
    VBorelineDeviceProxyManager::VdeleteInstance();
    VMarwenDeviceProxyManager::VdeleteInstance();
    VIP232DeviceProxyManager::VdeleteInstance();
    VGrenmoorDeviceProxyManager::VdeleteInstance();
    VDSPProxyManager::VdeleteInstance();
}

TEST_F (VDanteBaseTest, AFailingEnvironmentIsReportedOnceAndStartsNothing)
{
    VLogCapture log;
    VDanteBase::VEnvironmentFactory failing;
    // The lambda leaves the output pointer alone and just returns the error, so the layer has to
    // cope without an environment.
    failing.createEnvironment = [] (dapi_env**) { return (aud_error) AUD_ERR_NOMEMORY; };
    base->VsetEnvironmentFactory (failing);
    // Start returns true even though setting up failed; the failure reaches the application
    // through the system error listener instead.
    ASSERT_TRUE (base->VstartDanteProcessing());

    // The whole list is compared, which proves both the text and that it was reported once.
    EXPECT_EQ (application.calls(), (std::vector<juce::String> {
        "error 1 Error setting up Dante Environment! Do you want to exit application?" }));
    EXPECT_EQ (base->VgetEnvironment(), nullptr);
    EXPECT_FALSE (thread().isThreadRunning());
    EXPECT_EQ (thread().VgetBrowse(), nullptr);
    EXPECT_EQ (VDanteConmonProcessor::VgetInstance().VgetConmonClient(), nullptr);
    EXPECT_EQ (VDanteConmonProcessor::VgetInstance().VgetConmonManagerClient(), nullptr);
    EXPECT_TRUE (server.Vreceived().empty());

    // Work handed over meanwhile runs at once: no loop runs.
    bool ran = false;
    // The lambda captures a local variable by reference, which is fine here because the call
    // returns only after the work has run.
    thread().VrunOnProcessingThread ([&] { ran = true; });
    EXPECT_TRUE (ran);
    EXPECT_TRUE (base->VstopDanteProcessing());
}

TEST_F (VDanteBaseTest, AClosedConMonPortEndsTheLoopAndStopStillWorks)
{
    VLogCapture log (3);
    // Replaces the port set in SetUp with one where nothing listens, and must do so before the
    // start.
    VDanteConmonProcessor::VgetInstance().VsetConmonServerPort (dbtClosedPort());
    ASSERT_TRUE (base->VstartDanteProcessing());
    // The environment, the runtime and the browse are set up although the connection will be
    // refused. The refusal ends the loop and does not undo the start.
    EXPECT_NE (thread().VgetEnvironment(), nullptr);
    EXPECT_NE (thread().VgetRuntime(), nullptr);
    EXPECT_NE (thread().VgetBrowse(), nullptr);
    EXPECT_NE (thread().VgetBrowseConfig(), nullptr);

    // The loop must have ended before the counts below are taken; earlier, the error could still
    // be on its way from the processing thread.
    ASSERT_TRUE (until ([this] { return ! thread().isThreadRunning(); })) << "the loop ends by itself";
    EXPECT_EQ (log.count ("VDanteBase->VdanteConMonInitConnectionFailedHandler: Fatal Error :"), 1) << log.text();
    const auto calls = application.calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0].startsWith ("error 1 ")) << calls[0];
    EXPECT_TRUE (calls[0].contains ("CONNREFUSED")) << calls[0];

    // Nothing was deleted, and starting again makes no second environment.
    dapi_env* first = base->VgetEnvironment();
    EXPECT_NE (first, nullptr);
    // The second start also returns true. It is recognised by its log line, by the unchanged
    // environment pointer and by the thread that stays stopped.
    EXPECT_TRUE (base->VstartDanteProcessing());
    EXPECT_EQ (base->VgetEnvironment(), first);
    EXPECT_TRUE (log.contains ("VDanteBase->VstartDanteProcessing: Dante processing was started already."));
    EXPECT_FALSE (thread().isThreadRunning());

    // Work handed over now runs on the caller's thread, and the stop still works.
    bool ran = false;
    thread().VrunOnProcessingThread ([&] { ran = true; });
    EXPECT_TRUE (ran);
    // Stopping must work although the thread ended long before: the environment and the browse are
    // still there to be taken down.
    EXPECT_TRUE (base->VstopDanteProcessing());
    EXPECT_TRUE (log.contains ("VDanteBase->VstopDanteProcessing: Stopping Dante Network Protocol ..."));
}

// A process that ends with `exit` while the processing loop runs (no tear-down of the
// layer first): the layer's objects and their locks are not destroyed under the loop,
// and the process ends with the status it was given. Run in a child process of this
// binary; the objects used to be destroyed in the reverse order of their first use, the
// base object's destructor then reaching the processing thread object's freed slot.
TEST_F (VDanteBaseTest, AnExitWhileTheLoopRunsEndsWithItsStatus)
{
    // The same test body runs in two processes. The variable tells them apart: the child finds it
    // set and takes the branch that exits, the parent starts the child and judges the result.
    // Without the check the child would start a child of its own.
    constexpr const char* childVariable = "PELORA_DANTE_EXIT_CHILD";
    if (std::getenv (childVariable) != nullptr)
    {
        start();
        // start() may fail without leaving this test. If the loop is not running, the assertion
        // returns from the test here, so that the exit below is not reached with nothing to prove.
        ASSERT_TRUE (thread().isThreadRunning());
        // std::exit runs the destructors of static objects but does not unwind the stack, so
        // TearDown is skipped and the loop is still running, which is the situation to be tested.
        std::exit (0);
    }

    // The limit turns a child that hangs on exit, for instance on a lock, into a failure instead
    // of a stuck test run.
    const auto result = VrunCurrentTestAgain ({ std::string (childVariable) + "=1" }, std::chrono::seconds (120));
    const auto output = result.output + result.errors;
    ASSERT_TRUE (result.started);
    EXPECT_FALSE (result.timedOut) << output;
    EXPECT_EQ (result.exitCode, 0) << "-1: ended by a signal\n" << output;
    // A sanitizer report is looked for in the output as well, so that it is noticed even when the
    // exit status is 0.
    EXPECT_EQ (output.find ("Sanitizer"), std::string::npos) << output;
}

// ----------------------------------------------------------------------------------
// The loop's turns, run one by one on the test thread

class VDanteLoopTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        dnssd = dt_dns_loopback_new();
        dt_dns_service_set (dt_dns_loopback_service (dnssd));
        // The environment is real but bare, with no connection and no browse. Asserted because the
        // loop is given its runtime right below.
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        loop.VsetClock (clock);
        // `loop` is an object of this fixture and not the singleton. Its thread is not started;
        // the tests call VrunTurn themselves and can look at the state between turns without
        // locking.
        loop.VsetEnvironment (env, dapi_env_get_runtime (env));
        loop.VaddDanteProcessorListener (&listener);
        VDanteRouteProcessor::VgetInstance().VsetClock (std::make_shared<VManualClock>());
    }

    void TearDown() override
    {
        loop.VdeleteBrowse();
        VDanteRouteProcessor::VdeleteInstance();
        VDanteConmonProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        // Checked, because success here shows that the processors released what they held in the
        // environment; they are deleted just before for that reason.
        EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        dt_dns_service_set (nullptr);
        dt_dns_loopback_delete (dnssd);
        VTempDataFolder::TearDown();
    }

    void startBrowse()
    {
        // Not part of SetUp, since some tests need an environment that has no sockets yet. The SAP
        // browser gets a free port and no group, as in the other fixture.
        ASSERT_EQ (loop.VstartBrowse ([] (db_browse* b) { db_browse_set_sap_endpoint (b, 0, nullptr); }), AUD_SUCCESS);
    }

    void advertise (const std::string& name)
    {
        dt_dns_loopback_browse advert;
        advert.name = name;
        advert.type = dbtArc;
        advert.interface_index = dbtInterface;
        ASSERT_EQ (dt_dns_loopback_push_browse (dnssd, advert), 1);
    }

    dt_dns_loopback* dnssd = nullptr;
    dapi_env* env = nullptr;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock> (50000);
    VDanteBrowseProcessor loop;
    VDanteRecordingProcessorListener listener;
};

TEST_F (VDanteLoopTest, WhileTheBrowseReportsEveryTurnNothingQueuedLeavesButTheSweepRuns)
{
    startBrowse();
    VDanteProcessDevice device;
    device.name = "StageA";
    // Queued before the first turn, so that a ping is waiting all the time the browse is busy.
    loop.VqueuePing (&device);
    auto& route = VDanteRouteProcessor::VgetInstance();

    for (int turn = 0; turn < 4; ++turn)
    {
        // A new name each turn gives the browse something to report each time.
        advertise ("Busy" + std::to_string (turn));
        ASSERT_TRUE (loop.VrunTurn());
        EXPECT_TRUE (loop.VhadBrowseActivity()) << turn;
        clock->Vadvance (1000);
    }
    EXPECT_EQ (loop.VgetPingQueue().size(), 1u) << "no request while the browse reports";
    EXPECT_EQ (route.VgetNumberOfOutstandingRequests(), 0);
    // The clock starts at 50000. The turn at 50000 starts the count, and those at 51000, 52000 and
    // 53000 sweep once each, which makes three.
    EXPECT_EQ (loop.VgetSweepCount(), 3) << "the sweep still runs (the first turn only starts its count)";

    // The first quiet turn sends the ping.
    for (int turn = 0; turn < 10 && ! loop.VgetPingQueue().empty(); ++turn)
        ASSERT_TRUE (loop.VrunTurn());
    EXPECT_TRUE (loop.VgetPingQueue().empty());
    EXPECT_FALSE (loop.VhadBrowseActivity());
    EXPECT_EQ (route.VgetNumberOfOutstandingRequests(), 1);
    // `device` lives on the stack of this test while the route processor holds a request that
    // points to it. The request has to be cleared before the device goes out of scope.
    route.VclearOutstandingDeviceRequest (&device);

    // A stop request ends the loop at its next check.
    loop.VrequestStop();
    EXPECT_FALSE (loop.VrunTurn());
}

TEST_F (VDanteLoopTest, ATurnWithoutSocketsPausesOnTheClockAndSaysSoOnce)
{
    VLogCapture log;
    // The bare environment has no socket yet: nothing to wait on.
    for (int turn = 0; turn < 3; ++turn)
        ASSERT_TRUE (loop.VrunTurn());
    // The manual clock adds up the time it was asked to sleep, so the pauses can be checked
    // exactly and without real waiting.
    EXPECT_EQ (clock->VgetSleptMs(), 3 * VDanteBrowseProcessor::turnWaitMs) << "every turn pauses";
    EXPECT_EQ (log.count ("VDanteBase::VprocessDanteSocket: socket read error or interrupted"), 1);

    // The step on its own refuses a missing runtime.
    aud_fdsets sets;
    // Called directly, both a missing runtime and a missing set of sockets give -1 and write the
    // same line, hence the count of 2. Unlike the line above, this one is written on each call.
    EXPECT_EQ (VDanteBase::VprocessDanteSocket (nullptr, &sets), -1);
    EXPECT_EQ (VDanteBase::VprocessDanteSocket (loop.VgetRuntime(), nullptr), -1);
    EXPECT_EQ (log.count ("VDanteBase::VprocessDanteSocket: Cannot start Processing."), 2);
}

// A wait that fails returns at once; the loop pauses on its clock before the next turn
// rather than spinning, and says so once. The wait is made to fail by watching more
// sockets than the open-file limit allows (poll: EINVAL).
TEST_F (VDanteLoopTest, AFailedWaitPausesOnTheClockBeforeTheNextTurn)
{
    aud_event_loop* events = aud_env_get_event_loop (dapi_env_get_aud_env (env));
    // The limit is lowered to 300 - 40 = 260, fewer than the 300 watched entries, which is what
    // makes poll refuse the call. The numbers from 40000 stand for no open sockets, so the handler
    // must not be called at all.
    constexpr int watched = 300;
    for (int s = 0; s < watched; ++s)
        ASSERT_EQ (aud_socket_set_handler (events, 40000 + s, AUD_SOCKET_LIST_READ, [] (int, aud_socket, unsigned, void*) {
            ADD_FAILURE() << "no socket is ready";
        }, nullptr, AUD_HANDLER_SET), AUD_SUCCESS);

    // The old limit is kept because it applies to the whole process and has to be put back for the
    // tests that follow.
    rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = watched - 40;
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &lowered), 0);
    VLogCapture log;
    // The results are deliberately not asserted: an assertion that returned here would leave the
    // lowered limit in force. Between lowering and restoring, nothing may leave the test.
    for (int turn = 0; turn < 3; ++turn)
        loop.VrunTurn();
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ (clock->VgetSleptMs(), 3 * VDanteBrowseProcessor::turnWaitMs) << "every failed wait pauses";
    EXPECT_EQ (log.count ("VDanteBase::VprocessDanteSocket: socket read error or interrupted"), 1);
    // Takes out the made-up sockets before TearDown deletes the environment.
    aud_socket_set_clear (aud_event_loop_get_socket_set (events));
}

TEST_F (VDanteLoopTest, ADelayedActionWaitsItsHundredMillisecondsThenGoesFirst)
{
    VLogCapture log;
    VDanteProcessDevice opened, pinged;
    opened.name = "StageA";
    pinged.name = "StageB";
    // The ping is queued before the delayed action; which one leaves depends on the clock.
    loop.VqueuePing (&pinged);
    loop.VqueueDelayedDeviceAction (&opened, VDanteBrowseProcessor::openRoutingDevice);

    clock->Vadvance (99);
    // Each call sends at most one request and returns whether it did. At 99 ms the delayed action
    // is passed over and the ping is taken; the next call returns false, although the delayed
    // action is still in the queue.
    ASSERT_TRUE (loop.VprocessNextQueuedRequest());
    EXPECT_TRUE (loop.VgetPingQueue().empty()) << "not yet due: the ping went first";
    EXPECT_EQ (opened.routingOpenPending, 0);
    EXPECT_FALSE (loop.VprocessNextQueuedRequest());

    clock->Vadvance (1);
    ASSERT_TRUE (loop.VprocessNextQueuedRequest());
    // The field is 1 even though the open failed, so it shows that the action was carried out, not
    // that it succeeded.
    EXPECT_EQ (opened.routingOpenPending, 1) << "opened (without routing devices the open fails and is logged)";
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VopenDevice: Cannot Open device:\"StageA\""));
    EXPECT_TRUE (loop.VgetDelayedQueue().empty());
    // The ping sent above is still outstanding and points to a device on this stack.
    VDanteRouteProcessor::VgetInstance().VclearOutstandingDeviceRequest (&pinged);
}

TEST_F (VDanteLoopTest, BrowseNodesReachTheListenersOnlyForRoutingOrKnownDevices)
{
    VLogCapture log (4);
    startBrowse();
    // Puts one device into the list, so that a node without any routing flag can still qualify by
    // its name.
    VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("Known");

    struct Case
    {
        uint32_t kind;
        const char* name;
        uint32_t flags;
        int change;
        const char* line;       // the level-4 line's end
        bool told;
    };
    // The rows vary one thing at a time. A routing device is passed on even with the unknown
    // change 7; a ConMon-only device is not, unless it is already in the list like "Known";
    // channel and SDP nodes are not passed on. The SDP node has no device name, so its line starts
    // with the arrow.
    const Case cases[] = {
        { DB_NODE_DEVICE, "Router", DB_BROWSE_TYPE_MEDIA_DEVICE, 0, "Router->Device Node Changed type: ADDED", true },
        { DB_NODE_DEVICE, "Monitor", DB_BROWSE_TYPE_CONMON_DEVICE, 1, "Monitor->Device Node Changed type: MODIFIED", false },
        { DB_NODE_DEVICE, "Known", 0, 2, "Known->Device Node Changed type: REMOVED", true },
        { DB_NODE_DEVICE, "Router", DB_BROWSE_TYPE_MEDIA_DEVICE, 7, "Router->Device Node Changed type: *** Unknown Change ***", true },
        { DB_NODE_CHANNEL, "Router", DB_BROWSE_TYPE_MEDIA_DEVICE, 0, "Router->Channel Node Changed type: ADDED", false },
        { DB_NODE_SDP, "", 0, 0, "->*** Unknown Node *** Changed type: ADDED", false },
    };
    for (const auto& c : cases)
    {
        listener.Vclear();
        log.clear();
        db_device device {};
        // The copy leaves out the last byte, and since the struct was zeroed the name stays
        // terminated.
        std::strncpy (device.name, c.name, sizeof (device.name) - 1);
        device.presence.flags = c.flags;
        db_channel channel {};
        channel.device = &device;
        db_sdp_node sdp {};
        db_node node {};
        node.kind = c.kind;
        // Just the pointer that belongs to the node's kind is set, so a handler that follows a
        // different one would not find valid data.
        if (c.kind == DB_NODE_DEVICE)
            node.device = &device;
        else if (c.kind == DB_NODE_CHANNEL)
            node.channel = &channel;
        else
            node.sdp = &sdp;

        // The handler is static and gets no processor; the browse is what leads it to `loop` and
        // its listener, which is why startBrowse comes first.
        VDanteBrowseProcessor::VdanteBrowseNodeChangedHandler (loop.VgetBrowse(), &node, c.change);
        EXPECT_TRUE (log.contains ("VDanteBrowseProcessor->VdanteBrowseNodeChangedHandler: Device:" + juce::String (c.line)))
            << c.line << "\n" << log.text();
        EXPECT_EQ (listener.VgetCalls ("node").size(), c.told ? 1u : 0u) << c.line;
        if (c.told)
            EXPECT_EQ (listener.VgetCalls ("node")[0], "node " + juce::String (c.name) + " " + juce::String (c.change));
        EXPECT_EQ (log.contains ("VDanteBrowseProcessor->VdanteBrowseNodeChangedHandler: Unknown Node type detected"),
                   c.kind == DB_NODE_SDP) << c.line;
        EXPECT_TRUE (loop.VhadBrowseActivity());
    }
}

// ----------------------------------------------------------------------------------
// Discovery and removal decisions, without a running loop (the work runs inline)

class VDanteDiscoveryTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The layer is never started in this fixture. Work meant for the processing thread runs
        // within the call, so results can be checked on the next line.
        base = &VDanteBase::VgetInstance();
        base->VaddDanteNetworkListener (&application);
        VDanteBrowseProcessor::VgetInstance().VsetClock (clock);
        VDanteRouteProcessor::VgetInstance().VsetClock (std::make_shared<VManualClock>());
        // Registered by hand because nothing is started here. It lets time-outs and ping results
        // of the route processor reach the base object.
        VDanteRouteProcessor::VgetInstance().VaddDanteProcessorListener (base);
    }

    void TearDown() override
    {
        VDanteBase::VdeleteInstance();
        VTempDataFolder::TearDown();
    }

    VDanteBrowseProcessor& queues() { return VDanteBrowseProcessor::VgetInstance(); }
    VDanteProcessDevice* find (const juce::String& name) { return VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (name); }

    VDanteBase* base = nullptr;
    DbtApplication application;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock> (20000);
};

TEST_F (VDanteDiscoveryTest, ANodeSeenTwiceMakesOneDeviceAndTheManufacturerIsAskedForThreeSeconds)
{
    // The second argument is the kind of change: 0 added, 1 modified, 2 removed.
    base->VdanteDeviceNodeChangedHandler ("StageA", 0);
    auto* stage = find ("StageA");
    ASSERT_NE (stage, nullptr);
    EXPECT_EQ (queues().VgetKeepAliveQueue(), (std::vector<VDanteProcessDevice*> { stage }));
    // The clock stands at 20000, so the query period ends at 20000 + 3000 = 23000.
    EXPECT_EQ (stage->manufacturerQueryTime, 23000);

    // Again within three seconds: one more manufacturer query, no second device, no
    // ping while the device cannot route.
    clock->Vadvance (2999);
    // The time is now 22999, one millisecond before the end of the period, so a second
    // manufacturer query joins the first. The keepalive entry is not repeated.
    base->VdanteDeviceNodeChangedHandler ("StageA", 1);
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetNumberOfDevices(), 1);
    EXPECT_EQ (queues().VgetKeepAliveQueue().size(), 1u);
    EXPECT_TRUE (queues().VgetPingQueue().empty());
    EXPECT_EQ (queues().VgetConMonQueryQueue().size(), 2u);
    EXPECT_EQ (queues().VgetConMonQueryQueue()[1].messageType, 0xC1);

    // Once three seconds passed without an answer: none; a routing device is pinged.
    clock->Vadvance (3001);
    // Set by hand in place of a routing query. The time is now 26000, past 23000, so no third
    // manufacturer query is added, but the device is pinged.
    stage->routingCapable = 1;
    base->VdanteDeviceNodeChangedHandler ("StageA", 1);
    EXPECT_EQ (queues().VgetConMonQueryQueue().size(), 2u);
    EXPECT_EQ (queues().VgetPingQueue(), (std::vector<VDanteProcessDevice*> { stage }));

    // With the manufacturer data in, node events ask nothing more.
    stage->manufacturerInfoReceived = 1;
    stage->manufacturerQueryTime = 0;
    base->VdanteDeviceNodeChangedHandler ("StageA", 1);
    EXPECT_EQ (queues().VgetConMonQueryQueue().size(), 2u);

    // A removed node forgets the device and every queue entry of it.
    base->VdanteDeviceNodeChangedHandler ("StageA", 2);
    // From here on `stage` points to a deleted device and must not be used; the lookup goes by
    // name.
    EXPECT_EQ (find ("StageA"), nullptr);
    EXPECT_TRUE (queues().VgetPingQueue().empty());
    EXPECT_TRUE (queues().VgetKeepAliveQueue().empty());
    EXPECT_TRUE (queues().VgetConMonQueryQueue().empty());
    // The application is told that the device is gone although it was never reported as found.
    EXPECT_EQ (application.calls(), (std::vector<juce::String> { "found StageA 0" }));
}

TEST_F (VDanteDiscoveryTest, TimeOutsOtherThanPingsOnlyWriteTheirLine)
{
    VLogCapture log;
    base->VdanteDeviceNodeChangedHandler ("StageA", 0);
    auto* stage = find ("StageA");
    // These values are chosen so that a mistaken treatment as a ping time-out would show: the
    // retries would fall from 3, or the device would be forgotten.
    stage->routingCapable = 1;
    stage->pingPending = 1;
    stage->pingRetriesLeft = 3;
    // Kind 4, the ping, is missing on purpose and is tested at the end. The texts must match the
    // layer's log lines letter for letter.
    const std::pair<int, const char*> kinds[] = {
        { 1, "ConMon request timeout detected!" },
        { 2, "ConMon Keepalive request timeout detected!" },
        { 3, "routing request timeout detected!" },
        { 5, "Routig channel subscribe request timeout detected!" },
        { 6, "Routing capability request timeout detected!" },
        { 7, "Routing update request timeout detected!" },
        { 8, "Channel operation request timeout detected!" },
    };
    for (const auto& [kind, line] : kinds)
    {
        log.clear();
        base->VdanteDeviceRequestTimeOutHandler (stage, kind);
        EXPECT_EQ (log.errors(), juce::StringArray ("VDanteBase::VdanteDeviceRequestTimeOutHandler: " + juce::String (line)));
    }
    log.clear();
    // A kind outside the table and a missing device are both ignored without a line, the second
    // even for the ping kind, which otherwise acts on the device.
    base->VdanteDeviceRequestTimeOutHandler (stage, 9);
    base->VdanteDeviceRequestTimeOutHandler (nullptr, 4);
    EXPECT_TRUE (log.errors().isEmpty());
    EXPECT_EQ (stage->routingCapable, 1);
    EXPECT_EQ (stage->pingRetriesLeft, 3);
    EXPECT_TRUE (application.calls().empty());

    // A ping time-out with retries left pings again and takes one away.
    base->VdanteDeviceRequestTimeOutHandler (stage, 4);
    // One retry is used up, 3 to 2, and the new ping is the one outstanding request.
    EXPECT_EQ (stage->pingRetriesLeft, 2);
    EXPECT_EQ (VDanteRouteProcessor::VgetInstance().VgetNumberOfOutstandingRequests(), 1);
}

TEST_F (VDanteDiscoveryTest, AFailedPingForgetsTheDeviceAndUnusualKeepalivesAreLogged)
{
    VLogCapture log (4);
    base->VdanteDeviceNodeChangedHandler ("StageA", 0);
    auto* stage = find ("StageA");

    // A null name means that the status is expected and nothing is logged; the last two rows must
    // write a line with the name given.
    const std::pair<uint16_t, const char*> statuses[] = {
        { 0, nullptr }, { 1, nullptr }, { 2, nullptr }, { 16, nullptr }, { 17, nullptr }, { 18, nullptr },
        { 257, nullptr }, { 258, nullptr }, { 272, nullptr },
        { 259, "RX STATUS INVALID REPLY" }, { 999, "Unknow RX Status" },
    };
    for (const auto& [status, name] : statuses)
    {
        log.clear();
        base->VdanteDeviceKeepAliveMessageDetectedHandler (stage, status);
        const juce::String line = name == nullptr ? juce::String()
            : "VDanteBase->VdanteDeviceKeepAliveMessageDetectedHandler: --> NODE UNKNOWN STATUS Detected name:\"StageA\" Status:\""
                  + juce::String (name) + "\"";
        // All captured lines are compared, so an ordinary keepalive must leave the log empty even
        // at level 4.
        EXPECT_EQ (log.lines(), line.isEmpty() ? juce::StringArray() : juce::StringArray (line)) << status;
    }

    base->VdanteDevicePingResultHandler (stage, true);
    EXPECT_EQ (stage->online, 1);
    // A failed ping result forgets the device at once. `stage` is not valid afterwards.
    base->VdanteDevicePingResultHandler (stage, false);
    EXPECT_TRUE (log.contains ("VDanteBase::VdanteDevicePingResultHandler: PING request failure for device:StageA"));
    EXPECT_EQ (find ("StageA"), nullptr);
    EXPECT_EQ (application.calls(), (std::vector<juce::String> { "found StageA 1", "found StageA 0" }));
}

TEST_F (VDanteDiscoveryTest, ForwardedValuesOutsideTheDeviceTablesAreNotRead)
{
    base->VdanteDeviceNodeChangedHandler ("StageA", 0);
    auto* stage = find ("StageA");
    stage->numberOfInterfaces = 2;
    stage->macAddress[1] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x07 };
    // The ID and the MAC end differently, 01 and 07, so the line expected below would show if one
    // were used in place of the other.
    stage->deviceID = 0x001DC1000001ull;

    base->VdeviceInterfaceUpdateHandler (stage, 1);
    // The indexes just outside both ends: with two interfaces, 0 and 1 are valid.
    for (int bad : { -1, 2 })
    {
        base->VdeviceInterfaceUpdateHandler (stage, bad);
        base->VdeviceInterfaceDetailUpdateHandler (stage, bad);
        base->VdeviceClockingStateUpdateHandler (stage, bad);
        base->VdeviceIfstatUpdateHandler (stage, bad);
    }
    // The same for the channels: 0 to 127 are valid, and 127 is used below as the last good one.
    for (int bad : { -1, 128 })
    {
        base->VdeviceDanteTransmitChannelNameChangedHandler (stage, bad);
        base->VdeviceDanteTransmitChannelInfoChangedHandler (stage, bad);
        base->VdeviceDanteReceiveChannelNameChangedHandler (stage, bad);
        base->VdeviceDanteReceiveChannelConnectionChangedHandler (stage, bad);
        base->VdeviceDanteReceiveChannelInfoChangedHandler (stage, bad);
    }
    stage->transmitName[127] = "Out128";
    base->VdeviceDanteTransmitChannelNameChangedHandler (stage, 127);
    // Two calls with valid indexes, two lines. Any line from the loops above would make the lists
    // differ.
    EXPECT_EQ (application.calls(), (std::vector<juce::String> { "interface 1 of 2 id 1dc1000001 mac 001dc1000007",
                                                                 "txName 127 Out128" }));
}

TEST_F (VDanteBaseTest, TheNetworkSetupScreenPollsThroughTheProxyAndSendsItsAddressing)
{
    VLogCapture log (4);
    // Answers the screen's alerts from a queue, so that no window has to be clicked.
    VScriptedPromptService::Guard prompts;
    bringUp (log);
    ASSERT_TRUE (until ([this] { return relayedTypes().size() >= 4; }, true));
    VDanteDeviceBridge bridge (*VDanteDeviceProxyManager::VgetInstance());
    bridge.Vattach();
    auto* identity = new VDanteDeviceID();
    identity->VsetDeviceName ("StageA");
    identity->VsetDanteDeviceNumInterfaces (1);
    auto* proxy = new VDanteDeviceProxy (identity);
    proxy->VobjectInitialize();
    proxy->VsetProxyOnlineFlag (true);
    const auto sent = [this] (uint8_t type) {
        const auto types = relayedTypes();
        return (int) std::count (types.begin(), types.end(), type);
    };
    const auto tick = [&] (int n) {
        for (int i = 0; i < n; ++i)
            proxy->VnetworkTimerCallback();
    };

    {
        // The inner block makes the screen, the object and the physical device go before the
        // bridge is detached and the proxy released. They are destroyed in reverse order, the
        // screen first, so it does not outlive the device it shows.
        VDantePhysicalDevice physical (proxy);
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VDanteConnectionDetailDevice::objectTypeID, nullptr,
                                                                         static_cast<VPhysicalDeviceFace*> (&physical)));
        // `device` is only a view of what the unique_ptr owns. The cast is checked before the
        // screen gets it.
        auto* device = dynamic_cast<VBaseDevice*> (object.get());
        ASSERT_NE (device, nullptr);
        VDanteDeviceSetupNetworkScreen screen;
        screen.setSize (480, 10);

        // Attached: one statistics query per tick; released: none.
        screen.VsetDevice (device, true);
        tick (2);
        ASSERT_TRUE (until ([&] { return sent (0x41) == 2; }, true)) << log.text();
        screen.VreleaseDevice();
        // The two ticks after the release are not checked right away; the count of 2 further down
        // covers them.
        tick (2);

        // Attached again, then "Apply" of a static address on interface 0: the
        // interface control carries address, mask, DNS server and gateway at body
        // offsets 20 to 35, the reset follows, and no query after it.
        screen.VsetDevice (device, true);
        // triggerClick delivers the click through the message queue, so the message loop has to
        // run before the editors can be filled in.
        screen.VgetChangeButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        using S = VDanteDeviceSetupNetworkScreen;
        // The DNS field is left alone, which gives the four zero bytes in the expected body below.
        screen.VgetEditor (0, S::addressField).setText ("192.168.1.20", juce::dontSendNotification);
        screen.VgetEditor (0, S::maskField).setText ("255.255.255.0", juce::dontSendNotification);
        screen.VgetEditor (0, S::gatewayField).setText ("192.168.1.1", juce::dontSendNotification);
        // Two answers are queued before the click, because the alerts ask for them while the
        // message loop runs.
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.VqueueAlertAnswer (0);
        screen.VgetApplyButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
        tick (2);
        ASSERT_TRUE (until ([&] { return sent (0x90) >= 1; }, true)) << log.text();
        // Still the two queries from the first attachment. This covers both the ticks after the
        // release and those after the addressing was applied.
        EXPECT_EQ (sent (0x41), 2);
        EXPECT_FALSE (screen.VisEditing());
    }

    DbtBytes control;
    // The slice compared below ends at 76 + 36 = 112, so a datagram needs more than 111 bytes. If
    // several match, the last one is kept.
    for (const auto& d : atServer (0x400))
        if (d.size() > 111 && d[79] == 0x13)
            control = d;
    ASSERT_FALSE (control.empty());
    const DbtBytes expected { 0xC0, 0xA8, 0x01, 0x14, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0xC0, 0xA8, 0x01, 0x01 };
    // The body starts three bytes before its type's low byte.
    EXPECT_EQ (DbtBytes (control.begin() + 76 + 20, control.begin() + 76 + 36), expected);
    const auto types = relayedTypes();
    // Compares the first position of each type: the control has to leave before the reset, or the
    // device would restart without its new address.
    EXPECT_LT (std::find (types.begin(), types.end(), 0x13), std::find (types.begin(), types.end(), 0x90));

    // Same order as in the polling test: detach the bridge, release the proxy, then delete the
    // manager.
    bridge.Vdetach();
    VBaseProxy::VreleaseProxy (proxy);
    VDanteDeviceProxyManager::VdeleteInstance();
}
