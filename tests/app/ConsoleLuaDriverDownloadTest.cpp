// The official Lua drivers missing from the driver cache: start-up queues them on the
// Console's own loader (against a fake server on loopback), the finished download
// installs only the driver's own checked file, on the message thread, and the palette
// shows the driver after the next switch to the network view.
#include "app/VConsoleTestRig.h"
#include "app/panels/VComponentSelectionPanel.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "support/VTestFiles.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "ui/panels/VComponentSelectionDisplay.h"
#include "updates/VUpdateTestSupport.h"

#include <chrono>
#include <thread>

using namespace VConsoleTesting;
using Response = VFakeHttpServer::Response;

namespace
{
class ConsoleLuaDriverDownload : public ConsoleRig
{
protected:
    static juce::String driverElement (int id, const juce::String& extra = {})
    {
        return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"Acme" + juce::String (id) + "\" DESC=\"Acme driver " + juce::String (id)
               + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" CAT1=\"OTHERS\" CAT2=\"AMPLIFIER\" MANUFACTURER=\"Acme\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\""
               + juce::String (id) + "\" VERSION=\"1.0.0\" " + extra + "/>";
    }

    static std::string driverFile (int id, const juce::String& extra = {})
    {
        return ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"MarwenConsole\" "
                "XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\" XML_LUA_VERSION=\"1.0.0\"></PELORA_HEADER>\n<LIBRARY><DRIVER_DEF>"
                + driverElement (id, extra) + "</DRIVER_DEF></LIBRARY>\n</PELORA>\n").toStdString();
    }

    static std::string archiveOf (int id, int definedID)
    {
        return VUpdateTestSupport::VmakeZip ({ { ("Lua_" + juce::String (id) + ".xml").toStdString(), driverFile (definedID) } });
    }

    static juce::String serverPath (int id) { return "/drivers/Lua_" + juce::String (id) + ".zip"; }
    static juce::String cachePath (int id) { return VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (id); }
    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }
    static VLuaDeviceDriverDefinition* driver (int id) { return manager().VgetLuaDriverLibrary().VgetDriver (id); }

    /** The official list of the data folder: each driver with its download path, or
        none for an ID in `withoutUrl`. */
    static void listDrivers (juce::Array<int> ids, juce::Array<int> withoutUrl = {})
    {
        juce::String elements;
        for (int id : ids)
            elements << driverElement (id, withoutUrl.contains (id) ? juce::String() : "DL_URL=\"" + serverPath (id) + "\"");
        const auto list = VAppDataFolder::VgetDataFolder().getChildFile ("LuaOfficalDriver.xml");
        ASSERT_TRUE (VTestFiles::VwriteText (list, "<LIST><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"1\">" + elements
                                                       + "</LUA_DRIVER_LIST></LIST>"));
    }

    /** Start-up with the given drivers listed, through step 2 (which queues them). */
    Console& startWith (juce::Array<int> ids, juce::Array<int> withoutUrl = {})
    {
        makeNotFirstRun();
        VSystemSettings::get().displayStartup = false;
        makeConsole();
        listDrivers (ids, withoutUrl);
        juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFolder()).createDirectory();
        tick();
        tick();
        return *console;
    }

    /** A report of the loader's thread, then the message thread's turn. */
    void reportFromLoader (const juce::String& path)
    {
        std::thread loader ([this, path] { console->VurlFileLoadedHandler (path, true); });
        loader.join();
        VTestEnvironment::VrunMessageLoop (20);
    }

    /** Waits (bounded, without running the message loop) for the server to see the
        driver's request; the version checker asks the same server. */
    bool waitForRequest (int id)
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (updateServer.VcountRequests ("GET", serverPath (id).toStdString()) > 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    bool waitUntilReported (int id)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([this, id] { return ! console->VisLuaDriverDownloadPending (cachePath (id)); }, 10000);
    }

    static VPaletteLeafItem* leafOf (juce::TreeViewItem* item, int definitionID)
    {
        for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        {
            auto* sub = item->getSubItem (i);
            if (auto* leaf = dynamic_cast<VPaletteLeafItem*> (sub); leaf != nullptr && leaf->VgetDefinitionID() == definitionID)
                return leaf;
            if (auto* found = leafOf (sub, definitionID))
                return found;
        }
        return nullptr;
    }
};
} // namespace

TEST_F (ConsoleLuaDriverDownload, MissingDriversAreFetchedCheckedAndReachThePaletteOnTheNextNetworkView)
{
    constexpr int good = 4000101, noUrl = 4000102, installed = 4000103, foreign = 4000104, missing = 4000105;
    ASSERT_TRUE (juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFolder()).createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (juce::File (cachePath (installed)), juce::String (driverFile (installed)), "\n"));
    const auto trusted = VUpdateTestSupport::VreadFile (juce::File (cachePath (installed)));
    updateServer.Vserve ("GET", serverPath (good).toStdString(), Response::ok (archiveOf (good, good)));
    // The archive names the right file but defines the installed driver, and brings a
    // file for that driver as well.
    updateServer.Vserve ("GET", serverPath (foreign).toStdString(),
                         Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000104.xml", driverFile (installed) },
                                                                       { "Lua_4000103.xml", driverFile (installed) } })));
    // `missing` gets 404.

    auto& started = startWith ({ good, noUrl, installed, foreign, missing }, { noUrl });
    for (int id : { good, foreign, missing })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (driver (id)->VisDownloadPending());
        EXPECT_TRUE (started.VisLuaDriverDownloadPending (cachePath (id)));
    }
    for (int id : { noUrl, installed })
        EXPECT_FALSE (driver (id)->VisDownloadPending()) << id;
    ASSERT_NE (started.VgetLuaDriverLoader(), nullptr);

    for (int id : { good, foreign, missing })
        ASSERT_TRUE (waitUntilReported (id)) << id;
    for (int id : { good, foreign, missing })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (updateServer.VcountRequests ("GET", serverPath (id).toStdString()), 1);
        EXPECT_FALSE (driver (id)->VisDownloadPending());
        EXPECT_FALSE (Console::VgetLuaDriverStagingFolder (id).exists());
    }
    EXPECT_EQ (updateServer.VcountRequests ("GET", serverPath (installed).toStdString()), 0);

    EXPECT_TRUE (driver (good)->VisInstalled());
    EXPECT_TRUE (juce::File (cachePath (good)).existsAsFile());
    // Nothing of the foreign archive took a place in the cache.
    EXPECT_FALSE (driver (foreign)->VisInstalled());
    EXPECT_FALSE (juce::File (cachePath (foreign)).exists());
    EXPECT_EQ (VUpdateTestSupport::VreadFile (juce::File (cachePath (installed))), trusted);
    EXPECT_FALSE (driver (missing)->VisInstalled());
    EXPECT_TRUE (started.VisPaletteRefreshPending());

    // The palette still shows the leaf of before; the switch to the network view
    // rebuilds it with the installed driver.
    auto* palette = VComponentSelectionPanel::VgetExistingInstance();
    ASSERT_NE (palette, nullptr);
    auto& display = palette->VgetSelectionDisplay();
    auto* before = leafOf (display.VgetDevicesBranch(), good);
    ASSERT_NE (before, nullptr);
    EXPECT_NE (before->VgetText(), "Acme4000101");
    started.VshowNetworkView();
    EXPECT_FALSE (started.VisPaletteRefreshPending());
    auto* after = leafOf (display.VgetDevicesBranch(), good);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->VgetText(), "Acme4000101");
    EXPECT_EQ (after->VgetDefinition(), manager().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetDefinitionByID (good));
}

TEST_F (ConsoleLuaDriverDownload, OnlyTheReportOfAPendingDriversOwnCachePathChangesAnything)
{
    constexpr int pending = 4000101, notPending = 4000102;
    // The download stays unanswered until the server stops, so the driver stays pending.
    Response silent;
    silent.holdSilent = true;
    updateServer.Vserve ("GET", serverPath (pending).toStdString(), silent);
    auto& started = startWith ({ pending, notPending }, { notPending });
    ASSERT_TRUE (waitForRequest (pending));
    ASSERT_TRUE (driver (pending)->VisDownloadPending());

    // Each staging folder holds a good driver file, as an unpacked archive would.
    for (int id : { pending, notPending })
    {
        const auto staged = Console::VgetLuaDriverStagingFolder (id).getChildFile ("Lua_" + juce::String (id) + ".xml");
        ASSERT_TRUE (staged.getParentDirectory().createDirectory());
        ASSERT_TRUE (VTestFiles::VwriteText (staged, juce::String (driverFile (id)), "\n"));
    }

    const juce::String strangers[] = {
        cachePath (notPending),                                                             // a driver nobody fetches
        VAppDataFolder::VgetDataFolder().getChildFile ("Other/Lua_4000101.xml").getFullPathName(), // the name elsewhere
        "Lua_4000101.xml",                                                                  // the bare name
        juce::File (cachePath (pending)).getSiblingFile ("Lua_x4000101.xml").getFullPathName(),
        {},
    };
    for (const auto& path : strangers)
    {
        SCOPED_TRACE (path);
        reportFromLoader (path);
        EXPECT_TRUE (driver (pending)->VisDownloadPending());
        EXPECT_FALSE (driver (pending)->VisInstalled());
        EXPECT_FALSE (driver (notPending)->VisInstalled());
        EXPECT_FALSE (juce::File (cachePath (pending)).exists());
        EXPECT_FALSE (juce::File (cachePath (notPending)).exists());
        EXPECT_FALSE (started.VisPaletteRefreshPending());
    }

    // The loader's thread only posts: the driver changes on the message thread.
    std::thread loader ([&] { started.VurlFileLoadedHandler (cachePath (pending), true); });
    loader.join();
    EXPECT_TRUE (driver (pending)->VisDownloadPending());
    EXPECT_FALSE (juce::File (cachePath (pending)).exists());
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_FALSE (driver (pending)->VisDownloadPending());
    EXPECT_TRUE (driver (pending)->VisInstalled());
    EXPECT_TRUE (started.VisPaletteRefreshPending());

    // The real report that follows (the server went) finds nothing pending.
    started.VsetPaletteRefreshPending (false);
    updateServer.Vstop();
    ASSERT_TRUE (started.VgetLuaDriverLoader()->waitForThreadToExit (10000));
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_TRUE (driver (pending)->VisInstalled());
    EXPECT_FALSE (started.VisPaletteRefreshPending());
}

TEST_F (ConsoleLuaDriverDownload, AConsoleDestroyedDuringADownloadHearsNothingAndDropsTheRest)
{
    constexpr int first = 4000101, second = 4000102;
    // Neither download ever ends by itself: the Console goes while the first one runs,
    // however slowly the machine gets there.
    for (int id : { first, second })
    {
        auto held = Response::ok (archiveOf (id, id));
        held.holdSilent = true;
        updateServer.Vserve ("GET", serverPath (id).toStdString(), held);
    }
    startWith ({ first, second });
    for (int i = 0; i < 1000 && updateServer.VcountRequests ("GET", serverPath (first).toStdString())
                                    + updateServer.VcountRequests ("GET", serverPath (second).toStdString()) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const auto fetched = updateServer.VcountRequests ("GET", serverPath (first).toStdString()) == 1 ? first : second;
    ASSERT_EQ (updateServer.VcountRequests ("GET", serverPath (fetched).toStdString()), 1);
    const auto dropped = fetched == first ? second : first;

    // The destructor waits for the running download only; its report, posted or not,
    // finds no Console.
    console.reset();
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (updateServer.VcountRequests ("GET", serverPath (dropped).toStdString()), 0);
    EXPECT_FALSE (juce::File (cachePath (fetched)).exists());
    // Neither download left anything unpacked behind.
    EXPECT_FALSE (Console::VgetLuaDriverStagingFolder (dropped).exists());
    EXPECT_FALSE (Console::VgetLuaDriverStagingFolder (fetched).exists());
}

// The driver list's own road: the start-up download failed, the user presses "Load
// Driver" in the list opened from the menu. The downloaded driver is loaded into the
// libraries (its device definition comes from the file, here with six inputs and the
// file's author) and reaches the palette when the list closes, or at once when the
// download ends after the list closed; no restart.
TEST_F (ConsoleLuaDriverDownload, ADriverLoadedFromTheDriverListReachesThePaletteWithoutARestart)
{
    constexpr int early = 4000106, late = 4000107;
    auto& started = startWith ({ early, late });
    for (int id : { early, late })
        ASSERT_TRUE (waitUntilReported (id)) << id;   // 404 at start-up: not installed
    auto& devices = manager().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary);
    for (int id : { early, late })
    {
        ASSERT_FALSE (driver (id)->VisInstalled());
        updateServer.Vserve ("GET", serverPath (id).toStdString(),
                             Response::ok (VUpdateTestSupport::VmakeZip ({ { ("Lua_" + juce::String (id) + ".xml").toStdString(),
                                                                             driverFile (id, "NUM_IN=\"6\" AUTHOR=\"Acme Labs\"") } })));
    }
    auto& display = VComponentSelectionPanel::VgetExistingInstance()->VgetSelectionDisplay();
    const auto loadFromList = [&] (int id)
    {
        started.perform (juce::ApplicationCommandTarget::InvocationInfo (Console::cmdLuaEditor));
        ASSERT_EQ (dialogs.launcher.launches.back().dialogID, VConsoleLuaDriverBuilderDialog::dialogID);
        auto& screen = *VConsoleLuaDriverBuilderDialog::VgetExistingInstance()->VgetScreen();
        for (int row = 0; row < screen.getNumRows(); ++row)
            if (screen.VgetRowDriver (row)->VgetDefinitionID() == id)
                screen.VcellButtonClicked (row, VConsoleLuaDriverListScreen::installedColumn, VConsoleLuaDriverListScreen::loadButton);
        ASSERT_TRUE (driver (id)->VisDownloadQueued());
    };
    const auto loadedFromItsFile = [&] (int id)
    {
        auto* device = dynamic_cast<VMarwenDeviceDefinition*> (devices.VgetDefinitionByID (id));
        return device != nullptr && device->VgetNumIn() == 6 && driver (id)->VgetAuthor() == "Acme Labs";
    };

    // The download ends while the list is open; closing it shows the driver.
    loadFromList (early);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! driver (early)->VisDownloadQueued(); }, 10000));
    EXPECT_TRUE (driver (early)->VisInstalled());
    EXPECT_TRUE (loadedFromItsFile (early));
    dialogs.launcher.VcloseDialog (0);
    auto* leaf = leafOf (display.VgetDevicesBranch(), early);
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->VgetText(), "Acme4000106");
    EXPECT_EQ (leaf->VgetDefinition(), devices.VgetDefinitionByID (early));

    // The list closes before the download ends: the palette follows at once.
    loadFromList (late);
    dialogs.launcher.VcloseDialog (0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! driver (late)->VisDownloadQueued(); }, 10000));
    EXPECT_TRUE (loadedFromItsFile (late));
    EXPECT_FALSE (started.VisPaletteRefreshPending());
    leaf = leafOf (display.VgetDevicesBranch(), late);
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->VgetText(), "Acme4000107");
    EXPECT_EQ (leaf->VgetDefinition(), devices.VgetDefinitionByID (late));
}
