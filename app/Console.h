#pragma once

#include "app/VModalDialogResultListener.h"
#include "updates/VVersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class VBorelineService;

/**
    The main component: the content of the main window and the model of its menu
    bar, the target of the application commands and the listener of the console
    dialogs' results.

    Its constructor runs the first half of the start-up (settings, data folder, the
    first run's region and language questions); the second half runs as a small
    state machine on its timer: a pending step is taken and cleared on every tick
    (1: network interfaces, own identity, start-up dialog; 2: libraries, views and
    services; 3: quit request). Its destructor saves the settings.

    Message thread only. The timer, the quit request and the adapter list can be
    replaced through `Options`, so that tests drive the steps without waiting and
    without an application object.
*/
class Console : public VModalDialogResultListener,
                public juce::Timer,
                public juce::Component,
                public juce::MenuBarModel,
                public juce::ApplicationCommandTarget,
                public VVersionCheckerListener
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
        startUpDialogID = 3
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
        /** The second product line's service that step 2 starts (not owned). */
        std::function<VBorelineService&()> borelineService;

        Options withStartTimer (std::function<void (int)> f) const            { auto o = *this; o.startTimer = std::move (f); return o; }
        Options withRequestQuit (std::function<void()> f) const              { auto o = *this; o.requestQuit = std::move (f); return o; }
        Options withAdapterAddresses (std::function<juce::Array<juce::MACAddress>()> f) const
                                                                             { auto o = *this; o.findAdapterAddresses = std::move (f); return o; }
        Options withVersionChecker (VVersionChecker* checker) const            { auto o = *this; o.versionChecker = [checker]() -> VVersionChecker& { return *checker; }; return o; }
        Options withBorelineService (VBorelineService* service) const          { auto o = *this; o.borelineService = [service]() -> VBorelineService& { return *service; }; return o; }
    };

    explicit Console (Options options = {});
    ~Console() override;

    //==============================================================================
    /** The main window's command manager (not owned), given right after construction. */
    void VsetCommandManager (juce::ApplicationCommandManager* manager) noexcept { commandManager = manager; }
    /** The main window's menu-bar component (not owned). */
    void VsetMenuBarComponent (juce::Component* component) noexcept          { menuBarComponent = component; }

    /** Asks whether the application may quit now. On yes the window is covered with
        the "Shutdown" label. Stops nothing: the destructor does that. */
    bool VrequestShutdown();

    /** Sets the pending step and starts the timer with `delayMs`. */
    void VschedulePendingStep (int step, int delayMs);

    //==============================================================================
    int VgetPendingStep() const noexcept     { return pendingStep; }
    int VgetViewMode() const noexcept        { return viewMode; }
    bool VisFirstRun() const noexcept        { return firstRun; }
    bool VisStep2Running() const noexcept    { return step2Running; }
    bool VhasRunStep2() const noexcept       { return step2Done; }

    //==============================================================================
    void VmodalDialogResultCallback (int dialogID, int result) override;
    void timerCallback() override;
    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // Reports of the version checker, on its thread.
    void VnewVersionDetectedHandler (bool newSoftware, bool newFirmwareList, const juce::String& softwareVersion,
                                     const juce::String& helpFileVersion, const juce::String& softwareUrl,
                                     const juce::String& releaseNote) override;
    void VluaDriverListUpdatedHandler (const juce::String& luaDriverNote) override;

private:
    VVersionChecker& vgetVersionChecker() const;

    void vstartTimer (int delayMs);
    void vrequestQuit();

    void vaskForRegion();
    void vaskForLanguage();
    void vregionChosen();
    void vlanguageChosen();
    void vstartUpDialogEnded (int result);

    void vrunStep1();
    void vrunStep2();

    // Start-up work of subsystems that are not part of the shell yet; each is one
    // call site that the owning subsystem fills in.
    void vloadOwnDeviceIdentity (const juce::Array<juce::MACAddress>& addresses);
    void vbuildSharedGuiResources();
    void vprepareAboutDialog();
    void vloadDefinitionLibrariesAndLuaDrivers();
    void vqueueMissingLuaDriverDownloads();
    void vcreateWorkspaceViews();
    void vstartDeviceServices();
    void vstartDanteProcessing();
    void vsendFirstDeviceInfoRequest();
    void vcarryOutStartupChoice();
    void vstartVersionChecker();
    VBorelineService& vgetBorelineService() const;

    // Shut-down checks and work of subsystems that are not part of the shell yet.
    bool vcloseOpenProject();
    bool vcloseOpenLuaDriver();
    void vstopDeviceServices();
    void vstopDanteProcessing();
    void vdeleteWorkspaceManagers();

    std::unique_ptr<juce::Label> vmakeCoverLabel (const juce::String& name, const juce::String& text) const;

    Options options;
    juce::ApplicationCommandManager* commandManager = nullptr;
    juce::Component* menuBarComponent = nullptr;

    int pendingStep = noStep;
    std::unique_ptr<juce::Label> startupLabel;
    std::unique_ptr<juce::Label> shutdownLabel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int viewMode = networkViewMode;
    bool firstRun = false;
    bool step2Running = false;
    bool step2Done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};
