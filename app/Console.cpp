#include "app/Console.h"
#include "app/VConsoleDialogs.h"
#include "app/VConsoleRecovery.h"
#include "app/VConsoleTroubleshooting.h"
#include "app/VConsoleServices.h"
#include "app/VProjectFromDevices.h"
#include "core/VDSPDesignInfo.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"

#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"

#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"

#include "ui/dante/VDanteConnectionViewPanel.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VEditorClipboard.h"
#include "ui/editors/VProjectEditor.h"
#include "app/VDanteDeviceBridge.h"
#include "core/VDefaultBrowser.h"
#include "core/VFileUtil.h"
#include "core/VXmlEnvelope.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/services/VLocalDanteServices.h"
#include "core/VHeartbeatMonitorLog.h"
#include "core/VNetworkCaptureState.h"
#include "devices/VDSPProxyManager.h"
#include "devices/VDeviceServices.h"
#include "devices/VMarwenService.h"
#include "devices/VPhysicalDeviceManager.h"
#include "devices/VProxyProcessorPool.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "project/VProjectContainer.h"
#include "project/VThirdPartyServiceHooks.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VConsoleProjectPasswordDialog.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "app/panels/VLuaDriverEditorPanel.h"
#include "app/panels/VProjectEditorPanel.h"
#include "control/panel/VLuaDriverContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "app/VConsoleSidePanels.h"
#include "control/logic/VCTLLuaRuntime.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "texts/VVersion.h"
#include "devices/VBorelineService.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "updates/VVersionChecker.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleRegionSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dante/VDanteDeviceSetupDialog.h"
#include "ui/dialogs/VConsoleDeviceUSBUpgradeDialog.h"
#include "ui/setup/VDeviceSetupDialogs.h"
#include "ui/setup/VIP232DeviceSetupDialog.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"

namespace
{
constexpr const char* productFolder = "Marwen (Razoz)";
constexpr const char* applicationTitle = "Pelora Divizuve (Razoz)";

constexpr int step1DelayMs = 50;
constexpr int step2AfterStep1DelayMs = 100;
constexpr int step2AfterDialogDelayMs = 10;
constexpr int quitDelayMs = 50;
constexpr int danteErrorRetryMs = 1000;
} // namespace

//==============================================================================
Console::Console (Options opts)
    : options (std::move (opts)),
      services (std::make_unique<VConsoleServices> (VConsoleServices::Sources { options.borelineService, options.marwenService,
                                                                                options.ip232Service, options.thirdPartyService,
                                                                                options.genericService })),
      selfReference (this)
{
    VUtility::VsetEdition (VVersion::editionIndex);
    auto& settings = VSystemSettings::get();

    VLookAndFeels::VinstallLookAndFeelHook();
    // The document editors open the project information dialog through its face; the
    // dialog is made when first asked for.
    VDocumentDataDialogFace::VinstallMaker ([]() -> VDocumentDataDialogFace* { return VConsoleDocumentDataDialog::VgetInstance(); });
    firstRun = settings.VprepareApplicationFolders (productFolder, applicationTitle);

    VUtility::VlogMessage (3, "Marwen->Marwen: Starting Marwen Razoz System");

    // JUCE tells every component on the desktop that its look-and-feel changed, so
    // windows already open (and the first-run dialogs) draw with it from here on.
    if (auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel())
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    startupLabel = vmakeCoverLabel ("Startup", VUtility::VgetMessageText (20));
    startupLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*startupLabel);

    setSize (800, 600);
    tooltipWindow = std::make_unique<juce::TooltipWindow>();

    if (firstRun)
    {
        vaskForRegion();
    }
    else
    {
        viewMode = networkViewMode;
        VschedulePendingStep (step1, step1DelayMs);
    }
}

Console::~Console()
{
    // First of all: no finished driver download reaches a Console being torn down, and
    // the driver loader's thread has ended.
    vleaveLuaDriverLoader();
    // A version check still running must not report to a deleted Console; this
    // waits for a report in flight.
    vgetVersionChecker().VremoveListener (this);
    stopTimer();
    // A dialog still open at exit must not report to a deleted Console.
    VremoveModalDialogResultListener (this);
    // The dialogs let go of the physical devices before the device managers delete
    // them: no dialog or screen is left in a device's listener lists by then.
    vreleaseDialogDevices();
    // The recovery pair before the services and the proxy workers stop.
    recovery.reset();

    if (! VSystemSettings::get().offline && services->VhaveStarted())
    {
        services->VstopServices();
        vstopDanteProcessing();
    }
    // Each panel before what it shows.
    if (luaDriverPanel != nullptr)
    {
        luaDriverPanel->VremovePanelListener (this);
        removeChildComponent (luaDriverPanel.get());
    }
    luaDriverPanel.reset();
    luaDriver.reset();
    if (projectPanel != nullptr)
    {
        projectPanel->VremovePanelListener (this);
        removeChildComponent (projectPanel.get());
    }
    projectPanel.reset();
    vreleaseSidePanels();
    project.reset();
    vdeleteWorkspaceManagers();
    // After the panels and displays: no view draws with them any more.
    VreleaseSharedDrawingResources();
    // The Lua state the script modules share, once nothing runs them any more.
    VCTLLuaRuntime::VdeleteInstance();

    // The network layer's shared tick and thread clean-up end after everything that
    // uses them has stopped: the tick first, then the threads still queued.
    VNetworkTimerManager::VdeleteInstance();
    VNetworkThreadCleanupManager::VdeleteInstance();

    VDocumentDataDialogFace::VinstallMaker (nullptr);
    VdeleteAllDialogs();
    VSystemSettings::get().VsaveSettings();
    // The copied objects know their definitions: they go first.
    VEditorClipboard::VgetInstance().Vclear();
    if (step2Done)
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    VLookAndFeels::VdeleteLookAndFeels(); // hands JUCE its own default back first

    VUtility::VlogMessage (3, "Console->~Console: Exiting Console Application");
}

//==============================================================================
void Console::VschedulePendingStep (int step, int delayMs)
{
    pendingStep = step;
    vstartTimer (delayMs);
}

void Console::vstartTimer (int delayMs)
{
    if (options.startTimer)
        options.startTimer (delayMs);
    else
        startTimer (delayMs);
}

void Console::vrequestQuit()
{
    if (options.requestQuit)
        options.requestQuit();
    else if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void Console::timerCallback()
{
    stopTimer();
    const int step = pendingStep;
    pendingStep = noStep;

    switch (step)
    {
        case step1:    vrunStep1(); break;
        case step2:    vrunStep2(); break;
        case quitStep: vrequestQuit(); break;
        default:
            VUtility::VlogMessage (1, "Marwen::timerCallback: Unexpected timer event type!");
            break;
    }
}

//==============================================================================
// First run

void Console::vaskForRegion()
{
    auto* dialog = VConsoleRegionSetupDialog::VgetInstance();
    dialog->VfillRegionChoices();
    vshowStartupText (false);
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (532), true, false, regionSetupDialogID);
}

void Console::vshowStartupText (bool show)
{
    // A dialog opens centred over the window and would hide the text: the text shows
    // when no dialog waits for the user any more, while the start-up goes on.
    if (startupLabel != nullptr)
        startupLabel->setVisible (show);
}

void Console::vregionChosen()
{
    auto& settings = VSystemSettings::get();
    const int region = VConsoleRegionSetupDialog::VgetInstance()->VgetSelectedRegion();
    if (region >= 0)
        settings.region = region;
    settings.settingsInitialized = true;
    settings.VsaveSettings();
    vaskForLanguage();
}

void Console::vaskForLanguage()
{
    auto* dialog = VConsoleLanguageSetupDialog::VgetInstance();
    dialog->VfillLanguageChoices();
    vshowStartupText (false);
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (714), true, false, languageSetupDialogID);
}

void Console::vlanguageChosen()
{
    auto& settings = VSystemSettings::get();
    const int language = VConsoleLanguageSetupDialog::VgetInstance()->VgetSelectedLanguage();
    if (language >= 0)
        settings.language = language;
    settings.settingsInitialized = true;
    settings.VsaveSettings();
    VUtility::VsetTextLanguage (settings.language);

    vshowStartupText (true);
    viewMode = networkViewMode;
    VschedulePendingStep (step1, step1DelayMs);
}

//==============================================================================
// Dialog results

void Console::VmodalDialogResultCallback (int dialogID, int result)
{
    VremoveModalDialogResultListener (this);

    switch (dialogID)
    {
        case regionSetupDialogID:   vregionChosen(); break;
        case languageSetupDialogID: vlanguageChosen(); break;
        case startUpDialogID:       vstartUpDialogEnded (result); break;
        case luaDriverListDialogID: vluaDriverListEnded(); break;
        case recoveryModelDialogID:
        case recoveryPortDialogID:
        case boardRecoveryPortDialogID:
        case peripheralRecoveryPortDialogID:
        case bootPortDialogID:      vrecoveryDialogEnded (dialogID, result); break;
        default:
            // Every other ID belongs to someone else.
            break;
    }
}

void Console::vstartUpDialogEnded (int result)
{
    switch (result)
    {
        case 0:
        case VConsoleStartUpDialog::networkView: viewMode = networkViewMode; break;
        case VConsoleStartUpDialog::newProject:  viewMode = projectViewMode; break;
        case VConsoleStartUpDialog::openProject: viewMode = openProjectChoice; break;
        case VConsoleStartUpDialog::danteView:   viewMode = danteViewMode; break;
        case VConsoleStartUpDialog::exitApplication:
            VUtility::VlogMessage (1, "Console->VmodalDialogResultCallback:  Exit Console Application");
            vrequestQuit();
            return;
        default:
            return;
    }
    vshowStartupText (true);
    VschedulePendingStep (step2, step2AfterDialogDelayMs);
}

//==============================================================================
// Step 1: network interfaces, own identity, start-up dialog

void Console::vrunStep1()
{
    const auto addresses = options.findAdapterAddresses ? options.findAdapterAddresses()
                                                        : juce::MACAddress::getAllAddresses();
    auto& settings = VSystemSettings::get();
    settings.offline = false;
    settings.noNetworkInterface = addresses.isEmpty();

    if (addresses.isEmpty())
    {
        settings.offline = true;
        VUtility::VlogMessage (1, "Console->timerCallback:  No network interface detected.");

        if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (230)))
        {
            VshowOkCancelQuestionBox (VUtility::VgetMessageText (24));
            VschedulePendingStep (quitStep, quitDelayMs);
            return;
        }
    }

    vloadOwnDeviceIdentity (addresses);

    if (settings.displayStartup)
    {
        auto* dialog = VConsoleStartUpDialog::VgetInstance();
        dialog->VsetBanner (VUtility::VgetEditionLogoName(),
                            VUtility::VgetEditionText (VEditionTable::applicationTitle) + VUtility::VgetCaptionText (525));
        vshowStartupText (false);
        VaddModalDialogResultListener (this);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (524), true, false, startUpDialogID);
        return;
    }

    VschedulePendingStep (step2, step2AfterStep1DelayMs);
}

void Console::vloadOwnDeviceIdentity (const juce::Array<juce::MACAddress>& addresses)
{
    // The PC's own identity on the network: "SystemDevice.xml", else built from the
    // first adapter (none when offline) and the default address text.
    juce::StringArray macTexts;
    for (auto& address : addresses)
        macTexts.add (address.toString ("-").toUpperCase());

    VSystemDevice::VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65",
                                      macTexts.isEmpty() ? juce::String() : macTexts[0], macTexts);
}

//==============================================================================
// Step 2: everything else

void Console::vrunStep2()
{
    const bool offlineMode = VSystemSettings::get().offline;
    step2Running = true;

    if (startupLabel != nullptr)
    {
        removeChildComponent (startupLabel.get());
        startupLabel.reset();
    }

    // The local Dante services come up on their own thread while the libraries load
    // and the views are made; Dante processing waits for them in its place below.
    if (! offlineMode)
        vbeginLocalDanteServices();

    vbuildSharedGuiResources();
    vprepareAboutDialog();
    vloadDefinitionLibrariesAndLuaDrivers();
    vqueueMissingLuaDriverDownloads();
    vcreateWorkspaceViews();

    if (! offlineMode)
    {
        vstartDeviceServices();
        vstartDanteProcessing();
        services->VsendFirstDeviceInfoRequest();
    }

    vcarryOutStartupChoice();
    resized();

    if (! offlineMode)
        vstartVersionChecker();

    step2Running = false;
    step2Done = true;
}

// Each of these is the place where a subsystem joins the start-up once it exists.
void Console::vprepareAboutDialog()                  { VAboutDialog::VprepareForStartUp(); }
void Console::vloadDefinitionLibrariesAndLuaDrivers()
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    if (! definitions.VloadAllDefinitions())
        VUtility::VlogMessage (1, "Console->timerCallback: Cannot load the definition libraries!");
    definitions.VloadLuaOfficalDriverListFromFile();

    juce::String errorText;
    if (! definitions.VloadOfficialDriversFromCache (errorText))
        VshowWarningOkCancelBox (errorText);

    juce::Array<int> installed;
    for (auto& token : juce::StringArray::fromTokens (VSystemSettings::get().installedDrivers, " ", ""))
        if (token.trim().isNotEmpty())
            installed.addIfNotAlreadyThere (token.trim().getIntValue());
    errorText.clear();
    if (! installed.isEmpty() && ! definitions.VloadInstalledDriversFromCache (installed, errorText))
        VshowWarningOkCancelBox (errorText);

    // The devices of a project start their drivers through the project when it is
    // loaded to the devices, and leaving online mode stops them all.
    auto& hooks = VThirdPartyServiceHooks::get();
    hooks.registerLuaDriverProcessor = [] (const juce::String& address, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                           const VDeviceGenericParameterID* parameters, juce::String& message)
    { return VLuaDeviceDriverManager::VgetInstance()->VregisterProcessor (address, std::move (driver), parameters, message); };
    hooks.unregisterAllLuaDriverProcessors = []
    {
        if (auto* drivers = VLuaDeviceDriverManager::VfindInstance())
            drivers->VunregisterAllProcessors();
    };
}
void Console::vstartDeviceServices()
{
    services->VstartServices();

    // The Dante proxies send their requests, and hear of the Dante layer's devices
    // once Dante processing starts, through the bridge; it is there also while Dante
    // processing is skipped (their requests then find no device).
    danteBridge = std::make_unique<VDanteDeviceBridge> (VDeviceServices::VgetDanteReports());
    danteBridge->Vattach();

    // The physical devices follow the proxy managers (and read "Devices.xml"); the
    // DSP parameter proxies become the current-value source and take the values the
    // services report, and their manager's tick starts.
    services->VregisterDevices();
}

void Console::vbeginLocalDanteServices()
{
    if (VSystemSettings::get().skipDante || localDanteServicesBegun)
        return;
    localDanteServicesBegun = true;
    auto& services = VLocalDanteServices::VgetInstance();
    const auto& conmon = VDanteConmonProcessor::VgetInstance();
    VLocalDanteServices::Options serviceOptions;
    serviceOptions.serverPort = conmon.VgetConmonServerPort();
    serviceOptions.managerPort = conmon.VgetConmonManagerPort();
    serviceOptions.choiceFile = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("DanteInterface.xml");
    // Another instance's services went: Dante processing ends as on a failed connection
    // (message 112), on the message thread.
    services.onPeerLost = [self = selfReference] (const juce::String& reason) {
        juce::MessageManager::callAsync ([self, reason] {
            if (auto* console = self.getComponent(); console != nullptr && console->danteStarted)
                VDanteBase::VgetInstance().VdanteConMonInitConnectionFailedHandler (reason);
        });
    };
    services.VbeginStart (serviceOptions);
}

void Console::vstartDanteProcessing()
{
    if (VSystemSettings::get().skipDante)
        return;
    auto& dante = VDanteBase::VgetInstance();
    dante.VaddDanteSystemErrorListener (this);
    if (danteViewPanel != nullptr)
        danteViewPanel->VlistenToDante (dante);
    if (danteBridge != nullptr)
        danteBridge->VlistenTo (dante);
    danteStarted = true;

    // The local Dante services first (or another instance's): the ConMon client connects
    // to them as Dante processing starts. Their start began with step 2.
    vbeginLocalDanteServices();
    auto& services = VLocalDanteServices::VgetInstance();
    const auto mode = services.VfinishStart();

    // Without services of its own user the ConMon clients would speak to whatever holds
    // the ports: Dante processing does not start, as when it fails at once.
    if (mode == VLocalDanteServices::Mode::failed)
    {
        dante.VdanteConMonInitConnectionFailedHandler (services.VgetFailure());
        return;
    }
    dante.VstartDanteProcessing();
}
VVersionChecker& Console::vgetVersionChecker() const
{
    return options.versionChecker ? options.versionChecker() : VVersionChecker::VgetInstance();
}

void Console::vstartVersionChecker()
{
    auto& checker = vgetVersionChecker();
    checker.VaddListener (this);
    checker.startThread();
}

// Called on the checker's thread: only the arguments travel, and the message thread
// decides, touches the settings and saves them. A Console gone by then hears nothing.
void Console::VnewVersionDetectedHandler (bool newSoftware, bool newFirmwareList, const juce::String& softwareVersion,
                                          const juce::String& helpFileVersion, const juce::String& softwareUrl,
                                          const juce::String& releaseNote)
{
    juce::MessageManager::callAsync ([self = selfReference, newSoftware, newFirmwareList, softwareVersion,
                                      helpFileVersion, softwareUrl, releaseNote] {
        if (self != nullptr)
            VConsoleDialogs::VversionReported (newSoftware, newFirmwareList, softwareVersion, helpFileVersion,
                                               softwareUrl, releaseNote);
    });
}

// Called on the checker's thread: the list is reloaded and the notice shown on the
// message thread, where the libraries are read.
void Console::VluaDriverListUpdatedHandler (const juce::String& luaDriverNote)
{
    juce::MessageManager::callAsync ([self = selfReference, luaDriverNote] {
        if (self == nullptr)
            return;
        VDefinitionLibraryManager::VgetInstance().VloadLuaOfficalDriverListFromFile();
        VshowInformationMessageBox (VUtility::VgetMessageText (439) + luaDriverNote);
    });
}

//==============================================================================
// Shut-down

void Console::VquitSignalReceived()
{
    VUtility::VlogMessage (3, "Console->VquitSignalReceived: the system asks the application to end");
    // A change of the device list waits up to a second for its write; a session's end
    // follows its request with a kill that no write outlasts.
    if (auto* devices = VPhysicalDeviceManager::VfindInstance())
        devices->VflushDeviceList();
    VSystemSettings::get().VsaveSettings();
    vrequestQuit();
}

bool Console::VrequestShutdown()
{
    if (! vcloseOpenProject())
        return false;
    if (! vcloseOpenLuaDriver())
        return false;

    if (shutdownLabel != nullptr)
        removeChildComponent (shutdownLabel.get());

    shutdownLabel = vmakeCoverLabel ("Shutdown", VUtility::VgetMessageText (21));
    shutdownLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x99000000));
    shutdownLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (*shutdownLabel);
    return true;
}

// The open project and Lua driver refuse or agree here once they exist.
bool Console::vcloseOpenProject()
{
    if (visProjectPanelOnline())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (167));
        return false;
    }
    return project == nullptr || VcloseProject();
}
bool Console::vcloseOpenLuaDriver()
{
    if (luaDriver == nullptr)
        return true;
    if (visLuaDriverTesting())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (436));
        return false;
    }
    return VcloseLuaDriverEditor();
}
void Console::vstopDanteProcessing()
{
    if (danteStarted)
    {
        auto& dante = VDanteBase::VgetInstance();
        dante.VstopDanteProcessing();
        dante.VremoveDanteSystemErrorListener (this);
        danteStarted = false;
    }
    // The processing thread has stopped: no report is under way through the bridge.
    if (danteBridge != nullptr)
    {
        danteBridge->Vdetach();
        danteBridge.reset();
    }
    if (VDanteBase::VfindInstance() != nullptr)
        VDanteBase::VdeleteInstance();
    // The services outlive the layer that used them.
    if (VLocalDanteServices::VhasInstance())
        VLocalDanteServices::VdeleteInstance();
}

void Console::VdanteSystemErrorHandler (int32_t errorCode, const juce::String& text)
{
    // Never shown here: this may be the processing thread, or step 2 itself, which a
    // wait for the end of step 2 would block for ever.
    juce::MessageManager::callAsync ([self = selfReference, errorCode, text] {
        if (auto* console = self.getComponent())
            console->vshowDanteSystemError (errorCode, text);
    });
}

void Console::vshowDanteSystemError (int32_t errorCode, const juce::String& text)
{
    if (step2Running)
    {
        juce::Timer::callAfterDelay (danteErrorRetryMs, [self = selfReference, errorCode, text] {
            if (auto* console = self.getComponent())
                console->vshowDanteSystemError (errorCode, text);
        });
        return;
    }
    if (errorCode == VDanteBase::fatalSetUpError)
        VshowOkCancelQuestionBox (VUtility::VgetMessageText (112) + text + VUtility::VgetMessageText (113));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (114) + text);
}

void Console::vreleaseDialogDevices()
{
    // The Dante setup dialog's device object and screen.
    VreleaseDanteDeviceSetupDialog();
    // The setup tabs (and the with-Dante dialog's detail device).
    for (VDeviceSetupTabbedDialog* dialog : { (VDeviceSetupTabbedDialog*) VDeviceSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VDeviceForceDanteSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VDeviceWithDanteSetupDialog::VgetExistingInstance(),
                                              (VDeviceSetupTabbedDialog*) VIP232DeviceSetupDialog::VgetExistingInstance() })
        if (dialog != nullptr)
            dialog->VreleaseShownDevice();
    if (auto* usb = VConsoleDeviceUSBUpgradeDialog::VgetExistingInstance())
        usb->VreleaseTarget();
}

void Console::vdeleteWorkspaceManagers()
{
    // The shared side panels before the settings are saved: the palette writes the
    // open branches of its trees into them as it goes.
    for (VBaseSidePanel* panel : { (VBaseSidePanel*) VComponentSelectionPanel::VgetExistingInstance(),
                                   (VBaseSidePanel*) VObjectPropertyPanel::VgetExistingInstance() })
        if (panel != nullptr)
        {
            panel->VremoveResizeListener (this);
            removeChildComponent (panel);
        }
    VComponentSelectionPanel::VdeleteInstance();
    VObjectPropertyPanel::VdeleteInstance();
    if (sidePanels != nullptr && VEditorSidePanels::VgetInstalled() == sidePanels.get())
        VEditorSidePanels::Vinstall (replacedSidePanels);
    sidePanels.reset();

    if (networkViewPanel != nullptr)
        removeChildComponent (networkViewPanel.get());
    networkViewDisplay = nullptr;
    networkViewPanel.reset();
    // Dante processing has stopped by now: no interface notice reaches the panel.
    if (danteViewPanel != nullptr)
        removeChildComponent (danteViewPanel.get());
    danteViewPanel.reset();

    // The single instances, the physical devices first: nothing listens to a
    // deleted proxy manager. The proxy workers next: deleting their pool waits for
    // the commands still running (the services are stopped, so they end soon), so
    // none outlives the Console. Serial-over-IP and Dante join here.
    // The network view display brings the physical device manager up even offline.
    VPhysicalDeviceManager::VdeleteInstance();
    VProxyProcessorPool::VdeleteInstance();
    services->VdeleteProxyManagers();
    // The project editor makes the DSP proxy manager also when the services never
    // started: it goes in either case.
    VDSPProxyManager::VdeleteInstance();
    // The Lua drivers last: the DSP proxy manager listened to them. The debug-logging
    // command makes the manager even offline. Their processors stop with the manager,
    // and no project starts one again.
    auto& hooks = VThirdPartyServiceHooks::get();
    hooks.registerLuaDriverProcessor = nullptr;
    hooks.unregisterAllLuaDriverProcessors = nullptr;
    VLuaDeviceDriverManager::VdeleteInstance();
}

// The point shapes, icons, stop cursor and palette that every view draws with; built
// before the first display exists.
void Console::vbuildSharedGuiResources()
{
    VbuildSharedDrawingResources();
}

//==============================================================================
std::unique_ptr<juce::Label> Console::vmakeCoverLabel (const juce::String& name, const juce::String& text) const
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (30.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centred);
    label->setBounds (getLocalBounds());
    return label;
}

void Console::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The view buttons right to left on the menu bar, the status label left of them.
    int x = w - 1;
    for (auto* button : { danteViewButton.get(), networkViewButton.get(), projectViewButton.get() })
        if (button != nullptr)
        {
            x -= 80;
            button->setBounds (x, 1, 80, 22);
        }
    if (statusLabel != nullptr)
        statusLabel->setBounds (x - 220, 1, 200, 22);
    if (captureStopButton != nullptr)
        captureStopButton->setBounds ((w - 150) / 2, 1, 150, 22);

    if (networkViewPanel != nullptr)
    {
        networkViewPanel->setBounds (0, 0, w, h);
        if (networkViewDisplay != nullptr)
            networkViewDisplay->VsetViewSize (w, h);
    }
    if (danteViewPanel != nullptr)
        danteViewPanel->setBounds (0, 0, w, h);

    const int left = leftSideCollapsed ? 20 : leftSideWidth;
    const int right = rightSideCollapsed ? 20 : rightSideWidth;
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->setBounds (0, 0, left, h);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->setBounds (w - right, 0, right, h);
    if (projectPanel != nullptr)
        projectPanel->setBounds (left, 0, w - right - left, h);
    vlayoutLuaDriverPanel();

    if (startupLabel != nullptr)
        startupLabel->setBounds (getLocalBounds());
    if (shutdownLabel != nullptr)
        shutdownLabel->setBounds (getLocalBounds());
}

//==============================================================================
// Commands

namespace
{
struct ConsoleCommandRow
{
    int id;
    const char* shortName;
    const char* description;
    const char* category;
};

// The command table in the order getAllCommands lists it; the recent-file commands
// 0x2002..0x200B share one row.
const ConsoleCommandRow consoleCommandRows[] = {
    { 0x2000, "Create a project", "Create New Project File", "File" },
    { 0x2001, "Open a Project", "Open Project File", "File" },
    { 0x2002, "Open a Recent Project", "Open Recent Project File", "File" },
    { 0x2021, "Save a project", "Save Project File", "File" },
    { 0x2022, "Save a Project as..", "Save Project File As", "File" },
    { 0x2023, "Close a Project", "Close Project File", "File" },
    { 0x2025, "Exit", "Exit Application", "File" },
    { 0x2040, "Preferences ...", "System Preferences", "Settings" },
    { 0x2050, "Set Project Information ...", "Set Project Info", "Project" },
    { 0x2051, "Project Password ...", "Project Password", "Project" },
    { 0x2052, "Manage Project Presets ...", "Manage Project Presets", "Project" },
    { 0x2053, "Manage Project 3rd Party Control Elements ...", "Manage Project 3rd Party Control Elements", "Project" },
    { 0x2054, "Print Project", "Print Project", "Project" },
    { 0x2055, "Print Bill Of Material", "Print Bill Of Material", "Project" },
    { 0x2056, "Backup Project to Site Manager ...", "Backup Project to Site Manager", "Project" },
    { 0x2060, "Boreline USB firmware recovery", nullptr, "Device Management" },
    { 0x2061, "Boreline USB firmware diagnostic", nullptr, "Device Management" },
    { 0x2062, "Marwen USB Main board firmware recovery", nullptr, "Device Management" },
    { 0x2063, "Marwen USB CPU board firmware recovery", nullptr, "Device Management" },
    { 0x2064, "Marwen USB Logic board firmware recovery", nullptr, "Device Management" },
    { 0x2065, "Marwen USB Front Panel firmware recovery", nullptr, "Device Management" },
    { 0x2066, "Dorin firmware recovery", nullptr, "Device Management" },
    { 0x2067, "Zuv BT firmware recovery", nullptr, "Device Management" },
    { 0x2068, "Zuv USB firmware recovery", nullptr, "Device Management" },
    { 0x2069, "Zuv XLR firmware recovery", nullptr, "Device Management" },
    { 0x206A, "Tovil Amp firmware recovery", "Tovil Amp recovery", "Device Management" },
    { 0x206B, "Marwen recovery boot", nullptr, "Device Management" },
    { 0x206C, "Marwen quick diagnostic boot", nullptr, "Device Management" },
    { 0x206D, "Marwen full diagnostic boot", nullptr, "Device Management" },
    { 0x206E, "Device firmware upgrade manager", nullptr, "Device Management" },
    { 0x206F, "Network View", "Network View", "View" },
    { 0x2070, "Dante View", "Dante View", "View" },
    { 0x2071, "Project View", "Project View", "View" },
    { 0x2110, "Lua Editor", "Lua Editor", "Builder" },
    { 0x2120, "Monitor", "Monitor", "Troubshooting" },
    { 0x2121, "Capture", "Capture", "Troubshooting" },
    { 0x2122, "Lua Debug", "Lua Debug", "Troubshooting" },
    { 0x2130, "About", "About", "Abort" },
    { 0x2140, "Help Marwen", "Help Marwen", "Help" },
    { 0x2142, "Help Boreline", "Help Boreline", "Help" },
    { 0x2144, "Update Help File", "Update Help File", "Help" },
};

const ConsoleCommandRow* findConsoleCommandRow (int id)
{
    if (id >= Console::cmdOpenRecentFirst && id <= Console::cmdOpenRecentLast)
        id = Console::cmdOpenRecentFirst;
    for (auto& row : consoleCommandRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool isExistingPlainFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

juce::ApplicationCommandTarget* Console::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void Console::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto& row : consoleCommandRows)
    {
        commands.add (row.id);
        if (row.id == cmdOpenRecentFirst)
            for (int id = cmdOpenRecentFirst + 1; id <= cmdOpenRecentLast; ++id)
                commands.add (id);
    }
}

void Console::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto* row = findConsoleCommandRow (commandID);
    if (row == nullptr)
        return;

    result.setInfo (row->shortName, row->description != nullptr ? row->description : row->shortName, row->category, 0);

    const bool hasProject = project != nullptr;
    bool enabled = true;
    bool ticked = false;
    switch (commandID)
    {
        case cmdSaveProject: case cmdSaveProjectAs: case cmdCloseProject:
        case cmdProjectInformation: case cmdProjectPassword: case cmdProjectPresets:
        case cmdThirdPartyControl: case cmdPrintProject: case cmdBillOfMaterial:
            enabled = hasProject;
            break;
        case cmdSiteManagerBackup:
            enabled = false;
            break;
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
            if (commandID >= cmdRecoveryFirst && commandID <= cmdFirmwareManager)
                enabled = ! hasProject;
            break;
    }
    result.setActive (enabled);
    result.setTicked (ticked);
}

bool Console::perform (const InvocationInfo& info)
{
    if (findConsoleCommandRow (info.commandID) == nullptr)
        return false;
    vperformCommand (info.commandID);
    return true;
}

bool Console::vperformCommand (int commandID)
{
    const bool hasProject = project != nullptr;

    if (commandID >= cmdOpenRecentFirst && commandID <= cmdOpenRecentLast)
    {
        const auto& recent = VSystemSettings::get().recentFiles;
        const int index = commandID - cmdOpenRecentFirst;
        if (index < recent.size())
            VopenProjectFile (recent[index]);
        return true;
    }
    if (commandID >= cmdRecoveryFirst && commandID <= cmdRecoveryLast)
    {
        vstartRecovery (commandID);
        return true;
    }

    switch (commandID)
    {
        case cmdNewProject:         VnewEmptyProject(); break;
        case cmdOpenProject:        VopenProject(); break;
        case cmdSaveProject:        VsaveProject(); break;
        case cmdSaveProjectAs:      VsaveProjectAs(); break;
        case cmdCloseProject:       VcloseProject(); break;
        case cmdExit:               vexitCommand(); break;
        case cmdPreferences:        VConsoleDialogs::VopenPreferences(); break;
        case cmdProjectInformation: if (hasProject) VConsoleDialogs::VopenProjectInformation (project.get()); break;
        case cmdProjectPassword:    if (hasProject) VConsoleDialogs::VopenProjectPassword (project.get()); break;
        case cmdProjectPresets:     if (hasProject) VConsoleDialogs::VopenPresetManager (project.get()); break;
        case cmdThirdPartyControl:  if (hasProject) VConsoleDialogs::VopenThirdPartyControlManager (project.get()); break;
        case cmdPrintProject:       if (hasProject && vsaveCheck()) VConsoleDialogs::VopenProjectPrint (project.get()); break;
        case cmdBillOfMaterial:     if (hasProject && vsaveCheck()) VConsoleDialogs::VopenBillOfMaterial (project.get()); break;
        case cmdSiteManagerBackup:  break;
        case cmdFirmwareManager:    VConsoleDialogs::VopenFirmwareManager(); break;
        case cmdNetworkView:        VshowNetworkView(); break;
        case cmdDanteView:          VshowDanteView(); break;
        case cmdProjectView:        VshowProjectView(); break;
        case cmdLuaEditor:          vopenLuaDriverList(); break;
        case cmdMonitor:            VConsoleTroubleshooting::VtoggleHeartbeatMonitor(); break;
        case cmdCapture:            VConsoleTroubleshooting::VtoggleNetworkCapture (captureStopButton.get()); break;
        case cmdLuaDebug:           VLuaDeviceDriverManager::VsetLuaDebugLogging (! VLuaDeviceDriverManager::VisLuaDebugLogging()); break;
        case cmdAbout:              VConsoleDialogs::VopenAbout(); break;
        case cmdHelpFirstLine:      vopenHelpFile (false); break;
        case cmdHelpSecondLine:     vopenHelpFile (true); break;
        case cmdUpdateHelp:         VConsoleDialogs::VopenHelpUpdate(); break;
        default:                    return false;
    }
    return true;
}

void Console::vexitCommand()
{
    if (VrequestShutdown() && pendingStep == noStep)
        VschedulePendingStep (quitStep, quitDelayMs);
}

bool Console::vsaveCheck()
{
    if (project == nullptr || ! project->VisModified())
        return true;
    if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (10)))
        return false;
    return VsaveProjectAs();
}

void Console::vopenHelpFile (bool secondProductLine)
{
    const auto& settings = VSystemSettings::get();
    const auto name = VUtility::VgetHelpFileName (settings.language, secondProductLine);
    const auto path = settings.VgetHelpFolder().getFullPathName() + "/" + name;
    if (name.isEmpty() || ! juce::File (path).existsAsFile())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (353));
        return;
    }
    const auto url = "file://" + path.replace (" ", "%20");
    if (options.openUrl)
        options.openUrl (url);
    else
        VUtility::VopenInDefaultBrowser (url);
}

juce::String Console::vhelpVersionText() const
{
    const auto& settings = VSystemSettings::get();
    if (settings.newHelpVersion.isNotEmpty())
        return settings.newHelpVersion;
    const int language = juce::jlimit (0, VSystemSettings::numLanguages - 1, settings.language);
    return settings.currentHelpVersion[language];
}

void Console::vopenLuaDriverList()
{
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetInstanceMadeWith (options.luaDriverServerUrl, options.luaDriverLoaderClock);
    dialog->VgetScreen()->onDriverInstalled = [self = selfReference] (int)
    {
        if (self != nullptr)
            self->vluaDriverInstalledFromList();
    };
    luaDriverListOpen = true;
    dialog->VprepareForShow();
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (891), true, false, luaDriverListDialogID);
}

void Console::VshowLuaDriverList() { vopenLuaDriverList(); }

void Console::vluaDriverInstalledFromList()
{
    // While the list is open its closing rebuilds the palette (or, when a driver opens
    // in the editor, the next switch to the network view does); a download that ends
    // after the list closed reaches the palette at once.
    paletteRefreshPending = true;
    if (luaDriverListOpen)
        return;
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
        paletteRefreshPending = false;
        palette->VrebuildLibrary();
    }
}

void Console::vluaDriverListEnded()
{
    luaDriverListOpen = false;
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetExistingInstance();
    int driverID = 0;
    bool newDriver = false;
    const int code = dialog != nullptr ? dialog->VgetDriverSelection (driverID, newDriver) : 0;
    if (code == luaOpenAction || code == luaCopyAction || code == luaNewAction)
    {
        if (VopenLuaDriver (code, driverID))
        {
            VshowLuaDriverView();
            return;
        }
    }
    // Drivers imported, loaded or deleted in the list reach the palette here.
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
        paletteRefreshPending = false;
        palette->VrebuildLibrary();
    }
    VshowNetworkView();
}

bool Console::VopenLuaDriver (int action, int driverID)
{
    const juce::File file (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
    std::unique_ptr<VLuaDriverContainer> driver (dynamic_cast<VLuaDriverContainer*> (made.get()));
    if (driver == nullptr)
    {
        VUtility::VlogMessage (1, "Console->VopenLuaDriver: Cannot create a Lua driver container!");
        return false;
    }
    made.release();
    driver->VsetContainerSize (500, 500);

    auto& library = VDefinitionLibraryManager::VgetInstance();
    bool showSave = true;
    switch (action)
    {
        case luaOpenAction:
        case luaCopyAction:
            // Editing what a failed load left behind would let a save overwrite the
            // driver's file with an empty driver.
            if (! driver->VloadDriverXML (file))
            {
                VshowWarningOkCancelBox ("The Lua driver file cannot be read:\n" + file.getFullPathName());
                return false;
            }
            if (action == luaOpenAction)
            {
                // A driver just read is unchanged whatever the load touched.
                driver->VsetModifiedWithChildren (false);
                showSave = false;
                break;
            }
            driver->VsetDriverDefinition (library.VgetNextLuaDriverID());
            driver->VmakeUniqueNames();
            driver->VupdateAuthorAndDate();
            break;
        case luaNewAction:
            driver->VsetDriverDefinition (library.VgetNextLuaDriverID());
            driver->VcreateDefaultChild();
            break;
        default:
            break;
    }

    // Change messages of the load and set-up are not edits: none may reach the
    // new panel later.
    driver->dispatchPendingMessages();

    // The earlier panel before the earlier driver it shows.
    if (luaDriverPanel != nullptr)
    {
        luaDriverPanel->VremovePanelListener (this);
        removeChildComponent (luaDriverPanel.get());
    }
    luaDriverPanel.reset();
    luaDriver = std::move (driver);

    luaDriverPanel = std::make_unique<VLuaDriverEditorPanel>();
    luaDriverPanel->VaddPanelListener (this);
    luaDriverPanel->setVisible (true);
    addChildComponent (*luaDriverPanel);
    vlayoutLuaDriverPanel();

    int multiPage = 0;
    juce::Array<VBaseObject*> editors;
    luaDriver->VcreateObjectEditor (nullptr, multiPage, editors);
    luaDriverPanel->VsetPages (editors, luaDriver.get());
    // The pages were made before the panel listened: only a copy or a new driver
    // starts with the save button.
    if (showSave)
        luaDriverPanel->VshowSaveButton();
    else
        luaDriverPanel->VhideSaveButton();
    resized();
    return true;
}

bool Console::VsaveLuaDriver()
{
    if (luaDriver == nullptr)
        return false;
    const int driverID = luaDriver->VgetDriverID();
    const juce::File file (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    if (! luaDriver->VsaveDriverXML (file))
        return false;
    if (VDefinitionLibraryManager::VisUserLuaDriverID (driverID))
    {
        auto& library = VDefinitionLibraryManager::VgetInstance();
        library.VnoteLuaDriverID (driverID);
        juce::String errorText;
        if (! library.VloadLuaDriverFromCache (driverID, errorText))
            VUtility::VlogMessage (1, ("Console->VsaveLuaDriver: " + errorText).toRawUTF8());
    }
    if (luaDriverPanel != nullptr)
        luaDriverPanel->VhideSaveButton();
    return true;
}

bool Console::VcloseLuaDriverEditor()
{
    if (luaDriver == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (433));
        return false;
    }
    if (luaDriver->VisModified())
    {
        switch (VshowYesNoCancelQuestionBox (VUtility::VgetMessageText (435)))
        {
            case 1:
                if (! VsaveLuaDriver())
                    return false;
                break;
            case 2:
                break;
            default:
                return false;
        }
    }
    if (luaDriverPanel != nullptr)
    {
        luaDriverPanel->VremovePanelListener (this);
        removeChildComponent (luaDriverPanel.get());
    }
    luaDriverPanel.reset();
    luaDriver.reset();
    VshowNetworkView();
    return true;
}

bool Console::vcloseLuaDriver()
{
    if (luaDriver == nullptr || luaDriverPanel == nullptr)
    {
        VUtility::VlogMessage (1, "Console->vcloseLuaDriver: Lua Driver object does not exists!");
        return false;
    }
    if (! VcloseLuaDriverEditor())
        return false;
    VshowLuaDriverList();
    return true;
}

bool Console::visLuaDriverTesting() const
{
    return luaDriverPanel != nullptr && luaDriverPanel->VisOnlineTesting();
}

void Console::VshowLuaDriverView()
{
    vsetViewMode (luaDriverViewMode);
    vlayoutLuaDriverPanel();
}

void Console::vlayoutLuaDriverPanel()
{
    if (luaDriverPanel == nullptr)
        return;
    const int left = leftSideCollapsed ? 20 : leftSideWidth;
    const int right = rightSideCollapsed ? 20 : rightSideWidth;
    luaDriverPanel->setBounds (left, 0, juce::jmax (0, getWidth() - right - left), getHeight());
}

//==============================================================================
// Menus

juce::StringArray Console::getMenuBarNames()
{
    juce::StringArray names;
    for (int caption : { 2, 3, 5, 4, 680, 841, 775, 6, 7 })
        names.add (VUtility::VgetCaptionText (caption));
    return names;
}

juce::PopupMenu Console::getMenuForIndex (int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    auto* cm = commandManager;
    if (cm == nullptr)
        return menu;
    auto caption = [] (int number) { return VUtility::VgetCaptionText (number); };
    const bool hasProject = project != nullptr;

    switch (menuIndex)
    {
        case 0:
        {
            menu.addCommandItem (cm, cmdNewProject, caption (8));
            menu.addCommandItem (cm, cmdOpenProject, caption (9));
            juce::PopupMenu recent;
            const auto& files = VSystemSettings::get().recentFiles;
            for (int i = 0; i < juce::jmin (10, files.size()); ++i)
                if (isExistingPlainFile (files[i]))
                    recent.addCommandItem (cm, cmdOpenRecentFirst + i, files[i]);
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
            if (hasProject || vhasOpenLuaDriver())
                menu.addCommandItem (cm, cmdRecoveryFirst, caption (683));
            else
                menu = vdeviceManagementMenu();
            break;
        case 5:
            if (hasProject)
                menu.addCommandItem (cm, cmdRecoveryFirst, caption (683));
            else
                menu.addCommandItem (cm, cmdLuaEditor, caption (842));
            break;
        case 6:
        {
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
            menu.addCommandItem (cm, cmdUpdateHelp, caption (779) + vhelpVersionText());
            break;
        default:
            break;
    }
    return menu;
}

juce::PopupMenu Console::vdeviceManagementMenu() const
{
    auto* cm = commandManager;
    auto caption = [] (int number) { return VUtility::VgetCaptionText (number); };
    const auto& settings = VSystemSettings::get();
    const bool superUser = settings.superUser || settings.factoryMode;
    const bool advanced = superUser || settings.advancedManagement;

    juce::PopupMenu menu;
    menu.addCommandItem (cm, cmdFirmwareManager, caption (701) + " ...");
    menu.addSeparator();

    juce::PopupMenu update;
    update.addCommandItem (cm, 0x2062, caption (752));
    if (superUser)
    {
        update.addCommandItem (cm, 0x2065, caption (830));
        update.addCommandItem (cm, 0x2064, caption (754));
    }
    menu.addSubMenu (VUtility::VgetEditionText (VEditionTable::systemUpdateTitle), update);

    if (advanced)
    {
        juce::PopupMenu advancedMenu;
        juce::PopupMenu marwen;
        marwen.addCommandItem (cm, 0x2063, caption (753));
        marwen.addSeparator();
        marwen.addCommandItem (cm, 0x206B, caption (765));
        marwen.addCommandItem (cm, 0x206C, caption (766) + " (Quick Test)");
        marwen.addCommandItem (cm, 0x206D, caption (766) + " (Full Test)");
        advancedMenu.addSubMenu ("Marwen", marwen);
        if (superUser)
        {
            juce::PopupMenu dorin, zuv, tovil;
            dorin.addCommandItem (cm, 0x2066, caption (753));
            zuv.addCommandItem (cm, 0x2067, "Zuv BT " + caption (753));
            zuv.addCommandItem (cm, 0x2068, "Zuv USB " + caption (753));
            zuv.addCommandItem (cm, 0x2069, "Zuv XLR " + caption (753));
            tovil.addCommandItem (cm, 0x206A, caption (753));
            advancedMenu.addSubMenu ("Dorin", dorin);
            advancedMenu.addSubMenu ("Zuv", zuv);
            advancedMenu.addSubMenu ("Tovil", tovil);
        }
        juce::PopupMenu secondLine;
        secondLine.addCommandItem (cm, 0x2060, caption (753));
        secondLine.addCommandItem (cm, 0x2061, caption (788));
        advancedMenu.addSubMenu (VUtility::VgetEditionText (VEditionTable::secondLineRecoveryTitle), secondLine);
        menu.addSubMenu ("Advanced (Recovery/Diagnostics)", advancedMenu);
    }
    return menu;
}

void Console::menuItemSelected (int, int) {}

//==============================================================================
// Project file commands

namespace
{
constexpr const char* projectFilePattern = "*.pjxml";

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
    const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');
    if (dot > separator)
        return path.substring (separator + 1, dot);
    return path.substring (separator + 1);
}
} // namespace

VProjectEditorPanel* Console::VgetProjectPanel() const noexcept
{
    return projectPanel.get();
}

void Console::VcreateProjectFromDevicesHandler (const juce::Array<uint64_t>& deviceIDs)
{
    if (project != nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (111));
        return;
    }
    juce::String errorText;
    if (! VnewProject (deviceIDs, errorText) && errorText.isNotEmpty())
        VshowWarningOkCancelBox (errorText);
}

void Console::VpanelSaveHandler (juce::Component* panel)
{
    if (panel == nullptr)
        return;
    if (panel == projectPanel.get())
        VsaveProject();
    else if (panel == luaDriverPanel.get())
        VsaveLuaDriver();
}

void Console::VpanelCloseHandler (juce::Component* panel)
{
    // The panel is still inside its own notification: deleting it now would pull it
    // from under its caller. A panel that is gone by then closes nothing.
    juce::MessageManager::callAsync ([self = selfReference, target = juce::Component::SafePointer<juce::Component> (panel)] {
        if (self != nullptr && target != nullptr)
            self->vclosePanel (target.getComponent());
    });
}

void Console::vclosePanel (juce::Component* panel)
{
    if (panel == nullptr)
        return;
    if (panel == luaDriverPanel.get())
    {
        if (visLuaDriverTesting())
            VshowWarningOkCancelBox (VUtility::VgetMessageText (436));
        else
            vcloseLuaDriver();
        return;
    }
    if (panel != projectPanel.get())
        return;
    if (project == nullptr)
        VUtility::VlogMessageString (1, "Console->VpanelCloseHandler: Project object does not exists!");
    else if (visProjectPanelOnline())
        VshowWarningOkCancelBox (VUtility::VgetMessageText (167));
    else
        VcloseProject();
}

void Console::VpanelActivatedHandler (juce::Component* panel)
{
    if (projectPanel == nullptr)
        return;
    if (auto* titlePanel = dynamic_cast<VBaseTitleBarPanel*> (panel))
        static_cast<VBaseTitleBarPanel*> (projectPanel.get())->VpanelActivatedHandler (titlePanel);
}

void Console::VpresetChangedHandler (int presetIndex)
{
    if (projectPanel == nullptr || project == nullptr)
        return;
    const auto* presets = project->VgetPresetContainer();
    if (presets == nullptr)
        return;
    const uint16_t current = projectPanel->VgetOnlineState() != 0 ? presets->VgetLastOnlinePreset()
                                                                  : presets->VgetLastOfflinePreset();
    if (current == (uint16_t) presetIndex)
        projectPanel->VshowPresetMembership (presetIndex);
}

bool Console::vchooseProjectFile (bool forSaving, juce::File& chosen)
{
    auto& settings = VSystemSettings::get();
    const auto title = VUtility::VgetMessageText (forSaving ? 5 : 0);
    if (! VPromptService::get().VchooseFile (title, settings.lastUsedFolder, projectFilePattern, forSaving, chosen))
        return false;
    settings.lastUsedFolder = chosen.getParentDirectory();
    return true;
}

void Console::vcreateProjectPanel (const juce::String& title)
{
    projectPanel = std::make_unique<VProjectEditorPanel>();
    projectPanel->VaddPanelListener (this);
    projectPanel->setVisible (true);
    addChildComponent (*projectPanel);
    projectPanel->VsetPanelTitle (title);
    // The panel owns the editor of the project.
    projectPanel->VsetEditor (new VProjectEditor (project.get()));
    const int left = leftSideCollapsed ? 20 : leftSideWidth;
    const int right = rightSideCollapsed ? 20 : rightSideWidth;
    projectPanel->setBounds (left, 0, getWidth() - right - left, getHeight());
}

// The palette follows the project's preset list and both side panels open here.
void Console::vfeedSidePanels()
{
    const int mode = visProjectPanelOnline() ? 1 : 0;
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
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

void Console::vreleaseSidePanels()
{
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
    {
        palette->VsetPresetContainer (nullptr);
        palette->VsetOnlineMode (0);
    }
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->VsetOnlineMode (0);
}

void Console::VtopLevelPanelResizedHandler (int side)
{
    VBaseSidePanel* panel = nullptr;
    int* width = nullptr;
    bool* collapsed = nullptr;
    if (side == VTopLevelPanelResizeListener::leftSidePanel)
    {
        panel = VComponentSelectionPanel::VgetExistingInstance();
        width = &leftSideWidth;
        collapsed = &leftSideCollapsed;
    }
    else if (side == VTopLevelPanelResizeListener::rightSidePanel)
    {
        panel = VObjectPropertyPanel::VgetExistingInstance();
        width = &rightSideWidth;
        collapsed = &rightSideCollapsed;
    }
    if (panel == nullptr)
        return;

    if (panel->VisCollapsed() != *collapsed)
        *collapsed = panel->VisCollapsed();
    else if (*collapsed || panel->getWidth() == *width)
        return;
    else
        *width = panel->getWidth();
    resized();
}

bool Console::visProjectPanelOnline() const
{
    return projectPanel != nullptr && projectPanel->VisOnline();
}

void Console::vsetProjectPanelSaved (bool saved)
{
    if (projectPanel == nullptr)
        return;
    if (saved)
        projectPanel->VhideSaveButton();
    else
        projectPanel->VshowSaveButton();
}

bool Console::VcloseProject()
{
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }

    if (project->VisModified())
    {
        const int answer = VshowYesNoCancelQuestionBox (VUtility::VgetMessageText (16));
        if (answer == 1)
        {
            if (! VsaveProject())
                return false;
        }
        else if (answer != 2)
        {
            return false;
        }
    }

    if (projectPanel != nullptr)
    {
        // An online panel goes offline first; a project whose panel stays online
        // (the question cancelled, or leaving failed) stays open.
        if (projectPanel->VisOnline())
        {
            projectPanel->vgoOnline (false, true);
            if (projectPanel->VisOnline())
                return false;
        }
        projectPanel->VremovePanelListener (this);
        removeChildComponent (projectPanel.get());
        projectPanel.reset();
    }
    // The palette lets go of the preset container before the project deletes it.
    vreleaseSidePanels();
    // So do the dialogs bound to the project.
    if (auto* passwordDialog = VConsoleProjectPasswordDialog::VgetExistingInstance())
        passwordDialog->VsetProject (nullptr);
    if (auto* documentDataDialog = VConsoleDocumentDataDialog::VgetExistingInstance())
        documentDataDialog->VsetDocument (nullptr, nullptr);
    project.reset();
    VshowNetworkView();
    return true;
}

bool Console::VnewEmptyProject()
{
    if (project != nullptr && ! VcloseProject())
        return false;

    project = createProjectThroughFactory();
    if (project == nullptr)
    {
        VUtility::VlogMessage (1, "Console->VnewEmptyProject: Cannot create project object!");
        return false;
    }
    project->VgenerateProjectID();
    project->VsetModified (true);
    project->VsetProjectType (1);

    vcreateProjectPanel ("New Project");
    vsetProjectPanelSaved (false);
    vfeedSidePanels();
    VshowProjectView();
    return true;
}

bool Console::VnewProject (const juce::Array<uint64_t>& deviceIDs, juce::String& errorText)
{
    errorText.clear();
    if (project != nullptr && ! VcloseProject())
        return false;

    auto created = createProjectThroughFactory();
    if (created == nullptr)
    {
        VUtility::VlogMessage (1, "Console->vnewProject: Cannot create project object!");
        return true;
    }
    project = std::move (created);
    project->VgenerateProjectID();
    project->VsetProjectType (1);

    const auto made = VProjectFromDevices::Vbuild (*project, deviceIDs, VPhysicalDeviceManager::VgetInstance());

    project->VsetModified (true);
    vcreateProjectPanel ("New Project");
    vsetProjectPanelSaved (false);
    vfeedSidePanels();
    VshowProjectView();

    for (const auto& warning : made.analogWarnings)
        VshowWarningOkCancelBox (warning);

    if (made.dspCount == 1 && made.lastDSP != nullptr && VDSPDesignInfo::VhasDesignForModel (made.lastDSP->VgetPhysicalModel()))
    {
        auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
        dialog->VrefreshTemplates (made.lastDSP);
        VaddModalDialogResultListener (this);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (854), true, false, designTemplateDialogID);
    }
    return true;
}

bool Console::VopenProject()
{
    if (project != nullptr && ! VcloseProject())
        return false;

    juce::File chosen;
    if (! vchooseProjectFile (false, chosen))
        return false;
    return VopenProjectFile (chosen.getFullPathName());
}

bool Console::VopenProjectFile (const juce::String& path)
{
    if (project != nullptr && ! VcloseProject())
        return false;
    if (! isExistingPlainFile (path))
        return false;

    const juce::File file (path);
    juce::String appName, appVersion;
    int editionID = 0;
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
    if (! settings.superUser && editionID != 0 && editionID != 7 && editionID != VVersion::editionIndex)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (240));
        return false;
    }

    bool convert = false;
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
        if (! VUtility::VbackupFile (file, versionText))
            VUtility::VlogMessageString (1, "Console->VopenProjectFile: No version copy of " + path);
    }

    project = createProjectThroughFactory();
    if (project == nullptr)
        return false;

    juce::String error;
    if (! project->VloadProjectXML (file, error))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (2) + "\n\n" + error);
        project.reset();
        return false;
    }

    bool changedWhileLoading = false;
    error.clear();
    if (! project->VupdateLuaDeviceDrivers (changedWhileLoading, error))
    {
        VshowWarningOkCancelBox (error);
        project.reset();
        return false;
    }

    const auto storedKey = project->VgetProjectKey();
    if (storedKey.isNotEmpty())
    {
        juce::String typed;
        if (! VshowUserInputBox (VUtility::VgetCaptionText (223), VUtility::VgetMessageText (130), typed, true))
        {
            project.reset();
            return false;
        }
        if (juce::String (typed.hashCode64()) != storedKey)
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (47));
            project.reset();
            return false;
        }
    }

    bool markModified = changedWhileLoading;
    const auto fileName = file.getFileNameWithoutExtension();
    if (project->VgetName() != fileName)
    {
        project->VsetName (fileName);
        markModified = true;
    }
    project->VsetProjectFile (file);

    vcreateProjectPanel (project->VgetName());
    vfeedSidePanels();
    if (markModified)
        project->VsetModified (true);
    vsetProjectPanelSaved (! project->VisModified());

    VshowProjectView();
    settings.VaddRecentFile (path);
    return true;
}

bool Console::VsaveProject()
{
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }
    if (project->VgetProjectFile() == juce::File())
        return VsaveProjectAs();

    if (! project->VsaveProjectXML (project->VgetProjectFile()))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (6));
        return false;
    }
    project->VsetModifiedWithChildren (false);
    vsetProjectPanelSaved (true);
    return true;
}

bool Console::VsaveProjectAs()
{
    if (project == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (4));
        return false;
    }
    juce::File chosen;
    if (! vchooseProjectFile (true, chosen))
        return false;

    const auto path = chosen.getFullPathName();
    project->VsetName (projectNameFromPath (path));
    project->VgenerateProjectID();
    if (! project->VsaveProjectXML (chosen))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (6));
        return false;
    }
    project->VsetProjectFile (chosen);
    project->VsetModifiedWithChildren (false);
    if (projectPanel != nullptr)
        projectPanel->VsetPanelTitle (project->VgetName());
    vsetProjectPanelSaved (true);
    VSystemSettings::get().VaddRecentFile (path);
    return true;
}

//==============================================================================
// Workspace views

void Console::vcreateWorkspaceViews()
{
    // The network view panel owns its display (through its scroll window). The
    // Dante view and the side panels join here.
    // A tile's control-panel request reaches the panel through this opener.
    VNetworkViewPanel::VsetControlPanelOpener (VNetworkViewPanel::VbuildDeviceControlPanel);
    networkViewPanel = std::make_unique<VNetworkViewPanel>();
    networkViewPanel->setName ("NetworkView");
    networkViewPanel->VaddNetworkViewPanelListener (this);
    networkViewPanel->VsetBorelineServiceSource ([this]() -> VBorelineService& { return services->VgetBorelineService(); });
    networkViewDisplay = new VNetworkViewDisplay();
    networkViewPanel->VsetNetworkViewDisplay (networkViewDisplay);
    addAndMakeVisible (*networkViewPanel);
    danteViewPanel = std::make_unique<VDanteConnectionViewPanel>();
    addChildComponent (*danteViewPanel);
    danteViewPanel->setVisible (viewMode == danteViewMode);
    vcreateViewButtons();
    vcreateSidePanels();
}

void Console::vcreateSidePanels()
{
    // Shown only in the project and Lua driver views; Console places them and
    // follows their collapsing and resizing.
    for (VBaseSidePanel* panel : { (VBaseSidePanel*) VComponentSelectionPanel::VgetInstance(),
                                   (VBaseSidePanel*) VObjectPropertyPanel::VgetInstance() })
    {
        panel->VaddResizeListener (this);
        addChildComponent (panel);
    }
    if (sidePanels == nullptr)
    {
        sidePanels = std::make_unique<VConsoleSidePanels>();
        replacedSidePanels = VEditorSidePanels::Vinstall (sidePanels.get());
    }
    resized();
}

juce::TextButton* Console::vmakeViewButton (const juce::String& text, const juce::String& tooltip, bool visible)
{
    auto* button = new juce::TextButton (text, tooltip);
    button->addListener (this);
    button->setVisible (visible);
    if (menuBarComponent != nullptr)
        menuBarComponent->addChildComponent (button);
    return button;
}

void Console::vcreateViewButtons()
{
    auto tooltip = [] (int number) { return VUtility::VgetTooltipText (number); };
    networkViewButton.reset (vmakeViewButton (VUtility::VgetCaptionText (0), tooltip (168), true));
    projectViewButton.reset (vmakeViewButton (VUtility::VgetCaptionText (1), tooltip (170), false));

    statusLabel = std::make_unique<juce::Label> ("Status", juce::String());
    statusLabel->setJustificationType (juce::Justification::centredRight);
    statusLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel->setColour (juce::Label::textColourId, juce::Colours::black);
    if (menuBarComponent != nullptr)
        menuBarComponent->addChildComponent (*statusLabel);

    captureStopButton.reset (vmakeViewButton (VUtility::VgetCaptionText (771) + VUtility::VgetCaptionText (773), {}, false));
    captureStopButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    captureStopButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    danteViewButton.reset (vmakeViewButton (VUtility::VgetCaptionText (167), tooltip (169), true));

    for (auto* button : { networkViewButton.get(), projectViewButton.get(), danteViewButton.get() })
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId })
            button->setColour (id, juce::Colour (0xff808080));
}

juce::Button* Console::VgetViewButton (int mode) const noexcept
{
    switch (mode)
    {
        case networkViewMode: return networkViewButton.get();
        case danteViewMode:   return danteViewButton.get();
        case projectViewMode: return projectViewButton.get();
        default:              return nullptr;
    }
}

void Console::vsetViewMode (int mode)
{
    viewMode = mode;
    const bool hasProject = project != nullptr;

    if (networkViewPanel != nullptr)
        networkViewPanel->setVisible (mode == networkViewMode);
    if (danteViewPanel != nullptr)
        danteViewPanel->setVisible (mode == danteViewMode);
    if (projectPanel != nullptr)
        projectPanel->setVisible (mode == projectViewMode);
    if (luaDriverPanel != nullptr)
        luaDriverPanel->setVisible (mode == luaDriverViewMode);
    const bool sidePanelsShown = mode == projectViewMode || mode == luaDriverViewMode;
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->setVisible (sidePanelsShown);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->setVisible (sidePanelsShown);

    auto colourButton = [] (juce::Button* button, bool active)
    {
        const juce::Colour background (active ? 0xff808080 : 0xffd3d3d3);
        const juce::Colour text (active ? 0xff000000 : 0xff555555);
        button->setColour (juce::TextButton::buttonColourId, background);
        button->setColour (juce::TextButton::buttonOnColourId, background);
        button->setColour (juce::TextButton::textColourOffId, text);
        button->setColour (juce::TextButton::textColourOnId, text);
    };
    const bool luaView = mode == luaDriverViewMode;
    if (networkViewButton != nullptr)
    {
        networkViewButton->setVisible (! luaView);
        colourButton (networkViewButton.get(), mode == networkViewMode);
    }
    if (danteViewButton != nullptr)
    {
        danteViewButton->setVisible (! luaView);
        colourButton (danteViewButton.get(), mode == danteViewMode);
    }
    if (projectViewButton != nullptr)
    {
        projectViewButton->setVisible (hasProject);
        colourButton (projectViewButton.get(), mode == projectViewMode);
    }
    if (statusLabel != nullptr)
        statusLabel->setVisible (hasProject);

    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
    repaint();
}

void Console::VshowNetworkView()
{
    // Lua drivers downloaded meanwhile reach the palette here.
    if (paletteRefreshPending)
        if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        {
            paletteRefreshPending = false;
            palette->VrebuildLibrary();
        }
    vsetViewMode (networkViewMode);
}
void Console::VshowDanteView()    { vsetViewMode (danteViewMode); }
void Console::VshowProjectView()  { vsetViewMode (projectViewMode); }

void Console::buttonClicked (juce::Button* button)
{
    if (button == networkViewButton.get())
        VshowNetworkView();
    else if (button == projectViewButton.get())
        VshowProjectView();
    else if (button == danteViewButton.get())
        VshowDanteView();
    else if (button == captureStopButton.get())
    {
        captureStopButton->setVisible (false);
        VNetworkCaptureState::get().VclearCaptureFlag();
    }
    juce::Component::unfocusAllComponents();
}

void Console::vcarryOutStartupChoice()
{
    switch (viewMode)
    {
        case danteViewMode:     VshowDanteView(); break;
        case projectViewMode:   VnewEmptyProject(); break;
        case openProjectChoice:
            VopenProject();
            if (project == nullptr)
                VshowNetworkView();
            break;
        default:                VshowNetworkView(); break;
    }
}

void Console::paint (juce::Graphics& g)
{
    if (step2Done || step2Running)
        g.fillAll (juce::Colour (0xffcbcbcb));
}
