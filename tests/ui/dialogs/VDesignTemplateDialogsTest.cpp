// The design template selection dialog and the device option configuration dialog:
// the shared template tree with downloads from a fake server and cache clearing,
// applying a template, the sections of the option screen and its choosers.
#include "support/VSkipUnlessCI.h"
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "net/VNetTestSupport.h"
#include "peers/VFakeHttpServer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "updates/VUpdateTestSupport.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VFileUtil.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VDeviceCardConfigDialog.h"
#include "ui/dialogs/VDialogButtonListener.h"
#include "ui/dialogs/VDialogRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Response = VFakeHttpServer::Response;

/** Device type of an eight-slot unit with Dante and both master roles, at most 8 analog inputs. */
constexpr int32_t eightSlotDSP = 701010;

// Keeps every result in order, so a test can compare the whole vector and catch a repeated
// callback as well as a wrong value. The tests register it as a local object, so they remove it
// again before it goes out of scope.
struct RecordingButtons : VDialogButtonListener
{
    void VdialogButtonCallback (int, int result) override { results.push_back (result); }
    std::vector<int> results;
};

// Each test gets the library of four device definitions, a fake server for the zips, scripted
// answers for message boxes and the template folder. A test writes the list first and fills a
// screen from it afterwards, because the tree is built from the entries loaded at that moment.
class DesignTemplateDialogs : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // The attributes shared by the three DSP definitions. The touch panel 701012 goes without
        // them and serves only as the control device inside an exported design.
        const juce::String common = " MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\" PROCESSOR=\"T_DSP_PROC\" DSP_D_TYPE=\"1\""
                                    " CHILD=\"T_DspSchematic_xml\" DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\""
                                    " IOCARD_CONFIGURABLE=\"TRUE\" SLOT_TYPE=\"T_AIN8 T_AOUT8\" NETWORK_GPIO_AVAILABLE=\"TRUE\""
                                    " NETWORK_LOGIC_TYPE=\"T_NET_LOGIC\"";
        // The NAME values matter: a template's SUPPORTED_MODEL is matched against them, so
        // "(T_DSP)" belongs to 701008 and "(T_EIGHT)" to 701010. If loading fails, the fatal
        // assertion makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
            "<DEFINITION ID=\"701008\" NAME=\"T_DSP\" DESC=\"DSP unit\" IOCARD_MAX=\"3\"" + common
            + " SCHEDULER=\"TRUE\" CONTROLLER=\"TRUE\" EXPORT_DSG=\"TRUE\" IMPORT_DSG=\"TRUE\"/>"
              "<DEFINITION ID=\"701009\" NAME=\"T_DSP_FIXED\" DESC=\"Fixed unit\" IOCARD_MAX=\"3\"" + common
            + " FIXED_ARCHI=\"TRUE\" SCHEDULER=\"TRUE\"/>"
              "<DEFINITION ID=\"701010\" NAME=\"T_EIGHT\" DESC=\"Eight slots\" IOCARD_MAX=\"8\" MAX_ANALOG_IN=\"8\"" + common
            + " DANTE_OPTION_AVAILABLE=\"TRUE\" SCHEDULER=\"TRUE\" CONTROLLER=\"TRUE\"/>"
              "<DEFINITION ID=\"701012\" NAME=\"T_TOUCH\" DESC=\"Touch panel\" MANUFACTURER=\"Maker\"/>"));
        folder = VSystemSettings::get().VgetDesignTemplateFolder();
    }

    // Dialogs go first, while the server, the clock and the prompt guard still exist, since
    // fixture members are destroyed only after TearDown. The design list is static and would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        VdeleteAllDialogs();
        VDSPDesignInfo::Vclear();
        VMarwenDSPDeviceTest::TearDown();
    }

    /** Writes the template list: each template `name` lives in "<name>/design.xml"
        with "<name>/preview.png" and downloads from "/<name>.zip". */
    void writeList (const juce::StringArray& names, const juce::String& model)
    {
        juce::String text = "<DESIGN_LIST DESIGN_TEMPLATE_VERSION=\"1\">";
        // For the name T1 and the model T_DSP this gives SUPPORTED_MODEL "(T_DSP)", the cache file
        // "T1/design.xml" and a download from "/T1.zip". Names go in unescaped, so they have to be
        // valid in XML, in a path and in a URL.
        for (const auto& n : names)
            text << "<DESIGN NAME=\"" << n << "\" DESC=\"About " << n << "\" SUPPORTED_MODEL=\"(" << model
                 << ")\" DESIGN_CACHE_LOCATION=\"" << n << "/design.xml\" IMAGE_CACHE_LOCATION=\"" << n
                 << "/preview.png\" DESIGN_DOWNLOAD_URL=\"" << juce::String (server.VbaseUrl()) << "/" << n << ".zip\"/>";
        text << "</DESIGN_LIST>";
        // The file has to be written before the load on the next line, which reads it back into
        // the static list. A failed assertion here leaves only this helper; the calling test
        // carries on.
        ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"), text));
        ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
    }

    // The zip entries carry the "<name>/" prefix so that, unpacked into the template folder, they
    // land exactly on the cache locations named by writeList. The preview is plain text, so a
    // download has to count as complete without a picture that can be decoded.
    void serve (const juce::String& name, const juce::String& design)
    {
        server.Vserve (("/" + name + ".zip").toStdString(),
                       Response::ok (VUpdateTestSupport::VmakeZip ({ { (name + "/design.xml").toStdString(), design.toStdString() },
                                                                      { (name + "/preview.png").toStdString(), "not a picture" } })));
    }

    /** Runs the message loop until the section has no queued template (bounded). */
    static bool waitForDownloads (VDesignTemplateSection& section)
    {
        for (int i = 0; i < 1000; ++i)
        {
            // The loop has to run before each check: the end of a download reaches an entry only
            // through a message, so waiting without dispatching would never see the queued flag
            // drop.
            VTestEnvironment::VrunMessageLoop (10);
            bool queued = false;
            for (auto& e : section.VgetEntries())
                queued = queued || e->queued;
            // No queued entry is not enough. The loader thread may still be finishing and the
            // section's timer may still have a refresh to do, and the tests read button and item
            // states right after this returns.
            if (! queued && ! section.VgetLoader().isThreadRunning() && ! section.isTimerRunning())
                return true;
        }
        // After 1000 rounds the wait gives up, so a stuck download fails the caller's assertion
        // and does not hang the suite.
        return false;
    }

    /** A design file exported from a device with both analog cards. */
    juce::File exportDesign (VTestDSPProject& project, const juce::File& file)
    {
        auto element = juce::parseXML ("<PROJECT><MARWEN_DSP_DEVICE DEF_ID=\"701008\"><MARWEN_CONTROL_DEVICE DEF_ID=\"701012\"/>"
                                       "</MARWEN_DSP_DEVICE></PROJECT>");
        // These are EXPECT checks because GoogleTest's fatal assertions need a function returning
        // void, and this one returns the file.
        EXPECT_TRUE (project.VloadContainerXML (*element));
        // The project may hold other devices, so the one just loaded is taken from the end of the
        // list.
        auto* source = project.dspDevices().getLast();
        EXPECT_TRUE (source->VcreateDefaultChild());
        // The same two cards go into the same slots of the importing device in
        // OkAppliesTheChosenTemplate, so the design and its target match.
        EXPECT_TRUE (source->VsetOptionCard (0, 600100));
        EXPECT_TRUE (source->VsetOptionCard (1, 600103));
        // The export target lies in a template subfolder that does not exist yet.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (source->VexportSchematic (file));
        return file;
    }

    /** Clicks Ok and lets the click arrive (buttons post their clicks). */
    template <class Dialog>
    static void clickOk (Dialog& dialog)
    {
        dialog.VgetOkButton().triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
    }

    // Declared as a member so that it outlives the dialogs deleted in TearDown.
    VFakeHttpServer server;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    // An answer has to be queued before the call that raises the message box; the texts shown
    // collect in service.prompts.
    VScriptedPromptService::Guard prompts;
    juce::File folder;
};
} // namespace

TEST_F (DesignTemplateDialogs, AModelWithoutTemplatesShowsNoTemplatePart)
{
    // The list is not empty, it just holds nothing for this model, so the test covers the matching
    // by model and not merely a missing list.
    writeList ({ "Other" }, "SOMEONE_ELSE");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    ASSERT_NE (device, nullptr);

    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.setSize (700, 250);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    // Zero items means that the "Blank Design" row is left out too; it appears only together with
    // at least one matching template.
    EXPECT_EQ (section.VgetNumItems(), 0);
    EXPECT_EQ (section.VgetTree().getNumSelectedItems(), 0);
    EXPECT_FALSE (section.VgetUpdateButton().isVisible());
    EXPECT_FALSE (section.VgetClearButton().isVisible());
    EXPECT_FALSE (section.VgetTree().isVisible());
    EXPECT_TRUE (screen.VgetHeader().getText().contains ("\"\nPlease select"));

    VDeviceCardConfigScreen options ({}, clock);
    options.VsetDevice (device);
    EXPECT_FALSE (options.VgetTemplateLayout().shown);
    EXPECT_FALSE (options.VgetTemplateSection().VgetTree().isVisible());
    // Without the template section the cards start at 80. With it they start at 290, as the next
    // test shows.
    EXPECT_EQ (options.VgetCardLayout().top, 80);
    EXPECT_EQ (options.VgetSlotCount(), 3);
}

TEST_F (DesignTemplateDialogs, EightSlotsWithDanteAndBothMastersLayOutTheSections)
{
    VTestDSPProject project;
    auto* device = VnewDevice (eightSlotDSP, &project);
    ASSERT_NE (device, nullptr);
    VDeviceCardConfigScreen screen ({}, clock);
    // Only the width matters here: VsetDevice works out the height from the sections that the
    // device needs.
    screen.setSize (700, 45);
    screen.VsetDevice (device);

    EXPECT_EQ (screen.VgetSlotCount(), 8);
    // The choosers for all possible slots exist from the start and keep their property IDs, 114
    // for slot 0 up to 121 for slot 7 here. Only those the device has slots for are children of
    // the screen.
    for (int n = 0; n < VDeviceCardConfigScreen::numSlotChoosers; ++n)
    {
        auto& chooser = screen.VgetSlotChooser (n);
        EXPECT_EQ (chooser.VgetPropertyID(), 114 + n);
        EXPECT_EQ (chooser.VgetComponent()->getParentComponent() == &screen, n < 8) << n;
    }
    // The sections stack with gaps of 10. Cards start at 80 and take 25 * 8 + 30 = 230, ending at
    // 310, so Dante starts at 320. The system section starts at 385 and is 180 high, ending at
    // 565, which gives a total height of 575.
    EXPECT_EQ (screen.VgetCardLayout().top, 80);
    EXPECT_EQ (screen.VgetCardLayout().height, 25 * 8 + 30);
    EXPECT_EQ (screen.VgetDanteLayout().top, 320);
    EXPECT_EQ (screen.VgetSystemLayout().top, 385);
    EXPECT_EQ (screen.VgetSystemLayout().height, 180);
    EXPECT_EQ (screen.getHeight(), 575);
    // Slot 7 sits 25 below the section's top plus seven rows of 25: 80 + 25 + 175 = 280.
    EXPECT_EQ (screen.VgetSlotChooser (7).VgetComponent()->getBounds(), juce::Rectangle<int> (195, 80 + 25 + 175, 435, 20));
    EXPECT_EQ (screen.VgetControllerChooser().VgetComponent()->getY(), 385 + 100);

    // A model with templates puts the template section first and moves the rest down.
    writeList ({ "T1" }, "T_EIGHT");
    // The same device is set again so that the screen looks up its templates in the list just
    // loaded.
    screen.VsetDevice (device);
    EXPECT_TRUE (screen.VgetTemplateLayout().shown);
    // The template section takes 210, so the cards move from 80 to 290 and the total height grows
    // by the same amount.
    EXPECT_EQ (screen.VgetCardLayout().top, 290);
    EXPECT_EQ (screen.getHeight(), 575 + 210);

    // A device without options: 45 high, and the painting says so.
    screen.VsetDevice (nullptr);
    EXPECT_EQ (screen.getHeight(), 45);
    // The choosers still exist after the device is gone; they are only detached from the screen.
    EXPECT_EQ (screen.VgetSlotChooser (0).VgetComponent()->getParentComponent(), nullptr);
    juce::Image image (juce::Image::ARGB, 700, 45, true);
    juce::Graphics g (image);
    // Runs the paint code with no device set. The pixels are not compared, so this only shows that
    // painting copes with a null device.
    screen.paintEntireComponent (g, false);
}

TEST_F (DesignTemplateDialogs, DownloadSelectAndClearTheTemplateCache)
{
    writeList ({ "T1", "T2" }, "T_DSP");
    serve ("T1", "<design/>");
    serve ("T2", "<design/>");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);

    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.setSize (700, 250);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    // Two templates plus "Blank Design" in row 0. Rows are therefore one ahead of VgetEntries():
    // item 1 shows entry 0.
    ASSERT_EQ (section.VgetNumItems(), 3);
    EXPECT_EQ (section.VgetItem (0)->VgetText(), "Blank Design");
    EXPECT_EQ (section.VgetItem (1)->VgetText(), "T1 (Design Not Downloaded Yet)");
    // The tooltip number follows the cache state: 200 while the files are missing, 199 once they
    // are there.
    EXPECT_EQ (section.VgetItem (1)->VgetTooltipNumber(), 200);
    EXPECT_FALSE (section.VgetItem (1)->VisActive());
    // Update is enabled while something is left to fetch, Clear only once something is cached. The
    // two swap after the download below.
    EXPECT_TRUE (section.VgetUpdateButton().isEnabled());
    EXPECT_FALSE (section.VgetClearButton().isEnabled());

    // A template not in the cache cannot be chosen.
    section.VselectItem (1);
    // The selection ends on row 0, whose path is empty. An empty path is how the blank design is
    // told apart from a template.
    EXPECT_TRUE (section.VgetItem (0)->isSelected());
    EXPECT_FALSE (section.VgetItem (1)->isSelected());
    EXPECT_TRUE (section.VgetSelectedPath().isEmpty());
    EXPECT_EQ (section.VgetDescription().getText(), "Blank Design - User can design from scratch.");

    // Pressed twice: each template is fetched once.
    section.VgetUpdateButton().triggerClick();
    section.VupdateAllTemplates();
    VTestEnvironment::VrunMessageLoop (10);
    ASSERT_TRUE (waitForDownloads (section));
    EXPECT_EQ (server.VcountRequests ("GET", "/T1.zip"), 1);
    EXPECT_EQ (server.VcountRequests ("GET", "/T2.zip"), 1);
    for (int i = 1; i <= 2; ++i)
    {
        auto* item = section.VgetItem (i);
        EXPECT_EQ (item->VgetText(), i == 1 ? "T1" : "T2");
        EXPECT_EQ (item->VgetTooltipNumber(), 199);
        EXPECT_TRUE (item->VisActive());
    }
    const auto design = folder.getChildFile ("T1/design.xml");
    EXPECT_TRUE (design.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("T1/preview.png").existsAsFile());
    EXPECT_FALSE (section.VgetUpdateButton().isEnabled());
    EXPECT_TRUE (section.VgetClearButton().isEnabled());

    section.VselectItem (1);
    EXPECT_EQ (section.VgetSelectedPath(), design.getFullPathName());
    EXPECT_EQ (section.VgetDescription().getText(), "About T1");

    // Declined: nothing goes; confirmed: both templates' files go and the mark returns.
    prompts.service.VqueueAlertAnswer (1);
    section.VclearTemplateCache();
    EXPECT_TRUE (design.existsAsFile());
    prompts.service.VqueueAlertAnswer (0);
    section.VclearTemplateCache();
    // Guards back() on the next line, which is undefined on an empty vector.
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (426));
    // T1 is still the selected template at this point; being selected does not keep its files from
    // being cleared.
    EXPECT_FALSE (design.exists());
    EXPECT_FALSE (folder.getChildFile ("T2/design.xml").exists());
    EXPECT_FALSE (folder.getChildFile ("T2/preview.png").exists());
    EXPECT_EQ (section.VgetItem (2)->VgetText(), "T2 (Design Not Downloaded Yet)");
    EXPECT_EQ (section.VgetItem (2)->VgetTooltipNumber(), 200);
    EXPECT_FALSE (section.VgetItem (2)->VisActive());
    // The buttons follow once the message loop has run the section's refresh.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
        // Both conditions have to hold in the same round. On a timeout the two button states are
        // printed, which tells which of them lagged.
        return section.VgetUpdateButton().isEnabled() && ! section.VgetClearButton().isEnabled();
    }, 20000)) << section.VgetUpdateButton().isEnabled() << section.VgetClearButton().isEnabled();
}

TEST_F (DesignTemplateDialogs, ClearingDeletesOnlyFilesInsideTheTemplateFolder)
{
    writeList ({ "T1" }, "T_DSP");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    // Entries hold only real templates, so the count is 1 although the tree has two rows.
    ASSERT_EQ (section.VgetEntries().size(), 1u);

    // An entry pointed elsewhere after loading (a folder, a file outside): neither is touched.
    auto outside = VAppDataFolder::VgetDataFolder().getChildFile ("keep.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (outside, "keep"));
    // This one lies inside the template folder but is a directory, so being inside the folder is
    // not enough for a path to be deleted.
    auto cacheFolder = folder.getChildFile ("T1/folder");
    ASSERT_TRUE (cacheFolder.createDirectory());
    // A reference to the section's live entry: changing it here bypasses the list file and gives
    // the clearing paths that the list did not supply.
    auto& entry = *section.VgetEntries()[0];
    entry.designCacheFile = outside;
    entry.imageCacheFile = cacheFolder;
    // Set by hand because nothing was downloaded; without it there would be no cached template to
    // clear.
    entry.downloaded = true;
    prompts.service.VqueueAlertAnswer (0);
    section.VclearTemplateCache();
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (cacheFolder.isDirectory());
    // The flag is reset even though both paths were left in place, which also shows that the
    // confirmed clearing really ran over this entry.
    EXPECT_FALSE (entry.downloaded);
}

// Seen as text, "T1/design.xml" lies inside the template folder, so comparing path strings alone
// would allow its deletion. The clearing has to notice where the link really leads.
TEST_F (DesignTemplateDialogs, ClearingDeletesNothingALinkInTheTemplateFolderLeadsTo)
{
    // "T1" in the template folder is a link to a folder outside it; "T2" is a real folder.
    const auto outside = VAppDataFolder::VgetDataFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (outside.getChildFile ("design.xml"), "<keep/>"));
    ASSERT_TRUE (VTestFiles::VwriteText (outside.getChildFile ("preview.png"), "keep"));
    // The link is created inside this folder, so the folder has to exist first.
    ASSERT_TRUE (folder.createDirectory());
    // JUCE calls this on the target and passes the link to create, so "T1" becomes the link and
    // "elsewhere" stays the real folder.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("T1"), true));
    // create() also makes the missing parent folder "T2", which the writes below need.
    ASSERT_TRUE (folder.getChildFile ("T2/design.xml").create());
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("T2/design.xml"), "<design/>"));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("T2/preview.png"), "png"));

    writeList ({ "T1", "T2" }, "T_DSP");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    ASSERT_EQ (section.VgetEntries().size(), 2u);
    ASSERT_TRUE (section.VgetEntries()[0]->downloaded) << "the files are reached through the link";

    prompts.service.VqueueAlertAnswer (0);
    section.VclearTemplateCache();
    EXPECT_TRUE (outside.getChildFile ("design.xml").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("preview.png").existsAsFile());
    // The counterpart to the link: T2's files do go, so T1's survival is not just a clearing that
    // did nothing.
    EXPECT_FALSE (folder.getChildFile ("T2/design.xml").exists());
    EXPECT_FALSE (folder.getChildFile ("T2/preview.png").exists());
}

TEST_F (DesignTemplateDialogs, EntriesShownStayValidWhenTheListIsReloaded)
{
    writeList ({ "T1" }, "T_DSP");
    serve ("T1", "<design/>");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    section.VupdateAllTemplates();
    // Empties the static list while the section still has its entry queued. The row and the
    // description checked below must therefore come from entries that the section itself keeps
    // alive.
    VDSPDesignInfo::Vclear();   // the version checker reloads while the download runs
    ASSERT_TRUE (waitForDownloads (section));
    EXPECT_EQ (section.VgetItem (1)->VgetText(), "T1");
    section.VselectItem (1);
    EXPECT_EQ (section.VgetDescription().getText(), "About T1");
}

TEST_F (DesignTemplateDialogs, OkAppliesTheChosenTemplate)
{
    VTestDSPProject project;
    const auto design = exportDesign (project, folder.getChildFile ("Good/design.xml"));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("Good/preview.png"), "x"));
    const auto unsigned_ = folder.getChildFile ("Plain/design.xml");
    ASSERT_TRUE (unsigned_.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::Vcopy (design, unsigned_));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("Plain/preview.png"), "x"));
    // A precondition for the refusal below: if this copy passed the hash check, the
    // fixed-architecture device would have no reason to reject it.
    ASSERT_FALSE (VUtility::VverifyFileHash (unsigned_));
    // Written by hand because writeList gives all templates one model. Here each model has its own
    // template, so row 1 means "Good" for the T_DSP device and "Plain" for the T_DSP_FIXED one.
    // There is no download URL since the files are already in the folder.
    ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"), "<DESIGN_LIST>"
        "<DESIGN NAME=\"Good\" SUPPORTED_MODEL=\"(T_DSP)\" DESIGN_CACHE_LOCATION=\"Good/design.xml\" IMAGE_CACHE_LOCATION=\"Good/preview.png\"/>"
        "<DESIGN NAME=\"Plain\" SUPPORTED_MODEL=\"(T_DSP_FIXED)\" DESIGN_CACHE_LOCATION=\"Plain/design.xml\" IMAGE_CACHE_LOCATION=\"Plain/preview.png\"/>"
        "</DESIGN_LIST>"));
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());

    // The instance is shared and lives on until TearDown deletes it, so the steps below reuse one
    // dialog and set its device anew with VrefreshTemplates.
    auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 730);
    EXPECT_EQ (dialog->getHeight(), 330);
    RecordingButtons buttons;
    dialog->VaddButtonListener (&buttons);

    // "Blank Design": the device keeps its schematic.
    auto* target = VnewDevice (VTestDSPDevices::dsp, &project);
    auto* blankSchematic = target->VgetSchematic();
    dialog->VrefreshTemplates (target);
    clickOk (*dialog);
    EXPECT_EQ (target->VgetSchematic(), blankSchematic);
    // Ok reports -1 in this dialog, while the option dialog reports 0.
    ASSERT_EQ (buttons.results, std::vector<int> { -1 });

    // A fixed-architecture device refuses an unsigned design with message 142.
    auto* fixed = VnewDevice (VTestDSPDevices::fixedDSP, &project);
    auto* fixedSchematic = fixed->VgetSchematic();
    dialog->VrefreshTemplates (fixed);
    dialog->VgetScreen()->VgetSection().VselectItem (1);
    // Makes sure that the template was really selected; otherwise Ok would take the blank design
    // and the schematic would stay the same for the wrong reason.
    ASSERT_EQ (dialog->VgetScreen()->VgetSection().VgetSelectedPath(), unsigned_.getFullPathName());
    prompts.service.VqueueAlertAnswer (0);
    clickOk (*dialog);
    ASSERT_FALSE (prompts.service.prompts.empty());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (142));
    EXPECT_EQ (fixed->VgetSchematic(), fixedSchematic);

    // A template for an ordinary device is imported: its card modules arrive.
    ASSERT_TRUE (target->VsetOptionCard (0, 600100));
    ASSERT_TRUE (target->VsetOptionCard (1, 600103));
    dialog->VrefreshTemplates (target);
    dialog->VgetScreen()->VgetSection().VselectItem (1);
    // The earlier refusal left its prompt in the list, so a silent import shows as an unchanged
    // count and not as an empty list.
    const auto promptsBefore = prompts.service.prompts.size();
    clickOk (*dialog);
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
    // Pointers are compared: the import replaces the schematic object, whereas the blank design
    // and the refusal both left the old one in place.
    EXPECT_NE (target->VgetSchematic(), blankSchematic);
    EXPECT_EQ (VcardModules (*target).joinIntoString (" "),
               "1:65527:8 2:65526:8 31:65524:64 31:65525:64 32:65520:8 33:65510:4");
    // A round trip: what was imported is exported again and read into a fresh device with the same
    // cards, which has to end up with the same modules.
    const auto saved = VAppDataFolder::VgetDataFolder().getChildFile ("saved.xml");
    ASSERT_TRUE (target->VexportSchematic (saved));
    auto* again = VnewDevice (VTestDSPDevices::dsp, &project);
    ASSERT_TRUE (again->VsetOptionCard (0, 600100));
    ASSERT_TRUE (again->VsetOptionCard (1, 600103));
    juce::String message;
    ASSERT_TRUE (again->VimportSchematic (saved, message)) << message;
    EXPECT_EQ (VcardModules (*again), VcardModules (*target));
    // The listener is a local object and the dialog outlives this function, so it would otherwise
    // keep a dangling pointer.
    dialog->VremoveButtonListener (&buttons);
}

TEST_F (DesignTemplateDialogs, CardAndMasterChoosersReachTheDevice)
{
    VTestDSPProject project;
    auto* device = VnewDevice (eightSlotDSP, &project);
    ASSERT_NE (device, nullptr);
    auto* dialog = VDeviceCardConfigDialog::VgetInstance();
    EXPECT_EQ (dialog->getWidth(), 750);
    EXPECT_EQ (dialog->getHeight(), 760);
    dialog->VsetDevice (device);
    auto& screen = *dialog->VgetScreen();
    auto& slot0 = screen.VgetSlotChooser (0);
    auto& slot1 = screen.VgetSlotChooser (1);
    // Names and captions run in parallel, so the index found for a name also picks the caption
    // that the chooser shows and passes on.
    const auto& names = device->VgetMarwenDefinition()->VgetSlotCardNames (0, 0);
    const auto& captions = device->VgetMarwenDefinition()->VgetSlotCardCaptions (0, 0);
    const int ain = names.indexOf ("T_AIN8");
    // indexOf gives -1 for a missing name, and captions[-1] is an empty string in JUCE, so the
    // checks below would compare nothing useful.
    ASSERT_GE (ain, 0);

    // Accepted: the card reaches the device as property 114 with its display text.
    screen.VpropertyInputBoxValueChanged (114, captions[ain]);
    EXPECT_EQ (device->VgetOptionCardName (0), "T_AIN8");
    EXPECT_EQ (slot0.VgetValue(), captions[ain]);

    // A second 8-input card exceeds the device's 8 analog inputs: refused and shown.
    const auto before = slot1.VgetValue();
    prompts.service.VqueueAlertAnswer (0);
    screen.VpropertyInputBoxValueChanged (115, captions[ain]);
    juce::String expected;
    // Asks the device for its own reason and compares the box with that, so the test does not
    // depend on the wording. With 8 inputs in slot 0, another 8 would make 16 against a limit of
    // 8.
    EXPECT_FALSE (device->VcanInsertOptionCard (1, captions[ain], expected));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts.back().text, expected);
    EXPECT_TRUE (device->VgetOptionCardName (1).isEmpty());
    EXPECT_EQ (slot1.VgetValue(), before);

    // "Enable as Master" on the scheduler chooser reaches the device as property 166.
    EXPECT_FALSE (device->VhasScheduleOption());
    screen.VpropertyInputBoxValueChanged (166, VUtility::VgetCaptionText (721));
    EXPECT_TRUE (device->VhasScheduleOption());
    EXPECT_EQ (screen.VgetSchedulerChooser().VgetValue(), "Enable as Master");
    // The two master roles are separate: enabling the scheduler leaves the controller as it was.
    EXPECT_EQ (screen.VgetControllerChooser().VgetValue(), "Disable");

    RecordingButtons buttons;
    dialog->VaddButtonListener (&buttons);
    clickOk (*dialog);
    EXPECT_EQ (buttons.results, std::vector<int> { 0 });
    dialog->VremoveButtonListener (&buttons);
}

TEST_F (DesignTemplateDialogs, ADownloadsEndReachesTheEntryOnlyThroughTheMessageThread)
{
    writeList ({ "T1" }, "T_DSP");
    serve ("T1", "<design/>");
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    section.VupdateAllTemplates();
    // Blocks this thread without dispatching messages, so whatever the loader posted is still
    // waiting when the checks below run.
    ASSERT_TRUE (section.VgetLoader().waitForThreadToExit (20000));

    // The loader has told the screen, but the message loop has not run yet.
    const auto& entry = *section.VgetEntries()[0];
    // The download is over, yet the entry looks untouched. Were the loader thread to write the
    // flags itself, these checks would see the change, and the screen could read an entry while
    // another thread alters it.
    EXPECT_TRUE (entry.queued);
    EXPECT_FALSE (entry.downloaded);
    EXPECT_EQ (section.VgetItem (1)->VgetText(), "T1 (Design Not Downloaded Yet)");

    ASSERT_TRUE (waitForDownloads (section));
    EXPECT_TRUE (entry.downloaded);
    EXPECT_EQ (section.VgetItem (1)->VgetText(), "T1");
}

TEST_F (DesignTemplateDialogs, TheOptionDialogOpensInARealWindowAndOkClosesIt)
{
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");

    // Swaps in the launcher that opens real windows and puts the previous one back in its
    // destructor, so the swap is undone even when a fatal assertion leaves the test early.
    struct RealWindows
    {
        ~RealWindows() { VModalDialogLauncher::Vinstall (std::move (previous)); }
        std::unique_ptr<VModalDialogLauncher> previous;
    } realWindows { VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>()) };

    writeList ({ "T1" }, "T_EIGHT");
    VTestDSPProject project;
    auto* device = VnewDevice (eightSlotDSP, &project);
    auto* dialog = VDeviceCardConfigDialog::VgetInstance();
    dialog->VsetDevice (device);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (674), true, false, 2);
    // Lets the window come up before its parent chain is searched.
    VTestEnvironment::VrunMessageLoop (100);

    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Device Option Configuration");
    EXPECT_EQ (dialog->VgetScreen()->getWidth(), dialog->getWidth());
    // The screen keeps its full 785, more than the 760 of the dialog around it, so its height is
    // not squeezed to fit the window.
    EXPECT_EQ (dialog->VgetScreen()->getHeight(), 575 + 210);
    // Centred, with its top 40 above the lower edge: for a dialog of 750 by 760 that is x 340 and
    // y 720.
    EXPECT_EQ (dialog->VgetOkButton().getBounds(),
               juce::Rectangle<int> ((dialog->getWidth() - 70) / 2, dialog->getHeight() - 40, 70, 30));

    dialog->VgetOkButton().triggerClick();
    // The window closes through the message loop, not inside the click. The dialog object itself
    // remains; losing its parent is the sign that the window let it go.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return dialog->getParentComponent() == nullptr; }, 2000));
}

TEST_F (DesignTemplateDialogs, ARefusedDownloadLeavesTheTemplateFreeForAnotherTry)
{
    // Written by hand because writeList always builds addresses from the fake server, and this
    // test needs a scheme that the loader refuses.
    ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"), "<DESIGN_LIST><DESIGN NAME=\"T1\" SUPPORTED_MODEL=\"(T_DSP)\" DESIGN_CACHE_LOCATION=\"T1/design.xml\""
        " IMAGE_CACHE_LOCATION=\"T1/preview.png\" DESIGN_DOWNLOAD_URL=\"ftp://127.0.0.1/t1.zip\"/></DESIGN_LIST>"));
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    VConsoleDesignTemplateSelectionScreen screen ({}, clock);
    screen.VpopulateTemplateTree (device);
    auto& section = screen.VgetSection();
    section.VupdateAllTemplates();
    EXPECT_FALSE (section.VgetEntries()[0]->queued);   // nothing will ever end a job the loader refused
    EXPECT_EQ (section.VgetLoader().VgetQueuedCount(), 0);
    // With nothing queued, the section has to come to rest by itself; a flag left set would make
    // this wait run through all its rounds and fail.
    ASSERT_TRUE (waitForDownloads (section));
}
