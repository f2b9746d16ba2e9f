// The main component's commands and menus, the project file commands, the views
// and the shut-down request: the model is real, prompts and file choosers scripted.
#include "app/VConsoleTestRig.h"
#include "support/VTestFiles.h"
#include "support/VLogCapture.h"
#include "app/panels/VProjectEditorPanel.h"
#include "ui/widgets/VProjectTitleBar.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VDeviceID.h"

#include "core/VXmlEnvelope.h"
#include "core/VLog.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "project/VProjectContainer.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "support/VLogCapture.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

using namespace VConsoleTesting;

namespace
{
// Gives false both when the title bar has no save button and when the button is hidden. The title
// bar itself must exist.
bool saveButtonShown (VProjectEditorPanel& panel)
{
    auto* save = panel.VgetProjectTitleBar()->VgetOwnButton (VTitleBar::saveButtonID);
    return save != nullptr && save->isVisible();
}

// Fixture with a Console whose constructor has run but whose timed start-up steps have not, tied
// to a real command manager. Tests drive it through perform, the menus or its project methods, and
// queue the answer to each prompt before the call that asks for it.
class ConsoleCommands : public ConsoleRig
{
protected:
    void SetUp() override
    {
        // The rig is set up first, and the run is marked as not the first before the Console is
        // made, so that the constructor already finds both.
        ConsoleRig::SetUp();
        makeNotFirstRun();
        makeConsole();
        console->setSize (800, 600);
        commandManager.registerAllCommandsForTarget (console.get());
        // No window has the focus in tests: the menus ask the Console directly.
        commandManager.setFirstCommandTarget (console.get());
        // The Console gets a pointer to a member of this fixture, which TearDown takes back.
        console->VsetCommandManager (&commandManager);
    }

    // Undoes the wiring of SetUp before the rig is torn down, so that the manager keeps no target
    // that is about to go. The null check allows for a test that has already reset the Console.
    void TearDown() override
    {
        commandManager.setFirstCommandTarget (nullptr);
        if (console != nullptr)
            console->VsetCommandManager (nullptr);
        ConsoleRig::TearDown();
    }

    // Asks the Console for a fresh record on each call, so the flags show the state of the moment
    // and not the copy the command manager stored at registration. For an ID the Console does not
    // fill in, the flags stay 0, which `enabled` reads as enabled.
    juce::ApplicationCommandInfo info (int id)
    {
        juce::ApplicationCommandInfo result (id);
        console->getCommandInfo (id, result);
        return result;
    }
    bool enabled (int id) { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    bool ticked (int id)  { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }

    /** Every item of a menu and its sub-menus, depth first. */
    static std::vector<juce::PopupMenu::Item> items (const juce::PopupMenu& menu)
    {
        // Items are copied because callers pass temporary menus, whose items are gone after the
        // call. Separators and sub-menu headings come along with ID 0, so callers that check
        // commands filter on the ID.
        std::vector<juce::PopupMenu::Item> all;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            all.push_back (it.getItem());
        return all;
    }

    // Names a path in the test's data folder and creates nothing there.
    juce::File projectFile (const juce::String& name) const
    {
        return VAppDataFolder::VgetDataFolder().getChildFile (name);
    }

    /** New project saved as `file` through the scripted chooser, then closed. */
    void writeProjectFile (const juce::File& file)
    {
        // An ASSERT that fails in here leaves this helper alone; the calling test runs on.
        ASSERT_TRUE (console->VnewEmptyProject());
        prompts.service.VqueueFileAnswer (file);
        ASSERT_TRUE (console->VsaveProjectAs());
        // The save has cleared the modified mark, so this close asks nothing and no alert answer
        // is queued for it.
        ASSERT_TRUE (console->VcloseProject());
    }

    /** Sets one header attribute of a written file. */
    static void setHeader (const juce::File& file, const juce::String& attribute, const juce::String& value)
    {
        auto text = file.loadFileAsString();
        // The first match in the text is the one changed, so the name must not occur earlier in
        // the file as the end of a longer attribute name.
        const int start = text.indexOf (attribute + "=\"");
        ASSERT_GE (start, 0) << attribute;
        // Skips the name, the equals sign and the opening quote: XML_TYPE has 8 characters, so its
        // value starts 10 after the match.
        const int valueStart = start + attribute.length() + 2;
        const int end = text.indexOfChar (valueStart, '"');
        text = text.substring (0, valueStart) + value + text.substring (end);
        // Converted first, because the length must be counted in UTF-8 bytes; size() also leaves
        // the terminating zero out of the file.
        const auto utf8 = text.toStdString();
        ASSERT_TRUE (VUtility::VwriteDataToFile (file, utf8.data(), utf8.size()));
    }

    // With no prompt shown yet this gives an empty text, so a comparison fails cleanly and
    // `back()` is not called on an empty list.
    juce::String lastPromptText() const
    {
        return prompts.service.prompts.empty() ? juce::String() : prompts.service.prompts.back().text;
    }

    // Being a member of the derived fixture, it is destroyed before the rig's own members, among
    // them the Console. That is why TearDown has to part the two first.
    juce::ApplicationCommandManager commandManager;
};

// Expected texts are looked up by number, so the tests check which message is shown and do not
// depend on its wording.
juce::String message (int number) { return VUtility::VgetMessageText (number); }
} // namespace

//==============================================================================
TEST_F (ConsoleCommands, CommandTableListsFiftyCommandsInOrderAndPerformsOnlyThose)
{
    // The checks sit where the IDs jump: index 11 is 0x200B and index 12 already 0x2021. A command
    // added or dropped shifts those after it, which the last index, 49, would show.
    juce::Array<juce::CommandID> ids;
    console->getAllCommands (ids);
    ASSERT_EQ (ids.size(), 50);
    EXPECT_EQ (ids[0], 0x2000);
    EXPECT_EQ (ids[2], 0x2002);
    EXPECT_EQ (ids[11], 0x200B);
    EXPECT_EQ (ids[12], 0x2021);
    EXPECT_EQ (ids[16], 0x2040);
    EXPECT_EQ (ids[49], 0x2144);

    EXPECT_EQ (info (0x2022).shortName, "Save a Project as..");
    EXPECT_EQ (info (0x2022).description, "Save Project File As");
    EXPECT_EQ (info (0x2061).description, "Boreline USB firmware diagnostic");
    EXPECT_EQ (info (0x206A).description, "Tovil Amp recovery");
    EXPECT_EQ (info (0x2130).categoryName, "Abort");

    // 0x2024 is an ID the Console does not handle: it leaves the given record's name empty, and
    // perform returns false for it below.
    juce::ApplicationCommandInfo untouched (0x2024);
    console->getCommandInfo (0x2024, untouched);
    EXPECT_TRUE (untouched.shortName.isEmpty());

    EXPECT_FALSE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2024)));
    // Calling perform directly passes by the command manager's check of the disabled flag. So
    // 0x2056 counts as handled here, although the next test finds it disabled with and without a
    // project.
    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2056)));
}

TEST_F (ConsoleCommands, EnableAndTickStatesFollowTheProjectAndTheView)
{
    // Each row holds the enabled state without and then with a project. 0x2060, 0x206D and 0x206E
    // run opposite to 0x2021: they are open to the user while no project is loaded. 0x2056 is
    // disabled both times.
    struct Row { int id; bool withoutProject; bool withProject; };
    const Row rows[] = {
        { 0x2000, true, true },   { 0x2021, false, true }, { 0x2023, false, true },
        { 0x2050, false, true },  { 0x2055, false, true }, { 0x2056, false, false },
        { 0x2060, true, false },  { 0x206D, true, false }, { 0x206E, true, false },
        { 0x2071, false, true },  { 0x2120, true, true },  { 0x2144, true, true },
    };
    // The hex format makes a failing row print its ID in the notation of the table.
    for (auto& row : rows)
        EXPECT_EQ (enabled (row.id), row.withoutProject) << std::hex << row.id;
    // The tick follows the view: 0x206F has it at first, and 0x2071 takes it over once the new
    // project has switched the Console to the project view.
    EXPECT_TRUE (ticked (0x206F));
    EXPECT_TRUE (enabled (0x2110));

    ASSERT_TRUE (console->VnewEmptyProject());
    for (auto& row : rows)
        EXPECT_EQ (enabled (row.id), row.withProject) << std::hex << row.id;
    EXPECT_TRUE (ticked (0x2071));
    EXPECT_FALSE (ticked (0x206F));
    EXPECT_FALSE (enabled (0x2110)); // the Lua editor only from the network view
}

TEST_F (ConsoleCommands, MenusFollowTheProject)
{
    EXPECT_EQ (console->getMenuBarNames(),
               juce::StringArray ({ "File", "Settings", "View", "Project", "Device Management", "Lua Editor",
                                    "Troubleshooting", "About", "Help" }));

    // ID 0 marks separators and sub-menu headings, which stand for no command and so have no state
    // to check.
    for (auto& item : items (console->getMenuForIndex (3, {})))
        if (item.itemID != 0)
            EXPECT_FALSE (item.isEnabled) << item.text;
    EXPECT_GT (items (console->getMenuForIndex (4, {})).size(), 2u);
    EXPECT_EQ (items (console->getMenuForIndex (5, {})).front().itemID, 0x2110);

    ASSERT_TRUE (console->VnewEmptyProject());
    // With a project open, Device Management (4) and Lua Editor (5) each shrink to a single
    // disabled item with caption 683. Both use ID 0x2060, which the table of the previous test
    // also has disabled in this state.
    for (int menu : { 4, 5 })
    {
        const auto entries = items (console->getMenuForIndex (menu, {}));
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].itemID, 0x2060);
        EXPECT_EQ (entries[0].text, VUtility::VgetCaptionText (683));
        EXPECT_FALSE (entries[0].isEnabled);
    }
    for (auto& item : items (console->getMenuForIndex (3, {})))
        if (item.itemID != 0)
            EXPECT_TRUE (item.isEnabled) << item.text;
}

TEST_F (ConsoleCommands, RecentFilesSubMenuSkipsMissingFilesAndKeepsTheNumbering)
{
    // The content does not matter: the menu is expected to ask just whether the file exists.
    const auto kept = projectFile ("Kept.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (kept, "x"));
    auto& recent = VSystemSettings::get().recentFiles;
    // Three entries go in: a file that does not exist, one that does, and a folder. The second
    // alone may appear, and it keeps ID 0x2003, which is 0x2002 plus its index 1, so the ID still
    // tells its place in the list.
    recent.clear();
    recent.add (projectFile ("Gone.pjxml").getFullPathName());
    recent.add (kept.getFullPathName());
    recent.add (VAppDataFolder::VgetDataFolder().getFullPathName());

    std::vector<juce::PopupMenu::Item> recentItems;
    // Menu 0 is File. The range has room for ten recent files, 0x2002 to 0x200B; other File items
    // lie outside it.
    for (auto& item : items (console->getMenuForIndex (0, {})))
        if (item.itemID >= 0x2002 && item.itemID <= 0x200B)
            recentItems.push_back (item);
    ASSERT_EQ (recentItems.size(), 1u);
    EXPECT_EQ (recentItems[0].itemID, 0x2003);
    EXPECT_EQ (recentItems[0].text, kept.getFullPathName());
}

//==============================================================================
TEST_F (ConsoleCommands, NewSaveAsCloseAndOpenShowTheProjectUnderItsName)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    auto* panel = console->VgetProjectPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetPanelTitle(), "New Project");
    EXPECT_TRUE (saveButtonShown (*panel));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (console->VgetViewMode(), Console::projectViewMode);
    EXPECT_EQ (console->VgetProject()->VgetProjectType(), 1);
    // A new project starts out modified. The tests that close one unsaved rely on this, since it
    // is what brings up the question.
    EXPECT_TRUE (console->VgetProject()->VisModified());
    // Centred across the 800 by 600 window of SetUp at full height: (800 - 300) / 2 = 250.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (250, 0, 300, 600));

    const auto file = projectFile ("Hall A.pjxml");
    prompts.service.VqueueFileAnswer (file);
    const auto idBefore = console->VgetProject()->VgetProjectID();
    // Without the pause both identifiers could fall in the same millisecond, and the check that
    // they differ would fail by chance.
    juce::Thread::sleep (2); // the identifier is the time in milliseconds
    ASSERT_TRUE (console->VsaveProjectAs());
    // `panel` was fetched before the save, so Save As is expected to retitle the existing panel
    // and keep it in place.
    EXPECT_EQ (panel->VgetPanelTitle(), "Hall A");
    EXPECT_FALSE (saveButtonShown (*panel));
    EXPECT_NE (console->VgetProject()->VgetProjectID(), idBefore);
    EXPECT_FALSE (console->VgetProject()->VisModified());
    EXPECT_EQ (VSystemSettings::get().recentFiles[0], file.getFullPathName());
    EXPECT_EQ (VUtility::VreadXMLFileHeader (file), 4);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("PROJECT_TYPE=\"1\""));
    // The file has to carry the identifier this save gave the project, so it must be set before
    // the text is written.
    EXPECT_TRUE (text.contains ("PROJECT_ID=\"" + console->VgetProject()->VgetProjectID() + "\""));

    ASSERT_TRUE (console->VcloseProject());
    // From here on `panel` must not be used: the Console has no project panel any more, and the
    // reopened project is looked at through the getters.
    EXPECT_EQ (console->VgetProject(), nullptr);
    EXPECT_EQ (console->VgetProjectPanel(), nullptr);
    EXPECT_EQ (console->VgetViewMode(), Console::networkViewMode);

    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (console->VopenProject());
    ASSERT_NE (console->VgetProject(), nullptr);
    EXPECT_EQ (console->VgetProject()->VgetName(), "Hall A");
    EXPECT_FALSE (console->VgetProject()->VisModified());
    ASSERT_NE (console->VgetProjectPanel(), nullptr);
    EXPECT_EQ (console->VgetProjectPanel()->VgetPanelTitle(), "Hall A");
    EXPECT_FALSE (saveButtonShown (*console->VgetProjectPanel()));
    EXPECT_EQ (console->VgetViewMode(), Console::projectViewMode);
    EXPECT_TRUE (prompts.service.prompts.size() == 2u); // the two file choosers only
}

TEST_F (ConsoleCommands, SaveAsWithABareNameWritesAProjectFileThatOpenLists)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    // The answer has no extension. The save has to add .pjxml, and the recent list must hold the
    // path really written, not the one the chooser returned.
    prompts.service.VqueueFileAnswer (projectFile ("Hall B"));
    ASSERT_TRUE (console->VsaveProjectAs());
    const auto written = projectFile ("Hall B.pjxml");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_FALSE (projectFile ("Hall B").exists());
    EXPECT_EQ (VSystemSettings::get().recentFiles[0], written.getFullPathName());
    EXPECT_EQ (console->VgetProjectPanel()->VgetPanelTitle(), "Hall B");
    ASSERT_TRUE (console->VcloseProject());

    // File > Open Project lists the files of its pattern: the written one is among them.
    const auto pattern = prompts.service.fileRequests.back().patterns;
    EXPECT_TRUE (written.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern).contains (written));
    prompts.service.VqueueFileAnswer (written);
    ASSERT_TRUE (console->VopenProject());
    EXPECT_EQ (console->VgetProject()->VgetName(), "Hall B");
}

TEST_F (ConsoleCommands, AQuitRequestWhileTheQuitQuestionIsShownDoesNotAskAgain)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    const auto promptsBefore = prompts.service.prompts.size();
    // A second request (a quit signal read by the box's message loop) meets the question
    // already on screen: it is refused at once and asks nothing.
    bool innerAnswer = true;
    // This runs while the first VrequestShutdown is still waiting inside its alert, so the call is
    // a nested one. `innerAnswer` starts as true, so finding it false proves both that the nested
    // call ran and that it was refused.
    prompts.service.whileNextAlertIsShown = [&] { innerAnswer = console->VrequestShutdown(); };
    prompts.service.VqueueAlertAnswer (1); // No: quit without saving
    EXPECT_TRUE (console->VrequestShutdown());
    EXPECT_FALSE (innerAnswer);
    // One prompt more in total: the outer question, and none from the nested request.
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    EXPECT_EQ (lastPromptText(), message (16));

    // Once answered, a later request asks as before.
    EXPECT_TRUE (console->VrequestShutdown());
}

TEST_F (ConsoleCommands, ClosingAModifiedProjectAsksAndCancelKeepsIt)
{
    // Answers to this question (message 16) are button indexes: 0 is Yes, 1 is No and 2 is Cancel.
    ASSERT_TRUE (console->VnewEmptyProject());
    prompts.service.VqueueAlertAnswer (2); // Cancel
    EXPECT_FALSE (console->VcloseProject());
    EXPECT_EQ (lastPromptText(), message (16));
    EXPECT_NE (console->VgetProject(), nullptr);

    // The shut-down request asks the same and refuses on Cancel.
    prompts.service.VqueueAlertAnswer (2);
    EXPECT_FALSE (console->VrequestShutdown());
    EXPECT_NE (console->VgetProject(), nullptr);

    // "Yes" saves through Save As; cancelling its chooser keeps the project open.
    prompts.service.VqueueAlertAnswer (0);
    // An empty File plays the cancelled chooser. The save then reports failure, and the close has
    // to give up too, or the user's changes would be lost.
    prompts.service.VqueueFileAnswer (juce::File());
    EXPECT_FALSE (console->VcloseProject());
    EXPECT_NE (console->VgetProject(), nullptr);

    prompts.service.VqueueAlertAnswer (1); // No: closed unsaved
    EXPECT_TRUE (console->VcloseProject());
    EXPECT_EQ (console->VgetProject(), nullptr);

    // With no project open the close is refused with message 4, an alert that takes an answer of
    // its own.
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VcloseProject());
    EXPECT_EQ (lastPromptText(), message (4));
}

TEST_F (ConsoleCommands, OpeningChecksTheHeaderEditionAndVersion)
{
    const auto file = projectFile ("Checked.pjxml");
    writeProjectFile (file);
    // Kept in memory so that each case starts from the untouched file and a refusal can be due to
    // nothing but the one attribute changed.
    const auto original = file.loadFileAsString();

    struct Case { const char* attribute; const char* value; int expectedMessage; };
    const Case refusals[] = {
        { "XML_CONSOLE_APP", "OtherConsole", 78 },
        { "XML_TYPE", "5", 2 },
        { "XML_OEM_ID", "3", 240 },
    };
    for (auto& c : refusals)
    {
        ASSERT_TRUE (VTestFiles::VwriteText (file, original));
        setHeader (file, c.attribute, c.value);
        prompts.service.VqueueAlertAnswer (0);
        EXPECT_FALSE (console->VopenProjectFile (file.getFullPathName())) << c.attribute;
        // Compared by its beginning, because message 78 is followed by the application name found
        // in the file. The two checks after the loop compare the whole texts.
        EXPECT_TRUE (lastPromptText().startsWith (message (c.expectedMessage))) << c.attribute;
        EXPECT_EQ (console->VgetProject(), nullptr);
    }
    EXPECT_EQ (lastPromptText(), message (240));
    // Each of the three refusals shows one alert, so the third from the end belongs to the first
    // case. Counting from the end leaves out the file chooser of `writeProjectFile`, which is in
    // the same list.
    EXPECT_EQ (prompts.service.prompts[prompts.service.prompts.size() - 3].text, message (78) + "OtherConsole");

    // A file of this version leaves no copy; an older one an identical copy.
    for (auto edition : { "0", "7" })
    {
        // Editions 0 and 7 are accepted, where 3 was refused above.
        ASSERT_TRUE (VTestFiles::VwriteText (file, original));
        setHeader (file, "XML_OEM_ID", edition);
        ASSERT_TRUE (console->VopenProjectFile (file.getFullPathName()));
        prompts.service.VqueueAlertAnswer (1);
        ASSERT_TRUE (console->VcloseProject() || console->VgetProject() == nullptr);
    }
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Checked.pjxml_*").size(), 0);

    ASSERT_TRUE (VTestFiles::VwriteText (file, original));
    setHeader (file, "XML_APP_VERSION", "4.8.0.0");
    // Read after the header was changed, because the copy must equal the file as it was opened,
    // old version text included.
    const auto older = file.loadFileAsString();
    ASSERT_TRUE (console->VopenProjectFile (file.getFullPathName()));
    const auto copy = file.getSiblingFile ("Checked.pjxml_4.8.0.0");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), older);

    // A version text that would name another folder gets no copy; the file still opens.
    prompts.service.VqueueAlertAnswer (1);
    console->VcloseProject();
    ASSERT_TRUE (VTestFiles::VwriteText (file, original));
    setHeader (file, "XML_APP_VERSION", "../../escaped");
    EXPECT_TRUE (console->VopenProjectFile (file.getFullPathName()));
    EXPECT_FALSE (file.getParentDirectory().getParentDirectory().getChildFile ("escaped").exists());
}

TEST_F (ConsoleCommands, PasswordProtectedProjectOpensOnlyWithItsPassword)
{
    const auto file = projectFile ("Locked.pjxml");
    ASSERT_TRUE (console->VnewEmptyProject());
    // What the project gets is the decimal text of the password's 64-bit hash, not the password.
    // The last case below shows that typing the plain word matches it.
    console->VgetProject()->VsetProjectKey (juce::String (juce::String ("opensesame").hashCode64()));
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (console->VsaveProjectAs());
    ASSERT_TRUE (console->VcloseProject());

    // A wrong password takes two answers, the typed text and then the alert that turns it down.
    prompts.service.VqueueTextAnswer (true, "wrong");
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VopenProjectFile (file.getFullPathName()));
    EXPECT_EQ (lastPromptText(), message (47));
    EXPECT_EQ (console->VgetProject(), nullptr);

    // `false` plays a cancelled password box. No alert answer is queued, as the user who cancelled
    // needs no message.
    prompts.service.VqueueTextAnswer (false);
    EXPECT_FALSE (console->VopenProjectFile (file.getFullPathName()));
    EXPECT_EQ (console->VgetProject(), nullptr);

    prompts.service.VqueueTextAnswer (true, "opensesame");
    EXPECT_TRUE (console->VopenProjectFile (file.getFullPathName()));
    EXPECT_NE (console->VgetProject(), nullptr);
}

TEST_F (ConsoleCommands, RenamedFileRenamesTheProjectWithoutMarkingIt)
{
    const auto file = projectFile ("First.pjxml");
    writeProjectFile (file);
    const auto renamed = projectFile ("Second.pjxml");
    // The bytes are copied unchanged, so the new file still holds the project name First inside
    // while its own name says Second. With the original deleted, a later save can be looked for in
    // the renamed file alone.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_TRUE (VUtility::VwriteDataToFile (renamed, bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (file.deleteFile());

    ASSERT_TRUE (console->VopenProjectFile (renamed.getFullPathName()));
    EXPECT_EQ (console->VgetProject()->VgetName(), "Second");
    EXPECT_FALSE (console->VgetProject()->VisModified()) << "only opened: nothing for the user to save";

    // Save goes to the opened path without a chooser.
    EXPECT_TRUE (console->VsaveProject());
    EXPECT_FALSE (console->VgetProject()->VisModified());
    // Opening gave the project its new name in memory; this save is what brings the name into the
    // file.
    EXPECT_TRUE (renamed.loadFileAsString().contains ("Second"));
}

TEST_F (ConsoleCommands, MissingOrFolderPathsOpenNothingSilently)
{
    // An empty path, a file that does not exist and a folder are each turned down by the return
    // value alone, so a caller that wants to tell the user has to do so itself.
    EXPECT_FALSE (console->VopenProjectFile ({}));
    EXPECT_FALSE (console->VopenProjectFile (projectFile ("none.pjxml").getFullPathName()));
    EXPECT_FALSE (console->VopenProjectFile (VAppDataFolder::VgetDataFolder().getFullPathName()));
    EXPECT_TRUE (prompts.service.prompts.empty());
}

//==============================================================================
TEST_F (ConsoleCommands, HelpOpensAnExistingFileAndWarnsAboutAMissingOne)
{
    // No help file has been made yet, so the command has to answer with message 353 and open no
    // address.
    prompts.service.VqueueAlertAnswer (0);
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2140));
    EXPECT_EQ (lastPromptText(), message (353));
    EXPECT_TRUE (openedUrls.isEmpty());

    // The help file's name depends on the language, so the test asks for it the way the program's
    // settings have it, then creates that very file.
    const auto name = VUtility::VgetHelpFileName (VSystemSettings::get().language, true);
    ASSERT_TRUE (name.isNotEmpty());
    const auto help = VSystemSettings::get().VgetHelpFolder().getChildFile (name);
    ASSERT_TRUE (help.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (help, "help"));
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2142));
    ASSERT_EQ (openedUrls.size(), 1);
    // The expected address escapes spaces and nothing else, so this comparison relies on a help
    // path with no other character that an address would escape.
    EXPECT_EQ (openedUrls[0], "file://" + help.getFullPathName().replace (" ", "%20"));
}

TEST_F (ConsoleCommands, ExitQuitsThroughStep3OnlyWhenNoStepIsPending)
{
    // The constructor left step 1 pending.
    VSystemSettings::get().displayStartup = false;
    // Asked to exit while step 1 is pending, the Console keeps that step and schedules no quit
    // over it.
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2025));
    EXPECT_EQ (console->VgetPendingStep(), Console::step1);

    // Two ticks carry the start-up through step 2, after which the exit is accepted.
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());
    // Forgets the delays of the start-up, so the list compared below holds just the exit's own: 50
    // ms. The quit is left to a later tick and does not happen inside the command.
    timerDelays.clear();
    console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2025));
    EXPECT_EQ (console->VgetPendingStep(), Console::quitStep);
    EXPECT_EQ (timerDelays, std::vector<int> { 50 });
}

//==============================================================================
TEST_F (ConsoleCommands, AfterStartUpTheNetworkViewFillsTheWindowAndButtonsSwitchViews)
{
    VSystemSettings::get().displayStartup = false;
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());
    // Resized after the start-up, so the bounds below show that the Console lays out its views
    // again when the window changes from the 800 by 600 of SetUp.
    console->setSize (700, 500);

    auto* network = console->VgetNetworkViewPanel();
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->isVisible());
    EXPECT_EQ (network->getBounds(), juce::Rectangle<int> (0, 0, 700, 500));

    auto* networkButton = console->VgetViewButton (Console::networkViewMode);
    auto* danteButton = console->VgetViewButton (Console::danteViewMode);
    auto* projectButton = console->VgetViewButton (Console::projectViewMode);
    // The buttons are 80 wide and set from the right edge with 1 pixel to spare: 700 - 1 - 80 =
    // 619, then 539, then 459. The status label is 200 wide and ends 20 pixels before the last of
    // them: 459 - 20 - 200 = 239.
    EXPECT_EQ (danteButton->getBounds(), juce::Rectangle<int> (619, 1, 80, 22));
    EXPECT_EQ (networkButton->getBounds(), juce::Rectangle<int> (539, 1, 80, 22));
    EXPECT_EQ (projectButton->getBounds(), juce::Rectangle<int> (459, 1, 80, 22));
    EXPECT_EQ (console->VgetStatusLabel()->getBounds(), juce::Rectangle<int> (239, 1, 200, 22));
    // The project button has its place, checked above, even while it is hidden; opening a project
    // just has to show it.
    EXPECT_FALSE (projectButton->isVisible());
    EXPECT_FALSE (console->VgetStatusLabel()->isVisible());

    ASSERT_TRUE (console->VnewEmptyProject());
    EXPECT_TRUE (projectButton->isVisible());
    EXPECT_FALSE (network->isVisible());
    // The darker grey marks the button of the current view, the lighter one a view that can be
    // switched to.
    EXPECT_EQ (projectButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (networkButton->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));

    // triggerClick posts the click as a message, so nothing has changed until the message loop has
    // run.
    networkButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (console->VgetViewMode(), Console::networkViewMode);
    EXPECT_TRUE (network->isVisible());
    EXPECT_FALSE (console->VgetProjectPanel()->isVisible());

    prompts.service.VqueueAlertAnswer (1);
    ASSERT_TRUE (console->VcloseProject());
    EXPECT_FALSE (projectButton->isVisible());
}

//==============================================================================
namespace
{
/** A UDP port held without SO_REUSEADDR, so no other socket can bind it. */
struct HeldUdpPort
{
    // Leaves `port` at 0 when the socket cannot be made or bound, which the test checks before it
    // goes on.
    HeldUdpPort()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // Bound on all interfaces, so that a service which binds the same port on a single
        // address, such as loopback, collides with it too.
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        // Port 0 lets the system pick a free one, so test processes running side by side do not
        // compete for a fixed number. getsockname then tells which it was.
        address.sin_port = 0;
        if (fd >= 0 && ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0)
        {
            socklen_t length = sizeof (address);
            ::getsockname (fd, (sockaddr*) &address, &length);
            port = ntohs (address.sin_port);
        }
    }
    // Closing gives the port back, so the object has to live until the Console has tried to bind.
    ~HeldUdpPort() { if (fd >= 0) ::close (fd); }
    // Negative while there is no socket. The struct owns the descriptor and must not be copied, as
    // each copy would close it.
    int fd = -1;
    int port = 0;
};
} // namespace

TEST_F (ConsoleRig, Step2StartsTheFirstLineServiceWithItsManagersAndWarnsAboutAHeldPort)
{
    HeldUdpPort held;
    ASSERT_GT (held.port, 0);
    // This service is told to use the port already held, and the Console gets it through
    // `blockedLine` in place of the rig's own. Both live on the test's stack, so the Console has
    // to be reset before the test ends.
    VMarwenService blocked { loopbackMarwenOptions (held.port, sink.port()) };
    VMarwenFamily blockedLine { &blocked };
    // The bind failure is looked up in the log file further down, so logging to the file must be
    // on before step 2 tries the port.
    VSystemSettings::get().VsetLogToFile (true);
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    console = std::make_unique<Console> (options().withFamily (&blockedLine));
    prompts.service.VqueueAlertAnswer (0);
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());

    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    // The port stands between messages 116 and 117, so the user can see which one is taken.
    EXPECT_EQ (prompts.service.prompts[0].text,
               VUtility::VgetMessageText (116) + "    " + juce::String (held.port) + "\n" + VUtility::VgetMessageText (117));
    EXPECT_TRUE (VUtility::VgetLogFile().loadFileAsString().contains (
        "VUDPServer->VUDPServer: Cannot create datagram and bind to port " + juce::String (held.port) + ". Abort!"));
    // The managers are in place: the physical devices follow the proxy managers.
    EXPECT_NE (VMarwenDeviceProxyManager::VfindInstance(), nullptr);
    EXPECT_NE (VPhysicalDeviceManager::VfindInstance(), nullptr);

    // Destroying the Console has to take both managers with it, though they are reached through
    // static functions and not through the Console.
    console.reset();
    EXPECT_EQ (VMarwenDeviceProxyManager::VfindInstance(), nullptr);
    EXPECT_EQ (VPhysicalDeviceManager::VfindInstance(), nullptr);
}

TEST_F (ConsoleRig, Step2BindsTheFirstLineServiceAndTheDestructorReleasesIt)
{
    startedConsole();
    ASSERT_TRUE (console->VhasRunStep2());
    EXPECT_TRUE (prompts.service.prompts.empty());
    // The number itself is not fixed, so the test checks for any port above 0; after the Console
    // is gone, 0 shows that the service is unbound again.
    EXPECT_GT (marwenService.VgetUDPServerPort(), 0);
    console.reset();
    EXPECT_EQ (marwenService.VgetUDPServerPort(), 0);
}

TEST_F (ConsoleRig, OfflineStartBindsNothingButBuildsTheNetworkView)
{
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    // With no network adapter listed, the start asks whether to work offline. The list has to be
    // empty before the start-up steps run.
    adapters.clear();
    makeConsole();
    prompts.service.VqueueAlertAnswer (0); // yes, offline
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());
    // Port 0 shows that neither service was bound.
    EXPECT_EQ (marwenService.VgetUDPServerPort(), 0);
    EXPECT_EQ (borelineService.VgetServerPort (0), 0);
    EXPECT_NE (console->VgetNetworkViewPanel(), nullptr);
    // The display listens to the physical device manager, which stays empty offline
    // and goes with the Console.
    ASSERT_NE (VPhysicalDeviceManager::VfindInstance(), nullptr);
    EXPECT_EQ (VPhysicalDeviceManager::VfindInstance()->VgetDeviceCount(), 0);
    EXPECT_EQ (console->VgetNetworkViewDisplay()->VgetTileCount(), 0);
    console.reset();
    EXPECT_EQ (VPhysicalDeviceManager::VfindInstance(), nullptr);
}

// The Console gives the network view its control panels: a platform device's
// control-panel request opens one.
TEST_F (ConsoleRig, NetworkViewControlPanelRequestOpensAControlPanel)
{
    // The opener is static and may be left from an earlier test. Clearing it first makes sure that
    // the panel opened below comes from what this Console installed.
    VNetworkViewPanel::VsetControlPanelOpener (nullptr);
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    adapters.clear();
    makeConsole();
    prompts.service.VqueueAlertAnswer (0); // yes, offline
    tick();
    tick();
    auto* network = console->VgetNetworkViewPanel();
    ASSERT_NE (network, nullptr);

    auto* identity = new VDeviceID();
    identity->VsetID (0x4A);
    identity->VsetDeviceName ("Platform");
    // The identity is handed to the proxy and not deleted here. The proxy is given back through
    // VreleaseProxy at the end, not with delete.
    auto* proxy = new VGrenmoorDSPDeviceProxy (identity);
    proxy->VobjectInitialize();
    auto element = juce::parseXML ("<DEFINITION ID=\"701500\" NAME=\"P\" FIXED_ARCHI=\"TRUE\"/>");
    auto definition = std::make_shared<VMarwenDeviceDefinition>();
    definition->VloadXML (element.get());
    // The definition is placed straight into the proxy's cache, so the test needs no loaded
    // definition library to look up 701500.
    proxy->VsetDeviceDefinitionCache (definition);
    {
        // The inner block sets the order of destruction: the Console with its open control panel
        // goes first, then the device the panel was opened for, and the proxy under the device
        // last.
        VGrenmoorDSPPhysicalDevice device (proxy);
        console->VgetNetworkViewDisplay()->VopenControlPanelRequest (&device, 20, 35);
        EXPECT_EQ (network->VgetControlPanelCount(), 1);
        console.reset();
    }
    VBaseProxy::VreleaseProxy (proxy);
    // The manager is process-wide, so it is removed here and the next test does not start with it.
    VDSPProxyManager::VdeleteInstance();
}

TEST_F (ConsoleCommands, ExportCommandsOfAModifiedProjectAskToSaveFirst)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    // In this question (message 10) answer 1 is Cancel, while in the closing question (message 16)
    // it is No.
    prompts.service.VqueueAlertAnswer (1); // Cancel
    // perform returns true even though the user cancelled: it tells that the command is the
    // Console's, not that the export went ahead.
    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2055)));
    EXPECT_EQ (lastPromptText(), message (10));
    EXPECT_TRUE (console->VgetProject()->VisModified());
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "Cancel opens nothing";

    // Yes, but the Save As is cancelled: nothing opens either.
    prompts.service.VqueueAlertAnswer (0);
    // Two prompts follow each other here, first the question and then the chooser, each with its
    // own queue of answers.
    prompts.service.VqueueFileAnswer (juce::File());
    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2054)));
    EXPECT_TRUE (console->VgetProject()->VisModified());
    EXPECT_TRUE (dialogs.launcher.launches.empty());

    const auto file = projectFile ("Exported.pjxml");
    prompts.service.VqueueAlertAnswer (0); // Yes: Save As
    prompts.service.VqueueFileAnswer (file);
    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2054)));
    EXPECT_TRUE (file.existsAsFile());
    // The save must have succeeded before the dialog is launched; in the two cancelled cases above
    // the project stayed modified and no dialog came.
    EXPECT_FALSE (console->VgetProject()->VisModified());
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 10);
}

// A project saved once and changed since: the bill of material shows it as it is in
// the window, with no question; the drawing export asks, and "Yes" saves it to its own
// file, with no chooser (an unexpected file prompt fails the scripted service).
TEST_F (ConsoleCommands, ASavedModifiedProjectGoesToTheBillOfMaterialAndSavesToItsOwnFileForTheDrawings)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    const auto file = projectFile ("walk12.pjxml");
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (console->VsaveProjectAs());
    // Deleted on purpose: when the file is there again later, a command must have written it. That
    // shows the bill of material saves nothing and the drawing export does.
    ASSERT_TRUE (file.deleteFile());
    // Set by hand, as the Save As has just cleared the mark.
    console->VgetProject()->VsetModified (true);
    // The chooser of the Save As is already in the list, so new prompts are counted from here.
    const auto promptsBefore = prompts.service.prompts.size();

    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2055)));
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore) << "no message 10 for a project that has its file";
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches[0].dialogID, 9);
    EXPECT_TRUE (console->VgetProject()->VisModified()) << "the bill of material saves nothing";
    EXPECT_FALSE (file.exists());
    // Closing ends the dialog but leaves its launch in the list, so the second command's launch is
    // found at index 1.
    dialogs.launcher.VcloseDialog (1);

    prompts.service.VqueueAlertAnswer (0); // Yes
    EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2054)));
    ASSERT_EQ (prompts.service.prompts.size(), promptsBefore + 1) << "the question alone, no chooser";
    EXPECT_EQ (lastPromptText(), message (10));
    EXPECT_TRUE (file.existsAsFile()) << "saved to the project's own file";
    EXPECT_FALSE (console->VgetProject()->VisModified());
    ASSERT_EQ (dialogs.launcher.launches.size(), 2u);
    EXPECT_EQ (dialogs.launcher.launches[1].dialogID, 10);
}

// A save that fails says why and where, after message 6: here into a folder that is a
// plain file (root writes anywhere, so no permission bit could stop it), and onto a
// file that a folder holds. The log line has both too, and the old file stays.
TEST_F (ConsoleCommands, AFailedSaveSaysTheReasonAndTheFolder)
{
    VLogCapture log (1);
    ASSERT_TRUE (console->VnewEmptyProject());
    // `site` is a plain file, so a path below it cannot be opened and the system gives ENOTDIR.
    const auto outside = VTestEnvironment::VgetConfigRoot().getChildFile ("site");
    ASSERT_TRUE (VTestFiles::VwriteText (outside, "a plain file"));
    const auto intoAFile = outside.getChildFile ("Hall.pjxml");

    prompts.service.VqueueFileAnswer (intoAFile);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VsaveProjectAs());
    // Message 6, a blank line, the system's reason and then the folder. The reason comes from
    // strerror, so the comparison holds in whatever wording the platform uses.
    EXPECT_EQ (lastPromptText(), message (6) + "\n\n" + juce::String (std::strerror (ENOTDIR)) + "\n" + outside.getFullPathName());
    EXPECT_TRUE (log.text().contains ("Cannot save project to " + intoAFile.getFullPathName() + ": " + juce::String (std::strerror (ENOTDIR))
                                      + " (folder " + outside.getFullPathName() + ")")) << log.text();
    // The file that stood in the way must not have been replaced by a folder or emptied.
    EXPECT_EQ (outside.loadFileAsString(), "a plain file");

    // Saved once, then the file's name taken by a folder: Save Project says so.
    const auto file = projectFile ("Hall.pjxml");
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (console->VsaveProjectAs());
    ASSERT_TRUE (file.deleteFile());
    // Creating the inner folder also creates the outer one under the project file's name. As it is
    // not empty, it cannot simply be removed to make way for the save.
    ASSERT_TRUE (file.getChildFile ("inside").createDirectory());
    console->VgetProject()->VsetModified (true);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (console->VsaveProject());
    // The folder named is the one that was to hold the file, not the path that has itself become a
    // folder.
    EXPECT_EQ (lastPromptText(), message (6) + "\n\n" + juce::String (std::strerror (EISDIR)) + "\n" + file.getParentDirectory().getFullPathName());
    // After a failed save the mark has to stay, or closing would drop the changes without asking.
    EXPECT_TRUE (console->VgetProject()->VisModified());
}

TEST_F (ConsoleCommands, ExportCommandsOfASavedProjectOpenTheirDialogsAtOnce)
{
    ASSERT_TRUE (console->VnewEmptyProject());
    prompts.service.VqueueFileAnswer (projectFile ("Saved.pjxml"));
    ASSERT_TRUE (console->VsaveProjectAs());
    const auto promptsBefore = prompts.service.prompts.size();

    struct Case { int command; const char* title; int dialogID; };
    const Case cases[] = {
        { 0x2055, "Project Bill Of Material", 9 },
        { 0x2054, "Export Project Design Drawings", 10 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (c.command))) << c.title;
        // An ASSERT, because the next line takes the last element and must not do so on an empty
        // list.
        ASSERT_FALSE (dialogs.launcher.launches.empty()) << c.title;
        const auto& launch = dialogs.launcher.launches.back();
        EXPECT_EQ (launch.title, c.title);
        EXPECT_EQ (launch.dialogID, c.dialogID);
        EXPECT_TRUE (launch.resizable) << c.title;
        EXPECT_FALSE (launch.escapeKeyCloses) << c.title;
        dialogs.launcher.VcloseDialog (1);
    }
    // Closed launches stay in the list, so two commands make two entries.
    EXPECT_EQ (dialogs.launcher.launches.size(), 2u);
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore) << "no question for a saved project";
}

// A start whose data folder cannot be written (its name held by a plain file: root
// writes anywhere else) tells the user once, naming the folder and the reason; the
// settings' save that fails after it tells nothing more.
TEST_F (ConsoleRig, AStartWithADataFolderThatCannotBeWrittenTellsItOnce)
{
    const auto dataFolder = VAppDataFolder::VgetDataFolder();
    // Just the parent is created. The data folder's own name is then taken by a plain file, so
    // nothing can be written below it.
    ASSERT_TRUE (dataFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (dataFolder, "not a folder"));
    prompts.service.VqueueAlertAnswer (0);
    makeConsole();
    // The alert arrives through the message loop and not during construction, so the test waits
    // for it, for at most 5 seconds.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! prompts.service.prompts.empty(); }, 5000));
    const auto expected = VUtility::VgetMessageText (502) + "\n\n" + dataFolder.getFullPathName() + "\n" + juce::String (std::strerror (ENOTDIR));
    EXPECT_EQ (prompts.service.prompts[0].text, expected);

    // This save fails for the same reason as the start did, but reports it by its return value
    // alone.
    EXPECT_FALSE (VSystemSettings::get().VsaveSettings());
    // A box it posted would come before this call.
    bool passed = false;
    juce::MessageManager::callAsync ([&passed] { passed = true; });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return passed; }, 5000));
    EXPECT_EQ (prompts.service.prompts.size(), 1u) << "told once per run";
    console.reset();
    // Checked after the Console is gone, so that whatever its destructor tries to write is covered
    // as well.
    EXPECT_EQ (dataFolder.loadFileAsString(), "not a folder");
}

// A project only opened asks nothing when it is closed, and its file stays as it was:
// the corpus project whose name (with markup) is not its file's name was taken for
// changed, and "Yes" rewrote it. What the load put right is said once in the log.
TEST_F (ConsoleCommands, AProjectOnlyOpenedIsNotModified)
{
    const auto plain = projectFile ("Plain.pjxml");
    writeProjectFile (plain);
    const auto corpus = juce::File (PELORA_SOURCE_DIR)
                            .getChildFile ("tests/fuzz/corpus/project_file/04_device_with_markup_in_comment_cdata_and_values.pjxml");
    // The corpus file is copied into the data folder and the copy is opened, so a save gone wrong
    // cannot change the source tree.
    const auto markup = projectFile (corpus.getFileName());
    juce::MemoryBlock corpusBytes;
    ASSERT_TRUE (corpus.loadFileAsData (corpusBytes));
    ASSERT_TRUE (VTestFiles::Vwrite (markup, corpusBytes.getData(), corpusBytes.getSize()));
    struct Row
    {
        const char* what;
        juce::File file;
        // An empty `repairLine` means that opening must log no line of this kind.
        juce::String name, repairLine;
    };
    const Row rows[] = {
        { "a plain project", plain, "Plain", {} },
        { "a project whose name is not its file's", markup, markup.getFileNameWithoutExtension(),
          "Console->VopenProjectFile: the project name \"Hall & \"Foyer\" <A>\" is replaced by its file's name" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::MemoryBlock before;
        ASSERT_TRUE (row.file.loadFileAsData (before));
        // A new capture for each row, so lines logged for one file are not counted for the next.
        VLogCapture log;
        // Also drops the chooser that `writeProjectFile` left in the list, which the check for no
        // prompts would otherwise find.
        prompts.service.prompts.clear();
        ASSERT_TRUE (console->VopenProjectFile (row.file.getFullPathName()));
        EXPECT_EQ (console->VgetProject()->VgetName(), row.name);
        EXPECT_FALSE (console->VgetProject()->VisModified());
        // Counted by the common prefix, so a second repair line, or one for the plain project,
        // fails the test too.
        EXPECT_EQ (log.count ("Console->VopenProjectFile:"), row.repairLine.isEmpty() ? 0 : 1) << log.text();
        if (row.repairLine.isNotEmpty())
            EXPECT_TRUE (log.contains (row.repairLine)) << log.text();

        // Closed with no question (the scripted prompts fail on any), the file untouched.
        EXPECT_TRUE (console->VcloseProject());
        EXPECT_TRUE (prompts.service.prompts.empty()) << lastPromptText();
        juce::MemoryBlock after;
        ASSERT_TRUE (row.file.loadFileAsData (after));
        // Compared as bytes, so even a rewrite with the same meaning but other spacing or encoding
        // would be noticed.
        EXPECT_TRUE (after == before);
    }
}
