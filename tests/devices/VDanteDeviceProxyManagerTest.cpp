// The Dante device proxy manager fed with the Dante layer's reports by device name, as
// the bridge passes them on, with the physical device manager listening where the
// device list file matters.
#include "VDanteTestSupport.h"
#include "VProxyTestSupport.h"

#include "core/VHeartbeatMonitorLog.h"
#include "devices/values/VDSPProxy.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "support/VLogCapture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace
{
// Written as MAC bytes this is 00-1D-C1-00-00-2A, the form the heartbeat monitor test looks for.
constexpr uint64_t stageID = 0x001DC100002Aull;

uint32_t danteManagerAddress (uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = { a, b, c, d };
    uint32_t value = 0;
    std::memcpy (&value, bytes, 4);
    return value;
}
} // namespace

// Plays the part of the Dante layer: short helpers send one kind of report each to the manager,
// and a listener records which proxies were added or removed. A test can send single reports to
// check an intermediate state, or let one helper bring a device up completely.
class VDanteDeviceProxyManagerTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        vfreshManager();
    }

    // The listener is a member of the fixture, so it is taken off both lists before the base
    // teardown goes on. The check covers a setup that ended before there was a manager.
    void TearDown() override
    {
        if (manager != nullptr)
        {
            manager->VremoveProxyListener (&listener);
            manager->VremoveProxyRemovalListener (&listener);
        }
        VProxyTest::TearDown();
    }

    // The record is cleared after the old instance is deleted, so calls made during its deletion
    // are not counted for the new one. The new instance knows no listeners, so both registrations
    // are repeated. Proxies obtained from the old manager must not be used afterwards.
    void vfreshManager()
    {
        VDanteDeviceProxyManager::VdeleteInstance();
        listener.calls.clear();
        listener.proxies.clear();
        manager = VDanteDeviceProxyManager::VgetInstance();
        manager->VaddProxyListener (&listener);
        manager->VaddProxyRemovalListener (&listener);
    }

    void info (const juce::String& name)    { manager->VdanteDeviceInfoUpdateHandler (name, "Vendor", 0x11, "Box", 0x22, "1.0.0"); }
    void counts (const juce::String& name)  { manager->VdeviceNumberOfDanteIOUpdateHandler (name, 8, 4); }
    // The device ID stays the same for each interface, while MAC and address follow the index. For
    // the stage device, interface 1 gets the MAC ending in 2B and the address 127.0.0.3.
    void address (const juce::String& name, uint64_t id, int interfaceIndex = 0, int count = 1)
    {
        uint8_t mac[6];
        VUtility::VsetMACAddressBytes (id + (uint64_t) interfaceIndex, mac);
        manager->VdeviceInterfaceUpdateHandler (name, id, count, interfaceIndex, mac,
                                                danteManagerAddress (127, 0, 0, (uint8_t) (2 + interfaceIndex)));
    }
    // A link that is up is reported with a speed of 1000, one that is down with 0 for both state
    // and speed.
    void link (const juce::String& name, uint64_t id, bool up, int interfaceIndex = 0)
    {
        manager->VdeviceInterfaceOnlineStatusUpdateHandler (name, id, interfaceIndex, up ? 1 : 0, up ? 1000 : 0);
    }

    /** A device found, with manufacturer data, counts, its ID and link. */
    VDanteDeviceProxy* announce (const juce::String& name, uint64_t id, bool online)
    {
        // The found report comes first because it makes the proxy; the manufacturer data and
        // counts that follow carry only the name and need a proxy to go to. The address report
        // then replaces the temporary ID by the real one, which completes the announcement. The
        // link comes last and decides whether the proxy ends up online.
        manager->VdanteDeviceFoundHandler (name, online);
        info (name);
        counts (name);
        address (name, id);
        link (name, id, online);
        return manager->VgetDanteDeviceProxy (name);
    }

    // Counts only the added calls, so removals recorded by the same listener do not disturb the
    // number.
    int announcements() const
    {
        int n = 0;
        for (const auto& call : listener.calls)
            n += call == "added" ? 1 : 0;
        return n;
    }

    VDanteDeviceProxyManager* manager = nullptr;
    VRecordingProxyListener listener;
};

// No found report is sent, so each report meets a name the manager does not know. The count and
// channel reports must log one error that names their handler, the others must leave no error, and
// none may create a proxy.
TEST_F (VDanteDeviceProxyManagerTest, ReportsOfAnUnknownDeviceAreLoggedOrDroppedByTheirKind)
{
    VLogCapture log;
    struct Case
    {
        std::function<void()> report;
        const char* operation;   // null: dropped without a line
    };
    const Case cases[] = {
        { [&] { counts ("StageA"); }, "VdeviceNumberOfDanteIOUpdateHandler" },
        { [&] { manager->VdeviceDanteTransmitChannelNameChangedHandler ("StageA", 0, "Ch1", ""); }, "VdeviceDanteTransmitChannelNameChangedHandler" },
        { [&] { manager->VdeviceDanteTransmitChannelInfoChangedHandler ("StageA", 0, 48000, 1, 0); }, "VdeviceDanteTransmitChannelInfoChangedHandler" },
        { [&] { manager->VdeviceDanteReceiveChannelNameChangedHandler ("StageA", 0, "In1"); }, "VdeviceDanteReceiveChannelNameChangedHandler" },
        { [&] { manager->VdeviceDanteReceiveChannelConnectionChangedHandler ("StageA", 0, ""); }, "VdeviceDanteReceiveChannelConnectionChangedHandler" },
        { [&] { manager->VdeviceDanteReceiveChannelInfoChangedHandler ("StageA", 0, 48000, 0); }, "VdeviceDanteReceiveChannelInfoChangedHandler" },
        { [&] { manager->VdeviceInterfaceDetailUpdateHandler ("StageA", 0, 0, 0, 0, 1); }, nullptr },
        { [&] { manager->VdeviceVersionsUpdateHandler ("StageA", "M", "1", "2", 0); }, nullptr },
        { [&] { manager->VdeviceSampleRateUpdateHandler ("StageA", 48000, { 48000 }); }, nullptr },
        { [&] { manager->VdeviceEncodingUpdateHandler ("StageA", 24, { 24 }); }, nullptr },
        { [&] { manager->VdeviceClockSyncStateUpdateHandler ("StageA", 3, 0, 0, 0, 0); }, nullptr },
        { [&] { manager->VdeviceClockingStateUpdateHandler ("StageA", 0, 9); }, nullptr },
        { [&] { manager->VdeviceIfstatUpdateHandler ("StageA", 0, 0, 0, 0, 0, 0); }, nullptr },
        { [&] { manager->VdeviceUnicastPerformanceUpdateHandler ("StageA", 1, 16, 1); }, nullptr },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the errors read below come from this report alone.
        log.clear();
        c.report();
        const auto errors = log.errors();
        if (c.operation == nullptr)
        {
            EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (errors.size(), 1) << c.operation;
            EXPECT_EQ (errors[0], "VDanteDeviceProxyManager->" + juce::String (c.operation) + ": Cannot find device Proxy: StageA");
        }
    }
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), nullptr) << "none of them makes a proxy";
    EXPECT_EQ (manager->VgetProxyCount(), 0);
}

// Runs through all six orders of the three reports. The device must be announced by whichever
// comes last, and not before.
TEST_F (VDanteDeviceProxyManagerTest, AFoundDeviceIsAnnouncedOnceItsDataCountsAndIDAreAllKnown)
{
    enum Step { infoStep, countsStep, addressStep };
    // The steps start in ascending order. The permutation loop needs this, since it ends when the
    // order wraps round and would otherwise skip the earlier ones.
    std::array<Step, 3> order { infoStep, countsStep, addressStep };
    do
    {
        // Each order needs a manager that has never seen the device, or the announcement of the
        // round before would count.
        vfreshManager();
        const juce::String trace = juce::String ((int) order[0]) + juce::String ((int) order[1]) + juce::String ((int) order[2]);
        manager->VdanteDeviceFoundHandler ("StageA", true);
        auto* proxy = manager->VgetDanteDeviceProxy ("StageA");
        ASSERT_NE (proxy, nullptr);
        EXPECT_TRUE (VDanteDeviceProxyManager::VisTemporaryID (proxy->VgetDeviceID())) << "a temporary ID to begin with";
        EXPECT_GE (proxy->VgetDeviceID(), VDanteDeviceProxyManager::firstTemporaryID);
        // Until the address report arrives the proxy can be found by its name only; it joins the
        // count by ID later.
        EXPECT_EQ (manager->VgetProxyCount(), 0) << "not by ID before the MAC is known";

        for (size_t i = 0; i < order.size(); ++i)
        {
            switch (order[i])
            {
                case infoStep:    info ("StageA"); break;
                case countsStep:  counts ("StageA"); break;
                case addressStep: address ("StageA", stageID); break;
            }
            // With the order 012 the count is 0 after the data, 0 after the channel counts and 1
            // after the address.
            EXPECT_EQ (announcements(), i == 2 ? 1 : 0) << trace << " after step " << (int) i;
        }
        EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), proxy) << "the same proxy all along";
        EXPECT_EQ (manager->VgetDanteDeviceProxyByID (stageID), proxy);
        EXPECT_EQ (proxy->VgetDeviceID(), stageID);

        // Nothing that follows announces it again.
        link ("StageA", stageID, true);
        info ("StageA");
        counts ("StageA");
        manager->VdanteDeviceFoundHandler ("StageA", true);
        address ("StageA", stageID);
        // Repeating each report, the found report included, must leave the count at one.
        EXPECT_EQ (announcements(), 1) << trace;
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST_F (VDanteDeviceProxyManagerTest, TheAnnouncedDeviceIsWrittenToTheDeviceList)
{
    // The physical device manager has to be registered before the device is announced, since it
    // learns of the device through the proxy manager.
    VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers();
    announce ("StageA", stageID, true);
    auto* device = VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (stageID);
    ASSERT_NE (device, nullptr);
    // The 8 is the first number of the count report sent by the helper.
    EXPECT_EQ (device->VgetDanteNumberOfInputs(), 8);
    VPhysicalDeviceManager::VgetInstance()->VflushDeviceList();   // changes are written together
    const auto text = VPhysicalDeviceManager::VgetInstance()->VgetDeviceListFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("<DEVICE_DANTE")) << text;
    EXPECT_TRUE (text.contains ("NAME=\"StageA\"")) << text;
    EXPECT_TRUE (text.contains ("DANTE_PRODUCT_TYPE=\"Box\"")) << text;
}

TEST_F (VDanteDeviceProxyManagerTest, ADeviceRenamedOnTheNetworkKeepsItsProxy)
{
    auto* proxy = announce ("StageA", stageID, true);
    ASSERT_NE (proxy, nullptr);
    VRecordingProxyLetters letters (*proxy);

    // Its next interface report comes under the new name: found by its ID.
    address ("StageB", stageID);
    // The old name must stop working at the same time, so that one device is never reachable under
    // two names.
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageB"), proxy);
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), nullptr);
    EXPECT_EQ (proxy->VgetDeviceName(), "StageB");
    EXPECT_TRUE (letters.Vtake().contains ("d"));

    // A report under the new name that came first made a proxy of its own, which gives
    // way to the device's proxy once the ID shows who it is.
    manager->VdanteDeviceFoundHandler ("StageC", true);
    // This pointer is good only until the next address report, which puts the device's own proxy
    // in its place. It is compared before that and not touched later.
    auto* interim = manager->VgetDanteDeviceProxy ("StageC");
    ASSERT_NE (interim, proxy);
    address ("StageC", stageID);
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageC"), proxy);
    EXPECT_EQ (proxy->VgetDeviceName(), "StageC");
    // The interim proxy got no manufacturer data, counts or ID of its own, so it was never
    // announced, and the device itself is not announced again for a new name.
    EXPECT_EQ (announcements(), 1);

    // Renaming by hand moves only a proxy's own name to a free one.
    EXPECT_FALSE (manager->VrenameDeviceProxy (proxy, "StageA", "StageD"));
    announce ("Other", stageID + 0x100, false);
    // Refused because another device already holds the wanted name. The proxy keeps StageC, as the
    // next call shows by renaming from it.
    EXPECT_FALSE (manager->VrenameDeviceProxy (proxy, "StageC", "Other"));
    EXPECT_TRUE (manager->VrenameDeviceProxy (proxy, "StageC", "StageD"));
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageD"), proxy);
    EXPECT_EQ (proxy->VgetDeviceName(), "StageD");
    EXPECT_TRUE (letters.Vtake().contains ("d"));
}

TEST_F (VDanteDeviceProxyManagerTest, OnlyAnOfflineProxyIsRemovedWithItsDSPProxiesCleared)
{
    VLogCapture log (2);
    auto* proxy = announce ("StageA", stageID, true);
    ASSERT_NE (proxy, nullptr);

    // An online device is refused with its own log line and stays registered.
    EXPECT_FALSE (manager->VremoveOfflineProxy (stageID));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxyManager::VremoveOfflineProxy: Device is ONLINE! Device ID:" + juce::String (stageID)));
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), proxy);

    // A DSP value proxy aimed at the device loses its target with it.
    VDSPPeloraParameterID parameter;
    parameter.VsetDeviceID (stageID);
    parameter.VsetModuleID (7);
    parameter.VcomputeParameterKey();
    auto* value = VDSPProxyManager::VgetInstance()->VgetDSPProxy (stageID, parameter);
    ASSERT_NE (value, nullptr);
    // The target is a pointer to the identity held by the Dante proxy. Removal has to clear it, or
    // the value proxy would go on pointing into a deleted object.
    value->VsetTargetDevice (proxy->VgetIdentity());

    // The device was announced with a single interface, so taking that link down puts the whole
    // proxy offline and makes it removable.
    link ("StageA", stageID, false);
    ASSERT_FALSE (proxy->VisProxyOnline());
    EXPECT_TRUE (manager->VremoveOfflineProxy (stageID));
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added", "removed" }));
    // Only the address is compared. The proxy may already be deleted, so it must not be
    // dereferenced here.
    EXPECT_EQ (listener.proxies.getLast(), proxy);
    EXPECT_EQ (value->VgetTargetDevice(), nullptr);
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), nullptr);
    EXPECT_EQ (manager->VgetDanteDeviceProxyByID (stageID), nullptr);

    // A second removal finds nothing and fails with a different log line than the refusal of an
    // online device.
    EXPECT_FALSE (manager->VremoveOfflineProxy (stageID));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxyManager::VremoveOfflineProxy: Device Not found! Device ID:" + juce::String (stageID)));

    // Reported again, the device gets a new proxy.
    EXPECT_NE (announce ("StageA", stageID, true), nullptr);
    // The removal ended the old proxy's announcement, so the same ID is announced afresh and the
    // listener has now recorded two.
    EXPECT_EQ (announcements(), 2);
}

// A device restored from stored data needs no reports: one call makes the proxy, announces it and
// leaves it offline on both interfaces, with names, counts and addresses as stored.
TEST_F (VDanteDeviceProxyManagerTest, AStoredDeviceIsAnOfflineProxyKeepingItsStoredValues)
{
    VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers();
    VDanteDeviceID stored;
    stored.VsetID (stageID);
    stored.VsetDeviceName ("Stored");
    stored.VsetDanteDeviceVendorName ("Vendor");
    stored.VsetDanteDeviceModelName ("Model X");
    stored.VsetDanteDeviceSWVersion ("4.1");
    stored.VsetDanteDeviceNumInputs (4);
    stored.VsetDanteDeviceNumOutputs (2);
    stored.VsetDanteDeviceNumInterfaces (2);
    for (int i = 0; i < 2; ++i)
    {
        uint8_t mac[6], ip[4] = { 10, 0, 0, (uint8_t) (5 + i) }, mask[4] = { 255, 255, 0, 0 };
        VUtility::VsetMACAddressBytes (stageID + (uint64_t) i, mac);
        stored.VsetDanteDeviceMac (i, mac);
        stored.VsetDanteDeviceIP (i, ip);
        stored.VsetDanteDeviceSubnetMask (i, mask);
    }

    manager->VaddDeviceFromDeviceID (stageID, stored);
    auto* proxy = manager->VgetDanteDeviceProxyByID (stageID);
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (announcements(), 1);
    EXPECT_FALSE (proxy->VisProxyOnline());
    EXPECT_FALSE (proxy->VgetDanteDeviceOnlineStatus());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (proxy->VgetDanteInterfaceOnline (i));
        EXPECT_EQ (proxy->VgetDanteDeviceIp (i), 0x0A000005u + (uint32_t) i);
        EXPECT_EQ (proxy->VgetDanteDeviceSubnetMask (i), 0xFFFF0000u);
    }
    EXPECT_EQ (proxy->VgetDanteModelName(), "Model X");
    // The stored inputs are the proxy's receive channels.
    EXPECT_EQ (proxy->VgetDanteNumberOfReceiveChannels(), 4);

    VPhysicalDeviceManager::VgetInstance()->VflushDeviceList();   // changes are written together
    const auto text = VPhysicalDeviceManager::VgetInstance()->VgetDeviceListFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("DANTE_MODEL_NAME=\"Model X\"")) << text;
    EXPECT_TRUE (text.contains ("DANTE_SUBNET_1=\"255.255.0.0\"")) << text;
}

TEST_F (VDanteDeviceProxyManagerTest, TheHeartbeatMonitorListsOnlyTheOnlineDanteDevice)
{
    announce ("StageA", stageID, true);
    // Given a distant ID so that its MAC cannot be mistaken for another interface of the first
    // device.
    announce ("Quiet", stageID + 0x100, false);
    const auto monitor = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("monitor.log");
    ASSERT_TRUE (VUtility::VstartHeartbeatMonitorLog (monitor));
    manager->VreportHeartbeatStatus();
    // The log is stopped before the file is read back.
    VUtility::VstopHeartbeatMonitorLog();

    const auto lines = juce::StringArray::fromLines (monitor.loadFileAsString().trim());
    int danteLines = 0;
    // A line counts once whichever name it holds, so a total of one rules out both a second line
    // for the online device and a line for the offline one. The check after it shows which of the
    // two was listed.
    for (const auto& line : lines)
        danteLines += line.contains ("StageA") || line.contains ("Quiet") ? 1 : 0;
    EXPECT_EQ (danteLines, 1) << monitor.loadFileAsString();
    EXPECT_TRUE (monitor.loadFileAsString().contains (" ONLINE  StageA  00-1D-C1-00-00-2A  127.0.0.2"))
        << monitor.loadFileAsString();
}

// One thread keeps sending reports while another removes the proxy they are meant for. A report
// that already holds the proxy must be able to finish with it, and later reports must neither
// reach it nor bring it back.
TEST_F (VDanteDeviceProxyManagerTest, AnOfflineProxyRemovedWhileReportsArriveGoesOnlyAfterThem)
{
    auto* proxy = announce ("StageA", stageID, false);
    ASSERT_NE (proxy, nullptr);
    std::atomic<bool> removed { false };
    std::atomic<int> reportsBefore { 0 }, reportsAfter { 0 };

    // The processing thread's part: reports for the device, on and on, until well
    // after its removal.
    std::thread reports ([this, &removed, &reportsBefore, &reportsAfter] {
        // Runs until 200 rounds have started after the removal. The upper limit ends the thread if
        // the removal never comes.
        for (int i = 0; i < 100000 && reportsAfter.load() < 200; ++i)
        {
            // Read before the reports are sent, so a round counted as after the removal lies
            // wholly behind it. A round that overlaps the removal counts as before.
            const bool gone = removed.load();
            manager->VdeviceDanteTransmitChannelNameChangedHandler ("StageA", i % 8, "Ch" + juce::String (i), "");
            manager->VdeviceDanteReceiveChannelInfoChangedHandler ("StageA", i % 8, 48000, (uint8_t) (i & 1));
            manager->VdeviceIfstatUpdateHandler ("StageA", 0, i, i, i, i, 0);
            ++(gone ? reportsAfter : reportsBefore);
        }
    });

    // The message thread's part: the network view removes the device meanwhile.
    for (int wait = 0; wait < 5000 && reportsBefore.load() < 100; ++wait)
        juce::Thread::sleep (1);
    // Succeeds because the device was announced offline and none of the reports sent by the thread
    // brings its link up.
    EXPECT_TRUE (manager->VremoveOfflineProxy (stageID));
    removed = true;
    // Joined before any further check, because the thread uses the fixture and the local counters
    // by reference.
    reports.join();
    EXPECT_GE (reportsAfter.load(), 200);
    // A deletion left to the last report happens on the message thread.
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (manager->VgetDanteDeviceProxy ("StageA"), nullptr);
    // One removal is recorded, however many reports were under way, and no late report led to a
    // second announcement.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added", "removed" }));
}
