// The application of the application cases, in a child process of the benchmark
// binary: the application object itself (its window, its quit-signal handling and its
// quit), over the bench's services on loopback, as the start-up case starts the
// Console. It reports once a second what the bench cannot see from outside.
#include "bench/VBenchApplication.h"

#include "app/MarwenRazozApplication.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "bench/VBenchConsoleParts.h"
#include "bench/VBenchDesigns.h"
#include "app/panels/VProjectEditorPanel.h"
#include "compiler/VSchematicContainer.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "core/VAddressUtil.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
/** The port the devices answer on, from the command line. */
int benchDeviceControlPort = 0;
/** Where the real unit of a case listens, and the device watched, from the command line. */
VBenchApplication::ApplicationOptions benchOptions;

/** The application with Dante off, no project and the network view open, on the
    bench's display. Its alerts and dialogs are answered as the tests answer them (and
    counted): a question nobody answers would hold the quit. */
class VBenchApplicationChild : public MarwenRazozApplication,
                               private juce::Timer
{
public:
    void initialise (const juce::String& commandLine) override
    {
        // The services first: the window's Console is made over them.
        VBenchConsoleServices::SecondLine secondLine;
        secondLine.address = benchOptions.borelineAddress;
        secondLine.port = benchOptions.borelinePort;
        secondLine.devicePort = benchOptions.borelineDevicePort;
        services = std::make_unique<VBenchConsoleServices> (false, benchDeviceControlPort, secondLine);
        auto adapters = VConsoleTesting::loopbackIP232Options (services->sink.port());
        if (! benchOptions.adapterAddress.empty() && benchOptions.adapterPort > 0)
        {
            adapters.destination = benchOptions.adapterAddress;
            adapters.destinationPort = benchOptions.adapterPort;
        }
        ip232Service = std::make_unique<VIP232Service> (adapters);
        serialBridge = std::make_unique<VIP232Family> (ip232Service.get());
        MarwenRazozApplication::initialise (commandLine);
        // Nothing has asked anything yet: the questions come with the start-up steps.
        dialogs = std::make_unique<VScriptedDialogLauncher::Guard>();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        // Without a watched device or an awaited tile count, the report once a second is all.
        checksPerReport = benchOptions.siteUnits > 0 ? 1000 / siteCheckMs
                          : benchOptions.watchedDevice != 0 || benchOptions.expectedTiles > 0 || benchOptions.heldTiles > 0 ? 1000 / checkMs : 1;
        // The bench's commands come on the standard input, read without waiting.
        ::fcntl (0, F_SETFL, ::fcntl (0, F_GETFL) | O_NONBLOCK);
        startTimer (1000 / checksPerReport);
    }

    void shutdown() override
    {
        stopTimer();
        MarwenRazozApplication::shutdown();
        prompts.reset();
        dialogs.reset();
        serialBridge.reset();
        ip232Service.reset();
        services.reset();
    }

protected:
    Console::Options VgetConsoleOptions() override
    {
        auto options = services->options()
                           .withFamily (serialBridge.get())
                           .withThirdPartyService (&thirdPartyService)
                           .withGenericService (&genericService)
                           .withLuaDriverLoader (juce::String (services->updateServer.VbaseUrl()), nullptr);
        // The application's own timer takes the start-up steps, and the application
        // object the quit.
        options.startTimer = nullptr;
        options.requestQuit = nullptr;
        return options;
    }

private:
    /** The watched device's tile is looked for four times a second, so that the time it
        came is known within a quarter of a second; the report goes once a second, and
        at once when the tile first shows. */
    static constexpr int checkMs = 250;
    /** On the site road the timer also times the message thread's silences. */
    static constexpr int siteCheckMs = 50;

    void siteSay (const std::string& text)
    {
        std::printf ("%s site %s\n", VBenchApplication::reportPrefix, text.c_str());
        std::fflush (stdout);
    }

    static std::string msText (double ms) { return std::to_string (std::llround (ms)); }
    static std::string siteMs() { return msText (VBenchApplication::VmonotonicMs()); }

    Console* findConsole() const
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<ConsoleWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* console = window->VgetConsole())
                    return console;
        return nullptr;
    }

    /** The site road, one step a tick: every unit held, the project made and opened,
        the online button, then the units watched until each is in step. */
    void siteStep()
    {
        const int units = benchOptions.siteUnits;
        const double nowMs = VBenchApplication::VmonotonicMs();
        if (siteAskedMs > 0 && nowMs - siteLastTickMs > siteSilenceMs)
        {
            siteSilenceMs = nowMs - siteLastTickMs;
            siteSilenceEndMs = nowMs;
        }
        siteLastTickMs = nowMs;
        auto* console = findConsole();
        auto* devices = VPhysicalDeviceManager::VfindInstance();
        if (console == nullptr || devices == nullptr || siteDone)
            return;
        if (sitePhase == 0)
        {
            for (int i = 0; i < units; ++i)
            {
                auto* device = devices->VgetPhysicalDevice (VBenchApplication::siteUnitID (i));
                if (device == nullptr || ! device->VisProxyOnline())
                    return;
            }
            siteSay ("held " + siteMs());
            sitePhase = 1;
            return;
        }
        if (sitePhase == 1)
        {
            // The project as an installer leaves it: saved, and opened again as a file.
            const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("Site.pjxml");
            bool made = console->VnewEmptyProject() && console->VgetProject() != nullptr;
            for (int i = 0; made && i < units; ++i)
            {
                auto* dsp = VBenchDesigns::VaddDSPDevice (*console->VgetProject(), "Site DSP " + juce::String (i + 1));
                made = dsp != nullptr && dsp->VgetSchematic() != nullptr
                       && VBenchDesigns::VfillSchematic (*dsp->VgetSchematic(), VBenchApplication::siteModulesEach)
                       && dsp->VattachPhysicalDevice (VBenchApplication::siteUnitID (i));
            }
            if (made)
            {
                prompts->service.VqueueFileAnswer (file);
                made = console->VsaveProjectAs() && console->VcloseProject() && console->VopenProjectFile (file.getFullPathName());
            }
            if (! made || console->VgetProjectPanel() == nullptr)
            {
                siteSay ("failed the project could not be made, saved and opened");
                siteDone = true;
                return;
            }
            siteSay ("project " + siteMs());
            sitePhase = 2;
            return;
        }
        auto* panel = console->VgetProjectPanel();
        if (panel == nullptr)
        {
            siteSay ("failed the project closed");
            siteDone = true;
            return;
        }
        if (sitePhase == 2)
        {
            // As the online button does; the panel's own timer would run the compile at
            // its next tick: it runs now, as the tests run it.
            const auto promptsBefore = prompts->service.prompts.size();
            siteAskedMs = VBenchApplication::VmonotonicMs();
            panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
            if (panel->isTimerRunning())
                panel->timerCallback();
            const double dialogMs = VBenchApplication::VmonotonicMs();
            for (size_t i = promptsBefore; i < prompts->service.prompts.size(); ++i)
                siteSay ("asked-question " + prompts->service.prompts[i].text.replaceCharacter ('\n', ' ').toStdString());
            if (dialogs->launcher.VgetOpenDialogs().size() != 1 || ! dialogs->launcher.VcloseDialog (0))
            {
                siteSay ("failed no go-online dialog");
                siteDone = true;
                return;
            }
            siteSay ("asked " + msText (siteAskedMs) + " dialog " + msText (dialogMs)
                     + " passed " + siteMs());
            sitePhase = 3;
            return;
        }
        int synced = 0;
        for (int i = 0; i < units; ++i)
            if (auto* device = devices->VgetPhysicalDevice (VBenchApplication::siteUnitID (i)))
                if (auto* proxy = device->VgetDeviceProxy(); proxy != nullptr && proxy->VgetSyncState() == 1)
                    ++synced;
        siteSynced = synced;
        siteOnline = panel->VisOnline();
        siteCover = panel->VisCoverShown();
        if (! siteOnline)
        {
            siteSay ("failed offline synced " + std::to_string (synced) + " at " + siteMs());
            siteDone = true;
        }
        else if (! siteCover && synced == units && ! siteLoaded)
        {
            siteLoaded = true;
            siteSay ("loaded " + siteMs());
            // From here on only the message thread's silences are watched: the quit
            // closes the project, which is no failure of the road.
            siteDone = true;
        }
    }

    void siteReport()
    {
        // The first-line service's port, as the other cases' report line begins.
        std::printf ("%s port %d\n", VBenchApplication::reportPrefix, services->marwenService.VgetUDPServerPort());
        siteSay ("state synced " + std::to_string (siteSynced) + " online " + std::to_string ((int) siteOnline) + " cover "
                 + std::to_string ((int) siteCover) + " silence " + msText (siteSilenceMs) + " silenceend "
                 + msText (siteSilenceEndMs > 0 ? siteSilenceEndMs - siteAskedMs : -1));
    }

    int sitePhase = 0, siteSynced = 0;
    bool siteDone = false, siteLoaded = false, siteOnline = false, siteCover = false;
    double siteAskedMs = 0, siteLastTickMs = 0, siteSilenceMs = 0, siteSilenceEndMs = 0;
    double heldSinceMs = 0;

    /** "remove": "Remove All Offline Devices", answered "Yes", as the view's button asks it. */
    void readCommands (VNetworkViewDisplay* display)
    {
        char buffer[256];
        for (ssize_t n; (n = ::read (0, buffer, sizeof (buffer))) > 0;)
            commands.append (buffer, (size_t) n);
        for (auto end = commands.find ('\n'); end != std::string::npos; end = commands.find ('\n'))
        {
            const auto command = commands.substr (0, end);
            commands.erase (0, end + 1);
            if (command == "remove" && display != nullptr && prompts != nullptr)
            {
                prompts->service.VqueueAlertAnswer (0);
                display->VremoveAllOfflineDevices();
            }
            rewriteAsked = rewriteAsked || command == "rewrite";
        }
    }

    /** The message thread's part of a rewrite of the device list: the copy taken and
        handed on, once the gap since the last write allows it. */
    void rewriteWhenDue()
    {
        auto* devices = VPhysicalDeviceManager::VfindInstance();
        if (! rewriteAsked || devices == nullptr)
            return;
        auto& list = devices->VgetRememberedDevices();
        list.VnoteChange();
        const auto from = juce::Time::getMillisecondCounterHiRes();
        if (! list.VwriteIfDue())
            return;
        rewriteAsked = false;
        std::printf ("%s rewrite %.1f\n", VBenchApplication::reportPrefix, juce::Time::getMillisecondCounterHiRes() - from);
        std::fflush (stdout);
    }

    void timerCallback() override
    {
        if (benchOptions.siteUnits > 0)
        {
            readCommands (nullptr);
            siteStep();
            if (++checks >= checksPerReport)
            {
                checks = 0;
                siteReport();
            }
            return;
        }
        int tiles = 0;
        bool online = false, watchedShown = false, removing = false;
        juce::String watchedAddress ("-"), watchedName ("-"), watchedConflict ("-");
        VNetworkViewDisplay* shownDisplay = nullptr;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<ConsoleWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* console = window->VgetConsole())
                    if (auto* display = console->VgetNetworkViewDisplay())
                    {
                        shownDisplay = display;
                        tiles = display->VgetTileCount();
                        // Counted only until the count is first reached: the share of
                        // the processor measured after it is the application's own.
                        if (benchOptions.heldTiles > 0 && heldSinceMs == 0)
                        {
                            int held = 0;
                            if (auto* manager = VPhysicalDeviceManager::VfindInstance())
                                for (int n = 0; n < benchOptions.heldTiles; ++n)
                                    if (auto* physical = manager->VgetPhysicalDevice (VBenchApplication::answeringUnitID (n)))
                                        held += physical->VisProxyOnline() ? 1 : 0;
                            if (held >= benchOptions.heldTiles)
                                heldSinceMs = VBenchApplication::VmonotonicMs();
                        }
                        removing = display->VisRemovingOfflineDevices();
                        if (benchOptions.watchedDevice != 0)
                            if (auto* tile = display->VfindTile (benchOptions.watchedDevice))
                            {
                                watchedShown = true;
                                auto* device = tile->VgetPhysicalDevice();
                                online = device != nullptr && device->VisDeviceOnline();
                                if (device != nullptr)
                                {
                                    watchedAddress = VUtility::VgetIPAddressString (device->VgetDeviceIP());
                                    watchedName = device->VgetDeviceName().trim().replaceCharacter (' ', '_');
                                    if (watchedName.isEmpty())
                                        watchedName = "-";
                                    // The other address as the tile's conflict label shows it.
                                    const auto* proxy = device->VgetDeviceProxy();
                                    if (tile->VgetShownIndicator (VNVDeviceGUIComponent::conflictLabel) != nullptr && proxy != nullptr
                                        && proxy->VgetConflictAddress() != 0)
                                        watchedConflict = VUtility::VgetIPAddressString (proxy->VgetConflictAddress());
                                }
                            }
                    }
        readCommands (shownDisplay);
        rewriteWhenDue();
        const bool firstShown = watchedShown && watchedSinceMs == 0;
        if (firstShown)
            watchedSinceMs = VBenchApplication::VmonotonicMs();
        const bool allShown = benchOptions.expectedTiles > 0 && tiles >= benchOptions.expectedTiles && completeSinceMs == 0;
        if (allShown)
            completeSinceMs = VBenchApplication::VmonotonicMs();
        // A change of what the watched tile shows is reported at once; that of its
        // address, name or online state with its time.
        const auto watchedState = watchedAddress + " " + watchedName + " " + juce::String ((int) online);
        const bool watchedChanged = watchedShown && (watchedState != lastWatchedState || watchedConflict != lastWatchedConflict);
        if (watchedShown && watchedState != lastWatchedState)
            watchedChangedMs = VBenchApplication::VmonotonicMs();
        lastWatchedState = watchedState;
        lastWatchedConflict = watchedConflict;
        if (++checks < checksPerReport && ! firstShown && ! allShown && ! watchedChanged)
            return;
        checks = 0;
        int alerts = 0;
        if (prompts != nullptr)
            for (const auto& p : prompts->service.prompts)
                alerts += p.kind == "alert" ? 1 : 0;
        std::printf ("%s port %d devices %d alerts %d boreline %d adapters %d watched %.0f online %d complete %.0f removing %d"
                     " address %s name %s conflict %s changed %.0f held %.0f\n",
                     VBenchApplication::reportPrefix, services->marwenService.VgetUDPServerPort(), tiles, alerts,
                     services->borelineService.VgetServerPort (0), ip232Service->VgetUDPServerPort(), watchedSinceMs,
                     online ? 1 : 0, completeSinceMs, removing ? 1 : 0, watchedAddress.toRawUTF8(), watchedName.toRawUTF8(),
                     watchedConflict.toRawUTF8(), watchedChangedMs, heldSinceMs);
        std::fflush (stdout);
    }

    int checks = 0, checksPerReport = 1;
    double watchedSinceMs = 0, completeSinceMs = 0, watchedChangedMs = 0;
    juce::String lastWatchedState, lastWatchedConflict { "-" };
    std::string commands;
    bool rewriteAsked = false;

    std::unique_ptr<VBenchConsoleServices> services;
    std::unique_ptr<VIP232Service> ip232Service;
    std::unique_ptr<VIP232Family> serialBridge;
    V3rdPartyService thirdPartyService;
    VGenericDSPService genericService;
    std::unique_ptr<VScriptedDialogLauncher::Guard> dialogs;
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
};
} // namespace

int VBenchApplication::VrunApplication (int argc, char** argv)
{
    // Nothing is left behind when the bench ends first.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 4)
        return 2;
    // A data folder of its own, whose "Devices.xml" the bench reads after the end.
    setenv ("HOME", argv[2], 1);
    setenv ("XDG_CONFIG_HOME", argv[2], 1);
    benchDeviceControlPort = std::atoi (argv[3]);
    benchOptions = VBenchApplication::ApplicationOptions::VfromArguments (argc, argv, 4);
    if (! VTestEnvironment::VopenTestDisplay())
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new VBenchApplicationChild(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

double VBenchApplication::VmonotonicMs()
{
    // steady_clock is CLOCK_MONOTONIC here: one clock for every process of the bench.
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> VBenchApplication::ApplicationOptions::VtoArguments() const
{
    std::vector<std::string> arguments;
    if (! borelineAddress.empty() && borelinePort > 0)
        arguments.push_back ("boreline-to=" + borelineAddress + ":" + std::to_string (borelinePort));
    if (borelineDevicePort > 0)
        arguments.push_back ("boreline-device-port=" + std::to_string (borelineDevicePort));
    if (! adapterAddress.empty() && adapterPort > 0)
        arguments.push_back ("adapters-to=" + adapterAddress + ":" + std::to_string (adapterPort));
    if (expectedTiles > 0)
        arguments.push_back ("expect=" + std::to_string (expectedTiles));
    if (heldTiles > 0)
        arguments.push_back ("held=" + std::to_string (heldTiles));
    if (siteUnits > 0)
        arguments.push_back ("site=" + std::to_string (siteUnits));
    if (watchedDevice != 0)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "watch=%llx", (unsigned long long) watchedDevice);
        arguments.push_back (text);
    }
    return arguments;
}

VBenchApplication::ApplicationOptions VBenchApplication::ApplicationOptions::VfromArguments (int argc, char** argv,
                                                                                            int first)
{
    ApplicationOptions options;
    const auto endpoint = [] (const std::string& text, std::string& address, int& port)
    {
        const auto colon = text.rfind (':');
        if (colon == std::string::npos)
            return;
        address = text.substr (0, colon);
        port = std::atoi (text.c_str() + colon + 1);
    };
    for (int i = first; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        const auto equals = argument.find ('=');
        if (equals == std::string::npos)
            continue;
        const auto name = argument.substr (0, equals), value = argument.substr (equals + 1);
        if (name == "boreline-to")
            endpoint (value, options.borelineAddress, options.borelinePort);
        else if (name == "boreline-device-port")
            options.borelineDevicePort = std::atoi (value.c_str());
        else if (name == "adapters-to")
            endpoint (value, options.adapterAddress, options.adapterPort);
        else if (name == "expect")
            options.expectedTiles = std::atoi (value.c_str());
        else if (name == "held")
            options.heldTiles = std::atoi (value.c_str());
        else if (name == "site")
            options.siteUnits = std::min (std::atoi (value.c_str()), VBenchApplication::mostSiteUnits);
        else if (name == "watch")
            options.watchedDevice = std::strtoull (value.c_str(), nullptr, 16);
    }
    return options;
}
