#include "VMarwenServiceRig.h"
#include "VProxyTestSupport.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VFileUtil.h"
#include "core/VZipUtil.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "project/VProjectContainer.h"

#include "support/VLogCapture.h"
#include "support/VScriptedLanguage.h"
#include "support/VScriptedPromptService.h"
#include "support/VWaitBound.h"

#include <sys/stat.h>
#include <atomic>
#include <thread>

#include <juce_cryptography/juce_cryptography.h>

using namespace VMarwenServiceTesting;

namespace
{
const auto errorReply = Device::Response { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 };
const juce::String emptyDeviceLine ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!");
const juce::String gainPath ("/DSP/Gain/1/1/0/0/3");

/** The four compiled objects of one design, as a device compile hands them over. */
struct Design
{
    Design (const juce::String& schematicText, std::initializer_list<int> presetNumbers)
    {
        netlist->VinitializeNetlistHeader ((uint64_t) deviceID, 1);
        netlist->VwriteBinaryDataArray (0, 0x1234);
        netlist->VfinalizeNetlistHeader();
        netlist->VwriteParameterSegment (gainPath, 7);
        netlist->VgenerateHash();

        const auto bytes = schematicText.toStdString();
        schematic->VsetSchematicInfo ((uint64_t) deviceID, "PRJ-1", 3);
        schematic->VsetData (bytes.data(), (uint32_t) bytes.size());
        schematic->VgenerateHash();
        schematic->VsetEntryList ({ (uint64_t) deviceID, 0x0102030405060708ull });

        presets->VinitializePresets ((uint64_t) deviceID);
        for (int number : presetNumbers)
        {
            presets->VenablePreset (number, "Preset " + juce::String (number), true);
            presets->VwriteNextPresetValue (number, gainPath, number * 10);
        }
        presets->VgenerateAllHashes();
        thirdParty->VsetDeviceID ((uint32_t) ((uint64_t) deviceID >> 32), (uint32_t) deviceID);
    }

    VRemoteArguments arguments (bool touch = false, const juce::String& backup = {}) const
    {
        return { juce::var (netlist.get()), juce::var (schematic.get()), juce::var (presets.get()),
                 juce::var (thirdParty.get()), touch, "Hall DSP", backup };
    }

    VDSPMarwenNetlist::Ptr netlist = new VDSPMarwenNetlist();
    VDSPPeloraSchematic::Ptr schematic = new VDSPPeloraSchematic();
    VDSPMarwenPreset::Ptr presets = new VDSPMarwenPreset();
    juce::ReferenceCountedObjectPtr<VDSPMarwen3rdPartyControlConfig> thirdParty = new VDSPMarwen3rdPartyControlConfig();
};

/** The transfers' progress handed on to the proxy, as the proxy manager does; the
    captions of the transfers that began are kept. */
struct ProgressRelay : VMarwenDeviceServiceListener
{
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement&) override { return {}; }
    void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void VDeviceStatusReceived (juce::int64, int32_t) override {}
    void VDeviceLocalProgressUpdate (juce::int64, bool started, bool finished, const juce::String& caption, double fraction) override
    {
        if (started)
            begun.add (caption);
        proxy->VupdateProgress (finished, caption, fraction);
    }
    void VDeviceInfoReceived (juce::int64, VMarwenDeviceID&, bool, bool) override {}
    void VDeviceUdpTestResponseReceived (juce::int64) override {}
    void VDeviceUpdateReceived (juce::int64) override {}
    VDeviceProxy* proxy = nullptr;
    juce::StringArray begun;
};

/** A message in short: its command word and its first path. */
std::string summary (const std::string& message)
{
    const auto word = Device::VgetWord (message);
    const auto start = message.find (' ');
    const auto colon = message.find (':', start);
    if (start == std::string::npos || colon == std::string::npos)
        return word;
    return word + " " + message.substr (start + 1, colon - start - 1);
}

class VMarwenDSPDeviceProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening);
        rig->device.VsetBlock ("/Dev/CurrentValue", gainPath.toStdString() + ":5;");
        proxy = makeProxy();
    }

    void TearDown() override
    {
        // Attempts still waiting in the pool hold the proxy: they go first.
        VProxyProcessorPool::VdeleteInstance();
        proxy.reset();
        rig.reset();
        VDSPProxyManager::VdeleteInstance();
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VMarwenDSPDeviceProxy> makeProxy()
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        auto made = std::make_unique<VMarwenDSPDeviceProxy> (identity.release());
        made->VsetService (rig->service.get());
        made->VsetWaitClock (clock);
        return made;
    }

    VMarwenDeviceID& identity() { return *dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity()); }

    /** Summaries of the control-connection messages from `from` on. */
    std::vector<std::string> sent (size_t from = 0) const
    {
        std::vector<std::string> result;
        const auto all = rig->device.VgetReceived();
        for (size_t i = from; i < all.size(); ++i)
            if (! all[i].update && Device::VgetWord (all[i].bytes) != "KeepAlive")
                result.push_back (summary (all[i].bytes));
        return result;
    }
    std::vector<std::string> messages (const std::string& word, size_t from = 0) const
    {
        std::vector<std::string> result;
        const auto all = rig->device.VgetReceived();
        for (size_t i = from; i < all.size(); ++i)
            if (Device::VgetWord (all[i].bytes) == word)
                result.push_back (all[i].bytes);
        return result;
    }
    size_t mark() const { return rig->device.VgetReceived().size(); }
    static int count (const std::vector<std::string>& list, const std::string& item)
    {
        return (int) std::count (list.begin(), list.end(), item);
    }
    /** What the identity told of the design a load left on the device. */
    struct HeldDesign
    {
        juce::String netlistHash, schematicHash;
        uint32_t schematicSize = 0;
    };
    /** Loads the design, then lets the proxy go as a restart does; what the identity
        held of it, for the next proxy's identity (`remember`). */
    HeldDesign loadThenRestart (const Design& design)
    {
        EXPECT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
        const HeldDesign held { identity().VgetNetlistHash(), identity().VgetSchematicHash(), identity().VgetSchematicSize() };
        proxy.reset();
        VDSPProxyManager::VdeleteInstance();
        return held;
    }
    static void remember (VMarwenDeviceID& id, const HeldDesign& held)
    {
        id.VsetNetlistHash (held.netlistHash);
        id.VsetSchematicHash (held.schematicHash);
        id.VsetSchematicSize (held.schematicSize);
    }
    juce::File cacheFile (const juce::String& suffix) const
    {
        return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String ((uint64_t) deviceID) + suffix);
    }

    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<Rig> rig;
    std::unique_ptr<VMarwenDSPDeviceProxy> proxy;
};

// A first load into an empty device: the netlist and schematic go first, behind an
// information block that matches no design, then everything else, and the netlist
// is started last; the caches then hold what the device holds.
TEST_F (VMarwenDSPDeviceProxyTest, FullLoadSendsTheDesignAndLeavesCachesLikeTheDevice)
{
    Design design ("<SCHEMATIC A/>", { 0, 7 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    const auto order = sent();
    const std::vector<std::string> head (order.begin(), order.begin() + 5);
    EXPECT_EQ (head, (std::vector<std::string> { "Run /Dev/NetlistInit", "SetStr /Dev/ProjectID", "Upload /Dev/Netlist",
                                                 "Upload /Dev/Schematic", "SetStr /Dev/ProjectID" }));
    const auto infos = messages ("SetStr");
    ASSERT_GE (infos.size(), 2u);
    const std::string spaces (32, ' ');
    EXPECT_NE (infos[0].find (std::string ("/Dev/ProjectID:\0", 16)), std::string::npos);
    EXPECT_NE (infos[0].find ("/Dev/Netlist/Hash:" + spaces), std::string::npos);
    EXPECT_NE (infos[0].find ("/Dev/Netlist/Size:0"), std::string::npos);
    EXPECT_NE (infos[0].find ("/Dev/Schematic/Size:0"), std::string::npos);
    EXPECT_NE (infos[1].find ("/Dev/Netlist/Hash:" + design.netlist->VgetHash().toStdString()), std::string::npos);
    EXPECT_NE (infos[1].find ("/Dev/Schematic/Hash:" + design.schematic->VgetHash().toStdString()), std::string::npos);
    ASSERT_GE (order.size(), 4u);
    const std::vector<std::string> tail (order.end() - 4, order.end());
    EXPECT_EQ (tail, (std::vector<std::string> { "Set /Dev/PowerOnPreset", "SetStr /Dev/Name", "Run /Dev/NetlistRun",
                                                 "Download /Dev/CurrentValue" }));
    for (auto& item : { "Upload /Dev/Preset/1", "Upload /Dev/Preset/8", "Upload /Dev/3rdPartyConfig", "ProjectGroup /Dev/GroupID" })
        EXPECT_EQ (count (order, item), 1) << item;

    // The caches hold the device's bytes.
    uint32_t size = 0;
    const auto* used = design.netlist->VgetUsedNetlistBuffer (size);
    EXPECT_EQ (rig->device.VgetBlock ("/Dev/Netlist"), std::string ((const char*) used, size));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cacheFile ("_Netlist.dat").loadFileAsData (bytes));
    EXPECT_EQ (rig->device.VgetBlock ("/Dev/Netlist"), std::string ((const char*) bytes.getData(), bytes.getSize()));
    EXPECT_EQ (cacheFile ("_Schematic.xml").loadFileAsString(), "<SCHEMATIC A/>");
    ASSERT_TRUE (cacheFile ("_3rdParty.dat").loadFileAsData (bytes));
    EXPECT_EQ (std::string ((const char*) bytes.getData(), 2), rig->device.VgetBlock ("/Dev/3rdPartyConfig"));
    VDSPMarwenPreset reloaded;
    reloaded.VinitializePresets ((uint64_t) deviceID);
    ASSERT_TRUE (reloaded.VloadFromCacheFile());
    reloaded.VgenerateAllHashes();
    EXPECT_EQ (reloaded.VgetHash (7), design.presets->VgetHash (7));
    EXPECT_EQ (reloaded.VgetHash (0), design.presets->VgetHash (0));
    EXPECT_FALSE (reloaded.VhasPreset (1));

    // The identity, the state and the flags.
    EXPECT_EQ (identity().VgetNetlistHash(), design.netlist->VgetHash());
    EXPECT_EQ (identity().VgetSchematicHash(), design.schematic->VgetHash());
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x40u, 0u);
    EXPECT_EQ (VMarwenDSPDeviceProxy::VgetRunningDesignLoads(), 0);
}

// What a unit is sent is for the unit, not for people: with every text of the tables in
// Simplified Chinese, a design load sends a first-line unit the very bytes an English
// run sends, while the progress the window shows is in Chinese.
TEST_F (VMarwenDSPDeviceProxyTest, InChineseADesignLoadSendsTheBytesOfAnEnglishRun)
{
    const auto load = [&] (int language)
    {
        VScriptedLanguage texts (language);
        ProgressRelay relay;
        relay.proxy = proxy.get();
        rig->service->VaddDeviceServiceListener (&relay);
        Design design ("<SCHEMATIC A/>", { 0, 7 });
        EXPECT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
        rig->service->VremoveDeviceServiceListener (&relay);
        std::vector<std::string> bytes;
        for (const auto& message : rig->device.VgetReceived())
            if (Device::VgetWord (message.bytes) != "KeepAlive")
                bytes.push_back (message.bytes);
        // The next run starts from an empty unit, a new proxy and no cache files.
        proxy.reset();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        for (const auto& suffix : { "_Netlist.dat", "_Schematic.xml", "_3rdParty.dat", "_Preset.dat" })
            cacheFile (suffix).deleteFile();
        for (const auto& entry : juce::RangedDirectoryIterator (VSystemSettings::get().VgetApplicationDataFolder(), false,
                                                                juce::String ((uint64_t) deviceID) + "*"))
            entry.getFile().deleteFile();
        rig = std::make_unique<Rig>();
        EXPECT_TRUE (rig->listening);
        rig->device.VsetBlock ("/Dev/CurrentValue", gainPath.toStdString() + ":5;");
        proxy = makeProxy();
        return std::make_pair (bytes, relay.begun);
    };
    const auto english = load (0);
    const auto chinese = load (1);
    ASSERT_GT (english.first.size(), 10u);
    EXPECT_EQ (chinese.first, english.first);
    ASSERT_FALSE (chinese.second.isEmpty());
    EXPECT_TRUE (chinese.second[0].startsWith (juce::String::fromUTF8 ("\xe7\xae\x80\xe4\xbd\x93"))) << chinese.second[0];
}

// An unchanged design under command 13 leaves netlist, schematic and presets alone
// but still sends everything else; a preset the design no longer has is deleted.
TEST_F (VMarwenDSPDeviceProxyTest, IncrementalLoadSendsOnlyWhatChanged)
{
    Design first ("<SCHEMATIC A/>", { 0, 7 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, first.arguments()));

    auto from = mark();
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, first.arguments()));
    auto order = sent (from);
    for (auto& item : { "Run /Dev/NetlistInit", "Upload /Dev/Netlist", "Upload /Dev/Schematic", "Run /Dev/NetlistRun",
                        "Upload /Dev/Preset/1", "Upload /Dev/Preset/8", "Set /Dev/PresetDelete" })
        EXPECT_EQ (count (order, item), 0) << item;
    for (auto& item : { "Upload /Dev/3rdPartyConfig", "ProjectGroup /Dev/GroupID", "Set /Dev/PowerOnPreset", "SetStr /Dev/Name" })
        EXPECT_EQ (count (order, item), 1) << item;

    Design dropped ("<SCHEMATIC A/>", { 0 });
    from = mark();
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, dropped.arguments()));
    const auto deletions = messages ("Set", from);
    int deleteRequests = 0;
    for (auto& message : deletions)
        if (message.find ("/Dev/PresetDelete") != std::string::npos)
        {
            ++deleteRequests;
            EXPECT_EQ (message, Device::Vframe ("Set", "/Dev/PresetDelete:7"));
        }
    EXPECT_EQ (deleteRequests, 1);
    EXPECT_EQ (count (sent (from), "Upload /Dev/Preset/1"), 0);
    EXPECT_TRUE (rig->device.VgetBlock ("/Dev/Preset/8").empty());
    EXPECT_FALSE (proxy->VgetCachedPresets().VhasPreset (7));
}

// A failed load is flagged on the identity until a load succeeds; the loading flag
// never stays on.
TEST_F (VMarwenDSPDeviceProxyTest, FailedLoadSetsFlagUntilALoadSucceeds)
{
    Design design ("<SCHEMATIC A/>", { 0 });
    rig->device.VqueueResponse ("ProjectGroup", errorReply);
    VLogCapture log;
    EXPECT_FALSE (proxy->VperformRemoteCommand (14, design.arguments()));
    EXPECT_NE (proxy->VgetStatusFlags() & 0x40u, 0u);
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: error updating device group ID!"));

    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x40u, 0u);
    EXPECT_EQ (proxy->VgetSyncState(), 1);
}

// The network view covers a device ("FIRMWARE UPDATE IN PROGRESS") while its proxy is
// loading and looks at the flag again only when the proxy announces a change ("f").
// A load that fails at its closing steps (no transfer, so no progress, comes after the
// last one announced) after an earlier failed load changes no status flag either: the
// end of the loading flag is announced itself, or the device's listeners keep seeing
// a load that has ended.
TEST_F (VMarwenDSPDeviceProxyTest, TheLoadingFlagsEndIsAnnouncedToTheDevicesListeners)
{
    struct Watcher : VPhysicalDeviceStatusListener
    {
        void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*) override { seen.push_back (device->VisFirmwareLoading()); }
        VBorelinePhysicalDevice* device = nullptr;
        std::vector<bool> seen;
    };
    const auto pump = [] (const std::function<bool()>& until, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
        while (! until() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return until();
    };
    // The two switches go through, the power-on preset is refused (after `delayMs`).
    const auto refusePowerOnPreset = [this] (int delayMs)
    {
        const Device::Response builtin { Device::Action::builtin, {}, 0, 0 };
        rig->device.VqueueResponse ("Set", builtin);
        rig->device.VqueueResponse ("Set", builtin);
        rig->device.VqueueResponse ("Set", { Device::Action::reply, errorReply.bytes, delayMs, 0 });
    };

    Design design ("<SCHEMATIC A/>", { 0 });
    ProgressRelay relay;
    relay.proxy = proxy.get();
    rig->service->VaddDeviceServiceListener (&relay);
    VMarwenDSPPhysicalDevice device (proxy.get());
    Watcher watcher;
    watcher.device = &device;
    device.VaddDeviceStatusListener (&watcher);

    VLogCapture log;
    refusePowerOnPreset (0);
    EXPECT_FALSE (proxy->VperformRemoteCommand (14, design.arguments()));
    ASSERT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: error setting device power on preset!"))
        << log.errors().joinIntoString ("\n");
    ASSERT_NE (proxy->VgetStatusFlags() & 0x40u, 0u);
    EXPECT_TRUE (pump ([&] { return ! watcher.seen.empty() && ! watcher.seen.back(); }, 5000));

    // The second load fails the same way; the unit takes its time over the refusal,
    // so that the listeners hear of the load while it runs.
    refusePowerOnPreset (1500);
    std::atomic<bool> ended { false };
    std::thread load ([&] {
        proxy->VperformRemoteCommand (14, design.arguments());
        ended = true;
    });
    pump ([&] { return ended.load() || (! watcher.seen.empty() && watcher.seen.back()); }, 20000);
    pump ([&] { return ended.load(); }, 20000);
    load.join();
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_TRUE (pump ([&] { return ! watcher.seen.empty() && ! watcher.seen.back(); }, 5000))
        << "the listeners last saw the device loading";
    device.VremoveDeviceStatusListener (&watcher);
    rig->service->VremoveDeviceServiceListener (&relay);
}

// A transfer that fails sends no finishing event. The value read that closes a load
// (and the plain value read) begins its progress and then gets nothing usable from the
// unit: the end of the operation must take its progress down, or the network view
// keeps "Reading Current Value" under a unit that has long stopped.
TEST_F (VMarwenDSPDeviceProxyTest, AFailedValueReadLeavesNoProgressShowing)
{
    struct Case
    {
        const char* name;
        int command;
        const char* logged;
    };
    const Case cases[] = {
        { "design load", 14, "VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: error reading back current value from device!" },
        { "value read", 15, "VMarwenService->VreadDeviceCurrentDSPValue: " },
    };
    Design design ("<SCHEMATIC A/>", { 0 });
    ProgressRelay relay;
    relay.proxy = proxy.get();
    rig->service->VaddDeviceServiceListener (&relay);
    // The unit answers the value read with an empty block.
    rig->device.VsetBlock ("/Dev/CurrentValue", "");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        relay.begun.clear();
        VLogCapture log;
        EXPECT_FALSE (c.command == 14 ? proxy->VperformRemoteCommand (14, design.arguments())
                                      : proxy->VperformRemoteCommand (15, {}));
        EXPECT_TRUE (log.errors().joinIntoString ("\n").contains (c.logged)) << log.errors().joinIntoString ("\n");
        ASSERT_TRUE (relay.begun.contains (VUtility::VgetCaptionText (256))) << "the value read never began";

        juce::String text ("unset");
        double fraction = -1.0;
        ASSERT_TRUE (proxy->VgetProgress (text, fraction));
        EXPECT_EQ (text, juce::String());
        EXPECT_EQ (fraction, 0.0);
        EXPECT_EQ (proxy->VgetStatusFlags() & 0x1u, 0u) << "the progress bar is still shown";
        EXPECT_FALSE (proxy->VisLoading());
    }
    // The failed load is still there to see.
    EXPECT_NE (proxy->VgetStatusFlags() & 0x40u, 0u);
    rig->service->VremoveDeviceServiceListener (&relay);
}

// The read back of a load that finds another check of the proxy running is skipped;
// the caches that check has not refreshed must not pass as verified.
TEST_F (VMarwenDSPDeviceProxyTest, SkippedReadBackNeverVerifiesAgainstStaleCaches)
{
    Design design ("<SCHEMATIC A/>", { 0 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    ASSERT_TRUE (proxy->vstartOnlineCheckProcess());
    VLogCapture log;
    EXPECT_FALSE (proxy->VperformRemoteCommand (13, design.arguments()));
    EXPECT_TRUE (log.errors().contains ("VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: Netlist verification error"));
    EXPECT_NE (proxy->VgetStatusFlags() & 0x40u, 0u);
    proxy->vendOnlineCheckProcess();
}

// A device without a design fails the online check three times, 5000 ms apart on the
// wait clock and once more after the last, and is left as "content differs". The
// pauses hold no worker: each later attempt waits in the proxy pool and runs at the
// first tick after its time.
TEST_F (VMarwenDSPDeviceProxyTest, EmptyDeviceIsCheckedThreeTimesAndMarkedDifferent)
{
    VLogCapture log (4);
    auto* pool = VProxyProcessorPool::VgetInstance();
    const auto emptyChecks = [&] { return log.count (emptyDeviceLine); };
    const juce::String failed ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.");

    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (emptyChecks(), 1);
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    for (int attempt = 2; attempt <= 4; ++attempt)
    {
        SCOPED_TRACE (attempt);
        ASSERT_EQ (pool->VgetScheduledCount(), 1);
        clock->Vadvance (VMarwenDSPDeviceProxy::onlineRetryWaitMs - 1);
        pool->VnetworkTimerCallback();
        EXPECT_EQ (pool->VgetScheduledCount(), 1);
        clock->Vadvance (1);
        pool->VnetworkTimerCallback();
        if (attempt <= 3)
            ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks() == attempt && pool->VgetScheduledCount() == 1; }));
    }
    // The line comes after the pause that follows the third failure.
    ASSERT_TRUE (VwaitUntil ([&] { return log.errors().contains (failed) && proxy->VgetProxyUseCount() == 0; }));
    EXPECT_EQ (emptyChecks(), 3);
    EXPECT_EQ (pool->VgetScheduledCount(), 0);
    EXPECT_EQ (clock->VgetSleptMs(), 0);
    EXPECT_EQ (proxy->VgetSyncState(), 3);
}

// An empty device fails every check, each attempt reading four files it does not hold
// (what a site of answering fakes fails hundreds of times a second). After two series
// given up, the next one waits for a back-off in the pool (one, however often the
// device comes back online) and runs when it ends; a design loaded, like a check that
// succeeds, ends the back-off, so a unit that answers keeps its cadence.
TEST_F (VMarwenDSPDeviceProxyTest, ADeviceWhoseChecksKeepFailingIsCheckedAgainOnlyAfterABackOff)
{
    using BackOff = VDeviceDesignSteps::OnlineCheckBackOff;
    VLogCapture log (4);
    auto* pool = VProxyProcessorPool::VgetInstance();
    const auto emptyChecks = [&] { return log.count (emptyDeviceLine); };
    const auto fileReads = [&] { return (int) messages ("GetFileInfo").size(); };
    const juce::String failed ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online Full Read action failed after all retry.");
    proxy->VsetProxyOnlineFlag (true);
    VgiveUpFreeCheckSeries (*clock, [&] { return proxy->VperformRemoteCommand (6, {}); }, emptyChecks,
                            [&] { return log.count (failed); });
    ASSERT_FALSE (HasFatalFailure());
    const int givenUp = emptyChecks();
    EXPECT_EQ (givenUp, 3 * BackOff::freeSeries);
    const int readsGivenUp = fileReads();
    EXPECT_EQ (readsGivenUp, 4 * givenUp);

    // Back online twice: nothing read, one series waiting for the back-off's end.
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (fileReads(), readsGivenUp);
    EXPECT_EQ (pool->VgetScheduledCount(), 1);

    // A design loaded through the proxy ends the back-off (the device holds what a
    // check reads): going online checks it at once, and it answers.
    Design design ("<SCHEMATIC B/>", { 3 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    const int readsLoaded = fileReads();
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_GT (fileReads(), readsLoaded);
    EXPECT_EQ (proxy->VgetSyncState(), 1);

    // The series that waited runs when the back-off ends, not before, and finds the
    // design too.
    const int readsChecked = fileReads();
    clock->Vadvance ((int) BackOff::firstCheckBackOffMs - 1);
    pool->VnetworkTimerCallback();
    EXPECT_EQ (fileReads(), readsChecked);
    clock->Vadvance (1);
    pool->VnetworkTimerCallback();
    ASSERT_TRUE (VwaitUntil ([&] { return fileReads() > readsChecked && pool->VgetScheduledCount() == 0 && pool->VgetBusyCount() == 0; }));
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_EQ (emptyChecks(), givenUp);
}

// Devices whose online checks fail: while they pause between attempts no worker is
// held, however many they are.
TEST_F (VMarwenDSPDeviceProxyTest, DevicesPausingBetweenAttemptsHoldNoWorker)
{
    constexpr int devices = 6;
    VLogCapture log (4);
    auto pauses = std::make_shared<VHeldPauseClock>();
    auto* pool = VProxyProcessorPool::VgetInstance();
    std::vector<std::unique_ptr<VMarwenDSPDeviceProxy>> proxies;
    for (int n = 0; n < devices; ++n)
    {
        proxies.push_back (makeProxy());
        proxies.back()->VsetWaitClock (pauses);
    }
    const VEndHeldPauses endPauses { *pauses };
    const auto emptyChecks = [&] { return log.count (emptyDeviceLine); };

    for (auto& p : proxies)
        ASSERT_TRUE (p->VprocessRemoteCommand (0, 6));
    ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks() == devices; }));
    EXPECT_TRUE (VwaitUntil ([&] { return pool->VgetBusyCount() == 0; }));
    EXPECT_EQ (pauses->pausing.load(), 0);
    ASSERT_EQ (pool->VgetScheduledCount(), devices);

    // Their time comes: each makes its second attempt, and pauses again on no worker.
    pauses->now += VMarwenDSPDeviceProxy::onlineRetryWaitMs;
    pool->VnetworkTimerCallback();
    ASSERT_TRUE (VwaitUntil ([&] { return emptyChecks() == 2 * devices && pool->VgetScheduledCount() == devices; }));
    ASSERT_TRUE (VwaitUntil ([&] { return pool->VgetBusyCount() == 0; }));
    EXPECT_EQ (pauses->pausing.load(), 0);

    // The pool ending lets the waiting attempts go, each with its line.
    pauses->released.signal();
    VProxyProcessorPool::VdeleteInstance();
    EXPECT_EQ (log.count ("VMarwenDSPDeviceProxy->VperformRemoteCommand: Online check stopped, worker stopping"), devices);
    for (auto& p : proxies)
        EXPECT_EQ (p->VgetProxyUseCount(), 0);
}

// Going online against a device that holds a design fetches it into a fresh proxy's
// caches and hands the current values to the value proxies, keeping one user each.
TEST_F (VMarwenDSPDeviceProxyTest, OnlineCheckFetchesTheDesignAndTheCurrentValues)
{
    Design design ("<SCHEMATIC B/>", { 3 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    proxy.reset();
    VDSPProxyManager::VdeleteInstance();
    cacheFile ("_Netlist.dat").deleteFile();
    cacheFile ("_Schematic.xml").deleteFile();

    rig->device.VsetBlock ("/Dev/CurrentValue", gainPath.toStdString() + ":42;/DSP/Gain/1/1/0/0/4:-6000;");
    proxy = makeProxy();
    ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
    EXPECT_EQ (proxy->VgetCachedSchematic().VgetHash(), design.schematic->VgetHash());
    EXPECT_EQ (proxy->VgetCachedPresets().VgetHash (3), design.presets->VgetHash (3));
    EXPECT_EQ (identity().VgetPresetHash (3), design.presets->VgetHash (3));
    EXPECT_TRUE (cacheFile ("_Netlist.dat").existsAsFile());
    EXPECT_EQ (cacheFile ("_Schematic.xml").loadFileAsString(), "<SCHEMATIC B/>");

    // The key a control of the gain module computes from its own fields, not from the
    // path: a key taken from the path the way the block's walk takes it would hide a
    // walk that files every value under one wrong key.
    VDSPPeloraParameterID parameter;
    parameter.VsetDSPType (1);
    parameter.VsetDeviceID ((uint64_t) deviceID);
    parameter.VsetModuleDefinitionName ("Gain");
    parameter.VsetModuleID (1);
    parameter.VsetModuleType (1);
    parameter.VsetParamID (3);
    parameter.VcomputeParameterKey();
    ASSERT_EQ (parameter.VgetParameterPath(), gainPath);
    auto* value = VDSPProxyManager::VgetInstance()->VfindDSPProxy ((uint64_t) deviceID, parameter.VgetParameterKey());
    ASSERT_NE (value, nullptr);
    EXPECT_EQ ((int) value->VgetProxyValue(), 42);
    EXPECT_EQ (value->VgetProxyUsers(), 1);
    // Each segment has a proxy of its own.
    EXPECT_EQ (proxy->VgetAttachedProxyCount(), 2);
    parameter.VsetParamID (4);
    auto* second = VDSPProxyManager::VgetInstance()->VfindDSPProxy ((uint64_t) deviceID, parameter.VcomputeParameterKey());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ ((int) second->VgetProxyValue(), -6000);

    // A second check adds no second user count.
    ASSERT_TRUE (proxy->VperformRemoteCommand (15, {}));
    EXPECT_EQ (value->VgetProxyUsers(), 1);
    proxy.reset();
    EXPECT_EQ (value->VgetProxyUsers(), 0);
}

// A proxy is made for every device heard of, thousands at a site: its cached netlist
// holds the core block and the fixed sections, not the megabyte its layout allows, and
// a netlist read from the device holds what it brings.
TEST_F (VMarwenDSPDeviceProxyTest, TheCachedNetlistHoldsWhatItsDesignUsesNotItsLayout)
{
    constexpr uint32_t fixedPart = VDSPMarwenNetlist::coreBlockSize + VDSPMarwenNetlist::parameterSectionOffset;
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetCapacity(), VDSPMarwenNetlist::coreBlockSize + VDSPMarwenNetlist::sectionsSize);
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetHeldSize(), fixedPart);

    Design design ("<SCHEMATIC B/>", { 3 });
    uint32_t used = 0;
    design.netlist->VgetUsedNetlistBuffer (used);
    ASSERT_GT (used, fixedPart);
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetHeldSize(), used);

    // A fresh proxy fetching the device's netlist.
    proxy.reset();
    VDSPProxyManager::VdeleteInstance();
    cacheFile ("_Netlist.dat").deleteFile();
    proxy = makeProxy();
    ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
    EXPECT_EQ (proxy->VgetCachedNetlist().VgetHeldSize(), used);
    // The cache file, and what a start reads back from it, are the same bytes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cacheFile ("_Netlist.dat").loadFileAsData (bytes));
    const auto* sentBytes = design.netlist->VgetUsedNetlistBuffer (used);
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), std::string ((const char*) sentBytes, used));
}

// Sizes a device reports are bounded by the buffers they would fill: nothing is read
// into a buffer too small for it.
TEST_F (VMarwenDSPDeviceProxyTest, DeviceReportedSizesBeyondTheBuffersAreRefused)
{
    Design design ("<SCHEMATIC A/>", { 0 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    // A netlist larger than the cached netlist's buffer, under a new hash.
    rig->device.VsetValue ("/Dev/Netlist/Hash", std::string (32, 'a'));
    rig->device.VsetValue ("/Dev/Netlist/Size", std::to_string (0x7FFFFFF0));
    auto from = mark();
    EXPECT_FALSE (proxy->vcheckDSPDeviceOnlineAction (false, false, true));
    EXPECT_EQ (count (sent (from), "Download /Dev/Netlist"), 0);

    // A preset whose reported size is beyond its slot.
    rig->device.VsetValue ("/Dev/Netlist/Hash", design.netlist->VgetHash().toStdString());
    uint32_t used = 0;
    design.netlist->VgetUsedNetlistBuffer (used);
    rig->device.VsetValue ("/Dev/Netlist/Size", std::to_string (used));
    std::string record (80, '\0');
    record[1] = 5;
    record[2] = 0x10; // 0x10000000 bytes of values
    record.replace (39, 32, std::string (32, 'b'));
    rig->device.VsetBlock ("/Dev/PresetInfo", record);
    from = mark();
    EXPECT_FALSE (proxy->vcheckDSPDeviceOnlineAction (false, false, true));
    EXPECT_EQ (count (sent (from), "Download /Dev/Preset/6"), 0);
}

// Device files copied into local files: a backup archive is unpacked, a file that
// cannot be written locally is a failure, an empty device file touches nothing.
TEST_F (VMarwenDSPDeviceProxyTest, DeviceFileCopiesReportWhatReachedTheLocalFile)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const auto source = folder.getChildFile ("backup-source.xml");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (source, "<PROJECT/>"));
    const auto archive = folder.getChildFile ("backup.zip");
    ASSERT_TRUE (VUtility::VzipFile (archive, source));
    juce::MemoryBlock zipped;
    ASSERT_TRUE (archive.loadFileAsData (zipped));
    rig->device.VsetFile ("/root/data/ProjectFileBackup.xml", std::string ((const char*) zipped.getData(), zipped.getSize()));
    rig->device.VsetFile ("/root/report", "report text");
    rig->device.VsetFile ("/root/data/QuenbyConfig.xml", "");

    const auto unpacked = folder.getChildFile ("copies/backup.xml");
    EXPECT_TRUE (proxy->VperformRemoteCommand (37, { unpacked.getFullPathName() }));
    EXPECT_EQ (unpacked.loadFileAsString(), "<PROJECT/>");

    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (VTestFiles::VwriteText (blocker, "a file, not a folder"));
    EXPECT_FALSE (proxy->VperformRemoteCommand (31, { blocker.getChildFile ("report.txt").getFullPathName() }));

    const auto untouched = folder.getChildFile ("touch.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (untouched, "old"));
    EXPECT_FALSE (proxy->VperformRemoteCommand (38, { untouched.getFullPathName() }));
    EXPECT_EQ (untouched.loadFileAsString(), "old");
}

// Every file the application writes that may hold a key or a password is created
// owner-only, whatever the umask lets others read, also where it replaces a file an
// older version left readable.
TEST_F (VMarwenDSPDeviceProxyTest, FilesThatMayHoldAKeyOrPasswordAreOwnerOnly)
{
    struct ScopedUmask
    {
        ScopedUmask() : previous (::umask (022)) {}
        ~ScopedUmask() { ::umask (previous); }
        const mode_t previous;
    } umask022;
    VScriptedPromptService::Guard prompts;
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };
    /** A file as an older version left it: readable by everyone. */
    const auto readableOldFile = [] (const juce::File& file)
    {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out << "<old/>";
        out.flush();
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    };

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (project, nullptr);
    const auto plain = folder.getChildFile ("plain.pjxml");
    const auto keyed = folder.getChildFile ("keyed.pjxml");
    const auto backup = [] (const juce::File& file, int n) { return juce::File (file.getFullPathName() + "_Backup_" + juce::String (n)); };
    const auto fetched = folder.getChildFile ("fetched.xml");

    struct Case
    {
        const char* what;
        std::function<bool()> write;
        juce::File file;
    };
    const Case cases[] = {
        { "project without a key", [&]
          {
              // Device, controller and panel passwords are kept in the file without a key too.
              readableOldFile (plain);
              for (int save = 0; save < 4; ++save)
                  if (! project->VsaveProjectXML (plain))
                      return false;
              return true;
          }, plain },
        { "its first backup", [] { return true; }, backup (plain, 1) },
        { "its second backup", [] { return true; }, backup (plain, 2) },
        { "its third backup, the file an older version wrote", [] { return true; }, backup (plain, 3) },
        { "project with a key", [&]
          {
              project->VsetProjectKey ("12345");
              return project->VsaveProjectXML (keyed);
          }, keyed },
        { "version copy of an opened older project", [&] { return VUtility::VbackupFile (plain, "4_1_0"); },
          juce::File (plain.getFullPathName() + "_4_1_0") },
        { "project archive sent to devices", [&]
          {
              project->VsetProjectFile (plain);
              return project->VwriteProjectBackupArchive();
          }, VProjectContainer::VgetProjectBackupArchive() },
        { "project backup fetched from a device", [&]
          {
              juce::MemoryBlock zipped;
              if (! VUtility::VzipFile (folder.getChildFile ("backup.zip"), plain) || ! folder.getChildFile ("backup.zip").loadFileAsData (zipped))
                  return false;
              rig->device.VsetFile ("/root/data/ProjectFileBackup.xml", std::string ((const char*) zipped.getData(), zipped.getSize()));
              readableOldFile (fetched);
              return proxy->VperformRemoteCommand (37, { fetched.getFullPathName() });
          }, fetched },
        { "remembered devices", []
          {
              const bool written = VPhysicalDeviceManager::VgetInstance()->vupdateDeviceListXML();
              VPhysicalDeviceManager::VdeleteInstance();
              return written;
          }, folder.getChildFile ("Devices.xml") },
        { "the PC's own device record", []
          {
              VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {});
              const bool written = VSystemDevice::VsaveSystemDevice();
              VSystemDevice::VreleaseSystemDevice();
              return written;
          }, folder.getChildFile ("SystemDevice.xml") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.write());
        ASSERT_TRUE (c.file.existsAsFile()) << c.file.getFullPathName();
        EXPECT_EQ (modeOf (c.file), 0600);
    }
    EXPECT_TRUE (fetched.loadFileAsString().contains ("<PELORA")) << "the fetched backup is the unpacked project";
}

/** Records the commands the periodic read starts and keeps the device online. */
class VTickedDSPProxy : public VMarwenDSPDeviceProxy
{
public:
    using VMarwenDSPDeviceProxy::VMarwenDSPDeviceProxy;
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

// With DSP_PERIODIC_READ = 5 an online device reads its values every 7 ticks, the
// first time within two periods; offline it starts nothing.
TEST_F (VMarwenDSPDeviceProxyTest, PeriodicReadStartsEverySevenTicksWhileOnline)
{
    VSystemSettings::get().dspPeriodicRead = 5;
    VTickedDSPProxy ticked (new VMarwenDeviceID());
    juce::Array<int> startTicks;
    for (int t = 1; t <= 40; ++t)
    {
        const int before = ticked.started.size();
        ticked.tick();
        if (ticked.started.size() > before)
            startTicks.add (t);
    }
    ASSERT_GE (startTicks.size(), 4);
    EXPECT_LE (startTicks[0], 2 * 5 + 2);
    for (int i = 1; i < startTicks.size(); ++i)
        EXPECT_EQ (startTicks[i] - startTicks[i - 1], 7);
    EXPECT_EQ (ticked.started[0], 15);

    ticked.online = false;
    const int before = ticked.started.size();
    for (int t = 0; t < 20; ++t)
        ticked.tick();
    EXPECT_EQ (ticked.started.size(), before);
    EXPECT_LE (ticked.VgetPeriodicReadCounter(), 0);
}

// The amplifier, USB and Bluetooth settings: each keeps the value in the identity
// and sends it with its own kind of request; a request the device cannot take, a
// channel outside 1 to 4 or a power-test block of another size sends nothing.
TEST_F (VMarwenDSPDeviceProxyTest, SettingsKeepTheValueAndSendItAsTheDeviceExpects)
{
    const auto set = [] (const std::string& path, const std::string& value) { return Device::Vframe ("Set", path + ":" + value); };
    const auto text = [] (const std::string& path, const std::string& value) { return Device::Vframe ("SetStr", Device::Vtext (path, value)); };
    struct Case
    {
        std::function<bool (VMarwenDSPDeviceProxy&)> call;
        std::string expected;
    };
    const Case cases[] = {
        { [] (auto& p) { return p.VsetAmplifierChannelMute (2, true); }, set ("/CPU/TOVIL-AMP/Ch2Mute", "1") },
        { [] (auto& p) { return p.VsetAmplifierMasterMute (false); }, set ("/CPU/TOVIL-AMP/MasterMute", "0") },
        { [] (auto& p) { return p.VsetAmplifierChannelTest (4, 3); }, set ("/CPU/TOVIL-AMP/Ch4Test", "3") },
        { [] (auto& p) { return p.VsetAmplifierTestVolume (-12); }, set ("/CPU/TOVIL-AMP/TestVol", "-12") },
        { [] (auto& p) { return p.VstartAmplifierTest(); }, set ("/CPU/TOVIL-AMP/StartTest", "1") },
        { [] (auto& p) { return p.VsetAmplifierChannelName (1, "Lobby"); }, text ("/CPU/TOVIL-AMP/Ch1Name", "Lobby") },
        { [] (auto& p) { return p.VsetUSBEnable (true); }, set ("/CPU/USB/Enable", "1") },
        { [] (auto& p) { return p.VsetUSBName ("Desk"); }, text ("/CPU/USB/Name", "Desk") },
        { [] (auto& p) { return p.VsetUSBID (7); }, set ("/CPU/USB/ID", "7") },
        { [] (auto& p) { return p.VsetBluetoothConnectionMode (2); }, set ("/CPU/BT/ConnectionMode", "2") },
        { [] (auto& p) { return p.VsetBluetoothPinCode ("0000"); }, text ("/CPU/BT/PinCode", "0000") },
        { [] (auto& p) { return p.VapplyBluetoothConfig(); }, set ("/CPU/BT/ConfigApply", "1") },
    };
    for (const auto& c : cases)
    {
        const auto from = mark();
        EXPECT_TRUE (c.call (*proxy)) << c.expected;
        // The service's own keep-alives may arrive in between: look for the request.
        const auto all = rig->device.VgetReceived();
        ASSERT_GT (all.size(), from);
        const bool sent = std::any_of (all.begin() + (std::ptrdiff_t) from, all.end(),
                                       [&] (const auto& message) { return message.bytes == c.expected; });
        EXPECT_TRUE (sent) << c.expected;
    }
    EXPECT_TRUE (proxy->VgetAmplifierSettings().channelMute[1]);
    EXPECT_EQ (proxy->VgetAmplifierSettings().channelNames[0], "Lobby");
    EXPECT_EQ (proxy->VgetUSBSettings().name, "Desk");
    EXPECT_EQ (proxy->VgetBluetoothSettings().pinCode, "0000");

    auto from = mark();
    const uint8_t block[8] {};
    EXPECT_FALSE (proxy->VsetAmplifierChannelMute (5, true));
    EXPECT_FALSE (proxy->VsendAmplifierPowerTestData (block, 7));
    EXPECT_EQ (sent (from), std::vector<std::string> {});

    rig->device.VqueueResponse ("Set", errorReply);
    EXPECT_FALSE (proxy->VsetUSBID (9));

    // A second-line identity is not a first-line device: nothing is kept or sent.
    VMarwenDSPDeviceProxy other (new VBorelineDeviceID());
    other.VsetService (rig->service.get());
    from = mark();
    EXPECT_FALSE (other.VsetUSBEnable (true));
    EXPECT_FALSE (other.VsetAmplifierChannelName (1, "x"));
    EXPECT_EQ (sent (from), std::vector<std::string> {});
}

// The clock read and the log copies of every first-line proxy.
TEST_F (VMarwenDSPDeviceProxyTest, ClockReadAndLogCopies)
{
    rig->device.VsetValue ("/Sys/Clock", "2026-12-14 07:40:00");
    EXPECT_TRUE (proxy->VperformRemoteCommand (40, {}));
    EXPECT_EQ (proxy->VgetDeviceClockText(), "2026-12-14 07:40:00");

    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    rig->device.VsetFile ("/root/tmp/pelora_runtime.log", "runtime lines");
    rig->device.VsetFile ("/root/tmp/pelora_log.tar.gz", std::string ("\x1f\x8b\x08\0bytes", 9));
    const auto runtime = folder.getChildFile ("logs/runtime.log");
    const auto archive = folder.getChildFile ("logs/log.tar.gz");
    EXPECT_TRUE (proxy->VperformRemoteCommand (43, { runtime.getFullPathName() }));
    EXPECT_TRUE (proxy->VperformRemoteCommand (45, { archive.getFullPathName() }));
    EXPECT_EQ (runtime.loadFileAsString(), "runtime lines");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), std::string ("\x1f\x8b\x08\0bytes", 9));
}

// A proxy given its definition loads the cache files of the device; a cache that
// does not match what the identity reports empties that hash, so the next online
// check fetches the design from the device.
TEST_F (VMarwenDSPDeviceProxyTest, DefinitionLoadsTheCachedDesignAndDropsStaleHashes)
{
    Design design ("<SCHEMATIC C/>", { 2 });
    const auto held = loadThenRestart (design);
    if (HasFailure())
        return;
    const auto& netlistHash = held.netlistHash;
    const auto& schematicHash = held.schematicHash;

    auto fresh = makeProxy();
    auto& id = *dynamic_cast<VMarwenDeviceID*> (fresh->VgetIdentity());
    remember (id, held);
    fresh->VsetDeviceDefinitionCache (std::make_shared<VMarwenDeviceDefinition>());
    EXPECT_EQ (fresh->VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
    EXPECT_EQ (fresh->VgetCachedSchematic().VgetHash(), design.schematic->VgetHash());
    EXPECT_EQ (fresh->VgetCachedPresets().VgetHash (2), design.presets->VgetHash (2));
    EXPECT_EQ (id.VgetNetlistHash(), netlistHash);

    id.VsetNetlistHash (std::string (32, 'f'));
    fresh->VsetDeviceDefinitionCache (std::make_shared<VMarwenDeviceDefinition>());
    EXPECT_TRUE (id.VgetNetlistHash().isEmpty());
    EXPECT_EQ (id.VgetSchematicHash(), schematicHash);
}

// A remembered unit holds no copy of its design until it comes back; then it is
// asked exactly what it was asked when the copy was made with the proxy: the same
// requests in the same order, whether its cache files agree with the device or are
// missing (its hashes forgotten at the definition either way).
TEST_F (VMarwenDSPDeviceProxyTest, AUnitThatComesBackIsAskedTheSameWhenItsDesignIsMadeLate)
{
    Design design ("<SCHEMATIC R/>", { 1 });
    const auto held = loadThenRestart (design);
    if (HasFailure())
        return;
    const auto removeCacheFiles = [this]
    {
        for (const char* suffix : { "_Netlist.dat", "_Schematic.xml", "_Preset.dat", "_3rdParty.dat" })
            cacheFile (suffix).deleteFile();
    };

    for (const bool withCacheFiles : { true, false })
    {
        if (! withCacheFiles)
            removeCacheFiles();
        std::vector<std::string> asked[2];
        for (const bool early : { true, false })
        {
            proxy = makeProxy();
            remember (identity(), held);
            const int made = VDeviceDesignSteps::VgetMadeCacheCount();
            proxy->VsetDeviceDefinitionCache (std::make_shared<VMarwenDeviceDefinition>());
            EXPECT_EQ (identity().VgetNetlistHash().isEmpty(), ! withCacheFiles);
            if (early)
                proxy->VgetCachedNetlist();
            else
                EXPECT_EQ (proxy->VhasCachedDesign(), withCacheFiles) << "files to load, or none";
            EXPECT_EQ (VDeviceDesignSteps::VgetMadeCacheCount() - made, early || withCacheFiles ? 1 : 0);

            const auto from = mark();
            ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));
            asked[early ? 0 : 1] = sent (from);
            EXPECT_EQ (proxy->VgetCachedNetlist().VgetHash(), design.netlist->VgetHash());
            EXPECT_EQ (proxy->VgetCachedSchematic().VgetHash(), design.schematic->VgetHash());
            proxy.reset();
            VDSPProxyManager::VdeleteInstance();
            if (! withCacheFiles)
                removeCacheFiles();
        }
        EXPECT_FALSE (asked[0].empty());
        EXPECT_EQ (asked[1], asked[0]) << (withCacheFiles ? "with" : "without") << " cache files";
        const bool netlistRead = std::any_of (asked[0].begin(), asked[0].end(), [] (const std::string& m)
                                              { return juce::String (m).endsWith (" /Dev/Netlist"); });
        EXPECT_EQ (netlistRead, ! withCacheFiles);
    }
}

// The design is copied in one hold of the design operation lock (the design export
// works on the copy): a copy taken while another thread reloads the caches is
// refused or whole, never torn or read from freed preset blocks.
TEST_F (VMarwenDSPDeviceProxyTest, TheDesignCopyIsWholeWhileTheCachesAreReloaded)
{
    Design design ("<SCHEMATIC C/>", { 2, 4 });
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, design.arguments()));

    using Values = std::vector<std::pair<int, int32_t>>;
    const auto valuesOf = [] (const VCachedDesignCopy& copy)
    {
        Values values;
        for (const auto& v : copy.presetValues)
            values.emplace_back (v.preset, v.value);
        return values;
    };
    VCachedDesignCopy first;
    ASSERT_TRUE (proxy->VcopyCachedDesign (first));
    EXPECT_EQ (first.schematic.toString(), "<SCHEMATIC C/>");
    EXPECT_EQ (valuesOf (first), (Values { { 2, 20 }, { 4, 40 } }));

    {
        // A design operation running on the proxy's thread: the copy does not wait for it.
        std::atomic<bool> held { false }, release { false };
        std::thread operation ([&] {
            const juce::ScopedLock sl (proxy->VgetDesignOperationLock());
            held = true;
            while (! release.load())
                std::this_thread::yield();
        });
        while (! held.load())
            std::this_thread::yield();
        VCachedDesignCopy refused;
        EXPECT_FALSE (proxy->VcopyCachedDesign (refused));
        EXPECT_EQ (refused.schematic.getSize(), 0u);
        release = true;
        operation.join();
    }

    std::atomic<bool> stop { false };
    std::thread reloader ([&] {
        while (! stop.load())
        {
            proxy->VsetDeviceDefinitionCache (std::make_shared<VMarwenDeviceDefinition>());
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 400; ++i)
    {
        VCachedDesignCopy copy;
        if (proxy->VcopyCachedDesign (copy))
        {
            EXPECT_EQ (copy.schematic, first.schematic);
            EXPECT_EQ (valuesOf (copy), valuesOf (first));
        }
    }
    stop = true;
    reloader.join();
}
} // namespace

//==============================================================================
// A load refused before anything is sent (objects missing, identity of another line)
// logs the line's own text; the first line's proxies clear the loading flag then, the
// second line's leave it to whoever set it (a firmware load keeps it set until the
// device is back).
class VDSPDesignLoadRefusalTest : public VTempDataFolder
{
};

TEST_F (VDSPDesignLoadRefusalTest, EachLineLogsItsTextAndTreatsTheLoadingFlagItsWay)
{
    VDSPMarwenNetlist::Ptr netlist = new VDSPMarwenNetlist();
    VDSPPeloraSchematic::Ptr schematic = new VDSPPeloraSchematic();
    VDSPMarwenPreset::Ptr presets = new VDSPMarwenPreset();
    juce::ReferenceCountedObjectPtr<VDSPMarwen3rdPartyControlConfig> thirdParty = new VDSPMarwen3rdPartyControlConfig();

    using Load = std::function<bool (VDeviceProxy&, bool withObjects)>;
    const auto objects = [&] (bool with) { return with ? netlist.get() : nullptr; };
    const Load firstLine = [&] (VDeviceProxy& proxy, bool with)
    {
        return dynamic_cast<VMarwenDSPDeviceProxy&> (proxy).vloadDeviceNetlistPresetSchematic (
            objects (with), presets.get(), schematic.get(), thirdParty.get(), false, "name", {}, false);
    };
    const Load secondLine = [&] (VDeviceProxy& proxy, bool with)
    {
        return dynamic_cast<VBorelineDSPDeviceProxy&> (proxy).vloadDeviceNetlistPresetSchematic (
            objects (with), presets.get(), schematic.get(), thirdParty.get(), "name", false);
    };
    const std::function<VDeviceProxy*()> dsp = [] { return new VMarwenDSPDeviceProxy (new VMarwenDeviceID()); };
    const std::function<VDeviceProxy*()> wallPanel = [] { return new VMarwenQDPIODeviceProxy (new VMarwenDeviceID()); };
    const std::function<VDeviceProxy*()> dspOfOtherLine = [] { return new VMarwenDSPDeviceProxy (new VBorelineDeviceID()); };
    const std::function<VDeviceProxy*()> wallPanelOfOtherLine = [] { return new VMarwenQDPIODeviceProxy (new VBorelineDeviceID()); };
    const std::function<VDeviceProxy*()> second = [] { return new VBorelineDSPDeviceProxy (new VBorelineDeviceID()); };
    const std::function<VDeviceProxy*()> secondOfOtherLine = [] { return new VBorelineDSPDeviceProxy (new VMarwenDeviceID()); };

    struct Case
    {
        const char* name;
        std::function<VDeviceProxy*()> make;
        Load load;
        bool withObjects;
        const char* text;
        bool loadingAfter;
    };
    const Case cases[] = {
        { "first-line DSP, no netlist", dsp, firstLine, false,
          "VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: Null netlist, preset, schematic or config passed in!", false },
        { "first-line DSP, second-line identity", dspOfOtherLine, firstLine, true,
          "VMarwenDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: Invalid Device ID object", false },
        { "wall-panel I/O, no netlist", wallPanel, firstLine, false,
          "VMarwenQDPIODeviceProxy->vloadDeviceNetlistPresetSchematic: Null netlist, preset, schematic or config passed in!", false },
        { "wall-panel I/O, second-line identity", wallPanelOfOtherLine, firstLine, true,
          "VMarwenQDPIODeviceProxy->vloadDeviceNetlistPresetSchematic: Invalid Device ID object", false },
        { "second-line DSP, no netlist", second, secondLine, false,
          "VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: Null netlist, preset, schematic or config passed in!", true },
        { "second-line DSP, first-line identity", secondOfOtherLine, secondLine, true,
          "VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: Invalid Device ID object", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VLogCapture log;
        std::unique_ptr<VDeviceProxy> proxy (c.make());
        proxy->VsetLoading (true);
        EXPECT_FALSE (c.load (*proxy, c.withObjects));
        EXPECT_EQ (log.errors(), juce::StringArray (c.text));
        EXPECT_EQ (proxy->VisLoading(), c.loadingAfter);
    }
}
