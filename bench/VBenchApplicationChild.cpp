// The application of the application cases, in a child process of the benchmark
// binary: the application object itself (its window, its quit-signal handling and its
// quit), over the bench's services on loopback, as the start-up case starts the
// Console. It reports once a second what the bench cannot see from outside.
#include "bench/VBenchApplication.h"

#include "app/MarwenRazozApplication.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "bench/VBenchConsoleParts.h"
#include "core/VAddressUtil.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"

#include <chrono>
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
        checksPerReport = benchOptions.watchedDevice != 0 || benchOptions.expectedTiles > 0 ? 1000 / checkMs : 1;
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
                     " address %s name %s conflict %s changed %.0f\n",
                     VBenchApplication::reportPrefix, services->marwenService.VgetUDPServerPort(), tiles, alerts,
                     services->borelineService.VgetServerPort (0), ip232Service->VgetUDPServerPort(), watchedSinceMs,
                     online ? 1 : 0, completeSinceMs, removing ? 1 : 0, watchedAddress.toRawUTF8(), watchedName.toRawUTF8(),
                     watchedConflict.toRawUTF8(), watchedChangedMs);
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
        else if (name == "watch")
            options.watchedDevice = std::strtoull (value.c_str(), nullptr, 16);
    }
    return options;
}
