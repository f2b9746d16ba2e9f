// The device firmware manager (rows per boot ID, downloads into the firmware cache
// from a fake server, clearing the cache, release notes), the information display
// dialog and the new-software dialog (sizes, the do-not-show choice, software and
// help downloads with their result boxes).
#include "net/VNetTestSupport.h"
#include "support/VTestFiles.h"
#include "peers/VFakeHttpServer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VLayoutChecks.h"
#include "support/VScriptedPromptService.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"
#include "support/VTestEnvironment.h"
#include "updates/VUpdateTestSupport.h"

#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/dialogs/VConsoleNewSWDetectedDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VUserInfoDisplayDialog.h"
#include "ui/widgets/VScrollWindow.h"
#include "updates/VVersionReport.h"

#include <gtest/gtest.h>

using namespace VUpdateTestSupport;

namespace
{
using Response = VFakeHttpServer::Response;

// Builds a successful answer that the server holds back for ms milliseconds. The pause keeps a
// download running long enough for a test to check the loading state, or to click something,
// before the body arrives.
Response delayed (std::string body, int ms)
{
    auto r = Response::ok (std::move (body));
    r.delay = std::chrono::milliseconds (ms);
    return r;
}

// One FIRMWARE element of the list. The texts are pasted into the XML as they are, so they must
// not contain quotes, ampersands or angle brackets.
struct FirmwareRow
{
    const char* bootID;
    const char* name;
    const char* version;
    const char* file;
    // Refers to the NAME of an FW_DESC element passed in the notes. A name without such an element
    // is allowed and gives an empty release note.
    const char* descName;
};

class FirmwareAndNewSoftwareDialogs : public VTempDataFolder
{
protected:
    // The order matters: the base class sets up first, then the application folders are prepared,
    // and only then are the two folders read from the settings. The version report is static, so
    // one left by an earlier test is cleared here.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
        data = VSystemSettings::get().VgetApplicationDataFolder();
        cache = VSystemSettings::get().VgetFirmwareCacheFolder();
        VVersionReport::Vclear();
    }

    // The dialogs go first, while the firmware list, the version report, the scripted services and
    // the folder still exist. The static list and report are then emptied so that the next test
    // does not inherit them.
    void TearDown() override
    {
        VdeleteAllDialogs();
        VDeviceFirmwareInfo::Vclear();
        VVersionReport::Vclear();
        VTempDataFolder::TearDown();
    }

    /** Writes "FirmwareVersion.xml" (each file downloads from "/fw/<file>") and loads it. */
    void writeFirmwareList (std::initializer_list<FirmwareRow> rows, const juce::String& notes = {})
    {
        juce::String text = "<FIRMWARE_LIST FIRMWARE_FILE_VERSION=\"3\">";
        for (const auto& r : rows)
            text << "<FIRMWARE NAME=\"" << r.name << "\" BOOT_ID=\"" << r.bootID << "\" FW_VERSION=\"" << r.version
                 << "\" FW_FILE=\"" << r.file << "\" FW_URL=\"" << juce::String (server.VbaseUrl()) << "/fw/" << r.file
                 << "\" FW_DESC_NAME=\"" << r.descName << "\"/>";
        // The notes are raw XML and land inside the same root element, after the firmware entries.
        text << notes << "</FIRMWARE_LIST>";
        // A failed assertion in this helper leaves only the helper. The calling test carries on,
        // with the failure recorded, and would then work with the list loaded before.
        ASSERT_TRUE (VTestFiles::VwriteText (data.getChildFile ("FirmwareVersion.xml"), text));
        ASSERT_TRUE (VDeviceFirmwareInfo::VloadFirmwareListFromFile());
    }

    // Looks the text up at the time of the call, so an expectation follows the language that is
    // set at that moment.
    static juce::String captionOf (int number) { return VUtility::VgetCaptionText (number); }
    static juce::String messageOf (int number) { return VUtility::VgetMessageText (number); }

    // Runs the message loop until the row's button shows the caption and the screen's timer has
    // stopped as well, so that the caption is not read in the middle of a timed update. The
    // caption is a text number, not a text.
    static bool waitForButton (VConsoleDeviceFirmwareManagerScreen& screen, int row, int caption)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([&] {
            return screen.VgetFileButton (row)->getButtonText() == captionOf (caption) && ! screen.isTimerRunning();
        }, 8000);
    }

    // Runs the message loop until the dialog reports the end of its download. The callers read the
    // result box right afterwards, so the dialog must not clear its progress state before that box
    // has been shown.
    static bool waitForResult (VConsoleNewSWDetectedDialog& dialog)
    {
        return VTestEnvironment::VrunMessageLoopUntil ([&] { return ! dialog.VisDownloadInProgress(); }, 8000);
    }

    // Reads the settings from disk, which proves that a value was saved and not merely changed in
    // memory.
    juce::String settingsText() const { return VSystemSettings::get().VgetSettingsFile().loadFileAsString(); }

    // Declared before the guards and therefore destroyed after them, as members go in reverse
    // order.
    VFakeHttpServer server;
    // Handed to the dialogs the tests construct themselves. No test here moves it forward.
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    // Answers must be queued before the click that needs them and in the order of the questions.
    // For alerts with a choice, 0 means Yes and 1 means No.
    VScriptedPromptService::Guard prompts;
    // Records each launched dialog with its title, content and result, and knows which ones are
    // still open.
    VScriptedDialogLauncher::Guard windows;
    // The list file lies in data. A file in cache named like an entry's FW_FILE is what makes that
    // entry count as downloaded.
    juce::File data, cache;
};

// Text numbers for waitForButton, which turns them into the caption of the current language.
constexpr int captionDownloaded = 743;
constexpr int captionLoading = 744;
constexpr int captionGetFile = 745;
} // namespace

//==============================================================================
TEST_F (FirmwareAndNewSoftwareDialogs, RowsAreGroupedByBootIDAndShowTheCache)
{
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();

    // No list: the two top buttons only (20 to 50), 60 high.
    dialog.VrefreshFirmwareList();
    EXPECT_EQ (screen.getHeight(), 60);
    EXPECT_EQ (screen.getNumChildComponents(), 2);
    EXPECT_TRUE (screen.VgetDownloadAllButton().isVisible());
    EXPECT_EQ (screen.VgetDownloadAllButton().getButtonText(), "Download All Firmware");
    EXPECT_EQ (screen.VgetClearButton().getButtonText(), "Clear All Cached Firmware Files");

    // Only the second entry has its file in the cache, so row 1 must come out as downloaded and
    // the others as still to fetch. The file has to exist before the refresh that fills the rows.
    ASSERT_TRUE (VTestFiles::VwriteText (cache.getChildFile ("a2.vfw"), "cached"));
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a1.vfw", "n1" },
                         { "0x2020", "Amplifier", "1.1", "a2.vfw", "n1" },
                         { "0x2020", "Amplifier", "1.2", "a3.vfw", "n1" },
                         { "0x4001", "Processor", "2.0", "p.vfw", "n2" } });
    dialog.VrefreshFirmwareList();

    // 60, then per boot ID a 20 gap, a 25 header line and 25 per entry.
    EXPECT_EQ (screen.getHeight(), 60 + (20 + 25 + 3 * 25) + (20 + 25 + 25));
    // Headers and rows are counted separately, and row numbers run on across the groups: 0 to 2
    // are the amplifier entries and 3 is the processor entry.
    ASSERT_EQ (screen.VgetNumGroupHeaders(), 2);
    ASSERT_EQ (screen.VgetNumRows(), 4);
    const int w = screen.getWidth();
    // The screen is 24 narrower than the dialog, so w is 556 and the right edges checked below
    // follow from that.
    EXPECT_EQ (w, 580 - 24);
    EXPECT_EQ (screen.VgetGroupHeader (0)->getText(), "Amplifier");
    EXPECT_EQ (screen.VgetGroupHeader (0)->getBounds(), juce::Rectangle<int> (20, 80, w - 20, 20));
    // The first header starts at 60 + 20 = 80 and its entries at 105, 130 and 155. The group ends
    // at 180, and the 20 gap puts the second header at 200 and its entry at 225.
    EXPECT_EQ (screen.VgetGroupHeader (1)->getBounds().getY(), 200);
    EXPECT_EQ (screen.VgetVersionLabel (2)->getText(), "Version :1.2");
    // Right-aligned, 10 apart, at least 80 wide: as wide as their captions need.
    const auto note = screen.VgetNoteButton (1)->getBounds();
    // Taken from another row and group than the note button on purpose. Row 1 reads "Downloaded"
    // and row 3 "Get File", yet the edges are compared with each other, so the buttons must form
    // straight columns whatever their captions.
    const auto file = screen.VgetFileButton (3)->getBounds();
    EXPECT_EQ (file.getRight(), w - 10);
    EXPECT_EQ (file.getY(), 225);
    EXPECT_GE (file.getWidth(), 80);
    EXPECT_EQ (note.getRight(), file.getX() - 10);
    EXPECT_EQ (note.getY(), 130);
    // The label starts at 50 and is note.getX() - 60 wide, so it ends 10 before the note button.
    EXPECT_EQ (screen.VgetVersionLabel (0)->getBounds(), juce::Rectangle<int> (50, 105, note.getX() - 60, 20));

    auto* cached = screen.VgetFileButton (1);
    EXPECT_EQ (cached->getButtonText(), "Downloaded");
    EXPECT_FALSE (cached->isEnabled());
    // The text colour shows the state too: blue for a cached file, black for one that can be
    // fetched and, in the download tests, red while loading.
    EXPECT_EQ (cached->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff0000ff));
    auto* missing = screen.VgetFileButton (0);
    EXPECT_EQ (missing->getButtonText(), "Get File");
    EXPECT_TRUE (missing->isEnabled());
    EXPECT_EQ (missing->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff000000));

    EXPECT_EQ (dialog.getWidth(), 580);
    EXPECT_EQ (dialog.getHeight(), 420);
    // The x comes to 253, 2 left of the exact centre of a 70 wide button (255), and the y to 381.
    EXPECT_EQ (dialog.VgetDoneButton().getBounds(), juce::Rectangle<int> ((580 - 74) / 2, 420 - 39, 70, 30));
}

TEST_F (FirmwareAndNewSoftwareDialogs, EveryButtonLiesInsideItsParentAndShowsItsWholeCaption)
{
    // Drawn with the application's own look, in the first language and in the others.
    VLookAndFeels::VcreateLookAndFeels (VSystemSettings::get());
    // Installed before any dialog is built, so that the layout is worked out under this look as
    // well as drawn with it.
    juce::LookAndFeel::setDefaultLookAndFeel (VLookAndFeels::VgetLookAndFeel());
    ASSERT_TRUE (VTestFiles::VwriteText (cache.getChildFile ("a2.vfw"), "cached"));
    // One missing and one cached file, so that both the "Get File" and the "Downloaded" captions
    // are measured.
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a1.vfw", "n1" },
                         { "0x2020", "Amplifier", "1.1", "a2.vfw", "n1" } });
    for (const int language : { 0, 3, 4, 5 })
    {
        SCOPED_TRACE (language);
        // Set before the dialog is constructed, so that its captions are created in this language.
        // Each pass builds a new dialog for the same reason.
        VUtility::VsetTextLanguage (language);
        VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
        dialog.VrefreshFirmwareList();
        // ADD_FAILURE does not leave the test, so every fault in every language is reported and
        // the restoring lines below still run.
        for (const auto& fault : VlayoutFaults (dialog))
            ADD_FAILURE() << fault;
    }
    // Language and default look are shared by the whole process and must be put back for later
    // tests. The default look is released before the looks are deleted, so that it never refers to
    // a deleted object, and by now the loop has destroyed its dialogs.
    VUtility::VsetTextLanguage (0);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    VLookAndFeels::VdeleteLookAndFeels();
}

TEST_F (FirmwareAndNewSoftwareDialogs, GetFileFetchesIntoTheCacheAndOutlivesAListReload)
{
    // Only a.vfw is served. The request for missing.vfw gets an error answer, which the second
    // half of the test relies on.
    server.Vserve ("GET", "/fw/a.vfw", delayed ("firmware A", 300));
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a.vfw", "n1" },
                         { "0x2020", "Amplifier", "1.1", "missing.vfw", "n1" } });
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();
    dialog.VrefreshFirmwareList();

    // triggerClick only posts the click, so the message loop has to run before the entry is marked
    // as loading.
    screen.VgetFileButton (0)->triggerClick();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return screen.VgetEntry (0)->loading; }, 2000));
    EXPECT_EQ (screen.VgetFileButton (0)->getButtonText(), "Loading ...");
    EXPECT_EQ (screen.VgetFileButton (0)->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff0000));
    EXPECT_FALSE (screen.VgetFileButton (0)->isEnabled());

    // The version checker reloads the list while the download runs: the old entries
    // are gone, the rows must not be.
    writeFirmwareList ({ { "0x4001", "Processor", "2.0", "p.vfw", "n2" } });
    // Calls the timer by hand to force an update straight after the reload. The screen must keep
    // showing its own two entries until the next refresh, although the loaded list now holds just
    // the processor.
    screen.timerCallback();
    ASSERT_TRUE (waitForButton (screen, 0, captionDownloaded));
    EXPECT_EQ (VreadFile (cache.getChildFile ("a.vfw")), "firmware A");
    EXPECT_EQ (server.VcountRequests ("GET", "/fw/a.vfw"), 1);

    // An error answer leaves no file and the button ready again.
    screen.VgetFile (1);
    // Calling VgetFile directly marks the row at once, so unlike after triggerClick no message
    // loop is needed before this check.
    EXPECT_EQ (screen.VgetFileButton (1)->getButtonText(), "Loading ...");
    ASSERT_TRUE (waitForButton (screen, 1, captionGetFile));
    EXPECT_TRUE (screen.VgetFileButton (1)->isEnabled());
    EXPECT_FALSE (cache.getChildFile ("missing.vfw").exists());
    // A single request shows that a failed download is not repeated without a new click.
    EXPECT_EQ (server.VcountRequests ("GET", "/fw/missing.vfw"), 1);

    // The next opening shows the reloaded list.
    dialog.VrefreshFirmwareList();
    ASSERT_EQ (screen.VgetNumRows(), 1);
    EXPECT_EQ (screen.VgetGroupHeader (0)->getText(), "Processor");
}

TEST_F (FirmwareAndNewSoftwareDialogs, DownloadAllQueuesEachMissingFileOnce)
{
    // The delay keeps the first file in transit while VdownloadAll is called for the second time.
    server.Vserve ("/fw/a.vfw", delayed ("A", 200));
    server.Vserve ("/fw/b.vfw", delayed ("B", 200));
    ASSERT_TRUE (VTestFiles::VwriteText (cache.getChildFile ("c.vfw"), "cached"));
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a.vfw", "n" },
                         { "0x2020", "Amplifier", "1.1", "b.vfw", "n" },
                         { "0x4001", "Processor", "2.0", "c.vfw", "n" } });
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();
    dialog.VrefreshFirmwareList();

    screen.VdownloadAll();
    // Both files are queued or running by now, so this call must add nothing. The request counts
    // at the end prove it.
    screen.VdownloadAll();
    EXPECT_EQ (screen.VgetFileButton (0)->getButtonText(), "Loading ...");
    // A job still waiting behind the first one already reads "Loading ...", so the caption covers
    // queued files as well as the running one.
    EXPECT_EQ (screen.VgetFileButton (1)->getButtonText(), "Loading ...");
    ASSERT_TRUE (waitForButton (screen, 0, captionDownloaded));
    ASSERT_TRUE (waitForButton (screen, 1, captionDownloaded));
    // The counts are read only after the loader thread has ended. A file queued twice would have
    // sent its second request by then, whereas an earlier count could miss it.
    ASSERT_TRUE (screen.VgetLoader().waitForThreadToExit (5000));

    EXPECT_EQ (server.VcountRequests ("GET", "/fw/a.vfw"), 1);
    EXPECT_EQ (server.VcountRequests ("GET", "/fw/b.vfw"), 1);
    // The file was in the cache from the start, so it must never be asked for.
    EXPECT_EQ (server.VcountRequests ("GET", "/fw/c.vfw"), 0);
}

TEST_F (FirmwareAndNewSoftwareDialogs, ClearingTheCacheDuringADownload)
{
    // Long enough for the clearing to happen, and to be seen, before the file arrives.
    server.Vserve ("/fw/a.vfw", delayed ("A", 400));
    ASSERT_TRUE (VTestFiles::VwriteText (cache.getChildFile ("b.vfw"), "cached"));
    ASSERT_TRUE (cache.getChildFile ("d.vfw").createDirectory());   // a folder, not a cached file
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a.vfw", "n" },
                         { "0x2020", "Amplifier", "1.1", "b.vfw", "n" },
                         { "0x2020", "Amplifier", "1.2", "d.vfw", "n" } });
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();
    dialog.VrefreshFirmwareList();

    screen.VgetFile (0);
    screen.VgetClearButton().triggerClick();   // no question is asked
    // Clearing resets even the row whose download is still running. This state lasts only until
    // the delayed answer comes in, after which the row changes to "Downloaded".
    ASSERT_TRUE (waitForButton (screen, 0, captionGetFile));
    EXPECT_EQ (screen.VgetFileButton (1)->getButtonText(), "Get File");
    EXPECT_FALSE (cache.getChildFile ("b.vfw").exists());
    EXPECT_TRUE (cache.getChildFile ("d.vfw").isDirectory());
    EXPECT_TRUE (prompts.service.prompts.empty());

    // The download still ends and its row shows it.
    ASSERT_TRUE (waitForButton (screen, 0, captionDownloaded));
    // The file is written after the clearing, so the cache ends up holding it: clearing removes
    // what is there but does not cancel a running job.
    EXPECT_EQ (VreadFile (cache.getChildFile ("a.vfw")), "A");
}

TEST_F (FirmwareAndNewSoftwareDialogs, ADownloadThatEndsWhileClosedShowsAtTheNextOpening)
{
    server.Vserve ("/fw/a.vfw", delayed ("A", 400));
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a.vfw", "n" } });
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();
    dialog.VrefreshFirmwareList();
    // Launched for real through the scripted launcher, so that the "Done" button has a window to
    // close and a result to record.
    VlaunchModalDialog (&dialog, captionOf (701), true, false, 0);

    screen.VgetFile (0);
    // Reopened while the job is queued or running: still loading.
    dialog.VrefreshFirmwareList();
    // The file is not in the cache yet, so a refresh that looked only there would offer "Get File"
    // again. It must also take unfinished jobs into account.
    EXPECT_EQ (screen.VgetFileButton (0)->getButtonText(), "Loading ...");

    dialog.VgetDoneButton().triggerClick();
    // The click is posted, so the window is gone only after the message loop has handled it.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return windows.launcher.VgetOpenDialogs().empty(); }, 2000));
    EXPECT_EQ (windows.launcher.launches.back().result, 0);
    ASSERT_TRUE (screen.VgetLoader().waitForThreadToExit (8000));
    // Waiting for the thread does not run the message loop. This short run gives any update the
    // loader may have posted the chance to arrive; without it, the next check would pass even if
    // the closed screen were still listening.
    VTestEnvironment::VrunMessageLoop (50);
    EXPECT_EQ (screen.VgetFileButton (0)->getButtonText(), "Loading ...");   // not listening while closed

    // Opening again reads the state afresh, which is how the row catches up with the download that
    // ended in between.
    dialog.VrefreshFirmwareList();
    EXPECT_EQ (screen.VgetFileButton (0)->getButtonText(), "Downloaded");
    EXPECT_FALSE (screen.VgetFileButton (0)->isEnabled());
}

TEST_F (FirmwareAndNewSoftwareDialogs, ReleaseNotesOpenTheInformationDialog)
{
    writeFirmwareList ({ { "0x2020", "Amplifier", "1.0", "a.vfw", "n1" },
                         { "0x2020", "Amplifier", "1.1", "b.vfw", "unknown" } },
                       "<FW_DESC NAME=\"n1\">Fixes the fan curve.</FW_DESC>");
    VConsoleDeviceFirmwareManagerDialog dialog ({}, clock);
    auto& screen = *dialog.VgetScreen();
    dialog.VrefreshFirmwareList();

    // Row 0 refers to an existing note and row 1 to a name without one, which must still open the
    // dialog, with an empty text.
    struct Case { int row; const char* text; };
    for (const auto& c : { Case { 0, "Fixes the fan curve." }, Case { 1, "" } })
    {
        SCOPED_TRACE (c.row);
        screen.VshowReleaseNote (c.row);
        // The dialog is a single shared instance, so the second pass checks that the first text
        // was replaced. The launch list keeps growing, hence the use of its last entry.
        auto* info = VUserInfoDisplayDialog::VgetExistingInstance();
        ASSERT_NE (info, nullptr);
        ASSERT_FALSE (windows.launcher.launches.empty());
        EXPECT_EQ (windows.launcher.launches.back().content, info);
        EXPECT_EQ (windows.launcher.launches.back().title, "Release Note");
        EXPECT_EQ (info->VgetTitleLabel().getText(), "Release Note");
        EXPECT_EQ (info->VgetText(), c.text);
        EXPECT_EQ (info->getWidth(), 650);
        EXPECT_EQ (info->getHeight(), 400);
        EXPECT_EQ (info->VgetTextLabel().getWidth(), 570);
        // The label grows with its text but keeps a height of 20 when there is nothing to show.
        if (juce::String (c.text).isEmpty())
            EXPECT_EQ (info->VgetTextLabel().getHeight(), 20);
        else
            EXPECT_GT (info->VgetTextLabel().getHeight(), 20);
        // The window must be closed before the next pass launches the same instance again.
        info->VgetOkButton().triggerClick();
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return windows.launcher.VgetOpenDialogs().empty(); }, 2000));
    }

    // A text longer than the window scrolls; "Ok" stays at the bottom.
    juce::String longText;
    for (int i = 0; i < 80; ++i)
        longText << "Line " << i << "\n";
    auto* info = VUserInfoDisplayDialog::VgetInstance();
    info->VsetInfoText ("Release Note", longText);
    EXPECT_GT (info->VgetTextLabel().getHeight(), info->VgetScrollWindow()->getHeight());
    // The button sits at x 290 and y 340 however long the text is, as only the label inside the
    // scroll window grows.
    EXPECT_EQ (info->VgetOkButton().getBounds(), juce::Rectangle<int> ((650 - 70) / 2, 400 - 60, 70, 30));
}

//==============================================================================
TEST_F (FirmwareAndNewSoftwareDialogs, NewSoftwareDialogSizesFollowWhatIsNew)
{
    // The version, the download path on the server and the release note, which the dialog takes
    // from this static report.
    VVersionReport::Vset ({ "5.0.0.1", "/sw/setup.zip", "Better things." });
    VConsoleNewSWDetectedDialog dialog ({}, clock);

    // The height belongs to the combination and is not a sum of equal rows: software alone needs
    // 375, and the two further notices add 120, although the rows lie 65 apart.
    struct Case { bool software, firmware, help; int height; };
    const Case cases[] = {
        { false, true, false, 195 },
        { true, true, true, 495 },
        { true, false, false, 375 },
        { false, false, true, 195 },
    };
    // The same dialog is filled again for each case, so controls shown by the case before must
    // disappear. Help alone, for example, follows software alone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + (c.software ? " software" : "") + (c.firmware ? " firmware" : "") + (c.help ? " help" : ""));
        dialog.VsetUpdateInfo (c.software, c.firmware, c.help, "7");
        EXPECT_EQ (dialog.getWidth(), 650);
        EXPECT_EQ (dialog.getHeight(), c.height);
        EXPECT_EQ (dialog.VgetSoftwareNotice().isVisible(), c.software);
        EXPECT_EQ (dialog.VgetSoftwareButton().isVisible(), c.software);
        EXPECT_EQ (dialog.VgetFirmwareNotice().isVisible(), c.firmware);
        EXPECT_EQ (dialog.VgetFirmwareButton().isVisible(), c.firmware);
        EXPECT_EQ (dialog.VgetHelpNotice().isVisible(), c.help);
        EXPECT_EQ (dialog.VgetHelpButton().isVisible(), c.help);
        EXPECT_EQ (dialog.VgetDoNotShowToggle().isVisible(), c.software);
        EXPECT_EQ (dialog.VgetReleaseNoteHeading().isVisible(), c.software);
        EXPECT_TRUE (dialog.VgetOkButton().isVisible());
        // With software, the button starts 60 above the bottom: 495 - 60 = 435 or 375 - 60 = 315.
        // Without it, the distance is 65, which gives 195 - 65 = 130.
        const int okTop = c.software ? c.height - 60 : c.height - 65;
        EXPECT_EQ (dialog.VgetOkButton().getBounds(), juce::Rectangle<int> (290, okTop, 70, 30));
    }

    // All three: rows of 65 from y = 65, then the release note down to the "Ok" button.
    dialog.VsetUpdateInfo (true, true, true, "7");
    EXPECT_EQ (dialog.VgetSoftwareButton().getBounds(), juce::Rectangle<int> (500, 65, 120, 40));
    EXPECT_EQ (dialog.VgetFirmwareNotice().getBounds(), juce::Rectangle<int> (30, 130, 470, 60));
    EXPECT_EQ (dialog.VgetHelpButton().getBounds(), juce::Rectangle<int> (500, 195, 120, 40));
    EXPECT_EQ (dialog.VgetReleaseNoteHeading().getBounds(), juce::Rectangle<int> (30, 260, 590, 20));
    // The heading ends at 260 + 20 = 280 and the scroll window starts 2 below it. It is 148 high
    // and so ends at 430, 5 above the "Ok" button at 435.
    EXPECT_EQ (dialog.VgetScrollWindow()->getBounds(), juce::Rectangle<int> (30, 282, 590, 435 - 5 - 282));
    // The button ends at 435 + 30 = 465. The toggle follows 5 below and ends at 490, 5 above the
    // bottom of the dialog.
    EXPECT_EQ (dialog.VgetDoNotShowToggle().getBounds(), juce::Rectangle<int> (30, 470, 590, 20));
    EXPECT_EQ (dialog.VgetReleaseNoteLabel().getText(), "Better things.");
    EXPECT_EQ (dialog.VgetReleaseNoteLabel().getWidth(), 570);
    // The sentence is put together from two messages with the version number between them; the
    // help notice is built the same way.
    EXPECT_EQ (dialog.VgetSoftwareNotice().getText(), messageOf (293) + "5.0.0.1" + messageOf (294));
    EXPECT_EQ (dialog.VgetHelpNotice().getText(), messageOf (341) + "7" + messageOf (342));
    EXPECT_FALSE (messageOf (294).startsWith ("***"));
    EXPECT_EQ (dialog.VgetSoftwareButton().getButtonText(), "Download Latest\nSoftware");
    EXPECT_TRUE (dialog.VgetSoftwareButton().isEnabled());
}

TEST_F (FirmwareAndNewSoftwareDialogs, OkStoresTheDoNotShowChoice)
{
    auto& settings = VSystemSettings::get();
    // The test needs the message to be switched on at first; otherwise the stored value below
    // would prove nothing.
    ASSERT_TRUE (settings.displayNewVersionMsg);
    VConsoleNewSWDetectedDialog::Vopen (true, false, false, {});
    auto* dialog = VConsoleNewSWDetectedDialog::VgetExistingInstance();
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (windows.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (windows.launcher.launches.back().title, "New Software/Firmware Version Detected");
    // The toggle is the inverse of the setting: displayNewVersionMsg is true, so it starts
    // switched off.
    EXPECT_FALSE (dialog->VgetDoNotShowToggle().getToggleState());

    // Changed without a notification, so that only the "Ok" button can be what stores the choice.
    dialog->VgetDoNotShowToggle().setToggleState (true, juce::dontSendNotification);
    // Calls the handler directly, which closes the dialog at once, so no message loop is needed
    // before the next check.
    dialog->buttonClicked (&dialog->VgetOkButton());
    EXPECT_TRUE (windows.launcher.VgetOpenDialogs().empty());
    EXPECT_EQ (windows.launcher.launches.back().result, 0);
    EXPECT_FALSE (settings.displayNewVersionMsg);
    EXPECT_TRUE (settingsText().contains ("DISPLAY_NEW_VERSION_MSG=\"FALSE\""));

    // Filled again, the toggle shows the stored choice.
    dialog->VsetUpdateInfo (true, false, false, {});
    // The closed dialog still exists in the registry, so the pointer remains valid and the
    // instance can be filled again.
    EXPECT_TRUE (dialog->VgetDoNotShowToggle().getToggleState());
}

TEST_F (FirmwareAndNewSoftwareDialogs, UpdateHelpCommandShowsTheHelpNoticeOnly)
{
    auto& settings = VSystemSettings::get();
    // No new help is flagged as available yet, so the notice falls back to the version detected
    // last.
    settings.lastDetectedHelpVersion[0] = "6";
    VConsoleNewSWDetectedDialog::VopenForHelpUpdate();
    auto* dialog = VConsoleNewSWDetectedDialog::VgetExistingInstance();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getHeight(), 195);
    EXPECT_TRUE (dialog->VgetHelpNotice().getText().contains (": 6 "));
    EXPECT_FALSE (dialog->VgetSoftwareNotice().isVisible());

    settings.helpAvailable = true;
    settings.newHelpVersion = "7";
    VConsoleNewSWDetectedDialog::VopenForHelpUpdate();
    // Once new help is flagged, its version takes precedence over the 6 detected last. The dialog
    // is the same instance, filled again, so the pointer from above still holds.
    EXPECT_TRUE (dialog->VgetHelpNotice().getText().contains (": 7 "));
}

TEST_F (FirmwareAndNewSoftwareDialogs, SoftwareArchivesUnpackIntoTheChosenFolderOrFail)
{
    VVersionReport::Vset ({ "5.0.0.1", "/sw/setup.zip", {} });
    VConsoleNewSWDetectedDialog dialog (juce::String (server.VbaseUrl()), clock);
    // The firmware notice is included only to check that its button is locked during a software
    // download.
    dialog.VsetUpdateInfo (true, true, false, {});

    struct Case
    {
        const char* name;
        Response response;
        bool succeeds;
    };
    // The two failures differ: the first answers successfully with something that is no archive,
    // the second sends a proper archive with an error status. Neither the status nor the content
    // alone may therefore decide the success.
    const Case cases[] = {
        { "not an archive", Response::ok ("<html>maintenance</html>"), false },
        { "an error page with an archive", Response::withStatus (404, VmakeZip ({ { "setup.bin", "x" } })), false },
        { "a good archive", Response::ok (VmakeZip ({ { "setup.bin", "installer" }, { "notes/readme.txt", "r" } })), true },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.Vserve ("/sw/setup.zip", c.response);
        // Each case gets its own folder (download0 to download2), so the check for an empty folder
        // is not disturbed by files of another case.
        const auto folder = configRoot().getChildFile ("download" + juce::String (index++));
        ASSERT_TRUE (folder.createDirectory());
        // Emptied so that the indexes 0 to 2 below always mean the prompts of this pass.
        prompts.service.prompts.clear();
        prompts.service.VqueueAlertAnswer (0);      // Yes, download
        prompts.service.VqueueFileAnswer (folder);  // the folder
        prompts.service.VqueueAlertAnswer (0);      // the result box

        // The question and the folder chooser are answered within this call, so the download is
        // already under way when it returns.
        dialog.buttonClicked (&dialog.VgetSoftwareButton());
        ASSERT_TRUE (dialog.VisDownloadInProgress());
        EXPECT_EQ (dialog.VgetSoftwareButton().getButtonText(), "Loading ...");
        EXPECT_EQ (dialog.VgetSoftwareButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff0000));
        EXPECT_FALSE (dialog.VgetFirmwareButton().isEnabled());
        // The chosen folder is remembered at once, whether or not the download succeeds later.
        EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folder);

        // Every action waits while the download runs.
        dialog.buttonClicked (&dialog.VgetSoftwareButton());
        dialog.buttonClicked (&dialog.VgetFirmwareButton());
        // The clicks must not ask anything either. An extra question would use up the answer
        // queued for the result box and raise the prompt count above 3.
        EXPECT_EQ (VConsoleDeviceFirmwareManagerDialog::VgetExistingInstance(), nullptr);

        ASSERT_TRUE (waitForResult (dialog));
        ASSERT_EQ (prompts.service.prompts.size(), 3u);
        EXPECT_EQ (prompts.service.prompts[0].text, messageOf (335));
        EXPECT_EQ (prompts.service.prompts[1].title, messageOf (325));
        const auto& result = prompts.service.prompts[2];
        EXPECT_EQ (dialog.VgetLastResult(), c.succeeds);
        if (c.succeeds)
        {
            EXPECT_EQ (result.text, messageOf (322) + "5.0.0.1" + messageOf (323) + folder.getFullPathName() + messageOf (326));
            EXPECT_EQ (VreadFile (folder.getChildFile ("setup.bin")), "installer");
            EXPECT_TRUE (folder.getChildFile ("notes/readme.txt").existsAsFile());
        }
        else
        {
            EXPECT_EQ (result.text, messageOf (321));
            // The search includes subfolders and folders themselves, so neither a partial file nor
            // the downloaded archive may stay behind.
            EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        }
        EXPECT_EQ (dialog.VgetSoftwareButton().getButtonText(), "Download Latest\nSoftware");
        EXPECT_TRUE (dialog.VgetFirmwareButton().isEnabled());
        EXPECT_TRUE (dialog.VgetSoftwareButton().isEnabled());
    }
    // One request for each case; the clicks made during the downloads sent none.
    EXPECT_EQ (server.VcountRequests ("GET", "/sw/setup.zip"), 3);

    // Answering No, or cancelling the folder chooser, changes nothing.
    prompts.service.VqueueAlertAnswer (1);
    dialog.buttonClicked (&dialog.VgetSoftwareButton());
    prompts.service.VqueueAlertAnswer (0);
    // An empty file stands for a cancelled folder chooser. The answer No before it ends the action
    // without reaching the chooser.
    prompts.service.VqueueFileAnswer ({});
    dialog.buttonClicked (&dialog.VgetSoftwareButton());
    EXPECT_FALSE (dialog.VisDownloadInProgress());
    EXPECT_FALSE (dialog.VgetSoftwareLoader().isThreadRunning());
}

TEST_F (FirmwareAndNewSoftwareDialogs, HelpDownloadStoresTheVersionAndClearsTheNotice)
{
    auto& settings = VSystemSettings::get();
    settings.helpAvailable = true;
    settings.newHelpVersion = "7";
    VConsoleNewSWDetectedDialog dialog (juce::String (server.VbaseUrl()), clock);
    dialog.VsetUpdateInfo (false, false, true, "7");

    // A failed download keeps the notice.
    prompts.service.VqueueAlertAnswer (0);
    // Help needs two answers, the question and the result box, because it asks for no folder.
    prompts.service.VqueueAlertAnswer (0);
    // The help archive is not served yet, so this first attempt fails.
    dialog.buttonClicked (&dialog.VgetHelpButton());
    EXPECT_EQ (dialog.VgetHelpButton().getButtonText(), "Loading ...");
    ASSERT_TRUE (waitForResult (dialog));
    EXPECT_EQ (prompts.service.prompts.back().text, messageOf (344));
    EXPECT_TRUE (settings.helpAvailable);
    // The version is stored only after a successful download, so a failure leaves both the notice
    // and the old value in place.
    EXPECT_EQ (settings.lastDetectedHelpVersion[0], "");

    server.Vserve ("GET", "/divizuve/PeloraDivizuveHelp/MarwenHelp.zip",
                   Response::ok (VmakeZip ({ { "MarwenHelp/MarwenHelp.pdf", "%PDF help" } })));
    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    dialog.buttonClicked (&dialog.VgetHelpButton());
    ASSERT_TRUE (waitForResult (dialog));

    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[0].text, messageOf (343));
    EXPECT_EQ (prompts.service.prompts[1].text, messageOf (345));
    // The failed attempt counts as well, so the total is 2.
    EXPECT_EQ (server.VcountRequests ("GET", "/divizuve/PeloraDivizuveHelp/MarwenHelp.zip"), 2);
    // The archive brings its own MarwenHelp folder and is unpacked straight into the data folder.
    EXPECT_EQ (VreadFile (data.getChildFile ("MarwenHelp/MarwenHelp.pdf")), "%PDF help");
    // Success records the version as detected and clears the flag and the pending version
    // together, in memory and, as the next lines show, in the settings file.
    EXPECT_EQ (settings.lastDetectedHelpVersion[0], "7");
    EXPECT_FALSE (settings.helpAvailable);
    EXPECT_TRUE (settings.newHelpVersion.isEmpty());
    EXPECT_TRUE (settingsText().contains ("LAST_DETECTED_HELP_VERSION_0=\"7\""));
    EXPECT_EQ (dialog.VgetHelpButton().getButtonText(), "Download Latest\nHelp File");
    EXPECT_TRUE (dialog.VgetHelpButton().isEnabled());
}

TEST_F (FirmwareAndNewSoftwareDialogs, OkDuringADownloadClosesAndTheResultStillComes)
{
    server.Vserve ("/sw/setup.zip", delayed (VmakeZip ({ { "setup.bin", "installer" } }), 300));
    VVersionReport::Vset ({ "5.0.0.1", "/sw/setup.zip", {} });
    const auto folder = configRoot().getChildFile ("download");
    ASSERT_TRUE (folder.createDirectory());

    {
        VConsoleNewSWDetectedDialog dialog (juce::String (server.VbaseUrl()), clock);
        dialog.VsetUpdateInfo (true, false, false, {});
        // Launched so that "Ok" has a window to close. The dialog object itself belongs to this
        // block and outlives its window, which lets the test ask for its progress later.
        VlaunchModalDialog (&dialog, captionOf (739), true, false, 0);
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.VqueueFileAnswer (folder);
        dialog.buttonClicked (&dialog.VgetSoftwareButton());
        ASSERT_TRUE (dialog.VisDownloadInProgress());

        // No keeps the dialog open; Yes closes it and the download goes on.
        prompts.service.VqueueAlertAnswer (1);
        dialog.buttonClicked (&dialog.VgetOkButton());
        EXPECT_EQ (windows.launcher.VgetOpenDialogs().size(), 1u);
        prompts.service.VqueueAlertAnswer (0);
        dialog.buttonClicked (&dialog.VgetOkButton());
        EXPECT_TRUE (windows.launcher.VgetOpenDialogs().empty());
        EXPECT_EQ (prompts.service.prompts.back().text, messageOf (324));

        // Queued after the window has closed but before the message loop runs, because the result
        // box appears during the wait below.
        prompts.service.VqueueAlertAnswer (0);
        ASSERT_TRUE (waitForResult (dialog));
        EXPECT_TRUE (prompts.service.prompts.back().text.startsWith (messageOf (322)));
        EXPECT_TRUE (folder.getChildFile ("setup.bin").existsAsFile());
    }

    // Destroyed while a download runs: the teardown waits for the loader without a
    // deadlock, and nothing is told to the dialog that is gone.
    server.Vserve ("/sw/setup.zip", delayed (VmakeZip ({ { "second.bin", "x" } }), 400));
    // Held by pointer so that the test can destroy it at a chosen moment, in the middle of the
    // download.
    auto dialog = std::make_unique<VConsoleNewSWDetectedDialog> (juce::String (server.VbaseUrl()), clock);
    dialog->VsetUpdateInfo (true, false, false, {});
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (folder);
    dialog->buttonClicked (&dialog->VgetSoftwareButton());
    // The count includes the download of the first half, so 2 means that the second request has
    // reached the server and the loader is really busy.
    ASSERT_TRUE (server.VwaitForRequests (2));
    const auto promptsBefore = prompts.service.prompts.size();
    dialog.reset();   // a deadlock here never returns
    // Gives any message posted to the destroyed dialog time to be delivered, so that an unwanted
    // result box would show up in the prompt count.
    VTestEnvironment::VrunMessageLoop (100);
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
    // The archive was still unpacked: destroying the dialog lets the running download finish
    // instead of dropping it.
    EXPECT_TRUE (folder.getChildFile ("second.bin").existsAsFile());
}
