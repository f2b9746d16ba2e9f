/*
 * Holds the console's one open project and its editor panel, and carries them through creating,
 * opening, saving and closing. New and opened projects follow the same path: the earlier project
 * is closed, `project` is filled, the panel is built on it, the side panels are fed and the
 * project view shows. The panel's editor and the palette refer to the project, so closing detaches
 * them before the project is deleted. Steps that ask the user return false on a refusal, and
 * callers stop there. The modified flag and the panel's save button are separate states that the
 * methods here keep in step.
 */
#include "app/VConsoleProjects.h"
#include "app/Console.h"
#include "app/VProjectFromDevices.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "app/panels/VProjectEditorPanel.h"
#include "core/VDSPDesignInfo.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "texts/VVersion.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VProjectEditor.h"

namespace
{
constexpr const char* projectFilePattern = "*.pjxml";

// The factory returns the base type. An object of another type is deleted here, as no one else
// holds it, and the caller gets null.
std::unique_ptr<VProjectContainer> createProjectThroughFactory()
{
    auto* object = VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr);
    auto* created = dynamic_cast<VProjectContainer*> (object);
    if (created == nullptr)
        delete object;
    return std::unique_ptr<VProjectContainer> (created);
}

/** The part of the path after the last separator, up to its last full stop when
    one follows the separator. */
juce::String projectNameFromPath (const juce::String& path)
{
    // Both separators count, whichever comes last. "/work/v1.2/Main" has its last separator at 10
    // and its last full stop at 8, so the stop belongs to a folder and the name is "Main";
    // "/work/Main.v2.pjxml" gives "Main.v2". Without a separator the index is -1 and the name
    // starts at 0.
    const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');
    if (dot > separator)
        return path.substring (separator + 1, dot);
    return path.substring (separator + 1);
}

// The absolute test comes before the `juce::File` is built from the path, because JUCE expects a
// full path there and would resolve a relative one against the working directory.
bool isExistingProjectPath (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

/** The side panels let go of the project's preset container and leave online mode. */
void releaseSidePanelsFromProject()
{
    // Panels that do not exist are skipped rather than created just to be reset.
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
        palette->VsetPresetContainer (nullptr);
        palette->VsetOnlineMode (0);
    }
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->VsetOnlineMode (0);
}
} // namespace

VConsoleProjects::VConsoleProjects (Console& owner)
    : console (owner)
{
}

VConsoleProjects::~VConsoleProjects()
{
    // With nothing open the side panels are left alone.
    if (panel != nullptr || project != nullptr)
        VreleaseAll();
}

// The bare tear-down: it asks nothing, saves nothing and switches no view. `VcloseProject` is the
// way that respects unsaved changes and an online panel.
void VConsoleProjects::VreleaseAll()
{
    if (panel != nullptr)
    {
        panel->VremovePanelListener (&console);
        console.removeChildComponent (panel.get());
    }
    panel.reset();
    // Comes before the project is deleted, because the palette was given the preset container that
    // belongs to it.
    releaseSidePanelsFromProject();
    project.reset();
}

//==============================================================================
// The panel and the side panels

bool VConsoleProjects::visPanelOnline() const
{
    return panel != nullptr && panel->VisOnline();
}

void VConsoleProjects::vcreatePanel (const juce::String& title)
{
    // `project` must be set by now, since the editor is built on its raw pointer. Callers set the
    // save button after this method, which overrides whatever the set-up did to it.
    panel = std::make_unique<VProjectEditorPanel>();
    panel->VaddPanelListener (&console);
    panel->setVisible (true);
    console.addChildComponent (*panel);
    panel->VsetPanelTitle (title);
    // The panel owns the editor of the project.
    panel->VsetEditor (new VProjectEditor (project.get()));
    VlayOut (console.VgetEditorArea());
}

// The palette follows the project's preset list and both side panels open here.
void VConsoleProjects::vfeedSidePanels()
{
    const int mode = visPanelOnline() ? 1 : 0;
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
        // Without a project the palette keeps the container it has; taking it away is left to
        // `releaseSidePanelsFromProject`.
        if (project != nullptr)
            palette->VsetPresetContainer (project->VgetPresetContainer());
        palette->VsetCollapsed (false);
        palette->VsetOnlineMode (mode);
    }
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
    {
        properties->VsetCollapsed (false);
        properties->VsetOnlineMode (mode);
    }
}

// Changes the button only; the project's modified flag is the caller's business.
void VConsoleProjects::vsetPanelSaved (bool saved)
{
    if (panel == nullptr)
        return;
    if (saved)
        panel->VhideSaveButton();
    else
        panel->VshowSaveButton();
}

void VConsoleProjects::VlayOut (juce::Rectangle<int> area)
{
    if (panel != nullptr)
        panel->setBounds (area);
}

void VConsoleProjects::VpanelActivated (juce::Component* activePanel)
{
    if (panel == nullptr)
        return;
    // An active component that is not a title bar panel is ignored.
    if (auto* titlePanel = dynamic_cast<VBaseTitleBarPanel*> (activePanel))
        static_cast<VBaseTitleBarPanel*> (panel.get())->VpanelActivatedHandler (titlePanel);
}

void VConsoleProjects::VpresetChanged (int presetIndex)
{
    if (panel == nullptr || project == nullptr)
        return;
    const auto* presets = project->VgetPresetContainer();
    if (presets == nullptr)
        return;
    // The panel is refreshed only for the preset in use, which is remembered separately for online
    // and offline. If the panel is offline and the last offline preset is 3, a change to preset 3
    // is shown and one to preset 5 is not.
    const uint16_t current = panel->VgetOnlineState() != 0 ? presets->VgetLastOnlinePreset()
                                                           : presets->VgetLastOfflinePreset();
    if (current == (uint16_t) presetIndex)
        panel->VshowPresetMembership (presetIndex);
}

//==============================================================================
// Closing

bool VConsoleProjects::VcloseProject()
{
    // No project is an error here, with a warning and false, so callers that accept having none
    // test for it first.
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }

    if (project->VisModified())
    {
        // 1 saves, 2 drops the changes, and any other answer keeps the project open.
        const int answer = VshowYesNoCancelQuestionBox (VUtility::VgetMessageText (16));
        if (answer == 1)
        {
            // A project without a file brings up the file chooser here; cancelling that cancels
            // the close as well.
            if (! VsaveProject())
                return false;
        }
        else if (answer != 2)
        {
            return false;
        }
    }

    if (panel != nullptr)
    {
        // An online panel goes offline first; a project whose panel stays online
        // (the question cancelled, or leaving failed) stays open.
        if (panel->VisOnline())
        {
            panel->vgoOnline (false, true);
            // The panel's state is read again because the request to go offline may not have been
            // carried out.
            if (panel->VisOnline())
                return false;
        }
        // From here on nothing can refuse the close any more.
        panel->VremovePanelListener (&console);
        console.removeChildComponent (panel.get());
        panel.reset();
    }
    // The palette lets go of the preset container before the project deletes it.
    releaseSidePanelsFromProject();
    // So do the dialogs bound to the project.
    if (auto* passwordDialog = VConsoleProjectPasswordDialog::VgetExistingInstance())
        passwordDialog->VsetProject (nullptr);
    if (auto* documentDataDialog = VConsoleDocumentDataDialog::VgetExistingInstance())
        documentDataDialog->VsetDocument (nullptr, nullptr);
    // Deleted after the panel, the side panels and the two dialogs have let go of it.
    project.reset();
    console.VshowNetworkView();
    return true;
}

// The close button refuses while the panel is online, whereas `VcloseProject` itself would try to
// take it offline.
void VConsoleProjects::VpanelCloseRequested()
{
    if (project == nullptr)
        VUtility::VlogMessageString (1, "Console->VpanelCloseHandler: Project object does not exists!");
    else if (visPanelOnline())
        VshowWarningOkCancelBox (VUtility::VgetMessageText (167));
    else
        VcloseProject();
}

bool VConsoleProjects::VcloseForShutdown()
{
    if (visPanelOnline())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (167));
        return false;
    }
    // Having no project counts as ready to shut down; the test comes first because `VcloseProject`
    // would warn and return false.
    return project == nullptr || VcloseProject();
}

void VConsoleProjects::VcloseForSystemQuit()
{
    if (project == nullptr)
        return;
    // Passes false where `VcloseProject` passes true.
    if (panel != nullptr && panel->VisOnline())
        panel->vgoOnline (false, false);
    if (project->VisModified())
        VUtility::VlogMessageString (1, "Console->VcloseForSystemQuit: the system ended the application: the changes of project \""
                                      + project->VgetProjectName() + "\" were not saved");
    // With the flag cleared, `VcloseProject` skips its question about saving. This has to follow
    // the log line above, which depends on the flag.
    project->VsetModifiedWithChildren (false);
    VcloseProject();
}

//==============================================================================
// New projects

void VConsoleProjects::vshowNew()
{
    // The title is a fixed text because the project has no file to be named after. The save button
    // starts visible, and the first save goes through `VsaveProjectAs`.
    vcreatePanel ("New Project");
    vsetPanelSaved (false);
    vfeedSidePanels();
    console.VshowProjectView();
}

bool VConsoleProjects::VnewEmptyProject()
{
    // If the user refuses to close the earlier project, it stays open and no new one is made.
    if (project != nullptr && ! VcloseProject())
        return false;

    project = createProjectThroughFactory();
    if (project == nullptr)
    {
        VUtility::VlogMessage (1, "Console->VnewEmptyProject: Cannot create project object!");
        return false;
    }
    project->VgenerateProjectID();
    // Marked from the start, so closing the new project asks about saving even when nothing was
    // edited.
    project->VsetModified (true);
    project->VsetProjectType (1);
    vshowNew();
    return true;
}

bool VConsoleProjects::VnewProject (const juce::Array<uint64_t>& deviceIDs, juce::String& errorText)
{
    errorText.clear();
    if (project != nullptr && ! VcloseProject())
        return false;

    // Kept in a local until it is known to exist; `project` is only replaced by a real object.
    auto created = createProjectThroughFactory();
    if (created == nullptr)
    {
        VUtility::VlogMessage (1, "Console->vnewProject: Cannot create project object!");
        return true;
    }
    project = std::move (created);
    project->VgenerateProjectID();
    project->VsetProjectType (1);

    // Fills the project from the devices; the result carries the warnings, the number of DSP
    // devices and the last of them for the steps below.
    const auto made = VProjectFromDevices::Vbuild (*project, deviceIDs, VPhysicalDeviceManager::VgetInstance());

    // Set after the build, so the project counts as unsaved whatever the build did to the flag.
    project->VsetModified (true);
    vshowNew();

    for (const auto& warning : made.analogWarnings)
        VshowWarningOkCancelBox (warning);

    // The template choice applies to a single DSP device: with a count of 0 or 2 no dialog opens,
    // and with 1 the device's model must also have a design.
    if (made.dspCount == 1 && made.lastDSP != nullptr && VDSPDesignInfo::VhasDesignForModel (made.lastDSP->VgetPhysicalModel()))
    {
        auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
        // The dialog instance may have served another device before, so its templates are
        // refreshed for this one before it shows.
        dialog->VrefreshTemplates (made.lastDSP);
        VaddModalDialogResultListener (&console);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (854), true, false, Console::designTemplateDialogID);
    }
    return true;
}

void VConsoleProjects::VcreateFromDevices (const juce::Array<uint64_t>& deviceIDs)
{
    // Refuses instead of offering to close, so `VnewProject` below finds no earlier project.
    if (project != nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (111));
        return;
    }
    juce::String errorText;
    if (! VnewProject (deviceIDs, errorText) && errorText.isNotEmpty())
        VshowWarningOkCancelBox (errorText);
}

//==============================================================================
// Opening

bool VConsoleProjects::vchooseFile (bool forSaving, juce::File& chosen)
{
    auto& settings = VSystemSettings::get();
    // Message 5 is the title for saving, message 0 the one for opening.
    const auto title = VUtility::VgetMessageText (forSaving ? 5 : 0);
    if (! VPromptService::get().VchooseFile (title, settings.lastUsedFolder, projectFilePattern, forSaving, chosen))
        return false;
    // Remembered only after a confirmed choice; a cancelled chooser leaves the folder as it was.
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

bool VConsoleProjects::VopenProject()
{
    // The earlier project is closed before the chooser opens, so cancelling the chooser leaves no
    // project open.
    if (project != nullptr && ! VcloseProject())
        return false;

    juce::File chosen;
    if (! vchooseFile (false, chosen))
        return false;
    return VopenProjectFile (chosen.getFullPathName());
}

bool VConsoleProjects::VopenProjectFile (const juce::String& path)
{
    // When called from `VopenProject` the project is already closed and this test passes at once.
    if (project != nullptr && ! VcloseProject())
        return false;
    if (! isExistingProjectPath (path))
        return false;

    const juce::File file (path);
    juce::String appName, appVersion;
    int editionID = 0;
    // Only the header is read at first, so a file of the wrong kind or edition is turned away
    // before a project object is made.
    const int type = VUtility::VreadXMLFileHeader (file, appName, appVersion, editionID);
    if (type == 99)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (78) + appName);
        return false;
    }
    if (type != VProjectContainer::xmlFileType)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (2));
        return false;
    }

    auto& settings = VSystemSettings::get();
    // Editions 0 and 7 open everywhere, other files only in their own edition. If `editionIndex`
    // were 2, files marked 0, 2 and 7 would open and one marked 3 would bring message 240;
    // `superUser` skips the test.
    if (! settings.superUser && editionID != 0 && editionID != 7 && editionID != VVersion::editionIndex)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (240));
        return false;
    }

    bool convert = false;
    // A header without an application name, or with the one named here, needs the user's consent
    // to conversion. Declining returns before the file is copied or loaded.
    if (appName.isEmpty() || appName == "BorConsole")
    {
        if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (79)))
            return false;
        convert = true;
    }

    if (appVersion != settings.versionText || convert)
    {
        // The copy keeps the file as the older version wrote it; a version text that
        // would name another folder gets no copy.
        const auto versionText = appVersion.isEmpty() ? juce::String ("UnknownVersion") : appVersion;
        // Made before loading, while the file is still as it was found. A failed copy is logged
        // and does not stop the opening.
        if (! VUtility::VbackupFile (file, versionText))
            VUtility::VlogMessageString (1, "Console->VopenProjectFile: No version copy of " + path);
    }

    project = createProjectThroughFactory();
    if (project == nullptr)
        return false;

    juce::String error;
    // From here on each failure resets `project`, so a partly loaded project is never left behind
    // as the open one.
    if (! project->VloadProjectXML (file, error))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (2) + "\n\n" + error);
        project.reset();
        return false;
    }

    bool changedWhileLoading = false;
    error.clear();
    // Reports through `changedWhileLoading` whether it altered the design, which decides further
    // down if the project is marked modified.
    if (! project->VupdateLuaDeviceDrivers (changedWhileLoading, error))
    {
        VshowWarningOkCancelBox (error);
        project.reset();
        return false;
    }

    const auto storedKey = project->VgetProjectKey();
    // The key is known only after loading, so the question comes this late. An empty key asks
    // nothing; a cancelled box or a wrong entry ends the opening without a second try.
    if (storedKey.isNotEmpty())
    {
        juce::String typed;
        if (! VshowUserInputBox (VUtility::VgetCaptionText (223), VUtility::VgetMessageText (130), typed, true))
        {
            project.reset();
            return false;
        }
        // The stored key is compared as the decimal text of JUCE's 64-bit string hash, so the
        // typed text is hashed and converted the same way.
        if (juce::String (typed.hashCode64()) != storedKey)
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (47));
            project.reset();
            return false;
        }
    }

    // A project only opened is not the user's change, and never asks to be saved: the
    // name the file holds gives way to the file's own name in the window (and in the
    // file at the next save), said once in the log. A driver the post-load check moved
    // a device to does change the design, and marks it.
    const bool markModified = changedWhileLoading;
    if (changedWhileLoading)
        VUtility::VlogMessageString (1, "Console->VopenProjectFile: Lua device drivers of " + path
                                            + " were updated while loading; the project is marked modified");
    const auto fileName = file.getFileNameWithoutExtension();
    if (project->VgetName() != fileName)
    {
        VUtility::VlogMessageString (1, "Console->VopenProjectFile: the project name \"" + project->VgetName()
                                            + "\" is replaced by its file's name \"" + fileName + "\"");
        project->VsetName (fileName);
    }
    // Tells `VsaveProject` where to write; without it the next save would ask for a file.
    project->VsetProjectFile (file);

    // Built after the name was settled, so the title shows the file's name.
    vcreatePanel (project->VgetName());
    vfeedSidePanels();
    if (markModified)
        project->VsetModified (true);
    // Reads the project's real flag rather than `markModified`, so a project marked by any earlier
    // step also starts with its save button.
    vsetPanelSaved (! project->VisModified());

    console.VshowProjectView();
    // Entered only once the opening has succeeded; refused and failed files do not reach the
    // recent list.
    settings.VaddRecentFile (path);
    return true;
}

//==============================================================================
// Saving

void VConsoleProjects::vtellSaveFailed (const char* operation, const juce::File& target)
{
    // The message says that the save failed; the reason of the failing step (a full
    // disk, no permission, the file held) and the folder say why and where.
    const auto& failure = VUtility::VgetLastWriteFailure();
    // The failing step may have recorded its own folder; without one, the folder of the target
    // file is named.
    const auto folder = failure.folder != juce::File() ? failure.folder : target.getParentDirectory();
    const auto reason = failure.VgetReason();
    VUtility::VlogMessageString (1, "Console->" + juce::String (operation) + ": Cannot save project to " + target.getFullPathName()
                                        + ": " + (reason.isNotEmpty() ? reason : juce::String ("the project was not written"))
                                        + " (folder " + folder.getFullPathName() + ")");
    auto text = VUtility::VgetMessageText (6) + "\n\n";
    // Without a known reason the message shows the folder alone, while the log line above puts a
    // general text in its place.
    if (reason.isNotEmpty())
        text << reason << "\n";
    text << folder.getFullPathName();
    VshowWarningOkCancelBox (text);
}

bool VConsoleProjects::VsaveProject()
{
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }
    // An empty file means the project was never saved or opened from disk, so the user has to
    // choose one.
    if (project->VgetProjectFile() == juce::File())
        return VsaveProjectAs();

    if (! project->VsaveProjectXML (project->VgetProjectFile()))
    {
        vtellSaveFailed ("VsaveProject", project->VgetProjectFile());
        return false;
    }
    // Cleared only after a successful write; a failed save leaves the project modified and the
    // save button as it was.
    project->VsetModifiedWithChildren (false);
    vsetPanelSaved (true);
    return true;
}

bool VConsoleProjects::VsaveProjectAs()
{
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }
    juce::File chosen;
    if (! vchooseFile (true, chosen))
        return false;

    const auto path = chosen.getFullPathName();
    // The name and the new ID are set before writing so that they belong to what is saved.
    project->VsetName (projectNameFromPath (path));
    project->VgenerateProjectID();
    if (! project->VsaveProjectXML (chosen))
    {
        vtellSaveFailed ("VsaveProjectAs", chosen);
        return false;
    }
    // Taken over only after the write succeeded, so after a failure `VsaveProject` still writes to
    // the earlier file.
    project->VsetProjectFile (chosen);
    project->VsetModifiedWithChildren (false);
    if (panel != nullptr)
        panel->VsetPanelTitle (project->VgetName());
    vsetPanelSaved (true);
    VSystemSettings::get().VaddRecentFile (path);
    return true;
}

// True means the caller may go on: there is no project, nothing has changed, or the save
// succeeded. Cancelling the question or a failed save gives false.
bool VConsoleProjects::VsaveCheck()
{
    if (project == nullptr || ! project->VisModified())
        return true;
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (10)))
        return false;
    // A project that has its file is saved to it: no chooser asks where again.
    return VsaveProject();
}

// Unlike `VsaveCheck` this looks at the file and not at the modified flag, so unsaved edits to a
// project that has a file raise no question.
bool VConsoleProjects::VsaveCheckForBillOfMaterial()
{
    // The workbook holds the project as it is in the window: only a project that was
    // never saved is asked to be saved first.
    if (project == nullptr || project->VgetProjectFile() != juce::File())
        return true;
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (10)))
        return false;
    // There is no file yet at this point, so the chooser is opened directly.
    return VsaveProjectAs();
}
