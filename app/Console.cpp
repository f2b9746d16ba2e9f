#include "app/Console.h"

#include "model/identity/VBorelineDeviceID.h"

#include "app/VAlertBoxes.h"
#include "app/VModalDialogLauncher.h"
#include "control/logic/VCTLLuaRuntime.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VVersion.h"
#include "devices/VBorelineDeviceProxyManager.h"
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
} // namespace

//==============================================================================
Console::Console (Options opts)
    : options (std::move (opts))
{
    VUtility::VsetEdition (VVersion::editionIndex);
    auto& settings = VSystemSettings::get();

    VLookAndFeels::VinstallLookAndFeelHook();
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
    // A version check still running must not report to a deleted Console; this
    // waits for a report in flight.
    vgetVersionChecker().VremoveListener (this);
    stopTimer();
    // A dialog still open at exit must not report to a deleted Console.
    VremoveModalDialogResultListener (this);

    if (! VSystemSettings::get().offline)
    {
        vstopDeviceServices();
        vstopDanteProcessing();
    }
    vdeleteWorkspaceManagers();
    // After the panels and displays: no view draws with them any more.
    VreleaseSharedDrawingResources();
    // The Lua state the script modules share, once nothing runs them any more.
    VCTLLuaRuntime::VdeleteInstance();

    // The network layer's shared tick and thread clean-up end after everything that
    // uses them has stopped: the tick first, then the threads still queued.
    VNetworkTimerManager::VdeleteInstance();
    VNetworkThreadCleanupManager::VdeleteInstance();

    VdeleteAllDialogs();
    VSystemSettings::get().VsaveSettings();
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
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (532), true, false, regionSetupDialogID);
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
        default:
            // The recovery selections (11 to 15) and the Lua driver list (18) arrive
            // here once those commands exist; every other ID belongs to someone else.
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

    VSystemSettings::get().VloadSystemDevice (std::make_unique<VBorelineDeviceID>(), "00-00-00-00-00-65",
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

    vbuildSharedGuiResources();
    vprepareAboutDialog();
    vloadDefinitionLibrariesAndLuaDrivers();
    vqueueMissingLuaDriverDownloads();
    vcreateWorkspaceViews();

    if (! offlineMode)
    {
        vstartDeviceServices();
        vstartDanteProcessing();
        vsendFirstDeviceInfoRequest();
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
void Console::vloadDefinitionLibrariesAndLuaDrivers() {} // definition libraries, Lua driver lists
void Console::vqueueMissingLuaDriverDownloads()      {} // URL file loader jobs for missing drivers
void Console::vcreateWorkspaceViews()                {} // network view, Dante view, side panels, view buttons
void Console::vstartDeviceServices()
{
    // The second product line's service first: clients, service, thread; the ports it
    // could not open in one warning. The other families' services join here.
    auto& boreline = vgetBorelineService();
    boreline.VstartClients();
    juce::Array<int> failedPorts;
    boreline.VstartService (VSystemSettings::get().VgetSystemDevice(), 0, 0, failedPorts);
    if (! failedPorts.isEmpty())
    {
        juce::String text = VUtility::VgetMessageText (116);
        for (auto port : failedPorts)
            text << "    " << port << "\n";
        text << VUtility::VgetMessageText (117);
        VshowWarningOkCancelBox (text);
    }
    boreline.startThread();

    // The proxy managers listen once every service runs.
    auto* borelineManager = VBorelineDeviceProxyManager::VgetInstance();
    borelineManager->VsetDeviceInfoRequester ([&boreline] { boreline.VsendDeviceInfoRequest(); });
    boreline.VaddDeviceServiceListener (borelineManager);
}

void Console::vstartDanteProcessing()                {} // Dante processing
void Console::vsendFirstDeviceInfoRequest()
{
    vgetBorelineService().VsendDeviceInfoRequest();
}

VBorelineService& Console::vgetBorelineService() const
{
    return options.borelineService ? options.borelineService() : VBorelineService::VgetInstance();
}
void Console::vcarryOutStartupChoice()               {} // network view, Dante view, new or opened project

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

// The new-software and Lua driver list reactions join here with the workspace
// notifications; until then a report changes nothing.
void Console::VnewVersionDetectedHandler (bool, bool, const juce::String&, const juce::String&,
                                          const juce::String&, const juce::String&) {}
void Console::VluaDriverListUpdatedHandler (const juce::String&) {}

//==============================================================================
// Shut-down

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
bool Console::vcloseOpenProject()    { return true; }
bool Console::vcloseOpenLuaDriver()  { return true; }
void Console::vstopDeviceServices()
{
    // Listeners leave before the services stop, so no worker calls into a manager
    // that is about to go.
    auto& boreline = vgetBorelineService();
    if (auto* borelineManager = VBorelineDeviceProxyManager::VfindInstance())
    {
        boreline.VremoveDeviceServiceListener (borelineManager);
        borelineManager->VsetDeviceInfoRequester (nullptr);
    }

    boreline.VstopService();
    boreline.stopThread (10000);
    boreline.VstopClients();
}
void Console::vstopDanteProcessing() {} // stop Dante processing
void Console::vdeleteWorkspaceManagers() {} // panels, proxy managers, pools, timers, Lua drivers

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
    if (startupLabel != nullptr)
        startupLabel->setBounds (getLocalBounds());
    if (shutdownLabel != nullptr)
        shutdownLabel->setBounds (getLocalBounds());
}

//==============================================================================
// Menus and commands: the command table fills these.

juce::StringArray Console::getMenuBarNames()                            { return {}; }
juce::PopupMenu Console::getMenuForIndex (int, const juce::String&)     { return {}; }
void Console::menuItemSelected (int, int)                               {}

juce::ApplicationCommandTarget* Console::getNextCommandTarget()         { return nullptr; }
void Console::getAllCommands (juce::Array<juce::CommandID>&)            {}
void Console::getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) {}
bool Console::perform (const InvocationInfo&)                           { return false; }
