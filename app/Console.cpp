/*
 * Runs the main window's content as one message-thread object: it brings the application up in
 * timed steps, turns menu commands and button clicks into calls on the parts it owns, and takes
 * everything down in a fixed order. Control during start-up goes from the constructor through
 * pendingStep and the timer to vrunStep1 and vrunStep2, with dialog results in
 * VmodalDialogResultCallback scheduling the next step where the user has to answer first. Commands
 * arrive in perform, and their enabled and ticked state comes from the open project and viewMode.
 * Reports from other threads are posted to the message thread with selfReference, which turns null
 * once the Console is deleted.
 */
#include "app/Console.h"
#include "app/VConsoleDante.h"
#include "app/VConsoleCommandTable.h"
#include "app/VConsoleDialogs.h"
#include "app/VConsoleLuaDriverDownloads.h"
#include "app/VConsoleLuaDriverEditor.h"
#include "app/VConsoleProjects.h"
#include "app/VConsoleRecovery.h"
#include "app/VConsoleRecoveryCommands.h"
#include "app/VConsoleServices.h"
#include "app/VConsoleSideLayout.h"
#include "app/VConsoleStartUp.h"
#include "app/VConsoleTroubleshooting.h"
#include "app/VConsoleViewButtons.h"
#include "app/VConsoleWorkspaceViews.h"

#include "app/panels/VLuaDriverEditorPanel.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VProjectEditorPanel.h"
#include "control/logic/VCTLLuaRuntime.h"
#include "core/VLog.h"
#include "core/VNetworkCaptureState.h"
#include "core/VAllocator.h"
#include "core/VDataFolderCheck.h"
#include "core/VOpenFileLimit.h"
#include "core/VPromptSilence.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "model/definitions/VDefinitionLibraryBuild.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "texts/VTextTables.h"
#include "texts/VVersion.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VEditorClipboard.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"
#include "updates/VVersionChecker.h"

#include <cstring>

namespace
{
constexpr const char* productFolder = "Marwen (Razoz)";
constexpr const char* applicationTitle = "Pelora Divizuve (Razoz)";

// Delays of the one-shot timer steps. Without a start-up dialog step 1 starts 50 ms after the
// constructor and step 2 another 100 ms after step 1 has finished; with the dialog, step 2 follows
// 10 ms after its result. The gaps let the message loop deliver what is waiting before the next
// blocking step.
constexpr int step1DelayMs = 50;
constexpr int step2AfterStep1DelayMs = 100;
constexpr int step2AfterDialogDelayMs = 10;
constexpr int quitDelayMs = 50;
/** "The application data folder below cannot be written: …", told once per run. */
constexpr int dataFolderNotWritableMessage = 502;
} // namespace

//==============================================================================
Console::Console (Options opts)
    : options (std::move (opts)),
      views (std::make_unique<VConsoleWorkspaceViews> (*this)),
      sideLayout (std::make_unique<VConsoleSideLayout> (*this, *this)),
      selfReference (this),
      luaDriverDownloads (std::make_unique<VConsoleLuaDriverDownloads> (*this, options.luaDriverServerUrl, options.luaDriverLoaderClock)),
      projects (std::make_unique<VConsoleProjects> (*this)),
      luaDriverEditor (std::make_unique<VConsoleLuaDriverEditor> (*this, options.luaDriverServerUrl, options.luaDriverLoaderClock)),
      services (std::make_unique<VConsoleServices> (VConsoleServices::Sources { options.families, options.thirdPartyService,
                                                                                options.genericService })),
      dante (std::make_unique<VConsoleDante> (*this)),
      recoveryCommands (std::make_unique<VConsoleRecoveryCommands> (*this))
{
    // A connection to each device found: more descriptors than the usual soft limit.
    VUtility::VraiseOpenFileLimit();
    // Devices that come and go leave no freed megabytes behind in the allocator.
    VUtility::VmapLargeBlocksAlone();
    VUtility::VsetEdition (VVersion::editionIndex);
    auto& settings = VSystemSettings::get();
    // The library resources begin to parse at once: a parse reads no setting and logs
    // nothing. The libraries are built from them once the log has its settings.
    auto definitionLoad = std::make_unique<VDefinitionLibraryBuild>();

    VLookAndFeels::VinstallLookAndFeelHook();
    // The document editors open the project information dialog through its face; the
    // dialog is made when first asked for.
    VDocumentDataDialogFace::VinstallMaker ([]() -> VDocumentDataDialogFace* { return VConsoleDocumentDataDialog::VgetInstance(); });
    // The result is needed again at the end of the constructor, where it decides between the
    // region question and going straight to step 1.
    firstRun = settings.VprepareApplicationFolders (productFolder, applicationTitle);

    // A data folder that cannot be written loses what the run learns: the user is
    // told once, now or at the first write that fails, with the folder and the reason.
    VDataFolderCheck::VsetReporter ([self = selfReference] (const juce::File& folder, int error)
    {
        // The check further down already runs inside this constructor, so a box opened directly
        // would run its loop on a half-built Console. Posting it defers the box until the message
        // loop gets control. Folder and error are captured by value because the caller's reference
        // may be gone by then.
        juce::MessageManager::callAsync ([self, folder, error]
        {
            // Tested on the message thread, at delivery: a report posted shortly before the
            // Console was deleted shows nothing.
            if (self != nullptr)
                VshowWarningOkCancelBox (VUtility::VgetMessageText (dataFolderNotWritableMessage) + "\n\n"
                                         + folder.getFullPathName() + "\n" + juce::String (std::strerror (error)));
        });
    });
    // The reporter has to be installed before this call, or a failure found here would have nobody
    // to report to.
    VDataFolderCheck::VcheckDataFolder();

    VUtility::VlogMessage (3, "Marwen->Marwen: Starting Marwen Razoz System");

    // JUCE tells every component on the desktop that its look-and-feel changed, so
    // windows already open (and the first-run dialogs) draw with it from here on.
    if (auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel())
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    // Made after the default look-and-feel is set, and before setSize, whose layout pass already
    // includes the start-up part when it exists.
    startUp = std::make_unique<VConsoleStartUp> (*this, *this);
    // The libraries build, and the About box's logo decodes, on worker threads while
    // the start-up runs up to step 2, which takes them.
    startUp->VprepareDefinitionLibraries (std::move (definitionLoad));
    startUp->VprepareAboutLogo();

    // The change from an empty size calls resized() at once, still inside the constructor. The
    // views, side layout, project and Lua driver parts it lays out therefore have to exist by now,
    // which the initialiser list ensures; viewButtons and shutdownLabel are still null and are
    // skipped there.
    setSize (800, 600);
    // Without a parent component this is a desktop window of its own, so a single one serves the
    // tooltips of the main window and of separate dialogs.
    tooltipWindow = std::make_unique<juce::TooltipWindow>();

    // A first run schedules no step here. The region answer leads to the language question, and
    // the language answer schedules step 1 in VmodalDialogResultCallback, so the timer stays idle
    // until both dialogs are through.
    if (firstRun)
    {
        startUp->VaskForRegion();
    }
    else
    {
        viewMode = networkViewMode;
        VschedulePendingStep (step1, step1DelayMs);
    }
}

// Tears down in dependency order: first the sources of late calls (reporter, downloads, version
// checker, timer, dialog results), then the running services, then the panels and views, then the
// managers they used, and last the shared singletons. Moving a line up or down can leave a live
// object pointing at a deleted one. The members still held are destroyed after this body, in
// reverse order of their declaration.
Console::~Console()
{
    VDataFolderCheck::VsetReporter ({});
    // First of all: no finished driver download reaches a Console being torn down, and
    // the driver loader's thread has ended.
    luaDriverDownloads->Vleave();
    // A version check still running must not report to a deleted Console; this
    // waits for a report in flight.
    vgetVersionChecker().VremoveListener (this);
    // A step still pending is dropped here, so that no start-up step or quit request begins on a
    // Console that is partly dismantled.
    stopTimer();
    // A dialog still open at exit must not report to a deleted Console.
    VremoveModalDialogResultListener (this);
    // The dialogs let go of the physical devices before the device managers delete
    // them: no dialog or screen is left in a device's listener lists by then.
    VConsoleDialogs::VreleaseDeviceDialogs();
    // The recovery pair before the services and the proxy workers stop.
    recovery.reset();

    // An offline run, or one that ended before the services were started, has nothing to stop. The
    // managers are deleted further down in either case.
    if (! VSystemSettings::get().offline && services->VhaveStarted())
    {
        services->VstopServices();
        dante->VstopProcessing();
    }
    // Each panel before what it shows.
    luaDriverEditor->VreleaseAll();
    projects->VreleaseAll();
    // The shared side panels before the settings are saved; the views once Dante
    // processing has stopped (no interface notice reaches the Dante view); then the
    // device managers (serial-over-IP and Dante among them) and the Lua drivers.
    sideLayout->VdeletePanels();
    views->Vdelete();
    services->VdeleteManagers();
    // After the panels and displays: no view draws with them any more.
    VreleaseSharedDrawingResources();
    // The Lua state the script modules share, once nothing runs them any more.
    VCTLLuaRuntime::VdeleteInstance();

    // The network layer's shared tick and thread clean-up end after everything that
    // uses them has stopped: the tick first, then the threads still queued.
    VNetworkTimerManager::VdeleteInstance();
    VNetworkThreadCleanupManager::VdeleteInstance();

    // Removed before the dialogs are deleted, so that a late request for the project information
    // dialog finds no maker that would create a fresh one.
    VDocumentDataDialogFace::VinstallMaker (nullptr);
    VdeleteAllDialogs();
    VSystemSettings::get().VsaveSettings();
    // The copied objects know their definitions: they go first.
    VEditorClipboard::VgetInstance().Vclear();
    // Step 2 is what fills the libraries. A run that quit earlier, for example by declining the
    // offline start, skips the call.
    if (step2Done)
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    VLookAndFeels::VdeleteLookAndFeels(); // hands JUCE its own default back first

    // Prompts silenced by the system's quit belong to this run only.
    VPromptSilence::Vsilence (false);
    VUtility::VlogMessage (3, "Console->~Console: Exiting Console Application");
}

//==============================================================================
void Console::VschedulePendingStep (int step, int delayMs)
{
    // There is a single slot: a later call replaces a step that has not run yet, and restarting
    // the timer replaces its delay as well. Callers that must not lose a waiting step check
    // pendingStep first, as the exit command does.
    pendingStep = step;
    if (options.startTimer)
        options.startTimer (delayMs);
    else
        startTimer (delayMs);
}

void Console::vrequestQuit()
{
    // Without a replacement the request goes to the JUCE application object. Where there is none,
    // as in a test that builds only a Console, nothing happens.
    if (options.requestQuit)
        options.requestQuit();
    else if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void Console::timerCallback()
{
    // A JUCE timer repeats until stopped, so stopping it makes each scheduled step run once. It
    // has to come before the step, because the step may start the timer again for its successor
    // and a later stop would cancel that.
    stopTimer();
    // Copied and cleared before the step runs, since the step may set the next one. Step 1, for
    // example, leaves step2 in pendingStep; clearing afterwards would wipe it and the start-up
    // would stand still.
    const int step = pendingStep;
    pendingStep = noStep;

    switch (step)
    {
        case step1:    vrunStep1(); break;
        case step2:    vrunStep2(); break;
        case quitStep: vrequestQuit(); break;
        // A tick with nothing pending (noStep) ends up here too: it is logged and has no other
        // effect.
        default:
            VUtility::VlogMessage (1, "Marwen::timerCallback: Unexpected timer event type!");
            break;
    }
}

//==============================================================================
// Dialog results

void Console::VmodalDialogResultCallback (int dialogID, int result)
{
    // One registration covers one result. It is removed before the result is handled, so a handler
    // that opens a further dialog can register again without having that undone here.
    VremoveModalDialogResultListener (this);

    switch (dialogID)
    {
        case regionSetupDialogID:
            startUp->VregionChosen();
            break;
        case languageSetupDialogID:
            startUp->VlanguageChosen();
            // The menu bar was built in the language of the first start.
            menuItemsChanged();
            viewMode = networkViewMode;
            // From here the first run joins the ordinary path: the same view mode and the same
            // delay the constructor uses on later runs.
            VschedulePendingStep (step1, step1DelayMs);
            break;
        case startUpDialogID:
        {
            // The raw dialog result is translated first, and viewMode then holds the choice until
            // step 2 carries it out. The value 2 means "new project" at this point and the project
            // view only afterwards; 3 exists only as a choice. With noChoice nothing is scheduled
            // and viewMode keeps its value.
            const int choice = startUp->VchoiceOf (result);
            if (choice == VConsoleStartUp::quitChoice)
                vrequestQuit();
            else if (choice != VConsoleStartUp::noChoice)
            {
                viewMode = choice;
                // Step 2 goes through the timer instead of being called here, so the dialog's own
                // notification returns before the long work starts.
                VschedulePendingStep (step2, step2AfterDialogDelayMs);
            }
            break;
        }
        case luaDriverListDialogID: luaDriverEditor->VlistEnded(); break;
        case recoveryModelDialogID:
        case recoveryPortDialogID:
        case boardRecoveryPortDialogID:
        case peripheralRecoveryPortDialogID:
        case bootPortDialogID:      recoveryCommands->VdialogEnded (dialogID, result); break;
        default:
            // Every other ID belongs to someone else.
            break;
    }
}

//==============================================================================
// Step 1: network interfaces, own identity, start-up dialog

void Console::vrunStep1()
{
    // Looks for network adapters, settles whether this run is offline, loads the computer's own
    // identity and then either asks the start-up question or goes on to step 2. Both settings are
    // written on each pass, so an offline state saved by an earlier run does not carry over.
    const auto addresses = options.findAdapterAddresses ? options.findAdapterAddresses()
                                                        : juce::MACAddress::getAllAddresses();
    auto& settings = VSystemSettings::get();
    settings.offline = false;
    settings.noNetworkInterface = addresses.isEmpty();

    if (addresses.isEmpty())
    {
        // noNetworkInterface records what was found and offline the mode that follows from it.
        // With one adapter both end up false; with none both are true, and the user has to accept
        // the offline start.
        settings.offline = true;
        VUtility::VlogMessage (1, "Console->timerCallback:  No network interface detected.");

        if (! VConsoleStartUp::VacceptOfflineStart())
        {
            // The quit is scheduled, not requested on the spot, and the return keeps step 2 from
            // taking the pending slot. Neither the identity nor the start-up question is reached.
            VschedulePendingStep (quitStep, quitDelayMs);
            return;
        }
    }
    // Also reached with an empty list, when the user accepted an offline start.
    VConsoleStartUp::VloadOwnIdentity (addresses);

    if (settings.displayStartup)
    {
        startUp->VaskForStartUpChoice();
        // The dialog's result schedules step 2. Falling through would start it behind the open
        // dialog.
        return;
    }

    VschedulePendingStep (step2, step2AfterStep1DelayMs);
}

//==============================================================================
// Reports of the background threads

VVersionChecker& Console::vgetVersionChecker() const
{
    // Asked anew on each use, the destructor's removeListener included. A replacement function
    // therefore has to return the same checker throughout, and that checker must outlive the
    // Console.
    return options.versionChecker ? options.versionChecker() : VVersionChecker::VgetInstance();
}

// Called on the checker's thread: a Console gone by the time the report is handled
// hears nothing.
void Console::VnewVersionDetectedHandler (bool newSoftware, bool newFirmwareList, const juce::String& softwareVersion,
                                          const juce::String& helpFileVersion, const juce::String& softwareUrl,
                                          const juce::String& releaseNote)
{
    VConsoleDialogs::VpostVersionReport (selfReference.getComponent(), newSoftware, newFirmwareList, softwareVersion,
                                         helpFileVersion, softwareUrl, releaseNote);
}

void Console::VluaDriverListUpdatedHandler (const juce::String& luaDriverNote)
{
    VConsoleDialogs::VpostLuaDriverListNotice (selfReference.getComponent(), luaDriverNote);
}

// On the loader's thread: the drivers and the palette flag belong to the message thread.
void Console::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    juce::MessageManager::callAsync ([self = selfReference, localFilePath] {
        // The null test has to come first, since it guards the access to luaDriverDownloads. The
        // palette is only marked here; VshowNetworkView does the rebuild. The loader's success
        // flag is not used: VdownloadEnded decides from the path.
        if (self != nullptr && self->luaDriverDownloads->VdownloadEnded (localFilePath))
            self->paletteRefreshPending = true;
    });
}

VURLFileLoader* Console::VgetLuaDriverLoader() const noexcept { return luaDriverDownloads->VgetLoader(); }
bool Console::VisLuaDriverDownloadPending (const juce::String& path) const { return luaDriverDownloads->VisPending (path); }
juce::File Console::VgetLuaDriverStagingFolder (int driverID) { return VConsoleLuaDriverDownloads::VgetStagingFolder (driverID); }

void Console::VdanteSystemErrorHandler (int32_t errorCode, const juce::String& text) { dante->VreportSystemError (errorCode, text); }
bool Console::VisDanteStarted() const noexcept { return dante->VisStarted(); }

//==============================================================================
void Console::resized()
{
    // The menu bar's buttons, the whole-window views, the side panels and the editor
    // panels between them, then the covers over everything.
    if (viewButtons != nullptr)
        viewButtons->VlayOut (getWidth());
    views->VlayOut();
    sideLayout->VlayOut();
    // Taken after the side layout has run, because the area is what that layout leaves free. Read
    // earlier, it would place the project and driver panels by the previous window size.
    const auto editorArea = VgetEditorArea();
    projects->VlayOut (editorArea);
    luaDriverEditor->VlayOut (editorArea);

    if (startUp != nullptr)
        startUp->VlayOut();
    if (shutdownLabel != nullptr)
        shutdownLabel->setBounds (getLocalBounds());
}

juce::Rectangle<int> Console::VgetEditorArea() const noexcept { return sideLayout->VgetEditorArea(); }

//==============================================================================
// Commands

namespace
{
// True for a non-empty absolute path that names an existing file, not a folder. The path form is
// tested before a juce::File is built from it, because that constructor expects an absolute path
// and asserts on others in debug builds.
bool isExistingPlainFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

juce::ApplicationCommandTarget* Console::getNextCommandTarget()
{
    // A command this component does not handle travels on to the next command target among its
    // parents.
    return findFirstTargetParentComponent();
}

void Console::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    VConsoleCommandTable::VlistAll (commands);
}

void Console::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // An ID without a table row leaves the result as the caller passed it.
    const auto* row = VConsoleCommandTable::Vfind (commandID);
    if (row == nullptr)
        return;

    // A row without a description shows its short name in that place.
    result.setInfo (row->shortName, row->description != nullptr ? row->description : row->shortName, row->category, 0);

    const bool hasProject = VgetProject() != nullptr;
    bool enabled = true;
    bool ticked = false;
    switch (commandID)
    {
        // These commands work on the open project and are greyed without one.
        case cmdSaveProject: case cmdSaveProjectAs: case cmdCloseProject:
        case cmdProjectInformation: case cmdProjectPassword: case cmdProjectPresets:
        case cmdThirdPartyControl: case cmdPrintProject: case cmdBillOfMaterial:
            enabled = hasProject;
            break;
        case cmdSiteManagerBackup:
            enabled = false;
            break;
        // The network and Dante views cannot be chosen while a Lua driver is being edited; closing
        // the driver is what leads back to the network view.
        case cmdNetworkView:
            ticked = viewMode == networkViewMode;
            enabled = viewMode != luaDriverViewMode;
            break;
        case cmdDanteView:
            ticked = viewMode == danteViewMode;
            enabled = viewMode != luaDriverViewMode;
            break;
        case cmdProjectView:
            ticked = viewMode == projectViewMode;
            enabled = hasProject;
            break;
        case cmdLuaEditor:
            enabled = viewMode == networkViewMode;
            break;
        default:
            // The range runs from 0x2060 to 0x206E: the recovery commands up to 0x206D and the
            // firmware manager right behind them. All are blocked while a project is open. A new
            // ID placed inside this range takes over the rule without a case of its own.
            if (commandID >= cmdRecoveryFirst && commandID <= cmdFirmwareManager)
                enabled = ! hasProject;
            break;
    }
    result.setActive (enabled);
    result.setTicked (ticked);
}

bool Console::perform (const InvocationInfo& info)
{
    if (VConsoleCommandTable::Vfind (info.commandID) == nullptr)
        return false;
    // The table alone decides whether a command counts as handled. The return value is dropped, so
    // a listed command that finds nothing to do is still reported as performed and is not passed
    // to another target.
    vperformCommand (info.commandID);
    return true;
}

bool Console::vperformCommand (int commandID)
{
    const bool hasProject = VgetProject() != nullptr;

    // The ten recent-file IDs map to list positions by subtraction: 0x2004 - 0x2002 = 2 opens the
    // third entry. An index beyond the current list, possible when the list got shorter since the
    // menu was built, opens nothing and still returns true.
    if (commandID >= cmdOpenRecentFirst && commandID <= cmdOpenRecentLast)
    {
        const auto& recent = VSystemSettings::get().recentFiles;
        const int index = commandID - cmdOpenRecentFirst;
        if (index < recent.size())
            VopenProjectFile (recent[index]);
        return true;
    }
    // The recovery IDs go on as a block, and the recovery part tells them apart.
    // cmdFirmwareManager lies one past the range and has its own case below.
    if (commandID >= cmdRecoveryFirst && commandID <= cmdRecoveryLast)
    {
        recoveryCommands->VstartCommand (commandID);
        return true;
    }

    switch (commandID)
    {
        case cmdNewProject:         VnewEmptyProject(); break;
        case cmdOpenProject:        VopenProject(); break;
        case cmdSaveProject:        VsaveProject(); break;
        case cmdSaveProjectAs:      VsaveProjectAs(); break;
        case cmdCloseProject:       VcloseProject(); break;
        case cmdExit:
            // The shutdown question is asked first, and the quit is scheduled only if no step is
            // waiting, so it cannot overwrite one. The delay lets the menu command return before
            // the application begins to quit.
            if (VrequestShutdown() && pendingStep == noStep)
                VschedulePendingStep (quitStep, quitDelayMs);
            break;
        case cmdPreferences:        VConsoleDialogs::VopenPreferences(); break;
        case cmdProjectInformation: if (hasProject) VConsoleDialogs::VopenProjectInformation (VgetProject()); break;
        case cmdProjectPassword:    if (hasProject) VConsoleDialogs::VopenProjectPassword (VgetProject()); break;
        case cmdProjectPresets:     if (hasProject) VConsoleDialogs::VopenPresetManager (VgetProject()); break;
        case cmdThirdPartyControl:  if (hasProject) VConsoleDialogs::VopenThirdPartyControlManager (VgetProject()); break;
        // Printing and the bill of material first pass a save check of the project part; if it
        // returns false, the dialog does not open. The two commands use different checks.
        case cmdPrintProject:       if (hasProject && projects->VsaveCheck()) VConsoleDialogs::VopenProjectPrint (VgetProject()); break;
        case cmdBillOfMaterial:     if (hasProject && projects->VsaveCheckForBillOfMaterial()) VConsoleDialogs::VopenBillOfMaterial (VgetProject()); break;
        case cmdSiteManagerBackup:  break;
        case cmdFirmwareManager:    VConsoleDialogs::VopenFirmwareManager(); break;
        case cmdNetworkView:        VshowNetworkView(); break;
        case cmdDanteView:          VshowDanteView(); break;
        case cmdProjectView:        VshowProjectView(); break;
        case cmdLuaEditor:          VshowLuaDriverList(); break;
        case cmdMonitor:            VConsoleTroubleshooting::VtoggleHeartbeatMonitor(); break;
        case cmdCapture:
            // The stop button exists once the view buttons are made in step 2. Before that the
            // toggle receives null.
            VConsoleTroubleshooting::VtoggleNetworkCapture (viewButtons != nullptr ? viewButtons->VgetCaptureStopButton() : nullptr);
            break;
        case cmdLuaDebug:           VLuaDeviceDriverManager::VsetLuaDebugLogging (! VLuaDeviceDriverManager::VisLuaDebugLogging()); break;
        case cmdAbout:              VConsoleDialogs::VopenAbout(); break;
        case cmdHelpFirstLine:      VConsoleDialogs::VopenHelpFile (false, options.openUrl); break;
        case cmdHelpSecondLine:     VConsoleDialogs::VopenHelpFile (true, options.openUrl); break;
        case cmdUpdateHelp:         VConsoleDialogs::VopenHelpUpdate(); break;
        default:                    return false;
    }
    return true;
}

//==============================================================================
// Menus

juce::StringArray Console::getMenuBarNames()
{
    juce::StringArray names;
    // Nine captions in menu order. Their positions are the menuIndex values of getMenuForIndex:
    // caption 2 belongs to case 0, caption 680 to case 4 and caption 7 to case 8. Adding or moving
    // one here means renumbering the cases there.
    for (int caption : { 2, 3, 5, 4, 680, 841, 775, 6, 7 })
        names.add (VUtility::VgetCaptionText (caption));
    return names;
}

juce::PopupMenu Console::getMenuForIndex (int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    auto* cm = commandManager;
    // Command items take their state and action from the command manager. Until VsetCommandManager
    // has been called the menus stay empty.
    if (cm == nullptr)
        return menu;
    auto caption = [] (int number) { return VUtility::VgetCaptionText (number); };
    const bool hasProject = VgetProject() != nullptr;

    switch (menuIndex)
    {
        case 0:
        {
            menu.addCommandItem (cm, cmdNewProject, caption (8));
            menu.addCommandItem (cm, cmdOpenProject, caption (9));
            juce::PopupMenu recent;
            const auto& files = VSystemSettings::get().recentFiles;
            // Files that are gone are left out, but the others keep the ID of their list position.
            // If files[1] is missing, the menu holds 0x2002 and 0x2004, and vperformCommand still
            // opens files[2] for the latter. Numbering only the visible entries would open the
            // wrong file. The limit of 10 matches the ten IDs up to 0x200B.
            for (int i = 0; i < juce::jmin (10, files.size()); ++i)
                if (isExistingPlainFile (files[i]))
                    recent.addCommandItem (cm, cmdOpenRecentFirst + i, files[i]);
            // Added even when no file qualified; JUCE greys a submenu without items.
            menu.addSubMenu (caption (954), recent);
            menu.addCommandItem (cm, cmdSaveProject, caption (10));
            menu.addCommandItem (cm, cmdSaveProjectAs, caption (11));
            menu.addCommandItem (cm, cmdCloseProject, caption (12));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdExit, caption (14));
            break;
        }
        case 1:
            menu.addCommandItem (cm, cmdPreferences, caption (15));
            break;
        case 2:
            menu.addCommandItem (cm, cmdNetworkView, caption (0));
            menu.addCommandItem (cm, cmdDanteView, caption (167));
            menu.addCommandItem (cm, cmdProjectView, caption (1));
            break;
        case 3:
            menu.addCommandItem (cm, cmdProjectInformation, caption (402));
            menu.addCommandItem (cm, cmdProjectPassword, caption (16));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdProjectPresets, caption (18));
            menu.addCommandItem (cm, cmdThirdPartyControl, caption (544));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdPrintProject, caption (560));
            menu.addCommandItem (cm, cmdBillOfMaterial, caption (19));
            break;
        case 4:
            if (hasProject || VgetLuaDriver() != nullptr)
                menu.addCommandItem (cm, cmdRecoveryFirst, caption (683));
            else
                menu = VConsoleRecoveryCommands::VbuildDeviceManagementMenu (cm);
            break;
        case 5:
            // With a project open the menu holds a single entry. It carries a recovery ID, which
            // getCommandInfo disables as long as there is a project, so it appears greyed.
            if (hasProject)
                menu.addCommandItem (cm, cmdRecoveryFirst, caption (683));
            else
                menu.addCommandItem (cm, cmdLuaEditor, caption (842));
            break;
        case 6:
        {
            // Chooses caption 771 or 770 from the current state. JUCE asks for a menu when it is
            // about to open, so the text follows a monitor or capture that was switched elsewhere.
            auto startStop = [&caption] (bool on) { return caption (on ? 771 : 770); };
            menu.addCommandItem (cm, cmdMonitor, startStop (VUtility::VisHeartbeatMonitorRunning()) + caption (774));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdCapture, startStop (VNetworkCaptureState::get().VisCaptureOn()) + caption (773));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdLuaDebug, VLuaDeviceDriverManager::VisLuaDebugLogging() ? "Turn OFF Lua Debug Logging"
                                                                                                : "Turn ON Lua Debug Logging");
            break;
        }
        case 7:
            menu.addCommandItem (cm, cmdAbout, caption (6));
            break;
        case 8:
            menu.addCommandItem (cm, cmdHelpFirstLine, caption (856));
            menu.addCommandItem (cm, cmdHelpSecondLine, caption (858));
            menu.addSeparator();
            menu.addCommandItem (cm, cmdUpdateHelp, caption (779) + VConsoleDialogs::VhelpVersionText());
            break;
        default:
            break;
    }
    return menu;
}

// Nothing is left to do here: the entries are command items, which JUCE sends through the command
// manager to perform().
void Console::menuItemSelected (int, int) {}


//==============================================================================
// Project file commands

VProjectContainer* Console::VgetProject() const noexcept          { return projects->VgetProject(); }
VProjectEditorPanel* Console::VgetProjectPanel() const noexcept   { return projects->VgetPanel(); }
bool Console::VnewEmptyProject()                                  { return projects->VnewEmptyProject(); }
bool Console::VnewProject (const juce::Array<uint64_t>& deviceIDs, juce::String& errorText)
                                                                  { return projects->VnewProject (deviceIDs, errorText); }
bool Console::VopenProject()                                      { return projects->VopenProject(); }
bool Console::VopenProjectFile (const juce::String& path)         { return projects->VopenProjectFile (path); }
bool Console::VsaveProject()                                      { return projects->VsaveProject(); }
bool Console::VsaveProjectAs()                                    { return projects->VsaveProjectAs(); }
bool Console::VcloseProject()                                     { return projects->VcloseProject(); }

void Console::VcreateProjectFromDevicesHandler (const juce::Array<uint64_t>& deviceIDs) { projects->VcreateFromDevices (deviceIDs); }
void Console::VpanelActivatedHandler (juce::Component* panel)    { projects->VpanelActivated (panel); }
void Console::VpresetChangedHandler (int presetIndex)            { projects->VpresetChanged (presetIndex); }

//==============================================================================
// Device recovery

VConsoleRecovery& Console::VgetRecovery()
{
    // Made on first use, so a run without recovery never builds the pair. The reference stays
    // valid until the destructor resets it, after which it must not be used.
    if (recovery == nullptr)
        recovery = std::make_unique<VConsoleRecovery>();
    return *recovery;
}

void Console::VrecoverBorelineFirmware()              { recoveryCommands->VrecoverBorelineFirmware(); }
void Console::VloadBorelineDiagnosticFirmware()       { recoveryCommands->VloadBorelineDiagnosticFirmware(); }
void Console::VrecoverMarwenBoard (int kind)          { recoveryCommands->VrecoverMarwenBoard (kind); }
void Console::VrecoverPeripheralFirmware (int kind)   { recoveryCommands->VrecoverPeripheralFirmware (kind); }
void Console::VbootMarwenRecovery()                   { recoveryCommands->VbootMarwenRecovery(); }
void Console::VbootMarwenDiagnostic (bool fullTest)   { recoveryCommands->VbootMarwenDiagnostic (fullTest); }

//==============================================================================
// Lua driver editing

VLuaDriverContainer* Console::VgetLuaDriver() const noexcept          { return luaDriverEditor->VgetDriver(); }
VLuaDriverEditorPanel* Console::VgetLuaDriverPanel() const noexcept   { return luaDriverEditor->VgetPanel(); }
void Console::VshowLuaDriverList()                                    { luaDriverEditor->VshowList(); }
bool Console::VopenLuaDriver (int action, int driverID)               { return luaDriverEditor->Vopen (action, driverID); }
bool Console::VsaveLuaDriver()                                        { return luaDriverEditor->Vsave(); }
bool Console::VcloseLuaDriverEditor()                                 { return luaDriverEditor->Vclose(); }

void Console::VshowLuaDriverView()
{
    // The mode change comes first, since it brings up the side panels that bound the editor area.
    // The driver panel, which may have been created after the last layout pass, then gets its
    // bounds without waiting for a window resize.
    vsetViewMode (luaDriverViewMode);
    luaDriverEditor->VlayOut (VgetEditorArea());
}

//==============================================================================
// The panels' reports

void Console::VpanelSaveHandler (juce::Component* panel)
{
    // The panel getters return null when nothing is open. Without this test a null report would
    // equal the missing project panel and run Save Project.
    if (panel == nullptr)
        return;
    if (panel == VgetProjectPanel())
        VsaveProject();
    else if (panel == VgetLuaDriverPanel())
        VsaveLuaDriver();
}

void Console::VpanelCloseHandler (juce::Component* panel)
{
    // The panel is still inside its own notification: deleting it now would pull it
    // from under its caller. A panel that is gone by then closes nothing.
    juce::MessageManager::callAsync ([self = selfReference, target = juce::Component::SafePointer<juce::Component> (panel)] {
        if (self == nullptr || target == nullptr)
            return;
        // The comparison is made at delivery, against the panels open at that moment. A panel that
        // has been replaced in the meantime matches neither and leaves its successor open.
        if (target.getComponent() == self->VgetLuaDriverPanel())
            self->luaDriverEditor->VpanelCloseRequested();
        else if (target.getComponent() == self->VgetProjectPanel())
            self->projects->VpanelCloseRequested();
    });
}

void Console::VtopLevelPanelResizedHandler (int side) { if (sideLayout->VpanelResized (side)) resized(); }


//==============================================================================
// Workspace views

VNetworkViewPanel* Console::VgetNetworkViewPanel() const noexcept          { return views->VgetNetworkViewPanel(); }
VDanteConnectionViewPanel* Console::VgetDanteViewPanel() const noexcept    { return views->VgetDanteViewPanel(); }
VNetworkViewDisplay* Console::VgetNetworkViewDisplay() const noexcept      { return views->VgetNetworkViewDisplay(); }

juce::Button* Console::VgetViewButton (int mode) const noexcept { return viewButtons != nullptr ? viewButtons->VgetViewButton (mode) : nullptr; }
juce::Label* Console::VgetStatusLabel() const noexcept { return viewButtons != nullptr ? viewButtons->VgetStatusLabel() : nullptr; }

// The single place where the visible view changes. It works from the stored mode outwards: views,
// document panels, side panels, buttons, then the menu state. The panels of an open project or
// driver are hidden, not deleted, so returning to them keeps their state.
void Console::vsetViewMode (int mode)
{
    // Set before commandStatusChanged() below, which makes JUCE query getCommandInfo again; the
    // ticks and enabled states there are computed from viewMode.
    viewMode = mode;
    const bool hasProject = VgetProject() != nullptr;

    views->VshowViewMode (mode);
    if (auto* projectPanel = VgetProjectPanel())
        projectPanel->setVisible (mode == projectViewMode);
    if (auto* luaDriverPanel = VgetLuaDriverPanel())
        luaDriverPanel->setVisible (mode == luaDriverViewMode);
    // The side panels belong to the two editing views: modes 2 and 4 show them, modes 0 and 1 hide
    // them.
    sideLayout->VshowPanels (mode == projectViewMode || mode == luaDriverViewMode);
    if (viewButtons != nullptr)
        viewButtons->VshowViewMode (mode, hasProject);

    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
    repaint();
}

void Console::VshowNetworkView()
{
    // Lua drivers downloaded meanwhile reach the palette here.
    if (paletteRefreshPending && VConsoleSideLayout::VrebuildPalette())
        paletteRefreshPending = false;
    vsetViewMode (networkViewMode);
}
void Console::VshowDanteView()    { vsetViewMode (danteViewMode); }
void Console::VshowProjectView()  { vsetViewMode (projectViewMode); }

void Console::buttonClicked (juce::Button* button)
{
    // Before the view buttons exist the mode is -1, which matches no view and falls to the default
    // branch. That branch handles the capture stop button, which hides itself and clears the
    // capture flag.
    switch (viewButtons != nullptr ? viewButtons->VgetViewModeOf (button) : -1)
    {
        case networkViewMode: VshowNetworkView(); break;
        case projectViewMode: VshowProjectView(); break;
        case danteViewMode:   VshowDanteView(); break;
        default:
            if (viewButtons != nullptr && button == viewButtons->VgetCaptureStopButton())
            {
                button->setVisible (false);
                VNetworkCaptureState::get().VclearCaptureFlag();
            }
            break;
    }
    // Takes the keyboard focus off the clicked button, so later key presses are not sent to it.
    juce::Component::unfocusAllComponents();
}

void Console::paint (juce::Graphics& g)
{
    // Until step 2 begins nothing is painted here. From then on the opaque grey (203 in each
    // channel) fills whatever the views and panels leave uncovered.
    if (step2Done || step2Running)
        g.fillAll (juce::Colour (0xffcbcbcb));
}
