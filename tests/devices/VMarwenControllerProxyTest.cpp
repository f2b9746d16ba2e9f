// The control device, touch-screen controller and wall controller proxies against
// simulated devices: the panel load of command 19 and the online and offline commands.
#include "VBorelineDSPRig.h"
#include "support/VTestFiles.h"
#include "VMarwenServiceRig.h"

#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "core/VSystemSettings.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <gtest/gtest.h>

namespace
{
using Device = VSimulatedMarwenDevice;

// Builds the panel object handed to command 19: the device ID, the panel text as the main data and
// the protocol text as the secondary data. The hash is generated after both buffers are filled. An
// empty protocol leaves the secondary data unallocated, which is the case that makes a controller
// delete its protocol file instead of receiving one.
VBorelinePanelConfig::Ptr controllerPanel (uint64_t deviceID, const std::string& panel, const std::string& protocol)
{
    VBorelinePanelConfig::Ptr config = new VBorelinePanelConfig();
    config->VsetDeviceID (deviceID);
    // The allocated buffer is the copy's destination, so the size asked for must equal the length
    // of the text; no terminating zero is copied.
    std::copy (panel.begin(), panel.end(), config->VallocateData ((int32_t) panel.size()));
    if (! protocol.empty())
        std::copy (protocol.begin(), protocol.end(), config->VallocateSecondaryData ((int32_t) protocol.size()));
    config->VgenerateHash();
    return config;
}

std::string controllerFileText (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

/** A first-line message in short: its word and its first path without a range. */
std::string controllerSummary (const std::string& message)
{
    const auto word = Device::VgetWord (message);
    const auto start = message.find (' ');
    // Without a space `start` is npos, and a search from npos finds nothing, so `colon` is npos
    // too and the word alone is returned.
    const auto colon = message.find (':', start);
    if (start == std::string::npos || colon == std::string::npos)
        return word;
    // For a text such as "SetStr /Dev/Name:Foyer" the space is at 6 and the colon at 16, so 9
    // characters from position 7 are taken: "/Dev/Name".
    auto path = message.substr (start + 1, colon - start - 1);
    // Without a '[' the search gives npos and substr keeps the whole path.
    return word + " " + path.substr (0, path.find ('['));
}
} // namespace

//==============================================================================
// The control device: a first-line panel over the second line's protocol

class VMarwenControlDeviceProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        rig = std::make_unique<VBorelineDSPRigs::DSPRig>();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so it
        // has to cope with a proxy that was never made.
        ASSERT_TRUE (rig->listening);
        auto* identity = new VBorelineDeviceID();
        identity->VcopyFrom (rig->target, false);
        // The proxy takes over the raw identity pointer; nothing here deletes it.
        proxy = std::make_unique<VMarwenControlDeviceProxy> (identity);
        proxy->VsetBorelineService (&rig->service());
    }

    void TearDown() override
    {
        // The proxy goes before the rig because it was given a pointer to the rig's service.
        proxy.reset();
        rig.reset();
        VNetworkTest::TearDown();
    }

    std::unique_ptr<VBorelineDSPRigs::DSPRig> rig;
    std::unique_ptr<VMarwenControlDeviceProxy> proxy;
};

// The steps share one proxy and build on each other's state: a good load gives 1, a refused one 2,
// an unsuitable object leaves the 2, and going online brings back 1. Moving a step changes what
// the later checks prove.
TEST_F (VMarwenControlDeviceProxyTest, APanelLoadEndsWithAResetAndSetsTheState)
{
    const uint64_t id = VBorelineDSPRigs::dspDeviceID;
    auto config = controllerPanel (id, "<PANEL/>", "<PROTOCOLS/>");
    ASSERT_TRUE (proxy->VperformRemoteCommand (19, { juce::var (config.get()), "Lobby" }));
    // The log is compared whole, so an extra command or another order fails as well as a missing
    // one.
    EXPECT_EQ (rig->device.VgetLog(), (std::vector<std::string> { "8200", "000b", "0001" }));
    // The configuration also carries a protocol text, yet the panel is the one file loaded: this
    // device is sent no separate protocol file.
    EXPECT_EQ (rig->device.VgetPCLoads(), (std::vector<std::string> { "8200 ControlPanelConfig.xml" }));
    const std::string panel = "<PANEL/>";
    EXPECT_EQ (rig->device.VgetPCData ("ControlPanelConfig.xml"), VBorelineDSPRigs::Bytes (panel.begin(), panel.end()));
    EXPECT_EQ (controllerFileText (config->VgetCacheFile()), panel);
    EXPECT_EQ (rig->device.VgetName(), "Lobby");
    EXPECT_EQ (proxy->VgetSyncState(), 1);

    // A refused configuration: false, state 2, nothing after it.
    rig->device.VfailCommand (0x8200, 2);
    // Taken after the first load, so it is 3 here; the refused 8200 is itself logged and makes 4,
    // which shows that neither 000b nor 0001 followed it.
    const auto mark = rig->device.VgetLog().size();
    EXPECT_FALSE (proxy->VperformRemoteCommand (19, { juce::var (config.get()), "Lobby" }));
    EXPECT_EQ (rig->device.VgetLog().size(), mark + 1);
    EXPECT_EQ (proxy->VgetSyncState(), 2);
    EXPECT_EQ (VcountInLog ("VMarwenControlDeviceProxy::vloadDevicePanelConfig: error updating device Panel Config!"), 1);

    // No panel configuration: false, the state and the device left alone; online it is in step.
    VBorelineMiniPanelConfig::Ptr other = new VBorelineMiniPanelConfig();
    EXPECT_FALSE (proxy->VperformRemoteCommand (19, { juce::var (other.get()), "Lobby" }));
    EXPECT_EQ (proxy->VgetSyncState(), 2);
    EXPECT_EQ (rig->device.VgetLog().size(), mark + 1);
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_TRUE (proxy->VperformRemoteCommand (7, {}));
}

//==============================================================================
// The touch-screen and wall controllers: first-line panels

class VMarwenControllerProxyTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        rig = std::make_unique<VMarwenServiceTesting::Rig>();
        ASSERT_TRUE (rig->listening);
    }

    void TearDown() override
    {
        rig.reset();
        VNetworkTest::TearDown();
    }

    // Makes a proxy of the concrete type with its own copy of the rig's identity, attached to the
    // one service of the rig. The proxies are locals of the tests and so are gone before TearDown
    // ends the service they point to.
    template <class Proxy>
    std::unique_ptr<Proxy> make()
    {
        auto identity = std::make_unique<VMarwenDeviceID>();
        identity->VcopyFrom (rig->target(), false);
        auto proxy = std::make_unique<Proxy> (identity.release());
        proxy->VsetService (rig->service.get());
        return proxy;
    }

    // Picks the controller for a table row and returns it as the common base; a test that needs a
    // member of the concrete class calls the template instead.
    std::unique_ptr<VMarwenControllerProxy> make (bool wall)
    {
        if (wall)
            return make<VPendrelDeviceProxy>();
        return make<VQuenbyDeviceProxy>();
    }

    /** The control messages from `from` on, in short. */
    std::vector<std::string> sent (size_t from = 0) const
    {
        std::vector<std::string> result;
        const auto all = rig->device.VgetReceived();
        // Keep-alives and update messages can arrive between any two requests, so they are left
        // out to let the tests compare exact lists.
        for (size_t i = from; i < all.size(); ++i)
            if (! all[i].update && Device::VgetWord (all[i].bytes) != "KeepAlive")
                result.push_back (controllerSummary (all[i].bytes));
        return result;
    }
    // Counts every received message, also those `sent` leaves out, so it is an index into the
    // device's full list and not into a result of `sent`.
    size_t mark() const { return rig->device.VgetReceived().size(); }

    std::unique_ptr<VMarwenServiceTesting::Rig> rig;
};

// One controller's expectations: the two device paths that differ between the models, the class
// name that begins its log lines, and where its firmware archive goes.
struct ControllerCase
{
    const char* what;
    bool wall;
    std::string protocolFile;
    std::string luaFolder;
    const char* className;
    const char* archive;
};

const ControllerCase controllerCases[] = {
    { "touch-screen controller", false, "/./ConfigXML/CustomGenericProtocolConf.xml", "/./LuaDriverCache", "VQuenbyDeviceProxy",
      "/./Firmware.zip" },
    { "wall controller", true, "/root/data/CustomGenericProtocolConf.xml", "/root/data/LuaDriverCache", "VPendrelDeviceProxy",
      "/root/tmp/Firmware.zip" },
};

// The panel, the generic-protocol definition and the Lua drivers of the list (in its
// order, a driver without a local file skipped) go up, the cache file follows, then
// the name and the run request.
TEST_F (VMarwenControllerProxyTest, APanelLoadUploadsPanelProtocolAndDriversThenNamesAndRuns)
{
    const auto luaFolder = juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFolder());
    ASSERT_TRUE (luaFolder.createDirectory());
    // Drivers 12 and 7 get local files and driver 5 deliberately gets none.
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (12)), "<DRIVER 12/>"));
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (7)), "<DRIVER 7/>"));

    for (const auto& c : controllerCases)
    {
        SCOPED_TRACE (c.what);
        auto proxy = make (c.wall);
        EXPECT_EQ (proxy->VgetFirmwareArchivePath(), c.archive);
        auto config = controllerPanel ((uint64_t) VMarwenServiceTesting::deviceID, "<PANEL/>", "<PROTOCOLS/>");
        const auto from = mark();
        // The list has outer blanks, a double blank and a tab. It is read as 12, 5, 7; 5 has no
        // file and is skipped, so Lua_12 goes up before Lua_7, in list order and not by number.
        ASSERT_TRUE (proxy->VperformRemoteCommand (19, { juce::var (config.get()), " 12  5\t7 ", "Foyer" }));

        EXPECT_EQ (sent (from), (std::vector<std::string> { "UploadFile /./ControlPanelConfig.xml", "UploadFile " + c.protocolFile,
                                                            "UploadFile " + c.luaFolder + "/Lua_12.xml",
                                                            "UploadFile " + c.luaFolder + "/Lua_7.xml", "SetStr /Dev/Name",
                                                            "Run /Dev/NetlistRun" }));
        EXPECT_EQ (rig->device.VgetFile ("/./ControlPanelConfig.xml"), "<PANEL/>");
        EXPECT_EQ (rig->device.VgetFile (c.protocolFile), "<PROTOCOLS/>");
        EXPECT_EQ (rig->device.VgetFile (c.luaFolder + "/Lua_7.xml"), "<DRIVER 7/>");
        EXPECT_EQ (controllerFileText (config->VgetCacheFile()), "<PANEL/>");
        const auto run = rig->received ("Run");
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE (run.empty());
        // The short form cuts the value off at the colon, so the 1 has to be looked for in the raw
        // message.
        EXPECT_NE (run.back().bytes.find ("/Dev/NetlistRun:1"), std::string::npos);
        EXPECT_EQ (proxy->VgetSyncState(), 1);
    }
}

// Without a generic-protocol definition the device's copy is deleted; a refused
// deletion ends the load in state 2. A failed driver upload only logs.
TEST_F (VMarwenControllerProxyTest, APanelWithoutProtocolDeletesTheDevicesCopyAndAFailedDeletionEndsTheLoad)
{
    const auto errorReply = Device::Response { Device::Action::reply, Device::Vframe ("Error", "/Int/Error:1"), 0, 0 };
    const auto luaFolder = juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFolder());
    ASSERT_TRUE (luaFolder.createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (3)), "<DRIVER 3/>"));

    for (const auto& c : controllerCases)
    {
        SCOPED_TRACE (c.what);
        // Set anew for each controller, so that the empty text found after the load can only come
        // from the deletion.
        rig->device.VsetFile (c.protocolFile, "<OLD/>");
        auto proxy = make (c.wall);
        auto config = controllerPanel ((uint64_t) VMarwenServiceTesting::deviceID, "<PANEL/>", {});

        // The driver upload is refused: logged, the load goes on.
        rig->device.VqueueResponse ("UploadFile", { Device::Action::builtin, {}, 0, 0 });
        // Replies are used up in order for each command word: the built-in one serves the panel
        // upload, so this error meets the second UploadFile, Lua_3.xml. Without the entry before
        // it the panel itself would be refused.
        rig->device.VqueueResponse ("UploadFile", errorReply);
        auto from = mark();
        ASSERT_TRUE (proxy->VperformRemoteCommand (19, { juce::var (config.get()), "3", "Foyer" }));
        EXPECT_EQ (sent (from), (std::vector<std::string> { "UploadFile /./ControlPanelConfig.xml", "DeleteFile " + c.protocolFile,
                                                            "UploadFile " + c.luaFolder + "/Lua_3.xml", "SetStr /Dev/Name",
                                                            "Run /Dev/NetlistRun" }));
        EXPECT_EQ (rig->device.VgetFile (c.protocolFile), "");
        // The class name in the text keeps the two controllers' lines apart, so each is expected
        // once.
        EXPECT_EQ (VcountInLog (juce::String (c.className) + "::vloadDevicePanelConfig: error updating Lua device driver definition!"), 1);

        rig->device.VqueueResponse ("DeleteFile", errorReply);
        from = mark();
        EXPECT_FALSE (proxy->VperformRemoteCommand (19, { juce::var (config.get()), "3", "Foyer" }));
        // The panel is already on the device when the deletion is refused; the driver, the name
        // and the run request are not sent any more.
        EXPECT_EQ (sent (from), (std::vector<std::string> { "UploadFile /./ControlPanelConfig.xml", "DeleteFile " + c.protocolFile }));
        EXPECT_EQ (proxy->VgetSyncState(), 2);
        EXPECT_EQ (VcountInLog (juce::String (c.className) + "::vloadDevicePanelConfig: error deleting device generic protocol definition!"), 1);

        // No panel configuration: false, nothing sent, the state left alone.
        from = mark();
        VBorelineMiniPanelConfig::Ptr other = new VBorelineMiniPanelConfig();
        EXPECT_FALSE (proxy->VperformRemoteCommand (19, { juce::var (other.get()), "3", "Foyer" }));
        EXPECT_TRUE (sent (from).empty());
        EXPECT_EQ (proxy->VgetSyncState(), 2);
    }
}

// Online the wall controller first looks for its runtime log; offline forgets it.
// Both controllers are in step online.
TEST_F (VMarwenControllerProxyTest, TheWallControllerNotesItsRuntimeLogOnline)
{
    auto wall = make<VPendrelDeviceProxy>();
    auto touch = make<VQuenbyDeviceProxy>();

    auto from = mark();
    // A missing log file is no failure: going online still succeeds and only the flag stays off.
    EXPECT_TRUE (wall->VperformRemoteCommand (6, {}));
    EXPECT_FALSE (wall->VhasRuntimeLogFile()) << "no such file on the device";
    rig->device.VsetFile ("/root/tmp/pelora_runtime.log", "started");
    // Going online again repeats the lookup, so a log that appeared meanwhile is noticed; hence
    // the two equal requests expected below.
    EXPECT_TRUE (wall->VperformRemoteCommand (6, {}));
    EXPECT_TRUE (wall->VhasRuntimeLogFile());
    EXPECT_EQ (sent (from), (std::vector<std::string> { "GetFileInfo /root/tmp/pelora_runtime.log",
                                                        "GetFileInfo /root/tmp/pelora_runtime.log" }));
    EXPECT_EQ (wall->VgetSyncState(), 1);
    EXPECT_TRUE (wall->VperformRemoteCommand (7, {}));
    // The file is still on the device, so the flag is the proxy's own note and going offline
    // clears it.
    EXPECT_FALSE (wall->VhasRuntimeLogFile());

    // A new mark keeps the wall controller's requests out of the touch-screen controller's list,
    // which must be empty.
    from = mark();
    EXPECT_TRUE (touch->VperformRemoteCommand (6, {}));
    EXPECT_TRUE (sent (from).empty());
    EXPECT_EQ (touch->VgetSyncState(), 1);
}
