#pragma once

#include "app/panels/VNetworkViewPanel.h"
#include "app/panels/VPanelListener.h"
#include "dante/VDanteListeners.h"
#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/panels/VTopLevelPanelResizeListener.h"
#include "updates/VURLFileLoader.h"
#include "updates/VVersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

class V3rdPartyService;
class VDeviceFamilyEntry;
class VGenericDSPService;
class VLuaDriverContainer;
class VLuaDriverEditorPanel;
class VConsoleServices;
class VProjectContainer;
class VProjectEditorPanel;
class VDanteConnectionViewPanel;
class VNetworkViewDisplay;
class VConsoleRecovery;
class VConsoleRecoveryCommands;
class VConsoleStartUp;
class VConsoleProjects;
class VConsoleLuaDriverEditor;
class VConsoleLuaDriverDownloads;
class VConsoleDante;
class VConsoleViewButtons;
class VConsoleWorkspaceViews;
class VConsoleSideLayout;

/**
    The main component: the content of the main window and the model of its menu
    bar, the target of the application commands and the listener of the console
    dialogs' results.

    Its constructor runs the first half of the start-up (settings, data folder, the
    first run's region and language questions); the second half runs as a small
    state machine on its timer: a pending step is taken and cleared on every tick
    (1: network interfaces, own identity, start-up dialog; 2: libraries, views and
    services; 3: quit request). Its destructor saves the settings.

    It keeps the window, the menus, the command table and the start-up and shut-down
    order; its roles live in parts of their own that it owns and hands the reports
    on to: the start-up questions (`VConsoleStartUp`), the open project
    (`VConsoleProjects`), the Lua driver editor (`VConsoleLuaDriverEditor`) and the
    driver downloads (`VConsoleLuaDriverDownloads`), Dante processing and its bridge
    (`VConsoleDante`), the device services (`VConsoleServices`), the menu-bar buttons
    (`VConsoleViewButtons`), the side panels (`VConsoleSideLayout`) and the recovery
    commands with their state (`VConsoleRecoveryCommands`, `VConsoleRecovery`).

    Message thread only. The timer, the quit request and the adapter list can be
    replaced through `Options`, so that tests drive the steps without waiting and
    without an application object.
*/
class Console : public VModalDialogResultListener,
                public juce::Timer,
                public juce::Component,
                public juce::MenuBarModel,
                public juce::ApplicationCommandTarget,
                public juce::Button::Listener,
                public VURLFileLoaderListener,
                public VVersionCheckerListener,
                public VTopLevelPanelResizeListener,
                public VDanteSystemErrorListener,
                public VPanelListener,
                public VNetworkViewPanelListener
{
public:
    /** The pending start-up steps. */
    enum Step
    {
        noStep = 0,
        step1 = 1,
        step2 = 2,
        quitStep = 3
    };

    /** The dialog IDs that Console launches and listens for. */
    enum DialogID
    {
        regionSetupDialogID = 1,
        languageSetupDialogID = 2,
        startUpDialogID = 3,
        // The recovery selections: the second-line model, then the serial port of a
        // second-line recovery, a first-line board, a peripheral and a first-line boot.
        recoveryModelDialogID = 11,
        recoveryPortDialogID = 12,
        boardRecoveryPortDialogID = 13,
        peripheralRecoveryPortDialogID = 14,
        bootPortDialogID = 15,
        designTemplateDialogID = 17,
        luaDriverListDialogID = 18
    };

    /** What the workspace shows (view mode), and before step 2 ends the start-up choice. */
    enum ViewMode
    {
        networkViewMode = 0,
        danteViewMode = 1,
        projectViewMode = 2,   // after start-up; the start-up choice "new project" before
        openProjectChoice = 3, // start-up choice only
        luaDriverViewMode = 4
    };

    /** The application commands, in the order `getAllCommands` lists them (50). */
    enum CommandID
    {
        cmdNewProject = 0x2000,
        cmdOpenProject = 0x2001,
        cmdOpenRecentFirst = 0x2002,
        cmdOpenRecentLast = 0x200B,
        cmdSaveProject = 0x2021,
        cmdSaveProjectAs = 0x2022,
        cmdCloseProject = 0x2023,
        cmdExit = 0x2025,
        cmdPreferences = 0x2040,
        cmdProjectInformation = 0x2050,
        cmdProjectPassword = 0x2051,
        cmdProjectPresets = 0x2052,
        cmdThirdPartyControl = 0x2053,
        cmdPrintProject = 0x2054,
        cmdBillOfMaterial = 0x2055,
        cmdSiteManagerBackup = 0x2056,
        cmdRecoveryFirst = 0x2060,
        cmdRecoveryLast = 0x206D,
        cmdFirmwareManager = 0x206E,
        cmdNetworkView = 0x206F,
        cmdDanteView = 0x2070,
        cmdProjectView = 0x2071,
        cmdLuaEditor = 0x2110,
        cmdMonitor = 0x2120,
        cmdCapture = 0x2121,
        cmdLuaDebug = 0x2122,
        cmdAbout = 0x2130,
        cmdHelpFirstLine = 0x2140,
        cmdHelpSecondLine = 0x2142,
        cmdUpdateHelp = 0x2144
    };

    /** Replaceable services; an empty member means the real one. */
    struct Options
    {
        /** Starts (or restarts) the start-up timer with a delay in milliseconds. */
        std::function<void (int delayMs)> startTimer;
        /** Asks the running application to quit (its `systemRequestedQuit`). */
        std::function<void()> requestQuit;
        /** The MAC addresses of the computer's network adapters. */
        std::function<juce::Array<juce::MACAddress>()> findAdapterAddresses;
        /** The version checker started at the end of step 2 (not owned). */
        std::function<VVersionChecker&()> versionChecker;
        /** The family entries step 2 starts in place of the application's of the same
            families (not owned): a test's, on its own service objects. */
        std::vector<VDeviceFamilyEntry*> families;
        /** The raw-command and generic-protocol services that step 2 starts (not owned). */
        std::function<V3rdPartyService&()> thirdPartyService;
        std::function<VGenericDSPService&()> genericService;
        /** Opens a URL in the default browser; true when it could be started. */
        std::function<bool (const juce::String& url)> openUrl;
        /** The server and the clock of the loader that fetches missing Lua drivers
            (empty: the edition's server and the system clock). */
        juce::String luaDriverServerUrl;
        std::shared_ptr<VNetworkClock> luaDriverLoaderClock;

        Options withStartTimer (std::function<void (int)> f) const            { auto o = *this; o.startTimer = std::move (f); return o; }
        Options withRequestQuit (std::function<void()> f) const              { auto o = *this; o.requestQuit = std::move (f); return o; }
        Options withAdapterAddresses (std::function<juce::Array<juce::MACAddress>()> f) const
                                                                             { auto o = *this; o.findAdapterAddresses = std::move (f); return o; }
        Options withVersionChecker (VVersionChecker* checker) const            { auto o = *this; o.versionChecker = [checker]() -> VVersionChecker& { return *checker; }; return o; }
        /** A later entry of a family takes the place of an earlier one. */
        Options withFamily (VDeviceFamilyEntry* family) const                  { auto o = *this; o.families.push_back (family); return o; }
        Options withThirdPartyService (V3rdPartyService* service) const        { auto o = *this; o.thirdPartyService = [service]() -> V3rdPartyService& { return *service; }; return o; }
        Options withGenericService (VGenericDSPService* service) const         { auto o = *this; o.genericService = [service]() -> VGenericDSPService& { return *service; }; return o; }
        Options withOpenUrl (std::function<bool (const juce::String&)> f) const { auto o = *this; o.openUrl = std::move (f); return o; }
        Options withLuaDriverLoader (juce::String serverUrl, std::shared_ptr<VNetworkClock> clock) const
        {
            auto o = *this;
            o.luaDriverServerUrl = std::move (serverUrl);
            o.luaDriverLoaderClock = std::move (clock);
            return o;
        }
    };

    explicit Console (Options options = {});
    ~Console() override;

    //==============================================================================
    /** The main window's command manager (not owned), given right after construction. */
    void VsetCommandManager (juce::ApplicationCommandManager* manager) noexcept { commandManager = manager; }
    /** The main window's menu-bar component (not owned). */
    void VsetMenuBarComponent (juce::Component* component) noexcept          { menuBarComponent = component; }

    /** Asks whether the application may quit now. On yes the window is covered with
        the "Shutdown" label. Stops nothing: the destructor does that. A request that
        arrives while its questions are on screen (a quit signal runs inside their
        message loop) gets false at once: the questions shown answer it. */
    bool VrequestShutdown();

    /** The operating system asked the process to end (a quit signal): what a forced
        end would lose, the device list and the settings, is written first. The
        system's quit waits on no question: every prompt is silenced, every box open
        closed; once their loops have returned, an online project goes back to design
        mode discarding its run-time values, a modified project or driver is closed
        unsaved (a log line says so), a driver's test stops, and the quit request goes
        the ordinary way, answered yes at once. */
    void VquitSignalReceived();

    /** Writes what an end without the ordinary quit would lose: the device list's
        waiting change and the settings. The display's loss calls it first. */
    void VwriteBeforeForcedEnd();
    /** The connection to the display was lost and what it would lose is written
        (`VDisplayLoss` calls this just before the process ends without its
        destructors, and ends the process anyway should this not return in time):
        Dante processing stops before the objects it uses. Nothing here touches a
        window. */
    void VstopForDisplayLoss();

    /** Sets the pending step and starts the timer with `delayMs`. */
    void VschedulePendingStep (int step, int delayMs);

    //==============================================================================
    int VgetPendingStep() const noexcept     { return pendingStep; }
    int VgetViewMode() const noexcept        { return viewMode; }
    bool VisFirstRun() const noexcept        { return firstRun; }
    bool VisStep2Running() const noexcept    { return step2Running; }
    bool VhasRunStep2() const noexcept       { return step2Done; }

    //==============================================================================
    // Project file commands; each returns true when it completed.

    bool VnewEmptyProject();
    /** A new project holding one device per known physical device of `deviceIDs`,
        configured from what each reports and placed in a row. False (with the
        reason in `errorText`) only when an open project could not be closed. */
    bool VnewProject (const juce::Array<uint64_t>& deviceIDs, juce::String& errorText);
    bool VopenProject();
    bool VopenProjectFile (const juce::String& path);
    bool VsaveProject();
    bool VsaveProjectAs();
    bool VcloseProject();

    VProjectContainer* VgetProject() const noexcept;
    /** The panel that shows the open project (null without one). */
    VProjectEditorPanel* VgetProjectPanel() const noexcept;

    //==============================================================================
    // VPanelListener (the project panel)

    /** The panel's save button, and the save before going online: Save Project. */
    void VpanelSaveHandler (juce::Component* panel) override;
    /** A panel's close button. The project panel's close runs after the panel's
        notification has returned (posted), since it deletes the reporting panel: a
        project whose panel is online stays open (message 167); otherwise Close
        Project. The Lua driver panel's close is refused (message 436) while the
        driver is being tested, else the driver closes and the driver list shows again. */
    void VpanelCloseHandler (juce::Component* panel) override;

    /** The network view's create-project button: refused (message 111) while a
        project is open, else a new project from the chosen devices. */
    void VcreateProjectFromDevicesHandler (const juce::Array<uint64_t>& deviceIDs) override;
    /** A title-bar panel became the active one: the project panel marks it. */
    void VpanelActivatedHandler (juce::Component* panel) override;
    /** The project's current preset (the last recalled online, or the last applied
        offline) was changed to `presetIndex`: the project panel shows its members. */
    void VpresetChangedHandler (int presetIndex) override;

    //==============================================================================
    // Lua driver editing: one driver at a time, in the Lua driver view

    /** The action of the driver list: open the chosen driver (5), edit a copy of it
        under a new custom ID (6) or start a new driver (7). */
    enum LuaDriverAction { luaOpenAction = 5, luaCopyAction = 6, luaNewAction = 7 };

    /** Shows the driver list dialog (dialog ID 18) with its choice reset. */
    void VshowLuaDriverList();
    /** Opens the driver with the given definition ID for editing as the action says;
        an earlier open driver and its panel are dropped. A driver whose file cannot
        be read (open, copy) is not opened: a warning names the file, false. A copy
        or a new driver takes the highest custom ID + 1, which it claims only when
        saved. */
    bool VopenLuaDriver (int action, int driverID);
    /** Writes the open driver into its cache file; a custom driver then raises the
        highest custom ID and is loaded again into the definition library. The save
        button hides. False without a driver or when writing failed. */
    bool VsaveLuaDriver();
    /** Closes the open driver and its panel, asking to save a modified driver
        (message 435; Cancel or a failed save keeps it), and shows the network view.
        Message 433 and false without a driver. */
    bool VcloseLuaDriverEditor();
    /** Shows the open driver's panel beside the side panels (view mode 4). */
    void VshowLuaDriverView();

    VLuaDriverContainer* VgetLuaDriver() const noexcept;
    VLuaDriverEditorPanel* VgetLuaDriverPanel() const noexcept;

    //==============================================================================
    // Device recovery and diagnostic boots over a device's USB serial port
    // (`VConsoleRecoveryCommands`). Each asks its questions, keeps what was chosen in
    // the recovery state and goes on when its selection dialog closes (11 to 15).

    /** Second-line USB firmware recovery (kind 0, "*.img"). */
    void VrecoverBorelineFirmware();
    /** Second-line diagnostic firmware: the normal image for the model, then the
        diagnostic image (kind 1). */
    void VloadBorelineDiagnosticFirmware();
    /** First-line board recovery, kind 2 (main), 3 (CPU), 4 (logic) or 5 (front panel). */
    void VrecoverMarwenBoard (int kind);
    /** Wall panel, wall-panel I/O and amplifier recovery, kind 9 to 13. */
    void VrecoverPeripheralFirmware (int kind);
    /** First-line recovery boot (kind 6). */
    void VbootMarwenRecovery();
    /** First-line diagnostic boot: quick (kind 7) or full (kind 8). */
    void VbootMarwenDiagnostic (bool fullTest);

    /** The recovery state and its pair. */
    VConsoleRecovery& VgetRecovery();

    //==============================================================================
    // Workspace views

    void VshowNetworkView();
    void VshowDanteView();
    void VshowProjectView();

    /** The component the network view fills the window with (null before step 2). */
    VNetworkViewPanel* VgetNetworkViewPanel() const noexcept;
    /** The Dante connection view (null before step 2 and after shut-down). */
    VDanteConnectionViewPanel* VgetDanteViewPanel() const noexcept;
    /** The network view's tile surface (owned by the network view panel). */
    VNetworkViewDisplay* VgetNetworkViewDisplay() const noexcept;
    juce::Button* VgetViewButton (int viewMode) const noexcept;
    juce::Label* VgetStatusLabel() const noexcept;
    /** Marks the palette for a rebuild the next time the network view is shown. */
    void VsetPaletteRefreshPending (bool pending) noexcept       { paletteRefreshPending = pending; }
    bool VisPaletteRefreshPending() const noexcept               { return paletteRefreshPending; }
    /** The room between the side panels (collapsed ones 20 pixels wide) that the
        project and Lua driver panels fill. */
    juce::Rectangle<int> VgetEditorArea() const noexcept;

    /** A side panel collapsed, expanded or changed its width: side 0 the palette
        panel, 1 the property panel; the layout runs when the recorded state changed. */
    void VtopLevelPanelResizedHandler (int side) override;

    //==============================================================================
    void VmodalDialogResultCallback (int dialogID, int result) override;
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void buttonClicked (juce::Button* button) override;

    // Reports of the version checker, on its thread.
    void VnewVersionDetectedHandler (bool newSoftware, bool newFirmwareList, const juce::String& softwareVersion,
                                     const juce::String& helpFileVersion, const juce::String& softwareUrl,
                                     const juce::String& releaseNote) override;
    void VluaDriverListUpdatedHandler (const juce::String& luaDriverNote) override;

    //==============================================================================
    // Missing official Lua drivers, fetched from start-up step 2 on

    /** A driver download ended (on the loader's thread): only the path travels. On the
        message thread a path this Console queued for a driver still pending installs
        the driver, when the archive held its checked driver file, and marks the
        palette for a rebuild; any other path changes nothing. */
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;
    /** The loader of the missing drivers (null until something was queued). */
    VURLFileLoader* VgetLuaDriverLoader() const noexcept;
    /** True while the download into this driver cache path, queued here, has not ended. */
    bool VisLuaDriverDownloadPending (const juce::String& localFilePath) const;
    /** Where a driver's archive is unpacked before its driver file is checked. */
    static juce::File VgetLuaDriverStagingFolder (int driverID);

    /** A fatal error of the Dante layer, on any thread (the processing thread, or the
        message thread during start-up step 2). Only posts the report: it is shown on the
        message thread once step 2 has ended (looked at again every 1000 ms while it
        runs), and not at all once the Console is gone. Code 1 asks message 112, the
        text and message 113 with Ok and Cancel; other codes warn with message 114 and
        the text. The answer changes nothing: the application runs on. */
    void VdanteSystemErrorHandler (int32_t errorCode, const juce::String& text) override;

    /** True while this run's Dante processing is started (until shut-down stops it). */
    bool VisDanteStarted() const noexcept;

private:
    VVersionChecker& vgetVersionChecker() const;
    void vrequestQuit();
    /** The rest of the system's quit, once no box's loop runs any more. */
    void vendForSystemQuit();

    void vrunStep1();
    void vrunStep2();
    /** The end of step 2, once the remembered devices are there. */
    void vfinishStep2 (bool offlineMode);
    void vcarryOutStartupChoice();

    // Commands
    bool vperformCommand (int commandID);

    // Views
    void vsetViewMode (int mode);

    Options options;
    juce::ApplicationCommandManager* commandManager = nullptr;
    juce::Component* menuBarComponent = nullptr;

    int pendingStep = noStep;
    std::unique_ptr<juce::Label> shutdownLabel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int viewMode = networkViewMode;
    bool firstRun = false;
    bool step2Running = false;
    bool step2Done = false;
    bool shutdownQuestionsOpen = false;
    /** The system asked the process to end: nothing asks the user any more. */
    bool systemQuit = false;
    /** How soon the system's quit looks again for a box's loop to have returned. */
    static constexpr int systemQuitRetryMs = 20;

    // The network view and the Dante view (made in step 2).
    std::unique_ptr<VConsoleWorkspaceViews> views;
    // The view buttons, the status label and the capture stop button on the menu bar
    // (made in step 2).
    std::unique_ptr<VConsoleViewButtons> viewButtons;
    bool paletteRefreshPending = false;
    // The shared side panels and the room between them.
    std::unique_ptr<VConsoleSideLayout> sideLayout;

    // Made on the message thread at construction; reports from other threads copy it.
    juce::Component::SafePointer<Console> selfReference;
    // The start-up questions and the start-up cover (gone once step 2 begins).
    std::unique_ptr<VConsoleStartUp> startUp;
    // The missing official drivers' downloads: left first at shut-down.
    std::unique_ptr<VConsoleLuaDriverDownloads> luaDriverDownloads;
    // The open project and the open Lua driver, each with its panel.
    std::unique_ptr<VConsoleProjects> projects;
    std::unique_ptr<VConsoleLuaDriverEditor> luaDriverEditor;
    // The device services: which objects run, their start in step 2 and their stop.
    std::unique_ptr<VConsoleServices> services;
    // The local Dante services, Dante processing and the bridge to the Dante proxies.
    std::unique_ptr<VConsoleDante> dante;
    // The device recovery commands, their state and their stand-alone device pair.
    std::unique_ptr<VConsoleRecoveryCommands> recoveryCommands;
    std::unique_ptr<VConsoleRecovery> recovery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};
