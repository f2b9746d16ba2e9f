/*
 * Exercises a project container end to end: saving to and loading from project XML, the backups a
 * save keeps, the preset list, schedules, device roles and the configuration and DXF files written
 * from a project. The fixture gives each test a new project named "Demo", a folder for its files
 * and a scripted prompt service that answers dialogs. Many tests follow one path: change or load
 * the project, save it, load the result into a second container and compare what came back. Where
 * a rule shows only in the file or the log, the test reads that text, so several expectations pin
 * exact bytes, attribute order or message wording. Answers to a dialog must be queued before the
 * save that asks for them.
 */
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTempFileCheck.h"
#include "support/VTestFiles.h"

#include "core/VFileUtil.h"
#include "core/VXmlEnvelope.h"
#include "project/VProjectContainer.h"
#include "support/VAllocationCount.h"
#include "support/VLogCapture.h"
#include "support/VScriptedPromptService.h"

#include <sys/stat.h>

namespace
{
/** A device whose save check reports a set level, and a component that cannot be written. */
class VCheckedDevice : public VMarwenDSPDevice
{
public:
    // 0 lets the check pass; another value is handed to the caller as the attention level, and the
    // check then fails.
    int32_t level = 0;
    // The preset indexes this device claims to hold, as VhasPreset reports them to the project
    // when it synchronises its list.
    juce::Array<int> heldPresets;
    bool VhasPreset (int32_t presetIndex) override { return heldPresets.contains (presetIndex); }
    // On a pass neither output is touched. On a failure the text is appended, so what the caller
    // already collected in message stays.
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override
    {
        if (level == 0)
            return true;
        // The level is what decides between a question and a refusal in
        // SaveChecksAskOrWarnByLevel: 1 can be confirmed, 2 cannot.
        attention = level;
        message << "Device check failed.\n";
        return false;
    }
};

// Fails without writing a byte, which makes the save of the project that holds it fail.
class VUnwritableChild : public VComponent
{
public:
    bool VsaveXML (juce::OutputStream&, int, void*, void*) override { return false; }
};

// Builds a project through the object factory, as a type ID gives only a base pointer. Returns
// null if the factory yields nothing or an object of another type; callers own the result.
std::unique_ptr<VProjectContainer> newProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    // Ownership moves only after the cast has succeeded. Until then object still owns the
    // instance, so the early return above destroys one of the wrong type instead of leaking it.
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}

// The suffix follows the extension: backup 1 of keep.pjxml is keep.pjxml_Backup_1. Number 1 is the
// newest.
juce::File backupOf (const juce::File& file, int n)
{
    return juce::File (file.getFullPathName() + "_Backup_" + juce::String (n));
}

// Gives the permission bits alone, without the file type bits of st_mode. A file that cannot be
// examined gives -1, which no real mode equals, so a missing file fails the comparison.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// Nests the project inside the prompt guard and both inside the base fixture: they are set up in
// that order and taken down in reverse.
class VProjectContainerTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        folder = configRoot().getChildFile ("projects");
        ASSERT_TRUE (folder.createDirectory());
        project = newProject();
        // A fatal failure during set-up makes GoogleTest skip the test body, so the tests can use
        // project without checking it for null.
        ASSERT_NE (project, nullptr) << log->VgetErrors().joinIntoString ("\n");
        project->VsetName ("Demo");
    }

    void TearDown() override
    {
        // The project goes first, while the prompt service and the base fixture it may still rely
        // on are alive.
        project.reset();
        prompts.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    VScriptedPromptService& promptService() { return prompts->service; }

    // Holds the scripted service for the length of one test, so queued answers and recorded
    // prompts do not carry over to the next.
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
    juce::File folder;
};
} // namespace

TEST_F (VProjectContainerTest, SavedFileHasTheProjectLayoutAndReloadsByteIdentical)
{
    ASSERT_NE (VnewDevice (VTestDSPDevices::dsp, project.get()), nullptr);
    const auto file = folder.getChildFile ("demo.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    EXPECT_FALSE (project->VisModified());
    EXPECT_FALSE (backupOf (file, 1).exists()) << "a new project's first save keeps no backup";

    const auto text = file.loadFileAsString();
    // Fragments in the order the file must have them. A leading line break also pins that the
    // element starts a line, and "<PELORA>" with its bracket cannot match "<PELORA_HEADER".
    const char* const inOrder[] = { "<?xml version=\"1.0\" encoding=\"utf-8\" ?>", "<PELORA>", "<PELORA_HEADER",
                                    "XML_TYPE=\"4\"", "\n<PROJECT DEF_ID=\"130001\"", "PROJECT_TYPE=\"0\"",
                                    "<MARWEN_DSP_DEVICE", "\n<PROJECT_PRESET_LIST", "LAST_ONLINE=\"1000\" LAST_OFFLINE=\"1000\"",
                                    "\n<SCHEDULER", "\n<CTL_SCHEMATIC", "\n</PROJECT>", "</PELORA>" };
    // Each search starts behind the previous match. A fragment that exists but stands too early is
    // therefore not found, indexOf gives -1 and the assertion fails.
    int at = 0;
    for (auto* part : inOrder)
    {
        const int found = text.indexOf (at, part);
        ASSERT_GE (found, 0) << part << "\n" << text;
        at = found + (int) strlen (part);
    }
    EXPECT_TRUE (text.trimEnd().endsWith ("</PELORA>"));

    auto reloaded = newProject();
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    EXPECT_EQ (reloaded->VgetProjectFile(), file);
    EXPECT_FALSE (reloaded->VisModified());
    // Three generations are written: demo from the new project, again after one load, once after
    // two. Only the last two are compared.
    const auto again = folder.getChildFile ("again.pjxml");
    ASSERT_TRUE (reloaded->VsaveProjectXML (again));
    // A freshly made device and its loaded copy differ in their channel-offset
    // marks (the device's own round trip); from the first load on the file is stable.
    auto third = newProject();
    ASSERT_TRUE (third->VloadProjectXML (again, message));
    const auto once = folder.getChildFile ("once.pjxml");
    ASSERT_TRUE (third->VsaveProjectXML (once));
    EXPECT_EQ (once.loadFileAsString(), again.loadFileAsString()) << "a file this program wrote after a load is a fixed point";
}

TEST_F (VProjectContainerTest, ProjectAttributesAreWrittenOnlyWhenSetAndEscaped)
{
    // Only the name has been set so far. That the text ends with PROJECT_TYPE shows that neither a
    // note nor a power-on preset follows it while they are unset.
    juce::MemoryOutputStream plain;
    ASSERT_TRUE (project->VsaveXMLAttribute (plain, nullptr, nullptr));
    EXPECT_TRUE (plain.toString().endsWith (" PROJECT_TYPE=\"0\"")) << plain.toString();

    // Holds the five characters XML has named entities for, so both the escaping on save and the
    // decoding on load are covered.
    const juce::String tricky ("A&B <\"x\"> 'y'");
    project->VsetCompanyName (tricky);
    project->VsetAuthor (tricky);
    project->VsetNote ("n");
    project->VsetPowerOnPreset (7);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (project->VsaveXMLAttribute (out, nullptr, nullptr));
    // The company name must come directly before PROJECT_TYPE, so its position is tested along
    // with its escaping.
    EXPECT_TRUE (out.toString().contains (" COMPANY_NAME=\"A&amp;B &lt;&quot;x&quot;&gt; &apos;y&apos;\" PROJECT_TYPE=\"0\""))
        << out.toString();
    EXPECT_TRUE (out.toString().endsWith (" NOTE=\"n\" POWERON_PRESET=\"7\""));

    // The escaped text must also come back unchanged through a real file, not just look right in
    // the stream.
    const auto file = folder.getChildFile ("texts.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    auto reloaded = newProject();
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message));
    EXPECT_EQ (reloaded->VgetCompanyName(), tricky);
    EXPECT_EQ (reloaded->VgetAuthor(), tricky);
    EXPECT_EQ (reloaded->VgetPowerOnPreset(), 7);
}

TEST_F (VProjectContainerTest, OldPresetFormLoadsAndIsSavedAsList)
{
    // Wraps the body in the smallest project document and returns the file, so a call can stand
    // directly in the argument of the load.
    auto write = [this] (const juce::String& name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        VTestFiles::VwriteText (file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA><PROJECT DEF_ID=\"130001\" PROJECT_TYPE=\"0\">"
                              + body + "</PROJECT></PELORA>");
        return file;
    };
    // In the old form the presets stand directly below PROJECT, without a list element around
    // them.
    const juce::String oldPresets ("<PROJECT_PRESET DEF_ID=\"78101\" ID=\"0\" NAME=\"Day\" NOMUTE=\"TRUE\"/>"
                                   "<PROJECT_PRESET DEF_ID=\"78101\" ID=\"4\" NAME=\"Night\" NOMUTE=\"FALSE\"/>");

    juce::String message;
    ASSERT_TRUE (project->VloadProjectXML (write ("old.pjxml", oldPresets), message));
    auto* list = project->VgetPresetContainer();
    ASSERT_EQ (list->VgetPresets().size(), 2);
    // The choices begin with 201, the entry for the last power-off value, followed by each preset
    // ID plus one: presets 0 and 4 give 1 and 5.
    EXPECT_EQ (list->VgetChoiceItemIDs(), juce::Array<int32_t> ({ 201, 1, 5 }));
    EXPECT_FALSE (list->VgetProjectPreset (4)->VisNoMute());

    const auto saved = folder.getChildFile ("new.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (saved));
    const auto text = saved.loadFileAsString();
    const int listAt = text.indexOf ("\n<PROJECT_PRESET_LIST");
    ASSERT_GE (listAt, 0);
    // The space after PROJECT_PRESET keeps this search from matching PROJECT_PRESET_LIST, so
    // presetAt is a real preset and must come after the start of the list.
    const int presetAt = text.indexOf ("\n<PROJECT_PRESET DEF_ID=\"78101\"");
    EXPECT_GT (presetAt, listAt);
    // The search starts at the first preset, so the attributes belong to it or to a later one. A
    // saved preset has a separate closing tag on its own line, even though it was read from a
    // self-closing element.
    EXPECT_GT (text.indexOf (presetAt, " ID=\"0\" NAME=\"Day\" NOMUTE=\"TRUE\">\n</PROJECT_PRESET>"), presetAt) << text;

    // With both forms only the list counts.
    auto both = newProject();
    // The old presets 0 and 4 come before the list in this file. A load that merged both forms
    // would end with three presets, and one that took the first form found would end with two.
    ASSERT_TRUE (both->VloadProjectXML (write ("both.pjxml", oldPresets + "<PROJECT_PRESET_LIST DEF_ID=\"78100\">"
                                               "<PROJECT_PRESET DEF_ID=\"78101\" ID=\"9\" NAME=\"Only\"/></PROJECT_PRESET_LIST>"),
                                        message));
    ASSERT_EQ (both->VgetPresetContainer()->VgetPresets().size(), 1);
    EXPECT_EQ (both->VgetPresetContainer()->VgetPresetName (9), "Only");
}

TEST_F (VProjectContainerTest, APanelPageWrittenDirectlyBelowTheProjectIsSkippedWithAWarning)
{
    const auto file = folder.getChildFile ("stray.pjxml");
    VTestFiles::VwriteText (file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA><PROJECT DEF_ID=\"130001\" PROJECT_TYPE=\"0\">"
                                  "<PC_PANEL DEF_ID=\"130007\" NAME=\"Lobby\"/>"
                                  "<PROJECT_PRESET_LIST DEF_ID=\"78100\"><PROJECT_PRESET DEF_ID=\"78101\" ID=\"9\" NAME=\"Day\"/>"
                                  "</PROJECT_PRESET_LIST><SCHEDULER DEF_ID=\"130017\"/></PROJECT></PELORA>");
    // The capture has to exist before the load, since the warning is logged while the elements are
    // read.
    VLogCapture capture (2);
    juce::String message;
    ASSERT_TRUE (project->VloadProjectXML (file, message)) << message;
    // The count is 0 although the file also holds a preset list and a scheduler: these two are
    // parts of the project and are not counted among its children.
    EXPECT_EQ (project->VgetChildCount(), 0);
    EXPECT_EQ (project->VgetPresetContainer()->VgetPresetName (9), "Day") << "loading went on";
    EXPECT_TRUE (capture.contains ("*WARNING* VProjectContainer->VloadXML: Skipped element PC_PANEL (object type 130007)"))
        << capture.text();
    EXPECT_EQ (capture.count ("Skipped element"), 1) << "the project's own elements are not reported";
}

TEST_F (VProjectContainerTest, AThirdPartyDeviceInTheProjectIsKeptWhenTheProjectIsReopened)
{
    // The palette puts a third-party device into the project and the save writes
    // it; the load skipped its element, so the next save lost it.
    const auto file = folder.getChildFile ("projector.pjxml");
    VTestFiles::VwriteText (file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA><PROJECT DEF_ID=\"130001\" PROJECT_TYPE=\"0\">"
                                  "<THIRD_PARTY_DEVICE DEF_ID=\"701005\" COMP_ID=\"2\" X=\"220\" Y=\"100\" WIDTH=\"250\" HEIGHT=\"120\""
                                  " NAME=\"Projector\"/></PROJECT></PELORA>");
    VLogCapture capture (2);
    juce::String message;
    ASSERT_TRUE (project->VloadProjectXML (file, message)) << message;
    // Unlike the panel page of the previous test, this element becomes a child of the project,
    // with its name and its bounds taken from X, Y, WIDTH and HEIGHT.
    ASSERT_EQ (project->VgetChildCount(), 1);
    auto* device = dynamic_cast<VNamedComponent*> (project->VgetChild (0));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->VgetName(), "Projector");
    EXPECT_EQ (device->VgetBounds(), juce::Rectangle<int> (220, 100, 250, 120));
    EXPECT_FALSE (capture.contains ("Skipped element")) << capture.text();

    // A second load from a newly written file shows that the save writes the device as well; the
    // first half alone would only prove the reading.
    const auto again = folder.getChildFile ("again.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (again));
    auto reloaded = newProject();
    ASSERT_TRUE (reloaded->VloadProjectXML (again, message)) << message;
    ASSERT_EQ (reloaded->VgetChildCount(), 1);
    EXPECT_EQ (dynamic_cast<VNamedComponent*> (reloaded->VgetChild (0))->VgetName(), "Projector");
}

TEST_F (VProjectContainerTest, UnreadableProjectFilesAreRefused)
{
    const auto notXml = folder.getChildFile ("bad.pjxml");
    VTestFiles::VwriteText (notXml, "this is < not xml");
    const auto noProject = folder.getChildFile ("empty.pjxml");
    VTestFiles::VwriteText (noProject, "<PELORA><SCHEDULER/></PELORA>");
    // Pairs a file with the log text its refusal must leave.
    struct Case { juce::File file; const char* log; };
    // An empty path, a missing file and an existing folder are reported alike, so a folder does
    // not count as a project file. Broken XML and sound XML without a PROJECT element also share
    // one message.
    const Case cases[] = {
        { juce::File(), "Project file does not exists!" },
        { folder.getChildFile ("missing.pjxml"), "Project file does not exists!" },
        { folder, "Project file does not exists!" },
        { notXml, "Project Node not found, Invalid XML file!" },
        { noProject, "Project Node not found, Invalid XML file!" },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own container, so a refused load cannot influence the next one.
        auto fresh = newProject();
        juce::String message;
        EXPECT_FALSE (fresh->VloadProjectXML (c.file, message)) << c.file.getFullPathName();
        EXPECT_TRUE (log->contains (c.log)) << c.log;
    }
}

TEST_F (VProjectContainerTest, SavesKeepThreeBackupsAndAFailedSaveTouchesNothing)
{
    const auto file = folder.getChildFile ("keep.pjxml");
    project->VsetProjectKey ("12345");
    // Four saves are needed to fill three backups, because the first finds no earlier file to
    // keep. Each save has its own note, which later tells the generations apart.
    for (int save = 1; save <= 4; ++save)
    {
        project->VsetNote ("save " + juce::String (save));
        ASSERT_TRUE (project->VsaveProjectXML (file)) << save;
    }
    EXPECT_TRUE (file.loadFileAsString().contains ("NOTE=\"save 4\""));
    for (int n = 1; n <= 3; ++n)
    {
        // The backups run from newest to oldest: with "save 4" in the file itself, backup 1 holds
        // save 3, backup 2 holds save 2 and backup 3 holds save 1.
        EXPECT_TRUE (backupOf (file, n).loadFileAsString().contains ("NOTE=\"save " + juce::String (4 - n) + "\"")) << n;
        // 0600 is octal: the owner may read and write, nobody else has access. Backups must be as
        // restricted as the project file.
        EXPECT_EQ (modeOf (backupOf (file, n)), 0600) << n;
    }
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_FALSE (backupOf (file, 4).exists());

    // A save whose project cannot be written leaves the file, its history and no temporary file.
    juce::StringArray before;
    // Contents are compared, not just existence: a failed save that had already moved the backups
    // on by one would leave the same file names with other text in them.
    for (auto f : { file, backupOf (file, 1), backupOf (file, 2), backupOf (file, 3) })
        before.add (f.loadFileAsString());
    // Joins the project as an ordinary child, so the failure comes from inside the writing of the
    // project and not from a bad path. The test keeps no ownership of it.
    auto* broken = new VUnwritableChild();
    broken->VsetParent (project.get());
    project->VaddChild (broken);
    EXPECT_FALSE (project->VsaveProjectXML (file));
    juce::StringArray after;
    for (auto f : { file, backupOf (file, 1), backupOf (file, 2), backupOf (file, 3) })
        after.add (f.loadFileAsString());
    EXPECT_EQ (after, before);
    // A failed save has to clean up after itself as well; the pattern covers the temporary files
    // in this folder only, not in folders below it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);
}

TEST_F (VProjectContainerTest, OpeningAProjectRemovesTheTempFileOfASaveThatDidNotEnd)
{
    // A save killed while it wrote left its temporary file beside the project;
    // opening the project removes it, and nothing of another name.
    const auto file = folder.getChildFile ("opened.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    // left has the name a temporary file of this project would have. other also starts with
    // "temp_" and names the project, so a clean-up that went by that prefix alone would delete it
    // too.
    const auto left = VtempFileOf (file, VendedProcessID(), 4);
    const auto other = folder.getChildFile ("temp_opened.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (left, "<PELORA>half a proj"));
    ASSERT_TRUE (VTestFiles::VwriteText (other, "another program's"));

    // The clean-up belongs to opening: the file from the unfinished save is still there until the
    // load below.
    auto reloaded = newProject();
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    EXPECT_FALSE (left.exists());
    EXPECT_TRUE (other.existsAsFile());
}

namespace
{
// Assembles by hand a device of a class local to this test. Type and parent are set before the
// device is initialised, and its default children are made once the project holds it. The returned
// pointer does not own the device.
VCheckedDevice* addCheckedDevice (VProjectContainer& project)
{
    auto* device = new VCheckedDevice();
    device->VsetObjectTypeID (VTestDSPDevices::dsp);
    device->VsetParent (&project);
    device->VobjectInitialize();
    device->VreConstructIOPointsFromDefinition();
    project.VaddChild (device);
    device->VcreateDefaultChild();
    return device;
}
} // namespace

TEST_F (VProjectContainerTest, SynchronisingAddsOnlyThePresetsTheListLacks)
{
    // Preset 3 is held by both devices and 0 only by the second, so the result must be the union
    // without duplicates, collected over more than one device.
    addCheckedDevice (*project)->heldPresets = { 3 };
    addCheckedDevice (*project)->heldPresets = { 0, 3 };
    auto* list = project->VgetPresetContainer();
    // The list already knows preset 3 under its own name, which synchronising must not overwrite.
    ASSERT_TRUE (list->VaddProjectPresetData (3, "Mine", false));
    project->VsynchronizeProjectPresets();
    ASSERT_EQ (list->VgetPresets().size(), 2);
    // A name made up for an added preset counts from one: preset 0 becomes "Preset 1".
    EXPECT_EQ (list->VgetPresetName (0), "Preset 1");
    EXPECT_TRUE (list->VgetProjectPreset (0)->VisNoMute());
    EXPECT_EQ (list->VgetPresetName (3), "Mine");
}

TEST_F (VProjectContainerTest, SaveChecksAskOrWarnByLevel)
{
    auto* device = addCheckedDevice (*project);
    const auto file = folder.getChildFile ("checked.pjxml");

    // Level 1 asks the user. The queued number is the button: 1 cancels and leaves no file, 0
    // confirms and the file is written.
    device->level = 1;
    promptService().VqueueAlertAnswer (1);
    EXPECT_FALSE (project->VsaveProjectXML (file)) << "Cancel";
    EXPECT_FALSE (file.exists());
    promptService().VqueueAlertAnswer (0);
    EXPECT_TRUE (project->VsaveProjectXML (file)) << "Ok";
    // Each of the two saves asked once; the confirmation is not remembered from one save to the
    // next.
    ASSERT_EQ (promptService().prompts.size(), 2u);
    EXPECT_EQ (promptService().prompts[0].title, "Please Select");
    EXPECT_TRUE (promptService().prompts[0].text.contains ("Device check failed."));

    // At level 2 the dialog only informs. The answer queued here is the one that let level 1
    // through, and the save is still refused.
    device->level = 2;
    const auto saved = file.loadFileAsString();
    promptService().VqueueAlertAnswer (0);
    EXPECT_FALSE (project->VsaveProjectXML (file)) << "refused whatever the answer";
    ASSERT_EQ (promptService().prompts.size(), 3u);
    EXPECT_EQ (promptService().prompts[2].title, "Warning Detected.");
    // The refusal must leave the file of the last successful save as it was.
    EXPECT_EQ (file.loadFileAsString(), saved);
}

TEST_F (VProjectContainerTest, RolesGoToTheFirstCapableDeviceOnly)
{
    // Two equal devices, both able to take the roles: the order in which they are added decides,
    // and the second must end up with neither.
    auto* first = VnewDevice (VTestDSPDevices::dsp, project.get());
    auto* second = VnewDevice (VTestDSPDevices::dsp, project.get());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (first->VhasScheduleOption() && first->VhasControllerOption());
    EXPECT_FALSE (second->VhasScheduleOption() || second->VhasControllerOption());
    EXPECT_EQ (project->VgetOptionDeviceCompID (VDeviceProject::schedulerOption), first->VgetObjectID());
    EXPECT_EQ (project->VgetControlDSPDevice(), first);

    juce::OwnedArray<VBOMData> rows;
    project->VfillProjectBOMList (rows);
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[1]->itemNumber, 2) << "the counters run over the whole fill";
    // A component ID that no device has gives an empty name instead of a failure.
    EXPECT_EQ (project->VgetDeviceModuleName (999, 1), juce::String());

    // Adding a site manager takes scheduling away from the DSP device that had it, while the
    // controller role stays where it was.
    ASSERT_NE (VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, project.get(), false), nullptr);
    EXPECT_FALSE (project->VisDeviceOptionUsed (VDeviceProject::schedulerOption));
    EXPECT_TRUE (first->VhasControllerOption());

    // Removing the holder frees the controller role, and the next capable device to be added picks
    // it up. Scheduling is not handed out again while the site manager is present.
    project->VremoveChild (first);
    auto* third = VnewDevice (VTestDSPDevices::dsp, project.get());
    EXPECT_FALSE (third->VhasScheduleOption()) << "the site manager schedules";
    EXPECT_TRUE (third->VhasControllerOption());
}

TEST_F (VProjectContainerTest, PresetListRulesAndTheCompileSeesDefinedPresets)
{
    auto* list = project->VgetPresetContainer();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->VgetChoiceNames(), juce::StringArray ("Last Power Off Value"));
    // Preset IDs run from 0 to 199, so 200 is the first one refused. An empty name is refused as
    // well, as are an ID or a name already in the list.
    EXPECT_FALSE (list->VaddProjectPresetData (200, "Too far", true));
    EXPECT_TRUE (log->contains ("Invalid preset ID:200"));
    EXPECT_FALSE (list->VaddProjectPresetData (3, {}, true));
    ASSERT_TRUE (list->VaddProjectPresetData (0, "A", true));
    ASSERT_TRUE (list->VaddProjectPresetData (5, "B", true));
    EXPECT_FALSE (list->VaddProjectPresetData (5, "C", true));
    EXPECT_FALSE (list->VaddProjectPresetData (6, "A", true));
    // 199 is also the highest valid ID, so this covers the upper end of the range together with
    // the case rule.
    EXPECT_TRUE (list->VaddProjectPresetData (199, "a", true)) << "names differing in case are different";
    list->VremoveProjectPresetData (199);
    EXPECT_EQ (list->VgetChoiceItemIDs(), juce::Array<int32_t> ({ 201, 1, 6 }));
    // Both 1000 and 200 name the last power-off entry; 200 fits its choice ID 201, which is one
    // higher like the others. An ID that is in range but undefined, such as 42, gives "Invalid
    // Preset".
    EXPECT_EQ (list->VgetPresetName (1000), "Last Power Off Value");
    EXPECT_EQ (list->VgetPresetName (200), "Last Power Off Value");
    EXPECT_EQ (list->VgetPresetName (42), "Invalid Preset");

    // A device's schematic finds the project as its preset source.
    auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->VgetSchematic(), nullptr);
    auto* source = device->VgetSchematic()->VgetProjectContainer<VProjectPresetSource>();
    // The lookup must arrive at this very project, seen through its preset source interface, and
    // not at another object that offers the same interface.
    ASSERT_EQ (source, project.get());
    juce::Array<int> defined;
    // Walks the whole valid range, so a preset wrongly reported as defined shows up as well as one
    // that is lacking.
    for (int n = 0; n < 200; ++n)
        if (source->VisPresetDefined (n))
            defined.add (n);
    EXPECT_EQ (defined, juce::Array<int> ({ 0, 5 }));
    EXPECT_EQ (source->VgetDefinedPresetName (5), "B");

    // Removing the power-on preset resets it without marking the project modified.
    project->VsetPowerOnPreset (5);
    project->VsetModifiedWithChildren (false);
    ASSERT_TRUE (list->VremoveProjectPresetData (5));
    // 1000 is the ID named "Last Power Off Value" above, so a project whose power-on preset
    // disappears falls back to the last state instead of pointing at a removed preset.
    EXPECT_EQ (project->VgetPowerOnPreset(), 1000);
}

TEST_F (VProjectContainerTest, WebConfigFileListsTheDSPDevices)
{
    auto* device = VnewDevice (VTestDSPDevices::dsp, project.get());
    ASSERT_NE (device, nullptr);
    // The attribute holds the ID in decimal, here 80181775702, which does not fit in 32 bits. A
    // conversion through a plain int would lose its upper part.
    auto mapping = juce::parseXML ("<MARWEN_DSP_DEVICE DEF_ID=\"701008\" MAPPED_DEVICE_ID=\""
                                   + juce::String ((juce::int64) 0x12AB34CD56ll) + "\"/>");
    ASSERT_TRUE (device->VloadXMLAttribute (*mapping));
    ASSERT_EQ (device->VgetMappedDeviceID(), 0x12AB34CD56ull);
    ASSERT_TRUE (project->VgenerateProjectWebConfigFile());
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("project.conf");
    // The file shows the same ID in hexadecimal, padded to twelve digits: 12AB34CD56 becomes
    // 0x0012AB34CD56. The comparison covers the whole file, including indentation and the final
    // line break.
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PROJECT NAME=\"Demo\">\n"
                                        "    <DEVICE ID=\"0x0012AB34CD56\"></DEVICE>\n</PROJECT>\n</PELORA>\n");

    // Without devices the PROJECT element stays but is empty, and the name is escaped as an
    // attribute value.
    project->VremoveChild (device);
    project->VsetName ("A\"B<C>");
    ASSERT_TRUE (project->VgenerateProjectWebConfigFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("<PROJECT NAME=\"A&quot;B&lt;C&gt;\">\n</PROJECT>"));
}

TEST_F (VProjectContainerTest, SchedulerFileAndScheduleLines)
{
    auto* scheduler = project->VgetScheduler();
    ASSERT_NE (scheduler, nullptr);
    juce::String digest, message;
    int level = 0;
    ASSERT_TRUE (scheduler->VcompileScheduler (digest, level, message));
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("systemScheduler.conf");
    // An empty schedule list still gives a complete file. Unlike project.conf it has no line break
    // after the last tag, and an added one would also change the digest.
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<SCHEDULE_LIST>\n</SCHEDULE_LIST>\n</PELORA>");
    // The digest must match the file as it stands on disk, so it can be used to tell whether a
    // stored file is the compiled one.
    EXPECT_EQ (digest, VUtility::VgetFileMD5 (file));
    EXPECT_EQ (digest.length(), 32);

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectScheduleComponent::objectTypeID, scheduler, nullptr));
    auto* schedule = dynamic_cast<VProjectScheduleComponent*> (object.get());
    ASSERT_NE (schedule, nullptr);
    // Released only after the cast has been checked, as in newProject, and then handed to the
    // scheduler as its child.
    object.release();
    schedule->VsetName ("Morning");
    scheduler->VaddChild (schedule);
    // Months count from 0 in juce::Time, so 4 is May: the start is 1 May 2024, 08:05 local time.
    const auto start = juce::Time (2024, 4, 1, 8, 5, 0, 0, true).toMilliseconds();
    schedule->VsetPresetID (3);
    schedule->VsetStartDateTime (start);
    // An end 40 days later has no effect on a one-time schedule: the line below gives the start
    // date as END_DATE too.
    schedule->VsetEndDate (start + 40 * VProjectScheduleComponent::oneDayMs);
    juce::MemoryOutputStream line;
    ASSERT_TRUE (schedule->VwriteScheduleLine (line));
    // In the file the month counts from 1, so May is 5, while the day of the week counts from 0
    // for Sunday: 1 May 2024 is a Wednesday, hence 3.
    EXPECT_EQ (line.toString(), "<SCHEDULE TYPE=\"OneTime\" PRESET=\"3\" START_DATE=\"2024-05-01\" END_DATE=\"2024-05-01\" "
                                "TIME=\"08:05\" MONTH=\"5\" DAY=\"1\" DAY_OF_WEEK=\"3\"></SCHEDULE>\n");

    // Leaving one-time sets the end a day after the start; other changes keep it.
    schedule->VsetType (1);
    // The end that was 40 days away is replaced by start plus one day.
    EXPECT_EQ (schedule->VgetEndDate(), start + VProjectScheduleComponent::oneDayMs);
    // Nine days differ from the one-day default, so the next change of type would be noticed if it
    // reset the end again. Counted from 1 May they give the 2024-05-10 expected below.
    schedule->VsetEndDate (start + 9 * VProjectScheduleComponent::oneDayMs);
    schedule->VsetType (2);
    EXPECT_EQ (schedule->VgetEndDate(), start + 9 * VProjectScheduleComponent::oneDayMs);
    juce::MemoryOutputStream weekly;
    ASSERT_TRUE (schedule->VwriteScheduleLine (weekly));
    EXPECT_TRUE (weekly.toString().contains ("TYPE=\"Weekly\" PRESET=\"3\" START_DATE=\"2024-05-01\" END_DATE=\"2024-05-10\""));

    // The schedule survives the project file.
    const auto projectFile = folder.getChildFile ("sched.pjxml");
    // Name, type and start must come back; the start is compared to the millisecond, so the file
    // must not round it to the minute shown in the schedule line.
    ASSERT_TRUE (project->VsaveProjectXML (projectFile));
    auto reloaded = newProject();
    ASSERT_TRUE (reloaded->VloadProjectXML (projectFile, message));
    const auto schedules = reloaded->VgetScheduler()->VgetSchedules();
    ASSERT_EQ (schedules.size(), 1);
    EXPECT_EQ (schedules[0]->VgetName(), "Morning");
    EXPECT_EQ (schedules[0]->VgetStartDateTime(), start);
    EXPECT_EQ (schedules[0]->VgetType(), 2);
}

TEST_F (VProjectContainerTest, DXFSavesDrawTheChosenDocumentsWithTheProjectTitleBlock)
{
    project->VsetCompanyName ("ACME");
    // The drawing holds text as one escape per character with four hexadecimal digits, so "ACME"
    // is searched as \U+0041\U+0043\U+004D\U+0045.
    juce::String encoded;
    for (auto c : juce::String ("ACME"))
        encoded << juce::String::formatted ("\\U+%04X", (int) c);

    const auto path = folder.getChildFile ("all.dxf");
    // The preset container is among the chosen objects on purpose of position: in the second call
    // below it lines up with the empty folder.
    const juce::Array<VBaseObject*> chosen { project.get(), project->VgetPresetContainer(), project->VgetControlSchematic() };
    ASSERT_TRUE (VProjectContainer::VsaveDXF (chosen, path.getFullPathName()));
    const auto text = path.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\n0\nEOF"));
    // The project and the control schematic each carry the project's title block.
    EXPECT_TRUE (text.fromFirstOccurrenceOf (encoded, false, false).contains (encoded)) << "two title blocks";

    // The three lists are read in parallel: object, folder and file name with the same index
    // belong together. An empty folder leaves out that drawing, here the middle one, without
    // shifting the others.
    ASSERT_TRUE (VProjectContainer::VsaveDXFPerDrawing (chosen, { folder.getFullPathName() + "/", "", folder.getFullPathName() + "/" },
                                                        { "system.dxf", "skipped.dxf", "control.dxf" }));
    EXPECT_TRUE (folder.getChildFile ("system.dxf").loadFileAsString().contains (encoded));
    EXPECT_TRUE (folder.getChildFile ("control.dxf").loadFileAsString().contains (encoded));
    // An empty folder joined to the name would give a relative path, so a drawing written by
    // mistake would land in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("skipped.dxf").exists());
}

TEST_F (VProjectContainerTest, TitleBlockOfAProjectWithoutCompanyShowsTheProjectName)
{
    project->VsetName ("Hall B");
    // An empty company name counts as none, and the project name takes its place in the title
    // block.
    project->VsetCompanyName ({});
    juce::String encoded;
    for (auto c : juce::String ("Hall B"))
        encoded << juce::String::formatted ("\\U+%04X", (int) c);

    // The control schematic finds its project up the parent chain and draws its name.
    const auto path = folder.getChildFile ("control.dxf");
    // The project itself is not among the objects passed, so the name can only come from the
    // schematic's link to its parents.
    ASSERT_TRUE (VProjectContainer::VsaveDXF ({ project->VgetControlSchematic() }, path.getFullPathName()));
    EXPECT_TRUE (path.loadFileAsString().contains (encoded));
}

// A container numbers its children with 16-bit IDs. A preset list thousands of times
// what a project holds (200) froze the window for minutes: every preset past the
// 65,534th searched the whole ID space in vain and logged two lines. Such a file is
// refused before anything is built for its children (one line with the count); up to
// the bound the presets load, the invalid ones kept and written back with one line
// for all of them.
TEST_F (VProjectContainerTest, APresetListPastTheIDSpaceIsRefusedBeforeItsPresetsAreBuilt)
{
    // Children are put in front, last first: appending walks the whole list each time.
    const auto addPresets = [] (juce::XmlElement& parent, int count, bool valid)
    {
        for (int n = count - 1; n >= 0; --n)
        {
            auto* preset = new juce::XmlElement ("PROJECT_PRESET");
            preset->setAttribute ("DEF_ID", 78101);
            // An invalid preset has neither ID nor name. Valid ones get distinct IDs and names,
            // since the list refuses duplicates.
            if (valid)
            {
                preset->setAttribute ("ID", n);
                preset->setAttribute ("NAME", "P" + juce::String (n));
            }
            parent.prependChildElement (preset);
        }
    };
    const auto presetList = [&] (int count, bool valid)
    {
        auto list = std::make_unique<juce::XmlElement> ("PROJECT_PRESET_LIST");
        list->setAttribute ("DEF_ID", 78100);
        addPresets (*list, count, valid);
        return list;
    };
    const auto projectOf = [] (std::vector<std::unique_ptr<juce::XmlElement>> parts)
    {
        auto element = std::make_unique<juce::XmlElement> ("PROJECT");
        element->setAttribute ("DEF_ID", 130001);
        // addChildElement takes ownership of the raw pointer, so each unique_ptr has to let go of
        // its element here.
        for (auto& part : parts)
            element->addChildElement (part.release());
        return element;
    };
    const auto oldForm = [&] (int count)
    {
        auto element = projectOf ({});
        addPresets (*element, count, false);
        return element;
    };
    const auto parts = [&] (std::initializer_list<int> counts)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> lists;
        for (const int count : counts)
            lists.push_back (presetList (count, false));
        return projectOf (std::move (lists));
    };
    // The vector is filled by push_back because an initializer list can only copy its elements,
    // and a unique_ptr cannot be copied.
    const auto oneList = [&] (int count, bool valid)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> lists;
        lists.push_back (presetList (count, valid));
        return projectOf (std::move (lists));
    };

    // These two fragments are counted in the log: one marks the line about invalid presets, the
    // other the refusal of a file.
    const juce::String invalid = "VProjectPresetContainer::VaddChild: Invalid preset ID or name";
    const juce::String refused = "component IDs of one container: the file is refused";
    // One input with its expected outcome. kept is the number of presets in the container after
    // the load, which need not be 0 when the load fails.
    struct Row
    {
        const char* what;
        std::unique_ptr<juce::XmlElement> element;
        bool loads;
        int kept;
        int refusedLines, invalidLines;
        const char* count;   // the count the refusal or the collapsed line names
    };
    // The rows meet at the bound: 65534 presets load, 65535 are refused. In the last row each list
    // of 40000 would fit alone, but together they make 80000; the first is already built when the
    // second is refused, so the load fails with 40000 kept.
    Row rows[] = {
        { "the 200 presets a project holds", oneList (200, true), true, 200, 0, 0, "" },
        { "2,600 times as many", oneList (520000, false), false, 0, 1, 0, "520000" },
        { "one past the ID space", oneList (65535, false), false, 0, 1, 0, "65535" },
        { "the whole ID space of invalid presets", oneList (65534, false), true, 65534, 0, 1, "65534 presets" },
        { "one invalid preset", oneList (1, false), true, 1, 0, 1, "" },
        { "one past the ID space in the old form", oldForm (65535), false, 0, 1, 0, "65535" },
        { "two lists that pass the space together", parts ({ 40000, 40000 }), false, 40000, 1, 1, "40000" },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto fresh = newProject();
        VLogCapture capture;
        bool loaded = false;
        size_t allocated = 0;
        {
            // The counter lives in its own block, so the checks that follow are not counted. For
            // 520000 presets the limit of 1 MiB used below leaves about two bytes each, so
            // building even small objects for them would exceed it.
            VAllocationCount count;
            loaded = fresh->VloadXML (*row.element);
            allocated = count.VgetTotalBytes();
        }
        EXPECT_EQ (loaded, row.loads);
        // Checked for refused files too, because the last row fails and still keeps its first
        // list.
        EXPECT_EQ (fresh->VgetPresetContainer()->VgetChildCount(), row.kept);
        EXPECT_EQ (capture.count (refused), row.refusedLines) << capture.text().substring (0, 2000);
        EXPECT_EQ (capture.count (invalid), row.invalidLines) << capture.text().substring (0, 2000);
        EXPECT_LE (capture.lines().size(), 3) << "a bounded number of lines: " << capture.text().substring (0, 2000);
        // An empty count means that the row expects no number in the log.
        if (juce::String (row.count).isNotEmpty())
            EXPECT_TRUE (capture.contains (row.count)) << capture.text().substring (0, 2000);
        // The work of a refusal: nothing is built for the children it refuses.
        if (! row.loads && row.kept == 0 && VAllocationCount::VisCounting())
            EXPECT_LT (allocated, (size_t) 1024 * 1024);
        if (! row.loads)
            continue;

        // What loaded is written back whole, invalid presets included.
        juce::MemoryOutputStream written;
        ASSERT_TRUE (fresh->VgetPresetContainer()->VsaveXML (written, 0, nullptr, nullptr));
        // The length is passed explicitly, since the stream's data is not taken as a
        // null-terminated string.
        const std::string text (static_cast<const char*> (written.getData()), written.getDataSize());
        int presets = 0;
        // The space at the end of the pattern leaves out the PROJECT_PRESET_LIST element itself,
        // and searching from at + 1 moves past the match just counted.
        for (auto at = text.find ("\n<PROJECT_PRESET "); at != std::string::npos; at = text.find ("\n<PROJECT_PRESET ", at + 1))
            ++presets;
        EXPECT_EQ (presets, row.kept);
    }
}
