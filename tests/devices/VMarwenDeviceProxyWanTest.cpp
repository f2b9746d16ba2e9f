// The first-line proxy's query of a device known only by its address, its board and
// card equipment with the I/O counts derived from it, and the main-board firmware
// check of the DSP proxy.
#include "VMarwenServiceRig.h"

#include "../model/definitions/VDefinitionTestSupport.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "support/VTestEnvironment.h"

using namespace VMarwenServiceTesting;

namespace
{
/** Counts change messages and action letters of one proxy. */
struct WanProxyWatcher : juce::ChangeListener, juce::ActionListener
{
    explicit WanProxyWatcher (VBaseProxy& watched) : proxy (watched)
    {
        proxy.addChangeListener (this);
        proxy.addActionListener (this);
    }
    ~WanProxyWatcher() override
    {
        proxy.removeChangeListener (this);
        proxy.removeActionListener (this);
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    void actionListenerCallback (const juce::String& letter) override { letters.add (letter); }

    VBaseProxy& proxy;
    std::atomic<int> changes { 0 };
    juce::StringArray letters;
};

std::unique_ptr<VMarwenWanDeviceProxy> makeWanTestProxy (uint64_t id, Rig& rig)
{
    auto* identity = new VMarwenDeviceID();
    identity->VsetID (id);
    const uint8_t address[4] = { 127, 0, 0, 2 };
    identity->VsetIPAddress (address);
    auto proxy = std::make_unique<VMarwenWanDeviceProxy> (identity);
    proxy->VsetService (rig.service.get());
    return proxy;
}

juce::String wanTestMacText (const VDeviceProxy& proxy)
{
    return VUtility::VgetMACAddressString (proxy.VgetIdentity()->VgetMAC());
}
} // namespace

class VMarwenDeviceProxyWanTest : public VNetworkTest
{
};

// A search proxy (device ID 99) asks the device's information port, takes the answer
// under its own key, reports no device to the service's listeners and tells its
// listener once the query is over.
TEST_F (VMarwenDeviceProxyWanTest, SearchQueriesTheInformationPortAndKeepsItsKey)
{
    Rig rig (0, "127.0.0.2", true);
    ASSERT_TRUE (rig.listening);
    auto proxy = makeWanTestProxy (99, rig);
    WanProxyWatcher watcher (*proxy);

    EXPECT_TRUE (proxy->VperformRemoteCommand (39, {}));
    const auto queries = rig.received ("DevInfo");
    ASSERT_EQ (queries.size(), 1u);
    EXPECT_TRUE (queries[0].wan);
    EXPECT_EQ (wanTestMacText (*proxy), juce::String (deviceMacText));
    EXPECT_EQ (proxy->VgetDeviceName(), "Test Device");
    EXPECT_EQ (proxy->VgetDeviceModelName(), "Test Model");
    EXPECT_EQ (proxy->VgetDeviceID(), 99u);
    EXPECT_TRUE (rig.recorder.get ("info").isEmpty());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return watcher.changes.load() == 1; }, 3000));

    // The proxy of the device itself: the answer now names the expected device, which
    // the service reports as one reached across networks.
    auto connected = makeWanTestProxy ((uint64_t) deviceID, rig);
    WanProxyWatcher connectedWatcher (*connected);
    EXPECT_TRUE (connected->VperformRemoteCommand (39, {}));
    EXPECT_EQ (rig.recorder.get ("info").size(), 1);
    EXPECT_TRUE (rig.recorder.get ("info")[0].endsWith ("11"));
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (connectedWatcher.changes.load(), 0);
}

// A silent device: the query fails (logged), the identity stays without a MAC, and the
// search proxy still sends its change message. Without a first-line identity the
// command does nothing and answers false.
TEST_F (VMarwenDeviceProxyWanTest, UnansweredSearchStillEndsWithAChangeMessage)
{
    Rig rig (0, "127.0.0.2", true);
    ASSERT_TRUE (rig.listening);
    rig.device.VsetResponse ("DevInfo", { Device::Action::silent, {}, 0, 0 });
    auto proxy = makeWanTestProxy (99, rig);
    WanProxyWatcher watcher (*proxy);
    const juce::String logLine ("VMarwenService::VsendWanDeviceInfoQueryRequest: Error getting device info from device");
    const int before = VcountInLog (logLine);

    EXPECT_TRUE (rig.untilIdledOut ([&] { return proxy->VperformRemoteCommand (39, {}); }));
    EXPECT_EQ (VcountInLog (logLine), before + 1);
    EXPECT_EQ (proxy->VgetDeviceMac(), 0u);
    EXPECT_TRUE (proxy->VgetDeviceName().isEmpty());
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return watcher.changes.load() == 1; }, 3000));

    VMarwenDeviceProxy other (new VBorelineDeviceID());
    other.VsetService (rig.service.get());
    const auto sentBefore = rig.received ("DevInfo").size();
    EXPECT_FALSE (other.VperformRemoteCommand (39, {}));
    EXPECT_EQ (rig.received ("DevInfo").size(), sentBefore);
}

// The state word's bit 0x40 is the upgrading flag, with a change message when it
// flips; the UDP test goes out through the first-line service.
TEST_F (VMarwenDeviceProxyWanTest, StateWordUpgradingBitAndUDPTest)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    auto* identity = new VMarwenDeviceID();
    identity->VcopyFrom (rig.target(), false);
    VMarwenDeviceProxy proxy (identity);
    proxy.VsetService (rig.service.get());
    WanProxyWatcher watcher (proxy);

    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x41));
    EXPECT_TRUE (proxy.VisDeviceUpgrading());
    EXPECT_FALSE (proxy.VsetDeviceStateWord (0x41));
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x01));
    EXPECT_FALSE (proxy.VisDeviceUpgrading());
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x03));
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return watcher.changes.load() >= 1; }, 3000));
    VTestEnvironment::VrunMessageLoop (30);
    EXPECT_EQ (std::count (watcher.letters.begin(), watcher.letters.end(), juce::String ("e")), 3);

    EXPECT_TRUE (proxy.VperformUDPTest());
    EXPECT_EQ (proxy.VgetUDPTestState(), 1);
    EXPECT_TRUE (VwaitUntil ([&] { return ! rig.device.VgetDatagrams().empty(); }));
    EXPECT_NE (rig.device.VgetDatagrams()[0].find ("/Int/UdpTest"), std::string::npos);
}

// A device sets bit 0x100 of its state word while its information is changing; when it
// clears on an online device, the information is asked for again, once, and not from
// the caller's thread.
TEST_F (VMarwenDeviceProxyWanTest, StateWordBusyBitAsksForTheInformationOnceItClears)
{
    Rig rig;
    ASSERT_TRUE (rig.listening && rig.started);
    auto* identity = new VMarwenDeviceID();
    identity->VcopyFrom (rig.target(), false);
    VMarwenDeviceProxy proxy (identity);
    proxy.VsetService (rig.service.get());
    const auto before = rig.received ("DevInfo").size();

    // Offline, the word changes without asking the device anything.
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x100));
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0));
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (rig.received ("DevInfo").size(), before);

    proxy.VsetProxyOnlineFlag (true);
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x101));
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x103));
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (rig.received ("DevInfo").size(), before);

    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x03));
    EXPECT_TRUE (VwaitUntil ([&] { return rig.received ("DevInfo").size() == before + 1; }, 10000));
    EXPECT_TRUE (proxy.VsetDeviceStateWord (0x01));
    VProxyProcessorPool::VdeleteInstance(); // waits for running commands
    EXPECT_EQ (rig.received ("DevInfo").size(), before + 1);
}

//==============================================================================
namespace
{
constexpr int equipmentModelBoot = 0x3099;

/** A card-frame model whose board map knows codes 0 (master), 1 and 2, two cards and
    a master board, and a fixed model without configurable cards. */
void loadEquipmentDefinitions (bool configurable)
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    using Slot = VDefinitionLibraryManager::LibrarySlot;
    ASSERT_TRUE (manager.VgetLibrary (Slot::ioBoardLibrary).VloadLibraryText (VlibraryDocument (
        "<DEFINITION ID=\"600900\" NAME=\"EQ_MASTER\" MASTER=\"TRUE\" NUM_OF_POINTS=\"4\">"
        "<IO G_3_T_4_IN=\"4\" G_3_T_4_OUT=\"2\" G_3_T_2_IN=\"1\" G_3_T_2_OUT=\"1\" G_3_T_5_IN=\"8\"/></DEFINITION>"
        "<DEFINITION ID=\"600901\" NAME=\"EQ_IN8\" NUM_OF_POINTS=\"8\"><IO G_3_T_4_IN=\"8\" G_3_T_8_OUT=\"3\"/></DEFINITION>"
        "<DEFINITION ID=\"600902\" NAME=\"EQ_OUT4\" NUM_OF_POINTS=\"4\"><IO G_3_T_4_OUT=\"4\" G_3_T_2_IN=\"2\"/></DEFINITION>"),
        "test"));
    ASSERT_TRUE (manager.VgetLibrary (Slot::deviceModelLibrary).VloadLibraryText (VlibraryDocument (
        "<DEFINITION ID=\"240900\" NAME=\"MODEL_EQ\" CPU_FW=\"1_0_0\" ANALOG_FW=\"4_1\" BOOT_ID=\"0x3099\" PROXY_ID=\"300007\""
        " IO_BOARD_T_0=\"600900\" IO_BOARD_T_1=\"600901\" IO_BOARD_T_2=\"600902\"/>"), "test"));
    ASSERT_TRUE (manager.VgetLibrary (Slot::marwenDeviceLibrary).VloadLibraryText (VlibraryDocument (
        juce::String ("<DEFINITION ID=\"700900\" NAME=\"EQ-1\" DESC=\"Equipment test\" BOOT_ID=\"0x3099\" NUM_IN=\"2\" NUM_OUT=\"3\""
                     " MASTER_IO_CARD=\"EQ_MASTER\"")
        + (configurable ? " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"4\"" : "") + "/>"), "test"));
    juce::ignoreUnused (equipmentModelBoot);
}

/** A reported identity of model "EQ-1": no Dante card (code 0) and the given card codes. */
std::unique_ptr<VMarwenDeviceID> equipmentReport (std::initializer_list<int> cardCodes, const juce::String& mainVersion = "4.2")
{
    auto identity = std::make_unique<VMarwenDeviceID>();
    identity->VsetID ((uint64_t) deviceID);
    identity->VsetModelName ("EQ-1");
    identity->VsetDeviceName ("Rack");
    identity->VsetVersion ("1.0.0");
    identity->VsetMainVersion (mainVersion);
    identity->VsetDanteCardID (0);
    int slot = 0;
    for (int code : cardCodes)
        identity->VsetCardID (slot++, code);
    return identity;
}
} // namespace

class VMarwenDeviceProxyEquipmentTest : public VDefinitionTest
{
};

// The type IDs follow the reported codes through the model's board map; the I/O
// counts add up the model's master board and the cards; a change of one card's code
// is an equipment change ("k") while a report of the same equipment is none.
TEST_F (VMarwenDeviceProxyEquipmentTest, CardCodesGiveTypesCountsAndEquipmentChanges)
{
    loadEquipmentDefinitions (true);
    VMarwenDeviceProxy proxy (equipmentReport ({ 1 }).release());
    proxy.VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ("EQ-1"));
    WanProxyWatcher watcher (proxy);

    EXPECT_TRUE (proxy.VupdateDeviceID (*equipmentReport ({ 1, 2 })));
    EXPECT_EQ (proxy.VgetMainBoardTypeID(), 0) << "code 0 in the Dante slot is no card, not the map's entry 0";
    EXPECT_EQ (proxy.VgetCardTypeID (0), 600901);
    EXPECT_EQ (proxy.VgetCardTypeID (1), 600902);
    VTestEnvironment::VrunMessageLoop (30);
    EXPECT_TRUE (watcher.letters.contains ("k"));

    struct Count { int kind, direction, expected; };
    const Count counts[] = {
        { 4, 0, 4 + 8 }, { 4, 1, 2 + 4 }, { 2, 0, 1 + 2 }, { 2, 1, 1 }, { 5, 0, 8 }, { 8, 1, 3 }, { 9, 2, 0 },
    };
    for (auto& c : counts)
        EXPECT_EQ (proxy.VgetDeviceIOCount (c.kind, c.direction), c.expected) << c.kind << "/" << c.direction;
    // Card totals: the cards' audio and network points, the master board only in the network totals.
    EXPECT_EQ (proxy.VgetCardTotal (0), 8);
    EXPECT_EQ (proxy.VgetCardTotal (1), 4);
    EXPECT_EQ (proxy.VgetCardTotal (2), 2 + 1);
    EXPECT_EQ (proxy.VgetCardTotal (3), 1);
    EXPECT_EQ (proxy.VgetCardTotal (4), 0);
    EXPECT_EQ (proxy.VgetCardTotal (9), 3);

    // The same equipment reported again under another name: no "k".
    watcher.letters.clear();
    auto renamed = equipmentReport ({ 1, 2 });
    renamed->VsetDeviceName ("Rack 2");
    EXPECT_TRUE (proxy.VupdateDeviceID (*renamed));
    VTestEnvironment::VrunMessageLoop (30);
    EXPECT_FALSE (watcher.letters.contains ("k"));

    // Card 2 swapped for a code the model does not know: no board, no points.
    EXPECT_TRUE (proxy.VupdateDeviceID (*equipmentReport ({ 1, 7 })));
    VTestEnvironment::VrunMessageLoop (30);
    EXPECT_TRUE (watcher.letters.contains ("k"));
    EXPECT_EQ (proxy.VgetCardTypeID (1), 0);
    EXPECT_EQ (proxy.VgetDeviceIOCount (4, 1), 2);
}

// A model without configurable cards keeps its fixed counts.
TEST_F (VMarwenDeviceProxyEquipmentTest, FixedModelKeepsTheDefinitionCounts)
{
    loadEquipmentDefinitions (false);
    VMarwenDeviceProxy proxy (equipmentReport ({ 1 }).release());
    proxy.VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ("EQ-1"));
    EXPECT_TRUE (proxy.VupdateDeviceID (*equipmentReport ({ 1, 2 })));
    EXPECT_EQ (proxy.VgetDeviceIOCount (4, 0), 2);
    EXPECT_EQ (proxy.VgetDeviceIOCount (4, 1), 3);
    EXPECT_EQ (proxy.VgetDeviceVersionText(), "CPU (1.0.0) Main Board (4.2)");
}

// The DSP proxy flags (0x20) a main board older than the model's; the flag follows
// the reported version and a model that names none asks for none.
TEST_F (VMarwenDeviceProxyEquipmentTest, MainBoardOlderThanTheModelsIsFlagged)
{
    loadEquipmentDefinitions (true);
    const auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ("EQ-1");
    struct Case { const char* mainVersion; bool flagged; };
    const Case cases[] = { { "4.0-1.2", true }, { "4.1", false }, { "4.10-0.9", false }, { "", true } };
    for (auto& c : cases)
    {
        VMarwenDSPDeviceProxy proxy (equipmentReport ({ 1 }, c.mainVersion).release());
        proxy.VsetDeviceDefinitionCache (definition);
        EXPECT_EQ ((proxy.VgetStatusFlags() & 0x20) != 0, c.flagged) << c.mainVersion;
    }

    VMarwenDSPDeviceProxy proxy (equipmentReport ({ 1 }, "3.0").release());
    proxy.VsetDeviceDefinitionCache (definition);
    EXPECT_NE (proxy.VgetStatusFlags() & 0x20, 0u);
    EXPECT_TRUE (proxy.VupdateDeviceID (*equipmentReport ({ 1 }, "4.1.0")));
    EXPECT_EQ (proxy.VgetStatusFlags() & 0x20, 0u);

    proxy.VsetDeviceDefinitionCache (std::make_shared<VMarwenDeviceDefinition>());
    EXPECT_TRUE (proxy.VupdateDeviceID (*equipmentReport ({ 1 }, "1.0")));
    EXPECT_EQ (proxy.VgetStatusFlags() & 0x20, 0u);
}

// A report that changes only the sampling rate or a card's version is an equipment
// change too: nothing else would tell the card tab or the device list.
TEST_F (VMarwenDeviceProxyEquipmentTest, SamplingRateAndCardVersionsAreEquipmentChanges)
{
    loadEquipmentDefinitions (true);
    VMarwenDeviceProxy proxy (equipmentReport ({ 1 }).release());
    proxy.VsetDeviceDefinitionCache (VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition ("EQ-1"));
    WanProxyWatcher watcher (proxy);

    struct Case { const char* what; std::function<void (VMarwenDeviceID&)> change; };
    const Case cases[] = {
        { "rate", [] (VMarwenDeviceID& id) { id.VsetSamplingRate (2); } },
        { "version", [] (VMarwenDeviceID& id) { id.VsetSamplingRate (2); id.VsetCardVersion (0, "1.7"); } },
    };
    for (auto& c : cases)
    {
        auto report = equipmentReport ({ 1 });
        c.change (*report);
        watcher.letters.clear();
        EXPECT_TRUE (proxy.VupdateDeviceID (*report)) << c.what;
        VTestEnvironment::VrunMessageLoop (30);
        EXPECT_TRUE (watcher.letters.contains ("k")) << c.what;
        EXPECT_EQ (proxy.VgetSamplingRate(), 2);
    }
    EXPECT_EQ (proxy.VgetCardVersion (0), "1.7");
    EXPECT_EQ (proxy.VgetCardVersion (24), "");
}
