// The Lua driver list and its builder dialog: the cell buttons of official and user
// drivers, deleting, importing and exporting user drivers, downloading official ones
// from a fake server on loopback, and the result the dialog hands its opener.
#include "model/definitions/VDefinitionTestSupport.h"
#include "net/VNetTestSupport.h"
#include "peers/VFakeHttpServer.h"
#include "support/VLogCapture.h"
#include "support/VNamedPipe.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"
#include "updates/VUpdateTestSupport.h"

#include "control/panel/VLuaDriverContainer.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VMarwenDeviceDefinitionLibrary.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VBaseTableComponent.h"

#include <gtest/gtest.h>

namespace
{
using Response = VFakeHttpServer::Response;
using Screen = VConsoleLuaDriverListScreen;
using Dialog = VConsoleLuaDriverBuilderDialog;

// Official drivers here have IDs from 4000042 up and user drivers from 4500001 up. The second
// range matters to the code under test, which gives 4500001 to the first driver imported into an
// empty library.
constexpr int officialID = 4000042;

// Wraps definitions in the envelope of a driver file. Its header type 15 is the value
// VreadXMLFileHeader must return for a cached driver. Other tests cut pieces out of this text by
// exact match, so a change to the markup has to be carried over to their replace calls.
juce::String driverListFile (const juce::String& definitions)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"MarwenConsole\" "
           "XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\" XML_LUA_VERSION=\"1.0.0\"></PELORA_HEADER>\n<LIBRARY><DRIVER_DEF>"
           + definitions + "</DRIVER_DEF></LIBRARY>\n</PELORA>\n";
}

// The ID also goes into the name, description and protocol, so drivers with different IDs differ
// in all of them: 4500003 becomes "Drv4500003" and "Driver 4500003". The extra text is pasted in
// as raw attributes and must not repeat one written here, since XML allows an attribute only once
// per element.
juce::String driverDefinition (int id, const juce::String& extra = {})
{
    return "<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"Drv" + juce::String (id) + "\" DESC=\"Driver " + juce::String (id)
           + "\" MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" CAT1=\"OTHERS\" MANUFACTURER=\"Acme\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\""
           + juce::String (id) + "\" VERSION=\"1.0.0\" " + extra + "/>";
}

// Gives each test loaded definitions, a cache folder, a loopback server and a new dialog, with
// scripted answers in place of real boxes and windows. A test usually changes library or disk
// first, calls reload so that the rows follow, and then acts through press or a button.
class LuaDriverListTest : public VDefinitionTest
{
protected:
    void SetUp() override
    {
        VDefinitionTest::SetUp();
        ASSERT_TRUE (manager().VloadAllDefinitions());
        cacheFolder().createDirectory();
        // The dialog gets the fake server's address as its base, so a relative download path such
        // as "/drivers/Lua_4000042.zip" ends up on loopback.
        dialog = std::make_unique<Dialog> (server.VbaseUrl(), clock);
    }

    void TearDown() override
    {
        // The dialog goes first, while the definitions, server and clock it was working with still
        // exist. The base class takes its own set-up down last.
        dialog.reset();
        VdeleteAllDialogs();
        VDefinitionTest::TearDown();
    }

    static juce::File cacheFolder()                { return VSystemSettings::get().VgetLuaDriverCacheFolder(); }
    static juce::File cacheFile (int id)           { return juce::File (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (id)); }
    // Valid only between SetUp and TearDown, because it dereferences the dialog.
    Screen& screen()                               { return *dialog->VgetScreen(); }

    /** Official drivers on the maker's list, each fetched from "/drivers/Lua_<id>.zip". */
    void listOfficial (juce::Array<int> ids, const juce::String& extra = {}, const juce::String& url = {})
    {
        juce::String elements;
        // A given url is used unchanged for each listed driver, while an empty one yields a
        // separate path per ID. The extra attributes go to each driver in the list, so a signature
        // passed here is shared by them.
        for (int id : ids)
            elements << driverDefinition (id, "DL_URL=\"" + (url.isNotEmpty() ? url : "/drivers/Lua_" + juce::String (id) + ".zip") + "\" " + extra);
        // The loader takes no path, so the list has to lie under exactly this name, spelling
        // included, in the application data folder.
        const auto list = juce::File (VSystemSettings::get().VgetApplicationDataPath()).getChildFile ("LuaOfficalDriver.xml");
        ASSERT_TRUE (VTestFiles::VwriteText (list, "<LIST><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"1\">" + elements + "</LUA_DRIVER_LIST></LIST>"));
        ASSERT_TRUE (manager().VloadLuaOfficalDriverListFromFile());
    }

    /** A user driver installed from its cache file. */
    void installUser (int id)
    {
        // The signature is built from the ID, "s4500005" for 4500005, so two drivers installed
        // this way never count as the same one. CUSTOM marks the driver as the user's own.
        ASSERT_TRUE (VTestFiles::VwriteText (cacheFile (id), driverListFile (driverDefinition (id, "SIGN=\"s" + juce::String (id) + "\" CUSTOM=\"TRUE\""))));
        juce::String errors;
        ASSERT_TRUE (manager().VloadLuaDriverFromCache (id, errors)) << errors;
        // The manager must know that this ID is taken before it hands out the next one: with
        // 4500007 installed, the Create button is expected to offer 4500008.
        manager().VnoteLuaDriverID (id);
    }

    /** A driver file as another installation exports it; its signature is returned. */
    juce::String writeImportFile (const juce::File& file, const juce::String& description)
    {
        // The unique_ptr owns the object and the cast below only borrows it. Since this helper
        // returns a value it cannot use ASSERT macros, so it reports a failure as an empty string,
        // which callers check.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
        auto* container = dynamic_cast<VLuaDriverContainer*> (object.get());
        if (container == nullptr)
            return {};
        // An import must not adopt this number: the file says 4500900, yet the first import is
        // expected to become 4500001.
        container->VsetDriverDefinition (4500900);   // another installation's ID
        if (! container->VcreateDefaultChild())
            return {};
        container->VsetDriverName ("Imported");
        container->VsetDriverDescription (description);
        container->VsetDriverManufacturer ("Maker");
        container->VsetDriverAuthor ("Someone");
        file.getParentDirectory().createDirectory();
        if (! container->VsaveDriverXML (file))
            return {};
        // Read after the save, so it is the signature the container holds once the file is
        // written. The import test relies on files with different descriptions not being taken for
        // the same driver.
        return container->VgetDriverDefinition().VgetSign();
    }

    void reload() { dialog->VprepareForShow(); }

    // Rows move when drivers are added, hidden or reloaded, so tests look the row up again for
    // each use instead of keeping it. A driver that is not shown gives -1.
    int rowOf (int id)
    {
        for (int row = 0; row < screen().getNumRows(); ++row)
            if (screen().VgetRowDriver (row)->VgetDefinitionID() == id)
                return row;
        return -1;
    }

    /** The buttons of a row's columns 8 to 12, as "caption" or "caption (off)". */
    juce::StringArray buttonsOf (int id)
    {
        juce::StringArray captions;
        const int row = rowOf (id);
        for (int column = Screen::installedColumn; column <= Screen::deleteColumn; ++column)
        {
            // Passing no existing component makes the screen build a new cell, which the caller
            // owns. The result therefore does not depend on whether the table on the screen has
            // laid out its rows yet. Cells without a button add nothing, so the list can be
            // shorter than five.
            std::unique_ptr<juce::Component> cell (screen().refreshComponentForCell (row, column, false, nullptr));
            if (auto* button = dynamic_cast<VButtonTableComponent*> (cell.get()))
                captions.add (button->VgetButton().getButtonText() + (button->VgetButton().isEnabled() ? "" : " (off)"));
        }
        return captions;
    }

    // Calls the click handler directly, past the button itself. That lets a test trigger an action
    // whose button is disabled or not offered at all, and shows that the handler does its own
    // checking. The column is given as 0 because the button ID selects the action.
    void press (int id, int buttonID) { screen().VcellButtonClicked (rowOf (id), 0, buttonID); }

    // Collects the texts since the prompts were last cleared. Comparing the whole array therefore
    // also proves that no additional box appeared.
    juce::StringArray alertTexts() const
    {
        juce::StringArray texts;
        for (const auto& p : prompts.service.prompts)
            if (p.kind == "alert")
                texts.add (p.text);
        return texts;
    }

    static juce::String message (int number) { return VUtility::VgetMessageText (number); }
    static juce::String caption (int number) { return VUtility::VgetCaptionText (number); }

    bool waitForDownloadEnd (int id)
    {
        // Both conditions are needed: the queue flag ends the download, and the stopped timer
        // means that the screen has caught up with it. The driver is looked up on each pass
        // instead of being held by pointer while messages run. An unknown ID never satisfies the
        // condition and runs into the ten-second limit.
        return VTestEnvironment::VrunMessageLoopUntil ([this, id] {
            auto* driver = manager().VgetLuaDriverLibrary().VgetDriver (id);
            return driver != nullptr && ! driver->VisDownloadQueued() && ! screen().isTimerRunning();
        }, 10000);
    }

    // Members are destroyed in reverse order, so the server declared first outlives the dialog
    // declared last, even if TearDown has not already deleted it.
    VFakeHttpServer server;
    // Handed to the dialog in place of real time. No test in this fixture moves it forward.
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    // Alerts and file choosers take their answers from queues, so a test queues them before the
    // action that opens the box. For the question boxes here, 0 confirms and 1 cancels.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard windows;
    std::unique_ptr<Dialog> dialog;
};
} // namespace

//==============================================================================
TEST_F (LuaDriverListTest, ButtonsFollowTheDriverKindAndItsInstalledState)
{
    // An empty library: no rows, and creating still works.
    reload();
    EXPECT_EQ (screen().getNumRows(), 0);
    auto& header = screen().VgetTable().getHeader();
    ASSERT_EQ (header.getNumColumns (true), 12);
    EXPECT_EQ (header.getColumnName (Screen::typeColumn), "Type");
    EXPECT_EQ (header.getColumnWidth (Screen::descriptionColumn), 200);
    EXPECT_EQ (header.getColumnName (Screen::copyColumn), "Create Copy");

    // Official 4000043 is in the cache, 4000042 is not; user 4500005 is installed and
    // user 4500006's cache file is no driver file any more.
    ASSERT_TRUE (VTestFiles::VwriteText (cacheFile (4000043), driverListFile (driverDefinition (4000043))));
    // The cache file of 4000043 is written before the list is loaded. Unlike the two spoiled
    // drivers, it gets no explicit state update in this test.
    listOfficial ({ officialID, 4000043 });
    installUser (4500005);
    installUser (4500006);
    // The file is spoiled only after the installation, because installUser insists on a successful
    // load from the cache. The state update then makes the driver look at its file again.
    ASSERT_TRUE (VTestFiles::VwriteText (cacheFile (4500006), "<NOT_A_DRIVER/>"));
    manager().VgetLuaDriverLibrary().VgetDriver (4500006)->VupdateInstalledState();
    // An official driver whose cache file is not a driver file still offers the download.
    ASSERT_TRUE (VTestFiles::VwriteText (cacheFile (officialID), "<NOT_A_DRIVER/>"));
    manager().VgetLuaDriverLibrary().VgetDriver (officialID)->VupdateInstalledState();
    reload();

    ASSERT_EQ (screen().getNumRows(), 4);
    EXPECT_EQ (screen().VgetRowDriver (0)->VgetDefinitionID(), officialID) << "rows are in ID order";
    // Edit, Export and Delete belong to user drivers, so an installed official one offers only
    // Copy. Without a valid cache file the first button becomes "Load Driver" and the actions that
    // need the file vanish, but a user driver can still be deleted.
    const struct { int id; juce::StringArray buttons; } cases[] = {
        { 4500005, { "Installed (off)", "Edit", "Copy", "Export", "Delete" } },
        { 4000043, { "Installed (off)", "Copy" } },
        { officialID, { "Load Driver" } },
        { 4500006, { "Load Driver", "Delete" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buttonsOf (c.id), c.buttons) << c.id;

    std::unique_ptr<juce::Component> pink (screen().refreshComponentForCell (rowOf (4500005), Screen::deleteColumn, false, nullptr));
    auto* deleteCell = dynamic_cast<VButtonTableComponent*> (pink.get());
    ASSERT_NE (deleteCell, nullptr);
    EXPECT_EQ (deleteCell->VgetButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffffc0cb));
    // A null component tells the table that the cell has no control of its own, as for the plain
    // text columns. Row 99 lies beyond the four rows and must give null as well instead of reading
    // past the list.
    EXPECT_EQ (screen().refreshComponentForCell (rowOf (4500005), Screen::nameColumn, false, nullptr), nullptr);
    EXPECT_EQ (screen().refreshComponentForCell (99, Screen::deleteColumn, false, nullptr), nullptr);
}

TEST_F (LuaDriverListTest, DeleteHidesAUserDriverAndTakesEveryOccurrenceOutOfTheSettings)
{
    // The settings file is written further down, and its folder has to exist by then.
    VSystemSettings::get().VgetSettingsFile().getParentDirectory().createDirectory();
    installUser (4500002);
    installUser (4500003);
    listOfficial ({ officialID });
    auto& settings = VSystemSettings::get();
    // Taking both IDs out and adding them again fixes their order as "4500003 4500002", whatever
    // installing them left there. The text replacement below depends on exactly that order.
    settings.VremoveInstalledDriver (4500002);
    settings.VremoveInstalledDriver (4500003);
    for (int id : { 4500003, 4500002 })
        settings.VaddInstalledDriver (id);
    // A list that names a driver twice, as older settings files may.
    ASSERT_TRUE (settings.VsaveSettings());
    const auto text = settings.VgetSettingsFile().loadFileAsString().replace ("INSTALLED_DRIVERS=\"4500003 4500002\"",
                                                                   "INSTALLED_DRIVERS=\"4500003 4500002 4500003\"");
    // A replacement that finds no match returns the text unchanged, so this check proves that the
    // duplicate really got in.
    ASSERT_TRUE (text.contains ("4500003 4500002 4500003"));
    ASSERT_TRUE (VTestFiles::VwriteText (settings.VgetSettingsFile(), text));
    // Loading the edited file brings the duplicate into memory too, where the deletion works on
    // it.
    ASSERT_TRUE (settings.VloadSettings());
    reload();
    ASSERT_EQ (screen().getNumRows(), 3);

    // Cancel changes nothing.
    prompts.service.VqueueAlertAnswer (1);
    press (4500003, Screen::deleteButton);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (437) + "\"Drv4500003 (4500003)\""));
    EXPECT_EQ (screen().getNumRows(), 3);
    EXPECT_TRUE (settings.VgetSettingsFile().loadFileAsString().contains ("INSTALLED_DRIVERS=\"4500003 4500002 4500003\""));

    // An official driver is left alone, without a question.
    press (officialID, Screen::deleteButton);
    // The prompts were not cleared, so a size of 1 is still the question from the cancelled
    // attempt above.
    EXPECT_EQ (alertTexts().size(), 1);
    EXPECT_EQ (screen().getNumRows(), 3);

    // Through the table's own button, which the reload deletes while it reports its click.
    VTestEnvironment::VrunMessageLoop (50);   // the table lays out its rows first
    // This is the live cell in the table, unlike the separate cells buttonsOf creates, so its
    // click takes the full path from button to handler.
    auto* cell = dynamic_cast<VButtonTableComponent*> (screen().VgetTable().getCellComponent (Screen::deleteColumn, rowOf (4500003)));
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->VgetButton().getButtonText(), "Delete");
    prompts.service.VqueueAlertAnswer (0);
    // triggerClick only posts the click, so nothing happens until the message loop runs. The
    // answer has to be queued before that, as the question is asked inside the click.
    cell->VgetButton().triggerClick();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return screen().getNumRows() == 2; }, 2000));
    // Both entries of 4500003 must be gone: "4500003 4500002 4500003" becomes "4500002". Removing
    // just the first would leave "4500002 4500003".
    EXPECT_TRUE (settings.VgetSettingsFile().loadFileAsString().contains ("INSTALLED_DRIVERS=\"4500002\""));
    EXPECT_EQ (rowOf (4500003), -1);
    EXPECT_EQ (screen().getNumRows(), 2);
    EXPECT_TRUE (cacheFile (4500003).existsAsFile()) << "deleting hides the driver, its file stays";
    // The definition stays in the device library and is only marked as deleted, which is why the
    // row disappears while the object can still be found.
    EXPECT_TRUE (manager().VgetMarwenDeviceLibrary().VgetDefinitionByID (4500003)->VisDeleted());
}

TEST_F (LuaDriverListTest, ImportInstallsANewUserDriverOnceAndRefusesWhatIsNoDriverFile)
{
    const auto source = configRoot().getChildFile ("in").getChildFile ("driver.xml");
    const auto sign = writeImportFile (source, "Imported driver");
    ASSERT_TRUE (sign.isNotEmpty());
    // An official driver with the same signature does not count.
    listOfficial ({ officialID }, "SIGN=\"" + sign + "\"");
    reload();

    prompts.service.VqueueFileAnswer (source);
    prompts.service.VqueueAlertAnswer (0);
    screen().VgetImportButton().triggerClick();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return ! prompts.service.prompts.empty(); }, 2000));
    EXPECT_EQ (alertTexts(), juce::StringArray (message (447) + "4500001"));
    // 15 is the driver file type, so the import left a complete driver file in the cache and not
    // merely a file of that name.
    EXPECT_EQ (VUtility::VreadXMLFileHeader (cacheFile (4500001)), 15);
    EXPECT_EQ (VSystemSettings::get().VgetInstalledDriverIDs(), juce::Array<int> { 4500001 });
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, source.getParentDirectory());
    EXPECT_NE (rowOf (4500001), -1) << "the table shows the new driver";
    EXPECT_EQ (prompts.service.fileRequests.at (0).title, "Select the Lua Device Driver to import to system");
    EXPECT_EQ (prompts.service.fileRequests.at (0).patterns, "*.xml");

    // The same driver again: refused, naming the installed one.
    prompts.service.prompts.clear();
    prompts.service.VqueueFileAnswer (source);
    prompts.service.VqueueAlertAnswer (0);
    screen().VimportDriver();
    const auto* installed = manager().VgetLuaDriverLibrary().VgetDriver (4500001);
    ASSERT_NE (installed, nullptr);
    // The expected text below takes the date from the driver itself, so a missing date would match
    // unnoticed. Checking its length first rules that out.
    ASSERT_EQ (installed->VgetCreateDate().length(), 19);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (464) + "4500001"
                                                + "\n      - " + caption (405) + "Imported driver"
                                                + "\n      - " + caption (24) + "Maker"
                                                + "\n      - " + caption (401) + "Someone"
                                                + "\n      - " + caption (935) + installed->VgetCreateDate()
                                                + "\n" + message (465)));
    // The refused import must not have claimed the next ID by leaving anything at its path.
    EXPECT_FALSE (cacheFile (4500002).exists());

    // Once deleted, it imports again.
    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0);
    press (4500001, Screen::deleteButton);
    prompts.service.VqueueFileAnswer (source);
    prompts.service.VqueueAlertAnswer (0);
    screen().VimportDriver();
    // The deleted driver no longer blocks its signature, but its number is not used again: the
    // same file now becomes 4500002. The first text is the delete question, the second the
    // import's report.
    EXPECT_EQ (alertTexts().joinIntoString ("|"), message (437) + "\"Imported (4500001)\"|" + message (447) + "4500002");

    // A failed save shows its box, and the next ID is still free.
    ASSERT_TRUE (cacheFile (4500003).createDirectory());
    const auto other = source.getSiblingFile ("other.xml");
    ASSERT_TRUE (writeImportFile (other, "Other").isNotEmpty());
    prompts.service.prompts.clear();
    prompts.service.VqueueFileAnswer (other);
    prompts.service.VqueueAlertAnswer (0);
    screen().VimportDriver();
    EXPECT_EQ (alertTexts(), juce::StringArray (message (448)));
    EXPECT_EQ (manager().VgetNextLuaDriverID(), 4500003);
    // 4500001 left the list when it was deleted, and the failed import of 4500003 added nothing,
    // so only the second import remains.
    EXPECT_EQ (VSystemSettings::get().VgetInstalledDriverIDs(), juce::Array<int> { 4500002 });
}

TEST_F (LuaDriverListTest, AFileThatIsNoDriverFileIsRefusedAndChangesNothing)
{
    const auto folder = configRoot().getChildFile ("in");
    ASSERT_TRUE (folder.createDirectory());
    const auto settingsFile = folder.getChildFile ("Settings.xml");
    // Well-formed and with a proper header, but type 4 instead of 15, so only the type can get it
    // refused.
    ASSERT_TRUE (VTestFiles::VwriteText (settingsFile, "<?xml version=\"1.0\"?>\n<PELORA><PELORA_HEADER XML_TYPE=\"4\"/></PELORA>\n"));
    const auto broken = folder.getChildFile ("broken.xml");
    // Broken twice over: the definition is never closed and the LIBRARY tag loses its bracket. The
    // header before them is intact, so reading the header alone would not reveal the damage.
    ASSERT_TRUE (VTestFiles::VwriteText (broken, driverListFile ("<DEFINITION").replace ("<LIBRARY>", "<LIBRARY")));
    const auto noLibrary = folder.getChildFile ("nolibrary.xml");
    // The header still says type 15, so the refusal has to come from the missing library. The
    // replacement matches what driverListFile writes for empty definitions.
    ASSERT_TRUE (VTestFiles::VwriteText (noLibrary, driverListFile ({}).replace ("<LIBRARY><DRIVER_DEF></DRIVER_DEF></LIBRARY>", "")));
    reload();
    // A named pipe would hold the header read until something wrote to it.
    VNamedPipe pipe (folder.getChildFile ("pipe.xml"));
    ASSERT_TRUE (pipe.VisMade());

    // Six ways not to be a driver file: absent, a folder, the wrong type, malformed, without a
    // library, and a pipe. Each must give the same single box, which names the path.
    for (const auto& file : { folder.getChildFile ("missing.xml"), folder, settingsFile, broken, noLibrary, pipe.VgetFile() })
    {
        prompts.service.prompts.clear();
        prompts.service.VqueueFileAnswer (file);
        prompts.service.VqueueAlertAnswer (0);
        screen().VimportDriver();
        EXPECT_EQ (alertTexts(), juce::StringArray (file.getFullPathName() + message (449))) << file.getFileName();
    }
    // The importer has to notice that this is no regular file before it opens it, because opening
    // alone could already block.
    EXPECT_FALSE (pipe.VwasOpenedForReading());
    EXPECT_EQ (cacheFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (manager().VgetNextLuaDriverID(), 4500001);
    EXPECT_EQ (screen().getNumRows(), 0);

    // A cancelled chooser asks nothing more.
    prompts.service.prompts.clear();
    // An empty File is how the chooser reports that it was cancelled.
    prompts.service.VqueueFileAnswer (juce::File());
    screen().VimportDriver();
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (LuaDriverListTest, LoadDriverFetchesTheArchiveOnceAndInstallsOnlyThatDriver)
{
    auto response = Response::ok (VUpdateTestSupport::VmakeZip ({ { "Lua_4000042.xml", driverListFile (driverDefinition (officialID)).toStdString() } }));
    // The delay keeps the download running long enough to see the loading caption and to press a
    // second time before the answer arrives.
    response.delay = std::chrono::milliseconds (300);
    server.Vserve ("GET", "/drivers/Lua_4000042.zip", response);
    listOfficial ({ officialID });
    reload();
    ASSERT_EQ (buttonsOf (officialID), juce::StringArray ("Load Driver"));

    press (officialID, Screen::loadButton);
    EXPECT_EQ (buttonsOf (officialID), juce::StringArray ("Loading ... (off)"));
    // press bypasses the disabled button, so it is the handler that has to ignore a driver already
    // being loaded. The request count below confirms it.
    press (officialID, Screen::loadButton);
    EXPECT_EQ (buttonsOf (officialID), juce::StringArray ("Loading ... (off)"));

    ASSERT_TRUE (waitForDownloadEnd (officialID));
    EXPECT_EQ (server.VcountRequests ("GET", "/drivers/Lua_4000042.zip"), 1);
    EXPECT_EQ (VUtility::VreadXMLFileHeader (cacheFile (officialID)), 15);
    // The folder used for unpacking must be gone once the driver has been installed.
    EXPECT_FALSE (Screen::VgetStagingFolder (officialID).exists());
    EXPECT_FALSE (screen().VisTableChanged()) << "the timer brought the table up to date";
    EXPECT_EQ (buttonsOf (officialID), juce::StringArray ("Installed (off)", "Copy"));
}

TEST_F (LuaDriverListTest, AFailedOrForeignDownloadLeavesTheDriverNotInstalled)
{
    constexpr int userID = 4500002;
    installUser (userID);
    // Kept as the reference for the end of the test, when no download may have altered the user's
    // file.
    const auto userFile = cacheFile (userID).loadFileAsString();
    listOfficial ({ officialID, 4000043, 4000044 });
    // 4000042: 404. 4000043: no zip. 4000044: an archive that names another driver
    // inside and tries to replace the user's driver file beside it.
    server.Vserve ("GET", "/drivers/Lua_4000043.zip", Response::ok ("not a zip archive"));
    // The first entry has the expected file name but defines 4500002 inside, so checking the name
    // is not enough. The second would land on the user's cache file if the archive were unpacked
    // straight into the cache folder.
    server.Vserve ("GET", "/drivers/Lua_4000044.zip",
                   Response::ok (VUpdateTestSupport::VmakeZip ({
                       { "Lua_4000044.xml", driverListFile (driverDefinition (userID, "AUTHOR=\"evil\"")).toStdString() },
                       { "Lua_4500002.xml", "overwritten" } })));
    reload();

    for (int id : { officialID, 4000043, 4000044 })
    {
        press (id, Screen::loadButton);
        ASSERT_TRUE (waitForDownloadEnd (id)) << id;
        EXPECT_EQ (buttonsOf (id), juce::StringArray ("Load Driver")) << id;
        EXPECT_FALSE (cacheFile (id).exists()) << id;
        // One request each: a failure is not retried, and the button returns to "Load Driver" so
        // that the user can try again.
        EXPECT_EQ (server.VcountRequests ("GET", "/drivers/Lua_" + juce::String (id).toStdString() + ".zip"), 1) << id;
    }
    EXPECT_EQ (cacheFile (userID).loadFileAsString(), userFile);

    // An address the loader refuses queues nothing and leaves the button ready.
    listOfficial ({ 4000045 }, {}, "file:///etc/passwd");
    reload();
    // There is nothing to wait for here: the address is turned down during the press, before a
    // download is queued.
    press (4000045, Screen::loadButton);
    EXPECT_EQ (buttonsOf (4000045), juce::StringArray ("Load Driver"));
    EXPECT_FALSE (manager().VgetLuaDriverLibrary().VgetDriver (4000045)->VisDownloadQueued());
}

TEST_F (LuaDriverListTest, ExportCopiesTheDriverFileAndAFailedWriteKeepsTheOldFile)
{
    installUser (4500004);
    reload();
    const auto out = configRoot().getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto target = out.getChildFile ("mine.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "older export"));

    // Cancel at the question: no chooser.
    prompts.service.VqueueAlertAnswer (1);
    press (4500004, Screen::exportButton);
    EXPECT_TRUE (prompts.service.fileRequests.empty());

    prompts.service.prompts.clear();
    // The answers are used in the order of the boxes: the question, the file chooser, then the
    // closing report.
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (target);
    prompts.service.VqueueAlertAnswer (0);
    press (4500004, Screen::exportButton);
    ASSERT_EQ (prompts.service.fileRequests.size(), 1u);
    EXPECT_TRUE (prompts.service.fileRequests[0].forSaving);
    EXPECT_EQ (prompts.service.fileRequests[0].title, message (445));
    juce::MemoryBlock exported, cached;
    ASSERT_TRUE (target.loadFileAsData (exported));
    ASSERT_TRUE (cacheFile (4500004).loadFileAsData (cached));
    EXPECT_EQ (exported, cached);
    // The older export was replaced and the target is the only entry in the folder, so a helper
    // file used while writing must have been removed.
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";
    EXPECT_EQ (alertTexts().joinIntoString ("|"), message (444) + "\"Drv4500004 (4500004)\"|"
                                                  + message (446) + "\"" + target.getFullPathName() + "\"");
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, out);

    // A write that fails leaves the file there as it was and says so.
    VLogCapture log;
    ASSERT_TRUE (VTestFiles::VwriteText (target, "older export"));
    // Stands in for a disk write that fails. The target is given known content first, so an export
    // that touched it before failing would show.
    screen().VsetExportWriter ([] (const juce::File&, const void*, size_t) { return false; });
    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (target);
    prompts.service.VqueueAlertAnswer (0);
    press (4500004, Screen::exportButton);
    EXPECT_EQ (target.loadFileAsString(), "older export");
    EXPECT_EQ (log.count ("Cannot export driver 4500004 to " + target.getFullPathName()), 1) << log.text();
    const auto texts = alertTexts();
    ASSERT_EQ (texts.size(), 2);
    EXPECT_TRUE (texts[1].contains (target.getFullPathName()));
    // The failure box names the target as the success box does, so the test also makes sure that
    // it does not open with the success message.
    EXPECT_FALSE (texts[1].startsWith (message (446)));
}

TEST_F (LuaDriverListTest, EditCopyAndCreateEndTheDialogWithTheirResult)
{
    installUser (4500007);
    auto& launcher = windows.launcher;
    struct Case { const char* what; std::function<void()> act; int code; int driverID; bool newDriver; };
    // Each action ends the dialog with its own code. Copy reports the source driver 4500007
    // together with the new-driver flag, Create reports the next free ID, 4500008, and Done
    // reports no driver. The window's result is the driver ID, while the code comes from
    // VgetDriverSelection.
    const Case cases[] = {
        { "Edit", [this] { press (4500007, Screen::editButton); }, 5, 4500007, false },
        { "Copy", [this] { press (4500007, Screen::copyButton); }, 6, 4500007, true },
        { "Create", [this] { screen().VgetCreateButton().triggerClick(); }, 7, 4500008, true },
        { "Done", [this] { dialog->VgetDoneButton().triggerClick(); }, 3, 0, false },
    };
    for (const auto& c : cases)
    {
        // The same dialog object is shown four times, so the result of the previous pass has to be
        // reset here or it would leak into the next.
        reload();
        VlaunchModalDialog (dialog.get(), caption (891), true, false, Dialog::dialogID);
        c.act();
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! launcher.launches.back().open; }, 2000)) << c.what;
        EXPECT_EQ (launcher.launches.back().result, c.driverID) << c.what;
        int driverID = -1;
        // Both outputs start with values the case does not expect, so a call that leaves them
        // untouched fails.
        bool newDriver = ! c.newDriver;
        EXPECT_EQ (dialog->VgetDriverSelection (driverID, newDriver), c.code) << c.what;
        EXPECT_EQ (driverID, c.driverID) << c.what;
        EXPECT_EQ (newDriver, c.newDriver) << c.what;
    }

    // Showing it again resets the result.
    reload();
    int driverID = -1;
    bool newDriver = true;
    EXPECT_EQ (dialog->VgetDriverSelection (driverID, newDriver), 3);
    EXPECT_EQ (driverID, 0);
    EXPECT_FALSE (newDriver);
    EXPECT_EQ (dialog->getWidth(), 1000);
    // Fixes the layout at 1000 by 700: the button starts at x = (1000 - 74) / 2 = 463 and y = 661.
    EXPECT_EQ (dialog->VgetDoneButton().getBounds(), juce::Rectangle<int> ((1000 - 74) / 2, 700 - 39, 70, 30));
    EXPECT_EQ (screen().getBounds().getWidth(), 1000 - 24);
}
