// A second-line DSP processor from its announcement on: the proxy the factory makes
// for its model, going online, the device's notifications, and the value proxies
// of its parameters with their subscription on the value port.
#include "net/VNetTestSupport.h"

#include "VBorelineDSPRig.h"
#include "VProxyTestSupport.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineFamily.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "lua/VLuaDeviceDriverManager.h"

using namespace VBorelineDSPRigs;

class VBorelineDSPEndToEndTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        VDSPProxy::VsetClock (&spacing);
        rig = std::make_unique<DSPRig> (clock);
        ASSERT_TRUE (rig->listening);
        rig->device.VsetCurrentValues (Bytes (VSimulatedBorelineDSPDevice::currentValueSize, 0));
    }

    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance(); // waits for running commands
        if (auto* dsp = VDSPProxyManager::VfindInstance())
            dsp->VreleaseDSPProxyManager();
        VLuaDeviceDriverManager::VdeleteInstance();
        VDSPPeloraProxy::VsetBorelineService (nullptr);
        VDSPProxy::VsetClock (nullptr);
        VProxyTest::TearDown();
        rig.reset();
    }

    /** The device as the second-line service reports it: known first (offline), so
        that the test can hand the proxy its service before it goes online. */
    VBorelineDSPDeviceProxy* announce()
    {
        auto* manager = VBorelineDeviceProxyManager::VgetInstance();
        VBorelineDeviceID identity;
        identity.VcopyFrom (rig->target, false);
        manager->VaddKnownDevice (dspDeviceID, identity);
        auto* proxy = dynamic_cast<VBorelineDSPDeviceProxy*> (manager->VfindDeviceProxy (dspDeviceID));
        if (proxy != nullptr)
        {
            proxy->VsetBorelineService (&rig->service());
            proxy->VsetWaitClock (clock);
        }
        return proxy;
    }

    /** A design on the device, loaded by a proxy of its own. */
    void loadDesign (const SecondLineDesign& design)
    {
        auto* identity = new VBorelineDeviceID();
        identity->VcopyFrom (rig->target, false);
        VBorelineDSPDeviceProxy loader (identity);
        loader.VsetBorelineService (&rig->service());
        ASSERT_TRUE (loader.VperformRemoteCommand (14, design.arguments()));
    }

    int count (const std::string& command) const
    {
        const auto log = rig->device.VgetLog();
        return (int) std::count (log.begin(), log.end(), command);
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    VManualClock spacing;
    std::unique_ptr<DSPRig> rig;
};

TEST_F (VBorelineDSPEndToEndTest, TheModelsAnnouncementMakesTheDSPProxyAndGoingOnlineChecksTheDevice)
{
    SecondLineDesign design ({ 4 });
    loadDesign (design);
    auto* proxy = announce();
    ASSERT_NE (proxy, nullptr) << "the model's definition names the second-line DSP proxy";
    EXPECT_EQ (proxy->VgetDeviceModelName(), "Processor 12x8 (card frame)");

    VBorelineDeviceID online;
    online.VcopyFrom (rig->target, false);
    const int checksBefore = count ("0011");
    VBorelineDeviceProxyManager::VgetInstance()->VDeviceInfoReceived ((juce::int64) dspDeviceID, online, true);
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VgetSyncState() == 1; }, 5000)) << "command 6 ran the online check";
    EXPECT_EQ (count ("0011"), checksBefore + 1);
    EXPECT_EQ (proxy->VgetCachedPresets().VgetHash (4), design.presets->VgetHash (4));

    // The device's notifications: 0x8002 reads the values on the calling thread,
    // 0x8035 checks the device again on a worker.
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    const int readsBefore = count ("002b");
    EXPECT_TRUE (manager->VDeviceNotification8002 ((juce::int64) dspDeviceID));
    EXPECT_EQ (count ("002b"), readsBefore + 1);
    EXPECT_FALSE (manager->VDeviceNotification8002 (0x1234)) << "no proxy of that device";
    manager->VDeviceNotification8035 ((juce::int64) dspDeviceID);
    EXPECT_TRUE (VwaitUntil ([&] { return count ("0011") == checksBefore + 2 && count ("002b") == readsBefore + 2; }, 5000));
}

// A family made on a service of its own (not the application's) hands that service to
// the proxies its manager makes: their online check reaches the device through it.
TEST_F (VBorelineDSPEndToEndTest, AFamilyOnAServiceOfItsOwnSendsItsProxiesRequestsThroughIt)
{
    SecondLineDesign design ({ 4 });
    loadDesign (design);
    VBorelineFamily family (&rig->service());
    family.VjoinService();
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    VBorelineDeviceID known;
    known.VcopyFrom (rig->target, false);
    manager->VaddKnownDevice (dspDeviceID, known);
    auto* proxy = dynamic_cast<VBorelineDSPDeviceProxy*> (manager->VfindDeviceProxy (dspDeviceID));
    ASSERT_NE (proxy, nullptr);
    proxy->VsetWaitClock (clock);

    const int checksBefore = count ("0011");
    VBorelineDeviceID online;
    online.VcopyFrom (rig->target, false);
    manager->VDeviceInfoReceived ((juce::int64) dspDeviceID, online, true);
    EXPECT_TRUE (VwaitUntil ([&] { return proxy->VgetSyncState() == 1; }, 5000)) << "the online check reached the device";
    EXPECT_EQ (count ("0011"), checksBefore + 1);
    // Leaving, the family takes its service back from the proxies, which may outlive it.
    family.VleaveService();
    EXPECT_EQ (proxy->VgetChosenBorelineService(), nullptr);
}

// The first value proxy of a second-line device subscribes the device (its values
// pass the value port), the release of its last one unsubscribes it; a value proxy
// reads and writes its parameter on the device.
TEST_F (VBorelineDSPEndToEndTest, ValueProxiesOfASecondLineDeviceSubscribeItAndReachTheDevice)
{
    ASSERT_NE (announce(), nullptr);
    auto* dsp = VDSPProxyManager::VgetInstance();
    VDSPPeloraProxy::VsetBorelineService (&rig->service());

    VBorelineTestFrames::Header h;
    h.payloadType = 0;
    h.linkType = 2;
    h.source = dspDeviceID;
    const auto valueFrame = [&] (int32_t value)
    {
        return VBorelineTestFrames::standard (h, VBorelineTestFrames::Payload().raw (rigAddress ("EQ12", 3, 10, 1, 0, 4)).u32 ((uint32_t) value));
    };
    const auto passes = [&]
    {
        const auto frame = valueFrame (0);
        bool drop = true;
        rig->service().VfilterMessage (0, frame.data(), (int) frame.size(), drop);
        return ! drop;
    };
    EXPECT_FALSE (passes());

    // A proxy made before the manager joined the service is subscribed when it joins.
    auto eq12 = rigParameter ("EQ12", 3, 10, 1, 0, 4);
    auto* value = dynamic_cast<VDSPPeloraProxy*> (dsp->VacquireDSPProxy (dspDeviceID, eq12));
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (passes());
    dsp->VinitializeDSPProxyManager (VMarwenService::VgetInstance(), rig->service());
    EXPECT_TRUE (passes());

    // A value the device sends to the value port reaches the proxy.
    const int valuePort = rig->service().VgetServerPort (1);
    ASSERT_GT (valuePort, 0);
    ASSERT_TRUE (rig->rig.device.Vsend (valuePort, valueFrame (-25)));
    EXPECT_TRUE (VwaitUntil ([&] { return value->VgetProxyValue() == juce::var (-25); }));

    // Written to and read from the device.
    ASSERT_TRUE (value->VupdateNetwork (42, false));
    EXPECT_TRUE (VwaitUntil ([&] { return rig->device.VgetDSPValue (rigAddress ("EQ12", 3, 10, 1, 0, 4)) == 42; }));
    rig->device.VsetDSPValue (rigAddress ("EQ12", 3, 10, 1, 0, 4), 77);
    EXPECT_TRUE (VwaitUntil ([&] { return value->VgetWriteState() == 0; }));
    ASSERT_TRUE (value->VperformRemoteCommand (101, {}));
    EXPECT_EQ (value->VgetProxyValue(), juce::var (77));
    juce::String text;
    value->VobtainDSPReadCommandString (text);
    EXPECT_TRUE (text.startsWith ("04 00 20 ")) << text;

    // The last user goes: the next tick deletes the proxy and unsubscribes the device;
    // a new first proxy subscribes it again.
    value->VremoveProxyUser();
    dsp->VnetworkTimerCallback();
    EXPECT_EQ (dsp->VgetProxyCount (dspDeviceID), 0);
    EXPECT_FALSE (passes());
    auto* again = dsp->VacquireDSPProxy (dspDeviceID, eq12);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (passes());
    again->VremoveProxyUser();
}

// One sender floods the line with device-information records of site managers that do
// not exist (their proxies send through a service without a TCP client: every exchange
// fails at once) while a real processor announces from another address. The flood holds the 256 places; the processor gets the first place that goes
// quiet, its online check succeeds and confirms it, and from then on it holds no place:
// however long the flood goes on it stays, beyond the cap, while the flood's devices
// keep changing places among themselves.
TEST_F (VBorelineDSPEndToEndTest, ADeviceWhoseOnlineCheckSucceedsIsConfirmedAndStaysBeyondTheCapOfAFlood)
{
    constexpr uint32_t flooder = 0x0A000009, unit = 0x0A00000A;
    SecondLineDesign design ({ 4 });
    loadDesign (design);
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&now] { return now; });
    // A worker still running the unit's command asks the clock after the test's end:
    // it goes before `now` does.
    struct ClockBack
    {
        VBorelineDeviceProxyManager* manager;
        ~ClockBack() { manager->VsetClock ({}); }
    } clockBack { manager };

    uint64_t fake = 0x00EE00000000ull;
    const auto flood = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            VBorelineDeviceID identity;
            identity.VsetID (fake);
            identity.VsetDeviceName ("Fake " + juce::String (i));
            identity.VsetModelName ("BSM-100");
            manager->VDeviceInfoReceived ((juce::int64) fake++, identity, true, flooder);
        }
    };
    // Only the processor's proxy reaches the simulated device.
    const auto announceUnit = [&]
    {
        VBorelineDeviceID identity;
        identity.VcopyFrom (rig->target, false);
        manager->VsetProxyService (&rig->service(), clock);
        manager->VDeviceInfoReceived ((juce::int64) dspDeviceID, identity, true, unit);
        manager->VsetProxyService (nullptr, nullptr);
    };

    flood (256);
    announceUnit();
    EXPECT_EQ (manager->VgetProxyCount(), 256);
    EXPECT_EQ (manager->VfindDeviceProxy (dspDeviceID), nullptr);

    now += VProxyAdmission::heardOnlyQuietMs;
    flood (20);
    announceUnit();
    auto* proxy = manager->VfindDeviceProxy (dspDeviceID);
    ASSERT_NE (proxy, nullptr);
    // Workers' listener calls take the message-manager lock: the loop runs meanwhile.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return proxy->VisConfirmed(); }, 20000))
        << "command 6 ran the online check";
    EXPECT_FALSE (manager->VgetAdmission().VisHeardOnly (dspDeviceID));
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 255);

    // The flood goes on for a minute of the manager's clock.
    for (int second = 0; second < 60; ++second)
    {
        now += VProxyAdmission::heardOnlyReplaceGapMs;
        flood (10);
    }
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 256);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (flooder), 256);
    EXPECT_EQ (manager->VgetProxyCount(), 257);
    EXPECT_EQ (manager->VfindDeviceProxy (dspDeviceID), proxy);
    EXPECT_TRUE (proxy->VisConfirmed());
}
