/*
 * These tests follow the settings and the PC's own device record through their files, from a first
 * run to later ones. A test usually seeds or saves a file in a temporary data folder, calls
 * restart() to drop what is held in memory, and loads again, so that whatever comes back must have
 * come from disk. The settings object, the log and the system device are shared by the whole
 * process, which is why the order of reset, seed and load matters. Damaged files, values out of
 * range, passwords and the release of records at process end are covered too.
 */
#include "support/VChildProcess.h"
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <sys/stat.h>

// Tests must fetch VSystemSettings::get() again after restart() rather than go on using a
// reference taken before it.
class VSystemSettingsTest : public VTempDataFolder
{
protected:
    // The path is spelled out here instead of being asked from VSystemSettings, so it can check
    // that class. The folder name must match the one the tests pass to VprepareApplicationFolders.
    juce::File dataFolder() const { return configRoot().getChildFile ("Marwen (Razoz)"); }

    /** Simulates the end of one run and the start of the next. */
    void restart()
    {
        // Both resets are needed: the settings hold the loaded values, and the log keeps its own
        // state from the run before.
        VSystemSettings::VresetForTests();
        VUtility::VresetLogForTests();
    }

    // Writes a whole settings file around the given attributes but loads nothing. The attributes
    // go in as raw XML, so quotes and ampersands inside a value must already be entities.
    void seedSettings (const juce::String& attributes)
    {
        // Seeding often comes before VprepareApplicationFolders, so the folder may not exist yet.
        dataFolder().createDirectory();
        VTestFiles::VwriteText (dataFolder().getChildFile ("Settings.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\" "
            "XML_CONSOLE_APP=\"MarwenConsole\" XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\">\n</PELORA_HEADER>\n"
            "<SYSTEM_SETTINGS " + attributes + "/>\n</PELORA>\n");
    }
};

TEST_F (VSystemSettingsTest, FirstRunCreatesFoldersAndSavesDefaults)
{
    auto& s = VSystemSettings::get();
    // True means a first run. The same call at the end of the test returns false, because
    // Settings.xml is there by then.
    EXPECT_TRUE (s.VprepareApplicationFolders ("Marwen (Razoz)", "Pelora Divizuve (Razoz)"));
    for (auto* sub : { "FirmwareCache", "DSPDesignTemplate", "LuaDriverCache" })
        EXPECT_TRUE (dataFolder().getChildFile (sub).isDirectory()) << sub;
    EXPECT_EQ (s.VgetApplicationDataFolder(), dataFolder());
    EXPECT_EQ (s.applicationTitle, "Pelora Divizuve (Razoz)");
    EXPECT_EQ (s.versionText, "4.9.0.1");
    EXPECT_TRUE (s.productTitle.isEmpty());

    ASSERT_TRUE (s.VsaveSettings());
    const auto text = dataFolder().getChildFile ("Settings.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER"));
    EXPECT_TRUE (text.contains ("XML_APP_VERSION=\"4.9.0.1\""));
    EXPECT_TRUE (text.contains ("XML_OEM_ID=\"7\""));
    // Keys are matched letter for letter, OFFLINE_TORANCE included: a key spelled differently in
    // the code would no longer find the value in files already saved.
    for (auto* expected : { "OFFLINE_TORANCE=\"3\"", "DSP_3RD_PARTY_PERIODIC_READ=\"5\"", "DISPLAY_STARTUP=\"TRUE\"",
                            "FULL_PARAM_READ=\"TRUE\"", "LOG_TO_FILE=\"FALSE\"", "REGION=\"1\"", "RECENT_9=\"\"",
                            "FONT_SIZE_6=\"1\"", "CONTROL_TREE=\"\"", "CONSOLE_EDITING_SIMPLIFY_COUNT=\"0\"",
                            "LUA_HTTP_VERIFY_TLS=\"TRUE\"" })
        EXPECT_TRUE (text.contains (expected)) << expected;
    // run-only values never reach the file
    EXPECT_FALSE (text.contains ("ADVANCE"));
    EXPECT_FALSE (text.contains ("Pelora Divizuve (Razoz)"));
    // Saving must not leave a temporary file beside the finished one.
    EXPECT_TRUE (VfindLeftoverTempFiles (dataFolder().getChildFile ("Settings.xml")).isEmpty());

    restart();
    EXPECT_FALSE (VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "Pelora Divizuve (Razoz)"));
}

TEST_F (VSystemSettingsTest, SavedValuesSurviveARestart)
{
    // The entities in RECENT_1 must come back as a plain ampersand and quotes, and survive being
    // written again.
    seedSettings ("DISPLAY_STARTUP=\"TRUE\" RECENT_0=\"/p/b.pjxml\" RECENT_1=\"/p/a &amp; &quot;q&quot;.pjxml\" "
                  "INSTALLED_DRIVERS=\"4500001 4000002\" SUPER_USER=\"1\" LANGUAGE=\"2\" LUA_HTTP_VERIFY_TLS=\"FALSE\"");
    auto& s = VSystemSettings::get();
    // Preparing the folders also loads the settings: the values checked next come from the seeded
    // file without a call to VloadSettings.
    EXPECT_FALSE (s.VprepareApplicationFolders ("Marwen (Razoz)", "t"));
    EXPECT_TRUE (s.superUser);
    EXPECT_EQ (s.language, 2);
    // Loading a language must also switch the language of the message texts, which is held outside
    // the settings object.
    EXPECT_EQ (VUtility::VgetMessageLanguage(), 2);
    EXPECT_EQ (s.dsp3rdPartyPeriodicRead, 5); // missing attribute
    s.displayStartup = false;
    s.dspTree = "(a->b)";
    s.fontSizeLevel[3] = 4;
    s.selectedFont[3] = "Sans";
    ASSERT_TRUE (s.VsaveSettings());

    restart();
    auto& t = VSystemSettings::get();
    t.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    EXPECT_FALSE (t.displayStartup);
    // Two entries come back, not ten: slots without a file, which a first run saves as
    // RECENT_9="", do not become empty entries.
    EXPECT_EQ (t.recentFiles, juce::StringArray ({ "/p/b.pjxml", "/p/a & \"q\".pjxml" }));
    EXPECT_EQ (t.installedDrivers, "4500001 4000002");
    EXPECT_EQ (t.dspTree, "(a->b)");
    EXPECT_EQ (t.fontSizeLevel[3], 4);
    EXPECT_EQ (t.selectedFont[3], "Sans");
    EXPECT_TRUE (t.superUser);
    // If saving left out a flag that is off, the next load would fall back to the default and turn
    // the check on again.
    EXPECT_FALSE (t.VisLuaHttpVerifyTLS()) << "a flag whose default is on is saved off";
}

TEST_F (VSystemSettingsTest, BadFileKeepsDefaults)
{
    dataFolder().createDirectory();
    // The text breaks off inside a tag, so it does not parse at all.
    VTestFiles::VwriteText (dataFolder().getChildFile ("Settings.xml"), "<PELORA><SYSTEM_SETTINGS");
    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    // Preparing has already met the bad file, but this direct call is the one that shows the
    // result of the load.
    EXPECT_FALSE (s.VloadSettings());
    EXPECT_EQ (s.offlineTolerance, 3);
    EXPECT_TRUE (s.displayStartup);

    // a SYSTEM_SETTINGS element outside the PELORA root is not a settings file
    VTestFiles::VwriteText (dataFolder().getChildFile ("Settings.xml"), "<OTHER><SYSTEM_SETTINGS REGION=\"3\"/></OTHER>");
    EXPECT_FALSE (s.VloadSettings());
    EXPECT_NE (s.region, 3);

    // Bad values do not make the file bad: it loads, and each value falls back by itself. LANGUAGE
    // 99 becomes 0 and a font size of -3 becomes 1.
    seedSettings ("LANGUAGE=\"99\" FONT_SIZE_0=\"-3\" OFFLINE_TORANCE=\"x\"");
    EXPECT_TRUE (s.VloadSettings());
    EXPECT_EQ (s.language, 0);
    EXPECT_EQ (s.fontSizeLevel[0], 1);
}

TEST_F (VSystemSettingsTest, UnparsableNumbersKeepTheDefaultAndCountsAreClamped)
{
    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");

    struct Case { const char* attributes; int offline, periodic, thirdParty, simplify, fontSize, language; };
    // The first row holds text that is not a whole number: "7s" is dropped altogether and keeps 5,
    // it is not read as 7. The second holds negative numbers, which are raised to 0. The third
    // holds numbers that are too large: the times stop at 3600 and the count at 10000, even for
    // digits beyond 64 bits. The last shows that blanks around a number and a leading plus are
    // accepted.
    const Case cases[] = {
        { "OFFLINE_TORANCE=\"x\" DSP_PERIODIC_READ=\"\" DSP_3RD_PARTY_PERIODIC_READ=\"7s\" "
          "CONSOLE_EDITING_SIMPLIFY_COUNT=\"five\" FONT_SIZE_0=\"big\" LANGUAGE=\"--1\"", 3, 0, 5, 0, 1, 0 },
        { "OFFLINE_TORANCE=\"-4\" DSP_PERIODIC_READ=\"-1\" DSP_3RD_PARTY_PERIODIC_READ=\"-9\" "
          "CONSOLE_EDITING_SIMPLIFY_COUNT=\"-5\"", 0, 0, 0, 0, 1, 0 },
        { "OFFLINE_TORANCE=\"99999999999999999999\" DSP_PERIODIC_READ=\"2147483648\" "
          "DSP_3RD_PARTY_PERIODIC_READ=\"86400\" CONSOLE_EDITING_SIMPLIFY_COUNT=\"2147483647\"", 3600, 3600, 3600, 10000, 1, 0 },
        { "OFFLINE_TORANCE=\" 12 \" DSP_PERIODIC_READ=\"+5\" DSP_3RD_PARTY_PERIODIC_READ=\"0\" "
          "CONSOLE_EDITING_SIMPLIFY_COUNT=\"10\" FONT_SIZE_0=\"4\" LANGUAGE=\"2\"", 12, 5, 0, 10, 4, 2 },
    };
    for (auto& c : cases)
    {
        // Each row starts from fresh settings, so a value that is kept must be the default and not
        // one left by the row before.
        restart();
        seedSettings (c.attributes);
        auto& t = VSystemSettings::get();
        ASSERT_TRUE (t.VloadSettings()) << c.attributes;
        EXPECT_EQ (t.offlineTolerance, c.offline) << c.attributes;
        EXPECT_EQ (t.dspPeriodicRead, c.periodic) << c.attributes;
        EXPECT_EQ (t.dsp3rdPartyPeriodicRead, c.thirdParty) << c.attributes;
        EXPECT_EQ (t.consoleEditingSimplifyCount, c.simplify) << c.attributes;
        EXPECT_EQ (t.fontSizeLevel[0], c.fontSize) << c.attributes;
        EXPECT_EQ (t.language, c.language) << c.attributes;
    }

    restart();
    seedSettings ("OFFLINE_TORANCE=\"x\"");
    // The capture begins after restart(), which resets the log, and before the load that writes
    // the line.
    VLogCapture log (4);
    ASSERT_TRUE (VSystemSettings::get().VloadSettings());
    EXPECT_TRUE (log.contains ("VSystemSettings::VloadSettings: OFFLINE_TORANCE is not a number: \"x\". Keeping 3."));
}

TEST_F (VSystemSettingsTest, RecentFilesMoveToFrontAndKeepTen)
{
    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    // Twelve files go in and the oldest two, /f0 and /f1, drop out, leaving /f11 down to /f2.
    // Adding /f5 again moves it to the front, so /f11 becomes second and /f2 stays last.
    for (int i = 0; i < 12; ++i)
        s.VaddRecentFile ("/f" + juce::String (i));
    s.VaddRecentFile ("/f5");
    ASSERT_EQ (s.recentFiles.size(), 10);
    EXPECT_EQ (s.recentFiles[0], "/f5");
    EXPECT_EQ (s.recentFiles[1], "/f11");
    EXPECT_EQ (s.recentFiles[9], "/f2");
    // The search starts at index 1, so it finds a second /f5 if the old entry was not removed.
    EXPECT_EQ (s.recentFiles.indexOf ("/f5", false, 1), -1);
    // VaddRecentFile saves by itself: nothing here calls VsaveSettings.
    EXPECT_TRUE (dataFolder().getChildFile ("Settings.xml").loadFileAsString().contains ("RECENT_0=\"/f5\""));
}

TEST_F (VSystemSettingsTest, InstalledDriverList)
{
    auto& s = VSystemSettings::get();
    // 4500001 is in the list twice on purpose. Adding a driver already present changes nothing,
    // not even that duplicate; removing takes out both copies, and a new driver goes to the end.
    s.installedDrivers = "4500001 4000002 4500001";
    s.VaddInstalledDriver (4000002);
    EXPECT_EQ (s.installedDrivers, "4500001 4000002 4500001");
    s.VremoveInstalledDriver (4500001);
    s.VaddInstalledDriver (4500009);
    EXPECT_EQ (s.installedDrivers, "4000002 4500009");
}

TEST_F (VSystemSettingsTest, SeededLogFlagWritesExactLines)
{
    seedSettings ("LOG_TO_FILE=\"TRUE\"");
    VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
    VUtility::VlogMessage (1, "hello");
    const auto text = dataFolder().getChildFile ("MarwenSystem.log").loadFileAsString();
    // The sum is 41: 23 for the time, 11 for the level with its blanks and stars, 5 for the word
    // and 2 for the line end. Any further line in the log would break it.
    ASSERT_EQ (text.length(), 23 + 11 + 5 + 2); // "YYYY-MM-DD hh:mm:ss.mmm *ERROR  * hello\r\n"
    EXPECT_TRUE (text.endsWith (" *ERROR  * hello\r\n"));

    // The flag is still in the seeded file, so the next run logs too, but it starts its log file
    // afresh and the first run's line is gone.
    restart();
    VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
    VUtility::VlogMessage (1, "next run");
    const auto again = dataFolder().getChildFile ("MarwenSystem.log").loadFileAsString();
    EXPECT_FALSE (again.contains ("hello"));
    EXPECT_TRUE (again.contains ("next run"));
}

TEST_F (VSystemSettingsTest, LookAndFeelHookRunsOnPrepare)
{
    int calls = 0;
    VSystemSettings::VlookAndFeelHook() = [&] (VSystemSettings&) { ++calls; };
    VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
    // The hook outlives this test while the lambda refers to a local variable, so it must be
    // removed before the test ends.
    VSystemSettings::VlookAndFeelHook() = nullptr;
    EXPECT_EQ (calls, 1);
}

#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"

TEST_F (VSystemSettingsTest, SystemDeviceDefaultsThenRoundTripWithoutPasswords)
{
    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    // Set before the device is loaded, because the new record takes its IP address from this list.
    s.VsetLocalInterfaceAddresses ({ "127.0.0.9" });

    // False says that no saved record was read. A default one is made all the same, with an ID
    // that follows from the MAC address: 00-00-00-00-00-65 gives 0x65.
    EXPECT_FALSE (VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {}));
    auto* pc = VSystemDevice::VgetSystemDevice();
    ASSERT_NE (pc, nullptr);
    EXPECT_EQ (pc->VgetID(), 0x65u);
    EXPECT_EQ (pc->VgetIPAddressText(), "127.0.0.9");

    pc->VsetDeviceName ("Desk PC");
    // Both passwords contain "secret", so a single search of the file covers them.
    pc->VsetDevicePassword ("secret0");
    pc->VsetLocalPassword ("secret1");
    ASSERT_TRUE (VSystemDevice::VsaveSystemDevice());
    const auto file = dataFolder().getChildFile ("SystemDevice.xml");
    const auto text = file.loadFileAsString();
    // The blank after DEVICE matters: without it the older element name DEVICE_BORELINE would
    // match as well.
    EXPECT_TRUE (text.contains ("\n<DEVICE "));
    EXPECT_FALSE (text.contains ("DEVICE_BORELINE"));
    EXPECT_FALSE (text.contains ("secret"));
    EXPECT_EQ (pc->VgetDevicePassword(), "secret0"); // the record in memory is untouched
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 4);

    restart();
    auto& t = VSystemSettings::get();
    t.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    EXPECT_TRUE (VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "00-00-00-00-00-65",
                                                   { "00-00-00-00-00-65" }));
    EXPECT_EQ (VSystemDevice::VgetSystemDevice()->VgetDeviceName(), "Desk PC");
    EXPECT_EQ (VSystemDevice::VgetSystemDevice()->VgetID(), 0x65u);
}

// A process that loads and releases the PC's record a few times (as a test run does,
// the first release coming before any record exists) ends with every record deleted
// before the end-of-process check of live identities. Run in a child process of this
// binary; the released records used to outlive that check and be reported as leaked.
TEST_F (VSystemSettingsTest, ReleasedSystemDevicesAreDeletedBeforeTheEndOfProcessCheck)
{
    constexpr const char* childVariable = "PELORA_SYSTEM_DEVICE_EXIT_CHILD";
    // This test runs twice. In the child the variable is set, so it does the work and returns
    // before it could start a child of its own.
    if (std::getenv (childVariable) != nullptr)
    {
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
        // Releasing when there is no record must do nothing.
        VSystemDevice::VreleaseSystemDevice();
        for (int run = 0; run < 3; ++run)
        {
            VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {});
            ASSERT_NE (VSystemDevice::VgetSystemDevice(), nullptr);
            VSystemDevice::VreleaseSystemDevice();
            EXPECT_EQ (VSystemDevice::VgetSystemDevice(), nullptr);
        }
        // The last one is still held when the process ends.
        VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {});
        return;
    }

    const auto result = VrunCurrentTestAgain ({ std::string (childVariable) + "=1" }, std::chrono::seconds (120));
    const auto output = result.output + result.errors;
    ASSERT_TRUE (result.started);
    EXPECT_FALSE (result.timedOut) << output;
    EXPECT_EQ (result.exitCode, 0) << "-1: ended by a signal\n" << output;
    // An exit code of 0 is not enough: a child whose filter matched no test would also end with 0.
    EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ (output.find ("Leaked objects detected"), std::string::npos) << output;
}

TEST_F (VSystemSettingsTest, SystemDeviceReadsOlderElementAndFollowsNewAdapter)
{
    dataFolder().createDirectory();
    // ID 17 is 0x11, the last byte of the stored MAC address.
    VTestFiles::VwriteText (dataFolder().getChildFile ("SystemDevice.xml"), "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><DEVICE_BORELINE ID=\"17\" NAME=\"Old\" MAC=\"00-00-00-00-00-11\" "
        "PASSWORD0=\"pw\" LOCAL_PASS=\"lp\"/></PELORA>");
    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    // The stored address 00-00-00-00-00-11 is not in the list passed here, so the record moves to
    // 02-00-00-00-00-22, and its ID changes from 0x11 to 0x020000000022 with it. The name stays.
    EXPECT_TRUE (VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "02-00-00-00-00-22",
                                                   { "02-00-00-00-00-22" }));
    auto* pc = VSystemDevice::VgetSystemDevice();
    EXPECT_EQ (pc->VgetDeviceName(), "Old");
    EXPECT_EQ (VUtility::VgetMACAddressString (pc->VgetMAC()), "02-00-00-00-00-22");
    EXPECT_EQ (pc->VgetID(), 0x020000000022u);
    EXPECT_TRUE (pc->VgetDevicePassword().isEmpty());
    // The test never saves, so the load itself has rewritten the file without the password it
    // found there.
    EXPECT_FALSE (dataFolder().getChildFile ("SystemDevice.xml").loadFileAsString().contains ("pw"));
}

TEST_F (VSystemSettingsTest, UnreadableSystemDeviceIsKeptAsBadAndTheNewOneIsOwnerOnly)
{
    dataFolder().createDirectory();
    const auto file = dataFolder().getChildFile ("SystemDevice.xml");
    const auto kept = dataFolder().getChildFile ("SystemDevice.xml.bad");
    // The record breaks off in the middle of the MAC attribute, as a partly written file would.
    const juce::String damaged ("<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><DEVICE NAME=\"Desk\" MAC=");
    ASSERT_TRUE (VTestFiles::VwriteText (file, damaged));

    auto& s = VSystemSettings::get();
    s.VprepareApplicationFolders ("Marwen (Razoz)", "t");
    VLogCapture log;
    EXPECT_FALSE (VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {}));

    EXPECT_EQ (kept.loadFileAsString(), damaged);
    EXPECT_TRUE (log.contains ("VSystemSettings::VloadSystemDevice: Unreadable SystemDevice.xml kept as SystemDevice.xml.bad."));
    // A new file with a proper header is already in place, written by the failed load and not by a
    // save in this test.
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 4);
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone.
    EXPECT_EQ (info.st_mode & 0777, (mode_t) 0600);

    // A readable file is read, and the kept copy stays as it was.
    restart();
    EXPECT_TRUE (VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65", "", {}));
    EXPECT_EQ (kept.loadFileAsString(), damaged);
}
