// The second-line DSP proxy against a simulated processor: design load, online
// check, value read, periodic read and the caches.
#include "net/VNetTestSupport.h"
#include "VProxyTestSupport.h"
#include "support/VTestFiles.h"

#include "VBorelineDSPRig.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>

using namespace VBorelineDSPRigs;

namespace
{
Bytes bytesOf (const uint8_t* data, uint32_t size)
{
    return data != nullptr ? Bytes (data, data + size) : Bytes();
}

Bytes fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return Bytes ((const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize());
}

/** The CPU requests of the device's log that are not data segments or ends of a transfer. */
std::vector<std::string> steps (const std::vector<std::string>& log, size_t from = 0)
{
    static const char* const skipped[] = { "0016", "0018", "001e", "0020", "002e", "0030", "0053", "0055",
                                           "0015", "0017", "001d", "001f", "002d", "002f", "0054", "0056" };
    std::vector<std::string> result;
    for (size_t i = from; i < log.size(); ++i)
        if (std::find (std::begin (skipped), std::end (skipped), log[i]) == std::end (skipped))
            result.push_back (log[i]);
    return result;
}

/** A current-value block: byte 0 enabled, value i at 4608 + 4 i. */
Bytes currentValues (int count, uint8_t enabled = 0)
{
    Bytes block (VSimulatedBorelineDSPDevice::currentValueSize, 0);
    block[0] = enabled;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            block[4608 + 4 * (size_t) i + (size_t) b] = (uint8_t) ((uint32_t) (1000 + i) >> (24 - 8 * b));
    return block;
}
} // namespace

class VBorelineDSPDeviceProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        rig = std::make_unique<DSPRig> (clock);
        ASSERT_TRUE (rig->listening);
        rig->device.VsetCurrentValues (currentValues (2));
        proxy = makeProxy();
    }

    void TearDown() override
    {
        // Attempts still waiting in the pool hold the proxy: they go first.
        VProxyProcessorPool::VdeleteInstance();
        proxy.reset();
        rig.reset();
        VDSPProxyManager::VdeleteInstance();
        VSystemSettings::get().dspPeriodicRead = 0;
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VBorelineDSPDeviceProxy> makeProxy()
    {
        auto* identity = new VBorelineDeviceID();
        identity->VcopyFrom (rig->target, false);
        auto made = std::make_unique<VBorelineDSPDeviceProxy> (identity);
        made->VobjectInitialize();
        made->VsetBorelineService (&rig->service());
        made->VsetWaitClock (clock);
        return made;
    }

    VBorelineDeviceID& identity() { return *dynamic_cast<VBorelineDeviceID*> (proxy->VgetIdentity()); }

    juce::File cacheFile (const juce::String& suffix) const
    {
        return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (dspDeviceID) + suffix);
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<DSPRig> rig;
    std::unique_ptr<VBorelineDSPDeviceProxy> proxy;
};

// Command 14 clears both information records, sends netlist, schematic, presets and
// configuration, reads them back, caches what the device holds, then sends mask,
// name, the initialise action and the run request and reads the values.
TEST_F (VBorelineDSPDeviceProxyTest, AForcedLoadSendsVerifiesAndCachesTheWholeDesign)
{
    SecondLineDesign design ({ 0, 3 }, 10, 2);
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    EXPECT_EQ (rig->device.VgetInfoLoads(),
               (std::vector<std::string> { "netlist 0 ", "schematic 0 ", "netlist 4096 " + design.netlist->VgetHash().toStdString(),
                                           "schematic " + std::to_string (design.schematic->VgetDataSize()) + " "
                                               + design.schematic->VgetHash().toStdString() }));
    EXPECT_EQ (steps (rig->device.VgetLog()),
               (std::vector<std::string> { "0012", "001a", "0014", "001c", "0012", "001a", "002c", "002c", "0051",
                                           "0011", "0019", "0013", "001b", "000f", "000f", "000f", "000f", "000f", "000f",
                                           "000f", "002b", "002b", "0052", "0010", "000b", "0050", "0027", "002b" }));

    // The device holds the design, the caches hold what the device holds.
    uint32_t size = 0;
    const auto* netlistData = design.netlist->VgetUsedNetlistBuffer (size);
    EXPECT_EQ (rig->device.VgetNetlist(), bytesOf (netlistData, size));
    EXPECT_EQ (fileBytes (cacheFile ("_Netlist.dat")), rig->device.VgetNetlist());
    EXPECT_EQ (fileBytes (cacheFile ("_Schematic.xml")), rig->device.VgetSchematic());
    EXPECT_EQ (fileBytes (cacheFile ("_3rdParty.dat")), rig->device.VgetThirdPartyConfig());
    const auto presetCache = fileBytes (cacheFile ("_Preset.dat"));
    ASSERT_EQ (presetCache.size(), 70u * VDSPBorelinePreset::blockSize);
    for (int n : { 0, 3 })
        EXPECT_EQ (Bytes (presetCache.begin() + (long) (n * VDSPBorelinePreset::blockSize),
                          presetCache.begin() + (long) ((n + 1) * VDSPBorelinePreset::blockSize)),
                   rig->device.VgetPreset (n))
            << n;
    EXPECT_EQ (presetCache[VDSPBorelinePreset::blockSize], 0xFF) << "an absent preset is cached as 0xFF";

    EXPECT_EQ (identity().VgetNetlistHash(), design.netlist->VgetHash());
    EXPECT_EQ (identity().VgetNetlistSize(), 4096u);
    EXPECT_EQ (identity().VgetSchematicHash(), design.schematic->VgetHash());
    EXPECT_EQ (identity().VgetSchematicSize(), design.schematic->VgetDataSize());
    EXPECT_EQ (identity().VgetPresetHash (3), design.presets->VgetHash (3));

    Bytes mask (70, 0xFF);
    mask[0] = mask[3] = 0x00;
    EXPECT_EQ (rig->device.VgetMask(), mask);
    EXPECT_EQ (rig->device.VgetName(), "Hall DSP");
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_EQ (proxy->VgetAttachedProxyCount(), 2) << "the values went to two value proxies";
}

// Command 13 with the device's own netlist and schematic sends only what changed:
// the changed presets and the configuration, then mask, name, initialise and the
// values, and no run request; with nothing changed and no configuration it sends
// no transfer at all.
TEST_F (VBorelineDSPDeviceProxyTest, AnUnchangedNetlistIsNotSentAgain)
{
    SecondLineDesign first ({ 1, 2 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, first.arguments()));

    SecondLineDesign changed ({ 1, 2, 5 }, 10, 1);
    changed.presets->VwriteNextPresetValue (2, 99);
    changed.presets->VgenerateAllHashes();
    auto mark = rig->device.VgetLog().size();
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, changed.arguments()));
    const auto second = steps (rig->device.VgetLog(), mark);
    EXPECT_EQ (second, (std::vector<std::string> { "0011", "0019", "002c", "002c", "0051", "0011", "0019", "000f", "000f", "000f",
                                                   "000f", "000f", "000f", "000f", "002b", "002b", "0052", "0010", "000b", "0050",
                                                   "002b" }));
    std::vector<uint16_t> loadedPresets;
    for (auto& request : rig->device.VgetRequests())
        if (rigNumber (request, 19, 2) == 0x002C)
            loadedPresets.push_back ((uint16_t) rigNumber (request, 21, 2));
    EXPECT_EQ (loadedPresets, (std::vector<uint16_t> { 1, 2, 2, 5 }));
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: No need to load same netlist to device. Return."), 1);

    SecondLineDesign same ({ 1, 2, 5 });
    same.presets->VwriteNextPresetValue (2, 99);
    same.presets->VgenerateAllHashes();
    mark = rig->device.VgetLog().size();
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, same.arguments()));
    EXPECT_EQ (steps (rig->device.VgetLog(), mark), (std::vector<std::string> { "0011", "0019", "0010", "000b", "0050", "002b" }));

    // A design without presets masks all seventy.
    SecondLineDesign none ({});
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, none.arguments()));
    EXPECT_EQ (rig->device.VgetMask(), Bytes (70, 0xFF));
}

TEST_F (VBorelineDSPDeviceProxyTest, LoadFailuresStopAndClearTheLoadingFlag)
{
    struct Case
    {
        const char* name;
        uint16_t failing;
        int occurrence;
        const char* logText;
        bool verified;
    };
    const Case cases[] = {
        { "netlist transfer", 0x0014, 1, "error updating device Netlist/Schematic!", false },
        { "second preset", 0x002C, 2, "error loading preset data for Preset ID:4", false },
        { "configuration", 0x0051, 1, "error updating device 3rd Party Config!", false },
        { "verification read", 0x0013, 1, "Netlist verification error", false },
        { "mask", 0x0010, 1, "error loading preset mask", true },
        { "name", 0x000B, 1, "error setting device name!", true },
        { "run request", 0x0027, 1, "error issuing netlist run command to device!", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig = std::make_unique<DSPRig> (clock);
        ASSERT_TRUE (rig->listening);
        rig->device.VsetCurrentValues (currentValues (2));
        proxy = makeProxy();
        rig->device.VfailCommand (c.failing, c.occurrence);
        SecondLineDesign design ({ 1, 4 }, 10, 1);
        EXPECT_FALSE (proxy->VperformRemoteCommand (14, design.arguments()));
        EXPECT_EQ (VcountInLog (juce::String ("VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: ") + c.logText), 1);
        EXPECT_FALSE (proxy->VisLoading());
        // Before the verification the identity keeps its former hashes; after it
        // they are the verified ones, whatever fails later.
        EXPECT_EQ (identity().VgetNetlistHash() == design.netlist->VgetHash(), c.verified);
    }

    // A design without one of its four objects reaches no device.
    auto arguments = SecondLineDesign ({}).arguments();
    arguments.set (3, juce::var());
    const auto before = rig->device.VgetRequests().size();
    EXPECT_FALSE (proxy->VperformRemoteCommand (14, arguments));
    EXPECT_EQ (rig->device.VgetRequests().size(), before);
}

TEST_F (VBorelineDSPDeviceProxyTest, TheOnlineCheckFollowsWhatTheDeviceReports)
{
    // An empty device: state 3.
    EXPECT_FALSE (proxy->vcheckDSPDeviceOnlineAction (false, true, true));
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: Empty Netlist and Schematic"), 1);

    // A design on the device is fetched, cached and becomes the identity's.
    SecondLineDesign design ({ 7 }, 10, 1);
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    auto fresh = makeProxy();
    ASSERT_TRUE (fresh->VperformRemoteCommand (8, {}));
    EXPECT_EQ (fresh->VgetSyncState(), 1);
    EXPECT_EQ (fresh->VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
    EXPECT_EQ (fresh->VgetCachedSchematic().VgetHash(), design.schematic->VgetHash());
    EXPECT_EQ (fresh->VgetCachedPresets().VgetHash (7), design.presets->VgetHash (7));
    auto* freshIdentity = dynamic_cast<VBorelineDeviceID*> (fresh->VgetIdentity());
    EXPECT_EQ (freshIdentity->VgetNetlistHash(), design.netlist->VgetHash());
    EXPECT_EQ (freshIdentity->VgetPresetHash (7), design.presets->VgetHash (7));

    // A second check with everything in step reads only the information and the values.
    const auto mark = rig->device.VgetLog().size();
    ASSERT_TRUE (fresh->VperformRemoteCommand (8, {}));
    EXPECT_EQ (steps (rig->device.VgetLog(), mark),
               (std::vector<std::string> { "0011", "0019", "000f", "000f", "000f", "000f", "000f", "000f", "000f", "002b" }));

    // A schematic size no transfer carries fails in state 2, before anything is read
    // or allocated for it.
    rig->device.VreportSizes (4096, 0x7FFFFFFF);
    auto sized = makeProxy();
    const auto before = rig->device.VgetRequests().size();
    EXPECT_FALSE (sized->vcheckDSPDeviceOnlineAction (false, true, true));
    EXPECT_EQ (sized->VgetSyncState(), 2);
    EXPECT_EQ (sized->VgetCachedSchematic().VgetDataSize(), 0u);
    for (size_t i = before; i < rig->device.VgetRequests().size(); ++i)
        EXPECT_NE (rigNumber (rig->device.VgetRequests()[i], 19, 2), 0x001Bu);
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!"), 1);

    // Information that cannot be read: state 2.
    rig->device.VreportSizes (4096, 100);
    const auto commands = rig->device.VgetCommands();
    rig->device.VfailCommand (0x0011, 1 + (int) std::count (commands.begin(), commands.end(), (uint16_t) 0x0011));
    auto unreadable = makeProxy();
    EXPECT_FALSE (unreadable->vcheckDSPDeviceOnlineAction (false, true, true));
    EXPECT_EQ (unreadable->VgetSyncState(), 2);
}

// Command 6 on a device that fails the check: three attempts 5000 ms apart on the
// wait clock, then the failure. The pauses hold no worker: each later attempt waits
// in the proxy pool and runs at the first tick after its time.
TEST_F (VBorelineDSPDeviceProxyTest, GoingOnlineTriesThreeTimes)
{
    auto* pool = VProxyProcessorPool::VgetInstance();
    auto infoReads = [&]
    {
        const auto commands = rig->device.VgetCommands();
        return (int) std::count (commands.begin(), commands.end(), (uint16_t) 0x0011);
    };
    const juce::String failed = "VBorelineDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.";

    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (infoReads(), 1);
    for (int attempt = 2; attempt <= 4; ++attempt)
    {
        SCOPED_TRACE (attempt);
        ASSERT_EQ (pool->VgetScheduledCount(), 1);
        clock->Vadvance (VDeviceDesignSteps::onlineRetryWaitMs - 1);
        pool->VnetworkTimerCallback();
        EXPECT_EQ (pool->VgetScheduledCount(), 1);
        clock->Vadvance (1);
        pool->VnetworkTimerCallback();
        if (attempt <= 3)
            ASSERT_TRUE (VwaitUntil ([&] { return infoReads() == attempt && pool->VgetScheduledCount() == 1; }));
    }
    // The line comes after the pause that follows the third failure.
    ASSERT_TRUE (VwaitUntil ([&] { return VcountInLog (failed) == 1 && proxy->VgetProxyUseCount() == 0; }));
    EXPECT_EQ (infoReads(), 3);
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
    EXPECT_EQ (clock->VgetSleptMs(), 0);

    // Once the device holds a design the first attempt succeeds.
    SecondLineDesign design ({ 0 });
    ASSERT_TRUE (makeProxy()->VperformRemoteCommand (14, design.arguments()));
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
    EXPECT_EQ (proxy->VgetSyncState(), 1);

    // Preset recall: the number in the header.
    ASSERT_TRUE (proxy->VperformRemoteCommand (21, { 9 }));
    EXPECT_EQ (rigNumber (rig->device.VgetRequests().back(), 19, 2), 0x0031u);
    EXPECT_EQ (rigNumber (rig->device.VgetRequests().back(), 21, 2), 9u);
}

// A device that holds no design fails every check. After two series given up, the
// next one waits for a back-off in the pool (one, however often the device comes back
// online) and runs when it ends; a check that succeeds ends the back-off, so a unit
// that answers keeps its cadence.
TEST_F (VBorelineDSPDeviceProxyTest, ADeviceWhoseChecksKeepFailingIsCheckedAgainOnlyAfterABackOff)
{
    using BackOff = VDeviceDesignSteps::OnlineCheckBackOff;
    auto* pool = VProxyProcessorPool::VgetInstance();
    auto infoReads = [&]
    {
        const auto commands = rig->device.VgetCommands();
        return (int) std::count (commands.begin(), commands.end(), (uint16_t) 0x0011);
    };
    const juce::String failed = "VBorelineDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.";
    proxy->VsetProxyOnlineFlag (true);
    VgiveUpFreeCheckSeries (*clock, [&] { return proxy->VperformRemoteCommand (6, {}); }, infoReads,
                            [&] { return VcountInLog (failed); });
    ASSERT_FALSE (HasFatalFailure());
    const int givenUp = infoReads();
    EXPECT_EQ (givenUp, 3 * BackOff::freeSeries);

    // Back online twice: no read, one series waiting for the back-off's end.
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (infoReads(), givenUp);
    EXPECT_EQ (pool->VgetScheduledCount(), 1);
    clock->Vadvance (BackOff::firstCheckBackOffMs - 1);
    pool->VnetworkTimerCallback();
    EXPECT_EQ (infoReads(), givenUp);
    clock->Vadvance (1);
    pool->VnetworkTimerCallback();
    ASSERT_TRUE (VwaitUntil ([&] { return infoReads() == givenUp + 1 && pool->VgetScheduledCount() == 1; }));

    // The device now holds a design: the waiting attempt succeeds, and with it the
    // back-off ends.
    SecondLineDesign design ({ 0 });
    ASSERT_TRUE (makeProxy()->VperformRemoteCommand (14, design.arguments()));
    clock->Vadvance (VDeviceDesignSteps::onlineRetryWaitMs);
    pool->VnetworkTimerCallback();
    ASSERT_TRUE (VwaitUntil ([&] { return proxy->VgetSyncState() == 1 && pool->VgetScheduledCount() == 0; }));
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
}

// Devices whose online checks fail: while they pause between attempts no worker is
// held, however many they are.
TEST_F (VBorelineDSPDeviceProxyTest, DevicesPausingBetweenAttemptsHoldNoWorker)
{
    constexpr int devices = 6;
    auto pauses = std::make_shared<VHeldPauseClock>();
    auto* pool = VProxyProcessorPool::VgetInstance();
    std::vector<std::unique_ptr<VBorelineDSPDeviceProxy>> proxies;
    for (int n = 0; n < devices; ++n)
    {
        proxies.push_back (makeProxy());
        proxies.back()->VsetWaitClock (pauses);
    }
    const VEndHeldPauses endPauses { *pauses };
    auto infoReads = [&]
    {
        const auto commands = rig->device.VgetCommands();
        return (int) std::count (commands.begin(), commands.end(), (uint16_t) 0x0011);
    };

    for (auto& p : proxies)
        ASSERT_TRUE (p->VprocessRemoteCommand (0, 6));
    ASSERT_TRUE (VwaitUntil ([&] { return infoReads() == devices; }));
    EXPECT_TRUE (VwaitUntil ([&] { return pool->VgetBusyCount() == 0; }));
    EXPECT_EQ (pauses->pausing.load(), 0);
    ASSERT_EQ (pool->VgetScheduledCount(), devices);

    // Their time comes: each makes its second attempt, and pauses again on no worker.
    pauses->now += VDeviceDesignSteps::onlineRetryWaitMs;
    pool->VnetworkTimerCallback();
    ASSERT_TRUE (VwaitUntil ([&] { return infoReads() == 2 * devices && pool->VgetScheduledCount() == devices; }));
    ASSERT_TRUE (VwaitUntil ([&] { return pool->VgetBusyCount() == 0; }));
    EXPECT_EQ (pauses->pausing.load(), 0);

    // The pool ending lets the waiting attempts go, each with its line.
    pauses->released.signal();
    VProxyProcessorPool::VdeleteInstance();
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->VperformRemoteCommand: Online check stopped, worker stopping"), devices);
    for (auto& p : proxies)
        EXPECT_EQ (p->VgetProxyUseCount(), 0);
}

TEST_F (VBorelineDSPDeviceProxyTest, TheValueReadNeedsAnEnabledBlockAndStopsAt4094Values)
{
    // A netlist whose module section is full to its last entry: 4096 entries, of
    // which only 4094 have values.
    VDSPBorelineNetlist full;
    full.VinitializeNetlistHeader (dspDeviceID, 1);
    full.VsetHeaderNumOfModule (0, 512);
    for (int i = 0; i < 4094; ++i)
    {
        full.VwriteModuleNumber ((uint16_t) i);
        full.VwriteChannelNumber (0);
        full.VwriteAuxNumber (0);
        full.VwriteParameterNumber (1);
        full.VwriteModType (2);
    }
    full.VgenerateHash();
    uint32_t size = 0;
    const auto* data = full.VgetUsedNetlistBuffer (size);
    Bytes netlist (data, data + size);
    for (size_t i = 4094; i < 4096; ++i)
    {
        netlist[VDSPBorelineNetlist::moduleNumberPos + 2 * i] = 0x10;
        netlist[VDSPBorelineNetlist::moduleNumberPos + 2 * i + 1] = (uint8_t) i;
    }
    rig->device.VsetNetlist (netlist, { 4096, full.VgetHash().toStdString() });
    rig->device.VsetSchematic (Bytes (10, 'x'), { 10, "s" });
    rig->device.VsetCurrentValues (currentValues (4096));

    ASSERT_TRUE (proxy->VperformRemoteCommand (8, {}));
    auto* manager = VDSPProxyManager::VgetInstance();
    EXPECT_EQ (manager->VgetProxyCount (dspDeviceID), 4094);
    EXPECT_EQ (proxy->VgetAttachedProxyCount(), 4094);
    VDSPPeloraParameterID last;
    proxy->VgetCachedNetlist().VobtainParamIDFromIndex (4093, last);
    auto* lastProxy = manager->VfindDSPProxy (dspDeviceID, last.VgetParameterKey());
    ASSERT_NE (lastProxy, nullptr);
    EXPECT_EQ (lastProxy->VgetProxyValue(), juce::var (1000 + 4093));
    EXPECT_EQ (lastProxy->VgetProxyUsers(), 1) << "one user, however often the values are read";
    ASSERT_TRUE (proxy->VperformRemoteCommand (15, {}));
    EXPECT_EQ (lastProxy->VgetProxyUsers(), 1);

    // A block whose first byte is not 0 holds no values.
    rig->device.VsetCurrentValues (currentValues (4096, 1));
    EXPECT_FALSE (proxy->VperformRemoteCommand (15, {}));
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->vapplyDeviceCurrentValueToDSPProxy: Current Preset Value not enabled"), 1);

    // Destroying the device proxy gives every user count back.
    proxy.reset();
    EXPECT_EQ (lastProxy->VgetProxyUsers(), 0);
    EXPECT_TRUE (VDSPProxyManager::VisReleaseFlagRaised());
}

// Two workers asking for the values at once: the second finds the read running and
// answers at once, and the device sees one read.
TEST_F (VBorelineDSPDeviceProxyTest, TwoValueReadsAtOnceReadTheDeviceOnce)
{
    SecondLineDesign design ({});
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    const auto reads = [&] { const auto l = rig->device.VgetLog(); return std::count (l.begin(), l.end(), std::string ("002b")); };
    const auto before = reads();
    rig->device.VdelayCommand (0x002D, 5);

    std::atomic<bool> firstResult { false };
    std::thread first ([&] { firstResult = proxy->VperformRemoteCommand (15, {}); });
    ASSERT_TRUE (VwaitUntil ([&] { return reads() == before + 1; }));
    EXPECT_TRUE (proxy->VperformRemoteCommand (15, {}));
    first.join();
    EXPECT_TRUE (firstResult.load());
    EXPECT_EQ (reads(), before + 1);
}

/** Records the commands the periodic read starts and keeps the device online. */
class VTickedBorelineDSPProxy : public VBorelineDSPDeviceProxy
{
public:
    using VBorelineDSPDeviceProxy::VBorelineDSPDeviceProxy;
    bool VprocessRemoteCommand (int32_t, int32_t command, const VRemoteArguments&) override
    {
        started.add (command);
        return true;
    }
    void tick()
    {
        onlineCountdown = online ? 100 : 0;
        VnetworkTimerCallback();
    }
    juce::Array<int> started;
    bool online = true;
};

TEST_F (VBorelineDSPDeviceProxyTest, ThePeriodicReadStartsEveryPeriodPlusTwoTicksWhileOnline)
{
    for (const int period : { 10, 0 })
    {
        SCOPED_TRACE (period);
        VSystemSettings::get().dspPeriodicRead = period;
        VTickedBorelineDSPProxy ticked (new VBorelineDeviceID());
        juce::Array<int> startTicks;
        for (int t = 1; t <= 60; ++t)
        {
            const int before = ticked.started.size();
            ticked.tick();
            if (ticked.started.size() > before)
                startTicks.add (t);
        }
        if (period == 0)
        {
            EXPECT_TRUE (ticked.started.isEmpty());
            continue;
        }
        ASSERT_GE (startTicks.size(), 3);
        EXPECT_LE (startTicks[0], 2 * period + 2);
        for (int i = 1; i < startTicks.size(); ++i)
            EXPECT_EQ (startTicks[i] - startTicks[i - 1], 12);
        EXPECT_EQ (ticked.started[0], 15);

        ticked.online = false;
        const int before = ticked.started.size();
        for (int t = 0; t < 30; ++t)
            ticked.tick();
        EXPECT_EQ (ticked.started.size(), before);
    }
}

// The cache files of an earlier load come back with the definition; a cache that
// disagrees with the identity empties the identity's hash, so that the next check
// fetches it again.
TEST_F (VBorelineDSPDeviceProxyTest, TheDefinitionCacheLoadsTheCacheFilesAndForgetsWhatDisagrees)
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());
    auto definition = definitions.VgetSharedDefinition ("BDP-1208M");
    ASSERT_NE (definition, nullptr);

    SecondLineDesign design ({ 2 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    auto* remembered = new VBorelineDeviceID();
    remembered->VcopyFrom (identity(), false);
    VBorelineDSPDeviceProxy later (remembered);
    later.VsetDeviceDefinitionCache (definition);
    EXPECT_EQ (later.VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
    EXPECT_EQ (later.VgetCachedSchematic().VgetHash(), design.schematic->VgetHash());
    EXPECT_EQ (later.VgetCachedPresets().VgetHash (2), design.presets->VgetHash (2));
    EXPECT_EQ (remembered->VgetNetlistHash(), design.netlist->VgetHash());
    EXPECT_EQ (remembered->VgetSchematicHash(), design.schematic->VgetHash());

    ASSERT_TRUE (VTestFiles::VwriteText (cacheFile ("_Schematic.xml"), "<OTHER/>"));
    auto* stale = new VBorelineDeviceID();
    stale->VcopyFrom (identity(), false);
    VBorelineDSPDeviceProxy afterEdit (stale);
    afterEdit.VsetDeviceDefinitionCache (definition);
    EXPECT_TRUE (stale->VgetSchematicHash().isEmpty());
    EXPECT_EQ (stale->VgetNetlistHash(), design.netlist->VgetHash());
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy::VsetDeviceDefinitionCache: schematic local cache and hash mismatch"), 1);
    definitions.VclearAllLibraries();
}

// The design is copied in one hold of the design lock (the design export works on
// the copy): a copy taken while another thread reloads the caches, freeing and
// refilling the preset blocks and the netlist's parameter index, is refused or
// whole, never torn or read from freed blocks.
TEST_F (VBorelineDSPDeviceProxyTest, TheDesignCopyIsWholeWhileTheCachesAreReloaded)
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());
    auto definition = definitions.VgetSharedDefinition ("BDP-1208M");
    ASSERT_NE (definition, nullptr);

    SecondLineDesign design ({ 2, 5 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    auto* remembered = new VBorelineDeviceID();
    remembered->VcopyFrom (identity(), false);
    VBorelineDSPDeviceProxy later (remembered);
    later.VsetDeviceDefinitionCache (definition);

    using Values = std::vector<std::pair<int, int32_t>>;
    const auto valuesOf = [] (const VCachedDesignCopy& copy)
    {
        Values values;
        for (const auto& v : copy.presetValues)
            values.emplace_back (v.preset, v.value);
        return values;
    };
    VCachedDesignCopy first;
    ASSERT_TRUE (later.VcopyCachedDesign (first));
    EXPECT_EQ (first.schematic.toString(), "<SCHEMATIC NAME=\"A\"/>");
    EXPECT_EQ (valuesOf (first), (Values { { 2, 12 }, { 5, 15 } }));
    EXPECT_EQ (first.presetValues.front().moduleID, 10);

    std::atomic<bool> stop { false };
    std::thread reloader ([&] {
        while (! stop.load())
        {
            later.VsetDeviceDefinitionCache (definition);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 400; ++i)
    {
        VCachedDesignCopy copy;
        if (later.VcopyCachedDesign (copy))
        {
            EXPECT_EQ (copy.schematic, first.schematic);
            EXPECT_EQ (valuesOf (copy), valuesOf (first));
        }
        else
        {
            EXPECT_TRUE (copy.presetValues.empty());
        }
    }
    stop = true;
    reloader.join();
    definitions.VclearAllLibraries();
}
