// The version checker's report reaching the main component: sent from the checker's
// thread, decided on the message thread (the new-software dialog, the help notice,
// the last detected version in "Settings.xml").
#include "app/VConsoleTestRig.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "support/VTestFiles.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "updates/VVersionReport.h"

#include <thread>

using namespace VConsoleTesting;

namespace
{
// Tests the report hand-over in two steps: a handler of the console is called on a thread that is
// joined, then the message loop is run for a moment. Between the two steps a test can check that
// nothing has been decided yet. Settings, open dialogs and the stored report are all shared state,
// so each test sets the parts it depends on.
class ConsoleVersionReport : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        makeNotFirstRun();
        makeConsole();
        // The report is held behind static functions and outlives a console, so one left by an
        // earlier test would otherwise be read here.
        VVersionReport::Vclear();
    }

    /** The help file of the language in place, at the version the checker reports. */
    void installCurrentHelp (const juce::String& version)
    {
        auto& settings = VSystemSettings::get();
        const auto name = VUtility::VgetHelpFileName (settings.language);
        ASSERT_TRUE (name.isNotEmpty());
        const auto file = settings.VgetHelpFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (VTestFiles::VwriteText (file, "help"));
        // File and version are both needed: a missing file, or a version other than the reported
        // one, counts as new help.
        settings.currentHelpVersion[settings.language] = version;
    }

    /** Reports from a thread of its own, as the checker does, then lets the
        message thread run what was posted. */
    void reportFromChecker (bool newSoftware, bool newFirmware, const juce::String& software, const juce::String& help)
    {
        // The lambda captures the parameters by reference, so the thread has to be joined before
        // this function returns.
        std::thread checker ([&] {
            console->VnewVersionDetectedHandler (newSoftware, newFirmware, software, help,
                                                 "http://127.0.0.1/Setup.zip", "Fixes");
        });
        // The join does not run the message loop. What the handler posted is still waiting when
        // this returns, and callers run it with settle().
        checker.join();
    }

    void closeDialogs()
    {
        // Repeats until the launcher has nothing more to close, so dialogs of an earlier step do
        // not add to the next count.
        while (dialogs.launcher.VcloseDialog (0)) {}
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    // Counts by title, so other dialogs that happen to be open are ignored.
    int newSoftwareDialogs()
    {
        int count = 0;
        for (auto* open : dialogs.launcher.VgetOpenDialogs())
            if (open->title == VUtility::VgetCaptionText (739))
                ++count;
        return count;
    }
};
}

TEST_F (ConsoleVersionReport, TheDialogShowsForANewVersionOrFirmwareAndTheVersionIsStored)
{
    struct Case
    {
        const char* name;
        bool newSoftware, newFirmware, displayFlag;
        const char* reported;
        bool shown;
    };
    // The rows follow one rule: the dialog shows for new firmware, or for new software when the
    // notices are on or the reported version differs from the stored "2.1.0". Row four differs but
    // has neither flag, so it shows nothing.
    const Case cases[] = {
        { "same version, notices off",    true,  false, false, "2.1.0", false },
        { "same version, notices on",     true,  false, true,  "2.1.0", true },
        { "other version, notices off",   true,  false, false, "2.2.0", true },
        { "no new software, other text",  false, false, false, "2.2.0", false },
        { "new firmware only",            false, true,  false, "2.1.0", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeDialogs();
        VVersionReport::Vclear();
        // Installed and reported help are both "H7", which keeps help out of the decision in every
        // row.
        installCurrentHelp ("H7");
        auto& settings = VSystemSettings::get();
        // Set again for each row, because a "2.2.0" row leaves its own version stored and the
        // notices switched on.
        settings.lastDetectedSWVersion = "2.1.0";
        settings.displayNewVersionMsg = c.displayFlag;
        settings.helpAvailable = false;
        // With the file gone beforehand, its existence after the report shows that this row wrote
        // it.
        settings.VgetSettingsFile().deleteFile();

        reportFromChecker (c.newSoftware, c.newFirmware, c.reported, "H7");
        // Nothing is decided on the checker's thread.
        EXPECT_EQ (settings.lastDetectedSWVersion, "2.1.0");
        EXPECT_EQ (newSoftwareDialogs(), 0);
        settle();

        EXPECT_EQ (newSoftwareDialogs(), c.shown ? 1 : 0);
        EXPECT_FALSE (settings.helpAvailable);
        // The report is kept only when the dialog shows; otherwise it stays empty as cleared
        // above.
        EXPECT_EQ (VVersionReport::Vget().softwareVersion, c.shown ? juce::String (c.reported) : juce::String());
        if (c.shown)
        {
            EXPECT_EQ (VVersionReport::Vget().softwareUrl, "http://127.0.0.1/Setup.zip");
            EXPECT_EQ (VVersionReport::Vget().releaseNote, "Fixes");
            EXPECT_EQ (dialogs.launcher.VgetOpenDialogs()[0]->dialogID, 0);
        }
        // True for the two "2.2.0" rows. Storing does not depend on the dialog: row four shows
        // none, yet its version is saved and its notices come back on.
        const bool changed = juce::String (c.reported) != "2.1.0";
        EXPECT_EQ (settings.lastDetectedSWVersion, juce::String (c.reported));
        // A new version switches the notices back on and lands in "Settings.xml".
        EXPECT_EQ (settings.displayNewVersionMsg, c.displayFlag || changed);
        EXPECT_EQ (settings.VgetSettingsFile().existsAsFile(), changed);
        if (changed)
            EXPECT_TRUE (settings.VgetSettingsFile().loadFileAsString().contains (c.reported));
    }
}

TEST_F (ConsoleVersionReport, AMissingOrOlderHelpFileCountsAsNewHelp)
{
    auto& settings = VSystemSettings::get();
    // Equal to the version reported below, so help alone decides. A differing version would also
    // switch the notices back on and spoil the second half.
    settings.lastDetectedSWVersion = "2.1.0";

    // Missing: new help, shown because the notices are on.
    settings.displayNewVersionMsg = true;
    reportFromChecker (false, false, "2.1.0", "H7");
    settle();
    EXPECT_TRUE (settings.helpAvailable);
    EXPECT_EQ (settings.newHelpVersion, "H7");
    EXPECT_EQ (newSoftwareDialogs(), 1);

    // Present but older, notices off: kept for the Help menu, nothing shown.
    closeDialogs();
    installCurrentHelp ("H6");
    settings.displayNewVersionMsg = false;
    // The first half left this true; without the reset the check after the second report would
    // prove nothing.
    settings.helpAvailable = false;
    reportFromChecker (false, false, "2.1.0", "H8");
    settle();
    EXPECT_TRUE (settings.helpAvailable);
    EXPECT_EQ (settings.newHelpVersion, "H8");
    EXPECT_EQ (newSoftwareDialogs(), 0);
}

TEST_F (ConsoleVersionReport, AReportPostedBeforeTheConsoleWentIsDropped)
{
    auto& settings = VSystemSettings::get();
    settings.lastDetectedSWVersion = "2.1.0";
    // These values would open the dialog and store "3.0.0" if the report were still delivered.
    reportFromChecker (true, true, "3.0.0", "H1");
    // Destroyed after the post and before the loop runs, so the waiting message finds no console.
    console.reset();
    settle();
    EXPECT_EQ (settings.lastDetectedSWVersion, "2.1.0");
    EXPECT_EQ (newSoftwareDialogs(), 0);
}

TEST_F (ConsoleVersionReport, ANewOfficialDriverListIsAnnouncedOnTheMessageThread)
{
    // The answer is queued first, since the prompt is answered from the queue while the message
    // loop runs.
    prompts.service.VqueueAlertAnswer (0);
    std::thread checker ([this] { console->VluaDriverListUpdatedHandler ("\n\nDriver A"); });
    checker.join();
    EXPECT_TRUE (prompts.service.prompts.empty());
    settle();
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    // The list text is appended unchanged; the blank line comes from the caller's own leading
    // newlines.
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (439) + "\n\nDriver A");

    // Posted before the Console went: nothing.
    std::thread late ([this] { console->VluaDriverListUpdatedHandler ("late"); });
    late.join();
    console.reset();
    settle();
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
}

//==============================================================================
// The whole road: the checker of start-up step 2 against a fake server on loopback.
namespace
{
// Does not start a console in SetUp: the fake server's answers must be registered before
// startedConsole() sets the checker going.
class ConsoleVersionCheck : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        VVersionReport::Vclear();
    }

    /** A version file: this build's software, a firmware list version nobody holds and
        an official driver list version nobody holds. */
    void serveVersionFile (std::chrono::milliseconds delay = {})
    {
        auto answer = VFakeHttpServer::Response::ok (
            "<?xml version=\"1.0\"?><MARWEN_CONSOLE_VERSION CONSOLE_SOFTWARE_VERSION=\"4.9.0.1\" FIRMWARE_FILE_VERSION=\"F9\""
            " DESIGN_TEMPLATE_VERSION=\"\" LUA_DRIVER_LIST_VERSION=\"L3\" HELP_FILE_VERSION=\"H7\""
            " WIN_SOFTWARE_URL=\"http://127.0.0.1/Setup.zip\"><NOTE TEXT=\"Fixes \"/><NOTE TEXT=\"and more\"/>"
            "</MARWEN_CONSOLE_VERSION>");
        // Only the version file is delayed; the driver list is answered at once.
        answer.delay = delay;
        updateServer.Vserve ("GET", "/divizuve/Software/PeloraDivizuveRazozVersion.xml", answer);
        // The list carries the same "L3" as the version file, and its note's two &#10; references
        // parse to newlines.
        updateServer.Vserve ("GET", "/divizuve/Software/LuaOfficalDriver.xml",
                             VFakeHttpServer::Response::ok ("<LIST LUA_DRIVER_NOTE=\"&#10;&#10;Driver Z\"><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"L3\">"
                                                            "<DEFINITION ID=\"4000201\" NAME=\"Zeta\" DESC=\"Zeta driver\""
                                                            " MASTER_IO_CARD=\"CARD_CUSTOM_MASTER\" CAT1=\"OTHERS\" CAT2=\"AMPLIFIER\""
                                                            " MANUFACTURER=\"Zeta\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4000201\""
                                                            " VERSION=\"1.0.0\"/></LUA_DRIVER_LIST></LIST>"));
    }

    int newSoftwareDialogs()
    {
        int count = 0;
        for (auto* open : dialogs.launcher.VgetOpenDialogs())
            if (open->title == VUtility::VgetCaptionText (739))
                ++count;
        return count;
    }
};
} // namespace

TEST_F (ConsoleVersionCheck, TheCheckersReportsAreActedOnByTheMessageThreadOnly)
{
    serveVersionFile();
    // Same as the served software version, so a changed version is not what opens the dialog here.
    VSystemSettings::get().lastDetectedSWVersion = "4.9.0.1";
    prompts.service.VqueueAlertAnswer (0);
    startedConsole();

    // The pass ends without the message loop running: nothing has been acted on yet.
    ASSERT_TRUE (versionChecker.waitForThreadToExit (10000));
    EXPECT_EQ (updateServer.VcountRequests ("GET", "/divizuve/Software/FirmwareVersion.xml"), 1);
    EXPECT_EQ (VVersionReport::Vget().softwareVersion, "");
    EXPECT_EQ (newSoftwareDialogs(), 0);
    EXPECT_TRUE (prompts.service.prompts.empty());
    auto& drivers = VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary();
    // The downloaded driver joins the library only on the message thread, so the lookup fails here
    // and succeeds once the loop has run.
    EXPECT_EQ (drivers.VgetDriver (4000201), nullptr);

    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_NE (drivers.VgetDriver (4000201), nullptr);
    const auto report = VVersionReport::Vget();
    EXPECT_EQ (report.softwareVersion, "4.9.0.1");
    EXPECT_EQ (report.softwareUrl, "http://127.0.0.1/Setup.zip");
    // The two NOTE texts are joined in order with nothing added; the space is the first one's own.
    EXPECT_EQ (report.releaseNote, "Fixes and more");
    EXPECT_EQ (newSoftwareDialogs(), 1);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (439) + "\n\nDriver Z");
}

TEST_F (ConsoleVersionCheck, AConsoleDestroyedWhileTheCheckerWaitsHearsNothingAfterwards)
{
    // The delay holds the checker inside its first request long enough for the console to be
    // destroyed meanwhile.
    serveVersionFile (std::chrono::milliseconds (300));
    VSystemSettings::get().lastDetectedSWVersion = "4.9.0.1";
    startedConsole();
    // Makes sure the request has reached the server; otherwise the console might go before the
    // checker had begun.
    ASSERT_TRUE (updateServer.VwaitForRequests (1));

    console.reset();
    ASSERT_TRUE (versionChecker.waitForThreadToExit (10000));
    // The pass went on without its listener: the lists were fetched, nobody was told.
    EXPECT_EQ (updateServer.VcountRequests ("GET", "/divizuve/Software/FirmwareVersion.xml"), 1);
    // Gives any message posted by mistake its chance to run; without this the checks below would
    // pass regardless.
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (VVersionReport::Vget().softwareVersion, "");
    EXPECT_EQ (newSoftwareDialogs(), 0);
    EXPECT_TRUE (prompts.service.prompts.empty());
}
