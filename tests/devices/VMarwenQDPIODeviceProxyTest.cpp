// The wall-panel I/O proxy against the simulated device: its online check with the
// settings of its model and the default design, the custom-design flag, the reduced
// design load and the setting reads.
#include "VMarwenServiceRig.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VEmbeddedResources.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"

using namespace VMarwenServiceTesting;

/** The action letters a proxy sent, in order. */
struct VWallPanelIOLetters : juce::ActionListener
{
    void actionListenerCallback (const juce::String& m) override { letters.add (m); }
    juce::StringArray letters;
};

namespace
{

/** "<word> <first path>" of each message from `from` on, keep-alives and update
    connections left out. */
std::vector<std::string> wallPanelIOSummaries (const Device& device, size_t from = 0)
{
    std::vector<std::string> result;
    const auto all = device.VgetReceived();
    for (size_t i = from; i < all.size(); ++i)
    {
        const auto& bytes = all[i].bytes;
        const auto word = Device::VgetWord (bytes);
        if (all[i].update || word == "KeepAlive")
            continue;
        const auto start = bytes.find (' ');
        const auto colon = bytes.find (':', start);
        result.push_back (start == std::string::npos || colon == std::string::npos ? word
                                                                                    : word + " " + bytes.substr (start + 1, colon - start - 1));
    }
    return result;
}

int countContaining (const std::vector<std::string>& lines, const std::string& text)
{
    return (int) std::count_if (lines.begin(), lines.end(), [&] (const std::string& line) { return line.find (text) != std::string::npos; });
}

/** A netlist of one core with a single word written, as a compile hands it over. */
VDSPMarwenNetlist::Ptr otherNetlist (uint64_t deviceID, uint16_t word)
{
    VDSPMarwenNetlist::Ptr netlist = new VDSPMarwenNetlist();
    netlist->VinitializeNetlistHeader (deviceID, 1);
    netlist->VwriteBinaryDataArray (0, word);
    netlist->VfinalizeNetlistHeader();
    netlist->VgenerateHash();
    return netlist;
}
} // namespace

class VMarwenQDPIODeviceProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
        rig = std::make_unique<Rig>();
        ASSERT_TRUE (rig->listening);
        // A value of no parameter the design uses: read, and nothing to apply.
        rig->device.VsetBlock ("/Dev/CurrentValue", "/DSP/Gain/1/1/0/0/3:5;");
    }

    void TearDown() override
    {
        if (proxy != nullptr)
            proxy->removeActionListener (&recorder);
        // The next attempt of a failed online check waits in the pool and holds the
        // proxy: the pool goes first.
        VProxyProcessorPool::VdeleteInstance();
        proxy.reset();
        rig.reset();
        VDSPProxyManager::VdeleteInstance();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VNetworkTest::TearDown();
    }

    /** The proxy of a device reporting the model, with the definition of `definitionModel`. */
    void make (const juce::String& model, const juce::String& definitionModel = {})
    {
        if (proxy != nullptr)
            proxy->removeActionListener (&recorder);
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        identity->VsetModelName (model);
        proxy = std::make_unique<VMarwenQDPIODeviceProxy> (identity.release());
        proxy->VsetService (rig->service.get());
        proxy->VsetWaitClock (clock);
        proxy->VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (
            definitionModel.isNotEmpty() ? definitionModel : model));
        proxy->addActionListener (&recorder);
    }

    /** The device runs this netlist (reports its hash and size and holds its bytes). */
    void deviceRuns (const juce::MemoryBlock& netlist, const juce::String& hash)
    {
        rig->device.VsetBlock ("/Dev/Netlist", std::string (static_cast<const char*> (netlist.getData()), netlist.getSize()));
        rig->device.VsetValue ("/Dev/Netlist/Hash", hash.toStdString());
        rig->device.VsetValue ("/Dev/Netlist/Size", std::to_string (netlist.getSize()));
    }

    void deviceRunsDefault()
    {
        juce::String netlistResource, schematicResource;
        ASSERT_TRUE (VMarwenQDPIODeviceProxy::VgetDefaultDesignResources (
            dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity())->VgetModelName(), netlistResource, schematicResource));
        deviceRuns (VUtility::VgetEmbeddedResourceData (netlistResource), proxy->VgetDefaultNetlistHash());
    }

    /** The letters sent since the last call, once they reached the message thread. */
    juce::StringArray takeLetters()
    {
        VTestEnvironment::VrunMessageLoop (30);
        auto taken = recorder.letters;
        recorder.letters.clear();
        return taken;
    }

    bool customDesign() const { return (proxy->VgetStatusFlags() & VMarwenQDPIODeviceProxy::customDesignFlag) != 0; }
    size_t mark() const { return rig->device.VgetReceived().size(); }
    VMarwenDeviceID& identity() { return *dynamic_cast<VMarwenDeviceID*> (proxy->VgetIdentity()); }

    std::unique_ptr<Rig> rig;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    std::unique_ptr<VMarwenQDPIODeviceProxy> proxy;
    VWallPanelIOLetters recorder;
};

// The check reads the settings of its model and no other: an XLR box none at all.
// A read of settings is two requests, one for the numbers and one for the texts.
TEST_F (VMarwenQDPIODeviceProxyTest, TheOnlineCheckReadsTheSettingsOfItsModelOnly)
{
    struct Case
    {
        const char* model;
        int bluetooth, usb, amplifier;
    };
    const Case cases[] = {
        { "QDP-IO-XLR", 0, 0, 0 },
        { "QDP-IO-USB", 0, 2, 0 },
        { "QDP-IO-BT", 2, 0, 0 },
        { "TOVIL-AMP", 0, 0, 2 },
    };
    rig->device.VsetValue ("/CPU/USB/Name", "Desk");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        make (c.model);
        deviceRunsDefault();
        const auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));
        const auto sent = wallPanelIOSummaries (rig->device, from);
        EXPECT_EQ (countContaining (sent, "/CPU/BT/"), c.bluetooth);
        EXPECT_EQ (countContaining (sent, "/CPU/USB/"), c.usb);
        EXPECT_EQ (countContaining (sent, "/CPU/TOVIL-AMP/"), c.amplifier);
        EXPECT_EQ (countContaining (sent, "/Dev/Netlist/Hash"), 0) << "nothing is uploaded into a device that runs its design";
        EXPECT_EQ (identity().VgetUSBInfo().name, c.usb != 0 ? "Desk" : "");
        EXPECT_EQ (proxy->VgetSyncState(), 1);
    }
}

// Commands 41, 42 and 44 read the settings into the identity; 43 without argument is
// not the amplifier read.
TEST_F (VMarwenQDPIODeviceProxyTest, SettingReadsFillTheIdentityAndAnotherCommandIsNotOne)
{
    make ("TOVIL-AMP");
    rig->device.VsetValue ("/CPU/TOVIL-AMP/Ch3Mute", "1");
    rig->device.VsetValue ("/CPU/BT/BroadcastName", "Lobby");
    auto from = mark();
    EXPECT_FALSE (proxy->VperformRemoteCommand (43, {}));
    EXPECT_EQ (countContaining (wallPanelIOSummaries (rig->device, from), "/CPU/"), 0);

    ASSERT_TRUE (proxy->VperformRemoteCommand (44, {}));
    EXPECT_TRUE (identity().VgetAmplifierInfo().channelMute[2]);
    ASSERT_TRUE (proxy->VperformRemoteCommand (41, {}));
    EXPECT_EQ (identity().VgetBluetoothInfo().broadcastName, "Lobby");
    EXPECT_TRUE (takeLetters().contains ("e"));

    // A read the device refuses changes nothing and says so.
    VLogCapture log;
    rig->device.VqueueResponse ("GetStr", { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 });
    rig->device.VqueueResponse ("Get", { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 });
    rig->device.VsetValue ("/CPU/USB/Name", "Desk");
    EXPECT_FALSE (proxy->VperformRemoteCommand (42, {}));
    EXPECT_EQ (identity().VgetUSBInfo().name, "");
    EXPECT_TRUE (log.errors().contains ("VMarwenQDPIODeviceProxy->VperformRemoteCommand: Error reading device usb info"));
}

// A device without a design gets the default one back: the netlist with its
// information (cleared first, 32 spaces as hashes), no schematic, then the run
// request; the check then reads the information again and carries on.
TEST_F (VMarwenQDPIODeviceProxyTest, AnEmptyDeviceGetsTheDefaultDesignAndTheCheckGoesOn)
{
    make ("QDP-IO-USB");
    const auto from = mark();
    ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));

    std::vector<std::string> design;
    for (auto& line : wallPanelIOSummaries (rig->device, from))
        if (line.find ("/Dev/") != std::string::npos)
            design.push_back (line);
    EXPECT_EQ (design, (std::vector<std::string> { "GetStr /Dev/ProjectID", "Run /Dev/NetlistInit", "SetStr /Dev/ProjectID",
                                                   "Upload /Dev/Netlist", "SetStr /Dev/ProjectID", "Run /Dev/NetlistRun",
                                                   "GetStr /Dev/ProjectID", "Download /Dev/CurrentValue" }));

    std::vector<std::string> information;
    for (auto& message : rig->received ("SetStr"))
        if (message.bytes.find ("/Dev/Netlist/Hash") != std::string::npos)
            information.push_back (message.bytes);
    ASSERT_EQ (information.size(), 2u);
    EXPECT_NE (information[0].find (Device::Vtext ("/Dev/Netlist/Hash", std::string (32, ' '))), std::string::npos);
    EXPECT_NE (information[0].find (Device::Vtext ("/Dev/Netlist/Size", "0")), std::string::npos);
    EXPECT_NE (information[1].find (Device::Vtext ("/Dev/Netlist/Hash", proxy->VgetDefaultNetlistHash().toStdString())), std::string::npos);
    EXPECT_NE (information[1].find (Device::Vtext ("/Dev/Schematic/Hash", proxy->VgetDefaultSchematicHash().toStdString())), std::string::npos);
    EXPECT_NE (information[1].find (Device::Vtext ("/Dev/Schematic/Size", std::to_string (proxy->VgetDefaultSchematicSize()))),
               std::string::npos);
    const auto defaultNetlist = VUtility::VgetEmbeddedResourceData ("ZuvUSB_Netlist_dat");
    EXPECT_EQ (rig->device.VgetBlock ("/Dev/Netlist"),
               std::string (static_cast<const char*> (defaultNetlist.getData()), defaultNetlist.getSize()));
    EXPECT_EQ (rig->device.VgetBlock ("/Dev/Schematic"), "");
    EXPECT_EQ (identity().VgetNetlistHash(), proxy->VgetDefaultNetlistHash());
    EXPECT_EQ (identity().VgetNetlistSize(), proxy->VgetDefaultNetlistSize());
    EXPECT_FALSE (customDesign());
    EXPECT_EQ (proxy->VgetSyncState(), 1);
}

// The flag follows what the device runs, and "f" comes with every check of it.
TEST_F (VMarwenQDPIODeviceProxyTest, TheCustomDesignFlagIsSetForAnyNetlistButTheDefault)
{
    make ("QDP-IO-XLR");
    const auto other = otherNetlist ((uint64_t) deviceID, 0x4321);
    uint32_t size = 0;
    const auto* bytes = other->VgetUsedNetlistBuffer (size);

    struct Step
    {
        const char* what;
        bool custom;
    };
    const Step steps[] = { { "default", false }, { "default again", false }, { "another design", true }, { "default", false } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.custom)
            deviceRuns (juce::MemoryBlock (bytes, size), other->VgetHash());
        else
            deviceRunsDefault();
        takeLetters();
        ASSERT_TRUE (proxy->VperformRemoteCommand (6, {}));
        EXPECT_EQ (customDesign(), step.custom);
        EXPECT_TRUE (takeLetters().contains ("f"));
    }
    EXPECT_EQ (identity().VgetNetlistHash(), proxy->VgetDefaultNetlistHash());
}

// A model outside the built-in four has no default design: its empty device stays
// empty instead of receiving a netlist of no bytes.
TEST_F (VMarwenQDPIODeviceProxyTest, AModelWithoutDefaultDesignLeavesAnEmptyDeviceEmpty)
{
    VLogCapture log (4);
    make ("QDP-IO-XYZ", "QDP-IO-XLR");
    EXPECT_TRUE (log.errors().contains ("VMarwenQDPIODeviceProxy->VMarwenQDPIODeviceProxy: Unexpected model name : QDP-IO-XYZ"));
    EXPECT_EQ (proxy->VgetDefaultNetlistSize(), 0u);

    const auto from = mark();
    const int made = VDeviceDesignSteps::VgetMadeCacheCount();
    EXPECT_FALSE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (VDeviceDesignSteps::VgetMadeCacheCount(), made) << "a device that holds nothing needs no copy of a design";
    const auto sent = wallPanelIOSummaries (rig->device, from);
    EXPECT_EQ (countContaining (sent, "Upload /Dev/Netlist"), 0);
    EXPECT_EQ (countContaining (sent, "/Dev/NetlistInit"), 0);
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_TRUE (log.contains ("VMarwenQDPIODeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!"));
}

// A forced load sends the netlist and its information (no schematic), verifies it and
// starts it; the same netlist without force sends no netlist, only the name and the
// value read.
TEST_F (VMarwenQDPIODeviceProxyTest, TheSameNetlistWithoutForceSendsOnlyTheNameAndReadsTheValues)
{
    make ("QDP-IO-XLR");
    const auto netlist = otherNetlist ((uint64_t) deviceID, 0x1234);
    VDSPPeloraSchematic::Ptr schematic = new VDSPPeloraSchematic();
    schematic->VsetSchematicInfo ((uint64_t) deviceID, "PRJ-1", 3);
    schematic->VsetData ("<S/>", 4);
    schematic->VgenerateHash();
    VDSPMarwenPreset::Ptr presets = new VDSPMarwenPreset();
    presets->VinitializePresets ((uint64_t) deviceID);
    juce::ReferenceCountedObjectPtr<VDSPMarwen3rdPartyControlConfig> thirdParty = new VDSPMarwen3rdPartyControlConfig();
    const VRemoteArguments arguments { juce::var (netlist.get()), juce::var (schematic.get()), juce::var (presets.get()),
                                       juce::var (thirdParty.get()), false, "Lobby IO", juce::String() };

    auto from = mark();
    ASSERT_TRUE (proxy->VperformRemoteCommand (14, arguments));
    auto sent = wallPanelIOSummaries (rig->device, from);
    EXPECT_EQ (countContaining (sent, "Run /Dev/NetlistInit"), 1);
    EXPECT_EQ (countContaining (sent, "Upload /Dev/Netlist"), 1);
    EXPECT_EQ (countContaining (sent, "/Dev/Schematic"), 0);
    EXPECT_EQ (countContaining (sent, "Upload /Dev/3rdPartyConfig"), 0) << "the identity asks for no third-party configuration";
    EXPECT_EQ (countContaining (sent, "Run /Dev/NetlistRun"), 1);
    EXPECT_EQ (identity().VgetNetlistHash(), netlist->VgetHash());
    EXPECT_TRUE (customDesign());

    from = mark();
    ASSERT_TRUE (proxy->VperformRemoteCommand (13, arguments));
    sent = wallPanelIOSummaries (rig->device, from);
    EXPECT_EQ (countContaining (sent, "/Dev/NetlistInit"), 0);
    EXPECT_EQ (countContaining (sent, "Upload"), 0);
    EXPECT_EQ (countContaining (sent, "/Dev/NetlistRun"), 0);
    EXPECT_EQ (countContaining (sent, "SetStr /Dev/Name"), 1);
    EXPECT_EQ (countContaining (sent, "Download /Dev/CurrentValue"), 1);
    EXPECT_EQ (rig->device.VgetValue ("/Dev/Name"), "Lobby IO");
    EXPECT_EQ (proxy->VgetSyncState(), 1);
}

// The physical device's settings and log operations go through the proxy on the
// caller's thread: the device holds the value when the call returns, and the identity
// keeps what was set.
TEST_F (VMarwenQDPIODeviceProxyTest, PhysicalSettingsAndLogRequestsReachTheDeviceBeforeTheyReturn)
{
    make ("TOVIL-AMP");
    VMarwenQDPIOPhysicalDevice device (proxy.get());

    ASSERT_TRUE (device.VsetAmpChannelMute (3, true));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/TOVIL-AMP/Ch3Mute"), "1");
    EXPECT_TRUE (identity().VgetAmplifierInfo().channelMute[2]);
    EXPECT_TRUE (device.VgetAmpInfo().channelMute[2]);
    EXPECT_FALSE (device.VsetAmpChannelMute (5, true)) << "channels are 1 to 4";

    ASSERT_TRUE (device.VsetBluetoothBroadcastName ("Lobby"));
    EXPECT_EQ (rig->device.VgetValue ("/CPU/BT/BroadcastName"), "Lobby");

    ASSERT_TRUE (device.VprepareDeviceLog());
    EXPECT_EQ (rig->device.VgetValue ("/CPU/Log/Prepare"), "1");

    EXPECT_FALSE (device.VhasDeviceLogArchive()) << "no archive on the device";
    rig->device.VsetFile ("/root/tmp/pelora_log.tar.gz", "");
    EXPECT_FALSE (device.VhasDeviceLogArchive()) << "an archive of no bytes is none";
    rig->device.VsetFile ("/root/tmp/pelora_log.tar.gz", "archive");
    EXPECT_TRUE (device.VhasDeviceLogArchive());
}
